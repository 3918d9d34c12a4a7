// The installer over a system root of its own: the package folder beside
// the installer library holds the three builds; install, upgrade, the old
// monitor's ports moved, and the setup wizard offscreen.
#include <dlfcn.h>
#include <QApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../src/feskol_resources.h"
#include "../src/file_version.h"
#include "feskol.h"
#include "file_bytes.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/smb.h"
#include "platform/spooler.h"
#include "platform/ui.h"
#include "platform/winver.h"

namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
namespace sp = platform::spooler;
namespace reg = platform::registry;
namespace power = platform::power;
using platform::WinVer;
using namespace feskol;

// Both monitors keep their ports as subkeys of these keys, one per port and named like
// DEV1-PR_LPT1, each with its own Destination value. The Driver value sits on the monitor's key
// itself.
constexpr const char* kNewKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Vextral Network Port";
constexpr const char* kOldKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Vextral Tarlinq Network Port";

// Keeps the order in which the messages were shown, so a test can compare the whole sequence and
// catch an extra or missing one.
std::vector<int> message_ids() {
  std::vector<int> out;
  for (const auto& m : ui::messages().log()) out.push_back(m.string_id);
  return out;
}

std::vector<std::string> monitors() {
  uint32_t needed = 0, count = 0;
  // The first call has no buffer and only asks for the size; the second fills a buffer of that
  // size. An empty result can therefore mean no monitors or a failed second call.
  sp::EnumMonitors(nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<uint8_t> buf(needed);
  std::vector<std::string> out;
  if (!needed || !sp::EnumMonitors(nullptr, 1, buf.data(), needed, &needed, &count)) return out;
  // The system's own local port monitor is always there.
  for (uint32_t i = 0; i < count; ++i) {
    const std::string name = reinterpret_cast<sp::MONITOR_INFO_1*>(buf.data())[i].pName;
    if (name != sp::kLocalPortMonitor) out.push_back(name);
  }
  return out;
}

// A file that carries only a version stamp, as a newer build would.
void write_stamped(const fs::path& p, uint64_t version) {
  // The stamp starts six bytes in, after "header", so a reader has to find it by searching and not
  // at a fixed place at the start.
  const auto stamp = portmon::make_version_stamp(version);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << "header";
  out.write(reinterpret_cast<const char*>(&stamp), sizeof stamp);
}

// A copy of a build of ours with its stamp set to another version: an
// older release of the same library.
void copy_with_version(const fs::path& from, const fs::path& to, uint64_t version) {
  std::string bytes = brelloc_test::slurp(from);
  const auto want = portmon::make_version_stamp(PORTMON_FILE_VERSION);
  const std::string stamp(reinterpret_cast<const char*>(&want), sizeof want);
  // Looks for the exact bytes of the current build's stamp. Without a match the assertion ends
  // this helper before replace() is called with npos, which would throw; the caller still goes on,
  // with the failure recorded.
  const size_t at = bytes.find(stamp);
  ASSERT_NE(at, std::string::npos);
  const auto other = portmon::make_version_stamp(version);
  // Both stamps have the same type and size, so no other byte of the library moves and the copy
  // can still be loaded.
  bytes.replace(at, sizeof other, reinterpret_cast<const char*>(&other), sizeof other);
  brelloc_test::spit(to, bytes);
}

// Gives each test a temporary root with its own system folder and package, registry hives in
// memory and a reset spooler. The tests then call the installer through install_, the entry point
// looked up in the copied library, and inspect files, registry, spooler and message log.
class Feskol : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ensure_application();
    std::string tmpl = (fs::temp_directory_path() / "brelloc-feskol-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs a writable string,
    // and root_ is taken from it only afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    platform::paths::set_root(root_ / "system root");  // a blank in the path
    reg::use_memory_hives(true);
    sp::reset_for_tests();
    platform::smb::use_local_network(true);
    fs::create_directories(platform::paths::system_dir());
    pkg_ = root_ / "package";
    make_package(pkg_);
    // The copy inside the package is loaded, not the built file at FESKOL_PATH, because the
    // installer works from the folders beside its own library. RTLD_NOW makes an unresolved symbol
    // fail here, where dlerror() can explain it.
    lib_ = ::dlopen((pkg_ / "libfeskol.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << ::dlerror();
    install_ = reinterpret_cast<int32_t (*)(int32_t)>(::dlsym(lib_, "FeskolInstall"));
    ASSERT_NE(install_, nullptr);
    ui_ = std::make_unique<ui::ScopedUiTest>();
  }
  void TearDown() override {
    ui_.reset();
    sp::reset_for_tests();
    platform::set_winver(std::nullopt);
    // TearDown also runs when an assertion in SetUp failed, so the library may never have been
    // loaded.
    if (lib_) ::dlclose(lib_);
    platform::paths::set_root({});
    std::error_code ec;
    // The error_code overload keeps a failed clean-up from throwing out of TearDown.
    fs::remove_all(root_, ec);
  }
  static void make_package(const fs::path& pkg) {
    const fs::path lib = fs::path(NOLVIK_PATH).parent_path();
    fs::create_directories(pkg);
    fs::copy_file(FESKOL_PATH, pkg / "libfeskol.so");
    // Each row gives a package folder, the three file names the installer expects in it, and the
    // monitor build to copy there. The user interface library is the same build in all three
    // folders, under different names.
    const struct { const char* folder; const char* monitor; const char* ui; const char* help; fs::path build; } rows[] = {
        {"WINNT40", "NOLVIK.DLL", "ULVANA.DLL", "ULVANA.HLP", NOLVIK_PATH},
        {"WINNT351", "NOLVIK351.DLL", "ULVANA351.DLL", "ULVANA351.HLP", NOLVIK351_PATH},
        {"WIN95", "NOLVIK95.DLL", "ULVANA95.DLL", "ULVANA95.HLP", NOLVIK95_PATH},
    };
    for (const auto& r : rows) {
      fs::create_directories(pkg / r.folder);
      fs::copy_file(r.build, pkg / r.folder / r.monitor);
      fs::copy_file(ULVANA_PATH, pkg / r.folder / r.ui);
      // The text names its folder, so a help file taken from the wrong folder would differ when
      // the bytes are compared.
      brelloc_test::spit(pkg / r.folder / r.help, std::string("help of ") + r.folder);
    }
  }
  static fs::path sys(const char* name) { return platform::paths::system_dir() / name; }
  // Sets up what an upgrade finds: an older stamp on the installed NOLVIK.DLL, the old monitor
  // registered with the spooler, and two ports under its key. The stamp must be lower than the
  // package's version, or the installer would see nothing to replace and ask for no restart.
  void register_old_monitor_with_ports() {
    // The earlier release's files are in the system folder.
    copy_with_version(NOLVIK_PATH, sys("NOLVIK.DLL"), 0x0001000100000000ULL);
    const fs::path old = root_ / "old" / "OLDMON.DLL";
    fs::create_directories(old.parent_path());
    fs::copy_file(NOLVIK_PATH, old);
    sp::MONITOR_INFO_2 m{const_cast<char*>("Vextral Tarlinq Network Port"), nullptr, const_cast<char*>(old.c_str())};
    ASSERT_TRUE(sp::AddMonitor(nullptr, 2, reinterpret_cast<const uint8_t*>(&m)));
    // The second port's Destination does not spell the same name as its key. The test looks the
    // port up by its old key name, so a move that rebuilt the name from the Destination would
    // fail.
    const struct { const char* port; std::string dest; } ports[] = {
        {"DEV1-PR_LPT1", "\\\\dev1\\pr_lpt1"},
        {"DEV2-PR_LPT2", std::string("\\\\dev2\\2secret")},
    };
    for (const auto& p : ports) {
      reg::HKEY k = nullptr;
      ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, (std::string(kOldKey) + "\\" + p.port).c_str(), &k), 0);
      // The size leaves out the terminating NUL, so the value is stored without one and whoever
      // reads it must go by the length.
      reg::RegSetValueEx(k, "Destination", reg::REG_SZ, p.dest.data(), static_cast<uint32_t>(p.dest.size()));
      // Written only so that the move test can show that this value is not carried over to the new
      // key.
      reg::write_dword(k, "", "PortPassword", 1);
      reg::RegCloseKey(k);
    }
  }
  fs::path root_, pkg_;
  void* lib_ = nullptr;
  // In these tests an argument of 1 installs directly and returns the result code, while 0 opens
  // the setup wizard and gives 0 whatever happened in it.
  int32_t (*install_)(int32_t) = nullptr;
  std::unique_ptr<ui::ScopedUiTest> ui_;
};

TEST_F(Feskol, AFreshSystemGetsTheFilesAndTheMonitorWhichThenLoads) {
  platform::set_winver(WinVer::Win2000);
  ASSERT_EQ(install_(1), kFeskolInstalled) << ::testing::PrintToString(message_ids());
  for (const char* f : {"NOLVIK.DLL", "ULVANA.DLL", "ULVANA.HLP"}) {
    EXPECT_EQ(brelloc_test::slurp(sys(f)), brelloc_test::slurp(pkg_ / "WINNT40" / f)) << f;
    // Masking with perms::all leaves the nine permission bits, which must be exactly 0600: read
    // and write for the owner and nothing for others.
    EXPECT_EQ(fs::status(sys(f)).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(monitors(), (std::vector<std::string>{"Vextral Network Port"}));
  // The spooler loads the installed build: a port can be added to it.
  sp::PORT_INFO_1 port{const_cast<char*>("\\\\DEV1\\PR_LPT1")};
  EXPECT_TRUE(sp::AddPortEx(nullptr, 1, reinterpret_cast<const uint8_t*>(&port), "Vextral Network Port"));
  // The same version again: nothing copied, nothing registered anew.
  fs::remove(sys("ULVANA.HLP"));
  EXPECT_EQ(install_(1), kFeskolInstalled);
  EXPECT_FALSE(fs::exists(sys("ULVANA.HLP")));
  EXPECT_TRUE(message_ids().empty());
}

TEST_F(Feskol, ANewerVersionIsCopiedToTheTemporaryNamesAndReplacedAtTheNextStart) {
  platform::set_winver(WinVer::NT40);
  ASSERT_EQ(install_(1), kFeskolInstalled);
  // The build number is in the high half: a compare of the low 32 bits
  // alone would miss this upgrade.
  write_stamped(pkg_ / "WINNT40" / "NOLVIK.DLL", 0x0001000300000000ULL);
  // Checks the starting point before the upgrade: the package and the installed file really carry
  // different versions. The new one has 0x00010003 in its high half and zero in its low half.
  EXPECT_EQ(portmon::read_file_version(pkg_ / "WINNT40" / "NOLVIK.DLL"), 0x0001000300000000ULL);
  EXPECT_EQ(portmon::read_file_version(sys("NOLVIK.DLL")), uint64_t{PORTMON_FILE_VERSION});
  ASSERT_EQ(install_(1), kFeskolRestartNeeded);
  // The new files wait under other names until the restart. ULVANA.DLL and ULVANA.HLP share a base
  // name, so the .TMP extension alone could not keep them apart.
  EXPECT_TRUE(fs::exists(sys("NOLVIK.TMP")));
  EXPECT_TRUE(fs::exists(sys("ULVANA.HTM")));
  reg::Value pending;
  reg::HKEY k = nullptr;
  ASSERT_EQ(reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", &k), 0);
  ASSERT_EQ(reg::query_value(k, "PendingFileRenameOperations", &pending), 0);
  reg::RegCloseKey(k);
  // Built from iterators and not from a C string, so the NULs between the entries stay in the text
  // and can be searched for.
  const std::string text(pending.data.begin(), pending.data.end());
  // Entries come in pairs, the source and then the target, with a NUL between them. The "!" before
  // the target allows an existing file to be replaced; without it the rename would fail on the
  // installed NOLVIK.DLL.
  EXPECT_NE(text.find(sys("NOLVIK.TMP").string() + std::string(1, '\0') + "!" + sys("NOLVIK.DLL").string()),
            std::string::npos);
  EXPECT_EQ(pending.type, reg::REG_MULTI_SZ);
}

TEST_F(Feskol, TheOldMonitorsPortsMoveUnderTheNewName) {
  platform::set_winver(WinVer::Win2000);
  register_old_monitor_with_ports();
  // One old port whose Destination no port can hold stays where it is.
  reg::HKEY k = nullptr;
  ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, (std::string(kOldKey) + "\\BAD-PR_LPT1").c_str(), &k), 0);
  const std::string huge(120, 'x');
  reg::RegSetValueEx(k, "Destination", reg::REG_SZ, huge.data(), static_cast<uint32_t>(huge.size()));
  reg::RegCloseKey(k);
  EXPECT_EQ(install_(1), kFeskolRestartNeeded) << ::testing::PrintToString(message_ids());  // old files replaced at the next start
  for (const char* port : {"DEV1-PR_LPT1", "DEV2-PR_LPT2"}) {
    reg::Value v;
    ASSERT_EQ(reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, (std::string(kNewKey) + "\\" + port).c_str(), &k), 0) << port;
    ASSERT_EQ(reg::query_value(k, "Destination", &v), 0);
    EXPECT_EQ(reg::query_value(k, "PortPassword", &v), reg::kFileNotFound);  // only the Destination moves
    reg::RegCloseKey(k);
  }
  // A moved port must be gone from the old key, not just copied, while the port that could not be
  // moved is still there to open.
  EXPECT_EQ(reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, (std::string(kOldKey) + "\\DEV1-PR_LPT1").c_str(), &k),
            reg::kFileNotFound);
  EXPECT_EQ(reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, (std::string(kOldKey) + "\\BAD-PR_LPT1").c_str(), &k), 0);
  reg::RegCloseKey(k);
  const auto names = monitors();
  // Looks only for the new name and does not compare the whole list, so the test leaves open
  // whether the old monitor is still listed.
  EXPECT_NE(std::find(names.begin(), names.end(), "Vextral Network Port"), names.end());
}

TEST_F(Feskol, FailuresAreShownAndReturned) {
  platform::set_winver(WinVer::Win2000);
  fs::remove_all(pkg_ / "WINNT40");
  EXPECT_EQ(install_(1), kFeskolCopyFailed);
  ASSERT_EQ(ui::messages().log().size(), 1u);
  const std::string text = ui::messages().log()[0].text;
  // The message has to name both the source and the target path, so the user can see which copy
  // failed.
  EXPECT_NE(text.find((pkg_ / "WINNT40" / "NOLVIK.DLL").string()), std::string::npos) << text;
  EXPECT_NE(text.find(sys("NOLVIK.DLL").string()), std::string::npos) << text;
  EXPECT_TRUE(monitors().empty());
  // Cleared so that the second half sees only its own message. The WINNT40 folder is still
  // missing, yet Win32s must give the wrong-system message alone and no copy failure.
  ui::messages().clear();
  platform::set_winver(WinVer::Win32s);
  EXPECT_EQ(install_(1), kFeskolWrongSystem);
  EXPECT_EQ(message_ids(), (std::vector<int>{IDS_WRONG_SYSTEM}));
}

TEST_F(Feskol, Windows95GetsItsBuildRegisteredForItsEnvironment) {
  platform::set_winver(WinVer::Win98);
  ASSERT_EQ(install_(1), kFeskolInstalled) << ::testing::PrintToString(message_ids());
  EXPECT_EQ(brelloc_test::slurp(sys("NOLVIK95.DLL")), brelloc_test::slurp(pkg_ / "WIN95" / "NOLVIK95.DLL"));
  std::string env;
  // Despite its name, env receives the Driver value, which must be the bare file name without a
  // folder.
  reg::read_string(reg::HKEY_LOCAL_MACHINE, std::string(kNewKey), "Driver", &env);
  EXPECT_EQ(env, "NOLVIK95.DLL");
  EXPECT_EQ(monitors(), (std::vector<std::string>{"Vextral Network Port"}));
  write_stamped(pkg_ / "WIN95" / "NOLVIK95.DLL", 0x0002000000000000ULL);
  ASSERT_EQ(install_(1), kFeskolRestartNeeded);
  // In the Rename section the final name is the key and the temporary name is the value, the
  // reverse of the source-then-target order used on NT.
  EXPECT_EQ(platform::profile::get_string("WININIT.INI", "Rename", sys("NOLVIK95.DLL").string(), ""),
            sys("NOLVIK95.TMP").string());
}

TEST_F(Feskol, TheWizardInstallsAndLeavesTheHelpTopicForTheNextLogon) {
  platform::set_winver(WinVer::Win2000);
  // The handler must be set before install_(0), because that call stays inside the modal wizard
  // until the handler has closed it.
  ui::driver().Expect(kSetupWizard, [](ui::ModalWindow& w) {
    auto& sheet = w.as<ui::PropertySheet>();
    EXPECT_EQ(sheet.GetActivePage()->template_id(), kIntroPage);
    EXPECT_FALSE(sheet.IsButtonEnabled(ui::PSBTN_BACK));
    EXPECT_TRUE(w.SaveScreenshot("feskol-intro"));
    EXPECT_TRUE(ui::check_layout(w.window()).empty()) << ui::describe(ui::check_layout(w.window()));
    // Next on the first page runs the installation, and the last page appears only when it
    // succeeded.
    sheet.PressButton(ui::PSBTN_NEXT);
    ASSERT_EQ(sheet.GetActivePage()->template_id(), kDonePage);
    EXPECT_EQ(sheet.GetActivePage()->IsDlgButtonChecked(kRestartYes), 1);
    EXPECT_TRUE(w.SaveScreenshot("feskol-done"));
    EXPECT_TRUE(ui::check_layout(w.window()).empty()) << ui::describe(ui::check_layout(w.window()));
    // Restart is preselected, so No has to be clicked before Finish or this test would also ask
    // for a restart.
    sheet.GetActivePage()->ClickDlgItem(kRestartNo);
    sheet.PressButton(ui::PSBTN_FINISH);
  });
  EXPECT_EQ(install_(0), kFeskolInstalled);
  std::string run;
  ASSERT_EQ(reg::read_string(reg::HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                             "TarlinqPortMonitorHelp", &run),
            0);
  // Only the text of the command is compared, so the lower-case file name matters here although
  // the installed file is ULVANA.HLP.
  EXPECT_EQ(run, "winhlp32 -n4384 \"" + sys("ulvana.hlp").string() + "\"");
  // The wizard's return value is 0 in failure too, so this check is what shows that the monitor
  // was really registered.
  EXPECT_EQ(monitors(), (std::vector<std::string>{"Vextral Network Port"}));
}

// The wizard run to its last page and finished with the restart choice
// left on "Yes".
void finish_with_restart(ui::ModalWindow& w) {
  auto& sheet = w.as<ui::PropertySheet>();
  sheet.PressButton(ui::PSBTN_NEXT);
  ASSERT_EQ(sheet.GetActivePage()->template_id(), kDonePage);
  sheet.PressButton(ui::PSBTN_FINISH);
}

TEST_F(Feskol, YesRestartsTheComputerAndEachFailingStepIsShown) {
  using power::Step;
  const auto kRestart = power::EWX_SHUTDOWN | power::EWX_REBOOT;
  // For each case, failing lists the steps the recorder refuses, steps those that must be tried,
  // in order, and messages those shown. When the token cannot be opened, the privilege step is
  // skipped but its message still appears, and the restart is tried all the same.
  const struct {
    const char* what;
    WinVer system;
    std::vector<Step> failing;
    std::vector<Step> steps;
    std::vector<int> messages;
  } cases[] = {
      {"NT: the privilege, then the restart", WinVer::Win2000, {},
       {Step::kOpenToken, Step::kEnablePrivilege, Step::kExitWindows}, {}},
      {"Windows 95: the restart alone", WinVer::Win95, {}, {Step::kExitWindows}, {}},
      {"the restart refused", WinVer::NT40, {Step::kExitWindows},
       {Step::kOpenToken, Step::kEnablePrivilege, Step::kExitWindows}, {IDS_EXIT_WINDOWS}},
      {"the privilege refused", WinVer::NT40, {Step::kEnablePrivilege},
       {Step::kOpenToken, Step::kEnablePrivilege, Step::kExitWindows}, {IDS_ADJUST_PRIVILEGES}},
      {"no token, so no privilege", WinVer::NT40, {Step::kOpenToken},
       {Step::kOpenToken, Step::kExitWindows}, {IDS_OPEN_TOKEN, IDS_ADJUST_PRIVILEGES}},
      {"nothing works", WinVer::Win98, {Step::kExitWindows}, {Step::kExitWindows}, {IDS_EXIT_WINDOWS}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts again from an empty message log and a reset spooler and registry, so its
    // exact comparison is not disturbed by the case before.
    sp::reset_for_tests();
    reg::use_memory_hives(true);
    ui::messages().clear();
    platform::set_winver(c.system);
    power::Recorder recorder;
    for (Step f : c.failing) recorder.fail(f);
    ui::driver().Expect(kSetupWizard, finish_with_restart);
    // A refused restart does not change the result; the user learns of it only through the
    // messages.
    EXPECT_EQ(install_(0), 0);
    EXPECT_EQ(recorder.steps(), c.steps);
    for (const auto& call : recorder.calls()) {
      if (call.step == Step::kExitWindows) {
        EXPECT_EQ(call.flags, kRestart);
      }
    }
    EXPECT_EQ(message_ids(), c.messages);
    for (const auto& m : ui::messages().log()) {
      // Masked with the icon's own bits, so the message may carry other flags, such as its
      // buttons.
      EXPECT_EQ(m.flags & ui::MB_ICONSTOP, ui::MB_ICONSTOP) << m.string_id;
    }
  }
}

TEST_F(Feskol, NoRestartsNothing) {
  platform::set_winver(WinVer::Win2000);
  // Records any restart request, so an empty list of calls proves that none of the steps was
  // tried, not even opening the token.
  power::Recorder recorder;
  ui::driver().Expect(kSetupWizard, [](ui::ModalWindow& w) {
    auto& sheet = w.as<ui::PropertySheet>();
    sheet.PressButton(ui::PSBTN_NEXT);
    sheet.GetActivePage()->ClickDlgItem(kRestartNo);
    sheet.PressButton(ui::PSBTN_FINISH);
  });
  EXPECT_EQ(install_(0), 0);
  EXPECT_TRUE(recorder.calls().empty());
}

TEST_F(Feskol, HelpShowsTheIntroTopicThenTheSystemsOwn) {
  // Windows 2000 and NT 4.0 share one topic; NT 3.51 and Windows 95 each have their own.
  const struct { WinVer system; uint32_t last; } cases[] = {
      {WinVer::Win2000, kHelpNt40}, {WinVer::NT40, kHelpNt40}, {WinVer::NT351, kHelpNt351}, {WinVer::Win95, kHelp95}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.system));
    sp::reset_for_tests();
    reg::use_memory_hives(true);
    platform::set_winver(c.system);
    ui::help().clear();
    power::Recorder recorder;
    ui::driver().Expect(kSetupWizard, [](ui::ModalWindow& w) {
      auto& sheet = w.as<ui::PropertySheet>();
      EXPECT_TRUE(sheet.PressButton(ui::PSBTN_HELP));
      sheet.PressButton(ui::PSBTN_NEXT);
      // The same button now opens the system's own topic, because Next has moved the wizard to its
      // last page. Cancel then closes it without going through Finish.
      EXPECT_TRUE(sheet.PressButton(ui::PSBTN_HELP));
      sheet.PressButton(ui::PSBTN_CANCEL);
    });
    EXPECT_EQ(install_(0), 0);
    const auto log = ui::help().log();
    // Has to stop the test on a wrong count, since the lines below index both entries.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].data, kHelpIntro);
    EXPECT_EQ(log[1].data, c.last);
    EXPECT_EQ(log[0].command, ui::HELP_CONTEXT);
  }
}

TEST_F(Feskol, TheWizardReturnsZeroAlsoWhenTheInstallFailed) {
  platform::set_winver(WinVer::Win2000);
  fs::remove_all(pkg_ / "WINNT40");
  ui::driver().Expect(kSetupWizard, [](ui::ModalWindow& w) {
    auto& sheet = w.as<ui::PropertySheet>();
    sheet.PressButton(ui::PSBTN_NEXT);
    EXPECT_EQ(sheet.GetActivePage()->template_id(), kIntroPage) << "a failed install stays on the first page";
    // The wizard is still open after the failure, so Cancel is needed for install_(0) to return.
    sheet.PressButton(ui::PSBTN_CANCEL);
  });
  // The same failure gives kFeskolCopyFailed from install_(1); through the wizard only the message
  // tells of it.
  EXPECT_EQ(install_(0), 0);
  ASSERT_EQ(ui::messages().log().size(), 1u);
  EXPECT_NE(ui::messages().log()[0].text.find("The application was unable to copy"), std::string::npos);
}

TEST_F(Feskol, OnNt351TheWizardEndsWithoutTheHelpEntry) {
  platform::set_winver(WinVer::NT351);
  ui::driver().Expect(kSetupWizard, [](ui::ModalWindow& w) {
    auto& sheet = w.as<ui::PropertySheet>();
    sheet.PressButton(ui::PSBTN_NEXT);
    // NT 3.51 has a last page of its own, and the handler finishes it without making a restart
    // choice.
    EXPECT_EQ(sheet.GetActivePage()->template_id(), kDoneNt351Page);
    EXPECT_TRUE(w.SaveScreenshot("feskol-done-nt351"));
    sheet.PressButton(ui::PSBTN_FINISH);
  });
  EXPECT_EQ(install_(0), kFeskolInstalled);
  EXPECT_TRUE(fs::exists(sys("NOLVIK351.DLL")));
  std::string run;
  // Any result but 0 means the RunOnce value could not be read, which is what is expected when no
  // help entry was left.
  EXPECT_NE(reg::read_string(reg::HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                             "TarlinqPortMonitorHelp", &run),
            0);
  // Cancelled before installing: 0, and nothing installed.
  ui::driver().Expect(kSetupWizard, [](ui::ModalWindow& w) { w.as<ui::PropertySheet>().PressButton(ui::PSBTN_CANCEL); });
  // Cancelling gives the same value as a finished install, so a caller cannot tell the two apart
  // by the result.
  EXPECT_EQ(install_(0), kFeskolInstalled);
}

}  // namespace
