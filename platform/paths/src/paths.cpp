/*
 * Maps Windows folder and file names to paths below one system root, and replaces whole files. The
 * folder functions build on root(), which is worked out anew on each call, so a changed override
 * or environment takes effect at once. from_windows picks a base from the drive or leading
 * separator, resolve_nocase walks the parts below it, and find_nocase matches each part against
 * the disk. The override is the shared state here, kept under a mutex.
 */
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/fd.h"
#include "platform/text.h"
#include "platform/winver.h"

namespace platform::paths {
namespace {

// Guards g_override, which root() may read on one thread while set_root() writes it on another.
std::mutex g_mu;
fs::path g_override;

}  // namespace

fs::path root() {
  {
    std::lock_guard<std::mutex> g(g_mu);
    if (!g_override.empty()) return g_override;
  }
  // An empty variable counts as unset, here and for HOME; with neither set the root is
  // /tmp/.local/share/brelloc.
  if (const char* env = std::getenv("BRELLOC_ROOT"); env && *env) return fs::path(env);
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "brelloc";
}

void set_root(const fs::path& r) {
  std::lock_guard<std::mutex> g(g_mu);
  g_override = r;
}

fs::path registry_dir() { return root() / "registry"; }
fs::path windows_dir() { return root() / "windows"; }
// Windows 3.1 (under Win32s) and Windows 9x keep the system files in "system".
fs::path system_dir() { return windows_dir() / (is_nt() ? "system32" : "system"); }
fs::path inf_dir() { return windows_dir() / "inf"; }
fs::path spool_dir() { return windows_dir() / "system32" / "spool"; }
fs::path driver_dir() { return spool_dir() / "drivers"; }
fs::path program_dir() { return root() / "program"; }
fs::path temp_dir() { return root() / "temp"; }

bool ensure_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // create_directories also returns false for a folder that was already there, so the result is
  // judged by what stands at the path now.
  return fs::is_directory(dir, ec);
}

namespace {

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take only part: if 4096 of 10000 bytes went out, the next round sends the
    // remaining 5904.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool replace_file(const fs::path& path, std::string_view data, unsigned mode) {
  ReplaceOptions options;
  options.mode = mode;
  return replace_file(path, data, options);
}

bool replace_file(const fs::path& path, std::string_view data, const ReplaceOptions& options) {
  const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  // The temporary shares the target's folder because rename cannot cross file systems.
  std::string tmp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  platform::UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  // fchmod sets the mode exactly, whatever the umask. The data is synced before the rename, so
  // that a crash cannot leave the final name on unwritten contents, and fstat follows the writing
  // so that it sees the final size.
  bool ok = ::fchmod(fd.get(), static_cast<mode_t>(options.mode)) == 0 &&
            write_all(fd.get(), data) && ::fsync(fd.get()) == 0 &&
            (!options.written || ::fstat(fd.get(), options.written) == 0);
  int saved = errno;
  // Closed by hand, since an error reported at close must still stop the rename. An earlier
  // failure keeps its own errno.
  if (fd.close() != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && options.before_rename) options.before_rename();
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    // unlink may have changed errno.
    errno = saved;
    return false;
  }
  if (platform::UniqueFd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dfd.valid()) {
    ::fsync(dfd.get());
  }
  return true;
}

std::optional<fs::path> find_nocase(const fs::path& dir, std::string_view name) {
  // One name in dir, never a path: "..", "a/b" or a NUL would name another file.
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    return std::nullopt;
  std::error_code ec;
  const fs::path exact = dir / fs::path(std::string(name));
  // symlink_status does not follow links, so a dangling link counts as present.
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  // Of several names that differ only in case, the same one every time.
  std::optional<fs::path> best;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string found = it->path().filename().string();
    if (!text::equal_nocase(found, name)) continue;
    // Folder order is arbitrary, so the smallest name in byte order wins: WIN.INI over Win.ini, as
    // 'I' sorts before 'i'.
    if (!best || found < best->filename().string()) best = it->path();
  }
  return best;
}

fs::path resolve_nocase(const fs::path& base, std::string_view relative) {
  relative = relative.substr(0, relative.find('\0'));  // a C string ends at its NUL
  fs::path out = base;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = relative.substr(start, end - start);
    // ".." is dropped so that a name from a file cannot leave base.
    if (!part.empty() && part != "." && part != "..") {
      if (auto found = find_nocase(out, part))
        out = *found;
      else
        out /= std::string(part);
    }
    start = end + 1;
  }
  return out;
}

std::optional<fs::path> from_windows(std::string_view path) {
  path = path.substr(0, path.find('\0'));  // a C string ends at its NUL
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.empty() || (path.size() >= 2 && separator(path[0]) && separator(path[1]))) return std::nullopt;
  fs::path base;
  // Setting bit 0x20 lowers an ASCII capital: 'C' (0x43) becomes 'c' (0x63).
  const char drive = static_cast<char>(path[0] | 0x20);
  if (path.size() >= 2 && path[1] == ':' && drive >= 'a' && drive <= 'z') {
    // "C:DIR" is taken from the drive's root, the only folder a drive has here.
    base = drive == 'c' ? root() : root() / "drives" / std::string(1, drive);
    path.remove_prefix(2);
  } else if (separator(path[0])) {
    base = root();
  } else {
    std::error_code ec;
    base = fs::current_path(ec);
    if (ec) return std::nullopt;
  }
  return resolve_nocase(base, path);
}

}  // namespace platform::paths
