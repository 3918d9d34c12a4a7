// The LMHOSTS include file's place and the block of the system LMHOSTS file
// that includes it.
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"
#include "platform/winver.h"
#include "snmp_discovery.h"

namespace sarvid {

namespace fs = std::filesystem;

fs::path lmhosts_folder() {
  fs::path folder = platform::paths::windows_dir();
  if (platform::is_nt()) folder = platform::paths::resolve_nocase(folder, "system32\\drivers\\etc");
  return folder;
}

bool write_whole_file(const fs::path& path, const std::string& text) {
  // A reader sees the old file or the new one, and a link in the file's
  // place is replaced rather than written through. The file is readable by
  // everyone, as a hosts file is.
  return platform::paths::replace_file(path, text, 0644);
}

CLmHost::CLmHost(fs::path lmhosts) : lmhosts_(std::move(lmhosts)) {}

bool CLmHost::OpenLmHostFile() {
  std::error_code ec;
  if (!fs::exists(lmhosts_, ec)) {
    std::ofstream create(lmhosts_, std::ios::binary);
    if (!create) return false;
  }
  std::ifstream check(lmhosts_, std::ios::binary);
  return static_cast<bool>(check);
}

namespace {

// One line of the file and its own line end: "\r\n", "\n", or nothing on a
// last line without one.
struct Line {
  std::string text;
  std::string eol;
};

// Lines end at LF, with or without a CR before it; a last stretch without
// one is a line too.
std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) {
      lines.push_back({std::string(text.substr(pos)), ""});
      break;
    }
    const size_t end = lf > pos && text[lf - 1] == '\r' ? lf - 1 : lf;
    lines.push_back({std::string(text.substr(pos, end - pos)), std::string(text.substr(end, lf + 1 - end))});
    pos = lf + 1;
  }
  return lines;
}

// The file's own line end (that of its first ended line); a file without
// one gets the Windows line end.
std::string line_end_of(const std::vector<Line>& lines) {
  for (const Line& l : lines)
    if (!l.eol.empty()) return l.eol;
  return "\r\n";
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A keyword line starts with "#" followed by something other than a blank.
// True when the line is the keyword line `keyword`: that word, then blanks
// or nothing; *rest (when given) is what follows, blanks trimmed.
bool is_keyword(const Line& line, std::string_view keyword, std::string_view* rest = nullptr) {
  std::string_view t = line.text;
  if (t.size() < 2 || t[0] != '#' || is_blank(t[1])) return false;
  if (t.substr(0, keyword.size()) != keyword) return false;
  t.remove_prefix(keyword.size());
  if (!t.empty() && !is_blank(t.front())) return false;  // a longer word
  while (!t.empty() && is_blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_blank(t.back())) t.remove_suffix(1);
  if (rest) *rest = t;
  return true;
}

std::string join(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& l : lines) out += l.text + l.eol;
  return out;
}

}  // namespace

// Our block is the first #BEGIN_ALTERNATE up to the first #END_ALTERNATE
// after it; only an include line inside it naming exactly our path counts.
// A block left without its end (a run stopped half-way, a hand edit) is
// closed after its last include line, so the lines that followed stay
// outside it.
int CLmHost::AddIncludeFile(const std::string& include_path) {
  if (!OpenLmHostFile()) return 0;
  std::string text;
  {
    std::ifstream in(lmhosts_, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  std::vector<Line> lines = split_lines(text);
  const std::string eol = line_end_of(lines);
  const std::string include_line = std::string(kInclude) + "\t" + include_path;

  size_t begin = 0;
  while (begin < lines.size() && !is_keyword(lines[begin], kBeginAlternate)) ++begin;
  if (begin == lines.size()) {
    text += eol + eol + kBeginAlternate + eol + include_line + eol + kEndAlternate + eol;
    return write_whole_file(lmhosts_, text) ? 1 : 0;
  }

  size_t end = begin + 1;
  size_t after_includes = begin + 1;  // where a new include line goes
  bool present = false;
  for (; end < lines.size() && !is_keyword(lines[end], kEndAlternate); ++end) {
    std::string_view path;
    if (!is_keyword(lines[end], kInclude, &path)) continue;
    after_includes = end + 1;
    if (path == include_path) present = true;
  }
  const bool closed = end < lines.size();
  if (present && closed) return 1;

  // New lines go in front of the end of the block, or, in a block without
  // one, after its last include line, followed by the end it lacks.
  std::vector<Line> added;
  if (!present) added.push_back({include_line, eol});
  if (!closed) added.push_back({kEndAlternate, eol});
  const size_t at = closed ? end : after_includes;
  if (at > 0 && lines[at - 1].eol.empty()) lines[at - 1].eol = eol;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  return write_whole_file(lmhosts_, join(lines)) ? 1 : 0;
}

}  // namespace sarvid
