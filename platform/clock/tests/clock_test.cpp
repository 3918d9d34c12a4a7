/*
 * Checks the fake clock and the timer queue, mostly on fake time, so waits of many seconds finish
 * at once and times can be compared exactly. A ScopedFakeClock is created before any queue in
 * these tests: a queue binds to the current clock when constructed and detaches from it when
 * destroyed, so the clock has to outlive it. Timers then run inside advance(), sleep_ms() or
 * wait_for() on the test's own thread. The last test uses the real clock and a real thread.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using platform::FakeClock;
using platform::ScopedFakeClock;
using platform::TimerQueue;

TEST(FakeClock, SleepAdvancesTimeAndWall) {
  ScopedFakeClock fake;
  const uint64_t t0 = platform::now_ms();
  const auto w0 = platform::clock().wall();
  platform::sleep_ms(45000);
  EXPECT_EQ(platform::now_ms() - t0, 45000u);
  EXPECT_EQ(platform::clock().wall() - w0, std::chrono::milliseconds(45000));
  EXPECT_EQ(fake->slept_ms(), 45000u);
}

// One thread sleeps while another reads the total and sets the grace period, which works without a
// lock because both values are atomic. The total may only grow, and 2000 sleeps of 1 ms must add
// up without loss.
TEST(FakeClock, SleepTotalsCanBeReadWhileOthersSleep) {
  ScopedFakeClock fake;
  std::atomic<bool> stop{false};
  std::thread sleeper([&] {
    for (int i = 0; i < 2000; ++i) platform::sleep_ms(1);
    stop = true;
  });
  uint64_t last = 0;
  while (!stop) {
    fake->set_grace_ms(0);
    const uint64_t now = fake->slept_ms();
    EXPECT_GE(now, last);
    last = now;
  }
  sleeper.join();
  EXPECT_EQ(fake->slept_ms(), 2000u);
}

TEST(FakeClock, TickCountWrapsAt32Bits) {
  // Starts 16 ms below the 32-bit limit. Adding 0x20 gives 0x100000010, and the cast to 32 bits
  // leaves 0x10.
  FakeClock c(0xFFFFFFF0ull);
  platform::set_clock(&c);
  const uint32_t before = platform::tick_count();
  c.advance(0x20);
  const uint32_t after = platform::tick_count();
  // Restores the real clock before c goes out of scope, as set_clock keeps only a pointer.
  platform::set_clock(nullptr);
  EXPECT_EQ(before, 0xFFFFFFF0u);
  EXPECT_EQ(after, 0x10u);
  EXPECT_EQ(static_cast<uint32_t>(after - before), 0x20u);  // differences still work
}

TEST(FakeClock, WaitTimesOutByAdvancing) {
  ScopedFakeClock fake;
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(mu);
  const uint64_t t0 = platform::now_ms();
  // The grace period is 0 by default, so the false condition leads straight to advancing 4000 ms.
  EXPECT_FALSE(platform::clock().wait_for(lock, cv, 4000, [] { return false; }));
  EXPECT_EQ(platform::now_ms() - t0, 4000u);
  // A condition that already holds costs no time.
  EXPECT_TRUE(platform::clock().wait_for(lock, cv, 4000, [] { return true; }));
  EXPECT_EQ(platform::now_ms() - t0, 4000u);
}

TEST(FakeClock, WaitSeesConditionSetByTimer) {
  ScopedFakeClock fake;
  TimerQueue q;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  // The callback runs on the thread that is waiting and locks the same mutex. It would deadlock if
  // wait_for() advanced time without first releasing the caller's lock.
  q.schedule(1500, [&] {
    std::lock_guard<std::mutex> g(mu);
    done = true;
  });
  std::unique_lock<std::mutex> lock(mu);
  EXPECT_TRUE(platform::clock().wait_for(lock, cv, 5000, [&] { return done; }));
}

TEST(TimerQueue, FiresInDueOrderOnFakeClock) {
  ScopedFakeClock fake;
  TimerQueue q;
  std::vector<std::string> fired;
  // The fake clock starts at 1000000, so the remainder is the time since the start, and this timer
  // is recorded as "c@300".
  q.schedule(300, [&] { fired.push_back("c@" + std::to_string(platform::now_ms() % 100000)); });
  q.schedule(100, [&] { fired.push_back("a@" + std::to_string(platform::now_ms() % 100000)); });
  q.schedule(200, [&] { fired.push_back("b@" + std::to_string(platform::now_ms() % 100000)); });
  const auto cancelled = q.schedule(150, [&] { fired.push_back("never"); });
  EXPECT_TRUE(q.cancel(cancelled));
  // The second cancel finds nothing to erase and says so.
  EXPECT_FALSE(q.cancel(cancelled));
  fake->advance(250);
  EXPECT_EQ(fired, (std::vector<std::string>{"a@100", "b@200"}));
  // Brings the time to exactly 300, showing that a timer fires at its due time and not just after
  // it.
  fake->advance(50);
  EXPECT_EQ(fired.size(), 3u);
  EXPECT_EQ(fired[2], "c@300");
}

TEST(TimerQueue, PeriodicTimerFiresEveryPeriod) {
  ScopedFakeClock fake;
  TimerQueue q;
  int purges = 0;
  // The transport purges old datagrams every 5 seconds.
  q.schedule(5000, [&] { ++purges; }, 5000);
  fake->advance(60000);
  // Fires at 5000, 10000 and so on up to 60000 inclusive, which makes 12. No period is skipped,
  // because advance() stops at each due time.
  EXPECT_EQ(purges, 12);
}

TEST(TimerQueue, CallbackMayRescheduleItself) {
  ScopedFakeClock fake;
  TimerQueue q;
  int shots = 0;
  // The lambda captures itself by reference, so the function object must outlive the timers made
  // from it. It runs at 1000, 2000 and 3000 ms, and the third run schedules nothing.
  std::function<void()> again = [&] {
    if (++shots < 3) q.schedule(1000, again);
  };
  q.schedule(1000, again);
  fake->advance(10000);
  EXPECT_EQ(shots, 3);
  // One-shot timers are removed as they run, so the queue is empty again.
  EXPECT_EQ(q.next_due(), UINT64_MAX);
}

TEST(TimerQueue, CallbackMaySleepOnTheFakeClock) {
  ScopedFakeClock fake;
  TimerQueue q;
  std::vector<uint64_t> at;
  // A retry with a pause inside a timer: the pause moves time on as well.
  q.schedule(100, [&] {
    platform::sleep_ms(50);
    at.push_back(platform::now_ms());
  });
  q.schedule(120, [&] { at.push_back(platform::now_ms()); });
  // The first callback starts at 100 and its sleep is a nested advance to 150. That one finds the
  // timer at 120 and runs it before the sleep returns, so 120 is recorded ahead of 150. The outer
  // advance still ends at 1000.
  const uint64_t t0 = platform::now_ms();
  fake->advance(1000);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0] - t0, 120u) << "the second timer fires at its time, during the pause";
  EXPECT_EQ(at[1] - t0, 150u) << "the pause took its 50 ms";
  EXPECT_EQ(platform::now_ms() - t0, 1000u);
}

TEST(TimerQueue, CallbackMayDestroyAnotherQueue) {
  ScopedFakeClock fake;
  auto first = std::make_unique<TimerQueue>();
  auto second = std::make_unique<TimerQueue>();
  int second_ran = 0;
  second->schedule(100, [&] { ++second_ran; });
  // Both timers are due at 100, and first was attached first, so its callback destroys second
  // before that queue's turn. advance() must then notice that its copied pointer is no longer
  // registered and skip it.
  first->schedule(100, [&] { second.reset(); });
  fake->advance(200);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(second_ran, 0);
}

TEST(TimerQueue, RealClockRunsOnItsThread) {
  TimerQueue q;  // real clock: its own thread
  std::mutex mu;
  std::condition_variable cv;
  bool fired = false;
  // Here the callback runs on another thread, so the flag is set under the mutex and the waiter
  // has to be notified.
  q.schedule(1, [&] {
    std::lock_guard<std::mutex> g(mu);
    fired = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(mu);
  // Generous bound only to avoid hanging forever if the thread never runs.
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return fired; }));
}

}  // namespace
