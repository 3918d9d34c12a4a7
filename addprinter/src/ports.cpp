// The printer's port: a port of the suite's network port monitor (print
// mode 0), made through the spooler on Windows NT and written into the
// monitor's registry key on Windows 9x; or a port of the system's LPR
// monitor (print mode 3), written while the spooler and its dependents are
// stopped.
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "quenlin.h"
#include "resources.h"
#include "spool.h"
#include "yarvel.h"

namespace reg = platform::registry;
namespace sp = platform::spooler;
namespace text = platform::text;
using namespace quenlin;

namespace {

// This name must equal the last part of kMonitorKey before the port: ports are added under the
// name, while their values are written under the key.
constexpr const char* kMonitorName = "Vextral Network Port";
constexpr const char* kMonitorKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Vextral Network Port\\%s";
constexpr const char* kLprPorts = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\LPR Port\\Ports";
constexpr unsigned long kStop = 1, kStart = 16;
// The spooler reads the LPR entries as it starts; it is given this long
// after they are written.
constexpr uint64_t kLprSettleMs = 2000;

// The whole path is put in lower case, so port "ABC" leads to the key ending in \abc.
// AddNolvikPort and AddPortPasswordValue both come through here and thus reach the same key.
std::string monitor_key(const std::string& port) {
  return text::lower(platform::ui::format_message(kMonitorKey, {port}));
}

int32_t set_dword(reg::HKEY key, const char* name, uint32_t v) {
  return reg::RegSetValueEx(key, name, reg::REG_DWORD, &v, sizeof v);
}
// The size counts the closing NUL: "lp" is stored as 3 bytes.
int32_t set_sz(reg::HKEY key, const char* name, const std::string& v) {
  return reg::RegSetValueEx(key, name, reg::REG_SZ, v.c_str(), static_cast<uint32_t>(v.size() + 1));
}

}  // namespace

int CAddPrinterData::IsExistingPort(const std::string& port) {
  for (const auto& p : spool::ports())
    if (text::equal_nocase(p, port)) return 1;
  return 0;
}

// Creates the key when it is missing and stores data as a string value; returns 1 or 0 without the
// error code. The length is the smaller of bytes and the string's size, so a claim of 10 bytes
// over a string of 6 stores 6 and does not read past its end.
int CAddPrinterData::AddPortMonRegistryKey(const std::string& key_path, const std::string& value,
                                           const std::string& data, uint32_t bytes) {
  reg::HKEY key = nullptr;
  if (reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, key_path.c_str(), &key) != reg::kSuccess) return 0;
  const uint32_t n = std::min<uint32_t>(bytes, static_cast<uint32_t>(data.size()));
  const int32_t rc = reg::RegSetValueEx(key, value.c_str(), reg::REG_SZ, data.data(), n);
  reg::RegCloseKey(key);
  return rc == reg::kSuccess ? 1 : 0;
}

// Opens the port's key but does not create it, so the port or its Destination value must be made
// first; without the key the result is 0.
int CAddPrinterData::AddPortPasswordValue(uint32_t value) {
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, monitor_key(GetVisiblePortName()).c_str(), &key) != reg::kSuccess)
    return 0;
  const int32_t rc = set_dword(key, "PortPassword", value);
  reg::RegCloseKey(key);
  return rc == reg::kSuccess ? 1 : 0;
}

namespace {

// A port without a password keeps no password flag from an earlier setup.
void clear_password_flag(const std::string& key_path) {
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, key_path.c_str(), &key) != reg::kSuccess) return;
  // The result is ignored because a value that is already absent is the wanted state.
  reg::RegDeleteValue(key, "PortPassword");
  reg::RegCloseKey(key);
}

}  // namespace

// On platform 2 the spooler adds the port, and the registry is written directly only if the port
// already exists; on other platforms the registry is written straight away. Both ways set done,
// and a failure is reported once at the end with the code kept in error. Returns 1 or 0.
int CAddPrinterData::AddNolvikPort() {
  const std::string port = GetVisiblePortName();
  const std::string key_path = monitor_key(port);
  const bool password = !m_PasswordShare.empty();
  uint32_t error = 0;
  bool done = false;
  if (m_PlatformId == 2) {
    std::string path = password ? platform::ui::format_message(str(234), {m_DeviceName, m_DevicePort, m_PasswordShare})
                                : platform::ui::format_message(str(12), {m_DeviceName, m_DevicePort});
    // The record points into path, so path has to live until AddPortEx returns.
    sp::PORT_INFO_1 info{path.data()};
    if (sp::AddPortEx(nullptr, 1, reinterpret_cast<const uint8_t*>(&info), kMonitorName)) {
      // The port comes first, then its flag, because AddPortPasswordValue needs an existing key.
      // It returns no code of its own, so a fixed one is reported when it fails.
      done = !password || AddPortPasswordValue(1);
      if (!done) error = sp::ERROR_FILE_NOT_FOUND;
    } else {
      // Read at once, before IsExistingPort makes further spooler calls that could change the last
      // error.
      error = sp::GetLastError();
      if (IsExistingPort(port)) {
        // The port was there before: its destination and password flag are
        // brought up to this setup, as the monitor keeps them.
        const std::string dest = platform::ui::format_message(str(12), {m_DeviceName, password ? m_PasswordShare : m_DevicePort});
        // The destination is stored here as 16-bit characters, low byte first: each byte of dest
        // is mapped to Unicode, and 0x0041 becomes the bytes 41 00.
        std::u16string wide;
        for (char c : dest) wide.push_back(static_cast<char16_t>(text::to_unicode(static_cast<uint8_t>(c))));
        std::string bytes;
        for (char16_t w : wide) {
          bytes.push_back(static_cast<char>(w & 0xFF));
          bytes.push_back(static_cast<char>(w >> 8));
        }
        // clear_password_flag returns nothing, so the comma supplies 1; only the password branch
        // can fail here after Destination is written.
        done = AddPortMonRegistryKey(key_path, "Destination", bytes, static_cast<uint32_t>(bytes.size())) &&
               (password ? AddPortPasswordValue(1) : (clear_password_flag(key_path), 1));
        if (done) error = 0;
      }
    }
  } else {
    // With a password the share takes the place of the device's port in the destination. Unlike on
    // the other platform, the text is in lower case and stored one byte per character.
    const std::string dest =
        text::lower(platform::ui::format_message(str(12), {m_DeviceName, password ? m_PasswordShare : m_DevicePort}));
    if (AddPortMonRegistryKey(key_path, "Destination", dest, static_cast<uint32_t>(dest.size()))) {
      done = true;
      // Only a port the spooler already lists is configured, after its new destination is in
      // place. The result does not affect done.
      if (IsExistingPort(port)) sp::ConfigurePort(nullptr, nullptr, port.c_str());
      if (password) done = AddPortPasswordValue(1);
      else clear_password_flag(key_path);
      if (!done) error = sp::ERROR_FILE_NOT_FOUND;
    } else {
      // AddPortMonRegistryKey gives only 0 or 1, so the last error is used; when that is zero a
      // registry failure code replaces it, so the message does not report success.
      error = sp::GetLastError() ? sp::GetLastError() : static_cast<uint32_t>(reg::kRegistryIoFailed);
    }
  }
  if (done) return 1;
  HandleError(platform::ui::format_message(str(27), {port, DebugWin32ErrorCode(error)}), kStatusPortFailed, error);
  m_LastWin32Err = error;
  return 0;
}

// Creates the key "server:queue", for example "srv1:lp", with its values and a Timeouts subkey.
// Each step runs only while rc reports success, so the first failure skips the rest and the method
// returns 0.
int CAddPrinterData::CreateLprRegKey(const std::string& server, const std::string& queue) {
  reg::HKEY ports = nullptr;
  if (reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, kLprPorts, &ports) != reg::kSuccess) return 0;
  const std::string name = server + ":" + queue;
  reg::HKEY key = nullptr;
  int32_t rc = reg::RegCreateKeyEx(ports, name.c_str(), &key);
  // The parent is closed before rc is tested, so its handle is released on both paths.
  reg::RegCloseKey(ports);
  if (rc != reg::kSuccess) return 0;
  rc = set_dword(key, "EnableBannerPage", 0);
  if (rc == reg::kSuccess) rc = set_dword(key, "HpUxCompatibility", 0);
  if (rc == reg::kSuccess) rc = set_dword(key, "OldSunCompatibility", 0);
  if (rc == reg::kSuccess) rc = set_sz(key, "Server Name", server);
  // A password share replaces the queue in this value only; the key's name still carries the
  // queue.
  if (rc == reg::kSuccess) rc = set_sz(key, "Printer Name", m_PasswordShare.empty() ? queue : m_PasswordShare);
  reg::HKEY timeouts = nullptr;
  if (rc == reg::kSuccess) rc = reg::RegCreateKeyEx(key, "Timeouts", &timeouts);
  reg::RegCloseKey(key);
  if (rc != reg::kSuccess) return 0;
  rc = set_dword(timeouts, "CommandTimeout", 120);
  if (rc == reg::kSuccess) rc = set_dword(timeouts, "DataTimeout", 300);
  reg::RegCloseKey(timeouts);
  return rc == reg::kSuccess ? 1 : 0;
}

// Stops the spooler, writes the entries, waits, and starts it again, since the entries are read at
// start. If the stop fails, nothing is written. Returns 1 only when all steps succeeded.
int CAddPrinterData::AddLprPort() {
  uint32_t major = 0;
  GetOSPlatformId(&major, nullptr);
  const char* spooler = major == 4 ? "Spooler" : major == 5 ? "Print Spooler" : "";
  CManIpServices services;
  if (!services.ServicesControl(spooler, kStop)) {
    HandleError(str(23), kStatusPortFailed, 0);
    m_LastWin32Err = 0;
    return 0;
  }
  // The result is only kept here and judged after the restart.
  const int written = CreateLprRegKey(m_LprServer, m_LprQueue);
  platform::sleep_ms(kLprSettleMs);
  // The spooler is started again whether or not the entries could be
  // written: a failed port must not leave the computer without printing.
  if (!services.ServicesControl(spooler, kStart)) {
    // A failed restart is reported ahead of a failed write; if both happen, only this message
    // appears.
    HandleError(str(24), kStatusPortFailed, 0);
    m_LastWin32Err = 0;
    return 0;
  }
  // CreateLprRegKey does not pass on its error code, so a general registry failure is reported.
  if (!written) {
    const uint32_t error = static_cast<uint32_t>(reg::kRegistryIoFailed);
    HandleError(platform::ui::format_message(str(27), {GetVisiblePortName(), DebugWin32ErrorCode(error)}),
                kStatusPortFailed, error);
    m_LastWin32Err = error;
    return 0;
  }
  return 1;
}
