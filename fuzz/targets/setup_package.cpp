// Automatic printer setup packages as the stub reads them: the input as a
// whole package (trailer and all), and the input as a cabinet wrapped in a
// trailer with the right digest, so that the cabinet header's checks are
// reached too. A package that passes has its cabinet inside the file,
// entries no more than the cabinet can hold, plain names only, and at most
// one installer, which is one of the entries. A refused package gives back
// nothing: no cabinet, no entries, no installer, even when the entry that
// refused it came after others that passed.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "package_reader.h"

namespace {

void check(std::span<const uint8_t> file) {
  pelrane::Package pkg;
  if (pelrane::read_package(file, &pkg) != pelrane::PackageError::kNone) {
    FUZZ_CHECK(pkg.entries.empty() && pkg.cabinet.empty());
    FUZZ_CHECK(pkg.installer == static_cast<size_t>(-1));
    return;
  }
  FUZZ_CHECK(pkg.cabinet.data() >= file.data());
  FUZZ_CHECK(pkg.cabinet.data() + pkg.cabinet.size() + pelrane::kTrailerSize == file.data() + file.size());
  FUZZ_CHECK(pkg.entries.size() * 18 <= pkg.cabinet.size());
  for (const auto& e : pkg.entries) FUZZ_CHECK(pelrane::is_plain_file_name(e.name));
  FUZZ_CHECK(pkg.installer == static_cast<size_t>(-1) || pkg.installer < pkg.entries.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check({data, size});
  std::vector<uint8_t> wrapped(data, data + size);
  wrapped.resize(size + pelrane::kTrailerSize);
  pelrane::sha256({data, size}, wrapped.data() + size);
  std::memset(wrapped.data() + size + pelrane::kDigestSize, 0, 4);  // the cabinet at offset 0
  check(wrapped);
  return 0;
}
