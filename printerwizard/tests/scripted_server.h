// A tiny TCP server for the probe tests: it accepts connections on one
// loopback address and runs the test's script on each, so a test can send
// any reply the probes must survive (silence, pieces, several lines, a
// data connection from the wrong host).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd.h"
#include "probes.h"

namespace jastel_test {

using platform::UniqueFd;

inline uint32_t ip(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return ntohl(a.s_addr);
}

inline sockaddr_in sockaddr_of(uint32_t address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(port);
  return a;
}

// A connection to `to`, made from `from` (port chosen by the system).
inline UniqueFd connect_from(uint32_t from, uint32_t to, uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in local = sockaddr_of(from, 0);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return {};
  sockaddr_in remote = sockaddr_of(to, port);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) return {};
  return fd;
}

// The ports a probe found, as one text ("LPT1 COM1 ").
inline std::string flags_text(const jastel::PortFlags& f) {
  return std::string(f.lpt1 ? "LPT1 " : "") + (f.lpt2 ? "LPT2 " : "") + (f.com1 ? "COM1 " : "");
}

class Session {
 public:
  Session(int fd, uint32_t own) : fd_(fd), own_(own) {}
  // One line as received (without its end), up to CR LF or LF, or what came
  // before the peer closed or went quiet for a second.
  std::string line() {
    std::string out;
    char c;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0 || ::recv(fd_, &c, 1, 0) != 1) break;
      if (c == '\n') {
        if (!out.empty() && out.back() == '\r') out.pop_back();
        break;
      }
      out += c;
    }
    std::lock_guard lock(mu_);
    received_.push_back(out);
    return out;
  }
  // Sends bytes as one piece, waiting a little after it so the next piece
  // arrives as a receive of its own.
  void say(const std::string& bytes, bool pause = false) {
    ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (pause) ::usleep(20000);
  }
  // Opens the data connection a PORT command asked for, from `from`.
  UniqueFd data_to(const std::string& port_line, uint32_t from) {
    unsigned a, b, c, d, hi, lo;
    if (std::sscanf(port_line.c_str(), "PORT %u,%u,%u,%u,%u,%u", &a, &b, &c, &d, &hi, &lo) != 6) return {};
    return connect_from(from, (a << 24) | (b << 16) | (c << 8) | d, static_cast<uint16_t>(hi * 256 + lo));
  }
  uint32_t own() const { return own_; }
  // Waits until the peer closes (or a second of quiet).
  void until_closed() {
    char buf[256];
    pollfd p{fd_, POLLIN, 0};
    while (::poll(&p, 1, 1000) > 0 && ::recv(fd_, buf, sizeof buf, 0) > 0) {
    }
  }
  std::vector<std::string> received() const {
    std::lock_guard lock(mu_);
    return received_;
  }

 private:
  int fd_;
  uint32_t own_;
  mutable std::mutex mu_;
  std::vector<std::string> received_;
};

class ScriptedServer {
 public:
  using Script = std::function<void(Session&)>;
  ScriptedServer(const char* address, Script script) : address_(ip(address)), script_(std::move(script)) {
    listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int on = 1;
    ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = sockaddr_of(address_, 0);
    ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_.get(), 5);
    socklen_t len = sizeof a;
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      pollfd p{listener_.get(), POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) return;
      UniqueFd conn(::accept(listener_.get(), nullptr, nullptr));
      if (!conn.valid()) return;
      session_.emplace(conn.get(), address_);
      script_(*session_);
      session_->until_closed();
      accepted_ = true;
    });
  }
  ~ScriptedServer() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  uint16_t port() const { return port_; }
  // What the client sent, line by line (after join()).
  std::vector<std::string> received() {
    join();
    return session_ ? session_->received() : std::vector<std::string>{};
  }
  bool accepted() {
    join();
    return accepted_;
  }

 private:
  uint32_t address_;
  Script script_;
  UniqueFd listener_;
  uint16_t port_ = 0;
  std::optional<Session> session_;
  bool accepted_ = false;
  std::thread thread_;
};

}  // namespace jastel_test
