/*
 * Waits until a descriptor is readable or an absolute deadline passes; a deadline already reached
 * gives Timeout without polling.
 */
#include "platform/net_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/clock.h"

namespace platform::net {

WaitResult wait_readable(int fd, uint64_t deadline_ms) {
  if (fd < 0) return WaitResult::Error;
  Clock& clock = platform::clock();
  for (;;) {
    const uint64_t now = clock.now_ms();
    if (now >= deadline_ms) return WaitResult::Timeout;
    const uint64_t left = deadline_ms - now;
    // Longer waits are cut to INT_MAX and continued by the loop. On a fake clock, poll gets a
    // short real wait before line-up with the deadline below.
    const int slice =
        clock.is_fake() ? kFakeClockGraceMs : static_cast<int>(std::min<uint64_t>(left, INT_MAX));
    pollfd p{fd, POLLIN, 0};
    const int rc = ::poll(&p, 1, slice);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return WaitResult::Error;
    }
    if (rc > 0) {
      if (p.revents & POLLIN) return WaitResult::Readable;
      return WaitResult::Error;
    }
    if (clock.is_fake()) clock.sleep_ms(left);
  }
}

}  // namespace platform::net
