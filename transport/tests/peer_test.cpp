// The transport library against brelloc-sim running as its own process,
// with its print servers on loopback addresses, over the NetBIOS and the IPX
// carriages.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/net.h"
#include "sarvid.h"
#include "settings.h"

extern char** environ;

namespace {

uint16_t free_port() {
  platform::net::UdpSocket s;
  return s.open(0x7F000001, 0, false, false) ? s.local_port() : 0;
}

// Starts brelloc-sim and waits for its "ready" line.
class SimProcess {
 public:
  bool start(const std::string& config_path) {
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string path = BRELLOC_SIM_PATH;
    char* argv[] = {path.data(), const_cast<char*>(config_path.c_str()), nullptr};
    const int r = posix_spawn(&pid_, path.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (r != 0) {
      close(out[0]);
      return false;
    }
    std::string got;
    pollfd p{out[0], POLLIN, 0};
    while (got.find("ready\n") == std::string::npos && poll(&p, 1, 10000) > 0) {
      char buf[256];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    return got.find("ready\n") != std::string::npos;
  }
  ~SimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

struct Expect {
  const char* name;
  const char* family;
  int model;
  const char* address;
  int16_t type;
  bool over_ipx;  // answers over IPX (not the old-form first generation)
};

const Expect kDevices[] = {
    {"QB000101", "first-generation", 0, "127.0.0.101", 1, false},
    {"PR000102", "miravo", 0, "127.0.0.102", 2, true},
    {"PR000103", "dunmar", 6, "127.0.0.103", 3, true},
    {"PR000104", "dunmar", 8, "127.0.0.104", 5, true},
    {"PR000105", "pellant-ostrana", 9, "127.0.0.105", 6, true},
    {"PR000106", "peskel", 16, "127.0.0.106", 7, true},
    {"PR000107", "peskel", 17, "127.0.0.107", 8, true},
    {"PR000108", "peskel", 18, "127.0.0.108", 8, true},
};

class PeerTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    setenv("BRELLOC_BROADCAST", "127.255.255.255", 1);
    setenv("BRELLOC_NBT_PORT", std::to_string(free_port()).c_str(), 1);
    setenv("BRELLOC_NBT_LOCAL_PORT", "0", 1);
    setenv("BRELLOC_IPX_PORT", std::to_string(free_port()).c_str(), 1);
    config_ = ::testing::TempDir() + "/sim-" + std::to_string(getpid()) + ".json";
    std::ofstream f(config_);
    f << "{\"devices\": [";
    bool first = true;
    for (auto& d : kDevices) {
      f << (first ? "" : ",") << "{\"name\": \"" << d.name << "\", \"family\": \"" << d.family
        << "\", \"model\": " << d.model << ", \"addresses\": [\"" << d.address
        << "\"], \"replies\": [{\"command\": 5, \"class\": 21, \"data\": \"c0ffee\"}]}";
      first = false;
    }
    f << "]}";
    f.close();
    ASSERT_TRUE(sim_.start(config_));
    const bool ipx = GetParam();
    sarvid::set_dword_source([ipx](const char* name, uint32_t fallback, uint32_t* value) {
      const std::map<std::string, uint32_t> v{{"EnableIpx", ipx ? 1 : 0}, {"EnableNbf", ipx ? 0 : 1},
                                              {"EnableNbt", ipx ? 0 : 1}, {"BroadcastDiscTimeout", 1500},
                                              {"DefTimeout", 2}};
      auto it = v.find(name);
      *value = it == v.end() ? fallback : it->second;
      return it != v.end();
    });
    SarvidResetForTests();
  }
  void TearDown() override {
    SarvidResetForTests();
    sarvid::set_dword_source({});
    std::remove(config_.c_str());
  }
  std::string config_;
  SimProcess sim_;
};

TEST_P(PeerTest, DiscoversAndTalksToEveryFamily) {
  const bool ipx = GetParam();
  size_t expected = 0;
  for (auto& d : kDevices) expected += (!ipx || d.over_ipx) ? 1 : 0;
  ASSERT_EQ(QBCDiscoverBrellocs(0, 0), static_cast<int>(expected));
  std::vector<QBCBrellocListEntry> list(expected);
  QBCGetBrellocList(list.data(), static_cast<uint16_t>(list.size()));
  std::map<std::string, int16_t> types;
  for (auto& e : list) types[e.szName] = e.nType;
  for (auto& d : kDevices) {
    if (ipx && !d.over_ipx) continue;
    SCOPED_TRACE(d.name);
    ASSERT_EQ(types.count(d.name), 1u);
    EXPECT_EQ(types[d.name], d.type);
    uint8_t reply[16];
    uint16_t len = sizeof reply;
    const uint8_t req[] = {1, 2, 3};
    ASSERT_EQ(QBCSendCommand(d.name, 5, 21, req, sizeof req, reply, &len), 0);
    ASSERT_EQ(len, 3);
    EXPECT_EQ(reply[0], 0xC0);
    EXPECT_EQ(reply[2], 0xEE);
    len = sizeof reply;
    EXPECT_EQ(QBCSendCommandEx(d.name, 5, 21, req, sizeof req, reply, &len, 2, 2, 0, 0), 0);
    // A command the device has no answer for times out.
    len = sizeof reply;
    EXPECT_EQ(QBCSendCommandEx(d.name, 99, 21, req, sizeof req, reply, &len, 1, 1, 0, 0), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Carriages, PeerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Ipx" : "Nbt"; });

}  // namespace
