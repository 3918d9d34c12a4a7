// SNMP discovery and the router query against net-snmp's snmpd on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "netware_client.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "sarvid.h"
#include "settings.h"
#include "snmp_agent.h"
#include "snmp_discovery.h"
#include "snmpd_peer.h"

namespace net = platform::net;
namespace reg = platform::registry;
namespace fs = std::filesystem;

namespace {

const char* kConfig =
    "rocommunity public 127.0.0.1\n"
    "sysName PRINTSERVER1\n"
    "sysObjectID .1.3.6.1.4.1.32473.2.4.11.2\n";


class SarvidSnmpd : public testing::Test {
 protected:
  // A skip or failed assertion here returns early and the test body doesn't run, but TearDown
  // still does, possibly with root empty.
  void SetUp() override {
    if (!brelloc_test::SnmpdPeer::available()) GTEST_SKIP() << "snmpd is not installed";
    snmpd = std::make_unique<brelloc_test::SnmpdPeer>(kConfig);
    ASSERT_TRUE(snmpd->running()) << "snmpd did not start";
    port = std::make_unique<brelloc_test::ScopedSnmpPort>(snmpd->port());
    // The process id keeps test processes running at the same time out of each other's
    // directories.
    root = fs::temp_directory_path() / ("sarvid-snmpd-" + std::to_string(::getpid()));
    fs::create_directories(root);
    platform::paths::set_root(root);
    // Memory hives must be on before the delete, so that it clears keys there and not in the
    // regular backing store.
    reg::use_memory_hives(true);
    reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral");
  }
  void TearDown() override {
    platform::paths::set_root({});
    reg::use_memory_hives(false);
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing out of
    // TearDown.
    fs::remove_all(root, ec);
  }
  // Members are destroyed in reverse order, so port goes before the snmpd it was built from.
  std::unique_ptr<brelloc_test::SnmpdPeer> snmpd;
  std::unique_ptr<brelloc_test::ScopedSnmpPort> port;
  platform::ScopedFakeClock clock;
  fs::path root;
};

}  // namespace

TEST_F(SarvidSnmpd, RangeSweepDiscoversThePrintServer) {
  // The manager's range: 127.0.0.1 alone, read community "public".
  uint8_t entry[40] = {127, 0, 0, 1, 127, 0, 0, 1, 'p', 'u', 'b', 'l', 'i', 'c'};
  reg::HKEY key = nullptr;
  ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, sarvid::kSnmpRangesKey, &key), 0);
  // Bytes 0-3 hold the first address, 4-7 the last, and the community starts at 8; the zero fill
  // ends "public" at byte 14.
  ASSERT_EQ(reg::RegSetValueEx(key, "Range0", reg::REG_BINARY, entry, sizeof entry), 0);
  reg::RegCloseKey(key);

  net::MemoryLink hub;
  hub.add_local_interface(net::MemoryLink::make_interface("lo", 0x7F000001, 0xFFFFFF00));
  net::ScopedLink scoped(hub);
  // Names other than these two yield the caller's fallback and false. IPX is off, so the single
  // hit has to come from SNMP.
  sarvid::set_dword_source([](const char* name, uint32_t fallback, uint32_t* value) {
    const std::map<std::string, uint32_t> values = {{"EnableSnmpDiscovery", 1}, {"EnableIpx", 0}};
    auto it = values.find(name);
    *value = it == values.end() ? fallback : it->second;
    return it != values.end();
  });
  SarvidResetForTests();

  EXPECT_EQ(QBCDiscoverBrellocs(0, 0), 1);
  QBCBrellocListEntry list[4] = {};
  QBCGetBrellocList(list, 4);
  // PRINTSERVER1 comes back cut to eight characters; strnlen bounds the read should the terminator
  // be absent.
  EXPECT_EQ(std::string(list[0].szName, strnlen(list[0].szName, 9)), "PRINTSER");
  EXPECT_EQ(list[0].nType, BRELLOC_TYPE_DUNMAR_ONE_PORT);

  // EXPECT failures don't return, so this cleanup is still reached after a mismatch above.
  SarvidResetForTests();
  sarvid::set_dword_source({});
}

TEST_F(SarvidSnmpd, RouterQueryListsTheAgentsAddresses) {
  tagRouterInterface out[16] = {};
  CRouterSnmpQuery q;
  const unsigned n = q.GetRouterInterfaces("127.0.0.1", "public", out, 16);
  ASSERT_GE(n, 1u);
  bool loopback = false;
  for (unsigned i = 0; i < n; ++i)
    loopback |= ntohl(out[i].address) == 0x7F000001 && ntohl(out[i].netmask) == 0xFF000000;
  EXPECT_TRUE(loopback);
  // The array has one slot more than the capacity passed, so a write past the limit would show up
  // in one[1].
  tagRouterInterface one[2] = {};
  EXPECT_EQ(q.GetRouterInterfaces("127.0.0.1", "public", one, 1), 1u);
  EXPECT_EQ(one[1].address, 0u);
  // A community the agent does not know gets no answer.
  EXPECT_EQ(q.GetRouterInterfaces("127.0.0.1", "wrong", out, 16), 0u);
}
