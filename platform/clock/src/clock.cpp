/*
 * Implements the real clock, the fake clock and the timer queue that runs on either. With a real
 * clock a queue owns a thread that sleeps until the next due time; with a fake one it registers
 * itself, and advance() steps time from one due time to the next and runs the timers on the
 * calling thread. Queue methods read the clock while holding the queue's mutex, so the lock order
 * is queue first, then clock. For that reason advance() never calls into a queue while holding the
 * clock's mu_.
 */
#include "platform/clock.h"

#include <algorithm>
#include <atomic>

namespace platform {
namespace {

RealClock g_real;
// Holds a plain pointer, so an installed clock must stay alive until another is set. It is atomic
// because other threads may read it meanwhile.
std::atomic<Clock*> g_clock{&g_real};

}  // namespace

Clock& clock() { return *g_clock.load(); }
void set_clock(Clock* c) { g_clock.store(c ? c : &g_real); }

std::time_t wall_time() { return std::chrono::system_clock::to_time_t(clock().wall()); }

uint64_t RealClock::now_ms() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::chrono::system_clock::time_point RealClock::wall() { return std::chrono::system_clock::now(); }

void RealClock::sleep_ms(uint64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool RealClock::wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         uint64_t timeout_ms, const std::function<bool()>& pred) {
  // The predicate form rechecks after each wake-up and returns the predicate's last value, so a
  // condition met right at the deadline still counts.
  return cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), pred);
}

FakeClock::FakeClock(uint64_t start_ms, std::chrono::system_clock::time_point start_wall)
    : now_(start_ms), start_(start_ms), wall_start_(start_wall) {}

FakeClock::~FakeClock() = default;

uint64_t FakeClock::now_ms() {
  std::lock_guard<std::mutex> g(mu_);
  return now_;
}

std::chrono::system_clock::time_point FakeClock::wall() {
  std::lock_guard<std::mutex> g(mu_);
  // Wall time is derived from the elapsed fake time, so both move together and need no separate
  // update.
  return wall_start_ + std::chrono::milliseconds(now_ - start_);
}

void FakeClock::set_wall(std::chrono::system_clock::time_point wall) {
  std::lock_guard<std::mutex> g(mu_);
  // Shifts the start so that wall() returns the given time now. With 5000 ms elapsed, the stored
  // start is 5 seconds before the requested time.
  wall_start_ = wall - std::chrono::milliseconds(now_ - start_);
}

void FakeClock::attach(TimerQueue* q) {
  std::lock_guard<std::mutex> g(mu_);
  queues_.push_back(q);
}

void FakeClock::detach(TimerQueue* q) {
  // Taken before mu_, in the same order as in advance(). A callback that destroys a queue already
  // owns this lock on its own thread and gets through because it is recursive.
  std::lock_guard<std::recursive_mutex> serial(advance_mu_);
  std::lock_guard<std::mutex> g(mu_);
  queues_.erase(std::remove(queues_.begin(), queues_.end(), q), queues_.end());
}

void FakeClock::advance(uint64_t ms) {
  // One advance at a time, so timers fire in due order even when several
  // threads sleep at once.
  std::lock_guard<std::recursive_mutex> serial(advance_mu_);
  uint64_t target;
  {
    std::lock_guard<std::mutex> g(mu_);
    // The target is fixed up front. A callback that sleeps moves now_ too, and that time counts
    // towards this advance instead of being added to it.
    target = now_ + ms;
  }
  for (;;) {
    std::vector<TimerQueue*> queues;
    {
      std::lock_guard<std::mutex> g(mu_);
      // Works on a copy, since callbacks may attach or detach queues and mu_ must be free while
      // queues are called.
      queues = queues_;
    }
    uint64_t next = UINT64_MAX;
    for (auto* q : queues) next = std::min(next, q->next_due());
    // A timer due exactly at the target still fires. With no timer pending, next is UINT64_MAX and
    // the loop ends.
    if (next > target) break;
    {
      std::lock_guard<std::mutex> g(mu_);
      // A timer can be overdue when an earlier callback slept past it, and max keeps the clock
      // from running backwards to its due time.
      now_ = std::max(now_, next);
    }
    // A callback may have destroyed a queue of this copy (only this thread
    // can detach while the lock is held), so each is looked up again.
    for (auto* q : queues) {
      {
        std::lock_guard<std::mutex> g(mu_);
        if (std::find(queues_.begin(), queues_.end(), q) == queues_.end()) continue;
      }
      q->run_due();
    }
  }
  std::lock_guard<std::mutex> g(mu_);
  // A nested sleep may have gone beyond the target already, so time is raised to it but never
  // lowered.
  now_ = std::max(now_, target);
}

void FakeClock::sleep_ms(uint64_t ms) {
  slept_ms_ += ms;
  advance(ms);
}

bool FakeClock::wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         uint64_t timeout_ms, const std::function<bool()>& pred) {
  if (pred()) return true;
  // Only a wait that fails the grace period is charged to slept_ms_, and it is charged the full
  // timeout. A condition met by a timer halfway still moves the clock to the deadline.
  const uint64_t grace = grace_ms_;
  if (grace > 0 && cv.wait_for(lock, std::chrono::milliseconds(grace), pred)) return true;
  // Advance without holding the caller's lock: timers may need it.
  lock.unlock();
  slept_ms_ += timeout_ms;
  advance(timeout_ms);
  lock.lock();
  return pred();
}

TimerQueue::TimerQueue(Clock& c) : clock_(c) {
  if (clock_.is_fake()) {
    clock_.attach(this);
  } else {
    thread_ = std::thread([this] { thread_main(); });
  }
}

TimerQueue::~TimerQueue() {
  if (clock_.is_fake()) {
    clock_.detach(this);
    return;
  }
  {
    std::lock_guard<std::mutex> g(mu_);
    // Set under the mutex so the thread cannot miss it between testing stop_ and starting to wait.
    // The join then makes sure no callback runs after destruction.
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

TimerQueue::Id TimerQueue::schedule(uint64_t delay_ms, std::function<void()> fn, uint64_t period_ms) {
  Id id;
  {
    std::lock_guard<std::mutex> g(mu_);
    id = next_id_++;
    timers_[id] = Timer{clock_.now_ms() + delay_ms, period_ms, std::move(fn)};
  }
  // Wakes the queue's thread, which may be sleeping towards a later due time than the new one.
  cv_.notify_all();
  return id;
}

bool TimerQueue::cancel(Id id) {
  std::lock_guard<std::mutex> g(mu_);
  // False means the id is unknown, already cancelled, or a one-shot that run_due() has taken. In
  // the last case its callback still runs.
  return timers_.erase(id) > 0;
}

void TimerQueue::cancel_all() {
  std::lock_guard<std::mutex> g(mu_);
  timers_.clear();
}

uint64_t TimerQueue::next_due() {
  std::lock_guard<std::mutex> g(mu_);
  uint64_t next = UINT64_MAX;
  for (auto& [id, t] : timers_) next = std::min(next, t.due);
  return next;
}

size_t TimerQueue::run_due() {
  size_t ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> g(mu_);
      const uint64_t now = clock_.now_ms();
      auto due = timers_.end();
      // Picks the earliest due timer. The strict comparison and the map's ascending ids let the
      // one scheduled first win a tie.
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.due <= now && (due == timers_.end() || it->second.due < due->second.due))
          due = it;
      if (due == timers_.end()) break;
      // The callback is copied and the timer updated or erased before the call, so a callback may
      // cancel its own timer and a nested run does not fire a one-shot twice.
      fn = due->second.fn;
      if (due->second.period > 0) {
        due->second.due += due->second.period;
        // Missed periods are dropped, not made up. With period 100, due 100 and now 350, the next
        // due time would be 200, which has passed, so it becomes 450.
        if (due->second.due <= now) due->second.due = now + due->second.period;
      } else {
        timers_.erase(due);
      }
    }
    fn();
    ++ran;
  }
  return ran;
}

void TimerQueue::thread_main() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stop_) {
    uint64_t next = UINT64_MAX;
    for (auto& [id, t] : timers_) next = std::min(next, t.due);
    const uint64_t now = clock_.now_ms();
    if (next <= now) {
      // run_due() locks the same non-recursive mutex, and callbacks may schedule or cancel, so the
      // lock is released around it.
      lock.unlock();
      run_due();
      lock.lock();
      continue;
    }
    // Any wake-up, early or not, just leads back to a fresh search for the next due time, so no
    // predicate is needed.
    if (next == UINT64_MAX)
      cv_.wait(lock);
    else
      cv_.wait_for(lock, std::chrono::milliseconds(next - now));
  }
}

}  // namespace platform
