// The LMHOSTS name file, as a user or another program left it, when SNMP
// discovery adds its include line.
//
// The include is added (or found) and nothing of the file is lost: every
// line of the old file is still in the new one, whole and in its order, and
// the only lines added are our own. Adding it a second time changes
// nothing, and a refusal leaves the file as it was.
//
// Lines end at LF, with or without a CR before it, as the editor reads
// them: a file edited on Linux has LF ends, and one edited by hand may mix
// both. So a stretch up to a CR LF may hold several lines, and our lines
// may rightly go in between them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "snmp_discovery.h"

namespace fs = std::filesystem;

namespace {

// Each line up to and including its LF; a last stretch without one is a
// line too.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    const size_t n = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return lines;
}

// The line end that added lines take: that of the file's first LF-ended
// line, CR LF when it has none.
std::string line_end_of(const std::vector<std::string_view>& lines) {
  for (std::string_view l : lines)
    if (l.back() == '\n') return l.size() >= 2 && l[l.size() - 2] == '\r' ? "\r\n" : "\n";
  return "\r\n";
}

// The old file's lines, in order, are among the new file's; a last line
// without an end may have gained the file's. Every other new line is one
// of ours: an empty one before a new block, the block's keywords or our
// include, each with the file's line end.
bool only_our_lines_added(std::string_view before, std::string_view after, const std::string& include) {
  const std::vector<std::string_view> old_lines = lines_of(before);
  const std::vector<std::string_view> new_lines = lines_of(after);
  const std::string eol = line_end_of(old_lines);
  const std::string ours[] = {eol, sarvid::CLmHost::kBeginAlternate + eol,
                              sarvid::CLmHost::kInclude + ("\t" + include) + eol,
                              sarvid::CLmHost::kEndAlternate + eol};
  const auto is_ours = [&](std::string_view line) {
    for (const std::string& o : ours)
      if (line == o) return true;
    return false;
  };
  size_t next = 0;  // the first new line not yet matched or passed
  for (std::string_view old : old_lines) {
    const bool unended = old.back() != '\n';
    for (;; ++next) {
      if (next == new_lines.size()) return false;  // lost, cut or moved
      const std::string_view line = new_lines[next];
      if (line == old || (unended && line == std::string(old) + eol)) break;
      if (!is_ours(line)) return false;
    }
    ++next;
  }
  for (; next < new_lines.size(); ++next)
    if (!is_ours(new_lines[next])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path file = fuzz::temp_folder("lmhosts") / "lmhosts";
  const std::string before(reinterpret_cast<const char*>(data), size);
  fuzz::write_all(file, before);
  const std::string include = (fuzz::temp_folder("lmhosts") / "lmhosts.qbt").string();
  sarvid::CLmHost host(file);
  const int added = host.AddIncludeFile(include);
  const std::string after = fuzz::read_all(file);
  if (added != 1) {
    FUZZ_CHECK(after == before);
    return 0;
  }
  FUZZ_CHECK(after.find(include) != std::string::npos);
  FUZZ_CHECK(after.size() >= before.size());
  FUZZ_CHECK(only_our_lines_added(before, after, include));
  FUZZ_CHECK(host.AddIncludeFile(include) == 1);
  FUZZ_CHECK(fuzz::read_all(file) == after);
  return 0;
}
