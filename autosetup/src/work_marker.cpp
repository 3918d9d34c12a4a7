/*
 * Claims a folder by writing the folder's own absolute path into a file inside it, and later
 * accepts the claim only when that file still holds exactly that path.
 */
#include "work_marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fd.h"

namespace autosetup {

namespace fs = std::filesystem;

namespace {
std::string folder_text(const fs::path& folder) {
  fs::path p = fs::absolute(folder).lexically_normal();
  // With a trailing slash the last component is empty; dropping it gives "/t/a/" and "/t/a" the
  // same text.
  if (!p.has_filename()) p = p.parent_path();
  return p.string() + "\n";
}
}  // namespace

bool mark_work_folder(const fs::path& folder) {
  const std::string text = folder_text(folder);
  // O_EXCL makes a second marking of the same folder fail instead of overwriting the first mark.
  platform::UniqueFd fd(::open((folder / kWorkMarker).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return false;
  if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
  return fd.close() == 0;
}

bool is_marked_work_folder(const fs::path& folder) {
  platform::UniqueFd fd(::open((folder / kWorkMarker).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return false;
  struct ::stat st {};
  // The size is bounded before it is used to allocate the buffer.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() || st.st_size > 4096) return false;
  std::string text(static_cast<size_t>(st.st_size), '\0');
  if (::read(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
  return text == folder_text(folder);
}

}  // namespace autosetup
