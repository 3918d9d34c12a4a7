// The NetWare procedures as the file servers and the directory see them:
// the order of the client calls of every role's configure, read and remove
// on every family, and each procedure's codes with a fault injected at the
// call that gives them.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "netware_fixture.h"

namespace kestrad_test {
namespace {

using namespace netware;
using Calls = std::vector<std::string>;

// The device's name put in for @OWN@.
Calls own(Calls calls, const std::string& name) {
  for (std::string& c : calls)
    for (size_t at; (at = c.find("@OWN@")) != std::string::npos;) c.replace(at, 5, name);
  return calls;
}

Calls operator+(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The calls of a bindery print server's listing of its serviced file servers.
Calls serviced(const char* primary, const char* ps) {
  return {std::string("NWCCOpenConnByName ") + primary, std::string("NWPSCfgGetFirstNServer ") + ps, "NWCCCloseConn"};
}

// Port 2 serves Q1 on FS1 and Q2 on FS2; JOE on FS1 is notified.
DMBinderyPsConfig bindery_config() {
  auto c = sized<DMBinderyPsConfig>();
  std::strcpy(c.primaryFileServer, "FS1");
  std::strcpy(c.password, "Secret");
  c.scanInterval = 15;
  c.queueCount = 2;
  c.queues[0] = {2, "FS1", "Q1"};
  c.queues[1] = {2, "FS2", "Q2"};
  c.notifyCount = 1;
  c.notify[0] = {2, 256, "FS1", "JOE"};
  return c;
}

DMNdsPsConfig nds_config() {
  auto c = sized<DMNdsPsConfig>();
  std::strcpy(c.context, "SALES.ACME");
  std::strcpy(c.tree, "ACME");
  std::strcpy(c.password, "pw");
  c.queueCount = 1;
  c.queues[0].portType = 2;
  std::strcpy(c.queues[0].queue, "Q1.SALES.ACME");
  c.printerCount = 1;
  c.printers[0].portType = 2;
  std::strcpy(c.printers[0].context, "SALES.ACME");
  c.notifyCount = 1;
  c.notify[0] = {2, 256, "ADMIN.ACME"};
  return c;
}

DMNdsRpConfig nds_rp_config() {
  auto c = sized<DMNdsRpConfig>();
  std::strcpy(c.printServer, "HOST");
  std::strcpy(c.context, "SALES.ACME");
  std::strcpy(c.tree, "ACME");
  c.queueCount = 1;
  c.queues[0] = {2, "Q1.SALES.ACME"};
  std::strcpy(c.printers[0].context, "SALES.ACME");
  return c;
}

// The directory context as the procedures set it up: confidence 2, the
// root as name context, and for some the context flags.
Calls ds_context(bool flags, const char* name_context = "[Root]") {
  Calls c = {"NWDSCreateContext", "NWDSGetContext 2", "NWDSSetContext 2",
             std::string("NWDSSetContext 3 ") + name_context};
  if (flags) c = c + Calls{"NWDSGetContext 1", "NWDSSetContext 1"};
  return c;
}
const Calls kTreeCheck = {"NWDSCreateContext", "NWDSGetContext 11", "NWDSFreeContext"};

// A host print server in the directory for the NDS remote printers.
class NetWareCalls : public NetWareTest {
 protected:
  void nds_host() {
    alias(kPeskel, "HOST");
    auto h = sized<DMNdsPsConfig>();
    std::strcpy(h.context, "SALES.ACME");
    std::strcpy(h.tree, "ACME");
    ASSERT_EQ(DMConfigNDSPS(kPeskel, &h), 0);
    store(kPeskel).clear();
    flush(kPeskel);
    nwworld::clear_call_log();
  }
};

TEST_F(NetWareCalls, BinderyPrintServerCallsInOrderOnEveryFamily) {
  // Every connection is open before anything is deleted, the print server
  // is deleted everywhere before it is created anywhere, its printers are
  // renamed to its name only once they are complete, and the other file
  // servers are added to the primary's list last.
  const Calls per_server_fs1 = {
      "NWPSCfgAddPrintServer PS1", "NWChangeObjectPassword PS1 <password>",
      "NWPSCfgAddPrinter PS1 PS1-LPT1", "NWPSCfgAddPrinterAttr PS1 PS1-LPT1 3",
      "NWPSCfgAddPrintQueueAttr Q1 31", "NWPSCfgAddPrinterAttr PS1 PS1-LPT1 26",
      "NWPSCfgAddPrinterAttr PS1 PS1-LPT1 14", "NWPSCfgModifyPrinterAttr PS1 PS1-LPT1 2 PS1"};
  const Calls per_server_fs2 = {
      "NWPSCfgAddPrintServer PS1", "NWChangeObjectPassword PS1 <password>",
      "NWPSCfgAddPrinter PS1 PS1-LPT1", "NWPSCfgAddPrinterAttr PS1 PS1-LPT1 3",
      "NWPSCfgAddPrintQueueAttr Q2 31", "NWPSCfgAddPrinterAttr PS1 PS1-LPT1 26",
      "NWPSCfgModifyPrinterAttr PS1 PS1-LPT1 2 PS1"};
  const Calls configure =
      Calls{"NWCCOpenConnByName FS1", "NWCCOpenConnByName FS1", "NWCCOpenConnByName FS2",
            "NWPSCfgDeletePrintServer PS1 = 35324", "NWPSCfgDeletePrintServer PS1 = 35324"} +
      per_server_fs1 + per_server_fs2 +
      Calls{"NWPSCfgAddNServer PS1 FS2", "NWCCCloseConn", "NWCCCloseConn", "NWCCCloseConn"};
  // The read gives the printer that bears the print server's name a
  // temporary name while it reads it, and its own name back before the
  // connection closes.
  auto read_on = [](const char* fs, bool notify) {
    return Calls{std::string("NWCCOpenConnByName ") + fs, "NWPSCfgGetFirstPrinter PS1",
                 "NWPSCfgModifyPrinterAttr PS1 PS1 2 PS1-0", "NWPSCfgGetFirstPrinterAttr PS1 PS1-0 3",
                 "NWPSCfgGetFirstPrinterAttr PS1 PS1-0 26",
                 std::string("NWPSCfgGetFirstPrinterAttr PS1 PS1-0 14") + (notify ? "" : " = 35323"),
                 "NWPSCfgModifyPrinterAttr PS1 PS1-0 2 PS1", "NWCCCloseConn"};
  };
  const Calls read = serviced("FS1", "PS1") + read_on("FS1", true) + read_on("FS2", false);
  // Removal reaches every serviced server before it deletes on any.
  const Calls remove = serviced("FS1", "PS1") +
                       Calls{"NWCCOpenConnByName FS1", "NWCCCloseConn", "NWCCOpenConnByName FS2", "NWCCCloseConn",
                             "NWCCOpenConnByName FS1", "NWPSCfgDeletePrintServer PS1", "NWCCCloseConn",
                             "NWCCOpenConnByName FS2", "NWPSCfgDeletePrintServer PS1", "NWCCCloseConn"};
  for (const char* n : all()) {
    SCOPED_TRACE(n);
    world(kWorld);
    alias(n, "PS1");
    auto c = bindery_config();
    ASSERT_EQ(DMConfigBinderyPS(n, &c), 0);
    EXPECT_EQ(call_order(), configure);
    nwworld::clear_call_log();
    auto r = sized<DMBinderyPsConfig>();
    ASSERT_EQ(DMGetBinderyPSConfig(n, &r), 0);
    EXPECT_EQ(call_order(), read);
    // Configuring over a configuration removes the previous objects first.
    nwworld::clear_call_log();
    ASSERT_EQ(DMConfigBinderyPS(n, &c), 0);
    Calls again = call_order();
    ASSERT_GT(again.size(), remove.size());
    EXPECT_EQ(Calls(again.begin(), again.begin() + static_cast<long>(remove.size())), remove);
    nwworld::clear_call_log();
    ASSERT_EQ(DMRemoveBinderyPSConfig(n), 0);
    EXPECT_EQ(call_order(), remove);
  }
}

TEST_F(NetWareCalls, BinderyRemotePrinterCallsInOrderOnEveryFamily) {
  // FS2 holds no RPS: the first add of the printer there says so (0x7764),
  // the print server is added and the printer again. The other device's
  // PR0000210-RLPT1 on FS1 is listed and left alone.
  const Calls configure = {
      "NWCCOpenConnByName FS1", "NWGetObjectID RPS", "NWCCCloseConn",
      "NWCCOpenConnByName FS1", "NWCCOpenConnByName FS2",
      "NWPSCfgGetFirstPrinter RPS", "NWPSCfgGetFirstPrinter RPS = 35324",
      "NWPSCfgAddPrinter RPS @OWN@-RLPT1", "NWPSCfgAddPrinterAttr RPS @OWN@-RLPT1 3",
      "NWPSCfgAddPrintQueueAttr Q1 31", "NWPSCfgAddPrinterAttr RPS @OWN@-RLPT1 26",
      "NWPSCfgModifyPrinterAttr RPS @OWN@-RLPT1 2 @OWN@",
      "NWPSCfgAddPrinter RPS @OWN@-RCOM1 = 30564", "NWPSCfgAddPrintServer RPS",
      "NWPSCfgAddPrinter RPS @OWN@-RCOM1", "NWPSCfgAddPrinterAttr RPS @OWN@-RCOM1 3",
      "NWPSCfgAddPrintQueueAttr Q2 31", "NWPSCfgAddPrinterAttr RPS @OWN@-RCOM1 26",
      "NWPSCfgModifyPrinterAttr RPS @OWN@-RCOM1 2 @OWN@",
      "NWCCOpenConnByName FS1", "NWPSCfgAddNServer RPS FS2 = 35305", "NWCCCloseConn",
      "NWCCCloseConn", "NWCCCloseConn"};
  const Calls find = {"NWCCScanConnRefs", "NWCCGetConnRefInfo", "NWCCOpenConnByName FS1", "NWGetObjectID RPS",
                      "NWCCCloseConn"};
  auto read_on = [](const char* fs) {
    return Calls{std::string("NWCCOpenConnByName ") + fs, "NWPSCfgGetFirstPrinter RPS",
                 "NWPSCfgGetFirstPrinterAttr RPS @OWN@ 3", "NWPSCfgGetFirstPrinterAttr RPS @OWN@ 26",
                 "NWCCCloseConn"};
  };
  const Calls read = find + serviced("FS1", "RPS") + read_on("FS1") + read_on("FS2");
  auto delete_on = [](const char* fs) {
    return Calls{std::string("NWCCOpenConnByName ") + fs, "NWPSCfgGetFirstPrinter RPS",
                 "NWPSCfgDeletePrinter RPS @OWN@", "NWCCCloseConn"};
  };
  const Calls remove = read + serviced("FS1", "RPS") + delete_on("FS1") + delete_on("FS2");
  for (const char* n : all()) {
    SCOPED_TRACE(n);
    world(blocks(kRpWorld));
    auto c = remote_config();
    ASSERT_EQ(DMConfigBRP(n, &c), 0);
    EXPECT_EQ(call_order(), own(configure, n));
    nwworld::clear_call_log();
    auto r = sized<DMBrpConfig>();
    ASSERT_EQ(DMGetBRPConfig(n, &r), 0);
    EXPECT_EQ(call_order(), own(read, n));
    nwworld::clear_call_log();
    ASSERT_EQ(DMRemoveBRPConfig(n, 0), 0);
    EXPECT_EQ(call_order(), own(remove, n));
  }
}

TEST_F(NetWareCalls, NdsPrintServerCallsInOrderOnEveryFamily) {
  // Configure: the objects the record names are cleared, then created in
  // one context; the queue's host file server learns the print server
  // through its bindery.
  const Calls create =
      ds_context(false) +
      Calls{"NWPSCfgAddPrintServer PS1.SALES.ACME",
            "NWDSChangeObjectPassword PS1.SALES.ACME <password>",
            "NWPSCfgAddPrinter PS1.SALES.ACME PS1-LPT1.SALES.ACME",
            "NWPSCfgAddPrinterAttr PS1.SALES.ACME PS1-LPT1.SALES.ACME 3",
            "NWPSCfgAddPrintQueueAttr Q1.SALES.ACME 31",
            "NWPSCfgAddPrinterAttr PS1.SALES.ACME PS1-LPT1.SALES.ACME 26",
            "NWPSCfgGetFirstPrintQueueAttr Q1.SALES.ACME 8",
            "NWCCOpenConnByName FS1", "NWPSCfgAddPrintServer PS1", "NWPSCfgAddPrintQueueAttr Q1 31",
            "NWCCCloseConn",
            "NWPSCfgAddPrinterAttr PS1.SALES.ACME PS1-LPT1.SALES.ACME 14",
            "NWDSFreeContext"};
  const Calls clear = ds_context(false) + Calls{"NWPSCfgDeletePrintServer PS1.SALES.ACME = -601",
                                                "NWPSCfgDeletePrinter * PS1-LPT1.SALES.ACME = -601",
                                                "NWDSFreeContext"};
  const Calls read = kTreeCheck + ds_context(true) +
                     Calls{"NWPSCfgGetFirstPrinter PS1.SALES.ACME",
                           "NWPSCfgGetFirstPrinterAttr PS1.SALES.ACME PS1-LPT1.SALES.ACME 3",
                           "NWPSCfgGetFirstPrinterAttr PS1.SALES.ACME PS1-LPT1.SALES.ACME 26",
                           "NWPSCfgGetFirstPrinterAttr PS1.SALES.ACME PS1-LPT1.SALES.ACME 14",
                           "NWPSCfgGetFirstPrinterAttr PS1.SALES.ACME PS1-LPT1.SALES.ACME 2",
                           "NWDSFreeContext"};
  // Deleting works relative to the print server's context: its printers
  // first, then the print server.
  const Calls erase = ds_context(false, "SALES.ACME") +
                      Calls{"NWPSCfgGetFirstPrinter PS1", "NWPSCfgDeletePrinter PS1 PS1-LPT1",
                            "NWPSCfgDeletePrintServer PS1", "NWDSFreeContext"};
  for (const char* n : all()) {
    SCOPED_TRACE(n);
    world(ds_world("ACME"));
    alias(n, "PS1");
    auto c = nds_config();
    ASSERT_EQ(DMConfigNDSPS(n, &c), 0);
    EXPECT_EQ(call_order(), clear + create);
    // The directory holds the print server and its printer with its
    // configuration, queue and notify entry; the queue is serviced by it in
    // the directory and on its host file server.
    auto s = snapshot();
    EXPECT_EQ(s["[Directory]"]["print_servers"]["PS1.SALES.ACME"]["printers"],
              nlohmann::json::parse(R"([{"name": "PS1-LPT1.SALES.ACME", "attrs": {"3": 1, "26": 1, "14": 1}}])"));
    EXPECT_EQ(s["[Directory]"]["queues"]["Q1.SALES.ACME"], 1);
    EXPECT_EQ(s["FS1"]["queues"]["Q1"], 1);
    nwworld::clear_call_log();
    auto r = sized<DMNdsPsConfig>();
    ASSERT_EQ(DMGetNDSPSConfig(n, &r), 0);
    EXPECT_EQ(call_order(), read);
    EXPECT_EQ(snapshot(), s);
    nwworld::clear_call_log();
    ASSERT_EQ(DMRemoveNDSPSConfig(n, 0), 0);
    EXPECT_EQ(call_order(), read + erase);
    EXPECT_EQ(snapshot()["[Directory]"]["print_servers"].size(), 0u);
  }
}

TEST_F(NetWareCalls, NdsRemotePrinterCallsInOrderOnEveryFamily) {
  const Calls configure =
      ds_context(true) +
      Calls{"NWPSCfgGetFirstPrinter HOST.SALES.ACME = -601",
            "NWPSCfgAddPrinter HOST.SALES.ACME @OWN@-RLPT1.SALES.ACME",
            "NWPSCfgAddPrinterAttr HOST.SALES.ACME @OWN@-RLPT1.SALES.ACME 3",
            "NWPSCfgAddPrinterAttr HOST.SALES.ACME @OWN@-RLPT1.SALES.ACME 26", "NWDSFreeContext"};
  const Calls read = kTreeCheck + ds_context(true) +
                     Calls{"NWPSCfgGetFirstPrinter HOST.SALES.ACME",
                           "NWPSCfgGetFirstPrinterAttr HOST.SALES.ACME @OWN@-RLPT1.SALES.ACME 3",
                           "NWPSCfgGetFirstPrinterAttr HOST.SALES.ACME @OWN@-RLPT1.SALES.ACME 26",
                           "NWDSFreeContext"};
  const Calls erase = ds_context(false) + Calls{"NWPSCfgGetFirstPrinter HOST.SALES.ACME",
                                                "NWPSCfgDeletePrinter HOST.SALES.ACME @OWN@-RLPT1.SALES.ACME",
                                                "NWDSFreeContext"};
  for (const char* n : all()) {
    SCOPED_TRACE(n);
    world(ds_world("ACME"));
    ASSERT_NO_FATAL_FAILURE(nds_host());
    auto c = nds_rp_config();
    ASSERT_EQ(DMConfigNDSRP(n, &c), 0);
    EXPECT_EQ(call_order(), own(configure, n));
    auto s = snapshot();
    EXPECT_EQ(s["[Directory]"]["print_servers"]["HOST.SALES.ACME"]["printers"],
              nlohmann::json::parse(R"([{"name": ")" + std::string(n) +
                                    R"(-RLPT1.SALES.ACME", "attrs": {"3": 1, "26": 1}}])"));
    nwworld::clear_call_log();
    auto r = sized<DMNdsRpConfig>();
    ASSERT_EQ(DMGetNDSRPConfig(n, &r), 0);
    EXPECT_EQ(call_order(), own(read, n));
    EXPECT_EQ(snapshot(), s);
    nwworld::clear_call_log();
    ASSERT_EQ(DMRemoveNDSRPConfig(n, 0), 0);
    EXPECT_EQ(call_order(), own(read + erase, n));
    EXPECT_EQ(snapshot()["[Directory]"]["print_servers"]["HOST.SALES.ACME"]["printers"].size(), 0u);
  }
}


// ---- each procedure's codes, with a fault injected at the call that gives them

enum class Role { BinderyPs, BinderyRp, NdsPs, NdsRp };
enum class Op { Read, Configure, Remove };

struct FaultRow {
  Role role;
  Op op;
  bool configured;  // the role is configured before the fault
  const char* call;
  int64_t after;    // calls of it that pass first
  int result;
  int32_t code = 0x89FF;
  int64_t times = 1;
  bool forget = false;  // the device forgot its records; the servers keep the objects
};

// The rows name the n-th call of a client function in the order the call
// order tests above show.
const FaultRow kFaultRows[] = {
    // Bindery print server read: the primary file server, its list, the
    // serviced servers, a printer's listing and its attributes. The listing
    // failures (26) are passed over; every row leaves the servers as they were.
    {Role::BinderyPs, Op::Read, true, "NWCCOpenConnByName", 0, DM_ERR_FS_NOT_CONNECTED},
    {Role::BinderyPs, Op::Read, true, "NWPSCfgGetFirstNServer", 0, DM_ERR_NOT_CONFIGURED},
    {Role::BinderyPs, Op::Read, true, "NWCCOpenConnByName", 1, DM_ERR_FS_UNREACHABLE},
    {Role::BinderyPs, Op::Read, true, "NWCCOpenConnByName", 2, DM_ERR_FS_UNREACHABLE},
    {Role::BinderyPs, Op::Read, true, "NWPSCfgGetFirstPrinter", 1, 0},
    {Role::BinderyPs, Op::Read, true, "NWPSCfgGetFirstPrinterAttr", 0, DM_ERR_BAD_PORT_TYPE},
    {Role::BinderyPs, Op::Read, true, "NWPSCfgGetFirstPrinterAttr", 1, 0},
    {Role::BinderyPs, Op::Read, true, "NWPSCfgModifyPrinterAttr", 1, DM_ERR_NW_RESTORE_NAMES},
    // Bindery print server removal: every serviced server is reached before
    // any is changed.
    {Role::BinderyPs, Op::Remove, true, "NWCCOpenConnByName", 0, DM_ERR_FS_NOT_CONNECTED},
    {Role::BinderyPs, Op::Remove, true, "NWCCOpenConnByName", 2, DM_ERR_FS_UNREACHABLE},
    {Role::BinderyPs, Op::Remove, true, "NWPSCfgDeletePrintServer", 1, DM_ERR_FS_CONNECT},
    {Role::BinderyPs, Op::Remove, true, "NWPSCfgGetFirstNServer", 0, 0},  // nothing listed: nothing to remove
    // Bindery configure over a configuration: the previous objects' removal
    // turns its failures into 2, or into the partial state once a server
    // lost them; then the new objects' codes.
    {Role::BinderyPs, Op::Configure, true, "NWCCOpenConnByName", 0, DM_ERR_GENERAL},
    {Role::BinderyPs, Op::Configure, true, "NWCCOpenConnByName", 2, DM_ERR_GENERAL},
    {Role::BinderyPs, Op::Configure, true, "NWPSCfgDeletePrintServer", 1, DM_ERR_NW_PARTIAL},
    {Role::BinderyPs, Op::Configure, true, "NWCCOpenConnByName", 5, DM_ERR_FS_NOT_CONNECTED},
    // A device reset to its defaults: the old objects are found by the new
    // configuration's own deletes.
    {Role::BinderyPs, Op::Configure, true, "NWPSCfgDeletePrintServer", 0, DM_ERR_GENERAL, 0x89FF, 1, true},
    {Role::BinderyPs, Op::Configure, true, "NWPSCfgDeletePrintServer", 1, DM_ERR_NW_PARTIAL, 0x89FF, 1, true},
    {Role::BinderyPs, Op::Configure, true, "NWCCOpenConnByName", 7, DM_ERR_GENERAL},
    {Role::BinderyPs, Op::Configure, true, "NWPSCfgAddPrintServer", 1, DM_ERR_NW_ADD_PS},
    {Role::BinderyPs, Op::Configure, true, "NWPSCfgModifyPrinterAttr", 0, DM_ERR_NW_PARTIAL},
    {Role::BinderyPs, Op::Configure, true, "NWPSCfgAddNServer", 0, DM_ERR_NW_PARTIAL},
    // Bindery remote printer.
    {Role::BinderyRp, Op::Read, true, "NWCCScanConnRefs", 0, DM_ERR_GENERAL},
    {Role::BinderyRp, Op::Read, true, "NWCCGetConnRefInfo", 0, DM_ERR_GENERAL},
    {Role::BinderyRp, Op::Read, true, "NWGetObjectID", 0, DM_ERR_GENERAL, 0x89FC, -1},
    // The print server found on the next attached server.
    {Role::BinderyRp, Op::Read, true, "NWGetObjectID", 0, 0, 0x89FC},
    {Role::BinderyRp, Op::Read, true, "NWPSCfgGetFirstNServer", 0, DM_ERR_GENERAL},
    {Role::BinderyRp, Op::Read, true, "NWCCOpenConnByName", 2, DM_ERR_FS_UNREACHABLE},
    {Role::BinderyRp, Op::Configure, true, "NWGetObjectID", 0, DM_ERR_GENERAL},
    {Role::BinderyRp, Op::Configure, true, "NWCCOpenConnByName", 2, DM_ERR_GENERAL},
    {Role::BinderyRp, Op::Configure, true, "NWPSCfgDeletePrinter", 0, DM_ERR_GENERAL, 0x89FF, -1},
    {Role::BinderyRp, Op::Configure, true, "NWPSCfgDeletePrinter", 0, DM_ERR_NW_PARTIAL},
    {Role::BinderyRp, Op::Configure, false, "NWPSCfgAddPrintServer", 0, DM_ERR_NW_ADD_PS},
    {Role::BinderyRp, Op::Configure, false, "NWPSCfgAddPrinter", 2, DM_ERR_NW_ADD_PRINTER},
    {Role::BinderyRp, Op::Configure, true, "NWPSCfgAddPrinterAttr", 0, DM_ERR_NW_PRINTER_CONFIG},
    {Role::BinderyRp, Op::Configure, true, "NWPSCfgAddPrinterAttr", 1, DM_ERR_NW_ADD_QUEUE},
    {Role::BinderyRp, Op::Configure, true, "NWPSCfgModifyPrinterAttr", 0, DM_ERR_NW_PARTIAL},
    {Role::BinderyRp, Op::Configure, true, "NWCCOpenConnByName", 3, DM_ERR_FS_NOT_CONNECTED},
    {Role::BinderyRp, Op::Configure, true, "NWPSCfgAddNServer", 0, DM_ERR_NW_PARTIAL},
    {Role::BinderyRp, Op::Remove, true, "NWPSCfgGetFirstNServer", 1, DM_ERR_GENERAL},
    {Role::BinderyRp, Op::Remove, true, "NWCCOpenConnByName", 5, DM_ERR_FS_UNREACHABLE},
    // NDS print server. A context that cannot be created (-328, or the
    // layer's 0x8801) is never used as a handle.
    {Role::NdsPs, Op::Read, true, "NWDSCreateContext", 0, DM_ERR_NDS_CONTEXT, -328},
    {Role::NdsPs, Op::Read, true, "NWDSCreateContext", 1, DM_ERR_NDS_CONTEXT, 0x8801},
    {Role::NdsPs, Op::Read, true, "NWDSCreateContext", 1, DM_ERR_NDS_CONTEXT, -1},
    {Role::NdsPs, Op::Read, true, "NWDSGetContext", 0, DM_ERR_GENERAL},
    {Role::NdsPs, Op::Read, true, "NWDSSetContext", 1, DM_ERR_NDS_ROOT},
    {Role::NdsPs, Op::Read, true, "NWPSCfgGetFirstPrinter", 0, 0},
    {Role::NdsPs, Op::Read, true, "NWPSCfgGetFirstPrinterAttr", 0, DM_ERR_BAD_PORT_TYPE},
    {Role::NdsPs, Op::Configure, true, "NWDSSetContext", 1, DM_ERR_NDS_ROOT},
    {Role::NdsPs, Op::Configure, true, "NWPSCfgDeletePrinter", 0, DM_ERR_NW_DEL_PRINTER},
    {Role::NdsPs, Op::Configure, true, "NWPSCfgDeletePrintServer", 0, DM_ERR_NW_PARTIAL},
    {Role::NdsPs, Op::Configure, true, "NWPSCfgAddPrintServer", 0, DM_ERR_NW_ADD_PS},
    {Role::NdsPs, Op::Configure, true, "NWDSChangeObjectPassword", 0, DM_ERR_NW_PASSWORD},
    {Role::NdsPs, Op::Configure, true, "NWPSCfgAddPrinter", 0, DM_ERR_NW_ADD_PRINTER},
    {Role::NdsPs, Op::Configure, true, "NWPSCfgAddPrinterAttr", 0, DM_ERR_NW_PRINTER_CONFIG},
    {Role::NdsPs, Op::Configure, true, "NWPSCfgAddPrintQueueAttr", 0, DM_ERR_NW_ADD_QUEUE},
    {Role::NdsPs, Op::Configure, true, "NWPSCfgAddPrinterAttr", 1, DM_ERR_NW_ADD_QUEUE},
    {Role::NdsPs, Op::Configure, true, "NWPSCfgAddPrinterAttr", 2, DM_ERR_NW_ADD_NOTIFY},
    {Role::NdsPs, Op::Remove, true, "NWDSSetContext", 4, DM_ERR_NDS_ROOT},
    {Role::NdsPs, Op::Remove, true, "NWPSCfgDeletePrinter", 0, DM_ERR_NW_DEL_PRINTER},
    {Role::NdsPs, Op::Remove, true, "NWPSCfgDeletePrintServer", 0, DM_ERR_NW_PARTIAL},
    {Role::NdsPs, Op::Remove, true, "NWPSCfgDeletePrintServer", 0, 0, -601},  // already gone
    // NDS remote printer.
    {Role::NdsRp, Op::Read, true, "NWDSCreateContext", 1, DM_ERR_NDS_CONTEXT, -328},
    {Role::NdsRp, Op::Read, true, "NWDSSetContext", 1, DM_ERR_NDS_ROOT},
    {Role::NdsRp, Op::Read, true, "NWPSCfgGetFirstPrinter", 0, DM_ERR_NOT_CONFIGURED},
    {Role::NdsRp, Op::Configure, true, "NWDSCreateContext", 0, DM_ERR_NDS_CONTEXT, -328},
    {Role::NdsRp, Op::Configure, true, "NWPSCfgDeletePrinter", 0, DM_ERR_GENERAL},
    {Role::NdsRp, Op::Configure, true, "NWPSCfgAddPrinter", 0, DM_ERR_NW_ADD_PRINTER},
    {Role::NdsRp, Op::Configure, true, "NWPSCfgAddPrinterAttr", 0, DM_ERR_NW_PRINTER_CONFIG},
    {Role::NdsRp, Op::Configure, true, "NWPSCfgAddPrinterAttr", 1, DM_ERR_NW_ADD_QUEUE},
    {Role::NdsRp, Op::Remove, true, "NWPSCfgGetFirstPrinter", 1, DM_ERR_NOT_CONFIGURED},
};

const char* const kRoleNames[] = {"bindery print server", "bindery remote printer", "NDS print server",
                                  "NDS remote printer"};
const char* const kOpNames[] = {"read", "configure", "remove"};

TEST_F(NetWareCalls, EveryCodeOfTheProceduresWithAFaultAtItsCall) {
  const uint16_t kRecords[] = {0x0600, 0x0601, 0x0602, 0x0603, 0x0607, 0x0608, 0x060A, 0x060B, 0x1200};
  size_t i = 0;
  for (const FaultRow& row : kFaultRows) {
    // Each row on another family, so that the table covers them all.
    const char* n = all()[i++ % all().size()];
    SCOPED_TRACE(std::string(kRoleNames[int(row.role)]) + " " + kOpNames[int(row.op)] + ", " + row.call +
                 " after " + std::to_string(row.after) + " on " + n);
    store(n).clear();
    flush(n);
    std::function<int()> op;
    switch (row.role) {
      case Role::BinderyPs: {
        world(kWorld);
        alias(n, "PS1");
        auto c = bindery_config();
        if (row.configured) {
          ASSERT_EQ(DMConfigBinderyPS(n, &c), 0);
        }
        op = [n, row] {
          auto c = bindery_config();
          if (row.op == Op::Read) return DMGetBinderyPSConfig(n, &c);
          return row.op == Op::Configure ? DMConfigBinderyPS(n, &c) : DMRemoveBinderyPSConfig(n);
        };
        break;
      }
      case Role::BinderyRp: {
        world(blocks(kRpWorld));
        auto c = remote_config();
        if (row.configured) {
          ASSERT_EQ(DMConfigBRP(n, &c), 0);
        }
        op = [n, row] {
          auto c = remote_config();
          if (row.op == Op::Read) return DMGetBRPConfig(n, &c);
          return row.op == Op::Configure ? DMConfigBRP(n, &c) : DMRemoveBRPConfig(n, 0);
        };
        break;
      }
      case Role::NdsPs: {
        world(ds_world("ACME"));
        alias(n, "PS1");
        auto c = nds_config();
        if (row.configured) {
          ASSERT_EQ(DMConfigNDSPS(n, &c), 0);
        }
        op = [n, row] {
          auto c = nds_config();
          if (row.op == Op::Read) return DMGetNDSPSConfig(n, &c);
          return row.op == Op::Configure ? DMConfigNDSPS(n, &c) : DMRemoveNDSPSConfig(n, 0);
        };
        break;
      }
      case Role::NdsRp: {
        world(ds_world("ACME"));
        ASSERT_NO_FATAL_FAILURE(nds_host());
        auto c = nds_rp_config();
        if (row.configured) {
          ASSERT_EQ(DMConfigNDSRP(n, &c), 0);
        }
        op = [n, row] {
          auto c = nds_rp_config();
          if (row.op == Op::Read) return DMGetNDSRPConfig(n, &c);
          return row.op == Op::Configure ? DMConfigNDSRP(n, &c) : DMRemoveNDSRPConfig(n, 0);
        };
        break;
      }
    }
    if (row.forget) {
      store(n).clear();
      alias(n, "PS1");
    }
    std::map<uint16_t, std::string> before;
    for (uint16_t r : kRecords) before[r] = record(n, r) ? hexs(record(n, r)) : "-";
    auto servers = snapshot();
    nwworld::clear_call_log();
    nwworld::inject_fault(row.call, row.code, row.times, row.after);
    EXPECT_EQ(op(), row.result) << ::testing::PrintToString(call_order());
    const std::vector<std::string> log = nwworld::call_log();
    bool injected = std::any_of(log.begin(), log.end(),
                                [](const std::string& l) { return l.find("(injected)") != std::string::npos; });
    EXPECT_TRUE(injected) << "the row names a call that is not made";
    // A read leaves the file servers as it found them, whatever failed, unless
    // what failed was giving a printer its name back.
    if (row.op == Op::Read && row.result != DM_ERR_NW_RESTORE_NAMES) {
      EXPECT_EQ(snapshot(), servers);
    }
    // A failure writes and deletes no device record.
    if (row.result != 0) {
      for (uint16_t r : kRecords) EXPECT_EQ(record(n, r) ? hexs(record(n, r)) : "-", before[r]) << std::hex << r;
    }
    // A context that could not be created is never freed as one.
    if (std::string(row.call) == "NWDSCreateContext") {
      EXPECT_EQ(calls("NWDSFreeContext").size() + 1, calls("NWDSCreateContext").size());
    }
  }
}


TEST_F(NetWareCalls, NdsConfigurationsThatCannotBeStoredAreRefusedBeforeAnythingIsTouched) {
  struct Refusal {
    const char* what;
    std::function<void(DMNdsPsConfig&)> change;
  } const refusals[] = {
      {"a password of 21 characters", [](DMNdsPsConfig& c) { std::strcpy(c.password, "123456789012345678901"); }},
      {"four printers", [](DMNdsPsConfig& c) { c.printerCount = 4; }},
      {"33 queues", [](DMNdsPsConfig& c) { c.queueCount = 33; }},
      {"33 notify entries", [](DMNdsPsConfig& c) { c.notifyCount = 33; }},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    world(ds_world("ACME"));
    store(kMiravo).clear();
    alias(kMiravo, "PS1");
    auto c = nds_config();
    r.change(c);
    EXPECT_EQ(DMConfigNDSPS(kMiravo, &c), DM_ERR_BAD_ARG);
    EXPECT_TRUE(nwworld::call_log().empty()) << ::testing::PrintToString(nwworld::call_log());
    EXPECT_EQ(record(kMiravo, 0x060A), nullptr);
    EXPECT_EQ(record(kMiravo, 0x0602), nullptr);
  }
  // A full name longer than the directory holds is refused before the
  // objects are created, and no device record is written.
  world(ds_world("ACME"));
  store(kMiravo).clear();
  alias(kMiravo, "PS1");
  auto c = nds_config();
  std::memset(c.printers[0].name, 'P', 250);
  EXPECT_EQ(DMConfigNDSPS(kMiravo, &c), DM_ERR_BAD_ARG);
  EXPECT_TRUE(nwworld::call_log().empty()) << ::testing::PrintToString(nwworld::call_log());
  EXPECT_EQ(record(kMiravo, 0x060A), nullptr);

  // The same for the remote printers of a directory print server: the
  // device's printers stay as they are.
  world(ds_world("ACME"));
  ASSERT_NO_FATAL_FAILURE(nds_host());
  auto rp = nds_rp_config();
  ASSERT_EQ(DMConfigNDSRP(kOstrana, &rp), 0);
  nwworld::clear_call_log();
  rp.queues[1] = {1, "Q1.SALES.ACME"};
  rp.queueCount = 2;
  std::memset(rp.printers[2].context, 'C', 250);
  EXPECT_EQ(DMConfigNDSRP(kOstrana, &rp), DM_ERR_BAD_ARG);
  EXPECT_TRUE(calls("NWPSCfgDeletePrinter").empty());
}


TEST_F(NetWareCalls, TwoPrintersOfThePrintServersNameAreReadUnderTemporaryNamesAndGetTheirNameBack) {
  world(blocks(R"({"attached": ["FS1"], "file_servers": [{"name": "FS1", "queues": [{"name": "Q1"}, {"name": "Q2"}],
    "print_servers": [{"name": "PS1", "printers": [
      {"name": "PS1", "attributes": {"3": {"hex": "@PAR1@"}, "26": [{"name": "Q1"}]}},
      {"name": "PS1", "attributes": {"3": {"hex": "@SER@"}, "26": [{"name": "Q2"}]}}]}]}]})"));
  alias(kOstrana, "PS1");
  store(kOstrana).put(0x50, 0x0600, {'F', 'S', '1', 0});
  flush(kOstrana);
  auto before = snapshot();
  auto r = sized<DMBinderyPsConfig>();
  ASSERT_EQ(DMGetBinderyPSConfig(kOstrana, &r), 0);
  EXPECT_EQ(snapshot(), before);
  Calls renames;
  for (const std::string& c : call_order())
    if (c.rfind("NWPSCfgModifyPrinterAttr", 0) == 0) renames.push_back(c);
  EXPECT_EQ(renames, (Calls{"NWPSCfgModifyPrinterAttr PS1 PS1 2 PS1-0", "NWPSCfgModifyPrinterAttr PS1 PS1 2 PS1-1",
                            "NWPSCfgModifyPrinterAttr PS1 PS1-0 2 PS1", "NWPSCfgModifyPrinterAttr PS1 PS1-1 2 PS1"}));
  // Each printer was read under its own temporary name.
  ASSERT_EQ(by_value(r.queueCount), 2u);
  EXPECT_EQ(std::string(r.queues[0].queue) + std::to_string(r.queues[0].portType), "Q12");
  EXPECT_EQ(std::string(r.queues[1].queue) + std::to_string(r.queues[1].portType), "Q21");
}

TEST_F(NetWareCalls, AConfigureThatFailsHalfWayLeavesWhatItReachedAndTheDeviceAsItWas) {
  world(kWorld);
  alias(kDunmar3, "PS1");
  auto c = bindery_config();
  ASSERT_EQ(DMConfigBinderyPS(kDunmar3, &c), 0);
  const auto configured = snapshot();
  const std::string interval = hexs(record(kDunmar3, 0x0603));

  // The new configuration moves the queue of FS2 to Q3 on FS1 with another
  // scan interval; FS2 is never reached: its printer cannot be added.
  auto next = c;
  next.queues[1] = {1, "FS1", "Q3"};
  next.scanInterval = 30;
  nwworld::clear_call_log();
  nwworld::inject_fault("NWPSCfgAddPrinter", 0x89FF, 1, 1);
  EXPECT_EQ(DMConfigBinderyPS(kDunmar3, &next), DM_ERR_NW_ADD_PRINTER);
  auto s = snapshot();
  // The old print server is gone from FS2, and FS1 holds what was made
  // before the failure: the print server and its first printer, complete
  // but not yet renamed; no serviced file server was added.
  EXPECT_EQ(s["FS2"]["print_servers"].size(), 0u);
  ASSERT_EQ(s["FS1"]["print_servers"]["PS1"]["printers"].size(), 1u);
  EXPECT_EQ(s["FS1"]["print_servers"]["PS1"]["printers"][0]["name"], "PS1-COM1");
  EXPECT_EQ(s["FS1"]["print_servers"]["PS1"]["file_servers"], nlohmann::json::array());
  // The device keeps the previous configuration's records.
  EXPECT_EQ(hexs(record(kDunmar3, 0x0603)), interval);
  EXPECT_EQ(hexs(record(kDunmar3, 0x0600)), hexs(std::vector<uint8_t>{'F', 'S', '1', 0}));

  // The previous configuration can be configured again and all is back.
  // (Q3 keeps the print server as a server of its own: nothing deletes it.)
  ASSERT_EQ(DMConfigBinderyPS(kDunmar3, &c), 0);
  for (const char* fs : {"FS1", "FS2"})
    EXPECT_EQ(snapshot()[fs]["print_servers"], configured[fs]["print_servers"]) << fs;
  // And the new one completes once the fault has gone.
  ASSERT_EQ(DMConfigBinderyPS(kDunmar3, &next), 0);
  EXPECT_EQ(snapshot()["FS1"]["print_servers"]["PS1"]["printers"].size(), 2u);
  EXPECT_EQ(hexs(record(kDunmar3, 0x0603)), "1e00");
}


TEST_F(NetWareCalls, NamesLongerThanTheRecordsFieldsAreCutAtTheField) {
  // A file server that hands back a queue name and a notify name longer
  // than the record holds: each is cut at its field and terminated there.
  const std::string queue(150, 'Q'), user(130, 'U');
  std::string w = blocks(R"({"attached": ["FS1"], "file_servers": [{"name": "FS1",
    "print_servers": [{"name": "PS1", "printers": [
      {"name": "PS1", "attributes": {"3": {"hex": "@PAR1@"}, "26": [{"name": "@Q@"}],
                                     "14": [{"kind": 256, "name": "@U@"}]}}]}]}]})");
  w.replace(w.find("@Q@"), 3, queue);
  w.replace(w.find("@U@"), 3, user);
  world(w);
  alias(kPeskel, "PS1");
  store(kPeskel).put(0x50, 0x0600, {'F', 'S', '1', 0});
  flush(kPeskel);
  auto r = sized<DMBinderyPsConfig>();
  std::memset(&r.queues[0].queue, 'X', sizeof r.queues[0].queue);
  ASSERT_EQ(DMGetBinderyPSConfig(kPeskel, &r), 0);
  ASSERT_EQ(by_value(r.queueCount), 1u);
  EXPECT_EQ(std::string(r.queues[0].queue), std::string(sizeof r.queues[0].queue - 1, 'Q'));
  EXPECT_STREQ(r.queues[0].fileServer, "FS1");
  ASSERT_EQ(by_value(r.notifyCount), 1u);
  EXPECT_EQ(std::string(r.notify[0].name), std::string(sizeof r.notify[0].name - 1, 'U'));
}

}  // namespace
}  // namespace kestrad_test
