// A printer INF read as text, line by line, with a reading position: what
// the manufacturer and model lists need of the system's INF files.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quenlin {

class InfText {
 public:
  // Reads and decodes the file (ANSI, or UTF-16 / UTF-8 with a byte-order
  // mark); false when it cannot be read.
  bool open(const std::string& path);
  bool is_open() const { return open_; }
  void close() { open_ = false; }
  // The next line without its line end; nullopt at the end of the file.
  std::optional<std::string> next();
  size_t tell() const { return pos_; }
  void seek(size_t pos) { pos_ = pos; }
  // Reads up to the line that equals header (no case); false at the end.
  bool skip_to(const std::string& header);

  // Builds a reader over text already in memory (tests, the fuzz target).
  static InfText from_text(const std::string& text);

 private:
  std::vector<std::string> lines_;
  size_t pos_ = 0;
  bool open_ = false;
};

// The text of %token% from [Strings], read from the current position; the
// position is kept. nullopt when the file does not define it.
std::optional<std::string> find_in_string_section(InfText& f, const std::string& token);
// The values of ExcludeFromSelect in [ControlFlags] (the last line wins),
// each a comma-separated entry.
std::vector<std::string> find_exclude_from_select(InfText& f);

struct ManufacturerLine {
  std::string name;
  std::optional<std::string> section;
};
// Reads one INF's [Manufacturer] section. Returns true when the section
// ended before the end of the file (the file stays open), else false.
bool get_manufacturers(InfText& f, std::vector<ManufacturerLine>& out);
struct ModelLine {
  std::string name, install_section;
};
// Reads one INF's models of a manufacturer (its text or "name = section").
bool get_printers(InfText& f, const std::string& manufacturer, std::vector<ModelLine>& out);

}  // namespace quenlin
