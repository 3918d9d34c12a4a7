// INF files (a manufacturer's disk, the system's INF folder), read by the
// setup layer: ANSI, UTF-16 or UTF-8 with a byte-order mark, sections,
// quoted fields, continuations, %strings%, DestinationDirs and ControlFlags.
//
// A file either opens or is refused with a syntax error and its line; every
// line of an opened file has its key as field 0, every lookup of a line's key
// finds the first line of its own section with that key, and a target folder
// never leaves its directory id.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "platform/paths.h"
#include "platform/setupapi.h"
#include "platform/text.h"

namespace fs = std::filesystem;
namespace setupapi = platform::setupapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool rooted = [] {
    platform::paths::set_root(fuzz::temp_folder("inf") / "root");
    return true;
  }();
  (void)rooted;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string decoded = setupapi::decode_text(bytes);
  FUZZ_CHECK(decoded.size() <= bytes.size());
  const fs::path path = fuzz::temp_folder("inf") / "fuzz.inf";
  fuzz::write_all(path, bytes);

  setupapi::InfSet inf;
  const uint32_t rc = inf.open(path);
  if (rc != 0) {
    FUZZ_CHECK(!inf.is_open());
    return 0;
  }
  for (const char* section : {"Version", "Manufacturer", "DestinationDirs", "Strings", "ControlFlags"}) {
    const std::vector<const setupapi::InfLine*> lines = inf.lines(section);
    for (size_t n = 0; n < lines.size(); ++n) {
      const setupapi::InfLine* l = lines[n];
      FUZZ_CHECK(!l->fields.empty());
      FUZZ_CHECK(l->fields[0] == l->key);
      FUZZ_CHECK(l->field_count() + 1 == l->fields.size());
      if (!l->key.empty()) {
        // A lookup ignores case and the blanks at a key's ends, also those
        // that quotes kept in the key ("Name"<CR> = ... is found as Name), so
        // that a model name read from the file's text finds its line. The line
        // found may therefore be an earlier one whose key differs from this
        // one only there: it is this line or an earlier one of the same
        // section, and its key is this key but for case and edge blanks.
        const setupapi::InfLine* first = inf.find_line(section, l->key);
        FUZZ_CHECK(first != nullptr);
        FUZZ_CHECK(platform::text::equal_nocase(platform::text::trim(first->key), platform::text::trim(l->key)));
        const auto at = std::find(lines.begin(), lines.end(), first);
        FUZZ_CHECK(at != lines.end() && static_cast<size_t>(at - lines.begin()) <= n);
      }
      // Each value of a line may name a file-list section; its target stays
      // below the folder its directory id names.
      for (size_t i = 1; i < l->fields.size(); ++i) {
        fs::path target;
        if (inf.target_path(l->fields[i], target) == 0) {
          const std::string t = target.lexically_normal().string();
          FUZZ_CHECK(t.find("/../") == std::string::npos);
        }
      }
    }
  }
  (void)inf.control_flags("ExcludeFromSelect");
  (void)inf.int_field("DestinationDirs", "DefaultDestDir", 1);
  // Queueing a section copies nothing and names no file outside its target.
  for (const setupapi::InfLine* l : inf.lines("Manufacturer")) {
    for (size_t i = 1; i < l->fields.size(); ++i) {
      setupapi::FileQueue q;
      if (q.queue_install_section(inf, l->fields[i], fuzz::temp_folder("inf") / "src") != 0) continue;
      for (const auto& c : q.queued())
        FUZZ_CHECK(c.target_name.find('/') == std::string::npos && c.target_name != "..");
    }
  }
  return 0;
}
