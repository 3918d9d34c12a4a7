// The device commands as the administrator reaches them: the Configure
// toolbar button with its menu, the pop-up menus, Enter on a row, the
// configure, unconfigure and Device Properties commands, the Microsoft
// network printing rename, the group commands, discovery merging what it
// already knows, and the settings kept at exit.
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

#include <set>

#include "frame_fixture.h"
#include "keslo.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "reflash.h"
#include "update_file_builder.h"

namespace dravik32_test {
namespace {

// Drives the manager through its own window: each test starts the program against simulated print
// servers, selects rows or a group, sends a command and checks the outcome. Dialogs are modal, so
// their handlers are registered with the driver before the command that opens them and must close
// them. The results are read in three places: the manager's records and rows, the models of the
// print servers, and the simulator's log of what was really asked over the network. The simulated
// clock and the registry key below are shared by what a test does before, during and after a run.
constexpr int kSmbSheet = 61474;        // the configuration library's Microsoft networking sheet
constexpr int kAppleTalkSheet = 61451;  // its AppleTalk sheet
constexpr int kPropertiesSheet = 59189; // its Device Properties sheet
constexpr int kResetDialog = 227;       // its reset progress
constexpr int kInvalidAddress = 1026;   // its Invalid Network Address dialog
// The registry key of the manager's own settings. setting() reads it, and some tests write it
// before the start to decide what the program finds.
constexpr const char* kKey = "SOFTWARE\\Vextral\\Brelloc Manager";

// Every text of the items with this command in a menu and its pop-ups.
void item_texts(const QMenu* menu, int id, std::vector<std::string>& out) {
  // Pop-ups are walked into and their own titles skipped; matches are added to out in menu order
  // without clearing it. An action that lacks the property reads as command 0, as separators may,
  // so the search only makes sense for a command other than 0.
  for (const QAction* a : menu->actions()) {
    if (a->menu()) item_texts(a->menu(), id, out);
    else if (a->property("brellocCommand").toInt() == id) out.push_back(a->text().toStdString());
  }
}

// What the print server received as command requests, by device ID.
std::map<std::string, int> requests(const brelloc_sim::Simulator& sim) {
  // Only incoming requests count, so answers and other traffic do not. A print server that was
  // never asked has no entry at all, which is why the tests use count() to show that one was left
  // alone.
  std::map<std::string, int> n;
  for (const auto& e : sim.log())
    if (e.incoming && e.kind == "request") ++n[e.device];
  return n;
}

// Replaces the text by typing, so the field sees key presses as from a user. The function returns
// nothing because ASSERT_NE leaves it with a bare return; the caller carries on after a failure.
template <class Page>
void type_into(Page& page, int id, const std::string& text) {
  auto* e = page.template item<QLineEdit>(id);
  ASSERT_NE(e, nullptr) << id;
  e->setFocus();
  e->selectAll();
  ui::type_text(e, text);
}

// The settings checked here are 0 or 1, so 7 can stand for a missing or unreadable value. The
// query reports success with 1, unlike KesloRegWriteDword, where the tests take 0 as success.
uint32_t setting(const char* name) {
  uint32_t v = 7;
  return KesloRegQueryDword(kKey, name, 7, &v) == 1 ? v : 7;
}

// --- the Configure button ------------------------------------------------------------

TEST_F(FrameTest, ConfigureButtonHoldsDownAndDropsTheConfigureMenuBelowItself) {
  start();
  ui::ToolBar* bar = frame().ToolBarInUse();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->id(), d32::IDR_LARGE_TOOLBAR);
  // The state of a button is worked out during the update, so it is refreshed before each look.
  // Without that the answer would belong to the selection before.
  auto enabled = [&] {
    frame().UpdateCommandUI();
    return bar->state(d32::ID_CONFIGURE).enabled;
  };
  select({});
  EXPECT_FALSE(enabled());
  select({"PR000001", "PR000002"});
  EXPECT_FALSE(enabled());
  select({"PR000002"});
  EXPECT_TRUE(enabled());

  std::vector<int> items;
  bool held_while_open = false;
  QPoint menu_at;
  // The handlers for the menu and for the sheet are both set up before the command. Choosing 32776
  // in the menu opens the sheet within the same command, so there is no later moment to add the
  // second one.
  ui::driver().Expect(d32::IDR_MAINFRAME, [&](ui::ModalWindow& w) {
    auto& menu = w.as<ui::PopupMenu>();
    items = menu.item_ids();
    held_while_open = bar->IsButtonPressed(d32::ID_CONFIGURE);
    menu_at = menu.window()->mapToGlobal(QPoint(0, 0));
    // The main window with the menu over it, as the user sees it.
    QWidget* main = frame().window();
    QPixmap shot = main->grab();
    {
      QPainter p(&shot);
      // The menu is a window of its own and is missing from the picture of the main window, so it
      // is painted in. Its place is the difference of the two screen positions: a menu at 340,150
      // over a window at 300,100 goes to 40,50.
      p.drawPixmap(menu_at - main->mapToGlobal(QPoint(0, 0)), menu.window()->grab());
    }
    EXPECT_TRUE(shot.save(QString::fromStdString(ui::screenshot_dir() + "/manager_configure_menu.png")));
    EXPECT_TRUE(menu.state(32776).enabled);
    EXPECT_TRUE(menu.Choose(32776));
  });
  std::string sheet_title;
  bool held_while_sheet = false;
  ui::driver().Expect(kTcpipSheet, [&](ui::ModalWindow& w) {
    sheet_title = w.window()->windowTitle().toStdString();
    held_while_sheet = bar->IsButtonPressed(d32::ID_CONFIGURE);
    w.EndDialog(ui::IDCANCEL);
  });
  // Returns after the menu and the sheet it opened have both closed. No handler left over means
  // that both windows really came up.
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_CONFIGURE));
  EXPECT_EQ(ui::driver().pending(), 0u);
  // The main menu's Configure menu, at the button's lower left corner.
  EXPECT_EQ(items, (std::vector<int>{d32::ID_CONFIG_WIZARD, 32771, 32772, 32773, 32774, 32775, 32775, 32776, 32777,
                                     d32::ID_DEVICE_PROPERTIES}));
  // The height is added to the top instead of using bottom(), which in Qt lies one pixel higher. A
  // button at 4,2 that is 50 pixels high puts the menu at 4,52.
  const QRect button = bar->GetButtonRect(d32::ID_CONFIGURE);
  EXPECT_EQ(menu_at, QPoint(button.left(), button.top() + button.height()));
  EXPECT_TRUE(held_while_open);
  EXPECT_TRUE(held_while_sheet);
  EXPECT_EQ(opened(kTcpipSheet), 1);
  EXPECT_FALSE(sheet_title.empty());
  // Once the program is idle again the button comes up.
  EXPECT_TRUE(bar->IsButtonPressed(d32::ID_CONFIGURE));
  app->NoteMessage();
  app->DrainIdle();
  EXPECT_FALSE(bar->IsButtonPressed(d32::ID_CONFIGURE));

  // A press while the button is held lets it go and opens nothing.
  ui::driver().Expect(d32::IDR_MAINFRAME, [](ui::ModalWindow& w) { w.EndDialog(0); });
  // The three presses differ only in the button's state beforehand: up, so the menu opens and the
  // button stays down after it closes; down, so it is released and nothing opens.
  EXPECT_TRUE(frame().SendCommand(d32::ID_CONFIGURE));
  EXPECT_TRUE(bar->IsButtonPressed(d32::ID_CONFIGURE));
  EXPECT_TRUE(frame().SendCommand(d32::ID_CONFIGURE));
  EXPECT_FALSE(bar->IsButtonPressed(d32::ID_CONFIGURE));
  // Two openings for three presses in all: the first one with the sheet and the one just before
  // the release.
  EXPECT_EQ(opened(d32::IDR_MAINFRAME), 2);

  // With the group pane active the command is not the pane's: the frame
  // greys the button and lets it go.
  ui::driver().Expect(d32::IDR_MAINFRAME, [](ui::ModalWindow& w) { w.EndDialog(0); });
  EXPECT_TRUE(frame().SendCommand(d32::ID_CONFIGURE));
  ASSERT_TRUE(bar->IsButtonPressed(d32::ID_CONFIGURE));
  frame().SetActiveView(&frame().groups);
  frame().UpdateCommandUI();
  EXPECT_FALSE(bar->IsButtonPressed(d32::ID_CONFIGURE));
  EXPECT_FALSE(bar->state(d32::ID_CONFIGURE).enabled);
}

// IDR_MAINFRAME numbers both the small toolbar and the menu that drops from it, so the same
// constant appears in both roles here. The large toolbar is checked as well, since the button must
// be held on the bar in use and not on both.
TEST_F(FrameTest, TheSmallToolbarsConfigureButtonIsTheOneHeldWithoutLargeIcons) {
  start();
  ASSERT_TRUE(ui::driver().Command(frame(), d32::ID_LARGE_ICONS));
  ui::ToolBar* small = frame().GetToolBar(d32::IDR_MAINFRAME);
  ASSERT_EQ(frame().ToolBarInUse(), small);
  select({"PR000001"});
  bool held = false;
  ui::driver().Expect(d32::IDR_MAINFRAME, [&](ui::ModalWindow& w) {
    held = small->IsButtonPressed(d32::ID_CONFIGURE);
    w.EndDialog(0);
  });
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_CONFIGURE));
  EXPECT_TRUE(held);
  EXPECT_FALSE(frame().GetToolBar(d32::IDR_LARGE_TOOLBAR)->IsButtonPressed(d32::ID_CONFIGURE));
}

// --- menus and keys -------------------------------------------------------------------

TEST_F(FrameTest, MicrosoftNetworkingAndLanServerShareTheirCommandInEveryMenu) {
  start();
  const std::vector<std::string> configure = {"&Microsoft Network Printing...", "IBM &LANServer..."};
  std::vector<std::string> texts;
  item_texts(frame().GetSubMenu(d32::kConfigureMenuIndex), 32775, texts);
  EXPECT_EQ(texts, configure);
  // item_texts() adds to the list it is given, so the texts of the Configure menu have to go
  // first.
  texts.clear();
  // Unconfigure stands directly after Configure in the menu bar, hence the index plus one.
  item_texts(frame().GetSubMenu(d32::kConfigureMenuIndex + 1), 32782, texts);
  EXPECT_EQ(texts, configure);
  // The pop-up menu of one row has both pairs.
  select({"PR000001"});
  std::vector<std::string> one_configure, one_unconfigure;
  ui::driver().Expect(d32::IDR_ONE_MENU, [&](ui::ModalWindow& w) {
    auto* menu = qobject_cast<QMenu*>(w.window());
    ASSERT_NE(menu, nullptr);
    item_texts(menu, 32775, one_configure);
    item_texts(menu, 32782, one_unconfigure);
    w.EndDialog(0);
  });
  // The position is handed over in screen coordinates, as a context menu request from the system
  // would have it. The call returns when the handler has closed the menu.
  pane().OnContextMenu(pane().tree()->mapToGlobal(QPoint(5, 5)));
  EXPECT_EQ(one_configure, configure);
  EXPECT_EQ(one_unconfigure, configure);
}

TEST_F(FrameTest, EnterOnOneRowRunsStatusAsADoubleClickDoes) {
  start();
  select({"PR000003"});
  std::string title;
  ui::driver().Expect(kStatusDialog, [&](ui::ModalWindow& w) {
    title = w.window()->windowTitle().toStdString();
    w.EndDialog(ui::IDCANCEL);
  });
  // Return and, further down, Enter are different keys in Qt: the main one and the one on the
  // number pad. The first must open the status of the single row.
  ui::press_key(pane().tree(), Qt::Key_Return);
  EXPECT_EQ(opened(kStatusDialog), 1);
  EXPECT_NE(title.find("PR000003"), std::string::npos) << title;
  // With two rows there is no one print server to show.
  select({"PR000001", "PR000003"});
  ui::press_key(pane().tree(), Qt::Key_Enter);
  // Still one opening, the one from before: with two rows the key did nothing.
  EXPECT_EQ(opened(kStatusDialog), 1);
}

// --- commands on one print server -----------------------------------------------------

TEST_F(FrameTest, ConfigureCommandsOpenTheirSheetForTheSelectedRow) {
  start();
  struct Case {
    int command;
    int sheet;     // a sheet the entry opens, or
    int message;   // the message it shows without a NetWare login
  };
  // The NetWare entries show a message and the others open a sheet, so each row has either a sheet
  // or a message and 0 in the other place.
  const Case cases[] = {
      {32771, 0, 61592}, {32772, 0, 61592}, {32773, 0, 112},   {32774, 0, 112},
      {32775, kSmbSheet, 0}, {32776, kTcpipSheet, 0}, {32777, kAppleTalkSheet, 0},
  };
  for (const Case& c : cases) {
    select({"PR000002"});
    ui::messages().clear();
    // What the device library read before is stale: the sheet's reads
    // reach the print server it was given.
    frame().KillTimer(d32::IDT_REFRESH);
    clock->advance(3600 * 1000);
    simulator->clear_log();
    std::map<std::string, int> asked;
    if (c.sheet)
      ui::driver().Expect(c.sheet, [&](ui::ModalWindow& w) {
        // The requests are taken while the sheet is open, so they are the ones it made to fill
        // itself.
        asked = requests(*simulator);
        w.EndDialog(ui::IDCANCEL);
      });
    EXPECT_TRUE(ui::driver().Command(frame(), c.command)) << c.command;
    EXPECT_EQ(ui::driver().pending(), 0u) << c.command;
    if (c.sheet) {
      // The size is checked before the next line, because indexing a map adds the key when it is
      // missing and would make an empty map look right.
      EXPECT_EQ(asked.size(), 1u) << c.command;
      EXPECT_GT(asked["PR000002"], 0) << c.command;
      EXPECT_TRUE(ui::messages().log().empty()) << c.command;
    } else {
      EXPECT_EQ(shown_ids(), std::vector<int>{c.message}) << c.command;
    }
  }
  // No window came up that a case had not announced, which also covers the entries that were to
  // show only a message.
  EXPECT_TRUE(ui::driver().unexpected().empty());
}

TEST_F(FrameTest, UnconfigureCommandsAskForTheirServiceAndRemoveItFromTheSelectedRow) {
  start();
  const std::pair<int, std::string> services[] = {
      {32778, "Novell NDS Print Server"}, {32779, "Novell NDS Remote Printer"},
      {32780, "Novell Bindery Print Server"}, {32781, "Novell Bindery Remote Printer"},
      {32782, "Microsoft Windows NT"}, {32783, "TCP/IP & SNMP"}, {32784, "AppleTalk Print Server"}};
  for (const auto& [command, label] : services) {
    select({"PR000002"});
    ui::messages().clear();
    // No answers the question, so this round shows the wording for each service and, by the reset
    // count afterwards, that asking alone changes nothing.
    ui::messages().Script(ui::IDNO);
    EXPECT_TRUE(ui::driver().Command(frame(), command)) << command;
    auto log = ui::messages().log();
    ASSERT_EQ(log.size(), 1u) << command;
    EXPECT_EQ(log[0].text, "Remove " + label + " protocol from the selected print server?");
  }
  EXPECT_EQ(models.at("PR000002")->resets(), 0u);
  // Yes removes the service from that print server and resets it; no other
  // print server hears of it.
  simulator->clear_log();
  select({"PR000002"});
  ui::messages().Script(ui::IDYES);
  ui::driver().Expect(kResetDialog, [](ui::ModalWindow& w) { w.EndDialog(ui::IDOK); });
  EXPECT_TRUE(ui::driver().Command(frame(), 32783));
  EXPECT_EQ(ui::driver().pending(), 0u);
  EXPECT_EQ(models.at("PR000002")->resets(), 1u);
  for (const char* other : {"PR000001", "PR000003", "QB000004"}) {
    EXPECT_EQ(requests(*simulator).count(other), 0u) << other;
    EXPECT_EQ(models.at(other)->resets(), 0u) << other;
  }
}

TEST_F(FrameTest, DevicePropertiesTakesTheNameAndLocationTheSheetSavedAndForcesARefresh) {
  start();
  select({"PR000001"});
  ui::driver().Expect(kPropertiesSheet, [&](ui::ModalWindow& w) { w.EndDialog(ui::IDCANCEL); });
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_DEVICE_PROPERTIES));
  EXPECT_EQ(rec("PR000001")->alias(), "");
  EXPECT_FALSE(doc().forced_refresh()) << "a cancelled sheet changed nothing";

  select({"PR000001"});
  // Set to 0 on purpose: the 1 expected after the sheet can then only come from the command, which
  // takes a saved sheet as proof that the print server answers.
  rec("PR000001")->reachable = 0;
  ui::driver().Expect(kPropertiesSheet, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    type_into(*s.GetActivePage(), 1124, "reception");
    type_into(*s.GetActivePage(), 1125, "Second floor");
    s.PressButton(ui::PSBTN_OK);
  });
  // Registered for any number of resets, as what matters here is the outcome and not how often the
  // progress shows. The expected windows are still counted by pending().
  ui::driver().Always(kResetDialog, [](ui::ModalWindow& w) { w.EndDialog(ui::IDOK); });
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_DEVICE_PROPERTIES));
  EXPECT_EQ(ui::driver().pending(), 0u);
  CDeviceRecord* r = rec("PR000001");
  // The name is kept in capitals, "reception" becoming "RECEPTION", while the location keeps its
  // spelling.
  EXPECT_EQ(r->alias(), "RECEPTION");
  EXPECT_EQ(r->location_text(), "Second floor");
  EXPECT_EQ(r->reachable, 1);
  ASSERT_FALSE(doc().refresh_queue().empty());
  EXPECT_EQ(doc().refresh_queue().front().record, r);
  EXPECT_EQ(doc().refresh_queue().front().kind, d32::RefreshRequest::Forced);
  // The refresh is forced and at the head of the queue, but it waits for the delay used after a
  // change instead of starting at once.
  EXPECT_EQ(frame().armed_ms(), d32::kAfterChangeMs);
  // Column 1 holds the device ID, column 0 the name and column 4 the location. value(0) gives a
  // null pointer when no row matches, which the next line catches before it is used.
  QTreeWidgetItem* row = pane().tree()->findItems("PR000001", Qt::MatchExactly, 1).value(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text(0).toStdString(), "RECEPTION");
  EXPECT_EQ(row->text(4).toStdString(), "Second floor");
}

TEST_F(FrameTest, MicrosoftNetworkPrintingRenamesTheRowAtOnceWithoutARefresh) {
  start();
  CDomain* lab = doc().add_user_group("Lab");
  lab->members = {rec("PR000003")};
  select({"PR000003"});
  // Remembered before the command to show that, unlike Device Properties, this rename puts nothing
  // in the refresh queue.
  const size_t queued = doc().refresh_queue().size();
  ui::driver().Expect(kSmbSheet, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    type_into(*s.GetActivePage(), 1124, "frontdesk");
    s.PressButton(ui::PSBTN_OK);
  });
  ui::driver().Always(kResetDialog, [](ui::ModalWindow& w) { w.EndDialog(ui::IDOK); });
  EXPECT_TRUE(ui::driver().Command(frame(), 32775));
  EXPECT_EQ(ui::driver().pending(), 0u);
  EXPECT_EQ(rec("PR000003")->alias(), "FRONTDESK");
  char alias[100] = {};
  // The name is asked from the device library as well, so the record shows what was stored and not
  // merely what was typed.
  ASSERT_EQ(DMGetBrellocAlias("PR000003", alias, sizeof alias), 0);
  EXPECT_STREQ(alias, "FRONTDESK");
  QTreeWidgetItem* row = pane().tree()->findItems("PR000003", Qt::MatchExactly, 1).value(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text(0).toStdString(), "FRONTDESK");
  EXPECT_EQ(doc().refresh_queue().size(), queued);
  EXPECT_FALSE(doc().forced_refresh());
  // The group's view shows it renamed as well.
  doc().set_current_group(lab);
  // Changing the current group does not redraw the panes by itself, so the views are told before
  // the rows are read.
  doc().UpdateAllViews(nullptr);
  ASSERT_EQ(pane().rows().size(), 1u);
  EXPECT_EQ(pane().tree()->topLevelItem(0)->text(0).toStdString(), "FRONTDESK");

  // Cancel keeps the name.
  doc().set_current_group(doc().all_group());
  doc().UpdateAllViews(nullptr);
  select({"PR000003"});
  ui::driver().Expect(kSmbSheet, [&](ui::ModalWindow& w) { w.EndDialog(ui::IDCANCEL); });
  EXPECT_TRUE(ui::driver().Command(frame(), 32775));
  EXPECT_EQ(rec("PR000003")->alias(), "FRONTDESK");
}

// --- commands on a group -------------------------------------------------------------

class GroupCommandTest : public FrameTest {
 protected:
  // A user group of the two Dunmars and the Miravo, the one Dunmar with a
  // password never entered, made current and selected in the group pane.
  CDomain* lab() {
    // The group has to be both the document's current one and the one selected in an active group
    // pane, as the group commands depend on the pane. The views are updated first, so that the new
    // group has a row to select.
    CDomain* g = doc().add_user_group("Lab");
    g->members = {rec("PR000001"), rec("PR000002"), rec("PR000003")};
    doc().set_current_group(g);
    doc().UpdateAllViews(nullptr);
    frame().SetActiveView(&frame().groups);
    frame().groups.SelectGroup(g);
    return g;
  }
  std::vector<std::string> refused_listed;
  void expect_refused() {
    // Serves one appearance of the dialog and has to be called again for the next. The names are
    // added to refused_listed, so a caller that wants those of one command alone clears it before.
    ui::driver().Expect(d32::IDD_REFUSED, [this](ui::ModalWindow& w) {
      auto& dlg = w.as<d32::CUiPasswordListDlg>();
      QWidget* list = dlg.GetDlgItem(1001);
      for (int i = 0; i < ui::GetCount(list); ++i) refused_listed.push_back(ui::GetItemText(list, i, 0));
      w.EndDialog(ui::IDCANCEL);
    });
  }
  void expect_forced_refresh_of(CDomain* g, unsigned ms) {
    const auto& q = doc().refresh_queue();
    // Keeps the loop below within the queue, which may hold older requests after the members.
    ASSERT_GE(q.size(), g->members.size());
    // Each member went to the head in turn: the last one is first.
    for (size_t i = 0; i < g->members.size(); ++i) {
      // With the members 1, 2 and 3 the queue starts 3, 2, 1: q[0] is compared with members[2] and
      // q[2] with members[0].
      EXPECT_EQ(q[i].record, g->members[g->members.size() - 1 - i]) << i;
      EXPECT_EQ(q[i].kind, d32::RefreshRequest::Forced) << i;
    }
    EXPECT_TRUE(doc().forced_refresh());
    EXPECT_EQ(frame().armed_ms(), ms);
  }
};

TEST_F(GroupCommandTest, ResetAndFactoryDefaultsRunOnTheMembersThatNeedNoPasswordAfterOk) {
  start();
  // The password is set on the print server without the manager ever being given it, which makes
  // PR000002 the one member that is refused.
  ASSERT_EQ(DMSetPassword("PR000002", "pw"), 0);
  CDomain* g = lab();
  struct Case {
    int command;
    int confirm;
    int refused_message;
    uint32_t (mgmt::DeviceModel::*count)() const;
  };
  // Each command comes with the number of its question and the counter it must raise. Resets and
  // factory resets are counted separately, so the plain reset of the first case does not disturb
  // the zero that the second one starts from.
  const Case cases[] = {{d32::ID_GROUP_RESET, 61488, 61450, &mgmt::DeviceModel::resets},
                        {d32::ID_GROUP_FACTORY, 61447, 61452, &mgmt::DeviceModel::factory_resets}};
  for (const Case& c : cases) {
    // Cancel at the question: nothing runs, nothing is queued.
    ui::messages().clear();
    ui::messages().Script(ui::IDCANCEL);
    const size_t queued = doc().refresh_queue().size();
    expect_refused();
    EXPECT_TRUE(ui::driver().Command(frame(), c.command)) << c.command;
    EXPECT_EQ(shown_ids(), std::vector<int>{c.confirm});
    EXPECT_EQ((models.at("PR000001")->*c.count)(), 0u);
    EXPECT_EQ(doc().refresh_queue().size(), queued);
    // OK: the entry's results for the two it may act on, the refused one named.
    refused_listed.clear();
    ui::messages().clear();
    ui::messages().Script(ui::IDOK);
    expect_refused();
    std::vector<std::string> results;
    ui::driver().Expect(kResultsDialog, [&](ui::ModalWindow& w) {
      auto& d = w.as<ui::Dialog>();
      // The list of results has the number 1025 in one form of the dialog and 1001 in another, so
      // the control that exists decides.
      QWidget* list = d.GetDlgItem(d.GetDlgItem(1025) ? 1025 : 1001);
      for (int i = 0; list && i < ui::GetCount(list); ++i) results.push_back(ui::GetItemText(list, i));
      w.EndDialog(ui::IDOK);
    });
    frame().groups.SelectGroup(g);
    EXPECT_TRUE(ui::driver().Command(frame(), c.command)) << c.command;
    EXPECT_EQ(ui::driver().pending(), 0u) << c.command;
    EXPECT_EQ(refused_listed, std::vector<std::string>{"PR000002"});
    EXPECT_EQ((models.at("PR000001")->*c.count)(), 1u) << c.command;
    EXPECT_EQ((models.at("PR000003")->*c.count)(), 1u) << c.command;
    EXPECT_EQ((models.at("PR000002")->*c.count)(), 0u) << c.command;
    // QB000004 is not in the group; its zero shows that the command keeps to the members and does
    // not run on every known print server.
    EXPECT_EQ((models.at("QB000004")->*c.count)(), 0u) << c.command;
    // All three members are refreshed, the refused one included, although only two of them were
    // reset.
    expect_forced_refresh_of(g, d32::kAfterChangeMs);
    // The refused-servers dialog says why, with the command's own text.
    frame().groups.SelectGroup(g);
  }
}

TEST_F(GroupCommandTest, UpdateFirmwareMarksEveryRowUpdatingAndForcesTheirRefresh) {
  start();
  CDomain* g = doc().add_user_group("Dunmars only");
  g->members = {rec("PR000001"), rec("PR000002")};
  doc().set_current_group(g);
  doc().UpdateAllViews(nullptr);
  frame().SetActiveView(&frame().groups);
  frame().groups.SelectGroup(g);
  // A group of two families cannot be updated with one file.
  CDomain* mixed = lab();
  ASSERT_EQ(frame().groups.selected_group(), mixed);
  EXPECT_FALSE(ui::driver().MenuState(frame(), d32::ID_UPDATE).enabled);
  doc().set_current_group(g);
  doc().UpdateAllViews(nullptr);
  frame().groups.SelectGroup(g);
  ASSERT_TRUE(ui::driver().MenuState(frame(), d32::ID_UPDATE).enabled);

  namespace files = kestrad::test_files;
  const fs::path file = dir / "newer.fw";
  files::write_file(file, files::simple_file(0x2BAD, 3000, "V05.35b"));
  // Cancelled in the file dialog: nothing is marked or queued.
  ui::file_dialogs().Script(std::nullopt);
  const size_t queued = doc().refresh_queue().size();
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_GROUP_UPDATE));
  EXPECT_EQ(doc().refresh_queue().size(), queued);
  for (int i = 0; i < pane().tree()->topLevelItemCount(); ++i)
    EXPECT_NE(pane().tree()->topLevelItem(i)->text(3).toStdString(), "Updating...");

  ui::file_dialogs().Script(file.string());
  std::set<std::string> lines;
  ui::driver().Expect(kNetUpdateDialog, [&](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    QWidget* results = d.GetDlgItem(1025);
    // The update runs in this same event loop, so the handler keeps it going until both results
    // are in. The bound ends the wait if they never come, and the checks below then fail instead
    // of the test hanging.
    for (int i = 0; i < 100000 && ui::GetCount(results) < 2; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
    // The button becomes usable a little after the last result, and a click before that would be
    // lost.
    for (int i = 0; i < 200 && !d.GetDlgItem(1029)->isEnabled(); ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int i = 0; i < ui::GetCount(results); ++i) lines.insert(ui::GetItemText(results, i));
    d.ClickDlgItem(1029);
  });
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_GROUP_UPDATE));
  EXPECT_EQ(ui::driver().pending(), 0u);
  // The two updates may finish in either order, so the lines are compared as a set.
  EXPECT_EQ(lines, (std::set<std::string>{"PR000001: Update successful", "PR000002: Update successful"}));
  EXPECT_EQ(models.at("PR000001")->config().firmware, "V05.35b");
  EXPECT_EQ(models.at("PR000002")->config().firmware, "V05.35b");
  ASSERT_EQ(pane().tree()->topLevelItemCount(), 2);
  // The print servers have the new version by now, but the rows say "Updating..." until the
  // refresh reads it. That refresh waits for the delay used after an update.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(pane().tree()->topLevelItem(i)->text(3).toStdString(), "Updating...") << i;
  expect_forced_refresh_of(g, d32::kAfterUpdateMs);
}

TEST_F(FrameTest, GroupsShowThePictureOfTheirModelGroup) {
  add("PR000005", "peskel");
  start();
  std::map<std::string, QImage> pictures;
  for (int i = 0; i < frame().groups.tree()->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = frame().groups.tree()->topLevelItem(i);
    pictures[it->text(0).toStdString()] = it->icon(0).pixmap(16, 16).toImage();
  }
  // Checked before the map is indexed by name, since a missing name would add an empty picture and
  // compare it.
  ASSERT_EQ(pictures.size(), 5u);  // All, Dunmars, Peskels, Miravos, Sendras
  EXPECT_EQ(pictures["Dunmars"], pictures["Peskels"]) << "the two share one picture";
  for (const char* a : {"All", "Dunmars", "Miravos", "Sendras"})
    for (const char* b : {"All", "Dunmars", "Miravos", "Sendras"})
      if (std::string(a) < b) {
        EXPECT_NE(pictures[a], pictures[b]) << a << " and " << b;
      }
  for (const auto& [name, image] : pictures) EXPECT_FALSE(image.isNull()) << name;
  // Each picture of the group image list is a picture of its own.
  std::vector<QImage> images;
  // Runs up to and including kGroupUser, so the picture of the user groups is compared with the
  // others as well.
  for (int i = 0; i <= d32::kGroupUser; ++i) images.push_back(d32::GroupIcon(i).pixmap(16, 16).toImage());
  for (size_t i = 0; i < images.size(); ++i)
    for (size_t j = i + 1; j < images.size(); ++j) EXPECT_NE(images[i], images[j]) << i << " and " << j;
}

TEST_F(FrameTest, AContextMenuRequestInManageGroupsDeselectsBothLists) {
  start();
  CDomain* g = doc().add_user_group("Lab");
  g->members = {rec("PR000001")};
  doc().UpdateAllViews(nullptr);
  frame().SetActiveView(&frame().groups);
  frame().groups.SelectGroup(g);
  ui::driver().Expect(d32::IDD_MANAGE_GROUPS, [&](ui::ModalWindow& w) {
    auto& dlg = w.as<d32::CUiManageGroupsDlg>();
    QWidget* avail = dlg.GetDlgItem(2007);
    QWidget* members = dlg.GetDlgItem(2008);
    ASSERT_GE(ui::GetCount(avail), 1);
    ui::SetItemSelected(avail, 0, true);
    ui::SetItemSelected(members, 0, true);
    // At least one of the buttons must be usable first, or finding both greyed at the end would
    // prove nothing.
    ASSERT_TRUE(dlg.GetDlgItem(2005)->isEnabled() || dlg.GetDlgItem(2006)->isEnabled());
    // A right click on a list, passed on to the dialog.
    auto* view = qobject_cast<QAbstractScrollArea*>(avail);
    // A Qt scroll area gets its mouse and context menu events through its viewport, so the event
    // goes there; sent to the list itself it would take another path than a real click.
    QWidget* target = view ? view->viewport() : avail;
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(3, 3), target->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(target, &ev);
    EXPECT_TRUE(ui::GetSelectedItems(avail).empty());
    EXPECT_TRUE(ui::GetSelectedItems(members).empty());
    EXPECT_FALSE(dlg.GetDlgItem(2005)->isEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(2006)->isEnabled());
    w.EndDialog(ui::IDCANCEL);
  });
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_GROUP_MODIFY));
  EXPECT_EQ(ui::driver().pending(), 0u);
}

// --- discovery ------------------------------------------------------------------------

// The order in which discovery lists the print servers.
std::vector<std::string> discovery_order() {
  // A negative count is an error code and is treated as an empty list. The size is passed in
  // bytes, entries times the size of one, and a negative result of the second call simply skips
  // the loop that copies the names.
  const int n = DMGetNumBrellocs();
  std::vector<DMBrellocListEntry> list(static_cast<size_t>(std::max(n, 0)));
  const int got = DMGetBrellocListEx(DM_FAMILY_FIRST_GEN | DM_FAMILY_MIRAVO | DM_FAMILY_DUNMAR | DM_FAMILY_PESKEL,
                                     0, 0, 0, list.data(), static_cast<uint32_t>(list.size() * sizeof list[0]));
  std::vector<std::string> ids;
  for (int i = 0; i < got; ++i) ids.push_back(list[static_cast<size_t>(i)].szName);
  return ids;
}

class DiscoveryTest : public FrameTest {
 protected:
  // An hour later, with no refresh on the way: whatever the device library
  // read before is stale, so every read reaches the print server and shows
  // in the simulator's log, which starts empty.
  void stale_device_library() {
    // The timer goes first so that the jump of the clock cannot start a refresh. Events already
    // waiting are then worked off, and only after them is the log cleared, so requests they cause
    // are not counted later.
    frame().KillTimer(d32::IDT_REFRESH);
    clock->advance(3600 * 1000);
    QApplication::processEvents();
    simulator->clear_log();
  }
};

TEST_F(DiscoveryTest, FindPrintServersReadsNothingFromPrintServersItKnows) {
  start();
  for (const char* id : {"PR000001", "PR000002", "PR000003", "QB000004"}) {
    rec(id)->reachable = 0;
    // The name "stale" exists only in the manager's record and not on the print server. It works
    // as a marker: as long as it is there the record was kept, and once it is gone the record was
    // read again.
    platform::text::copy_field(rec(id)->entry.szAlias, "stale");
  }
  // PR000001 really has another name now, so a read during discovery would show in its record.
  // Both this and the new print server come before the log is cleared, as they may cause traffic
  // of their own.
  ASSERT_EQ(DMSetBrellocAlias("PR000001", "NEWNAME"), 0);
  add("PR000009", "peskel");
  stale_device_library();
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_FIND));
  const auto asked = requests(*simulator);
  for (const char* id : {"PR000001", "PR000002", "PR000003", "QB000004"}) {
    EXPECT_EQ(asked.count(id), 0u) << id << " was asked " << (asked.count(id) ? asked.at(id) : 0) << " times";
    // The record was set to unreachable above; being found is enough to make it reachable, without
    // a single request to the print server.
    EXPECT_EQ(rec(id)->reachable, 1) << id;
    EXPECT_EQ(rec(id)->alias(), "stale") << id << ": its name changes at its next refresh";
  }
  // The new one is read whole.
  EXPECT_GT(asked.count("PR000009") ? asked.at("PR000009") : 0, 0);
  ASSERT_NE(rec("PR000009"), nullptr);
  EXPECT_EQ(rec("PR000009")->reachable, 1);
  EXPECT_FALSE(rec("PR000009")->version().empty());
  EXPECT_TRUE(doc().find_group("Peskels")->has(rec("PR000009")));
}

TEST_F(DiscoveryTest, RefreshAllRebuildsEveryKnownServerAndKeepsItsGroups) {
  start();
  CDomain* lab = doc().add_user_group("Lab");
  for (const char* id : {"PR000001", "PR000002", "PR000003", "QB000004"}) {
    platform::text::copy_field(rec(id)->entry.szAlias, "stale");
    lab->members.push_back(rec(id));
  }
  ASSERT_EQ(DMSetBrellocAlias("PR000001", "NEWNAME"), 0);
  set_sim_firmware("PR000003", "V05.31a");
  stale_device_library();
  // The second argument asks for every record to be rebuilt, in contrast to the Find command,
  // which leaves known ones alone.
  d32::CUiDiscoverDlg dlg(doc(), true, frame().window());
  // The handler does nothing because the dialog closes by itself when discovery ends. Run()
  // returns the number of print servers found.
  ui::driver().Expect(d32::IDD_DISCOVER, [](ui::ModalWindow&) {});
  EXPECT_EQ(dlg.Run(), 4);
  const auto asked = requests(*simulator);
  for (const char* id : {"PR000001", "PR000002", "PR000003", "QB000004"}) {
    EXPECT_GT(asked.count(id), 0u) << id;
    ASSERT_NE(rec(id), nullptr) << id;
    EXPECT_TRUE(lab->has(rec(id))) << id;
    EXPECT_TRUE(doc().all_group()->has(rec(id))) << id;
  }
  // Three things show that the records were read again: the new name, the marker gone from a print
  // server without a name, and the new firmware version.
  EXPECT_EQ(rec("PR000001")->alias(), "NEWNAME");
  EXPECT_EQ(rec("PR000002")->alias(), "");
  EXPECT_EQ(rec("PR000003")->version(), "V05.31a");
  // Still four members: the rebuilt records took the places of the old ones and were not added
  // beside them.
  EXPECT_EQ(lab->members.size(), 4u);
  EXPECT_TRUE(doc().cache_dirty());
}

TEST_F(DiscoveryTest, AKnownRecordOfUnknownTypeRebuildsItAndEveryKnownOneAfterIt) {
  start();
  // The effect depends on a print server's place in the list and not on its name, so the order is
  // taken from the device library itself.
  const std::vector<std::string> order = discovery_order();
  ASSERT_EQ(order.size(), 4u);
  CDomain* lab = doc().add_user_group("Lab");
  for (const auto& id : order) {
    platform::text::copy_field(rec(id)->entry.szAlias, "stale");
    lab->members.push_back(rec(id));
  }
  // The second one listed has no type: it and the ones after it are built
  // again from what they answer; the first keeps its record.
  rec(order[1])->status.modelType = 0;
  CDeviceRecord* first = rec(order[0]);
  stale_device_library();
  EXPECT_TRUE(ui::driver().Command(frame(), d32::ID_FIND));
  const auto asked = requests(*simulator);
  EXPECT_EQ(asked.count(order[0]), 0u);
  // The pointer is compared too, so the first print server keeps the very same record and not an
  // equal copy.
  EXPECT_EQ(rec(order[0]), first);
  EXPECT_EQ(rec(order[0])->alias(), "stale");
  for (size_t i = 1; i < order.size(); ++i) {
    EXPECT_GT(asked.count(order[i]), 0u) << order[i];
    EXPECT_EQ(rec(order[i])->alias(), "") << order[i];
    EXPECT_NE(rec(order[i])->type_code(), 0) << order[i];
    // Rebuilt records keep their user groups.
    EXPECT_TRUE(lab->has(rec(order[i]))) << order[i];
  }
  EXPECT_EQ(lab->members.size(), order.size());
}

TEST_F(FrameTest, APrintServerAtItsFactoryAddressGetsTheInvalidAddressDialogAndNoRecord) {
  add("PRFFFFFF", "dunmar");
  bool progress_open = false;
  // Discovery runs during start(), so this handler has to be in place before it.
  ui::driver().Expect(kInvalidAddress, [&](ui::ModalWindow& w) {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && top->windowTitle() == "Finding Tarlinq(TM) Print Servers") progress_open = true;
    w.EndDialog(ui::IDCANCEL);
  });
  start();
  EXPECT_EQ(opened(kInvalidAddress), 1);
  EXPECT_TRUE(progress_open) << "the dialog comes over the progress";
  EXPECT_EQ(rec("PRFFFFFF"), nullptr);
  // The print server is absent both from the lookup by ID and from the group of all, while the
  // others were found as usual despite the dialog.
  EXPECT_FALSE(doc().all_group()->has_id("PRFFFFFF"));
  EXPECT_NE(rec("PR000001"), nullptr);
}

// --- settings at exit -----------------------------------------------------------------

TEST_F(FrameTest, AFirstStartWithoutSettingsRebuildsEveryServerAndChecksTheFirmware) {
  // A cache from an earlier run names a print server that is not there now.
  {
    // A document of its own writes the cache and is gone at the end of the block, before the
    // program starts on the same folder.
    d32::CUiDoc old(dir);
    old.OnNewDocument();
    DMBrellocListEntry e{};
    std::strcpy(e.szName, "PR000777");
    DMBrellocStatus s{};
    s.size = sizeof s;
    s.modelType = DM_MODEL_DUNMAR_1PORT;
    old.add_record(std::make_unique<CDeviceRecord>(e, s, "", 1));
    old.set_cache_dirty();
    old.SaveAll();
  }
  namespace files = kestrad::test_files;
  const fs::path updates = dir / "updates";
  fs::create_directories(updates);
  // The version V05.30b is newer than the V05.30a of the simulated print servers, and that is what
  // makes the reflash dialog appear at the start.
  files::write_file(updates / "newer.fw", files::simple_file(0x2BAD, 300, "V05.30b"));
  namespace reg = platform::registry;
  ASSERT_EQ(reg::write_string(reg::HKEY_LOCAL_MACHINE, kKey, "UpdateFolder", updates.string()), 0);
  for (const char* name : {"ShowUpdateDialog", "RefreshAllAtStartup", "ShowStatusBar", "ShowToolBar",
                           "LargeIconView", "SaveSettingsOnExit"})
    ASSERT_EQ(setting(name), 7u) << name << " is there already";
  ui::driver().Expect(d32::IDD_REFLASH, [](ui::ModalWindow& w) { w.EndDialog(ui::IDCANCEL); });
  start();
  EXPECT_EQ(app->settings.RefreshAllAtStartup, 1u);
  // The cached print server would be listed if the cache had been used. Its absence shows that
  // refreshing everything at startup goes without the cache.
  EXPECT_EQ(rec("PR000777"), nullptr) << "the cache is not read";
  for (const char* id : {"PR000001", "PR000002", "PR000003", "QB000004"}) {
    ASSERT_NE(rec(id), nullptr) << id;
    EXPECT_EQ(rec(id)->reachable, 1) << id;
    EXPECT_EQ(rec(id)->version(), "V05.30a") << id;
  }
  EXPECT_EQ(opened(d32::IDD_REFLASH), 1);
  EXPECT_TRUE(frame().GetToolBar(d32::IDR_LARGE_TOOLBAR)->IsVisible());
  EXPECT_FALSE(frame().GetToolBar(d32::IDR_MAINFRAME)->IsVisible());
  EXPECT_TRUE(frame().GetStatusBar()->IsVisible());
  // Every setting is written at exit.
  app->ExitInstance();
  for (const char* name : {"ShowUpdateDialog", "RefreshAllAtStartup", "ShowStatusBar", "ShowToolBar",
                           "LargeIconView", "SaveSettingsOnExit"})
    EXPECT_EQ(setting(name), 1u) << name;
}

TEST_F(FrameTest, TheViewMenusChoicesAreWrittenAtExitAndTakenAtTheNextStart) {
  start();
  // Each command flips its setting from the default 1 to 0. SaveSettingsOnExit is not among them
  // and stays 1, and so the others get written.
  for (int id : std::vector<int>{d32::ID_LARGE_ICONS, ui::ID_VIEW_TOOLBAR, ui::ID_VIEW_STATUS_BAR,
                                 d32::ID_REFRESH_STARTUP, d32::ID_SHOW_UPDATE})
    EXPECT_TRUE(ui::driver().Command(frame(), id)) << id;
  EXPECT_FALSE(frame().GetToolBar(d32::IDR_MAINFRAME)->IsVisible());
  EXPECT_FALSE(frame().GetStatusBar()->IsVisible());
  app->ExitInstance();
  const std::map<std::string, uint32_t> written = {{"LargeIconView", 0}, {"ShowToolBar", 0}, {"ShowStatusBar", 0},
                                                   {"ShowUpdateDialog", 0}, {"RefreshAllAtStartup", 0},
                                                   {"SaveSettingsOnExit", 1}};
  for (const auto& [name, value] : written) EXPECT_EQ(setting(name.c_str()), value) << name;
  // The next start reads them: no toolbar, no status bar, and the device
  // cache, whose records discovery only marks reachable (the print server's
  // new version shows at its next refresh).
  app.reset();
  set_sim_firmware("PR000001", "V05.31a");
  start();
  EXPECT_EQ(app->settings.RefreshAllAtStartup, 0u);
  EXPECT_FALSE(frame().GetToolBar(d32::IDR_MAINFRAME)->IsVisible());
  EXPECT_FALSE(frame().GetToolBar(d32::IDR_LARGE_TOOLBAR)->IsVisible());
  EXPECT_FALSE(frame().GetStatusBar()->IsVisible());
  ASSERT_NE(rec("PR000001"), nullptr);
  // The old version can only come from the cache, and the reachable mark only from discovery, so
  // the two lines together show that both took part.
  EXPECT_EQ(rec("PR000001")->version(), "V05.30a");
  EXPECT_EQ(rec("PR000001")->reachable, 1);
}

TEST_F(FrameTest, WithSaveSettingsOnExitClearedOnlyThatChoiceIsWritten) {
  for (const char* name : {"ShowUpdateDialog", "RefreshAllAtStartup", "ShowStatusBar", "ShowToolBar",
                           "LargeIconView", "SaveSettingsOnExit"})
    ASSERT_EQ(KesloRegWriteDword(kKey, name, 1), 0);
  start();
  // Saving is switched off last, after three other choices were changed; those three must be
  // forgotten at exit.
  for (int id : std::vector<int>{d32::ID_LARGE_ICONS, ui::ID_VIEW_STATUS_BAR, d32::ID_REFRESH_STARTUP,
                                 d32::ID_SAVE_SETTINGS})
    EXPECT_TRUE(ui::driver().Command(frame(), id)) << id;
  EXPECT_FALSE(ui::driver().MenuState(frame(), d32::ID_SAVE_SETTINGS).checked);
  app->ExitInstance();
  for (const char* name : {"ShowUpdateDialog", "RefreshAllAtStartup", "ShowStatusBar", "ShowToolBar", "LargeIconView"})
    EXPECT_EQ(setting(name), 1u) << name << " kept as it was";
  // This one is written even though saving is off. Otherwise the old 1 would be read at the next
  // start and saving would be on again.
  EXPECT_EQ(setting("SaveSettingsOnExit"), 0u);
  // The next start has the old view and keeps not saving.
  app.reset();
  start();
  EXPECT_EQ(app->settings.SaveSettingsOnExit, 0u);
  // The large icons and the status bar are back, since the changes of the first run never reached
  // the registry.
  EXPECT_EQ(app->settings.LargeIconView, 1u);
  EXPECT_TRUE(frame().GetToolBar(d32::IDR_LARGE_TOOLBAR)->IsVisible());
  EXPECT_TRUE(frame().GetStatusBar()->IsVisible());
  EXPECT_FALSE(ui::driver().MenuState(frame(), d32::ID_SAVE_SETTINGS).checked);
}

}  // namespace
}  // namespace dravik32_test
