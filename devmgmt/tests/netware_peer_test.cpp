// The NetWare print services between real processes: the library in this
// process, brelloc-sim as the print server over the UDP carriages on
// loopback, and tremsa, the NetWare client's helper program, serving the
// stand-in NetWare world. The library starts tremsa itself on its first
// client call, as it does in use.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../src/registry.h"
#include "kestrad.h"
#include "packed.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "sarvid.h"
#include "sim_process.h"

namespace {

namespace fs = std::filesystem;

std::string hex_of(const std::vector<uint8_t>& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t v : b) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

std::string text_of(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The process at the other end of the helper's socket.
pid_t helper_pid(const fs::path& socket) {
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  pid_t pid = -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0) pid = cred.pid;
  }
  ::close(fd);
  return pid;
}

TEST(NetWarePeer, BinderyPrintServerThroughTremsaOnBrellocSim) {
  fs::path dir = fs::temp_directory_path() / ("kestrad-nwpeer-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // This process's own root: the helper's socket lives there, so that no
  // other test's helper serves this world.
  platform::paths::set_root(dir);
  platform::registry::use_memory_hives(true);

  // The print server's state as the device reports it.
  std::vector<uint8_t> ps(464, 0);
  ps[72] = 3;   // state
  ps[74] = 22;  // detail
  std::memcpy(ps.data() + 76, "PEER", 4);
  ps[124] = 7;
  std::ofstream(dir / "sim.json") << R"({"devices": [
    {"name": "PR000050", "family": "miravo", "addresses": ["127.0.0.5"], "alias": "PEER",
     "services": {"status": [{"group": 27, "item": 5, "instance": 0, "hex": ")" << hex_of(ps) << R"("}]}}]})";
  const fs::path log = dir / "calls.log";
  std::ofstream(dir / "world.json") << R"({"call_log": ")" << log.string() << R"(",
    "attached": ["FS1", "FS2"],
    "file_servers": [
      {"name": "FS1", "queues": [{"name": "Q1"}], "objects": [{"name": "JOE", "type": "0x0100"}]},
      {"name": "FS2", "queues": [{"name": "Q2"}]}]})";
  setenv("BRELLOC_NETWARE", (dir / "world.json").c_str(), 1);
  brelloc_test::use_loopback_ports();

  brelloc_test::SimProcess sim;
  std::string error;
  ASSERT_TRUE(sim.start(BRELLOC_SIM_PATH, (dir / "sim.json").string(), &error)) << error;
  {
    platform::ScopedFakeClock clock;
    clock->set_grace_ms(50);
    SarvidResetForTests();
    kestrad::manager().registry().clear();
    ASSERT_EQ(DMDiscoverBrellocs(0, 0), 0);
    ASSERT_EQ(DMGetNumBrellocs(), 1);
    // The exchanges with the two peers answer at once; the grace only bounds
    // how long a wait may take in real time under load.
    clock->set_grace_ms(2000);

    auto c = DMBinderyPsConfig{};
    c.size = sizeof c;
    std::strcpy(c.primaryFileServer, "FS1");
    std::strcpy(c.password, "Peer pw");
    c.scanInterval = 12;
    c.queueCount = 2;
    c.queues[0] = {2, "FS1", "Q1"};
    c.queues[1] = {1, "FS2", "Q2"};
    c.notifyCount = 1;
    c.notify[0] = {2, 256, "FS1", "JOE"};
    c.ports[0] = {2, 1, 0, {}};
    ASSERT_EQ(DMConfigBinderyPS("PR000050", &c), 0);
    uint32_t mode = 0;
    ASSERT_EQ(DMGetNWPSOperatingMode("PR000050", &mode), 0);
    EXPECT_EQ(mode, 1u);

    // The calls went through a helper of another process, which logged them.
    const pid_t helper = helper_pid(platform::paths::root() / "run" / "tremsa" / "tremsa.sock");
    EXPECT_GT(helper, 0);
    EXPECT_NE(helper, getpid());
    std::string calls = text_of(log);
    EXPECT_NE(calls.find("NWPSCfgAddPrintServer(service=0"), std::string::npos) << calls;
    EXPECT_NE(calls.find("NWPSCfgAddNServer(service=0"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("PEER PW"), std::string::npos) << "no password in the log";
    EXPECT_EQ(calls.find("Peer pw"), std::string::npos) << "no password in the log";

    // The helper's world holds what the device's read finds again.
    auto r = DMBinderyPsConfig{};
    r.size = sizeof r;
    ASSERT_EQ(DMGetBinderyPSConfig("PR000050", &r), 0);
    EXPECT_STREQ(r.primaryFileServer, "FS1");
    EXPECT_EQ(by_value(r.scanInterval), 12u);
    EXPECT_EQ(by_value(r.passwordSet), 1u);
    EXPECT_STREQ(r.password, "");
    ASSERT_EQ(by_value(r.queueCount), 2u);
    std::vector<std::string> queues;
    for (uint32_t i = 0; i < 2; ++i)
      queues.push_back(std::string(r.queues[i].fileServer) + "/" + r.queues[i].queue + "/" +
                       std::to_string(r.queues[i].portType));
    std::sort(queues.begin(), queues.end());
    EXPECT_EQ(queues, (std::vector<std::string>{"FS1/Q1/2", "FS2/Q2/1"}));
    ASSERT_EQ(by_value(r.notifyCount), 1u);
    EXPECT_STREQ(r.notify[0].name, "JOE");
    EXPECT_EQ(by_value(r.ports[0].notifyError), 1u);

    auto st = DMBpsStatus0{};
    st.size = sizeof st;
    ASSERT_EQ(DMGetBinderyPSStatus("PR000050", 0, &st), 0);
    EXPECT_EQ(by_value(st.state), 3u);
    EXPECT_EQ(by_value(st.detail), 12u);
    EXPECT_STREQ(st.printServer, "PEER");
    EXPECT_EQ(by_value(st.scanInterval), 7u);

    ASSERT_EQ(DMRemoveBinderyPSConfig("PR000050"), 0);
    ASSERT_EQ(DMGetNWPSOperatingMode("PR000050", &mode), 0);
    EXPECT_EQ(mode, 3u);
    EXPECT_EQ(DMGetBinderyPSConfig("PR000050", &r), DM_ERR_NOT_CONFIGURED);
    calls = text_of(log);
    EXPECT_NE(calls.find("NWPSCfgDeletePrintServer(service=0"), std::string::npos);
    // The same helper served every operation.
    EXPECT_EQ(helper_pid(platform::paths::root() / "run" / "tremsa" / "tremsa.sock"), helper);

    kestrad::manager().registry().clear();
    SarvidResetForTests();
  }
  unsetenv("BRELLOC_NETWARE");
  platform::paths::set_root({});
  fs::remove_all(dir);
}

}  // namespace
