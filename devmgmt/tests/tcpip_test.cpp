// TCP/IP address settings, TCP/IP status, WINS and the first generation's
// LPD addresses.
#include "svc_fixture.h"

namespace kestrad_test {
namespace {

// Builds a DMTcpipConfig whose size field is already set by sized(). Addresses are given as bytes
// in written order, and methods 0 stands for a fixed address.
DMTcpipConfig ip(uint32_t methods, std::array<uint8_t, 4> a, std::array<uint8_t, 4> m,
                 std::array<uint8_t, 4> g, uint32_t arp = 0) {
  auto c = sized<DMTcpipConfig>();
  c.methods = methods;
  std::memcpy(c.address, a.data(), 4);
  std::memcpy(c.mask, m.data(), 4);
  std::memcpy(c.gateway, g.data(), 4);
  c.arpTimeout = arp;
  return c;
}

// With no 0x1900 record stored, each family falls back to its own defaults. The first generation
// reads methods 0 from the configuration but 4 as configured in the status, so the two calls need
// separate expected values.
TEST_F(ServiceTest, IpSettingsWithoutRecordsPerFamily) {
  struct Case {
    const char* name;
    uint32_t methods;
    uint32_t arp;
    uint32_t status_methods;
  };
  // The Miravo firmware 4.41 offers DHCP, as every Dunmar-family firmware.
  const Case cases[] = {{kSendra, 0, 24, 4}, {kMiravo, 7, 0, 7}, {kDunmar1, 7, 0, 7},
                        {kOstrana, 7, 0, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DMTcpipConfig cfg;
    // The fill makes the zeros expected below meaningful: a field the call left alone would read
    // 0x5A5A5A5A. The size goes in afterwards, because the fill covers it too.
    std::memset(&cfg, 0x5A, sizeof cfg);
    cfg.size = 24;
    ASSERT_EQ(DMGetTcpipConfig(c.name, 0, &cfg), 0);
    EXPECT_EQ(by_value(cfg.methods), by_value(c.methods));
    EXPECT_EQ(by_value(cfg.arpTimeout), by_value(c.arp));
    auto st = sized<DMTcpipMethodStatus>();
    ASSERT_EQ(DMGetTcpipStatus(c.name, 2, &st), 0);
    EXPECT_EQ(by_value(st.configured), by_value(c.status_methods));
  }
  // Without DHCP in its firmware a Miravo reads methods 3.
  add(device("PR000099", "miravo", 4, 2, "V04.39a"));
  // This device joins after SetUp ran its discovery, so discovery runs again before the name is
  // used. The expected 3 is the 7 of firmware 4.41 without the DHCP bit, 4.
  discover();
  auto cfg = sized<DMTcpipConfig>();
  ASSERT_EQ(DMGetTcpipConfig("PR000099", 0, &cfg), 0);
  EXPECT_EQ(by_value(cfg.methods), 3u);
}

// Defaults stand in for an absent record only. A refused read returns 2 and an unreachable device
// 16, so a caller cannot mistake either for real settings.
TEST_F(ServiceTest, OnlyAMissingMethodWordTakesTheDefault) {
  for (const char* n : {kSendra, kDunmar3}) {
    SCOPED_TRACE(n);
    store(n).refuse(0x50, 0x1900, 0x1234, sim::RecordStore::kRead);
    auto cfg = sized<DMTcpipConfig>();
    EXPECT_EQ(DMGetTcpipConfig(n, 0, &cfg), 2);
    // The refusal is lifted before the device goes down, so that the 16 below can come only from
    // the lost exchange.
    store(n).clear_refusals();
    net.set_down(n, true);
    auto fresh = sized<DMTcpipConfig>();
    EXPECT_EQ(DMGetTcpipConfig(n, 0, &fresh), 16);
    net.set_down(n, false);
  }
}

// A refused read or a lost exchange is reported on every call, never kept as
// if the record were absent; once it answers, the missing record gives the
// defaults again.
TEST_F(ServiceTest, AFailedMethodReadIsNotKept) {
  for (const char* n : {kSendra, kDunmar3}) {
    SCOPED_TRACE(n);
    store(n).refuse(0x50, 0x1900, 0x1234, sim::RecordStore::kRead);
    // The second call is the real check: had the first failure been remembered as an absent
    // record, it would return 0 with defaults.
    for (int call = 0; call < 2; ++call) {
      SCOPED_TRACE(call);
      auto cfg = sized<DMTcpipConfig>();
      EXPECT_EQ(DMGetTcpipConfig(n, 0, &cfg), 2);
      auto st = sized<DMTcpipMethodStatus>();
      EXPECT_EQ(DMGetTcpipStatus(n, 2, &st), 2);
    }
    store(n).clear_refusals();
    net.set_down(n, true);
    for (int call = 0; call < 2; ++call) {
      auto cfg = sized<DMTcpipConfig>();
      EXPECT_EQ(DMGetTcpipConfig(n, 0, &cfg), 16);
    }
    net.set_down(n, false);
    // Nothing was ever stored under 0x1900, so success here means the defaults are back after both
    // kinds of failure.
    auto cfg = sized<DMTcpipConfig>();
    EXPECT_EQ(DMGetTcpipConfig(n, 0, &cfg), 0);
  }
}

TEST_F(ServiceTest, IpWritesAndTheirRecords) {
  // Miravo and Dunmar: a fixed address replaces the word by 0x220; methods
  // keep the word's other bits.
  store(kMiravo).put(0x50, 0x1900, hex("5c000000"));  // 0x40 | DHCP, BOOTP, RARP
  DMTcpipConfig fixed = ip(0, {10, 0, 0, 5}, {255, 255, 255, 0}, {10, 0, 0, 1});
  ASSERT_EQ(DMConfigTcpip(kMiravo, 0, &fixed), 0);
  // The word is stored low byte first, so 20020000 is 0x220. The earlier 0x40 bit is gone: a fixed
  // address overwrites the whole word instead of merging into it.
  EXPECT_EQ(hexs(record(kMiravo, 0x1900)), "20020000");
  // Address, mask and gateway each have a record of their own, with the bytes in written order,
  // unlike the method word.
  EXPECT_EQ(hexs(record(kMiravo, 0x0e01)), "0a000005");
  EXPECT_EQ(hexs(record(kMiravo, 0x0e02)), "ffffff00");
  EXPECT_EQ(hexs(record(kMiravo, 0x0e05)), "0a000001");
  auto back = sized<DMTcpipConfig>();
  ASSERT_EQ(DMGetTcpipConfig(kMiravo, 0, &back), 0);
  EXPECT_EQ(by_value(back.methods), 0u);
  EXPECT_EQ(by_value(back.address[3]), 5);
  EXPECT_EQ(by_value(back.gateway[3]), 1);

  store(kDunmar3).put(0x50, 0x1900, hex("43010000"));  // 0x100 | 0x40 | 0x02 | 0x01
  DMTcpipConfig dhcp = ip(DM_IP_DHCP | DM_IP_RARP, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0});
  ASSERT_EQ(DMConfigTcpip(kDunmar3, 0, &dhcp), 0);
  // The old word 0x143 gains 0x14 for the two methods and becomes 0x157. Bits 0x100, 0x40, 0x02
  // and 0x01 survive, which a plain overwrite would lose.
  EXPECT_EQ(hexs(record(kDunmar3, 0x1900)), "57010000");
  ASSERT_EQ(DMGetTcpipConfig(kDunmar3, 0, &back), 0);
  EXPECT_EQ(by_value(back.methods), 5u);
  auto st = sized<DMTcpipMethodStatus>();
  ASSERT_EQ(DMGetTcpipStatus(kDunmar3, 2, &st), 0);
  EXPECT_EQ(by_value(st.configured), 5u);
  // Two methods are configured, yet inUse reports a single one.
  EXPECT_EQ(by_value(st.inUse), 0x20000000u);  // the later bit wins

  // First generation: a fixed address also takes it off DHCP.
  store(kSendra).put(0x50, 0x1900, hex("04000000"));
  // The ARP timeout is deliberately wider than 16 bits. Its record holds two bytes, so 0x10030 is
  // stored as 3000, low byte first, and reads back as 0x30.
  DMTcpipConfig first = ip(0, {192, 168, 1, 9}, {255, 255, 0, 0}, {192, 168, 1, 1}, 0x10030);
  ASSERT_EQ(DMConfigTcpip(kSendra, 0, &first), 0);
  // The earlier 0x04 is cleared and 0x20 set; leaving 0x04 in place would keep the device on DHCP.
  EXPECT_EQ(hexs(record(kSendra, 0x1900)), "20000000");
  EXPECT_EQ(hexs(record(kSendra, 0x0e04)), "3000");
  ASSERT_EQ(DMGetTcpipConfig(kSendra, 0, &back), 0);
  EXPECT_EQ(by_value(back.methods), 0u);
  EXPECT_EQ(by_value(back.arpTimeout), 0x30u);
  ASSERT_EQ(DMGetTcpipStatus(kSendra, 2, &st), 0);
  EXPECT_EQ(by_value(st.inUse), 0x10000000u);
  DMTcpipConfig auto_ = ip(DM_IP_DHCP, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 24);
  ASSERT_EQ(DMConfigTcpip(kSendra, 0, &auto_), 0);
  // Going back to DHCP drops 0x20 again, so the two bits do not pile up over successive writes.
  EXPECT_EQ(hexs(record(kSendra, 0x1900)), "04000000");
  ASSERT_EQ(DMGetTcpipConfig(kSendra, 0, &back), 0);
  EXPECT_EQ(by_value(back.methods), 4u);
}

TEST_F(ServiceTest, IpRemoveDeletesTheFourRecords) {
  DMTcpipConfig fixed = ip(0, {10, 0, 0, 5}, {255, 0, 0, 0}, {10, 0, 0, 1});
  ASSERT_EQ(DMConfigTcpip(kPeskel, 0, &fixed), 0);
  ASSERT_EQ(DMRemoveTcpipConfig(kPeskel), 0);
  for (uint16_t t : {0x1900, 0x0e01, 0x0e02, 0x0e05}) EXPECT_EQ(record(kPeskel, t), nullptr) << t;
  // Removing again when the records are already gone still succeeds, so callers need not check
  // first.
  EXPECT_EQ(DMRemoveTcpipConfig(kPeskel), 0);
}

// The index selects which structure is filled: 0 the address status, 1 the per-port status, 2 the
// configured and active methods.
TEST_F(ServiceTest, TcpipStatusByIndex) {
  DMTcpipConfig fixed = ip(0, {10, 1, 2, 3}, {255, 255, 0, 0}, {10, 1, 0, 1});
  for (const char* n : {kSendra, kMiravo, kDunmar3}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(DMConfigTcpip(n, 0, &fixed), 0);
    DMTcpipStatus st;
    // The 0x77 fill shows which fields are written. The error field is set on the Dunmar family
    // only and keeps 0x77777777 elsewhere, while the zero bytes are cleared on all three devices.
    std::memset(&st, 0x77, sizeof st);
    st.size = sizeof st;
    ASSERT_EQ(DMGetTcpipStatus(n, 0, &st), 0);
    EXPECT_EQ(by_value(st.state), 0);
    EXPECT_EQ(by_value(st.address[3]), 3);
    EXPECT_EQ(by_value(st.mask[1]), 255);
    EXPECT_EQ(by_value(st.gateway[3]), 1);
    EXPECT_EQ(by_value(st.error), dunmar(n) ? 12289u : 0x77777777u);
    for (uint8_t b : st.zero) EXPECT_EQ(b, 0);

    auto ports = sized<DMTcpipPortStatus>();
    ASSERT_EQ(DMGetTcpipStatus(n, 1, &ports), 0);
    EXPECT_EQ(by_value(ports.count), 3u);
    EXPECT_EQ(by_value(ports.entry[0].portType), 2u);
    EXPECT_EQ(by_value(ports.entry[2].portType), 1u);
    EXPECT_EQ(by_value(ports.entry[0].portState), 5u);
    EXPECT_EQ(by_value(ports.entry[0].printerState), 1u);
  }
  auto st16 = sized<DMTcpipMethodStatus>();
  // The size belongs to the structure of index 2, so index 0 refuses it with 5. Index 3 does not
  // exist and gives 1.
  EXPECT_EQ(DMGetTcpipStatus(kDunmar1, 0, &st16), 5);
  EXPECT_EQ(DMGetTcpipStatus(kDunmar1, 3, &st16), 1);
}

TEST_F(ServiceTest, PerPortLpdStatusAsksNoMoreThanThePorts) {
  // A one-port model: one request at most, and a port it lacks is not listed.
  std::vector<uint8_t> reply(20, 0);
  put16(reply, 0, 7);
  reply[3] = 1;
  put16(reply, 4, 17);  // parallel port 2: not on this model
  svc(kPeskel).set_status(40, 2034, sim::ServiceSim::kAnyInstance, reply);
  // Earlier status requests are dropped from the log, so the count below covers this one call.
  svc(kPeskel).status_log.clear();
  auto ports = sized<DMTcpipPortStatus>();
  ASSERT_EQ(DMGetTcpipStatus(kPeskel, 1, &ports), 0);
  EXPECT_EQ(by_value(ports.count), 0u);
  EXPECT_EQ(svc(kPeskel).status_log.size(), 1u);
}

TEST_F(ServiceTest, WinsSettings) {
  auto w = sized<DMWinsConfig>();
  EXPECT_EQ(DMGetWINSConfig(kDunmar3, &w), 13);
  w.mode = 3;
  // A refused mode returns 6 before anything is written, as the missing record shows.
  EXPECT_EQ(DMSetWINSConfig(kDunmar3, &w), 6);
  EXPECT_EQ(record(kDunmar3, 0x2201), nullptr);
  w.mode = 2;
  ASSERT_EQ(DMSetWINSConfig(kDunmar3, &w), 0);
  EXPECT_EQ(hexs(record(kDunmar3, 0x2201)), "0100000000000000000000000000");
  w.mode = 4;
  w.count = 2;
  std::memcpy(w.server1, "\x0a\x00\x00\x02", 4);
  std::memcpy(w.server2, "\x0a\x00\x00\x03", 4);
  ASSERT_EQ(DMSetWINSConfig(kDunmar3, &w), 0);
  // The 14 bytes end with the server count, 02, and two four-byte addresses. Mode 4 sets the
  // second byte to 01, where mode 2 left it zero.
  EXPECT_EQ(hexs(record(kDunmar3, 0x2201)), "0101000000020a0000020a000003");
  w.count = 3;
  // There is room for two servers, so a count of 3 is refused with 20. The stored record stays as
  // it was: the read below still finds 2.
  EXPECT_EQ(DMSetWINSConfig(kDunmar3, &w), 20);
  DMWinsConfig back;
  std::memset(&back, 0x66, sizeof back);
  back.size = 4096;  // only the 28 bytes of the record are touched
  ASSERT_EQ(DMGetWINSConfig(kDunmar3, &back), 0);
  EXPECT_EQ(by_value(back.size), 28u);
  EXPECT_EQ(by_value(back.mode), 4u);
  EXPECT_EQ(by_value(back.count), 2u);
  EXPECT_EQ(by_value(back.server2[3]), 3);
  ASSERT_EQ(DMRemoveWINSConfig(kDunmar3), 0);
  EXPECT_EQ(DMGetWINSConfig(kDunmar3, &back), 13);
  back.size = 27;
  // The record is already removed, yet the result is 5 and not 13: the size is checked before the
  // record is looked up.
  EXPECT_EQ(DMGetWINSConfig(kDunmar3, &back), 5);
  for (const char* n : {kSendra, kMiravo}) {
    EXPECT_EQ(DMGetWINSConfig(n, &w), 1);
    // The structure still holds the invalid count of 3, so getting 1 instead of 20 shows that the
    // family is checked first.
    EXPECT_EQ(DMSetWINSConfig(n, &w), 1);
    EXPECT_EQ(DMRemoveWINSConfig(n), 1);
  }
}

TEST_F(ServiceTest, WinsStatusFollowsTheChainAndKeepsSixteen) {
  auto w = sized<DMWinsConfig>();
  w.mode = 4;
  ASSERT_EQ(DMSetWINSConfig(kDunmar3, &w), 0);
  // Forty servers exceed the sixteen the structure can report. The last address byte equals the
  // position, so server[15] ending in 15 proves that the first sixteen were kept in order.
  for (uint8_t i = 0; i < 40; ++i) svc(kDunmar3).wins_servers.push_back({10, 0, 1, i});
  DMWinsStatus st{};
  ASSERT_EQ(DMGetWINSStatus(kDunmar3, 0, &st), 0);
  EXPECT_EQ(by_value(st.mode), 4u);
  EXPECT_EQ(by_value(st.count), 16u);
  EXPECT_EQ(st.server[15][3], 15);
  // Fewer servers: every reply until the last.
  svc(kDunmar3).wins_servers.resize(5);
  ASSERT_EQ(DMGetWINSStatus(kDunmar3, 0, &st), 0);
  EXPECT_EQ(by_value(st.count), 5u);
  EXPECT_EQ(st.server[4][3], 4);
  // A device that always says more follows: the rounds are bounded.
  std::vector<uint8_t> endless(454, 0);
  endless[2] = 1;
  endless[3] = 0;
  svc(kDunmar3).set_status(47, 4098, sim::ServiceSim::kAnyInstance, endless);
  ASSERT_EQ(DMGetWINSStatus(kDunmar3, 0, &st), 0);
  EXPECT_EQ(by_value(st.count), 0u);
  EXPECT_EQ(DMGetWINSStatus(kDunmar3, 1, &st), 1);
  EXPECT_EQ(DMGetWINSStatus(kMiravo, 0, &st), 1);
}

TEST_F(ServiceTest, SendraLpdAddresses) {
  auto c = sized<DMSendraLpdConfig>();
  EXPECT_EQ(DMGetSendraLPDConfig(kSendra, &c), 13);
  c.enable = 1;
  std::memcpy(c.parallel1, "\x01\x02\x03\x04", 4);
  std::memcpy(c.parallel2, "\x05\x06\x07\x08", 4);
  std::memcpy(c.serial, "\x09\x0a\x0b\x0c", 4);
  ASSERT_EQ(DMConfigSendraLPD(kSendra, &c), 0);
  // Three six-byte entries, each a port word stored low byte first and then its address: 0x10 for
  // parallel 1, 0x11 for parallel 2 and 0 for the serial port.
  EXPECT_EQ(hexs(record(kSendra, 0x0e03)), "1000010203041100050607080000090a0b0c");
  auto back = sized<DMSendraLpdConfig>();
  ASSERT_EQ(DMGetSendraLPDConfig(kSendra, &back), 0);
  EXPECT_EQ(by_value(back.enable), 1u);
  EXPECT_EQ(by_value(back.serial[3]), 12);
  c.enable = 0;
  // Disabling deletes the record, even though the structure still carries all three addresses.
  ASSERT_EQ(DMConfigSendraLPD(kSendra, &c), 0);
  EXPECT_EQ(record(kSendra, 0x0e03), nullptr);
  // The second entry's port word is 0x22 where 0x11 belongs, so the read reports 17 instead of
  // returning addresses for the wrong port.
  store(kColvy).put(0x50, 0x0e03, hex("1000010203042200050607080000090a0b0c"));
  EXPECT_EQ(DMGetSendraLPDConfig(kColvy, &back), 17);
  EXPECT_EQ(DMConfigSendraLPD(kMiravo, &c), 1);
  EXPECT_EQ(DMGetSendraLPDConfig(kDunmar1, &c), 1);
}

}  // namespace
}  // namespace kestrad_test
