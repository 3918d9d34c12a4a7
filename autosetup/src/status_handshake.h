// How the installer's run and its progress dialog take turns. The dialog
// sets the ready event once its window is initialised and the closed event
// once it has ended. The run waits for ready before it posts a status, and
// after its first status for closed: it goes on only when the user has read
// the result and left the dialog. The end of the run posts the end status
// with the run marked over, so that post does not wait for ready again; no
// post waits for ready once a status has been shown.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace twarnel {

// The statuses the run reports to its progress dialog.
enum : unsigned {
  kStatusInstalled = 1,
  kStatusDriverMissing = 2,
  kStatusPortFailed = 3,
  kStatusDriverFailed = 4,
  kStatusPrinterFailed = 5,
  kStatusWrongSystem = 6,
  kStatusEndOfRun = 7,
};

// An event that wakes one wait and clears itself; it stays set until then.
class AutoResetEvent {
 public:
  void Set();
  void Wait();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool set_ = false;
};

class StatusHandshake {
 public:
  // post: hands a status to the dialog's thread and returns at once; the
  // dialog drops what arrives after it has ended.
  using Post = std::function<void(unsigned status, uint32_t code)>;
  explicit StatusHandshake(Post post) : post_(std::move(post)) {}

  AutoResetEvent& ready() { return ready_; }
  AutoResetEvent& closed() { return closed_; }

  // On the run's thread only.
  void PostStatus(unsigned status, uint32_t code);
  void EndOfRun();
  bool status_shown() const { return status_shown_ != 0; }

 private:
  Post post_;
  AutoResetEvent ready_, closed_;
  uint32_t run_over_ = 0, status_shown_ = 0;
};

}  // namespace twarnel
