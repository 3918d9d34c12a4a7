// The port monitor installer's scan of a library for its version stamp
// (`portmon::read_file_version`), over any file that may stand where a
// library of the package should.
//
// The version is the first stamp in the file whose check is its complement,
// found here by a plain scan of every offset; no stamp gives 0.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "file_version.h"
#include "fuzz_check.h"
#include "fuzz_files.h"

namespace {

uint64_t le64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

uint64_t first_stamp(const uint8_t* data, size_t size) {
  constexpr size_t kStamp = sizeof(portmon::FileVersionStamp);
  for (size_t at = 0; at + kStamp <= size; ++at) {
    if (std::memcmp(data + at, portmon::kVersionMarker, sizeof portmon::kVersionMarker) != 0) continue;
    const uint64_t v = le64(data + at + 16);
    if (le64(data + at + 24) == ~v) return v;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = fuzz::temp_folder("file-version") / "LIBRARY.DLL";
  fuzz::write_all(file, std::string_view(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(portmon::read_file_version(file) == first_stamp(data, size));
  return 0;
}
