// The file version of the package's libraries. Linux libraries carry no
// version resource, so each library of the package holds one stamp: a
// 16-byte marker followed by the 64-bit version (major, minor, build and
// revision, 16 bits each from the top), little-endian, and its complement,
// which the installer finds in the file's bytes (the complement tells the
// stamp from other copies of the marker, such as debugging data).
#pragma once

#include <cstdint>
#include <filesystem>

namespace portmon {

inline constexpr char kVersionMarker[16] = {'B', 'R', 'E', 'L', 'L', 'O', 'C', '-',
                                            'F', 'I', 'L', 'E', 'V', 'E', 'R', '\0'};

struct FileVersionStamp {
  char marker[16];
  uint8_t version[8];
  uint8_t check[8];  // ~version
};

constexpr FileVersionStamp make_version_stamp(uint64_t v) {
  FileVersionStamp s{};
  for (int i = 0; i < 16; ++i) s.marker[i] = kVersionMarker[i];
  for (int i = 0; i < 8; ++i) {
    s.version[i] = static_cast<uint8_t>(v >> (8 * i));
    s.check[i] = static_cast<uint8_t>(~v >> (8 * i));
  }
  return s;
}

// The version a file's stamp gives; 0 for a file without one, or that
// cannot be read.
uint64_t read_file_version(const std::filesystem::path& file);

}  // namespace portmon

#define PORTMON_VERSION_STAMP()                                                    \
  namespace {                                                                      \
  [[gnu::used]] const ::portmon::FileVersionStamp kFileVersionStamp =              \
      ::portmon::make_version_stamp(PORTMON_FILE_VERSION);                         \
  }
