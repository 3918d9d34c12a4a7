// IPX, SPX, frame type, LIP, NCP burst, the IPX status and protocol tasks.
#include "svc_fixture.h"

namespace kestrad_test {
namespace {

// Checks how the IPX-related settings travel between the DM structures and the raw records kept on
// a print server. A typical test writes through a DMConfig call, compares the stored record as hex
// and reads the value back through the matching DMGet call, which exposes byte order, truncation
// and translated codes. Devices of several families show who lacks a service, and an added
// token-ring Miravo shows that frame codes depend on the network type.
constexpr const char* kTokenRing = "PR000098";  // a Miravo on token ring

class IpxTest : public ServiceTest {
 protected:
  // The base fixture has to be set up first; the token-ring device then joins its network and
  // needs a discovery before the DM calls can find it.
  void SetUp() override {
    ServiceTest::SetUp();
    add(device(kTokenRing, "miravo", 4, 4, "V04.41a"));
    discover();
  }
};

// The first generation answers without any exchange: -1 for the protocol settings, 1 for the
// tasks. The Miravo has the protocol settings but lacks NCP burst and the tasks, and gives the
// same two codes for them.
TEST_F(IpxTest, NoneOfItOnTheFirstGeneration) {
  auto ipx = sized<DMIpxProtocolConfig>();
  auto st = sized<DMIpxStatus>();
  DMNcpBurstConfig ncp{};
  uint32_t a = 0, b = 0;
  for (const char* n : {kSendra, kColvy}) {
    quiet();
    EXPECT_EQ(DMGetIPXProtocolConfig(n, 0, &ipx), -1);
    EXPECT_EQ(DMConfigIPXProtocol(n, 0, &ipx), -1);
    EXPECT_EQ(DMGetSPXProtocolConfig(n, &a, &b), -1);
    EXPECT_EQ(DMConfigSPXProtocol(n, 1, 1), -1);
    EXPECT_EQ(DMGetIPXFrameTypeConfig(n, &a), -1);
    EXPECT_EQ(DMConfigIPXFrameType(n, 1), -1);
    EXPECT_EQ(DMGetLIPConfig(n, &a, &b), -1);
    EXPECT_EQ(DMConfigLIP(n, 1, 1), -1);
    EXPECT_EQ(DMGetIPXStatus(n, 1, &st), -1);
    EXPECT_EQ(DMGetNCPBurstConfig(n, &ncp), -1);
    EXPECT_EQ(DMGetAllEnabledTasks(n, &a), 1);
    EXPECT_EQ(DMIsTaskEnabled(n, 1), 1);
    EXPECT_EQ(exchanges(n), 0u);
  }
  EXPECT_EQ(DMGetNCPBurstConfig(kMiravo, &ncp), -1);
  EXPECT_EQ(DMGetNcpBurstDefaults(kMiravo, &ncp), -1);
  EXPECT_EQ(DMEnableAllTasks(kMiravo), 1);
}

TEST_F(IpxTest, IpxSettingsDefaultsAndRecord) {
  DMIpxProtocolConfig c;
  // The 0x11 fill shows that the call really writes each setting, since a field left alone would
  // not read as its default. The size goes in afterwards because the fill overwrites it.
  std::memset(&c, 0x11, sizeof c);
  c.size = 36;
  ASSERT_EQ(DMGetIPXProtocolConfig(kMiravo, 0, &c), 0);
  EXPECT_EQ(by_value(c.sapOn), 1u);
  EXPECT_EQ(by_value(c.sapInterval), 1u);
  EXPECT_EQ(by_value(c.ncpRetries), 10u);
  EXPECT_EQ(by_value(c.ncpTimeout), 1u);
  EXPECT_EQ(by_value(c.ipxRetries), 3u);
  EXPECT_EQ(by_value(c.ipxTimeout), 5u);
  c.sapOn = 0;
  c.sapInterval = 6;
  c.ncpRetries = 0x105;  // only the low byte is stored
  c.ncpTimeout = 30;
  c.ipxRetries = 9;
  c.ipxTimeout = 20;
  ASSERT_EQ(DMConfigIPXProtocol(kDunmar1, 7, &c), 0);
  // One byte per setting, in the reverse order of the assignments above: 0x14 is ipxTimeout 20,
  // 0x09 ipxRetries, 0x1e ncpTimeout 30, 0x05 the low byte of 0x105, 0x06 sapInterval and 0x00
  // sapOn. The 7 passed as second argument is ignored.
  EXPECT_EQ(hexs(record(kDunmar1, 0x1201)), "14091e050600");
  auto back = sized<DMIpxProtocolConfig>();
  ASSERT_EQ(DMGetIPXProtocolConfig(kDunmar1, 0, &back), 0);
  EXPECT_EQ(by_value(back.ncpRetries), 5u);
  EXPECT_EQ(by_value(back.sapOn), 0u);
  c.size = 35;
  EXPECT_EQ(DMGetIPXProtocolConfig(kDunmar1, 0, &c), 5);
}

TEST_F(IpxTest, SpxAndLip) {
  uint32_t retries = 0, timeout = 0, on = 0, size = 0;
  ASSERT_EQ(DMGetSPXProtocolConfig(kMiravo, &retries, &timeout), 0);
  EXPECT_EQ(retries, 10u);
  EXPECT_EQ(timeout, 2u);
  ASSERT_EQ(DMConfigSPXProtocol(kMiravo, 7, 12), 0);
  // The record has the timeout before the retries, the reverse of the arguments: 12 is stored as
  // 0c, then 7 as 07.
  EXPECT_EQ(hexs(record(kMiravo, 0x060c)), "0c07");
  ASSERT_EQ(DMGetSPXProtocolConfig(kMiravo, &retries, &timeout), 0);
  EXPECT_EQ(retries, 7u);
  EXPECT_EQ(timeout, 12u);
  ASSERT_EQ(DMGetLIPConfig(kOstrana, &on, &size), 0);
  EXPECT_EQ(on, 1u);
  EXPECT_EQ(size, 1400u);
  ASSERT_EQ(DMConfigLIP(kOstrana, 5, 512), 0);
  // The size comes first, low byte first, so 512 reads 0002. The 5 passed as the switch is stored
  // as 1.
  EXPECT_EQ(hexs(record(kOstrana, 0x1202)), "000201000000");
  ASSERT_EQ(DMConfigLIP(kOstrana, 0, 1024), 0);
  ASSERT_EQ(DMGetLIPConfig(kOstrana, &on, &size), 0);
  EXPECT_EQ(on, 0u);
  EXPECT_EQ(size, 1024u);
}

TEST_F(IpxTest, FrameTypeCodesPerNetworkType) {
  struct Case {
    const char* name;
    uint32_t written;
    const char* record;
    uint32_t reads;
  };
  // The same number means different codes on the two networks: 4 is stored as 0x10 on Ethernet,
  // while on token ring it is 5 that becomes 0x10. A type that does not belong to the network is
  // accepted, but stored as 0x01 and read back as 0.
  const Case cases[] = {
      {kMiravo, 1, "0400", 1},     {kMiravo, 2, "0800", 2},     {kMiravo, 3, "0200", 3},
      {kMiravo, 4, "1000", 4},     {kMiravo, 6, "0100", 0},     {kDunmar3, 4, "1000", 4},
      {kTokenRing, 6, "0800", 6},  {kTokenRing, 5, "1000", 5},  {kTokenRing, 4, "0100", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.written));
    ASSERT_EQ(DMConfigIPXFrameType(c.name, c.written), 0);
    EXPECT_EQ(hexs(record(c.name, 0x0a02)), std::string(c.record) + "00000000000000000000");
    uint32_t frame = 99;
    ASSERT_EQ(DMGetIPXFrameTypeConfig(c.name, &frame), 0);
    EXPECT_EQ(frame, by_value(c.reads));
  }
  ASSERT_EQ(DMConfigIPXFrameType(kMiravo, 7), 0);
  // Auto-sense shares the code 0x01 with the types foreign to a network; the 1 in byte 6 is what
  // lets it read back as 7 instead of 0.
  EXPECT_EQ(hexs(record(kMiravo, 0x0a02)), "010000000000010000000000");
  uint32_t frame = 0;
  ASSERT_EQ(DMGetIPXFrameTypeConfig(kMiravo, &frame), 0);
  EXPECT_EQ(frame, 7u);
  ASSERT_EQ(DMGetIPXFrameTypeConfig(kPeskel, &frame), 0);
  EXPECT_EQ(frame, 7u);  // no record: auto-sense
}

TEST_F(IpxTest, FrameTypeOfAnUnansweringPrintServerIsACommunicationFailure) {
  // The network type of a Miravo comes from its full status record: when
  // that cannot be read the print server is reported as not answering, not
  // as one on an unknown network.
  ASSERT_EQ(DMConfigIPXFrameType(kMiravo, 2), 0);  // the record is now kept
  ASSERT_EQ(DMConfigIPXFrameType(kTokenRing, 6), 0);
  net.set_down(kMiravo, true);
  net.set_down(kTokenRing, true);
  clock->advance(100 * 1000);  // past the kept full status
  for (const char* n : {kMiravo, kTokenRing}) {
    SCOPED_TRACE(n);
    // 99 is no frame type, so finding it unchanged proves that a failed read leaves the output
    // alone.
    uint32_t frame = 99;
    EXPECT_EQ(DMGetIPXFrameTypeConfig(n, &frame), DM_ERR_COMM);
    EXPECT_EQ(frame, 99u);
    EXPECT_EQ(DMConfigIPXFrameType(n, 3), DM_ERR_COMM);
  }
  // Back on the network, the kept record reads as it was written.
  net.set_down(kMiravo, false);
  uint32_t frame = 0;
  ASSERT_EQ(DMGetIPXFrameTypeConfig(kMiravo, &frame), 0);
  EXPECT_EQ(frame, 2u);
}

// Both devices get the same status block, so the difference comes from the network alone: code 16,
// the 0x10 of the frame type record, reads as 5 on token ring and as 4 on Ethernet.
TEST_F(IpxTest, IpxStatusTranslatesTheFrameOfItsOwnNetwork) {
  std::vector<uint8_t> st(96, 0);
  put16(st, 10, 16);
  put16(st, 28, 0);
  put16(st, 30, 3);
  // Fills all 48 bytes of the name, 34 to 81. The length of 48 checked below holds only if the
  // export adds the terminator itself.
  std::fill(st.begin() + 34, st.begin() + 82, 'S');  // a name without terminator
  std::vector<uint8_t> addr = hex("00001234 008092010203");
  // Four bytes of network number and six of node address land at 82 to 91, so network[3] is 0x34
  // and node[5] is 3.
  std::copy(addr.begin(), addr.end(), st.begin() + 82);
  put16(st, 94, 77);
  svc(kTokenRing).set_status(24, 2, 0, st);
  svc(kMiravo).set_status(24, 2, 0, st);
  auto s = sized<DMIpxStatus>();
  ASSERT_EQ(DMGetIPXStatus(kTokenRing, 0, &s), 0);
  EXPECT_EQ(by_value(s.state), 0u);
  EXPECT_EQ(by_value(s.frameType), 5u);  // token-ring SNAP
  EXPECT_EQ(std::strlen(s.szServer), 48u);
  EXPECT_EQ(by_value(s.network[3]), 0x34);
  EXPECT_EQ(by_value(s.node[5]), 3);
  EXPECT_EQ(by_value(s.value), 77u);
  ASSERT_EQ(DMGetIPXStatus(kMiravo, 0, &s), 0);
  EXPECT_EQ(by_value(s.frameType), 4u);  // Ethernet SNAP
  EXPECT_EQ(DMGetIPXStatus(kMiravo, 1, &s), 2);
  s.size = 100;
  EXPECT_EQ(DMGetIPXStatus(kMiravo, 0, &s), 5);
}

TEST_F(IpxTest, NcpBurst) {
  DMNcpBurstConfig c{};
  ASSERT_EQ(DMGetNCPBurstConfig(kDunmar3, &c), 0);
  EXPECT_EQ(by_value(c.on), 1);
  EXPECT_EQ(by_value(c.readWindow), 4);
  EXPECT_EQ(by_value(c.gap), 1u);
  c.on = 0;
  c.readWindow = 9;
  c.reserved = 0;
  c.gap = 0x10BB8;  // 16 bits are stored
  ASSERT_EQ(DMConfigNCPBurst(kDunmar3, &c), 0);
  // Byte 1 holds the read window and the gap starts at byte 4, low byte first. 0x10BB8 is cut to
  // 0x0BB8, stored as b80b and read back as 3000.
  EXPECT_EQ(hexs(record(kDunmar3, 0x1203)), "00090000b80b00000000");
  DMNcpBurstConfig back{};
  ASSERT_EQ(DMGetNCPBurstConfig(kDunmar3, &back), 0);
  EXPECT_EQ(by_value(back.readWindow), 9);
  EXPECT_EQ(by_value(back.gap), 3000u);
  ASSERT_EQ(DMRemoveNCPBurstConfig(kDunmar3), 0);
  // Removal deletes the stored record instead of writing defaults into it.
  EXPECT_EQ(record(kDunmar3, 0x1203), nullptr);
  DMNcpBurstConfig d{};
  quiet();
  // The defaults are answered without any exchange with the device, so they do not depend on what
  // it has stored.
  ASSERT_EQ(DMGetNcpBurstDefaults(kDunmar3, &d), 0);
  EXPECT_EQ(by_value(d.readWindow), 4);
  EXPECT_EQ(exchanges(kDunmar3), 0u);
}

// Disabling is not cumulative: each DMDisableTasks call starts from all tasks running and stops
// just those in its mask. Disabling 1 and then 2 leaves 15 - 2 = 13, and 4 | 8 leaves 15 - 12 = 3.
TEST_F(IpxTest, ProtocolTasks) {
  // Never stored: every task runs, and both reads agree.
  uint32_t tasks = 0;
  ASSERT_EQ(DMGetAllEnabledTasks(kDunmar1, &tasks), 0);
  EXPECT_EQ(tasks, 15u);
  for (uint32_t t : {1u, 2u, 4u, 8u}) EXPECT_EQ(DMIsTaskEnabled(kDunmar1, t), 0) << t;
  // 3 combines two tasks and is answered with 2, the same as a stopped task, although both run;
  // the question has to be put one bit at a time.
  EXPECT_EQ(DMIsTaskEnabled(kDunmar1, 3), 2);

  ASSERT_EQ(DMDisableTasks(kDunmar1, 1), 0);
  EXPECT_EQ(hexs(record(kDunmar1, 0x0207)), "0000fbe3f7ff");
  ASSERT_EQ(DMDisableTasks(kDunmar1, 2), 0);
  EXPECT_EQ(hexs(record(kDunmar1, 0x0207)), "0000ff3fffff");
  ASSERT_EQ(DMGetAllEnabledTasks(kDunmar1, &tasks), 0);
  EXPECT_EQ(tasks, 13u);  // NetWare runs again, AppleTalk stopped
  EXPECT_EQ(DMIsTaskEnabled(kDunmar1, 2), 2);
  EXPECT_EQ(DMIsTaskEnabled(kDunmar1, 1), 0);
  ASSERT_EQ(DMDisableTasks(kDunmar1, 4 | 8), 0);
  ASSERT_EQ(DMGetAllEnabledTasks(kDunmar1, &tasks), 0);
  EXPECT_EQ(tasks, 3u);
  ASSERT_EQ(DMEnableAllTasks(kDunmar1), 0);
  // Enabling everything stores a record with all task bits set; it does not remove the record.
  EXPECT_EQ(hexs(record(kDunmar1, 0x0207)), "0000ffffffff");
  // A device that does not answer is no running task.
  net.set_down(kDunmar1, true);
  ASSERT_EQ(DMResetBrelloc(kDunmar1), 16);
  EXPECT_EQ(DMGetAllEnabledTasks(kPeskel, &tasks), 0);
}

}  // namespace
}  // namespace kestrad_test
