// Ulvana: the user interface of the network port monitor. The monitor calls
// it to add a port (the Add Port dialog, with a browse wizard over the
// Microsoft network) and to configure one (the printer-password dialog).
// Each call runs its dialog on the user-interface thread and blocks the
// calling spooler thread until the user closes it.
#pragma once

#include <cstdint>

#define ULVANA_API __attribute__((visibility("default")))

extern "C" {

// Results of UlvanaAddPort.
enum : int32_t { kUlvanaPathReturned = 0, kUlvanaCancelled = 1, kUlvanaPathTooLong = 2 };

// Shows the Add Port dialog. 0: `buffer` (size bytes) holds the chosen
// PortPath \\DEVICE\SHARE in UTF-16, terminated; 1: cancelled; 2: the path
// with its terminator does not fit. The owner window is not used.
ULVANA_API int32_t UlvanaAddPort(void* owner, char16_t* buffer, uint32_t size);

// The 384-byte PortConfigBuffer: UTF-16 port name from byte 0, Destination
// from byte 128. For a password-protected port it shows the printer-password
// dialog and rewrites the Destination in place when the password is changed
// or removed. Always 0.
ULVANA_API int32_t UlvanaConfigurePort(void* owner, uint8_t* config_buffer);

}  // extern "C"
