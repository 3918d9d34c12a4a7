#include "receive_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>

namespace platform::net {
namespace {

// Errors that a later datagram can clear (an ICMP error queued on the
// socket, memory or buffers short for a moment).
bool transient(int err) {
  switch (err) {
    case EAGAIN:
#if EAGAIN != EWOULDBLOCK
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENOBUFS:
    case ENOMEM:
      return true;
    default:
      return false;
  }
}

// The loop the calling thread holds (a thread runs one exchange at a time):
// only a holder may sleep in the receive call, since only its own hold
// keeps the receive thread parked for the whole wait.
thread_local const ReceiveLoop* t_holding = nullptr;

bool would_block(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

void drain(int event_fd) {
  uint64_t count;
  (void)!::read(event_fd, &count, sizeof count);
}

}  // namespace

ReceiveLoop::ReceiveLoop(std::vector<int> fds, Handler handler, bool callers_wait)
    : fds_(std::move(fds)), handler_(std::move(handler)) {
  if (!callers_wait) {
    for (int fd : fds_) socket_threads_.emplace_back([this, fd] { run_blocking(fd); });
    return;
  }
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  park_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  loop_poll_ = ::epoll_create1(EPOLL_CLOEXEC);
  // Exclusive waits are woken one at a time, in the order they were added to
  // a socket: the caller's set goes first, so that a datagram wakes a waiting
  // caller and leaves the receive thread asleep, and wakes the receive thread
  // when no caller waits. (Which waiter the kernel wakes only decides speed:
  // whatever the receive thread reads while a caller waits, it hands over
  // and then nudges the caller.)
  if (callers_wait) {
    caller_poll_ = ::epoll_create1(EPOLL_CLOEXEC);
    nudge_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = nudge_fd_;
    bool ok = caller_poll_ >= 0 && nudge_fd_ >= 0 && ::epoll_ctl(caller_poll_, EPOLL_CTL_ADD, nudge_fd_, &ev) == 0;
    for (int fd : fds_) {
      ev.events = EPOLLIN | EPOLLEXCLUSIVE;
      ev.data.fd = fd;
      ok = ok && ::epoll_ctl(caller_poll_, EPOLL_CTL_ADD, fd, &ev) == 0;
    }
    if (!ok) {  // callers then wait for the receive thread
      if (caller_poll_ >= 0) ::close(caller_poll_);
      caller_poll_ = -1;
    }
    caller_buffer_.resize(65536);
    // Bounds a caller's sleep in the receive call (the receive thread never
    // blocks in it: it reads without waiting).
    const timeval tv{static_cast<time_t>(kLongestSliceMs / 1000), 0};
    if (fds_.size() == 1 && ::setsockopt(fds_[0], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0)
      receive_timeout_ms_ = kLongestSliceMs;
  }
  thread_ = std::thread([this] { run(); });
}

ReceiveLoop::~ReceiveLoop() {
  {
    std::lock_guard<std::mutex> g(mu_);
    stopping_ = true;
  }
  stop_.store(true);
  stop_cv_.notify_all();  // a thread backing off or parked
  if (!socket_threads_.empty()) {
    // Wakes a thread asleep in its receive call (which then returns 0); the
    // socket is closed by its owner once the loop is gone.
    for (int fd : fds_) ::shutdown(fd, SHUT_RD);
    for (auto& t : socket_threads_) t.join();
    return;
  }
  uint64_t one = 1;
  if (wake_fd_ >= 0) (void)!::write(wake_fd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  for (int fd : {wake_fd_, park_fd_, loop_poll_, caller_poll_, nudge_fd_})
    if (fd >= 0) ::close(fd);
}

std::string ReceiveLoop::error() const {
  std::lock_guard<std::mutex> g(mu_);
  return error_;
}

void ReceiveLoop::fail(std::string why) {
  std::lock_guard<std::mutex> g(mu_);
  if (error_.empty()) error_ = std::move(why);
}

void ReceiveLoop::run_blocking(int fd) {
  std::vector<uint8_t> buffer(65536);
  int backoff_ms = 0;  // grows while errors follow each other
  for (;;) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sa), &len);
    if (stop_.load()) return;
    if (got >= 0) {
      backoff_ms = 0;
      if (got == 0) continue;  // an empty datagram
      std::lock_guard<std::mutex> g(read_mu_);
      handler_(fd, ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port),
               std::span<const uint8_t>(buffer.data(), static_cast<size_t>(got)));
      continue;
    }
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EBADF || err == ENOTSOCK) return fail("socket closed");
    if (!transient(err)) return fail(std::string("recvfrom: ") + std::strerror(err));
    // A failing socket does not spin, and a stop still ends the wait at once.
    backoff_ms = backoff_ms == 0 ? 10 : std::min(backoff_ms * 2, 1000);
    std::unique_lock<std::mutex> lock(mu_);
    if (stop_cv_.wait_for(lock, std::chrono::milliseconds(backoff_ms), [this] { return stopping_; })) return;
  }
}

bool ReceiveLoop::read_one(int fd, std::vector<uint8_t>& buffer, int* error) {
  std::lock_guard<std::mutex> g(read_mu_);
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
  if (got < 0) {
    *error = errno;
    return false;
  }
  *error = 0;
  if (got > 0)
    handler_(fd, ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port),
             std::span<const uint8_t>(buffer.data(), static_cast<size_t>(got)));
  return true;
}

void ReceiveLoop::run() {
  if (wake_fd_ < 0) return fail("eventfd failed");
  if (loop_poll_ < 0) return fail(std::string("epoll: ") + std::strerror(errno));
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = wake_fd_;
  if (::epoll_ctl(loop_poll_, EPOLL_CTL_ADD, wake_fd_, &ev) != 0)
    return fail(std::string("epoll: ") + std::strerror(errno));
  ev.data.fd = park_fd_;
  if (park_fd_ >= 0) ::epoll_ctl(loop_poll_, EPOLL_CTL_ADD, park_fd_, &ev);  // without it callers only park it by chance
  for (int fd : fds_) {
    ev.events = EPOLLIN | EPOLLEXCLUSIVE;
    ev.data.fd = fd;
    if (::epoll_ctl(loop_poll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
      // EBADF: the socket is gone, nothing more will come.
      return fail(errno == EBADF ? std::string("socket closed") : std::string("epoll: ") + std::strerror(errno));
    }
  }
  std::vector<uint8_t> buffer(65536);
  epoll_event events[8];
  int backoff_ms = 0;  // grows while errors follow each other
  for (;;) {
    int n = ::epoll_wait(loop_poll_, events, 8, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("epoll_wait: ") + std::strerror(errno));
    }
    bool pause = false;
    bool asked = false;  // to park: a caller took a hold
    for (int i = 0; i < n && !pause; ++i) {
      const int fd = events[i].data.fd;
      if (fd == wake_fd_) return;
      if (fd == park_fd_) {  // parked below, even if that hold is over: more follow
        drain(park_fd_);
        park_asked_.store(false);
        asked = true;
        continue;
      }
      int err = 0;
      if (read_one(fd, buffer, &err)) {
        backoff_ms = 0;
        // What was read may be what a waiting caller waits for.
        if (caller_waiting_.load()) {
          uint64_t one = 1;
          (void)!::write(nudge_fd_, &one, sizeof one);
        }
        continue;
      }
      if (would_block(err)) continue;  // a waiting caller was first
      if (!transient(err)) return fail(std::string("recvfrom: ") + std::strerror(err));
      backoff_ms = backoff_ms == 0 ? 10 : std::min(backoff_ms * 2, 1000);
      pause = true;
    }
    if (!pause) {
      if ((asked || holds_.load() > 0) && park()) return;
      continue;
    }
    // After an error the thread waits on the wake-up descriptor alone, so
    // that a failing socket does not spin and a stop still ends it at once.
    pollfd wake{wake_fd_, POLLIN, 0};
    if (::poll(&wake, 1, backoff_ms) > 0 && (wake.revents & POLLIN)) return;
  }
}

bool ReceiveLoop::hold() {
  if (caller_poll_ < 0) return false;
  holds_taken_.fetch_add(1);
  holds_.fetch_add(1);
  t_holding = this;
  // The first hold of a run of exchanges sends the receive thread off the
  // socket; it stays parked while holds keep coming.
  if (!parked_.load() && !park_asked_.exchange(true)) {
    uint64_t one = 1;
    (void)!::write(park_fd_, &one, sizeof one);
  }
  return true;
}

void ReceiveLoop::release() {
  if (t_holding == this) t_holding = nullptr;
  holds_.fetch_sub(1);
}

bool ReceiveLoop::park() {
  uint64_t seen = holds_taken_.load();
  parked_.store(true);
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    if (stop_cv_.wait_for(lock, std::chrono::milliseconds(kParkMs), [this] { return stopping_; })) return true;
    const uint64_t taken = holds_taken_.load();
    if (holds_.load() != 0 || taken != seen) {
      seen = taken;
      continue;
    }
    // Back on the sockets once a whole pause went by without callers; what
    // came meanwhile is read at once (the sets are level-triggered). A
    // caller that took a hold before seeing the flag down finds the thread
    // still parked: the flag goes down first, then the holds are counted.
    parked_.store(false);
    if (holds_.load() == 0) return false;
    parked_.store(true);
  }
}

bool ReceiveLoop::read_blocking(int fd, int* error) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  const ssize_t got =
      ::recvfrom(fd, caller_buffer_.data(), caller_buffer_.size(), 0, reinterpret_cast<sockaddr*>(&sa), &len);
  if (got < 0) {
    *error = errno;
    return false;
  }
  *error = 0;
  // Nobody else reads or hands over meanwhile: the other callers wait for
  // the one in receive_here, and the receive thread stays parked while this
  // caller holds the loop (what it handed over before it parked, and what it
  // hands over after, is ordered by parked_ and holds_).
  if (got > 0)
    handler_(fd, ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port),
             std::span<const uint8_t>(caller_buffer_.data(), static_cast<size_t>(got)));
  return true;
}

ReceiveHere ReceiveLoop::receive_here(uint64_t timeout_ms, const std::function<bool()>& ready) {
  if (caller_poll_ < 0) return ReceiveHere::Unavailable;
  if (caller_in_.exchange(true, std::memory_order_acquire)) return ReceiveHere::Unavailable;
  caller_waiting_.store(true);
  struct Done {
    ReceiveLoop& loop;
    ~Done() {
      loop.caller_waiting_.store(false);
      loop.caller_in_.store(false, std::memory_order_release);
    }
  } done{*this};
  // While the receive thread is parked and we hold the loop, nobody else
  // reads the socket: the caller sleeps in its receive call, as a plain
  // request/reply loop does, one system call where a wait and a read were
  // two. The flag is read before `ready`, so that what the receive thread
  // handed over before it parked is seen.
  const bool alone = receive_timeout_ms_ > 0 && t_holding == this && parked_.load() && timeout_ms >= kMinSliceMs;
  // Asked after the flag is up: anything the receive thread hands over from
  // now on also nudges us.
  if (ready && ready()) return ReceiveHere::Delivered;
  int err = 0;
  if (alone) {
    // The socket's receive time-out is changed only to shorten it: a wait
    // that ends early just makes the caller look at its time again.
    if (receive_timeout_ms_ > timeout_ms) {
      timeval tv{static_cast<time_t>(timeout_ms / 1000), static_cast<suseconds_t>(timeout_ms % 1000 * 1000)};
      if (::setsockopt(fds_[0], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return ReceiveHere::Unavailable;
      receive_timeout_ms_ = timeout_ms;
    }
    if (read_blocking(fds_[0], &err)) return ReceiveHere::Delivered;
    if (err == EAGAIN || err == EWOULDBLOCK)
      return receive_timeout_ms_ >= timeout_ms ? ReceiveHere::TimedOut : ReceiveHere::Delivered;
    return err == EINTR ? ReceiveHere::Delivered : ReceiveHere::Unavailable;
  }
  const int wait = static_cast<int>(std::min<uint64_t>(timeout_ms, 1u << 30));
  epoll_event events[4];
  int n = ::epoll_wait(caller_poll_, events, 4, wait);
  if (n < 0) return errno == EINTR ? ReceiveHere::Delivered : ReceiveHere::Unavailable;
  if (n == 0) return ReceiveHere::TimedOut;
  for (int i = 0; i < n; ++i) {
    const int fd = events[i].data.fd;
    if (fd == nudge_fd_) {
      drain(nudge_fd_);
      continue;
    }
    // One datagram, usually the answer: the caller looks, and comes back
    // for the next one if it was not (the sets are level-triggered).
    if (!read_one(fd, caller_buffer_, &err) && !would_block(err))
      return ReceiveHere::Unavailable;  // an error on the socket is the receive thread's to deal with
  }
  return ReceiveHere::Delivered;
}

}  // namespace platform::net
