// The property sheet's and the wizard's page rules.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTabBar>

#include "test_module.h"

namespace {

using namespace uitest;

using Log = std::vector<std::string>;

// A page that logs what the sheet does to it and can be told to refuse.
class Page : public ui::PropertyPage {
 public:
  // Holds the log by reference, so the log has to outlive the page. The pages of one test share
  // one log, which is what lets a test check the order of events across pages and not just within
  // one.
  Page(int id, Log& log) : ui::PropertyPage(test_module(), id), log_(log) {}
  std::string tag() const { return std::to_string(template_id()); }

  // The hook runs between the log entry and the base class call. A hook may take the page off its
  // sheet, and the entry is still there to show that initialisation was tried.
  bool OnInitDialog() override {
    log_.push_back("init:" + tag());
    if (on_init) on_init(*this);
    return ui::PropertyPage::OnInitDialog();
  }
  // The base class is not called here. Without a hook the page accepts activation; with one, the
  // hook's answer is the page's answer, and false refuses to be shown.
  bool OnSetActive() override {
    log_.push_back("set:" + tag());
    if (on_set) return on_set(*this);
    return true;
  }
  // The entry is written before the answer is known, so a refused attempt shows up as "kill:" too.
  // With refuse_kill set, the && stops before the base class is reached.
  bool OnKillActive() override {
    log_.push_back("kill:" + tag());
    return !refuse_kill && ui::PropertyPage::OnKillActive();
  }
  // Logs without calling the base class, so whatever a page's member holds after OK was stored by
  // another step. OnCancel works the same way.
  void OnOK() override { log_.push_back("ok:" + tag()); }
  void OnCancel() override { log_.push_back("cancel:" + tag()); }
  // The sheet acts on the returned number: 0 goes to the next page in order, -1 stays, and a
  // template id such as 104 jumps to that page.
  int OnWizardNext() override {
    log_.push_back("next:" + tag());
    return next;
  }
  int OnWizardBack() override {
    log_.push_back("back:" + tag());
    return back;
  }
  bool OnWizardFinish() override {
    log_.push_back("finish:" + tag());
    return finish;
  }
  // Templates 101 to 106 each have an edit with id 1000, so this one binding serves whichever page
  // template is used.
  void DoDataExchange(ui::DataExchange& dx) override { ui::DDX_Text(dx, 1000, text); }

  std::function<void(Page&)> on_init;
  // Gets the page itself, so a hook can remove it from the sheet while it is being activated.
  std::function<bool(Page&)> on_set;
  bool refuse_kill = false;
  // Read anew at each press of Next, so a test can change it while the wizard runs.
  int next = 0;
  int back = 0;
  bool finish = true;
  std::string text;

 private:
  Log& log_;
};

// Compares whole entries: "init:10" would not count an "init:101".
int count(const Log& log, const std::string& what) {
  return static_cast<int>(std::count(log.begin(), log.end(), what));
}

// rfind with position 0 can match at the start of the string alone, which makes it a starts-with
// test. The kept entries stay in log order, so the result can be compared with an expected
// sequence.
Log only(const Log& log, const std::string& prefix) {
  Log out;
  for (const auto& s : log)
    if (s.rfind(prefix, 0) == 0) out.push_back(s);
  return out;
}

// findChild searches the whole tree below the window and gives null when there is no tab bar, so
// this is for sheets in tab form.
QTabBar* tab_bar(ui::PropertySheet& s) { return s.window()->findChild<QTabBar*>(); }

TEST(PropertySheet, PagesInitOnFirstDisplayAndOkRunsDisplayedPagesInOrder) {
  ui::ScopedUiTest t;
  Log log;
  // Log, pages and sheet are declared in this order so that they are destroyed in reverse: the
  // sheet goes first, while the pages it points to and the log they write to still exist.
  Page p1(101, log), p2(102, log), p3(103, log);
  ui::PropertySheet sheet(test_module(), 1);
  sheet.AddPage(&p1);
  sheet.AddPage(&p2);
  sheet.AddPage(&p3);
  // The handler is registered first because DoModal blocks until the sheet ends; the driver runs
  // the handler inside that call. The 1 is the id the sheet was built with, which is also the
  // string id of its caption.
  t.driver().Expect(1, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    EXPECT_EQ(s.window()->windowTitle(), "Test Sheet");
    EXPECT_FALSE(p2.was_displayed());
    EXPECT_FALSE(p3.was_displayed());
    // Page indexes count from 0, so 2 is p3. A failed ASSERT leaves just this lambda, not the
    // whole test.
    ASSERT_TRUE(s.SetActivePage(2));
    // Typed after the page's first display and before two page changes, so the text also has to
    // survive leaving the page and coming back.
    p3.SetDlgItemText(1000, "three");
    EXPECT_TRUE(s.SetActivePage(0));
    EXPECT_TRUE(s.SetActivePage(2));  // a second visit does not initialise again
    EXPECT_TRUE(s.PressButton(ui::PSBTN_OK));
  });
  EXPECT_EQ(sheet.DoModal(), ui::IDOK);
  EXPECT_EQ(count(log, "init:101"), 1);
  EXPECT_EQ(count(log, "init:103"), 1);
  // Page 102 was skipped over and never shown, so it must not have been initialised by the jump
  // from index 0 to 2 or by OK.
  EXPECT_EQ(count(log, "init:102"), 0);
  // OK checks the active page (103) first, then runs the displayed pages in page order.
  Log tail(log.end() - 3, log.end());
  // There is no "ok:102" between the two, since OK passes over pages that were never displayed.
  // The slice needs at least three entries in the log, which the page changes above provide.
  EXPECT_EQ(tail, (Log{"kill:103", "ok:101", "ok:103"}));
  // Page::OnOK only logs, so the text reached the member through DoDataExchange and not through
  // the OK handler.
  EXPECT_EQ(p3.text, "three");
}

TEST(PropertySheet, RefusingPageKeepsItsTabAndBlocksOk) {
  ui::ScopedUiTest t;
  Log log;
  Page p1(101, log), p2(102, log);
  p1.refuse_kill = true;
  ui::PropertySheet sheet(test_module(), 1);
  sheet.AddPage(&p1);
  sheet.AddPage(&p2);
  t.driver().Expect(1, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    // Changing the index in code makes the tab bar emit the same change signal as a click. The tab
    // bar has then already moved, so the sheet has to set it back after p1 refuses, which the next
    // check looks for.
    tab_bar(s)->setCurrentIndex(1);  // the user clicks the second tab
    EXPECT_EQ(tab_bar(s)->currentIndex(), 0);
    EXPECT_EQ(s.GetActivePage(), &p1);
    EXPECT_FALSE(p2.was_displayed());
    // OK asks the active page for leave first. p1 still refuses, so the sheet keeps running and no
    // "ok:" entry may appear for this press.
    s.PressButton(ui::PSBTN_OK);
    EXPECT_TRUE(s.is_running());
    p1.refuse_kill = false;
    s.PressButton(ui::PSBTN_OK);
  });
  EXPECT_EQ(sheet.DoModal(), ui::IDOK);
  // One entry for two presses of OK: the refused press ran no page's OnOK, and p2 was never
  // displayed.
  EXPECT_EQ(only(log, "ok:"), Log{"ok:101"});
}

TEST(PropertySheet, CancelResetsDisplayedPagesAndSavesNothing) {
  ui::ScopedUiTest t;
  Log log;
  Page p1(101, log), p2(102, log);
  ui::PropertySheet sheet(test_module(), 1);
  sheet.AddPage(&p1);
  sheet.AddPage(&p2);
  t.driver().Expect(1, [](ui::ModalWindow& w) { w.as<ui::PropertySheet>().PressButton(ui::PSBTN_CANCEL); });
  EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
  EXPECT_EQ(only(log, "ok:"), Log{});
  // Cancel follows the same rule as OK: p2 was never shown, so it is not told.
  EXPECT_EQ(only(log, "cancel:"), Log{"cancel:101"});
}

TEST(PropertySheet, PagesRemovingThemselvesInTheirInitialisation) {
  ui::ScopedUiTest t;
  Log log;
  Page p1(101, log), p2(102, log), p3(103, log);
  ui::PropertySheet sheet(test_module(), 1);
  // The first page finds its record unreadable and leaves; so does the third
  // when the user gets to it.
  p1.on_init = [&](Page& p) { sheet.RemovePage(&p); };
  // Removal happens inside the page's own initialisation, and Page::OnInitDialog still goes on to
  // the base class afterwards. The sheet therefore has to cope with a page that has already left
  // when its initialisation returns.
  p3.on_init = [&](Page& p) {
    sheet.RemovePage(&p);
    EXPECT_EQ(p.GetDlgItem(1000), nullptr);  // its controls are gone at once
  };
  sheet.AddPage(&p1);
  sheet.AddPage(&p2);
  sheet.AddPage(&p3);
  t.driver().Expect(1, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    // p1 left while the sheet was opening, before the handler got control. The remaining pages
    // have moved down: p2 is now index 0 and p3 index 1.
    EXPECT_EQ(s.GetPageCount(), 2);
    EXPECT_EQ(s.GetActivePage(), &p2);
    EXPECT_EQ(tab_bar(s)->count(), 2);
    // The call starts p3's initialisation, which removes it, so there is nothing to switch to and
    // the result is false. The count then drops from 2 to 1.
    EXPECT_FALSE(s.SetActivePage(1));  // p3 removes itself: p2 stays
    EXPECT_EQ(s.GetPageCount(), 1);
    EXPECT_EQ(s.GetActivePage(), &p2);
    EXPECT_EQ(tab_bar(s)->count(), 1);
    s.PressButton(ui::PSBTN_OK);
  });
  EXPECT_EQ(sheet.DoModal(), ui::IDOK);
  EXPECT_EQ(only(log, "ok:"), Log{"ok:102"});
}

TEST(PropertySheet, SheetWhosePagesAllLeaveEndsCancelled) {
  ui::ScopedUiTest t;
  Log log;
  Page p1(101, log);
  ui::PropertySheet sheet(test_module(), 1);
  p1.on_init = [&](Page& p) { sheet.RemovePage(&p); };
  sheet.AddPage(&p1);
  // No handler is registered, because the only page leaves while the sheet opens. The sheet ends
  // by itself with the Cancel result, and the empty opened() list shows that the driver was never
  // offered a window.
  EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(t.driver().opened().empty());
}

TEST(PropertySheet, PagesAddedReplacedAndRetitledWhileRunning) {
  ui::ScopedUiTest t;
  Log log;
  Page p1(101, log), p2(102, log), p4(104, log), p5(105, log);
  ui::PropertySheet sheet(test_module(), 1);
  sheet.AddPage(&p1);
  sheet.AddPage(&p2);
  t.driver().Expect(1, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    s.AddPage(&p4);
    // p5 takes p2's position and is not appended, so the order becomes 101, 105, 104 even though
    // p4 was added earlier.
    EXPECT_TRUE(s.ReplacePage(&p2, &p5));
    // Template 105 has an empty caption, so its tab has no title until one is set. String 11 of
    // the test module is "Page Five".
    s.SetPageTitle(&p5, test_module().string(11));
    s.SetTitle("Properties of PRN1");
    QTabBar* tabs = tab_bar(s);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Page One");
    EXPECT_EQ(tabs->tabText(1), "Page Five");
    EXPECT_EQ(tabs->tabText(2), "Page Four");
    EXPECT_EQ(s.window()->windowTitle(), "Properties of PRN1");
    // Pages can be chosen by pointer as well as by index, which spares the test from working out
    // where p4 stands after the replacement.
    EXPECT_TRUE(s.SetActivePage(&p4));
    p4.SetDlgItemText(1000, "page four");
    EXPECT_TRUE(s.SaveScreenshot("ui-property-sheet"));
    s.PressButton(ui::PSBTN_OK);
  });
  EXPECT_EQ(sheet.DoModal(), ui::IDOK);
  // p5 sits between the two but was never displayed, so it gets no OK. p2 was replaced before its
  // first display, so it was not initialised either.
  EXPECT_EQ(only(log, "ok:"), (Log{"ok:101", "ok:104"}));
  EXPECT_EQ(count(log, "init:102"), 0);
}

TEST(PropertySheet, NoApplyButtonUnlessAsked) {
  ui::ScopedUiTest t;
  Log log;
  Page p1(101, log);
  for (bool apply : {false, true}) {
    // p1 lives through both turns of the loop, and the first turn leaves it marked as modified.
    // Without this reset the second turn would not start with Apply disabled.
    p1.SetModified(false);
    ui::PropertySheet sheet(test_module(), 1);
    sheet.SetApplyButton(apply);
    sheet.AddPage(&p1);
    t.driver().Expect(1, [&](ui::ModalWindow& w) {
      auto& s = w.as<ui::PropertySheet>();
      bool has_apply = false;
      for (auto* b : s.window()->findChildren<QPushButton*>())
        has_apply = has_apply || b->text() == "&Apply";
      EXPECT_EQ(has_apply, apply);
      EXPECT_FALSE(s.IsButtonEnabled(ui::PSBTN_APPLYNOW));
      p1.SetModified();
      // A modified page enables Apply only on a sheet that has the button. In the first turn the
      // page is just as modified, but the answer stays false.
      EXPECT_EQ(s.IsButtonEnabled(ui::PSBTN_APPLYNOW), apply);
      s.PressButton(ui::PSBTN_CANCEL);
    });
    sheet.DoModal();
    // The sheet belongs to this turn and the page to the whole test, so the page is detached
    // before the sheet is destroyed and can be added to the next one.
    sheet.RemovePage(&p1);
  }
}

TEST(PropertySheet, PageRemovingItselfOnActivationHandsOverToTheNext) {
  ui::ScopedUiTest t;
  Log log;
  Page p1(101, log), p2(102, log), p3(103, log);
  ui::PropertySheet sheet(test_module(), 1);
  // Unlike a removal during initialisation, the page here is already initialised and is being
  // activated when it leaves. It still answers true.
  p2.on_set = [&](Page& p) {
    sheet.RemovePage(&p);
    return true;
  };
  sheet.AddPage(&p1);
  sheet.AddPage(&p2);
  sheet.AddPage(&p3);
  t.driver().Expect(1, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    // The pages are 101, 102, 103 and index 1 is asked for. Once 102 has gone the list is 101,
    // 103, so index 1 now means p3. The call reports success although the page asked for is no
    // longer there.
    EXPECT_TRUE(s.SetActivePage(1));
    EXPECT_EQ(s.GetActivePage(), &p3);  // p3 moved into p2's place
    EXPECT_EQ(tab_bar(s)->currentIndex(), 1);
    s.PressButton(ui::PSBTN_OK);
  });
  EXPECT_EQ(sheet.DoModal(), ui::IDOK);
  EXPECT_EQ(only(log, "ok:"), (Log{"ok:101", "ok:103"}));
}

TEST(PropertySheet, ApplyRunsDisplayedPagesAndStaysHelpGoesToTheActivePage) {
  ui::ScopedUiTest t;
  Log log;
  Page p1(101, log), p2(102, log);
  ui::PropertySheet sheet(test_module(), 1);
  sheet.SetApplyButton(true);
  sheet.SetHelpButton(true);
  sheet.AddPage(&p1);
  sheet.AddPage(&p2);
  t.driver().Expect(1, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    // Apply is enabled by a modified page, and a disabled button cannot be pressed, so this has to
    // come before the press.
    p1.SetModified();
    EXPECT_TRUE(s.PressButton(ui::PSBTN_APPLYNOW));
    EXPECT_TRUE(s.is_running());
    EXPECT_FALSE(s.IsButtonEnabled(ui::PSBTN_APPLYNOW));  // nothing left to apply
    // Makes p2 the active page, so the help request below must carry 102 and not 101. It also
    // comes after Apply, so p2 was not yet displayed when Apply ran.
    s.SetActivePage(1);
    EXPECT_TRUE(s.PressButton(ui::PSBTN_HELP));
    s.PressButton(ui::PSBTN_CANCEL);
  });
  EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
  // The single entry comes from Apply, which runs the pages' OnOK. Cancel adds none, so the sheet
  // can return IDCANCEL after changes were applied.
  EXPECT_EQ(only(log, "ok:"), Log{"ok:101"});
  auto help = ui::help().log();
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].file, "uitest.hlp");
  // The context number is the active page's template id added to a fixed base: 0x20000 + 102 =
  // 0x20066.
  EXPECT_EQ(help[0].data, 0x20000u + 102);
}

// --- wizard ----------------------------------------------------------------

// Pages that remember where Next brought them from, so Back retraces the
// route the pages chose.
struct Route {
  // One Route is shared by the pages of a wizard. 0 means that no page has been left with Next
  // yet.
  int previous = 0;  // the page last left with Next
  // Tells the page being activated which way the user came. Back sets it and Next clears it, each
  // before the sheet activates the other page.
  bool going_back = false;
};

// Each page remembers its own predecessor, and the shared Route carries it from page to page. Next
// on 101 sets previous to 101, and 104 stores that as came_from_. Next on 104 sets previous to
// 104, which 105 stores. Back on 105 returns 104, and 104, on being activated, puts previous back
// to 101. Back on 104 then returns 101.
class RoutedPage : public Page {
 public:
  RoutedPage(int id, Log& log, Route& route) : Page(id, log), route_(route) {}
  // The base class is called for its log entry and hook, but its answer is ignored: a routed page
  // does not refuse activation through on_set.
  bool OnSetActive() override {
    Page::OnSetActive();
    // Going back, the page restores the shared value from its own memory; going forward, it copies
    // the shared value into its memory. Swapping the two would lose the route after the first
    // Back.
    if (route_.going_back) route_.previous = came_from_;
    else came_from_ = route_.previous;
    // The buttons belong to the sheet and not to the page, so each page sets them again whenever
    // it is activated. The page must already be on a sheet, because the parent pointer is used
    // unchecked.
    GetParentSheet()->SetWizardButtons(final_page ? ui::PSWIZB_BACK | ui::PSWIZB_FINISH
                                                  : ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
    return true;
  }
  int OnWizardNext() override {
    int r = Page::OnWizardNext();
    // When the page stays, it returns before touching the route, so a refused Next does not record
    // a step that was not taken.
    if (r == -1) return -1;
    came_from_ = route_.previous;
    route_.previous = template_id();
    route_.going_back = false;
    return r;
  }
  int OnWizardBack() override {
    Page::OnWizardBack();
    route_.going_back = true;
    // Replaces the base class result, so the back field has no effect on routed pages. The value
    // is a template id, as with OnWizardNext.
    return came_from_;
  }
  bool final_page = false;

 private:
  Route& route_;
  int came_from_ = 0;
};

// A sheet and a wizard take the size of their largest page as laid out
// when they open, before that page was ever shown, and keep it.
TEST(PropertySheet, TakesTheSizeOfItsLargestPageAndKeepsIt) {
  ui::ScopedUiTest t;
  for (bool wizard : {false, true}) {
    Log log;
    // The small page is added first, so it is the one shown on opening. The large one has a
    // wrapping text, a group of check boxes and a list, and so needs more room than the single
    // edit of 101.
    Page small(101, log), large(106, log);
    ui::PropertySheet sheet(test_module(), 1);
    if (wizard) sheet.SetWizardMode();
    sheet.AddPage(&small);
    sheet.AddPage(&large);
    t.driver().Expect(1, [&](ui::ModalWindow& w) {
      auto& s = w.as<ui::PropertySheet>();
      // Lets pending layout and resize events run first; otherwise the size could be read before
      // it has settled.
      QApplication::processEvents();
      const QSize first = s.window()->size();
      EXPECT_TRUE(s.SaveScreenshot(wizard ? "ui-wizard-small-page" : "ui-sheet-small-page"));
      EXPECT_TRUE(s.SetActivePage(1));
      QApplication::processEvents();
      // The wizard flag is printed on failure to tell which turn of the loop failed.
      EXPECT_EQ(s.window()->size(), first) << wizard;
      // The large page has all the room it asks for.
      QWidget* page = large.widget();
      ASSERT_NE(page, nullptr);
      // minimumSizeHint is the least room the page's layout asks for, so a smaller page would have
      // its controls squeezed or cut off.
      EXPECT_GE(page->height(), page->minimumSizeHint().height()) << wizard;
      EXPECT_GE(page->width(), page->minimumSizeHint().width()) << wizard;
      EXPECT_TRUE(s.SaveScreenshot(wizard ? "ui-wizard-large-page" : "ui-sheet-large-page"));
      s.PressButton(ui::PSBTN_CANCEL);
    });
    sheet.DoModal();
  }
}

// A sheet that changes size while shown is named by the check behind the
// screenshot.
TEST(PropertySheet, ASizeChangeIsReportedAtTheNextScreenshot) {
  ui::ScopedUiTest t;
  Log log;
  Page p1(101, log);
  ui::PropertySheet sheet(test_module(), 1);
  sheet.AddPage(&p1);
  std::vector<std::string> reports;
  t.driver().Expect(1, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    QApplication::processEvents();
    // A fixed size sets both the minimum and the maximum, so the layout cannot undo the extra 40
    // pixels of height.
    s.window()->setFixedSize(s.window()->size() + QSize(0, 40));
    // Setting a reporter hands back the previous one. It is kept and put back below, because the
    // new one refers to a vector that lives only as long as this test.
    ui::LayoutReporter before =
        ui::set_layout_reporter([&](const std::string& r) { reports.push_back(r); });
    EXPECT_TRUE(s.SaveScreenshot("ui-sheet-resized"));
    ui::set_layout_reporter(std::move(before));
    s.PressButton(ui::PSBTN_CANCEL);
  });
  sheet.DoModal();
  // Exactly one report for one change. The ASSERT also protects the indexing on the following
  // line.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("resized: the window changed size from "), std::string::npos) << reports[0];
}

TEST(Wizard, RoutesByPageIdAndBackRetracesTheRoute) {
  ui::ScopedUiTest t;
  Log log;
  Route route;
  RoutedPage p1(101, log, route), p2(102, log, route), p3(103, log, route), p4(104, log, route),
      p5(105, log, route);
  // A non-zero result is read as a template id and not as an index, so the wizard goes straight to
  // page 104.
  p1.next = 104;  // skips 102 and 103
  p4.next = 0;    // the next page in order
  p5.final_page = true;
  ui::Wizard wiz(test_module(), 1);
  for (auto* p : {&p1, &p2, &p3, &p4, &p5}) wiz.AddPage(p);
  t.driver().Expect(1, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    EXPECT_TRUE(s.IsButtonEnabled(ui::PSBTN_NEXT));
    EXPECT_FALSE(s.IsButtonEnabled(ui::PSBTN_FINISH));
    s.PressButton(ui::PSBTN_NEXT);
    EXPECT_EQ(s.GetActivePage(), &p4);
    s.PressButton(ui::PSBTN_NEXT);
    EXPECT_EQ(s.GetActivePage(), &p5);
    EXPECT_FALSE(s.IsButtonEnabled(ui::PSBTN_NEXT));  // Finish stands in its place
    EXPECT_TRUE(s.IsButtonEnabled(ui::PSBTN_FINISH));
    EXPECT_TRUE(s.SaveScreenshot("ui-wizard-last-page"));
    s.PressButton(ui::PSBTN_BACK);
    EXPECT_EQ(s.GetActivePage(), &p4);
    s.PressButton(ui::PSBTN_BACK);
    EXPECT_EQ(s.GetActivePage(), &p1);  // not 103: the way it came
    // After Back has returned to the first page, the same way is walked again. This shows that
    // retracing left the route in a state from which Next still works.
    s.PressButton(ui::PSBTN_NEXT);
    s.PressButton(ui::PSBTN_NEXT);
    s.PressButton(ui::PSBTN_FINISH);
  });
  // A finished wizard has its own result, different from the IDOK of a property sheet.
  EXPECT_EQ(wiz.DoModal(), ui::ID_WIZFINISH);
  EXPECT_FALSE(p2.was_displayed() || count(log, "init:102") || count(log, "init:103"));
  // Kill-active runs on Back as on Next, after the page's own handler.
  Log steps = log;
  // Initialisation entries are dropped so that the list below holds only the repeated steps:
  // handler, kill-active and activation.
  std::erase_if(steps, [](const std::string& s) { return s.rfind("init:", 0) == 0; });
  // Each move reads as the handler of the page being left, its kill-active, then "set:" for the
  // page arrived at: "next:101", "kill:101", "set:104". The list ends with "finish:105" and no
  // "kill:105", so Finish does not ask for kill-active here.
  Log want{"set:101", "next:101", "kill:101", "set:104", "next:104", "kill:104", "set:105",
           "back:105", "kill:105", "set:104", "back:104", "kill:104", "set:101", "next:101",
           "kill:101", "set:104", "next:104", "kill:104", "set:105", "finish:105"};
  EXPECT_EQ(steps, want);
  EXPECT_EQ(only(log, "ok:"), Log{});  // Finish does not run OK
}

TEST(Wizard, StaysOnMinusOneOnRefusedLeaveAndOnRefusedFinish) {
  ui::ScopedUiTest t;
  Log log;
  Page p1(101, log), p2(102, log), p3(103, log);
  p1.next = -1;
  p3.on_set = [](Page&) { return false; };  // passed over in the direction of travel
  ui::Wizard wiz(test_module(), 1);
  wiz.AddPage(&p1);
  wiz.AddPage(&p2);
  wiz.AddPage(&p3);
  t.driver().Expect(1, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    s.PressButton(ui::PSBTN_NEXT);
    EXPECT_EQ(s.GetActivePage(), &p1);
    EXPECT_EQ(count(log, "kill:101"), 0);  // -1 stays before kill-active
    // Now the page's handler allows the move and only kill-active refuses it, so the second of the
    // two checks is tested by itself.
    p1.next = 0;
    p1.refuse_kill = true;
    s.PressButton(ui::PSBTN_NEXT);
    EXPECT_EQ(s.GetActivePage(), &p1);
    p1.refuse_kill = false;
    s.PressButton(ui::PSBTN_NEXT);
    EXPECT_EQ(s.GetActivePage(), &p2);
    // p3 is the last page, so once it refuses there is no further page to try in that direction.
    s.PressButton(ui::PSBTN_NEXT);  // p3 refuses to be shown: p2 stays
    EXPECT_EQ(s.GetActivePage(), &p2);
    // Shows Finish but keeps it disabled. The press returns false, and p2's own handler is not
    // what stops it.
    s.SetWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_DISABLEDFINISH);
    EXPECT_FALSE(s.PressButton(ui::PSBTN_FINISH));
    s.SetWizardButtons(ui::PSWIZB_FINISH);
    // The button is enabled this time, so the press reaches OnWizardFinish, and its false keeps
    // the wizard open.
    p2.finish = false;
    s.PressButton(ui::PSBTN_FINISH);
    EXPECT_TRUE(s.is_running());
    s.PressButton(ui::PSBTN_CANCEL);
  });
  EXPECT_EQ(wiz.DoModal(), ui::IDCANCEL);
}

}  // namespace
