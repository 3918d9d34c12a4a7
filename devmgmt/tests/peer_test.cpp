// The library against brelloc-sim as its own process, over the UDP carriages
// on loopback addresses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "packed.h"
#include "../src/registry.h"
#include "kestrad.h"
#include "platform/clock.h"
#include "sarvid.h"
#include "sim_process.h"

namespace {

using brelloc_test::SimProcess;
using brelloc_test::use_loopback_ports;

// Runs the library over real sockets, from discovery through status reads to record writes, with
// one device of each generation. Cleanup follows the inner block, so the fake clock is gone before
// the directory is removed.
TEST(Peer, StatusAndRecordsAgainstBrellocSimOverUdp) {
  // The process id keeps test runs that overlap on one machine from sharing a configuration file.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("kestrad-peer-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string config = (dir / "sim.json").string();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the simulator is started on it.
  std::ofstream(config) << R"({"devices": [
    {"name": "PR000003", "family": "dunmar", "model": 8, "addresses": ["127.0.0.2"],
     "firmware": "V05.30a", "alias": "Peer", "uptime": 500,
     "records": [{"type": "0x0084", "text": "Hall 2"}]},
    {"name": "QB000001", "family": "first-generation", "addresses": ["127.0.0.3"],
     "status_model": 1, "firmware": "V03.10a"}]})";

  use_loopback_ports();

  SimProcess sim;
  std::string error;
  ASSERT_TRUE(sim.start(BRELLOC_SIM_PATH, config, &error)) << error;

  {
    // Waits advance the fake clock once the receive thread had its chance.
    platform::ScopedFakeClock clock;
    // The simulator answers in real time from its own process. Without a grace period the fake
    // clock could jump past a timeout before a reply has arrived.
    clock->set_grace_ms(50);
    // Library state belongs to the whole process. It is cleared here and again at the end, while
    // the fake clock still exists, so that neither test sees the other's devices.
    SarvidResetForTests();
    kestrad::manager().registry().clear();

    ASSERT_EQ(DMDiscoverBrellocs(0, 0), 0);
    EXPECT_EQ(DMGetNumBrellocs(), 2);
    EXPECT_EQ(DMGetNumBrellocsEx(DM_FAMILY_DUNMAR, 0, 0), 1);

    DMBrellocStatus st{};
    st.size = sizeof st;
    ASSERT_EQ(DMGetBrellocStatus("PR000003", &st), 0);
    EXPECT_EQ(by_value(st.modelType), static_cast<uint32_t>(DM_MODEL_DUNMAR_3PORT));
    EXPECT_STREQ(st.szAppVersion, "V05.30a");
    // The simulator starts counting at 500 and keeps running, so only a lower bound can be
    // checked.
    EXPECT_GE(by_value(st.upTime), 500u);

    char text[255];
    ASSERT_EQ(DMGetBrellocLocation("PR000003", text, sizeof text), 0);
    EXPECT_STREQ(text, "Hall 2");
    ASSERT_EQ(DMSetBrellocContact("PR000003", "Ann"), 0);
    ASSERT_EQ(DMSetPassword("PR000003", "peer"), 0);
    // The password was set in lower case and must also match in upper case.
    EXPECT_EQ(DMValidatePassword("PR000003", "PEER"), 0);

    // The first generation is identified over the plain exchange.
    ASSERT_EQ(DMGetBrellocStatus("QB000001", &st), 0);
    EXPECT_EQ(by_value(st.modelType), static_cast<uint32_t>(DM_MODEL_SENDRA));
    EXPECT_EQ(DMGetBrellocCaps("QB000001", DMCAP_RBL_MODES), 7);

    kestrad::manager().registry().clear();
    SarvidResetForTests();
  }
  std::filesystem::remove_all(dir);
}

TEST(Peer, ServiceRecordsAndStatusRowsAgainstBrellocSimOverUdp) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("kestrad-svc-peer-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string config = (dir / "sim.json").string();
  std::ofstream(config) << R"({"devices": [
    {"name": "PR000005", "family": "dunmar", "model": 8, "addresses": ["127.0.0.4"],
     "services": {"zones": ["North", "South", "East", "West", "Up"],
                  "device_ids": {"2": "MFG:Acme;MDL:Peer;"}}}]})";

  use_loopback_ports();

  SimProcess sim;
  std::string error;
  ASSERT_TRUE(sim.start(BRELLOC_SIM_PATH, config, &error)) << error;
  {
    platform::ScopedFakeClock clock;
    clock->set_grace_ms(50);
    SarvidResetForTests();
    kestrad::manager().registry().clear();
    ASSERT_EQ(DMDiscoverBrellocs(0, 0), 0);

    DMTcpipConfig ip{};
    ip.size = sizeof ip;
    const uint8_t address[4] = {10, 9, 8, 7};
    // The address is written as settings and read back through the status call, which shows that
    // the simulator derives its status from the record it was sent. The last byte, 7, also
    // confirms the byte order.
    std::memcpy(ip.address, address, 4);
    ASSERT_EQ(DMConfigTcpip("PR000005", 0, &ip), 0);
    DMTcpipStatus st{};
    st.size = sizeof st;
    ASSERT_EQ(DMGetTcpipStatus("PR000005", 0, &st), 0);
    EXPECT_EQ(by_value(st.address[3]), 7);

    std::vector<uint8_t> zones(1024, 0);
    uint32_t size = static_cast<uint32_t>(zones.size());
    // This call takes a plain buffer: the caller puts its size in the first four bytes and the
    // zone count comes back in the next four. memcpy avoids reading the byte array through a
    // uint32_t pointer.
    std::memcpy(zones.data(), &size, 4);
    ASSERT_EQ(DMGetApplePSStatus("PR000005", 1, zones.data()), 0);
    uint32_t count;
    std::memcpy(&count, zones.data() + 4, 4);
    EXPECT_EQ(count, 5u);

    DMDeviceIds ids{};
    ids.size = sizeof ids;
    ASSERT_EQ(DMGet1284DeviceIds("PR000005", &ids), 0);
    // The key "2" in the configuration is a port type, and type 2 is listed first, so its text
    // lands in entry 0. The next port has no id and must read as absent.
    EXPECT_EQ(by_value(ids.entry[0].present), 1u);
    EXPECT_STREQ(ids.entry[0].text, "MFG:Acme;MDL:Peer;");
    EXPECT_EQ(by_value(ids.entry[1].present), 0u);

    kestrad::manager().registry().clear();
    SarvidResetForTests();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
