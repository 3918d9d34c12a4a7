// The snap-in's page as the administrator shows it: built from the resource
// library's template, driven through NDPSSnapinProc, offscreen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QUrl>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "admin_host.h"
#include "app.h"
#include "panel.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "platform/ui_frame.h"
#include "resources.h"
#include "tobrin_fixture.h"

namespace ui = platform::ui;
namespace reg = platform::registry;
using tobrin_test::kPrinter;
using tobrin_test::kSession;

// Records the addresses the page opens in the browser.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  // Qt calls the slot by the name given here, so "open" must match the slot below, and the class
  // needs its meta-object, which the moc include at the end of the file brings in.
  UrlRecorder() {
    QDesktopServices::setUrlHandler("http", this, "open");
    QDesktopServices::setUrlHandler("https", this, "open");
  }
  // URL handlers are registered per scheme for the whole process, so they are taken back here to
  // leave later tests unaffected.
  ~UrlRecorder() override {
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
  }
  std::vector<std::string> opened;
 public slots:
  void open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

namespace {

// The text carries both marks the page needs, model 12 and port LPT1. The mixed case and the words
// after the port do not disturb the recognition.
constexpr const char* kText = "Vextral Brelloc12 Port:LPT1 on PS-DESK";

// The page keeps its state in the process-wide tobrin::state(), so the fixture resets what one
// test could leave for the next. Members are destroyed in reverse order: the host goes first,
// while the folder, the driver and the fake clock still exist.
struct PageTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(ui::ensure_application());
    // The memory hives must be switched on before the deletions below, which would otherwise be
    // aimed at the machine's own registry.
    reg::use_memory_hives(true);
    // These two keys hold the stored polling time and the manager's folder. Tests write both, and
    // either would change what a later page shows.
    reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, tobrin::kSnapinKey);
    reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral\\Brelloc Manager");
    folder.use();
    tobrin::app().InitInstance();
    // The host is handed the procedure linked into this program, so the tests can read
    // tobrin::state() directly, unlike the host test, which loads the plugin.
    host.Attach(&NDPSSnapinProc);
  }
  // This runs after tests that have already closed their page too, so ClosePage has to accept a
  // page that is not open.
  void TearDown() override { host.ClosePage(); }
  // Opens the page for a printer text; the panel it made.
  tobrin::CPrinterStatusPanel* open(const char* text = kText) {
    // Both steps must answer 1, otherwise the caller gets null. The panel belongs to
    // tobrin::state() and is gone after ClosePage, so a pointer from an earlier open must not be
    // used again.
    if (host.Prepare(text, kPrinter, &kSession) != 1) return nullptr;
    if (host.OpenPage() != 1) return nullptr;
    QApplication::processEvents();
    return tobrin::state().panel.get();
  }
  // An open page does not follow the change by itself: it shows at the next refresh or the next
  // opening. A failed assertion here leaves only this helper, and the test goes on.
  void change(const std::string& json) { ASSERT_TRUE(ndpsworld::update_printer(kPrinter, json)); }
  // A menu or dialog behind the button runs inside click(), so its handler has to be given to the
  // driver before this is called.
  void click(int id) {
    auto* b = qobject_cast<QAbstractButton*>(host.control(id));
    ASSERT_NE(b, nullptr) << id;
    b->click();
    QApplication::processEvents();
  }
  std::string button_text(int id) {
    auto* b = qobject_cast<QAbstractButton*>(host.control(id));
    // A missing control gives an empty text, so the caller's comparison fails instead of the test
    // crashing.
    return b ? b->text().toStdString() : "";
  }
  // The ids come in the order the boxes were shown, so comparing the whole list also checks that
  // no further box appeared.
  std::vector<int> message_ids() {
    std::vector<int> ids;
    for (const auto& m : ui::messages().log()) ids.push_back(m.string_id);
    return ids;
  }
  // The event is sent to the page and not to the area's control, with the area's centre mapped
  // into page coordinates. sendEvent returns after the handling is done, so a dialog opened by it
  // has already been answered by then.
  void double_click(int area_id) {
    QWidget* c = host.control(area_id);
    const QPoint at = c->mapTo(host.page(), c->rect().center());
    QMouseEvent e(QEvent::MouseButtonDblClick, at, host.page()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(host.page(), &e);
  }
  // One pixel is enough to tell the test pictures apart, because each is expected to have its own
  // colour in the middle.
  QColor centre(const QImage& img) { return img.pixelColor(img.width() / 2, img.height() / 2); }

  platform::ScopedFakeClock clock;
  ui::ScopedUiTest uitest;
  tobrin_test::SnapinFolder folder;
  tobrin_host::AdminHost host;
};

}  // namespace

TEST(TobrinRecognition, ModelAndPortMarks) {
  // The rows depend on their order: the second expects port 2, which the first one set. The fourth
  // has two port marks, and LPT1 wins over COM. In the last the model is unknown, yet the port is
  // still taken over as 1.
  struct Case {
    const char* text;
    int answer, model, port;
  } cases[] = {
      {"vextral brelloc12 port:lpt2", 1, 12, 2},
      {"VEXTRAL BRELLOC14", 1, 14, 2},  // no port mark: the previous port stays
      {"VEXTRAL BRELLOC11 PORT:COM2", 1, 11, 3},
      {"VEXTRAL BRELLOC13 PORT:LPT1 PORT:COM", 1, 13, 1},
      {"OTHER MAKER LASER PORT:LPT1", 0, 0, 1},
  };
  for (const auto& c : cases) {
    // The message parameter carries the text as an integer of pointer size, so the string has to
    // live through the call.
    EXPECT_EQ(NDPSSnapinProc(nullptr, kTobrinPrinterText, 0, reinterpret_cast<uintptr_t>(c.text)), c.answer) << c.text;
    EXPECT_EQ(tobrin::state().model, c.model) << c.text;
    EXPECT_EQ(tobrin::state().port, c.port) << c.text;
  }
  // No length is passed with the buffer, so the caller must provide the room. The name needs 13
  // bytes with its terminator.
  char name[32] = {};
  EXPECT_EQ(NDPSSnapinProc(nullptr, kTobrinTemplateName, 0, reinterpret_cast<uintptr_t>(name)), 1);
  EXPECT_STREQ(name, "SNAPINDIALOG");
  // A message number the procedure does not know is answered with 0.
  EXPECT_EQ(NDPSSnapinProc(nullptr, 9999, 0, 0), 0);
}

TEST(TobrinRecognition, StartsAtPortZero) {
  // The first printer text since the snap-in was loaded: in a process
  // started afresh.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style runs the test program again for the child, so no earlier test has set the
  // port there. The text has no port mark, and the port seen is therefore the starting value. The
  // child reports through its exit code, and _Exit leaves without running destructors.
  EXPECT_EXIT(
      {
        const int answer =
            NDPSSnapinProc(nullptr, kTobrinPrinterText, 0, reinterpret_cast<uintptr_t>("VEXTRAL BRELLOC12"));
        std::_Exit(answer == 1 && tobrin::state().port == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The rows fix how forgiving the parser is. A word alone gives no entry, a number alone gives an
// entry without text, and a missing closing quote ends the text at the end of the value. A first
// field that is no number counts as 0, and 99999999999 is held at 2147483647. Text is kept up to
// 51 characters, so the long row ends with the blank after "is".
TEST(TobrinPictureTables, StateValues) {
  struct Case {
    const char* value;
    bool entry;
    int number;
    const char* text;
  } cases[] = {
      {R"(3,"The printer is off line.",0)", true, 3, "The printer is off line."},
      {R"(2,"",0)", true, 2, ""},
      {"Default", false, 0, ""},
      {"12", true, 12, ""},
      {R"(5,"unterminated)", true, 5, "unterminated"},
      {R"(x,"text",1)", true, 0, "text"},
      {R"(99999999999,"big",0)", true, 2147483647, "big"},
      {R"(4,"a text of more than fifty-one characters, which is cut at its room",0)", true, 4,
       "a text of more than fifty-one characters, which is "},
  };
  for (const auto& c : cases) {
    const auto e = tobrin::parse_state_value("K", c.value);
    ASSERT_EQ(e.has_value(), c.entry) << c.value;
    // A row that expects no entry ends here, before the empty optional would be read.
    if (!e) continue;
    EXPECT_EQ(e->number, c.number) << c.value;
    EXPECT_EQ(e->text, c.text) << c.value;
  }
}

TEST_F(PageTest, OpensWithTheModelPortStateAndMessage) {
  auto* panel = open();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->tables().model_found);
  EXPECT_EQ(centre(panel->model_picture()), QColor(Qt::cyan));  // the port's picture file
  // One table entry gives both the picture number and the description, so picture 3, the red image
  // and the text checked below belong together.
  EXPECT_EQ(panel->shown_picture(), 3);
  EXPECT_EQ(centre(panel->state_picture()), QColor(Qt::red));
  EXPECT_EQ(panel->message(), "READY");
  EXPECT_EQ(panel->description(), "The printer is off line.");
  // Details is enabled because the entry has a text to show; an entry with an empty text leaves
  // the button disabled.
  EXPECT_TRUE(host.control(tobrin::kButtonDetails)->isEnabled());
  // The captions name what the next click will do, so "&Pause" means that the printer is running.
  EXPECT_EQ(button_text(2004), "&Pause");
  EXPECT_EQ(button_text(2005), "Disable Spooling");
  EXPECT_TRUE(panel->extra_actions());
  EXPECT_EQ(ui::describe(ui::check_layout(host.window())), "");
  EXPECT_TRUE(ui::save_screenshot(host.window(), "tobrin_page"));
  EXPECT_TRUE(message_ids().empty());
}

TEST_F(PageTest, WithoutTheModelsKeyTheDefaultsShow) {
  // The file lists only B11. A table for it exists, but the printer is a model 12, so nothing is
  // found and the port table stays empty.
  folder.write("Tobrin.INI", "[Model]\nModel2=B11\n[B11-Port-Status]\nOffline=3,\"x\",0\n");
  auto* panel = open();
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->tables().model_found);
  EXPECT_TRUE(panel->tables().port_status.empty());
  EXPECT_EQ(panel->model_picture(), tobrin::load_bitmap(2145));  // BRELLOC 12 on LPT1
  EXPECT_EQ(panel->state_picture(), tobrin::load_bitmap(2308));  // a state code is known
  // The page is closed and opened again so that the status is read anew. The old panel goes with
  // it, which is why the pointer is assigned again.
  host.ClosePage();
  // With no status at all there is no state code to choose a built-in picture, so the page falls
  // back to the first picture file, which is green.
  change(R"({"status": {}})");
  panel = open();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(centre(panel->state_picture()), QColor(Qt::green));  // "0001.bmp"
}

TEST_F(PageTest, FrontPanelKeyWinsOverTheStateCode) {
  // Only the front panel's text is changed here. The state code that gave picture 3 in the opening
  // test is not part of the update, so picture 7 shows that the text is looked at first.
  change(R"({"objects": {"N.0.34": [{"N.0.34.1.0.5.2": "Toner low - replace", "N.0.34.1.0.5.1": 0}]}})");
  auto* panel = open();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->shown_picture(), 7);
  EXPECT_EQ(centre(panel->state_picture()), QColor(Qt::blue));
  EXPECT_EQ(panel->description(), "The toner is running low.");
}

TEST_F(PageTest, PictureOneFirstAfterLoadingKeepsDetailsDisabled) {
  // The first state-picture choice since the snap-in was loaded is the
  // process's own: the pages run in a process of their own, started afresh,
  // whatever pages this one showed before.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child's own test failures would not reach the parent, so each check sets a bit and the
  // exit code carries them back. An exit code of 12, for example, is 4 + 8: on the second page
  // Details was disabled and the description was wrong. The printer's state is the same for both
  // pages, so the difference comes from the order alone.
  EXPECT_EXIT(
      {
        change(R"({"status": {"N.0.3.2.1": [{"kind": 36, "oid": "N.0.23.2.301"}]}})");
        int failed = 0;
        auto* panel = open();
        if (!panel || panel->shown_picture() != 1) failed |= 1;
        if (host.control(tobrin::kButtonDetails)->isEnabled() || !panel->description().empty()) failed |= 2;
        host.ClosePage();
        panel = open();  // a later page in the same process
        if (!panel || !host.control(tobrin::kButtonDetails)->isEnabled()) failed |= 4;
        if (panel && panel->description() != "The printer is paused.") failed |= 8;
        host.ClosePage();
        std::_Exit(failed);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(PageTest, RefreshRedrawsOnlyWhatChanged) {
  auto* panel = open();
  ASSERT_NE(panel, nullptr);
  // Opening has already loaded and drawn pictures, so the counts are compared with these starting
  // values and not with zero.
  const int loads = panel->picture_loads(), redraws = panel->redraws();
  NDPSSnapinProc(host.page(), kTobrinRefresh, 0, 0);
  NDPSSnapinProc(host.page(), kTobrinRefresh, 0, 0);
  EXPECT_EQ(panel->picture_loads(), loads);
  EXPECT_EQ(panel->redraws(), redraws);
  // This state leads to picture 2, which costs exactly one load and one redraw.
  change(R"({"status": {"N.0.3.2.1": [{"kind": 36, "oid": "N.0.23.2.808"}]}})");
  NDPSSnapinProc(host.page(), kTobrinRefresh, 0, 0);
  EXPECT_EQ(panel->shown_picture(), 2);
  EXPECT_EQ(panel->picture_loads(), loads + 1);
  EXPECT_EQ(panel->redraws(), redraws + 1);
  EXPECT_FALSE(host.control(tobrin::kButtonDetails)->isEnabled());  // the entry has no text
  // A new front panel text has to be drawn as well, so the count rises again and stands two above
  // the start.
  change(R"({"objects": {"N.0.34": [{"N.0.34.1.0.5.2": "PAPER OUT", "N.0.34.1.0.5.1": 0}]}})");
  NDPSSnapinProc(host.page(), kTobrinRefresh, 0, 0);
  EXPECT_EQ(panel->message(), "PAPER OUT");
  EXPECT_EQ(panel->redraws(), redraws + 2);
}

TEST_F(PageTest, PauseResumeAndSpooling) {
  ASSERT_NE(open(), nullptr);
  click(2004);
  EXPECT_EQ(button_text(2004), "&Resume");
  click(2004);
  EXPECT_EQ(button_text(2004), "&Pause");
  click(2005);
  EXPECT_EQ(button_text(2005), "Enable Spooling");
  click(2005);
  EXPECT_EQ(button_text(2005), "Disable Spooling");
  const std::string n = "2.16.840.1.113719.1.4.";
  // The operations are logged in click order: pause ends in 1.4.2, resume in 1.4.3, spooling off
  // in 1.4.0 and spooling on in 1.4.1.
  EXPECT_EQ(ndpsworld::operations(kPrinter),
            (std::vector<std::string>{n + "1.4.2", n + "1.4.3", n + "1.4.0", n + "1.4.1"}));
  // A paused printer with spooling off shows so when the page opens.
  host.ClosePage();
  // The four clicks had brought both captions back to where they began, so the changed captions
  // below can come only from the status read at opening.
  change(R"({"status": {"N.0.3.2.52": {"kind": 36, "oid": "N.1.0.4"}, "N.0.3.0.244": 0}})");
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(button_text(2004), "&Resume");
  EXPECT_EQ(button_text(2005), "Enable Spooling");
}

TEST_F(PageTest, WebPagesOpenOnlyHttpAddressesInTheBrowser) {
  UrlRecorder urls;
  ASSERT_NE(open(), nullptr);
  // The commands go straight to the panel, so no menu has to be opened and answered for each
  // address.
  tobrin::state().panel->OnCommand(910);
  tobrin::state().panel->OnCommand(1034);
  tobrin::state().panel->OnCommand(911);
  // A double click on the model picture opens the same address as command 910, hence the repeated
  // first address at the end of the list.
  double_click(tobrin::kModelPicture);
  EXPECT_EQ(urls.opened, (std::vector<std::string>{"http://127.0.0.1", "http://127.0.0.1/status.htm",
                                                   tobrin::firmware_update_address(), "http://127.0.0.1"}));
  EXPECT_TRUE(message_ids().empty());
  // The attribute is a piece of JSON with its own quotes, so "\"\"" would be an empty value, while
  // a null pointer leaves the attribute out altogether. The two are told apart: message 2017 for
  // the empty value, 162 for the missing one.
  struct Case {
    const char* attribute;
    int message;
  } cases[] = {
      {R"("")", 2017},                         // the attribute is empty: no address known
      {R"("x\" & xterm")", 162},               // not an address: nothing is opened or run
      {R"("user:pw@10.0.0.1")", 162},
      {nullptr, 162},                          // no attribute: the start fails
  };
  // Each row needs a fresh page, since the change is made while the page is closed and taken up
  // when it opens.
  for (const auto& c : cases) {
    host.ClosePage();
    change(std::string(R"({"attributes": {"N.0.3.3.111.1.0": "X")") +
           (c.attribute ? std::string(R"(, "N.0.3.3.111.0.0": )") + c.attribute : "") + "}}");
    ASSERT_NE(open(), nullptr);
    // The log is cleared after opening, so only boxes caused by the command are compared.
    ui::messages().clear();
    urls.opened.clear();
    tobrin::state().panel->OnCommand(910);
    EXPECT_TRUE(urls.opened.empty()) << c.attribute;
    EXPECT_EQ(message_ids(), std::vector<int>{c.message}) << (c.attribute ? c.attribute : "none");
  }
}

TEST_F(PageTest, StartsTheManagerWithoutAShell) {
  // The blank in the folder name is deliberate: a command line split at blanks would not give the
  // program path checked below.
  const auto dir = folder.dir() / "manager dir";
  std::filesystem::create_directories(dir);
  folder.write("manager dir/dravik32", "");
  // The folder has to be in the registry, and the program file in the folder, before the page
  // opens, because manager_found() is asked right after.
  ASSERT_EQ(reg::write_string(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral\\Brelloc Manager", "InstallDir",
                              dir.string()), 0);
  platform::process::Recorder starts(false);
  ASSERT_NE(open(), nullptr);
  EXPECT_TRUE(tobrin::state().panel->manager_found());
  std::vector<int> items;
  // The handler is registered before the click because the menu runs inside it. Choosing 912 there
  // has started the manager by the time click returns.
  uitest.driver().Expect(2118, [&](ui::ModalWindow& w) {
    items = w.as<ui::PopupMenu>().item_ids();
    w.as<ui::PopupMenu>().Choose(912);
  });
  click(1018);
  EXPECT_EQ(items, (std::vector<int>{910, 1034, 911, 912}));
  ASSERT_EQ(starts.requests().size(), 1u);
  // The whole path is the program and the argument list is empty, so nothing depends on quoting.
  EXPECT_EQ(starts.requests()[0].program, dir / "dravik32");
  EXPECT_TRUE(starts.requests()[0].args.empty());
  EXPECT_TRUE(message_ids().empty());
}

TEST_F(PageTest, WithoutTheManagerItsItemIsMissing) {
  ASSERT_NE(open(), nullptr);
  EXPECT_FALSE(tobrin::state().panel->manager_found());
  std::vector<int> items;
  // Without the manager another menu is used, 2126 instead of 2118, which has no item 912.
  uitest.driver().Expect(2126, [&](ui::ModalWindow& w) {
    items = w.as<ui::PopupMenu>().item_ids();
    // Ending with 0 closes the menu without a choice, so no command follows.
    w.EndDialog(0);
  });
  click(1018);
  EXPECT_EQ(items, (std::vector<int>{910, 1034, 911}));
  // The command can still arrive without its menu item, and it must then answer with message 2018
  // instead of starting anything.
  tobrin::state().panel->OnCommand(912);
  EXPECT_EQ(message_ids(), std::vector<int>{2018});
}

TEST_F(PageTest, HostActionsAndFurtherActions) {
  ASSERT_NE(open(), nullptr);
  // The list of actions is shared by all hosts, so what is already in it must be removed before
  // counting.
  tobrin_host::AdminHost::actions().clear();
  // Each button is passed on to the host as an action, in this order: 1002 as 203, 1050 as 200,
  // 1001 as 202 and 1007 as 201.
  for (int id : {1002, 1050, 1001, 1007}) click(id);
  EXPECT_EQ(tobrin_host::AdminHost::actions(), (std::vector<int>{203, 200, 202, 201}));
  std::vector<int> items;
  // Here 200 is the number of the menu the driver waits for, not the host action of the same
  // number above.
  uitest.driver().Expect(200, [&](ui::ModalWindow& w) {
    items = w.as<ui::PopupMenu>().item_ids();
    w.EndDialog(0);
  });
  click(1035);
  EXPECT_EQ(items, (std::vector<int>{2004, 2005, 1007}));
  host.ClosePage();
  // With flags set to 1 the action behind 1007 is refused: the button gives message 2016 and no
  // host action, and menu 201 comes up, which lacks the item.
  change(R"({"info": {"name": "PA-DESK", "flags": 1}})");
  ASSERT_NE(open(), nullptr);
  tobrin_host::AdminHost::actions().clear();
  click(1007);
  EXPECT_TRUE(tobrin_host::AdminHost::actions().empty());
  EXPECT_EQ(message_ids(), std::vector<int>{2016});
  uitest.driver().Expect(201, [&](ui::ModalWindow& w) {
    items = w.as<ui::PopupMenu>().item_ids();
    w.EndDialog(0);
  });
  click(1035);
  EXPECT_EQ(items, (std::vector<int>{2004, 2005}));
}

TEST_F(PageTest, InformationTreeFromTheObjectLists) {
  ASSERT_NE(open(), nullptr);
  std::vector<std::string> lines;
  uitest.driver().Expect(tobrin::kTreeDialog, [&](ui::ModalWindow& w) {
    auto* tree = w.window()->findChild<QTreeWidget*>("ctl_2146");
    ASSERT_NE(tree, nullptr);
    // The iterator visits a parent before its children, so the lines come in the order the tree
    // shows them.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
      // The depth is turned into leading blanks: none for the root, two for its children and four
      // below that, as in "    Port 1: LPT1".
      lines.push_back(std::string((*it)->parent() ? ((*it)->parent()->parent() ? "    " : "  ") : "") +
                      (*it)->text(0).toStdString());
      EXPECT_TRUE((*it)->childCount() == 0 || (*it)->isExpanded());
    }
    EXPECT_EQ(ui::describe(ui::check_layout(w.window())), "");
    w.SaveScreenshot("tobrin_information_tree");
    // The dialog is modal, so it has to be ended here before the double click below can return.
    w.EndDialog(ui::IDOK);
  });
  double_click(tobrin::kStatePicture);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Print server", "  Ports", "    Port 1: LPT1", "    Port 2: LPT2", "  Services",
                       "    Service 1: LPD", "    Service 2: NetWare", "  Queues", "    Queue 1: PASSTHRU",
                       "  Name: Front desk", "  Firmware: 5.21", "  Memory: 2048 KB", "  Location: Second floor",
                       "  Front panel: READY", "  Port mode: Parallel (standard)", "  Print server state: Printing",
                       "  Jobs printed: 1234"}));
}

TEST_F(PageTest, InformationTreeWithoutDetailsAndUnknownNumbers) {
  // A value of 0 for the attribute ending in 6.0 means that there are no details, and the tree has
  // just its root and one line saying so.
  change(R"({"attributes": {"N.0.3.3.111.1.0": "X", "N.0.3.3.111.6.0": 0}})");
  ASSERT_NE(open(), nullptr);
  std::vector<std::string> lines;
  auto collect = [&](ui::ModalWindow& w) {
    // The same collector serves both dialogs, so the lines of the first must not remain in the
    // list.
    lines.clear();
    auto* tree = w.window()->findChild<QTreeWidget*>("ctl_2146");
    for (QTreeWidgetItemIterator it(tree); *it; ++it) lines.push_back((*it)->text(0).toStdString());
    w.EndDialog(ui::IDOK);
  };
  uitest.driver().Expect(tobrin::kTreeDialog, collect);
  double_click(tobrin::kStatePicture);
  EXPECT_EQ(lines, (std::vector<std::string>{"Print server", "No further information is available for this printer."}));
  host.ClosePage();
  // Details are switched on again, but with numbers that have no name. Their lines stay in the
  // tree and say "Unknown".
  change(R"({"attributes": {"N.0.3.3.111.6.0": 1, "N.0.3.3.111.3.0": 7, "N.0.3.3.111.4.0": 0}})");
  ASSERT_NE(open(), nullptr);
  uitest.driver().Expect(tobrin::kTreeDialog, collect);
  double_click(tobrin::kStatePicture);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Port mode: Unknown"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Print server state: Unknown"), lines.end());
}

TEST_F(PageTest, SerialPortPrinterHasNoTree) {
  // The port mark is COM, so the double click that opens the tree for a parallel port gives
  // message 2020 instead.
  ASSERT_NE(open("VEXTRAL BRELLOC12 PORT:COM1"), nullptr);
  double_click(tobrin::kStatePicture);
  EXPECT_EQ(message_ids(), std::vector<int>{2020});
  // The message alone would not show that the dialog stayed away, so the driver's list is checked
  // too.
  EXPECT_TRUE(uitest.driver().opened().empty());
}

TEST_F(PageTest, DetailsDialogShowsTheDescription) {
  ASSERT_NE(open(), nullptr);
  std::string shown;
  uitest.driver().Expect(tobrin::kDetailsDialog, [&](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    shown = d.GetDlgItemText(tobrin::kDetailsText);
    EXPECT_EQ(ui::describe(ui::check_layout(w.window())), "");
    w.SaveScreenshot("tobrin_details");
    // Help shows message 2034 and leaves the dialog open, which is why OK can still be clicked
    // afterwards.
    d.ClickDlgItem(ui::IDHELP);
    d.ClickDlgItem(ui::IDOK);
  });
  click(tobrin::kButtonDetails);
  EXPECT_EQ(shown, "The printer is off line.");
  EXPECT_EQ(message_ids(), std::vector<int>{2034});
}

TEST_F(PageTest, PollingIntervalSettings) {
  // UserCustomizable decides between two sources. At 0 the file's interval counts and the
  // registry's 30 is ignored, giving 12 * 1000 = 12000 ms. At 1 the registry wins, giving 30000
  // ms. A missing setting counts as 1, and an interval of 0 from either source becomes 5 seconds.
  struct Case {
    const char* ini;
    int registry;  // -1: none
    uint32_t ms;
    bool button;
  } cases[] = {
      {"[Admin]\nUserCustomizable=0\n[Polling]\nInterval=0\n", -1, 5000, false},
      {"[Admin]\nUserCustomizable=0\n[Polling]\nInterval=12\n", 30, 12000, false},
      {"[Admin]\nUserCustomizable=1\n[Polling]\nInterval=12\n", 30, 30000, true},
      {"[Polling]\nInterval=12\n", -1, 12000, true},
      {"", 0, 5000, true},
  };
  for (const auto& c : cases) {
    folder.write("Vextral.ini", c.ini);
    // The key is removed for each row, otherwise the fourth row would still find the 30 written
    // for the third.
    reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, tobrin::kSnapinKey);
    if (c.registry >= 0)
      reg::write_dword(reg::HKEY_LOCAL_MACHINE, tobrin::kSnapinKey, "Polling Time", static_cast<uint32_t>(c.registry));
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(tobrin::state().interval_ms.load(), c.ms) << c.ini;
    // The button to change the interval is offered only where the user's own value would be used.
    EXPECT_EQ(host.control(tobrin::kButtonInterval)->isEnabled(), c.button) << c.ini;
    host.ClosePage();
  }
}

TEST_F(PageTest, IntervalDialogRefusesOutsideOneToThousand) {
  ASSERT_NE(open(), nullptr);
  // Each refusal shows one validation message and keeps the dialog open.
  std::vector<size_t> messages_after;
  // Types the texts one after another into a single dialog, pressing OK after each, and notes the
  // number of messages so far. The last text has to be acceptable, since only that closes the
  // dialog.
  auto type_and_ok = [&](std::vector<const char*> typed, bool shot) {
    uitest.driver().Expect(tobrin::kIntervalDialog, [&, typed, shot](ui::ModalWindow& w) {
      auto& d = w.as<ui::Dialog>();
      if (shot) {
        // The dialog starts with the interval in use, shown in seconds: 5000 ms appears as 5.
        EXPECT_EQ(d.GetDlgItemText(tobrin::kIntervalText), "5");
        w.SaveScreenshot("tobrin_polling_interval");
        EXPECT_EQ(ui::describe(ui::check_layout(w.window())), "");
      }
      for (const char* t : typed) {
        d.SetDlgItemText(tobrin::kIntervalText, t);
        d.ClickDlgItem(ui::IDOK);
        messages_after.push_back(ui::messages().log().size());
      }
    });
    click(tobrin::kButtonInterval);
  };
  type_and_ok({"0", "1001", "1"}, true);
  // 0 and 1001 each add a message; 1 adds none, so the count stays at 2.
  EXPECT_EQ(messages_after, (std::vector<size_t>{1, 2, 2}));
  EXPECT_EQ(tobrin::state().interval_ms.load(), 1000u);
  uint32_t stored = 0;
  // The registry keeps seconds while the state keeps milliseconds, so the same setting reads 1
  // here and 1000 there.
  ASSERT_EQ(reg::read_dword(reg::HKEY_LOCAL_MACHINE, tobrin::kSnapinKey, "Polling Time", &stored), 0);
  EXPECT_EQ(stored, 1u);
  // 1000 is the upper limit and is still accepted.
  type_and_ok({"1000"}, false);
  EXPECT_EQ(tobrin::state().interval_ms.load(), 1000000u);
  ASSERT_EQ(reg::read_dword(reg::HKEY_LOCAL_MACHINE, tobrin::kSnapinKey, "Polling Time", &stored), 0);
  EXPECT_EQ(stored, 1000u);
  // Cancel changes nothing.
  uitest.driver().Expect(tobrin::kIntervalDialog, [&](ui::ModalWindow& w) {
    // 77 would be a valid value, so only the cancelling can be the reason that the interval stays
    // as it was.
    w.as<ui::Dialog>().SetDlgItemText(tobrin::kIntervalText, "77");
    w.as<ui::Dialog>().ClickDlgItem(ui::IDCANCEL);
  });
  click(tobrin::kButtonInterval);
  EXPECT_EQ(tobrin::state().interval_ms.load(), 1000000u);
}

TEST_F(PageTest, PollingRefreshesEveryIntervalAndStopsOnClose) {
  // The time is taken before the page opens, because the polling thread measures from its own
  // start on the same fake clock.
  const uint64_t start = clock->now_ms();
  ASSERT_NE(open(), nullptr);
  tobrin::state().refreshes = 0;
  // Refreshes are posted to the page, so this thread has to process events for them to run. The
  // number of rounds is limited, at least four seconds of real time, so a thread that never posts
  // fails the test instead of hanging it.
  for (int i = 0; i < 20000 && tobrin::state().refreshes < 3; ++i) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(tobrin::state().refreshes, 3);
  // The thread notes a refresh's time once the refresh it posted has run,
  // which can be just after the page counted it.
  const uint32_t second = static_cast<uint32_t>(start + 1000 + 5000);
  // The second refresh is due at start + 6000 ms. A noted time beyond that means that the third
  // one, at start + 11000, has been recorded.
  for (int i = 0; i < 20000 && tobrin::state().polling->last_refresh() <= second; ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  // First at the first check after a second, then every five seconds. The
  // thread runs on while this one waits: on a busy machine a fourth refresh
  // may already be done, at its own place in the same rhythm.
  const uint32_t last = tobrin::state().polling->last_refresh();
  const uint32_t first = static_cast<uint32_t>(start + 1000);
  EXPECT_GE(last, first + 2 * 5000);
  // A refresh at start + 11000 or start + 16000 leaves no remainder, while one at start + 12000
  // would leave 1000 and fail.
  EXPECT_EQ((last - first) % 5000, 0u) << "last refresh at " << last - start << " ms";
  host.ClosePage();
  EXPECT_EQ(tobrin::state().panel, nullptr);
  EXPECT_EQ(tobrin::state().polling, nullptr);
  const int refreshes = tobrin::state().refreshes;
  // Events are processed many times over, so that a refresh still queued at closing would get its
  // chance to run and be counted.
  for (int i = 0; i < 50; ++i) QApplication::processEvents();
  EXPECT_EQ(tobrin::state().refreshes, refreshes);  // nothing reaches a closed page
}

TEST_F(PageTest, CloseRightAfterOpenWaitsForTheThread) {
  ASSERT_NE(open(), nullptr);
  tobrin::PollingThread* thread = tobrin::state().polling.get();
  ASSERT_NE(thread, nullptr);
  // stop() returns only when the thread has ended, which the two checks below rely on. They have
  // to come before ClosePage, which destroys the thread object. Closing then goes through the stop
  // again, so a second call must be harmless.
  thread->stop();  // as message 2 does first
  EXPECT_TRUE(thread->done());
  EXPECT_FALSE(thread->running());
  host.ClosePage();
}

TEST_F(PageTest, EventsReachThePageAndTheProfileIsReleasedOnClose) {
  // The profile's id is printed while the page opens, so the capture has to start before that.
  testing::internal::CaptureStdout();
  ASSERT_NE(open(), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(tobrin::state().event_result, 0);
  EXPECT_EQ(ndpsworld::live_profiles(), 1);
  // The profile's id on the standard output, as the event service gave it.
  std::string activated;
  for (const std::string& l : ndpsworld::call_log())
    if (l.rfind("DPSActivateProfile(1, ", 0) == 0) activated = l;
  // The prefix "DPSActivateProfile(1, " is 22 characters long, so the id starts at position 22 and
  // ends before the bracket. For "DPSActivateProfile(1, 5) = 0" the bracket is at 23, which leaves
  // one character, "5".
  const std::string id = activated.substr(22, activated.find(')') - 22);
  EXPECT_EQ(activated, "DPSActivateProfile(1, " + id + ") = 0");
  EXPECT_EQ(out, "Profile Added with Id: " + id + "\n");
  const auto log = ndpsworld::call_log();
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& l) {
                           // Only the beginning of the logged call is compared; whatever follows
                           // the arguments is left open.
                           return l.rfind("DPSAddEventProfile(1, 7, ADMIN, 2.16.840.1.113719.1.4.1.10.7)", 0) == 0;
                         }),
            log.end());
  // The counter is set to zero first, so that the single event fired below is the only one
  // counted.
  tobrin::state().event_notifications = 0;
  EXPECT_EQ(ndpsworld::fire_event(kPrinter), 1);
  QApplication::processEvents();
  EXPECT_EQ(tobrin::state().event_notifications, 1);
  host.ClosePage();
  EXPECT_EQ(ndpsworld::live_profiles(), 0);
  // The answer was 1 while the page was open and is 0 now, so the event no longer reaches a
  // receiver.
  EXPECT_EQ(ndpsworld::fire_event(kPrinter), 0);
}

TEST_F(PageTest, FailedEventRegistrationReleasesTheProfile) {
  // Each of these calls comes after the profile exists, so a failure must give the profile back.
  // The page still opens, keeps the error code in event_result and prints no id.
  for (const char* call : {"DPSAddEventList", "DPSSetEventCallback", "DPSActivateProfile"}) {
    ndpsworld::inject_fault(call, -77);
    testing::internal::CaptureStdout();
    ASSERT_NE(open(), nullptr) << call;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << call << ": no profile added";
    EXPECT_EQ(tobrin::state().event_result, -77) << call;
    EXPECT_EQ(ndpsworld::live_profiles(), 0) << call;
    host.ClosePage();
  }
  tobrin::SnapinState& s = tobrin::state();
  nwworld::load_fixture_text("{}");  // nobody logged in
  ASSERT_NE(open(), nullptr);
  // Without a login the registration fails with a code this test leaves open; what counts is that
  // no profile remains.
  EXPECT_NE(s.event_result, 0);
  EXPECT_EQ(ndpsworld::live_profiles(), 0);
}

TEST_F(PageTest, PictureFilesMissingOrMalformed) {
  auto* panel = open();
  ASSERT_NE(panel, nullptr);
  // This is a copy of the picture on show. Every failed load below must leave exactly this picture
  // in place.
  const QImage before = panel->state_picture();
  std::filesystem::remove(folder.dir() / "Wesbitmap" / "0002.bmp");
  change(R"({"status": {"N.0.3.2.1": [{"kind": 36, "oid": "N.0.23.2.808"}]}})");
  NDPSSnapinProc(host.page(), kTobrinRefresh, 0, 0);
  ASSERT_EQ(ui::messages().log().size(), 1u);
  EXPECT_EQ(ui::messages().log()[0].text, "File not found " + (folder.dir() / "Wesbitmap" / "0002.bmp").string());
  EXPECT_EQ(panel->state_picture(), before);
  // Three kinds of damage are tried: a file that ends after its mark, a header filled with
  // nonsense values, and a file with another mark altogether.
  for (const std::string& bytes : {std::string("BM"), std::string("BM") + std::string(60, '\xff'),
                                  std::string("PK\x03\x04 not a bitmap at all")}) {
    folder.write("Wesbitmap/0001.bmp", bytes);
    change(R"({"status": {"N.0.3.2.1": [{"kind": 36, "oid": "N.0.23.2.301"}]}})");
    NDPSSnapinProc(host.page(), kTobrinRefresh, 0, 0);
    // Switching to the other state and back is needed because a refresh loads a picture only when
    // the choice has changed. Each round therefore tries the damaged file without a message and
    // the missing file with one, which makes 1 + 3 = 4 messages.
    change(R"({"status": {"N.0.3.2.1": [{"kind": 36, "oid": "N.0.23.2.808"}]}})");
    NDPSSnapinProc(host.page(), kTobrinRefresh, 0, 0);
    EXPECT_EQ(panel->state_picture(), before);
  }
  // Only the missing file is reported, once each time it is looked for.
  ASSERT_EQ(ui::messages().log().size(), 4u);
  for (const auto& m : ui::messages().log()) {
    EXPECT_EQ(m.text, ui::messages().log()[0].text);
  }
}

TEST_F(PageTest, PortPictureNamesStayInThePictureFolder) {
  // The name leads out of the picture folder. It is treated like a missing file: one message, and
  // the built-in picture for the model and port is shown.
  folder.write("Tobrin.INI", "[Model]\nModel1=B12\n[B12]\nLPT1=../Tobrin.pc2\n");
  auto* panel = open();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->model_picture(), tobrin::load_bitmap(2145));
  ASSERT_EQ(ui::messages().log().size(), 1u);
  // rfind with position 0 can match only at the very start, so this tests the beginning of the
  // text.
  EXPECT_EQ(ui::messages().log()[0].text.rfind("File not found ", 0), 0u);
}

TEST_F(PageTest, HelpAndCloseQuery) {
  ASSERT_NE(open(), nullptr);
  EXPECT_TRUE(ui::messages().log().empty());
  // The close query is answered after its box.
  EXPECT_EQ(NDPSSnapinProc(host.page(), kTobrinCanClose, 0, 0), 1);
  ASSERT_EQ(ui::messages().log().size(), 1u);
  EXPECT_EQ(ui::messages().log()[0].text, "Received the NWA_WM_CANCLOSE message");
  EXPECT_EQ(ui::messages().log()[0].caption, "Snapin");
  // The low four bits of the flags hold the choice of buttons; an icon or other option in the
  // higher bits does not matter here.
  EXPECT_EQ(ui::messages().log()[0].flags & 0xF, static_cast<unsigned>(ui::MB_OK));
  EXPECT_EQ(NDPSSnapinProc(host.page(), kTobrinHelp, 0, 0), 1);
  ASSERT_EQ(ui::help().log().size(), 1u);
  EXPECT_EQ(ui::help().log()[0].file, (folder.dir() / "Ormidel.HLP").string());
  EXPECT_EQ(ui::help().log()[0].data, 210504u);
}

TEST_F(PageTest, OpeningShowsTheServerNamesOfThePrintersObjects) {
  // A printer with the usual objects opens without a box, as the test above checks, so this one
  // box comes from the added server entry.
  change(R"({"objects": {"N.0.0": [{"N.0.0.0.12": {"kind": 6, "text": "FS1"}}]}})");
  ASSERT_NE(open(), nullptr);
  ASSERT_EQ(ui::messages().log().size(), 1u);
  EXPECT_EQ(ui::messages().log()[0].text, "FS1");
  EXPECT_EQ(ui::messages().log()[0].caption, "Server Name");
}

TEST_F(PageTest, WithoutTheResourceLibrary) {
  // The search is limited to a folder that has no resource library in it.
  ndpsworld::set_search_folders({folder.dir().string()});
  // Recognising the printer does not depend on the library, so the answer is still 1 although the
  // message has been shown.
  EXPECT_EQ(host.Prepare(kText, kPrinter, &kSession), 1);
  ASSERT_EQ(ui::messages().log().size(), 1u);
  EXPECT_EQ(ui::messages().log()[0].text, "Cannot find Fennikc.DLL under SYS:\\PUBLIC\\WIN32 sub-directories");
  EXPECT_EQ(ui::messages().log()[0].caption, "DLL ERROR");
  // The handle starts as a value other than null, so finding null afterwards proves that the call
  // has written it.
  void* handle = reinterpret_cast<void*>(1);
  EXPECT_EQ(NDPSSnapinProc(nullptr, kTobrinResourceHandle, 0, reinterpret_cast<uintptr_t>(&handle)), 1);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(host.OpenPage(), 0);  // no template to build the page from
  // Now a file of the right name exists but cannot be loaded, which has to give a different
  // message from a file that is not found.
  folder.write("Fennick.dll", "not a library");
  ndpsworld::set_search_folders({folder.dir().string()});
  ui::messages().clear();
  // The loading is asked for directly, so only its own message is in the cleared log.
  NDPSSnapinProc(nullptr, kTobrinLoadResources, 0, 0);
  ASSERT_EQ(ui::messages().log().size(), 1u);
  EXPECT_EQ(ui::messages().log()[0].text, "Cannot Load Fennikc.DLL");
}

#include "tobrin_page_test.moc"
