// brelloc-sim as a process of its own, for tests against it over the UDP
// carriages on loopback: started with a config file, ready once it has
// printed its "ready" line, stopped when the object goes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern char** environ;

namespace brelloc_test {

// A UDP port free at the moment.
inline uint16_t free_udp_port() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

// The carriages' ports for one run: free ones, broadcasts on loopback.
inline void use_loopback_ports() {
  setenv("BRELLOC_NBT_PORT", std::to_string(free_udp_port()).c_str(), 1);
  setenv("BRELLOC_NBT_LOCAL_PORT", "0", 1);
  setenv("BRELLOC_IPX_PORT", std::to_string(free_udp_port()).c_str(), 1);
  setenv("BRELLOC_BROADCAST", "127.255.255.255", 1);
}

class SimProcess {
 public:
  SimProcess() = default;
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  ~SimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
  }

  bool start(const std::string& program, const std::string& config, std::string* error) {
    int out[2];
    if (pipe(out) != 0) return false;
    std::string path = program;
    char* argv[] = {path.data(), const_cast<char*>(config.c_str()), nullptr};
    // The simulator goes with the test: a test that aborts would otherwise
    // leave it running, holding the test runner's output pipe open, and the
    // runner would wait for it. The signal follows the thread that starts
    // it, so start it from the test's own thread. Only async-signal-safe
    // calls after fork.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      dup2(out[1], 1);
      close(out[0]);
      if (out[1] != 1) close(out[1]);
      execve(path.c_str(), argv, environ);
      _exit(127);
    }
    close(out[1]);
    if (pid_ < 0) {
      close(out[0]);
      *error = "cannot start " + path;
      return false;
    }
    // Its start-up, not a behaviour under test: wait for the "ready" line.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
      char buf[64];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (line.rfind("ready", 0) != 0) {
      *error = "brelloc-sim did not become ready: " + line;
      return false;
    }
    return true;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace brelloc_test
