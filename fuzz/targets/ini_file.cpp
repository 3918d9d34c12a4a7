// INI files (WIN.INI, the programs' own), as users and installers left them.
//
// Every section and key listed reads back; a write of one key reads back
// as written and keeps every other key's value; a file that could not be
// written or parsed is left byte for byte as it was.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace fs = std::filesystem;
namespace profile = platform::profile;

namespace {

// Every key of every section with its value (sections and keys compare
// without case, so the first spelling the file uses stands for all).
//
// A listed key reads back when its value does not depend on the default the
// caller passes. No single default can tell "found" from "absent": a value
// may hold any text a file can, the caller's default too (blanks around it
// are trimmed, so "key=\r\x01missing" reads as "\x01missing"). Two reads
// with different defaults can: an absent key gives each its own default.
std::map<std::pair<std::string, std::string>, std::string> contents(const std::string& file) {
  std::map<std::pair<std::string, std::string>, std::string> all;
  for (const std::string& s : profile::sections(file))
    for (const std::string& k : profile::keys(file, s)) {
      const std::string value = profile::get_string(file, s, k, "\x01missing");
      FUZZ_CHECK(profile::get_string(file, s, k, "\x02none") == value);
      all[{s, k}] = value;
    }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path path = fuzz::temp_folder("ini") / "fuzz.ini";
  const std::string before(reinterpret_cast<const char*>(data), size);
  fuzz::write_all(path, before);
  const std::string file = path.string();
  const auto old = contents(file);

  if (!profile::write_string(file, "Fuzz Section", "FuzzKey", "written value")) {
    FUZZ_CHECK(fuzz::read_all(path) == before);
    return 0;
  }
  FUZZ_CHECK(profile::get_string(file, "fuzz section", "fuzzkey") == "written value");
  const auto now = contents(file);
  for (const auto& [where, value] : old) {
    if (platform::text::equal_nocase(where.first, "Fuzz Section") &&
        platform::text::equal_nocase(where.second, "FuzzKey"))
      continue;
    auto it = now.find(where);
    FUZZ_CHECK(it != now.end());
    FUZZ_CHECK(it->second == value);
  }
  return 0;
}
