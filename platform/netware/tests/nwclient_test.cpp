// The stand-in client over its world: what the suite's NetWare code relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/nwclient.h"
#include "platform/nwworld.h"

namespace {

// Runs the NetWare client calls against an in-memory world built from JSON text and checks the
// codes and values they give back. The NwClient tests share kWorld, which is loaded again before
// each of them, so one may rename, add or delete without disturbing the next. The NwWorld tests
// load small fixtures of their own, chiefly to see which are refused. Connections, contexts,
// buffers and enumerations are handles into that one shared world, so a test opens what it needs
// after the load. Bindery and connection codes are positive hexadecimal values, while directory
// codes are negative.
const char* kWorld = R"({
  "client": {"startup_status": 0},
  "attached": ["FS1", "FS2"],
  "file_servers": [
    {"name": "FS1", "access_level": 51, "user": "SUPERVISOR",
     "objects": [
       {"name": "SUPERVISOR", "type": "0x0100", "id": 1, "password": "boss"},
       {"name": "EVERYONE", "type": "0x0200", "id": 2,
        "properties": [{"name": "GROUP_MEMBERS", "members": ["SUPERVISOR"]}]},
       {"name": "ABCDEF12345608", "type": "0xFB03", "id": 16,
        "properties": [{"name": "NET_ADDRESS", "hex": "0000000100A0C9123456 87B8 00000000"}]},
       {"name": "PRMIRAVO", "type": "0x8008", "id": 17},
       {"name": "OTHER", "type": "0x8008", "id": 18}],
     "print_servers": [{"name": "PS1", "file_servers": ["FS2"],
       "printers": [{"name": "PS1", "attributes": {"26": [{"name": "Q1"}], "3": {"hex": "0100"}}},
                    {"name": "PS1", "attributes": {"26": [{"name": "Q2"}]}}]}],
     "queues": [{"name": "Q1"}, {"name": "Q2"}]},
    {"name": "FS2", "access_level": 68, "tree": "ACME_TREE"},
    {"name": "FS3", "reachable": false}],
  "directory": {"tree": "ACME_TREE", "context": "SALES.ACME", "user": "ADMIN.ACME",
    "objects": [{"name": "ACME", "class": "Organization"},
                {"name": "SALES.ACME", "class": "Organizational Unit"},
                {"name": "US", "class": "Country"},
                {"name": "ADMIN.ACME", "class": "User", "password": "secret"},
                {"name": "Q9.SALES.ACME", "class": "Queue"}],
    "rights": [{"subject": "ADMIN.ACME", "object": "*", "attribute": "[Entry Rights]", "rights": 31}]},
  "faults": [{"call": "NWGetObjectID", "code": "0x89FF", "times": 2}]
})";

// Loading kWorld also arms its faults again: in each of these tests the first two NWGetObjectID
// calls answer 0x89FF. A test that needs a real answer from that call has to use them up first.
class NwClient : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure in SetUp keeps the test body from running, so no test goes on over a world
    // that did not load.
    ASSERT_TRUE(nwworld::load_fixture_text(kWorld, &error)) << error;
    // Cleared after the load, so log_text() starts from the test's own calls.
    nwworld::clear_call_log();
  }
  // Uses EXPECT because ASSERT needs a function returning void. If the open fails, the failure is
  // recorded and the test continues with whatever c holds, which is 0 unless the call wrote to it.
  NWCONN_HANDLE open(const char* server) {
    NWCONN_HANDLE c = 0;
    EXPECT_EQ(0, NWCCOpenConnByName(0, server, 2, 1, 0, &c));
    return c;
  }
  // Each entry ends in a newline, so a search for text without one cannot match across two
  // entries.
  std::string log_text() {
    std::string all;
    for (auto& l : nwworld::call_log()) all += l + "\n";
    return all;
  }
};

// The id is both input and output: a successful call leaves the id it found, and the next call
// goes on from there. Of the two objects of type 0x8008, PRMIRAVO (17) fits "PR*" and OTHER (18)
// does not, so the second call fails.
TEST_F(NwClient, BinderyScanWalksObjectsByIdUntilTheScanFails) {
  NWCONN_HANDLE conn = 0;
  ASSERT_EQ(0, NWGetDefaultConnectionID(&conn));
  std::vector<std::string> names;
  // 0xFFFFFFFF starts the scan from the beginning; any other value would continue after that id.
  uint32_t id = 0xFFFFFFFF;
  char name[48];
  uint16_t type = 0;
  uint8_t props = 0, flags = 0, security = 0;
  int32_t r;
  while ((r = NWScanObject(conn, "PR*", 0x8008, &id, name, &type, &props, &flags, &security)) == 0) names.push_back(name);
  EXPECT_EQ(0x89FC, r);
  EXPECT_EQ(17u, id);  // the failing call leaves the id as it was
  EXPECT_EQ(std::vector<std::string>{"PRMIRAVO"}, names);

  uint8_t value[128] = {};
  // Starts at 1 so that the 0 expected below can only come from the call.
  uint8_t more = 1, pflags = 0;
  // Segments are numbered from 1 and hold 128 bytes each. This value is 16 bytes long, so the
  // first segment is also the last and "more" comes back 0.
  ASSERT_EQ(0, NWReadPropertyValue(conn, "ABCDEF12345608", 0xFB03, "NET_ADDRESS", 1, value, &more, &pflags));
  // An IPX address: four bytes of network, six of node and two of socket, each high byte first.
  // The fixture's four trailing zero bytes are not compared.
  const uint8_t address[12] = {0, 0, 0, 1, 0x00, 0xA0, 0xC9, 0x12, 0x34, 0x56, 0x87, 0xB8};
  EXPECT_EQ(0, std::memcmp(value, address, 12));
  EXPECT_EQ(0, more);
  EXPECT_EQ(0x89FB, NWReadPropertyValue(conn, "PRMIRAVO", 0x8008, "NET_ADDRESS", 1, value, &more, &pflags));
}

// Members are named in the fixture but read back as ids. SUPERVISOR has id 1, so the first four
// bytes are 00 00 00 01; in little-endian order they would be 01 00 00 00.
TEST_F(NwClient, SetPropertiesHoldMemberIdsBigEndian) {
  NWCONN_HANDLE conn = open("FS1");
  uint8_t value[128];
  uint8_t more, flags;
  ASSERT_EQ(0, NWReadPropertyValue(conn, "EVERYONE", 0x0200, "GROUP_MEMBERS", 1, value, &more, &flags));
  // The text has embedded zero bytes, so it must be compared by length; a string comparison would
  // stop at the first byte.
  EXPECT_EQ(0, std::memcmp(value, "\0\0\0\1", 4));
  // The fixture already lists SUPERVISOR as a member, so adding it is refused. It can then be
  // deleted once, and the second delete finds no such member.
  EXPECT_EQ(0x89E9, NWAddObjectToSet(conn, "EVERYONE", 0x0200, "GROUP_MEMBERS", "SUPERVISOR", 0x0100));
  EXPECT_EQ(0, NWDeleteObjectFromSet(conn, "EVERYONE", 0x0200, "GROUP_MEMBERS", "SUPERVISOR", 0x0100));
  EXPECT_EQ(0x89EA, NWDeleteObjectFromSet(conn, "EVERYONE", 0x0200, "GROUP_MEMBERS", "SUPERVISOR", 0x0100));
}

// A server that is known but unreachable (FS3) gives the same code as one that does not exist. The
// scan then yields FS1 and FS2, the attached servers, in attach order.
TEST_F(NwClient, ConnectionsReachOnlyReachableServers) {
  NWCONN_HANDLE c = 0;
  EXPECT_EQ(0x880F, NWCCOpenConnByName(0, "FS3", 2, 1, 0, &c));
  EXPECT_EQ(0x880F, NWCCOpenConnByName(0, "NOWHERE", 2, 1, 0, &c));
  // The attached servers, with the access level each grants.
  uint32_t it = 0;
  NWCONN_REF ref;
  std::vector<std::string> supervisor;
  while (NWCCScanConnRefs(&it, &ref) == 0) {
    char server[49];
    // Item 7 is the server's name as text, item 1 further down its authentication state as a
    // 32-bit number. The size passed has to suit the item.
    ASSERT_EQ(0, NWCCGetConnRefInfo(ref, 7, sizeof server, server));
    NWCONN_HANDLE conn = open(server);
    uint8_t level = 0;
    uint32_t oid = 0;
    ASSERT_EQ(0, NWGetBinderyAccessLevel(conn, &level, &oid));
    // Both bits of each half must be set. FS1 grants 51, which is 0x33, and passes; FS2 grants 68,
    // which is 0x44, and 0x44 & 0x33 is 0.
    if ((level & 0x33) == 0x33) supervisor.push_back(server);
    EXPECT_EQ(0, NWCCCloseConn(conn));
    // The handle is gone after the first close, so using it again is an invalid connection rather
    // than a second success.
    EXPECT_EQ(0x8801, NWCCCloseConn(conn));
  }
  EXPECT_EQ(std::vector<std::string>{"FS1"}, supervisor);
  // Authentication state: FS2 is in the tree the user is logged into.
  it = 0;
  std::vector<uint32_t> auth;
  while (NWCCScanConnRefs(&it, &ref) == 0) {
    // 9 is none of the states expected below, so a call that succeeds without writing the state is
    // noticed.
    uint32_t state = 9;
    ASSERT_EQ(0, NWCCGetConnRefInfo(ref, 1, 4, &state));
    auth.push_back(state);
  }
  // 1 is a bindery login and 2 a directory one. FS1 names no tree and gets 1; FS2 names ACME_TREE,
  // the directory's own tree, and gets 2.
  EXPECT_EQ((std::vector<uint32_t>{1, 2}), auth);
}

// The fixture's fault has "times": 2, so two calls are answered with the injected code and the
// third reaches the world and finds id 1.
TEST_F(NwClient, FaultsFireTheirCountThenStop) {
  NWCONN_HANDLE conn = open("FS1");
  uint32_t id = 0;
  EXPECT_EQ(0x89FF, NWGetObjectID(conn, "SUPERVISOR", 0x0100, &id));
  EXPECT_EQ(0x89FF, NWGetObjectID(conn, "SUPERVISOR", 0x0100, &id));
  EXPECT_EQ(0, NWGetObjectID(conn, "SUPERVISOR", 0x0100, &id));
  EXPECT_EQ(1u, id);
  // The log writes numbers in decimal: type 0x0100 appears as 256 and code 0x89FF as 35327. The
  // suffix tells an injected answer from one the world gave.
  EXPECT_NE(std::string::npos, log_text().find("NWGetObjectID(conn=" + std::to_string(conn) +
                                               ", object=\"SUPERVISOR\", type=256) = 35327 (injected)"));
}

TEST_F(NwClient, PasswordsNeverReachTheCallLog) {
  NWCONN_HANDLE conn = open("FS1");
  // The wrong old password must leave the stored one alone, or the change from "boss" that follows
  // would fail too.
  EXPECT_EQ(0x89DE, NWChangeObjectPassword(conn, "SUPERVISOR", 0x0100, "wrong", "newsecret"));
  EXPECT_EQ(0, NWChangeObjectPassword(conn, "SUPERVISOR", 0x0100, "boss", "newsecret"));
  NWDSContextHandle ctx = NWDSCreateContext();
  // The leading dot makes the name complete, so the context SALES.ACME is not appended to it.
  EXPECT_EQ(-669, NWDSLogin(ctx, 0, ".ADMIN.ACME", "nope", 0));
  EXPECT_EQ(0, NWDSLogin(ctx, 0, ".ADMIN.ACME", "secret", 0));
  std::string log = log_text();
  // Text arguments are logged in double quotes, as object names are, so the closing quote in the
  // last entry matches a password logged that way.
  for (const char* secret : {"boss", "wrong", "newsecret", "nope", "secret\""})
    EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
  // Shows that the password calls were logged at all; without it the checks above would also pass
  // on an empty log.
  EXPECT_NE(std::string::npos, log.find("new=<password>"));
}

TEST_F(NwClient, BinderyReadRenamesPrintersOfTheSameNameAndBack) {
  // Two printers both named like their print server are told apart by a
  // rename during a read, as the device management library does.
  NWCONN_HANDLE conn = open("FS1");
  NWPSSequence seq = 0;
  char ps[257], printer[257];
  ASSERT_EQ(0, NWPSCfgGetFirstPrinter(0, conn, &seq, nullptr, printer));
  int n = 0;
  std::vector<std::string> seen;
  do {
    seen.push_back(printer);
    std::string tmp = "PS1-" + std::to_string(n++);
    // Attribute 2 is the printer's name, given as old value and new value. The first pass turns
    // the first "PS1" into "PS1-0", so on the second pass "PS1" can only mean the other printer,
    // which becomes "PS1-1". The enumeration has to keep its place while names change under it.
    ASSERT_EQ(0, NWPSCfgModifyPrinterAttr(0, conn, "PS1", printer, 2, printer, tmp.c_str()));
  } while (NWPSCfgGetNextPrinter(seq, ps, printer) == 0);
  NWPSCfgEndNextPrinter(seq);
  // Both printers are seen under their old name, each once: a renamed printer is not returned
  // again.
  EXPECT_EQ((std::vector<std::string>{"PS1", "PS1"}), seen);
  std::vector<uint8_t> value(1104);
  NWPSSequence aseq = 0;
  ASSERT_EQ(0, NWPSCfgGetFirstPrinterAttr(0, conn, "PS1", "PS1-1", 26, &aseq, value.data()));
  // Q2 belongs to the second printer in the fixture, which proves that each rename reached the
  // right one.
  EXPECT_STREQ("Q2", reinterpret_cast<NWPSNameValue*>(value.data())->name);
  EXPECT_NE(0, NWPSCfgGetNextPrinterAttr(aseq, "PS1-1", value.data()));
  NWPSCfgEndNextPrinterAttr(aseq);
  ASSERT_EQ(0, NWPSCfgGetFirstPrinterAttr(0, conn, "PS1", "PS1-0", 3, &aseq, value.data()));
  auto* data = reinterpret_cast<NWPSDataValue*>(value.data());
  // The fixture's hex "0100" is two bytes, 01 and 00, and the length counts bytes, not digits.
  EXPECT_EQ(2u, data->length);
  EXPECT_EQ(1, data->data[0]);
}

// The fixture lists only FS2 for PS1. FS1, the server PS1 is configured on, is put in front by the
// enumeration itself.
TEST_F(NwClient, ServicedFileServersStartWithTheirOwn) {
  NWCONN_HANDLE conn = open("FS1");
  NWPSSequence seq;
  char fs[48];
  ASSERT_EQ(0, NWPSCfgGetFirstNServer(0, conn, "PS1", &seq, fs));
  std::vector<std::string> list{fs};
  while (NWPSCfgGetNextNServer(seq, fs) == 0) list.push_back(fs);
  EXPECT_EQ((std::vector<std::string>{"FS1", "FS2"}), list);
  EXPECT_EQ(0x89FC, NWPSCfgGetFirstNServer(0, conn, "NOPS", &seq, fs));
}

// Adding a print server also creates a bindery object of type 0x0700 with its name, and deleting
// it removes that object, so NWGetObjectID is used here to watch both.
TEST_F(NwClient, BinderyPrintServerObjectsFollowTheConfiguration) {
  NWCONN_HANDLE conn = open("FS2");
  uint32_t id;
  // The results are ignored on purpose: these two calls only use up the fixture's faults, so that
  // the next one shows the world's own answer.
  for (int i = 0; i < 2; ++i) NWGetObjectID(conn, "PSNEW", 0x0700, &id);  // the injected faults
  EXPECT_EQ(0x89FC, NWGetObjectID(conn, "PSNEW", 0x0700, &id));
  EXPECT_EQ(0, NWPSCfgAddPrintServer(0, conn, "PSNEW"));
  EXPECT_EQ(0x89EE, NWPSCfgAddPrintServer(0, conn, "PSNEW"));
  EXPECT_EQ(0, NWGetObjectID(conn, "PSNEW", 0x0700, &id));
  uint32_t number = 0xFFFFFFFF;
  // A missing print server has its own code when a printer is added to it, 0x7764, unlike the
  // 0x89FC that deleting one gives below.
  EXPECT_EQ(0x7764, NWPSCfgAddPrinter(0, conn, "NOPS", "P", &number));
  EXPECT_EQ(0, NWPSCfgAddPrinter(0, conn, "PSNEW", "PSNEW-LPT1", &number));
  // Printers are numbered from 0. The variable started at 0xFFFFFFFF, so the 0 was written by the
  // call.
  EXPECT_EQ(0u, number);
  NWPSNameValue q{"Q1", 0, 0};
  EXPECT_EQ(0, NWPSCfgAddPrinterAttr(0, conn, "PSNEW", "PSNEW-LPT1", 26, &q));
  // The print server still has a printer with a queue assigned; neither keeps it from being
  // deleted.
  EXPECT_EQ(0, NWPSCfgDeletePrintServer(0, conn, "PSNEW"));
  EXPECT_EQ(0x89FC, NWGetObjectID(conn, "PSNEW", 0x0700, &id));
  EXPECT_EQ(0x89FC, NWPSCfgDeletePrintServer(0, conn, "PSNEW"));
}

TEST_F(NwClient, DirectoryNamesResolveAgainstTheNameContext) {
  NWDSContextHandle ctx = NWDSCreateContext();
  ASSERT_GT(ctx, 0);
  char text[514];
  ASSERT_EQ(0, NWDSGetContext(ctx, DCK_NAME_CONTEXT, text));
  EXPECT_STREQ("SALES.ACME", text);
  ASSERT_EQ(0, NWDSGetContext(ctx, DCK_TREE_NAME, text));
  EXPECT_STREQ("ACME_TREE", text);
  // The type prefix is dropped and the context appended: "CN=Q9" with SALES.ACME gives
  // "Q9.SALES.ACME". Abbreviating takes the context off again.
  EXPECT_EQ(0, NWDSCanonicalizeName(ctx, "CN=Q9", text));
  EXPECT_STREQ("Q9.SALES.ACME", text);
  EXPECT_EQ(0, NWDSAbbreviateName(ctx, "Q9.SALES.ACME", text));
  EXPECT_STREQ("Q9", text);
  EXPECT_EQ(0, NWDSWhoAmI(ctx, text));
  EXPECT_STREQ("ADMIN.ACME", text);
  uint32_t rights = 0;
  // The fixture grants 31 on object "*", which covers every object, so the user's rights to itself
  // come from that entry.
  EXPECT_EQ(0, NWDSGetEffectiveRights(ctx, ".ADMIN.ACME", ".ADMIN.ACME", "[Entry Rights]", &rights));
  EXPECT_EQ(31u, rights);
  EXPECT_EQ(-601, NWDSSetContext(ctx, DCK_NAME_CONTEXT, "NOWHERE.ACME"));
  // From the root a name stands as it is. Under SALES.ACME the undotted "Q9.SALES.ACME" below
  // would be taken as relative and get the context appended once more.
  EXPECT_EQ(0, NWDSSetContext(ctx, DCK_NAME_CONTEXT, "[Root]"));
  EXPECT_EQ(0, NWDSRemoveObject(ctx, "Q9.SALES.ACME"));
  EXPECT_EQ(-601, NWDSRemoveObject(ctx, "Q9.SALES.ACME"));
  // ACME still has SALES and ADMIN beneath it, and an object with subordinates cannot be removed.
  EXPECT_EQ(-627, NWDSRemoveObject(ctx, "ACME"));
  EXPECT_EQ(0, NWDSFreeContext(ctx));
}

TEST_F(NwClient, SearchListsSubordinatesMatchingTheFilter) {
  NWDSContextHandle ctx = NWDSCreateContext();
  ASSERT_EQ(0, NWDSSetContext(ctx, DCK_NAME_CONTEXT, "[Root]"));
  NWDSBufHandle request = 0, result = 0;
  NWDSFilterCursor cur = 0;
  ASSERT_EQ(0, NWDSAllocBuf(4096, &request));
  ASSERT_EQ(0, NWDSInitBuf(ctx, 28, request));
  ASSERT_EQ(0, NWDSAllocFilter(&cur));
  // Builds Class = Country OR Class = Organization as a flat run of tokens: name, equals, value,
  // then OR before the second group. The OR is skipped for the first class, since it has no left
  // side yet.
  for (const char* cls : {"Country", "Organization"}) {
    if (std::strcmp(cls, "Country") != 0) {
      ASSERT_EQ(0, NWDSAddFilterToken(cur, FTOK_OR, nullptr, 0));
    }
    ASSERT_EQ(0, NWDSAddFilterToken(cur, FTOK_ANAME, "Object Class", 20));
    ASSERT_EQ(0, NWDSAddFilterToken(cur, FTOK_EQ, nullptr, 0));
    ASSERT_EQ(0, NWDSAddFilterToken(cur, FTOK_AVAL, cls, 20));
  }
  ASSERT_EQ(0, NWDSAddFilterToken(cur, FTOK_END, nullptr, 0));
  ASSERT_EQ(0, NWDSPutFilter(ctx, request, cur, 0));
  ASSERT_EQ(0, NWDSAllocBuf(8192, &result));
  // -1 starts a new search, and -1 coming back means that all results fitted in this one buffer.
  int32_t iter = -1;
  uint32_t searched = 0, count = 0;
  ASSERT_EQ(0, NWDSSearch(ctx, "[Root]", 1, 0, request, 0, 0, 0, &iter, 0, &searched, result));
  EXPECT_EQ(-1, iter);
  ASSERT_EQ(0, NWDSGetObjectCount(ctx, result, &count));
  ASSERT_EQ(2u, count);
  char name[514];
  NWDSObjectInfo info;
  uint32_t attrs;
  // Each call takes the next object from the buffer, so the order of calls matters and the third
  // one fails after the two results.
  ASSERT_EQ(0, NWDSGetObjectName(ctx, result, name, &attrs, &info));
  EXPECT_STREQ("ACME", name);
  EXPECT_STREQ("Organization", info.baseClass);
  // Only direct subordinates are counted: Q9.SALES.ACME lies below SALES and is left out.
  EXPECT_EQ(2u, info.subordinateCount);  // SALES and ADMIN
  ASSERT_EQ(0, NWDSGetObjectName(ctx, result, name, &attrs, &info));
  EXPECT_STREQ("US", name);
  EXPECT_NE(0, NWDSGetObjectName(ctx, result, name, &attrs, &info));
}

// With 1 as first argument the print-services calls work on the directory and take a context where
// the bindery form takes a connection. Errors are then directory codes: a duplicate is -606 here,
// 0x89EE in the bindery.
TEST_F(NwClient, DirectoryPrintServicesUseFullNames) {
  NWDSContextHandle ctx = NWDSCreateContext();
  ASSERT_EQ(0, NWDSSetContext(ctx, DCK_NAME_CONTEXT, "[Root]"));
  EXPECT_EQ(0, NWPSCfgAddPrintServer(1, ctx, "PS7.SALES.ACME"));
  EXPECT_EQ(-606, NWPSCfgAddPrintServer(1, ctx, "PS7.SALES.ACME"));
  // Works because adding the print server also made a directory object of that name.
  EXPECT_EQ(0, NWDSChangeObjectPassword(ctx, 0, "PS7.SALES.ACME", "", "pw"));
  uint32_t n = 0xFFFFFFFF;
  EXPECT_EQ(0, NWPSCfgAddPrinter(1, ctx, "PS7.SALES.ACME", "PS7-LPT1.SALES.ACME", &n));
  NWPSSequence seq;
  char ps[257], printer[257];
  // strcpy returns its destination, so ps is filled and passed in one step; it limits the
  // enumeration to this print server.
  ASSERT_EQ(0, NWPSCfgGetFirstPrinter(1, ctx, &seq, strcpy(ps, "PS7.SALES.ACME"), printer));
  EXPECT_STREQ("PS7-LPT1.SALES.ACME", printer);
  std::vector<char> value(1104);
  NWPSSequence a;
  // The name attribute holds just the first part of the name, although the enumeration above gave
  // the printer's full name.
  ASSERT_EQ(0, NWPSCfgGetFirstPrinterAttr(1, ctx, "PS7.SALES.ACME", printer, 2, &a, value.data()));
  EXPECT_STREQ("PS7-LPT1", value.data());
  // "*" stands in the print server's place, so the printer is found without naming its server.
  EXPECT_EQ(0, NWPSCfgDeletePrinter(1, ctx, "*", "PS7-LPT1.SALES.ACME"));
  EXPECT_EQ(0, NWPSCfgDeletePrintServer(1, ctx, "PS7.SALES.ACME"));
  EXPECT_EQ(-601, NWPSCfgDeletePrintServer(1, ctx, "PS7.SALES.ACME"));
}

TEST_F(NwClient, ReadGivesTheNamedAttributesValuesInTurn) {
  std::string error;
  // Replaces the world SetUp loaded. SYS.CORP has no id and Q.CORP has 7, which with "next_id" 42
  // sets up the id checks further down.
  ASSERT_TRUE(nwworld::load_fixture_text(R"({"attached": ["FS1"], "file_servers": [{"name": "FS1", "next_id": 42}],
    "directory": {"tree": "T", "context": "[Root]", "user": "A.CORP",
      "objects": [{"name": "CORP", "class": "Organization"}, {"name": "A.CORP", "class": "User"},
                  {"name": "SYS.CORP", "class": "Volume", "attributes": {"Host Server": "FS1.CORP"}},
                  {"name": "Q.CORP", "class": "Queue", "id": 7}]}})", &error)) << error;
  const NWDSContextHandle ctx = NWDSCreateContext();
  NWDSBufHandle names = 0, out = 0;
  ASSERT_EQ(0, NWDSAllocBuf(4096, &names));
  ASSERT_EQ(0, NWDSAllocBuf(4096, &out));
  ASSERT_EQ(0, NWDSInitBuf(ctx, 3, names));
  ASSERT_EQ(0, NWDSPutAttrName(ctx, names, "Host Server"));
  ASSERT_EQ(0, NWDSPutAttrName(ctx, names, "Description"));  // no value: left out
  char name[33] = {}, value[514] = {};
  uint32_t count = 0, values = 0, syntax = 0;
  // The walk starts with the count.
  EXPECT_EQ(-319, NWDSGetAttrName(ctx, out, name, &values, &syntax));
  int32_t iteration = 0;
  EXPECT_EQ(-601, NWDSRead(ctx, ".NONE.CORP", 1, 0, names, &iteration, out));
  ASSERT_EQ(0, NWDSRead(ctx, ".SYS.CORP", 1, 0, names, &iteration, out));
  // The buffer is walked in a fixed order: the count, then an attribute's name, then its values.
  // It is 1 although two names were asked for, as Description has no value.
  ASSERT_EQ(0, NWDSGetAttrCount(ctx, out, &count));
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(0, NWDSGetAttrName(ctx, out, name, &values, &syntax));
  EXPECT_STREQ(name, "Host Server");
  EXPECT_EQ(values, 1u);
  EXPECT_EQ(syntax, 1u);
  EXPECT_EQ(-319, NWDSGetAttrVal(ctx, out, 3, value));  // another syntax than the attribute's
  // The refused call before did not use up the value: it is still there for the right syntax.
  ASSERT_EQ(0, NWDSGetAttrVal(ctx, out, syntax, value));
  EXPECT_STREQ(value, "FS1.CORP");
  EXPECT_EQ(-765, NWDSGetAttrVal(ctx, out, syntax, value));
  EXPECT_EQ(-765, NWDSGetAttrName(ctx, out, name, &values, &syntax));

  // Ids on a file server's connection: a fixture's id, else the server's next.
  NWCONN_HANDLE conn = 0;
  ASSERT_EQ(0, NWCCOpenConnByName(0, "FS1", 1, 0x8000, 0, &conn));
  uint32_t id = 0;
  EXPECT_EQ(0, NWDSMapNameToID(ctx, conn, ".Q.CORP", &id));
  EXPECT_EQ(id, 7u);
  // Without an id of its own the object takes the server's next one, 42, and keeps it; the
  // repeated call must not draw 43.
  EXPECT_EQ(0, NWDSMapNameToID(ctx, conn, ".SYS.CORP", &id));
  EXPECT_EQ(id, 42u);
  EXPECT_EQ(0, NWDSMapNameToID(ctx, conn, ".SYS.CORP", &id));
  EXPECT_EQ(id, 42u);  // the same object, the same id
  EXPECT_EQ(-601, NWDSMapNameToID(ctx, conn, ".NONE.CORP", &id));
  EXPECT_EQ(0x8801, NWDSMapNameToID(ctx, 999, ".Q.CORP", &id));
  NWCCCloseConn(conn);

  // Print-services lookups in the directory.
  EXPECT_EQ(0x7761, NWPSCfgVerifyPrintQueue(1, ctx, ".NEWQ.CORP"));
  EXPECT_EQ(-601, NWPSCfgVerifyPrintServer(1, ctx, ".PS.CORP"));
  // The code tells which part is missing: 0x7764 when the print server is unknown, -601 further
  // down when the server exists but the printer does not.
  EXPECT_EQ(0x7764, NWPSCfgVerifyPrinter(1, ctx, ".PS.CORP", ".P.CORP"));
  ASSERT_EQ(0, NWPSCfgAddPrintServer(1, ctx, ".PS.CORP"));
  EXPECT_EQ(0, NWPSCfgVerifyPrintServer(1, ctx, ".PS.CORP"));
  EXPECT_EQ(-601, NWPSCfgVerifyPrinter(1, ctx, ".PS.CORP", ".P.CORP"));
  uint32_t number = 0xFFFF;
  ASSERT_EQ(0, NWPSCfgAddPrinter(1, ctx, ".PS.CORP", ".P.CORP", &number));
  EXPECT_EQ(0, NWPSCfgVerifyPrinter(1, ctx, ".PS.CORP", ".P.CORP"));
  ASSERT_EQ(0, NWPSCfgAddPrintQueue(1, ctx, ".NEWQ.CORP", ".SYS.CORP"));
  EXPECT_EQ(0, NWPSCfgVerifyPrintQueue(1, ctx, ".NEWQ.CORP"));
  NWDSFreeBuf(names);
  NWDSFreeBuf(out);
  NWDSFreeContext(ctx);
}

TEST(NwWorld, AClientIsPresentUnlessTheFixtureSaysNot) {
  ASSERT_TRUE(nwworld::load_fixture_text("{}"));
  EXPECT_EQ(NWIsClientPresent(), 1);
  ASSERT_TRUE(nwworld::load_fixture_text(R"({"client": {"present": false}})"));
  EXPECT_EQ(NWIsClientPresent(), 0);
}

// Each text fails for a different reason: an empty server name, a fault without a code, and text
// that is not JSON.
TEST(NwWorld, AFixtureThatIsNotAWorldIsRefusedAndLeavesNoServers) {
  std::string error;
  EXPECT_FALSE(nwworld::load_fixture_text("{\"file_servers\": [{\"name\": \"\"}]}", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(nwworld::load_fixture_text("{\"faults\": [{\"call\": \"X\"}]}", &error));
  EXPECT_FALSE(nwworld::load_fixture_text("not json", &error));
  NWCONN_HANDLE c;
  EXPECT_NE(0, NWGetDefaultConnectionID(&c));
  EXPECT_EQ(0, NWCallsInit(nullptr, nullptr));  // a client without servers
}


// A world of one attached file server FS1 with these further fields and
// these objects.
std::string fs1_world(const std::string& fields, const std::string& objects = R"({"name": "A", "type": 1})") {
  // The fields are pasted right after the name, so they must begin with a comma, as in ',
  // "next_id": 42'. The objects go between the brackets as they are, separated by commas; an empty
  // text gives a server without objects.
  return R"({"attached": ["FS1"], "file_servers": [{"name": "FS1")" + fields + R"(, "objects": [)" + objects +
         "]}]}";
}

TEST(NwWorld, ObjectIdsThatWouldRestartEveryScanAreRefused) {
  // 0xFFFFFFFF is where a bindery scan starts: an object of that id would be
  // answered to every scan step, and a scan would never end.
  struct Case {
    // In the case where ids run out, A takes 4294967294 and B would need 4294967295, the scan's
    // start value.
    const char* name;
    std::string fixture;
    const char* error;  // empty: loads
  } cases[] = {
      {"the scan's start", fs1_world("", R"({"name": "A", "type": 1, "id": 4294967295})"), "bindery object id"},
      {"minus one", fs1_world("", R"({"name": "A", "type": 1, "id": "-1"})"), "bindery object id"},
      {"wider than 32 bits", fs1_world("", R"({"name": "A", "type": 1, "id": "0x1FFFFFFFF"})"), "bindery object id"},
      {"next id at the start", fs1_world(R"(, "next_id": 4294967295)", ""), "next_id"},
      {"ids run out",
       fs1_world(R"(, "next_id": 4294967294)", R"({"name": "A", "type": 1}, {"name": "B", "type": 1})"),
       "no object id left"},
      {"the highest id", fs1_world("", R"({"name": "A", "type": 1, "id": 4294967294})"), ""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(nwworld::load_fixture_text(c.fixture, &error), !*c.error) << c.name << ": " << error;
    // Finding an empty text succeeds at position 0, so this line also holds for the cases that
    // load.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    if (*c.error) continue;
    NWCONN_HANDLE conn = 0;
    ASSERT_EQ(0, NWGetDefaultConnectionID(&conn)) << c.name;
    uint32_t id = 0xFFFFFFFF;
    char name[48];
    int answers = 0;
    // The limit of 10 turns a scan that never ends into a failed check instead of a hanging test.
    while (answers < 10 && NWScanObject(conn, "*", 0xFFFF, &id, name, nullptr, nullptr, nullptr, nullptr) == 0)
      ++answers;
    EXPECT_EQ(answers, 1) << c.name;
  }
}

// A number outside the field it fills is refused with the field's name,
// never wrapped to fit (a version of 300 is no version byte); the largest
// that fits is taken.
TEST(NwWorld, NumbersOutsideTheirFieldAreRefusedByName) {
  const struct {
    const char* name;
    std::string fixture;
    const char* error;  // empty: loads
  } cases[] = {
      {"version byte", fs1_world(R"(, "version": [300, 11])"), "\"version\""},
      {"access level", fs1_world(R"(, "access_level": 256)"), "\"access_level\""},
      {"negative rights", fs1_world(R"(, "directory_rights": -1)"), "\"directory_rights\""},
      {"object type", fs1_world("", R"({"name": "A", "type": 65536})"), "\"type\""},
      {"object flags", fs1_world("", R"({"name": "A", "type": 1, "flags": "0x100"})"), "\"flags\""},
      {"beyond 64 bits", fs1_world(R"(, "access_level": 18446744073709551615)"), "\"access_level\""},
      {"text beyond 64 bits", fs1_world(R"(, "access_level": "0x1FFFFFFFFFFFFFFFF")"), "\"access_level\""},
      {"not a number", fs1_world(R"(, "access_level": "many")"), "\"access_level\""},
      {"the largest that fits", fs1_world(R"(, "version": [255, 255], "access_level": "0xFF")"), ""},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(nwworld::load_fixture_text(c.fixture, &error), !*c.error) << c.name << ": " << error;
    // The expected text includes the quotes around the field name, so the message must name the
    // field itself and not merely contain the word.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
