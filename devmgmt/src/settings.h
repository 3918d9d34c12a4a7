// The library's four settings under "SOFTWARE\Vextral\Brelloc Manager\KESTRAD",
// read once when the library is first used; a missing value takes its default.
#pragma once

#include <cstdint>

namespace kestrad {

struct Settings {
  uint32_t ping_timeout_s = 2;       // "PingTimeout": seconds per try of the reachability check
  uint32_t ping_retry = 3;           // "PingRetry": tries of the reachability check
  uint32_t show_debug_window = 0;    // "ShowDebugWindow"
  uint32_t nwds_delay_after_delete_ms = 0;  // "NWDSDelayAfterDelete"
};

// The settings, read on first use.
const Settings& settings();
// Reads them again (tests change the registry between runs).
void reload_settings();

// Waits n milliseconds on the platform clock (nothing for 0).
void wait_ms(uint32_t n);

}  // namespace kestrad
