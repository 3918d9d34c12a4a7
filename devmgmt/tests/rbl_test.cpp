// Remote boot load of the first generation.
#include "svc_fixture.h"

namespace kestrad_test {
namespace {

// The generation check comes before anything else: the three models outside the first generation
// answer 1 to both the reads and the write without a single exchange. Sendra, which does support
// remote boot, gets as far as finding no record and answers 13.
TEST_F(ServiceTest, RemoteBootLoadOnlyOnTheFirstGeneration) {
  auto c = sized<DMRblConfig>();
  auto s = sized<DMRblStatus>();
  for (const char* n : {kMiravo, kDunmar1, kOstrana}) {
    quiet();
    EXPECT_EQ(DMGetRBLConfig(n, &c), 1);
    EXPECT_EQ(DMConfigRBL(n, &c), 1);
    EXPECT_EQ(DMGetRBLStatus(n, &s), 1);
    EXPECT_EQ(exchanges(n), 0u);
  }
  EXPECT_EQ(DMGetRBLConfig(kSendra, &c), 13);
  // Nothing is stored at this point either, yet the answer changes from 13 to 5, so the size field
  // is checked before a missing record can decide the result.
  c.size = 1367;
  EXPECT_EQ(DMGetRBLConfig(kSendra, &c), 5);
}

TEST_F(ServiceTest, NetbiosThenBindery) {
  auto c = sized<DMRblConfig>();
  c.primary.mode = DM_RBL_NETBIOS;
  std::strcpy(c.primary.netbios.szMachine, "SERVER1");
  std::strcpy(c.primary.netbios.szShare, "BOOT");
  std::strcpy(c.primary.netbios.szUser, "loader");
  std::strcpy(c.alternate.netbios.szMachine, "SERVER2");
  std::strcpy(c.alternate.netbios.szShare, "BOOT2");
  ASSERT_EQ(DMConfigRBL(kSendra, &c), 0);
  // Record 0x0b00 is 96 bytes, two halves of 48 for the primary and the alternate server. In
  // NetBIOS mode each half holds just two backslashes, and the real names go to record 0x2001.
  std::vector<uint8_t> servers(96, 0);
  puts_(servers, 0, "\\\\");
  puts_(servers, 48, "\\\\");
  EXPECT_EQ(hexs(record(kSendra, 0x0b00)), hexs(servers));
  // Record 0x2001 is 168 bytes, two blocks of 84. Machine, share and user sit at 16, 32 and 45 of
  // a block, so the alternate machine is at 84 + 16 = 100 and its share at 84 + 32 = 116.
  std::vector<uint8_t> nb(168, 0);
  puts_(nb, 16, "SERVER1");
  puts_(nb, 32, "BOOT");
  puts_(nb, 45, "loader");
  puts_(nb, 100, "SERVER2");
  puts_(nb, 116, "BOOT2");
  EXPECT_EQ(hexs(record(kSendra, 0x2001)), hexs(nb));
  DMRblConfig back;
  // The filler shows what the read really writes: the alternate user was never configured, and
  // must come back as an empty string instead of 0x3C bytes.
  std::memset(&back, 0x3C, sizeof back);
  back.size = sizeof back;
  ASSERT_EQ(DMGetRBLConfig(kSendra, &back), 0);
  EXPECT_EQ(by_value(back.primary.mode), 4u);
  // The mode was set on the primary side alone. One mode holds for the whole configuration, so the
  // alternate side reports 4 as well.
  EXPECT_EQ(by_value(back.alternate.mode), 4u);
  EXPECT_STREQ(back.primary.netbios.szUser, "loader");
  EXPECT_STREQ(back.alternate.netbios.szShare, "BOOT2");
  EXPECT_STREQ(back.alternate.netbios.szUser, "");

  // Bindery afterwards: the backslashes go and both contexts are deleted.
  store(kSendra).put(0x50, 0x0b02, hex("4f3d41"));
  // Context records planted directly in the store, so that the bindery write below has something
  // to delete. A context left behind would make the next read take the configuration for NDS.
  store(kSendra).put(0x50, 0x0b03, hex("4f3d42"));
  auto b = sized<DMRblConfig>();
  b.primary.mode = DM_RBL_BINDERY;
  std::strcpy(b.primary.szFileServer, "FS1");
  std::strcpy(b.alternate.szFileServer, "FS2");
  ASSERT_EQ(DMConfigRBL(kSendra, &b), 0);
  std::vector<uint8_t> fs(96, 0);
  puts_(fs, 0, "FS1");
  puts_(fs, 48, "FS2");
  EXPECT_EQ(hexs(record(kSendra, 0x0b00)), hexs(fs));
  EXPECT_EQ(record(kSendra, 0x0b02), nullptr);
  EXPECT_EQ(record(kSendra, 0x0b03), nullptr);
  ASSERT_EQ(DMGetRBLConfig(kSendra, &back), 0);
  EXPECT_EQ(by_value(back.primary.mode), 1u);
  EXPECT_STREQ(back.alternate.szFileServer, "FS2");
  // The modes that read back in these tests are 1, 2 and 4. The value 3 lies between them and is
  // refused with 2, so the mode is not just checked against an upper limit.
  b.primary.mode = 3;
  EXPECT_EQ(DMConfigRBL(kSendra, &b), 2);
}

TEST_F(ServiceTest, NdsWithoutAnAlternateContext) {
  auto c = sized<DMRblConfig>();
  c.primary.mode = DM_RBL_NDS;
  std::strcpy(c.primary.nds.szTree, "TREE");
  std::strcpy(c.primary.nds.szContext, "OU=Print.O=Acme");
  std::strcpy(c.primary.nds.szServer, "NDS1");
  std::strcpy(c.alternate.nds.szServer, "NDS2");
  std::strcpy(c.alternate.nds.szContext, "OU=Alt");
  ASSERT_EQ(DMConfigRBL(kColvy, &c), 0);
  EXPECT_EQ(hexs(record(kColvy, 0x1200)), hexs(hex("5452454500")));
  // The context is stored as its 15 characters with no terminator, whereas the tree record just
  // above ends in a zero byte.
  EXPECT_EQ(hexs(record(kColvy, 0x0b02)), hexs(std::vector<uint8_t>(c.primary.nds.szContext, c.primary.nds.szContext + 15)));
  auto back = sized<DMRblConfig>();
  ASSERT_EQ(DMGetRBLConfig(kColvy, &back), 0);
  EXPECT_EQ(by_value(back.primary.mode), 2u);
  // The alternate tree was never filled in. There is one tree record for both sides, so the
  // primary's name comes back here.
  EXPECT_STREQ(back.alternate.nds.szTree, "TREE");
  EXPECT_STREQ(back.alternate.nds.szContext, "OU=Alt");
  EXPECT_STREQ(back.primary.nds.szServer, "NDS1");
  EXPECT_STREQ(back.alternate.nds.szServer, "NDS2");
  // Without the alternate context the primary one is used for both.
  const auto* alt = record(kColvy, 0x0b03);
  ASSERT_NE(alt, nullptr);
  ASSERT_EQ(DMResetBrelloc(kColvy), 0);  // forget the cached records
  // Gives the restarted print server time to answer again before the library reads from it.
  clock->advance(20000);
  // The record number travels low byte first, so 03 0b is 0x0b03. The delete request must carry
  // the four bytes found at offset 5 of a read reply, so they are copied over its ffffffff. The
  // delete goes straight to the store, unseen by the library, which is why its cache had to be
  // dropped first.
  std::vector<uint8_t> req = hex("50 030b 0000 ffffffff");
  auto r = store(kColvy).read(hex("50 030b 0001 ffffffff"));
  std::copy(r.begin() + 5, r.begin() + 9, req.begin() + 5);
  store(kColvy).remove(req);
  ASSERT_EQ(DMGetRBLConfig(kColvy, &back), 0);
  EXPECT_STREQ(back.alternate.nds.szContext, "OU=Print.O=Acme");
}

TEST_F(ServiceTest, OnlyAMissingContextMeansBindery) {
  // 96 characters without a terminator: both halves are full, so an unbounded copy of the first
  // name would run on into the second.
  store(kSendra).put(0x50, 0x0b00, std::vector<uint8_t>(96, 'F'));
  // A read refused with some other code says nothing about whether the context exists. The library
  // must report the failure as 2 and not fall back to bindery, as it does below once the record is
  // simply absent.
  store(kSendra).refuse(0x50, 0x0b02, 0x1234, sim::RecordStore::kRead);
  auto c = sized<DMRblConfig>();
  EXPECT_EQ(DMGetRBLConfig(kSendra, &c), 2);
  store(kSendra).clear_refusals();
  ASSERT_EQ(DMGetRBLConfig(kSendra, &c), 0);
  EXPECT_EQ(by_value(c.primary.mode), 1u);
  // Each name is bounded by its half of the record and terminated.
  EXPECT_EQ(std::strlen(c.primary.szFileServer), 48u);
  EXPECT_EQ(std::strlen(c.alternate.szFileServer), 48u);
}

TEST_F(ServiceTest, LoadState) {
  auto c = sized<DMRblConfig>();
  c.primary.mode = DM_RBL_BINDERY;
  std::strcpy(c.primary.szFileServer, "FS1");
  // A stored bindery configuration is needed for the mode of 1 expected at the end, once the
  // device state says that loading is over.
  ASSERT_EQ(DMConfigRBL(kSendra, &c), 0);
  dev(kSendra).set_device_state(0);
  clock->advance(100000);  // past the full status cache
  DMRblStatus s;
  // The filler makes an untouched field recognisable: mode must still read 0x21212121 while the
  // load is running.
  std::memset(&s, 0x21, sizeof s);
  s.size = sizeof s;
  ASSERT_EQ(DMGetRBLStatus(kSendra, &s), 0);
  EXPECT_EQ(by_value(s.loadState), 2u);
  EXPECT_EQ(by_value(s.mode), 0x21212121u);  // untouched while loading
  dev(kSendra).set_device_state(1);
  // The status is cached, so without this jump the new device state would not be seen.
  clock->advance(100000);
  ASSERT_EQ(DMGetRBLStatus(kSendra, &s), 0);
  EXPECT_EQ(by_value(s.loadState), 3u);
  EXPECT_EQ(by_value(s.mode), 1u);
  // Device state 0 gives load state 2 and state 1 gives 3. A state with no counterpart fails the
  // call with 2 instead of being passed on.
  dev(kSendra).set_device_state(7);
  clock->advance(100000);
  EXPECT_EQ(DMGetRBLStatus(kSendra, &s), 2);
}

}  // namespace
}  // namespace kestrad_test
