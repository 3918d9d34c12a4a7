// The NetWare object lists and queue dialogs against the stand-in NetWare
// world: what they list, what they create on file servers and in the
// directory, the checks that refuse, and the connections they leave.
#include <QLineEdit>

#include "../src/nw_bindery.h"
#include "../src/nw_dialogs.h"
#include "nw_fixture.h"

namespace {

using namespace palvor_test;
using palvor::NwNameList;

// Runs the NetWare list functions and modal dialogs against JSON worlds loaded into the client
// that is bound in process. A test loads its world, registers a handler with the UI driver and
// calls DoModal; the handler plays the user while the window is up, so it has to be registered
// first. Afterwards the test compares the return code, the chosen or created names, the message
// ids in order of appearance and the log of client calls. Loading a world clears that log, so call
// counts start at the last load unless a test clears the log itself.
class NwDialogsTest : public NetWareUiTest {};

// The rows tell a bit test from a comparison: 0x44 is greater than 0x33 and still not listed,
// while 0x33 and 0x77 have both low bits set in each hex digit. 0x31 has them in one digit only
// and fails too.
TEST_F(NwDialogsTest, SupervisorFileServersNeedReadAndWriteAtSupervisorLevel) {
  struct Row {
    int level;
    bool listed;
  } const table[] = {{0x44, false}, {0x33, true}, {0x77, true}, {0x31, false}};
  for (const Row& r : table) {
    SCOPED_TRACE(r.level);
    std::string w = kNwWorld;
    // The 18 characters replaced are the whole member text up to and including 51, which occurs
    // only at FS1. FS2 keeps 68, which is 0x44, so it stays off the list in every row.
    w.replace(w.find("\"access_level\": 51"), 18, "\"access_level\": " + std::to_string(r.level));
    world(w);
    // The stale entry shows that the list is emptied first, even when no server qualifies.
    NwNameList list{"STALE"};
    const uint16_t rc = palvor::ListSupervisorFileServers(list);
    EXPECT_EQ(list, r.listed ? NwNameList{"FS1"} : NwNameList{});
    EXPECT_EQ(rc, r.listed ? 0 : palvor::kNwNoObjects);
    // Every connection opened to ask is closed again.
    EXPECT_EQ(calls("NWCCOpenConnByName").size(), calls("NWCCCloseConn").size());
  }
  // The server exists in this world but nothing is attached, and that gives the same code as
  // having no server with enough access.
  world(R"({"attached": [], "file_servers": [{"name": "FS1"}]})");
  NwNameList none;
  EXPECT_EQ(palvor::ListSupervisorFileServers(none), palvor::kNwNoObjects);
  EXPECT_TRUE(none.empty());
}

TEST_F(NwDialogsTest, ServerListsComeInReverseScanOrderWithTheLastScanCode) {
  NwNameList queues{"STALE"};
  // 0x89FC is the code of the scan that found nothing more, so a non-zero result here does not
  // mean that the list is unusable.
  EXPECT_EQ(palvor::ListServerQueues("FS1", queues), 0x89FC);
  // The world holds Q1, Q3, Q2 in that order; putting each find in front gives Q2, Q3, Q1. It is
  // neither sorted nor the order of the file.
  EXPECT_EQ(queues, (NwNameList{"Q2", "Q3", "Q1"}));
  // Three scans find a queue and the fourth ends the loop. The count has to be taken here, before
  // the lists below add their own scans.
  EXPECT_EQ(calls("NWScanObject").size(), 4u);

  // Users and groups end with 0 where queues and print servers end with the scan code, so callers
  // cannot test all four results alike.
  NwNameList users, groups, servers;
  EXPECT_EQ(palvor::ListServerUsers("FS1", users), 0);
  EXPECT_EQ(users, (NwNameList{"JOE", "SUPERVISOR"}));
  EXPECT_EQ(palvor::ListServerGroups("FS1", groups), 0);
  EXPECT_EQ(groups, NwNameList{"STAFF"});
  EXPECT_EQ(palvor::ListServerPrintServers("FS1", servers), 0x89FC);
  EXPECT_EQ(servers, NwNameList{"PSRV"});

  // The network list adds to what is there.
  NwNameList network{"KEPT"};
  // New names go in front here as well, which leaves KEPT last. Unlike the lists of one server,
  // this one does not clear what the caller passes in.
  EXPECT_EQ(palvor::ListNetworkFileServers(network), 1);
  EXPECT_EQ(network, (NwNameList{"FS2", "FS1", "KEPT"}));

  // A server that cannot be reached lists nothing.
  NwNameList unreachable{"STALE"};
  palvor::ListServerQueues("NOSUCH", unreachable);
  EXPECT_TRUE(unreachable.empty());
  // The surplus of one is the failed attempt on NOSUCH: it is logged as an open but has no
  // connection to close. Both ways of opening are summed because the lists may use either.
  EXPECT_EQ(calls("NWCCOpenConnByName").size() + calls("NWCCOpenConnByRef").size(),
            calls("NWCCCloseConn").size() + 1);
}

TEST_F(NwDialogsTest, ContextPathsAndTheirFullNames) {
  QTreeWidget t;
  // The path is given leaf first, so SALES.ACME becomes root, ACME, SALES, and the item returned
  // is the innermost one.
  QTreeWidgetItem* sales = palvor::InsertContextPath(&t, "ACME_TREE", "SALES.ACME");
  ASSERT_NE(sales, nullptr);
  EXPECT_EQ(sales->text(0).toStdString(), "SALES");
  ASSERT_EQ(t.topLevelItemCount(), 1);
  QTreeWidgetItem* root = t.topLevelItem(0);
  EXPECT_EQ(children(root), std::vector<std::string>{"ACME"});
  EXPECT_EQ(palvor::GetItemFullName(sales), "SALES.ACME");
  EXPECT_EQ(palvor::GetItemFullName(root), "[Root]");
  EXPECT_TRUE(palvor::IsContainerItem(sales));

  // The root is recognised in lower case too. This second insertion replaces the first path
  // instead of adding to it, so the item pointers taken above are not used after this line.
  QTreeWidgetItem* top = palvor::InsertContextPath(&t, "ACME_TREE", "[root]");
  EXPECT_EQ(top, t.topLevelItem(0));
  EXPECT_EQ(t.topLevelItemCount(), 1);
  EXPECT_EQ(top->childCount(), 0);
}

TEST_F(NwDialogsTest, RightsAreAskedOfTheContextObject) {
  // ADMIN holds Supervisor on SALES.ACME and only Browse on ACME; a check
  // that asked about the user's own object would pass or fail the same for both.
  EXPECT_TRUE(palvor::CheckContextRights("SALES.ACME"));
  EXPECT_TRUE(shown().empty());
  // The verdict alone would not show which object was asked about, so the logged call is checked
  // for the context's name.
  const auto last = calls("NWDSGetEffectiveRights");
  ASSERT_FALSE(last.empty());
  EXPECT_NE(last.back().find("SALES.ACME"), std::string::npos) << last.back();

  EXPECT_FALSE(palvor::CheckContextRights("ACME"));
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].text,
            "You do not have sufficient rights to configure objects in this context (ACME).");

  // A context that does not exist is a directory error.
  ui::messages().clear();
  // Missing rights and a failed lookup both return false; only the message tells them apart.
  EXPECT_FALSE(palvor::CheckContextRights("NOWHERE.ACME"));
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].string_id, 61636);
}

TEST_F(NwDialogsTest, ContextBrowserRefusesCountryAndRootAndReturnsAContainer) {
  std::string chosen;
  ui::driver().Expect(palvor::kNdsContextDialog, closing([&](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    QTreeWidget* t = tree(d, 1005);
    // The dialog opens with the path to the current context, SALES.ACME, already laid out and the
    // children of SALES listed.
    QTreeWidgetItem* sales = find(t, "SALES");
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(children(sales), std::vector<std::string>{"EAST"});
    shoot(w, "nw_context_dialog");

    // The root lists its full content at the second double-click.
    QTreeWidgetItem* root = t->topLevelItem(0);
    // At this point the root holds just the branch of the current context. The first double-click
    // empties it, which also ends the life of the items below it, including the one in sales.
    double_click(t, root);
    EXPECT_EQ(root->childCount(), 0);
    double_click(t, root);
    EXPECT_EQ(children(root), (std::vector<std::string>{"ACME", "US"}));

    // A country can be selected and its name is displayed, but OK refuses it with 61602; the root
    // gets 61601. Both refusals leave the dialog running.
    select(t, find(t, "US"));
    EXPECT_EQ(d.GetDlgItemText(1007), "US");
    d.ClickDlgItem(ui::IDOK);
    select(t, root);
    EXPECT_EQ(d.GetDlgItemText(1007), "[Root]");
    d.ClickDlgItem(ui::IDOK);
    EXPECT_TRUE(d.is_running());

    // Items are looked up by text again from here on, because listing the root anew has made new
    // ones.
    QTreeWidgetItem* acme = find(t, "ACME");
    double_click(t, acme);
    EXPECT_EQ(children(acme), std::vector<std::string>{"SALES"});
    double_click(t, find(t, "SALES"));
    double_click(t, find(t, "SALES"));
    select(t, find(t, "EAST"));
    d.ClickDlgItem(ui::IDOK);
  }));
  palvor::CUiNdsContextDlg dlg;
  ASSERT_EQ(dlg.DoModal(), ui::IDOK);
  // The result is the full name, leaf first, although the tree item reads just EAST.
  EXPECT_EQ(dlg.selected_context(), "EAST.SALES.ACME");
  EXPECT_EQ(shown_ids(), (std::vector<int>{61602, 61601}));
}

// Both pages can create a queue, but OK acts on the active one alone. The row picks the page, and
// the name expected in the directory shows which page did the work.
TEST_F(NwDialogsTest, QueueSheetCreatesOnlyOnTheActivePage) {
  struct Row {
    bool bindery_page;
    const char* made;
  } const table[] = {{false, "NEWQ.SALES.ACME"}, {true, "REFQ.SALES.ACME"}};
  for (const Row& r : table) {
    SCOPED_TRACE(r.made);
    // A fresh world for each row removes the queue made by the row before and restarts the call
    // log, on which the count of one creation relies.
    world(kNwWorld);
    ui::messages().clear();
    ui::driver().Expect(palvor::kNewNdsQueueCaption, closing([&](ui::ModalWindow& w) {
      auto& s = w.as<ui::PropertySheet>();
      ASSERT_EQ(s.GetPageCount(), 2);
      auto& nuq = *s.GetPage(0);
      // A name on the other page stays unused.
      type_into(nuq, 1079, "NEWQ");
      QTreeWidget* vol = tree(nuq, 1080);
      ASSERT_NE(find(vol, "SYS"), nullptr);
      if (!r.bindery_page) {
        shoot(w, "nw_new_nds_queue");
        // Without a volume the page refuses and the sheet stays.
        select(vol, find(vol, "EAST"));
        s.PressButton(ui::PSBTN_OK);
        EXPECT_TRUE(s.is_running());
        select(vol, find(vol, "SYS"));
        s.PressButton(ui::PSBTN_OK);
        return;
      }
      ASSERT_TRUE(s.SetActivePage(1));
      auto& brq = *s.GetPage(1);
      type_into(brq, 1089, "REFQ");
      QTreeWidget* servers = tree(brq, 1092);
      EXPECT_EQ(servers->topLevelItemCount(), 1);
      QTreeWidgetItem* fs1 = find(servers, "FS1");
      s.PressButton(ui::PSBTN_OK);  // a file server is no queue
      EXPECT_TRUE(s.is_running());
      // The queues of a server are listed on the double-click. They appear as Q1, Q2, Q3, unlike
      // the reverse scan order that ListServerQueues returns.
      double_click(servers, fs1);
      EXPECT_EQ(children(fs1), (std::vector<std::string>{"Q1", "Q2", "Q3"}));
      // The check above does not stop the handler when it fails; this one does, before the item at
      // index 1 is taken for Q2.
      ASSERT_EQ(children(fs1)[1], "Q2");
      select(servers, fs1->child(1));
      shoot(w, "nw_bindery_reference_queue");
      s.PressButton(ui::PSBTN_OK);
    }));
    palvor::CUiNdsQCreate sheet(palvor::kNewNdsQueueCaption);
    sheet.context = "SALES.ACME";
    ASSERT_EQ(sheet.DoModal(), ui::IDOK);
    EXPECT_EQ(sheet.results(), std::vector<std::string>{r.made});
    EXPECT_TRUE(in_directory(r.made, "Queue"));
    // The sum covers both ways of creating a queue, so a second creation by the inactive page
    // would make it 2. The bindery row then requires that the single call was NWDSAddObject.
    EXPECT_EQ(calls("NWDSAddObject").size() + calls("NWPSCfgAddPrintQueue").size(), 1u);
    EXPECT_EQ(shown_ids(), (std::vector<int>{r.bindery_page ? 61597 : 61550}));
    if (r.bindery_page) {
      const auto add = calls("NWDSAddObject");
      ASSERT_EQ(add.size(), 1u);
      EXPECT_NE(add[0].find("REFQ.SALES.ACME"), std::string::npos);
      EXPECT_EQ(calls("NWCCOpenConnByName").size(), calls("NWCCCloseConn").size());
    }
  }
}

TEST_F(NwDialogsTest, QueueSheetReportsAFailedCreationAndReturnsNothing) {
  // The fault makes the first creation call fail with -606 and then wears off.
  world_with(R"("faults": [{"call": "NWPSCfgAddPrintQueue", "code": -606, "times": 1}])");
  ui::driver().Expect(palvor::kNewNdsQueueCaption, closing([&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    type_into(*s.GetPage(0), 1079, "QA");
    select(tree(*s.GetPage(0), 1080), find(tree(*s.GetPage(0), 1080), "SYS"));
    s.PressButton(ui::PSBTN_OK);
  }));
  palvor::CUiNdsQCreate sheet(palvor::kNewNdsQueueCaption);
  sheet.context = "SALES.ACME";
  sheet.hide_bindery_page = true;
  // The sheet still ends with IDOK after the failed creation, so a caller has to look at results
  // and not at the return value alone.
  EXPECT_EQ(sheet.DoModal(), ui::IDOK);
  EXPECT_TRUE(sheet.results().empty());
  EXPECT_EQ(shown_ids(), std::vector<int>{61553});
}

// The creator is added as a user of the queue by one attribute call when the server has no group
// EVERYONE; with that group the call is left out.
TEST_F(NwDialogsTest, NewBinderyQueueAddsItsCreatorOnlyWithoutEveryone) {
  struct Row {
    bool everyone;
    size_t user_added;
  } const table[] = {{false, 1}, {true, 0}};
  for (const Row& r : table) {
    SCOPED_TRACE(r.everyone);
    std::string w = kNwWorld;
    // Replacing zero characters inserts the group just before STAFF, in the objects of FS1.
    if (r.everyone)
      w.replace(w.find(R"({"name": "STAFF")"), 0, R"({"name": "EVERYONE", "type": "0x0200"}, )");
    world(w);
    ui::messages().clear();
    ui::driver().Expect(palvor::kNewQueueDialog, closing([&](ui::ModalWindow& win) {
      auto& d = win.as<ui::Dialog>();
      d.ClickDlgItem(ui::IDOK);  // no file server
      QWidget* combo = d.GetDlgItem(1050);
      // FS1 is the single entry because FS2, at access level 68, is not supervised.
      EXPECT_EQ(ui::GetCount(combo), 1);
      ui::SetCurSel(combo, 0);
      // Setting the selection in code is followed by the change notification that a user's choice
      // would bring.
      d.OnCommand(1050, ui::Notify::SelChange);
      d.ClickDlgItem(ui::IDOK);  // no name
      type_into(d, 1106, "NEWQ");
      shoot(win, "nw_new_bindery_queue");
      d.ClickDlgItem(ui::IDOK);
    }));
    palvor::CUiNewQueueDlg dlg;
    ASSERT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(dlg.file_server(), "FS1");
    EXPECT_EQ(dlg.queue_name(), "NEWQ");
    EXPECT_EQ(shown_ids(), (std::vector<int>{61566, 61559}));
    NwNameList queues;
    palvor::ListServerQueues("FS1", queues);
    // The queue just made is scanned last and therefore stands first in the list.
    EXPECT_EQ(queues.front(), "NEWQ");
    EXPECT_EQ(calls("NWPSCfgAddPrintQueueAttr").size(), r.user_added);
  }
}

TEST_F(NwDialogsTest, NewBinderyQueueClosesOnlyTheConnectionItOpened) {
  // Two opens by name pass and the third fails, which places the failure at the OK click and not
  // while the dialog fills its server list. If the dialog came to open more or fewer connections
  // before that, this number would have to follow.
  world_with(R"("faults": [{"call": "NWCCOpenConnByName", "code": "0x880F", "times": 1, "after": 2}])");
  ui::driver().Expect(palvor::kNewQueueDialog, closing([&](ui::ModalWindow& win) {
    auto& d = win.as<ui::Dialog>();
    ui::SetCurSel(d.GetDlgItem(1050), 0);
    d.OnCommand(1050, ui::Notify::SelChange);
    type_into(d, 1106, "NEWQ");
    // Closes made while the server list was filled must not count below, where a failed open may
    // not lead to any close.
    nwworld::clear_call_log();
    d.ClickDlgItem(ui::IDOK);  // the open fails, so does the creation
    EXPECT_TRUE(d.is_running());
    EXPECT_TRUE(calls("NWCCCloseConn").empty());
    d.ClickDlgItem(ui::IDCANCEL);
  }));
  palvor::CUiNewQueueDlg dlg;
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  ASSERT_EQ(shown().size(), 1u);
}

TEST_F(NwDialogsTest, ConnectNoticeListsTheServersInOrder) {
  // FS9 before FS3 shows that the dialog keeps the caller's order and does not sort.
  const NwNameList servers{"FS9", "FS3"};
  ui::driver().Expect(palvor::kConnectDialog, closing([&](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    EXPECT_EQ(d.GetDlgItemText(1169), text(61608));
    QWidget* list = d.GetDlgItem(1170);
    ASSERT_EQ(ui::GetCount(list), 2);
    EXPECT_EQ(ui::GetItemText(list, 0), "FS9");
    EXPECT_EQ(ui::GetItemText(list, 1), "FS3");
    shoot(w, "nw_connect_servers");
    d.ClickDlgItem(ui::IDOK);
  }));
  palvor::CUiConnectServersDlg dlg(servers);
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
}

// A second build of the dialogs: its own templates and its own reporting.
TEST_F(NwDialogsTest, AnotherBuildReportsThroughItsOwnReporter) {
  struct Codes : palvor::NwReporter {
    // Report is const in the interface, so the record of failures has to be mutable.
    mutable std::vector<palvor::NwFailure> seen;
    void Report(palvor::NwFailure f, int, const std::string&) const override { seen.push_back(f); }
  } codes;
  palvor::NwDialogSetup setup = palvor::sheet_dialogs();
  // The setup holds a plain pointer, so codes has to outlive the dialog.
  setup.reporter = &codes;
  ui::driver().Expect(palvor::kNdsContextDialog, closing([&](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    select(tree(d, 1005), tree(d, 1005)->topLevelItem(0));
    d.ClickDlgItem(ui::IDOK);
    d.ClickDlgItem(ui::IDCANCEL);
  }));
  palvor::CUiNdsContextDlg dlg(nullptr, setup);
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  // The refusal of the root arrives once as a failure value, and the empty message list shows that
  // the reporter took the place of the message box and did not merely add to it.
  EXPECT_EQ(codes.seen, std::vector<palvor::NwFailure>{palvor::NwFailure::RootChosen});
  EXPECT_TRUE(shown().empty());
}

}  // namespace
