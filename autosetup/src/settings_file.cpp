/*
 * Parses section headers and their value lines into lists of trimmed strings, kept by lower-case
 * section name. open reads the file into memory and hands it to parse, which either stores the
 * whole text or clears the sections and records the line and reason for error_text. lines and
 * ReadSection then look a section up without regard to case.
 */
#include "settings_file.h"

#include <fstream>
#include <iterator>

#include "platform/text.h"

namespace twarnel {

namespace {

// A carriage return is dropped only at the end, so lines ending in CR LF read like those ending in
// LF.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

SettingsFile::Result SettingsFile::open(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return kCannotOpen;
  // A settings file is small; a larger one is not ours.
  std::string text;
  text.reserve(4096);
  char c;
  while (in.get(c)) {
    text.push_back(c);
    if (text.size() > (1u << 20)) {
      error_line_ = 0;
      error_what_ = "the file is larger than a settings file can be";
      return kSyntax;
    }
  }
  return parse(text);
}

SettingsFile::Result SettingsFile::parse(std::string_view text) {
  sections_.clear();
  open_ = false;
  std::vector<std::string>* current = nullptr;
  unsigned number = 0;
  auto fail = [&](const char* what) {
    error_line_ = number;
    error_what_ = what;
    sections_.clear();
    return kSyntax;
  };
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (raw.find('\0') != std::string_view::npos) return fail("a NUL character in the line");
    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.size() > kMaxLine) return fail("the line is longer than 260 characters");
    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 3) return fail("a section header without its closing bracket or name");
      // A repeated header, such as [A] and later [a], adds to the same list.
      current = &sections_[platform::text::lower(trim(line.substr(1, line.size() - 2)))];
      continue;
    }
    if (!current) return fail("a value before the first section header");
    current->emplace_back(line);
  }
  open_ = true;
  return kOk;
}

std::string SettingsFile::error_text() const {
  if (error_line_ == 0) return error_what_;
  return "line " + std::to_string(error_line_) + ": " + error_what_;
}

std::vector<std::string> SettingsFile::lines(std::string_view section) const {
  auto it = sections_.find(platform::text::lower(section));
  return it == sections_.end() ? std::vector<std::string>{} : it->second;
}

std::string SettingsFile::ReadSection(std::string_view section) const {
  std::string out;
  for (const auto& l : lines(section)) {
    // Stored lines are never empty, so an empty out means this is the first line.
    if (!out.empty()) out += '|';
    out += l;
  }
  return out;
}

}  // namespace twarnel
