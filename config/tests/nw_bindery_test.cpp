// The bindery print server and bindery remote printer sheets against
// simulated print servers and the stand-in NetWare world: the pages per
// port, the record each writes, the objects made on the file servers, the
// refusals, and cancel.
#include <QLineEdit>

#include "../src/nw_bindery.h"
#include "../src/nw_dialogs.h"
#include "nw_fixture.h"

namespace {

using namespace palvor_test;


// Works on the NetWare world of the base fixture. A test calls start() first, opens a sheet
// through Palvor, and then compares the device's record, the calls logged by the file servers and
// the messages shown.
class NwBinderyTest : public NetWareUiTest {
 protected:
  // Each test its own print server: the library keeps what it read of a
  // device for the whole process.
  DeviceRef start(const std::string& alias = "LOBBY") {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Adding 1000 to a remainder below 9000 gives four digits, so the name has eight characters: a
    // remainder of 42 gives PR081042.
    device_name = "PR08" + std::to_string(1000 + std::hash<std::string>{}(test) % 9000);
    // Points into device_name, so it is null before start() and holds only as long as that string
    // is left unchanged.
    kDevice = device_name.c_str();
    add(kDevice, "dunmar", 8);
    discover();
    ui::driver().Always(palvor::kResetDialog, [this](ui::ModalWindow& w) {
      ++resets;
      reset_texts.push_back(w.as<ui::Dialog>().GetDlgItemText(1247));
      w.EndDialog(ui::IDOK);
    });
    return make_ref(kDevice, alias, DM_MODEL_DUNMAR_3PORT);
  }
  // Returns the structure whatever the outcome and leaves the code in last_read, because one test
  // expects a missing record and another begins from one. The structure is zeroed and its size set
  // before the call.
  std::unique_ptr<DMBinderyPsConfig> read_ps() {
    auto c = std::make_unique<DMBinderyPsConfig>();
    std::memset(c.get(), 0, sizeof *c);
    c->size = sizeof *c;
    last_read = DMGetBinderyPSConfig(kDevice, c.get());
    return c;
  }
  // Finds a queue below its server. The queues are loaded by double-clicking the server, which is
  // done only while it has no children; null means that the server or the queue is not there.
  static QTreeWidgetItem* queue_of(QTreeWidget* t, const std::string& server, const std::string& queue) {
    QTreeWidgetItem* s = find(t, server);
    if (!s) return nullptr;
    if (s->childCount() == 0) double_click(t, s);
    for (int i = 0; i < s->childCount(); ++i)
      if (s->child(i)->text(0).toStdString() == queue) return s->child(i);
    return nullptr;
  }
  // Assigns queue of server on a port page.
  static void assign(ui::PropertyPage& port, const std::string& server, const std::string& queue) {
    // Tree 1003 offers the queues, button 1043 assigns the selected one, and list 1006 holds those
    // assigned.
    QTreeWidget* t = tree(port, 1003);
    QTreeWidgetItem* q = queue_of(t, server, queue);
    select(t, q);
    EXPECT_TRUE(port.ClickDlgItem(1043)) << queue;
  }
  std::string device_name;
  const char* kDevice = nullptr;
  int resets = 0;
  // Starts as neither success nor an expected error, so a test that forgets read_ps() does not
  // pass by chance.
  int last_read = -1;
  std::vector<std::string> reset_texts;
};

// Takes the full path through the sheet: device page, queues, the notify sheet opened from a port
// page, then OK. Both the device's record and the objects on the file servers are checked.
TEST_F(NwBinderyTest, PrintServerSheetWritesQueuesAndNotifyAndResets) {
  DeviceRef ref = start();
  ui::driver().Expect(palvor::kBinderyPsCaption, closing([&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    // The device page, then one page per port.
    ASSERT_EQ(s.GetPageCount(), 4);
    // Page 0 is the device page, so page 1 is the first port's.
    EXPECT_EQ(s.GetPageTitle(s.GetPage(1)), text(59153));
    auto& dev = *s.GetActivePage();
    EXPECT_EQ(dev.GetDlgItemText(1041), "LOBBY");
    EXPECT_EQ(dev.GetDlgItemText(1033), "4");
    EXPECT_EQ(dev.GetDlgItemText(1037), "");  // no password yet
    choose(dev, 1026, "FS1");
    type_into(dev, 1037, "secret");
    shoot(w, "nw_bindery_ps_device");

    ASSERT_TRUE(s.SetActivePage(1));
    auto& p1 = *s.GetPage(1);
    assign(p1, "FS1", "Q2");
    double_click(tree(p1, 1003), find(tree(p1, 1003), "Q2"));  // the same queue once only
    // Makes two entries in all, since Q2 was assigned by button and by double click but may appear
    // just once.
    assign(p1, "FS1", "Q3");
    EXPECT_EQ(ui::GetCount(p1.GetDlgItem(1006)), 2);
    // This sheet opens on top of the first one, so its handler is registered inside the outer
    // handler, just before the click that opens it.
    ui::driver().Expect(palvor::kBinderyAdvCaption, closing([&](ui::ModalWindow& a) {
      auto& adv = a.as<ui::PropertySheet>();
      ASSERT_EQ(adv.GetPageCount(), 1);
      auto& nfy = *adv.GetActivePage();
      QTreeWidget* t = tree(nfy, 1095);
      double_click(t, find(t, "FS1"));
      select(t, find(t, "JOE"));
      EXPECT_TRUE(nfy.ClickDlgItem(1098));
      nfy.CheckDlgButton(1053, 1);
      shoot(a, "nw_bindery_notify");
      // Closes only the inner sheet; the record is written by the OK of the outer one.
      adv.PressButton(ui::PSBTN_OK);
    }));
    EXPECT_TRUE(p1.ClickDlgItem(1033));
    shoot(w, "nw_bindery_ps_port");
    s.PressButton(ui::PSBTN_OK);
  }));
  Palvor(&ref, PALVOR_BINDERY_PS, nullptr, nullptr);
  EXPECT_EQ(resets, 1);
  EXPECT_TRUE(shown().empty()) << shown().front().text;

  auto r = read_ps();
  ASSERT_EQ(last_read, 0);
  EXPECT_STREQ(r->primaryFileServer, "FS1");
  EXPECT_EQ(by_value(r->scanInterval), 4u);
  EXPECT_EQ(by_value(r->passwordSet), 1u);
  // Must hold before the entries are read, as the loop below takes exactly two.
  ASSERT_EQ(by_value(r->queueCount), 2u);
  std::vector<std::string> queues;
  for (uint32_t i = 0; i < 2; ++i) queues.push_back(std::string(r->queues[i].fileServer) + "/" + r->queues[i].queue);
  // Sorted, so the test does not depend on the order in which the record keeps the queues.
  std::sort(queues.begin(), queues.end());
  EXPECT_EQ(queues, (std::vector<std::string>{"FS1/Q2", "FS1/Q3"}));
  ASSERT_EQ(by_value(r->notifyCount), 1u);
  EXPECT_STREQ(r->notify[0].name, "JOE");
  EXPECT_EQ(by_value(r->notify[0].objectKind), 256u);
  // The print server was made on the primary file server, with a printer
  // that services the two queues.
  const std::string snap = nwworld::print_services_snapshot();
  // Looks for the start of the entry only: the print server under the device's name, with its
  // first printer. The snapshot is printed if the text is not found.
  EXPECT_NE(snap.find("\"" + device_name + R"(":{"file_servers":[],"printers":[{"attrs":{"14":1,"26":2)"),
            std::string::npos)
      << snap;
  // The password must not turn up in capitals in any logged call.
  for (auto& l : nwworld::call_log()) EXPECT_EQ(l.find("SECRET"), std::string::npos) << l;
}

// A stored password is never shown. Pressing OK without touching the field must leave the record
// byte for byte as it was and must not treat the placeholder as a new password.
TEST_F(NwBinderyTest, PasswordShowsAsPlaceholderAndIsKeptUnlessChanged) {
  DeviceRef ref = start();
  // The device has no record yet; the read serves to get a structure with its size set, which is
  // filled in and written below.
  auto first = read_ps();
  std::strcpy(first->primaryFileServer, "FS1");
  std::strcpy(first->password, "SECRET");
  first->queueCount = 1;
  first->queues[0] = {2, "FS1", "Q1"};
  ASSERT_EQ(DMConfigBinderyPS(kDevice, first.get()), 0);
  const auto* before = model(kDevice).store().find(0x50, 0x0602);
  ASSERT_NE(before, nullptr);
  // A copy, because the pointer refers to the store's own bytes, which the sheet may write again.
  const std::vector<uint8_t> stored = *before;
  // Removes the calls made by the setup, so the search below covers only what the sheet sent.
  nwworld::clear_call_log();

  ui::driver().Expect(palvor::kBinderyPsCaption, closing([&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& dev = *s.GetActivePage();
    EXPECT_EQ(dev.GetDlgItemText(1037), "XXXXXXXX");
    s.PressButton(ui::PSBTN_OK);
  }));
  Palvor(&ref, PALVOR_BINDERY_PS, nullptr, nullptr);
  EXPECT_EQ(resets, 1);
  const auto* after = model(kDevice).store().find(0x50, 0x0602);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(*after, stored);
  // The file servers got the stored password, not the placeholder.
  for (auto& l : nwworld::call_log()) EXPECT_EQ(l.find("XXXXXXXX"), std::string::npos) << l;
  EXPECT_EQ(by_value(read_ps()->passwordSet), 1u);
}

// Makes valid choices on two pages before cancelling, so that an accidental write would have
// something to write.
TEST_F(NwBinderyTest, CancelWritesNothing) {
  DeviceRef ref = start();
  ui::driver().Expect(palvor::kBinderyPsCaption, closing([&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    choose(*s.GetActivePage(), 1026, "FS1");
    ASSERT_TRUE(s.SetActivePage(1));
    assign(*s.GetPage(1), "FS1", "Q1");
    s.PressButton(ui::PSBTN_CANCEL);
  }));
  model(kDevice);
  // Counted beforehand and compared afterwards, so the check does not rely on the log being empty.
  const size_t writes_before = calls("NWPSCfgAddPrintServer").size();
  Palvor(&ref, PALVOR_BINDERY_PS, nullptr, nullptr);
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(calls("NWPSCfgAddPrintServer").size(), writes_before);
  read_ps();
  // The device had no record at the start and must still have none.
  EXPECT_EQ(last_read, DM_ERR_NOT_CONFIGURED);
}

// Three refusals in a row in one session: no primary file server, no queue, and queues only on a
// server other than the primary one. Each leaves the sheet open for the next step.
TEST_F(NwBinderyTest, OkChecksKeepTheSheetOpen) {
  std::string w = kNwWorld;
  // The text replaced is 18 characters long and must occur in the world, or replace() throws.
  // Level 51 is the one the sheet accepts; the refusal test changes 51 to 68 and gets message 112.
  w.replace(w.find("\"access_level\": 68"), 18, "\"access_level\": 51");
  world(w);
  DeviceRef ref = start();
  ui::driver().Expect(palvor::kBinderyPsCaption, closing([&](ui::ModalWindow& win) {
    auto& s = win.as<ui::PropertySheet>();
    auto& dev = *s.GetActivePage();
    s.PressButton(ui::PSBTN_OK);  // no primary file server
    choose(dev, 1026, "FS2");
    s.PressButton(ui::PSBTN_OK);  // no queue at all
    ASSERT_TRUE(s.SetActivePage(1));
    assign(*s.GetPage(1), "FS1", "Q1");
    s.PressButton(ui::PSBTN_OK);  // no queue on the primary file server
    EXPECT_TRUE(s.is_running());
    s.PressButton(ui::PSBTN_CANCEL);
  }));
  Palvor(&ref, PALVOR_BINDERY_PS, nullptr, nullptr);
  // The third message has the file server's name added to its text, so it is recorded under id 0
  // and compared by its wording below.
  EXPECT_EQ(shown_ids(), (std::vector<int>{61572, 61594, 0}));
  ASSERT_EQ(shown().size(), 3u);
  EXPECT_EQ(shown()[2].text, text(61596) + "FS2");
  EXPECT_EQ(resets, 0);
}

// Checks the conditions tested before the sheet opens. Each one must give its own message and no
// sheet.
TEST_F(NwBinderyTest, SheetIsRefusedWithoutClientModeOrSupervisor) {
  // One edit of the world's text, and the message that must follow from it.
  struct Row {
    const char* change;
    const char* to;
    int message;
  } const table[] = {
      {"\"attached\": [\"FS1\", \"FS2\"]", "\"client\": {\"startup_status\": 35071}, \"attached\": [\"FS1\"]", 61591},
      {"\"access_level\": 51", "\"access_level\": 68", 112},
  };
  DeviceRef ref = start();
  for (const Row& r : table) {
    SCOPED_TRACE(r.message);
    // Starts again from the unchanged world in each pass, so the edits do not add up.
    std::string w = kNwWorld;
    w.replace(w.find(r.change), std::strlen(r.change), r.to);
    world(w);
    ui::messages().clear();
    Palvor(&ref, PALVOR_BINDERY_PS, nullptr, nullptr);
    EXPECT_EQ(opened(palvor::kBinderyPsCaption), 0);
    EXPECT_EQ(shown_ids(), std::vector<int>{r.message});
  }
  // A print server in directory mode.
  world(kNwWorld);
  ui::messages().clear();
  // Goes straight into the store, past the library, which keeps what it has read of a device; the
  // reset after it comes before the mode is looked at again.
  model(kDevice).store().put(0x50, 0x060A, {'O', 0});
  DMResetBrelloc(kDevice);
  Palvor(&ref, PALVOR_BINDERY_PS, nullptr, nullptr);
  EXPECT_EQ(opened(palvor::kBinderyPsCaption), 0);
  EXPECT_EQ(shown_ids(), std::vector<int>{61585});
}

// The file server refuses to make the print server, so OK must end in one error message and no
// reset.
TEST_F(NwBinderyTest, FailedWriteIsReportedAndNothingIsReset) {
  DeviceRef ref = start();
  world_with(R"("faults": [{"call": "NWPSCfgAddPrintServer", "code": "0x89F5", "times": -1}])");
  ui::driver().Expect(palvor::kBinderyPsCaption, closing([&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    choose(*s.GetActivePage(), 1026, "FS1");
    ASSERT_TRUE(s.SetActivePage(1));
    assign(*s.GetPage(1), "FS1", "Q1");
    s.PressButton(ui::PSBTN_OK);
  }));
  Palvor(&ref, PALVOR_BINDERY_PS, nullptr, nullptr);
  EXPECT_EQ(resets, 0);
  ASSERT_EQ(shown().size(), 1u);
  // Only the icon is compared, as proof that it is an error message; the wording is left open.
  EXPECT_EQ(shown()[0].flags & ui::MB_ICONMASK, ui::MB_ICONHAND);
}

// A remote printer belongs to one print server on one file server, so the port pages may offer and
// assign only queues of that file server. The record and the names given to the printers are
// checked at the end.
TEST_F(NwBinderyTest, RemotePrinterSheetServesOneFileServer) {
  std::string w = kNwWorld;
  w.replace(w.find("\"access_level\": 68"), 18, "\"access_level\": 51");
  // Adds a second print server to the file server that has Q1 as its only queue, which the test
  // then picks as FS2. The text replaced is 27 characters long.
  w.replace(w.find("\"queues\": [{\"name\": \"Q1\"}]}"), 27,
            "\"queues\": [{\"name\": \"Q1\"}], \"print_servers\": [{\"name\": \"OTHERPS\"}]}");
  world(w);
  DeviceRef ref = start();
  // The device's own name is its alias: its remote printers bear it.
  ASSERT_EQ(DMSetBrellocAlias(kDevice, "LOBBY"), 0);
  ui::driver().Expect(palvor::kBinderyRpCaption, closing([&](ui::ModalWindow& win) {
    auto& s = win.as<ui::PropertySheet>();
    ASSERT_EQ(s.GetPageCount(), 4);
    auto& dev = *s.GetActivePage();
    choose(dev, 1026, "FS2");
    choose(dev, 1049, "OTHERPS");
    // Another file server empties the print server choice.
    choose(dev, 1026, "FS1");
    EXPECT_EQ(ui::GetCurSel(dev.GetDlgItem(1049)), -1);
    // Without a print server the device page cannot be left.
    ASSERT_FALSE(s.SetActivePage(1));
    EXPECT_EQ(shown_ids(), std::vector<int>{61584});
    choose(dev, 1049, "PSRV");
    shoot(win, "nw_bindery_rp_device");
    // Page 2 is the second port's, which is why the printer must be called LOBBY-RLPT2 below.
    ASSERT_TRUE(s.SetActivePage(2));
    auto& port = *s.GetPage(2);
    QTreeWidget* t = tree(port, 1003);
    // Only the file server chosen on the device page is listed, although the world has two.
    ASSERT_EQ(t->topLevelItemCount(), 1);
    EXPECT_EQ(t->topLevelItem(0)->text(0).toStdString(), "FS1");
    // The button that opens the notify sheet for a print server has no use here and is disabled.
    EXPECT_FALSE(port.GetDlgItem(1033)->isEnabled());
    assign(port, "FS1", "Q3");
    // A new queue is assigned only when it is on the remote printer's server.
    for (const char* server : {"FS2", "FS1"}) {
      // One handler per pass, since each click opens a new dialog. NEWQ is made first on FS2,
      // which assigns nothing, and then on FS1, which does.
      ui::driver().Expect(palvor::kNewQueueDialog, closing([&](ui::ModalWindow& q) {
        auto& d = q.as<ui::Dialog>();
        choose(d, 1050, server);
        type_into(d, 1106, "NEWQ");
        d.ClickDlgItem(ui::IDOK);
      }));
      EXPECT_TRUE(port.ClickDlgItem(1020));
    }
    // Q3 and the NEWQ of FS1; the one made on FS2 would have made it three.
    EXPECT_EQ(ui::GetCount(port.GetDlgItem(1006)), 2);
    EXPECT_EQ(children(t->topLevelItem(0)), (std::vector<std::string>{"NEWQ", "Q1", "Q2", "Q3"}));
    shoot(win, "nw_bindery_rp_port");
    s.PressButton(ui::PSBTN_OK);
  }));
  // The log starts empty here, so the name checks below see only the sheet's own calls.
  nwworld::clear_call_log();
  Palvor(&ref, PALVOR_BINDERY_RP, nullptr, nullptr);
  EXPECT_EQ(resets, 1);
  const auto added = calls("NWPSCfgAddPrinter");
  ASSERT_FALSE(added.empty());
  for (const auto& a : added) EXPECT_NE(a.find("\"LOBBY-RLPT2\""), std::string::npos) << a;
  const auto renames = calls("NWPSCfgModifyPrinterAttr");
  ASSERT_FALSE(renames.empty());
  EXPECT_NE(renames.back().find("new=\"LOBBY\""), std::string::npos) << renames.back();
  // The file servers must be given the alias alone; the device's own number may not appear in any
  // call.
  for (const auto& l : nwworld::call_log()) EXPECT_EQ(l.find(kDevice), std::string::npos) << l;
  DMBrpConfig r{};
  r.size = sizeof r;
  ASSERT_EQ(DMGetBRPConfig(kDevice, &r), 0);
  EXPECT_STREQ(r.printServer, "PSRV");
  EXPECT_STREQ(r.fileServer, "FS1");
  ASSERT_EQ(by_value(r.queueCount), 2u);
  // The record keeps the queues in the order in which they were assigned.
  EXPECT_STREQ(r.queues[0].queue, "Q3");
  EXPECT_STREQ(r.queues[1].queue, "NEWQ");
  EXPECT_EQ(by_value(r.queues[0].portType), 3u);
}

}  // namespace
