// The layer against the real helper program: started on first use, serving
// the stand-in world, and ending when its last client has gone.
#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <csignal>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../src/binding.h"
#include "platform/fd.h"
#include "fake_helper.h"
#include "keslo.h"
#include "platform/clock.h"
#include "platform/nwhelper.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace {

namespace fs = std::filesystem;

class Tremsa : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    platform::registry::use_memory_hives(true);
    log_ = root_ / "calls.log";
    std::ofstream(root_ / "world.json") << R"({
      "client": {"startup_status": 34887},
      "call_log": ")" << log_.string() << R"(",
      "attached": ["FS1"],
      "file_servers": [{"name": "FS1", "objects": [
          {"name": "ABCDEF12345608", "type": "0xFB03",
           "properties": [{"name": "NET_ADDRESS", "hex": "00000001 00A0C9123456 87B8"}]},
          {"name": "PR123456", "type": "0x8008"}],
        "print_servers": [{"name": "PS1", "printers": [{"name": "PS1",
          "attributes": {"26": [{"name": "Q1"}, {"name": "Q2"}]}}]}]}],
      "directory": {"tree": "ACME", "context": "ACME", "objects": [
          {"name": "ACME", "class": "Organization"},
          {"name": "ADMIN.ACME", "class": "User", "password": "s3cret"}]},
      "ipx": {"address": "00000009001122334455",
              "packets": [{"socket": 34744, "network": "00000009", "node": "0011223344AA", "data": "C0FFEE"}]}
    })";
    setenv("BRELLOC_NETWARE", (root_ / "world.json").c_str(), 1);
    keslo::set_helper_program(TREMSA_PATH);
    keslo::rebind();
  }
  void TearDown() override {
    keslo::rebind_none();
    wait_gone();
    keslo::set_helper_program({});
    unsetenv("BRELLOC_NETWARE");
  }
  fs::path socket_path() { return keslo::helper_socket_dir() / "tremsa.sock"; }
  // The helper removes its socket when it ends.
  bool wait_gone() {
    for (int i = 0; i < 500 && fs::exists(socket_path()); ++i) platform::sleep_ms(10);
    return !fs::exists(socket_path());
  }
  std::string log_text() {
    std::ifstream in(log_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // A client of the helper of our own, as another process would be.
  platform::UniqueFd connect_raw() {
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket_path().c_str());
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
    return fd;
  }
  keslo_test::TempRoot temp_{"tremsa"};
  fs::path root_, log_;
};

TEST_F(Tremsa, TheLayerStartsTheHelperAndReachesTheWorldThroughIt) {
  ASSERT_TRUE(keslo::state().attached);
  ASSERT_EQ(keslo::Binding::Helper, keslo::state().binding);
  struct stat st{};
  ASSERT_EQ(0, ::stat(keslo::helper_socket_dir().c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);

  // The state request brought the client's start-up status.
  EXPECT_EQ(34887, NWCallsInit(nullptr, nullptr));
  KesloClientInfo info;
  ASSERT_EQ(1, KesloGetClientInfo(&info));
  EXPECT_EQ(1, info.binding);
  EXPECT_EQ(1u, info.ipxAvailable);
  EXPECT_EQ(34887, info.startupStatus);

  // The bindery search of discovery.
  NWCONN_HANDLE conn = 0;
  ASSERT_EQ(0, NWGetDefaultConnectionID(&conn));
  uint32_t id = 0xFFFFFFFF;
  char name[48];
  ASSERT_EQ(0, NWScanObject(conn, "*", 0xFB03, &id, name, nullptr, nullptr, nullptr, nullptr));
  EXPECT_STREQ("ABCDEF12345608", name);
  EXPECT_EQ(0x89FC, NWScanObject(conn, "*", 0xFB03, &id, name, nullptr, nullptr, nullptr, nullptr));
  uint8_t value[128] = {};
  uint8_t more = 0, flags = 0;
  ASSERT_EQ(0, NWReadPropertyValue(conn, name, 0xFB03, "NET_ADDRESS", 1, value, &more, &flags));
  const uint8_t address[12] = {0, 0, 0, 1, 0x00, 0xA0, 0xC9, 0x12, 0x34, 0x56, 0x87, 0xB8};
  EXPECT_EQ(0, std::memcmp(address, value, 12));

  // An enumeration whose values the helper lays out by the fourth argument.
  std::vector<uint8_t> v(KESLO_PS_ATTR_BUFFER_SIZE);
  NWPSSequence seq = 0;
  ASSERT_EQ(0, NWPSCfgGetFirstPrinterAttr(0, conn, "PS1", "PS1", 26, &seq, v.data()));
  EXPECT_STREQ("Q1", reinterpret_cast<NWPSNameValue*>(v.data())->name);
  ASSERT_EQ(0, QBNWPSCfgGetNextPrinterAttr(seq, "PS1", v.data(), 26));
  EXPECT_STREQ("Q2", reinterpret_cast<NWPSNameValue*>(v.data())->name);
  EXPECT_NE(0, QBNWPSCfgGetNextPrinterAttr(seq, "PS1", v.data(), 26));
  EXPECT_EQ(0, NWPSCfgEndNextPrinterAttr(seq));

  // Directory handles are the helper's; they pass through unchanged.
  NWDSContextHandle ctx = NWDSCreateContext();
  ASSERT_GT(ctx, 0);
  EXPECT_EQ(-669, NWDSLogin(ctx, 0, "ADMIN", "wrong", 0));
  EXPECT_EQ(0, NWDSLogin(ctx, 0, "ADMIN", "s3cret", 0));
  char who[514];
  ASSERT_EQ(0, NWDSWhoAmI(ctx, who));
  EXPECT_STREQ("ADMIN", who);
  EXPECT_EQ(0, NWDSFreeContext(ctx));

  // The layer's IPX functions.
  uint8_t ipx[10];
  ASSERT_EQ(0, KesloIPXGetInternetAddress(0, ipx));
  EXPECT_EQ(0x55, ipx[9]);
  uint8_t net[4], node[6], data[16];
  uint32_t got = 0;
  ASSERT_EQ(0, KesloIPXReceivePacket(0x87B8, net, node, data, sizeof data, &got));
  EXPECT_EQ(3u, got);
  EXPECT_EQ(0xC0, data[0]);
  EXPECT_EQ(0xAA, node[5]);

  // The helper logged the calls, never the password.
  std::string log = log_text();
  EXPECT_NE(std::string::npos, log.find("NWDSLogin("));
  EXPECT_NE(std::string::npos, log.find("password=<password>"));
  EXPECT_EQ(std::string::npos, log.find("s3cret"));
  EXPECT_EQ(std::string::npos, log.find("wrong"));
}

TEST_F(Tremsa, TheHelperEndsWhenItsLastClientHasGone) {
  ASSERT_TRUE(keslo::state().attached);
  platform::UniqueFd fd = connect_raw();
  ASSERT_TRUE(fd.valid());
  keslo::rebind_none();
  // The helper still serves the other client.
  std::vector<uint8_t> req(platform::nwhelper::kRequestSize, 0), reply(platform::nwhelper::kReplySize + 1);
  req[0] = 30;  // NWGetDefaultConnectionID
  req[2] = 7;   // slot
  ASSERT_EQ(static_cast<ssize_t>(req.size()), ::send(fd.get(), req.data(), req.size(), 0));
  ASSERT_EQ(static_cast<ssize_t>(platform::nwhelper::kReplySize), ::recv(fd.get(), reply.data(), reply.size(), 0));
  EXPECT_EQ(30, reply[0]);
  EXPECT_EQ(7, reply[2]);
  EXPECT_EQ(0, reply[6]);  // it ran
  EXPECT_TRUE(fs::exists(socket_path()));
  fd.reset();
  EXPECT_TRUE(wait_gone());
}

// Ends the helper at the other end of fd hard, and waits until it has ended.
// Gone means gone for every peer: the end of one stream only says that one
// socket closed, and the layer's may still be open for a moment, so the next
// call could reach a helper that dies with it unanswered. The process has
// ended once its pidfd is readable (real time only as a hang guard).
void end_helper(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  ASSERT_EQ(0, ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len));
  const platform::UniqueFd helper(static_cast<int>(::syscall(SYS_pidfd_open, cred.pid, 0)));
  ASSERT_TRUE(helper.valid());
  ASSERT_EQ(0, ::syscall(SYS_pidfd_send_signal, helper.get(), SIGKILL, nullptr, 0));
  pollfd ended{helper.get(), POLLIN, 0};
  ASSERT_EQ(1, ::poll(&ended, 1, 10000));
}

TEST_F(Tremsa, AHelperThatWentAwayIsStartedAgain) {
  ASSERT_TRUE(keslo::state().attached);
  // Find the helper through a connection of our own, and end it hard.
  platform::UniqueFd fd = connect_raw();
  ASSERT_TRUE(fd.valid());
  ASSERT_NO_FATAL_FAILURE(end_helper(fd.get()));
  char byte;
  EXPECT_LE(::recv(fd.get(), &byte, 1, 0), 0);  // its sockets are closed (end of stream or reset)
  fd.reset();
  NWCONN_HANDLE conn = 0;
  EXPECT_EQ(0, NWGetDefaultConnectionID(&conn));
  EXPECT_NE(0u, conn);
}

TEST_F(Tremsa, AHelperThatCouldNotBeStartedAgainIsTriedOnTheNextCall) {
  ASSERT_TRUE(keslo::state().attached);
  platform::UniqueFd fd = connect_raw();
  ASSERT_TRUE(fd.valid());
  ASSERT_NO_FATAL_FAILURE(end_helper(fd.get()));
  fd.reset();
  // The helper cannot be started now: the call fails.
  keslo::set_helper_program(root_ / "no-such-helper");
  NWCONN_HANDLE conn = 0;
  EXPECT_EQ(0x8801, NWGetDefaultConnectionID(&conn));
  // Once it can, the next call starts it.
  keslo::set_helper_program(TREMSA_PATH);
  EXPECT_EQ(0, NWGetDefaultConnectionID(&conn));
  EXPECT_NE(0u, conn);
}

pid_t helper_pid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? cred.pid : -1;
}

TEST_F(Tremsa, AnotherProcessUsesTheRunningHelperAndAsksNoState) {
  ASSERT_TRUE(keslo::state().attached);
  platform::UniqueFd fd = connect_raw();
  ASSERT_TRUE(fd.valid());
  pid_t pid = helper_pid(fd.get());
  fd.reset();
  // A client program of its own, as the other process; it checks what it
  // finds and tells by its exit status.
  std::string program = OTHER_PROCESS_PATH, root = root_.string(), helper = std::to_string(pid);
  char* argv[] = {program.data(), root.data(), helper.data(), nullptr};
  std::vector<std::string> env_text = {std::string("BRELLOC_NETWARE=") + std::getenv("BRELLOC_NETWARE")};
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(0, posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, env.data()));
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Its leaving does not end the helper this process still uses.
  NWCONN_HANDLE conn = 0;
  EXPECT_EQ(0, NWGetDefaultConnectionID(&conn));
  fd = connect_raw();
  EXPECT_EQ(pid, helper_pid(fd.get()));
  fd.reset();
}

}  // namespace
