// The SNMP sweep's IP ranges as the manager's IP Discovery page reads them
// from the registry: whatever values the SnmpRanges key holds.
//
// The input describes the key's values, one after the other: a name length
// byte and the name, a type byte, a two-byte little-endian data length and
// the data (lengths cut to what remains). Every range read comes from one of
// the key's values of 40 to 200 bytes, in enumeration order, each value used
// once: its two addresses are the value's first 8 bytes and its community
// the text at offset 8 up to its first zero byte, at most 31 characters.
// Reading stops at a name of 40 characters or more or at a value over 200
// bytes. A range read encodes to exactly 40 bytes that hold it again.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "commsettings.h"
#include "fuzz_check.h"
#include "platform/registry.h"

namespace reg = platform::registry;
namespace d32 = dravik32;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    reg::use_memory_hives(true);
    return true;
  }();
  (void)once;
  reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, d32::kSnmpRangesKey);
  reg::HKEY key = nullptr;
  FUZZ_CHECK(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, d32::kSnmpRangesKey, &key) == reg::kSuccess);
  size_t at = 0;
  while (at < size) {
    const size_t announced = data[at++];
    const size_t name_len = std::min(announced, size - at);
    std::string name(reinterpret_cast<const char*>(data + at), name_len);
    name = name.substr(0, name.find('\0'));
    at += name_len;
    if (at >= size) break;
    const uint32_t type = data[at++];
    size_t len = 0;
    if (at + 2 <= size) {
      len = data[at] | static_cast<size_t>(data[at + 1]) << 8;
      at += 2;
    } else {
      at = size;
    }
    len = std::min(len, size - at);
    // An exact copy on the heap: the reader must stay inside it.
    std::vector<uint8_t> value(data + at, data + at + len);
    at += len;
    reg::RegSetValueEx(key, name.c_str(), type, value.data(), static_cast<uint32_t>(value.size()));
  }
  std::vector<reg::Value> stored;
  reg::list_values(key, &stored);
  reg::RegCloseKey(key);

  const std::vector<d32::SnmpRange> ranges = d32::ReadRanges();
  FUZZ_CHECK(ranges.size() <= stored.size());
  size_t next = 0;
  for (const d32::SnmpRange& r : ranges) {
    // The next usable value at or after the previous one's successor.
    bool found = false;
    for (; next < stored.size(); ++next) {
      const reg::Value& v = stored[next];
      FUZZ_CHECK(v.name.size() < 40 && v.data.size() <= 200);  // reading went past where it stops
      if (v.data.size() < d32::kRangeValueSize) continue;
      found = std::equal(r.first.begin(), r.first.end(), v.data.begin()) &&
              std::equal(r.last.begin(), r.last.end(), v.data.begin() + 4);
      if (!found) continue;
      const auto* c = reinterpret_cast<const char*>(v.data.data() + 8);
      const size_t n = strnlen(c, 32);
      found = r.community == std::string(c, std::min<size_t>(n, 31));
      if (found) break;
    }
    FUZZ_CHECK(found);
    ++next;
    FUZZ_CHECK(r.community.size() <= 31 && r.community.find('\0') == std::string::npos);
    const std::vector<uint8_t> bytes = d32::EncodeRange(r);
    FUZZ_CHECK(bytes.size() == d32::kRangeValueSize);
    FUZZ_CHECK(std::equal(r.first.begin(), r.first.end(), bytes.begin()));
    FUZZ_CHECK(std::equal(r.last.begin(), r.last.end(), bytes.begin() + 4));
    FUZZ_CHECK(std::string(reinterpret_cast<const char*>(bytes.data() + 8)) == r.community);
    FUZZ_CHECK(std::all_of(bytes.begin() + 8 + static_cast<long>(r.community.size()), bytes.end(),
                           [](uint8_t b) { return b == 0; }));
  }
  // Every usable value before the first that stops the reading was read.
  size_t usable = 0;
  for (const reg::Value& v : stored) {
    if (v.name.size() >= 40 || v.data.size() > 200) break;
    if (v.data.size() >= d32::kRangeValueSize) ++usable;
  }
  FUZZ_CHECK(ranges.size() == usable);
  return 0;
}
