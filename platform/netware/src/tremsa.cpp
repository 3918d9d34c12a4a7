// tremsa: the helper program through which the NetWare client layer reaches
// the NetWare client in helper binding.
//
//   tremsa --socket PATH
//
// Listens on a UNIX-domain socket (SOCK_SEQPACKET) at PATH, whose folder the
// layer made mode 0700, and returns once it listens, leaving a background
// process that serves the layer's request records (2674 bytes) with reply
// records (1090 bytes), one client call each, through the stand-in NetWare
// client. Only peers of its own user are served. It ends when its last
// client has gone, or when none came within a minute of its start. A second
// copy started while one listens leaves at once.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/bytes.h"
#include "platform/fd.h"
#include "platform/nwclient.h"
#include "platform/nwhelper.h"
#include "platform/nwworld.h"

namespace nwh = platform::nwhelper;

namespace {

constexpr int kIdleStartMs = 60000;

bool serve(const std::array<uint8_t, nwh::kRequestSize>& req, std::array<uint8_t, nwh::kReplySize>& reply) {
  return nwh::serve_request(req, reply);
}

int listen_on(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return -1;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EADDRINUSE) return -1;
    // Someone listens there already, or a helper left its socket behind.
    platform::UniqueFd probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    const bool alive =
        probe.valid() && ::connect(probe.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (alive) return -2;
    ::unlink(path.c_str());
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
  }
  ::chmod(path.c_str(), 0600);
  return fd.release();
}

bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

int run(int listen_fd, const std::string& path) {
  platform::UniqueFd listener(listen_fd);
  std::vector<platform::UniqueFd> clients;
  bool had_client = false;
  std::array<uint8_t, nwh::kRequestSize + 1> in{};
  std::array<uint8_t, nwh::kRequestSize> req{};
  std::array<uint8_t, nwh::kReplySize> reply{};
  for (;;) {
    std::vector<pollfd> fds{{listener.get(), POLLIN, 0}};
    for (const auto& c : clients) fds.push_back({c.get(), POLLIN, 0});
    int n = ::poll(fds.data(), fds.size(), had_client ? -1 : kIdleStartMs);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;  // nobody came
    if (fds[0].revents & POLLIN) {
      platform::UniqueFd c(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (c.valid() && same_user(c.get())) {
        clients.push_back(std::move(c));
        had_client = true;
      }
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      int c = fds[i].fd;
      ssize_t got = ::recv(c, in.data(), in.size(), 0);
      if (got <= 0) {
        if (got < 0 && errno == EINTR) continue;
        clients.erase(std::find_if(clients.begin(), clients.end(),
                                   [c](const platform::UniqueFd& fd) { return fd.get() == c; }));
        continue;
      }
      if (static_cast<size_t>(got) != nwh::kRequestSize) {  // not a request record
        platform::secure_wipe(in.data(), in.size());
        continue;
      }
      std::memcpy(req.data(), in.data(), req.size());
      if (serve(req, reply)) ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      // Records may carry passwords.
      platform::secure_wipe(in.data(), in.size());
      platform::secure_wipe(req.data(), req.size());
      platform::secure_wipe(reply.data(), reply.size());
    }
    if (had_client && clients.empty()) {
      if (!listener.valid()) break;
      // Leave the name first, so that no one connects any more and a helper
      // started after us keeps its own socket; then serve whoever connected
      // before that, rather than leaving them unanswered in the backlog.
      ::unlink(path.c_str());
      ::fcntl(listener.get(), F_SETFL, ::fcntl(listener.get(), F_GETFL) | O_NONBLOCK);
      for (int c; (c = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        platform::UniqueFd client(c);
        if (same_user(c)) clients.push_back(std::move(client));
      }
      listener.reset();  // poll skips it
      if (clients.empty()) return 0;
    }
  }
  if (listener.valid()) ::unlink(path.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  bool foreground = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--socket" && i + 1 < argc) path = argv[++i];
    else if (a == "--foreground") foreground = true;
    else {
      std::fprintf(stderr, "usage: tremsa --socket PATH [--foreground]\n");
      return 2;
    }
  }
  if (path.empty()) {
    std::fprintf(stderr, "usage: tremsa --socket PATH [--foreground]\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  // A world that cannot be read is reported here, before anyone waits on us.
  std::string error;
  if (!nwworld::load_from_environment(&error)) {
    std::fprintf(stderr, "tremsa: the NetWare world cannot be loaded: %s\n", error.c_str());
    return 1;
  }
  int listener = listen_on(path);
  if (listener == -2) return 0;  // a helper is running
  if (listener < 0) {
    std::fprintf(stderr, "tremsa: cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  if (foreground) {
    if (::listen(listener, 16) != 0) return 1;
    return run(listener, path);
  }
  // The starter waits for this process, which returns once the server in the
  // background listens (the server listens itself, so that its peers see its
  // own credentials).
  int ready[2];
  if (::pipe(ready) != 0) return 1;
  pid_t pid = ::fork();
  if (pid < 0) return 1;
  if (pid > 0) {
    ::close(ready[1]);
    char ok = 0;
    ssize_t n;
    while ((n = ::read(ready[0], &ok, 1)) < 0 && errno == EINTR) {
    }
    return n == 1 && ok == 1 ? 0 : 1;
  }
  ::close(ready[0]);
  ::setsid();
  {
    char ok = ::listen(listener, 16) == 0 ? 1 : 0;
    if (::write(ready[1], &ok, 1) != 1 || !ok) return 1;
    ::close(ready[1]);
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      if (null > 2) ::close(null);
    }
  }
  return run(listener, path);
}
