// Waiting for a datagram on a socket against the suite's clock.
#pragma once

#include <cstdint>

#include "platform/api.h"

namespace platform PLATFORM_API { namespace net {

enum class WaitResult { Readable, Timeout, Error };

// Waits until fd is readable or platform::clock() reaches deadline_ms. With
// a fake clock the socket gets a short real-time grace (a peer on loopback
// answers well within it) before the clock jumps to the deadline, so a wait
// for a silent peer costs no real seconds.
WaitResult wait_readable(int fd, uint64_t deadline_ms);

// The real-time grace of a wait on a fake clock, in milliseconds.
inline constexpr int kFakeClockGraceMs = 200;

}  // namespace net
}  // namespace platform
