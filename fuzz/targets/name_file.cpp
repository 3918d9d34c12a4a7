// The LMHOSTS name file, as a user or another program left it, when SNMP
// discovery adds its include line.
//
// The include is added (or found) and nothing of the file is lost: every
// line of the old file is still in the new one. Adding it a second time
// changes nothing, and a refusal leaves the file as it was.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "snmp_discovery.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path file = fuzz::temp_folder("lmhosts") / "lmhosts";
  const std::string before(reinterpret_cast<const char*>(data), size);
  fuzz::write_all(file, before);
  const std::string include = (fuzz::temp_folder("lmhosts") / "lmhosts.qbt").string();
  sarvid::CLmHost host(file);
  const int added = host.AddIncludeFile(include);
  const std::string after = fuzz::read_all(file);
  if (added != 1) {
    FUZZ_CHECK(after == before);
    return 0;
  }
  FUZZ_CHECK(after.find(include) != std::string::npos);
  FUZZ_CHECK(after.size() >= before.size());
  // Every CR LF-ended line of the old file is still there.
  size_t pos = 0;
  while (pos < before.size()) {
    size_t end = before.find("\r\n", pos);
    if (end == std::string::npos) break;
    FUZZ_CHECK(after.find(before.substr(pos, end + 2 - pos)) != std::string::npos);
    pos = end + 2;
  }
  FUZZ_CHECK(host.AddIncludeFile(include) == 1);
  FUZZ_CHECK(fuzz::read_all(file) == after);
  return 0;
}
