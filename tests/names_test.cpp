// Device names of every length a print server may have, end to end: the
// device management library over the transport library, against brelloc-sim
// as its own process, over the NetBIOS and the IPX carriages on loopback.
//
// The discovery list carries at most 9 characters of a name. Whatever it
// hands out, and the full name too, must reach the device, through status
// reads, record reads and writes, and the rename that a new hardware
// address brings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kestrad.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "sarvid.h"
#include "sim_process.h"

namespace reg = platform::registry;

namespace {

// The name lengths tried: up to the list's field, at it, and beyond it up
// to the longest name a device name field holds.
const size_t kLengths[] = {8, 9, 12, 15, 19};
constexpr size_t kCount = sizeof kLengths / sizeof kLengths[0];

struct Named {
  std::string full;
  std::string mac;      // the new hardware address
  std::string renamed;  // the name it gives
};

// Over NetBIOS a print server is reached by its name's first 8 characters:
// these differ, so every device has a NetBIOS name of its own. The two
// carriages use names of their own, as one process may run both.
Named named(size_t length, bool ipx) {
  char head[16];
  std::snprintf(head, sizeof head, "%sLEN%02zu", ipx ? "PX" : "PR", length);
  Named n;
  n.full = head;
  for (char c = 'A'; n.full.size() < length; ++c) n.full += c;
  char mac[16];
  std::snprintf(mac, sizeof mac, "0080920%d00%02zu", ipx ? 1 : 0, length);
  n.mac = mac;
  n.renamed = "PR" + n.mac.substr(6);
  return n;
}

std::string listed(const std::string& full) { return full.substr(0, 9); }
std::string location_of(const Named& n) { return "Room " + std::to_string(n.full.size()); }

class LongNames : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    for (size_t length : kLengths) names_.push_back(named(length, GetParam()));
    dir_ = std::filesystem::temp_directory_path() / ("brelloc-names-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    const std::string config = (dir_ / "sim.json").string();
    {
      std::ofstream f(config);
      f << "{\"devices\": [";
      for (size_t i = 0; i < kCount; ++i) {
        f << (i ? "," : "") << "{\"name\": \"" << names_[i].full
          << "\", \"family\": \"dunmar\", \"model\": 8, \"addresses\": [\"127.0.0." << 121 + i
          << "\"], \"reset_silence_ms\": 200, \"records\": [{\"type\": \"0x0084\", \"text\": \""
          << location_of(names_[i]) << "\"}]}";
      }
      f << "]}";
    }
    brelloc_test::use_loopback_ports();
    std::string error;
    ASSERT_TRUE(sim_.start(BRELLOC_SIM_PATH, config, &error)) << error;

    // One carriage at a time, as the manager's protocol settings choose it;
    // the NetWare layer bound to no client (nothing to start).
    const bool ipx = GetParam();
    reg::use_memory_hives(true);
    reg::write_dword(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral\\Brelloc Manager\\KESLO", "Client Access", 2);
    const char* key = "SOFTWARE\\Vextral\\Brelloc Manager\\SARVID\\Protocols";
    const std::map<std::string, uint32_t> values{{"EnableIpx", ipx ? 1u : 0u}, {"EnableNbf", ipx ? 0u : 1u},
                                                 {"EnableNbt", ipx ? 0u : 1u}, {"EnableSnmpDiscovery", 0},
                                                 {"BroadcastDiscTimeout", 1500}};
    for (auto& [name, value] : values) reg::write_dword(reg::HKEY_LOCAL_MACHINE, key, name, value);
    // Waits advance the fake clock once the receive threads had their chance.
    clock_ = std::make_unique<platform::ScopedFakeClock>();
    (*clock_)->set_grace_ms(50);
    SarvidResetForTests();
  }
  void TearDown() override {
    SarvidResetForTests();
    clock_.reset();
    std::filesystem::remove_all(dir_);
  }

  // The print server restarts after its new address is written: asked
  // until it answers again (it is silent for 200 ms of its own time).
  static bool answers_again(const char* name) {
    for (int i = 0; i < 40; ++i)
      if (DMIsBrellocAlive(name) == 0) return true;
    return false;
  }

  std::vector<Named> names_;
  std::filesystem::path dir_;
  brelloc_test::SimProcess sim_;
  std::unique_ptr<platform::ScopedFakeClock> clock_;
};

TEST_P(LongNames, EveryListedNameAndEveryFullNameReachesItsDevice) {
  ASSERT_EQ(DMDiscoverBrellocs(0, 0), 0);
  // (One process may have run the other carriage's devices before.)
  const int known = DMGetNumBrellocs();
  ASSERT_GE(known, static_cast<int>(kCount));

  // Both lists hand out the first 9 characters of each name.
  std::vector<QBCBrellocListEntry> found(kCount);
  EXPECT_EQ(QBCDiscoverBrellocs(0, 0), static_cast<int>(kCount));
  QBCGetBrellocList(found.data(), static_cast<uint16_t>(kCount));
  std::set<std::string> transport_names;
  for (auto& e : found) transport_names.insert(std::string(e.szName, strnlen(e.szName, sizeof e.szName)));
  std::vector<DMBrellocListEntry> entries(known);
  ASSERT_EQ(DMGetBrellocList(entries.data(), known), 0);
  std::set<std::string> names;
  for (auto& e : entries) names.insert(e.szName);
  for (const Named& n : names_) {
    EXPECT_EQ(transport_names.count(listed(n.full)), 1u) << n.full;
    EXPECT_EQ(names.count(listed(n.full)), 1u) << n.full;
  }

  for (const Named& n : names_) {
    for (const std::string& name : {listed(n.full), n.full}) {
      SCOPED_TRACE(name);
      DMBrellocStatus st{};
      st.size = sizeof st;
      EXPECT_EQ(DMGetBrellocStatus(name.c_str(), &st), 0);
      EXPECT_EQ(st.modelType, static_cast<uint32_t>(DM_MODEL_DUNMAR_3PORT));
      char text[64] = {};
      EXPECT_EQ(DMGetBrellocLocation(name.c_str(), text, sizeof text), 0);
      EXPECT_EQ(std::string(text), location_of(n));
    }
    // A write by one name is read back by the other.
    const std::string alias = "Desk of " + n.full;
    EXPECT_EQ(DMSetBrellocAlias(n.full.c_str(), alias.c_str()), 0);
    char text[100] = {};
    EXPECT_EQ(DMGetBrellocAlias(listed(n.full).c_str(), text, sizeof text), 0);
    EXPECT_EQ(std::string(text), alias);
  }

  // A new hardware address renames the device everywhere; it is reached
  // under its new name only.
  for (const Named& n : names_) {
    SCOPED_TRACE(n.full);
    char name[20] = {};
    std::strncpy(name, n.full.c_str(), sizeof name - 1);
    ASSERT_EQ(DMSetMACAddress(name, n.mac.c_str(), 1), 0);
    EXPECT_EQ(std::string(name), n.renamed);
    const char* renamed = n.renamed.c_str();
    ASSERT_TRUE(answers_again(renamed));
    char text[64] = {};
    EXPECT_EQ(DMGetBrellocLocation(renamed, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), location_of(n));
    char mac[13] = {};
    EXPECT_EQ(DMGetMACAddress(renamed, mac), 0);
    EXPECT_EQ(std::string(mac), n.mac);
    EXPECT_EQ(DMIsBrellocAlive(listed(n.full).c_str()), DM_ERR_UNKNOWN_BRELLOC);
    EXPECT_EQ(DMIsBrellocAlive(n.full.c_str()), DM_ERR_UNKNOWN_BRELLOC);
  }
}

INSTANTIATE_TEST_SUITE_P(Carriages, LongNames, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Ipx" : "Nbt"; });

}  // namespace
