// Codes to texts: the map classes and the Windows error texts of the steps.
#include <mutex>

#include "quenlin.h"
#include "resources.h"

using namespace quenlin;

// Reads code and string id pairs up to a 0, 0 pair, so code 0 can still be mapped as long as its
// id is not 0. Once m_Done is set, later calls return at once, even with another table. A null
// table adds no codes but still sets the default.
void CGenericMap::Initialize(const uint32_t* pairs, uint32_t default_id) {
  if (m_Done) return;
  m_Done = 1;
  for (const uint32_t* p = pairs; p && (p[0] != 0 || p[1] != 0); p += 2) {
    m_Codes.push_back(p[0]);
    AddKeyValuePair(p[0], p[1]);
  }
  SetDefaultValue(default_id);
}

void CMapRCtoString::AddKeyValuePair(uint32_t code, uint32_t string_id) {
  m_Texts[code] = str(static_cast<int>(string_id));
}

// Id 0 means no default, and GetStringValue then returns an empty string for unknown codes.
void CMapRCtoString::SetDefaultValue(uint32_t string_id) {
  m_HasDefault = string_id != 0;
  m_Default = m_HasDefault ? str(static_cast<int>(string_id)) : std::string();
}

std::string CMapRCtoString::GetStringValue(uint32_t code) const {
  if (auto it = m_Texts.find(code); it != m_Texts.end()) return it->second;
  if (!m_HasDefault) return {};
  return platform::ui::format_message(m_Default, {static_cast<long long>(code)});
}

int CMapRCtoString::GetHeadPosition() const { return m_Codes.empty() ? -1 : 0; }

// Position becomes -1 together with the last entry, so a caller must use code and text before
// testing it. With nine codes, position 8 yields the ninth and then turns -1.
void CMapRCtoString::GetNext(int& position, uint32_t& code, std::string& text) const {
  if (position < 0 || static_cast<size_t>(position) >= m_Codes.size()) {
    position = -1;
    return;
  }
  code = m_Codes[static_cast<size_t>(position)];
  text = GetStringValue(code);
  position = static_cast<size_t>(position) + 1 < m_Codes.size() ? position + 1 : -1;
}

std::string DebugWin32ErrorCode(uint32_t code) {
  static const uint32_t kTable[] = {5,    53, 6,    54, 1796, 55, 1797, 56, 1801, 57,
                                    1802, 58, 1803, 59, 3000, 60, 3007, 61, 0,    0};
  static CMapRCtoString map;
  static std::once_flag once;
  std::call_once(once, [] { map.Initialize(kTable, 62); });
  return map.GetStringValue(code);
}
