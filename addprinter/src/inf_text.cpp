#include "inf_text.h"

#include <fstream>
#include <iterator>

#include "platform/setupapi.h"
#include "platform/text.h"

namespace quenlin {
namespace text = platform::text;
namespace {

// The section headers and keys the lists look for (strings 9, 13, 38, 39
// and the format of string 10 of the engine's table).
constexpr const char* kManufacturerHeader = "[Manufacturer]";
constexpr const char* kStringsHeader = "[Strings]";
constexpr const char* kControlFlagsHeader = "[ControlFlags]";
constexpr const char* kExcludeFromSelect = "ExcludeFromSelect";

std::string trim(std::string_view s) { return std::string(text::trim(s)); }

// A printer INF is a few megabytes at most; a larger file is not read.
constexpr std::streamsize kMaxBytes = 64 << 20;

// The token of s, which begins with a percent sign: the text up to the next
// percent sign, or to the end when there is none.
std::optional<std::string> token_of(const std::string& s) {
  if (s.empty() || s[0] != '%') return std::nullopt;
  const size_t end = s.find('%', 1);
  return s.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

// The token's text from [Strings]; empty when the INF does not define it,
// so that a manufacturer falls back on its section name and a model without
// a name is not listed (a raw %token% is never shown).
std::string resolve(InfText& f, const std::string& token) {
  const size_t here = f.tell();
  auto found = find_in_string_section(f, token);
  f.seek(here);
  return found ? *found : std::string();
}

std::vector<std::string> fields_after_equals(const std::string& line) {
  std::vector<std::string> out;
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return out;
  std::string rest = line.substr(eq + 1);
  size_t start = 0;
  while (true) {
    const size_t comma = rest.find(',', start);
    out.push_back(std::string(text::trim(std::string_view(rest).substr(start, comma == std::string::npos ? std::string::npos : comma - start))));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

bool InfText::open(const std::string& path) {
  open_ = false;
  lines_.clear();
  pos_ = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes;
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.append(buf, static_cast<size_t>(in.gcount()));
    if (static_cast<std::streamsize>(bytes.size()) > kMaxBytes) return false;
  }
  lines_ = platform::setupapi::split_lines(platform::setupapi::decode_text(bytes));
  open_ = true;
  return true;
}

InfText InfText::from_text(const std::string& t) {
  InfText f;
  f.lines_ = platform::setupapi::split_lines(platform::setupapi::decode_text(t));
  f.open_ = true;
  return f;
}

std::optional<std::string> InfText::next() {
  if (!open_ || pos_ >= lines_.size()) return std::nullopt;
  return lines_[pos_++];
}

bool InfText::skip_to(const std::string& header) {
  while (auto line = next()) {
    if (text::equal_nocase(text::trim(*line), header)) return true;
  }
  return false;
}

std::optional<std::string> find_in_string_section(InfText& f, const std::string& token) {
  if (!f.skip_to(kStringsHeader)) return std::nullopt;
  while (auto line = f.next()) {
    const std::string t = trim(*line);
    if (!t.empty() && t[0] == '[') break;
    const size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    // The key must be the token itself, not a longer key that holds it.
    if (!text::equal_nocase(text::trim(std::string_view(t).substr(0, eq)), token)) continue;
    const std::string value = t.substr(eq + 1);
    const size_t q1 = value.find('"');
    if (q1 == std::string::npos) return trim(value);
    const size_t q2 = value.find('"', q1 + 1);
    return value.substr(q1 + 1, q2 == std::string::npos ? std::string::npos : q2 - q1 - 1);
  }
  return std::nullopt;
}

std::vector<std::string> find_exclude_from_select(InfText& f) {
  f.seek(0);
  std::vector<std::string> values;
  if (!f.skip_to(kControlFlagsHeader)) return values;
  while (auto line = f.next()) {
    if (line->empty() || (*line)[0] == ' ' || (*line)[0] == '[') break;
    if (line->find(kExcludeFromSelect) == std::string::npos || line->find('=') == std::string::npos) continue;
    values = fields_after_equals(*line);
  }
  std::erase_if(values, [](const std::string& v) { return v.empty(); });
  return values;
}

bool get_manufacturers(InfText& f, std::vector<ManufacturerLine>& out) {
  if (!f.skip_to(kManufacturerHeader)) {
    f.close();
    return false;
  }
  while (true) {
    auto raw = f.next();
    if (!raw) {
      f.close();
      return false;
    }
    const std::string& line = *raw;
    if (line.empty() || line[0] == ' ' || line[0] == '[') return true;
    if (line[0] == ';') continue;
    ManufacturerLine m;
    if (line[0] == '"') {
      const size_t last = line.rfind('"');
      m.name = last > 0 ? line.substr(1, last - 1) : line.substr(1);
    } else if (line[0] == '%') {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) m.section = trim(line.substr(eq + 1));
      if (auto tok = token_of(line)) m.name = resolve(f, *tok);
      if (m.name.empty() && m.section) {
        m.name = *m.section;
        m.section.reset();
      }
    } else {
      m.name = line;
    }
    if (m.section && m.section->empty()) m.section.reset();
    if (!m.name.empty()) out.push_back(std::move(m));
  }
}

bool get_printers(InfText& f, const std::string& manufacturer, std::vector<ModelLine>& out) {
  const size_t eq = manufacturer.find('=');
  const std::string section = eq == std::string::npos ? manufacturer : trim(manufacturer.substr(eq + 1));
  if (!f.skip_to("[" + section + "]")) {
    f.close();
    return false;
  }
  const size_t here = f.tell();
  const std::vector<std::string> excluded = find_exclude_from_select(f);
  f.seek(here);
  while (true) {
    auto raw = f.next();
    if (!raw) {
      f.close();
      return false;
    }
    const std::string line = trim(*raw);
    if (line.empty()) return true;
    if (line[0] == ';') continue;
    if (line[0] == '[') return true;
    const std::vector<std::string> fields = fields_after_equals(line);
    // An excluded hardware id excludes the model when a field is that id.
    bool skip = false;
    for (const auto& x : excluded)
      for (size_t i = 1; i < fields.size(); ++i) skip |= fields[i] == x || x == "*";
    if (skip) continue;
    ModelLine m;
    if (!fields.empty()) m.install_section = fields[0];
    const std::string key = trim(line.substr(0, line.find('=')));
    if (key.empty()) continue;
    if (key[0] == '%') {
      if (auto tok = token_of(key)) m.name = resolve(f, *tok);
    } else if (key[0] == '"') {
      const size_t q = key.find('"', 1);
      m.name = key.substr(1, q == std::string::npos ? std::string::npos : q - 1);
    } else {
      m.name = key;
    }
    if (!m.name.empty()) out.push_back(std::move(m));
  }
}

}  // namespace quenlin
