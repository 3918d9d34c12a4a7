/*
 * Reads a library file into memory and searches its bytes for the version marker, accepting the
 * first match whose stored complement agrees with the version.
 */
#include "file_version.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace portmon {

uint64_t read_file_version(const std::filesystem::path& file) {
  constexpr std::streamsize kMaxSize = 256 << 20;  // larger is no library of ours
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  std::vector<char> data;
  data.reserve(1 << 20);
  char buf[1 << 16];
  while (in && static_cast<std::streamsize>(data.size()) < kMaxSize) {
    in.read(buf, sizeof buf);
    data.insert(data.end(), buf, buf + in.gcount());
  }
  auto at = data.begin();
  while (true) {
    at = std::search(at, data.end(), std::begin(kVersionMarker), std::end(kVersionMarker));
    if (at == data.end() || data.end() - at < static_cast<std::ptrdiff_t>(sizeof(FileVersionStamp))) return 0;
    uint64_t v = 0, check = 0;
    for (int i = 7; i >= 0; --i) {
      v = (v << 8) | static_cast<uint8_t>(at[16 + i]);
      check = (check << 8) | static_cast<uint8_t>(at[24 + i]);
    }
    if (check == ~v) return v;
    // Stepping one byte past a rejected marker keeps a later stamp within reach.
    ++at;
  }
}

}  // namespace portmon
