// The installer's run and its progress dialog taking turns, with a thread
// in the dialog's place: the first status holds the run until the dialog
// has closed, a dialog closed early holds nothing, and the end of the run
// never waits for a ready event that was already taken.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "status_handshake.h"

namespace {

using twarnel::StatusHandshake;

// Receives the posts as a dialog's thread does and closes on the statuses
// it is told to.
class DialogThread {
 public:
  void post(unsigned status) {
    {
      std::lock_guard lock(mu_);
      queue_.push_back(status);
    }
    cv_.notify_one();
  }
  // Takes the next post.
  unsigned next() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return !queue_.empty(); });
    const unsigned s = queue_.front();
    queue_.pop_front();
    return s;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<unsigned> queue_;
};

TEST(StatusHandshake, RunAndDialogTakeTurns) {
  struct Case {
    const char* what;
    bool closed_at_start;             // the user left before any status
    std::vector<unsigned> statuses;   // what the run posts before its end
    std::set<unsigned> closes_on;     // the statuses after which the dialog ends
    std::vector<unsigned> expected;   // every post, in order
  };
  const Case cases[] = {
      {"one result, then OK", false, {1}, {1}, {1, 7}},
      {"closed before any status", true, {3}, {}, {3, 7}},
      {"nothing to show: the end closes the dialog", false, {}, {7}, {7}},
      {"a later status does not wait", false, {2, 4}, {2}, {2, 4, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DialogThread dialog;
    StatusHandshake hs([&](unsigned status, uint32_t) { dialog.post(status); });
    std::atomic<bool> first_returned{false};
    std::thread run([&] {
      for (size_t i = 0; i < c.statuses.size(); ++i) {
        hs.PostStatus(c.statuses[i], 0);
        if (i == 0) first_returned = true;
      }
      hs.EndOfRun();
    });
    // The window is initialised once, then the user acts.
    hs.ready().Set();
    if (c.closed_at_start) hs.closed().Set();
    std::vector<unsigned> seen;
    bool closed = c.closed_at_start;
    bool held = true;
    while (seen.empty() || seen.back() != twarnel::kStatusEndOfRun) {
      seen.push_back(dialog.next());
      // Until the dialog has ended, the run waits inside its first post.
      if (seen.size() == 1 && !closed && !c.statuses.empty()) held = !first_returned;
      if (!closed && c.closes_on.count(seen.back())) {
        closed = true;
        hs.closed().Set();
      }
    }
    run.join();
    EXPECT_EQ(seen, c.expected);
    EXPECT_TRUE(held);
    EXPECT_EQ(hs.status_shown(), true);
  }
}

}  // namespace
