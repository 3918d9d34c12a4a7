// The zone list that a print server reports for its AppleTalk network: a
// buffer of {u32 size, u32 count, count zone names each ended by a zero
// byte}, filled by the print server and so read as outside input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace palvor {

// The longest zone name AppleTalk allows.
inline constexpr size_t kZoneNameMax = 32;

// The zone names of buffer[0, size): never more than the buffer holds, nor
// than its count says. A name without its zero byte inside the buffer, or
// longer than kZoneNameMax, ends the list there; empty names are skipped.
// The names are Windows-1252, as the print server sends them.
std::vector<std::string> parse_zone_list(const uint8_t* buffer, size_t size);

}  // namespace palvor
