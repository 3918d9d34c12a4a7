// The wizard program offscreen: its command line, the one-instance lock
// file, and the sheet's first pages driven as a user clicks through them.
#include <arpa/inet.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "instance_lock.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "platform/winver.h"
#include "resources.h"
#include "wizard.h"

namespace jastel_test {
namespace {

namespace ui = platform::ui;
namespace fs = std::filesystem;
using namespace jastel;

// Gives a test its own directory and makes it the root for platform paths. The process id keeps
// parallel runs apart and the counter keeps roots within one run apart: process 4321 makes
// jastel-root-4321-0, then jastel-root-4321-1. The destructor deletes the whole directory, so the
// object must outlive everything that uses files under it.
class TempRoot {
 public:
  TempRoot() : dir_(fs::temp_directory_path() / ("jastel-root-" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(counter_++))) {
    fs::create_directories(dir_);
    platform::paths::set_root(dir_);
  }
  ~TempRoot() { fs::remove_all(dir_); }
  const fs::path& dir() const { return dir_; }

 private:
  static inline int counter_ = 0;
  fs::path dir_;
};

TEST(CommandLine, OnlySlashOrMinusAInEitherCaseSelectsAutomaticMode) {
  // The rows fix the rule from both sides: one slash or minus followed by exactly one letter A
  // counts, while a longer word, a bare letter or a backslash does not. A later argument such as
  // /X does not undo an earlier -A.
  struct Case {
    std::vector<std::string> args;
    int want;
  } cases[] = {{{"/A"}, 1},  {{"-a"}, 1},   {{"/a"}, 1},        {{"-A", "/X"}, 1}, {{"/B"}, 0},
               {{"/AB"}, 0}, {{"A"}, 0},    {{"\\A"}, 0},       {{}, 0},           {{"/X", "file"}, 0}};
  for (const Case& c : cases) {
    CJastelCommandLineInfo info;
    info.Parse(c.args);
    // The empty argument list is a row too, so the label must not index into it.
    EXPECT_EQ(info.automaticMode, c.want) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(InstanceLockFile, OneHolderAndAStaleLockIsTakenOver) {
  TempRoot root;
  {
    // A lock file left by a process that is gone.
    std::ofstream(InstanceLock::lock_path()) << "999999\nTarlinq Add Printer Wizard\n";
    InstanceLock first;
    ASSERT_TRUE(first.acquire("Tarlinq Add Printer Wizard"));
    EXPECT_EQ(InstanceLock::holder().first, long(::getpid()));
    // The refusal has to work between two objects of one process as well. A lock owned by the
    // process as a whole, such as a POSIX record lock, would let this second one through.
    InstanceLock second;
    EXPECT_FALSE(second.acquire("Tarlinq Add Printer Wizard"));
    EXPECT_FALSE(second.held());
  }
  // Another process holds it, then dies without a word.
  int ready[2];
  // The locks of the block above are destroyed by now, so the child finds the lock free. The pipe
  // makes the parent wait until the child has tried to take it.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child makes no test assertions, as their results would stay in its own copy of the
  // process. It reports one byte and then sleeps with the lock held until it is killed.
  if (child == 0) {
    InstanceLock held;
    const bool ok = held.acquire("Tarlinq Add Printer Wizard - Automatic Printer Setup");
    char c = ok ? '1' : '0';
    (void)!::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, '1');
  EXPECT_EQ(InstanceLock::holder(),
            std::make_pair(long(child), std::string("Tarlinq Add Printer Wizard - Automatic Printer Setup")));
  InstanceLock blocked;
  EXPECT_FALSE(blocked.acquire("Tarlinq Add Printer Wizard"));
  ::kill(child, SIGKILL);
  // SIGKILL runs no destructors, so the lock has to come free through the death of the process
  // alone. Waiting for the child ensures that it has ended before the next attempt.
  int status;
  ::waitpid(child, &status, 0);
  InstanceLock after;
  EXPECT_TRUE(after.acquire("Tarlinq Add Printer Wizard"));
  EXPECT_EQ(InstanceLock::holder().first, long(::getpid()));
  ::close(ready[0]);
  ::close(ready[1]);
}

class Wizard : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ensure_application();
    ui_ = std::make_unique<ui::ScopedUiTest>();
    root_ = std::make_unique<TempRoot>();
  }
  // Every dialog a test announced must have appeared, and none may have opened unannounced.
  // Clearing the Windows version keeps the setting of one test from reaching the next.
  void TearDown() override {
    EXPECT_EQ(ui::driver().pending(), 0u);
    EXPECT_TRUE(ui::driver().unexpected().empty());
    platform::set_winver(std::nullopt);
    ui_.reset();
    root_.reset();
  }
  static void shoot(const ui::ModalWindow& w, const std::string& name) {
    EXPECT_TRUE(w.SaveScreenshot(name)) << name;
    const auto faults = ui::check_layout(w.window());
    EXPECT_TRUE(faults.empty()) << name << "\n" << ui::describe(faults);
  }
  // Lets queued events run in 20 rounds of up to 5 ms, about 100 ms at most. A round ends early
  // when nothing is waiting.
  static void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  std::vector<uint32_t> help_contexts() {
    std::vector<uint32_t> out;
    for (const auto& h : ui::help().log()) out.push_back(h.data);
    return out;
  }
  std::vector<int> message_ids() {
    std::vector<int> out;
    for (const auto& m : ui::messages().log()) out.push_back(m.string_id);
    return out;
  }
  std::unique_ptr<ui::ScopedUiTest> ui_;
  std::unique_ptr<TempRoot> root_;
};

TEST_F(Wizard, IntroductionAndPrintModePagesInEachMode) {
  for (int automatic : {0, 1}) {
    const int title = automatic ? IDS_TITLE_AUTOMATIC : IDS_TITLE;
    CAddPrinterData data;
    CJastelSheet sheet(title, &data, automatic);
    std::string title_seen, intro_text;
    unsigned intro_buttons = 0, mode_buttons = 0;
    // DoModal blocks until the sheet closes, so the handler that drives it is registered first. It
    // copies what it sees into the outer variables, which are checked after the sheet has closed.
    ui::driver().Expect(title, [&](ui::ModalWindow& w) {
      auto& s = w.as<CJastelSheet>();
      settle();
      title_seen = s.GetTitle();
      intro_buttons = s.GetWizardButtons();
      intro_text = s.GetPage(0)->GetDlgItemText(kIntroText);
      shoot(w, automatic ? "jastel_intro_automatic" : "jastel_intro");
      s.PressButton(ui::PSBTN_NEXT);
      settle();
      EXPECT_EQ(s.GetActivePage()->template_id(), kPrintModePage);
      mode_buttons = s.GetWizardButtons();
      if (!automatic) shoot(w, "jastel_print_mode");
      s.PressButton(ui::PSBTN_BACK);
      EXPECT_EQ(s.GetActivePage()->template_id(), kIntroPage);
      s.PressButton(ui::PSBTN_CANCEL);
    });
    sheet.DoModal();
    EXPECT_EQ(title_seen, resources().string(title));
    EXPECT_EQ(intro_buttons, ui::PSWIZB_NEXT);
    EXPECT_EQ(mode_buttons, ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
    EXPECT_EQ(intro_text, automatic ? resources().string(IDS_INTRO_AUTOMATIC)
                                    : std::string("To begin installing your printer, click Next."));
    EXPECT_EQ(data.GetHelpFileName(), "Jastel.hlp>topics");
  }
}

// Each row: a choice on the print mode page, the computer's addresses, and
// what follows: the message shown and the help topic the wizard ends with.
TEST_F(Wizard, PrintModesTheWizardDoesNotSetUpEndItWithHelp) {
  const uint32_t lan = inet_addr("192.168.1.20");
  const uint32_t loop = inet_addr("127.0.0.1");
  struct Case {
    const char* what;
    int radio;
    std::vector<uint32_t> addresses;
    int rc;
    std::vector<int> messages;
    std::vector<uint32_t> help;
    int tcpip;
  } cases[] = {
      {"shared printer", kRadioShared, {lan}, 0, {}, {kHelpShared}, 1},
      {"NetWare queue", kRadioNetWare, {lan}, 0, {}, {kHelpNetWare}, 1},
      {"LPR, loopback only", kRadioLpr, {loop}, 0, {IDS_NO_TCPIP}, {kHelpLpr}, 0},
      {"LPR, lookup failed", kRadioLpr, {}, 1, {IDS_NO_TCPIP}, {kHelpLpr}, 0},
      {"LPR, no TCP/IP", kRadioLpr, {}, 3, {IDS_NO_LPD_SERVICE}, {kHelpLpr}, 0},
      {"LPR, a full list with a LAN address after loopback, no LPD service", kRadioLpr,
       std::vector<uint32_t>(31, loop), 4, {IDS_NO_LPD_SERVICE}, {kHelpLpr}, 1},
  };
  // Each row is copied because the next line may extend its address list.
  for (Case c : cases) {
    // Puts the LAN address behind 31 loopback ones, as entry 32. It fits only if the wizard offers
    // at least 32 * 4 = 128 bytes, and is found only if the whole list is searched.
    if (c.rc == 4) c.addresses.push_back(lan);
    ui::help().clear();
    ui::messages().clear();
    CAddPrinterData data;
    CJastelSheet sheet(IDS_TITLE, &data, 0);
    // Stands in for the address lookup and writes only whole addresses that fit: with 10 bytes,
    // two are stored, since a third would need 12. The return code is the row's own, whatever was
    // copied.
    sheet.local_addresses = [&](uint32_t* out, int bytes) {
      for (size_t i = 0; i < c.addresses.size() && (i + 1) * 4 <= size_t(bytes); ++i) out[i] = c.addresses[i];
      return c.rc;
    };
    bool ended = false;
    ui::driver().Expect(IDS_TITLE, [&](ui::ModalWindow& w) {
      auto& s = w.as<CJastelSheet>();
      s.PressButton(ui::PSBTN_NEXT);
      s.GetActivePage()->ClickDlgItem(c.radio);
      s.PressButton(ui::PSBTN_NEXT);
      settle();
      // The wizard may have closed or may have stayed on the print mode page; both count as ended.
      // The null test must come before the page is asked for its template.
      ended = !s.is_running() || s.GetActivePage() == nullptr ||
              s.GetActivePage()->template_id() == kPrintModePage;
    });
    sheet.DoModal();
    EXPECT_TRUE(ended) << c.what;
    EXPECT_EQ(message_ids(), c.messages) << c.what;
    EXPECT_EQ(help_contexts(), c.help) << c.what;
    EXPECT_EQ(sheet.tcpipPresent, c.tcpip) << c.what;
    // The choice is stored even though the wizard goes no further: 1 for shared, 2 for NetWare, 3
    // for LPR.
    EXPECT_EQ(int(data.GetChoosenPrintMode()), c.radio == kRadioShared ? 1 : c.radio == kRadioNetWare ? 2 : 3)
        << c.what;
  }
}

TEST_F(Wizard, Windows98HasNoLprChoice) {
  platform::set_winver(platform::WinVer::Win98);
  CAddPrinterData data;
  CJastelSheet sheet(IDS_TITLE, &data, 0);
  // Both start with the opposite of the expected value, so the test fails if the handler never
  // runs.
  bool lpr_visible = true, monitor_visible = false;
  ui::driver().Expect(IDS_TITLE, [&](ui::ModalWindow& w) {
    auto& s = w.as<CJastelSheet>();
    s.PressButton(ui::PSBTN_NEXT);
    settle();
    lpr_visible = s.GetActivePage()->GetDlgItem(kRadioLpr)->isVisible();
    monitor_visible = s.GetActivePage()->GetDlgItem(kRadioMonitor)->isVisible();
    s.PressButton(ui::PSBTN_CANCEL);
  });
  sheet.DoModal();
  EXPECT_FALSE(lpr_visible);
  EXPECT_TRUE(monitor_visible);
}

TEST_F(Wizard, SecondStartRunsNoWizardAndRaisesTheFirstOfTheSameMode) {
  InstanceLock running;
  ASSERT_TRUE(running.acquire(resources().string(IDS_TITLE)));
  int raised = 0;
  running.on_raise_request([&] { ++raised; });
  // The lock carries the title of the normal mode. The start with /A is in automatic mode and must
  // raise nothing; the start with /X is in normal mode and must raise the first wizard once.
  for (const char* arg : {"/A", "/X"}) {
    CJastelApp second;
    EXPECT_FALSE(second.InitInstance({arg}));
    EXPECT_EQ(second.sheet(), nullptr) << arg;
    // Stops as soon as a request arrives. For /A it runs all 50 rounds, which gives a wrong
    // request time to show up.
    for (int i = 0; i < 50 && raised == 0; ++i) settle();
  }
  EXPECT_TRUE(ui::driver().opened().empty()) << "no second wizard";
  EXPECT_EQ(raised, 1) << "only the start in the same mode brings the first forward";
}

}  // namespace
}  // namespace jastel_test
