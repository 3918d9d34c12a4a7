// INI files read and written line by line. The file is kept as its lines,
// each with its own line ending, so a write replaces, inserts or removes only
// the lines it must and every other byte stays as it was.
//
// A write holds an exclusive lock on the file while it reads, changes and
// replaces it (temporary file, fsync, rename), so writers in other threads or
// processes never lose each other's changes; readers need no lock, since the
// rename swaps the whole file at once.
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/fd.h"
#include "platform/flat_index.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace platform::profile {
namespace {

namespace fs = std::filesystem;

thread_local std::string t_error;

void set_error(std::string message) {
  if (t_error.empty()) t_error = std::move(message);
}

std::string sys_error(const fs::path& path, std::string_view what) {
  return path.string() + ": " + std::string(what) + ": " + std::strerror(errno);
}

enum class Kind { Blank, Comment, Section, Key, Other, Bad };

struct Line {
  std::string text;  // without its line ending
  std::string eol;   // "\r\n", "\n", or empty on a last line without one
  Kind kind = Kind::Other;
  std::string name;   // section or key name, trimmed
  std::string value;  // key value: trimmed, one pair of quotes removed
  size_t value_at = 0;  // where the value starts in text (after '=' and blanks)
  int owner = -1;       // index of the section header a key belongs to
};

struct File {
  fs::path path;
  bool readable = true;  // false: exists but could not be read
  std::vector<Line> lines;
  std::string problem;  // first parse or read problem, empty when sound

  bool sound() const { return readable && problem.empty(); }
  std::string eol() const {
    for (const auto& l : lines)
      if (!l.eol.empty()) return l.eol;
    return "\r\n";  // a new file gets Windows line ends
  }
  std::string bytes() const {
    std::string out;
    for (const auto& l : lines) out += l.text + l.eol;
    return out;
  }
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return std::string(v.substr(1, v.size() - 2));
  return std::string(v);
}

void classify(Line& l) {
  if (l.text.find('\0') != std::string::npos) {
    l.kind = Kind::Bad;
    return;
  }
  const std::string_view t = text::trim(l.text);
  if (t.empty()) {
    l.kind = Kind::Blank;
  } else if (t.front() == ';') {
    l.kind = Kind::Comment;
  } else if (t.front() == '[') {
    const size_t close = t.find(']');
    if (close == std::string_view::npos) {
      l.kind = Kind::Bad;
      return;
    }
    // Anything after the closing bracket is ignored, as Windows does.
    l.kind = Kind::Section;
    l.name = std::string(text::trim(t.substr(1, close - 1)));
  } else if (const size_t eq = l.text.find('='); eq != std::string::npos) {
    l.name = std::string(text::trim(std::string_view(l.text).substr(0, eq)));
    if (l.name.empty()) return;  // "=value": no key, kept as it stands
    l.kind = Kind::Key;
    size_t at = eq + 1;
    while (at < l.text.size() && is_blank(l.text[at])) ++at;
    l.value_at = at;
    l.value = unquote(text::trim(std::string_view(l.text).substr(eq + 1)));
  }
}

// Splits and classifies; keys after a broken section header belong to no
// section, since the header they were meant for cannot be named.
void parse(File& f, std::string_view bytes) {
  const std::string name = f.path.string();
  int owner = -1;
  size_t pos = 0;
  size_t number = 0;
  // One line object per line: sized once, not grown as the file is read.
  f.lines.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  while (pos < bytes.size()) {
    ++number;
    size_t nl = bytes.find('\n', pos);
    Line l;
    if (nl == std::string_view::npos) {
      l.text = std::string(bytes.substr(pos));
      pos = bytes.size();
    } else {
      size_t end = nl;
      if (end > pos && bytes[end - 1] == '\r') --end;
      l.text = std::string(bytes.substr(pos, end - pos));
      l.eol = std::string(bytes.substr(end, nl + 1 - end));
      pos = nl + 1;
    }
    classify(l);
    if (l.kind == Kind::Bad) {
      const bool nul = l.text.find('\0') != std::string::npos;
      if (f.problem.empty())
        f.problem = name + ":" + std::to_string(number) + ": " +
                    (nul ? "NUL byte in line" : "section header without ']'");
      if (!nul) owner = -1;
    } else if (l.kind == Kind::Section) {
      owner = static_cast<int>(f.lines.size());
    } else if (l.kind == Kind::Key) {
      l.owner = owner;
    }
    f.lines.push_back(std::move(l));
  }
}

bool read_fd(int fd, std::string& out) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

// Reads and parses from an open descriptor.
void load_fd(File& f, int fd) {
  struct stat st {};
  std::string bytes;
  const bool stat_ok = ::fstat(fd, &st) == 0;
  if (!stat_ok || !S_ISREG(st.st_mode)) {
    // A folder, pipe or device is named as such, not by a stale errno.
    if (stat_ok) errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    f.readable = false;
    f.problem = sys_error(f.path, "cannot read");
    return;
  }
  if (!read_fd(fd, bytes)) {
    f.readable = false;
    f.problem = sys_error(f.path, "cannot read");
    return;
  }
  parse(f, bytes);
}

File load(std::string_view file) {
  File f;
  f.path = resolve(file);
  if (f.path.empty()) {
    f.readable = false;
    f.problem = "no file name";
    return f;
  }
  const platform::UniqueFd fd(::open(f.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    if (errno == ENOENT || errno == ENOTDIR) return f;  // a missing file reads as empty
    f.readable = false;
    f.problem = sys_error(f.path, "cannot open");
    return f;
  }
  load_fd(f, fd.get());
  return f;
}

// A file read for reading: its problems are reported, what parsed is used.
File load_for_read(std::string_view file) {
  File f = load(file);
  if (!f.problem.empty()) set_error(f.problem);
  return f;
}

const Line* find_key(const File& f, std::string_view section, std::string_view key) {
  section = text::trim(section);
  key = text::trim(key);
  for (const auto& l : f.lines) {
    if (l.kind != Kind::Key || l.owner < 0) continue;
    if (text::equal_nocase(l.name, key) && text::equal_nocase(f.lines[l.owner].name, section))
      return &l;
  }
  return nullptr;
}

// Names in first-seen order, each once whatever its case; a flat index of
// the names kept so far finds a repeat, so a list of many stays linear.
class UniqueNames {
 public:
  void add(const std::string& name) {
    auto name_at = [this](size_t i) { return std::string_view(names_[i]); };
    if (seen_.find(name, name_at) != Index::npos) return;
    seen_.insert(name, names_.size());
    names_.push_back(name);
  }
  std::vector<std::string> take() { return std::move(names_); }

 private:
  using Index = platform::FlatIndex<platform::NoCaseHash, platform::NoCaseEqual>;
  std::vector<std::string> names_;
  Index seen_;
};

std::vector<std::string> key_list(const File& f, std::string_view section) {
  section = text::trim(section);
  UniqueNames out;
  for (const auto& l : f.lines)
    if (l.kind == Kind::Key && l.owner >= 0 && text::equal_nocase(f.lines[l.owner].name, section))
      out.add(l.name);
  return out.take();
}

std::vector<std::string> section_list(const File& f) {
  UniqueNames out;
  for (const auto& l : f.lines)
    if (l.kind == Kind::Section) out.add(l.name);
  return out.take();
}

// ---- changes --------------------------------------------------------------

bool has_any(std::string_view s, std::string_view chars) {
  return s.find_first_of(chars) != std::string_view::npos;
}

const std::string_view kLineBreaks("\r\n\0", 3);

// Names and values that would not read back as written are refused.
bool check_section(std::string_view section) {
  if (has_any(section, kLineBreaks) || section.find(']') != std::string_view::npos) {
    set_error("section name with ']' or a line break");
    return false;
  }
  return true;
}

bool check_key(std::string_view key) {
  if (key.empty() || has_any(key, kLineBreaks) || key.find('=') != std::string_view::npos ||
      key.front() == '[' || key.front() == ';') {
    set_error("key name empty, with '=' or a line break, or read as a section or comment");
    return false;
  }
  return true;
}

bool check_value(std::string_view value) {
  if (has_any(value, kLineBreaks)) {
    set_error("value with a line break");
    return false;
  }
  return true;
}

// Makes sure the line before an insertion point ends its line.
void end_line(File& f, size_t before) {
  if (before > 0 && f.lines[before - 1].eol.empty()) f.lines[before - 1].eol = f.eol();
}

Line make_line(std::string text, std::string eol) {
  Line l;
  l.text = std::move(text);
  l.eol = std::move(eol);
  l.kind = Kind::Other;  // only bytes() is used after a change
  return l;
}

// Returns whether the file changed.
bool set_key(File& f, std::string_view section, std::string_view key, std::string_view value) {
  if (const Line* found = find_key(f, section, key)) {
    Line& l = f.lines[static_cast<size_t>(found - f.lines.data())];
    std::string text = l.text.substr(0, l.value_at) + std::string(value);
    if (text == l.text) return false;
    l.text = std::move(text);
    return true;
  }
  const std::string eol = f.eol();
  const std::string entry = std::string(key) + "=" + std::string(value);
  for (size_t i = 0; i < f.lines.size(); ++i) {
    if (f.lines[i].kind != Kind::Section || !text::equal_nocase(f.lines[i].name, section)) continue;
    size_t at = i + 1;
    for (size_t j = i + 1; j < f.lines.size() && f.lines[j].kind != Kind::Section; ++j)
      if (f.lines[j].kind == Kind::Key) at = j + 1;
    end_line(f, at);
    f.lines.insert(f.lines.begin() + static_cast<ptrdiff_t>(at), make_line(entry, eol));
    return true;
  }
  end_line(f, f.lines.size());
  if (!f.lines.empty() && f.lines.back().kind != Kind::Blank) f.lines.push_back(make_line("", eol));
  f.lines.push_back(make_line("[" + std::string(section) + "]", eol));
  f.lines.push_back(make_line(entry, eol));
  return true;
}

bool remove_key(File& f, std::string_view section, std::string_view key) {
  std::vector<Line> kept;
  for (auto& l : f.lines) {
    const bool drop = l.kind == Kind::Key && l.owner >= 0 && text::equal_nocase(l.name, key) &&
                      text::equal_nocase(f.lines[static_cast<size_t>(l.owner)].name, section);
    if (!drop) kept.push_back(l);
  }
  if (kept.size() == f.lines.size()) return false;
  f.lines = std::move(kept);
  return true;
}

// Removes every section of that name: its header and the lines up to the next.
bool remove_section(File& f, std::string_view section) {
  std::vector<Line> kept;
  bool inside = false;
  bool changed = false;
  for (auto& l : f.lines) {
    if (l.kind == Kind::Section) inside = text::equal_nocase(l.name, section);
    if (inside) {
      changed = true;
      continue;
    }
    kept.push_back(std::move(l));
  }
  f.lines = std::move(kept);
  return changed;
}

// Replaces path by data atomically; the old file stays whole until the rename.
bool replace_file(const fs::path& path, std::string_view data, mode_t mode) {
  if (paths::replace_file(path, data, mode)) return true;
  set_error(sys_error(path, "cannot replace"));
  return false;
}

enum class Need { Create, Existing };

// Opens and locks the file as it stands now: when another writer replaced it
// while we waited for the lock, the lock is on the old file, so try again.
// Holds nothing, with errno ENOENT, when the file is absent and need is Existing.
platform::UniqueFd open_locked(const fs::path& path, Need need) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid() && errno == ENOENT && need == Need::Create)
      fd.reset(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!fd.valid()) return {};
    int rc;
    do {
      rc = ::flock(fd.get(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      const int e = errno;
      fd.reset();
      errno = e;
      return {};
    }
    struct stat held {}, now {};
    if (::fstat(fd.get(), &held) == 0 && ::stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino)
      return fd;
  }
  errno = EBUSY;
  return {};
}

template <typename Change>
bool modify(std::string_view file, Need need, Change change) {
  fs::path path = resolve(file);
  if (path.empty()) {
    set_error("no file name");
    return false;
  }
  std::error_code ec;
  // A link is followed, so the link stays and its target changes.
  if (fs::is_symlink(path, ec)) {
    const fs::path target = fs::weakly_canonical(path, ec);
    if (!ec) path = target;
  }
  if (need == Need::Create && !path.parent_path().empty() && !paths::ensure_dir(path.parent_path())) {
    set_error(path.parent_path().string() + ": cannot create folder");
    return false;
  }
  const platform::UniqueFd fd = open_locked(path, need);  // held, the file stays locked
  if (!fd.valid()) {
    if (errno == ENOENT && need == Need::Existing) return true;  // nothing to delete
    set_error(sys_error(path, "cannot open"));
    return false;
  }
  File f;
  f.path = path;
  load_fd(f, fd.get());
  bool ok = true;
  if (!f.sound()) {
    // Rewriting a file we could not read whole would lose what we skipped.
    set_error(f.problem);
    ok = false;
  } else if (change(f)) {
    struct stat st {};
    const mode_t mode = ::fstat(fd.get(), &st) == 0 ? (st.st_mode & 07777) : 0600;
    ok = replace_file(path, f.bytes(), mode);
  }
  return ok;
}

template <typename Fn>
auto guarded(Fn fn, decltype(fn()) failed) -> decltype(fn()) {
  t_error.clear();
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    set_error("out of memory");
  } catch (const std::exception& e) {
    set_error(e.what());
  } catch (...) {
    set_error("unexpected failure");
  }
  return failed;
}

// Copies names as a list of NUL-terminated strings ended by a second NUL.
// Too small a buffer gets the list cut inside its last string, then two NULs.
uint32_t copy_list(const std::vector<std::string>& names, char* buffer, uint32_t size) {
  std::string joined;
  for (const auto& n : names) {
    joined += n;
    joined.push_back('\0');
  }
  if (joined.size() + 1 <= size) {
    std::memcpy(buffer, joined.data(), joined.size());
    buffer[joined.size()] = '\0';
    if (joined.empty() && size >= 2) buffer[1] = '\0';
    return static_cast<uint32_t>(joined.size());
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, joined.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

std::string_view without_trailing_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

fs::path resolve(std::string_view file) {
  std::string name(file.substr(0, file.find('\0')));
  if (text::trim(name).empty()) return {};
  std::replace(name.begin(), name.end(), '\\', '/');
  fs::path dir;
  if (name.find('/') == std::string::npos) {
    dir = paths::windows_dir();
  } else {
    const fs::path p(name);
    if (!p.has_filename()) return p;
    dir = p.parent_path();
    name = p.filename().string();
  }
  if (auto found = paths::find_nocase(dir, name)) return *found;
  return dir / name;
}

std::string get_string(std::string_view file, std::string_view section, std::string_view key,
                       std::string_view def) {
  return guarded(
      [&] {
        const File f = load_for_read(file);
        const Line* l = find_key(f, section, key);
        return l ? l->value : std::string(def);
      },
      std::string(def));
}

namespace {

// The leading decimal number: optional sign, then digits; 32-bit wrap-around
// on overflow, as a 32-bit accumulator gives.
int32_t leading_int(std::string_view v) {
  size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  uint32_t n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) n = n * 10u + static_cast<uint32_t>(v[i] - '0');
  if (negative) n = 0u - n;
  return static_cast<int32_t>(n);
}

}  // namespace

int32_t get_int(std::string_view file, std::string_view section, std::string_view key, int32_t def) {
  return guarded(
      [&] {
        const File f = load_for_read(file);
        const Line* l = find_key(f, section, key);
        return l ? leading_int(l->value) : def;
      },
      def);
}

std::vector<std::string> keys(std::string_view file, std::string_view section) {
  return guarded([&] { return key_list(load_for_read(file), section); }, std::vector<std::string>{});
}

std::vector<std::string> sections(std::string_view file) {
  return guarded([&] { return section_list(load_for_read(file)); }, std::vector<std::string>{});
}

bool write_string(std::string_view file, std::string_view section, std::string_view key,
                  std::optional<std::string_view> value) {
  return guarded(
      [&] {
        section = text::trim(section);
        key = text::trim(key);
        if (!check_section(section) || !check_key(key)) return false;
        if (!value) return modify(file, Need::Existing, [&](File& f) { return remove_key(f, section, key); });
        if (!check_value(*value)) return false;
        return modify(file, Need::Create, [&](File& f) { return set_key(f, section, key, *value); });
      },
      false);
}

bool delete_section(std::string_view file, std::string_view section) {
  return guarded(
      [&] {
        section = text::trim(section);
        if (!check_section(section)) return false;
        return modify(file, Need::Existing, [&](File& f) { return remove_section(f, section); });
      },
      false);
}

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def,
                                 char* buffer, uint32_t size, const char* file) {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  return guarded(
      [&]() -> uint32_t {
        const File f = load_for_read(file ? file : "");
        if (section == nullptr) return copy_list(section_list(f), buffer, size);
        if (key == nullptr) return copy_list(key_list(f, section), buffer, size);
        const Line* l = find_key(f, section, key);
        const std::string_view out = l ? std::string_view(l->value) : without_trailing_blanks(def ? def : "");
        return static_cast<uint32_t>(text::copy_field(buffer, size, out));
      },
      0u);
}

uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t def, const char* file) {
  if (section == nullptr || key == nullptr) return static_cast<uint32_t>(def);
  return static_cast<uint32_t>(get_int(file ? file : "", section, key, def));
}

int WritePrivateProfileString(const char* section, const char* key, const char* value,
                              const char* file) {
  // All three null asks to flush the profile cache; there is none to flush.
  if (section == nullptr && key == nullptr && value == nullptr) return 1;
  if (section == nullptr) {
    t_error = "no section name";
    return 0;
  }
  const std::string_view name = file ? file : "";
  if (key == nullptr) return delete_section(name, section) ? 1 : 0;
  return write_string(name, section, key, value ? std::optional<std::string_view>(value) : std::nullopt)
             ? 1
             : 0;
}

std::string profile_error() { return t_error; }

}  // namespace platform::profile
