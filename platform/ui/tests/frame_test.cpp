// A small program of the tests' own on the main-window classes: a document
// of groups and rows, a group pane and a row pane in a splitter, a menu bar,
// a toolbar with a drop-down button, a status bar, accelerators, a context
// menu, the idle handler and the refresh timer as the manager uses them,
// the About box, printing to PDF and print preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/ui_frame.h"

namespace {

namespace ui = platform::ui;

// Command ids of the test program.
constexpr int kMain = 100;          // menu bar, toolbar and accelerators
// Doubles as the id under which the test driver announces the menu, so Expect(kRowMenu, ...)
// catches it when it opens.
constexpr int kRowMenu = 500;       // the row pane's context menu
constexpr int kAbout = 900;         // About box template
constexpr int kTwinMenu = 501;      // one command on two items
constexpr int ID_NEW_GROUP = 32800;
constexpr int ID_DELETE_GROUP = 32802;
constexpr int ID_LARGE = 32821;
constexpr int ID_REFRESH = 32799;
constexpr int ID_STATUS = 32786;
constexpr int ID_CONFIGURE = 32827;
constexpr int ID_CONFIG_A = 32771;
constexpr int ID_CONFIG_B = 32772;
constexpr int ID_NOBODY = 32999;    // in the menu, handled by no one
// Serves as both a string id and a status bar pane id. The row pane finds its pane by this number,
// so the pane may move within the bar without a change there.
constexpr int ID_COUNT_PANE = 61000;
// Shared by TestApp::OnIdle, which arms the timer, and MainFrame::OnTimer, which kills it. Tests
// that set timers of their own on the frame use other ids.
constexpr int IDT_REFRESH = 123;

// The lambda fills the module once, on the first call, and each later call hands out the same
// object. The frame, the application, the pop-up menus and the row pane's report thus share one
// set of resources, and a test that altered it would alter it for the tests after it in the same
// process.
ui::Module& program() {
  static ui::Module m = [] {
    // A command's string has two halves split by a newline: the first becomes the status tip, the
    // second the tool tip. The two strings with bare numbers are formats: 61471 makes the page
    // footer in OnPrint, 61466 the report title in OnPreparePrinting. The PDF test searches for
    // both texts, so a change of wording has to be made there too.
    ui::Module mod{"frametest",
                   {{ID_REFRESH, "Refreshes the selected rows\nRefresh"},
                    {ID_STATUS, "Shows the status of the row\nStatus"},
                    {ID_CONFIGURE, "Configures a service\nConfigure"},
                    {ui::ID_FILE_PRINT, "Prints the rows\nPrint"},
                    {61471, "- Page %i -"},
                    {61466, "Rows of Group:  %s"},
                    {ID_COUNT_PANE, "Rows: 0"}},
                   {{kAbout, "About Frame Test", 0, 0,
                     {{.id = 1000, .kind = ui::Kind::Static, .text = "Frame Test Version 1.0"},
                      {.id = ui::IDOK, .kind = ui::Kind::Button, .text = "OK",
                       .style = ui::BS_DEFPUSHBUTTON}}}}};
    // The order of the pop-ups counts. The toolbar's drop-down names its menu by position, popup
    // 2, which is Configure when counting from 0: File, Groups, Configure. A pop-up put in before
    // it would change what the button opens. Empty braces stand for separators.
    ui::add_menu(mod, {kMain,
                       {{0, "&File",
                         {{ui::ID_FILE_PRINT, "&Print\tCtrl+P"},
                          {ui::ID_FILE_PRINT_PREVIEW, "Print Pre&view..."},
                          {ui::ID_FILE_PRINT_SETUP, "Print &Setup..."},
                          {},
                          {ui::ID_APP_EXIT, "E&xit"}}},
                        {0, "&Groups",
                         {{ID_NEW_GROUP, "Ne&w..."}, {ID_DELETE_GROUP, "&Delete"},
                          {ID_NOBODY, "&Nobody"}}},
                        {0, "&Configure", {{ID_CONFIG_A, "Service &A..."}, {ID_CONFIG_B, "Service &B..."}}},
                        {0, "&View",
                         {{ui::ID_VIEW_TOOLBAR, "&Toolbar"},
                          {ui::ID_VIEW_STATUS_BAR, "Status &Bar"},
                          {ID_LARGE, "&Large Icons"},
                          {ID_STATUS, "&Status"},
                          {ID_REFRESH, "Refre&sh"}}},
                        {0, "&Help",
                         {{ui::ID_HELP_FINDER, "&Help Topics"},
                          {ui::ID_APP_ABOUT, "&About Frame Test..."}}}}});
    // The separator splits two items with the same command. The test that opens this menu skips
    // separators and expects exactly two states, one for each item.
    ui::add_menu(mod, {kTwinMenu, {{0, "Twins", {{ID_STATUS, "&Status"}, {}, {ID_STATUS, "S&tatus again"}}}}});
    // It has one pop-up, at index 0. That is the index OnContextMenu passes, and a test relies on
    // index 3 giving a menu that is not valid.
    ui::add_menu(mod, {kRowMenu,
                       {{0, "Row",
                         {{ID_STATUS, "&Status"}, {}, {ID_REFRESH, "&Refresh"},
                          {ID_CONFIG_A, "Service &A..."}}}}});
    // Menu bar, toolbar and accelerators share the id kMain but are looked up separately: Create
    // takes it for the frame, CreateToolBar for the bar. ID_CONFIGURE stands on the toolbar and in
    // no menu, while its drop-down offers ID_CONFIG_A and ID_CONFIG_B, so a click on the button
    // and a choice from its list run different commands.
    ui::add_toolbar(mod, {kMain, 24,
                          {{.id = ID_CONFIGURE, .text = "Configure",
                            .style = ui::ButtonStyle::DropDown, .menu = kMain, .popup = 2},
                           {},
                           {.id = ID_STATUS, .text = "Status", .picture = "info"},
                           {.id = ID_REFRESH, .text = "Refresh", .picture = "refresh"},
                           {.id = ui::ID_FILE_PRINT, .text = "Print", .picture = "print"},
                           {.id = ID_NOBODY, .text = "Nobody"}}});
    // F1 sends ID_HELP, not the ID_HELP_FINDER of the Help menu. The help test depends on the
    // difference: the key must log HELP_CONTEXT and the menu item HELP_FINDER.
    ui::add_accelerators(mod, {kMain,
                               {{"Ctrl+P", ui::ID_FILE_PRINT},
                                {"Ctrl+R", ID_REFRESH},
                                {"F6", ui::ID_NEXT_PANE},
                                {"F1", ui::ID_HELP},
                                {"Shift+F1", ui::ID_CONTEXT_HELP},
                                {"Shift+F6", ui::ID_PREV_PANE}}});
    mod.set_help_file("frametest.hlp");
    return mod;
  }();
  return m;
}

// The document: groups of rows, the current group, a log of what ran where.
class RowsDoc : public ui::Document {
 public:
  // Seventy rows are enough to fill one printed page and part of a second, and the status bar test
  // expects the same number. With another count, "Rows: 70" and the bounds on rows_per_page in the
  // PDF test must change as well.
  RowsDoc() {
    groups = {{"All", {}}, {"Second floor", {}}};
    for (int i = 1; i <= 70; ++i) {
      // The id is six fixed characters and six digits, 12 in all, plus the closing zero, so 16
      // bytes hold it. Row 1 becomes 0040AF000001 and row 70 becomes 0040AF000070.
      char id[16];
      std::snprintf(id, sizeof id, "0040AF%06d", i);
      groups[0].rows.push_back({id, "Row " + std::to_string(i), "5.50a", "Building " + std::to_string(i % 4)});
    }
    // These are copies of the first three rows, not references, so an edit in one group leaves the
    // other as it was. Making this group current brings the count pane to "Rows: 3".
    groups[1].rows.assign(groups[0].rows.begin(), groups[0].rows.begin() + 3);
    // The document's own command, and one it passes on to the row pane.
    OnCommandId(ID_NEW_GROUP, [this] { log.push_back("doc:new"); });
    // The first group, at index 0, cannot be deleted. Because current starts at 0, the command
    // shows greyed in a new document, and the menu state test counts on that.
    OnUpdateId(ID_DELETE_GROUP, [this](ui::CmdUI& c) { c.Enable(current > 0); });
    OnCommandId(ID_DELETE_GROUP, [this] { log.push_back("doc:delete"); });
  }
  struct Row {
    std::string id, name, version, location;
  };
  struct Group {
    std::string name;
    std::vector<Row> rows;
  };
  std::vector<Group> groups;
  // Must be a valid index into groups, since group() uses it as it stands. Changing it does not
  // redraw anything: the panes read it in OnUpdate, so UpdateAllViews has to follow.
  int current = 0;
  // Handlers of the document and the row pane append here in the order they run. Tests compare the
  // whole vector, so they clear it just before the action under test; an entry left over would
  // fail them.
  std::vector<std::string> log;
};

// A pane with no command handlers of its own. While it is active, Refresh falls through to the
// frame and New to the document, which is what the routing test uses it for. It also overrides no
// printing method, so it serves as the view that gives no page count.
class GroupPane : public ui::View {
 public:
  // The widget gets the parent passed in, and Qt deletes it along with that parent; the member is
  // a plain pointer to it and must not be deleted here. It is null until this has run, so OnUpdate
  // has to come later.
  QWidget* CreateWidget(QWidget* parent) override {
    list = new QListWidget(parent);
    return list;
  }
  // The cast is not checked at run time, so this pane may be attached to a RowsDoc and to no other
  // kind of document.
  RowsDoc& doc() { return static_cast<RowsDoc&>(*GetDocument()); }
  // Rebuilds the whole list from the document. The current row is set last because clear() drops
  // it and a row can be made current only once it exists.
  void OnUpdate(ui::View*, long) override {
    list->clear();
    for (const auto& g : doc().groups) list->addItem(QString::fromStdString(g.name));
    list->setCurrentRow(doc().current);
  }
  QListWidget* list = nullptr;
};

// Handles most of the test commands and prints the report. What its commands show depends on the
// number in selected, which tests set directly; the real selection in the tree plays no part.
// Handlers write to the document's log, so one vector tells what ran in either object.
class RowPane : public ui::View {
 public:
  // The handlers call doc() when a command arrives, not here. That matters because the pane is
  // constructed before a document is attached to it.
  RowPane() {
    OnCommandId(ID_STATUS, [this] { doc().log.push_back("rows:status"); });
    // Exactly one row: both 0 and 2 grey the command.
    OnUpdateId(ID_STATUS, [this](ui::CmdUI& c) { c.Enable(selected == 1); });
    OnCommandId(ID_REFRESH, [this] { doc().log.push_back("rows:refresh"); });
    // Both texts are set explicitly, so the label follows selected in either direction: 2 gives
    // "Refre&sh All", 1 gives "Refre&sh", and 0 gives "Refre&sh" greyed. The text reaches menu
    // items; the toolbar button keeps "Refresh".
    OnUpdateId(ID_REFRESH, [this](ui::CmdUI& c) {
      c.Enable(selected >= 1);
      c.SetText(selected > 1 ? "Refre&sh All" : "Refre&sh");
    });
    // One handler serves both ids and logs the offset from the first: ID_CONFIG_B is 32772, less
    // 32771 gives "rows:config1". The two ids must stay adjacent and in this order.
    OnCommandRange(ID_CONFIG_A, ID_CONFIG_B, [this](int id) {
      doc().log.push_back("rows:config" + std::to_string(id - ID_CONFIG_A));
    });
    OnUpdateRange(ID_CONFIG_A, ID_CONFIG_B, [this](ui::CmdUI& c) { c.Enable(selected == 1); });
    OnCommandId(ID_CONFIGURE, [this] { doc().log.push_back("rows:configure"); });
    // Keeps the result of the print run. A cancelled dialog leaves it false, which lets tests tell
    // that the command ran from whether a report was printed.
    OnCommandId(ui::ID_FILE_PRINT, [this] { printed = OnFilePrint(); });
    OnCommandId(ui::ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
  }
  // The columns must stand in the same order as the strings OnUpdate puts in each item. The
  // printed report has its own order, with Device ID before Name.
  QWidget* CreateWidget(QWidget* parent) override {
    tree = new QTreeWidget(parent);
    tree->setHeaderLabels({"Name", "Device ID", "Version", "Location"});
    tree->setRootIsDecorated(false);
    tree->setColumnWidth(0, 120);
    return tree;
  }
  RowsDoc& doc() { return static_cast<RowsDoc&>(*GetDocument()); }
  const RowsDoc::Group& group() { return doc().groups[static_cast<size_t>(doc().current)]; }
  // clear() deletes the old items, so pointers to them are dead after an update. The tree takes
  // ownership of each new item as it is added.
  void OnUpdate(ui::View*, long) override {
    tree->clear();
    for (const auto& r : group().rows)
      tree->addTopLevelItem(new QTreeWidgetItem(
          QStringList{QString::fromStdString(r.name), QString::fromStdString(r.id),
                      QString::fromStdString(r.version), QString::fromStdString(r.location)}));
    // The rows are filled in whether or not there is a frame with a status bar; the count pane is
    // written just when both exist.
    if (ui::FrameWindow* f = GetParentFrame(); f && f->GetStatusBar()) {
      ui::StatusBar* sb = f->GetStatusBar();
      std::string text = "Rows: " + std::to_string(group().rows.size());
      // Looks the pane up by id, then sets its text and a width measured from that same text.
      // Going from "Rows: 70" to "Rows: 3" therefore narrows the pane, and a width left from the
      // earlier text would fit the wrong string.
      int pane = sb->CommandToIndex(ID_COUNT_PANE);
      sb->SetPaneText(pane, text);
      sb->SetPaneInfo(pane, ID_COUNT_PANE, sb->TextWidth(text));
    }
  }
  // With no row selected the request is dropped before a menu is made, so the driver sees nothing
  // open. Otherwise the frame tracks the menu, whose items get their state from the same update
  // handlers as the menu bar.
  void OnContextMenu(QPoint global) override {
    if (selected == 0) return;
    GetParentFrame()->TrackPopupMenu(kRowMenu, 0, global);
  }

  // The printed report: a shaded title box, column headings, the rows and a
  // page number at the foot of each page.
  bool OnPreparePrinting(ui::PrintInfo& info) override {
    // The title is composed before DoPreparePrinting, so it is ready for each page, for example
    // "Rows of Group:  All". The result is passed on unchanged: when the user cancels the dialog,
    // the run ends before OnBeginPrinting and begun stays 0.
    info.document_name = "Rows report";
    title = ui::format_message(program().string(61466), {group().name});
    return DoPreparePrinting(info);
  }
  // Works out the layout that OnPrint uses for each page, so it must run first. The font has to be
  // selected before text_height() is asked, since the height belongs to the selected font. Half an
  // inch of margin is 300 pixels at 600 per inch.
  void OnBeginPrinting(ui::PrintContext& dc, ui::PrintInfo& info) override {
    margin_x = dc.pixels_per_inch_x() / 2;
    margin_y = dc.pixels_per_inch_y() / 2;
    dc.SelectFont(body_font());
    line = dc.text_height();
    // Four margins are kept free for the title box, the headings and the foot. With a height of
    // 6300, a margin of 300 and a line of 100, that is (6300 - 1200) / 100 = 51 rows. The lower
    // limit of 1 keeps the division below from dividing by zero on a very short page.
    rows_per_page = std::max(1, (dc.vert_res() - 4 * margin_y) / line);
    int n = static_cast<int>(group().rows.size());
    // Rounds up, so a part-filled page counts: 70 rows at 51 a page give (70 + 50) / 51 = 2. An
    // empty group gives 0, raised to 1, and still prints a page with title and headings.
    info.SetMaxPage(std::max(1, (n + rows_per_page - 1) / rows_per_page));
    begun++;
  }
  // Draws one page complete in itself. Pages differ just in info.current_page, which picks the
  // footer number and the slice of rows; everything else comes from OnBeginPrinting. It selects
  // its own fonts because the previous page ended with the body font.
  void OnPrint(ui::PrintContext& dc, ui::PrintInfo& info) override {
    int w = dc.horz_res();
    int h = dc.vert_res();
    // The box fills the second margin's height from the top: at 600 pixels per inch and 4800
    // across it runs from (300, 300) to (4500, 600).
    QRect box(QPoint(margin_x, margin_y), QPoint(w - margin_x, 2 * margin_y));
    dc.FillRect(box, QColor(192, 192, 192));
    dc.FrameRect(box, Qt::black, 10, 10);
    ui::FontSpec head = body_font();
    head.weight = 700;
    dc.SelectFont(head);
    // Without this the text's own background could be painted over the grey just filled in.
    dc.SetBkMode(ui::TRANSPARENT);
    dc.DrawText(title, box, ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
    // Measured while the bold font is selected, as it spaces the bold headings; after the switch
    // to the body font the value could differ.
    int head_line = dc.text_height();
    // Cells follow one another from the left edge of the box. With bw 4201 the gap is 84 and the
    // first width 700 - 84 = 616, so the cells start at 300, 1000, 2134 and 2834. The data rows
    // reuse the same left edges and widths, which keeps them under their headings.
    int bw = box.width();
    int gap = bw / 50;
    std::array<QRect, 4> cells;
    int x = box.left();
    const std::array<int, 4> widths = {bw / 6 - gap, bw / 4, bw / 6 - gap, 5 * bw / 12};
    for (size_t i = 0; i < 4; ++i) {
      cells[i] = QRect(x, box.bottom() + head_line / 2, widths[i], head_line * 3 / 2);
      x += widths[i] + gap;
    }
    // This order must match that of texts further down, or values would print under the wrong
    // heading.
    const char* headings[] = {"Device ID", "Name", "Version", "Location"};
    for (size_t i = 0; i < 4; ++i) dc.DrawText(headings[i], cells[i], ui::DT_LEFT | ui::DT_VCENTER | ui::DT_SINGLELINE);
    // Drawn before the switch to the body font, so the footer is bold like the headings. It sits
    // in the upper half of the bottom margin, below the last row.
    dc.DrawText(ui::format_message(program().string(61471), {static_cast<long long>(info.current_page)}),
                QRect(QPoint(margin_x, h - margin_y), QPoint(w - margin_x, h - margin_y / 2)),
                ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
    dc.SelectFont(body_font());
    const auto& rows = group().rows;
    // Pages count from 1 and rows from 0: at 51 rows a page, page 2 starts at index 51, which is
    // "Row 52".
    size_t first = static_cast<size_t>((info.current_page - 1) * rows_per_page);
    // This is where the headings end: box bottom at twice the margin, half a heading line of
    // space, then a cell one and a half lines high. With a margin of 300 and a line of 100, that
    // is 800.
    int y = (margin_y + head_line) * 2;
    // Stops at a full page or at the end of the rows, whichever comes first. Of 70 rows at 51 a
    // page, the second page gets 19; an empty group draws none.
    for (size_t k = 0; k < static_cast<size_t>(rows_per_page) && first + k < rows.size(); ++k) {
      const auto& r = rows[first + k];
      const std::string* texts[] = {&r.id, &r.name, &r.version, &r.location};
      for (size_t i = 0; i < 4; ++i)
        dc.DrawText(*texts[i], QRect(cells[i].left(), y, cells[i].width(), line),
                    ui::DT_LEFT | ui::DT_VCENTER | ui::DT_SINGLELINE | ui::DT_NOCLIP);
      y += line;
    }
  }
  // Counts finished runs. Closing a print preview ends a run as well, so tests use it to see that
  // each begun run is ended once.
  void OnEndPrinting(ui::PrintContext&, ui::PrintInfo&) override { ended++; }
  static ui::FontSpec body_font() { return {.face = "Courier", .height = 100}; }

  QTreeWidget* tree = nullptr;
  // Stands in for the number of selected rows. The starting value of 1 enables every command whose
  // handler looks at it.
  int selected = 1;
  std::string title;
  int margin_x = 0, margin_y = 0, line = 1, rows_per_page = 1;
  int begun = 0, ended = 0;
  bool printed = false;
};

// The frame of the test program and the stop after the active view and its document in the command
// chain. It owns both panes as members, so they live exactly as long as it does.
class MainFrame : public ui::FrameWindow {
 public:
  MainFrame() : ui::FrameWindow(program()) {
    OnCommandId(ID_LARGE, [this] { large = !large; });
    // The check mark is set even when the item is greyed, so with the toolbar hidden Large Icons
    // shows disabled and still checked. The toolbar is used without a null check, which holds
    // because OnCreate fails when it cannot be made.
    OnUpdateId(ID_LARGE, [this](ui::CmdUI& c) {
      c.Enable(GetToolBar(kMain)->IsVisible());
      c.SetCheck(large);
    });
    // The frame's own Refresh: reached when the active pane has none.
    OnCommandId(ID_REFRESH, [this] { ticks_log.push_back("frame:refresh"); });
  }
  // The order gives the pane indexes the status bar test uses: the message pane is 0, Caps Lock 1
  // and the row count 4.
  bool OnCreate() override {
    if (!CreateToolBar(kMain)) return false;
    CreateStatusBar({ui::ID_SEPARATOR, ui::ID_INDICATOR_CAPS, ui::ID_INDICATOR_NUM,
                     ui::ID_INDICATOR_SCRL, ID_COUNT_PANE});
    return true;
  }
  // The groups go left with a width of 200, the rows take the rest. The screenshot test checks
  // that first width.
  bool OnCreateClient() override { return CreateSplitter(Qt::Horizontal, {&groups, &rows}, {200}); }
  // The id is noted before the timer is killed, so even a one-shot leaves a trace. Timers with
  // other ids keep running and tick again.
  void OnTimer(int id) override {
    ticks.push_back(id);
    if (id == IDT_REFRESH) KillTimer(IDT_REFRESH);  // one-shot, as the refresh timer is
  }
  GroupPane groups;
  RowPane rows;
  bool large = true;
  std::vector<int> ticks;
  // Holds commands the frame itself ran, such as "frame:refresh"; timer ticks go into ticks. It is
  // separate from the document's log, so a test that wants both has to join them.
  std::vector<std::string> ticks_log;
};

// The application: its idle handler re-arms the refresh timer after a long
// enough stretch without messages, as the manager's does.
class TestApp : public ui::Application {
 public:
  TestApp() : ui::Application(program()) { SetAboutTemplate(kAbout); }
  // True asks for another call with the next count, false ends the burst. A burst thus runs
  // through counts 0 to 10000, and at the last one the refresh timer is started afresh.
  bool OnIdle(long count) override {
    bool more = ui::Application::OnIdle(count);
    // Counts start at 0, so one is added to get the number of calls: a full burst leaves 10001.
    counts_seen = std::max(counts_seen, count + 1);
    if (count == 0) ++bursts;
    // Returns true whatever the base class answered. Otherwise a burst could stop early and the
    // timer would not be armed.
    if (count != 10000) return true;
    if (auto* f = GetMainFrame()) {
      // Killing the timer first makes the period of 300000 ms, five minutes, start from this burst
      // and not from the previous one.
      f->KillTimer(IDT_REFRESH);
      if (f->SetTimer(IDT_REFRESH, 300000)) return false;
    }
    // Reached at count 10000 when there is no main frame or the timer could not be set; the base
    // class's answer then decides whether idle goes on.
    return more || count < 10000;
  }
  long counts_seen = 0;
  int bursts = 0;
};

// A running program for one test. The order of the members matters: the test scope and application
// are built first, and the frame, which points to the document, is built last and destroyed first.
// Once constructed, the row pane is active, the toolbar is up to date and the refresh timer is
// armed.
struct Program {
  Program() {
    // EXPECT is needed because the ASSERT macros return from the function, which a constructor
    // does not allow.
    EXPECT_TRUE(frame.Create(kMain, "Frame Test", &doc));
    frame.Show();
    QApplication::setActiveWindow(frame.window());
    frame.SetActiveView(&frame.rows);
    // Runs the start-up burst to its end, so each test starts with idle over. To see a later
    // change on the toolbar, a test has to call NoteMessage and drain again.
    app.DrainIdle();
  }
  ui::ScopedUiTest t;
  TestApp app;
  RowsDoc doc;
  MainFrame frame;
};

// The lone dash makes pdftotext write to standard output, with a form feed after each page for
// pages_of to split on. If the tool cannot be run the result is empty, and the tests fail at their
// page count.
std::string pdf_text(const std::string& pdf) {
  std::string cmd = "pdftotext -layout -enc UTF-8 '" + pdf + "' -";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Takes the number after "Pages:", whose six characters are skipped; atoi passes over the spaces
// that follow. Gives -1 when the line is not there, for example when the file could not be read,
// so that cannot be taken for a page count.
int pdf_pages(const std::string& pdf) {
  std::string out;
  if (FILE* p = popen(("pdfinfo '" + pdf + "'").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  size_t at = out.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

// Splits at form feeds, so "a\fb\f" gives two pages. A last piece of just spaces and newlines is
// dropped; a blank final page would go the same way, though pdf_pages still counts it.
std::vector<std::string> pages_of(const std::string& text) {
  std::vector<std::string> pages;
  std::stringstream ss(text);
  std::string page;
  while (std::getline(ss, page, '\f')) pages.push_back(page);
  if (!pages.empty() && pages.back().find_first_not_of(" \n") == std::string::npos) pages.pop_back();
  return pages;
}

// The process id in the directory name keeps test processes running side by side out of each
// other's files. The directory may exist already, and so may the file: tests that check for a
// fresh one remove it first.
std::filesystem::path temp_file(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("brelloc-frame-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir / name;
}

// --- routing and update handlers -------------------------------------------

TEST(Frame, CommandsRouteFromTheActiveViewToTheApplication) {
  Program p;
  struct Case {
    int id;
    ui::View* active;
    const char* ran;  // what the log or the frame shows
  };
  // Refresh: the row pane's while it is active, the frame's otherwise.
  // New: the document's from either pane.
  const Case cases[] = {
      {ID_REFRESH, &p.frame.rows, "rows:refresh"},
      {ID_REFRESH, &p.frame.groups, "frame:refresh"},
      {ID_NEW_GROUP, &p.frame.rows, "doc:new"},
      {ID_NEW_GROUP, &p.frame.groups, "doc:new"},
      {ID_CONFIG_B, &p.frame.rows, "rows:config1"},
  };
  for (const auto& c : cases) {
    p.doc.log.clear();
    p.frame.ticks_log.clear();
    p.frame.SetActiveView(c.active);
    EXPECT_TRUE(p.frame.SendCommand(c.id));
    // Both logs are joined and compared with a single entry, so the check also shows that no
    // second handler ran further along the chain.
    std::vector<std::string> all = p.doc.log;
    all.insert(all.end(), p.frame.ticks_log.begin(), p.frame.ticks_log.end());
    EXPECT_EQ(all, std::vector<std::string>{c.ran}) << c.id;
  }
  EXPECT_FALSE(p.frame.SendCommand(ID_NOBODY));
  // The application's own command comes last in the chain: Exit closes.
  p.frame.SendCommand(ui::ID_APP_EXIT);
  EXPECT_FALSE(p.frame.window()->isVisible());
}

TEST(Frame, MenuItemsShowTheirUpdateHandlersState) {
  Program p;
  auto& d = p.t.driver();
  struct Case {
    int selected;
    int id;
    ui::CommandState want;
  };
  // In the wanted state the second flag is enabled and the third checked. A command that is in no
  // menu, 4242, gives the default state.
  const Case cases[] = {
      {1, ID_STATUS, {true, true, false, "&Status"}},
      {2, ID_STATUS, {true, false, false, "&Status"}},
      {2, ID_REFRESH, {true, true, false, "Refre&sh All"}},
      {0, ID_REFRESH, {true, false, false, "Refre&sh"}},
      {1, ID_NOBODY, {true, false, false, "&Nobody"}},     // nobody handles it: greyed
      {1, ID_DELETE_GROUP, {true, false, false, "&Delete"}},  // the document's handler
      {1, ID_LARGE, {true, true, true, "&Large Icons"}},
      {1, ui::ID_VIEW_TOOLBAR, {true, true, true, "&Toolbar"}},
      {1, ui::ID_VIEW_STATUS_BAR, {true, true, true, "Status &Bar"}},
      {1, 4242, {}},
  };
  for (const auto& c : cases) {
    // No idle time is needed here: unlike the toolbar, a menu item's state is worked out when it
    // is asked for.
    p.frame.rows.selected = c.selected;
    EXPECT_EQ(d.MenuState(p.frame, c.id), c.want) << c.id << " with " << c.selected;
  }
  // The user clicks only what shows enabled.
  p.frame.rows.selected = 2;
  p.doc.log.clear();
  EXPECT_FALSE(d.Command(p.frame, ID_STATUS));
  EXPECT_TRUE(d.Command(p.frame, ID_REFRESH));
  EXPECT_EQ(p.doc.log, std::vector<std::string>{"rows:refresh"});
  // Hiding the toolbar greys Large Icons and unchecks Toolbar.
  EXPECT_TRUE(d.Command(p.frame, ui::ID_VIEW_TOOLBAR));
  EXPECT_FALSE(p.frame.GetToolBar(kMain)->IsVisible());
  EXPECT_EQ(d.MenuState(p.frame, ID_LARGE), (ui::CommandState{true, false, true, "&Large Icons"}));
  EXPECT_FALSE(d.MenuState(p.frame, ui::ID_VIEW_TOOLBAR).checked);
  EXPECT_TRUE(d.Command(p.frame, ui::ID_VIEW_STATUS_BAR));
  EXPECT_FALSE(p.frame.GetStatusBar()->IsVisible());
}

TEST(Frame, ToolbarShowsStateTipsAndADropDown) {
  Program p;
  auto& d = p.t.driver();
  p.frame.rows.selected = 0;
  p.app.NoteMessage();
  p.app.DrainIdle();  // toolbars follow their update handlers when idle
  EXPECT_FALSE(p.frame.ToolState(ID_STATUS).enabled);
  EXPECT_FALSE(p.frame.ToolState(ID_REFRESH).enabled);
  EXPECT_FALSE(p.frame.ToolState(ID_NOBODY).enabled);
  // Print has a command handler and no update handler, which is enough to show it enabled;
  // ID_NOBODY above has neither and is greyed.
  EXPECT_TRUE(p.frame.ToolState(ui::ID_FILE_PRINT).enabled);
  p.frame.rows.selected = 1;
  EXPECT_FALSE(p.frame.ToolState(ID_STATUS).enabled);  // not before the next idle time
  p.app.NoteMessage();
  p.app.DrainIdle();
  EXPECT_TRUE(p.frame.ToolState(ID_STATUS).enabled);
  EXPECT_EQ(p.frame.ToolState(ID_STATUS).text, "Status");
  p.frame.rows.selected = 2;  // an update text is the menu item's, never the button's
  p.app.NoteMessage();
  p.app.DrainIdle();
  EXPECT_EQ(p.frame.ToolState(ID_REFRESH).text, "Refresh");
  p.frame.rows.selected = 1;

  ui::ToolBar* tb = p.frame.GetToolBar(kMain);
  QToolButton* status = tb->button(ID_STATUS);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->toolTip(), "Status");
  EXPECT_EQ(status->defaultAction()->statusTip(), "Shows the status of the row");
  EXPECT_EQ(tb->widget()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  // The drop-down button: its own command, and a menu of the Configure pop-up.
  QToolButton* conf = tb->button(ID_CONFIGURE);
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(conf->popupMode(), QToolButton::MenuButtonPopup);
  ASSERT_NE(conf->menu(), nullptr);
  ASSERT_EQ(conf->menu()->actions().size(), 2);
  EXPECT_EQ(conf->menu()->actions()[1]->text(), "Service &B...");
  p.doc.log.clear();
  EXPECT_TRUE(d.Command(p.frame, ID_CONFIGURE));
  conf->menu()->actions()[1]->trigger();
  EXPECT_EQ(p.doc.log, (std::vector<std::string>{"rows:configure", "rows:config1"}));
  tb->PressButton(ID_CONFIGURE, true);
  EXPECT_TRUE(tb->IsButtonPressed(ID_CONFIGURE));
  tb->PressButton(ID_CONFIGURE, false);
  EXPECT_FALSE(tb->IsButtonPressed(ID_CONFIGURE));
  // Clicking a button runs its command.
  p.doc.log.clear();
  status->click();
  EXPECT_EQ(p.doc.log, std::vector<std::string>{"rows:status"});
}

TEST(Frame, StatusBarPanes) {
  Program p;
  ui::StatusBar* sb = p.frame.GetStatusBar();
  ASSERT_EQ(sb->GetCount(), 5);
  EXPECT_EQ(sb->GetPaneText(0), "Ready");
  // The row pane told the count pane, and sized it to its text.
  EXPECT_EQ(sb->GetPaneText(4), "Rows: 70");
  EXPECT_EQ(sb->GetPaneWidth(4), sb->TextWidth("Rows: 70"));
  EXPECT_EQ(sb->CommandToIndex(ID_COUNT_PANE), 4);
  EXPECT_EQ(sb->CommandToIndex(4242), -1);
  // The lock indicators are there, blank while their keys are off.
  EXPECT_EQ(sb->GetPaneId(1), ui::ID_INDICATOR_CAPS);
  EXPECT_EQ(sb->GetPaneText(1), "");
  // Setting the index alone shows nothing new. The update makes the row pane read the group again
  // and rewrite its pane, and the null sender means no view is left out.
  p.doc.current = 1;
  p.doc.UpdateAllViews(nullptr);
  EXPECT_EQ(sb->GetPaneText(4), "Rows: 3");
  EXPECT_FALSE(sb->SetPaneText(9, "x"));
}

// --- keys and the context menu ---------------------------------------------

TEST(Frame, AcceleratorsRunCommandsThatShowEnabled) {
  Program p;
  QWidget* focus = p.frame.rows.widget();
  p.doc.log.clear();
  ui::press_key(focus, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(p.doc.log, std::vector<std::string>{"rows:refresh"});
  p.frame.rows.selected = 0;
  ui::press_key(focus, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(p.doc.log.size(), 1u);  // greyed: the key does nothing
  // F6 and Shift+F6 move between the panes.
  ui::press_key(focus, Qt::Key_F6);
  EXPECT_EQ(p.frame.GetActiveView(), &p.frame.groups);
  ui::press_key(p.frame.groups.widget(), Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_EQ(p.frame.GetActiveView(), &p.frame.rows);
  // Ctrl+P prints: the print dialog opens (and is cancelled here).
  ui::press_key(focus, Qt::Key_P, Qt::ControlModifier);
  // No answer was scripted, which counts as Cancel. The request is logged all the same, so the
  // test can tell that the dialog opened.
  EXPECT_EQ(ui::print_dialogs().log().size(), 1u);
  EXPECT_FALSE(p.frame.rows.printed);
  // A key that is no accelerator reaches the control.
  ui::press_key(focus, Qt::Key_Down);
  EXPECT_EQ(p.doc.log.size(), 1u);
}

TEST(Frame, FocusMakesAViewActive) {
  Program p;
  p.frame.groups.widget()->setFocus(Qt::MouseFocusReason);
  QCoreApplication::processEvents();
  // The tests run offscreen, which gives focus: a view without it is a fault
  // to see, not a test to pass over.
  ASSERT_TRUE(p.frame.groups.widget()->hasFocus());
  EXPECT_EQ(p.frame.GetActiveView(), &p.frame.groups);
  p.frame.rows.widget()->setFocus(Qt::MouseFocusReason);
  QCoreApplication::processEvents();
  EXPECT_EQ(p.frame.GetActiveView(), &p.frame.rows);
}

// Sends the event a context menu key would cause. sendEvent is synchronous and the menu is modal,
// so it has been opened and closed by the time this returns; an Expect for it must therefore be
// set up beforehand.
void ask_context_menu(QWidget* w) {
  QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(10, 10), w->mapToGlobal(QPoint(10, 10)));
  QCoreApplication::sendEvent(w, &e);
}

TEST(Frame, ContextMenuShowsStateAndRoutesTheChoice) {
  Program p;
  auto& d = p.t.driver();
  p.frame.rows.selected = 2;
  std::vector<int> ids;
  ui::CommandState status, refresh;
  // Runs while the menu is open. The greyed choice is refused and leaves the menu up, and the
  // second choice closes it. Results are copied out because the menu is gone when the checks below
  // run.
  d.Expect(kRowMenu, [&](ui::ModalWindow& w) {
    auto& m = w.as<ui::PopupMenu>();
    ids = m.item_ids();
    m.SaveScreenshot("frame_context_menu");
    status = m.state(ID_STATUS);
    refresh = m.state(ID_REFRESH);
    EXPECT_FALSE(m.Choose(ID_STATUS));  // greyed
    EXPECT_TRUE(m.Choose(ID_REFRESH));
  });
  p.doc.log.clear();
  ask_context_menu(p.frame.rows.widget());
  EXPECT_EQ(ids, (std::vector<int>{ID_STATUS, ID_REFRESH, ID_CONFIG_A}));
  EXPECT_FALSE(status.enabled);
  EXPECT_EQ(refresh, (ui::CommandState{true, true, false, "Refre&sh All"}));
  EXPECT_EQ(p.doc.log, std::vector<std::string>{"rows:refresh"});
  // A menu closed without a choice runs nothing, and an unexpected one is
  // closed by the driver.
  d.Expect(kRowMenu, [](ui::ModalWindow& w) { w.EndDialog(ui::IDCANCEL); });
  ask_context_menu(p.frame.rows.widget());
  ask_context_menu(p.frame.rows.widget());
  EXPECT_EQ(p.doc.log.size(), 1u);
  EXPECT_EQ(d.unexpected(), std::vector<int>{kRowMenu});
  EXPECT_EQ(d.pending(), 0u);
}

TEST(PopupMenu, EveryItemOfACommandTakesItsState) {
  Program p;
  for (int selected : {2, 1}) {  // Status is greyed with several rows selected
    p.frame.rows.selected = selected;
    std::vector<bool> enabled;
    p.t.driver().Expect(kTwinMenu, [&](ui::ModalWindow& w) {
      for (QAction* a : w.window()->actions())
        if (!a->isSeparator()) enabled.push_back(a->isEnabled());
      w.EndDialog(ui::IDCANCEL);
    });
    ui::PopupMenu m(program(), kTwinMenu);
    // Passing the frame is what gives the items their state from its update handlers. The result 0
    // means nothing was chosen.
    EXPECT_EQ(m.Track(QPoint(50, 50), nullptr, &p.frame), 0);
    // Round brackets make two equal entries, one for each twin item; braces would list two
    // separate values.
    EXPECT_EQ(enabled, std::vector<bool>(2, selected == 1)) << selected << " selected";
  }
}

TEST(PopupMenu, ItemsGreyedByTheCallerAndAMissingMenu) {
  ui::ScopedUiTest t;
  // This menu is tracked without a frame, so states come from the calls below, and Track hands the
  // chosen id back to the caller.
  ui::PopupMenu m(program(), kRowMenu);
  ASSERT_TRUE(m.valid());
  m.EnableMenuItem(ID_REFRESH, false);
  m.CheckMenuItem(ID_STATUS, true);
  int chosen = -1;
  t.driver().Expect(kRowMenu, [&](ui::ModalWindow& w) {
    auto& pm = w.as<ui::PopupMenu>();
    EXPECT_TRUE(pm.state(ID_STATUS).checked);
    EXPECT_FALSE(pm.Choose(ID_REFRESH));
    EXPECT_FALSE(pm.Choose(4242));
    EXPECT_TRUE(pm.Choose(ID_CONFIG_A));
  });
  chosen = m.Track(QPoint(50, 50), nullptr);
  EXPECT_EQ(chosen, ID_CONFIG_A);
  EXPECT_FALSE(ui::PopupMenu(program(), 4242).valid());
  EXPECT_FALSE(ui::PopupMenu(program(), kRowMenu, 3).valid());
  EXPECT_EQ(ui::PopupMenu(program(), 4242).Track(QPoint(), nullptr), 0);
}

TEST(Frame, HelpKeysAndContextHelpOnAButton) {
  Program p;
  QWidget* focus = p.frame.rows.widget();
  ui::press_key(focus, Qt::Key_F1);
  EXPECT_TRUE(p.t.driver().Command(p.frame, ui::ID_HELP_FINDER));
  // Shift+F1, then a click on the Status button: help on that command, and
  // the click presses nothing.
  ui::press_key(focus, Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_TRUE(p.frame.InContextHelpMode());
  QToolButton* status = p.frame.GetToolBar(kMain)->button(ID_STATUS);
  p.doc.log.clear();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), status->mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // Sent straight to the button, as a real click would be. The mode must swallow it, so the log
  // stays empty and the help log gains an entry for the command.
  QCoreApplication::sendEvent(status, &press);
  EXPECT_FALSE(p.frame.InContextHelpMode());
  EXPECT_TRUE(p.doc.log.empty());
  // Escape leaves the mode without help.
  ui::press_key(focus, Qt::Key_F1, Qt::ShiftModifier);
  ui::press_key(focus, Qt::Key_Escape);
  EXPECT_FALSE(p.frame.InContextHelpMode());
  struct Want {
    unsigned command;
    uint32_t data;
  };
  const Want want[] = {{ui::HELP_CONTEXT, ui::HID_BASE_RESOURCE + kMain},
                       {ui::HELP_FINDER, 0},
                       {ui::HELP_CONTEXT, ui::HID_BASE_COMMAND + ID_STATUS}};
  auto log = ui::help().log();
  // Three entries, though Shift+F1 was pressed twice: leaving the mode with Escape asks for no
  // help. The size is asserted because the loop indexes want by the log's length.
  ASSERT_EQ(log.size(), std::size(want));
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].file, "frametest.hlp");
    EXPECT_EQ(log[i].command, want[i].command) << i;
    EXPECT_EQ(log[i].data, want[i].data) << i;
  }
}

TEST(FontDialog, RecordedRequestAndScriptedAnswers) {
  ui::ScopedUiTest t;
  ui::FontDialogRequest r{.initial = {.face = "Courier", .point_size_tenths = 100},
                          .size_choice = false,
                          .max_size_points = 16};
  // One scripted answer serves one Run, so the second Run finds none and returns nothing. Both
  // requests are logged. Sizes are in tenths of a point, so 120 is 12 points.
  ui::font_dialogs().Script(ui::FontChoice{.face = "Arial", .point_size_tenths = 120, .weight = 700, .italic = true});
  auto chosen = ui::font_dialogs().Run(r);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->face, "Arial");
  EXPECT_EQ(chosen->point_size_tenths, 120);
  EXPECT_TRUE(chosen->italic);
  EXPECT_FALSE(ui::font_dialogs().Run(r));  // nothing scripted: Cancel
  auto log = ui::font_dialogs().log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].initial.face, "Courier");
  EXPECT_EQ(log[0].max_size_points, 16);
  EXPECT_FALSE(log[0].size_choice);
}

// --- idle and timers -------------------------------------------------------

TEST(Frame, IdleHandlerArmsTheRefreshTimerAfterEveryMessage) {
  // Must be declared before the program, so that the timers armed at start-up already run on the
  // fake clock, and must outlive it.
  platform::ScopedFakeClock clock;
  Program p;
  // The start-up burst ran to count 10000 and armed the timer with the period.
  EXPECT_EQ(p.app.counts_seen, 10001);
  EXPECT_FALSE(p.app.idle_pending());
  ASSERT_TRUE(p.frame.HasTimer(IDT_REFRESH));
  clock->advance(299999);
  QCoreApplication::processEvents();
  EXPECT_TRUE(p.frame.ticks.empty());
  clock->advance(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(p.frame.ticks, std::vector<int>{IDT_REFRESH});
  EXPECT_FALSE(p.frame.HasTimer(IDT_REFRESH));  // the handler killed it
  // The tick was a message: idle starts again and re-arms the period.
  int bursts = p.app.bursts;
  EXPECT_TRUE(p.app.idle_pending());
  p.app.DrainIdle();
  EXPECT_EQ(p.app.bursts, bursts + 1);
  EXPECT_TRUE(p.frame.HasTimer(IDT_REFRESH));
  // A key press is a message too; activity keeps pushing the next tick away.
  clock->advance(200000);
  ui::press_key(p.frame.rows.widget(), Qt::Key_Down);
  EXPECT_TRUE(p.app.idle_pending());
  EXPECT_EQ(p.app.idle_count(), 0);
  // The key re-arms the full 300 s here. The 200 s and 100 s that follow add up to exactly that
  // period, so the tick comes at the last step and not before.
  p.app.DrainIdle();
  clock->advance(200000);
  QCoreApplication::processEvents();
  EXPECT_EQ(p.frame.ticks.size(), 1u);  // 400 s since the last tick, 200 s since the key
  clock->advance(100000);
  QCoreApplication::processEvents();
  EXPECT_EQ(p.frame.ticks.size(), 2u);
}

TEST(Frame, WindowTimersRunOnTheFakeClock) {
  platform::ScopedFakeClock clock;
  Program p;
  p.frame.KillTimer(IDT_REFRESH);
  p.frame.SetTimer(7, 1000);
  p.frame.SetTimer(8, 0);  // raised to the 10 ms minimum, and periodic
  clock->advance(999);
  QCoreApplication::processEvents();
  // Round brackets make 99 entries of 8: at the 10 ms minimum, ticks fall at 10, 20 and so on up
  // to 990 within 999 ms. Timer 7, due at 1000, has not ticked yet.
  std::vector<int> eights(99, 8);
  EXPECT_EQ(p.frame.ticks, eights);
  p.frame.ticks.clear();
  p.frame.KillTimer(8);
  clock->advance(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(p.frame.ticks, std::vector<int>{7});
  clock->advance(1000);
  QCoreApplication::processEvents();
  EXPECT_EQ(p.frame.ticks, (std::vector<int>{7, 7}));
  // A tick queued before the timer was killed does not arrive.
  clock->advance(1000);
  EXPECT_TRUE(p.frame.KillTimer(7));
  QCoreApplication::processEvents();
  EXPECT_EQ(p.frame.ticks.size(), 2u);
  EXPECT_FALSE(p.frame.KillTimer(7));
}

TEST(WindowTimers, ASplashWindowHidesAtItsTick) {
  platform::ScopedFakeClock clock;
  ui::ScopedUiTest t;
  QWidget splash;
  std::vector<int> ticks;
  // The callback refers to the object being initialised. That works because it is called at a
  // tick, long after the constructor has finished. Killing the timer inside its own tick makes it
  // a one-shot.
  ui::WindowTimers timers([&](int id) {
    ticks.push_back(id);
    timers.KillTimer(id);
    splash.hide();
  });
  splash.show();
  ASSERT_TRUE(timers.SetTimer(1, 2000));
  clock->advance(1999);
  QCoreApplication::processEvents();
  EXPECT_TRUE(splash.isVisible());
  clock->advance(1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(splash.isVisible());
  EXPECT_EQ(ticks, std::vector<int>{1});
  EXPECT_FALSE(timers.HasTimer(1));
  // Set anew before a queued tick is delivered: only the new period counts.
  timers.SetTimer(2, 100);
  clock->advance(100);
  timers.SetTimer(2, 100);
  QCoreApplication::processEvents();
  EXPECT_EQ(ticks, std::vector<int>{1});
  clock->advance(100);
  QCoreApplication::processEvents();
  EXPECT_EQ(ticks, (std::vector<int>{1, 2}));
}

TEST(Frame, InModalStateWhileADialogIsOpen) {
  platform::ScopedFakeClock clock;
  Program p;
  bool modal_seen = false;
  // Set up before the command, which returns after the dialog has closed; the modal state can be
  // observed only from within this callback.
  p.t.driver().Expect(kAbout, [&](ui::ModalWindow& w) {
    modal_seen = p.frame.InModalState();
    w.EndDialog(ui::IDOK);
  });
  EXPECT_FALSE(p.frame.InModalState());
  p.t.driver().Command(p.frame, ui::ID_APP_ABOUT);
  EXPECT_TRUE(modal_seen);
  EXPECT_FALSE(p.frame.InModalState());
}

// --- the About box ---------------------------------------------------------

TEST(Frame, AboutBoxFromItsTemplate) {
  Program p;
  std::string caption, text;
  p.t.driver().Expect(kAbout, [&](ui::ModalWindow& w) {
    auto& dlg = w.as<ui::Dialog>();
    caption = dlg.widget()->windowTitle().toStdString();
    text = dlg.GetDlgItemText(1000);
    dlg.SaveScreenshot("frame_about_box");
    EXPECT_TRUE(dlg.ClickDlgItem(ui::IDOK));
  });
  EXPECT_TRUE(p.t.driver().Command(p.frame, ui::ID_APP_ABOUT));
  EXPECT_EQ(caption, "About Frame Test");
  EXPECT_EQ(text, "Frame Test Version 1.0");
  EXPECT_EQ(p.t.driver().opened(), std::vector<int>{kAbout});
}

// --- printing --------------------------------------------------------------

TEST(Print, TwoPageReportToPdf) {
  Program p;
  auto pdf = temp_file("report.pdf");
  // An old file would let the check for its existence pass without anything having been printed.
  std::filesystem::remove(pdf);
  ui::print_dialogs().Script(ui::PrinterChoice{.output_file = pdf.string()});
  EXPECT_TRUE(p.t.driver().Command(p.frame, ui::ID_FILE_PRINT));
  EXPECT_TRUE(p.frame.rows.printed);
  ASSERT_EQ(ui::print_dialogs().log().size(), 1u);
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(p.frame.rows.begun, 1);
  EXPECT_EQ(p.frame.rows.ended, 1);
  // The exact number depends on the fonts installed, so it is bounded and then read. Any value
  // from 36 to 69 puts 70 rows on two pages; 70 would put them all on one.
  ASSERT_GT(p.frame.rows.rows_per_page, 35);
  ASSERT_LT(p.frame.rows.rows_per_page, 70);

  auto pages = pages_of(pdf_text(pdf.string()));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pdf_pages(pdf.string()), 2);
  int split = p.frame.rows.rows_per_page;
  for (int i = 0; i < 2; ++i) {
    const std::string& page = pages[static_cast<size_t>(i)];
    size_t title = page.find("Rows of Group:");
    ASSERT_NE(title, std::string::npos) << page;
    EXPECT_NE(page.substr(title, page.find('\n', title) - title).find("All"), std::string::npos) << page;
    EXPECT_NE(page.find("Device ID"), std::string::npos);
    EXPECT_NE(page.find("Location"), std::string::npos);
    EXPECT_NE(page.find("- Page " + std::to_string(i + 1) + " -"), std::string::npos) << page;
  }
  EXPECT_NE(pages[0].find("0040AF000001"), std::string::npos);
  // The space at the end keeps "Row 5" from matching "Row 51".
  auto row = [](int n) { return "Row " + std::to_string(n) + " "; };
  EXPECT_NE(pages[0].find(row(split)), std::string::npos);
  EXPECT_EQ(pages[0].find(row(split + 1)), std::string::npos);
  EXPECT_NE(pages[1].find(row(split + 1)), std::string::npos);
  EXPECT_EQ(pages[1].find(row(split)), std::string::npos);
  EXPECT_NE(pages[1].find("0040AF000070"), std::string::npos);
  EXPECT_EQ(pages[1].find("0040AF000001"), std::string::npos);
  // A page image for people to look at.
  std::string png = (std::filesystem::path(ui::screenshot_dir()) / "frame_report_page").string();
  std::filesystem::create_directories(ui::screenshot_dir());
  // The exit status is not looked at, so the test passes without the tool and there is just no
  // image.
  std::system(("pdftoppm -r 50 -png -f 1 -l 1 '" + pdf.string() + "' '" + png + "'").c_str());
}

TEST(Print, AViewThatGivesNoPageCountPrintsOnePage) {
  Program p;
  auto pdf = temp_file("one.pdf");
  std::filesystem::remove(pdf);
  ui::print_dialogs().Script(ui::PrinterChoice{.output_file = pdf.string()});
  // Called on the pane directly, since the Print command is handled by the row pane alone.
  EXPECT_TRUE(p.frame.groups.OnFilePrint());
  EXPECT_EQ(pdf_pages(pdf.string()), 1);
}

TEST(Print, CancelledDialogPrintsNothing) {
  Program p;
  ui::print_dialogs().Script(std::nullopt);
  // Command reports that the handler ran, not how the dialog ended, so it is true even for a
  // cancelled one.
  EXPECT_TRUE(p.t.driver().Command(p.frame, ui::ID_FILE_PRINT));
  EXPECT_FALSE(p.frame.rows.printed);
  EXPECT_EQ(p.frame.rows.begun, 0);
}

TEST(Print, ContextDrawsTextInDevicePixels) {
  auto pdf = temp_file("context.pdf");
  ui::PrintContext dc(ui::PrinterChoice{.output_file = pdf.string()}, 600);
  EXPECT_EQ(dc.pixels_per_inch_y(), 600);
  // Letter less a quarter inch each side.
  EXPECT_NEAR(dc.horz_res(), 8 * 600, 2);
  // Eleven inches less a quarter at top and bottom leaves 10.5, or 6300 pixels; two pixels are
  // allowed for rounding.
  EXPECT_NEAR(dc.vert_res(), 10.5 * 600, 2);
  EXPECT_FALSE(dc.StartPage());  // not before StartDoc
  ASSERT_TRUE(dc.StartDoc("Status"));
  for (int page = 1; page <= 3; ++page) {
    ASSERT_TRUE(dc.StartPage());
    dc.SelectFont({.face = "Courier", .height = 100, .weight = 700});
    int h = dc.text_height();
    EXPECT_GT(h, 80);
    EXPECT_LT(h, 130);
    dc.TextOut(200, 700, "Banner line " + std::to_string(page));
    dc.TextOut(200, 700 + h, "Second line");
    ASSERT_TRUE(dc.EndPage());
  }
  EXPECT_EQ(dc.pages_started(), 3);
  ASSERT_TRUE(dc.EndDoc());
  auto pages = pages_of(pdf_text(pdf.string()));
  ASSERT_EQ(pages.size(), 3u);
  size_t banner = pages[2].find("Banner line 3");
  ASSERT_NE(banner, std::string::npos) << pages[2];
  EXPECT_GT(pages[2].find("Second line"), banner);
  EXPECT_EQ(pages[0].find("Banner line 3"), std::string::npos);
}

TEST(Print, PreviewShowsPagesAndGivesTheBarsBack) {
  Program p;
  // Hiding the bar first makes the test tell apart restoring the earlier state from simply showing
  // both bars when preview closes.
  p.frame.ShowStatusBar(false);  // remembered as it was
  EXPECT_TRUE(p.t.driver().Command(p.frame, ui::ID_FILE_PRINT_PREVIEW));
  ASSERT_TRUE(p.frame.InPreview());
  EXPECT_TRUE(ui::print_dialogs().log().empty());  // preview asks for no printer
  ui::FrameWindow::Preview* pv = p.frame.preview();
  EXPECT_EQ(pv->page_count(), 2);
  EXPECT_EQ(pv->page_text(), "Page 1");
  EXPECT_FALSE(p.frame.GetToolBar(kMain)->IsVisible());
  EXPECT_EQ(p.frame.window()->centralWidget(), pv->widget());
  QImage first = pv->page_image();
  ASSERT_FALSE(first.isNull());
  // Something is drawn: the grey title box at the top of the page.
  bool grey = false;
  // Looks down the middle of the page's top eighth for the exact fill colour and stops at the
  // first match, so title text covering part of the line does no harm.
  for (int y = 0; y < first.height() / 8 && !grey; ++y)
    grey = first.pixelColor(first.width() / 2, y) == QColor(192, 192, 192);
  EXPECT_TRUE(grey);
  p.frame.window()->resize(700, 600);
  QCoreApplication::processEvents();
  pv->NextPage();  // drawn again at the size the window now gives it
  pv->PrevPage();
  EXPECT_TRUE(pv->widget()->isVisible());
  ui::save_screenshot(p.frame.window(), "frame_print_preview");
  EXPECT_TRUE(pv->NextPage());
  EXPECT_EQ(pv->page_text(), "Page 2");
  EXPECT_FALSE(pv->NextPage());
  EXPECT_TRUE(pv->PrevPage());
  EXPECT_TRUE(p.t.driver().Command(p.frame, ui::AFX_ID_PREVIEW_CLOSE));
  EXPECT_FALSE(p.frame.InPreview());
  // Pending events are handled before the checks, so work left over from closing the preview is
  // done when the central widget is compared.
  QCoreApplication::processEvents();
  EXPECT_EQ(p.frame.window()->centralWidget(), p.frame.splitter());
  EXPECT_TRUE(p.frame.GetToolBar(kMain)->IsVisible());
  EXPECT_FALSE(p.frame.GetStatusBar()->IsVisible());
  EXPECT_EQ(p.frame.rows.ended, 1);
}

// --- the whole window, as a person sees it ---------------------------------

TEST(Frame, MainWindowScreenshot) {
  Program p;
  p.frame.window()->resize(900, 480);
  p.frame.rows.tree->setCurrentItem(p.frame.rows.tree->topLevelItem(1));
  p.app.NoteMessage();
  p.app.DrainIdle();
  QCoreApplication::processEvents();
  ASSERT_NE(p.frame.window()->menuBar(), nullptr);
  EXPECT_EQ(p.frame.window()->menuBar()->actions().size(), 5);
  EXPECT_EQ(p.frame.window()->windowTitle(), "Frame Test");
  EXPECT_TRUE(ui::save_screenshot(p.frame.window(), "frame_main_window"));
  // The frame was made wider after the split was set, so this also checks that the group pane kept
  // its width and the row pane took the extra room.
  auto sizes = p.frame.splitter()->sizes();
  ASSERT_EQ(sizes.size(), 2);
  EXPECT_EQ(sizes[0], 200);
}

}  // namespace
