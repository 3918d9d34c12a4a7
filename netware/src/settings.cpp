// The suite's settings store (one value under HKLM, or the INI file
// "DRAVIK32.INI" on Win32s) and the report of the binding.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "binding.h"
#include "keslo.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace reg = platform::registry;
namespace text = platform::text;

namespace {

// Reads and writes suite settings through one set of calls over two stores, and reports the
// current binding. Each settings call first asks ini_path: on the INI route the registry path is
// mapped to a section name, otherwise the key is opened or created under HKEY_LOCAL_MACHINE and
// closed again before returning. The queries put the default in place first, so a failed lookup
// still leaves a usable value. KesloGetClientInfo is separate and only translates the shared state
// into the caller's record.
constexpr const char* kIniFile = "DRAVIK32.INI";

struct IniMapping {
  const char* key;
  const char* section;
};
// Keys are compared whole, ignoring case, so the order of the rows does not matter even though the
// last key is a prefix of the others. A path that is not listed has no section, and its INI calls
// return 0.
constexpr IniMapping kIniMap[] = {
    {"SOFTWARE\\Vextral\\Brelloc Manager\\SARVID\\Protocols", "SARVID-PROTOCOLS"},
    {"SOFTWARE\\Vextral\\Brelloc Manager\\KESLO", "KESLO"},
    {"SOFTWARE\\Vextral\\Brelloc Manager", "APP"},
};

bool ini_path() { return keslo::platform_id() == 0; }

const char* ini_section(const char* sub_key) {
  if (!sub_key) return nullptr;
  for (const IniMapping& m : kIniMap)
    if (text::equal_nocase(m.key, sub_key)) return m.section;
  return nullptr;
}

// Copies text into the caller's buffer, cut to fit and always terminated.
void copy_out(char* buffer, int size, std::string_view s) {
  if (buffer && size > 0) text::copy_field(buffer, static_cast<size_t>(size), s);
}

}  // namespace

extern "C" {

// On the INI route 1 means that the section is known, not that the value exists, since get_int is
// handed the default to fall back on.
int KesloRegQueryDword(const char* subKey, const char* valueName, uint32_t defaultValue, uint32_t* value) {
  if (!value) return 0;
  *value = defaultValue;
  if (ini_path()) {
    const char* section = ini_section(subKey);
    if (!section || !valueName) return 0;
    *value = static_cast<uint32_t>(
        platform::profile::get_int(kIniFile, section, valueName, static_cast<int32_t>(defaultValue)));
    return 1;
  }
  reg::HKEY key = nullptr;
  if (!subKey || reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, subKey, &key) != reg::kSuccess) return 0;
  uint32_t type = 0, data = 0, size = sizeof data;
  int result = 0;
  // Only a REG_DWORD of exactly four bytes is accepted; anything else keeps the default and
  // returns 0.
  if (reg::RegQueryValueEx(key, valueName, &type, &data, &size) == reg::kSuccess && type == reg::REG_DWORD &&
      size == sizeof data) {
    *value = data;
    result = 1;
  }
  reg::RegCloseKey(key);
  return result;
}

int KesloRegQueryString(const char* subKey, const char* valueName, const char* defaultValue, char* buffer,
                        int bufferSize) {
  if (!buffer || bufferSize <= 0) return 0;
  std::string_view def = defaultValue ? defaultValue : "";
  copy_out(buffer, bufferSize, def);
  if (ini_path()) {
    const char* section = ini_section(subKey);
    if (!section || !valueName) return 0;
    copy_out(buffer, bufferSize, platform::profile::get_string(kIniFile, section, valueName, def));
    return 1;
  }
  reg::HKEY key = nullptr;
  if (!subKey || reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, subKey, &key) != reg::kSuccess) return 0;
  reg::Value v;
  int result = 0;
  if (reg::query_value(key, valueName ? valueName : "", &v) == reg::kSuccess && v.type == reg::REG_SZ) {
    // The stored text ends at its first NUL or at its last byte.
    auto end = std::find(v.data.begin(), v.data.end(), 0);
    std::string_view stored(reinterpret_cast<const char*>(v.data.data()), end - v.data.begin());
    // The strict comparison leaves room for the terminator: a buffer of 8 takes up to 7
    // characters. A longer registry string leaves the default and returns 0, whereas INI text is
    // cut to fit.
    if (stored.size() < static_cast<size_t>(bufferSize)) {
      copy_out(buffer, bufferSize, stored);
      result = 1;
    }
  }
  reg::RegCloseKey(key);
  return result;
}

// The result depends on the store: the INI route gives 1 for success and 0 for failure, the
// registry route gives a registry status, with kSuccess for success.
int KesloRegWriteDword(const char* subKey, const char* valueName, uint32_t value) {
  if (ini_path()) {
    const char* section = ini_section(subKey);
    if (!section || !valueName) return 0;
    // The number is written as signed decimal to suit get_int: 4294967295 is stored as -1 and
    // converts back to the same 32 bits.
    std::string number = std::to_string(static_cast<int32_t>(value));
    return platform::profile::write_string(kIniFile, section, valueName, number) ? 1 : 0;
  }
  if (!subKey) return reg::kInvalidParameter;
  reg::HKEY key = nullptr;
  int32_t r = reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, subKey, &key);
  if (r != reg::kSuccess) return r;
  r = reg::RegSetValueEx(key, valueName, reg::REG_DWORD, &value, sizeof value);
  reg::RegCloseKey(key);
  return r;
}

int KesloRegWriteString(const char* subKey, const char* valueName, const char* textValue, int byteCount) {
  if (!textValue || byteCount < 0) return ini_path() ? 0 : reg::kInvalidParameter;
  // Never read past the text, whatever the count says.
  size_t n = std::min(static_cast<size_t>(byteCount), std::strlen(textValue) + 1);
  if (ini_path()) {
    const char* section = ini_section(subKey);
    if (!section || !valueName) return 0;
    std::string_view t(textValue, strnlen(textValue, n));
    return platform::profile::write_string(kIniFile, section, valueName, t) ? 1 : 0;
  }
  if (!subKey) return reg::kInvalidParameter;
  reg::HKEY key = nullptr;
  int32_t r = reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, subKey, &key);
  if (r != reg::kSuccess) return r;
  // The size includes the terminator only if the count reached it: "abc" with a count of 10 stores
  // 4 bytes, with a count of 2 just "ab". KesloRegQueryString accepts both.
  r = reg::RegSetValueEx(key, valueName, reg::REG_SZ, textValue, static_cast<uint32_t>(n));
  reg::RegCloseKey(key);
  return r;
}

int KesloGetClientInfo(KesloClientInfo* info) {
  if (!info) return 0;
  // Clearing first means that with no binding the caller gets an all-zero record and still a
  // result of 1.
  std::memset(info, 0, sizeof *info);
  keslo::State& s = keslo::state();
  switch (s.binding) {
    case keslo::Binding::Helper:
      info->clientPresent = 1;
      // The flag is inverted: 0 in the state means that IPX is available.
      info->ipxAvailable = s.ipx_flag == 0 ? 1 : 0;
      info->binding = 1;
      info->startupStatus = s.startup_status;
      break;
    case keslo::Binding::Direct:
      info->clientPresent = 1;
      info->directMarker = 3;
      info->binding = 2;
      info->startupStatus = s.startup_status;
      break;
    case keslo::Binding::None:
      break;
  }
  return 1;
}

}  // extern "C"
