// The unattended installer's settings file MassInst.mwi, as a package's
// author or a hand edit left it (`twarnel::SettingsFile::parse`).
//
// A file that parses keeps every value line as the file has it (trimmed,
// never empty, never a comment, no longer than a line may be), and written
// back section by section it parses again to the same sections and lines.
// A refused file names a line of the file and leaves nothing behind.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/text.h"
#include "settings_file.h"

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The names of the sections the text opens (lower case), found apart from
// the parser: every trimmed line in brackets.
std::vector<std::string> section_names(std::string_view text) {
  std::vector<std::string> names;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.size() >= 3 && line.front() == '[' && line.back() == ']')
      names.push_back(platform::text::lower(trim(line.substr(1, line.size() - 2))));
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t line_count = 0;
  for (char c : text) line_count += c == '\n';
  line_count += !text.empty() && text.back() != '\n';

  twarnel::SettingsFile file;
  const std::vector<std::string> names = section_names(text);
  if (file.parse(text) != twarnel::SettingsFile::kOk) {
    FUZZ_CHECK(!file.is_open());
    FUZZ_CHECK(file.error_line() >= 1 && file.error_line() <= line_count);
    FUZZ_CHECK(!file.error_text().empty());
    for (const std::string& n : names) FUZZ_CHECK(file.lines(n).empty());
    return 0;
  }
  FUZZ_CHECK(file.is_open());

  std::map<std::string, std::vector<std::string>> sections;
  std::string written;
  for (const std::string& n : names) {
    if (sections.count(n)) continue;
    const std::vector<std::string> lines = file.lines(n);
    std::string joined;
    for (const std::string& l : lines) {
      FUZZ_CHECK(!l.empty() && l.size() <= twarnel::SettingsFile::kMaxLine);
      FUZZ_CHECK(l.front() != ';' && l.front() != '[');
      FUZZ_CHECK(l == trim(l));
      FUZZ_CHECK(text.find(l) != std::string_view::npos);
      if (!joined.empty()) joined += '|';
      joined += l;
    }
    FUZZ_CHECK(file.ReadSection(n) == joined);
    sections[n] = lines;
    // "[]" is no header; "[ ]" names the empty section.
    written += "[" + (n.empty() ? std::string(" ") : n) + "]\r\n";
    for (const std::string& l : lines) written += l + "\r\n";
  }

  twarnel::SettingsFile again;
  FUZZ_CHECK(again.parse(written) == twarnel::SettingsFile::kOk);
  for (const auto& [n, lines] : sections) FUZZ_CHECK(again.lines(n) == lines);
  return 0;
}
