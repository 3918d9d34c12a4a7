// The manager's groups file (Dravik32.DMN) and device cache (Dravik32.QBT)
// as the user's data folder may hold them after a crash, a full disk or a
// hand edit. The input is both files at once: its first byte chooses where it
// splits (first part the groups file, the rest the cache).
//
// A load never takes more than the file holds (cache records at most the
// file's size over 548, group lines at most its lines), counts every line or
// record it took, refused or repaired, and what it writes back reads again to
// the same: load, save, load and save again gives the same bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "document.h"
#include "fuzz_check.h"
#include "fuzz_files.h"

namespace d32 = dravik32;
namespace fs = std::filesystem;

namespace {

struct Saved {
  std::string groups;
  std::string cache;
};

// Loads the folder's files into a new document and saves them again, as a
// run of the manager that found nothing new would.
Saved load_and_save(const fs::path& dir, size_t groups_size, size_t cache_size, bool check_counts) {
  d32::CUiDoc doc(dir);
  doc.OnNewDocument();
  const d32::LoadReport cache = doc.LoadDeviceCache();
  const d32::LoadReport groups = doc.LoadGroupFile();
  FUZZ_CHECK(cache.error.empty() && groups.error.empty());
  FUZZ_CHECK(doc.records().size() <= cache_size / d32::kCacheRecordSize);
  FUZZ_CHECK(static_cast<size_t>(cache.loaded + cache.skipped) <= cache_size / d32::kCacheRecordSize + 1);
  if (check_counts) {
    size_t lines = 0;
    for (char c : fuzz::read_all(doc.group_file_path())) lines += c == '\n';
    FUZZ_CHECK(static_cast<size_t>(groups.loaded + groups.skipped) <= lines + 1);
    FUZZ_CHECK(groups.repaired <= groups.loaded);
  }
  (void)groups_size;
  // Members the file names that no record answers stay where they were.
  doc.set_last_discovery_cancelled(true);
  doc.set_cache_dirty();
  FUZZ_CHECK(doc.SaveDeviceCache());
  FUZZ_CHECK(doc.SaveGroupFile());
  return {fuzz::read_all(doc.group_file_path()), fuzz::read_all(doc.cache_file_path())};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = input.size() * data[0] / 255;
  const fs::path& dir = fuzz::temp_folder("manager-files");
  fuzz::write_all(dir / "Dravik32.DMN", input.substr(0, split));
  fuzz::write_all(dir / "Dravik32.QBT", input.substr(split));

  const Saved first = load_and_save(dir, split, input.size() - split, true);
  FUZZ_CHECK(first.cache.size() % d32::kCacheRecordSize == 0);
  const Saved second = load_and_save(dir, first.groups.size(), first.cache.size(), false);
  FUZZ_CHECK(second.groups == first.groups);
  FUZZ_CHECK(second.cache == first.cache);
  return 0;
}
