// One wizard at a time on a computer. The running wizard holds an exclusive
// lock on a file under the system root; the lock goes with its process, so
// the file of a wizard that died is simply taken over by the next one. The
// file names the holder's process and title, and a second start that finds
// it held asks the holder, through a request file beside it, to come to the
// front when both have the same title.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/fd.h"

class QObject;
class QFileSystemWatcher;

namespace jastel {

class InstanceLock {
 public:
  InstanceLock();
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // The lock file and the request file.
  static std::filesystem::path lock_path();
  static std::filesystem::path raise_path();

  // Takes the lock for a wizard with this title; false when another holds
  // it. Anything but a held lock (no folder, no file system lock) lets the
  // wizard run, as a second wizard is a smaller harm than none.
  bool acquire(const std::string& title);
  bool held() const { return held_; }
  // The holder's process id and title as its file says (0 and empty when
  // unreadable).
  static std::pair<long, std::string> holder();

  // From a second start: asks the holder to come forward.
  static void request_raise(const std::string& title);
  // In the holder: calls fn on the user-interface thread whenever a second
  // start of the same title asked for it.
  void on_raise_request(std::function<void()> fn);

 private:
  void check_request();

  platform::UniqueFd fd_;
  bool held_ = false;
  std::string title_;
  std::function<void()> raise_;
  std::unique_ptr<QFileSystemWatcher> watcher_;
};

}  // namespace jastel
