// The NetWare procedures as the file servers and the directory see them:
// the order of the client calls of every role's configure, read and remove
// on every family, and each procedure's codes with a fault injected at the
// call that gives them.
#include <algorithm>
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

DMBrpConfig remote_config() {
  auto c = sized<DMBrpConfig>();
  std::strcpy(c.printServer, "RPS");
  std::strcpy(c.fileServer, "FS1");
  c.queueCount = 2;
  c.queues[0] = {2, "FS1", "Q1"};
  c.queues[1] = {1, "FS2", "Q2"};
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
    nwworld::clear_call_log();
    auto r = sized<DMNdsPsConfig>();
    ASSERT_EQ(DMGetNDSPSConfig(n, &r), 0);
    EXPECT_EQ(call_order(), read);
    nwworld::clear_call_log();
    ASSERT_EQ(DMRemoveNDSPSConfig(n, 0), 0);
    EXPECT_EQ(call_order(), read + erase);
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
    nwworld::clear_call_log();
    auto r = sized<DMNdsRpConfig>();
    ASSERT_EQ(DMGetNDSRPConfig(n, &r), 0);
    EXPECT_EQ(call_order(), own(read, n));
    nwworld::clear_call_log();
    ASSERT_EQ(DMRemoveNDSRPConfig(n, 0), 0);
    EXPECT_EQ(call_order(), own(read + erase, n));
  }
}

}  // namespace
}  // namespace kestrad_test
