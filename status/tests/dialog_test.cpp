// The status window through DisplayStatus, offscreen, over simulated print
// servers: copy and print of one and every category, moving between the
// categories, refresh after the device changed, a device that stops
// answering, and screenshots of every category.
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMouseEvent>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>

#include "../src/dialog.h"
#include "../src/resources.h"
#include "file_bytes.h"
#include "hemvik.h"
#include "hemvik_fixture.h"
#include "platform/ui_frame.h"
#include "service_sim.h"

namespace {

using namespace hemvik_test;
using hemvik::CUiStatusDlg;

// Holds only what the last copy command wrote, so a test takes the text before it issues another
// copy.
std::string clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }

// The final "-" makes pdftotext write to standard output, which the pipe reads. A failed popen or
// a tool that prints nothing gives an empty string, so callers check for text they expect. The
// path stands in single quotes for the shell and must not contain one itself.
std::string pdf_text(const std::string& pdf) {
  std::string out;
  if (FILE* p = popen(("pdftotext -enc UTF-8 '" + pdf + "' -").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Counts matches that do not overlap, since the search resumes behind the whole match: "aa" is
// counted once in "aaa". The searched text must not be empty, or the position would not advance
// and the loop would not end.
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Runs of spaces as one, as the PDF text shows them.
std::string squeeze(const std::string& s) {
  std::string out;
  // A space is dropped only if the output already ends in one, so "a   b" becomes "a b" while tabs
  // and line ends pass through.
  for (char c : s)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

// The lines of a copied text without their tabs, in order.
std::vector<std::string> lines_of(const std::string& copied) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < copied.size()) {
    size_t end = copied.find("\r\n", start);
    // A last line without CR LF runs to the end of the text; start then lands beyond the size and
    // the loop ends.
    if (end == std::string::npos) end = copied.size();
    std::string l = copied.substr(start, end - start);
    // On a line of tabs only, find_first_not_of gives npos and erase removes everything, so the
    // line is dropped below as empty.
    l.erase(0, l.find_first_not_of('\t'));
    // The PDF text is squeezed the same way before the comparison, so both sides must lose their
    // runs of spaces.
    l = squeeze(l);
    while (!l.empty() && l.back() == ' ') l.pop_back();
    if (!l.empty()) out.push_back(l);
    start = end + 2;
  }
  return out;
}

class DialogTest : public HemvikTest {
 protected:
  // Runs DisplayStatus with fn working the window; returns its result.
  int display(const char* id, std::function<void(CUiStatusDlg&)> fn) {
    // The expectation is registered first because DisplayStatus returns only after the window has
    // closed; fn runs while that call is still in progress.
    ui::driver().Expect(hemvik::kStatusDialog, [fn](ui::ModalWindow& w) {
      auto& dlg = w.as<CUiStatusDlg>();
      // A failing ASSERT inside fn leaves only fn, so the window is still closed below and the
      // test can go on.
      fn(dlg);
      // A failed refresh closes the window by itself, and then there is nothing left to click.
      if (dlg.is_running()) dlg.ClickDlgItem(hemvik::kCmdClose);
    });
    return DisplayStatus(id, 0);
  }
  std::string temp_pdf(const std::string& name) {
    // The process ID in the directory name keeps test processes running side by side from writing
    // over each other's PDFs.
    const auto dir = std::filesystem::temp_directory_path() / ("hemvik_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / (name + ".pdf")).string();
  }
};

TEST_F(DialogTest, CopyAllOfEveryFamilyIsItsGoldenText) {
  for (const auto& f : families()) add(f.id, f.family, f.model);
  discover();
  for (const auto& f : families()) {
    std::string copied;
    unsigned current_after = 0;
    const int result = display(f.id, [&](CUiStatusDlg& dlg) {
      // With binding 1 the environment category shows a fixed note instead of client library
      // versions, so the golden text does not depend on this machine.
      dlg.snapshot().clientBinding = 1;  // the workstation's, not the device's
      // Moving off the first category matters: from General, a copy that simply went back to the
      // start would look like one that restores the selection.
      dlg.ChooseItem(1);
      dlg.OnCommand(hemvik::kCmdCopyAll, ui::Notify::Clicked);
      copied = clipboard();
      current_after = dlg.current_category();
    });
    EXPECT_EQ(result, 1) << f.id;
    EXPECT_TRUE(without_uptime(copied) ==
                brelloc_test::slurp(std::string(HEMVIK_GOLDEN_DIR) + "/" + f.family + ".txt"))
        << f.family << ":\n" << copied;
    // The category shown before is shown again.
    EXPECT_EQ(current_after, hemvik::kCatNetwork) << f.family;
  }
}

TEST_F(DialogTest, CopyOfOneCategoryAndOfARootWithoutLines) {
  add("PR000501", "dunmar");
  discover();
  display("PR000501", [&](CUiStatusDlg& dlg) {
    dlg.ClickDlgItem(hemvik::kCmdCopy);
    const std::string general = clipboard();
    // rfind with position 0 can match only at the start, so this tests a prefix. The tabs count
    // the depth: none for the category, one for the section, two for its line.
    EXPECT_EQ(general.rfind("General\r\n\tGeneral Status Information\r\n\t\tName: PR000501\r\n", 0), 0u)
        << general;
    // A category with lines ends in an extra blank line, which separates it from the next one when
    // several are copied.
    EXPECT_EQ(general.substr(general.size() - 4), "\r\n\r\n");
    // This result leaves the category as a bare root. The copy is then the title and a single CR
    // LF, without the closing blank line.
    dlg.snapshot().tcpipResult[2] = 5;
    // Draws from the snapshot as altered above; a refresh would read the device again and lose the
    // change.
    dlg.Render(hemvik::kCatTcpipPrinting);
    dlg.ClickDlgItem(hemvik::kCmdCopy);
    EXPECT_EQ(clipboard(), "TCP/IP Printing\r\n");
  });
}

TEST_F(DialogTest, PrintAllToPdfHoldsEveryLineOnNumberedPages) {
  add("PR000502", "dunmar");
  discover();
  const std::string pdf = temp_pdf("all");
  std::string copied;
  display("PR000502", [&](CUiStatusDlg& dlg) {
    // The copied text of all categories serves as the list of lines that the PDF has to contain.
    dlg.OnCopy(true);
    copied = clipboard();
    // The answer must be queued before the command, because the print dialog is asked for while
    // the command runs.
    ui::print_dialogs().Script(ui::PrinterChoice{.output_file = pdf});
    dlg.OnCommand(hemvik::kCmdPrintAll, ui::Notify::Clicked);
    EXPECT_EQ(dlg.current_category(), hemvik::kCatGeneral);
  });
  const auto requests = ui::print_dialogs().log();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].flags, ui::PD_NOSELECTION | ui::PD_NOPAGENUMS | ui::PD_HIDEPRINTTOFILE);
  const std::string text = squeeze(pdf_text(pdf));
  ASSERT_FALSE(text.empty());
  // Every line in order.
  size_t at = 0;
  // Each search starts behind the previous match. A line that occurs twice in the copy must
  // therefore occur twice in the PDF, and a swapped pair fails.
  for (const std::string& l : lines_of(copied)) {
    const size_t found = text.find(l, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << l;
    at = found + l.size();
  }
  // Each page has its banner and number; more than one page was needed.
  const size_t pages = count_of(text, "Status for Device: PR000502");
  EXPECT_GE(pages, 2u);
  // The dashes and spaces belong to the searched text, so page 1 is not also found in "- 11 -".
  for (size_t p = 1; p <= pages; ++p) EXPECT_EQ(count_of(text, "- " + std::to_string(p) + " -"), 1u) << p;
  // A category's heading is printed once, not again on the page it continues on.
  EXPECT_EQ(count_of(text, "Environment Information"), 1u);
}

TEST_F(DialogTest, PrintCurrentAndCancelledPrint) {
  add("PR000503", "dunmar");
  discover();
  const std::string pdf = temp_pdf("one");
  display("PR000503", [&](CUiStatusDlg& dlg) {
    // No printer choice has been scripted yet, and the dialog then answers as cancelled.
    dlg.ClickDlgItem(hemvik::kCmdPrint);  // cancelled: nothing printed
    ui::print_dialogs().Script(ui::PrinterChoice{.output_file = pdf});
    dlg.ChooseItem(1);
    dlg.ClickDlgItem(hemvik::kCmdPrint);
  });
  const std::string text = pdf_text(pdf);
  EXPECT_EQ(count_of(text, "Network Information"), 1u);
  EXPECT_NE(text.find("Number of Packets Received: 0"), std::string::npos);
  // Lines of General would appear here if the command printed more than the current category.
  EXPECT_EQ(text.find("General Status Information"), std::string::npos);
  EXPECT_EQ(count_of(text, "- 1 -"), 1u);
  // The cancelled request is logged as well, so two are expected although one PDF was written.
  EXPECT_EQ(ui::print_dialogs().log().size(), 2u);
}

TEST_F(DialogTest, MovingBetweenCategoriesWithKeysAndClicks) {
  add("PR000504", "dunmar");
  discover();
  display("PR000504", [&](CUiStatusDlg& dlg) {
    auto* list = dlg.item<QListWidget>(hemvik::kCategoryList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dlg.current_category(), hemvik::kCatGeneral);
    ui::press_key(list, Qt::Key_Up);  // first item: nothing happens
    EXPECT_EQ(dlg.current_category(), hemvik::kCatGeneral);
    ui::press_key(list, Qt::Key_Down);
    EXPECT_EQ(dlg.current_category(), hemvik::kCatNetwork);
    EXPECT_EQ(dlg.category_title(), "Network Information");
    // A click on an item's label makes it current.
    const QRect r = list->visualItemRect(list->item(2));
    // Qt item views receive mouse events on their viewport, so the position is in viewport
    // coordinates and the event goes there, not to the list.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(r.center()), list->viewport()->mapToGlobal(QPointF(r.center())),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    EXPECT_EQ(dlg.current_category(), hemvik::kCatPorts);
    const int last = list->count() - 1;
    dlg.ChooseItem(last);
    ui::press_key(list, Qt::Key_Down);  // last item: nothing happens
    EXPECT_EQ(dlg.current_category(), hemvik::kCatEnvironment);
    // Collapse keeps the root open; expand opens every line.
    auto* tree = dlg.item<QTreeWidget>(hemvik::kStatusTree);
    dlg.ClickDlgItem(hemvik::kCmdCollapse);
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_FALSE(tree->topLevelItem(0)->child(0)->isExpanded());
    dlg.ClickDlgItem(hemvik::kCmdExpand);
    EXPECT_TRUE(tree->topLevelItem(0)->child(0)->isExpanded());
  });
}

TEST_F(DialogTest, RefreshShowsTheChangedDeviceAndClosesWhenItStopsAnswering) {
  add("PR000505", "dunmar");
  discover();
  const int result = display("PR000505", [&](CUiStatusDlg& dlg) {
    // The name changes on the device after the window has read it, so only a new read can bring it
    // into the copied text.
    ASSERT_EQ(DMSetBrellocAlias("PR000505", "Front Office"), 0);
    dlg.ClickDlgItem(hemvik::kCmdRefresh);
    dlg.OnCopy(false);
    EXPECT_NE(clipboard().find("Name: Front Office"), std::string::npos);
    EXPECT_EQ(ui::messages().log().size(), 0u);
    // The next refresh fails: it reports one message and ends the window, which is why display()
    // checks that the window still runs.
    set_down("PR000505", true);
    dlg.ClickDlgItem(hemvik::kCmdRefresh);
    EXPECT_EQ(ui::messages().log().size(), 1u);
  });
  // The window closed by itself; the first collection had succeeded.
  EXPECT_EQ(result, 1);
}

TEST_F(DialogTest, DisplayStatusAnswersWhetherTheDeviceAnswered) {
  add("PR000506", "dunmar");
  discover();
  set_down("PR000506", true);
  bool opened = false;
  ui::driver().Expect(hemvik::kStatusDialog, [&](ui::ModalWindow&) { opened = true; });
  EXPECT_EQ(DisplayStatus("PR000506", 0), 0);
  EXPECT_EQ(ui::messages().log().size(), 1u);
  EXPECT_EQ(ui::messages().log()[0].flags & ui::MB_ICONMASK, ui::MB_ICONERROR);

  set_down("PR000506", false);
  auto& dev = model("PR000506");
  // Clears what earlier steps logged, so that the count below belongs to a single DisplayStatus
  // call.
  dev.services().status_log.clear();
  EXPECT_EQ(display("PR000506", [](CUiStatusDlg&) {}), 1);
  const size_t first = dev.services().status_log.size();
  ASSERT_GT(first, 0u);
  // A second call reads everything again.
  EXPECT_EQ(display("PR000506", [](CUiStatusDlg&) {}), 1);
  // Reading everything twice about doubles the log, while a cached answer would hardly grow it.
  // With 10 requests at first, the total must exceed 15; 20 passes and 10 does not. The margin
  // allows the two calls to differ a little.
  EXPECT_GT(dev.services().status_log.size(), first + first / 2);
}

TEST_F(DialogTest, EveryCategoryAsAPersonSeesIt) {
  add("PR000507", "dunmar");
  discover();
  // Runs before the window opens, so its first collection already finds these services set up.
  configure_mix("PR000507");
  display("PR000507", [&](CUiStatusDlg& dlg) {
    auto* list = dlg.item<QListWidget>(hemvik::kCategoryList);
    for (int i = 0; i < list->count(); ++i) {
      dlg.ChooseItem(i);
      QApplication::processEvents();  // the views settle their scroll ranges
      const std::string name = "hemvik_" + std::to_string(i) + "_" + std::to_string(dlg.current_category());
      EXPECT_TRUE(dlg.SaveScreenshot(name)) << name;
      const auto faults = ui::check_layout(dlg.window());
      EXPECT_TRUE(faults.empty()) << name << "\n" << ui::describe(faults);
    }
    EXPECT_EQ(dlg.window()->windowTitle().toStdString(), "Status for Device: PR000507");
  });
}

}  // namespace
