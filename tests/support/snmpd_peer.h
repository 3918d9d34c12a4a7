// net-snmp's snmpd as a test peer: started on 127.0.0.1 at a free UDP port
// with a config file of the test's own in a temporary folder, and stopped
// when the object goes. Header-only so that the tests of every deliverable
// that speaks SNMP can use it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace brelloc_test {

// The constructor writes the config, then picks a port, spawns snmpd and probes it, up to five
// times; running() tells whether that worked. A positive pid_ means a child that has not been
// reaped yet, and both ready() and stop() reset it to -1 once the child is.
class SnmpdPeer {
 public:
  // `config` holds the lines of snmpd.conf (communities, sysName ...).
  explicit SnmpdPeer(const std::string& config, uint32_t address = 0x7F000001) {
    // The process id separates test programs running at once, the counter separates peers within
    // one program.
    dir_ = std::filesystem::temp_directory_path() /
           ("brelloc-snmpd-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir_);
    {
      // The inner scope closes the file, so the config is on disk before snmpd reads it.
      std::ofstream conf(dir_ / "snmpd.conf");
      conf << config << "\n";
    }
    // Must be set before the loop, as free_port(), start() and ready() all use it.
    address_ = address;
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
      // The port is free only at the moment of asking: another program can take it before snmpd
      // binds it. Each attempt therefore picks a new one.
      port_ = free_port();
      if (!port_) continue;
      start();
      if (pid_ > 0 && !ready()) stop();
    }
  }
  ~SnmpdPeer() {
    // The process goes first, so that it no longer writes into the folder being removed. The
    // error_code overload keeps the destructor from throwing.
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // A copy would stop the same process and remove the same folder a second time.
  SnmpdPeer(const SnmpdPeer&) = delete;
  SnmpdPeer& operator=(const SnmpdPeer&) = delete;

  bool running() const { return pid_ > 0; }
  uint16_t port() const { return port_; }
  uint32_t address() const { return address_; }
  const std::filesystem::path& dir() const { return dir_; }

  static bool available() { return ::access("/usr/sbin/snmpd", X_OK) == 0; }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }

  uint16_t free_port() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return 0;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address_);
    socklen_t len = sizeof sa;
    uint16_t port = 0;
    // Binding to port 0 lets the kernel choose, and getsockname reads the choice back. Any failure
    // leaves 0, which the constructor takes as a lost attempt.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
      port = ntohs(sa.sin_port);
    ::close(fd);
    return port;
  }

  void start() {
    char ip[INET_ADDRSTRLEN];
    in_addr a{htonl(address_)};
    ::inet_ntop(AF_INET, &a, ip, sizeof ip);
    std::string conf = (dir_ / "snmpd.conf").string();
    std::string listen = std::string("udp:") + ip + ":" + std::to_string(port_);
    std::string log = (dir_ / "snmpd.log").string();
    // With -f snmpd stays in the foreground, so the spawned pid is the daemon itself and can be
    // signalled and reaped. -C keeps the system's own config files out, leaving the one given by
    // -c.
    std::vector<std::string> args = {"/usr/sbin/snmpd", "-f", "-Lf", log, "-C", "-c", conf,
                                     "-p", (dir_ / "snmpd.pid").string(), listen};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change or go before the spawn.
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    // Its persistent files stay in the temporary folder.
    std::vector<std::string> env_store;
    // Inherited values of the two variables are dropped, so the ones appended below are the only
    // ones snmpd finds.
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("SNMP_PERSISTENT_DIR=", 0) != 0 &&
          std::string(*e).rfind("MIBS=", 0) != 0)
        env_store.emplace_back(*e);
    env_store.push_back("SNMP_PERSISTENT_DIR=" + dir_.string());
    env_store.push_back("MIBS=");
    std::vector<char*> envp;
    for (auto& s : env_store) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
  }

  // Asks sysUpTime.0 until snmpd answers (real time: it is starting up).
  bool ready() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    // GetRequest, community "public", request id 1, sysUpTime.0.
    const uint8_t probe[] = {0x30, 0x26, 0x02, 0x01, 0x00, 0x04, 0x06, 'p',  'u',  'b',
                             'l',  'i',  'c',  0xA0, 0x19, 0x02, 0x01, 0x01, 0x02, 0x01,
                             0x00, 0x02, 0x01, 0x00, 0x30, 0x0E, 0x30, 0x0C, 0x06, 0x08,
                             0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x03, 0x00, 0x05, 0x00};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    to.sin_addr.s_addr = htonl(address_);
    bool ok = false;
    // At most 100 rounds of up to 100 ms, so about ten seconds. The probe is sent anew each round,
    // since a datagram that arrives before snmpd has bound its port is lost.
    for (int i = 0; i < 100 && !ok; ++i) {
      int status = 0;
      // snmpd has exited while starting, for example because its port was taken. It is reaped
      // here, and the constructor moves on to its next attempt.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      ::sendto(fd, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) {
        uint8_t buf[1500];
        // Any datagram counts as an answer; its content is not examined. The config has to let
        // community "public" read, or snmpd stays silent and counts as not ready.
        ok = ::recv(fd, buf, sizeof buf, 0) > 0;
      }
    }
    ::close(fd);
    return ok;
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Gives snmpd about one second (50 times 20 ms) to end on SIGTERM before SIGKILL, after which
    // the blocking wait reaps it.
    for (int i = 0; i < 50; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    // Forgets the pid, which the system may give to another process, so a second stop() signals
    // nothing.
    pid_ = -1;
  }

  std::filesystem::path dir_;
  uint32_t address_ = 0;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace brelloc_test
