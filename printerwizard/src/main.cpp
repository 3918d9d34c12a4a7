// Jastel, the add printer wizard: "/A" runs it in the automatic printer
// setup mode.
#include <string>
#include <vector>

#include "wizard.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  jastel::CJastelApp app;
  app.InitInstance(args);
  return 0;
}
