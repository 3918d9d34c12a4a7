// Microsoft networking: defaults per model, record placement, status, SMB burst.
#include "svc_fixture.h"

namespace kestrad_test {
namespace {

// The copies are unbounded, so the texts must fit the fields. The port's own workgroup stays
// empty, which lets the tests show that the one for the whole record is stored instead.
DMSmbPsPort port(uint32_t type, const char* share, const char* description) {
  DMSmbPsPort p{};
  p.portType = type;
  std::strcpy(p.szShare, share);
  std::strcpy(p.szDescription, description);
  return p;
}

// One 80-byte entry of record 0x2002 as hex. The workgroup has 16 bytes, the share 13 (16 to 28)
// and the description the remaining 51. With the terminator that allows 15 and 12 characters for
// the first two. A full record is three entries joined.
std::string entry_hex(const char* workgroup, const char* share, const char* description) {
  std::vector<uint8_t> e(80, 0);
  puts_(e, 0, workgroup);
  puts_(e, 16, share);
  puts_(e, 29, description);
  return hexs(e);
}

TEST_F(ServiceTest, DefaultsPerModelWhenTheRecordIsMissing) {
  struct Case {
    const char* name;
    int result;
    uint32_t count;
    const char* workgroup;
    const char* share0;
    const char* description0;
    uint32_t type0;
  };
  // Count, names and port types depend on the model. Sendra is the exception that answers 13,
  // because its defaults come from the status call alone.
  const Case cases[] = {
      {kMiravo, 0, 3, "WORKGROUP", "PR_LPT1", "Tarlinq Miravo Parallel Port", 2},
      {kMiravoCard, 0, 1, "WORKGROUP", "PR_LPT1", "Tarlinq Miravo Internal", 4},
      {kMiravo1, 0, 1, "WORKGROUP", "PR_LPT1", "Tarlinq Miravo/100 Parallel Port", 2},
      {kDunmar3, 0, 3, "WORKGROUP", "PR_LPT1", "Tarlinq Print Server Parallel Port 1", 2},
      {kOstrana, 0, 2, "WORKGROUP", "Printer1", "", 2},
      {kSendra, 13, 0, "", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cfg = sized<DMSmbPsConfig>();
    ASSERT_EQ(DMGetSMBPSConfig(c.name, 0, &cfg), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(by_value(cfg.count), c.count);
    EXPECT_STREQ(cfg.szWorkgroup, c.workgroup);
    EXPECT_STREQ(cfg.port[0].szWorkgroup, c.workgroup);
    EXPECT_STREQ(cfg.port[0].szShare, c.share0);
    EXPECT_STREQ(cfg.port[0].szDescription, c.description0);
    EXPECT_EQ(by_value(cfg.port[0].portType), c.type0);
    // Status index 0 answers the same record.
    auto st = sized<DMSmbPsConfig>();
    ASSERT_EQ(DMGetSMBPSStatus(c.name, 0, &st), 0);
    // Compares the whole structure, so ports beyond the count have to match too. That works
    // because both records start out the same.
    EXPECT_EQ(0, std::memcmp(&st, &cfg, sizeof st));
  }
  // The first generation answers its defaults only from the status.
  auto st = sized<DMSmbPsConfig>();
  ASSERT_EQ(DMGetSMBPSStatus(kSendra, 0, &st), 0);
  EXPECT_EQ(by_value(st.count), 3u);
  EXPECT_STREQ(st.port[0].szShare, "QB_LPT1");
  EXPECT_STREQ(st.port[2].szShare, "COM1");
  EXPECT_STREQ(st.port[2].szDescription, "Tarlinq Sendra Serial Port");
  EXPECT_EQ(by_value(st.port[2].portType), 1u);
  // The Colvy has none: an empty record.
  DMSmbPsConfig colvy;
  // Filler again: the empty answer must really clear the count and the workgroup, and leave the
  // size of 590 in place.
  std::memset(&colvy, 0x55, sizeof colvy);
  colvy.size = sizeof colvy;
  ASSERT_EQ(DMGetSMBPSStatus(kColvy, 0, &colvy), 0);
  EXPECT_EQ(by_value(colvy.size), 590u);
  EXPECT_EQ(by_value(colvy.count), 0u);
  EXPECT_STREQ(colvy.szWorkgroup, "");
  EXPECT_EQ(DMGetSMBPSConfig(kColvy, 0, &colvy), 13);
}

TEST_F(ServiceTest, EntriesArePlacedByTheirPortType) {
  auto cfg = sized<DMSmbPsConfig>();
  cfg.count = 3;
  std::strcpy(cfg.szWorkgroup, "OFFICE");
  // Given in the order 3, 1, 2 and stored as 2, 3, 1: type 2 takes the first entry, type 3 the
  // second and type 1, the serial port, the third. The caller's index plays no part.
  cfg.port[0] = port(3, "LPT2", "second");
  cfg.port[1] = port(1, "SER", "serial");
  cfg.port[2] = port(2, "LPT1", "first");
  ASSERT_EQ(DMConfigSMBPS(kDunmar3, 0, &cfg), 0);
  EXPECT_EQ(hexs(record(kDunmar3, 0x2002)), entry_hex("OFFICE", "LPT1", "first") +
                                                entry_hex("OFFICE", "LPT2", "second") +
                                                entry_hex("OFFICE", "SER", "serial"));
  auto back = sized<DMSmbPsConfig>();
  ASSERT_EQ(DMGetSMBPSConfig(kDunmar3, 0, &back), 0);
  EXPECT_EQ(by_value(back.count), 3u);
  EXPECT_STREQ(back.szWorkgroup, "OFFICE");
  // The read returns the ports in record order, so the entry passed first, type 3, is now at index
  // 1.
  EXPECT_EQ(by_value(back.port[1].portType), 3u);
  EXPECT_STREQ(back.port[1].szShare, "LPT2");
  EXPECT_EQ(by_value(back.port[2].portType), 1u);
  EXPECT_STREQ(back.port[2].szDescription, "serial");
}

TEST_F(ServiceTest, AShortCountKeepsWhatWasGivenAndDefaultsTheRest) {
  // One serial entry on a three-port model: the serial entry is stored at
  // its own position, the other ports take their defaults.
  auto cfg = sized<DMSmbPsConfig>();
  cfg.count = 1;
  std::strcpy(cfg.szWorkgroup, "HOME");
  cfg.port[0] = port(1, "MYCOM", "my serial");
  ASSERT_EQ(DMConfigSMBPS(kMiravo, 0, &cfg), 0);
  // The default shares still carry the caller's workgroup HOME, not the default WORKGROUP.
  EXPECT_EQ(hexs(record(kMiravo, 0x2002)),
            entry_hex("HOME", "PR_LPT1", "Tarlinq Miravo Parallel Port") +
                entry_hex("HOME", "PR_LPT2", "Tarlinq Miravo Parallel Port") +
                entry_hex("HOME", "MYCOM", "my serial"));
  // The Colvy has no defaults: only the given port is written.
  cfg.port[0] = port(3, "P2", "two");
  // The count is still 1 and the workgroup still HOME. Type 3 belongs in the second entry, so the
  // first and the third stay zero, each 80 bytes or 160 hex digits.
  ASSERT_EQ(DMConfigSMBPS(kColvy, 0, &cfg), 0);
  EXPECT_EQ(hexs(record(kColvy, 0x2002)),
            std::string(160, '0') + entry_hex("HOME", "P2", "two") + std::string(160, '0'));
}

TEST_F(ServiceTest, TextsTooLongForTheRecordAreRefused) {
  auto cfg = sized<DMSmbPsConfig>();
  cfg.count = 1;
  // Sixteen characters fill the workgroup's 16 bytes and leave no room for the terminator.
  // Thirteen do the same to the share below.
  std::strcpy(cfg.szWorkgroup, "ABCDEFGHIJKLMNOP");  // 16 characters
  cfg.port[0] = port(2, "S", "d");
  EXPECT_EQ(DMConfigSMBPS(kDunmar1, 0, &cfg), 6);
  std::strcpy(cfg.szWorkgroup, "W");
  cfg.port[0] = port(2, "ABCDEFGHIJKLM", "d");  // 13 characters
  EXPECT_EQ(DMConfigSMBPS(kDunmar1, 0, &cfg), 6);
  // Both refusals came before anything was written.
  EXPECT_EQ(record(kDunmar1, 0x2002), nullptr);
}

TEST_F(ServiceTest, SmbPortStatus) {
  // Three entries of 40 bytes, one for each port. Byte 17 of an entry is the port state, and the
  // numbers change on the way out: 2 stays 2, 1 becomes 3 and the unknown 9 becomes 0. The numbers
  // at 28 and 36 come back as jobs and bytes.
  std::vector<uint8_t> st(120, 0);
  st[17] = 2;            // printing
  st[18] = 1;
  put16(st, 22, 0x40);   // online
  put32(st, 28, 12);
  put32(st, 36, 3456);
  st[40 + 17] = 1;       // waiting for the port
  st[80 + 17] = 9;       // unknown
  svc(kSendra).set_status(53, 2, 0, st);
  DMSmbPsStatus s;
  // Filled so that the zero expected for the unknown state must have been written by the call.
  std::memset(&s, 0x33, sizeof s);
  s.size = sizeof s;
  ASSERT_EQ(DMGetSMBPSStatus(kSendra, 1, &s), 0);
  ASSERT_EQ(by_value(s.count), 3u);
  // The reply built above names no port type. The 2 for the first entry and the 1 for the last
  // come from their positions, as in the configuration record.
  EXPECT_EQ(by_value(s.entry[0].portType), 2u);
  EXPECT_EQ(by_value(s.entry[0].portState), 2u);
  EXPECT_EQ(by_value(s.entry[0].flag), 1u);
  EXPECT_EQ(by_value(s.entry[0].printerStatus), 1u);
  EXPECT_EQ(by_value(s.entry[0].jobs), 12u);
  EXPECT_EQ(by_value(s.entry[0].bytes), 3456u);
  EXPECT_EQ(by_value(s.entry[1].portState), 3u);
  EXPECT_EQ(by_value(s.entry[2].portState), 0u);
  EXPECT_EQ(by_value(s.entry[2].portType), 1u);
  // Index 0 is the configuration and index 1 the port status. Any higher index that is asked for
  // here, namely 2, is answered with 1 on all models.
  for (const char* n : all()) EXPECT_EQ(DMGetSMBPSStatus(n, 2, &s), 1) << n;
  s.size = 91;
  EXPECT_EQ(DMGetSMBPSStatus(kSendra, 1, &s), 5);
}

TEST_F(ServiceTest, SmbBurst) {
  DMSmbBurstConfig b{};
  b.size = sizeof b;
  // Neither Miravo nor the first generation has burst settings, and both are told so with -1.
  EXPECT_EQ(DMGetSMBBurstConfig(kMiravo, &b), -1);
  EXPECT_EQ(DMGetSMBBurstDefaults(kSendra, &b), -1);
  // Without the record: the device's defaults.
  ASSERT_EQ(DMGetSMBBurstConfig(kDunmar1, &b), 0);
  EXPECT_EQ(by_value(b.packetSize), 1440u);
  EXPECT_EQ(by_value(b.maxPacketSize), 16384u);
  EXPECT_EQ(by_value(b.burstOn), 0);
  b.packetSize = 4096;
  b.maxPacketSize = 8192;
  ASSERT_EQ(DMConfigSMBBurst(kDunmar1, &b), 0);
  // Both sizes are stored low byte first: 4096 is 0x1000 and gives 00 10, 8192 is 0x2000 and gives
  // 00 20. Two zero bytes follow.
  EXPECT_EQ(hexs(record(kDunmar1, 0x2003)), "001000200000");
  // The size field is zero here and the read still succeeds, so this call does not check it.
  DMSmbBurstConfig back{};
  ASSERT_EQ(DMGetSMBBurstConfig(kDunmar1, &back), 0);
  EXPECT_EQ(by_value(back.packetSize), 4096u);
  // burstOn follows from the packet size and not from the caller: b still holds the 0 read
  // earlier, yet 4096 reads back as on. Going back to the default 1440 below turns it off.
  EXPECT_EQ(by_value(back.burstOn), 1);
  b.packetSize = 1440;
  ASSERT_EQ(DMConfigSMBBurst(kDunmar1, &b), 0);
  ASSERT_EQ(DMGetSMBBurstConfig(kDunmar1, &back), 0);
  EXPECT_EQ(by_value(back.burstOn), 0);
  ASSERT_EQ(DMRemoveSMBBurstConfig(kDunmar1), 0);
  EXPECT_EQ(record(kDunmar1, 0x2003), nullptr);
}

TEST_F(ServiceTest, RemovingTheServiceOnDunmarRemovesTheBurstOnlyAfterTheRecord) {
  auto cfg = sized<DMSmbPsConfig>();
  cfg.count = 1;
  cfg.port[0] = port(2, "S", "d");
  ASSERT_EQ(DMConfigSMBPS(kPeskel, 0, &cfg), 0);
  DMSmbBurstConfig b{};
  b.packetSize = 4096;
  ASSERT_EQ(DMConfigSMBBurst(kPeskel, &b), 0);
  // The service record's delete is made to fail. The call must stop there with 2 and leave the
  // burst record alone, so that the print server does not end up with half of its settings
  // removed.
  store(kPeskel).refuse(0x50, 0x2002, 0x1234, sim::RecordStore::kDelete);
  EXPECT_EQ(DMRemoveSMBPSConfig(kPeskel, 0), 2);
  EXPECT_NE(record(kPeskel, 0x2003), nullptr);
  store(kPeskel).clear_refusals();
  ASSERT_EQ(DMRemoveSMBPSConfig(kPeskel, 0), 0);
  EXPECT_EQ(record(kPeskel, 0x2002), nullptr);
  EXPECT_EQ(record(kPeskel, 0x2003), nullptr);
  // Index 0 is accepted above; index 1 is refused with 6.
  EXPECT_EQ(DMRemoveSMBPSConfig(kPeskel, 1), 6);
}

}  // namespace
}  // namespace kestrad_test
