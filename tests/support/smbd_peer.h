// Samba's smbd as a test peer: started on 127.0.0.1 at a free TCP port with
// an smb.conf of the test's own in a temporary folder (NetBIOS off, every
// state folder inside it), guest printing to printable shares whose print
// command copies each spool file into out/<share>/, and whose lpq command
// reads the queue from the file queue/<share> that the test writes.
// Header-only, so that every folder's peer tests can start one.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace brelloc_test {

class SmbdPeer {
 public:
  static constexpr const char* kSmbd = "/usr/sbin/smbd";
  static bool available() { return ::access(kSmbd, X_OK) == 0; }

  // One printable share per name of `printers`, and one writable guest disk
  // share per name of `disks`, kept in disk/<name>/. With `spoolss`, the
  // server also offers the spoolss RPC service, through which clients read
  // the queues' states (a queue whose lpq text says "is down" is paused).
  // With `user_disks`, one disk share per name, kept in disk/<name>/, that
  // guests may read and only user() may write: the server then knows user()
  // with password(), in its own passdb in the private folder.
  explicit SmbdPeer(const std::vector<std::string>& printers, const std::vector<std::string>& disks = {},
                    bool spoolss = false, const std::vector<std::string>& user_disks = {})
      : printers_(printers), disks_(disks), user_disks_(user_disks), spoolss_(spoolss) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "brelloc-smbd-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;
    dir_ = tmpl;
    // smbd serves guests as the guest account, which must reach these folders.
    ::chmod(dir_.c_str(), 0755);
    for (const char* sub : {"private", "lock", "state", "cache", "pid", "ncalrpc", "out", "queue"})
      fs::create_directories(dir_ / sub);
    fs::create_directories(dir_ / "spool");
    ::chmod((dir_ / "spool").c_str(), 01777);
    ::chmod((dir_ / "out").c_str(), 01777);
    for (const auto& d : disks_) {
      fs::create_directories(dir_ / "disk" / d);
      ::chmod((dir_ / "disk").c_str(), 0755);
      ::chmod((dir_ / "disk" / d).c_str(), 01777);
    }
    for (const auto& d : user_disks_) {
      // Only the user's own account may write below it, whatever smbd
      // serves guests as.
      fs::create_directories(dir_ / "disk" / d);
      ::chmod((dir_ / "disk").c_str(), 0755);
      ::chmod((dir_ / "disk" / d).c_str(), 0755);
    }
    for (const auto& p : printers_) {
      fs::create_directories(dir_ / "out" / p);
      ::chmod((dir_ / "out" / p).c_str(), 01777);
      std::ofstream(dir_ / "queue" / p).flush();
      ::chmod((dir_ / "queue" / p).c_str(), 0644);
    }
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
      port_ = free_port();
      if (!port_) continue;
      write_config();
      if (!user_disks_.empty() && !add_user()) continue;
      start();
      if (pid_ > 0 && !ready()) stop();
    }
  }
  ~SmbdPeer() {
    stop();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  SmbdPeer(const SmbdPeer&) = delete;
  SmbdPeer& operator=(const SmbdPeer&) = delete;

  bool running() const { return pid_ > 0; }
  uint16_t port() const { return port_; }
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path out_dir(const std::string& share) const { return dir_ / "out" / share; }
  std::filesystem::path disk_dir(const std::string& share) const { return dir_ / "disk" / share; }
  // The first job the share's print command has copied out, once it is
  // there (smbd runs the command after the job's close, in its own time).
  std::string printed(const std::string& share) const {
    for (int i = 0; i < 400; ++i) {
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(out_dir(share), ec)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::string data(std::istreambuf_iterator<char>(in), {});
        if (!data.empty()) return data;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return "<nothing printed>";
  }
  // The first job in a print command's folder that has reached at_least
  // bytes (the command may still be copying it when it first shows).
  static std::string printed_at_least(const std::filesystem::path& dir, size_t at_least) {
    for (int i = 0; i < 400; ++i) {
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::string data(std::istreambuf_iterator<char>(in), {});
        if (data.size() >= at_least) return data;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return "<nothing printed>";
  }
  // The lines the share's lpq command prints (BSD lpq format).
  void set_queue(const std::string& share, const std::string& lpq_text) const {
    std::ofstream(dir_ / "queue" / share, std::ios::trunc) << lpq_text;
  }
  // The account of the user shares: smbd can serve only the user the test
  // runs as (or, as root, any user), so it is that user.
  static std::string user() {
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? pw->pw_name : "root";
  }
  static std::string password() { return "Peer-pw-1"; }
  std::string log(const std::string& name = "log.smbd") const {
    std::ifstream in(dir_ / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  static uint16_t free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
      port = ntohs(sa.sin_port);
    ::close(fd);
    return port;
  }

  static std::string guest_account() {
    if (::geteuid() == 0) return "nobody";
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? pw->pw_name : "nobody";
  }

  void write_config() const {
    const std::string d = dir_.string();
    std::ofstream conf(dir_ / "smb.conf", std::ios::trunc);
    conf << "[global]\n"
         << "  interfaces = lo\n  bind interfaces only = yes\n"
         << "  smb ports = " << port_ << "\n"
         << "  disable netbios = yes\n  server role = standalone server\n"
         << ""
         << "  workgroup = BRELLOCTEST\n"
         << "  map to guest = Bad User\n  guest account = " << guest_account() << "\n"
         << "  private dir = " << d << "/private\n  lock directory = " << d << "/lock\n"
         << "  state directory = " << d << "/state\n  cache directory = " << d << "/cache\n"
         << "  pid directory = " << d << "/pid\n  ncalrpc dir = " << d << "/ncalrpc\n"
         << "  log file = " << d << "/log.smbd\n  log level = 1\n"
         << "  load printers = no\n  printing = bsd\n  printcap name = /dev/null\n"
         << "  disable spoolss = " << (spoolss_ ? "no" : "yes") << "\n  smbd:backgroundqueue = no\n"
         << "  lpq cache time = 0\n";
    for (const auto& d : disks_) {
      conf << "[" << d << "]\n"
           << "  path = " << dir_.string() << "/disk/" << d << "\n"
           << "  guest ok = yes\n  read only = no\n"
           << "  create mask = 0666\n  force create mode = 0666\n";
    }
    for (const auto& d : user_disks_) {
      conf << "[" << d << "]\n"
           << "  path = " << dir_.string() << "/disk/" << d << "\n"
           << "  guest ok = yes\n  read only = yes\n  write list = " << user() << "\n"
           << "  create mask = 0644\n";
    }
    for (const auto& p : printers_) {
      conf << "[" << p << "]\n"
           << "  path = " << d << "/spool\n  printable = yes\n  guest ok = yes\n"
           << "  print command = /bin/cp %s " << d << "/out/" << p << "/ ; /bin/rm -f %s\n"
           << "  lpq command = /bin/cat " << d << "/queue/" << p << "\n"
           << "  lprm command = /bin/true\n"
           << "  lppause command = /bin/true\n  lpresume command = /bin/true\n";
    }
  }

  // Adds user() to the server's own passdb, the password on pdbedit's input.
  bool add_user() const {
    static constexpr const char* kPdbedit = "/usr/bin/pdbedit";
    std::vector<std::string> args = {kPdbedit, "-s", (dir_ / "smb.conf").string(), "-a", "-t", "-u", user()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    const std::string out = (dir_ / "pdbedit.out").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const bool spawned = ::posix_spawn(&pid, kPdbedit, &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    const std::string typed = password() + "\n" + password() + "\n";
    const bool wrote = spawned && ::write(in[1], typed.data(), typed.size()) == ssize_t(typed.size());
    ::close(in[1]);
    int status = 0;
    if (spawned) ::waitpid(pid, &status, 0);
    return wrote && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  void start() {
    std::vector<std::string> args = {kSmbd, "-F", "--no-process-group", "-s", (dir_ / "smb.conf").string()};
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    // Its output goes to a file: smbd and the helpers it starts must not hold
    // the test's own output open (the test runner waits for it to close).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (dir_ / "smbd.out").string();
    // Its helpers watch standard input to learn that their parent is gone:
    // a pipe that this peer holds open until it stops.
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    stdin_ = in[1];
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A process group of its own: smbd signals its group when it ends.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    if (::posix_spawn(&pid, kSmbd, &actions, &attr, argv.data(), environ) == 0) pid_ = pid;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
  }

  // Connects until smbd listens (real time: it is starting up).
  bool ready() {
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_port = htons(port_);
      sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
      ::close(fd);
      if (ok) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // smbd starts samba-dcerpcd and its RPC workers on demand, in sessions of
  // their own, so they outlive smbd (and would hold the test's output open):
  // they are found by the config file of this peer on their command lines.
  std::vector<pid_t> helpers() const {
    std::vector<pid_t> out;
    const std::string conf = (dir_ / "smb.conf").string();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = e.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      // A process may end while it is read: its cmdline then fails to read,
      // which the stream reports by throwing.
      std::string cmd;
      try {
        std::ifstream in(e.path() / "cmdline", std::ios::binary);
        cmd.assign(std::istreambuf_iterator<char>(in), {});
      } catch (const std::exception&) {
        continue;
      }
      const pid_t pid = static_cast<pid_t>(std::stol(name));
      if (pid != pid_ && cmd.find(conf) != std::string::npos) out.push_back(pid);
    }
    return out;
  }

  void stop() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
    if (pid_ <= 0) return;
    for (pid_t helper : helpers()) ::kill(helper, SIGTERM);
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        for (pid_t helper : helpers()) ::kill(helper, SIGKILL);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    for (pid_t helper : helpers()) ::kill(helper, SIGKILL);
  }

  std::vector<std::string> printers_;
  std::vector<std::string> disks_;
  std::vector<std::string> user_disks_;
  bool spoolss_ = false;
  std::filesystem::path dir_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  int stdin_ = -1;
};

}  // namespace brelloc_test
