// The transport library against brelloc-sim running as its own process,
// with its print servers on loopback addresses, over the NetBIOS and the IPX
// carriages.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "brelloc_sim.h"
#include "manager.h"
#include "platform/net.h"
#include "platform/registry.h"
#include "sarvid.h"
#include "sim_process.h"

namespace reg = platform::registry;

namespace {

using brelloc_test::free_udp_port;
using brelloc_test::SimProcess;
using brelloc_test::use_loopback_ports;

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
    use_loopback_ports();
    config_ = ::testing::TempDir() + "/sim-" + std::to_string(getpid()) + ".json";
    std::ofstream f(config_);
    f << "{\"devices\": [";
    bool first = true;
    for (auto& d : kDevices) {
      f << (first ? "" : ",") << "{\"name\": \"" << d.name << "\", \"family\": \"" << d.family
        << "\", \"model\": " << d.model << ", \"addresses\": [\"" << d.address
        << "\"], \"replies\": [{\"command\": 5, \"class\": 21, \"data\": \"c0ffee\"}";
      // Answers that name the device and the command, for exchanges at once.
      for (int command : {6, 7})
        f << ", {\"command\": " << command << ", \"class\": 21, \"data\": \"" << (d.address + 9) << "0"
          << command << "\"}";
      f << "]}";
      first = false;
    }
    f << "]}";
    f.close();
    std::string error;
    ASSERT_TRUE(sim_.start(BRELLOC_SIM_PATH, config_, &error)) << error;
    // The settings as the manager writes them, read through the NetWare
    // layer (bound to no client: nothing to start).
    const bool ipx = GetParam();
    reg::use_memory_hives(true);
    reg::write_dword(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral\\Brelloc Manager\\KESLO", "Client Access", 2);
    const char* key = "SOFTWARE\\Vextral\\Brelloc Manager\\SARVID\\Protocols";
    const std::map<std::string, uint32_t> values{{"EnableIpx", ipx ? 1 : 0}, {"EnableNbf", ipx ? 0 : 1},
                                                 {"EnableNbt", ipx ? 0 : 1}, {"BroadcastDiscTimeout", 1500},
                                                 {"DefTimeout", 2}};
    for (auto& [name, value] : values) reg::write_dword(reg::HKEY_LOCAL_MACHINE, key, name, value);
    SarvidResetForTests();
  }
  void TearDown() override {
    SarvidResetForTests();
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

// Threads exchanging at once with several print servers over one endpoint
// each get their own answers: whichever thread reads a datagram, it reaches
// the exchange it answers, and none waits past its time-out.
TEST_P(PeerTest, SeveralThreadsExchangeAtOnce) {
  ASSERT_GT(QBCDiscoverBrellocs(0, 0), 0);
  const Expect* devices[] = {&kDevices[1], &kDevices[2], &kDevices[5]};
  std::atomic<int> wrong{0}, failed{0};
  std::vector<std::thread> threads;
  for (const Expect* d : devices) {
    for (uint8_t command : {6, 7}) {
      threads.emplace_back([&, d, command] {
        // The print server at 127.0.0.1xy answers 0xy, then the command.
        const uint8_t id = static_cast<uint8_t>(std::stoi(d->address + 9, nullptr, 16));
        for (int i = 0; i < 50; ++i) {
          uint8_t reply[16];
          uint16_t len = sizeof reply;
          const uint8_t req[] = {static_cast<uint8_t>(i)};
          if (QBCSendCommandEx(d->name, command, 21, req, sizeof req, reply, &len, 2, 1, 0, 0) != 0)
            ++failed;
          else if (len != 2 || reply[0] != id || reply[1] != command)
            ++wrong;
        }
      });
    }
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
}

// A host on the segment that sends in a print server's name does not take
// the print server's traffic over: its route is what discovery and the
// print server's own replies showed.
TEST(PeerTrust, ADatagramInADevicesNameFromElsewhereDoesNotMoveItsRoute) {
  namespace net = platform::net;
  use_loopback_ports();
  const std::string config = ::testing::TempDir() + "/sim-trust-" + std::to_string(getpid()) + ".json";
  std::ofstream(config) << R"({"devices": [{"name": "PR000301", "family": "dunmar", "model": 8,
    "addresses": ["127.0.0.31"], "replies": [{"command": 5, "class": 21, "data": "c0ffee"}]}]})";
  SimProcess sim;
  std::string error;
  ASSERT_TRUE(sim.start(BRELLOC_SIM_PATH, config, &error)) << error;
  reg::use_memory_hives(true);
  reg::write_dword(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral\\Brelloc Manager\\KESLO", "Client Access", 2);
  const char* key = "SOFTWARE\\Vextral\\Brelloc Manager\\SARVID\\Protocols";
  for (auto& [name, value] : std::map<std::string, uint32_t>{{"EnableIpx", 0}, {"BroadcastDiscTimeout", 1000},
                                                             {"DefTimeout", 2}, {"EnableSnmpDiscovery", 0}})
    reg::write_dword(reg::HKEY_LOCAL_MACHINE, key, name, value);
  SarvidResetForTests();

  uint8_t reply[16];
  uint16_t len = sizeof reply;
  const uint8_t req[] = {1};
  ASSERT_EQ(QBCDiscoverBrellocs(0, 0), 1);
  ASSERT_EQ(QBCSendCommand("PR000301", 5, 21, req, sizeof req, reply, &len), 0);

  // The other host hears our next discovery query, and so learns our name
  // and port; it does not answer it.
  net::UdpSocket hear;
  ASSERT_TRUE(hear.open(0x7FFFFFFF, net::nbt_port(), true, true)) << hear.error();
  ASSERT_EQ(QBCDiscoverBrellocs(0, 0), 1);
  std::optional<net::NbtDatagram> query;
  for (pollfd p{hear.fd(), POLLIN, 0}; !query && poll(&p, 1, 5000) == 1;) {
    uint8_t buf[600];
    ssize_t n = recv(hear.fd(), buf, sizeof buf, 0);
    if (n > 0) query = net::decode_nbt_datagram(std::span<const uint8_t>(buf, static_cast<size_t>(n)));
  }
  ASSERT_TRUE(query);

  // A plain reply in the print server's name, then a datagram in a name of
  // its own, from one socket: the second arrives after the first.
  net::UdpSocket other;
  ASSERT_TRUE(other.open(0x7F00004D, 0, false, false));
  auto send_as = [&](const char* source) {
    net::NbtDatagram d;
    d.source_ip = 0x7F00004D;
    d.source_port = other.local_port();
    d.source = net::netbios_name(source);
    d.destination = query->source;
    d.data = {5, 0, 21, 0, 0, 0, 0xBA, 0xD0};
    return other.send_to(query->source_ip, query->source_port, net::encode_nbt_datagram(d));
  };
  auto* t = sarvid::manager().transports().at(0);
  const size_t before = t->queued_replies();
  ASSERT_TRUE(send_as("PR000301"));
  ASSERT_TRUE(send_as("OTHER077"));
  for (int i = 0; i < 500 && t->queued_replies() == before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the other host's datagrams arriving
  ASSERT_GT(t->queued_replies(), before);

  // The request goes to the print server, which answers it.
  len = sizeof reply;
  ASSERT_EQ(QBCSendCommand("PR000301", 5, 21, req, sizeof req, reply, &len), 0);
  ASSERT_EQ(len, 3);
  EXPECT_EQ(reply[0], 0xC0);
  pollfd p{other.fd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "the request went to the other host";
  SarvidResetForTests();
  std::remove(config.c_str());
}

// A print server that moved to another address is found there by the next
// discovery run: an answer to our own query moves its route.
TEST(PeerTrust, ANewDiscoveryMovesARouteToWhereTheDeviceAnswersNow) {
  setenv("BRELLOC_BROADCAST", "127.255.255.255", 1);
  setenv("BRELLOC_NBT_PORT", std::to_string(free_udp_port()).c_str(), 1);
  setenv("BRELLOC_NBT_LOCAL_PORT", "0", 1);
  reg::use_memory_hives(true);
  reg::write_dword(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral\\Brelloc Manager\\KESLO", "Client Access", 2);
  const char* key = "SOFTWARE\\Vextral\\Brelloc Manager\\SARVID\\Protocols";
  for (auto& [name, value] : std::map<std::string, uint32_t>{{"EnableIpx", 0}, {"BroadcastDiscTimeout", 500},
                                                             {"EnableSnmpDiscovery", 0}})
    reg::write_dword(reg::HKEY_LOCAL_MACHINE, key, name, value);
  SarvidResetForTests();
  // The print server on a link of its own, first at one address, then at
  // another.
  auto device_at = [](uint32_t address) {
    auto c = brelloc_sim::default_device(brelloc_sim::Family::Dunmar, "PR000401", 8);
    c.addresses = {address};
    c.ipx = false;
    c.canned[{5, 21}] = {0xC0, 0xFF, 0xEE};
    return c;
  };
  uint8_t reply[16];
  uint16_t len = sizeof reply;
  const uint8_t req[] = {1};
  {
    platform::net::UdpLink link;
    brelloc_sim::Simulator sim(link);
    ASSERT_TRUE(sim.add(device_at(0x7F000029)).attached());
    ASSERT_EQ(QBCDiscoverBrellocs(0, 0), 1);
    ASSERT_EQ(QBCSendCommandEx("PR000401", 5, 21, req, sizeof req, reply, &len, 1, 1, 0, 0), 0);
  }
  platform::net::UdpLink link;
  brelloc_sim::Simulator sim(link);
  ASSERT_TRUE(sim.add(device_at(0x7F00002A)).attached());
  len = sizeof reply;
  EXPECT_EQ(QBCSendCommandEx("PR000401", 5, 21, req, sizeof req, reply, &len, 1, 1, 0, 0), 1)
      << "its route still names the old address";
  ASSERT_EQ(QBCDiscoverBrellocs(0, 0), 1);
  len = sizeof reply;
  ASSERT_EQ(QBCSendCommandEx("PR000401", 5, 21, req, sizeof req, reply, &len, 1, 1, 0, 0), 0);
  EXPECT_EQ(reply[0], 0xC0);
  SarvidResetForTests();
}

INSTANTIATE_TEST_SUITE_P(Carriages, PeerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Ipx" : "Nbt"; });

}  // namespace
