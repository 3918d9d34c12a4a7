// The outputs each export takes from the helper's reply, at the offsets the
// helper writes them.
#include <gtest/gtest.h>

#include <functional>

#include "fake_helper.h"
#include "keslo.h"

namespace {

using keslo_test::FakeHelper;
using keslo_test::put16;
using keslo_test::put32;
using keslo_test::put_text;
using keslo_test::Record;
using keslo_test::reply_to;

// One export under test: fill puts known values into the reply, and call_and_check makes the call
// that receives it. The offsets stand only in fill and the expected values only in call_and_check,
// so a changed field needs both edited.
struct Case {
  const char* name;
  // Runs on the helper's thread, on a reply that already echoes the request's first six bytes and
  // is zero elsewhere, so a case needs to write only its non-zero fields.
  std::function<void(Record&)> fill;   // the helper's reply fields
  // Returns void because a failed ASSERT_EQ leaves the function it stands in with a plain return.
  // It ends that one case, and the loop in the test goes on to the next.
  std::function<void()> call_and_check;
};

std::vector<Case> cases() {
  return {
      {"NWGetObjectName: 48 name bytes at 12, type at 60",
       [](Record& r) {
         put_text(r, 12, "EVERYONE");
         // The low byte goes first: 0x0200 becomes 00 at 60 and 02 at 61, right behind the name's
         // bytes 12 to 59.
         put16(r, 60, 0x0200);
       },
       [] {
         char name[48];
         uint16_t type = 0;
         ASSERT_EQ(0, NWGetObjectName(1, 2, name, &type));
         EXPECT_STREQ("EVERYONE", name);
         EXPECT_EQ(0x0200, type);
       }},
      {"NWCCScanConnRefs: iterator at 12, reference at 16",
       [](Record& r) {
         put32(r, 12, 1);
         put32(r, 16, 0x100);
       },
       [] {
         uint32_t it = 0, ref = 0;
         ASSERT_EQ(0, NWCCScanConnRefs(&it, &ref));
         EXPECT_EQ(1u, it);
         EXPECT_EQ(0x100u, ref);
       }},
      {"NWCCOpenConnByName: a 16-bit handle stored as 32 bits",
       [](Record& r) { put32(r, 12, 0xFFFF8005); },
       [] {
         // The handle starts with its upper half set, and so does the reply's 0xFFFF8005. The
         // result 0x8005 therefore needs both the reply cut to 16 bits and all 32 bits of the
         // variable overwritten.
         NWCONN_HANDLE conn = 0xDEADBEEF;
         ASSERT_EQ(0, NWCCOpenConnByName(0, "FS1", 2, 1, 0, &conn));
         EXPECT_EQ(0x8005u, conn);
       }},
      {"NWGetConnectionHandle: the handle only when asked for",
       [](Record& r) { put16(r, 12, 9); },
       [] {
         NWCONN_HANDLE conn = 0;
         ASSERT_EQ(0, NWGetConnectionHandle("FS1", 0, &conn, nullptr));
         EXPECT_EQ(9u, conn);
         // A null handle pointer is allowed: the call still succeeds and the handle in the reply
         // is dropped.
         EXPECT_EQ(0, NWGetConnectionHandle("FS1", 0, nullptr, nullptr));
       }},
      {"NWGetConnectionInformation: name 12, type 60, id 62, login time 66",
       [](Record& r) {
         put_text(r, 12, "SUPERVISOR");
         put16(r, 60, 0x0100);
         // The id follows a 16-bit type, so it starts at 62, which is not a multiple of four. It
         // is laid down byte by byte as 01 00 00 01.
         put32(r, 62, 0x01000001);
         // Seven single bytes with the values 1 to 7 fill offsets 66 to 72, so when[6] must read
         // 7.
         for (int i = 0; i < 7; ++i) r[66 + i] = static_cast<uint8_t>(i + 1);
       },
       [] {
         char name[48];
         uint16_t type;
         uint32_t id;
         uint8_t when[8] = {};
         ASSERT_EQ(0, NWGetConnectionInformation(1, 1, name, &type, &id, when));
         EXPECT_STREQ("SUPERVISOR", name);
         EXPECT_EQ(0x0100, type);
         EXPECT_EQ(0x01000001u, id);
         EXPECT_EQ(7, when[6]);
         EXPECT_EQ(0, when[7]);
       }},
      {"NWGetBinderyAccessLevel: level at 12, id at 13",
       [](Record& r) {
         r[12] = 0x33;
         // Goes out as 0D 0C 0B 0A in bytes 13 to 16. Four different bytes make a wrong order or a
         // shift by one show up in the id.
         put32(r, 13, 0x0A0B0C0D);
       },
       [] {
         uint8_t level = 0;
         uint32_t id = 0;
         ASSERT_EQ(0, NWGetBinderyAccessLevel(1, &level, &id));
         EXPECT_EQ(0x33, level);
         EXPECT_EQ(0x0A0B0C0Du, id);
       }},
      {"NWAllocTemporaryDirectoryHandle: handle 12, rights 13",
       [](Record& r) {
         r[12] = 4;
         r[13] = 0xFF;
       },
       [] {
         uint8_t handle = 0, rights = 0;
         ASSERT_EQ(0, NWAllocTemporaryDirectoryHandle(1, 0, "SYS:", &handle, &rights));
         EXPECT_EQ(4, handle);
         EXPECT_EQ(0xFF, rights);
       }},
      {"NWPSCfgGetFirstNServer: sequence 12, name 16",
       [](Record& r) {
         put32(r, 12, 0x77);
         put_text(r, 16, "FS2");
       },
       [] {
         NWPSSequence seq = 0;
         char fs[48];
         ASSERT_EQ(0, NWPSCfgGetFirstNServer(0, 1, "PS1", &seq, fs));
         EXPECT_EQ(0x77u, seq);
         EXPECT_STREQ("FS2", fs);
       }},
      {"NWPSCfgGetFirstPrinter: sequence 12, print server 16, printer 64",
       [](Record& r) {
         put32(r, 12, 0x78);
         put_text(r, 16, "PS1");
         // The print server has 48 bytes in this reply, 16 to 63, although the caller's buffer
         // holds 257.
         put_text(r, 64, "PS1-LPT1");
       },
       [] {
         NWPSSequence seq = 0;
         char ps[257] = "", printer[257];
         ASSERT_EQ(0, NWPSCfgGetFirstPrinter(0, 1, &seq, ps, printer));
         EXPECT_EQ(0x78u, seq);
         EXPECT_STREQ("PS1", ps);
         EXPECT_STREQ("PS1-LPT1", printer);
       }},
      {"NWPSCfgGetNextPrinter: print server 12, printer 268",
       [](Record& r) {
         // No sequence comes first here, and the print server has 256 bytes, 12 to 267. The two
         // printer calls fill the same kind of output from different layouts.
         put_text(r, 12, "PS2");
         put_text(r, 268, "PS2-COM1");
       },
       [] {
         char ps[257], printer[257];
         ASSERT_EQ(0, NWPSCfgGetNextPrinter(0x78, ps, printer));
         EXPECT_STREQ("PS2", ps);
         EXPECT_STREQ("PS2-COM1", printer);
       }},
      {"NWDSAllocBuf: the buffer at 14 after a 32-bit result",
       [](Record& r) { put32(r, 14, 0x5000); },
       [] {
         // The result takes bytes 10 to 13 and stays zero for success, which moves the first
         // output from 12 to 14.
         NWDSBufHandle b = 0;
         ASSERT_EQ(0, NWDSAllocBuf(4096, &b));
         EXPECT_EQ(0x5000u, b);
       }},
      {"NWDSGetObjectName: name 14, count 528, info 532..544",
       [](Record& r) {
         put_text(r, 14, "SALES.ACME");
         // The name's 514 bytes end at 527. The count comes next and pushes the four info fields
         // to 532, 536, 540 and 544.
         put32(r, 528, 2);
         put32(r, 532, 4);
         put32(r, 536, 3);
         put32(r, 540, 99);
         put_text(r, 544, "Organizational Unit");
       },
       [] {
         char name[514];
         uint32_t count = 0;
         NWDSObjectInfo info{};
         ASSERT_EQ(0, NWDSGetObjectName(1, 2, name, &count, &info));
         EXPECT_STREQ("SALES.ACME", name);
         EXPECT_EQ(2u, count);
         EXPECT_EQ(4u, info.objectFlags);
         EXPECT_EQ(3u, info.subordinateCount);
         EXPECT_EQ(99u, info.modificationTime);
         EXPECT_STREQ("Organizational Unit", info.baseClass);
       }},
      {"NWDSReadObjectInfo: name 14, info 528..540",
       [](Record& r) {
         put_text(r, 14, "Q1.SALES.ACME");
         // Without a count the info starts four bytes earlier than in the NWDSGetObjectName reply:
         // flags at 528, time at 536, class at 540.
         put32(r, 528, 1);
         put32(r, 532, 0);
         put32(r, 536, 7);
         put_text(r, 540, "Queue");
       },
       [] {
         char dn[514];
         NWDSObjectInfo info{};
         ASSERT_EQ(0, NWDSReadObjectInfo(1, "Q1", dn, &info));
         EXPECT_STREQ("Q1.SALES.ACME", dn);
         EXPECT_EQ(1u, info.objectFlags);
         EXPECT_EQ(7u, info.modificationTime);
         EXPECT_STREQ("Queue", info.baseClass);
       }},
      {"NWDSSearch: iteration 14, searched 18",
       [](Record& r) {
         // All bits set must come back as -1, since the iteration is a signed 32-bit value.
         put32(r, 14, 0xFFFFFFFF);
         put32(r, 18, 12);
       },
       [] {
         int32_t iter = 0;
         uint32_t searched = 0;
         ASSERT_EQ(0, NWDSSearch(1, "[Root]", 1, 0, 2, 0, 0, 0, &iter, 0, &searched, 3));
         EXPECT_EQ(-1, iter);
         EXPECT_EQ(12u, searched);
       }},
      {"NWGetPreferredConnName: name 12, type 526",
       [](Record& r) {
         put_text(r, 12, "ACME_TREE");
         r[526] = 1;
       },
       [] {
         char name[514];
         uint8_t type = 0;
         ASSERT_EQ(0, NWGetPreferredConnName(name, &type));
         EXPECT_STREQ("ACME_TREE", name);
         EXPECT_EQ(1, type);
       }},
      {"NWIsDSServer: a 32-bit result and the tree at 14",
       [](Record& r) {
         // This export returns the reply's result as its answer, so the 1 at offset 10 means yes
         // and is not an error.
         put32(r, 10, 1);
         put_text(r, 14, "ACME_TREE");
       },
       [] {
         char tree[33];
         EXPECT_EQ(1, NWIsDSServer(1, tree));
         EXPECT_STREQ("ACME_TREE", tree);
       }},
      {"NWGetEffectiveRights: rights at 12",
       [](Record& r) { put16(r, 12, 0x1FF); },
       [] {
         uint16_t rights = 0;
         ASSERT_EQ(0, NWGetEffectiveRights(1, 0, "SYS:", &rights));
         EXPECT_EQ(0x1FF, rights);
       }},
      {"NWGetConnectionList: the count at 14, handles no more than the list holds",
       [](Record& r) {
         // The count tells how many handles the reply carries, three here, each in four bytes from
         // 16 on.
         put16(r, 14, 3);
         put32(r, 16, 11);
         put32(r, 20, 12);
         put32(r, 24, 13);
       },
       [] {
         // Only two entries are offered to the call. The 77 in the third must survive, while n
         // still reports 3 so that the caller can see its list was too short.
         NWCONN_HANDLE list[3] = {0, 0, 77};
         uint16_t n = 0;
         ASSERT_EQ(0, NWGetConnectionList(0, list, 2, &n));
         EXPECT_EQ(3, n);
         EXPECT_EQ(11u, list[0]);
         EXPECT_EQ(12u, list[1]);
         EXPECT_EQ(77u, list[2]);
       }},
  };
}

TEST(ReplyLayout, EveryExportTakesItsOutputsFromTheHelpersOffsets) {
  // Declared before the helper so that it is destroyed after it: the helper's destructor joins the
  // thread that calls fill through this reference.
  std::function<void(Record&)> fill;
  FakeHelper helper([&](const Record& req) -> std::optional<Record> {
    Record r = reply_to(req);
    fill(r);
    return r;
  });
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Must come before the call, because the request triggers fill on the other thread. An empty
    // std::function would throw there.
    fill = c.fill;
    c.call_and_check();
  }
}

}  // namespace
