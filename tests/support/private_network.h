// A network of the test process's own: the calling thread moves into a new
// network namespace with lo up and the multicast range routed to lo, so that
// router discovery's probe to the all-routers group stays on the host and a
// responder on lo can answer it. Peers started afterwards from this thread
// (snmpd, brelloc-sim) share the namespace. Needs the privilege to unshare;
// a test without it skips.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace brelloc_test {

// True when the calling thread is now in a namespace of its own with the
// routes above; false (and nothing changed) when it cannot be made.
inline bool enter_private_network() {
  const char* ip = nullptr;
  for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (::access(p, X_OK) == 0) {
      ip = p;
      break;
    }
  if (!ip || ::unshare(CLONE_NEWNET) != 0) return false;
  auto run = [&](std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (::posix_spawn(&pid, ip, nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  return run({ip, "link", "set", "lo", "up"}) && run({ip, "route", "add", "224.0.0.0/4", "dev", "lo"});
}

// A router's echo service in the all-routers group (224.0.0.2) on lo: it
// sends back the first datagram that reaches its port 7, from 127.0.0.1.
class EchoRouter {
 public:
  EchoRouter() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(7);
    ip_mreq m{};
    m.imr_multiaddr.s_addr = htonl(0xE0000002);
    m.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
          ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
    if (!ok_ || ::pipe(stop_) != 0) {
      ok_ = false;
      return;
    }
    thread_ = std::thread([this] {
      pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(p, 2, 10000) <= 0 || !(p[0].revents & POLLIN)) return;
      uint8_t buf[64];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) return;
      received_ = static_cast<int>(n);
      ::sendto(fd_, buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
    });
  }
  ~EchoRouter() {
    if (thread_.joinable()) {
      const char stop = 0;
      (void)!::write(stop_[1], &stop, 1);
      thread_.join();
    }
    for (int f : {fd_, stop_[0], stop_[1]})
      if (f >= 0) ::close(f);
  }
  EchoRouter(const EchoRouter&) = delete;
  EchoRouter& operator=(const EchoRouter&) = delete;
  bool ok() const { return ok_; }
  // The length of the datagram it echoed (0: none came).
  int received() const { return received_; }

 private:
  int fd_ = -1;
  int stop_[2] = {-1, -1};
  bool ok_ = false;
  std::atomic<int> received_{0};
  std::thread thread_;
};

}  // namespace brelloc_test
