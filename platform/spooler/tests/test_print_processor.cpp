// A driver's own print processor, as the tests' drivers bring one: it
// prints RAW and its own data type.
#include <cstring>
#include <string>

#include "platform/spooler.h"

using namespace platform::spooler;

// Follows the two-call pattern: *needed is set before the buffer is checked, so a call without one
// learns the size. The texts take 4 and 11 bytes on top of two records.
extern "C" __attribute__((visibility("default"))) BOOL EnumPrintProcessorDatatypes(
    char*, char*, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed, uint32_t* returned) {
  static const char* const kTypes[] = {"RAW", "ORVANE PCL"};
  *returned = 0;
  if (level != 1) {
    *needed = 0;
    SetLastError(ERROR_INVALID_LEVEL);
    return 0;
  }
  size_t total = 0;
  for (const char* t : kTypes) total += sizeof(DATATYPES_INFO_1) + std::strlen(t) + 1;
  *needed = static_cast<uint32_t>(total);
  if (!buffer || size < total) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Texts go in from the end backwards, records from the front. The size follows kTypes by itself,
  // but this loop's bound and *returned must be changed with it.
  uint8_t* end = buffer + size;
  for (size_t i = 0; i < 2; ++i) {
    const size_t n = std::strlen(kTypes[i]) + 1;
    end -= n;
    std::memcpy(end, kTypes[i], n);
    DATATYPES_INFO_1 r{reinterpret_cast<char*>(end)};
    std::memcpy(buffer + i * sizeof r, &r, sizeof r);
  }
  *returned = 2;
  SetLastError(ERROR_SUCCESS);
  return 1;
}
