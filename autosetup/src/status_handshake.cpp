#include "status_handshake.h"

namespace twarnel {

void AutoResetEvent::Set() {
  {
    std::lock_guard lock(mu_);
    set_ = true;
  }
  cv_.notify_one();
}

void AutoResetEvent::Wait() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return set_; });
  set_ = false;
}

void StatusHandshake::PostStatus(unsigned status, uint32_t code) {
  // Ready is set once, when the window is initialised, and taken by the
  // first wait: after a status has been shown there is none left to take.
  if (!run_over_ && !status_shown_) ready_.Wait();
  post_(status, code);
  if (!status_shown_) {
    closed_.Wait();
    status_shown_ = 1;
  }
}

void StatusHandshake::EndOfRun() {
  if (!status_shown_) ready_.Wait();
  run_over_ = 1;
  PostStatus(kStatusEndOfRun, 0);
}

}  // namespace twarnel
