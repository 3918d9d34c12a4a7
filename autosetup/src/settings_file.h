// The package's settings file MassInst.mwi: INF syntax, one value a line
// under each section header. A file that does not parse is refused as a
// whole, and the refusal names the line.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace twarnel {

class SettingsFile {
 public:
  enum Result { kOk = 0, kCannotOpen = 1, kSyntax = 2 };
  Result open(const std::filesystem::path& file);
  Result parse(std::string_view text);
  bool is_open() const { return open_; }
  // The line a syntax error was found on (1 is the first).
  unsigned error_line() const { return error_line_; }
  std::string error_text() const;

  // Every line of the section joined with "|"; empty when the section is
  // missing or empty.
  std::string ReadSection(std::string_view section) const;
  std::vector<std::string> lines(std::string_view section) const;

  static constexpr size_t kMaxLine = 260;

 private:
  std::map<std::string, std::vector<std::string>> sections_;  // by lower-case name
  bool open_ = false;
  unsigned error_line_ = 0;
  std::string error_what_;
};

}  // namespace twarnel
