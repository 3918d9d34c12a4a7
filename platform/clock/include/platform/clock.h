// Time for the whole suite: the steady clock (tick counts, time-outs, cache
// ages), the wall clock, sleeping, waiting on a condition with a time-out, and
// a timer queue in place of window timers.
//
// Every wait in the libraries goes through clock(), so tests can install a
// FakeClock: it advances when the code sleeps or waits, and a 45-second reset
// or a 4-second discovery runs in microseconds.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/api.h"

namespace platform PLATFORM_API {

class TimerQueue;

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a monotonic clock from an arbitrary start.
  virtual uint64_t now_ms() = 0;
  virtual std::chrono::system_clock::time_point wall() = 0;
  virtual void sleep_ms(uint64_t ms) = 0;
  // Waits on cv (with lock held) until pred() holds or timeout_ms have
  // passed on this clock; returns pred(). Spurious wake-ups are handled.
  virtual bool wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                        uint64_t timeout_ms, const std::function<bool()>& pred) = 0;
  virtual bool is_fake() const { return false; }
  // The real time a wait of timeout_ms on this clock gives other threads to
  // deliver what it waits for: all of it on a real clock, the grace period
  // on a fake one. Code that waits by other means (a socket) waits this
  // long, then, if nothing came, sleeps the rest on the clock.
  virtual uint64_t real_wait_ms(uint64_t timeout_ms) const { return timeout_ms; }

  // Timer queues driven by a fake clock register here (no-op on a real one).
  virtual void attach(TimerQueue*) {}
  virtual void detach(TimerQueue*) {}
};

class RealClock final : public Clock {
 public:
  uint64_t now_ms() override;
  std::chrono::system_clock::time_point wall() override;
  void sleep_ms(uint64_t ms) override;
  bool wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                uint64_t timeout_ms, const std::function<bool()>& pred) override;
};

// A clock that only moves when told to or when code sleeps or waits on it.
// A wait whose condition is false advances the clock to the wait's deadline,
// after an optional short real-time grace period (for tests in which another
// thread delivers what is waited for).
class FakeClock final : public Clock {
 public:
  explicit FakeClock(uint64_t start_ms = 1'000'000,
                     std::chrono::system_clock::time_point start_wall =
                         std::chrono::system_clock::from_time_t(946684800));  // 2000-01-01
  ~FakeClock() override;

  uint64_t now_ms() override;
  std::chrono::system_clock::time_point wall() override;
  void sleep_ms(uint64_t ms) override;
  bool wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                uint64_t timeout_ms, const std::function<bool()>& pred) override;
  bool is_fake() const override { return true; }
  uint64_t real_wait_ms(uint64_t timeout_ms) const override { return std::min<uint64_t>(grace_ms_, timeout_ms); }
  void attach(TimerQueue* q) override;
  void detach(TimerQueue* q) override;

  // Moves time forward, firing every timer that falls due on the way, in order.
  void advance(uint64_t ms);
  void set_wall(std::chrono::system_clock::time_point wall);
  // Real milliseconds a wait gives other threads before time is advanced.
  void set_grace_ms(uint64_t ms) { grace_ms_ = ms; }
  // Total fake time slept or waited, for tests that check a procedure's pauses.
  uint64_t slept_ms() const { return slept_ms_; }

 private:
  std::mutex mu_;
  uint64_t now_;
  uint64_t start_;
  std::chrono::system_clock::time_point wall_start_;
  // Read by waiting threads while a test sets or reads them.
  std::atomic<uint64_t> grace_ms_{0};
  std::atomic<uint64_t> slept_ms_{0};
  std::vector<TimerQueue*> queues_;
  // Held while time moves. Recursive, so a timer callback may itself sleep
  // or wait on this clock; detach() takes it too, so a queue is never freed
  // while another thread's advance still runs its timers.
  std::recursive_mutex advance_mu_;
};

// The process-wide clock (a RealClock unless a test installed another).
Clock& clock();
// Installs c (not owned); nullptr restores the real clock.
void set_clock(Clock* c);

// Installs a FakeClock for the lifetime of the object.
class ScopedFakeClock {
 public:
  ScopedFakeClock() { set_clock(&fake_); }
  ~ScopedFakeClock() { set_clock(nullptr); }
  FakeClock* operator->() { return &fake_; }
  FakeClock& get() { return fake_; }

 private:
  FakeClock fake_;
};

// Shorthands on clock().
inline uint64_t now_ms() { return clock().now_ms(); }
// A 32-bit tick count that wraps like GetTickCount.
inline uint32_t tick_count() { return static_cast<uint32_t>(clock().now_ms()); }
inline void sleep_ms(uint64_t ms) { clock().sleep_ms(ms); }
std::time_t wall_time();

// Timers in place of window timers. Callbacks run on the queue's own thread
// with a real clock, and on the advancing thread with a fake clock. A
// callback may schedule or cancel timers.
class TimerQueue {
 public:
  using Id = uint64_t;
  explicit TimerQueue(Clock& c = clock());
  ~TimerQueue();
  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;

  // Runs fn after delay_ms, then every period_ms when period_ms is not 0.
  Id schedule(uint64_t delay_ms, std::function<void()> fn, uint64_t period_ms = 0);
  bool cancel(Id id);
  void cancel_all();
  // Runs every timer due at the clock's current time; returns how many ran.
  size_t run_due();
  // The earliest due time, or UINT64_MAX when none is pending.
  uint64_t next_due();

 private:
  struct Timer {
    uint64_t due;
    uint64_t period;
    std::function<void()> fn;
  };
  void thread_main();

  Clock& clock_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<Id, Timer> timers_;
  Id next_id_ = 1;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace platform
