// NetWare queue mode against the stand-in NetWare world (the directory
// objects, the queue id, every client failure) and snmpd (the print server's
// queue-mode values and restart), and the printer check against a
// capability file and the stand-in NDPS world (the administrator's file
// search and queue-mode text, the printer agent's update); offscreen, with
// the dialogs worked by the modal driver.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <thread>

#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "command.h"
#include "compat_check.h"
#include "dialogs.h"
#include "netware_binding.h"
#include "ormidel.h"
#include "platform/registry.h"
#include "settings.h"
#include "platform/clock.h"
#include "platform/ndpsclient.h"
#include "platform/ndpsworld.h"
#include "platform/nwclient.h"
#include "platform/nwworld.h"
#include "platform/ui.h"
#include "discovery_wait.h"
#include "private_agent.h"
#include "queue_setup.h"
#include "resources.h"

namespace ui = platform::ui;
using namespace ormidel;
using ormidel_test::Obj;

namespace {

// A tree LAB_TREE with the administrator's context IT.CORP (and another,
// OPS.CORP), one volume hosted by FS1, whose next object id is 42.
constexpr const char* kWorld = R"({"attached": ["FS1"],
  "file_servers": [{"name": "FS1", "tree": "LAB_TREE", "next_id": 42}],
  "directory": {"tree": "LAB_TREE", "context": "IT.CORP", "user": "ADMIN.CORP",
    "objects": [{"name": "CORP", "class": "Organization"},
                {"name": "IT.CORP", "class": "Organizational Unit"},
                {"name": "OPS.CORP", "class": "Organizational Unit"},
                {"name": "ADMIN.CORP", "class": "User", "password": "pw"},
                {"name": "FS1.IT.CORP", "class": "NCP Server"},
                {"name": "SYS.IT.CORP", "class": "Volume", "attributes": {"Host Server": "FS1.IT.CORP"}}
                EXTRA_OBJECTS]
    EXTRA_DIRECTORY}})";

// Fills the two markers of kWorld. Each fragment lands right after an existing JSON element, so it
// has to bring its own leading comma, as in `, {"name": ...}`. An empty argument just erases the
// marker and leaves valid JSON. The counts 13 and 15 are the lengths of the marker words and must
// change with them.
std::string world(const std::string& objects = {}, const std::string& directory = {}) {
  std::string w = kWorld;
  w.replace(w.find("EXTRA_OBJECTS"), 13, objects);
  w.replace(w.find("EXTRA_DIRECTORY"), 15, directory);
  return w;
}

// The + 1 drops the leading dot of kPrivate, giving 1.3.6.1.4.1.32473.2.4.11, the form of the keys
// in the script's JSON. The set log writes the dot, which is why the expected lines put "." in
// front again.
const std::string kDevice = std::string(ormidel_test::kPrivate + 1) + ".11";

// The directory world, the NDPS world, plugin_state() and the configure runner outlive a single
// test, so the fixture puts them into a known state before each test and again afterwards. A test
// then replaces what it needs with load() or load_ndps().
class QueueMode : public testing::Test {
 protected:
  void SetUp() override {
    brelloc_test::bind_netware_client_in_process();
    ASSERT_TRUE(ui::ensure_application());
    load(world());
    plugin_state() = PluginState();
    load_ndps("{}");
    // Begun last, once the application exists, and ended first in TearDown, so the dialog driver
    // and the message log cover the test body and not the fixture's own preparation.
    ui_.emplace();
  }
  void TearDown() override {
    ui_.reset();
    load_ndps("{}");
    plugin_state() = PluginState();
    // The installed lambda would otherwise stay behind and answer the configure() of a later test.
    set_configure_runner(nullptr);
  }
  // Replaces the whole NetWare world and then empties the call log, so that calls() counts what
  // the test does and not what loading did. The ASSERT leaves this function alone; the calling
  // test goes on after a failure.
  static void load(const std::string& text) {
    std::string error;
    ASSERT_TRUE(nwworld::load_fixture_text(text, &error)) << error;
    nwworld::clear_call_log();
  }
  // The NDPS side: the administrator's library and the printer agents.
  static void load_ndps(const std::string& text) {
    std::string error;
    ASSERT_TRUE(ndpsworld::load_fixture_text(text, &error)) << error;
  }
  // A complete set of parameters for port LPT1 of the print server. It isn't a plain constant:
  // find_volume() searches the directory, so the world has to be loaded before, and a fault
  // injected before this call can be used up by that search.
  static CQueueModeSetup::Params params() {
    CQueueModeSetup::Params p;
    // The leading dot is deliberate: the setup has to strip it before it joins the context to the
    // object names.
    p.context_name = ".IT.CORP";
    p.display_name = "Lab printer";
    p.printer_name = "Lab printer-LPT1";
    p.queue_base = "LAB";
    p.volume_name = find_volume();
    p.write_community = "tesvina";
    p.peer = ip_peer(0x7F000001);
    // Has to agree with the last number of kDevice, under which the script keeps this print
    // server's objects.
    p.model = 11;
    p.port_kind = kPortParallel;
    p.port_number = 1;
    return p;
  }
  // The new print server object's password, typed twice.
  static void answer_new_password(const std::string& password, const char* screenshot = nullptr) {
    // Queues the answer and returns at once, so it has to be called before the step that opens the
    // dialog. The capture is by copy because the handler runs after this function has ended;
    // `screenshot` is copied as a pointer and must still point to live text then, as a literal
    // does.
    ui::driver().Expect(kPasswordConfirmDialog, [=](ui::ModalWindow& w) {
      // The cast to a reference throws if the window is no ui::Dialog, so a wrong kind of window
      // can't pass silently.
      auto& d = dynamic_cast<ui::Dialog&>(w);
      d.SetDlgItemText(kEntryEdit, password);
      d.SetDlgItemText(kConfirmEdit, password);
      if (screenshot) look(w, screenshot);
      d.ClickDlgItem(ui::IDOK);
    });
  }
  // Pending events are handled first so that the window is laid out and painted before it is saved
  // and its layout checked. Layout faults fail the test but don't stop the handler, which still
  // has to close the dialog.
  static void look(ui::ModalWindow& w, const std::string& name) {
    QApplication::processEvents();
    EXPECT_TRUE(w.SaveScreenshot(name)) << name;
    const auto faults = ui::check_layout(w.window());
    EXPECT_TRUE(faults.empty()) << name << "\n" << ui::describe(faults);
  }
  // The opening parenthesis belongs to the match: without it "NWPSCfgAddPrinter" would also count
  // the calls of NWPSCfgAddPrinterAttr, and the exact counts of attempts below would be wrong.
  static std::vector<std::string> calls(const std::string& name) {
    std::vector<std::string> out;
    for (auto& l : nwworld::call_log())
      if (l.rfind(name + "(", 0) == 0) out.push_back(l);
    return out;
  }
  static std::vector<std::string> message_texts() {
    std::vector<std::string> out;
    for (const auto& m : ui::messages().log()) out.push_back(m.text);
    return out;
  }
  // Message 801 as the gateway sends it, with the configure step's part
  // done: the confirmed configuration and its queue-mode setup.
  uint32_t configure_queue(char* buffer, const CQueueModeSetup::Params& p) {
    // The parameters are copied into the runner, but the setup itself is built when configure()
    // runs it. A call that fails in the constructor is therefore reported on the same path as one
    // that fails in a later step.
    set_configure_runner([p]() -> std::optional<Configuration> {
      Configuration c;
      c.mode = kModeQueue;
      c.read_community = "mardok";
      c.write_community = "tesvina";
      // Goes into the command string as it stands. The SNMP writes don't use it; they go to the
      // peer in the parameters, which is loopback.
      c.address = "0a000005:00a0c9123456";
      c.port = "LPT1";
      // Has to be in place before the next line, since run_queue_setup takes the setup from the
      // plug-in's state and is not given it as an argument.
      plugin_state().queue_setup = std::make_shared<CQueueModeSetup>(p);
      // An empty result makes configure() return 0 and leave the caller's buffer as it was.
      if (!run_queue_setup(c)) return std::nullopt;
      return c;
    });
    return configure(buffer);
  }

  // Optional so that SetUp and TearDown decide when it begins and ends, rather than the
  // construction of the fixture.
  std::optional<ui::ScopedUiTest> ui_;
};

}  // namespace

TEST_F(QueueMode, NamesComeFromTheContextTheQueueBaseAndTheVolumesHostServer) {
  // The constructor alone works out the names and looks things up in the directory; no step has
  // run yet when the values below are read.
  CQueueModeSetup setup(params());
  ASSERT_FALSE(setup.failed()) << setup.message() << ":" << setup.error_code();
  EXPECT_EQ(setup.context_name(), "IT.CORP");  // the leading dot dropped
  EXPECT_EQ(setup.queue_name(), ".LAB_Queue.IT.CORP");
  // The print server object is named after the display name and the printer object after the
  // printer name, each with a leading dot and the context added.
  EXPECT_EQ(setup.print_server_object(), ".Lab printer.IT.CORP");
  EXPECT_EQ(setup.printer_object(), ".Lab printer-LPT1.IT.CORP");
  EXPECT_EQ(setup.volume_name(), ".SYS.IT.CORP");
  // The volume's Host Server attribute is FS1.IT.CORP. Its first part alone is kept, because the
  // connection for the queue id is opened by that server name.
  EXPECT_EQ(setup.host_server(), "FS1");
  // The volume was searched for from the root by its class.
  ASSERT_EQ(calls("NWDSSearch").size(), 1u);
  EXPECT_NE(calls("NWDSSearch")[0].find("base=\"[Root]\", scope=2"), std::string::npos);
}

TEST_F(QueueMode, CreatesThePrintServerPrinterAndQueueAndReadsTheQueueId) {
  CQueueModeSetup setup(params());
  // Queued ahead of the next line, which creates the print server object and asks for its password
  // while it runs.
  answer_new_password("Lab-pw1", "ormidel_password_confirm");
  setup.PrintServerAndPrinterStep();
  ASSERT_FALSE(setup.failed()) << setup.message() << ":" << setup.error_code();
  // Comes second because the queue is tied to the printer object that the step before has made.
  setup.QueueStep();
  ASSERT_FALSE(setup.failed()) << setup.message() << ":" << setup.error_code();
  // 42 is FS1's next_id in kWorld, so the id must have been read from the queue just created on
  // the volume's host server.
  EXPECT_EQ(setup.queue_id(), 42u);

  const auto store = nlohmann::json::parse(nwworld::print_services_snapshot())["[Directory]"];
  EXPECT_EQ(store["print_servers"]["Lab printer.IT.CORP"]["printers"],
            nlohmann::json::parse(R"([{"name": "Lab printer-LPT1.IT.CORP", "attrs": {"3": 1, "4": 1}}])"));
  EXPECT_TRUE(store["queues"].contains("LAB_Queue.IT.CORP"));
  // The password was set on the new object, and never logged in the clear.
  ASSERT_EQ(calls("NWDSChangeObjectPassword").size(), 1u);
  EXPECT_NE(calls("NWDSChangeObjectPassword")[0].find("old=<empty>, new=<password>) = 0"), std::string::npos);
  // Covers the whole log and not just the password call, so the clear text may not turn up in the
  // arguments of any other call either.
  for (const auto& line : nwworld::call_log()) EXPECT_EQ(line.find("Lab-pw1"), std::string::npos) << line;
  const NWDSContextHandle ctx = NWDSCreateContext();
  // Asks the directory itself whether the password took effect; a logged success of the change
  // call would not show which text was set.
  EXPECT_EQ(NWDSVerifyObjectPassword(ctx, 0, ".Lab printer.IT.CORP", "Lab-pw1"), 0);
  NWDSFreeContext(ctx);
  // The queue's id is read on a connection of its own to the host server.
  ASSERT_EQ(calls("NWCCOpenConnByName").size(), 1u);
  EXPECT_NE(calls("NWCCOpenConnByName")[0].find("name=\"FS1\", format=1, state=32768"), std::string::npos);
  // One open and one close: the extra connection is not left behind.
  EXPECT_EQ(calls("NWCCCloseConn").size(), 1u);
}

TEST_F(QueueMode, ThePrinterBlockCarriesThePort) {
  // The block is a fixed 1072 bytes. Comparing the whole vector also holds every byte not set
  // below to zero, so a stray write anywhere in it is noticed.
  const std::vector<uint8_t> lpt2 = printer_block(kPortParallel, 2);
  ASSERT_EQ(lpt2.size(), 1072u);
  std::vector<uint8_t> expected(1072, 0);
  expected[0] = 1;
  expected[4] = 3;
  expected[8] = 4;
  expected[48] = 1;
  expected[50] = 1;
  expected[52] = 1;
  expected[54] = 7;
  EXPECT_EQ(lpt2, expected);
  const std::vector<uint8_t> com1 = printer_block(kPortSerial, 1);
  // Compared with the parallel block, byte 0 goes from 1 to 2 and byte 48 from 1 to 0.
  EXPECT_EQ(com1[0], 2);
  EXPECT_EQ(com1[48], 0);
}

TEST_F(QueueMode, AQueueOfThatNameIsNeverTakenOver) {
  load(world(R"(, {"name": "LAB_Queue.IT.CORP", "class": "Queue"})"));
  CQueueModeSetup setup(params());
  // The constructor already finds the existing queue, before anything is created. Message and code
  // are both 12 here, as no client call failed that could supply a code of its own.
  EXPECT_EQ(setup.message(), 12u);
  EXPECT_EQ(setup.error_code(), 12);
  // Both steps are called on the failed setup on purpose: they have to do nothing, not even open
  // the password dialog, or a print server object would be left without its queue.
  setup.PrintServerAndPrinterStep();
  setup.QueueStep();
  EXPECT_EQ(ui::driver().opened(), std::vector<int>{});
  EXPECT_TRUE(calls("NWPSCfgAddPrintServer").empty());
  EXPECT_TRUE(calls("NWPSCfgAddPrintQueue").empty());
}

TEST_F(QueueMode, AnExistingPrintServerObjectGetsThreePasswordAttempts) {
  // The object is needed in two places: in the directory with its class and password, and in the
  // print services list with its printers.
  const std::string objects = R"(, {"name": "Lab printer.IT.CORP", "class": "Print Server", "password": "right"})";
  const std::string ps = R"(, "print_servers": [{"name": "Lab printer.IT.CORP"}])";
  struct Case {
    std::vector<std::string> typed;
    uint32_t message;
    // RIGHT counts as a wrong attempt, so the comparison heeds case. The first row uses up all
    // three attempts: three warnings, then message 57353. In the second, one warning is followed
    // by the right password and the setup goes on.
    size_t warnings;  // string 57350 after each wrong one
  } cases[] = {
      {{"wrong", "RIGHT", "again"}, 57353, 3},
      {{"wrong", "right"}, 0, 1},
  };
  for (const Case& c : cases) {
    // A fresh world for each case, because the successful one creates a printer under the print
    // server.
    load(world(objects, ps));
    ui::messages().clear();
    ui::driver().reset();
    for (size_t i = 0; i < c.typed.size(); ++i) {
      const std::string text = c.typed[i];
      // One handler for each attempt, used in order. `text` and `i` are captured by value because
      // the loop has moved on by the time the dialog opens.
      ui::driver().Expect(kNameEntryDialog, [text, i](ui::ModalWindow& w) {
        auto& d = dynamic_cast<ui::Dialog&>(w);
        EXPECT_EQ(d.item<QLineEdit>(kEntryEdit)->echoMode(), QLineEdit::Password);
        EXPECT_EQ(d.item<QLineEdit>(kEntryEdit)->maxLength(), 47);
        d.SetDlgItemText(kEntryEdit, text);
        if (i == 0) look(w, "ormidel_object_password");
        d.ClickDlgItem(ui::IDOK);
      });
    }
    CQueueModeSetup setup(params());
    setup.PrintServerAndPrinterStep();
    EXPECT_EQ(setup.message(), c.message) << c.typed.size();
    if (c.message) {
      // Every wrong attempt ends in the same code, -669, whatever text was typed.
      EXPECT_EQ(setup.error_code(), -669);
    }
    size_t warnings = 0;
    // The comparison is added as 0 or 1, which counts the warnings and leaves out the final
    // failure message.
    for (const auto& m : ui::messages().log()) warnings += m.string_id == 57350;
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_TRUE(calls("NWPSCfgAddPrintServer").empty());
    // Nothing pending means every typed password was really asked for, so the setup did not give
    // up before the third attempt.
    EXPECT_EQ(ui::driver().pending(), 0u);
  }
}

TEST_F(QueueMode, ObjectsNotYetVisibleAreAskedAgainEveryHalfSecond) {
  // The waits add up to more than six seconds, which the fake clock passes without real time going
  // by.
  platform::ScopedFakeClock clock;
  // The counts below follow from these two faults: three failures and a success make 4 calls, ten
  // and a success make 11. Both -601 and -602 are taken as "not there yet" and asked again.
  nwworld::inject_fault("NWPSCfgAddPrinter", -601, 3);
  nwworld::inject_fault("NWDSMapNameToID", -602, 10);  // readable after 5 seconds
  CQueueModeSetup setup(params());
  answer_new_password("pw");
  setup.PrintServerAndPrinterStep();
  setup.QueueStep();
  ASSERT_FALSE(setup.failed()) << setup.message() << ":" << setup.error_code();
  EXPECT_EQ(setup.queue_id(), 42u);
  EXPECT_EQ(calls("NWPSCfgAddPrinter").size(), 4u);
  EXPECT_EQ(calls("NWDSMapNameToID").size(), 11u);
  // One wait for each failure, 3 + 10 = 13, or 6500 ms. A wait before the first attempt or after
  // the last would raise the total.
  EXPECT_EQ(clock->slept_ms(), 13u * 500);
}

// Every client call failing at its code: the setup's message and code, and
// the configuration fails with no command string.
TEST_F(QueueMode, EachFailingCallFailsTheConfiguration) {
  platform::ScopedFakeClock clock;  // the retries of objects not yet visible
  struct Case {
    const char* call;
    int32_t code;
    // How many calls fail, -1 meaning all of them, and how many pass first. With `after` 1, the
    // first NWPSCfgAddPrinterAttr succeeds and the second one fails, which is how one function can
    // be tested at two places with different messages.
    int64_t times, after;
    uint32_t message;
    // Often the same as `code`, but not where the setup reports its own: NWIsClientPresent returns
    // 0 and is shown as 2, and the failed password change of -215 is shown as -669.
    int32_t shown_code;
  } cases[] = {
      {"NWIsClientPresent", 0, 1, 0, 2, 2},
      {"NWDSCreateContext", -328, 1, 0, 3, -328},
      {"NWDSSetContext", -601, 1, 0, 4, -601},
      {"NWDSReadObjectInfo", -601, 1, 0, 21, -601},
      {"NWDSAllocBuf", -1, 1, 0, 13, -1},
      {"NWDSInitBuf", -319, 1, 0, 14, -319},
      {"NWDSPutAttrName", -319, 1, 0, 24, -319},
      {"NWDSRead", -603, 1, 0, 25, -603},
      {"NWDSGetAttrName", -765, 1, 0, 15, -765},
      {"NWDSGetAttrVal", -765, 1, 0, 26, -765},
      {"NWDSCanonicalizeName", -304, 1, 0, 22, -304},
      {"NWPSCfgAddPrintServer", -672, 1, 0, 152, -672},
      {"NWPSCfgAddPrintServer", -606, 1, 0, 27, -606},
      {"NWPSCfgAddPrintServer", -330, 1, 0, 146, -330},
      {"NWDSChangeObjectPassword", -215, 1, 0, 57353, -669},
      {"NWPSCfgAddPrinter", -672, 1, 0, 152, -672},
      {"NWPSCfgAddPrinter", -606, 1, 0, 28, -606},
      {"NWPSCfgAddPrinter", -330, 1, 0, 147, -330},
      {"NWPSCfgAddPrinter", -601, -1, 0, 147, -601},  // never visible: 120 attempts
      {"NWPSCfgAddPrinterAttr", -603, 1, 0, 147, -603},
      {"NWPSCfgAddPrintQueue", -672, 1, 0, 152, -672},
      {"NWPSCfgAddPrintQueue", -606, 1, 0, 29, -606},
      {"NWPSCfgAddPrintQueue", -330, 1, 0, 7, -330},
      {"NWPSCfgAddPrinterAttr", -603, 1, 1, 23, -603},  // the queue, after the block
      {"NWCCOpenConnByName", 0x880F, 1, 0, 17, 0x880F},
      {"NWDSMapNameToID", -330, 1, 0, 18, -330},
      {"NWDSMapNameToID", -601, -1, 0, 18, -601},
      {"NWCCCloseConn", 0x8801, 1, 0, 19, 0x8801},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.call) + " " + std::to_string(c.code);
    // The world is loaded again for each case. Objects left by the case before, above all the
    // queue, would stop the next setup with message 12 before it reached its fault.
    load(world());
    CQueueModeSetup::Params p = params();  // finds the volume before the fault counts
    nwworld::inject_fault(c.call, c.code, c.times, c.after);
    ui::messages().clear();
    ui::driver().reset();
    // Always rather than Expect, because many of these cases fail before the password is asked
    // for, and an expected dialog that never opens would stay pending.
    ui::driver().Always(kPasswordConfirmDialog, [](ui::ModalWindow& w) {
      auto& d = dynamic_cast<ui::Dialog&>(w);
      d.SetDlgItemText(kEntryEdit, "pw");
      d.SetDlgItemText(kConfirmEdit, "pw");
      d.ClickDlgItem(ui::IDOK);
    });
    // Clears the setup and the configure state of the case before, so the 13 checked below comes
    // from this run.
    plugin_state() = PluginState();
    char buffer[256] = "untouched";
    EXPECT_EQ(configure_queue(buffer, p), 0u) << what;
    EXPECT_STREQ(buffer, "untouched") << what;
    EXPECT_EQ(plugin_state().configure_state, 13u) << what;
    // The message's text, then the code in decimal: a failed connection shows 34831, which is
    // 0x880F. Comparing the whole list also means that one failure shows one message, even though
    // several steps could have followed.
    const std::string shown =
        load_string(c.message) + ".Ormidel:" + std::to_string(c.shown_code);
    EXPECT_EQ(message_texts(), std::vector<std::string>{shown}) << what;
    // An object that never becomes visible must not be asked for without end: the retries stop
    // after 120 attempts and the last code is reported.
    if (std::string(c.call) == "NWPSCfgAddPrinter" && c.times < 0) {
      EXPECT_EQ(calls("NWPSCfgAddPrinter").size(), 120u);
    }
  }
}

TEST_F(QueueMode, AVolumeTheDirectoryWillNotGiveFailsTheSetupWithItsOwnMessage) {
  struct Case {
    const char* call;
    int32_t code;
  } cases[] = {{"NWDSSearch", -601}, {"NWDSCreateContext", -328}, {"NWDSGetObjectCount", -319}};
  for (const Case& c : cases) {
    load(world());
    // A single failure, used up by params() on the next line. The constructor afterwards meets no
    // fault, so what it reports comes from the empty volume name alone.
    nwworld::inject_fault(c.call, c.code, 1);
    CQueueModeSetup::Params p = params();
    EXPECT_EQ(p.volume_name, "") << c.call;
    CQueueModeSetup setup(p);
    // An empty volume name gives the same message and code whichever of the calls failed;
    // find_volume() doesn't pass on the original code.
    EXPECT_EQ(setup.message(), 21u) << c.call;
    EXPECT_EQ(setup.error_code(), -601) << c.call;
  }
  load(R"({"directory": {"tree": "T", "objects": [{"name": "CORP", "class": "Organization"}]}})");
  EXPECT_EQ(find_volume(), "");  // a directory without volumes
  load("{}");
  EXPECT_EQ(find_volume(), "");  // no directory at all
}

TEST_F(QueueMode, WithoutASetupNothingIsConfigured) {
  set_configure_runner([]() -> std::optional<Configuration> {
    Configuration c;
    c.mode = kModeQueue;
    // The plug-in's state was reset in SetUp and holds no queue setup. run_queue_setup has to
    // notice that and show string 1 instead of using it.
    if (!run_queue_setup(c)) return std::nullopt;
    return c;
  });
  char buffer[256] = "untouched";
  EXPECT_EQ(configure(buffer), 0u);
  EXPECT_STREQ(buffer, "untouched");
  ASSERT_EQ(ui::messages().log().size(), 1u);
  EXPECT_EQ(ui::messages().log()[0].string_id, 1);
}

namespace {

// snmpd as the print server, logging each set; the restart object refused
// when `restart_refused`. The device password SECRET is a write community.
class QueueDevice : public QueueMode {
 protected:
  // Starts snmpd with the device's objects. It has to run in real time, before any fake clock,
  // because PrivateAgent asks snmpd once while it starts. A skip in here leaves this function
  // alone, so a test has to look at IsSkipped() itself.
  void start(bool restart_refused = false) {
    if (!brelloc_test::SnmpdPeer::available()) GTEST_SKIP() << "snmpd is not installed";
    dir_ = std::make_unique<ormidel_test::TempDir>("ormidel-queue");
    log_ = dir_->path() / "sets.log";
    std::string script = "\"log\": \"" + log_.string() + "\"";
    // The script refuses a set of this one object, so the writes before it succeed and the restart
    // alone fails.
    if (restart_refused) script += ", \"readonly\": [\"" + kDevice + ".1.13.0\"]";
    // The print server's queue-mode objects, as it holds them before.
    auto device = ormidel_test::print_server(11, "Lab printer", "PS-LAB", 1, 0);
    for (const char* text : {".6.15.0", ".6.1.3.0", ".6.1.6.0"}) device.push_back({kDevice + text, "string", ""});
    device.push_back({kDevice + ".1.13.0", "integer", "0"});
    agent_ = std::make_unique<ormidel_test::PrivateAgent>(dir_->path(), device, script,
                                                          "rwcommunity SECRET 127.0.0.1\n");
    ASSERT_TRUE(agent_->running());
    load_ndps(R"({"queue_text": "NDPS gateway 2.0"})");
  }
  // Gives one entry for each set the script has logged, in order. A log that doesn't exist yet
  // reads as no sets, which the tests of refused writes rely on.
  std::vector<std::string> sets() {
    std::vector<std::string> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  void TearDown() override {
    // snmpd ends before its folder is removed, since its scripts work on the files there. The base
    // class comes last and clears the shared state.
    agent_.reset();
    dir_.reset();
    QueueMode::TearDown();
  }
  std::unique_ptr<ormidel_test::TempDir> dir_;
  std::unique_ptr<ormidel_test::PrivateAgent> agent_;
  std::filesystem::path log_;
};

}  // namespace

TEST_F(QueueDevice, TheCommandStringOfAConfiguredQueue) {
  start();
  CQueueModeSetup::Params p = params();
  p.device_password = "SECRET";  // the device's, confirmed in the configure step: the community of the writes
  answer_new_password("Lab-pw1");
  char buffer[256] = {};
  ASSERT_EQ(configure_queue(buffer, p), 1u) << testing::PrintToString(message_texts());
  // The queue id 42 is written in hexadecimal as 2a. COMMUNITY2 stays the ordinary write community
  // although the writes were made with SECRET, so the device password doesn't reach the gateway.
  EXPECT_STREQ(buffer,
               "VEXTRALGW TYPE=QUEUE IPX=0a000005:00a0c9123456 COMMUNITY1=mardok COMMUNITY2=tesvina "
               "VERSION=2.0 QID=2a QBPORT=LPT1");
  // The order matters: the restart comes last, once the text, the context and the print server
  // object's password have all been written.
  EXPECT_EQ(sets(), (std::vector<std::string>{"." + kDevice + ".6.15.0 string NDPS gateway 2.0",
                                              "." + kDevice + ".6.1.3.0 string IT.CORP",
                                              "." + kDevice + ".6.1.6.0 string Lab-pw1",
                                              "." + kDevice + ".1.13.0 integer 1"}));
  EXPECT_TRUE(message_texts().empty());
  EXPECT_EQ(plugin_state().configure_state, 10u);
}

TEST_F(QueueDevice, AFailedDeviceWriteOrRestartFailsTheConfiguration) {
  struct Case {
    bool restart_refused;
    std::string password;
    int message;
    // A refused set is not logged. The wrong community stops at the first write, which leaves 0;
    // the refused restart comes after three accepted writes, which leaves 3.
    size_t sets;
  } cases[] = {
      {false, "WRONG", 151, 0},  // the device refuses a password not its own
      {true, "", 161, 3},        // the write community, the restart refused
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that it ends with each case: the next snmpd is then again
    // started and first asked in real time.
    std::optional<platform::ScopedFakeClock> clock;  // after snmpd's first answer
    // start() replaces the temporary folder, so the snmpd of the case before has to be gone first.
    agent_.reset();
    start(c.restart_refused);
    if (IsSkipped()) return;
    clock.emplace();
    // The directory objects are created before the device is written to, so the first case leaves
    // a queue behind. Without a new world the second would fail with message 12 instead of 161.
    load(world());
    plugin_state() = PluginState();
    ui::messages().clear();
    CQueueModeSetup::Params p = params();
    // With an empty password the writes use the write community, which this device accepts; that
    // is how the second case gets as far as the restart.
    p.device_password = c.password;
    answer_new_password("pw");
    char buffer[256] = "untouched";
    EXPECT_EQ(configure_queue(buffer, p), 0u) << c.message;
    EXPECT_STREQ(buffer, "untouched");
    ASSERT_EQ(ui::messages().log().size(), 1u);
    EXPECT_EQ(ui::messages().log()[0].string_id, c.message);
    EXPECT_EQ(sets().size(), c.sets);
    EXPECT_EQ(plugin_state().configure_state, 13u);
  }
}

TEST_F(QueueDevice, TheAdministratorsQueueTextIsWrittenAsItComes) {
  struct Case {
    const char* ndps;  // the administrator's library
    bool fault;        // its text call fails
    std::string written;
  } cases[] = {
      {R"({"queue_text": "NDPS gateway 2.0"})", false, "NDPS gateway 2.0"},
      {R"({"queue_text": "NDPS gateway 2.0"})", true, ""},
  };
  start();
  if (IsSkipped()) return;
  for (const Case& c : cases) {
    // Each case counts its own sets, so the lines of the case before have to go.
    std::filesystem::remove(log_);
    load_ndps(c.ndps);
    // A failing text call is no reason to stop: an empty text is written in its place and the step
    // still succeeds.
    if (c.fault) ndpsworld::inject_fault("SnapinGetQueueText", NDPS_ERR_NOT_FOUND);
    CQueueModeSetup::Params p = params();
    p.device_password = "SECRET";
    CQueueModeSetup setup(p);
    ASSERT_FALSE(setup.failed()) << setup.message();
    // The step is run by itself, without the directory steps. It ends before the restart, which is
    // why three sets are expected here and four after a whole configuration.
    EXPECT_EQ(setup.DeviceStep(), SNMP_SUCCESS) << c.written;
    // The text first, alone; then the context and the object's password.
    const std::vector<std::string> written = sets();
    ASSERT_EQ(written.size(), 3u) << c.written;
    EXPECT_EQ(written[0], "." + kDevice + ".6.15.0 string " + c.written);
    EXPECT_EQ(written[1], "." + kDevice + ".6.1.3.0 string IT.CORP");
    const auto log = ndpsworld::call_log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.rfind("SnapinGetQueueText(", 0) == 0; }),
              1);
  }
}

TEST_F(QueueMode, PasswordConfirmationAndTheWaitDialog) {
  ui::driver().Expect(kPasswordConfirmDialog, [](ui::ModalWindow& w) {
    auto& d = dynamic_cast<ui::Dialog&>(w);
    for (int id : {kEntryEdit, kConfirmEdit}) {
      EXPECT_EQ(d.item<QLineEdit>(id)->echoMode(), QLineEdit::Password);
      EXPECT_EQ(d.item<QLineEdit>(id)->maxLength(), 47);
    }
    // Entries that differ only in case are different.
    d.SetDlgItemText(kEntryEdit, "Secret");
    d.SetDlgItemText(kConfirmEdit, "secret");
    d.ClickDlgItem(ui::IDOK);
    // After entries that differ, the dialog stays open, empties both fields and puts the focus
    // back on the first, so the user has to type both again.
    EXPECT_TRUE(d.is_running());
    EXPECT_EQ(d.GetDlgItemText(kEntryEdit), "");
    EXPECT_EQ(d.GetDlgItemText(kConfirmEdit), "");
    EXPECT_EQ(d.window()->focusWidget(), d.GetDlgItem(kEntryEdit));
    d.SetDlgItemText(kEntryEdit, "Secret");
    d.SetDlgItemText(kConfirmEdit, "Secret");
    d.ClickDlgItem(ui::IDOK);
  });
  CPasswordConfirmDlg confirm;
  ASSERT_EQ(confirm.DoModal(), ui::IDOK);
  EXPECT_EQ(confirm.password, "Secret");
  ASSERT_EQ(ui::messages().log().size(), 1u);
  // The one message is for the mismatch; the second, matching pair is accepted without any.
  EXPECT_EQ(ui::messages().log()[0].string_id, 162);

  CRestartWaitDlg wait;
  // Created and shown without a modal loop, so the caller can go on working while it is up and has
  // to take it down itself with DestroyWindow().
  ASSERT_TRUE(wait.Create(nullptr));
  wait.widget()->show();
  EXPECT_EQ(wait.widget()->parentWidget(), nullptr);
  look(wait, "ormidel_restart_wait");
  wait.DestroyWindow();
  EXPECT_FALSE(wait.is_created());
}

// ---- the printer's check ------------------------------------------------------

namespace {

// A manufacturer's key leads to its full name, and a model's section is named by manufacturer and
// model. For "MFG:ACME;MDL:Jet 5" the section is [ACME-Jet 5] and the printer is shown as "ACME
// Inc Jet 5". The keys are in lower case while the device ids have upper case, so the lookup must
// not depend on case.
constexpr const char* kPrintersDat = R"([Version]
MajorVersion=1
[Manufacturers]
xyz=XYZ Corp
acme=ACME Inc
[XYZ-Model 7]
DriverBidi=0
PortSpeed=2
[ACME-Jet 5]
HostBased=3
[ACME-Quiet]
ModelName=Quiet Jet
)";

class PrinterCheck : public QueueDevice {
 protected:
  // A print server with two parallel ports, of which port 2 alone has a printer's device id. Port
  // 1 serves as the port with no printer attached.
  void start_with(const std::string& device_id) {
    if (!brelloc_test::SnmpdPeer::available()) GTEST_SKIP() << "snmpd is not installed";
    dir_ = std::make_unique<ormidel_test::TempDir>("ormidel-check");
    log_ = dir_->path() / "sets.log";
    auto device = ormidel_test::print_server(11, "Lab printer", "PS-LAB", 2, 1);
    device.push_back({kDevice + ".3.5.1.1.12.2", "string", device_id});
    // Both ports start with 9 in each column, a value that none of the expected settings has.
    for (int p = 1; p <= 2; ++p)
      for (const char* column : {".3.5.1.1.5.", ".3.5.1.1.7."})
        device.push_back({kDevice + column + std::to_string(p), "integer", "9"});
    agent_ = std::make_unique<ormidel_test::PrivateAgent>(dir_->path(), device,
                                                          "\"log\": \"" + log_.string() + "\"",
                                                          "rwcommunity SECRET 127.0.0.1\n");
    ASSERT_TRUE(agent_->running());
    // printers.dat goes into the subfolder and not into the test's own folder, so that the search
    // has to go on to its second entry.
    std::filesystem::create_directories(dir_->path() / "public");
    std::ofstream(dir_->path() / "public" / "printers.dat") << kPrintersDat;
    load_check_world();
  }
  // The administrator's file search looks in an empty folder first, then
  // in the one that holds printers.dat; `extra` adds to the NDPS world.
  void load_check_world(const std::string& extra = {}) {
    // Unlike the fragments given to world(), `extra` comes without a leading comma; it is added
    // here when there is something to add.
    load_ndps(R"({"search_folders": [")" + dir_->path().string() + R"(", ")" + (dir_->path() / "public").string() +
              "\"]" + (extra.empty() ? "" : ", " + extra) + "}");
  }
  static PrintServerPortRow port(uint8_t kind, uint16_t number) {
    PrintServerPortRow r;
    r.peer = ip_peer(0x7F000001);
    r.model = 11;
    r.kind = kind;
    r.port_number = number;
    return r;
  }
};

}  // namespace

TEST_F(PrinterCheck, SetsThePortFromTheCapabilityFileAndWarnsOfHostBasedSystems) {
  start_with("MFG:ACME;MDL:Jet 5;CMD:PCL;");
  if (IsSkipped()) return;
  CPrinterCompatibilityCheck check("mardok", "tesvina");
  // No device password is given, so the settings are written with the check's own write community.
  check.Run(port(kPortParallel, 2), "");
  EXPECT_EQ(check.display_text(), "ACME Inc Jet 5");
  const auto searched = ndpsworld::call_log();
  EXPECT_NE(std::find(searched.begin(), searched.end(), "SnapinFindFile(printers.dat) = 0"), searched.end());
  // The Jet 5 section has neither DriverBidi nor PortSpeed, and the port then gets 1 and 0. The .2
  // at the end of each object is the port's number.
  EXPECT_EQ(sets(), (std::vector<std::string>{"." + kDevice + ".3.5.1.1.7.2 integer 1",
                                              "." + kDevice + ".3.5.1.1.5.2 integer 0"}));
  // HostBased=3 lists two systems in the warning. The second message is the one for a printer
  // agent that was not updated: no session has been handed over in this test.
  EXPECT_EQ(message_texts(),
            (std::vector<std::string>{load_string(57366) + "\n\n\tWindows 95\n\tWindows 98\n", load_string(57362)}));
}

TEST_F(PrinterCheck, APrinterTheFileDoesNotKnowAndASerialPortChangeNothing) {
  start_with("MFG:Other;MDL:Thing;");
  if (IsSkipped()) return;
  CPrinterCompatibilityCheck check("mardok", "tesvina");
  check.Run(port(kPortParallel, 2), "");
  EXPECT_EQ(check.device_id(), "MFG:Other;MDL:Thing;");
  // A serial port is left alone even on the same check object that has just handled a parallel
  // one.
  check.Run(port(kPortSerial, 1), "");
  check.Run(port(kPortParallel, 1), "");  // no printer there: no device id
  EXPECT_TRUE(sets().empty());
  EXPECT_TRUE(message_texts().empty());
}

TEST_F(PrinterCheck, ACapabilityFileTheSearchDoesNotFindChangesNothing) {
  start_with("MFG:ACME;MDL:Jet 5;");
  if (IsSkipped()) return;
  // Two ways to have no file: the search runs but finds nothing, or the search call itself fails.
  // The empty name stands for the first.
  for (const char* fault : {"", "SnapinFindFile"}) {
    if (*fault) {
      load_check_world();
      ndpsworld::inject_fault(fault, NDPS_ERR_BAD_PARAMETER);
    } else {
      // The test's own folder is searched without its "public" subfolder, so printers.dat exists
      // but is out of reach.
      load_ndps(R"({"search_folders": [")" + dir_->path().string() + "\"]}");
    }
    CPrinterCompatibilityCheck check("mardok", "tesvina");
    check.Run(port(kPortParallel, 2), "");
    // The printer was asked all the same; what is lacking is the entry that would give its name
    // and settings.
    EXPECT_EQ(check.device_id(), "MFG:ACME;MDL:Jet 5;") << fault;
    EXPECT_TRUE(check.display_text().empty()) << fault;
  }
  EXPECT_TRUE(sets().empty());
  EXPECT_TRUE(message_texts().empty());
}

// The printer agent's update, whatever printer the check found: the agent's
// entry of the one model is written back to the agent handed over with
// message 803, and the check's last message tells whether it was.
TEST_F(PrinterCheck, TheOneModelThatAdjustsThePrinterAgent) {
  start_with("MFG:XYZ;MDL:Model 7;");
  if (IsSkipped()) return;
  // The decoys test the match: the same model under selector 2, a longer name that begins alike
  // under 3, and a second entry of the right name. The entry wanted is the first exact match under
  // selector 3, with the texts PDL and PCL5e.
  const std::string entries = R"("agent_entries": {"2": [["QMS magicolor 2", "wrong", "selector"]],
      "3": [["QMS magicolor 20", "x", "y"], ["QMS magicolor 2", "PDL", "PCL5e"], ["QMS magicolor 2", "z", "z"]]},
    "printers": [{"handle": 7}])";
  // The same decoys without the entry itself, so a match by the beginning of the name or under the
  // wrong selector would show up as a write.
  const std::string elsewhere = R"("agent_entries": {"2": [["QMS magicolor 2", "a", "b"]],
      "3": [["QMS magicolor 20", "x", "y"]]}, "printers": [{"handle": 7}])";
  const std::string done = "The printer XYZ Corp Model 7 is set up for the print server's port.";
  struct Case {
    const char* what;
    std::string ndps;
    // The world holds one printer agent, handle 7; a write to 8 is therefore refused.
    uint32_t agent;
    const char* fault;  // a call of the NDPS libraries that fails
    bool session = true;
    std::string message;
    bool written;
  } cases[] = {
      {"found and written", entries, 7, "", true, done, true},
      {"no entry of the model under selector 3", elsewhere, 7, "", true, load_string(57362), false},
      {"the agent refuses the write", entries, 8, "", true, load_string(57362), false},
      {"the entry read fails", entries, 7, "DPSReadAgentEntries", true, load_string(57362), false},
      {"the list is not made", entries, 7, "DPACreateList", true, load_string(57362), false},
      {"the value is refused", entries, 7, "DPAAddValue", true, load_string(57362), false},
      {"no session handed over", entries, 7, "", false, load_string(57362), false},
  };
  // Static, so the address handed over with message 803 stays valid until TearDown has reset the
  // plug-in's state.
  static const NDPSSession session{1, 1, 0};
  const uint8_t ber[] = {6, 13, 0x60, 0x86, 0x48, 1, 0x86, 0xF8, 0x37, 1, 4, 0, 3, 2, 29};
  const NDPSOid attribute{sizeof ber, ber};
  for (const Case& c : cases) {
    load_check_world(c.ndps);
    if (*c.fault) ndpsworld::inject_fault(c.fault, -1);
    plugin_state() = PluginState();
    // Without this call the freshly reset state has neither session nor agent, which is the last
    // case.
    if (c.session) {
      ASSERT_EQ(DPSConfigurePDSDlg(0, 803, 0, reinterpret_cast<uintptr_t>(&session), 0, c.agent, 0), 1u);
    }
    ui::messages().clear();
    std::filesystem::remove(log_);
    CPrinterCompatibilityCheck check("mardok", "tesvina");
    check.Run(port(kPortParallel, 2), "SECRET");  // the device password: the community of the settings
    // The Model 7 section gives DriverBidi 0 and PortSpeed 2. The port gets both in every case, so
    // a failure on the agent's side doesn't hold back the device's settings.
    EXPECT_EQ(sets(), (std::vector<std::string>{"." + kDevice + ".3.5.1.1.7.2 integer 0",
                                                "." + kDevice + ".3.5.1.1.5.2 integer 2"}))
        << c.what;
    ASSERT_FALSE(message_texts().empty()) << c.what;
    EXPECT_EQ(message_texts().back(), c.message) << c.what;

    // What printer agent 7 holds now: the entry's three texts, once.
    uint32_t count = 0;
    NDPSValue* values = nullptr;
    // Asks agent 7 even when the case addressed agent 8, so a refused write must not have ended up
    // at the other agent either.
    ASSERT_EQ(DPPReadAttributes(&session, 7, nullptr, &attribute, 1, &count, &values), NDPS_OK) << c.what;
    EXPECT_EQ(count, c.written ? 1u : 0u) << c.what;
    if (c.written && count == 1) {
      const NDPSValue v = values[0];
      EXPECT_EQ(v.kind, uint32_t(NDPS_KIND_TEXT_TRIPLE));
      EXPECT_EQ(DPACompareOid(&v.oid, &attribute), 0);
      const std::u16string texts[3] = {u"QMS magicolor 2", u"PDL", u"PCL5e"};
      for (int i = 0; i < 3; ++i) {
        // The text is taken by its stored length, and not up to a terminating zero.
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(v.texts[i]), v.text_lengths[i]), texts[i]) << i;
      }
    }
    if (values) DPAFreeValues(values);
    // Replacing the agent's values; every list made is released.
    const auto log = ndpsworld::call_log();
    const auto starts = [&](const std::string& call) {
      return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(call, 0) == 0; });
    };
    // A write is attempted when everything before it has succeeded, including the one that agent 8
    // refuses. The other failures stop earlier and must not reach it.
    EXPECT_EQ(starts("DPPWriteAttributes(1, " + std::to_string(c.agent) + ", "), (c.written || c.agent == 8) ? 1 : 0)
        << c.what;
    // Counts the successful creations alone, so the case where the list can't be made expects no
    // release, while a failure after the list exists still expects one.
    EXPECT_EQ(starts("DPACreateList() = 0"), starts("DPAFreeList(")) << c.what;
    if (c.written) {
      EXPECT_NE(std::find_if(log.begin(), log.end(),
                             [](const std::string& l) {
                               return l.rfind("DPPWriteAttributes(1, 7, ", 0) == 0 &&
                                      l.find(", 2) = 0") != std::string::npos;
                             }),
                log.end());
    }
  }
}

// ---- the whole of message 801 in queue mode -------------------------------------

namespace {

// The print server found in the bindery and asked over IPX; snmpd answers
// for it through the relay.
class QueueModeDialog : public QueueDevice {
 protected:
  // The order here matters: the relay needs snmpd's port, the bindery object needs the relay's
  // address, and the fake clock begins last because snmpd is started and first asked in real time.
  void start_print_server(int netware_printing) {
    if (!brelloc_test::SnmpdPeer::available()) GTEST_SKIP() << "snmpd is not installed";
    platform::registry::use_memory_hives(true);
    // Deleting the key before loading gives the settings their defaults. IP discovery is then
    // switched off, so the print server can be found over IPX alone.
    platform::registry::RegDeleteKey(platform::registry::HKEY_LOCAL_MACHINE, kSettingsKey);
    settings().load();
    settings().set_number(kIpDiscovery, 0);
    dir_ = std::make_unique<ormidel_test::TempDir>("ormidel-qdlg");
    log_ = dir_->path() / "sets.log";
    auto device = ormidel_test::print_server(11, "Lab printer", "PS-LAB", 1, 0);
    // The device's switch for NetWare printing: with 0 the configure step refuses queue mode.
    device.push_back({kDevice + ".6.3.0", "integer", std::to_string(netware_printing)});
    for (const char* text : {".6.15.0", ".6.1.3.0", ".6.1.6.0"}) device.push_back({kDevice + text, "string", ""});
    device.push_back({kDevice + ".1.13.0", "integer", "0"});
    agent_ = std::make_unique<ormidel_test::PrivateAgent>(dir_->path(), device,
                                                          "\"log\": \"" + log_.string() + "\"");
    ASSERT_TRUE(agent_->running());
    relay_ = std::make_unique<ormidel_test::IpxRelay>(agent_->port());
    // The print server's bindery object on the default connection.
    std::string w = world();
    // Replaces the 14 characters that close the file server's entry with the same text plus an
    // object list. The count includes the closing brace, which the new text supplies again at its
    // end.
    w.replace(w.find(R"("next_id": 42})"), 14,
              R"("next_id": 42, "objects": [{"name": "QB-LAB", "type": "0xFC03", "id": 7, "properties": [{"name": "NET_ADDRESS", "hex": ")" +
                  relay_->net_address_hex() + R"("}]}]})");
    load(w);
    plugin_state() = PluginState();
    // Set after the reset, which would clear it; the queue's name LAB_Queue is made from it.
    plugin_state().queue_base = "LAB";
    // The gateway's session, whose directory context is not the client's
    // default (IT.CORP): the objects go to the session's.
    session_.directory_context = NWDSCreateContext();
    ASSERT_EQ(NWDSSetContext(session_.directory_context, DCK_NAME_CONTEXT, "OPS.CORP"), 0);
    DPSConfigurePDSDlg(0, 803, 0, reinterpret_cast<uintptr_t>(&session_), 0, 0, 0);
    load_ndps(R"({"queue_text": "NDPS gateway 2.0"})");
    clock_.emplace();
  }
  void TearDown() override {
    // The context exists only if start_print_server() got that far, since a skip returns before it
    // is created.
    if (session_.directory_context) NWDSFreeContext(session_.directory_context);
    clock_.reset();
    // The relay carries requests to snmpd and so goes before the base class ends the agent.
    relay_.reset();
    platform::registry::RegDeleteKey(platform::registry::HKEY_LOCAL_MACHINE, kSettingsKey);
    QueueDevice::TearDown();
  }
  static void settle(CPrintServerListDlg& dlg) { ormidel_test::settle(dlg); }
  NDPSSession session_{1, 1, 0};
  std::unique_ptr<ormidel_test::IpxRelay> relay_;
  std::optional<platform::ScopedFakeClock> clock_;
};

}  // namespace

TEST_F(QueueModeDialog, APrintServerFoundOverIpxIsConfiguredForItsQueue) {
  start_print_server(1);
  if (IsSkipped()) return;
  std::vector<std::string> listed;
  // Capturing by reference works here because the handler runs inside the DPSConfigurePDSDlg call
  // below, while the test's variables still exist.
  ui::driver().Expect(kMainDialog, [&](ui::ModalWindow& w) {
    auto& dlg = dynamic_cast<CPrintServerListDlg&>(w);
    // The list is filled by the discovery's worker, so reading it or pressing Configure has to
    // wait until that has ended.
    settle(dlg);
    QWidget* list = dlg.GetDlgItem(kPortList);
    for (int i = 0; i < ui::GetCount(list); ++i)
      listed.push_back(ui::GetItemText(list, i, 0) + " | " + ui::GetItemText(list, i, 1));
    look(w, "ormidel_main_dialog_ipx");
    dlg.ClickDlgItem(kConfigure);  // no device password: nothing asked
    // A configure step that fails leaves the dialog open. Cancelling it then lets message 801
    // return, so the test fails on its result instead of hanging.
    if (dlg.is_running() && dlg.result_flag() == 0) dlg.ClickDlgItem(kCancel);
  });
  // Queued after the main dialog's handler but before message 801, because the password dialog
  // opens while the Configure click in that handler is still being handled.
  answer_new_password("Lab-pw1");
  char buffer[256] = {};
  ASSERT_EQ(DPSConfigurePDSDlg(0, 801, 0, reinterpret_cast<uintptr_t>(buffer), 0, 0, 0), 1u)
      << testing::PrintToString(message_texts());
  // The address is the one from the bindery and not the loopback address at which snmpd really
  // answers.
  EXPECT_EQ(listed, std::vector<std::string>{"Lab printer (Parallel Port 1) | " + relay_->address_text()});
  EXPECT_EQ(std::string(buffer), "VEXTRALGW TYPE=QUEUE IPX=" + relay_->address_text() +
                                     " COMMUNITY1=mardok COMMUNITY2=tesvina VERSION=2.0 QID=2a QBPORT=LPT1");
  // The objects the configure step named: the chosen port's printer, the
  // volume found in the directory, the queue of the gateway's base name.
  const auto store = nlohmann::json::parse(nwworld::print_services_snapshot())["[Directory]"];
  // All of them in the session's context.
  EXPECT_TRUE(store["print_servers"]["Lab printer.OPS.CORP"]["printers"][0]["name"] == "Lab printer-LPT1.OPS.CORP")
      << store.dump();
  EXPECT_TRUE(store["queues"].contains("LAB_Queue.OPS.CORP"));
  // The context sent to the device is the session's too, so the print server looks for its queue
  // where the objects were created.
  EXPECT_EQ(sets(), (std::vector<std::string>{"." + kDevice + ".6.15.0 string NDPS gateway 2.0",
                                              "." + kDevice + ".6.1.3.0 string OPS.CORP",
                                              "." + kDevice + ".6.1.6.0 string Lab-pw1",
                                              "." + kDevice + ".1.13.0 integer 1"}));
  std::vector<int> ids;
  for (const auto& m : ui::messages().log()) ids.push_back(m.string_id);
  EXPECT_EQ(ids, std::vector<int>{8883});
  EXPECT_EQ(plugin_state().configure_state, 10u);
}

TEST_F(QueueModeDialog, NetWarePrintingSwitchedOffIsRefusedOnce) {
  start_print_server(0);
  if (IsSkipped()) return;
  ui::driver().Expect(kMainDialog, [&](ui::ModalWindow& w) {
    auto& dlg = dynamic_cast<CPrintServerListDlg&>(w);
    settle(dlg);
    dlg.ClickDlgItem(kConfigure);
    // The refusal leaves the main dialog open, so another port could be chosen; the test has to
    // close it with Cancel.
    EXPECT_TRUE(dlg.is_running());
    dlg.ClickDlgItem(kCancel);
  });
  char buffer[256] = "untouched";
  EXPECT_EQ(DPSConfigurePDSDlg(0, 801, 0, reinterpret_cast<uintptr_t>(buffer), 0, 0, 0), 0u);
  EXPECT_STREQ(buffer, "untouched");
  ASSERT_EQ(ui::messages().log().size(), 1u);
  EXPECT_EQ(ui::messages().log()[0].string_id, 57357);
  // The switch is checked before any directory work, so a refused print server leaves no queue
  // behind.
  EXPECT_TRUE(nlohmann::json::parse(nwworld::print_services_snapshot())["[Directory]"]["queues"].empty());
}
