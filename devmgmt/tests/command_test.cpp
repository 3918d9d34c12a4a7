// The record store and the status query as the print server sees them.
#include <vector>

#include "../src/command.h"
#include "../src/device.h"
#include "sim_fixture.h"

namespace kestrad_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes ints so that callers can write values such as 0xFF or now_low >> 8 without casts; each is
// cut to its low eight bits.
Bytes bytes_of(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}

// Works on its own copy of head, so a header can be reused. With an empty head it yields a bare
// stored text: "XY" becomes three bytes.
Bytes with_text(Bytes head, const std::string& text) {
  head.insert(head.end(), text.begin(), text.end());
  head.push_back(0);
  return head;
}

// Gives each test one dunmar device whose log starts empty, so sent(0) and count() see just the
// commands the test itself causes. Tests reach behind the library through dev->store() to plant,
// inspect or refuse records.
class RecordStoreTest : public KestradTest {
 protected:
  void SetUp() override {
    KestradTest::SetUp();
    dev = &add(device("PR000003", "dunmar"));
    discover();
    // Has to come after discover(), or commands logged during discovery would shift the indexes
    // and counts the tests rely on.
    dev->clear_log();
  }
  const sim::LoggedCommand& sent(size_t i) { return dev->log().at(i); }
  sim::DeviceModel* dev = nullptr;
};

TEST_F(RecordStoreTest, FirstWriteCreatesAndSecondRewritesWithTheReturnedHandle) {
  ASSERT_EQ(DMSetBrellocAlias("PR000003", "ABCD"), 0);
  ASSERT_EQ(dev->log().size(), 2u);
  // A forced read to learn whether the record exists ...
  EXPECT_EQ(sent(0).command, 5);
  EXPECT_EQ(sent(0).cls, 21);
  // Record 0x50, type 0x0200 low byte first, then 0x0030, which is 48: the longest alias of 47
  // characters plus its NUL. The last four bytes are handle -1, since no handle is known yet.
  EXPECT_EQ(sent(0).request, bytes_of({0x50, 0x00, 0x02, 0x30, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
  // ... then a new record with handle -1: the text and its NUL.
  EXPECT_EQ(sent(1).command, 7);
  // The 17-byte header holds type and length twice, low byte first. "ABCD" with its NUL makes the
  // length 5, and the length word at offset 11 is the one a read reply uses too.
  EXPECT_EQ(sent(1).request,
            with_text(bytes_of({0x50, 0x00, 0x02, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02,
                                0x05, 0x00, 0x00, 0x00, 0x00, 0x00}),
                      "ABCD"));

  ASSERT_EQ(DMSetBrellocAlias("PR000003", "XY"), 0);
  ASSERT_EQ(dev->log().size(), 4u);
  EXPECT_EQ(sent(2).command, 5);
  EXPECT_EQ(sent(3).command, 9);
  // The handle the device gave the record (its second record after the address).
  EXPECT_EQ(sent(3).request,
            with_text(bytes_of({0x50, 0x00, 0x02, 0x03, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02,
                                0x03, 0x00, 0x00, 0x00, 0x00, 0x00}),
                      "XY"));
  // A rewrite replaces the whole record: three bytes remain and nothing of the longer "ABCD" is
  // left behind them.
  EXPECT_EQ(*dev->store().find(0x50, 0x0200), with_text({}, "XY"));

  // The write left the record in the cache: reading it costs nothing.
  char alias[48];
  EXPECT_EQ(DMGetBrellocAlias("PR000003", alias, sizeof alias), 0);
  EXPECT_STREQ(alias, "XY");
  EXPECT_EQ(dev->log().size(), 4u);
}

TEST_F(RecordStoreTest, AnAbsentRecordIsAskedForOnceWithinItsCacheTime) {
  char text[255];
  EXPECT_EQ(DMGetBrellocLocation("PR000003", text, sizeof text), DM_ERR_NOT_CONFIGURED);
  EXPECT_EQ(DMGetBrellocLocation("PR000003", text, sizeof text), DM_ERR_NOT_CONFIGURED);
  // The answer that a record is absent is cached like a record, so the second call is served
  // without a command.
  EXPECT_EQ(dev->count(5, 21), 1u);
}

TEST_F(RecordStoreTest, DeletingAnAbsentRecordSendsOnlyTheRead) {
  // A null text means delete. The existence check finds nothing, so the call succeeds with one
  // read and no delete command 11.
  EXPECT_EQ(DMSetBrellocLocation("PR000003", nullptr), 0);
  EXPECT_EQ(dev->count(5, 21), 1u);
  EXPECT_EQ(dev->count(11, 21), 0u);

  ASSERT_EQ(DMSetBrellocLocation("PR000003", "Room 12"), 0);
  ASSERT_EQ(DMSetBrellocLocation("PR000003", nullptr), 0);
  EXPECT_EQ(dev->count(11, 21), 1u);
  EXPECT_EQ(dev->store().find(0x50, 0x0084), nullptr);
  char text[255];
  // The earlier write had put "Room 12" in the cache; the delete must replace that entry, or the
  // old text would still be returned here.
  EXPECT_EQ(DMGetBrellocLocation("PR000003", text, sizeof text), DM_ERR_NOT_CONFIGURED);
}

TEST_F(RecordStoreTest, TextLengthsAgainstTheRowLimit) {
  struct Case {
    const char* what;
    std::function<int(const char*)> set;
    size_t length;
    int expected;
    size_t stored;  // bytes the device holds afterwards (0: nothing written)
  };
  // The limits count what is stored, not what is typed. A location of 254 characters plus NUL
  // fills its 255 bytes, a contact of 126 plus NUL and one zero byte makes 128, and an alias of 47
  // plus NUL makes 48. One character more is refused with -1.
  const Case cases[] = {
      {"location 254", [](const char* t) { return DMSetBrellocLocation("PR000003", t); }, 254, 0, 255},
      {"location 255", [](const char* t) { return DMSetBrellocLocation("PR000003", t); }, 255, -1, 0},
      {"contact 126", [](const char* t) { return DMSetBrellocContact("PR000003", t); }, 126, 0, 128},
      {"contact 127", [](const char* t) { return DMSetBrellocContact("PR000003", t); }, 127, -1, 0},
      {"alias 47", [](const char* t) { return DMSetBrellocAlias("PR000003", t); }, 47, 0, 48},
      {"alias 48", [](const char* t) { return DMSetBrellocAlias("PR000003", t); }, 48, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dev->store().clear();
    dev->clear_log();
    // The store was emptied without the library knowing, so its cached copies must go as well for
    // each case to start from nothing.
    kestrad::manager().registry().find("PR000003", false)->flush_record_cache();
    std::string text(c.length, 'x');
    EXPECT_EQ(c.set(text.c_str()), c.expected);
    // A create (7) and a rewrite (9) are added up because either would count as a write. A text
    // that is too long must be turned down before one is sent.
    EXPECT_EQ(dev->count(7, 21) + dev->count(9, 21), c.stored ? 1u : 0u);
    if (c.stored) {
      size_t held = 0;
      // The store was cleared for this case, so at most one of the three types is present and held
      // is the size of the record just written.
      for (uint16_t type : {0x0084, 0x0F00, 0x0200})
        if (auto* r = dev->store().find(0x50, type)) held = r->size();
      EXPECT_EQ(held, c.stored);
    }
  }
  // The contact record is the text, its NUL and one zero byte.
  EXPECT_EQ(DMSetBrellocContact("PR000003", "Ann"), 0);
  EXPECT_EQ(*dev->store().find(0x50, 0x0F00), bytes_of({'A', 'n', 'n', 0, 0}));
}

TEST_F(RecordStoreTest, ARecordLongerThanTheBufferAnswers18AndCopiesNothing) {
  dev->store().put(0x50, 0x0084, with_text({}, "Room 12"));  // 8 bytes with the NUL
  char text[8];
  std::memset(text, '#', sizeof text);
  // Seven bytes cannot take the eight stored ones, so the call fails instead of truncating. Byte 1
  // is checked; the test leaves open whether byte 0 is touched.
  EXPECT_EQ(DMGetBrellocLocation("PR000003", text, 7), DM_ERR_BUFFER_SMALL);
  EXPECT_EQ(text[1], '#');
  EXPECT_EQ(DMGetBrellocLocation("PR000003", text, 8), 0);
  EXPECT_STREQ(text, "Room 12");
}

TEST_F(RecordStoreTest, ATextWithoutTerminatorIsNeverHandedOutUnterminated) {
  dev->store().put(0x50, 0x0084, bytes_of({'a', 'b', 'c', 'd'}));
  char text[4];
  // The four characters would fit, but the terminator the library has to add would not, so the
  // answer is the same as for a short buffer.
  EXPECT_EQ(DMGetBrellocLocation("PR000003", text, sizeof text), DM_ERR_BUFFER_SMALL);
  char wide[8];
  // Filling with '#' makes sure the NUL after "abcd" was written by the call and was not there
  // beforehand.
  std::memset(wide, '#', sizeof wide);
  EXPECT_EQ(DMGetBrellocLocation("PR000003", wide, sizeof wide), 0);
  EXPECT_STREQ(wide, "abcd");
}

TEST_F(RecordStoreTest, ARefusedWriteAnswers2AndIsReadAgain) {
  ASSERT_EQ(DMSetBrellocLocation("PR000003", "first"), 0);
  dev->store().refuse(0x50, 0x0084, 0x1234, sim::RecordStore::kWrite);
  EXPECT_EQ(DMSetBrellocLocation("PR000003", "second"), DM_ERR_GENERAL);
  dev->store().clear_refusals();
  // Taken after the failed write, whose own existence check also counts as a read.
  size_t reads = dev->count(5, 21);
  char text[255];
  EXPECT_EQ(DMGetBrellocLocation("PR000003", text, sizeof text), 0);
  // The device kept the old record, so the text of the refused write must not show up from the
  // cache.
  EXPECT_STREQ(text, "first");
  EXPECT_EQ(dev->count(5, 21), reads + 1);  // the refusal dropped the cache
}

TEST_F(RecordStoreTest, ARefusedReadAnswers2) {
  dev->store().refuse(0x50, 0x0084, 0x1234, sim::RecordStore::kRead);
  char text[255];
  EXPECT_EQ(DMGetBrellocLocation("PR000003", text, sizeof text), DM_ERR_GENERAL);
  // Write and delete both begin with the existence check. When that read is refused they cannot
  // choose between create, rewrite and nothing, so they give up with the same error and send no
  // change.
  EXPECT_EQ(DMSetBrellocLocation("PR000003", "x"), DM_ERR_GENERAL);
  EXPECT_EQ(DMSetBrellocLocation("PR000003", nullptr), DM_ERR_GENERAL);
  EXPECT_EQ(dev->count(7, 21) + dev->count(11, 21), 0u);
}

TEST_F(RecordStoreTest, IndexesBeyondTheFamilysTableAnswerMinusOneUnsent) {
  add(device("PR000002", "miravo"));
  discover();
  auto* miravo = kestrad::manager().registry().find("PR000002", true);
  ASSERT_NE(miravo, nullptr);
  auto* dunmar = kestrad::manager().registry().find("PR000003", true);
  uint8_t buffer[16];
  size_t before = net.device("PR000002").log().size();
  // Index 46 is past the miravo table, so it is rejected before a command is built; the unchanged
  // log size proves that nothing was sent.
  EXPECT_EQ(miravo->record_read(46, buffer, sizeof buffer), -1);
  EXPECT_EQ(net.device("PR000002").log().size(), before);
  EXPECT_EQ(dunmar->record_read(59, buffer, sizeof buffer), -1);
  // Row 58 is the last one of the dunmar table. The test asks just that the index is accepted; the
  // record itself may well be absent.
  EXPECT_NE(dunmar->record_read(58, buffer, sizeof buffer), -1);
}

// A transport that hands back a fixed reply, for malformed device answers.
class CannedTransport final : public kestrad::Transport {
 public:
  // Handed back for whatever is asked, so a test sets it before each read.
  Bytes reply;
  int discover(int, int) override { return 0; }
  std::vector<kestrad::DiscoveredDevice> list(uint16_t) override { return {}; }
  uint16_t send(const char*, uint16_t, uint8_t, const void*, uint16_t, void* out,
                uint16_t* length) override {
    // *length is the caller's capacity on entry and the number of bytes copied on return. The min
    // keeps a long canned reply from running past the caller's buffer.
    size_t n = std::min<size_t>(reply.size(), *length);
    std::memcpy(out, reply.data(), n);
    *length = static_cast<uint16_t>(n);
    // Reports a successful transfer even for a broken reply, so the reader has to find the damage
    // in the bytes themselves.
    return 0;
  }
  uint16_t send_ex(const char* name, uint16_t c, uint8_t k, const void* r, uint16_t rl, void* out,
                   uint16_t* length, uint32_t, uint32_t) override {
    return send(name, c, k, r, rl, out, length);
  }
  int remap(const char*, const char*) override { return 1; }
};

TEST(RecordReplies, LengthsFromTheDeviceAreBoundedByWhatArrived) {
  platform::ScopedFakeClock clock;
  CannedTransport canned;
  // The transport is set globally but lives on this test's stack, so it must be unset before the
  // test returns, or later code would use a dead object.
  kestrad::set_transport(&canned);
  kestrad::RecordRow row{0x50, 0x0084, 255, kestrad::kRecordCacheS};
  struct Case {
    const char* what;
    Bytes reply;
    int expected;
  };
  // A valid reply starts with 17 bytes. Bytes 0 and 1 are the status and bytes 11 and 12 the data
  // length, both low byte first; the data follows from byte 17.
  Bytes header(17, 0);
  Bytes claims_more = header;
  claims_more[11] = 40;  // says 40 bytes, carries 3
  claims_more.insert(claims_more.end(), {'a', 'b', 0});
  Bytes claims_beyond_row(17 + 255, 0);
  claims_beyond_row[11] = 0x00;
  claims_beyond_row[12] = 0x01;  // 256 > 255
  Bytes cut_in_header(15, 0);  // ends just after the length word
  cut_in_header[11] = 2;
  Bytes fine = header;
  fine[11] = 3;
  fine.insert(fine.end(), {'a', 'b', 0});
  const Case cases[] = {
      {"one byte", bytes_of({0x00}), kestrad::kRefused},
      {"status only", bytes_of({0x00, 0x00}), kestrad::kRefused},
      {"more than arrived", claims_more, kestrad::kRefused},
      {"more than the row", claims_beyond_row, kestrad::kRefused},
      {"cut within the header", cut_in_header, kestrad::kRefused},
      {"absent", bytes_of({0x81, 0x10}), 13},
      {"fine", fine, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    canned.reply = c.reply;
    // A new record object for each case, with a forced read, keeps one case's result from
    // answering the next.
    kestrad::Permrec rec(row);
    char out[255];
    EXPECT_EQ(rec.read("PR000001", out, sizeof out, true), c.expected);
  }
  kestrad::set_transport(nullptr);
}

// --- the status query -------------------------------------------------------------------

TEST(StatusMapping, DeviceStatusesToResults) {
  // Two statuses may share a result, as 0x1500 and 0xE002 do with 23. 0x1504, just past the run
  // from 0x1500 to 0x1503, and 0x0001 both give the general error 2.
  const std::pair<uint16_t, int> table[] = {{0x1500, 23}, {0x1501, 1},  {0x1502, 24}, {0x1503, 25},
                                            {0xE001, 30}, {0xE002, 23}, {0x1504, 2},  {0x0001, 2}};
  for (auto [status, result] : table) EXPECT_EQ(kestrad::map_device_status(status), result) << status;
}

TEST_F(RecordStoreTest, ADeviceStatusIsMappedAndNotCached) {
  dev->set_device_status(0x1501);
  DMBrellocStatus st{};
  st.size = sizeof st;
  EXPECT_EQ(DMGetBrellocStatus("PR000003", &st), 1);
  // On failure the caller's structure is still filled in: size becomes 150 and the fields, like
  // upTime here, are zero.
  EXPECT_EQ(by_value(st.size), 150u);
  EXPECT_EQ(by_value(st.upTime), 0u);
  dev->set_device_status(0);
  // Far less than the 97'000 other tests need to outlive a cached status, so the second query
  // shows that the failure was not kept.
  clock->advance(1000);
  EXPECT_EQ(DMGetBrellocStatus("PR000003", &st), 0);
  EXPECT_EQ(dev->count(56, 25), 2u);
}

TEST_F(RecordStoreTest, TheStatusRequestCarriesItemGroupAndTime) {
  DMBrellocStatus st{};
  st.size = sizeof st;
  ASSERT_EQ(DMGetBrellocStatus("PR000003", &st), 0);
  const Bytes& req = dev->log().back().request;
  ASSERT_EQ(req.size(), 10u);
  // Reading the time after the call works because the clock does not move in between. The low 16
  // bits travel low byte first at offsets 6 and 7: 0x1234 would be sent as 0x34, 0x12.
  uint16_t now_low = static_cast<uint16_t>(platform::wall_time() & 0xFFFF);
  EXPECT_EQ(req, bytes_of({1, 0, 0, 0, 0, 0, now_low & 0xFF, now_low >> 8, 25, 0}));
}

TEST(CodeMap, LaterPairsWinAndReverseLooksUpValues) {
  // Key 1 occurs twice and the later value 11 replaces 10. The last two arguments are the
  // defaults, -5 for forward and -6 for reverse. What reverse(10) gives is not fixed here.
  kestrad::CDMCodeMap map({{1, 10}, {2, 20}, {1, 11}}, -5, -6);
  EXPECT_EQ(map.forward(1), 11);
  EXPECT_EQ(map.forward(3), -5);
  EXPECT_EQ(map.reverse(20), 2);
  EXPECT_EQ(map.reverse(99), -6);
}

// --- the scrambled records ------------------------------------------------------------------

TEST(Scrambler, BothDirectionsOfOneRule) {
  Bytes plain = with_text({}, "SECRET");
  Bytes s = plain;
  kestrad::scramble(s);
  EXPECT_NE(s, plain);
  Bytes back = s;
  kestrad::unscramble(back);
  EXPECT_EQ(back, plain);
  // Each byte depends on the ones before it.
  Bytes other = with_text({}, "TECRET");
  kestrad::scramble(other);
  // The two plain texts differ in their first letter alone, so their remaining bytes could differ
  // after scrambling only if that first byte influences them.
  EXPECT_NE(Bytes(other.begin() + 1, other.end()), Bytes(s.begin() + 1, s.end()));
}

TEST_F(RecordStoreTest, APasswordIsStoredScrambledInUpperCaseAndTheCallersTextKept) {
  char password[] = "secret";
  ASSERT_EQ(DMSetPassword("PR000003", password), 0);
  // Upper-casing and scrambling must happen on a copy, never in the caller's buffer.
  EXPECT_STREQ(password, "secret");
  const Bytes* stored = dev->store().find(0x50, 0x0531);
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(stored->size(), 7u);  // length + 1
  Bytes plain = *stored;
  kestrad::unscramble(plain);
  EXPECT_EQ(plain, with_text({}, "SECRET"));
  // Searches for the upper-case text without its NUL; reaching end() means the readable password
  // does not occur in the stored bytes.
  EXPECT_EQ(std::search(stored->begin(), stored->end(), plain.begin(), plain.end() - 1),
            stored->end());

  EXPECT_EQ(DMHasPassword("PR000003"), 0);
  EXPECT_EQ(DMValidatePassword("PR000003", "SeCrEt"), 0);
  // A prefix and an extension of the password must both fail, so the comparison has to cover the
  // full length.
  EXPECT_EQ(DMValidatePassword("PR000003", "secre"), DM_ERR_GENERAL);
  EXPECT_EQ(DMValidatePassword("PR000003", "secrets"), DM_ERR_GENERAL);
  // Passwords are read from the device every time: nothing stays cached.
  size_t reads = dev->count(5, 21);
  EXPECT_EQ(DMHasPassword("PR000003"), 0);
  EXPECT_EQ(dev->count(5, 21), reads + 1);

  EXPECT_EQ(DMSetPassword("PR000003", std::string(21, 'a').c_str()), DM_ERR_BAD_ARG);
  // An empty password removes the record instead of storing a lone NUL. Afterwards validating ""
  // fails as well: no password is not the same as an empty one that matches.
  ASSERT_EQ(DMSetPassword("PR000003", ""), 0);
  EXPECT_EQ(dev->store().find(0x50, 0x0531), nullptr);
  EXPECT_EQ(DMHasPassword("PR000003"), DM_ERR_GENERAL);
  EXPECT_EQ(DMValidatePassword("PR000003", ""), DM_ERR_GENERAL);
}

TEST_F(KestradTest, ATwentyCharacterPasswordFitsAllButTheFirstGeneration) {
  const std::string pw(20, 'k');
  struct Case {
    const char* name;
    const char* family;
    int expected;
  };
  const Case cases[] = {{"QB000001", "colvy", 2}, {"PR000002", "miravo", 0}, {"PR000003", "dunmar", 0}};
  for (const Case& c : cases) add(device(c.name, c.family));
  discover();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The set answers 0 for all three devices, colvy included; the difference shows up in the two
    // calls that read the password back.
    ASSERT_EQ(DMSetPassword(c.name, pw.c_str()), 0);
    EXPECT_EQ(DMHasPassword(c.name), c.expected);
    EXPECT_EQ(DMValidatePassword(c.name, "KKKKKKKKKKKKKKKKKKKK"), c.expected);
  }
}

}  // namespace
}  // namespace kestrad_test

namespace kestrad_test {
namespace {

TEST_F(RecordStoreTest, AShortStatusReplyLeavesTheMissingFieldsZero) {
  auto* d = net.simulator->find("PR000003");
  auto f = d->faults();
  // 53 bytes in all, so the reply stops inside the version text. That text must still be
  // terminated and the fields behind it must read as zero.
  f.short_reply = 14 + 10 + 29;  // the extended header, the status header, 29 bytes of data
  d->set_faults(f);
  DMBrellocStatus st{};
  st.size = sizeof st;
  ASSERT_EQ(DMGetBrellocStatus("PR000003", &st), 0);
  EXPECT_EQ(by_value(st.modelType), 512u);
  EXPECT_STREQ(st.szAppVersion, "V05.30");  // cut at the reply's end
  EXPECT_EQ(by_value(st.upTime), 0u);
  EXPECT_STREQ(st.szSerialNumber, "");
  // The state is translated rather than copied, so a missing word, read as 0, comes out as 3.
  EXPECT_EQ(by_value(st.state), 3u);  // a zero state word

  f.short_reply = 14 + 3;  // not even the device status
  d->set_faults(f);
  // Lets the good status from the first half expire; otherwise the cache would answer and the
  // shorter reply would never be requested.
  clock->advance(97'000);
  EXPECT_EQ(DMGetBrellocStatus("PR000003", &st), DM_ERR_GENERAL);
}

TEST_F(RecordStoreTest, AnOversizeReplyIsACommunicationFailure) {
  auto* d = net.simulator->find("PR000003");
  auto f = d->faults();
  f.oversize_reply = 2000;
  d->set_faults(f);
  char text[255];
  // A reply that is too large is reported as a transport failure, not cut to size and parsed.
  EXPECT_EQ(DMGetBrellocLocation("PR000003", text, sizeof text), DM_ERR_COMM);
  f.oversize_reply = 0;
  d->set_faults(f);
  // Nothing was cached from the failure: the next read asks again.
  EXPECT_EQ(DMGetBrellocLocation("PR000003", text, sizeof text), DM_ERR_NOT_CONFIGURED);
}

}  // namespace
}  // namespace kestrad_test
