// The installation run behind its progress dialog, the lists of the driver
// page, Install From Disk and the LPT capture, as a person sees them.
#include <QApplication>
#include <QTreeWidget>

#include "quenlin_fixture.h"
#include "platform/smb.h"
#include "quenlin.h"
#include "run_dialog.h"

namespace quenlin_test {
namespace {

using platform::WinVer;
namespace ui = platform::ui;

// Lets the user-interface thread handle what the worker posts until the
// frame shows a result page.
void wait_for_result(quenlin::ProgressFrame& f) {
  // No timeout guards this loop, so a run that never reaches one of the three pages holds the test
  // here. WaitForMoreEvents sleeps until something is posted instead of spinning.
  while (f.shown_page() != quenlin::kDlgSuccess && f.shown_page() != quenlin::kDlgQuestion &&
         f.shown_page() != quenlin::kDlgFailure)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The page is part of the lookup because control ids repeat: kCtlText is read from both the
// question page and the failure page. The page must exist, as its pointer is used unchecked.
std::string page_text(quenlin::ProgressFrame& f, int page, int id) { return f.page(page)->GetDlgItemText(id); }

// fill() describes one complete printer, and run() scripts the modal progress dialog before it
// starts the installation. A test sets its system and any deviating values between the two.
class RunTest : public EngineTest {
 protected:
  // The names come back in the texts the tests compare: device SRV1 and port PR_LPT1 join to the
  // visible port name SRV1-PR_LPT1. The print mode is left at the object's own default.
  void fill(CAddPrinterData& d) {
    d.SetDeviceName("SRV1");
    d.SetPortName("PR_LPT1");
    d.SetBrellocName("Tarlinq Print Server SRV1");
    d.SetSelectedModel("Orvane Laser 4");
    d.SetSelectedModelDriverSection("ORV4.INSTALL");
    d.SetPrinterName("Front Desk");
    d.SetTestPageTitle("Vextral Test Page");
  }
  // Runs the wizard's flag-0 run; the handler sees the frame on its result page.
  void run(CAddPrinterData& d, const std::function<void(quenlin::ProgressFrame&)>& at_result) {
    // Set inside the dialog handler, so a run that returns without ever opening the progress
    // dialog fails instead of passing with none of its page checks done.
    bool seen = false;
    // The handler has to be registered before InstallPrinter, which opens the dialog and returns
    // only after it closes. That is also why it may capture the locals by reference. at_result
    // must click a button of the result page, since nothing else here ends the dialog.
    ui::driver().Expect(quenlin::kDlgProgress, [&](ui::ModalWindow& w) {
      auto& f = w.as<quenlin::ProgressFrame>();
      wait_for_result(f);
      seen = true;
      at_result(f);
    });
    d.InstallPrinter(0, nullptr);
    EXPECT_TRUE(seen);
    // A count above zero would mean that a scripted dialog was never opened.
    EXPECT_EQ(ui::driver().pending(), 0u);
  }
};

// The driver is not on the system yet, so the run also copies it: GetDriverPackaged() is 1 here
// and 0 in the run further down that finds the driver installed. The test page stays switched on,
// which leads to the question page and not to the success page.
TEST_F(RunTest, WholeSetupEndsOnTheTestPageQuestion) {
  install_system(WinVer::NT40);
  CAddPrinterData d;
  fill(d);
  d.SetDefaultPrinter(1);
  run(d, [](quenlin::ProgressFrame& f) {
    EXPECT_EQ(f.shown_page(), quenlin::kDlgQuestion);
    EXPECT_EQ(page_text(f, quenlin::kDlgQuestion, quenlin::kCtlText),
              "Congratulations! You have successfully installed the Orvane Laser 4 printer on your PC.");
    EXPECT_NE(page_text(f, quenlin::kDlgQuestion, quenlin::kCtlQuestionText).find("Tarlinq Print Server SRV1"),
              std::string::npos);
    EXPECT_TRUE(f.SaveScreenshot("quenlin-run-question"));
    const auto faults = ui::check_layout(f.window());
    EXPECT_TRUE(faults.empty()) << ui::describe(faults);
    // The answer has to be given in the handler, while the frame is open. With No clicked, the
    // help log read after the run holds exactly one call.
    f.page(quenlin::kDlgQuestion)->ClickDlgItem(quenlin::kCtlNo);
  });
  EXPECT_EQ(d.DidPrinterInstallCorrectly(), 1);
  EXPECT_EQ(d.GetDriverPackaged(), 1);
  ASSERT_EQ(ui::help().log().size(), 1u);
  EXPECT_EQ(ui::help().log()[0].file, "Jastel.hlp");
  EXPECT_EQ(ui::help().log()[0].data, 0x40040u);
  // A fresh object is asked, so the name can only be in use because the printer is now on the
  // system, not because the first object remembers it.
  EXPECT_EQ(CAddPrinterData().ValidatePrinterName("Front Desk"), kNameInUse);
}

// Each row stops the run at a different point, and the text names it: the port without its print
// monitor, the driver on Windows 98, and a print mode the run does not take. In all three the
// frame ends on the failure page and the object reports no correct installation.
TEST_F(RunTest, FailuresReachTheFailurePage) {
  struct Case {
    const char* name;
    WinVer v;
    t_SelectedPrintMode mode;
    // Deletes the monitor's registry key after the system is set up, so that adding the port fails
    // with the unknown-monitor text.
    bool drop_monitor;
    const char* text;
  };
  const Case cases[] = {
      {"port", WinVer::NT40, kPrintModeMonitor, true,
       "The Vextral Network Port SRV1-PR_LPT1 could not be added to your system.\n\nThe specified print monitor is unknown."},
      {"cancel", WinVer::Win98, kPrintModeMonitor, false,
       "The printer driver could not be installed. The operation was cancelled by the user."},
      {"mode", WinVer::NT40, kPrintModeShared, false,
       "The Vextral Network Port :Q could not be added to your system.\n\nAn unknown error (87) has occured."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GoogleTest calls SetUp once per test, not per row. Tearing down first and setting up again
    // gives each row its own system and empty message log; the framework's own TearDown then
    // matches the last SetUp.
    TearDown();
    SetUp();
    install_system(c.v);
    // This must come after install_system, because the monitor's key has to exist before it can be
    // removed.
    if (c.drop_monitor) {
      reg::HKEY monitors = nullptr;
      ASSERT_EQ(reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, kMonitorsKey, &monitors), reg::kSuccess);
      reg::RegDeleteKey(monitors, "Vextral Network Port");
      reg::RegCloseKey(monitors);
    }
    CAddPrinterData d;
    fill(d);
    d.SetChoosenPrintMode(c.mode);
    // Only the last row shows this name. Its mode builds the port name as server, colon, printer;
    // no server name is set, so the text reads ":Q".
    d.SetLPRPrinterName("Q");
    run(d, [&](quenlin::ProgressFrame& f) {
      EXPECT_EQ(f.shown_page(), quenlin::kDlgFailure);
      EXPECT_EQ(page_text(f, quenlin::kDlgFailure, quenlin::kCtlText), c.text);
      EXPECT_TRUE(f.SaveScreenshot(std::string("quenlin-run-failed-") + c.name));
      f.page(quenlin::kDlgFailure)->ClickDlgItem(ui::IDOK);
    });
    EXPECT_EQ(d.DidPrinterInstallCorrectly(), 0);
    EXPECT_TRUE(ui::messages().log().empty()) << "the frame shows the failure, no box";
  }
}

// A failure to write the setup package is not a failure of the installation: the run goes on to
// the success page, and the trouble is told in message boxes instead.
TEST_F(RunTest, PackageFailureIsShownAndTheRunStillEnds) {
  install_system(WinVer::NT40);
  CAddPrinterData d;
  fill(d);
  // Without a test page there is nothing to ask about, so the run ends on the success page rather
  // than on the question page.
  d.SetPrintTestPage(0);
  d.SetPasswordShareName("1secret");
  // The folder does not exist, so the executable cannot be created there.
  d.SetMWIExeFileName((root_ / "no-such-folder" / "setup.exe").string());
  run(d, [](quenlin::ProgressFrame& f) {
    EXPECT_EQ(f.shown_page(), quenlin::kDlgSuccess);
    EXPECT_TRUE(f.SaveScreenshot("quenlin-run-success"));
    f.page(quenlin::kDlgSuccess)->ClickDlgItem(ui::IDOK);
  });
  EXPECT_EQ(d.DidPrinterInstallCorrectly(), 1);
  const auto log = ui::messages().log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].text.find("printer password"), std::string::npos) << "warned before the package is written";
  EXPECT_EQ(log[0].flags & ui::MB_ICONMASK, ui::MB_ICONWARNING);
  // The literal is exactly 60 characters long; whatever the message says after that is left
  // unchecked.
  EXPECT_EQ(log[1].text.substr(0, 60), "The creation of the Automatic Printer Setup executable was u");
}

// A first object installs only the driver, then a second one runs the whole setup and finds it
// there. The second run reports steps 1, 3, 4 and 9, and its driver does not count as packaged.
TEST_F(RunTest, StepsOfARunWithTheDriverInstalled) {
  install_system(WinVer::NT40);
  CAddPrinterData first;
  fill(first);
  first.SetMassInstallMode(1);
  ASSERT_EQ(first.InstallPrinterDriver(), 1);

  // Stands in for the window that receives the step events. Overriding the virtual event() is
  // enough to catch them, and events of other types go on to QObject.
  struct Steps : QObject {
    std::vector<unsigned> seen;
    bool event(QEvent* e) override {
      // The type is compared before the cast below, which is valid only for a CStepEvent.
      if (e->type() != static_cast<QEvent::Type>(CStepEvent::kType)) return QObject::event(e);
      seen.push_back(static_cast<CStepEvent*>(e)->wParam);
      return true;
    }
  } steps;
  CAddPrinterData d;
  fill(d);
  // steps is declared before d and therefore destroyed after it, so the object never holds a dead
  // receiver.
  d.SetNotifyWnd(&steps);
  ASSERT_EQ(d.IsPrinterDriverInstalled("Orvane Laser 4"), 1);
  d.InstallPrinter(1, nullptr);
  // Posted events wait in the queue until they are delivered. Without this call the list could
  // still be empty when it is compared.
  QCoreApplication::sendPostedEvents(&steps);
  EXPECT_EQ(steps.seen, (std::vector<unsigned>{1, 3, 4, 9}));
  EXPECT_EQ(d.GetDriverPackaged(), 0);
  EXPECT_EQ(d.DidPrinterInstallCorrectly(), 1);
}

// The driver page's two lists, in a window of the test's own.
ui::Module& lists_module() {
  // One static module serves every dialog the tests create and outlives them all. Control 10 takes
  // the manufacturers and control 11, beside it, the models.
  static ui::Module m{"quenlin-lists-test",
                      {},
                      {{1, "Driver",
                        320,
                        160,
                        {{.id = 10, .kind = ui::Kind::ListView, .style = ui::LVS_REPORT | ui::LVS_SINGLESEL, .width = 150, .height = 140},
                         {.id = 11, .kind = ui::Kind::ListView, .style = ui::LVS_REPORT | ui::LVS_SINGLESEL, .place = ui::Place::Beside,
                          .width = 150, .height = 140}}}}};
  return m;
}

// Gives the engine two real list controls to fill and reads them back as plain strings. A test
// calls open() before the first fill, because the object writes into the controls handed over
// there.
class Lists : public EngineTest {
 protected:
  // The order matters: the controls exist only after Create, and InitializeControls needs both.
  // Calling open() again replaces the former page.
  void open(CAddPrinterData& d) {
    page_ = std::make_unique<ui::Dialog>(lists_module(), 1);
    ASSERT_TRUE(page_->Create(nullptr));
    ui::InsertColumn(page_->GetDlgItem(10), 0, "Manufacturers");
    ui::InsertColumn(page_->GetDlgItem(11), 0, "Printers");
    page_->widget()->show();
    d.InitializeControls(page_->GetDlgItem(10), page_->GetDlgItem(11));
    // As the wizard page does: a new manufacturer refills the models.
    auto* manu = static_cast<QTreeWidget*>(page_->GetDlgItem(10));
    // d is captured by reference, so it has to live as long as the selection in this list can
    // change.
    QObject::connect(manu, &QTreeWidget::currentItemChanged, [&d, manu](QTreeWidgetItem* item, QTreeWidgetItem*) {
      // Qt reports a null item when the list loses its current row, for instance while it is being
      // cleared.
      if (!item) return;
      const int row = manu->indexOfTopLevelItem(item);
      // The number stored with the row, not the row's position, goes to the engine. A row without
      // one passes -1, the value the tests also use for "(Installed Printers)".
      d.FillPrinterModelsList(item->text(0).toStdString(), static_cast<int>(ui::GetItemData(manu, row).value_or(-1)));
    });
  }
  // Returns the first column from top to bottom, so the comparisons check the order as well as the
  // content.
  std::vector<std::string> items(int id) {
    std::vector<std::string> out;
    for (int i = 0; i < ui::GetCount(page_->GetDlgItem(id)); ++i) out.push_back(ui::GetItemText(page_->GetDlgItem(id), i, 0));
    return out;
  }
  std::unique_ptr<ui::Dialog> page_;
};

TEST_F(Lists, ManufacturersAndModelsFromTheSystemInfs) {
  install_system(WinVer::NT40);
  // Its driver name is what "(Installed Printers)" lists as a model further down; the printer's
  // own name does not appear there.
  add_existing_printer("Old One", "Kestel Jet 10");
  CAddPrinterData d;
  open(d);
  d.FillManufacturersList();
  EXPECT_EQ(items(10), (std::vector<std::string>{"Orvane", "Kestel", "(Installed Printers)"}));
  d.FillPrinterModelsList("Orvane", 0);
  // The excluded model is left out, so is a model whose name token [Strings]
  // lacks, and a model listed twice keeps its first install section.
  EXPECT_EQ(items(11), (std::vector<std::string>{"Orvane Laser 4", "Orvane Laser 4 Extended",
                                                 "Orvane Laser 4000 Series PostScript 3"}));
  // Each model row stores the index of its install section. A row without data would give 99,
  // which cannot pass for the right section.
  d.SetSelectedModelDriverSection(static_cast<int>(ui::GetItemData(page_->GetDlgItem(11), 0).value_or(99)));
  EXPECT_EQ(d.GetSelectedModelDriverSection(), "ORV4.INSTALL");
  d.FillPrinterModelsList("(Installed Printers)", -1);
  EXPECT_EQ(items(11), (std::vector<std::string>{"Kestel Jet 10"}));
  EXPECT_TRUE(ui::save_screenshot(page_->widget(), "quenlin-lists"));
}

TEST_F(Lists, Windows95ReadsTheModelsOfOneFile) {
  install_system(WinVer::Win95);
  CAddPrinterData d;
  open(d);
  d.FillManufacturersList();
  EXPECT_EQ(items(10), (std::vector<std::string>{"Kestel", "Orvane", "(Installed Printers)"}));
  d.FillPrinterModelsList("Kestel", -1);
  EXPECT_EQ(items(11), (std::vector<std::string>{"Kestel Jet 10"}));
  // The number selects the source and is not the row: Orvane stands in row 1 here but is asked for
  // with 0, while Kestel above uses -1.
  d.FillPrinterModelsList("Orvane", 0);
  EXPECT_EQ(items(11), (std::vector<std::string>{"Orvane Laser 4", "Orvane Laser 4 Extended",
                                                 "Orvane Laser 4000 Series PostScript 3"}))
      << "Orvane's models come from msprint2.inf";
}

TEST_F(Lists, Windows98ManufacturerChain) {
  install_system(WinVer::Win98);
  const fs::path inf = platform::paths::inf_dir();
  // Both files list Orvane: it is shown once. msprint2.inf's section runs
  // to the end of the file, so msprint3.inf is not read for manufacturers.
  spit(inf / "msprint.inf", inf_file("$Chicago$", "%ORVANE%=ORVANE_SECTION\r\n\"Kestel\"\r\n", orvane_models() + kestel_models()));
  // There is no line break after "Pellor", so the section ends with the file itself. "Orvane" is
  // written out here but as a token in msprint.inf; both give the same name and make one row.
  spit(inf / "msprint2.inf", "[Version]\r\nSignature=\"$Chicago$\"\r\n\r\n[Manufacturer]\r\n\"Orvane\"\r\n\"Pellor\"");
  spit(inf / "msprint3.inf", "[Version]\r\nSignature=\"$Chicago$\"\r\n\r\n[Manufacturer]\r\n\"Unread\"\r\n\r\n");
  CAddPrinterData d;
  open(d);
  d.FillManufacturersList();
  EXPECT_EQ(items(10), (std::vector<std::string>{"Orvane", "Kestel", "Pellor", "(Installed Printers)"}));
}

// Preselection works on filled lists, so each object fills the manufacturers first. The first half
// goes by the printer's 1284 id, the second by an installed driver.
TEST_F(Lists, PreselectionByIdAndByInstalledDriver) {
  install_system(WinVer::NT40);
  {
    CAddPrinterData d;
    open(d);
    d.FillManufacturersList();
    // Neither name stands in the lists as it is. The capability file turns "Orvane-Werke" into
    // "Orvane" and "OL4" into "Orvane Laser 4", and these are the rows selected.
    d.Set1284Manufacturer("Orvane-Werke");
    d.Set1284Model("OL4");
    EXPECT_EQ(d.PreSelectPrinter(), kPreSelect1284) << "through the capability file's names";
    EXPECT_EQ(ui::GetCurSel(page_->GetDlgItem(10)), 0);
    EXPECT_EQ(ui::GetItemText(page_->GetDlgItem(11), ui::GetCurSel(page_->GetDlgItem(11)), 0), "Orvane Laser 4");
    d.Set1284Model("OL");
    EXPECT_EQ(d.PreSelectPrinter(), kPreSelectNotFound) << "the id's model is matched whole, not as a prefix";
  }
  // The model can now be found under Orvane and under "(Installed Printers)"; the installed entry
  // is the one that has to be selected.
  add_existing_printer("Old One", "Orvane Laser 4");
  CAddPrinterData d;
  open(d);
  d.FillManufacturersList();
  d.SetInstalledManufacturer("Orvane");
  d.SetInstalledModel("Orvane Laser 4");
  EXPECT_EQ(d.PreSelectPrinter(), kPreSelectInstalled);
  EXPECT_EQ(ui::GetItemText(page_->GetDlgItem(10), ui::GetCurSel(page_->GetDlgItem(10)), 0), "(Installed Printers)");
}

// Goes through the dialog twice: once to a folder with a printer INF file, then to one without,
// where a message appears and the mode set by the first visit remains.
TEST_F(Lists, InstallFromDisk) {
  install_system(WinVer::NT40);
  const fs::path disk = root_ / "oemdisk";
  spit(disk / "oemprn.inf", inf_file("$Windows NT$", "\"Kestel\"\r\n", kestel_models()));
  spit(disk / "oemnet.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Net\r\n\r\n[Manufacturer]\r\n\"X\"\r\n");
  reg::write_string(reg::HKEY_CURRENT_USER, "InstallLocationsMRU", "a", "/media/floppy");
  reg::write_string(reg::HKEY_CURRENT_USER, "InstallLocationsMRU", "b", disk.string());
  reg::write_string(reg::HKEY_CURRENT_USER, "InstallLocationsMRU", "MRUList", "ba");
  CAddPrinterData d;
  ui::driver().Expect(135, [&](ui::ModalWindow& w) {
    auto& dlg = w.as<ui::Dialog>();
    QWidget* combo = dlg.GetDlgItem(1002);
    EXPECT_EQ(ui::GetItemText(combo, 0), disk.string());
    EXPECT_EQ(ui::GetItemText(combo, 1), "/media/floppy");
    EXPECT_EQ(ui::GetItemText(combo, 2), "A:\\");
    EXPECT_EQ(dlg.GetDlgItemText(1002), "A:\\");
    EXPECT_TRUE(w.SaveScreenshot("quenlin-install-from-disk"));
    const auto faults = ui::check_layout(w.window());
    EXPECT_TRUE(faults.empty()) << ui::describe(faults);
    // The file dialog opens during the click on Browse, so its answer has to be ready beforehand.
    // OK is never clicked in this handler: the chosen file ends the dialog, and its folder becomes
    // the disk folder.
    ui::file_dialogs().Script((disk / "oemprn.inf").string());
    dlg.ClickDlgItem(3);  // Browse
  });
  ASSERT_EQ(d.UseHaveDisk(), kHaveDiskUsed);
  EXPECT_EQ(d.GetHaveDiskFolder(), disk.string());
  // Both files are kept and only marked. oemnet.inf comes first and is unusable because of
  // Class=Net; oemprn.inf follows as usable.
  ASSERT_EQ(d.GetCustomInfFiles().size(), 2u);
  EXPECT_EQ(d.GetCustomInfFiles()[0].usable, 0) << "another device class";
  EXPECT_EQ(d.GetCustomInfFiles()[1].usable, 1);
  open(d);
  d.FillManufacturersList();
  EXPECT_EQ(items(10), (std::vector<std::string>{"Kestel"})) << "no installed printers in custom INF mode";

  // A folder without printer INF files says so, also in mass-install mode.
  d.SetMassInstallMode(1);
  ui::driver().Expect(135, [&](ui::ModalWindow& w) {
    w.as<ui::Dialog>().SetDlgItemText(1002, (root_ / "empty").string());
    w.as<ui::Dialog>().ClickDlgItem(ui::IDOK);
  });
  EXPECT_EQ(d.UseHaveDisk(), kHaveDiskNone);
  ASSERT_EQ(ui::messages().log().size(), 1u);
  EXPECT_EQ(ui::messages().log()[0].text, "The specified location does not contain information about your hardware");
  EXPECT_EQ(d.IsCustomInfMode(), 1) << "custom INF mode stays on";
}

// Captures LPT1 for a simulated share, prints through it, then checks that a cancel and a refused
// connection each leave the object without a captured port.
TEST_F(Lists, CaptureOfAnLptPort) {
  install_system(WinVer::Win98);
  platform::smb::use_local_network(true);
  platform::smb::local_reset();
  platform::smb::local_add_domain("WORK");
  platform::smb::local_add_server("WORK", "SRV1");
  // The share is backed by a folder, where a printed job appears as a file such as job-0001.prn.
  platform::smb::local_add_share("SRV1", "PR_LPT1", platform::smb::RESOURCETYPE_PRINT, root_ / "share");
  CAddPrinterData d;
  d.SetDeviceName("SRV1");
  d.SetPortName("PR_LPT1");
  ui::driver().Expect(quenlin::kDlgCapture, [](ui::ModalWindow& w) {
    EXPECT_EQ(w.as<ui::Dialog>().GetDlgItemText(quenlin::kCtlRemoteName), "\\\\SRV1\\PR_LPT1");
    EXPECT_TRUE(w.SaveScreenshot("quenlin-capture"));
    w.as<ui::Dialog>().ClickDlgItem(ui::IDOK);
  });
  d.CapturePrinterPort(nullptr);
  EXPECT_EQ(d.IsPortCaptured(), 1);
  char remote[64] = {};
  uint32_t needed = 0;
  ASSERT_TRUE(sp::GetCapturedPort("LPT1", remote, sizeof remote, &needed));
  EXPECT_STREQ(remote, "\\\\SRV1\\PR_LPT1");
  EXPECT_FALSE(fs::exists(root_ / "share" / "job-0001.prn")) << "capturing prints nothing";
  // A DOS program's job on LPT1 now reaches the print server's share.
  add_existing_printer("Dos Printer", "Orvane Laser 4");
  sp::HANDLE h = nullptr;
  ASSERT_TRUE(sp::OpenPrinter("Dos Printer", &h, nullptr));
  std::string doc = "dos", data(100000, 'x');
  // The factor 17 is odd, so each run of 256 bytes holds every byte value once. Byte 0 is 3, byte
  // 1 is 20, and byte 45 is 0 (45 * 17 + 3 = 768), which would expose a job cut at a zero byte or
  // changed as text.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 17 + 3);
  sp::DOC_INFO_1 di{doc.data(), nullptr, nullptr};
  const uint32_t job = sp::StartDocPrinter(h, 1, reinterpret_cast<const uint8_t*>(&di));
  uint32_t written = 0;
  ASSERT_TRUE(sp::WritePrinter(h, data.data(), static_cast<uint32_t>(data.size()), &written));
  ASSERT_TRUE(sp::EndDocPrinter(h));
  // The job is printed by this explicit call, with the id StartDocPrinter returned; only
  // afterwards is the file on the share compared.
  ASSERT_TRUE(sp::PrintJob(h, job)) << sp::GetLastError();
  sp::ClosePrinter(h);
  // Compared inside EXPECT_TRUE, so a mismatch does not dump 100000 bytes into the output.
  EXPECT_TRUE(slurp(root_ / "share" / "job-0001.prn") == data);

  // The port is still marked as captured from the first call. Cancelling the second dialog sets
  // that back to 0.
  ui::driver().Expect(quenlin::kDlgCapture, [](ui::ModalWindow& w) { w.as<ui::Dialog>().ClickDlgItem(ui::IDCANCEL); });
  d.CapturePrinterPort(nullptr);
  EXPECT_EQ(d.IsPortCaptured(), 0);
  EXPECT_TRUE(ui::messages().log().empty()) << "a cancel shows nothing";

  d.SetPasswordShareName("1wrong");
  ui::driver().Expect(quenlin::kDlgCapture, [](ui::ModalWindow& w) { w.as<ui::Dialog>().ClickDlgItem(ui::IDOK); });
  d.CapturePrinterPort(nullptr);
  EXPECT_EQ(d.IsPortCaptured(), 0);
  // Exactly one message: the cancel before added none, so this one belongs to the failed attempt.
  ASSERT_EQ(ui::messages().log().size(), 1u);
  EXPECT_EQ(ui::messages().log()[0].text, "Failed to capture the selected LPT port. Please try again.");
  // The simulated network belongs to the process and not to the fixture's object, so it is emptied
  // and switched off for the tests that follow.
  platform::smb::local_reset();
  platform::smb::use_local_network(false);
}

}  // namespace
}  // namespace quenlin_test
