// File queues: copies gathered from an install section and carried out (or
// only listed) through a callback.
#include <sys/stat.h>

#include "platform/paths.h"
#include "platform/setupapi.h"
#include "platform/text.h"

namespace platform::setupapi {
namespace {

// How often one file is retried at the callback's request before the commit
// gives up on it; a callback that always answers Retry must not hang a setup.
constexpr int kMaxRetries = 8;

// A file name from an INF must name a file in its folder (a source may name a
// subfolder): no absolute path, drive or "..".
bool safe_name(std::string_view name, bool allow_subfolder) {
  // The two separators are treated differently. A forward slash is refused anywhere in the name,
  // while a backslash is refused here only at the front and is otherwise left to the loop, which
  // splits on it.
  if (name.empty() || name.front() == '\\' || name.front() == '/') return false;
  if (name.find(':') != std::string_view::npos || name.find('/') != std::string_view::npos) return false;
  size_t start = 0;
  // With allow_subfolder, "sub\a.dll" gives "sub" (0 to 3), then "a.dll" from 4 with no further
  // backslash, so it passes. A doubled or trailing backslash leaves an empty component and fails.
  while (true) {
    const size_t end = name.find('\\', start);
    if (end != std::string_view::npos && !allow_subfolder) return false;
    const std::string_view comp = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (comp.empty() || comp == "." || comp == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::optional<fs::path> existing(const fs::path& dir, std::string_view name) {
  const fs::path p = paths::resolve_nocase(dir, name);
  std::error_code ec;
  // The error_code overload makes a missing file a plain false rather than an exception, so the
  // caller can go on to ask for the disk.
  if (fs::is_regular_file(p, ec)) return p;
  return std::nullopt;
}

bool target_is_newer(const fs::path& source, const fs::path& target) {
  struct stat s {}, t {};
  // A target that does not exist yet fails stat and counts as not newer, so the copy goes ahead.
  if (::stat(source.c_str(), &s) != 0 || ::stat(target.c_str(), &t) != 0) return false;
  // Nanoseconds decide only when the seconds are equal. Two identical times are not "newer", so
  // such a file is copied again.
  if (t.st_mtim.tv_sec != s.st_mtim.tv_sec) return t.st_mtim.tv_sec > s.st_mtim.tv_sec;
  return t.st_mtim.tv_nsec > s.st_mtim.tv_nsec;
}

uint32_t copy_one(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  // A folder that already exists is no error here, so this can run before each copy.
  fs::create_directories(target.parent_path(), ec);
  if (ec) return static_cast<uint32_t>(5);  // access denied
  // Copied beside the target and renamed, so a reader never sees half a file.
  fs::path tmp = target;
  tmp += ".copy-tmp";
  fs::copy_file(source, tmp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(tmp, target, ec);
  if (ec) {
    // The cleanup has its own error code, so that ec still holds the copy's or rename's failure
    // for the return value.
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return ec == std::errc::no_such_file_or_directory ? kErrorFileNotFound : 5u;
  }
  return 0;
}

}  // namespace

// Questions that need a person (a missing disk, a failed copy) end the commit, and other
// notifications get the default Reply, which lets it go on.
Reply default_callback(const Notification& n) {
  switch (n.kind) {
    case Notify::NeedMedia: return {Action::Abort, kErrorFileNotFound, {}};
    case Notify::CopyError: return {Action::Abort, n.error ? n.error : kErrorFileNotFound, {}};
    default: return {};
  }
}

uint32_t FileQueue::queue_install_section(const InfSet& inf, std::string_view section,
                                          const fs::path& source_dir, uint32_t copy_flags) {
  if (!inf.has_section(section)) return kErrorSectionNotFound;
  flags_ = copy_flags;
  // Entries are gathered here first, so that an error return halfway through the section leaves
  // copies_ as it was.
  std::vector<QueuedCopy> add;
  for (const InfLine* l : inf.lines(section)) {
    if (!text::equal_nocase(l->key, "CopyFiles")) continue;
    for (size_t i = 1; i < l->fields.size(); ++i) {
      const std::string& entry = l->fields[i];
      if (entry.empty()) continue;
      // "@ORP20.DLL" is a single file. Its folder is looked up under the install section's own
      // name, not under a list section.
      if (entry.front() == '@') {
        const std::string name = entry.substr(1);
        if (!safe_name(name, false)) return kErrorInvalidData;
        fs::path dir;
        if (uint32_t e = inf.target_path(section, dir)) return e;
        add.push_back({source_dir / name, dir, name, std::string(section)});
        continue;
      }
      if (!inf.has_section(entry)) return kErrorSectionNotFound;
      fs::path dir;
      if (uint32_t e = inf.target_path(entry, dir)) return e;
      for (const InfLine* f : inf.lines(entry)) {
        // A list line without "=" has an empty key: "ORRES.DLL,ORRES.DL_" means target ORRES.DLL
        // from source ORRES.DL_, and "ORUI.DLL" alone serves as both. With "=", the key is the
        // target and field 1 the source.
        const std::string target = f->key.empty() ? f->field(1).value_or("") : f->key;
        std::string source = f->key.empty() ? f->field(2).value_or("") : f->field(1).value_or("");
        if (source.empty()) source = target;
        if (target.empty()) continue;
        if (!safe_name(target, false) || !safe_name(source, true)) return kErrorInvalidData;
        add.push_back({paths::resolve_nocase(source_dir, source), dir, target, entry});
      }
    }
  }
  copies_.insert(copies_.end(), add.begin(), add.end());
  return 0;
}

// Walks the queue in order without touching the disk. Only Abort has an effect here, and an Abort
// without an error code becomes kErrorCancelled.
uint32_t FileQueue::scan(const Callback& cb) const {
  for (const QueuedCopy& c : copies_) {
    Notification n;
    n.kind = Notify::ScanFile;
    n.source = c.source;
    n.target = c.target_dir / c.target_name;
    const Reply r = cb(n);
    if (r.action == Action::Abort) return r.error ? r.error : kErrorCancelled;
  }
  return 0;
}

// An Abort at any notification before EndQueue returns at once: files already copied stay, and no
// closing notification follows. A file whose copy failed but was passed over does not change the
// result, which is still 0; its error is told only in EndCopy.
uint32_t FileQueue::commit(const Callback& cb) {
  auto abort_error = [](const Reply& r) { return r.error ? r.error : kErrorCancelled; };
  Notification start;
  start.kind = Notify::StartQueue;
  if (Reply r = cb(start); r.action == Action::Abort) return abort_error(r);

  for (const QueuedCopy& c : copies_) {
    Notification n;
    n.source = c.source;
    n.target = c.target_dir / c.target_name;
    n.kind = Notify::StartCopy;
    Reply r = cb(n);
    if (r.action == Action::Abort) return abort_error(r);
    // A file skipped here gets no EndCopy, and neither does one skipped at NeedMedia.
    if (r.action == Action::Skip) continue;

    // The source: where the queue looks, or where the callback says the disk is.
    std::optional<fs::path> source = existing(c.source.parent_path(), c.source.filename().string());
    bool skip = false;
    for (int tries = 0; !source && tries < kMaxRetries; ++tries) {
      Notification m = n;
      m.kind = Notify::NeedMedia;
      m.source_file = c.source.filename().string();
      r = cb(m);
      if (r.action == Action::Abort) return abort_error(r);
      if (r.action == Action::Skip) {
        skip = true;
        break;
      }
      // The folder from the reply serves this search only. The next file starts again at its
      // queued folder.
      const fs::path dir = r.new_source_dir.empty() ? c.source.parent_path() : r.new_source_dir;
      source = existing(dir, c.source.filename().string());
    }
    if (skip) continue;

    uint32_t err = source ? 0u : static_cast<uint32_t>(kErrorFileNotFound);
    // One first attempt and up to eight retries. Without a source nothing is copied and err stays
    // kErrorFileNotFound, so each round only asks the callback again.
    for (int tries = 0; tries <= kMaxRetries; ++tries) {
      if (source) {
        if ((flags_ & kCopyNewerOrSame) && target_is_newer(*source, n.target)) {
          // Keeping a newer target counts as success, so EndCopy reports 0.
          err = 0;
        } else {
          err = copy_one(*source, n.target);
        }
      }
      if (err == 0) break;
      Notification e = n;
      e.kind = Notify::CopyError;
      e.error = err;
      r = cb(e);
      if (r.action == Action::Abort) return abort_error(r);
      if (r.action != Action::Retry) break;
    }
    n.kind = Notify::EndCopy;
    n.error = err;
    if (Reply end = cb(n); end.action == Action::Abort) return abort_error(end);
  }

  Notification end;
  end.kind = Notify::EndQueue;
  // The reply is dropped because no work is left to abort.
  cb(end);
  return 0;
}

}  // namespace platform::setupapi
