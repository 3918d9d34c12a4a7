// The automatic printer setup package as the stub reads it: the stub's own
// bytes, a cabinet, the cabinet's SHA-256 (32 bytes) and the cabinet's
// offset as the last four bytes (32-bit little-endian). Every length and
// count in the trailer and in the cabinet's header is checked against the
// file before anything is extracted, and every entry name must be a plain
// file name, so no entry can land outside the work folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelrane {

enum class PackageError {
  kNone = 0,
  kTooShort,          // no room for a cabinet header, digest and offset
  kOffsetOutOfRange,  // the offset points past where the cabinet can end
  kDigestMismatch,    // the cabinet is not the one the package was built with
  kNotACabinet,       // no MSCF header at the offset
  kCabinetLength,     // the header's cabinet size is not the cabinet's
  kBadHeader,         // a table, a folder or an entry outside the cabinet
  kCountTooLarge,     // more folders, entries or data blocks than fit
  kBadName,           // an entry name with a folder, a drive or "..", or twice
  kTwoInstallers,     // more than one entry marked to run after extraction
};

std::string_view describe(PackageError e);

// Attribute bit of the entry that runs after extraction.
constexpr uint16_t kRunAfterExtract = 0x40;
constexpr size_t kDigestSize = 32;
constexpr size_t kTrailerSize = kDigestSize + 4;

struct CabinetEntry {
  std::string name;
  uint32_t size = 0;
  uint16_t attributes = 0;
};

struct Package {
  std::span<const uint8_t> cabinet;  // a view into the file's bytes
  std::vector<CabinetEntry> entries;
  // The entry marked to run after extraction; npos when there is none.
  size_t installer = static_cast<size_t>(-1);
};

// A name a cabinet entry may carry: a file name only, not empty, no '/',
// '\\' or ':', not "." or "..", no control characters.
bool is_plain_file_name(std::string_view name);

// Reads the package from the whole of its file's bytes. On any error *out
// is left empty: no cabinet, no entries, no installer.
PackageError read_package(std::span<const uint8_t> file, Package* out);

// SHA-256 of the bytes.
void sha256(std::span<const uint8_t> data, uint8_t out[kDigestSize]);

}  // namespace pelrane
