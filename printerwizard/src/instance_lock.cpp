/*
 * Keeps one wizard running by holding a non-blocking exclusive flock on a file whose descriptor
 * stays open in fd_, while a second file beside it carries raise requests. acquire has to come
 * first, because it stores the title and the held state that on_raise_request, check_request and
 * the destructor go by. A request written by request_raise changes the watched folder, and
 * check_request then consumes the file and calls the callback if the titles match.
 */
#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFileSystemWatcher>
#include <QString>
#include <cerrno>
#include <fstream>

#include "platform/paths.h"

namespace jastel {

namespace fs = std::filesystem;
namespace paths = platform::paths;

InstanceLock::InstanceLock() = default;
InstanceLock::~InstanceLock() {
  if (held_) {
    std::error_code ec;
    fs::remove(raise_path(), ec);
  }
}

fs::path InstanceLock::lock_path() { return paths::root() / "Jastel Single Instance Lock"; }
fs::path InstanceLock::raise_path() { return paths::root() / "Jastel Single Instance Lock.raise"; }

bool InstanceLock::acquire(const std::string& title) {
  title_ = title;
  if (!paths::ensure_dir(paths::root())) return held_ = true;
  fd_.reset(::open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd_.valid()) return held_ = true;
  if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
    // errno is read before reset closes the descriptor, as closing may overwrite it.
    const bool busy = errno == EWOULDBLOCK;
    fd_.reset();
    return held_ = !busy;
  }
  // Ours now, whoever wrote the file before.
  const std::string text = std::to_string(::getpid()) + "\n" + title + "\n";
  // The file is emptied only once the lock is held, so a start that loses leaves the holder's
  // process id and title intact.
  if (::ftruncate(fd_.get(), 0) == 0) {
    ssize_t ignored = ::pwrite(fd_.get(), text.data(), text.size(), 0);
    (void)ignored;
  }
  std::error_code ec;
  fs::remove(raise_path(), ec);
  return held_ = true;
}

std::pair<long, std::string> InstanceLock::holder() {
  std::ifstream in(lock_path());
  long pid = 0;
  std::string title;
  if (!(in >> pid)) return {0, {}};
  in.ignore(1);
  std::getline(in, title);
  return {pid, title};
}

void InstanceLock::request_raise(const std::string& title) {
  paths::replace_file(raise_path(), title + "\n");
}

void InstanceLock::on_raise_request(std::function<void()> fn) {
  raise_ = std::move(fn);
  if (!held_ || watcher_) return;
  watcher_ = std::make_unique<QFileSystemWatcher>();
  // The folder is watched, not the request file, which does not exist between requests.
  watcher_->addPath(QString::fromStdString(paths::root().string()));
  QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, [this](const QString&) { check_request(); });
}

void InstanceLock::check_request() {
  std::ifstream in(raise_path());
  if (!in) return;
  std::string title;
  std::getline(in, title);
  in.close();
  std::error_code ec;
  fs::remove(raise_path(), ec);
  // A wizard in the other mode has another title and stays where it is.
  if (title == title_ && raise_) raise_();
}

}  // namespace jastel
