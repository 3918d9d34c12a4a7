// The Windows version the suite behaves as. Code written for several Windows
// versions branches on it, so every branch can run and be tested here. It is
// read from BRELLOC_WINVER ("95", "98", "ME", "NT351", "NT40", "2000",
// "WIN32S"; default "2000") and can be overridden by tests.
#pragma once

#include <optional>
#include <string_view>

#include "platform/api.h"

namespace platform PLATFORM_API {

enum class WinVer { Win32s, Win95, Win98, WinME, NT351, NT40, Win2000 };

WinVer winver();
// Overrides the setting for this process; nullopt goes back to the environment.
void set_winver(std::optional<WinVer> v);
std::optional<WinVer> parse_winver(std::string_view name);
std::string_view winver_name(WinVer v);

inline bool is_nt(WinVer v) { return v == WinVer::NT351 || v == WinVer::NT40 || v == WinVer::Win2000; }
inline bool is_win9x(WinVer v) { return v == WinVer::Win95 || v == WinVer::Win98 || v == WinVer::WinME; }
inline bool is_nt() { return is_nt(winver()); }
inline bool is_win9x() { return is_win9x(winver()); }
inline bool is_win32s() { return winver() == WinVer::Win32s; }

// Installs a version for the lifetime of the object.
class ScopedWinVer {
 public:
  explicit ScopedWinVer(WinVer v) { set_winver(v); }
  ~ScopedWinVer() { set_winver(std::nullopt); }
};

}  // namespace platform
