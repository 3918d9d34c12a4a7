// From one workstation to another, on system roots made by the suite's
// install, with nothing put there by the test but a printer vendor's driver
// disk: the add printer wizard in its automatic mode adds a printer on a
// port of the print server (smbd on loopback) through the suite's port
// monitor and saves an automatic printer setup package; the package, run
// quietly on a second, fresh workstation, installs the port monitor, adds
// the port, the driver and the printer, and prints the test page, which
// reaches the print server's share byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QPushButton>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "orvane_inf.h"
#include "page_ids.h"
#include "pdf_text.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/ui.h"
#include "platform/winver.h"
#include "resources.h"
#include "smbd_peer.h"
#include "spooler_reads.h"
#include "wizard.h"
#include "wizard_driving.h"

namespace {

namespace fs = std::filesystem;
namespace sp = platform::spooler;
namespace reg = platform::registry;
namespace ui = platform::ui;
using namespace jastel;
using namespace jastel_test;
using brelloc_test::slurp;
using brelloc_test::spit;

// The engine's progress dialog and Install From Disk dialog.
constexpr int kEngineProgress = 133;
constexpr int kInstallFromDisk = 135;
constexpr const char* kMonitorKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Vextral Network Port";

// Runs a program to its end; its exit status.
int run(const fs::path& program, const std::vector<std::string>& args, const fs::path& dir) {
  const auto started = platform::process::start({program, args, dir});
  if (!started.ok()) return -1;
  return platform::process::wait(started.pid);
}

class InstalledRoots : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!brelloc_test::SmbdPeer::available()) GTEST_SKIP() << "smbd is not installed (Debian package samba)";
    std::string tmpl = (fs::temp_directory_path() / "brelloc-installed-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    base_ = tmpl;
    smbd_ = std::make_unique<brelloc_test::SmbdPeer>(std::vector<std::string>{"PR_LPT1"});
    ASSERT_TRUE(smbd_->running());
    ::setenv("BRELLOC_SMB_PORT", std::to_string(smbd_->port()).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("BRELLOC_WINVER");
    platform::set_winver(std::nullopt);
    reg::use_memory_hives(false);
    ui::ensure_application();
  }
  void TearDown() override {
    sp::reset_for_tests();
    platform::paths::set_root({});
    ::unsetenv("BRELLOC_SMB_PORT");
    smbd_.reset();
    std::error_code ec;
    if (!base_.empty()) fs::remove_all(base_, ec);
  }

  // The suite installed into root by its own install (the port monitor
  // too when asked), as scripts/install does it.
  static void install(const fs::path& root, bool port_monitor) {
    std::vector<std::string> components = {"suite"};
    if (port_monitor) components.push_back("portmonitor");
    for (const auto& c : components)
      ASSERT_EQ(run(CMAKE_COMMAND, {"--install", BUILD_DIR, "--prefix", root.string(), "--component", c, "--strip"},
                    BUILD_DIR),
                0)
          << c;
  }

  // This process works on root from here on, as a program started there.
  static void use_root(const fs::path& root) {
    ::setenv("BRELLOC_ROOT", root.c_str(), 1);
    platform::paths::set_root({});
    sp::reset_for_tests();
  }

  fs::path base_;
  std::unique_ptr<brelloc_test::SmbdPeer> smbd_;
};

TEST_F(InstalledRoots, AWizardsPackageSetsUpThePrinterOnAFreshWorkstation) {
  const fs::path author = base_ / "author", workstation = base_ / "workstation";
  ASSERT_NO_FATAL_FAILURE(install(author, true));
  ASSERT_NO_FATAL_FAILURE(install(workstation, false));
  const fs::path disk = base_ / "vendor disk";
  spit(disk / "oemprn.inf", brelloc_test::kOrvaneInf);
  for (const char* f : {"ORV4DRV.DLL", "ORV4.PPD", "ORVUI.DLL"}) spit(disk / f, std::string("Orvane driver file ") + f);
  const fs::path package = base_ / "handed out" / "FrontDesk.exe";
  fs::create_directories(package.parent_path());

  // The author's workstation: the wizard in its automatic mode, from the
  // driver page on, the port already chosen.
  use_root(author);
  {
    std::string monitor;
    ASSERT_EQ(reg::read_string(reg::HKEY_LOCAL_MACHINE, kMonitorKey, "Driver", &monitor), reg::kSuccess)
        << "the install registered the port monitor";
    // Where the snap-in finds the manager to start it.
    std::string dir;
    ASSERT_EQ(reg::read_string(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral\\Brelloc Manager", "InstallDir", &dir),
              reg::kSuccess);
    EXPECT_TRUE(fs::is_regular_file(fs::path(dir) / "Dravik32.exe")) << dir;
    ui::ScopedUiTest uitest;
    CAddPrinterData d;
    d.SetChoosenPrintMode(kPrintModeMonitor);
    d.SetDeviceName("127.0.0.1");
    d.SetPortName("PR_LPT1");
    CJastelSheet sheet(IDS_TITLE_AUTOMATIC, &d, 1);
    std::string said;
    uitest.driver().Expect(IDS_TITLE_AUTOMATIC, [&](ui::ModalWindow& w) {
      auto& s = w.as<CJastelSheet>();
      s.SetActivePage(page(s, kDriverPage));
      settle();
      uitest.driver().Expect(kInstallFromDisk, [&](ui::ModalWindow& dw) {
        auto& dlg = dw.as<ui::Dialog>();
        dlg.SetDlgItemText(1002, disk.string() + "/");
        dlg.ClickDlgItem(ui::IDOK);
      });
      s.GetActivePage()->ClickDlgItem(kHaveDiskButton);
      settle();
      ASSERT_TRUE(pick(s.GetActivePage(), kManufacturerList, "Orvane"));
      ASSERT_TRUE(pick(s.GetActivePage(), kModelList, "Orvane Laser 4"));
      s.PressButton(ui::PSBTN_NEXT);
      settle();
      ASSERT_EQ(active(s), kPrinterNamePage);
      s.GetActivePage()->SetDlgItemText(kPrinterNameEdit, "Front Desk");
      s.PressButton(ui::PSBTN_NEXT);
      settle();
      ASSERT_EQ(active(s), kTestPage);
      s.GetActivePage()->ClickDlgItem(kRadioTestYes);
      s.PressButton(ui::PSBTN_NEXT);
      settle();
      ASSERT_EQ(active(s), kSetupProgramPage);
      s.GetActivePage()->SetDlgItemText(kSetupFileEdit, (package.parent_path() / "FrontDesk").string());
      uitest.driver().Expect(kEngineProgress, [&](ui::ModalWindow& pw) {
        QPushButton* done = nullptr;
        for (int guard = 0; guard < 1000 && !done; ++guard) {
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
          done = visible_button(pw.window(), "&Yes");
          if (!done) done = visible_button(pw.window(), "OK");
        }
        if (!done) {
          ADD_FAILURE() << "the run shows no result: " << visible_text(pw.window());
          pw.EndDialog(ui::IDCANCEL);
          return;
        }
        said = visible_text(pw.window());
        done->click();
      });
      s.PressButton(ui::PSBTN_FINISH);
      settle();
    });
    EXPECT_EQ(sheet.DoModal(), ui::ID_WIZFINISH) << said;
    EXPECT_EQ(uitest.driver().pending(), 0u);
    EXPECT_TRUE(uitest.driver().unexpected().empty());
    for (const auto& m : ui::messages().log()) ADD_FAILURE() << m.text;
    bool added = false;
    for (const auto& p : brelloc_test::local_printers()) added |= p.name == "Front Desk" && p.port == "127.0.0.1-PR_LPT1";
    EXPECT_TRUE(added) << "the author's workstation has the printer too\n" << said;
  }
  ASSERT_TRUE(fs::is_regular_file(package)) << "the package was saved";

  // The package on a fresh workstation, run quietly as its own program.
  use_root(workstation);
  ASSERT_NE(reg::read_string(reg::HKEY_LOCAL_MACHINE, kMonitorKey, "Driver", nullptr), reg::kSuccess)
      << "the workstation has no port monitor yet";
  ASSERT_EQ(run(package, {"/Q"}, package.parent_path()), 0);
  sp::reset_for_tests();

  std::string monitor;
  ASSERT_EQ(reg::read_string(reg::HKEY_LOCAL_MACHINE, kMonitorKey, "Driver", &monitor), reg::kSuccess);
  EXPECT_TRUE(platform::paths::find_nocase(platform::paths::system_dir(), monitor)) << monitor;
  const auto there = brelloc_test::local_printers();
  ASSERT_EQ(there.size(), 1u);
  EXPECT_EQ(there[0].name, "Front Desk");
  EXPECT_EQ(there[0].port, "127.0.0.1-PR_LPT1");
  EXPECT_EQ(there[0].driver, "Orvane Laser 4");
  for (const char* f : {"ORV4DRV.DLL", "ORV4.PPD", "ORVUI.DLL"})
    EXPECT_TRUE(platform::paths::find_nocase(platform::paths::driver_dir() / "w32x86", f)) << f;

  // The test page the package's installer printed is spooled; the spooler
  // keeps a job only in the memory of the process that printed it, so the
  // page, sent again through the printer from here, reaches the share as
  // it was spooled.
  std::vector<fs::path> spooled;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(platform::paths::spool_dir() / "PRINTERS", ec))
    if (e.is_regular_file()) spooled.push_back(e.path());
  ASSERT_EQ(spooled.size(), 1u) << "the test page";
  const std::string page_bytes = slurp(spooled[0]);
  const std::string page_text = brelloc_test::pdf_text(spooled[0].string());
  EXPECT_NE(page_text.find("Print Server Test Page"), std::string::npos) << page_text;
  ASSERT_NO_FATAL_FAILURE(brelloc_test::print_job("Front Desk", page_bytes));
  const std::string received = smbd_->printed("PR_LPT1");
  EXPECT_EQ(received.size(), page_bytes.size());
  EXPECT_TRUE(received == page_bytes) << "the test page reached the share byte for byte";
}

}  // namespace
