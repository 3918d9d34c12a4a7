// Pelrane: the self-extracting stub at the front of an automatic printer
// setup package. It unpacks the package's cabinet into a fresh work folder
// and starts the unattended installer there with its own arguments.
#include <string>
#include <vector>

#include "extractor.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  pelrane::CPackageExtractor extractor("/proc/self/exe", std::move(args));
  extractor.Run();
  return 0;
}
