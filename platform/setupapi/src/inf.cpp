// The INF reader: a file is decoded, split into logical lines, each line cut
// into its key and fields, and the %tokens% resolved once the whole file (and
// so its [Strings] section) has been read.
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>

#include "platform/paths.h"
#include "platform/setupapi.h"
#include "platform/text.h"

namespace platform::setupapi {
namespace {

// An INF larger than this is not a printer INF; refuse it rather than read it.
constexpr uintmax_t kMaxInfBytes = 64u << 20;

std::string lower_key(std::string_view s) { return text::lower(text::trim(s)); }

void append_utf16(std::string& out, std::string_view bytes, bool big_endian) {
  const size_t units = bytes.size() / 2;
  auto unit = [&](size_t i) -> char16_t {
    const auto b0 = static_cast<uint8_t>(bytes[2 * i]);
    const auto b1 = static_cast<uint8_t>(bytes[2 * i + 1]);
    return big_endian ? static_cast<char16_t>(b0 << 8 | b1) : static_cast<char16_t>(b1 << 8 | b0);
  };
  for (size_t i = 0; i < units; ++i) {
    char32_t cp = unit(i);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units) {
      const char32_t lo = unit(i + 1);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // For the units D83D DE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Joining the
        // pair, and skipping its second half below, yields one output character instead of two.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    out.push_back(text::from_unicode(cp, '?'));
  }
}

// Cuts one logical line into fields; the first is the key when the line has
// an "=" outside quotes. Returns false on an unterminated quote.
bool cut_fields(std::string_view line, bool& has_key, std::vector<std::string>& fields) {
  has_key = false;
  fields.clear();
  std::string cur;
  // Set once the field has a quoted part; such a field is not trimmed at its end, so blanks inside
  // the quotes survive.
  bool quoted_any = false;
  size_t i = 0;
  auto finish = [&] {
    std::string f = quoted_any ? cur : std::string(text::trim(cur));
    fields.push_back(std::move(f));
    cur.clear();
    quoted_any = false;
  };
  while (i < line.size()) {
    const char c = line[i];
    if (c == '"') {
      // Blanks before the opening quote do not belong to the field.
      if (!quoted_any) cur = std::string(text::trim(cur));
      quoted_any = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            cur.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        cur.push_back(line[i++]);
      }
      if (!closed) return false;
      continue;
    }
    // Only an "=" before any comma, and only the first, splits off a key: "a = b=c" has the value
    // "b=c", while "a, b = c" has no key at all.
    if (c == '=' && !has_key && fields.empty()) {
      has_key = true;
      finish();
      ++i;
      continue;
    }
    if (c == ',') {
      finish();
      ++i;
      continue;
    }
    if (!quoted_any) {
      cur.push_back(c);
    } else if (c != ' ' && c != '\t') {
      // Text after a closing quote joins the field, as written.
      cur.push_back(c);
    }
    ++i;
  }
  // The last field has no comma after it and is closed here; "a," therefore gives "a" and an empty
  // field.
  finish();
  return true;
}

// Removes a comment (";" outside quotes). Returns the rest.
std::string_view strip_comment(std::string_view line) {
  bool in_quotes = false;
  for (size_t i = 0; i < line.size(); ++i) {
    // A doubled quote inside quotes flips the flag twice, so it needs no case of its own.
    if (line[i] == '"') in_quotes = !in_quotes;
    if (line[i] == ';' && !in_quotes) return line.substr(0, i);
  }
  return line;
}

// The whole text must be a number: "0x1F" gives 31 and "-0x10" gives -16, while "12 KB", a bare
// "0x" and a value too large for long long fail. On failure out is left as it was.
bool parse_int(std::string_view s, long long& out) {
  s = text::trim(s);
  if (s.empty()) return false;
  bool neg = false;
  if (s[0] == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // from_chars stops at the first character it cannot use without reporting an error, so the end
  // position is checked as well.
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  out = neg ? -v : v;
  return true;
}

}  // namespace

std::string decode_text(std::string_view bytes) {
  std::string out;
  // The casts matter: where char is signed, a byte 0xFF reads as -1 and would not match.
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
    append_utf16(out, bytes.substr(2), false);
    return out;
  }
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF) {
    append_utf16(out, bytes.substr(2), true);
    return out;
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return text::from_utf8(bytes.substr(3));
  return std::string(bytes);
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (nl == std::string_view::npos) {
      // Text ending in a newline gets no extra empty line, while blank lines within it are kept,
      // so that index + 1 is the line number.
      if (!line.empty()) out.emplace_back(line);
      break;
    }
    out.emplace_back(line);
    start = nl + 1;
  }
  return out;
}

std::optional<std::string> InfLine::field(size_t n) const {
  if (n >= fields.size()) return std::nullopt;
  return fields[n];
}

// The parsed form of one file. Map nodes do not move when others are added, which lets load keep a
// pointer to the current section while it creates more.
struct InfSet::File {
  std::string name;
  std::vector<std::string> order;                          // section keys in file order
  std::map<std::string, std::vector<InfLine>> sections;    // lower-case name
  std::map<std::string, std::string> strings;              // lower-case token
};

namespace {

// Works in one pass from left to right and does not search inserted text again. With mfg defined
// as "Foo", "%Mfg% 50%%" becomes "Foo 50%".
std::string substitute(std::string_view s, const std::map<std::string, std::string>& strings) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    const size_t p = s.find('%', i);
    if (p == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, p - i));
    const size_t q = s.find('%', p + 1);
    // A percent sign without a partner is copied along with the rest of the text.
    if (q == std::string_view::npos) {
      out.append(s.substr(p));
      break;
    }
    if (q == p + 1) {
      out.push_back('%');
    } else {
      auto it = strings.find(text::lower(s.substr(p + 1, q - p - 1)));
      // A token the file does not define stays visible as written.
      if (it == strings.end()) {
        out.append(s.substr(p, q - p + 1));
      } else {
        out.append(it->second);
      }
    }
    i = q + 1;
  }
  return out;
}

}  // namespace

InfSet::InfSet() = default;
// Defined here and not in the header because destroying a unique_ptr to File needs the complete
// type.
InfSet::~InfSet() = default;
InfSet::InfSet(InfSet&&) noexcept = default;
InfSet& InfSet::operator=(InfSet&&) noexcept = default;

uint32_t InfSet::open(const fs::path& file) {
  if (!files_.empty()) return kErrorInvalidParameter;
  return load(file);
}

uint32_t InfSet::append(const fs::path& file) {
  if (files_.empty()) return kErrorInvalidParameter;
  return load(file);
}

bool InfSet::is_open() const { return !files_.empty(); }

void InfSet::close() {
  files_.clear();
  // Bound directory ids go too, so a caller that reuses the set has to bind them again.
  dir_ids_.clear();
  error_line_ = 0;
}

// Builds the file in a File of its own and adds it to the set as the last step, so a failure on
// the way leaves the files already loaded untouched.
uint32_t InfSet::load(const fs::path& file) {
  error_line_ = 0;
  fs::path path = file;
  std::error_code ec;
  if (!file.has_parent_path()) {
    auto found = paths::find_nocase(paths::inf_dir(), file.string());
    if (!found) return kErrorFileNotFound;
    path = *found;
  } else if (!fs::exists(path, ec)) {
    auto found = paths::find_nocase(file.parent_path(), file.filename().string());
    if (!found) return kErrorFileNotFound;
    path = *found;
  }
  if (!fs::is_regular_file(path, ec)) return kErrorFileNotFound;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec) return kErrorFileNotFound;
  if (size > kMaxInfBytes) return kErrorInvalidData;
  std::ifstream in(path, std::ios::binary);
  if (!in) return kErrorFileNotFound;
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::string> lines = split_lines(decode_text(raw));

  auto f = std::make_unique<File>();
  f->name = path.filename().string();
  std::vector<InfLine>* current = nullptr;
  bool in_strings = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Errors and line_no name the line where a logical line begins, since i moves on over its
    // continuations.
    const unsigned first_line = static_cast<unsigned>(i + 1);
    std::string logical(text::trim(strip_comment(lines[i])));
    // A backslash at the end continues the line on the next one.
    while (!logical.empty() && logical.back() == '\\' && i + 1 < lines.size()) {
      // Blanks before the backslash stay and those starting the next line go: "a, \" followed by "
      // b" becomes "a, b". On the file's last line there is nothing to join, so the backslash is
      // kept.
      logical.pop_back();
      logical.append(text::trim(strip_comment(lines[++i])));
    }
    if (logical.empty()) continue;
    if (logical.front() == '[') {
      const size_t close = logical.find(']');
      if (close == std::string::npos) {
        error_line_ = first_line;
        return kErrorBadSectionNameLine;
      }
      const std::string name(text::trim(std::string_view(logical).substr(1, close - 1)));
      const std::string key = text::lower(name);
      // A section that appears again in the same file continues the first one: its lines are added
      // to the same list.
      auto [it, inserted] = f->sections.try_emplace(key);
      if (inserted) f->order.push_back(key);
      current = &it->second;
      in_strings = key == "strings";
      continue;
    }
    if (!current) {
      error_line_ = first_line;
      return kErrorExpectedSectionName;
    }
    InfLine line;
    bool has_key = false;
    if (!cut_fields(logical, has_key, line.fields)) {
      error_line_ = first_line;
      return kErrorGeneralSyntax;
    }
    // Makes values start at index 1 with or without a key: "a,b" is stored as "", "a", "b".
    if (!has_key) line.fields.insert(line.fields.begin(), std::string());
    line.key = line.fields[0];
    line.file = f->name;
    line.line_no = first_line;
    if (in_strings && has_key && line.fields.size() > 1) {
      // emplace keeps the first definition of a token. Only the first value counts, so a text with
      // a comma in it must be quoted.
      f->strings.emplace(text::lower(line.key), line.fields[1]);
    }
    current->push_back(std::move(line));
  }
  // Runs after the last line because [Strings] may stand at the end of the file. The fields are
  // already cut by then, so a comma in a token's text does not split a field. Token texts
  // themselves are not expanded.
  for (auto& [name, section] : f->sections) {
    if (name == "strings") continue;
    for (auto& line : section) {
      for (auto& field : line.fields) field = substitute(field, f->strings);
      // The key is a copy of field 0 and would otherwise still show the token.
      line.key = line.fields[0];
    }
  }
  files_.push_back(std::move(f));
  return 0;
}

bool InfSet::has_section(std::string_view section) const {
  const std::string key = lower_key(section);
  for (const auto& f : files_) {
    if (f->sections.count(key)) return true;
  }
  return false;
}

// The pointers stay good across append, since each File sits behind a unique_ptr and does not
// move, but not past close() or the end of the set.
std::vector<const InfLine*> InfSet::lines(std::string_view section) const {
  std::vector<const InfLine*> out;
  const std::string key = lower_key(section);
  for (const auto& f : files_) {
    auto it = f->sections.find(key);
    if (it == f->sections.end()) continue;
    for (const auto& l : it->second) out.push_back(&l);
  }
  return out;
}

const InfLine* InfSet::find_line(std::string_view section, std::string_view key) const {
  // Blanks around a key do not count, also where quotes kept them in it.
  for (const InfLine* l : lines(section)) {
    if (text::equal_nocase(text::trim(l->key), text::trim(key))) return l;
  }
  return nullptr;
}

std::optional<std::string> InfSet::field(std::string_view section, std::string_view key, size_t n) const {
  const InfLine* l = find_line(section, key);
  if (!l) return std::nullopt;
  return l->field(n);
}

std::optional<long long> InfSet::int_field(std::string_view section, std::string_view key, size_t n) const {
  auto f = field(section, key, n);
  long long v = 0;
  if (!f || !parse_int(*f, v)) return std::nullopt;
  return v;
}

std::optional<std::string> InfSet::string_of(std::string_view token) const {
  const std::string key = lower_key(token);
  // Files are searched in the order they were loaded, so the earliest definition wins.
  for (const auto& f : files_) {
    auto it = f->strings.find(key);
    if (it != f->strings.end()) return it->second;
  }
  return std::nullopt;
}

std::vector<std::string> InfSet::control_flags(std::string_view key) const {
  std::vector<std::string> out;
  for (const InfLine* l : lines("ControlFlags")) {
    // Unlike field(), which stops at the first matching line, this gathers the values of each one,
    // so repeated keys add up across files.
    if (!text::equal_nocase(l->key, key)) continue;
    for (size_t i = 1; i < l->fields.size(); ++i) out.push_back(l->fields[i]);
  }
  return out;
}

uint32_t InfSet::set_dir_id(uint32_t id, const fs::path& dir) {
  // Ids 10, 11, 12 and 17 lie below the user range and have to be named; another low id such as 13
  // is refused.
  const bool predefined = id == kDirWindows || id == kDirSystem || id == kDirDrivers || id == kDirInf ||
                          (id >= kDirPrinterDriver && id <= kDirPrinterColor);
  if (!predefined && id < kDirUserDefinedFirst) return kErrorInvalidParameter;
  if (dir.empty()) return kErrorInvalidParameter;
  dir_ids_[id] = dir;
  return 0;
}

std::optional<fs::path> InfSet::dir_of(uint32_t id) const {
  // A bound id wins over the built-in folder, which is how a predefined id is moved.
  if (auto it = dir_ids_.find(id); it != dir_ids_.end()) return it->second;
  switch (id) {
    case kDirWindows: return paths::windows_dir();
    case kDirSystem: return paths::system_dir();
    case kDirDrivers: return paths::system_dir() / "drivers";
    case kDirInf: return paths::inf_dir();
    case kDirPrinterDriver: return paths::driver_dir() / "w32x86";
    case kDirPrintProcessor: return paths::spool_dir() / "prtprocs" / "w32x86";
    case kDirPrinterSystem: return paths::system_dir();
    case kDirPrinterColor: return paths::driver_dir() / "color";
    default: return std::nullopt;
  }
}

uint32_t InfSet::target_path(std::string_view section, fs::path& out) const {
  // The file-list section's name is the key here: the line "Files = 66000,sub" sends section Files
  // to sub below the folder of id 66000.
  const InfLine* l = find_line("DestinationDirs", section);
  if (!l) l = find_line("DestinationDirs", "DefaultDestDir");
  if (!l) return kErrorLineNotFound;
  long long id = 0;
  // The range is tested before the cast: 4294967306 would otherwise wrap to 10 and be taken for
  // the Windows folder.
  if (!l->field(1) || !parse_int(*l->field(1), id) || id < 0 || id > 0xFFFFFFFFll) return kErrorInvalidData;
  auto base = dir_of(static_cast<uint32_t>(id));
  if (!base) return kErrorInvalidData;
  const std::string sub = l->field(2).value_or("");
  if (sub.empty()) {
    out = *base;
    return 0;
  }
  // A subfolder stays below its directory id.
  for (std::string_view part : {std::string_view(sub)}) {
    size_t start = 0;
    while (start <= part.size()) {
      size_t end = part.find_first_of("\\/", start);
      std::string_view comp = part.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      // Only a whole component counts: "a\..\b" is refused, while "a..b" is an ordinary name.
      if (comp == "..") return kErrorInvalidData;
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  // A leading separator or a drive colon would make sub a path of its own instead of one relative
  // to base.
  if (sub.front() == '\\' || sub.front() == '/' || sub.find(':') != std::string::npos) return kErrorInvalidData;
  out = paths::resolve_nocase(*base, sub);
  return 0;
}

}  // namespace platform::setupapi
