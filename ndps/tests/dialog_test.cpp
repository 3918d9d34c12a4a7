// The main dialog and the configure step, offscreen, against snmpd: what the
// administrator sees, what the device is asked, and the command string the
// gateway gets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <optional>

#include "command.h"
#include "dialogs.h"
#include "ormidel.h"
#include "platform/clock.h"
#include "platform/ndpsclient.h"
#include "platform/nwclient.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "discovery_wait.h"
#include "private_agent.h"
#include "resources.h"
#include "add_dialog.h"
#include "sheet.h"

namespace reg = platform::registry;
namespace ui = platform::ui;
using namespace ormidel;
using ormidel_test::Obj;

namespace {

// Starts from print_server's objects for a unit with two parallel ports and one serial port, then
// adds the LPR switch and one queue name per port. Port 1 is fixed at LP1, port 2 gets queue2 and
// the serial port stays empty, so a test picks its queue case by the row it selects. An empty
// queue2 makes port 2 a pass-through case.
std::vector<Obj> lab_server(int lpr_enabled, const std::string& queue2, const std::string& password = "") {
  std::vector<Obj> v = ormidel_test::print_server(11, "Lab printer", "PS-LAB", 2, 1, password);
  // The + 1 drops the first character of kPrivate. The 11 is the same number that print_server was
  // given above, so the two must be changed together or the added objects end up under another
  // branch.
  const std::string p = std::string(ormidel_test::kPrivate + 1) + ".11";
  v.push_back({p + ".5.1.0", "integer", std::to_string(lpr_enabled)});
  v.push_back({p + ".1.16.0", "string", "LP1"});
  v.push_back({p + ".1.17.0", "string", queue2});
  v.push_back({p + ".1.18.0", "string", ""});
  return v;
}

// Fixture for the configure step as the gateway drives it: call 803 hands over the session, call
// 801 opens the dialog and fills a buffer. A test starts a device, queues the work to be done in
// the dialog and only then calls configure(), which returns once that work has closed the dialog.
// Plug-in state, settings key and broadcast variable are shared by the whole process, so they are
// reset around each test.
class MainDialog : public testing::Test {
 protected:
  void SetUp() override {
    if (!brelloc_test::SnmpdPeer::available()) GTEST_SKIP() << "snmpd is not installed";
    ASSERT_TRUE(ui::ensure_application());
    // Settings live in registry hives in memory, and the key is deleted before load(), so a test
    // begins with the defaults and not with values an earlier one stored.
    reg::use_memory_hives(true);
    reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, kSettingsKey);
    settings().load();
    // With the IPX search off only the IP search is left, and its broadcast is pointed at
    // loopback, where snmpd listens.
    settings().set_number(kIpxDiscovery, 0);
    setenv("BRELLOC_BROADCAST", "127.0.0.1", 1);
    // A plug-in that is already configured answers call 801 at once without opening the dialog.
    // State left from an earlier test would therefore keep the queued dialog work from running.
    plugin_state() = PluginState();
    set_configure_runner(nullptr);
    // The gateway's session, with its directory context.
    session_.directory_context = NWDSCreateContext();
    // The session travels as a pointer inside an integer argument. It points at a fixture member,
    // so it is still good when configure() makes its call later in the test.
    DPSConfigurePDSDlg(0, 803, 0, reinterpret_cast<uintptr_t>(&session_), 0, 0, 0);
    ui_.emplace();
  }
  // googletest calls TearDown even when SetUp has skipped or failed, and resetting an empty
  // optional or unique_ptr does nothing. The agent goes before the directory it was started on.
  void TearDown() override {
    ui_.reset();
    clock_.reset();
    agent_.reset();
    dir_.reset();
    NWDSFreeContext(session_.directory_context);
    plugin_state() = PluginState();
    unsetenv("BRELLOC_BROADCAST");
    reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, kSettingsKey);
  }
  // May be called again within one test, as the password cases do; each call replaces the agent,
  // its directory and the clock. A failing ASSERT_TRUE in here returns from start() only, and the
  // test body carries on, already marked as failed.
  void start(const std::vector<Obj>& device) {
    // One print server at a time: the last one's snmpd goes first.
    clock_.reset();
    agent_.reset();
    dir_ = std::make_unique<ormidel_test::TempDir>("ormidel-dlg");
    agent_ = std::make_unique<ormidel_test::PrivateAgent>(dir_->path(), device);
    ASSERT_TRUE(agent_->running());
    // The fake clock is installed after the agent is up, so snmpd starts under the real clock.
    clock_.emplace();
  }
  static void settle(CPrintServerListDlg& dlg) { ormidel_test::settle(dlg); }
  // Runs the main dialog with fn working it; a dialog fn left open is
  // cancelled, so that a failing step never leaves the test waiting.
  void expect_main(std::function<void(CPrintServerListDlg&)> fn) {
    // Expect only queues the work; it runs when the main dialog opens inside configure(). Locals
    // that fn captures by reference must still exist at that point, and results it collects can be
    // checked only after configure() returns.
    ui::driver().Expect(kMainDialog, [fn](ui::ModalWindow& w) {
      auto& dlg = dynamic_cast<CPrintServerListDlg&>(w);
      // The opening search has to finish before fn runs, otherwise rows would be counted or
      // selected while the list is still filling.
      settle(dlg);
      fn(dlg);
      if (dlg.is_running() && dlg.result_flag() == 0) dlg.ClickDlgItem(kCancel);
    });
  }
  // Sets the selection of every row, not just the wanted one, so a row chosen earlier does not
  // stay selected beside it. An item outside the list leaves nothing selected.
  static void choose(CPrintServerListDlg& dlg, int item) {
    QWidget* list = dlg.GetDlgItem(kPortList);
    for (int i = 0; i < ui::GetCount(list); ++i) ui::SetItemSelected(list, i, i == item);
  }
  static void look(ui::ModalWindow& w, const std::string& name) {
    // Pending layout and paint events are handled first, so that the picture and the layout check
    // see the dialog in its present state.
    QApplication::processEvents();
    EXPECT_TRUE(w.SaveScreenshot(name)) << name;
    const auto faults = ui::check_layout(w.window());
    EXPECT_TRUE(faults.empty()) << name << "\n" << ui::describe(faults);
  }
  static void answer_entry(const std::string& text, const char* screenshot = nullptr) {
    // Must be called before the click that opens the entry dialog, because that click does not
    // return until the dialog is closed. The text is captured by value and survives this call.
    ui::driver().Expect(kNameEntryDialog, [text, screenshot](ui::ModalWindow& w) {
      auto& d = dynamic_cast<ui::Dialog&>(w);
      d.SetDlgItemText(kEntryEdit, text);
      if (screenshot) look(w, screenshot);
      d.ClickDlgItem(ui::IDOK);
    });
  }
  // Gives the ids in the order the boxes appeared, so a comparison checks the sequence as well as
  // the set. It covers the whole log: a test that runs several cases has to clear the log between
  // them.
  std::vector<int> message_ids() {
    std::vector<int> ids;
    for (const auto& m : ui::messages().log()) ids.push_back(m.string_id);
    return ids;
  }
  // Returns 1 when a port was configured and 0 when the dialog was left without that. The call
  // carries no buffer length, so the caller's 256 bytes must be enough for the whole command
  // string.
  uint32_t configure(char* buffer) {
    return DPSConfigurePDSDlg(0, 801, 0, reinterpret_cast<uintptr_t>(buffer), 0, 0, 0);
  }

  NDPSSession session_{1, 1, 0};
  // Members are destroyed in reverse order, so even without TearDown the agent would go before its
  // directory.
  std::unique_ptr<ormidel_test::TempDir> dir_;
  std::unique_ptr<ormidel_test::PrivateAgent> agent_;
  std::optional<platform::ScopedFakeClock> clock_;
  std::optional<ui::ScopedUiTest> ui_;  // message boxes, beeps and the modal driver recorded
};

}  // namespace

// Row 1 is Parallel Port 2, so the command must name LPT2 and the queue LP2. The name is typed as
// lp2 and accepted, which shows that case is ignored in the comparison, while the string carries
// the upper-case spelling.
TEST_F(MainDialog, LprConfigurationOfTheSecondParallelPort) {
  start(lab_server(1, "LP2"));
  std::vector<std::pair<std::string, std::string>> listed;
  expect_main([&](CPrintServerListDlg& dlg) {
    QWidget* list = dlg.GetDlgItem(kPortList);
    // The rows are copied out while the dialog exists, since its list can no longer be read once
    // configure() has returned.
    for (int i = 0; i < ui::GetCount(list); ++i)
      listed.emplace_back(ui::GetItemText(list, i, 0), ui::GetItemText(list, i, 1));
    look(dlg, "ormidel_main_dialog");
    choose(dlg, 1);
    // No device password: nothing asked.
    answer_entry("lp2", "ormidel_queue_name");  // the device's LP2, typed in lower case
    dlg.ClickDlgItem(kConfigure);
  });
  char buffer[256] = {};
  ASSERT_EQ(configure(buffer), 1u);
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{
                        {"Lab printer (Parallel Port 1)", "127.0.0.1"},
                        {"Lab printer (Parallel Port 2)", "127.0.0.1"},
                        {"Lab printer (Serial Port)", "127.0.0.1"}}));
  EXPECT_STREQ(buffer,
               "VEXTRALGW TYPE=LPR IP=127.0.0.1 COMMUNITY1=mardok COMMUNITY2=tesvina VERSION=2.0 "
               "LPRQUEUE=2PLP2@ QBPORT=LPT2");
  // The confirmation, 8883, is the sole message: no refusal came before it. The empty unexpected()
  // list adds that no dialog opened beyond the two that were queued.
  EXPECT_EQ(message_ids(), std::vector<int>{8883});
  EXPECT_TRUE(ui::driver().unexpected().empty());
  // Configured: the next call answers at once and writes nothing.
  char again[256] = "untouched";
  EXPECT_EQ(configure(again), 1u);
  EXPECT_STREQ(again, "untouched");
}

// Takes two attempts in one dialog. LPX does not match LP1 and gives 57350 with the dialog still
// open; port 2 has no queue name, so Configure goes straight to the confirmation, 8883, and the
// command uses LPT2_PASSTHRU.
TEST_F(MainDialog, PassthroughWithoutAQueueNameAndAWrongNameRefused) {
  start(lab_server(1, ""));
  expect_main([&](CPrintServerListDlg& dlg) {
    // Port 1 has the queue LP1: a wrong entry is refused and the dialog stays.
    choose(dlg, 0);
    answer_entry("LPX");
    dlg.ClickDlgItem(kConfigure);
    EXPECT_TRUE(dlg.is_running());
    // Port 2 has none: the pass-through queue, no entry asked.
    choose(dlg, 1);
    dlg.ClickDlgItem(kConfigure);
  });
  char buffer[256] = {};
  ASSERT_EQ(configure(buffer), 1u);
  // Checks that the command ends with this text: the expected tail is 34 characters long, so it
  // must be found at the string's length less 34. Anything appended after QBPORT would move the
  // end and fail the test.
  EXPECT_EQ(std::string(buffer).find("LPRQUEUE=LPT2_PASSTHRU QBPORT=LPT2"),
            std::string(buffer).size() - std::string("LPRQUEUE=LPT2_PASSTHRU QBPORT=LPT2").size());
  EXPECT_EQ(message_ids(), (std::vector<int>{57350, 8883}));
}

// The first Configure on a device with LPR off gives 57356 and stops there. The second repeats no
// refusal and reaches the confirmation, which is declined here, so nothing is configured and the
// buffer keeps its text.
TEST_F(MainDialog, LprSwitchedOffIsRefusedOnceThenTheStepGoesOn) {
  start(lab_server(0, ""));
  expect_main([&](CPrintServerListDlg& dlg) {
    choose(dlg, 1);
    dlg.ClickDlgItem(kConfigure);
    EXPECT_EQ(message_ids(), std::vector<int>{57356});
    // Scripted after the 57356 box has been shown, so that the answer is there for the next box,
    // the confirmation.
    ui::messages().Script(ui::IDCANCEL);  // the confirmation: not yet
    dlg.ClickDlgItem(kConfigure);
    EXPECT_TRUE(dlg.is_running());
  });
  char buffer[256] = "untouched";
  EXPECT_EQ(configure(buffer), 0u);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(message_ids(), (std::vector<int>{57356, 8883}));
  // 13 is the state in which the next call opens the dialog again; the password test sets the same
  // value to get a fresh dialog for each case.
  EXPECT_EQ(plugin_state().configure_state, 13u);
}

// The same id, 57346, appears twice for two reasons: first when the opening search ends without a
// print server, then when Configure is pressed with no row selected. Neither closes the dialog, so
// expect_main cancels it and the result is 0.
TEST_F(MainDialog, NothingFoundAndConfigureWithoutASelection) {
  start({});
  expect_main([&](CPrintServerListDlg& dlg) {
    look(dlg, "ormidel_main_dialog_empty");
    dlg.ClickDlgItem(kConfigure);
  });
  char buffer[256] = "untouched";
  EXPECT_EQ(configure(buffer), 0u);
  EXPECT_EQ(message_ids(), (std::vector<int>{57346, 57346}));
}

namespace {

// Fixture for the advanced settings sheet alone, which needs no device and so runs without snmpd.
// The sheet works on settings_, an object of the fixture, and tests compare that object with what
// reached the registry to tell an edit that was kept from one that was written.
class AdvancedSheet : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui::ensure_application());
    reg::use_memory_hives(true);
    reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, kSettingsKey);
    settings_.load();
    ui_.emplace();
  }
  void TearDown() override {
    ui_.reset();
    reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, kSettingsKey);
  }
  // Runs the sheet with fn working it.
  int run(std::function<void(ui::PropertySheet&)> fn) {
    // Queued before DoModal, which runs it once the sheet is up. An ASSERT failing inside fn
    // leaves only fn, and the check after it then closes the sheet so that DoModal can return.
    ui::driver().Expect(kAdvancedSheetCaption, [fn](ui::ModalWindow& w) {
      auto& sheet = w.as<ui::PropertySheet>();
      fn(sheet);
      // Left open by a step that failed: closed, so the test goes on.
      QApplication::processEvents();
      if (sheet.window() && sheet.window()->isVisible()) sheet.PressButton(ui::PSBTN_CANCEL);
    });
    CAdvancedPropertySheet sheet(settings_);
    return sheet.DoModal();
  }
  static void add_subnet(ui::PropertyPage& page, std::vector<int> network, std::vector<int> mask,
                         const char* screenshot = nullptr) {
    // The entry is queued first because the click on Add opens it and waits for it. Network and
    // mask are captured by copy and need four numbers each, as the loop reads indexes 0 to 3.
    ui::driver().Expect(kSubnetEntryDialog, [=](ui::ModalWindow& w) {
      auto& d = dynamic_cast<ui::Dialog&>(w);
      for (int i = 0; i < 4; ++i) {
        d.SetDlgItemText(kNetworkParts[i], std::to_string(network[i]));
        d.SetDlgItemText(kMaskParts[i], std::to_string(mask[i]));
      }
      if (screenshot) {
        QApplication::processEvents();
        EXPECT_TRUE(w.SaveScreenshot(screenshot));
        const auto faults = ui::check_layout(w.window());
        EXPECT_TRUE(faults.empty()) << ui::describe(faults);
      }
      d.ClickDlgItem(ui::IDOK);
    });
    page.ClickDlgItem(kSubnetAdd);
  }
  // Reads network and mask from top to bottom, so comparisons also fix the order in which the
  // sheet shows the subnets.
  std::vector<std::pair<std::string, std::string>> rows(ui::PropertyPage& page) {
    std::vector<std::pair<std::string, std::string>> out;
    QWidget* list = page.GetDlgItem(kSubnetList);
    for (int i = 0; i < ui::GetCount(list); ++i)
      out.emplace_back(ui::GetItemText(list, i, 0), ui::GetItemText(list, i, 1));
    return out;
  }
  // Reads the registry directly and not through settings_, so it shows what was really stored and
  // not just held in memory.
  std::string stored_subnets() {
    std::string v;
    reg::read_string(reg::HKEY_LOCAL_MACHINE, kSettingsKey, "SubnetInfo", &v);
    return v;
  }
  DiscoverySettings settings_;
  std::optional<ui::ScopedUiTest> ui_;
};

}  // namespace

// Tries both ways a hop count can be wrong: 11 is a number beyond the limit of 10, x is no number
// at all, and each has its own message. Both leave the sheet open for correction. The last entry,
// 7 with a trailing space, is accepted and stored as 7.
TEST_F(AdvancedSheet, HopCountIsCheckedAndTheWriteCommunityNeverShown) {
  const int rc = run([&](ui::PropertySheet& sheet) {
    ui::PropertyPage& page = *sheet.GetActivePage();
    auto* write = page.item<QLineEdit>(kWriteCommunityEdit);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page.GetDlgItemText(kHopCountEdit), "3");
    QApplication::processEvents();
    EXPECT_TRUE(sheet.SaveScreenshot("ormidel_default_settings"));
    const auto faults = ui::check_layout(sheet.window());
    EXPECT_TRUE(faults.empty()) << ui::describe(faults);
    page.SetDlgItemText(kHopCountEdit, "11");
    sheet.PressButton(ui::PSBTN_OK);
    EXPECT_TRUE(sheet.is_running());
    page.SetDlgItemText(kHopCountEdit, "x");
    sheet.PressButton(ui::PSBTN_OK);
    EXPECT_TRUE(sheet.is_running());
    page.SetDlgItemText(kHopCountEdit, "7 ");
    page.SetDlgItemText(kReadCommunityEdit, "lab-read");
    // The click toggles the box. It turns the search off only because the emptied settings key
    // leaves IPX discovery on by default.
    page.ClickDlgItem(kIpxDiscoveryCheck);  // off
    sheet.PressButton(ui::PSBTN_OK);
  });
  EXPECT_EQ(rc, ui::IDOK);
  std::vector<std::string> texts;
  for (const auto& m : ui::messages().log()) texts.push_back(m.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Enter a hop count from 0 to 10.",
                                             "Enter the hop count as a number."}));
  EXPECT_EQ(settings_.get_number(kMaxHopCount), 7u);
  EXPECT_EQ(settings_.get_number(kIpxDiscovery), 0u);
  EXPECT_EQ(settings_.get_string(kReadCommunity), "lab-read");
  uint32_t stored = 0;
  // Read back from the registry as well, since settings_ alone would not prove that OK wrote the
  // value.
  EXPECT_EQ(reg::read_dword(reg::HKEY_LOCAL_MACHINE, kSettingsKey, "MaxHopCount", &stored), 0);
  EXPECT_EQ(stored, 7u);
}

TEST_F(AdvancedSheet, SubnetsNewestFirstDuplicatesRefusedAndOkWritesThem) {
  const int rc = run([&](ui::PropertySheet& sheet) {
    ASSERT_TRUE(sheet.SetActivePage(1));
    ui::PropertyPage& page = *sheet.GetActivePage();
    add_subnet(page, {10, 1, 0, 0}, {255, 255, 0, 0});
    add_subnet(page, {192, 168, 5, 33}, {255, 255, 255, 0}, "ormidel_subnet_entry");
    add_subnet(page, {10, 1, 7, 7}, {255, 255, 0, 0});  // network 10.1.0.0 again
    EXPECT_EQ(rows(page), (std::vector<std::pair<std::string, std::string>>{
                              {"192.168.5.0", "255.255.255.0"}, {"10.1.0.0", "255.255.0.0"}}));
    QApplication::processEvents();
    EXPECT_TRUE(sheet.SaveScreenshot("ormidel_subnets"));
    const auto faults = ui::check_layout(sheet.window());
    EXPECT_TRUE(faults.empty()) << ui::describe(faults);
    sheet.PressButton(ui::PSBTN_OK);
  });
  EXPECT_EQ(rc, ui::IDOK);
  ASSERT_EQ(ui::messages().log().size(), 1u);
  EXPECT_EQ(ui::messages().log()[0].text, "The network 10.1.0.0 is in the list already.");
  // The text is written from the top row down, so the newest subnet comes first, with a semicolon
  // after each pair including the last.
  EXPECT_EQ(stored_subnets(), "192.168.5.0,255.255.255.0;10.1.0.0,255.255.0.0;");
  EXPECT_EQ(settings_.configured_subnets().size(), 2u);
}

// Remove and Add change only the sheet's list: the rows differ from the seeded text before Cancel,
// yet both the registry and settings_ hold the two original subnets afterwards.
TEST_F(AdvancedSheet, CancelDiscardsTheSubnetsAndRemoveTakesTheSelectedOne) {
  settings_.set_string(kSubnetInfo, "10.1.0.0,255.255.0.0;10.2.0.0,255.255.0.0;");
  run([&](ui::PropertySheet& sheet) {
    ASSERT_TRUE(sheet.SetActivePage(1));
    ui::PropertyPage& page = *sheet.GetActivePage();
    // The last pair of the text is at the top, selected.
    EXPECT_EQ(rows(page).front().first, "10.2.0.0");
    page.ClickDlgItem(kSubnetRemove);
    add_subnet(page, {172, 16, 0, 0}, {255, 240, 0, 0});
    EXPECT_EQ(rows(page), (std::vector<std::pair<std::string, std::string>>{
                              {"172.16.0.0", "255.240.0.0"}, {"10.1.0.0", "255.255.0.0"}}));
    sheet.PressButton(ui::PSBTN_CANCEL);
  });
  EXPECT_EQ(stored_subnets(), "10.1.0.0,255.255.0.0;10.2.0.0,255.255.0.0;");
  EXPECT_EQ(settings_.configured_subnets().size(), 2u);
}

// One address adds a row for each of the device's three ports, so the count stays at 3 after the
// first add. The messages follow in order: 57346 from the empty search, 118 for the address listed
// already, 57351 for the address where no print server answers, and 8883 for the confirmation.
TEST_F(MainDialog, AddByAddressListsANewServerOnceAndNamesWhatWentWrong) {
  // Replaces the value from SetUp and has to be set before the dialog opens, because the search
  // starts with it. Rows can then come only from the Add dialog.
  setenv("BRELLOC_BROADCAST", "127.0.0.3", 1);  // discovery finds nobody
  start(lab_server(1, ""));
  auto add_ip = [](ui::Dialog& main, std::vector<int> ip) {
    ui::driver().Expect(kAddDialog, [ip](ui::ModalWindow& w) {
      auto& d = dynamic_cast<ui::Dialog&>(w);
      for (int i = 0; i < 4; ++i) d.SetDlgItemText(kAddIpParts[i], std::to_string(ip[i]));
      d.ClickDlgItem(ui::IDOK);
    });
    main.ClickDlgItem(kAdd);
  };
  std::vector<int> counts;
  expect_main([&](CPrintServerListDlg& dlg) {
    add_ip(dlg, {127, 0, 0, 1});
    counts.push_back(ui::GetCount(dlg.GetDlgItem(kPortList)));
    add_ip(dlg, {127, 0, 0, 1});
    counts.push_back(ui::GetCount(dlg.GetDlgItem(kPortList)));
    add_ip(dlg, {127, 0, 0, 9});
    counts.push_back(ui::GetCount(dlg.GetDlgItem(kPortList)));
    look(dlg, "ormidel_main_dialog_added");
    // The row chosen is the one the item names, whatever its place.
    choose(dlg, 2);
    dlg.ClickDlgItem(kConfigure);
  });
  char buffer[256] = {};
  ASSERT_EQ(configure(buffer), 1u);
  EXPECT_EQ(counts, (std::vector<int>{3, 3, 3}));
  EXPECT_EQ(message_ids(), (std::vector<int>{57346, 118, 57351, 8883}));
  EXPECT_NE(std::string(buffer).find("LPRQUEUE=COM1_PASSTHRU QBPORT=COM1"), std::string::npos);
}

// Covers two layers of checking: the edit field drops characters that are not hexadecimal as they
// are typed, and OK refuses network numbers that are well formed but not valid. Each refusal gives
// 57360 and keeps the Add dialog open.
TEST_F(MainDialog, IpxEntriesAreHexadecimalAndAnInvalidNetworkIsRefused) {
  start({});
  expect_main([&](CPrintServerListDlg& dlg) {
    ui::driver().Expect(kAddDialog, [&](ui::ModalWindow& w) {
      auto& d = dynamic_cast<ui::Dialog&>(w);
      d.ClickDlgItem(kAddChooseIpx);
      EXPECT_TRUE(d.GetDlgItem(kAddIpxNetwork)->isEnabled());
      EXPECT_FALSE(d.GetDlgItem(kAddIpParts[0])->isEnabled());
      EXPECT_EQ(d.IsDlgButtonChecked(kAddChooseIp), 0);
      auto* network = d.item<QLineEdit>(kAddIpxNetwork);
      // Clears earlier beeps so that the count belongs to this typing alone: g is dropped with one
      // beep and F is kept without one.
      ui::clear_beeps();
      ui::type_text(network, "gF");
      EXPECT_EQ(network->text().toStdString(), "F");
      EXPECT_EQ(ui::beeps().size(), 1u);
      look(w, "ormidel_add_print_server");
      d.SetDlgItemText(kAddIpxNetwork, "");
      d.ClickDlgItem(ui::IDOK);  // 00000000: refused, the dialog stays
      EXPECT_TRUE(d.window()->isVisible());
      d.SetDlgItemText(kAddIpxNetwork, "FFFFFFFE");
      d.ClickDlgItem(ui::IDOK);
      EXPECT_TRUE(d.window()->isVisible());
      d.ClickDlgItem(ui::IDCANCEL);
    });
    dlg.ClickDlgItem(kAdd);
  });
  char buffer[256] = {};
  EXPECT_EQ(configure(buffer), 0u);
  EXPECT_EQ(message_ids(), (std::vector<int>{57346, 57360, 57360}));
}

// Short text is filled with zeros on the left up to the wanted length: AB12 at 12 digits gets
// eight zeros, and empty text becomes all zeros. Letter case is kept. Nine digits for a length of
// 8 are refused and not cut, and a single g refuses the whole text.
TEST(HexText, PaddedOnTheLeftAndRefusedWhenTooLongOrNotHex) {
  struct Case {
    const char* text;
    size_t digits;
    bool ok;
    const char* padded;
  } cases[] = {
      {"", 8, true, "00000000"},     {"AB12", 12, true, "00000000AB12"},
      {"abcdef12", 8, true, "abcdef12"}, {"abcdef123", 8, false, ""},
      {"12g4", 8, false, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(pad_hex(c.text, c.digits, &out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.padded) << c.text;
    }
  }
}

// The second search hears the same print server again and must not add its ports twice. The
// dialog's list and the table behind it are both counted, because a selected row is used to find
// its entry in that table.
TEST_F(MainDialog, RefreshSearchesAgainWithoutDoublingRowsAndHelpOpensItsTopic) {
  start(lab_server(1, ""));
  std::vector<int> counts;
  expect_main([&](CPrintServerListDlg& dlg) {
    counts.push_back(ui::GetCount(dlg.GetDlgItem(kPortList)));
    dlg.ClickDlgItem(kRefresh);
    // Checked before settle(), the only moment at which the search is sure to be still running.
    EXPECT_FALSE(dlg.GetDlgItem(kRefresh)->isEnabled());  // while the search runs
    settle(dlg);
    counts.push_back(ui::GetCount(dlg.GetDlgItem(kPortList)));
    counts.push_back(static_cast<int>(dlg.table().size()));
    dlg.ClickDlgItem(kHelp);
  });
  char buffer[256] = {};
  EXPECT_EQ(configure(buffer), 0u);
  EXPECT_EQ(counts, (std::vector<int>{3, 3, 3}));
  const auto help = ui::help().log();
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].data, kMainHelpContext);
}

// Runs each case against its own print server and a fresh dialog. One step is one press of
// Configure, so a case with two steps also checks what the dialog remembers between presses: a
// password accepted once is not asked for again, even though the confirmation after it was
// declined.
TEST_F(MainDialog, TheDevicePasswordIsAskedOnlyWhenSetAndMustBeTheDevices) {
  // One Configure: the entry typed (none: no dialog may open; kCancelled:
  // the entry is cancelled) and whether the confirmation is declined.
  static constexpr const char* kCancelled = "(cancel)";
  struct Step {
    const char* typed;
    bool decline = false;
  };
  struct Case {
    const char* name;
    std::string device_password;  // stored on the print server
    std::vector<Step> steps;
    std::vector<int> messages;
    uint32_t result;
  } cases[] = {
      {"none set: no dialog", "", {{nullptr}}, {8883}, 1},
      // Typed in lower case, kept in upper case by the device; confirmed
      // once, so the next Configure asks no more.
      {"right", "LAB-PW", {{"lab-pw", true}, {nullptr}}, {8883, 8883}, 1},
      {"wrong, then right", "LAB-PW", {{"lab-pwx"}, {"LAB-PW"}}, {57350, 8883}, 1},
      {"cancelled", "LAB-PW", {{kCancelled}}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(lab_server(1, "", c.device_password));
    // The case before may have ended configured, and then call 801 would answer without a dialog.
    // Setting 13 makes it open again, and clearing the log keeps that case's messages out of this
    // comparison.
    plugin_state().configure_state = 13;
    ui::messages().clear();
    int asked = 0, hidden = 0;
    expect_main([&](CPrintServerListDlg& dlg) {
      choose(dlg, 1);  // LPT2, no queue name on the device
      for (const Step& step : c.steps) {
        // A step without typed text queues no answer, so an entry dialog opening all the same
        // would be reported through unexpected().
        if (step.typed) {
          ui::driver().Expect(kNameEntryDialog, [&, step](ui::ModalWindow& w) {
            auto& d = dynamic_cast<ui::Dialog&>(w);
            ++asked;
            if (d.item<QLineEdit>(kEntryEdit)->echoMode() == QLineEdit::Password) ++hidden;
            // True only for the case whose second step types nothing, so the picture is taken
            // once.
            if (asked == 1 && c.steps.size() == 2 && !c.steps[1].typed) look(w, "ormidel_device_password");
            // Compares pointers, not text: the step matches because it was given kCancelled
            // itself.
            if (step.typed == kCancelled) {
              d.ClickDlgItem(ui::IDCANCEL);
              return;
            }
            d.SetDlgItemText(kEntryEdit, step.typed);
            d.ClickDlgItem(ui::IDOK);
          });
        }
        if (step.decline) ui::messages().Script(ui::IDCANCEL);
        dlg.ClickDlgItem(kConfigure);
        // A confirmed Configure has closed the dialog, so no further step may click in it.
        if (!dlg.is_running()) return;
      }
    });
    char buffer[256] = "untouched";
    EXPECT_EQ(configure(buffer), c.result);
    if (c.result == 1) {
      EXPECT_NE(std::string(buffer).find("LPRQUEUE=LPT2_PASSTHRU"), std::string::npos) << buffer;
    } else {
      EXPECT_STREQ(buffer, "untouched");
    }
    int entries = 0;
    // Counts the steps that type or cancel an entry: 0, 1, 2 and 1 for the four cases. The dialog
    // must have asked exactly that often.
    for (const Step& step : c.steps) entries += step.typed ? 1 : 0;
    EXPECT_EQ(asked, entries);
    EXPECT_EQ(hidden, asked) << "a password is never shown";
    EXPECT_EQ(message_ids(), c.messages);
    EXPECT_TRUE(ui::driver().unexpected().empty());
    // Never handed over nor kept: the gateway's string, the messages and the
    // configuration the plug-in keeps hold no password.
    for (const auto& m : ui::messages().log()) EXPECT_EQ(m.text.find("LAB-PW"), std::string::npos);
    EXPECT_EQ(std::string(buffer).find("LAB-PW"), std::string::npos);
    EXPECT_TRUE(plugin_state().last.device_password.empty());
  }
}

// The device here would give three rows if it were searched, so an empty list shows that the bad
// context stopped the search before it began. Refresh is disabled as well, which leaves no way to
// start one from the dialog.
TEST_F(MainDialog, TheNameContextIsTheGatewaySessions) {
  start(lab_server(1, ""));
  // A session whose context is not a directory context: nothing is searched.
  NDPSSession broken{1, 1, -1};
  // A second 803 call takes the place of the session handed over in SetUp. The local session has
  // to outlive configure() below.
  DPSConfigurePDSDlg(0, 803, 0, reinterpret_cast<uintptr_t>(&broken), 0, 0, 0);
  std::vector<int> counts;
  expect_main([&](CPrintServerListDlg& dlg) {
    QApplication::processEvents();
    counts.push_back(ui::GetCount(dlg.GetDlgItem(kPortList)));
    EXPECT_FALSE(dlg.GetDlgItem(kRefresh)->isEnabled());
    EXPECT_FALSE(dlg.discovering());
  });
  char buffer[256] = {};
  EXPECT_EQ(configure(buffer), 0u);
  EXPECT_EQ(counts, std::vector<int>{0});
  ASSERT_FALSE(ui::messages().log().empty());
  EXPECT_EQ(ui::messages().log()[0].text, "Error resolve NDS Context Name.");
}
