/*
 * Turns a print server's raw zone buffer into strings, stepping from one zero byte to the next.
 */
#include "zone_list.h"

#include <cstring>

namespace palvor {

std::vector<std::string> parse_zone_list(const uint8_t* buffer, size_t size) {
  std::vector<std::string> zones;
  constexpr size_t kHeader = 8;
  if (!buffer || size < kHeader) return zones;
  uint32_t count = 0;
  std::memcpy(&count, buffer + 4, sizeof count);
  size_t at = kHeader;
  // With size 11, a count of 5 and one name "AB", at moves from 8 to 11 and the loop ends.
  for (uint32_t i = 0; i < count && at < size; ++i) {
    const auto* start = buffer + at;
    const auto* end = static_cast<const uint8_t*>(std::memchr(start, 0, size - at));
    if (!end) break;
    const size_t length = static_cast<size_t>(end - start);
    if (length > kZoneNameMax) break;
    if (length > 0) zones.emplace_back(reinterpret_cast<const char*>(start), length);
    at += length + 1;
  }
  return zones;
}

}  // namespace palvor
