// The folders the suite's Windows names stand for, under one system root
// ($BRELLOC_ROOT, default ~/.local/share/brelloc), and lookup of file names
// without case where a Windows file name is given.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/api.h"

namespace platform PLATFORM_API { namespace paths {

namespace fs = std::filesystem;

fs::path root();              // the system root
fs::path registry_dir();      // root/registry: the registry hives
fs::path windows_dir();       // root/windows: WIN.INI and friends
fs::path system_dir();        // root/windows/system32 (system on Windows 9x)
fs::path inf_dir();           // root/windows/inf
fs::path spool_dir();         // root/windows/system32/spool
fs::path driver_dir();        // root/windows/system32/spool/drivers
fs::path program_dir();       // root/program: the suite's install folder
fs::path temp_dir();          // root/temp

// Overrides the root for this process (tests); an empty path goes back to
// the environment.
void set_root(const fs::path& root);

// Creates a folder and its parents; false when that fails.
bool ensure_dir(const fs::path& dir);

// Replaces the file at path by data, atomically: a temporary file beside it,
// fsync, rename over the old one, fsync of the folder. Readers see the old
// file or the new one; a failed write leaves the old file and no temporary;
// a link in the file's place is replaced, not written through. False on
// failure, with errno telling why.
bool replace_file(const fs::path& path, std::string_view data, unsigned mode = 0600);

// The same with more to say about it.
struct ReplaceOptions {
  unsigned mode = 0600;
  // Called after the temporary file is written and synced and just before
  // it is renamed into place (tests stop a writer there).
  std::function<void()> before_rename;
  // When set, receives the status of the file as written (device, inode,
  // size and times of what now stands at path), taken from the file itself
  // rather than from path, where another writer may already have been.
  struct ::stat* written = nullptr;
};
bool replace_file(const fs::path& path, std::string_view data, const ReplaceOptions& options);

// Finds `name` in `dir` ignoring case (exact match first). nullopt when absent.
std::optional<fs::path> find_nocase(const fs::path& dir, std::string_view name);
// Resolves every component of a relative Windows-style path ("Inf\\NTPRINT.INF")
// below base, ignoring case; components that do not exist are kept as given.
fs::path resolve_nocase(const fs::path& base, std::string_view relative);

// The file a Windows path names. The system root is the system drive: "C:\\DIR\\FILE"
// and "\\DIR\\FILE" lie below root() (so "C:\\WINDOWS" is windows_dir()), another
// drive's "X:\\DIR" below root()/drives/x; a relative path lies below the current
// folder. '\\' and '/' both separate; the components are looked up without case
// as resolve_nocase does ("." and ".." dropped). A UNC path (\\\\server\\share) is
// the smb layer's, and it and an empty path give nullopt.
std::optional<fs::path> from_windows(std::string_view path);

}  // namespace paths
}  // namespace platform
