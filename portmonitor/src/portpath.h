// The texts that name a port of the network port monitor, and the registry
// layout its ports live in. The monitor, its user interface, its installer
// and the add-printer engine all meet in these, so they are kept in one
// place:
//
//   PortPath       \\DEVICE\SHARE or \\DEVICE\SHARE@PASSWORDSHARE
//   port name      DEVICE-SHARE (also the port's registry subkey)
//   Destination    \\DEVICE\SHARE, or \\DEVICE\PASSWORDSHARE when protected
//   PasswordShare  the port digit (PR_LPT1 1, PR_LPT2 2, PR_COM1 3) followed
//                  by the printer password
//
// Nothing here ever puts a path or a password into an error text: a
// PasswordShare holds the printer's password.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/suite_values.h"

namespace portmon {

inline constexpr const char* kMonitorName = "Vextral Network Port";
inline constexpr const char* kOldMonitorName = "Vextral Tarlinq Network Port";
inline constexpr const char* kMonitorsKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
inline constexpr const char* kMonitorKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Vextral Network Port";
inline constexpr const char* kOldMonitorKey =
    "System\\CurrentControlSet\\Control\\Print\\Monitors\\Vextral Tarlinq Network Port";
inline constexpr const char* kDestinationValue = "Destination";
inline constexpr const char* kPortPasswordValue = "PortPassword";
// A stored Destination longer than this is not read, and its port not loaded.
inline constexpr uint32_t kMaxDestinationBytes = 96;
// Letters and digits of a printer password.
inline constexpr size_t kMaxPasswordLength = 11;
// The identity share that every print server of the family offers; one
// setting shared with the add printer wizard.
inline constexpr const char* kIdentityShare = platform::kIdentityShare;

// Longest texts (without terminator): the UTF-16 builds hold 32, 32 and 47
// characters; the 8-bit Windows 95 build's fields hold 65, 65 and 95.
struct Limits {
  size_t port_name;
  size_t port_path;
  size_t destination;
};
inline constexpr Limits kWideLimits{32, 32, 47};
inline constexpr Limits kNarrowLimits{65, 65, 95};

enum class PathError {
  kNone,
  kEmpty,
  kNoLeadingBackslashes,  // does not start with two backslashes
  kNoShare,               // no backslash after the device name
  kEmptyDevice,
  kEmptyShare,
  kBadCharacter,          // a control character, '/', ':', a backslash in the share, "." or ".."
  kBadPasswordShare,      // after '@': not a port digit and 1 to 11 letters or digits
  kTooLong,               // a PortPath, port name or Destination over its limit
};
// A message for the user; it names no part of the path.
const char* describe(PathError error);

struct PortSpec {
  std::string device;
  std::string share;
  std::string password_share;  // empty: no password

  std::string port_name() const { return device + "-" + share; }
  std::string destination() const {
    return "\\\\" + device + "\\" + (password_share.empty() ? share : password_share);
  }
};

// Takes a PortPath apart. `allow_password` false refuses an at sign (the
// form the user interface hands back). Every part and every text derived
// from it (port name, Destination) is checked against `limits`: a path that
// does not fit is refused, never cut.
PathError split_port_path(std::string_view path, const Limits& limits, bool allow_password, PortSpec* out);
// A Destination (\\DEVICE\SHARE or \\DEVICE\PASSWORDSHARE) checked the same way.
PathError check_destination(std::string_view destination, const Limits& limits);

// The port digit of a device port share (PR_LPT1 1, PR_LPT2 2, PR_COM1 3);
// 0 for any other share.
int port_digit(std::string_view share);

// The Destination value as each build stores it: UTF-16LE characters without
// terminator (wide), or the 8-bit text with its NUL (narrow).
std::vector<uint8_t> encode_destination(std::string_view destination, bool wide);
// Reads a stored Destination: at most kMaxDestinationBytes, the text ending
// where the data ends or at a stored terminator. False when over the limit.
bool decode_destination(const uint8_t* data, size_t size, bool wide, std::string* out);

// Windows-1252 text to and from UTF-16 units (for the PortConfigBuffer).
std::u16string to_utf16(std::string_view cp1252);
std::string from_utf16(std::u16string_view utf16);

// The 384-byte buffer a monitor hands to the user interface's
// configuration: the port name from byte 0 (64 units or bytes), the
// Destination from byte 128 (128 units or bytes).
inline constexpr size_t kConfigBufferSize = 384;
inline constexpr size_t kConfigDestinationOffset = 128;
void put_config_text(uint8_t* buffer, size_t offset, size_t field_bytes, std::string_view text, bool wide);
std::string get_config_text(const uint8_t* buffer, size_t offset, size_t field_bytes, bool wide);

}  // namespace portmon
