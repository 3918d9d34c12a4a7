// The LMHOSTS include file's place and the block of the system LMHOSTS file
// that includes it.
#include <fstream>
#include <sstream>
#include <string>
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

// The lines of a file: each up to and including its CR LF; a last stretch
// without one is a line too.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end + 2 - pos));
    pos = end + 2;
  }
  return lines;
}

// "#" followed by something other than a blank.
bool is_keyword_line(const std::string& line) {
  return line.size() >= 2 && line[0] == '#' && line[1] != ' ';
}

}  // namespace

int CLmHost::AddIncludeFile(const std::string& include_path) {
  if (!OpenLmHostFile()) return 0;
  std::string text;
  {
    std::ifstream in(lmhosts_, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  const std::vector<std::string> lines = split_lines(text);

  size_t begin = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (is_keyword_line(lines[i]) && lines[i].find(kBeginAlternate) != std::string::npos) {
      begin = i;
      break;
    }
  if (begin == lines.size()) {
    text += "\r\n\r\n";
    text += kBeginAlternate;
    text += "\r\n";
    text += kInclude;
    text += "\t" + include_path + "\r\n";
    text += kEndAlternate;
    text += "\r\n";
    return write_whole_file(lmhosts_, text) ? 1 : 0;
  }

  for (size_t i = begin + 1; i < lines.size(); ++i) {
    if (!is_keyword_line(lines[i]) || lines[i].find(kInclude) == std::string::npos) continue;
    if (lines[i].find(include_path) != std::string::npos) return 1;
  }
  // The line goes in front of the end of our block, after every include it
  // holds. Only the block counts: #INCLUDE lines after it, or a comment
  // before it that names the end keyword, must not move the line out of the
  // block or stop it from being added.
  for (size_t i = begin + 1; i < lines.size(); ++i) {
    if (!is_keyword_line(lines[i]) || lines[i].find(kEndAlternate) == std::string::npos) continue;
    std::string out;
    for (size_t k = 0; k < lines.size(); ++k) {
      if (k == i) out += std::string(kInclude) + "\t" + include_path + "\r\n";
      out += lines[k];
    }
    return write_whole_file(lmhosts_, out) ? 1 : 0;
  }
  return 0;
}

}  // namespace sarvid
