// Dialog templates, the modal driver, the services, worker-thread calls,
// window timers and screenshots.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <thread>

#include "platform/clock.h"
#include "test_module.h"

namespace {

using namespace uitest;

// The members hold the dialog's data before and after it runs, while the controls hold it in
// between. A caller reads the members after DoModal, as ask_name does.
class NameDialog : public ui::Dialog {
 public:
  NameDialog() : ui::Dialog(test_module(), 200) {}
  std::string name = "start";
  int remember = 0;
  // -1 means that no button of the group is chosen; otherwise it is the button's position in its
  // group, counted from 0.
  int choice = -1;
  // The same three lines work in both directions: dx decides whether members go to the controls,
  // as on initialisation, or controls to the members, as on OK. The radio line names the first
  // button of the group only.
  void DoDataExchange(ui::DataExchange& dx) override {
    ui::DDX_Text(dx, 1000, name);
    ui::DDX_Check(dx, 1001, remember);
    ui::DDX_Radio(dx, 1010, choice);
  }
};

TEST(Template, BuildsControlsFoundById) {
  ui::ScopedUiTest t;
  NameDialog d;
  // Create builds the window without a modal loop, so the controls can be examined directly and no
  // driver expectation is needed.
  ASSERT_TRUE(d.Create());
  EXPECT_EQ(d.widget()->windowTitle(), "Name");
  auto* edit = d.item<QLineEdit>(1000);
  ASSERT_NE(edit, nullptr);
  // The 8 comes from the limit given for this edit in template 200.
  EXPECT_EQ(edit->maxLength(), 8);
  EXPECT_EQ(d.GetDlgItemText(1000), "start");  // OnInitDialog loaded the member
  EXPECT_NE(d.item<QPushButton>(ui::IDOK), nullptr);
  EXPECT_TRUE(d.item<QPushButton>(ui::IDOK)->isDefault());
  EXPECT_EQ(d.GetDlgItem(4242), nullptr);
  // The label takes the edit as its buddy, so its mnemonic works.
  EXPECT_EQ(d.item<QLabel>(100)->buddy(), edit);
  // Radio groups run from one WS_GROUP button to the next.
  d.CheckRadioButton(1010, 1011, 1011);
  // Button 1020 is in the next group, so checking it must leave 1011 checked. The two checks after
  // this look at both groups.
  d.CheckDlgButton(1020, 1);
  EXPECT_EQ(d.GetCheckedRadioButton(1010, 1011), 1011);
  EXPECT_EQ(d.IsDlgButtonChecked(1020), 1);
  // Unchecking directly leaves the group with no choice at all, which is reported as 0 and not as
  // one of the ids.
  d.CheckDlgButton(1011, 0);
  EXPECT_EQ(d.GetCheckedRadioButton(1010, 1011), 0);
}

TEST(Template, UpperCaseEditKeepsToTheCodePage) {
  ui::ScopedUiTest t;
  ui::Dialog d(test_module(), 204);
  ASSERT_TRUE(d.Create());
  // \u00b5 (micro) has no upper case of its own in Windows-1252 and stays;
  // \u00ff becomes \u0178 and \u00e9 \u00c9, both in the code page.
  d.SetDlgItemText(1000, "abc \u00b5 \u00ff \u00e9 \u00df");
  EXPECT_EQ(d.GetDlgItemText(1000), "ABC \u00b5 \u0178 \u00c9 \u00df");
}

TEST(Template, MissingTemplateOrWindowClassFailsTheDialog) {
  ui::ScopedUiTest t;
  ui::Dialog missing(test_module(), 999);
  // -1 is the result for a dialog that could not be built, and differs from the answer of any
  // button. The driver never sees such a dialog, so opened() stays empty below.
  EXPECT_EQ(missing.DoModal(), -1);
  ui::Dialog broken(test_module(), 202);
  EXPECT_EQ(broken.DoModal(), -1);
  EXPECT_TRUE(t.driver().opened().empty());
}

TEST(Template, RegisteredWindowClassBuildsByNameWithoutCase) {
  ui::ScopedUiTest t;
  int made = 0;
  // The factory gets the parent widget and the control's template entry. Writing the entry's id
  // into the label lets the test prove that the right entry arrived: control 5 shows "5".
  ASSERT_TRUE(ui::register_window_class("NoSuchClass", [&](QWidget* p, const ui::ControlSpec& s) {
    ++made;
    auto* l = new QLabel(p);
    l->setText(QString::number(s.id));
    return l;
  }));
  // The same name in capitals counts as already registered, so this call is refused and its
  // factory, which would return null, is not used. The cast is there to give the lambda the return
  // type QWidget*.
  EXPECT_FALSE(ui::register_window_class("NOSUCHCLASS", [](QWidget*, const ui::ControlSpec&) {
    return static_cast<QWidget*>(nullptr);
  }));
  ui::Dialog d(test_module(), 202);
  ASSERT_TRUE(d.Create());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(d.GetDlgItemText(5), "5");
  // Takes the class away again, so that template 202 is once more without a factory, as the test
  // of the missing class expects. The third spelling shows that removal ignores case too.
  EXPECT_TRUE(ui::unregister_window_class("nosuchclass"));
}

// The code under test opens its dialog two calls down; the driver fills it.
int ask_name(std::string& out) {
  NameDialog d;
  int r = d.DoModal();
  // The caller's string is written on OK only. The tests of cancelled dialogs depend on this when
  // they expect the old value to be kept.
  if (r == ui::IDOK) out = d.name;
  return r;
}
int run_command(std::string& out) { return ask_name(out); }

TEST(ModalDriver, FillsAndClosesADialogOpenedDeepInside) {
  ui::ScopedUiTest t;
  // Has to be registered before the dialog opens, because the calls below do not return until the
  // dialog has ended. The driver finds the handler by the template id.
  t.driver().Expect(200, [](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    EXPECT_EQ(d.GetDlgItemText(1000), "start");
    d.SetDlgItemText(1000, "PRN1");
    d.CheckDlgButton(1001, 1);
    EXPECT_TRUE(d.ClickDlgItem(ui::IDOK));
  });
  std::string name;
  EXPECT_EQ(run_command(name), ui::IDOK);
  EXPECT_EQ(name, "PRN1");
  EXPECT_EQ(t.driver().opened(), std::vector<int>{200});
  // The expectation was used up. A count above 0 would mean that a dialog the test waited for
  // never opened.
  EXPECT_EQ(t.driver().pending(), 0u);
}

TEST(ModalDriver, NestedDialogOpenedFromAButtonOfAnother) {
  ui::ScopedUiTest t;
  class Outer : public ui::Dialog {
   public:
    Outer() : ui::Dialog(test_module(), 201) {
      // The inner dialog runs its own modal loop inside the click handler of the outer one, so the
      // click does not return until the inner dialog is closed.
      MapCommand(300, ui::Notify::Clicked, [this] { inner = ask_name(name); });
    }
    std::string name;
    int inner = 0;
  } outer;
  t.driver().Expect(201, [](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    d.ClickDlgItem(300);  // runs the inner dialog to its end first
    d.ClickDlgItem(ui::IDOK);
  });
  t.driver().Expect(200, [](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    d.SetDlgItemText(1000, "inner");
    d.ClickDlgItem(ui::IDOK);
  });
  EXPECT_EQ(outer.DoModal(), ui::IDOK);
  EXPECT_EQ(outer.inner, ui::IDOK);
  EXPECT_EQ(outer.name, "inner");
  // The order is that of opening: the outer dialog is noted first although it closes last.
  EXPECT_EQ(t.driver().opened(), (std::vector<int>{201, 200}));
}

TEST(ModalDriver, UnexpectedDialogIsCancelledAndNoted) {
  ui::ScopedUiTest t;
  std::string name = "unchanged";
  // No expectation is registered, so the driver cancels the dialog itself. Otherwise the modal
  // loop would have nobody to end it and the test would hang.
  EXPECT_EQ(ask_name(name), ui::IDCANCEL);
  EXPECT_EQ(name, "unchanged");
  EXPECT_EQ(t.driver().unexpected(), std::vector<int>{200});
}

TEST(Dialog, CancelEscapeAndDisabledOk) {
  ui::ScopedUiTest t;
  t.driver().Expect(200, [](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    d.SetDlgItemText(1000, "typed");
    d.EnableDlgItem(ui::IDOK, false);
    EXPECT_FALSE(d.ClickDlgItem(ui::IDOK));  // a disabled button cannot be pressed
    // With OK disabled, Escape is the way out. It counts as Cancel, so the typed text does not
    // reach the caller's string.
    ui::press_key(d.widget(), Qt::Key_Escape);
  });
  std::string name = "kept";
  EXPECT_EQ(ask_name(name), ui::IDCANCEL);
  EXPECT_EQ(name, "kept");
}

TEST(Dialog, HelpButtonOpensTheModulesHelpAtTheTemplatesContext) {
  ui::ScopedUiTest t;
  t.driver().Expect(200, [](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    d.ClickDlgItem(ui::IDHELP);
    // Help leaves the dialog open, so it still has to be closed here.
    d.ClickDlgItem(ui::IDCANCEL);
  });
  NameDialog d;
  d.DoModal();
  auto log = ui::help().log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].file, "uitest.hlp");
  EXPECT_EQ(log[0].command, ui::HELP_CONTEXT);
  // The same rule as for property pages, with the dialog's template id: 0x20000 + 200 = 0x200C8.
  EXPECT_EQ(log[0].data, 0x20000u + 200);
}

TEST(Dialog, DataExchangeOfANumberRefusesText) {
  ui::ScopedUiTest t;
  class Num : public ui::Dialog {
   public:
    Num() : ui::Dialog(test_module(), 200) {}
    int value = 5;
    // The member is an int, so this exchange has to turn the edit's text into a number, which can
    // fail on the way from control to member.
    void DoDataExchange(ui::DataExchange& dx) override { ui::DDX_Text(dx, 1000, value); }
  } d;
  t.driver().Expect(200, [](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    // "12x" begins with digits but is not a number as a whole. It must be refused and not stored
    // as 12.
    d.SetDlgItemText(1000, "12x");
    d.ClickDlgItem(ui::IDOK);  // refused: the dialog stays
    EXPECT_TRUE(d.is_running());
    d.SetDlgItemText(1000, "42");
    d.ClickDlgItem(ui::IDOK);
  });
  EXPECT_EQ(d.DoModal(), ui::IDOK);
  EXPECT_EQ(d.value, 42);
  auto log = ui::messages().log();
  // One message for two presses of OK: the refused text gave it and "42" gave none.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "Please enter an integer.");
}

// A dialog with one window timer; it ends itself after stop_at ticks (0: never).
class Ticker : public ui::Dialog {
 public:
  Ticker(unsigned period_ms, int stop_at)
      : ui::Dialog(test_module(), 201), period_ms_(period_ms), stop_at_(stop_at) {}
  int ticks = 0;
  // Does not call the base class; the dialog has no data to load, and only the timer has to be
  // started.
  bool OnInitDialog() override {
    SetTimer(1, period_ms_);
    return true;
  }
  void OnTimer(int id) override {
    // Reacts to its own timer id only.
    if (id != 1) return;
    // The count goes up before it is compared, so with stop_at 3 the third tick ends the dialog.
    // With 0 there is never a match, as the count is already 1 at the first comparison.
    if (++ticks == stop_at_) {
      // Stops the timer before ending, so ticks that would still fall due are not counted.
      KillTimer(1);
      EndDialog(ui::IDOK);
    }
  }

 private:
  unsigned period_ms_;
  int stop_at_;
};

TEST(Dialog, WindowTimerRunsOnTheFakeClock) {
  // Declared ahead of the UI scope and the dialog, so the fake clock is in place before the timer
  // starts and is removed after both have gone.
  platform::ScopedFakeClock clock;
  ui::ScopedUiTest t;
  Ticker d(1000, 3);
  // Ten periods of 1000 ms pass at once, yet the dialog must count 3 ticks: it stops its timer at
  // the third, and the rest must not arrive.
  t.driver().Expect(201, [&](ui::ModalWindow&) { clock->advance(10000); });
  EXPECT_EQ(d.DoModal(), ui::IDOK);
  EXPECT_EQ(d.ticks, 3);
}

TEST(Dialog, ZeroPeriodTimerKeepsTicking) {
  platform::ScopedFakeClock clock;
  ui::ScopedUiTest t;
  // Period 0 asks for the shortest interval, and stop_at 0 keeps the dialog from ending itself, so
  // the handler has to end it.
  Ticker d(0, 0);
  t.driver().Expect(201, [&](ui::ModalWindow& w) {
    clock->advance(100);  // ten ticks of the 10 ms minimum fall due
    // The ticks arrive through the event loop, ahead of this.
    QTimer::singleShot(0, w.window(), [&w] { w.EndDialog(ui::IDOK); });
  });
  EXPECT_EQ(d.DoModal(), ui::IDOK);
  EXPECT_EQ(d.ticks, 10);
}

TEST(Dialog, PaintsOverItsWindowAndRefusesASecondModalRun) {
  ui::ScopedUiTest t;
  class Picture : public ui::Dialog {
   public:
    Picture() : ui::Dialog(test_module(), 201) {}
    void OnPaint(QPainter& p) override { p.fillRect(0, 0, 4, 4, Qt::red); }
  } d;
  QColor at_picture, beside;
  int again = 0;
  t.driver().Expect(201, [&](ui::ModalWindow& w) {
    // grab renders the window into an image, which makes the dialog paint itself. The red square
    // covers pixels 0 to 3 in each direction, so (1, 1) lies inside it and (6, 1) beside it.
    QImage img = w.window()->grab().toImage();
    at_picture = img.pixelColor(1, 1);
    beside = img.pixelColor(6, 1);
    // Called while the same dialog is already in its modal loop. It has to return -1 at once and
    // not start a second loop, and the first run must still end normally with IDOK.
    again = d.DoModal();
    w.EndDialog(ui::IDOK);
  });
  EXPECT_EQ(d.DoModal(), ui::IDOK);
  EXPECT_EQ(at_picture, QColor(Qt::red));
  EXPECT_NE(beside, QColor(Qt::red));
  EXPECT_EQ(again, -1);
}

TEST(Lists, SortedInsertItemDataAndDataExchange) {
  ui::ScopedUiTest t;
  class Lists : public ui::Dialog {
   public:
    Lists() : ui::Dialog(test_module(), 203) {}
    int combo = -1, list = -1, radio = -1;
    std::string drop = "beta", edit = "typed";
    // The lists are filled before the base class call, because that call loads the members into
    // the controls, and "beta" can be selected in the drop-down list only once it is there.
    bool OnInitDialog() override {
      for (const char* s : {"gamma", "Alpha", "beta"}) {
        ui::AddString(GetDlgItem(1100), s);
        ui::AddString(GetDlgItem(1102), s);
        ui::AddString(GetDlgItem(1103), s);
      }
      return ui::Dialog::OnInitDialog();
    }
    void DoDataExchange(ui::DataExchange& dx) override {
      ui::DDX_CBString(dx, 1100, drop);
      ui::DDX_CBString(dx, 1101, edit);
      ui::DDX_LBIndex(dx, 1103, list);
      ui::DDX_Radio(dx, 1110, radio);
    }
  } d;
  ASSERT_TRUE(d.Create());
  QWidget* sorted = d.GetDlgItem(1102);
  QWidget* plain = d.GetDlgItem(1103);
  EXPECT_EQ(ui::GetItemText(sorted, 0), "Alpha");
  EXPECT_EQ(ui::GetItemText(sorted, 1), "beta");
  EXPECT_EQ(ui::GetItemText(plain, 0), "gamma");
  // The whole text has to match but case does not: "ALPHA" finds "Alpha" at index 1, the second
  // string added, while the beginning "alp" finds nothing.
  EXPECT_EQ(ui::FindStringExact(plain, "ALPHA"), 1);
  EXPECT_EQ(ui::FindStringExact(plain, "alp"), -1);
  EXPECT_TRUE(ui::SetItemData(plain, 2, 0xDEADBEEF));
  // A value with its top bit set shows that the full 32 bits are kept and do not come back as a
  // negative number.
  EXPECT_EQ(ui::GetItemData(plain, 2), std::optional<uint32_t>(0xDEADBEEF));
  // There are three items, so index 3 is one past the end. Reading gives no value here, and
  // selecting it is refused on the next line.
  EXPECT_EQ(ui::GetItemData(plain, 3), std::nullopt);
  EXPECT_FALSE(ui::SetCurSel(plain, 3));
  // Loaded by OnInitDialog: the drop-down list selected "beta", the edit took its text.
  EXPECT_EQ(ui::GetCurSel(d.GetDlgItem(1100)), 1);
  EXPECT_EQ(d.GetDlgItemText(1101), "typed");
  // radio is still -1, so loading it checks none of the three buttons.
  EXPECT_EQ(d.GetCheckedRadioButton(1110, 1112), 0);
  ui::SetCurSel(plain, 2);
  d.CheckRadioButton(1110, 1112, 1112);
  // The drop-down list is sorted into Alpha, beta, gamma, so index 2 is "gamma". In the unsorted
  // list the same index is "beta".
  ui::SetCurSel(d.GetDlgItem(1100), 2);
  // true stores the controls into the members, and false, used further down, loads the members
  // into the controls.
  ASSERT_TRUE(d.UpdateData(true));
  EXPECT_EQ(d.list, 2);
  // Button 1112 is the third of the group that starts at 1110, so its position is 2.
  EXPECT_EQ(d.radio, 2);
  EXPECT_EQ(d.drop, "gamma");
  d.radio = -1;
  d.UpdateData(false);
  // Loading -1 has to clear the button that was checked before, not merely leave the group alone.
  EXPECT_EQ(d.GetCheckedRadioButton(1110, 1112), 0);
}

TEST(MessageService, RecordsAndAnswersFromTheScript) {
  ui::ScopedUiTest t;
  auto& m = ui::messages();
  EXPECT_EQ(m.Show("Save?", "Cap", ui::MB_YESNO | ui::MB_ICONQUESTION), ui::IDYES);
  // Nothing is scripted yet, so the default button answers: Yes in the call above, and No here,
  // where the second button is made the default.
  EXPECT_EQ(m.Show("Save?", "Cap", ui::MB_YESNO | ui::MB_DEFBUTTON2), ui::IDNO);
  // A scripted answer takes the place of the default one for the next message.
  m.Script(ui::IDCANCEL);
  EXPECT_EQ(m.Show(test_module(), 10, ui::MB_OKCANCEL | ui::MB_ICONHAND, 77), ui::IDCANCEL);
  auto log = m.log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2].string_id, 10);
  // The text is looked up by its string id and logged with the %s still in it, since no arguments
  // were given. The caption is the module's name.
  EXPECT_EQ(log[2].text, "Hello %s");
  EXPECT_EQ(log[2].caption, "uitest");
  // The flags hold buttons and icon in one number, so the mask picks out the icon part before
  // comparing.
  EXPECT_EQ(log[2].flags & ui::MB_ICONMASK, ui::MB_ICONHAND);
  EXPECT_EQ(log[2].help_id, 77u);
  EXPECT_EQ(log[2].answer, ui::IDCANCEL);
}

TEST(FileDialogService, ScriptedAnswersAndFilters) {
  ui::ScopedUiTest t;
  auto& f = ui::file_dialogs();
  // One scripted answer serves one run, so the second run below finds none left. Both runs are
  // logged, whether answered or cancelled.
  f.Script(std::string("/tmp/fw.bin"));
  ui::FileDialogRequest r;
  r.title = "Open update file";
  // The filter is a list of label and pattern pairs separated by |, closed by a double ||.
  r.filter = "Update Files (*.bin)|*.bin|All Files (*.*)|*.*||";
  EXPECT_EQ(f.Run(r), std::optional<std::string>("/tmp/fw.bin"));
  EXPECT_EQ(f.Run(r), std::nullopt);  // nothing scripted: Cancel
  ASSERT_EQ(f.log().size(), 2u);
  EXPECT_EQ(f.log()[0].title, "Open update file");
  // A label that already ends in a pattern does not get it twice, and *.* becomes *, since *.*
  // would miss names without a dot.
  EXPECT_EQ(ui::qt_file_filter(r.filter), "Update Files (*.bin);;All Files (*)");
  // This label has no pattern of its own, so the patterns are added in brackets, with the
  // semicolon between them turned into a space.
  EXPECT_EQ(ui::qt_file_filter("Text|*.txt;*.log||"), "Text (*.txt *.log)");
}

TEST(Services, WaitCursorAndBeepAreRecorded) {
  ui::ScopedUiTest t;
  {
    ui::WaitCursor w;
    EXPECT_EQ(ui::WaitCursor::depth(), 1);
    // Wait cursors nest: each object adds one level for as long as it lives, and leaving the block
    // takes both away. shown_count does not go down again, so it is still 2 afterwards.
    ui::WaitCursor inner;
    EXPECT_EQ(ui::WaitCursor::depth(), 2);
  }
  EXPECT_EQ(ui::WaitCursor::depth(), 0);
  EXPECT_EQ(ui::WaitCursor::shown_count(), 2);
  ui::MessageBeep(ui::MB_SIMPLE_BEEP);
  EXPECT_EQ(ui::beeps(), std::vector<unsigned>{ui::MB_SIMPLE_BEEP});
}

TEST(Format, MessageFormats) {
  struct Case {
    const char* fmt;
    std::vector<ui::FormatArg> args;
    const char* want;
  };
  // The rows pair a format with its arguments and the expected text. A negative number in
  // hexadecimal is printed as 32 bits: -328 is 0x100000000 - 0x148 = 0xFFFFFEB8. An argument that
  // is missing or of the wrong kind gives "?", and an unknown conversion such as %q is left as it
  // stands.
  const Case cases[] = {
      {"%d.%d.%d.%d", {10LL, 0LL, 0LL, 255LL}, "10.0.0.255"},
      {"Please specify a value from %d to %d for this field.", {1LL, 223LL},
       "Please specify a value from 1 to 223 for this field."},
      {"Unknown application error: [0x%x]", {17LL}, "Unknown application error: [0x11]"},
      {"[0x%X]", {-328LL}, "[0xFFFFFEB8]"},
      {"%s: Failed", {std::string("0040AF001122")}, "0040AF001122: Failed"},
      {"%s and %d", {}, "? and ?"},  // missing arguments never read memory
      {"%d", {std::string("text")}, "?"},
      {"100%% %02d", {7LL}, "100% 07"},
      {"%q stays", {}, "%q stays"},
  };
  for (const auto& c : cases) {
    std::string got;
    // The arguments are passed as a braced list whose length is fixed in the source, so each count
    // needs its own call. The default branch reads four elements, so a row must have none, one,
    // two or four arguments; three would read past the end of the vector.
    switch (c.args.size()) {
      case 0: got = ui::format_message(c.fmt, {}); break;
      case 1: got = ui::format_message(c.fmt, {c.args[0]}); break;
      case 2: got = ui::format_message(c.fmt, {c.args[0], c.args[1]}); break;
      default: got = ui::format_message(c.fmt, {c.args[0], c.args[1], c.args[2], c.args[3]});
    }
    EXPECT_EQ(got, c.want) << c.fmt;
  }
}

TEST(Format, PrecisionFlagsAndNumberedInserts) {
  using ui::format_message;
  const std::string s = "Tarlinq";
  struct Case {
    // Holds the finished result and not the arguments, so a row can pass any number of them. The
    // calls run while the table is being built.
    std::string got;
    const char* want;
  };
  // Some rows worked out: 8388608 / 1024000 is 8.192. 2.25 lies exactly between two values and
  // prints as 2.2, padded to width 5. "Tarlinq" has 7 letters, so width 8 adds one blank, on the
  // right with '-'. In "-0042" the sign counts towards the width of 5. -1 as an unsigned insert is
  // cut to 32 bits, giving 4294967295.
  const Case cases[] = {
      // Floating point with precision; an integer is printed as its value.
      {format_message("Printer Memory: %.3f MB", {8388608.0 / 1024000}), "Printer Memory: 8.192 MB"},
      {format_message("%5.1f|%f", {2.25, 3LL}), "  2.2|3.000000"},
      {format_message("%.3f", {s}), "?"},
      // Width with the '-' flag, precision of strings, flags on numbers.
      {format_message("[%-8s][%8s][%.3s]", {s, s, s}), "[Tarlinq ][ Tarlinq][Tar]"},
      {format_message("[%-5d][%+d][%05d][%#x]", {42LL, 42LL, -42LL, 255LL}), "[42   ][+42][-0042][0xff]"},
      {format_message("%lu %ld %I64d %hd", {1LL, -2LL, 3LL, 4LL}), "1 -2 3 4"},
      // Numbered inserts, in any order, reused, with printf formats.
      {format_message("Interpreter %1!i! Name: %2!s!", {3LL, std::string("PCL")}),
       "Interpreter 3 Name: PCL"},
      {format_message("%2!s! on %1!s!", {std::string("FS1"), std::string("QUEUE")}), "QUEUE on FS1"},
      {format_message("%1!s!.dll Version: %2!d!.%3!d!.%4!d!.%5!d!",
                      {std::string("HEMVIK"), 5LL, 50LL, 0LL, 12LL}),
       "HEMVIK.dll Version: 5.50.0.12"},
      {format_message("Version Number: %1!i!.%2!i!", {4LL, 10LL}), "Version Number: 4.10"},
      {format_message("%1!u! %1!x! %1!X! %1!08X!", {-1LL}), "4294967295 ffffffff FFFFFFFF FFFFFFFF"},
      {format_message("%1!-6s!|%1!6s!|%1!.2f!", {s}), "Tarlinq|Tarlinq|?"},
      {format_message("%1 and %1", {s}), "Tarlinq and Tarlinq"},
      {format_message("%10!s!", {1LL, 2LL, 3LL, 4LL, 5LL, 6LL, 7LL, 8LL, 9LL, std::string("ten")}), "ten"},
      // Bad and out-of-range inserts give "?" and read nothing.
      {format_message("%3!s! and %0 gone", {s}), "? and "},
      {format_message("%2!s!", {s}), "?"},
      {format_message("%99!u!", {1LL}), "?"},
      {format_message("%1!i!", {s}), "?"},
      {format_message("%1!q! next", {1LL}), "? next"},
      {format_message("%1!s unclosed", {s}), "?s unclosed"},
      {format_message("tail %", {}), "tail %"},
      {format_message("%-", {}), "%-"},
      // Width and precision are capped, so no format asks for megabytes.
      {format_message("%999999999d", {1LL}).size() <= 128 ? std::string("capped") : std::string("huge"),
       "capped"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Threads, WorkerCallsOntoTheUiThreadAndGetsTheReply) {
  ui::ScopedUiTest t;
  NameDialog d;
  // Declared outside the handler because the thread goes on running after the handler has
  // returned.
  std::thread worker;
  std::optional<int> reply;
  bool on_ui = false;
  t.driver().Expect(200, [&](ui::ModalWindow& w) {
    auto& dlg = w.as<ui::Dialog>();
    dlg.SetDlgItemText(1000, "abc");
    // The worker is started here but must not be joined here. It waits for the UI thread to carry
    // out its calls, and the UI thread would be waiting for the worker, so neither could go on.
    // Once the handler returns, the modal loop serves the calls.
    worker = std::thread([&] {
      // Blocks the worker until the UI thread has run the function and handed back its result. The
      // controls are read there and not in the worker, as Qt widgets may be used from the UI
      // thread only.
      reply = ui::call_on_ui_thread<int>([&] {
        on_ui = ui::is_ui_thread();
        return static_cast<int>(dlg.GetDlgItemText(1000).size());
      });
      ui::run_on_ui_thread([&] { dlg.EndDialog(ui::IDOK); }, dlg.widget());
    });
  });
  EXPECT_EQ(d.DoModal(), ui::IDOK);
  // The join comes before reply and on_ui are read, so the worker has finished writing and the
  // checks do not race with it.
  worker.join();
  EXPECT_EQ(reply, std::optional<int>(3));
  EXPECT_TRUE(on_ui);
}

TEST(Threads, PostedCallRunsLaterOnTheUiThread) {
  ui::ScopedUiTest t;
  bool ran = false;
  bool on_ui = false;
  // The thread has ended before the posted call runs, so the call must not depend on the thread
  // that posted it. It stays queued until events are processed, which is why ran is still false on
  // the next line.
  std::thread([&] { ui::post_to_ui_thread([&] { ran = true; on_ui = ui::is_ui_thread(); }); }).join();
  EXPECT_FALSE(ran);
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(on_ui);
}

TEST(Screenshot, SavesAPng) {
  ui::ScopedUiTest t;
  t.driver().Expect(200, [](ui::ModalWindow& w) {
    // The name is given without folder or extension; the file is looked for below as a .png in the
    // screenshot folder.
    EXPECT_TRUE(w.SaveScreenshot("ui-name-dialog"));
    w.EndDialog(ui::IDCANCEL);
  });
  NameDialog d;
  d.DoModal();
  auto p = std::filesystem::path(ui::screenshot_dir()) / "ui-name-dialog.png";
  ASSERT_TRUE(std::filesystem::exists(p));
  // A lower bound on the size rules out an empty file; the picture itself is not compared.
  EXPECT_GT(std::filesystem::file_size(p), 100u);
}

// The connection dialog hands each try to the caller and stays open, with
// the error's text shown and the password gone, until one connects.
TEST(ConnectionDialog, ShowsEachRefusalAndEndsWhenConnected) {
  ui::ScopedUiTest t;
  std::vector<ui::NetworkConnectionEntry> tries;
  // One result for each try, in order: 86, 53 and 1234 are failures and 0 means connected. 1234
  // stands for a code without a text of its own, which gets the general message.
  const std::vector<int32_t> answers = {86, 53, 1234, 0};
  auto connect = [&](const ui::NetworkConnectionEntry& e) {
    // The entry is stored before the answer is looked up, so size() - 1 is the index of the
    // current try: 0 for the first, 3 for the fourth. There are four answers, so connect must not
    // be called a fifth time.
    tries.push_back(e);
    return answers[tries.size() - 1];
  };
  t.driver().Expect(ui::kConnectionDialog, [&](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    EXPECT_EQ(d.GetDlgItemText(1001), "\\\\SRV\\SYS");
    auto* password = d.item<QLineEdit>(1005);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    d.SetDlgItemText(1003, "ADMIN");
    // Each press of OK runs connect once. The first three tries fail and leave the dialog open;
    // the fourth gets 0 and ends it.
    for (int i = 0; i < 4; ++i) {
      d.SetDlgItemText(1005, "pw" + std::to_string(i));
      d.ClickDlgItem(ui::IDOK);
      // The password is cleared after the successful try as well as after the refused ones, so the
      // text has to be set again before each press.
      EXPECT_EQ(d.GetDlgItemText(1005), "");
    }
  });
  EXPECT_EQ(ui::ConnectionDialog(nullptr, "\\\\SRV\\SYS", connect), ui::IDOK);
  ASSERT_EQ(tries.size(), 4u);
  EXPECT_EQ(tries[0].folder, "\\\\SRV\\SYS");
  EXPECT_EQ(tries[0].user, "ADMIN");
  // The entry handed to connect still has the password of its own try, although the edit is empty
  // afterwards.
  EXPECT_EQ(tries[3].password, "pw3");
  // One dialog took every try.
  EXPECT_EQ(t.driver().opened(), std::vector<int>{ui::kConnectionDialog});
  std::vector<std::string> texts;
  for (const auto& m : ui::messages().log()) texts.push_back(m.text);
  // Three messages for four tries, in the order of the answers: 86, 53, then the general text for
  // 1234. The successful try shows none.
  EXPECT_EQ(texts, (std::vector<std::string>{"The specified network password is not correct.",
                                             "The network path was not found.",
                                             "The network folder could not be connected."}));
}

TEST(ConnectionDialog, CancelConnectsNothing) {
  ui::ScopedUiTest t;
  int calls = 0;
  t.driver().Expect(ui::kConnectionDialog, [](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    d.SetDlgItemText(1005, "secret");
    d.ClickDlgItem(ui::IDCANCEL);
  });
  // The comma expression counts the call and then returns 0, which means connected. A wrong call
  // after Cancel would therefore show up in the count and not as a failed connection.
  EXPECT_EQ(ui::ConnectionDialog(nullptr, "", [&](const ui::NetworkConnectionEntry&) { return ++calls, 0; }),
            ui::IDCANCEL);
  EXPECT_EQ(calls, 0);
}

}  // namespace
