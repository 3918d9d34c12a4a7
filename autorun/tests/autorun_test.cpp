#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <fstream>

#include "autorun.h"
#include "platform/process.h"
#include "platform/winver.h"

namespace fs = std::filesystem;
namespace process = platform::process;
using namespace tolvane;

namespace {

void make_program(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "#!/bin/sh\nexit 0\n";
  ::chmod(p.c_str(), 0755);
}

class Autorun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui::ensure_application());
    cd_ = fs::temp_directory_path() /
          ("tolvane_test_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(cd_);
    // The CD's folders in another case than the string table's, as a CD
    // mounted on Linux shows them.
    make_program(cd_ / "windows" / "setup.exe");
    make_program(cd_ / "NDPS" / "VextralNdps.exe");
    make_program(cd_ / "Tavu" / "Windows" / "Setup.exe");
    std::ofstream(cd_ / "README.HLP") << "help";
  }
  void TearDown() override { fs::remove_all(cd_); }

  // Runs the menu; fn works it while it is open.
  void with_menu(ui::ScopedUiTest& t, const std::function<void(CAutorunMenuDlg&)>& fn) {
    t.driver().Expect(kMenuDialog, [&](ui::ModalWindow& w) {
      fn(w.as<CAutorunMenuDlg>());
      w.EndDialog(ui::IDCANCEL);
    });
    CAutorunMenuDlg dialog(cd_);
    EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
    EXPECT_EQ(t.driver().pending(), 0u);
  }

  fs::path cd_;
};

}  // namespace

TEST(AutorunCommand, SplitsProgramAndArguments) {
  CommandLine c = split_command(".\\WINDOWS\\SETUP.EXE WIZARD");
  EXPECT_EQ(c.program, ".\\WINDOWS\\SETUP.EXE");
  EXPECT_EQ(c.args, std::vector<std::string>{"WIZARD"});
  c = split_command(".\\NDPS\\VEXTRALNDPS.EXE");
  EXPECT_TRUE(c.args.empty());
}

TEST_F(Autorun, EachButtonStartsItsProgramFromTheCdsRoot) {
  ui::ScopedUiTest t;
  process::Recorder rec;
  struct Case {
    int button;
    fs::path program;
    std::vector<std::string> args;
  } cases[] = {
      {kButtonManager, cd_ / "windows" / "setup.exe", {}},
      {kButtonAddPrinter, cd_ / "windows" / "setup.exe", {"WIZARD"}},
      {kButtonNdps, cd_ / "NDPS" / "VextralNdps.exe", {}},
      {kButtonWeb, cd_ / "Tavu" / "Windows" / "Setup.exe", {}},
  };
  with_menu(t, [&](CAutorunMenuDlg& d) {
    for (const Case& c : cases) {
      rec.clear();
      ASSERT_TRUE(d.ClickDlgItem(c.button)) << c.button;
      ASSERT_EQ(rec.requests().size(), 1u) << c.button;
      EXPECT_EQ(rec.requests()[0].program, c.program);
      EXPECT_EQ(rec.requests()[0].args, c.args);
      EXPECT_EQ(rec.requests()[0].working_dir, cd_);
    }
    rec.clear();
    ASSERT_TRUE(d.ClickDlgItem(kButtonInfo));
    EXPECT_TRUE(rec.requests().empty()) << "the help file is opened, not run";
    ASSERT_EQ(ui::help().log().size(), 1u);
    EXPECT_EQ(ui::help().log()[0].file, (cd_ / "README.HLP").string());
    EXPECT_EQ(ui::help().log()[0].command, ui::HELP_CONTENTS);
  });
  EXPECT_TRUE(ui::messages().log().empty());
}

TEST_F(Autorun, ProgramsActuallyStartWithTheRealBackEnd) {
  ui::ScopedUiTest t;
  const fs::path marker = cd_ / "started";
  std::ofstream(cd_ / "windows" / "setup.exe") << "#!/bin/sh\necho \"$@\" > \"" << marker.string() << "\"\n";
  with_menu(t, [&](CAutorunMenuDlg& d) { EXPECT_TRUE(d.RunProgram(40166)); });
  for (int i = 0; i < 500 && !fs::exists(marker); ++i) ::usleep(10000);
  std::ifstream in(marker);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "WIZARD");
}

TEST_F(Autorun, MissingOrBrokenProgramsAreReported) {
  ui::ScopedUiTest t;
  process::Recorder rec;
  fs::remove(cd_ / "NDPS" / "VextralNdps.exe");
  fs::remove_all(cd_ / "Tavu");
  ::chmod((cd_ / "windows" / "setup.exe").c_str(), 0644);
  // A program of the same name in the current folder or on PATH is never taken.
  const fs::path cwd = fs::current_path();
  fs::current_path(cd_ / "windows");
  with_menu(t, [&](CAutorunMenuDlg& d) {
    ASSERT_TRUE(d.ClickDlgItem(kButtonNdps));
    ASSERT_TRUE(d.ClickDlgItem(kButtonWeb));
    ASSERT_TRUE(d.ClickDlgItem(kButtonManager));
  });
  fs::current_path(cwd);
  EXPECT_EQ(rec.requests().size(), 1u) << "only the file that is there reaches the process layer";
  const auto log = ui::messages().log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].text, "Can't find \".\\NDPS\\VEXTRALNDPS.EXE\".");
  EXPECT_EQ(log[1].text, "Can't find the location of \".\\TAVU\\WINDOWS\\SETUP.EXE\".");
  EXPECT_EQ(log[2].text, "The program \".\\WINDOWS\\SETUP.EXE\" is in an invalid format.");
}

TEST_F(Autorun, MenuShowsItsButtonsWithTooltipsAndFocus) {
  ui::ScopedUiTest t;
  process::Recorder rec;
  with_menu(t, [&](CAutorunMenuDlg& d) {
    QWidget* w = d.widget();
    EXPECT_EQ(w->property(kInstanceProperty).toUInt(), kInstanceMarker);
    EXPECT_EQ(d.GetDlgItemText(kVersionText), "Version V05.50a");
    EXPECT_EQ(d.GetDlgItem(kButtonNdps)->toolTip().toStdString(),
              "Install NDPS on a Novell client; for use with servers using Netware 4.11 or newer.");
    EXPECT_EQ(QApplication::focusWidget(), d.GetDlgItem(kButtonManager));
    // The column from top to bottom.
    const int order[] = {kButtonManager, kButtonAddPrinter, kButtonNdps, kButtonWeb, kButtonInfo};
    for (size_t i = 1; i < std::size(order); ++i)
      EXPECT_LT(d.GetDlgItem(order[i - 1])->geometry().top(), d.GetDlgItem(order[i])->geometry().top());
    // Enter on the focused button starts its program.
    d.GotoDlgCtrl(kButtonAddPrinter);
    ui::press_key(d.GetDlgItem(kButtonAddPrinter), Qt::Key_Return);
    ASSERT_EQ(rec.requests().size(), 1u);
    EXPECT_EQ(rec.requests()[0].args, std::vector<std::string>{"WIZARD"});
    const auto faults = ui::check_layout(w);
    EXPECT_TRUE(faults.empty()) << ui::describe(faults);
    EXPECT_TRUE(d.SaveScreenshot("tolvane-menu"));
  });
}

TEST_F(Autorun, WindowsNt351IsRefused) {
  ui::ScopedUiTest t;
  platform::set_winver(platform::WinVer::NT351);
  EXPECT_EQ(run_autorun(cd_), 0);
  platform::set_winver(std::nullopt);
  EXPECT_TRUE(t.driver().opened().empty()) << "no menu";
  const auto log = ui::messages().log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].string_id, 40171);
}
