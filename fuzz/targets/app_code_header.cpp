// The header of an application-code file, as the copier reads the first 90
// bytes of the local file and of the RBL server's file, and the version
// comparison it then makes.
//
// A version exists only when the whole header was read; it is 1 to 28 bytes
// from offset 62, without a zero byte. Comparing a version with itself gives
// zero, and of two versions at most one is ever offered as an update of the
// other.
#include <cstdint>
#include <vector>

#include "app_code.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  const auto v = palvor::app_code_version(bytes.data(), bytes.size());
  if (size < palvor::kAppCodeHeader) {
    FUZZ_CHECK(!v);
    return 0;
  }
  if (!v) return 0;
  FUZZ_CHECK(!v->empty() && v->size() <= palvor::kAppCodeVersionMax);
  FUZZ_CHECK(v->find('\0') == std::string::npos);
  FUZZ_CHECK(v->compare(0, v->size(), reinterpret_cast<const char*>(data) + palvor::kAppCodeVersionAt,
                        v->size()) == 0);
  FUZZ_CHECK(palvor::compare_app_code_versions(*v, *v) == 0);
  // The rest of the input as a second version.
  const std::string other(reinterpret_cast<const char*>(data), std::min<size_t>(size, 28));
  const int a = palvor::compare_app_code_versions(*v, other);
  const int b = palvor::compare_app_code_versions(other, *v);
  FUZZ_CHECK(!(a < 0 && b < 0));
  return 0;
}
