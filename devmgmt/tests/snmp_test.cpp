// SNMP communities and traps.
#include "svc_fixture.h"

namespace kestrad_test {
namespace {

TEST_F(ServiceTest, WithoutACommunityRecordTheFactoryCommunityIsReported) {
  for (const char* n : {kSendra, kMiravo, kDunmar3}) {
    SCOPED_TRACE(n);
    DMSnmpCommunityConfig c;
    // The filler proves that count, name and access are written by the call even though there is
    // no record to read.
    std::memset(&c, 0x41, sizeof c);
    c.size = sizeof c;
    ASSERT_EQ(DMGetSnmpCommunityConfig(n, 0, &c), 0);
    EXPECT_EQ(by_value(c.count), 1u);
    EXPECT_STREQ(c.community[0].szName, "mardok");
    EXPECT_EQ(by_value(c.community[0].access), 1u);
    // Nothing is written back to the print server.
    EXPECT_EQ(record(n, 0x0f01), nullptr);
  }
}

TEST_F(ServiceTest, CommunitiesRoundTripWithTheirRecord) {
  auto c = sized<DMSnmpCommunityConfig>();
  c.count = 2;
  std::strcpy(c.community[0].szName, "public");
  c.community[0].access = 2;
  std::strcpy(c.community[1].szName, "admin");
  c.community[1].access = 1;
  ASSERT_EQ(DMConfigSnmpCommunity(kMiravo, 0, &c), 0);
  // A count word, then two entries of 34 bytes: an access word and 32 bytes of name. The second
  // entry therefore starts at 2 + 34 = 36. Access is translated: the caller's 2 is stored as 0,
  // and 1 stays 1.
  std::vector<uint8_t> want(70, 0);
  put16(want, 0, 2);
  put16(want, 2, 0);
  puts_(want, 4, "public");
  put16(want, 36, 1);
  puts_(want, 38, "admin");
  EXPECT_EQ(hexs(record(kMiravo, 0x0f01)), hexs(want));
  auto back = sized<DMSnmpCommunityConfig>();
  ASSERT_EQ(DMGetSnmpCommunityConfig(kMiravo, 0, &back), 0);
  EXPECT_EQ(by_value(back.count), 2u);
  EXPECT_STREQ(back.community[0].szName, "public");
  EXPECT_EQ(by_value(back.community[0].access), 2u);
  EXPECT_EQ(by_value(back.community[1].access), 1u);
  // Access 0 is stored as read-only and reads back as 2.
  c.community[1].access = 0;
  ASSERT_EQ(DMConfigSnmpCommunity(kMiravo, 0, &c), 0);
  ASSERT_EQ(DMGetSnmpCommunityConfig(kMiravo, 0, &back), 0);
  EXPECT_EQ(by_value(back.community[1].access), 2u);
  // Three communities: 20, the print server unchanged.
  std::vector<uint8_t> before = *record(kMiravo, 0x0f01);
  c.count = 3;
  EXPECT_EQ(DMConfigSnmpCommunity(kMiravo, 0, &c), 20);
  EXPECT_EQ(*record(kMiravo, 0x0f01), before);
  // A name the device cannot hold is refused, not cut.
  c.count = 1;
  // Forty characters fit the caller's field but not the 32 bytes the record has for a name.
  std::memset(c.community[0].szName, 'x', 40);
  c.community[0].szName[40] = 0;
  EXPECT_EQ(DMConfigSnmpCommunity(kMiravo, 0, &c), 6);
  // After a remove, the factory community again.
  ASSERT_EQ(DMRemoveSnmpCommunityConfig(kMiravo), 0);
  ASSERT_EQ(DMGetSnmpCommunityConfig(kMiravo, 0, &back), 0);
  EXPECT_STREQ(back.community[0].szName, "mardok");
  // A device record with a count above 2.
  std::vector<uint8_t> hostile(70, 0);
  // A count of 9 from the device gets the same answer, 20, as a caller asking to write three. The
  // count is checked before it is used to walk the two entries.
  put16(hostile, 0, 9);
  store(kDunmar1).put(0x50, 0x0f01, hostile);
  EXPECT_EQ(DMGetSnmpCommunityConfig(kDunmar1, 0, &back), 20);
}

TEST_F(ServiceTest, TrapTargets) {
  auto t = sized<DMSnmpTrapsConfig>();
  EXPECT_EQ(DMGetSnmpTrapsConfig(kSendra, 0, &t), 13);
  t.enabled = 1;
  t.authTraps = 0;
  t.count = 2;
  t.target[0].kind = 1;
  std::memcpy(t.target[0].address, "\xc0\xa8\x01\x02", 4);
  std::strcpy(t.target[0].szCommunity, "traps");
  // The address and community are filled in all the same, to show which survives: the community is
  // stored, the address is dropped.
  t.target[1].kind = 0;  // unknown: kind 0 and no address
  std::memcpy(t.target[1].address, "\x01\x01\x01\x01", 4);
  std::strcpy(t.target[1].szCommunity, "other");
  ASSERT_EQ(DMConfigSnmpTraps(kSendra, 0, &t), 0);
  // Six bytes of count, enabled and authTraps, then two targets of 46 bytes: a kind word, 12 bytes
  // for the address and 32 for the community. The second target starts at 6 + 46 = 52, so its
  // community is at 52 + 14 = 66.
  std::vector<uint8_t> want(98, 0);
  put16(want, 0, 2);
  put16(want, 2, 1);
  put16(want, 4, 0);
  put16(want, 6, 1);
  puts_(want, 8, "\xc0\xa8\x01\x02");
  puts_(want, 20, "traps");
  put16(want, 52, 0);
  puts_(want, 66, "other");
  EXPECT_EQ(hexs(record(kSendra, 0x0f02)), hexs(want));
  DMSnmpTrapsConfig back;
  std::memset(&back, 0, sizeof back);
  back.size = sizeof back;
  ASSERT_EQ(DMGetSnmpTrapsConfig(kSendra, 0, &back), 0);
  EXPECT_EQ(by_value(back.enabled), 1u);
  EXPECT_EQ(by_value(back.count), 2u);
  EXPECT_EQ(by_value(back.target[0].kind), 1);
  EXPECT_EQ(by_value(back.target[0].address[0]), 0xc0);
  // Kind 0 is stored as 0 but reads back as 2, so reading a record and writing it again does not
  // pass the same kind through.
  EXPECT_EQ(by_value(back.target[1].kind), 2);
  EXPECT_EQ(by_value(back.target[1].address[0]), 0);
  EXPECT_STREQ(back.target[1].szCommunity, "other");
  t.count = 3;
  EXPECT_EQ(DMConfigSnmpTraps(kSendra, 0, &t), 20);
  ASSERT_EQ(DMRemoveSnmpTrapsConfig(kSendra), 0);
  // Unlike the communities, traps have no factory setting to fall back on: without a record the
  // answer is 13, both before the first write and after the remove.
  EXPECT_EQ(DMGetSnmpTrapsConfig(kSendra, 0, &back), 13);
  EXPECT_EQ(DMGetSnmpTrapsConfig(kSendra, 1, &back), 6);
}

}  // namespace
}  // namespace kestrad_test
