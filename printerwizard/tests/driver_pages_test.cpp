// The wizard from the driver page to its end, offscreen, over a fixture
// system root with the engine's INF files: the page order in each mode and
// Windows version, what each page hands to the printer-setup object, and
// the finish that really adds the printer through the engine, prints the
// test page through the suite's port monitor, or builds the automatic
// printer setup package that its own stub then runs on a fresh system.
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <cstring>
#include <optional>

#include "driver_pages.h"
#include "page_ids.h"
#include "pdf_text.h"
#include "spooler_reads.h"
#include "platform/process.h"
#include "platform/smb.h"
#include "quenlin_fixture.h"
#include "resources.h"
#include "setup_page.h"
#include "wizard.h"
#include "wizard_driving.h"

namespace jastel_test {
namespace {

using namespace jastel;
using platform::WinVer;
namespace ui = platform::ui;
namespace fs = std::filesystem;
namespace sp = platform::spooler;
namespace reg = platform::registry;
namespace smb = platform::smb;
using brelloc_test::slurp;
using brelloc_test::spit;

// The engine's progress dialog, which the installation run shows.
constexpr int kEngineProgress = 133;
// The engine's LPT capture dialog.
constexpr int kEngineCapture = 140;

// Reads the first column from top to bottom in the order shown, so that comparisons with it check
// the sorting as well as the contents.
std::vector<std::string> rows(QWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < ui::GetCount(list); ++i) out.push_back(ui::GetItemText(list, i, 0));
  return out;
}

using Printer = brelloc_test::LocalPrinter;
std::vector<Printer> printers() { return brelloc_test::local_printers(); }

// Compares the whole name exactly and returns a copy, because the list it searches is a temporary
// that is gone when the function returns.
std::optional<Printer> printer(const std::string& name) {
  for (const auto& p : printers())
    if (p.name == name) return p;
  return std::nullopt;
}

// A test fills a CAddPrinterData, hands it to run with a function that drives the pages, and
// checks the data or the system once the wizard has closed. A test that presses Finish and expects
// an installation calls expect_run first, because the engine's dialog opens while Finish is still
// being handled; run_said then returns what that dialog showed.
class Pages : public quenlin_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ui::ensure_application();
  }

  // Supplies what the pages ahead of the driver page would have put into the data, since run jumps
  // past them. The wizard shows this port as "SRV1-PR_LPT1".
  void port(CAddPrinterData& d) {
    d.SetChoosenPrintMode(kPrintModeMonitor);
    d.SetDeviceName("SRV1");
    d.SetPortName("PR_LPT1");
  }

  // Runs the wizard from the driver page; fn drives it from there, and the
  // wizard is cancelled unless fn ended it. DoModal's result.
  int run(CAddPrinterData& d, int automatic, const std::function<void(CJastelSheet&)>& fn) {
    // The string id of the title is also the id under which the driver knows the wizard's window,
    // so the sheet and the expectation must use the same value.
    const int title = automatic ? IDS_TITLE_AUTOMATIC : IDS_TITLE;
    CJastelSheet sheet(title, &d, automatic);
    bool ran = false;
    // Must be registered before DoModal, which does not return until the wizard has closed; the
    // handler runs from within it. That is also why it may capture the locals and fn by reference.
    ui::driver().Expect(title, [&](ui::ModalWindow& w) {
      auto& s = w.as<CJastelSheet>();
      s.SetActivePage(page(s, kDriverPage));
      settle();
      ran = true;
      fn(s);
      // An ASSERT that fails inside fn just leaves fn. Cancelling here still closes the wizard, so
      // DoModal returns and the failure is reported instead of the test hanging.
      if (!ended(s)) s.PressButton(ui::PSBTN_CANCEL);
    });
    const int result = sheet.DoModal();
    // If the window never reached the handler, none of the checks in fn would have run and the
    // test would pass without having tested anything.
    EXPECT_TRUE(ran);
    return result;
  }

  // A wizard that ended hides its window at once.
  static bool ended(CJastelSheet& s) { return !s.window() || !s.window()->isVisible(); }
  // Presses Finish; true when the page let the wizard end.
  static bool finish(CJastelSheet& s) { return s.PressButton(ui::PSBTN_FINISH) && ended(s); }

  // Pending events are handled first, so that the picture and the layout check see the page in its
  // final state. Each fault found is described in the failure text.
  static void shoot(CJastelSheet& s, const std::string& name) {
    settle();
    EXPECT_TRUE(s.SaveScreenshot(name)) << name;
    const auto faults = ui::check_layout(s.window());
    EXPECT_TRUE(faults.empty()) << name << "\n" << ui::describe(faults);
  }

  // Lets the engine's run end on its result page; answers its question (or
  // OK) and hands back what the page said.
  void expect_run() {
    // The text is shared between the handler and the fixture because this function returns long
    // before the dialog opens. run_said reads it afterwards and gives an empty text when no run
    // was expected.
    auto said = std::make_shared<std::string>();
    ui::driver().Expect(kEngineProgress, [said](ui::ModalWindow& w) {
      QPushButton* done = nullptr;
      // Each step of the run's worker arrives as an event.
      for (int guard = 0; guard < 1000 && !done; ++guard) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        done = visible_button(w.window(), "&Yes");
        if (!done) done = visible_button(w.window(), "OK");
      }
      // Reports what the window and the message log say, then ends the dialog itself, because the
      // modal loop would otherwise keep waiting for an answer.
      if (!done) {
        ADD_FAILURE() << "the run shows no result: " << visible_text(w.window());
        for (const auto& m : ui::messages().log()) ADD_FAILURE() << m.text;
        w.EndDialog(ui::IDCANCEL);
        return;
      }
      *said = visible_text(w.window());
      EXPECT_TRUE(w.SaveScreenshot("jastel_finish_result"));
      // Comes last: the click closes the dialog, after which there is no text to read and no
      // window to picture.
      done->click();
    });
    said_ = said;
  }
  std::string run_said() const { return said_ ? *said_ : std::string(); }

  std::shared_ptr<std::string> said_;
};

// --- page order ---------------------------------------------------------------

TEST_F(Pages, PageOrderFollowsTheDriverAndTheWindowsVersion) {
  // The rows show what adds a page. An installed driver brings in 10003, but not in automatic
  // mode, Windows 98 brings in 565, and automatic mode ends with 10009 after the test page. In
  // automatic mode the installed driver is marked for replacement without a question, hence the 1
  // in that row alone.
  struct Case {
    const char* what;
    WinVer v;
    int automatic;
    bool installed;
    std::vector<int> forward;  // the pages Next leads through, the driver page first
    std::vector<int> back;     // Back from the printer name page
    int replace;               // GetReplaceDriver after the driver page
  } cases[] = {
      {"NT, new driver", WinVer::NT40, 0, false, {563, 10005, 10006}, {563}, 0},
      {"NT, installed driver", WinVer::NT40, 0, true, {563, 10003, 10005, 10006}, {10003, 563}, 0},
      {"NT, automatic, installed driver", WinVer::NT40, 1, true, {563, 10005, 10006, 10009}, {563}, 1},
      {"98, installed driver", WinVer::Win98, 0, true, {563, 10003, 565, 10005, 10006}, {565, 10003, 563}, 0},
      {"98, automatic, new driver", WinVer::Win98, 1, false, {563, 565, 10005, 10006, 10009}, {565, 563}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Gives each row a fresh system within one test. The framework calls SetUp before the first
    // round and TearDown after the last, so this pair in between keeps the calls balanced.
    TearDown();
    SetUp();
    install_system(c.v);
    if (c.installed) add_existing_printer("Old One", "Orvane Laser 4");
    CAddPrinterData d;
    port(d);
    std::vector<int> forward, back;
    int replace = -1;
    unsigned last_buttons = 0;
    run(d, c.automatic, [&](CJastelSheet& s) {
      ASSERT_TRUE(pick(s.GetActivePage(), kManufacturerList, "Orvane"));
      ASSERT_TRUE(pick(s.GetActivePage(), kModelList, "Orvane Laser 4"));
      forward.push_back(active(s));
      // Two things end the loop: a Next that cannot be pressed, as on the last page, and a Next
      // that was pressed but left the same page showing. Without the second, a page that refuses
      // to go on would loop for ever.
      while (s.PressButton(ui::PSBTN_NEXT)) {
        settle();
        if (active(s) == forward.back()) break;
        forward.push_back(active(s));
        // Read once, on the first page after the driver page that is not the replace-driver page,
        // because on that page the user has not chosen yet. The starting value -1 marks that it
        // has not been read.
        if (replace < 0 && active(s) != kReplaceDriverPage) replace = d.GetReplaceDriver();
      }
      // Has to be read here, before the Back presses below change the buttons.
      last_buttons = s.GetWizardButtons();
      while (active(s) != kPrinterNamePage && s.PressButton(ui::PSBTN_BACK)) settle();
      // Records from the printer name page onwards only; the loop before it has walked back to
      // that page without recording. Going back must pass the same optional pages as going
      // forward, so Windows 98 with an installed driver gives 565, 10003, 563.
      while (active(s) != kDriverPage && s.PressButton(ui::PSBTN_BACK)) {
        settle();
        back.push_back(active(s));
      }
    });
    EXPECT_EQ(forward, c.forward);
    EXPECT_EQ(back, c.back);
    EXPECT_EQ(replace, c.replace);
    EXPECT_EQ(last_buttons, ui::PSWIZB_BACK | ui::PSWIZB_FINISH) << "the last page offers Finish";
    // The run was cancelled on the last page, so the one printer that may exist is the one the row
    // itself put there.
    EXPECT_EQ(printers().size(), c.installed ? 1u : 0u) << "nothing is installed before Finish";
  }
}

// --- driver page --------------------------------------------------------------

TEST_F(Pages, DriverPageListsSortedAndNextOnlyWithBothChosen) {
  install_system(WinVer::NT40);
  CAddPrinterData d;
  port(d);
  run(d, 0, [&](CJastelSheet& s) {
    auto* p = s.GetActivePage();
    EXPECT_EQ(p->GetDlgItemText(kSettingUpText), "Setting up: SRV1-PR_LPT1");
    EXPECT_EQ(p->GetDlgItemText(kDriverInstruction), resources().string(IDS_CHOOSE_DRIVER));
    EXPECT_EQ(rows(p->GetDlgItem(kManufacturerList)),
              (std::vector<std::string>{"(Installed Printers)", "Kestel", "Orvane"}));
    EXPECT_EQ(s.GetWizardButtons(), ui::PSWIZB_BACK);
    ASSERT_TRUE(pick(p, kManufacturerList, "Orvane"));
    EXPECT_EQ(rows(p->GetDlgItem(kModelList)),
              (std::vector<std::string>{"Orvane Laser 4", "Orvane Laser 4 Extended",
                                        "Orvane Laser 4000 Series PostScript 3"}))
        << "sorted, whatever the INF's order; no model without a name";
    // Choosing a manufacturer fills the model list but selects nothing in it, so Next has to stay
    // off until the model is picked as well.
    EXPECT_EQ(s.GetWizardButtons(), ui::PSWIZB_BACK) << "no model yet";
    ASSERT_TRUE(pick(p, kModelList, "Orvane Laser 4000 Series PostScript 3"));
    EXPECT_EQ(s.GetWizardButtons(), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
    shoot(s, "jastel_driver");
    // A double click on the model completes the choice.
    auto* models = static_cast<QTreeWidget*>(p->GetDlgItem(kModelList));
    // Sends the list's own signal instead of simulating two mouse clicks, so the test does not
    // depend on where the row lies on the screen.
    emit models->itemDoubleClicked(models->currentItem(), 0);
    settle();
    EXPECT_EQ(active(s), kPrinterNamePage);
  });
  EXPECT_EQ(d.GetSelectedManufacturer(), "Orvane");
  // The full name has 37 characters and the cut one 30: "Orvane Laser 4000 Series " is 25, and
  // "PostS" makes up the rest. The uncut name is kept separately as the full model name.
  EXPECT_EQ(d.GetSelectedModel(), "Orvane Laser 4000 Series PostS") << "cut to the printer name's length";
  EXPECT_EQ(d.GetFullModelName(), "Orvane Laser 4000 Series PostScript 3");
  EXPECT_EQ(d.GetSelectedModelDriverSection(), "ORV4.INSTALL");
  EXPECT_EQ(d.GetShowDOSPrintingPage(), 0);
}

// The identity stands in for what the print server reported. "ORVANE" finds the INF's "Orvane", so
// the manufacturer is matched without regard to case, and with the model found as well Next is
// enabled at once. When nothing matches, the page says so with a different instruction and offers
// Back alone.
TEST_F(Pages, DriverPageTellsWhatItPreselected) {
  struct Case {
    const char* manufacturer;
    const char* model;
    int instruction;
    unsigned buttons;
  } cases[] = {
      {"ORVANE", "Orvane Laser 4 Extended", IDS_PRESELECT_DETECTED, ui::PSWIZB_BACK | ui::PSWIZB_NEXT},
      {"Nobody", "Nothing 1", IDS_PRESELECT_HAVE_DISK, ui::PSWIZB_BACK},
  };
  // One system serves both rows, since neither run gets as far as changing it.
  install_system(WinVer::NT40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manufacturer);
    CAddPrinterData d;
    port(d);
    d.Set1284Manufacturer(c.manufacturer);
    d.Set1284Model(c.model);
    run(d, 0, [&](CJastelSheet& s) {
      EXPECT_EQ(s.GetActivePage()->GetDlgItemText(kDriverInstruction), resources().string(c.instruction));
      EXPECT_EQ(s.GetWizardButtons(), c.buttons);
      if (c.instruction == IDS_PRESELECT_DETECTED) {
        QWidget* models = s.GetActivePage()->GetDlgItem(kModelList);
        EXPECT_EQ(ui::GetItemText(models, ui::GetSelectedItems(models).at(0), 0), c.model);
        EXPECT_TRUE(models->hasFocus()) << "the focus goes to the preselected model";
        shoot(s, "jastel_driver_detected");
      }
    });
  }
}

// Answers the caution both ways: No stays on the driver page and Yes goes straight to the printer
// name. The replace flag stays 0 here, whereas the same model picked under its manufacturer in
// automatic mode sets it to 1.
TEST_F(Pages, InstalledPrintersEntryIsCautionedInAutomaticMode) {
  install_system(WinVer::NT40);
  add_existing_printer("Old One", "Orvane Laser 4");
  for (int answer : {ui::IDNO, ui::IDYES}) {
    // Emptied in each round, so that exactly one message per press of Next can be checked.
    ui::messages().clear();
    CAddPrinterData d;
    port(d);
    int after = 0;
    run(d, 1, [&](CJastelSheet& s) {
      ASSERT_TRUE(pick(s.GetActivePage(), kManufacturerList, "(Installed Printers)"));
      ASSERT_TRUE(pick(s.GetActivePage(), kModelList, "Orvane Laser 4"));
      ui::messages().Script(answer);
      s.PressButton(ui::PSBTN_NEXT);
      settle();
      after = active(s);
    });
    const auto log = ui::messages().log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, resources().string(IDS_INSTALLED_PRINTERS_CAUTION));
    EXPECT_EQ(log[0].caption, "Caution");
    EXPECT_EQ(log[0].flags, ui::MB_YESNO | ui::MB_ICONWARNING);
    EXPECT_EQ(after, answer == ui::IDYES ? kPrinterNamePage : kDriverPage);
    EXPECT_EQ(d.GetReplaceDriver(), 0) << "the installed driver is used as it is";
  }
}

TEST_F(Pages, HaveDiskKeepsTheModelsInTheOrderOfTheDisk) {
  install_system(WinVer::NT40);
  const fs::path disk = root_ / "oemdisk";
  // The order is chosen to tell the two cases apart: sorting would put "Kestel Jet 10" first,
  // while the file lists "Kestel Jet 20" first.
  spit(disk / "oemprn.inf", quenlin_test::inf_file("$Windows NT$", "\"Kestel\"\r\n",
                                                   "[Kestel]\r\n\"Kestel Jet 20\" = KJ10.DLL.INSTALL\r\n"
                                                   "\"Kestel Jet 10\" = KJ10.DLL.INSTALL\r\n\r\n"));
  CAddPrinterData d;
  port(d);
  run(d, 0, [&](CJastelSheet& s) {
    // The dialog is modal and runs inside the click below, so its handler must be in place
    // beforehand. The folder is entered with a slash at its end, which the engine has to cope
    // with.
    ui::driver().Expect(135, [disk](ui::ModalWindow& w) {
      auto& dlg = w.as<ui::Dialog>();
      dlg.SetDlgItemText(1002, disk.string() + "/");
      dlg.ClickDlgItem(ui::IDOK);
    });
    s.GetActivePage()->ClickDlgItem(kHaveDiskButton);
    settle();
    auto* p = s.GetActivePage();
    EXPECT_EQ(rows(p->GetDlgItem(kManufacturerList)), std::vector<std::string>{"Kestel"});
    // With a single manufacturer on the disk it is selected without a click, which is why the
    // model list is already filled.
    EXPECT_EQ(ui::GetSelectedItems(p->GetDlgItem(kManufacturerList)), std::vector<int>{0});
    EXPECT_EQ(rows(p->GetDlgItem(kModelList)), (std::vector<std::string>{"Kestel Jet 20", "Kestel Jet 10"}));
  });
  EXPECT_EQ(d.IsCustomInfMode(), 1);
}

TEST(DriverList, LabelsThatDoNotFitEndInThreeDots) {
  ui::ensure_application();
  QFont font("DejaVu Sans", 9);
  const QFontMetrics fm(font);
  const std::string label = "Orvane Laser 4000 Series PostScript 3";
  // The widths are measured with the same metrics the function receives, so the result does not
  // depend on which font the system really supplies. A label exactly as wide as the space stays
  // whole. At the width of "Orvane Laser 4000..." there is no room for the blank before the dots,
  // and at 1 pixel the dots remain although they do not fit.
  EXPECT_EQ(fit_label(label, fm.horizontalAdvance(QString::fromStdString(label)), fm), label);
  const std::string cut = fit_label(label, fm.horizontalAdvance("Orvane Laser 4000..."), fm);
  EXPECT_EQ(cut, "Orvane Laser 4000...");
  EXPECT_EQ(fit_label(label, 1, fm), "...");
}

// --- MS-DOS printing, printer name and test pages -----------------------------

TEST_F(Pages, DosPagePasswordShareAsksBeforeCapture) {
  install_system(WinVer::Win98);
  CAddPrinterData d;
  port(d);
  d.SetPasswordShareName("S3CRET");
  // Asks for MS-DOS printing on purpose: the page must still open with No because a password share
  // is set.
  d.SetPrintFromDOS(1);
  run(d, 0, [&](CJastelSheet& s) {
    ASSERT_TRUE(pick(s.GetActivePage(), kManufacturerList, "Kestel"));
    ASSERT_TRUE(pick(s.GetActivePage(), kModelList, "Kestel Jet 10"));
    s.PressButton(ui::PSBTN_NEXT);
    settle();
    ASSERT_EQ(active(s), kDosPrintingPage);
    auto* p = s.GetActivePage();
    EXPECT_TRUE(p->IsDlgButtonChecked(kRadioDosNo)) << "a password share opens with No";
    EXPECT_FALSE(p->GetDlgItem(kCaptureButton)->isVisible());
    EXPECT_FALSE(p->GetDlgItem(kDosExplanation)->isVisible());
    shoot(s, "jastel_dos_printing");
    // No to the question must undo the click, so the button that was just pressed is off again and
    // Capture stays disabled. The same click is then repeated with Yes, which shows that the
    // refusal is not remembered.
    ui::messages().Script(ui::IDNO);
    p->ClickDlgItem(kRadioDosYes);
    settle();
    EXPECT_TRUE(p->IsDlgButtonChecked(kRadioDosNo));
    EXPECT_FALSE(p->GetDlgItem(kCaptureButton)->isEnabled());
    ui::messages().Script(ui::IDYES);
    p->ClickDlgItem(kRadioDosYes);
    settle();
    EXPECT_TRUE(p->IsDlgButtonChecked(kRadioDosYes));
    EXPECT_TRUE(p->GetDlgItem(kCaptureButton)->isVisible());
    EXPECT_TRUE(p->GetDlgItem(kCaptureButton)->isEnabled());
    shoot(s, "jastel_dos_printing_capture");
    bool captured = false;
    // Ends the capture dialog at once, since this test cares just that it opened, not what it
    // does.
    ui::driver().Expect(kEngineCapture, [&](ui::ModalWindow& w) {
      captured = true;
      w.EndDialog(ui::IDCANCEL);
    });
    p->ClickDlgItem(kCaptureButton);
    EXPECT_TRUE(captured) << "Capture opens the engine's capture dialog";
    s.PressButton(ui::PSBTN_NEXT);
    settle();
    EXPECT_EQ(active(s), kPrinterNamePage);
  });
  std::vector<int> asked;
  for (const auto& m : ui::messages().log()) asked.push_back(m.string_id);
  // Exactly two questions, one for each click on Yes. Opening Capture and leaving the page with
  // Next ask nothing further.
  EXPECT_EQ(asked, (std::vector<int>{IDS_CAPTURE_PASSWORD, IDS_CAPTURE_PASSWORD}));
  EXPECT_EQ(d.GetPrintFromDOS(), 1);
}

// The existing printer carries the model's own name, which has two effects: its driver is
// installed, so the replace-driver page appears, and the plain name is taken, so the suggestion
// has to move on to "(Copy 2)".
TEST_F(Pages, PrinterNamePageSuggestsAFreeNameAndValidatesTheTypedOne) {
  install_system(WinVer::NT40);
  add_existing_printer("Orvane Laser 4", "Orvane Laser 4");
  CAddPrinterData d;
  port(d);
  run(d, 0, [&](CJastelSheet& s) {
    ASSERT_TRUE(pick(s.GetActivePage(), kManufacturerList, "Orvane"));
    ASSERT_TRUE(pick(s.GetActivePage(), kModelList, "Orvane Laser 4"));
    s.PressButton(ui::PSBTN_NEXT);  // the replace-driver page
    settle();
    ASSERT_EQ(active(s), kReplaceDriverPage);
    EXPECT_EQ(s.GetActivePage()->GetDlgItemText(kReplaceModelText), "Orvane Laser 4");
    EXPECT_TRUE(s.GetActivePage()->IsDlgButtonChecked(kRadioKeepDriver));
    shoot(s, "jastel_replace_driver");
    s.GetActivePage()->ClickDlgItem(kRadioReplaceDriver);
    s.PressButton(ui::PSBTN_NEXT);
    settle();
    ASSERT_EQ(active(s), kPrinterNamePage);
    auto* p = s.GetActivePage();
    auto* edit = p->item<QLineEdit>(kPrinterNameEdit);
    EXPECT_EQ(p->GetDlgItemText(kPrinterNameEdit), "Orvane Laser 4 (Copy 2)") << "the model's name is taken";
    EXPECT_EQ(p->GetDlgItem(kResetButton)->toolTip().toStdString(), resources().string(IDS_RESET_TIP));
    shoot(s, "jastel_printer_name");
    // Blanks only: no Next.
    edit->selectAll();
    // Typing replaces the selected suggestion, so the box now holds three blanks. That counts as
    // empty, although the text itself is not.
    ui::type_text(edit, "   ");
    EXPECT_EQ(s.GetWizardButtons(), ui::PSWIZB_BACK);
    // At most 30 characters.
    edit->selectAll();
    // Goes in as key strokes, so the box's own length limit applies. "A printer name much longer "
    // is 27 characters, which leaves room for "tha".
    ui::type_text(edit, "A printer name much longer than thirty");
    EXPECT_EQ(p->GetDlgItemText(kPrinterNameEdit), "A printer name much longer tha");
    // Reset forgets the typed name.
    p->ClickDlgItem(kResetButton);
    EXPECT_EQ(p->GetDlgItemText(kPrinterNameEdit), "Orvane Laser 4 (Copy 2)");
    EXPECT_EQ(edit->selectedText().toStdString(), "Orvane Laser 4 (Copy 2)");
    // A forbidden character keeps the user here with the engine's message.
    edit->selectAll();
    ui::type_text(edit, "Front, Desk");
    s.PressButton(ui::PSBTN_NEXT);
    settle();
    EXPECT_EQ(active(s), kPrinterNamePage);
    // The refused name is left in place and selected, so the next key the user types replaces it.
    EXPECT_EQ(edit->selectedText().toStdString(), "Front, Desk");
    edit->selectAll();
    // The blanks around the name are dropped on the way into the data, which is checked as "Front
    // Desk" after the run.
    ui::type_text(edit, "  Front Desk ");
    p->ClickDlgItem(kRadioDefaultYes);
    s.PressButton(ui::PSBTN_NEXT);
    settle();
    EXPECT_EQ(active(s), kTestPage);
    EXPECT_EQ(s.GetWizardButtons(), ui::PSWIZB_BACK | ui::PSWIZB_FINISH);
    shoot(s, "jastel_test_page");
  });
  const auto log = ui::messages().log();
  // One message for the whole run, the one about the comma. The blank and the overlong name are
  // dealt with by the button and the length limit, without a message box.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text.substr(0, 35), "A printer name cannot contain the c");
  EXPECT_EQ(d.GetPrinterName(), "Front Desk");
  EXPECT_EQ(d.GetBaseName(), "Front Desk") << "a typed name is the user's own";
  EXPECT_EQ(d.GetDefaultPrinter(), 1);
  EXPECT_EQ(d.GetReplaceDriver(), 1);
}

// --- setup program page -------------------------------------------------------

TEST(SetupFile, ExtensionBecomesExe) {
  // Just a dot after the last separator, slash or backslash, starts an extension:
  // "/tmp/my.dir/setup" gets .exe appended and keeps its folder name. With several dots the last
  // one counts, so "a.b.c" becomes "a.b.exe", and an extension in capitals is rewritten in small
  // letters.
  const std::pair<const char*, const char*> cases[] = {
      {"/tmp/setup", "/tmp/setup.exe"},          {"/tmp/setup.txt", "/tmp/setup.exe"},
      {"/tmp/setup.EXE", "/tmp/setup.exe"},      {"/tmp/my.dir/setup", "/tmp/my.dir/setup.exe"},
      {"C:\\out.d\\setup", "C:\\out.d\\setup.exe"}, {"a.b.c", "a.b.exe"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(with_exe_extension(in), want) << in;
}

TEST(SetupFile, ErrnoToCause) {
  // Several errors share a cause: ENOENT and ENOTDIR both give 3, and EACCES, EROFS and EISDIR
  // give 5. A new errno value needs a row here with the cause that the user's message is to be
  // chosen by.
  const std::pair<int, uint32_t> cases[] = {{ENOENT, 3},   {ENOTDIR, 3}, {EACCES, 5}, {EROFS, 5}, {EISDIR, 5},
                                            {ENOSPC, 13},  {EBADF, 6},   {EMFILE, 4}, {EINVAL, 1}};
  for (const auto& [e, want] : cases) EXPECT_EQ(file_error_cause(e), want) << e;
}

class SetupPage : public Pages {
 protected:
  // Goes from the driver page to the setup program page in automatic mode.
  static void to_setup_page(CJastelSheet& s) {
    ASSERT_TRUE(pick(s.GetActivePage(), kManufacturerList, "Orvane"));
    ASSERT_TRUE(pick(s.GetActivePage(), kModelList, "Orvane Laser 4"));
    // From the driver page on NT 4.0 with a new driver it takes three presses: printer name, test
    // page, setup program. The limit of 5 ends the loop when a page refuses to go on, and the
    // assertion after it then reports where the wizard stopped.
    for (int i = 0; i < 5 && active(s) != kSetupProgramPage; ++i) {
      s.PressButton(ui::PSBTN_NEXT);
      settle();
    }
    ASSERT_EQ(active(s), kSetupProgramPage);
  }
};

TEST_F(SetupPage, NameEditBrowseAndFileErrorsKeepTheUserOnThePage) {
  install_system(WinVer::NT40);
  CAddPrinterData d;
  port(d);
  const fs::path existing = root_ / "out" / "old.exe";
  spit(existing, "an older setup program");
  run(d, 1, [&](CJastelSheet& s) {
    to_setup_page(s);
    auto* p = s.GetActivePage();
    auto* edit = p->item<QLineEdit>(kSetupFileEdit);
    EXPECT_EQ(p->GetDlgItemText(kSetupFileEdit), (platform::paths::program_dir() / "QbAutoPS.exe").string());
    EXPECT_EQ(s.GetWizardButtons(), ui::PSWIZB_BACK | ui::PSWIZB_FINISH);
    shoot(s, "jastel_setup_program");
    for (const char* blank : {"", "   "}) {
      edit->selectAll();
      // Deletes the selection explicitly, because typing the empty text sends no key and would
      // leave the old name in the box.
      edit->del();
      ui::type_text(edit, blank);
      EXPECT_EQ(s.GetWizardButtons(), ui::PSWIZB_BACK) << "'" << blank << "'";
    }
    // Browse: the Save As dialog starts at the current name.
    p->SetDlgItemText(kSetupFileEdit, (root_ / "out" / "setup.bin").string());
    // The answer must be queued before the click, which opens the dialog. It ends in .dat on
    // purpose: the box must show the chosen name with .exe instead.
    ui::file_dialogs().Script((root_ / "out" / "chosen.dat").string());
    p->ClickDlgItem(kSetupBrowseButton);
    const auto asked = ui::file_dialogs().log();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[0].title, "Browse");
    // The pattern comes from the name that was in the box, so "setup.bin" offers *.bin under the
    // fixed description.
    EXPECT_EQ(asked[0].filter, "Executable Files|*.bin||");
    EXPECT_EQ(asked[0].initial_dir, (root_ / "out").string());
    EXPECT_EQ(asked[0].initial_file, "setup.bin");
    EXPECT_EQ(p->GetDlgItemText(kSetupFileEdit), (root_ / "out" / "chosen.exe").string());
    // A folder that is not there.
    p->SetDlgItemText(kSetupFileEdit, (root_ / "no-such-folder" / "setup").string());
    // The page tries the file during Finish and refuses to let the wizard end. The text then comes
    // back selected just as it was entered, without the .exe that was added for the attempt.
    EXPECT_FALSE(finish(s));
    settle();
    EXPECT_EQ(active(s), kSetupProgramPage);
    EXPECT_EQ(edit->selectedText().toStdString(), (root_ / "no-such-folder" / "setup").string());
    // An existing file, and No.
    p->SetDlgItemText(kSetupFileEdit, "  " + (root_ / "out" / "old.txt").string() + " ");
    // The name entered has blanks around it and ends in .txt. Trimmed and given its new extension
    // it becomes old.exe, which exists, so the question names that file and not the one typed.
    ui::messages().Script(ui::IDNO);
    EXPECT_FALSE(finish(s));
    settle();
    EXPECT_EQ(active(s), kSetupProgramPage);
    // In automatic mode the test page is not the last one, so on the way back it must offer Next
    // again where the Finish button was.
    s.PressButton(ui::PSBTN_BACK);
    settle();
    EXPECT_EQ(active(s), kTestPage);
    EXPECT_EQ(s.GetWizardButtons(), ui::PSWIZB_BACK | ui::PSWIZB_NEXT) << "automatic mode: Next";
  });
  const auto log = ui::messages().log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].text, "All or part of the path is invalid.");
  EXPECT_EQ(log[0].flags, ui::MB_OK);
  EXPECT_EQ(log[1].text, "The file " + existing.string() + " already exists. Do you want to overwrite this file?");
  EXPECT_EQ(log[1].caption, "Tarlinq Add Printer Wizard");
  EXPECT_EQ(log[1].flags, ui::MB_YESNO | ui::MB_ICONWARNING);
  EXPECT_EQ(slurp(existing), "an older setup program") << "No leaves the file alone";
  // The failed attempt must not have created the missing folder.
  EXPECT_FALSE(fs::exists(root_ / "no-such-folder"));
}

// --- the finish ---------------------------------------------------------------

// The suite's own port monitor on the authoring system, printing to the
// print server's share as a folder of the local network.
class Finish : public Pages {
 protected:
  // The registry value points the spooler to the built monitor library. The simulated network is
  // emptied and then built from the outside in: domain, server, share. SRV1 and PR_LPT1 are the
  // names that port() sets, so a job sent to that port ends up as a file in the "share" folder.
  void SetUp() override {
    Pages::SetUp();
    reg::write_string(reg::HKEY_LOCAL_MACHINE, std::string(quenlin_test::kMonitorsKey) + "\\Vextral Network Port",
                      "Driver", NOLVIK_PATH);
    smb::use_local_network(true);
    smb::local_reset();
    smb::local_add_domain("WORKGROUP");
    smb::local_add_server("WORKGROUP", "SRV1");
    smb::local_add_share("SRV1", "PR_LPT1", smb::RESOURCETYPE_PRINT, root_ / "share");
    fs::create_directories(root_ / "share");
  }
  // Undoes this class's own additions first and leaves the system root to the base class.
  void TearDown() override {
    sp::reset_for_tests();
    smb::use_local_network(false);
    Pages::TearDown();
  }

  // Driver page to test page, answering Yes to the test page.
  static void to_test_page(CJastelSheet& s, const std::string& name) {
    ASSERT_TRUE(pick(s.GetActivePage(), kManufacturerList, "Orvane"));
    ASSERT_TRUE(pick(s.GetActivePage(), kModelList, "Orvane Laser 4"));
    s.PressButton(ui::PSBTN_NEXT);
    settle();
    // Next must lead straight to the printer name, so this helper suits systems without the
    // replace-driver and MS-DOS pages: the driver is not yet installed and the Windows version is
    // of the NT line.
    ASSERT_EQ(active(s), kPrinterNamePage);
    s.GetActivePage()->SetDlgItemText(kPrinterNameEdit, name);
    s.PressButton(ui::PSBTN_NEXT);
    settle();
    ASSERT_EQ(active(s), kTestPage);
    s.GetActivePage()->ClickDlgItem(kRadioTestYes);
  }

  // Sends the spooled jobs of the printer through its port.
  static void print_jobs(const std::string& name) {
    sp::HANDLE h = nullptr;
    ASSERT_TRUE(sp::OpenPrinter(name.c_str(), &h, nullptr));
    uint32_t needed = 0, count = 0;
    // The first call has no buffer and is made just for the size it reports, so its result is not
    // checked. The second call fills a buffer of exactly that size.
    sp::EnumJobs(h, 0, 16, 1, nullptr, 0, &needed, &count);
    std::vector<uint8_t> buf(needed);
    ASSERT_TRUE(sp::EnumJobs(h, 0, 16, 1, buf.data(), needed, &needed, &count));
    ASSERT_EQ(count, 1u) << "the test page, once";
    sp::JOB_INFO_1 job;
    // The buffer is plain bytes, so the record is copied out instead of being read through a cast
    // pointer. Any texts in it still point into buf, which has to outlive the use of job.
    std::memcpy(&job, buf.data(), sizeof job);
    EXPECT_TRUE(sp::PrintJob(h, job.JobId)) << sp::GetLastError();
    sp::ClosePrinter(h);
  }
};

TEST_F(Finish, MonitorModeAddsThePrinterAndTheTestPageReachesThePort) {
  install_system(WinVer::NT40);
  CAddPrinterData d;
  port(d);
  const int result = run(d, 0, [&](CJastelSheet& s) {
    to_test_page(s, "Front Desk");
    shoot(s, "jastel_test_page_yes");
    // Registered directly before Finish, because the engine's dialog opens while that press is
    // being handled.
    expect_run();
    EXPECT_TRUE(finish(s));
  });
  EXPECT_EQ(result, ui::ID_WIZFINISH) << "Finish closes the wizard";
  // The exact list shows that nothing else opened: the wizard first, then the engine's progress
  // dialog.
  EXPECT_EQ(ui::driver().opened(), (std::vector<int>{IDS_TITLE, kEngineProgress}));
  EXPECT_TRUE(ui::messages().log().empty());
  EXPECT_NE(run_said().find("Congratulations! You have successfully installed the Orvane Laser 4 printer"),
            std::string::npos)
      << run_said();
  const auto p = printer("Front Desk");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->port, "SRV1-PR_LPT1");
  EXPECT_EQ(p->driver, "Orvane Laser 4");
  // Must come before the folder is read. Finish leaves the test page waiting in the printer's
  // queue, and it is this call that sends it through the port.
  print_jobs("Front Desk");
  std::vector<fs::path> printed;
  std::error_code ec;
  // With the error code a missing folder gives an empty loop instead of an exception, and the
  // count below then reports it.
  for (const auto& e : fs::directory_iterator(root_ / "share", ec)) printed.push_back(e.path());
  ASSERT_EQ(printed.size(), 1u) << "the job's bytes reach the print server's share";
  const std::string page = brelloc_test::pdf_text(printed[0].string());
  // Keeps the printed page next to the screenshots for someone to look at. A failed copy goes into
  // ec and does not fail the test.
  fs::copy_file(printed[0], fs::path(ui::screenshot_dir()) / "jastel_test_page_printed.pdf",
                fs::copy_options::overwrite_existing, ec);
  EXPECT_NE(page.find("Tarlinq(TM) Print Server Test Page"), std::string::npos) << page;
  EXPECT_NE(page.find("correctly installed your Orvane Laser 4"), std::string::npos) << page;
  EXPECT_NE(page.find("SRV1-PR_LPT1"), std::string::npos) << page;
}

TEST_F(Finish, LprModeAddsThePrinterOnTheLprPort) {
  namespace svc = platform::services;
  install_system(WinVer::Win2000);
  // The driver files come from the driver cache.
  ui::file_dialogs().Script((platform::paths::windows_dir() / "Driver Cache" / "i386").string());
  ASSERT_EQ(svc::add_service({"LpdSvc", "TCP/IP Print Server", {"Spooler"}, svc::kRunning}), 0u);
  CAddPrinterData d;
  d.SetChoosenPrintMode(kPrintModeLpr);
  d.SetLPRServerName("10.0.0.5");
  d.SetLPRPrinterName("LPT1_PASSTHRU");
  run(d, 0, [&](CJastelSheet& s) {
    EXPECT_EQ(s.GetActivePage()->GetDlgItemText(kSettingUpText), "Setting up: 10.0.0.5:LPT1_PASSTHRU");
    to_test_page(s, "Lab LPR");
    expect_run();
    EXPECT_TRUE(finish(s));
  });
  EXPECT_EQ(ui::driver().pending(), 0u);
  // No message is expected at all, so whatever was shown is reported as a failure with its text.
  for (const auto& m : ui::messages().log()) ADD_FAILURE() << m.text;
  const auto p = printer("Lab LPR");
  ASSERT_TRUE(p) << run_said();
  EXPECT_EQ(p->port, "10.0.0.5:LPT1_PASSTHRU");
  std::string server;
  // The port must also be known to the system's LPR monitor, under a key with the port's own name.
  // The printer's entry alone would not show that.
  EXPECT_EQ(reg::read_string(reg::HKEY_LOCAL_MACHINE,
                             "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\LPR Port\\Ports\\10.0.0.5:LPT1_PASSTHRU",
                             "Server Name", &server),
            reg::kSuccess);
  EXPECT_EQ(server, "10.0.0.5");
  // The test page waits in the printer's queue as a PDF.
  std::vector<fs::path> spooled;
  std::error_code ec;
  // Nothing sends the job here, unlike in the monitor test, so the page is looked for in the spool
  // folder. The subfolders are searched too, and the single file found must be the test page.
  for (const auto& e : fs::recursive_directory_iterator(platform::paths::spool_dir() / "PRINTERS", ec))
    if (e.is_regular_file()) spooled.push_back(e.path());
  ASSERT_EQ(spooled.size(), 1u);
  const std::string page = brelloc_test::pdf_text(spooled[0].string());
  EXPECT_NE(page.find("Tarlinq(TM) Print Server Test Page"), std::string::npos) << page;
  EXPECT_NE(page.find("10.0.0.5:LPT1_PASSTHRU"), std::string::npos) << page;
}

// Goes the whole way in one test: the wizard builds the package on one system root, then the
// package runs as a process of its own on a second root, and the printer list of that root is read
// back.
TEST_F(Finish, AutomaticModeSavesAPackageThatSetsUpThePrinterElsewhere) {
  install_system(WinVer::NT40);
  // What the wizard's install folder and system hold, to be packed.
  const fs::path program = platform::paths::program_dir();
  fs::create_directories(program / "PortMon");
  fs::create_directories(platform::paths::system_dir());
  fs::copy_file(PELRANE_PATH, program / "Pelrane.exe");
  fs::copy_file(TWARNEL_PATH, program / "Twarnel.exe");
  fs::copy_file(FESKOL_PATH, program / "PortMon" / "Feskol.dll");
  fs::copy_file(NOLVIK_PATH, platform::paths::system_dir() / "nolvik.dll");
  fs::copy_file(ULVANA_PATH, platform::paths::system_dir() / "ulvana.dll");
  spit(platform::paths::system_dir() / "ulvana.hlp", "help");
  // These files just have to be there to be packed, so a line of text is enough. The programs and
  // libraries copied above are the built ones.
  for (const char* f : {"Quenlin.dll", "Yarvel.dll", "printers.dat"}) spit(program / f, std::string("contents of ") + f);
  for (const char* f : {"mfc42.dll", "msvcrt.dll"}) spit(platform::paths::system_dir() / f, std::string("contents of ") + f);
  const fs::path package = root_ / "out" / "FrontDesk.exe";
  spit(package, "an older package");

  CAddPrinterData d;
  port(d);
  run(d, 1, [&](CJastelSheet& s) {
    to_test_page(s, "Front Desk");
    s.PressButton(ui::PSBTN_NEXT);
    settle();
    ASSERT_EQ(active(s), kSetupProgramPage);
    // Entered without an extension. The page makes it FrontDesk.exe, which already exists, so the
    // overwrite question comes and its Yes is queued below.
    s.GetActivePage()->SetDlgItemText(kSetupFileEdit, (root_ / "out" / "FrontDesk").string());
    ui::messages().Script(ui::IDYES);  // overwrite
    expect_run();
    EXPECT_TRUE(finish(s));
  });
  EXPECT_EQ(ui::driver().pending(), 0u);
  ASSERT_TRUE(printer("Front Desk")) << "the authoring system has the printer too";
  EXPECT_NE(slurp(package), "an older package");
  // The package begins as a copy of the stub program, so it has to be larger than the stub for
  // anything to have been added.
  EXPECT_TRUE(fs::file_size(package) > fs::file_size(program / "Pelrane.exe")) << "stub and cabinet";
  for (const auto& m : ui::messages().log()) EXPECT_EQ(m.text.find("unsuccessful"), std::string::npos) << m.text;

  // The package on another computer: a fresh system root, which has only
  // what every system has; its stub checks and unpacks it and the installer
  // sets the printer up unattended.
  const fs::path other = root_ / "other computer";
  fs::create_directories(other / "registry");
  // That computer's own printer INF files, from which its installer takes the driver.
  platform::paths::set_root(other);
  // install_system writes to whichever root is set, so the root points to the second computer just
  // for this call and then returns to the first.
  install_system(WinVer::NT40);
  platform::paths::set_root(root_);
  ::setenv("BRELLOC_ROOT", other.c_str(), 1);
  ::setenv("BRELLOC_WINVER", "NT40", 1);
  // The new process takes its system root and Windows version from the environment set above,
  // since overrides made inside this process do not reach it. The variables are removed again once
  // it has ended, so that they do not affect later tests.
  const auto started = platform::process::start({package, {"/Q"}, root_});
  ASSERT_TRUE(started.ok()) << started.errno_value;
  const int status = platform::process::wait(started.pid);
  ::unsetenv("BRELLOC_ROOT");
  ::unsetenv("BRELLOC_WINVER");
  EXPECT_EQ(status, 0);

  // The other process left its registry in files, so this one must stop using its hives in memory
  // and drop the spooler's state before it looks there. After the list has been read, the root,
  // the hives and the spooler are put back, because TearDown expects the first system.
  sp::reset_for_tests();
  reg::use_memory_hives(false);
  platform::paths::set_root(other);
  const auto there = printers();
  platform::paths::set_root(root_);
  reg::use_memory_hives(true);
  sp::reset_for_tests();
  // Shows the files and the registry of the second root before the assertion below ends the test,
  // since what went wrong happened in another process and left no other trace here.
  if (there.size() != 1u) {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(other, ec)) ADD_FAILURE() << e.path();
    ADD_FAILURE() << slurp(other / "registry" / "HKEY_LOCAL_MACHINE.reg");
  }
  ASSERT_EQ(there.size(), 1u);
  EXPECT_EQ(there[0].name, "Front Desk");
  EXPECT_EQ(there[0].port, "SRV1-PR_LPT1");
  EXPECT_EQ(there[0].driver, "Orvane Laser 4");
}

}  // namespace
}  // namespace jastel_test
