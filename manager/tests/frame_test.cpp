// The manager as the administrator works it: start-up with discovery, the
// main window and its panes, every pane command reaching its entry with the
// right print servers (selection, password gate, refused servers), groups,
// the refresh timer, Browse To. Screenshots of the windows go to the
// screenshot folder.
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QTreeWidget>

#include <map>
#include <set>

#include "frame_fixture.h"
#include "pdf_text.h"
#include "pictures.h"
#include "reflash.h"
#include "update_file_builder.h"
#include "keslo.h"
#include "platform/registry.h"
#include "resources.h"

namespace dravik32_test {
namespace {

// The fixture's four print servers are of three families, so three model groups are expected
// besides All: the two dunmars share Dunmars, and a family without a server has no group here.
TEST_F(FrameTest, StartUpListsTheServersInTheirGroups) {
  start();
  for (const char* id : {"PR000001", "PR000002", "PR000003", "QB000004"}) {
    ASSERT_NE(rec(id), nullptr) << id;
    EXPECT_EQ(rec(id)->reachable, 1) << id;
  }
  // The counts are compared with the document rather than with 4, because the sort check below
  // also allows for rows whose type code is 0.
  EXPECT_EQ(pane().rows().size(), doc().records().size());
  std::vector<std::string> groups;
  for (CDomain* g : frame().groups.rows()) groups.push_back(g->name);
  EXPECT_EQ(groups, (std::vector<std::string>{"All", "Dunmars", "Miravos", "Sendras"}));
  // When the first idle moment is over, the refresh queue holds as many requests as there are
  // records. Later tests start from this queue, so they compare its size with an earlier reading
  // and do not expect it to be empty.
  EXPECT_EQ(doc().refresh_queue().size(), doc().records().size());
  EXPECT_EQ(frame().GetStatusBar()->GetPaneText(4),
            "Number of Brellocs: " + std::to_string(doc().records().size()));
  // The exact match is made on column 1, the device id. value(0) gives a null pointer when nothing
  // matches, which the assertion below turns into a plain failure.
  QTreeWidgetItem* row = pane().tree()->findItems("PR000001", Qt::MatchExactly, 1).value(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text(1).toStdString(), "PR000001");
  EXPECT_EQ(row->text(2).toStdString(), "Dunmar 1-Port");
  EXPECT_FALSE(row->text(3).isEmpty());
  // Sorting by type puts the Sendra first after those of unknown type.
  pane().SortBy(2);
  auto rows = pane().rows();
  // Rows with type code 0 may come first in this order, so the search skips them and the check is
  // on the first row of known type.
  auto known = std::find_if(rows.begin(), rows.end(), [](auto* r) { return r->type_code() != 0; });
  ASSERT_NE(known, rows.end());
  EXPECT_EQ((*known)->id(), "QB000004");
  select({"PR000001"});
  frame().window()->resize(frame().window()->width(), 520);  // as wide as it opened
  QApplication::processEvents();
  shoot(frame().window(), "manager_main");
}

// The state of a menu command is worked out from the rows selected at that moment, so each case
// selects again before it asks. The cases with an empty list also clear what the case before them
// selected.
TEST_F(FrameTest, CommandStatesFollowTheSelection) {
  start();
  auto& d = ui::driver();
  struct Case {
    std::vector<std::string> sel;
    int id;
    bool enabled;
  };
  // Properties, Status, the wizard and command 32776 (which opens the TCP/IP sheet in the password
  // test below) take one print server, while Reset and Refresh take several. Update takes several
  // of one family: two dunmars pass, a dunmar with a miravo does not.
  const Case cases[] = {
      {{"PR000001"}, d32::ID_DEVICE_PROPERTIES, true},
      {{"PR000001", "PR000002"}, d32::ID_DEVICE_PROPERTIES, false},
      {{"PR000001", "PR000002"}, 32776, false},
      {{"PR000001", "PR000002"}, d32::ID_RESET, true},
      {{"PR000001", "PR000002"}, d32::ID_REFRESH, true},
      {{"PR000001", "PR000002"}, d32::ID_UPDATE, true},   // one family
      {{"PR000001", "PR000003"}, d32::ID_UPDATE, false},  // two families
      {{"QB000004"}, d32::ID_NOVELL_COMM, false},         // first generation
      {{"PR000001"}, d32::ID_NOVELL_COMM, true},
      {{"PR000001"}, d32::ID_STATUS, true},
      {{"PR000001", "PR000002"}, d32::ID_STATUS, false},
      {{"PR000001"}, d32::ID_CONFIG_WIZARD, true},
      {{"PR000001", "PR000002"}, d32::ID_CONFIG_WIZARD, false},
      {{"PR000001"}, d32::ID_BROWSE, true},
      {{}, d32::ID_BROWSE, false},
      {{}, d32::ID_RESET, false},
  };
  for (const auto& c : cases) {
    select(c.sel);
    EXPECT_EQ(d.MenuState(frame(), c.id).enabled, c.enabled) << c.id << " with " << c.sel.size();
  }
}

// One selection mixes the three outcomes of the gate: PR000001 is free to use, PR000002 wants a
// password and PR000003 does not answer. The two that are refused must not stop the reset of the
// first.
TEST_F(FrameTest, ResetOfSeveralReachesTheEntryAndQueuesForcedRefreshes) {
  start();
  auto& a = brelloc_sim::mgmt::model_of(*simulator->find("PR000001"));
  auto& b = brelloc_sim::mgmt::model_of(*simulator->find("PR000002"));
  // The password and the outage come after start(), so discovery saw neither of them. The command
  // has to find out for itself which print servers it may work on.
  ASSERT_EQ(DMSetPassword("PR000002", "pw"), 0);
  set_down("PR000003", true);
  select({"PR000001", "PR000002", "PR000003"});
  // The answers to modal windows are registered before the command is sent, because the command
  // does not return until its windows have closed. Cancelling this list dismisses the refused
  // print servers but not the command: PR000001 is still reset once.
  ui::driver().Expect(d32::IDD_REFUSED, [&](ui::ModalWindow& w) {
    auto& dlg = w.as<d32::CUiPasswordListDlg>();
    QWidget* list = dlg.GetDlgItem(1001);
    ASSERT_EQ(ui::GetCount(list), 2);
    EXPECT_EQ(ui::GetItemText(list, 0, 0), "PR000002");
    EXPECT_EQ(ui::GetItemText(list, 0, 2), "Password required");
    EXPECT_EQ(ui::GetItemText(list, 1, 0), "PR000003");
    EXPECT_EQ(ui::GetItemText(list, 1, 2), "Not reachable");
    shoot(w.window(), "manager_refused");
    w.EndDialog(ui::IDCANCEL);
  });
  ui::driver().Expect(kResultsDialog, [](ui::ModalWindow& w) { w.EndDialog(ui::IDOK); });
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_RESET));
  EXPECT_EQ(shown_ids(), std::vector<int>{61491});
  EXPECT_EQ(a.resets(), 1u);
  EXPECT_EQ(b.resets(), 0u);
  EXPECT_EQ(opened(kResultsDialog), 1);
  // Nothing pending means that both expected windows, the refused list and the results, really
  // opened. Otherwise the checks inside a handler could be skipped unnoticed.
  EXPECT_EQ(ui::driver().pending(), 0u);
  // Every selected row is queued forced at the head; the timer is short.
  ASSERT_GE(doc().refresh_queue().size(), 3u);
  EXPECT_EQ(doc().refresh_queue()[0].kind, d32::RefreshRequest::Forced);
  EXPECT_TRUE(doc().forced_refresh());
  EXPECT_EQ(frame().armed_ms(), d32::kAfterChangeMs);
  EXPECT_TRUE(frame().HasTimer(d32::IDT_REFRESH));
}

// The grant is kept in the record's accessGranted. The test follows it from the first right
// password, through a second command that uses it, to its loss when the print server stops
// answering.
TEST_F(FrameTest, PasswordGateAsksOnceAndKeepsTheGrant) {
  start();
  ASSERT_EQ(DMSetPassword("PR000001", "secret"), 0);
  select({"PR000001"});
  ui::driver().Expect(d32::IDD_PASSWORD, [&](ui::ModalWindow& w) {
    auto& dlg = w.as<d32::CUiPasswordDlg>();
    shoot(w.window(), "manager_password");
    dlg.SetDlgItemText(1003, "wrong");
    dlg.ClickDlgItem(ui::IDOK);
    EXPECT_TRUE(dlg.is_running());  // stays open after a wrong password
    // The handler does not end the dialog itself: OK with the right password closes it, and only
    // then does the command go on to its sheet.
    dlg.SetDlgItemText(1003, "secret");
    dlg.ClickDlgItem(ui::IDOK);
  });
  ui::driver().Expect(kTcpipSheet, [](ui::ModalWindow& w) { w.EndDialog(ui::IDCANCEL); });
  EXPECT_TRUE(ui::driver().Command(frame(), 32776));
  // The one message in the log belongs to the wrong password; the right one adds none.
  EXPECT_EQ(shown_ids(), std::vector<int>{61449});
  EXPECT_EQ(opened(kTcpipSheet), 1);
  EXPECT_EQ(rec("PR000001")->accessGranted, 1);
  // The second command does not ask again.
  select({"PR000001"});
  ui::driver().Expect(kTcpipSheet, [](ui::ModalWindow& w) { w.EndDialog(ui::IDCANCEL); });
  EXPECT_TRUE(ui::driver().Command(frame(), 32776));
  EXPECT_EQ(opened(d32::IDD_PASSWORD), 1);
  EXPECT_EQ(opened(kTcpipSheet), 2);
  // A print server that stops answering loses its grant and runs nothing.
  set_down("PR000001", true);
  select({"PR000001"});
  // No window is expected here, and the count of sheets stays at 2. The gate contacts the print
  // server even though a grant is held, which is how it learns that both the grant and the
  // reachable mark must go.
  EXPECT_TRUE(ui::driver().Command(frame(), 32776));
  EXPECT_EQ(opened(kTcpipSheet), 2);
  EXPECT_EQ(rec("PR000001")->accessGranted, 0);
  EXPECT_EQ(rec("PR000001")->reachable, 0);
}

TEST_F(FrameTest, StatusOpensTheDisplayWithoutAPasswordAndNotesWhetherTheServerAnswered) {
  start();
  ASSERT_EQ(DMSetPassword("PR000001", "secret"), 0);
  select({"PR000001"});
  // Discovery had marked the print server reachable. Clearing the mark by hand means that the 1
  // expected below can come only from the status command.
  rec("PR000001")->reachable = 0;
  std::string title;
  ui::driver().Expect(kStatusDialog, [&](ui::ModalWindow& w) {
    title = w.window()->windowTitle().toStdString();
    w.EndDialog(ui::IDCANCEL);
  });
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_STATUS));
  EXPECT_EQ(opened(kStatusDialog), 1);
  EXPECT_EQ(opened(d32::IDD_PASSWORD), 0) << "the display only reads";
  EXPECT_EQ(rec("PR000001")->reachable, 1);
  EXPECT_NE(title.find("PR000001"), std::string::npos) << title;
  // A print server that does not answer: the display says so and the row
  // becomes unreachable.
  set_down("PR000001", true);
  select({"PR000001"});
  // The log is counted before the command, so the check asks for exactly one new message whatever
  // was logged earlier.
  const size_t messages = ui::messages().log().size();
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_STATUS));
  EXPECT_EQ(ui::messages().log().size(), messages + 1);
  EXPECT_EQ(rec("PR000001")->reachable, 0);
}

TEST_F(FrameTest, ConfigWizardRunsTheSetupWizardBehindThePasswordGate) {
  start();
  ASSERT_EQ(DMSetPassword("PR000001", "secret"), 0);
  select({"PR000001"});
  ui::driver().Expect(d32::IDD_PASSWORD, [&](ui::ModalWindow& w) {
    auto& dlg = w.as<d32::CUiPasswordDlg>();
    dlg.SetDlgItemText(1003, "secret");
    dlg.ClickDlgItem(ui::IDOK);
  });
  std::string title;
  ui::driver().Expect(kWizardSheet, [&](ui::ModalWindow& w) {
    title = w.window()->windowTitle().toStdString();
    w.EndDialog(ui::IDCANCEL);
  });
  // The queue still holds the requests from start-up, so a cancelled wizard is recognised by an
  // unchanged size and not by an empty queue.
  const size_t queued = doc().refresh_queue().size();
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_CONFIG_WIZARD));
  EXPECT_EQ(opened(d32::IDD_PASSWORD), 1);
  EXPECT_EQ(opened(kWizardSheet), 1);
  EXPECT_FALSE(title.empty());
  // A cancelled wizard saved nothing: no refresh is forced for it.
  EXPECT_EQ(doc().refresh_queue().size(), queued);
  EXPECT_FALSE(doc().forced_refresh());
}

TEST_F(FrameTest, BrowseToBuildsTheAddressFromTheDeviceId) {
  start();
  select({"PR000001"});
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_BROWSE));
  EXPECT_EQ(urls, std::vector<std::string>{"http://pr000001/"});
  struct Case {
    const char* id;
    bool ok;
  };
  // The id becomes the host part of the address, where PR000001 ends up in lower case. A slash,
  // colon or at sign would be read as another part of a URL, and a space or an empty id makes no
  // host, so these ids give an empty address.
  for (const Case& c : {Case{"PR000001", true}, Case{"PR00/../x", false}, Case{"PR 00001", false},
                        Case{"", false}, Case{"pr:80@evil", false}}) {
    EXPECT_EQ(d32::DeviceWebAddress(c.id).isEmpty(), !c.ok) << c.id;
  }
}

// Follows one group through its life: made in the dialog, shown as the current group, refused two
// names, renamed and deleted. The pointer lab is good only up to the delete command; after that
// the group is looked up by name.
TEST_F(FrameTest, GroupsAreCreatedRenamedAndDeleted) {
  start();
  ui::driver().Expect(d32::IDD_MANAGE_GROUPS, [&](ui::ModalWindow& w) {
    auto& dlg = w.as<d32::CUiManageGroupsDlg>();
    ASSERT_GE(dlg.available().size(), 4u);
    dlg.SetDlgItemText(2004, "Lab");
    QWidget* avail = dlg.GetDlgItem(2007);
    // Each row shows its print server's picture, by model and reachability.
    auto* rows = qobject_cast<QTreeWidget*>(avail);
    ASSERT_NE(rows, nullptr);
    // Row i of the list is compared with entry i of available(), so both must be in the same
    // order. The copy is taken before any server is added to the group.
    const std::vector<d32::CDeviceRecord*> shown = dlg.available();
    for (int i = 0; i < rows->topLevelItemCount(); ++i) {
      // QIcon has no comparison of its own, so both icons are drawn at 16 by 16 and compared as
      // images.
      const QImage want = d32::DevicePicture(d32::CUiDoc::GetDeviceIcon(*shown[i])).pixmap(16, 16).toImage();
      EXPECT_EQ(rows->topLevelItem(i)->icon(0).pixmap(16, 16).toImage(), want) << i;
    }
    ui::SetItemSelected(avail, 0, true);
    ui::SetItemSelected(avail, 1, true);
    // Button 2005 takes the two selected rows into the group, so members() goes to 2. Without this
    // step OK would make no group, as the end of this test shows.
    EXPECT_TRUE(dlg.ClickDlgItem(2005));
    EXPECT_EQ(dlg.members().size(), 2u);
    shoot(w.window(), "manager_groups");
    dlg.ClickDlgItem(ui::IDOK);
  });
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_GROUP_NEW));
  CDomain* lab = doc().find_group("Lab");
  ASSERT_NE(lab, nullptr);
  EXPECT_EQ(doc().current_group(), lab);
  EXPECT_EQ(pane().rows().size(), 2u);
  // Renaming to a name in use, in any letter case, is refused.
  EXPECT_FALSE(frame().groups.Rename(lab, "all"));
  // The group's own name counts as being in use: changing only the case of Lab to LAB is refused
  // with the same message 32845 as a clash with All.
  EXPECT_FALSE(frame().groups.Rename(lab, "LAB"));
  EXPECT_EQ(shown_ids(), (std::vector<int>{32845, 32845}));
  EXPECT_TRUE(frame().groups.Rename(lab, "Lab 2"));
  // The groups pane is made active and the group selected in it first, so that the delete command
  // works on this group and not on a print server in the other pane.
  frame().SetActiveView(&frame().groups);
  frame().groups.SelectGroup(lab);
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_GROUP_DELETE));
  EXPECT_EQ(doc().find_group("Lab 2"), nullptr);
  // The deleted group had been made the current one, and the panes read their rows through the
  // current group, so the document must have another to show.
  EXPECT_NE(doc().current_group(), nullptr);
  // A new group without members is not made.
  ui::driver().Expect(d32::IDD_MANAGE_GROUPS, [&](ui::ModalWindow& w) {
    auto& dlg = w.as<d32::CUiManageGroupsDlg>();
    dlg.SetDlgItemText(2004, "Nobody");
    dlg.ClickDlgItem(ui::IDOK);
  });
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_GROUP_NEW));
  EXPECT_EQ(doc().find_group("Nobody"), nullptr);
}

// start() is not used here because the splash has to be looked at between InitInstance and the
// first idle moment, and start() runs straight through both.
TEST_F(FrameTest, StartUpShowsTheSplashForItsTimeThenTheWindow) {
  app = std::make_unique<d32::CUiManagerApp>();
  const uint64_t slept = clock->slept_ms();
  ASSERT_TRUE(app->InitInstance(dir));
  d32::CUiSplashWnd* splash = app->splash();
  ASSERT_NE(splash, nullptr);
  // Start-up pauses 2100 ms with the splash over the main window.
  EXPECT_EQ(clock->slept_ms() - slept, 2100u);
  // The 2100 ms pause is longer than the splash's 2000 ms, yet it is still visible: its timer's
  // tick is handled only when events are processed, further down.
  ASSERT_TRUE(splash->IsVisible());
  EXPECT_TRUE(splash->window()->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(splash->window()->size(), QSize(400, 240));
  EXPECT_TRUE(ui::save_screenshot(splash->window(), "manager_splash"));
  // A QPointer turns null when its widget is destroyed. The check after the tick therefore holds
  // whether the window is hidden or already gone, and the later isNull() proves that idle time
  // really deleted it.
  QPointer<QWidget> window = splash->window();
  // Its 2000 ms have passed: its timer's tick hides it, and idle time drops it.
  clock->advance(1);
  QApplication::processEvents();
  EXPECT_TRUE(!window || !window->isVisible());
  ui::driver().Always(d32::IDD_DISCOVER, [](ui::ModalWindow&) {});
  app->DrainIdle();
  EXPECT_EQ(app->splash(), nullptr);
  EXPECT_TRUE(window.isNull());
  EXPECT_TRUE(app->first_idle_done());
}

TEST_F(FrameTest, AboutShowsTheVersionAndItsLines) {
  start();
  // An ASSERT inside the handler leaves only the lambda, and a handler that never runs checks
  // nothing. The flag is set after the checks, so the test fails in both cases.
  bool shown = false;
  ui::driver().Expect(d32::IDD_ABOUT, [&](ui::ModalWindow& w) {
    auto& dlg = w.as<d32::CUiAboutDlg>();
    EXPECT_EQ(dlg.GetDlgItemText(1002), "Version V05.50a");
    QWidget* list = dlg.GetDlgItem(1000);
    ASSERT_EQ(ui::GetCount(list), 3);
    EXPECT_EQ(ui::GetItemText(list, 0), "Tarlinq print server management");
    EXPECT_EQ(ui::GetItemText(list, 2), "Print servers of the Tarlinq family");
    shoot(w.window(), "manager_about");
    shown = true;
    w.EndDialog(ui::IDOK);
  });
  EXPECT_TRUE(ui::driver().Command(frame(), ui::ID_APP_ABOUT));
  EXPECT_TRUE(shown);
}

TEST_F(FrameTest, HelpCommandsAskForTheirTopicsOrSayThatNoHelpIsInstalled) {
  start();
  struct Case {
    int command;
    std::string file;
    unsigned help_command;
    uint32_t data;
  };
  // In the second case the part after the > names a help window, in WinHelp's file>window form.
  // The last case adds the main frame's resource id to a base, which is how MFC numbers the help
  // topic of a frame.
  const Case cases[] = {
      {ui::ID_HELP_FINDER, "dravik32.hlp", ui::HELP_FINDER, 0},
      {d32::ID_SOFTWARE_UPDATES, "dravik32.hlp>topics", ui::HELP_CONTEXT, 262160},
      {ui::ID_HELP, "dravik32.hlp", ui::HELP_CONTEXT, ui::HID_BASE_RESOURCE + d32::IDR_MAINFRAME},
  };
  for (const auto& c : cases) {
    ui::help().clear();
    // ID_HELP is excused from having a menu entry because it is reached by key; the accelerator
    // check below covers it.
    EXPECT_TRUE(frame().MenuState(c.command).present || c.command == ui::ID_HELP) << c.command;
    EXPECT_TRUE(ui::driver().Command(frame(), c.command)) << c.command;
    auto log = ui::help().log();
    ASSERT_EQ(log.size(), 1u) << c.command;
    EXPECT_EQ(log[0].file, c.file) << c.command;
    EXPECT_EQ(log[0].command, c.help_command) << c.command;
    EXPECT_EQ(log[0].data, c.data) << c.command;
  }
  // F1 is the help key.
  const auto* acc = frame().accelerators();
  ASSERT_NE(acc, nullptr);
  EXPECT_TRUE(std::any_of(acc->entries.begin(), acc->entries.end(),
                          [](const ui::Accelerator& a) { return a.keys == "F1" && a.id == ui::ID_HELP; }));
  // Without a help file installed, the request ends in a message, not in
  // silence.
  ui::help().set_recording(false);
  ui::messages().clear();
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_SOFTWARE_UPDATES));
  // Recording is switched on again before the assertions, since a failed ASSERT leaves the test at
  // once and ui::help() is shared with whatever runs next in this process.
  ui::help().set_recording(true);
  auto shown = ui::messages().log();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find("dravik32.hlp is not installed"), std::string::npos) << shown[0].text;
}

// A record of a print server that exists only in the document (the report
// reads nothing from the network).
CDeviceRecord* paper_record(d32::CUiDoc& doc, int i) {
  // The number makes the fields tell the rows apart: i = 65 gives PR900065, Printer 065, V05.05a
  // (65 % 60) and Floor 2 (65 % 7). The leading 9 keeps these ids clear of the fixture's PR000001
  // to PR000003.
  DMBrellocListEntry e{};
  std::snprintf(e.szName, sizeof e.szName, "PR9%05d", i);
  std::snprintf(e.szAlias, sizeof e.szAlias, "Printer %03d", i);
  DMBrellocStatus s{};
  s.size = sizeof s;
  s.modelType = DM_MODEL_DUNMAR_3PORT;
  std::snprintf(s.szAppVersion, sizeof s.szAppVersion, "V05.%02da", i % 60);
  // The document takes ownership of the record and hands back a plain pointer to it. After this
  // call and the next one the record is in All as well, which the report of 200 rows counts on.
  CDeviceRecord* r = doc.add_record(std::make_unique<CDeviceRecord>(e, s, "Floor " + std::to_string(i % 7), 1));
  doc.AddToModelGroups(r);
  return r;
}

// Script() supplies the answer to the print dialog that the command opens, so it must come before
// the command. The report goes to a file named after the test's case, and its path is returned for
// reading back.
std::string print_to_pdf(const fs::path& dir, d32::CMainFrame& frame, const std::string& name) {
  const std::string pdf = (dir / (name + ".pdf")).string();
  ui::PrinterChoice choice;
  choice.output_file = pdf;
  ui::print_dialogs().Script(choice);
  EXPECT_TRUE(ui::driver().Command(frame, ui::ID_FILE_PRINT));
  return pdf;
}

TEST_F(FrameTest, GroupReportPrintsTitleColumnsRowsInThePanesOrderAndPageNumbers) {
  start();
  struct Case {
    const char* group;
    int rows;
  };
  const Case cases[] = {{"Lobby", 1}, {"All", 200}};
  for (const auto& c : cases) {
    CDomain* g = nullptr;
    if (c.rows == 1) {
      g = doc().add_user_group(c.group);
      g->members.push_back(rec("PR000002"));
    } else {
      // The loop starts at the number of records already there, so the total comes to exactly
      // c.rows: with 4 records i runs from 4 to 199 and adds 196.
      for (int i = static_cast<int>(doc().records().size()); i < c.rows; ++i) paper_record(doc(), i);
      g = doc().all_group();
    }
    doc().set_current_group(g);
    // The group and its members were changed directly in the document, so the panes must be told
    // before their rows are sorted and read.
    doc().UpdateAllViews(nullptr);
    pane().SortBy(1);
    const auto rows = pane().rows();
    ASSERT_EQ(rows.size(), static_cast<size_t>(c.rows)) << c.group;
    const std::string pdf = print_to_pdf(dir, frame(), std::string("manager_report_") + c.group);
    const std::string text = brelloc_test::pdf_text(pdf);
    const int per_page = pane().rows_per_page();
    ASSERT_GT(per_page, 1) << c.group;
    // The division rounds up so that a last, partly filled page counts: with 60 rows a page, 200
    // rows give 259 / 60 = 4 pages, and a single row gives 1.
    const int pages = (c.rows + per_page - 1) / per_page;
    EXPECT_EQ(brelloc_test::pdf_pages(pdf), pages) << c.group;
    const size_t title = text.find("Tarlinq(TM) Print Server Status for Group:");
    ASSERT_NE(title, std::string::npos) << text.substr(0, 400);
    // The group name is taken as the last word of the title's line, which works because neither
    // Lobby nor All contains a space.
    const std::string title_line = text.substr(title, text.find('\n', title) - title);
    EXPECT_EQ(title_line.substr(title_line.find_last_of(' ') + 1), c.group) << title_line;
    for (const char* heading : {"Device ID", "Name", "Version", "Location"})
      EXPECT_NE(text.find(heading), std::string::npos) << heading;
    EXPECT_NE(text.find("- Page 1 -"), std::string::npos) << c.group;
    EXPECT_NE(text.find("- Page " + std::to_string(pages) + " -"), std::string::npos) << c.group;
    // A page number one past the last must be missing, so an empty extra page at the end would be
    // noticed.
    EXPECT_EQ(text.find("- Page " + std::to_string(pages + 1) + " -"), std::string::npos) << c.group;
    // Every row, in the pane's order, with its name, version and location.
    size_t at = 0;
    for (const CDeviceRecord* r : rows) {
      // Each search begins where the previous id was found, so a row printed out of the pane's
      // order is not found and fails the test.
      const size_t found = text.find(r->id(), at);
      ASSERT_NE(found, std::string::npos) << r->id() << " after offset " << at;
      const std::string line = text.substr(found, text.find('\n', found) - found);
      EXPECT_NE(line.find(r->display_name()), std::string::npos) << line;
      EXPECT_NE(line.find(r->version()), std::string::npos) << line;
      EXPECT_NE(line.find(r->location_text()), std::string::npos) << line;
      at = found;
    }
  }
}

TEST_F(FrameTest, AHugeFontPrintsOneRowAPageAndCancelBringsCourierBack) {
  start();
  ui::FontChoice huge;
  huge.face = "Courier";
  // 9000 tenths are 900 points, or 12.5 inches, more than the height of an A4 or Letter sheet.
  huge.point_size_tenths = 9000;  // taller than the page's body
  ui::font_dialogs().Script(huge);
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_PRINTER_FONT));
  ASSERT_EQ(ui::font_dialogs().log().size(), 1u);
  EXPECT_FALSE(ui::font_dialogs().log()[0].size_choice);
  // The font dialog is asked to allow no more than 16 points, but the scripted answer goes past
  // that limit, so the printing code meets the huge font all the same.
  EXPECT_EQ(ui::font_dialogs().log()[0].max_size_points, 16);
  const std::string pdf = print_to_pdf(dir, frame(), "manager_report_huge_font");
  // Not even one row fits, yet the count stays at 1. With 0 rows a page the report could not move
  // on from one page to the next.
  EXPECT_EQ(pane().rows_per_page(), 1);
  const int rows = static_cast<int>(pane().rows().size());
  EXPECT_EQ(brelloc_test::pdf_pages(pdf), rows);
  // Cancel: Courier of 100 units, not the font chosen before.
  ui::font_dialogs().Script(std::nullopt);
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_PRINTER_FONT));
  EXPECT_EQ(pane().body_font().face, "Courier");
  EXPECT_EQ(pane().body_font().height, 100);
  EXPECT_EQ(pane().header_font().weight, 700);
}

TEST_F(FrameTest, APreviewClosedPrintsNothing) {
  start();
  ASSERT_TRUE(ui::driver().Command(frame(), ui::ID_FILE_PRINT_PREVIEW));
  ASSERT_TRUE(frame().InPreview());
  EXPECT_EQ(frame().preview()->page_text(), "Page 1");
  EXPECT_FALSE(frame().preview()->page_image().isNull());
  QApplication::processEvents();
  EXPECT_TRUE(ui::save_screenshot(frame().window(), "manager_report_preview"));
  EXPECT_TRUE(frame().SendCommand(ui::AFX_ID_PREVIEW_CLOSE));
  EXPECT_FALSE(frame().InPreview());
  // An empty log shows that neither opening nor closing the preview asked for a printer.
  EXPECT_TRUE(ui::print_dialogs().log().empty());
  EXPECT_TRUE(frame().GetStatusBar()->IsVisible());
}

TEST_F(FrameTest, StartUpFirmwareCheckListsServersBehindTheHighestFileOfTheirFamily) {
  // These two are added before start(), so that the discovery at start-up finds them and the
  // firmware check sees their families.
  add("PR000005", "peskel");
  add("PR000006", "ostrana");
  namespace files = kestrad::test_files;
  const fs::path updates = dir / "updates";
  fs::create_directories(updates);
  // Several versions per family; the highest readable one counts.
  files::write_file(updates / "a.upd", files::simple_file(0xDEAD, 300, "V05.20a"));
  // The highest version sits in the middle file by name, so taking the first or the last file of
  // the folder would give the wrong answer.
  files::write_file(updates / "b.upd", files::simple_file(0xDEAD, 300, "V05.40a"));
  files::write_file(updates / "c.upd", files::simple_file(0xDEAD, 300, "V05.31a"));
  // This file claims the highest version among the .upd files but has another code than the rest.
  // If it were accepted, PR000003 would be offered V09.99a and not V05.40a.
  files::write_file(updates / "broken.upd", files::simple_file(0x1234, 300, "V09.99a"));
  files::write_file(updates / "older.fw", files::simple_file(0x2BAD, 300, "V05.20a"));
  files::write_file(updates / "newer.fw", files::simple_file(0x2BAD, 300, "V05.30b"));
  // Only an older file for the Sendra: a downgrade is never offered.
  files::write_file(updates / "TN.QBX", files::simple_file(0x2BAD, 300, "V05.10a"));
  files::write_file(updates / "x.zul", files::simple_file(0xB055, 300, "V09.00a"));
  namespace reg = platform::registry;
  const char* key = "SOFTWARE\\Vextral\\Brelloc Manager";
  ASSERT_EQ(reg::write_string(reg::HKEY_LOCAL_MACHINE, key, "UpdateFolder", updates.string()), 0);
  ASSERT_EQ(KesloRegWriteDword(key, "ShowUpdateDialog", 1), 0);

  std::map<std::string, std::vector<std::string>> rows;
  ui::driver().Expect(d32::IDD_REFLASH, [&](ui::ModalWindow& w) {
    auto& dlg = w.as<d32::CUiReflashDlg>();
    QWidget* list = dlg.GetDlgItem(2040);
    for (int i = 0; i < ui::GetCount(list); ++i)
      rows[ui::GetItemText(list, i, 0)] = {ui::GetItemText(list, i, 1), ui::GetItemText(list, i, 2),
                                           ui::GetItemText(list, i, 3)};
    shoot(w.window(), "manager_reflash");
    // Ticking box 2047 must set ShowUpdateDialog to 0 even though the dialog is then cancelled.
    dlg.CheckDlgButton(2047, 1);
    dlg.OnCancel();
  });
  start();
  EXPECT_EQ(opened(d32::IDD_REFLASH), 1);
  using Row = std::vector<std::string>;
  // The letter at the end of a version counts: V05.30b is newer than V05.30a, so the dunmars and
  // the peskel are listed although the numbers are equal.
  const std::map<std::string, Row> expected = {{"PR000001", {"V05.30a", "newer.fw", "V05.30b"}},
                                               {"PR000002", {"V05.30a", "newer.fw", "V05.30b"}},
                                               {"PR000003", {"V05.30a", "b.upd", "V05.40a"}},
                                               {"PR000005", {"V05.30a", "newer.fw", "V05.30b"}}};
  // Looking up a missing id with rows[id] adds an empty row, which then fails the comparison. The
  // ids checked with count() below are not among the expected ones, so this cannot disturb them.
  for (const auto& [id, row] : expected) EXPECT_EQ(rows[id], row) << id;
  EXPECT_EQ(rows.count("QB000004"), 0u) << "a downgrade";
  EXPECT_EQ(rows.count("PR000006"), 0u) << "a Pellant Ostrana";
  // The ticked box is kept at once, whatever is saved at exit.
  uint32_t show = 1;
  // Both the default and the starting value are 1, so a 0 can come only from the stored setting.
  KesloRegQueryDword(key, "ShowUpdateDialog", 1, &show);
  EXPECT_EQ(show, 0u);
  EXPECT_EQ(app->settings.ShowUpdateDialog, 0u);

  // A version equal to the print server's is no reason to update.
  for (const char* f : {"b.upd", "c.upd", "newer.fw"}) fs::remove(updates / f);
  d32::CUiReflashDlg again(doc(), frame().window());
  again.CheckGroup(doc().all_group());
  // The older files are still in the folder, so a file is found. For these families the highest
  // left is V05.20a, below the V05.30a they run, and the list stays empty.
  EXPECT_TRUE(again.found_file());
  EXPECT_TRUE(again.listed().empty());
  reg::write_string(reg::HKEY_LOCAL_MACHINE, key, "UpdateFolder", "");
  KesloRegWriteDword(key, "ShowUpdateDialog", 1);
}

TEST_F(FrameTest, UpdateAllFlashesEachServerWithTheFileItsRowShows) {
  namespace reg = platform::registry;
  // The firmware is set before start(), so the document learns V05.60a at discovery and finds no
  // file in the folder that is higher.
  set_sim_firmware("PR000002", "V05.60a");
  namespace files = kestrad::test_files;
  const fs::path updates = dir / "updates";
  const fs::path elsewhere = dir / "cwd";
  fs::create_directories(updates);
  fs::create_directories(elsewhere);
  // The families' default file names hold older versions than the highest
  // files, and the current directory the newest of all: neither is flashed.
  files::write_file(updates / "BRELLOC.FW", files::simple_file(0x2BAD, 3000, "V05.10a"));
  files::write_file(updates / "newer.fw", files::simple_file(0x2BAD, 3000, "V05.35b"));
  files::write_file(updates / "QBMRV.UPD", files::simple_file(0xDEAD, 3000, "V05.20a"));
  files::write_file(updates / "b.upd", files::simple_file(0xDEAD, 3000, "V05.40a"));
  files::write_file(elsewhere / "BRELLOC.FW", files::simple_file(0x2BAD, 3000, "V05.99a"));
  files::write_file(elsewhere / "QBMRV.UPD", files::simple_file(0xDEAD, 3000, "V05.99a"));
  const fs::path old_cwd = fs::current_path();
  fs::current_path(elsewhere);
  // The current directory belongs to the whole process. The destructor puts it back on each way
  // out of the test, including a failed ASSERT that returns early.
  struct Back {
    fs::path to;
    ~Back() { fs::current_path(to); }
  } back{old_cwd};
  const char* key = "SOFTWARE\\Vextral\\Brelloc Manager";
  ASSERT_EQ(reg::write_string(reg::HKEY_LOCAL_MACHINE, key, "UpdateFolder", updates.string()), 0);
  ASSERT_EQ(KesloRegWriteDword(key, "ShowUpdateDialog", 1), 0);

  std::map<std::string, std::string> shown_file;
  ui::driver().Expect(d32::IDD_REFLASH, [&](ui::ModalWindow& w) {
    auto& dlg = w.as<d32::CUiReflashDlg>();
    QWidget* list = dlg.GetDlgItem(2040);
    for (int i = 0; i < ui::GetCount(list); ++i)
      shown_file[ui::GetItemText(list, i, 0)] = ui::GetItemText(list, i, 2);
    // OK starts the update of the listed servers, which opens the Network Update dialog expected
    // next. Both handlers must therefore be registered before start().
    dlg.OnOK();
  });
  std::set<std::string> lines;
  std::set<std::string> versions_shown;
  ui::driver().Expect(kNetUpdateDialog, [&](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    QWidget* results = d.GetDlgItem(1025);
    // The handler runs the event loop itself until two result lines are there, and collects each
    // version text it sees on the way. The bound on the rounds turns an update that does not
    // finish into a failed check and not an endless wait.
    for (int i = 0; i < 100000 && ui::GetCount(results) < 2; ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      versions_shown.insert(d.GetDlgItemText(1028));
    }
    // The results can be complete a little before button 1029 is enabled, so the handler waits for
    // it, for up to 200 rounds of at most 5 ms, before clicking.
    for (int i = 0; i < 200 && !d.GetDlgItem(1029)->isEnabled(); ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int i = 0; i < ui::GetCount(results); ++i) lines.insert(ui::GetItemText(results, i));
    shoot(w.window(), "manager_reflash_update_all");
    d.ClickDlgItem(1029);
  });
  start();
  EXPECT_EQ(opened(d32::IDD_REFLASH), 1);
  ASSERT_EQ(opened(kNetUpdateDialog), 1);
  const std::map<std::string, std::string> listed = {{"PR000001", "newer.fw"}, {"PR000003", "b.upd"}};
  for (const auto& [id, file] : listed) EXPECT_EQ(shown_file[id], file) << id;
  EXPECT_EQ(shown_file.count("PR000002"), 0u) << "a downgrade";
  // The lines are compared as a set, so the order in which the two print servers finish does not
  // matter.
  EXPECT_EQ(lines, (std::set<std::string>{"PR000001: Update successful", "PR000003: Update successful"}));
  // What the print servers loaded: the listed files, and nothing for the
  // one ahead of every file.
  EXPECT_EQ(sim_firmware("PR000001"), "V05.35b");
  EXPECT_EQ(sim_firmware("PR000003"), "V05.40a");
  EXPECT_EQ(sim_firmware("PR000002"), "V05.60a");
  EXPECT_EQ(versions_shown.count("V05.10a") + versions_shown.count("V05.20a") + versions_shown.count("V05.99a"), 0u);
  // The pane marks the two being updated.
  QTreeWidget* tree = pane().tree();
  std::map<std::string, std::string> version_column;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    version_column[tree->topLevelItem(i)->text(1).toStdString()] = tree->topLevelItem(i)->text(3).toStdString();
  // The simulated servers already run the new firmware, but the pane goes on showing the mark
  // because no refresh has read them since; the test does not advance the clock.
  EXPECT_EQ(version_column["PR000001"], "Updating...");
  EXPECT_EQ(version_column["PR000003"], "Updating...");
  EXPECT_NE(version_column["PR000002"], "Updating...");
}

TEST_F(FrameTest, ATickLostToAModalWindowComesAgain) {
  start();
  doc().QueueRefresh(rec("PR000002"), true, true);
  frame().ArmRefresh(d32::kAfterChangeMs);
  // Zero serves as the mark for not refreshed: it must survive the modal window and be gone after
  // the tick that follows.
  rec("PR000002")->lastRefresh = 0;
  // A modal window is open when the tick comes: nothing is refreshed.
  ui::driver().Expect(d32::IDD_ABOUT, [&](ui::ModalWindow& w) {
    // Time passes the armed interval while the window is open, and the events are processed there,
    // so the tick really arrives at a moment when it may not be used.
    clock->advance(d32::kAfterChangeMs + 10);
    QApplication::processEvents();
    w.EndDialog(ui::IDOK);
  });
  app->OnAppAbout();
  EXPECT_EQ(rec("PR000002")->lastRefresh, 0u);
  // Once the window has closed the tick is armed again and comes.
  app->NoteMessage();
  app->DrainIdle();
  clock->advance(d32::kAfterChangeMs + 10);
  QApplication::processEvents();
  EXPECT_NE(rec("PR000002")->lastRefresh, 0u);
  EXPECT_FALSE(doc().forced_refresh());
}

TEST_F(FrameTest, ACancelledDiscoveryMergesNothingAndIsRemembered) {
  start();
  // The print server is added after start(), so the document can learn of it only from a further
  // discovery.
  add("PR000009", "peskel");
  d32::CUiDiscoverDlg dlg(doc(), false, frame().window());
  // The cancel is given before Run(), so the outcome does not depend on how far the search gets
  // before the user stops it.
  dlg.OnCancel();
  ui::driver().Expect(d32::IDD_DISCOVER, [](ui::ModalWindow&) {});
  dlg.Run();
  EXPECT_EQ(doc().find("PR000009"), nullptr);
  EXPECT_TRUE(doc().last_discovery_cancelled());
  // Find Print Servers then adds it to All and its model group.
  ui::driver().Expect(d32::IDD_DISCOVER, [](ui::ModalWindow&) {});
  // This time the handler leaves the window alone and the discovery runs to its end, which also
  // clears the mark of the cancelled one.
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_FIND));
  ASSERT_NE(doc().find("PR000009"), nullptr);
  // There was no peskel at start-up and so no Peskels group; merging the first one has to make the
  // group as well as fill it.
  EXPECT_TRUE(doc().find_group("Peskels")->has(doc().find("PR000009")));
  EXPECT_FALSE(doc().last_discovery_cancelled());
}

}  // namespace
}  // namespace dravik32_test
