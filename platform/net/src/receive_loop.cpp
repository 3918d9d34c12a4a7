#include "receive_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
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

}  // namespace

ReceiveLoop::ReceiveLoop(std::vector<int> fds, Handler handler)
    : fds_(std::move(fds)), handler_(std::move(handler)) {
  wake_fd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  thread_ = std::thread([this] { run(); });
}

ReceiveLoop::~ReceiveLoop() {
  uint64_t one = 1;
  if (wake_fd_.valid()) (void)!::write(wake_fd_.get(), &one, sizeof one);
  if (thread_.joinable()) thread_.join();
}

std::string ReceiveLoop::error() const {
  std::lock_guard<std::mutex> g(mu_);
  return error_;
}

void ReceiveLoop::run() {
  if (!wake_fd_.valid()) {
    std::lock_guard<std::mutex> g(mu_);
    error_ = "eventfd failed";
    return;
  }
  std::vector<pollfd> polls;
  polls.push_back({wake_fd_.get(), POLLIN, 0});
  for (int fd : fds_) polls.push_back({fd, POLLIN, 0});
  std::vector<uint8_t> buffer(65536);
  int backoff_ms = 0;   // grows while errors follow each other
  bool pausing = false;
  for (;;) {
    // After an error the thread waits on the wake-up descriptor alone, so
    // that a failing socket does not spin and a stop still ends it at once.
    int n = ::poll(polls.data(), pausing ? 1 : polls.size(), pausing ? backoff_ms : -1);
    if (n < 0 && errno != EINTR) {
      std::lock_guard<std::mutex> g(mu_);
      error_ = std::string("poll: ") + std::strerror(errno);
      return;
    }
    if (polls[0].revents & POLLIN) return;
    if (pausing) {
      pausing = false;
      continue;
    }
    for (size_t i = 1; i < polls.size(); ++i) {
      if (polls[i].revents & POLLNVAL) {  // the socket is gone: nothing more will come
        std::lock_guard<std::mutex> g(mu_);
        error_ = "socket closed";
        return;
      }
      if (!(polls[i].revents & (POLLIN | POLLERR))) continue;
      sockaddr_in sa{};
      socklen_t len = sizeof sa;
      ssize_t got = ::recvfrom(polls[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&sa), &len);
      if (got < 0) {
        int err = errno;
        if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) continue;
        if (transient(err)) {
          backoff_ms = backoff_ms == 0 ? 10 : std::min(backoff_ms * 2, 1000);
          pausing = true;
          break;
        }
        std::lock_guard<std::mutex> g(mu_);
        error_ = std::string("recvfrom: ") + std::strerror(err);
        return;
      }
      backoff_ms = 0;
      if (got == 0) continue;
      handler_(polls[i].fd, ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port),
               std::span<const uint8_t>(buffer.data(), static_cast<size_t>(got)));
    }
  }
}

}  // namespace platform::net
