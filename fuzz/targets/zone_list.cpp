// The AppleTalk zone list a print server reports, as the configuration
// library reads it from the status buffer.
//
// Every name comes from inside the buffer, is 1 to 32 bytes long and holds
// no zero byte; there are never more names than the buffer's count says, and
// together with their terminators they fit after the 8-byte header.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "zone_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy on the heap: a read past the buffer is caught.
  std::vector<uint8_t> buffer(data, data + size);
  const auto zones = palvor::parse_zone_list(buffer.data(), buffer.size());
  if (size < 8) {
    FUZZ_CHECK(zones.empty());
    return 0;
  }
  uint32_t count = 0;
  std::memcpy(&count, data + 4, 4);
  FUZZ_CHECK(zones.size() <= count);
  size_t used = 8;
  for (const auto& z : zones) {
    FUZZ_CHECK(!z.empty() && z.size() <= palvor::kZoneNameMax);
    FUZZ_CHECK(z.find('\0') == std::string::npos);
    used += z.size() + 1;
  }
  FUZZ_CHECK(used <= size);
  return 0;
}
