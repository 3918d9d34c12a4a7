// The NetWare print services: the mode queries and the four roles, over
// simulated print servers and the stand-in NetWare world.
#include <algorithm>
#include <string>

#include "netware_fixture.h"

namespace kestrad_test {
namespace {

using namespace netware;

// Puts the four mode records into the device store in every combination and checks both queries
// against a table. With 0x060A present the print-server mode is 2, otherwise 0x0600 gives 1, and
// neither gives 3. The remote-printer mode needs 0x0601: alone it gives 1, together with 0x060B it
// gives 2, and 0x060B without it still gives 3.
TEST_F(NetWareTest, ModesFollowTheDeviceRecords) {
  // The four flags say which records the device holds, in the order 0x060A, 0x0600, 0x0601,
  // 0x060B; the two numbers are the expected modes. The sixteen rows cover all combinations, so a
  // fifth record that influences a mode would double the table.
  struct Row {
    bool nds_ps, bindery_ps, rp, rp_nds;
    uint32_t ps_mode, rp_mode;
  } const table[] = {
      {false, false, false, false, 3, 3}, {false, true, false, false, 1, 3},
      {true, true, false, false, 2, 3},   {true, false, true, false, 2, 1},
      {false, false, true, true, 3, 2},   {false, false, false, true, 3, 3},
      // The remaining combinations: the print-server mode looks at 0x060A
      // and 0x0600 only, the remote-printer mode at 0x0601 and 0x060B only.
      {true, false, false, false, 2, 3},  {false, true, true, false, 1, 1},
      {true, true, true, false, 2, 1},    {false, true, false, true, 1, 3},
      {true, false, false, true, 2, 3},   {true, true, false, true, 2, 3},
      {false, true, true, true, 1, 2},    {true, false, true, true, 2, 2},
      {true, true, true, true, 2, 2},     {false, false, true, false, 3, 1},
  };
  for (const char* n : all()) {
    for (const Row& r : table) {
      // The store outlives a row, so records left from the row before would change the expected
      // modes.
      store(n).clear();
      if (r.nds_ps) store(n).put(0x50, 0x060A, {'O', 0});
      if (r.bindery_ps) store(n).put(0x50, 0x0600, {'F', 0});
      if (r.rp) store(n).put(0x50, 0x0601, {'P', 0});
      if (r.rp_nds) store(n).put(0x50, 0x060B, {'C', 0});
      // The records were put directly into the store and not through the library, so the flush has
      // to stand between these writes and the queries.
      flush(n);
      uint32_t ps = 0, rp = 0;
      ASSERT_EQ(DMGetNWPSOperatingMode(n, &ps), 0) << n;
      ASSERT_EQ(DMGetNWRPOperatingMode(n, &rp), 0) << n;
      EXPECT_EQ(ps, by_value(r.ps_mode)) << n;
      EXPECT_EQ(rp, by_value(r.rp_mode)) << n;
    }
  }
  uint32_t mode = 0;
  // For an unknown device the two queries fail with different codes, 2 and 4. Callers cannot share
  // one check for both.
  EXPECT_EQ(DMGetNWPSOperatingMode("NOSUCH", &mode), 2);
  EXPECT_EQ(DMGetNWRPOperatingMode("NOSUCH", &mode), 4);
}

// Takes one bindery configuration through its whole life on each family: configure, check the
// device records and the server objects, read back, configure again from what was read, remove.
// The steps build on each other, so an early failure is asserted and ends the test.
TEST_F(NetWareTest, ConfigureReadAndRemoveOnEveryFamily) {
  for (const char* n : all()) {
    SCOPED_TRACE(n);
    world(kWorld);
    alias(n, "PS1");
    auto c = config();
    ASSERT_EQ(DMConfigBinderyPS(n, &c), 0);

    // The device records.
    ASSERT_NE(record(n, 0x0600), nullptr);
    EXPECT_EQ(hexs(record(n, 0x0600)), hexs(std::vector<uint8_t>{'F', 'S', '1', 0}));
    // The scan interval is stored as a 16-bit value with the low byte first: 15 is 0x000F, hence
    // 0f 00. The read further down gives 15 back.
    EXPECT_EQ(hexs(record(n, 0x0603)), "0f00");
    ASSERT_NE(record(n, 0x0602), nullptr);
    EXPECT_EQ(record(n, 0x0602)->size(), 7u);  // scrambled, with its NUL
    ASSERT_NE(record(n, 0x0608), nullptr);
    // Two hex digits stand for one byte, so substr(4) skips the first two bytes, and the check
    // covers the four that follow.
    EXPECT_EQ(hexs(record(n, 0x0608)).substr(4), "ffffffff");

    // The objects: one printer per port and file server, all bearing the
    // print server's name; FS2 is serviced from FS1.
    auto s = snapshot();
    auto fs1 = s["FS1"]["print_servers"]["PS1"];
    auto fs2 = s["FS2"]["print_servers"]["PS1"];
    // The configuration has three queues: Q1 on port type 2 and Q3 on port type 1, both on FS1,
    // and Q2 on port type 2 on FS2. One printer per port and file server makes two printers on FS1
    // and one on FS2.
    ASSERT_EQ(fs1["printers"].size(), 2u);
    ASSERT_EQ(fs2["printers"].size(), 1u);
    for (auto& p : fs1["printers"]) EXPECT_EQ(p["name"], "PS1");
    EXPECT_EQ(fs1["file_servers"], nlohmann::json::array({"FS2"}));
    EXPECT_EQ(s["FS1"]["queues"]["Q1"], 1);
    EXPECT_EQ(s["FS2"]["queues"]["Q2"], 1);
    // The password is set once on each of the two file servers that got a print server object.
    EXPECT_EQ(calls("NWChangeObjectPassword").size(), 2u);
    for (auto& l : nwworld::call_log()) EXPECT_EQ(l.find("Secret"), std::string::npos) << l;

    // Reading gives the assignments back, not the password, and leaves the
    // file servers as they were.
    auto before = snapshot();
    // The read may rename printers for a moment while it works, so the whole world is compared
    // before and after it, not just the print server's own objects.
    auto r = sized<DMBinderyPsConfig>();
    ASSERT_EQ(DMGetBinderyPSConfig(n, &r), 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_STREQ(r.primaryFileServer, "FS1");
    EXPECT_EQ(by_value(r.scanInterval), 15u);
    EXPECT_EQ(by_value(r.passwordSet), 1u);
    EXPECT_STREQ(r.password, "");
    ASSERT_EQ(by_value(r.queueCount), 3u);
    std::vector<std::string> got;
    // Each assignment becomes one string of port type, file server and queue, for example 2FS1Q1.
    // Both lists are sorted before comparing, so the test does not depend on the order in which
    // the read finds the printers.
    for (uint32_t i = 0; i < r.queueCount; ++i)
      got.push_back(std::to_string(r.queues[i].portType) + r.queues[i].fileServer + r.queues[i].queue);
    std::sort(got.begin(), got.end());
    // This compares addresses and not text, so n has to come from the fixture's own constants. A
    // copy of the same name would take the wrong branch.
    uint32_t two = n == kMiravoCard ? 4 : 2;  // the internal card model names parallel port 1 so
    std::vector<std::string> want{"1FS1Q3", std::to_string(two) + "FS1Q1", std::to_string(two) + "FS2Q2"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    ASSERT_EQ(by_value(r.notifyCount), 1u);
    EXPECT_STREQ(r.notify[0].name, "JOE");
    EXPECT_EQ(by_value(r.notify[0].objectKind), 256u);

    // A configuration that keeps the stored password sets it again.
    nwworld::clear_call_log();
    // The structure from the read goes back in with an empty password and passwordSet at 1, which
    // asks for the password the device already stores. With one queue left, only FS1 gets a print
    // server, so one password call is expected where there were two.
    r.queueCount = 1;
    r.notifyCount = 0;
    ASSERT_EQ(DMConfigBinderyPS(n, &r), 0);
    EXPECT_EQ(calls("NWChangeObjectPassword").size(), 1u);
    EXPECT_EQ(snapshot()["FS2"]["print_servers"].size(), 0u) << "the previous objects are removed first";

    ASSERT_EQ(DMRemoveBinderyPSConfig(n), 0);
    EXPECT_EQ(snapshot()["FS1"]["print_servers"].size(), 0u);
    EXPECT_EQ(record(n, 0x0600), nullptr);
    EXPECT_EQ(record(n, 0x0603), nullptr);
    EXPECT_EQ(record(n, 0x0602), nullptr);
    // 13 is the result for a device that is not configured; the read gives it once the records are
    // gone.
    EXPECT_EQ(DMGetBinderyPSConfig(n, &r), 13);
  }
}

// A read must tell apart printers that carry the same name, so it renames them for its duration.
// Here the printers at positions 0 and 2 bear the print server's name and the one at position 1
// has its own.
TEST_F(NetWareTest, ReadGivesTemporaryNamesOnlyToSharedNamesAndRestoresThem) {
  world(blocks(R"({"attached": ["FS1"], "file_servers": [{"name": "FS1", "queues": [{"name": "Q1"}],
    "print_servers": [{"name": "PS1", "printers": [
      {"name": "PS1", "attributes": {"3": {"hex": "@PAR1@"}, "26": [{"name": "Q1"}]}},
      {"name": "OWN", "attributes": {"3": {"hex": "@SER@"}}},
      {"name": "PS1", "attributes": {"3": {"hex": "@PAR2@"}, "26": [{"name": "Q1"}]}}]},
      {"name": "PS10", "printers": [{"name": "PS10"}]}]}]})"));
  alias(kDunmar3, "PS1");
  store(kDunmar3).put(0x50, 0x0600, {'F', 'S', '1', 0});
  flush(kDunmar3);
  auto before = snapshot();
  auto r = sized<DMBinderyPsConfig>();
  ASSERT_EQ(DMGetBinderyPSConfig(kDunmar3, &r), 0);
  EXPECT_EQ(snapshot(), before);
  auto renames = calls("NWPSCfgModifyPrinterAttr");
  // Two printers are renamed and then restored, which makes four calls. The first two are the
  // temporary names, and their suffix is the printer's position in the list: 0 and 2, with 1 left
  // out because OWN is skipped.
  ASSERT_EQ(renames.size(), 4u);
  EXPECT_NE(renames[0].find("new=\"PS1-0\""), std::string::npos) << renames[0];
  EXPECT_NE(renames[1].find("new=\"PS1-2\""), std::string::npos) << renames[1];
  for (auto& l : renames) EXPECT_EQ(l.find("OWN"), std::string::npos) << l;
  // PS10 begins with PS1. A match by prefix would reach into the other print server, so its name
  // must not turn up in any call.
  for (auto& l : nwworld::call_log()) EXPECT_EQ(l.find("PS10"), std::string::npos) << l;
  ASSERT_EQ(by_value(r.queueCount), 2u);
  // Printer 0 is on parallel port 1, which is port type 2, and printer 2 is on parallel port 2,
  // which is port type 3.
  EXPECT_EQ(by_value(r.queues[0].portType), 2u);
  EXPECT_EQ(by_value(r.queues[1].portType), 3u);
}

// The fault lets one rename pass and fails the next. With a single printer the first call gives
// the temporary name and the second is the restore, so the failure leaves the temporary name in
// place and gets its own result code. It also shows that one printer is enough for a rename if it
// bears the print server's name.
TEST_F(NetWareTest, FailedRestoreHasItsOwnCode) {
  world(blocks(R"({"attached": ["FS1"], "file_servers": [{"name": "FS1",
    "print_servers": [{"name": "PS1", "printers": [
      {"name": "PS1", "attributes": {"3": {"hex": "@PAR1@"}}}]}]}],
    "faults": [{"call": "NWPSCfgModifyPrinterAttr", "code": "0x89FF", "times": 1, "after": 1}]})"));
  alias(kMiravo, "PS1");
  store(kMiravo).put(0x50, 0x0600, {'F', 'S', '1', 0});
  flush(kMiravo);
  auto r = sized<DMBinderyPsConfig>();
  EXPECT_EQ(DMGetBinderyPSConfig(kMiravo, &r), DM_ERR_NW_RESTORE_NAMES);
}

// Makes each server call of a configuration fail in turn and expects a distinct result for most
// steps, then passes in configurations that must be refused outright. In both parts the device
// must end without a 0x0600 record, so a failed attempt never looks configured.
TEST_F(NetWareTest, ConfigurationFaultsAndRefusals) {
  // A fault's "after" is the number of calls that succeed first. NWPSCfgAddPrinterAttr serves
  // several steps, so its position decides the result: the first call writes the printer's
  // configuration, the second adds a queue and the fifth adds the notify object. A change in the
  // order of these calls means new numbers here.
  struct Row {
    const char* faults;
    int result;
    bool deleted;  // the old print server was deleted before the failure
  } const table[] = {
      {R"([{"call": "NWCCOpenConnByName", "code": "0x8801", "times": 1}])", DM_ERR_FS_NOT_CONNECTED, false},
      {R"([{"call": "NWCCOpenConnByName", "code": "0x8801", "times": 1, "after": 2}])", DM_ERR_GENERAL, false},
      {R"([{"call": "NWPSCfgDeletePrintServer", "code": "0x89FF", "times": 1}])", DM_ERR_GENERAL, false},
      {R"([{"call": "NWPSCfgAddPrintServer", "code": "0x89FF", "times": 1}])", DM_ERR_NW_ADD_PS, true},
      {R"([{"call": "NWChangeObjectPassword", "code": "0x89FF", "times": 1}])", DM_ERR_NW_PASSWORD, true},
      {R"([{"call": "NWPSCfgAddPrinter", "code": "0x89FF", "times": 1}])", DM_ERR_NW_ADD_PRINTER, true},
      {R"([{"call": "NWPSCfgAddPrinterAttr", "code": "0x89FF", "times": 1}])", DM_ERR_NW_PRINTER_CONFIG, true},
      {R"([{"call": "NWPSCfgAddPrinterAttr", "code": "0x89FF", "times": 1, "after": 1}])", DM_ERR_NW_ADD_QUEUE, true},
      {R"([{"call": "NWPSCfgAddPrinterAttr", "code": "0x89FF", "times": 1, "after": 4}])", DM_ERR_NW_ADD_NOTIFY, true},
      {R"([{"call": "NWPSCfgAddNServer", "code": "0x89FF", "times": 1}])", DM_ERR_NW_PARTIAL, true},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.faults);
    // Each fault strikes a limited number of times and the configuration changes the servers, so
    // each row starts from a new world.
    world(with_faults(row.faults));
    alias(kPeskel, "PS1");
    store(kPeskel).clear();
    alias(kPeskel, "PS1");
    auto c = config();
    EXPECT_EQ(DMConfigBinderyPS(kPeskel, &c), by_value(row.result));
    EXPECT_EQ(record(kPeskel, 0x0600), nullptr) << "no device record after a failure";
    // A delete call in the log does not prove a deletion. In the row where the delete itself
    // fails, the result is DM_ERR_GENERAL, and the old print server still counts as present.
    EXPECT_EQ(!calls("NWPSCfgDeletePrintServer").empty() && row.result != DM_ERR_GENERAL, by_value(row.deleted));
  }

  // Refused before any server or device record is touched.
  struct Refusal {
    // Spoils one part of an otherwise valid configuration, so that the result can be traced to
    // that part. The password in the first row has 21 characters, and the queue counts are 0 and
    // 33.
    std::function<void(DMBinderyPsConfig&)> change;
    int result;
  } const refusals[] = {
      {[](DMBinderyPsConfig& c) { std::strcpy(c.password, "123456789012345678901"); }, DM_ERR_BAD_ARG},
      {[](DMBinderyPsConfig& c) { c.queueCount = 0; }, DM_ERR_BAD_ARG},
      {[](DMBinderyPsConfig& c) { c.queueCount = 33; }, DM_ERR_BAD_ARG},
      {[](DMBinderyPsConfig& c) { std::memset(c.queues[1].queue, 'Q', 60); }, DM_ERR_BAD_ARG},
      // JOE is on FS1, which holds no queue of a port-2 printer there.
      {[](DMBinderyPsConfig& c) { c.queues[0] = {2, "FS2", "Q2"}; }, DM_ERR_BAD_PORT_TYPE},
      {[](DMBinderyPsConfig& c) { c.queues[2] = {1, "FS3", "Q9"}; }, DM_ERR_GENERAL},
  };
  for (const Refusal& r : refusals) {
    world(kWorld);
    store(kPeskel).clear();
    alias(kPeskel, "PS1");
    auto c = config();
    r.change(c);
    EXPECT_EQ(DMConfigBinderyPS(kPeskel, &c), by_value(r.result));
    // Neither a delete nor an add may be logged: the checks have to come before the old print
    // server is removed, or a bad argument would cost the user the working configuration.
    EXPECT_TRUE(calls("NWPSCfgDeletePrintServer").empty());
    EXPECT_TRUE(calls("NWPSCfgAddPrintServer").empty());
    EXPECT_EQ(record(kPeskel, 0x0600), nullptr);
  }
  auto c = sized<DMBinderyPsConfig>();
  // The size field has to match the structure; both the configure and the read refuse another
  // value.
  c.size = 13577;
  EXPECT_EQ(DMConfigBinderyPS(kPeskel, &c), DM_ERR_STRUCT_SIZE);
  EXPECT_EQ(DMGetBinderyPSConfig(kPeskel, &c), DM_ERR_STRUCT_SIZE);
}

// The device holds a 0x0600 record and would normally count as configured. The 3 in record 0x2801
// overrides that: the read answers 13 and makes no server call at all.
TEST_F(NetWareTest, DunmarDeviceValueThreeLeavesTheFileServersAlone) {
  store(kDunmar1).put(0x50, 0x2801, {0, 3, 0, 0});
  store(kDunmar1).put(0x50, 0x0600, {'F', 'S', '1', 0});
  flush(kDunmar1);
  auto r = sized<DMBinderyPsConfig>();
  EXPECT_EQ(DMGetBinderyPSConfig(kDunmar1, &r), 13);
  EXPECT_TRUE(nwworld::call_log().empty());
}

// Feeds raw status replies to the device and checks how each is turned into the caller's
// structure. Kinds 1 to 3 read lists, which begin at instance 0xFFFF; each reply names the next
// instance in its first two bytes and says in byte 2 whether one follows.
TEST_F(NetWareTest, StatusReadsFollowTheInstanceChain) {
  const char* n = kMiravo;
  std::vector<uint8_t> ps(464);
  put16(ps, 72, 3);
  // Details above 10 in this reply come out lower by ten: 25 here is read as 15.
  put16(ps, 74, 25);
  puts_(ps, 76, "PS1");
  put16(ps, 124, 9);
  svc(n).set_status(27, 5, 0, ps);
  std::vector<uint8_t> a(326), b(326);
  // The first reply links to instance 7, and the 1 in byte 2 says that another entry follows. The
  // second reply leaves byte 2 at 0, which ends the list after two entries.
  put16(a, 0, 7);
  a[2] = 1;
  puts_(a, 4, "FS1");
  // 99 is not a detail the library passes on; the entry gets 1 instead. The second entry's 2 comes
  // through unchanged.
  put16(a, 54, 99);
  puts_(b, 4, "FS2");
  put16(b, 52, 5);
  put16(b, 54, 2);
  svc(n).set_status(27, 6, 0xFFFF, a);
  svc(n).set_status(27, 6, 7, b);
  std::vector<uint8_t> p(398);
  put16(p, 4, 12);
  // Job number 0 means that no job is active, although the total of 77 is still reported.
  put16(p, 104, 0);
  p[122] = 0xFF;
  put32(p, 114, 77);
  p[124] = 1;
  p[125] = 2;
  put16(p, 126, 17);
  // The text starts at offset 128, and 128 + 270 = 398, so it fills the reply to its last byte.
  // The name in the result must be cut to 97 characters and still end properly.
  puts_(p, 128, std::string(270, 'P'));  // runs past the field
  svc(n).set_status(27, 8, 0xFFFF, p);

  auto s0 = sized<DMBpsStatus0>();
  ASSERT_EQ(DMGetBinderyPSStatus(n, 0, &s0), 0);
  EXPECT_EQ(by_value(s0.state), 3u);
  EXPECT_EQ(by_value(s0.detail), 15u);
  EXPECT_STREQ(s0.printServer, "PS1");
  EXPECT_EQ(by_value(s0.scanInterval), 9u);
  auto s1 = sized<DMBpsStatus1>();
  ASSERT_EQ(DMGetBinderyPSStatus(n, 1, &s1), 0);
  ASSERT_EQ(by_value(s1.count), 2u);
  EXPECT_STREQ(s1.entry[0].name, "FS1");
  EXPECT_EQ(by_value(s1.entry[0].detail), 1u);
  EXPECT_STREQ(s1.entry[1].name, "FS2");
  EXPECT_EQ(by_value(s1.entry[1].raw), 5u);
  EXPECT_EQ(by_value(s1.entry[1].detail), 2u);
  auto s3 = sized<DMBpsStatus3>();
  ASSERT_EQ(DMGetBinderyPSStatus(n, 3, &s3), 0);
  ASSERT_EQ(by_value(s3.count), 1u);
  EXPECT_EQ(std::string(s3.entry[0].name), std::string(97, 'P'));
  EXPECT_EQ(by_value(s3.entry[0].state), 1u);
  EXPECT_EQ(by_value(s3.entry[0].portType), 3u);
  EXPECT_EQ(by_value(s3.entry[0].notifyError), 1);
  EXPECT_EQ(by_value(s3.entry[0].jobActive), 0);
  EXPECT_EQ(by_value(s3.entry[0].totalJobs), 77u);
  EXPECT_EQ(by_value(s3.entry[0].requiredForm), 2u);

  s0.size = 119;
  EXPECT_EQ(DMGetBinderyPSStatus(n, 0, &s0), DM_ERR_STRUCT_SIZE);
  // One byte less than the 3656 this kind needs. Kind 0 answers a wrong size with
  // DM_ERR_STRUCT_SIZE, the list kinds with DM_ERR_BUFFER_SMALL.
  s1.size = 3655;
  EXPECT_EQ(DMGetBinderyPSStatus(n, 1, &s1), DM_ERR_BUFFER_SMALL);
  s1.size = 3656;
  s1.count = 1234;
  // An unknown kind returns 0 here and leaves the structure as it was, which the marker 1234 in
  // count shows. A zero result alone does not tell the caller that data was filled in.
  EXPECT_EQ(DMGetBinderyPSStatus(n, 4, &s1), 0);
  EXPECT_EQ(by_value(s1.count), 1234u);
}

TEST_F(NetWareTest, QueueStatusGivesPortTypesByPortIndexAndStopsAtThirtyTwo) {
  // Port index 0 is parallel port 1, 1 parallel port 2, 2 the serial port,
  // anything else no port; the internal card model names parallel port 1 as
  // its card. A chain that never ends stops after 32 entries.
  struct Row {
    // The port index in the reply, then the expected port type on an ordinary model and on the
    // internal card model. They differ for index 0 only: 2 against 4.
    uint16_t index;
    uint32_t type, card_type;
  } const rows[] = {{0, 2, 4}, {1, 3, 3}, {2, 1, 1}, {3, 0, 0}, {0xFFFF, 0, 0}};
  for (const char* n : {kMiravo, kMiravoCard}) {
    for (uint16_t k = 0; k < 5; ++k) {
      std::vector<uint8_t> q(366);
      // The five replies form a ring: instance 0xFFFF links to 1, then 2, 3 and 4, and 4 links
      // back to 0xFFFF. Byte 2 says each time that more follow, so nothing in the data ends the
      // read.
      put16(q, 0, k == 4 ? 0xFFFF : k + 1);  // the last one links back to the first
      q[2] = 1;
      puts_(q, 4, "Q" + std::to_string(k));
      put16(q, 52, rows[k].index);
      puts_(q, 54, "FS" + std::to_string(k));
      put32(q, 102, 0xA0 + k);
      svc(n).set_status(27, 7, k == 0 ? 0xFFFF : k, q);
    }
    auto s = sized<DMBpsStatus2>();
    ASSERT_EQ(DMGetBinderyPSStatus(n, 2, &s), 0) << n;
    // The limit of 32 entries gives six full rounds of five and two more, so entry e must match
    // row e % 5; entry 31 is row 1.
    ASSERT_EQ(by_value(s.count), 32u) << n;
    for (uint32_t e = 0; e < 32; ++e) {
      const Row& r = rows[e % 5];
      EXPECT_EQ(by_value(s.entry[e].portType), n == kMiravoCard ? r.card_type : r.type) << n << " " << e;
      EXPECT_EQ(std::string(s.entry[e].queue), "Q" + std::to_string(e % 5));
      EXPECT_EQ(std::string(s.entry[e].fileServer), "FS" + std::to_string(e % 5));
      EXPECT_EQ(by_value(s.entry[e].raw), 0xA0u + e % 5);
    }
    s.size = 6535;
    EXPECT_EQ(DMGetBinderyPSStatus(n, 2, &s), DM_ERR_BUFFER_SMALL);
  }
}

// Configures, reads and removes a bindery remote printer on each family. FS1 already has the print
// server RPS with another printer in it, which must survive all steps.
TEST_F(NetWareTest, RemotePrinterConfigureReadAndRemove) {
  for (const char* n : all()) {
    SCOPED_TRACE(n);
    world(blocks(kRpWorld));
    std::string own = n;
    auto c = sized<DMBrpConfig>();
    std::strcpy(c.printServer, "RPS");
    std::strcpy(c.fileServer, "FS1");
    c.queueCount = 3;
    // The first two queues share a port and a file server, so they become one printer with two
    // queues. The third is on another file server and needs its own printer.
    c.queues[0] = {2, "FS1", "Q1"};
    c.queues[1] = {2, "FS1", "Q3"};
    c.queues[2] = {1, "FS2", "Q2"};
    ASSERT_EQ(DMConfigBRP(n, &c), 0);
    EXPECT_EQ(hexs(record(n, 0x0601)), hexs(std::vector<uint8_t>{'R', 'P', 'S', 0}));
    auto s = snapshot();
    auto fs1 = s["FS1"]["print_servers"]["RPS"]["printers"];
    ASSERT_EQ(fs1.size(), 2u);
    EXPECT_EQ(fs1[0]["name"], "PR0000210-RLPT1");
    EXPECT_EQ(fs1[1]["name"], own);
    EXPECT_EQ(fs1[1]["attrs"]["26"], 2);
    // FS2 held no print server: it is created there for the printer.
    ASSERT_EQ(s["FS2"]["print_servers"]["RPS"]["printers"].size(), 1u);
    EXPECT_EQ(s["FS2"]["print_servers"]["RPS"]["printers"][0]["name"], own);

    auto r = sized<DMBrpConfig>();
    ASSERT_EQ(DMGetBRPConfig(n, &r), 0);
    EXPECT_EQ(snapshot(), s);
    EXPECT_STREQ(r.printServer, "RPS");
    EXPECT_STREQ(r.fileServer, "FS1");
    ASSERT_EQ(by_value(r.queueCount), 3u);
    EXPECT_STREQ(r.queues[2].fileServer, "FS2");
    EXPECT_EQ(by_value(r.queues[2].portType), 1u);
    EXPECT_EQ(by_value(r.queues[0].portType), n == kMiravoCard ? 4u : 2u);

    uint32_t mode = 0;
    ASSERT_EQ(DMGetNWRPOperatingMode(n, &mode), 0);
    EXPECT_EQ(mode, 1u);
    // The remove is called with 1 here and with 0 in the alias test below; the server objects go
    // in both cases. In the NDS print server's remove, 1 leaves them alone.
    ASSERT_EQ(DMRemoveBRPConfig(n, 1), 0);
    s = snapshot();
    ASSERT_EQ(s["FS1"]["print_servers"]["RPS"]["printers"].size(), 1u);
    EXPECT_EQ(s["FS1"]["print_servers"]["RPS"]["printers"][0]["name"], "PR0000210-RLPT1");
    // Indexing this JSON value with a missing key gives null, whose size is 0, so the check holds
    // whether or not the print server itself remains on FS2.
    EXPECT_EQ(s["FS2"]["print_servers"]["RPS"]["printers"].size(), 0u);
    EXPECT_EQ(record(n, 0x0601), nullptr);
    EXPECT_EQ(DMGetBRPConfig(n, &r), 13);
  }
}

// Three printers bear the device's name. Unlike the print-server read, the first keeps its name
// and just the second and third get a temporary one, so two renames and two restores make four
// calls.
TEST_F(NetWareTest, RemotePrinterReadRenamesTheSecondAndThirdAndRestores) {
  world(blocks(R"({"attached": ["FS1"], "file_servers": [{"name": "FS1", "queues": [{"name": "Q1"}],
    "objects": [{"name": "RPS", "type": "0x0700"}],
    "print_servers": [{"name": "RPS", "printers": [
      {"name": "PR000010", "attributes": {"3": {"hex": "@PAR1@"}, "26": [{"name": "Q1"}]}},
      {"name": "PR000010", "attributes": {"3": {"hex": "@PAR2@"}}},
      {"name": "PR000010", "attributes": {"3": {"hex": "@SER@"}, "26": [{"name": "Q1"}]}}]}]}]})"));
  store(kMiravo).put(0x50, 0x0601, {'R', 'P', 'S', 0});
  flush(kMiravo);
  auto before = snapshot();
  auto r = sized<DMBrpConfig>();
  ASSERT_EQ(DMGetBRPConfig(kMiravo, &r), 0);
  EXPECT_EQ(snapshot(), before);
  auto renames = calls("NWPSCfgModifyPrinterAttr");
  ASSERT_EQ(renames.size(), 4u);
  EXPECT_NE(renames[0].find("new=\"PR000010-1\""), std::string::npos) << renames[0];
  EXPECT_NE(renames[1].find("new=\"PR000010-2\""), std::string::npos) << renames[1];
  // Each printer is read once, whichever of them a temporary name reached.
  ASSERT_EQ(by_value(r.queueCount), 2u);
  std::vector<uint32_t> ports{r.queues[0].portType, r.queues[1].portType};
  std::sort(ports.begin(), ports.end());
  EXPECT_EQ(ports, (std::vector<uint32_t>{1, 2}));
}

// With both 0x0601 and 0x060B the device is a remote printer in NDS mode, and a bindery
// configuration is refused before any server call. The second half reads the status, which needs
// the 0x0601 record without 0x060B.
TEST_F(NetWareTest, RemotePrinterRefusalsAndStatus) {
  world(blocks(kRpWorld));
  store(kOstrana).put(0x50, 0x0601, {'R', 'P', 'S', 0});
  store(kOstrana).put(0x50, 0x060B, {'C', 0});
  flush(kOstrana);
  auto c = sized<DMBrpConfig>();
  std::strcpy(c.printServer, "RPS");
  std::strcpy(c.fileServer, "FS1");
  EXPECT_EQ(DMConfigBRP(kOstrana, &c), DM_ERR_RP_MODE);
  EXPECT_TRUE(nwworld::call_log().empty());
  auto st = sized<DMBrpStatus>();
  EXPECT_EQ(DMGetBRPStatus(kOstrana, 0, &st), 13);
  EXPECT_EQ(DMGetBRPStatus(kSendra, 0, &st), 13);

  store(kPeskel).put(0x50, 0x0601, {'R', 'P', 'S', 0});
  flush(kPeskel);
  std::vector<uint8_t> reply(464);
  // The reply has the layout of the print server's status: state at 72, detail at 74, name at 76.
  // The detail is lowered by ten here too, so 21 is read as 11.
  put16(reply, 72, 2);
  put16(reply, 74, 21);
  puts_(reply, 76, "RPS");
  svc(kPeskel).set_status(31, 2, 0, reply);
  EXPECT_EQ(DMGetBRPStatus(kPeskel, 1, &st), 1);
  st.size = 109;
  EXPECT_EQ(DMGetBRPStatus(kPeskel, 0, &st), DM_ERR_BUFFER_SMALL);
  st.size = sizeof st;
  ASSERT_EQ(DMGetBRPStatus(kPeskel, 0, &st), 0);
  EXPECT_EQ(by_value(st.state), 2u);
  EXPECT_EQ(by_value(st.detail), 11u);
  EXPECT_STREQ(st.printServer, "RPS");
  c.size = 13227;
  EXPECT_EQ(DMGetBRPConfig(kPeskel, &c), DM_ERR_STRUCT_SIZE);
}

// A device with an alias names its remote printers by the alias, as its
// print server objects are named, so that its read and remove find them.
TEST_F(NetWareTest, RemotePrintersBearTheAliasOfTheDevice) {
  for (const char* n : {kSendra, kPeskel}) {
    SCOPED_TRACE(n);
    world(blocks(kRpWorld));
    // The alias has to be set before the configure, because the printer objects are named at that
    // moment.
    alias(n, "FRONTDESK");
    auto c = remote_config();
    ASSERT_EQ(DMConfigBRP(n, &c), 0);
    auto s = snapshot();
    auto fs1 = s["FS1"]["print_servers"]["RPS"]["printers"];
    ASSERT_EQ(fs1.size(), 2u);
    EXPECT_EQ(fs1[1]["name"], "FRONTDESK");
    ASSERT_EQ(s["FS2"]["print_servers"]["RPS"]["printers"].size(), 1u);
    EXPECT_EQ(s["FS2"]["print_servers"]["RPS"]["printers"][0]["name"], "FRONTDESK");

    auto r = sized<DMBrpConfig>();
    ASSERT_EQ(DMGetBRPConfig(n, &r), 0);
    ASSERT_EQ(by_value(r.queueCount), 2u);
    EXPECT_STREQ(r.queues[0].queue, "Q1");
    EXPECT_STREQ(r.queues[1].queue, "Q2");

    ASSERT_EQ(DMRemoveBRPConfig(n, 0), 0);
    s = snapshot();
    ASSERT_EQ(s["FS1"]["print_servers"]["RPS"]["printers"].size(), 1u);
    EXPECT_EQ(s["FS1"]["print_servers"]["RPS"]["printers"][0]["name"], "PR0000210-RLPT1");
    EXPECT_EQ(s["FS2"]["print_servers"]["RPS"]["printers"].size(), 0u);
  }
  // The second half does the same for NDS. Its printers are named by the alias and the port, so
  // two ports on one device give two different names.
  for (const char* n : {kColvy, kMiravo}) {
    SCOPED_TRACE(n);
    // Another device's printer, named as this device's printers were before
    // it had an alias: it stays.
    host_nds_print_server(std::string(n) + "-RLPT1");
    alias(n, "FRONTDESK");

    auto c = sized<DMNdsRpConfig>();
    std::strcpy(c.printServer, "HOST");
    std::strcpy(c.context, "SALES.ACME");
    std::strcpy(c.tree, "ACME");
    c.queueCount = 2;
    c.queues[0] = {2, "Q1.SALES.ACME"};
    c.queues[1] = {1, "Q2.SALES.ACME"};
    // The printers array is indexed by port: 0 and 1 are the parallel ports, 2 is the serial port.
    // The queues use port types 2 and 1, so the contexts belong in slots 0 and 2.
    std::strcpy(c.printers[0].context, "SALES.ACME");
    std::strcpy(c.printers[2].context, "SALES.ACME");
    nwworld::clear_call_log();
    ASSERT_EQ(DMConfigNDSRP(n, &c), 0);
    auto added = calls("NWPSCfgAddPrinter");
    ASSERT_EQ(added.size(), 2u);
    EXPECT_NE(added[0].find("\"FRONTDESK-RLPT1.SALES.ACME\""), std::string::npos) << added[0];
    EXPECT_NE(added[1].find("\"FRONTDESK-RCOM1.SALES.ACME\""), std::string::npos) << added[1];
    EXPECT_TRUE(calls("NWPSCfgDeletePrinter").empty());

    auto r = sized<DMNdsRpConfig>();
    ASSERT_EQ(DMGetNDSRPConfig(n, &r), 0);
    ASSERT_EQ(by_value(r.queueCount), 2u);
    // The read strips the port suffix: FRONTDESK-RLPT1 in the directory comes back as FRONTDESK.
    // The unused slot 1 reports port type 0.
    EXPECT_STREQ(r.printers[0].name, "FRONTDESK");
    EXPECT_STREQ(r.printers[2].name, "FRONTDESK");
    EXPECT_EQ(by_value(r.printers[1].portType), 0u);

    nwworld::clear_call_log();
    ASSERT_EQ(DMRemoveNDSRPConfig(n, 0), 0);
    auto deleted = calls("NWPSCfgDeletePrinter");
    ASSERT_EQ(deleted.size(), 2u);
    for (auto& l : deleted) EXPECT_NE(l.find("FRONTDESK-R"), std::string::npos) << l;
  }
}

// Runs an NDS print server through configure, read, a second configure from the read result, and
// remove. The tree name goes into record 0x1200 and the later operations compare it with the tree
// they find, so it has to be written and removed along with 0x060A.
TEST_F(NetWareTest, NdsPrintServerConfigureReadAndRemove) {
  for (const char* n : {kSendra, kMiravoCard, kDunmar3}) {
    SCOPED_TRACE(n);
    world(ds_world("ACME"));
    alias(n, "PS1");
    auto c = sized<DMNdsPsConfig>();
    std::strcpy(c.context, "SALES.ACME");
    std::strcpy(c.tree, "ACME");
    std::strcpy(c.password, "pw");
    c.scanInterval = 6;
    c.queueCount = 1;
    c.queues[0].portType = 2;
    std::strcpy(c.queues[0].queue, "Q1.SALES.ACME");
    c.printerCount = 1;
    c.printers[0].portType = 2;
    std::strcpy(c.printers[0].context, "SALES.ACME");
    c.notifyCount = 1;
    c.notify[0] = {2, 256, "ADMIN.ACME"};
    ASSERT_EQ(DMConfigNDSPS(n, &c), 0);
    EXPECT_EQ(hexs(record(n, 0x1200)), hexs(std::vector<uint8_t>{'A', 'C', 'M', 'E', 0}));
    ASSERT_NE(record(n, 0x060A), nullptr);
    // The queue's host file server learns the print server too.
    EXPECT_EQ(snapshot()["FS1"]["queues"]["Q1"], 1);
    // The quotes are part of the search text: the password has two letters, which could turn up
    // inside another word of the log.
    for (auto& l : nwworld::call_log()) EXPECT_EQ(l.find("\"pw\""), std::string::npos) << l;

    auto r = sized<DMNdsPsConfig>();
    ASSERT_EQ(DMGetNDSPSConfig(n, &r), 0);
    EXPECT_EQ(by_value(r.passwordSet), 1u);
    EXPECT_STREQ(r.password, "");
    EXPECT_EQ(by_value(r.scanInterval), 6u);
    ASSERT_EQ(by_value(r.printerCount), 1u);
    // No printer name was given, so the library makes one from the print server's name and the
    // port. The card model has the same name, although its port type reads back as 4.
    EXPECT_STREQ(r.printers[0].name, "PS1-LPT1");
    EXPECT_STREQ(r.printers[0].context, "SALES.ACME");
    uint32_t two = n == kMiravoCard ? 4 : 2;
    EXPECT_EQ(by_value(r.printers[0].portType), two);
    ASSERT_EQ(by_value(r.queueCount), 1u);
    EXPECT_STREQ(r.queues[0].queue, "Q1.SALES.ACME");
    ASSERT_EQ(by_value(r.notifyCount), 1u);
    EXPECT_STREQ(r.notify[0].name, "ADMIN.ACME");

    uint32_t mode = 0;
    ASSERT_EQ(DMGetNWPSOperatingMode(n, &mode), 0);
    EXPECT_EQ(mode, 2u);
    // Configuring again replaces the objects.
    nwworld::clear_call_log();
    ASSERT_EQ(DMConfigNDSPS(n, &r), 0) << ::testing::PrintToString(nwworld::call_log());
    ASSERT_EQ(DMGetNDSPSConfig(n, &r), 0);
    EXPECT_EQ(by_value(r.printerCount), 1u);

    ASSERT_EQ(DMRemoveNDSPSConfig(n, 0), 0);
    EXPECT_EQ(record(n, 0x060A), nullptr);
    EXPECT_EQ(record(n, 0x1200), nullptr);
    ASSERT_EQ(DMGetNWPSOperatingMode(n, &mode), 0);
    EXPECT_EQ(mode, 3u);
    EXPECT_FALSE(calls("NWPSCfgDeletePrintServer").empty());
  }
}

// The device's record names the tree ACME while the client finds OTHER. Both the read and the full
// remove refuse, and the device record must still be there afterwards, or the objects in the other
// tree could no longer be found from the device.
TEST_F(NetWareTest, NdsPrintServerInAnotherTree) {
  world(ds_world("OTHER"));
  alias(kMiravo, "PS1");
  store(kMiravo).put(0x50, 0x1200, {'A', 'C', 'M', 'E', 0});
  store(kMiravo).put(0x50, 0x060A, {'S', 0});
  flush(kMiravo);
  auto r = sized<DMNdsPsConfig>();
  EXPECT_EQ(DMGetNDSPSConfig(kMiravo, &r), DM_ERR_NDS_OTHER_TREE);
  EXPECT_EQ(DMRemoveNDSPSConfig(kMiravo, 0), DM_ERR_NDS_OTHER_TREE);
  ASSERT_NE(record(kMiravo, 0x060A), nullptr);
  // Letter case counts.
  world(ds_world("acme"));
  EXPECT_EQ(DMGetNDSPSConfig(kMiravo, &r), DM_ERR_NDS_OTHER_TREE);
  // The device records alone can always be removed.
  EXPECT_EQ(DMRemoveNDSPSConfig(kMiravo, 1), 0);
  EXPECT_EQ(record(kMiravo, 0x060A), nullptr);
  EXPECT_TRUE(calls("NWPSCfgDeletePrintServer").empty());
  // No device tree record: not configured, before any directory call.
  nwworld::clear_call_log();
  EXPECT_EQ(DMGetNDSPSConfig(kMiravo, &r), 13);
  EXPECT_TRUE(nwworld::call_log().empty());
  // A context that cannot be created is no handle.
  world(R"({"faults": [{"call": "NWDSCreateContext", "code": -328, "times": -1}]})");
  // The tree record is enough to get past the not-configured check, so the read reaches the
  // creation of the context and fails there.
  store(kMiravo).put(0x50, 0x1200, {'A', 'C', 'M', 'E', 0});
  flush(kMiravo);
  EXPECT_EQ(DMGetNDSPSConfig(kMiravo, &r), DM_ERR_NDS_CONTEXT);
  // Freeing is for contexts that were really created; after a failed creation there must be no
  // such call.
  EXPECT_TRUE(calls("NWDSFreeContext").empty());
}

// Configures, reads and removes NDS remote printers beside a printer of another device. That
// printer's name differs by a 0 after the device's name, so a match by prefix would delete it.
TEST_F(NetWareTest, NdsRemotePrinterConfigureReadAndRemove) {
  for (const char* n : {kColvy, kMiravoCard, kOstrana}) {
    SCOPED_TRACE(n);
    // The hosting print server, with another device's printer whose name
    // begins with this device's name.
    host_nds_print_server(std::string(n) + "0-RLPT1");

    auto c = sized<DMNdsRpConfig>();
    std::strcpy(c.printServer, "HOST");
    std::strcpy(c.context, "SALES.ACME");
    std::strcpy(c.tree, "ACME");
    c.queueCount = 3;
    c.queues[0] = {2, "Q1.SALES.ACME"};
    c.queues[1] = {2, "Q2.SALES.ACME"};
    c.queues[2] = {1, "Q1.SALES.ACME"};
    std::strcpy(c.printers[0].context, "SALES.ACME");
    std::strcpy(c.printers[2].context, "SALES.ACME");
    nwworld::clear_call_log();
    ASSERT_EQ(DMConfigNDSRP(n, &c), 0);
    EXPECT_EQ(calls("NWPSCfgAddPrinter").size(), 2u) << "one printer per port";
    EXPECT_TRUE(calls("NWPSCfgDeletePrinter").empty()) << "the other device's printer stays";
    uint32_t mode = 0;
    ASSERT_EQ(DMGetNWRPOperatingMode(n, &mode), 0);
    EXPECT_EQ(mode, 2u);

    auto r = sized<DMNdsRpConfig>();
    r.printerCount = 9;
    ASSERT_EQ(DMGetNDSRPConfig(n, &r), 0);
    // The read leaves printerCount as the caller set it; the slots in use are known by their port
    // type instead.
    EXPECT_EQ(by_value(r.printerCount), 9u);
    EXPECT_EQ(by_value(r.queueCount), 3u);
    EXPECT_EQ(by_value(r.printers[0].portType), n == kMiravoCard ? 4u : 2u);
    EXPECT_STREQ(r.printers[0].name, n);
    EXPECT_STREQ(r.printers[0].context, "SALES.ACME");
    EXPECT_EQ(by_value(r.printers[2].portType), 1u);
    EXPECT_EQ(by_value(r.printers[1].portType), 0u);

    // A record for another tree is refused before the directory is asked.
    nwworld::clear_call_log();
    // The comparison is with the tree stored on the device by the configure above, which is why
    // the refusal needs no directory call.
    std::strcpy(r.tree, "OTHER");
    EXPECT_EQ(DMConfigNDSRP(n, &r), DM_ERR_NDS_OTHER_TREE);
    EXPECT_TRUE(nwworld::call_log().empty());

    auto st = sized<DMNdsRpStatus>();
    EXPECT_EQ(DMGetNDSRPStatus(n, 1, &st), 1);
    st.size = 500;
    EXPECT_EQ(DMGetNDSRPStatus(n, 0, &st), DM_ERR_BUFFER_SMALL);

    ASSERT_EQ(DMRemoveNDSRPConfig(n, 0), 0);
    auto deleted = calls("NWPSCfgDeletePrinter");
    ASSERT_EQ(deleted.size(), 2u);
    for (auto& l : deleted) EXPECT_EQ(l.find(std::string(n) + "0-RLPT1"), std::string::npos) << l;
    EXPECT_EQ(record(n, 0x0601), nullptr);
    EXPECT_EQ(record(n, 0x060B), nullptr);
    EXPECT_EQ(record(n, 0x1200), nullptr);
  }
}

// The NDS status calls fill a plain byte buffer: its size in the first four bytes, set by the
// caller, the number of entries at offset 4, and the entries from offset 8. Numbers are stored low
// byte first.
TEST_F(NetWareTest, NdsPrintServerQueueAndPrinterStatus) {
  const char* n = kMiravo;  // three ports
  std::vector<uint8_t> q(366);
  q[2] = 0;  // the only entry
  puts_(q, 4, "Q1");
  put16(q, 52, 2);  // the serial port
  put32(q, 102, 0x01020304);
  put16(q, 108, 0xBEEF);
  puts_(q, 110, "SALES.ACME");
  svc(n).set_status(27, 7, 0xFFFF, q);
  std::vector<uint8_t> b(16840, 0);
  put32(b, 0, 16840);
  ASSERT_EQ(DMGetNDSPSStatus(n, 2, b.data()), 0);
  EXPECT_EQ(b[4], 1);
  // The reply keeps the queue and its context in separate fields; the entry joins them with a dot.
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 8), "Q1.SALES.ACME");
  EXPECT_EQ(b[8 + 514], 1);
  EXPECT_EQ(b[8 + 518] | b[8 + 519] << 8 | b[8 + 520] << 16 | b[8 + 521] << 24, 0x01020304);
  EXPECT_EQ(b[8 + 522] | b[8 + 523] << 8, 0xBEEF);

  // One printer status read per port, the second with a job; the third
  // says no more follow.
  std::vector<uint8_t> p0(398), p1(398), p2(398);
  // Printers are read by port at instances 0, 1 and 2, not by following links. Byte 2 still says
  // whether more follow.
  p0[2] = 1;
  puts_(p0, 128, "PS1-LPT1");
  p1[2] = 1;
  put16(p1, 4, 3);
  puts_(p1, 128, "PS1-LPT2");
  put16(p1, 126, 17);
  put16(p1, 104, 42);
  puts_(p1, 56, "Q1");
  put32(p1, 110, 900);
  put32(p1, 114, 5);
  p1[124] = 3;
  p1[125] = 4;
  p2[2] = 0;
  puts_(p2, 128, "PS1-COM1");
  svc(n).set_status(27, 8, 0, p0);
  svc(n).set_status(27, 8, 1, p1);
  svc(n).set_status(27, 8, 2, p2);
  std::vector<uint8_t> pr(34152, 0);
  // The printer list has room for 32 entries of 1067 bytes after the 8-byte head: 8 + 32 * 1067 =
  // 34152.
  put32(pr, 0, 34152);
  ASSERT_EQ(DMGetNDSPSStatus(n, 3, pr.data()), 0);
  ASSERT_EQ(pr[4], 3);
  const uint8_t* e = pr.data() + 8 + 1067;
  EXPECT_STREQ(reinterpret_cast<const char*>(e), "PS1-LPT2");
  EXPECT_EQ(e[518], 3);
  // The job number at offset 104 of the reply sets two fields: the active flag at 524 and the
  // number itself, 42, at 525. The third printer has job number 0, and its flag stays 0.
  EXPECT_EQ(e[524], 1);
  EXPECT_EQ(e[525], 42);
  EXPECT_STREQ(reinterpret_cast<const char*>(e + 529), "Q1");
  EXPECT_EQ(e[1047] | e[1048] << 8, 900);
  EXPECT_EQ(e[1051], 5);
  EXPECT_EQ(e[1063], 3);
  EXPECT_EQ(e[1065], 4);
  e += 1067;
  EXPECT_STREQ(reinterpret_cast<const char*>(e), "PS1-COM1");
  EXPECT_EQ(e[524], 0) << "no job";
  // When the reads fail, the last one's result is the operation's.
  svc(n).fail_status(27, 8, 5);
  // Clears everything but the size in the first four bytes, so that a count left from the
  // successful read cannot hide a failure.
  std::fill(pr.begin() + 4, pr.end(), 0);
  EXPECT_NE(DMGetNDSPSStatus(n, 3, pr.data()), 0);
  EXPECT_EQ(pr[4], 0);
  // 0x8567 is 34151, one byte too few. The two upper bytes of the size are already 0.
  pr[0] = 0x67;  // 34151
  pr[1] = 0x85;
  EXPECT_EQ(DMGetNDSPSStatus(n, 3, pr.data()), DM_ERR_BUFFER_SMALL);
}

// Reads the NDS print server's own status. The context comes from the device's reply, the tree
// name from record 0x1200 in the store. The detail 4 passes through unchanged.
TEST_F(NetWareTest, NdsPrintServerStatus) {
  const char* n = kDunmar3;
  std::vector<uint8_t> ps(464);
  put16(ps, 72, 9);
  put16(ps, 74, 4);
  put16(ps, 124, 5);
  put16(ps, 132, 0xBEEF);
  puts_(ps, 134, "SALES.ACME");
  svc(n).set_status(27, 5, 0, ps);
  store(n).put(0x50, 0x1200, {'A', 'C', 'M', 'E', 0});
  flush(n);
  std::vector<uint8_t> b(1048, 0);
  put32(b, 0, 1048);
  ASSERT_EQ(DMGetNDSPSStatus(n, 0, b.data()), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 4), "SALES.ACME");
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 518), "ACME");
  EXPECT_EQ(b[1032], 0);  // state 9 is no state the library knows
  EXPECT_EQ(b[1036], 4);
  EXPECT_EQ(b[1040], 5);
  EXPECT_EQ(b[1044] | b[1045] << 8, 0xBEEF);
  put32(b, 0, 1047);
  EXPECT_EQ(DMGetNDSPSStatus(n, 0, b.data()), DM_ERR_BUFFER_SMALL);
  // An unknown kind gives 1 here, not 0 as in the bindery status.
  EXPECT_EQ(DMGetNDSPSStatus(n, 5, b.data()), 1);
  std::vector<uint8_t> big(16968, 0);
  put32(big, 0, 16967);
  EXPECT_EQ(DMGetNDSPSStatus(n, 1, big.data()), DM_ERR_BUFFER_SMALL);
}

}  // namespace
}  // namespace kestrad_test
