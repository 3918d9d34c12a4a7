#include "extractor.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>

#include "platform/cabinet.h"
#include "platform/fd.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "platform/winver.h"
#include "work_marker.h"

namespace pelrane {

namespace paths = platform::paths;
namespace cabinet = platform::cabinet;

namespace {

// A package is at most a 4 GiB stub and cabinet (the offset is 32 bits)
// and its trailer.
constexpr uint64_t kMaxPackage = 0xFFFFFFFFull + kTrailerSize + 0xFFFFFFFFull;

enum class ReadResult { kOk, kOpen, kShort, kTooLarge };

ReadResult read_whole(const fs::path& file, std::vector<uint8_t>* out) {
  platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return ReadResult::kOpen;
  struct ::stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadResult::kOpen;
  if (static_cast<uint64_t>(st.st_size) > kMaxPackage) return ReadResult::kTooLarge;
  out->resize(static_cast<size_t>(st.st_size));
  size_t have = 0;
  while (have < out->size()) {
    const ssize_t n = ::read(fd.get(), out->data() + have, out->size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  if (have != out->size()) return ReadResult::kShort;
  return ReadResult::kOk;
}

// Writes the cabinet into a file of the work folder that nobody else can
// have made; false on any write error (a full disk among them).
bool write_cabinet_copy(const fs::path& work, std::span<const uint8_t> cab, fs::path* copy) {
  std::string tmpl = (work / "STUXXXXXX").string();
  platform::UniqueFd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  *copy = tmpl;
  size_t done = 0;
  while (done < cab.size()) {
    const ssize_t n = ::write(fd.get(), cab.data() + done, cab.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return fd.close() == 0;
}

void remove_folder(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

}  // namespace

platform::ui::Module& resources() {
  static platform::ui::Module m = [] {
    platform::ui::Module mod{
        "Pelrane",
        {{IDS_DISK_SPACE, "The disk space on your system is insufficient to perform this operation. Please free up "
                          "some disk space and repeat this operation again."},
         {IDS_CORRUPTED, "The file you have selected to run has been corrupted. Please try this operation again."}}};
    // The box has no caption of its own: the system's default one.
    mod.set_title("Error");
    return mod;
  }();
  return m;
}

std::string message_text(int id) { return resources().string(id); }

bool is_quiet(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a.size() == 2 && (a[0] == '/' || a[0] == '-') && (a[1] == 'q' || a[1] == 'Q')) return true;
  return false;
}

CPackageExtractor::CPackageExtractor(fs::path package, std::vector<std::string> args)
    : package_(std::move(package)), args_(std::move(args)) {}

Unpacked CPackageExtractor::Unpack() {
  Unpacked u;
  // The work folder: made fresh under the temporary folder by mkdtemp, so
  // it is ours alone (mode 0700), and marked as the stub's.
  if (!paths::ensure_dir(paths::temp_dir())) return u;
  std::string tmpl = (paths::temp_dir() / "STUXXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return u;
  const fs::path work = tmpl;
  if (!autosetup::mark_work_folder(work)) {
    remove_folder(work);
    return u;
  }

  std::vector<uint8_t> bytes;
  switch (read_whole(package_, &bytes)) {
    case ReadResult::kOk: break;
    case ReadResult::kOpen: remove_folder(work); return u;
    case ReadResult::kShort:
    case ReadResult::kTooLarge:
      remove_folder(work);
      u.error = PackageError::kTooShort;
      u.message = IDS_CORRUPTED;
      return u;
  }
  Package pkg;
  u.error = read_package(bytes, &pkg);
  if (u.error != PackageError::kNone) {
    // Nothing is extracted from a package that fails a check.
    remove_folder(work);
    u.message = IDS_CORRUPTED;
    return u;
  }
  fs::path copy;
  if (!write_cabinet_copy(work, pkg.cabinet, &copy)) {
    remove_folder(work);
    u.message = IDS_DISK_SPACE;
    return u;
  }
  u.work = work;

  // Only the entries the check passed are extracted, each under its own
  // plain name in the work folder.
  std::map<std::string, size_t> wanted;
  for (size_t i = 0; i < pkg.entries.size(); ++i) wanted.emplace(pkg.entries[i].name, i);
  std::vector<fs::path> targets(pkg.entries.size());
  const int rc = cabinet::extract(copy, [&](const cabinet::Entry& e) -> std::optional<fs::path> {
    auto it = wanted.find(e.name);
    if (it == wanted.end() || !targets[it->second].empty()) return std::nullopt;
    targets[it->second] = work / e.name;
    return targets[it->second];
  });
  std::error_code ec;
  fs::remove(copy, ec);
  for (size_t i = 0; i < targets.size(); ++i) {
    if (targets[i].empty() || !fs::is_regular_file(fs::symlink_status(targets[i], ec))) continue;
    // Normal attributes: the extracted files can be replaced and removed;
    // the installer must also be runnable.
    ::chmod(targets[i].c_str(), i == pkg.installer ? 0700 : 0600);
    u.files.push_back(targets[i]);
  }
  if (rc != 0) {
    u.message = rc == cabinet::kAllocFail ? IDS_DISK_SPACE : 0;
    return u;
  }
  if (pkg.installer < targets.size() && !targets[pkg.installer].empty()) u.installer = targets[pkg.installer];
  return u;
}

void CPackageExtractor::CopyMonitorFiles(const fs::path& work) {
  struct Row {
    const char* folder;
    const char* files[3];
  };
  static const Row kNt{"Winnt40", {"nolvik.dll", "ulvana.dll", "ulvana.hlp"}};
  static const Row kWin9x{"Win95", {"nolvik95.dll", "ulvana95.dll", "ulvana95.hlp"}};
  const Row* row = platform::is_nt() ? &kNt : platform::is_win9x() ? &kWin9x : nullptr;
  if (!row) return;
  std::error_code ec;
  const fs::path sub = work / row->folder;
  fs::create_directory(sub, ec);
  if (ec) return;
  for (const char* name : row->files) {
    auto from = paths::find_nocase(work, name);
    if (!from || !fs::is_regular_file(fs::symlink_status(*from, ec))) continue;
    fs::copy_file(*from, sub / name, fs::copy_options::overwrite_existing, ec);
  }
}

int CPackageExtractor::StartInstaller(const Unpacked& u) {
  if (u.installer.empty()) return 0;
  platform::process::StartRequest req{u.installer, args_, u.work};
  const auto started = platform::process::start(req);
  if (!started.ok()) return 0;
  if (started.pid > 0) platform::process::wait(started.pid);
  return 1;
}

int CPackageExtractor::Run() {
  const Unpacked u = Unpack();
  if (u.message) {
    shown_ = u.message;
    // The installer's quiet switch keeps the whole setup silent; the reason
    // still goes to the error output.
    if (is_quiet(args_))
      std::fprintf(stderr, "%s\n", message_text(u.message).c_str());
    else
      platform::ui::messages().Show(resources(), u.message, platform::ui::MB_OK | platform::ui::MB_ICONWARNING);
  }
  if (u.work.empty() || u.error != PackageError::kNone) return 0;
  CopyMonitorFiles(u.work);
  return StartInstaller(u);
}

}  // namespace pelrane
