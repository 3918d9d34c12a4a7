// The probes against real peers nobody here wrote: vsftpd for the FTP
// dialogue and its banner, smbd for the print shares and the identity
// share. Each is started on loopback by the test and skipped, with the
// package named, where it is not installed.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/smb.h"
#include "platform/ui.h"
#include "probes.h"
#include "scripted_server.h"
#include "smbd_peer.h"

extern char** environ;

namespace jastel_test {
namespace {

namespace fs = std::filesystem;
namespace smb = platform::smb;

// vsftpd on one loopback address with a banner of the test's choosing.
class Vsftpd {
 public:
  static constexpr const char* kProgram = "/usr/sbin/vsftpd";
  static bool available() { return ::access(kProgram, X_OK) == 0; }

  Vsftpd(const char* address, const std::vector<std::string>& banner_lines) {
    std::string tmpl = (fs::temp_directory_path() / "jastel-vsftpd-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;
    dir_ = tmpl;
    fs::create_directories(dir_ / "empty");
    fs::create_directories(dir_ / "anon");
    {
      std::ofstream banner(dir_ / "banner");
      for (const auto& l : banner_lines) banner << l << "\n";
    }
    UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = sockaddr_of(ip(address), 0);
    ::bind(probe.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    probe.reset();
    std::ofstream(dir_ / "vsftpd.conf") << "listen=YES\nlisten_ipv6=NO\nbackground=NO\n"
                                        << "listen_address=" << address << "\nlisten_port=" << port_ << "\n"
                                        << "anonymous_enable=YES\nno_anon_password=YES\nlocal_enable=NO\n"
                                        << "anon_root=" << (dir_ / "anon").string() << "\n"
                                        << "secure_chroot_dir=" << (dir_ / "empty").string() << "\n"
                                        << "banner_file=" << (dir_ / "banner").string() << "\n"
                                        << "run_as_launching_user=YES\nseccomp_sandbox=NO\n"
                                        << "xferlog_enable=NO\nvsftpd_log_file=" << (dir_ / "log").string()
                                        << "\nport_enable=YES\nconnect_from_port_20=NO\n";
    const std::string conf = (dir_ / "vsftpd.conf").string();
    char* argv[] = {const_cast<char*>(kProgram), const_cast<char*>(conf.c_str()), nullptr};
    if (::posix_spawn(&pid_, kProgram, nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    // Its start-up, not a behaviour under test: wait until it listens.
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
      if (connect_from(ip(address), ip(address), port_).valid()) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Vsftpd() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status;
      ::waitpid(pid_, &status, 0);
    }
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  bool ready() const { return ready_; }
  uint16_t port() const { return port_; }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  bool ready_ = false;
};

class Peers : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = jastel::probe_settings();
    platform::ui::messages().set_recording(true);
  }
  void TearDown() override {
    jastel::probe_settings() = saved_;
    platform::ui::messages().set_recording(false);
  }
  jastel::ProbeSettings saved_;
};

TEST_F(Peers, VsftpdBannersAndItsAnswerToTheGuestLogin) {
  if (!Vsftpd::available()) GTEST_SKIP() << "vsftpd is not installed (Debian package vsftpd)";
  struct Case {
    std::vector<std::string> banner;
    std::string want;
  } cases[] = {
      {{"Tarlinq Single-port print server"}, "LPT1 "},
      // A banner of several lines, the product in the last one.
      {{"Welcome.", "Tarlinq 3-port print server"}, "LPT1 LPT2 COM1 "},
      // No product: the guest login is asked for its password, which the
      // probe never sends, so PORT is refused and no port is found.
      {{"Some other FTP server"}, ""},
  };
  for (const Case& c : cases) {
    Vsftpd peer("127.0.0.81", c.banner);
    ASSERT_TRUE(peer.ready()) << "vsftpd did not start";
    jastel::probe_settings().ftp_port = peer.port();
    jastel::PortFlags flags;
    EXPECT_EQ(jastel::ftp_port_probe("127.0.0.81", &flags), jastel::kProbeDone) << c.banner.back();
    EXPECT_EQ(flags_text(flags), c.want) << c.banner.back();
  }
}

TEST_F(Peers, SmbdIdentityShareTellsAPrintServerFromAnotherComputer) {
  if (!brelloc_test::SmbdPeer::available()) GTEST_SKIP() << "smbd is not installed (Debian package samba)";
  struct Server {
    std::vector<std::string> shares;
    std::vector<std::pair<std::string, bool>> paths;
  } servers[] = {
      {{"PSRVID", "PR_LPT1", "1secret"},
       {{"\\\\127.0.0.1\\PR_LPT1", true},
        {"\\\\127.0.0.1\\1secret", true},
        {"\\\\127.0.0.1\\1wrong", false},
        {"\\\\127.0.0.1\\PR_COM1", false}}},
      {{"PR_LPT1"}, {{"\\\\127.0.0.1\\PR_LPT1", false}}},  // a computer without the identity share
  };
  for (const Server& s : servers) {
    brelloc_test::SmbdPeer peer(s.shares);
    ASSERT_TRUE(peer.running()) << "smbd did not start:\n" << peer.log();
    ::setenv("BRELLOC_SMB_PORT", std::to_string(peer.port()).c_str(), 1);
    smb::use_local_network(false);
    for (const auto& [path, want] : s.paths) EXPECT_EQ(jastel::monitor_port_access(path, nullptr), want) << path;
    smb::use_local_network(true);  // drops the libsmbclient context before smbd goes
    // Only opened: nothing was printed.
    for (const auto& share : s.shares) {
      if (fs::exists(peer.out_dir(share))) {
        EXPECT_TRUE(fs::is_empty(peer.out_dir(share))) << share;
      }
    }
  }
}

}  // namespace
}  // namespace jastel_test
