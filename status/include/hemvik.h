// Hemvik: the status display. The administrator's read-only view of
// everything one print server can tell, opened by the manager for a device.
#pragma once

#include <stdint.h>

#define HEMVIK_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Shows the status window of the print server whose device ID the string at
// deviceId holds (the manager passes its DeviceRef, whose first field is the
// ID); reserved is not read. 1 when the print server answered the first
// collection, 0 when it did not (its communication message was shown and no
// window stayed open).
HEMVIK_API int DisplayStatus(const char* deviceId, uint32_t reserved);

// The library's file version: four 16-bit parts, most significant first.
HEMVIK_API const uint16_t* HemvikFileVersion(void);

#ifdef __cplusplus
}
#endif
