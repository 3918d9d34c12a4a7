// The exchange with the helper: results, outputs, and what the layer does
// when the helper is slow, silent, busy or answers out of turn.
#include <gtest/gtest.h>

#include "fake_helper.h"
#include "keslo.h"
#include "platform/clock.h"

namespace {

using keslo_test::FakeHelper;
using keslo_test::put16;
using keslo_test::put32;
using keslo_test::put_text;
using keslo_test::Record;
using keslo_test::reply_to;

// Makes an answer that accepts the request and puts a 16-bit result at offset 10, after the code
// at 0, the slot at 2 and the error word at 6. The result is captured by value, so the answer can
// outlive this call.
FakeHelper::Answer result16(uint16_t result) {
  return [result](const Record& req) -> std::optional<Record> {
    Record r = reply_to(req);
    put16(r, 10, result);
    return r;
  };
}

// A result whose top four bits are all set is taken as negative: 0xF000 becomes -4096. Just below,
// 0xEFFF stays 61439, and so 0x8801 reaches the caller as a positive 34817.
TEST(Exchange, SixteenBitResultsWidenByTheirTopBits) {
  struct {
    uint16_t wire;
    int32_t caller;
  } const table[] = {
      {0xFFFF, -1}, {0xFFFE, -2}, {0xF000, -4096}, {0xEFFF, 0xEFFF}, {0x8801, 34817}, {0x89FC, 0x89FC}, {0, 0},
  };
  FakeHelper helper;
  for (auto& row : table) {
    helper.set_answer(result16(row.wire));
    EXPECT_EQ(row.caller, NWFreeUnicodeTables()) << std::hex << row.wire;
  }
}

// Here the result takes four bytes on the wire, so a directory error such as -601 needs no
// widening rule.
TEST(Exchange, ThirtyTwoBitResultsPassUnchanged) {
  FakeHelper helper([](const Record& req) -> std::optional<Record> {
    Record r = reply_to(req);
    put32(r, 10, static_cast<uint32_t>(-601));
    return r;
  });
  EXPECT_EQ(-601, NWDSRemoveObject(3, "X"));
}

TEST(Exchange, AnErrorWordMeansTheFunctionDidNotRun) {
  FakeHelper helper([](const Record& req) -> std::optional<Record> {
    Record r = reply_to(req);
    // The result field reports no error, so the error word alone has to produce 0x8801 and keep
    // the outputs from being copied.
    put32(r, 6, 1);
    return r;
  });
  uint32_t id = 0xFFFFFFFF;
  char name[48] = "untouched";
  EXPECT_EQ(0x8801, NWScanObject(1, "*", 0x8008, &id, name, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0xFFFFFFFFu, id);
  EXPECT_STREQ("untouched", name);
}

TEST(Exchange, ScanOutputsArriveOnlyOnSuccess) {
  // Captured by reference, so the same answer first succeeds and then fails while still carrying a
  // full set of outputs.
  uint16_t result = 0;
  FakeHelper helper([&](const Record& req) -> std::optional<Record> {
    Record r = reply_to(req);
    put16(r, 10, result);
    put32(r, 12, 0x10);
    // The name field is 48 bytes long, which puts the type at 16 + 48 = 64.
    put_text(r, 16, "PRMIRAVO");
    put16(r, 64, 0x8008);
    r[66] = 0xFF;
    r[67] = 1;
    r[68] = 0x31;
    return r;
  });
  uint32_t id = 0xFFFFFFFF;
  char name[48] = {};
  uint16_t type = 0;
  uint8_t props = 0, flags = 0, security = 0;
  ASSERT_EQ(0, NWScanObject(1, "PR*", 0x8008, &id, name, &type, &props, &flags, &security));
  EXPECT_EQ(0x10u, id);
  EXPECT_STREQ("PRMIRAVO", name);
  EXPECT_EQ(0x8008, type);
  EXPECT_EQ(0xFF, props);
  EXPECT_EQ(1, flags);
  EXPECT_EQ(0x31, security);
  result = 0x89FC;
  id = 0x10;
  EXPECT_EQ(0x89FC, NWScanObject(1, "PR*", 0x8008, &id, name, &type, &props, &flags, &security));
  EXPECT_EQ(0x10u, id);  // a failed scan leaves the identifier as it was
}

TEST(Exchange, ContextValuesComeBackByKey) {
  FakeHelper helper([](const Record& req) -> std::optional<Record> {
    Record r = reply_to(req);
    // The helper finds the requested key in the byte at offset 10 and shapes its reply to suit.
    uint32_t key = req[10];
    if (key == 4) {
      put32(r, 14, 0xAAAA);
      put32(r, 18, 0xBBBB);
    } else if (key == 11) {
      put_text(r, 14, "ACME_TREE");
    } else {
      put32(r, 14, 0xCCCC);
    }
    return r;
  });
  uint32_t words[2] = {0, 0};
  ASSERT_EQ(0, NWDSGetContext(3, 4, words));
  EXPECT_EQ(0xAAAAu, words[0]);
  EXPECT_EQ(0xBBBBu, words[1]);
  char tree[257];
  ASSERT_EQ(0, NWDSGetContext(3, 11, tree));
  EXPECT_STREQ("ACME_TREE", tree);
  // The reply for key 6 does carry a word, but the caller's memory stays at 7 although the call
  // succeeds. Success alone does not mean that something was written.
  uint32_t untouched[2] = {7, 7};
  EXPECT_EQ(0, NWDSGetContext(3, 6, untouched));
  EXPECT_EQ(7u, untouched[0]);
}

TEST(Exchange, TextsAreCutToTheCallersRoomAndTerminated) {
  FakeHelper helper([](const Record& req) -> std::optional<Record> {
    Record r = reply_to(req);
    put_text(r, 12, "SALES.ACME.VERY.LONG.CONTEXT");
    return r;
  });
  // One byte more than the room passed in, as a guard. With room for 8, seven characters and the
  // terminator fit, giving "SALES.A", and the ninth byte must keep its x.
  char context[9];
  std::memset(context, 'x', sizeof context);
  ASSERT_EQ(0, NWGetDefaultNameContext(8, context));
  EXPECT_STREQ("SALES.A", context);
  EXPECT_EQ('x', context[8]);
}

TEST(Exchange, PrintServicesValuesComeBackAsTheCallersStructures) {
  FakeHelper helper([](const Record& req) -> std::optional<Record> {
    Record r = reply_to(req);
    put32(r, 12, 0x5151);        // sequence
    put_text(r, 16, "Q7");       // attribute 26 image
    // The text field takes 257 bytes, so the first number of the image starts at 16 + 257 = 273.
    // Pointers cannot travel in a record, so the layer builds the caller's structure from this
    // flat image.
    put32(r, 16 + 257, 3);
    return r;
  });
  std::vector<uint8_t> buf(KESLO_PS_ATTR_BUFFER_SIZE);
  NWPSSequence seq = 0;
  ASSERT_EQ(0, NWPSCfgGetFirstPrinterAttr(0, 5, "PS1", "P1", 26, &seq, buf.data()));
  EXPECT_EQ(0x5151u, seq);
  auto* v = reinterpret_cast<NWPSNameValue*>(buf.data());
  EXPECT_STREQ("Q7", v->name);
  EXPECT_EQ(3u, v->value1);
  // Its text lives inside the caller's buffer.
  EXPECT_GE(reinterpret_cast<const uint8_t*>(v->name), buf.data());
  EXPECT_LT(reinterpret_cast<const uint8_t*>(v->name), buf.data() + buf.size());
}

TEST(Exchange, AttributeTypesThatCannotBeCarried) {
  FakeHelper helper;
  int value = 0;
  // An add or a modify must pack its value into the request first, so a type without a known
  // layout fails before sending.
  EXPECT_EQ(0x8811, NWPSCfgAddPrinterAttr(0, 5, "PS1", "P1", 1, &value));
  EXPECT_EQ(0x8811, NWPSCfgModifyPrinterAttr(0, 5, "PS1", "P1", 9, &value, &value));
  EXPECT_EQ(0u, helper.count());  // nothing reached the helper
  std::vector<uint8_t> buf(KESLO_PS_ATTR_BUFFER_SIZE);
  NWPSSequence seq;
  EXPECT_EQ(0x8811, NWPSCfgGetFirstPrinterAttr(0, 5, "PS1", "P1", 1, &seq, buf.data()));
  EXPECT_EQ(1u, helper.count());  // a get goes, and its answer cannot be laid out
}

// Each call is one step over what its record field can hold. The layer refuses with 0x880E instead
// of cutting, since a shortened name or value would mean something else to the helper.
TEST(Exchange, OverlongArgumentsFailBeforeAnythingIsSent) {
  FakeHelper helper;
  uint32_t id = 0xFFFFFFFF;
  std::string name48(48, 'N');  // the field holds 47 characters and the terminator
  EXPECT_EQ(0x880E, NWScanObject(1, name48.c_str(), 0x8008, &id, nullptr, nullptr, nullptr, nullptr, nullptr));
  std::vector<uint8_t> data(513, 'd');
  uint8_t net[4] = {}, node[6] = {};
  EXPECT_EQ(0x880E, KesloIPXSendPacket(1, net, node, data.data(), 513));
  // The buffer is much larger than either size asked for, so the refusal at 1079 comes from the
  // record's limit and not from the caller's room.
  std::vector<uint8_t> info(2000);
  EXPECT_EQ(0x880E, NWCCGetConnRefInfo(1, 7, 1079, info.data()));
  std::string text300(300, 'T');
  EXPECT_EQ(0x880E, NWPSCfgAddPrintQueueAttr(0, 5, "Q1", 31, text300.c_str()));
  std::vector<uint8_t> big(1073);
  NWPSDataValue dv{1073, big.data()};
  EXPECT_EQ(0x880E, NWPSCfgAddPrinterAttr(0, 5, "PS1", "P1", 3, &dv));
  EXPECT_EQ(0u, helper.count());
  // At the limits everything goes.
  std::string name47(47, 'N');
  EXPECT_EQ(0, NWScanObject(1, name47.c_str(), 0x8008, &id, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, KesloIPXSendPacket(1, net, node, data.data(), 512));
  EXPECT_EQ(0, NWCCGetConnRefInfo(1, 7, 1078, info.data()));
  EXPECT_EQ(3u, helper.count());
}

TEST(Exchange, AReceivedLengthBeyondTheCallersRoomCopiesNothing) {
  // 600 is more than the 512 data bytes a reply holds, and 101 fits the reply but not the caller's
  // 100. Both must be refused before any output is touched, the sender's address included.
  uint32_t wire_count = 600;
  uint16_t result = 0;
  FakeHelper helper([&](const Record& req) -> std::optional<Record> {
    Record r = reply_to(req);
    put16(r, 10, result);
    r[12] = 0xAB;
    // The data runs from offset 22 for 512 bytes, so its length comes right after it at 534.
    put32(r, 534, wire_count);
    std::memset(&r[22], 'x', 512);
    return r;
  });
  uint8_t net[4] = {1, 1, 1, 1}, node[6] = {};
  std::vector<uint8_t> data(100, 0);
  uint32_t got = 7;
  EXPECT_EQ(0x880E, KesloIPXReceivePacket(1, net, node, data.data(), 100, &got));
  wire_count = 101;
  EXPECT_EQ(0x880E, KesloIPXReceivePacket(1, net, node, data.data(), 100, &got));
  EXPECT_EQ(7u, got);
  EXPECT_EQ(1, net[0]);
  EXPECT_EQ(0, data[0]);
  // The length is now acceptable, so the result code alone has to hold the copying back.
  wire_count = 100;
  result = 0x88FC;  // no packet: the caller's buffers stay as they were
  EXPECT_EQ(0x88FC, KesloIPXReceivePacket(1, net, node, data.data(), 100, &got));
  EXPECT_EQ(7u, got);
  EXPECT_EQ(1, net[0]);
  result = 0;
  EXPECT_EQ(0, KesloIPXReceivePacket(1, net, node, data.data(), 100, &got));
  EXPECT_EQ(100u, got);
  EXPECT_EQ(0xAB, net[0]);
  EXPECT_EQ('x', data[99]);
}

TEST(Exchange, TheLocaleRecordIsUnpackedIntoTheClientsLayout) {
  FakeHelper helper([](const Record& req) -> std::optional<Record> {
    Record r = reply_to(req);
    put_text(r, 12, ".");
    put_text(r, 24, "EUR");
    r[61] = 2;                 // frac_digits
    put32(r, 68, 1252);        // code page
    put16(r, 76, 1);           // date format
    r[82] = 1;                 // 24-hour clock
    put_text(r, 87, "AM");
    put_text(r, 92, "PM");
    return r;
  });
  NWLConv lc;
  // The fill would show in any checked field that the unpacking failed to set.
  std::memset(&lc, 0x55, sizeof lc);
  ASSERT_EQ(&lc, NWLlocaleconv(&lc));
  EXPECT_STREQ(".", lc.decimal_point);
  EXPECT_STREQ("EUR", lc.currency_symbol);
  EXPECT_EQ(2, lc.frac_digits);
  EXPECT_EQ(1252, lc.code_page);
  EXPECT_EQ(1, lc.date_format);
  EXPECT_EQ(1, lc.time_24h);
  EXPECT_STREQ("AM", lc.am_text);
  EXPECT_STREQ("PM", lc.pm_text);
}

TEST(Exchange, ASilentHelperTimesOut) {
  FakeHelper helper([](const Record&) { return std::nullopt; });
  // The wait is measured on the fake clock, so the full timeout passes without the test really
  // waiting that long.
  platform::ScopedFakeClock fake;
  uint64_t start = fake->now_ms();
  EXPECT_EQ(0x8801, NWDSRemoveObject(3, "X"));
  // A lower bound: giving up early would abandon a helper that is merely slow, and 0x8801 alone
  // would not reveal it.
  EXPECT_GE(fake->now_ms() - start, keslo::kReplyTimeoutMs);
}

TEST(Exchange, RepliesForOtherRequestsOrNoSlotAreNotTaken) {
  FakeHelper helper([](const Record& req) -> std::optional<Record> {
    Record r = reply_to(req);
    put16(r, 0, 9999);  // another request's code
    return r;
  });
  platform::ScopedFakeClock fake;
  EXPECT_EQ(0x8801, NWDSRemoveObject(3, "X"));
  helper.set_answer([](const Record& req) -> std::optional<Record> {
    Record r = reply_to(req);
    // Slots are numbered from 0 to 19, so 20 is the first number outside the table and must not be
    // used as an index.
    put32(r, 2, 20);  // no such slot
    return r;
  });
  EXPECT_EQ(0x8801, NWDSFreeBuf(3));
}

TEST(Exchange, AllTwentySlotsBusyAnswersAtOnceAndALateReplyFreesItsSlot) {
  FakeHelper helper([](const Record&) { return std::nullopt; });
  platform::ScopedFakeClock fake;
  // Twenty calls give up waiting; their slots stay taken until their answers come.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(0x8801, NWFreeUnicodeTables());
  // The calls end on fake time, possibly before the helper has read their requests. Waiting here
  // makes sure that all twenty are recorded before they are answered below.
  ASSERT_TRUE(helper.wait_for_count(20));
  EXPECT_EQ(20u, keslo::busy_slots());
  uint64_t before = fake->now_ms();
  // The same code as a timeout, so the unchanged clock is what tells the two cases apart.
  EXPECT_EQ(0x8801, NWFreeUnicodeTables());
  EXPECT_EQ(before, fake->now_ms());  // nothing waited for
  // The late answers free the slots; they are not taken for the next call's.
  auto requests = helper.requests();
  for (auto& req : requests) {
    // The recorded request supplies the code and slot that the late reply must match in order to
    // free that slot. The result 0x1234 would be noticed if the next call, which expects 0, picked
    // it up.
    Record r = reply_to(req);
    put16(r, 10, 0x1234);
    helper.send(r);
  }
  // The replies are taken in on another thread, so the test has to wait for them. The limit turns
  // a slot that stays busy into a failure on the next line instead of an endless loop.
  for (long spins = 0; keslo::busy_slots() > 0 && spins < 100'000'000; ++spins) std::this_thread::yield();
  EXPECT_EQ(0u, keslo::busy_slots());
  helper.set_answer([](const Record& req) -> std::optional<Record> { return reply_to(req); });
  fake->set_grace_ms(5000);
  EXPECT_EQ(0, NWFreeUnicodeTables());
  ASSERT_TRUE(helper.wait_for_count(21));
  EXPECT_EQ(21u, helper.count());  // the call that found no slot sent nothing
}

TEST(Exchange, RecordsStartClearSoNoEarlierPasswordTravelsAgain) {
  FakeHelper helper;
  ASSERT_EQ(0, NWDSChangeObjectPassword(3, 0, "PS1.SALES.ACME", "old-secret", "new-secret"));
  ASSERT_EQ(0, NWDSFreeBuf(4));  // the same slot, a shorter record
  Record req = helper.last();
  // Makes sure that the record checked is the second call's. Its buffer handle ends at byte 9, so
  // whatever is found from byte 10 on would be left from the password request.
  ASSERT_EQ(64, req[0]);
  for (size_t i = 10; i < req.size(); ++i) ASSERT_EQ(0, req[i]) << "byte " << i;
}

TEST(Exchange, ConcurrentCallsEachGetTheirOwnAnswer) {
  // The helper echoes the buffer handle as the result; answers may cross.
  FakeHelper helper([](const Record& req) -> std::optional<Record> {
    Record r = reply_to(req);
    std::memcpy(&r[10], &req[6], 4);
    return r;
  });
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  // Eight threads with one call each at a time stay below the twenty slots, so no call is turned
  // away for want of one.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Different for each call: thread 0 uses 1 to 200, thread 1 uses 1001 to 1200, and so on.
        // An answer given to the wrong caller is therefore bound to show.
        uint32_t handle = static_cast<uint32_t>(t * 1000 + i + 1);
        if (NWDSFreeBuf(handle) != static_cast<int32_t>(handle)) ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(0, wrong.load());
}

}  // namespace
