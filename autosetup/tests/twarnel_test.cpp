// The unattended installer over a system root of its own: a package folder
// as the stub leaves it (the settings file, the port-monitor installer and
// the monitor's builds, a manufacturer's INF with its driver files), run per
// print mode and Windows version; then a job printed to the new printer
// reaches the print server's share.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "installer.h"
#include "orvane_inf.h"
#include "pdf_text.h"
#include "spooler_reads.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/smb.h"
#include "platform/spooler.h"
#include "platform/ui.h"
#include "platform/winver.h"
#include "work_marker.h"

namespace {

namespace fs = std::filesystem;
namespace sp = platform::spooler;
namespace reg = platform::registry;
namespace smb = platform::smb;
namespace ui = platform::ui;
using brelloc_test::slurp;
using brelloc_test::spit;
using platform::WinVer;

constexpr const char* kInf = brelloc_test::kOrvaneInf;

// The contents of a settings file, with defaults that describe a package which installs on NT 4.0.
// A test changes the fields it is about and takes the rest as they are.
struct Settings {
  std::string os = "40";
  std::string mode = "0";
  std::string device = "DEV1", port = "PR_LPT1";
  std::string printer = "Front Desk";
  std::string custom_inf = "oemprn.inf";
  std::string dependent = "ORV4DRV.DLL\r\nORV4.PPD\r\nORVUI.DLL";
  std::string packaged = "1";
  std::string guid = "0a1b2c3d-0001-0002-0102030405060708";

  // Writes each section as a header, its value and a blank line, with CRLF endings. CustomInfPath
  // is written by hand because it is followed by one more blank line than the others, and a value
  // may itself hold several lines, as the dependent files do.
  std::string text() const {
    auto sec = [](const std::string& h, const std::string& v) { return "[" + h + "]\r\n" + v + "\r\n\r\n"; };
    return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n\r\n" + sec("DeviceName", device) +
           sec("PortName", port) + sec("PasswordShare", "") + sec("PrinterName", printer) +
           sec("UserPrinterName", printer) + sec("DriverName", "Orvane Laser 4") +
           sec("DriverSection", "ORV4.INSTALL") + sec("PrintProcessor", "winprint") + sec("LanguageMonitor", "") +
           sec("PrintMode", mode) + "[CustomInfPath]\r\n" + custom_inf + "\r\n\r\n\r\n" + sec("OSType", os) +
           sec("DefaultPrinter", "1") + sec("TestPage", "0") + sec("DependentFiles", dependent) + sec("GUID", guid) +
           sec("DriverPackaged", packaged);
  }
};

// Gives each test a system of its own: a temporary root, a registry in memory, an empty spooler, a
// print server simulated on a local folder, a clock the test moves and a recorder for restarts.
// The usual path through a test is package(), then run(), then printers(), printed() or
// message_ids() to see what came of it.
class Twarnel : public ::testing::Test {
 protected:
  // The path root is set before system_dir() is created, so the folder lands below root_ and not
  // in the real system. The registry is switched to memory before local_port() writes to it for
  // the same reason. The root's name has a space in it, which the test of the resume entry relies
  // on.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brelloc-twarnel-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    platform::paths::set_root(root_ / "system root");
    reg::use_memory_hives(true);
    sp::reset_for_tests();
    platform::set_winver(WinVer::NT40);
    fs::create_directories(platform::paths::system_dir());
    smb::use_local_network(true);
    smb::local_reset();
    smb::local_add_domain("WORKGROUP");
    smb::local_add_server("WORKGROUP", "DEV1");
    // A job sent to this share arrives as a file in the folder given here, where printed() reads
    // it back.
    smb::local_add_share("DEV1", "PR_LPT1", smb::RESOURCETYPE_PRINT, root_ / "shares" / "PR_LPT1");
    ui_ = std::make_unique<ui::ScopedUiTest>();
    local_port();
  }
  // The spooler has the local ports (LPT1: among them) on which a printer
  // is first added; the system's LPR monitor is the tests'.
  static void local_port() {
    reg::write_string(reg::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\LPR Port", "Driver",
                      LPR_PORT_MONITOR);
  }
  // The user-interface harness goes first, while the simulated system is still in place. The host
  // address hooks are cleared here for the tests that set them, since those hooks would otherwise
  // outlast the test.
  void TearDown() override {
    ui_.reset();
    twarnel::set_host_addresses_for_tests(nullptr, nullptr);
    sp::reset_for_tests();
    smb::use_local_network(false);
    reg::use_memory_hives(false);
    platform::set_winver(std::nullopt);
    platform::paths::set_root({});
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A package folder as the stub leaves it.
  fs::path package(const Settings& s, bool marked = true) {
    // The folder is made below the temporary folder, where the stub puts its own, and is unmarked
    // only on request. Without the mark the installer runs as usual but leaves the folder behind.
    fs::create_directories(platform::paths::temp_dir());
    std::string tmpl = (platform::paths::temp_dir() / "STUXXXXXX").string();
    EXPECT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path p = tmpl;
    if (marked) {
      EXPECT_TRUE(autosetup::mark_work_folder(p));
    }
    spit(p / "MassInst.mwi", s.text());
    spit(p / "oemprn.inf", kInf);
    for (const char* f : {"ORV4DRV.DLL", "ORV4.PPD", "ORVUI.DLL"}) spit(p / f, std::string("driver file ") + f);
    fs::copy_file(FESKOL_PATH, p / "Feskol.dll");
    // The monitor's builds go into the subfolder that the stub's CopyMonitorFiles() fills on NT.
    fs::create_directories(p / "Winnt40");
    fs::copy_file(NOLVIK_PATH, p / "Winnt40" / "nolvik.dll");
    fs::copy_file(ULVANA_PATH, p / "Winnt40" / "ulvana.dll");
    spit(p / "Winnt40" / "ulvana.hlp", "help");
    return p;
  }

  // Runs the installer inside the test's own process and returns the statuses it posted, each with
  // its error code. The default is quiet mode, which posts none; a test that wants statuses or the
  // dialog passes an empty list.
  std::vector<std::pair<unsigned, uint32_t>> run(const fs::path& folder, std::vector<std::string> args = {"/Q"}) {
    twarnel::CMIPrinterInstall install;
    install.SetProgramFolder(folder);
    install.SetSwitches(twarnel::parse_command_line(args));
    install.Run();
    return install.statuses();
  }

  using Printer = brelloc_test::LocalPrinter;
  static std::vector<Printer> printers() { return brelloc_test::local_printers(); }

  // Returns the identifier of the package that set the printer up, or an empty string when the
  // printer or the value is absent.
  std::string guid_of(const std::string& printer) {
    std::string v;
    reg::read_string(reg::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + printer,
                     "ReinstallPreventorGUID", &v);
    return v;
  }

  std::string printed() {
    std::string all;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(root_ / "shares" / "PR_LPT1", ec)) files.push_back(e.path());
    // Directory order is unspecified, so the files are sorted by name to join several jobs the
    // same way each time.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) all += slurp(f);
    return all;
  }

  // The documents queued on a printer, each with its spooled file.
  std::vector<std::string> queued(const std::string& printer) {
    sp::HANDLE h = nullptr;
    std::vector<std::string> out;
    // A printer that cannot be opened gives the same empty list as one without jobs, so tests
    // check that the printer exists first.
    if (!sp::OpenPrinter(printer.c_str(), &h, nullptr)) return out;
    uint32_t needed = 0, count = 0;
    // The first call has no buffer and only learns the size; the second fills a buffer of that
    // size.
    sp::EnumJobs(h, 0, 100, 1, nullptr, 0, &needed, &count);
    std::vector<uint8_t> buf(needed);
    if (needed && sp::EnumJobs(h, 0, 100, 1, buf.data(), needed, &needed, &count)) {
      for (uint32_t i = 0; i < count; ++i) {
        sp::JOB_INFO_1 j;
        // The records are copied out because a byte buffer promises no alignment for the
        // structure. The name still points into the buffer, so it is made into a string before the
        // buffer goes.
        std::memcpy(&j, buf.data() + i * sizeof j, sizeof j);
        out.push_back(j.pDocument ? j.pDocument : "");
      }
    }
    sp::ClosePrinter(h);
    return out;
  }
  std::vector<fs::path> spool_files() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(platform::paths::spool_dir() / "PRINTERS", ec))
      if (e.is_regular_file()) out.push_back(e.path());
    return out;
  }
  // A fresh system for one case of a table.
  void fresh_system(WinVer system = WinVer::NT40) {
    // Clears what an earlier case could pass on: the spooler, the registry, recorded messages and
    // spooled files. Without this the second case would find the first one's package identifier
    // and add nothing. The local port entry lives in the registry and has to be written again
    // after the reset. Package folders stay, as each has a name of its own.
    sp::reset_for_tests();
    reg::use_memory_hives(true);
    local_port();
    platform::set_winver(system);
    ui::messages().clear();
    std::error_code ec;
    fs::remove_all(platform::paths::spool_dir() / "PRINTERS", ec);
  }

  // Gives just the string numbers of the boxes shown, in order; an empty list means that no box
  // appeared.
  std::vector<int> message_ids() {
    std::vector<int> out;
    for (const auto& m : ui::messages().log()) out.push_back(m.string_id);
    return out;
  }

  fs::path root_;
  platform::ScopedFakeClock clock_;
  std::unique_ptr<ui::ScopedUiTest> ui_;
  // No run of these tests restarts the computer.
  platform::power::Recorder power_;
};

// The full path for a monitor package: installation, a job that travels through the new port to
// the share, and then a second run of the same package.
TEST_F(Twarnel, MonitorPackageSetsUpThePrinterAndAJobReachesTheShare) {
  Settings s;
  const fs::path pkg = package(s);
  EXPECT_TRUE(run(pkg).empty()) << "quiet mode posts nothing";
  const auto list = printers();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Front Desk");
  EXPECT_EQ(list[0].port, "DEV1-PR_LPT1");
  EXPECT_EQ(list[0].driver, "Orvane Laser 4");
  EXPECT_EQ(guid_of("Front Desk"), s.guid);
  EXPECT_TRUE(fs::exists(platform::paths::system_dir() / "NOLVIK.DLL")) << "the monitor was installed";
  EXPECT_FALSE(fs::exists(pkg)) << "the stub's package folder is removed";

  const std::string data = "%!PS\nprinted through the new printer\n";
  ASSERT_NO_FATAL_FAILURE(brelloc_test::print_job("Front Desk", data));
  EXPECT_EQ(printed(), data);

  // The same package again: the mark is found and nothing more is added.
  const fs::path again = package(s);
  // The second package has the same identifier as the printer already installed, so the run ends
  // at once with no installed status.
  EXPECT_EQ(run(again, {}), (std::vector<std::pair<unsigned, uint32_t>>{{twarnel::kStatusEndOfRun, 0}}));
  EXPECT_EQ(printers().size(), 1u);
}

// Each case gives the statuses in the order posted and the number of printers afterwards. A
// refused INF name posts no failure of its own: only the end of the run is seen, and no printer is
// added.
TEST_F(Twarnel, StepsByCase) {
  using Statuses = std::vector<std::pair<unsigned, uint32_t>>;
  struct Case {
    const char* what;
    WinVer system;
    std::function<void(Settings&)> change;
    Statuses statuses;
    size_t printers;
  };
  const Case cases[] = {
      {"made on Windows 98, run on NT 4.0", WinVer::NT40, [](Settings& s) { s.os = "98"; },
       {{twarnel::kStatusWrongSystem, 0}, {twarnel::kStatusEndOfRun, 0}}, 0},
      {"Windows 2000 package on Windows 2000", WinVer::Win2000, [](Settings& s) { s.os = "50"; },
       {{twarnel::kStatusInstalled, 0}, {twarnel::kStatusEndOfRun, 0}}, 1},
      {"driver neither installed nor packaged", WinVer::NT40, [](Settings& s) { s.packaged = "0"; },
       {{twarnel::kStatusDriverMissing, 0}, {twarnel::kStatusEndOfRun, 0}}, 0},
      {"an INF name climbing out of the package", WinVer::NT40, [](Settings& s) { s.custom_inf = "..\\..\\x.inf"; },
       {{twarnel::kStatusEndOfRun, 0}}, 0},
      {"an absolute INF name", WinVer::NT40, [](Settings& s) { s.custom_inf = "/etc/x.inf"; },
       {{twarnel::kStatusEndOfRun, 0}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sp::reset_for_tests();
    reg::use_memory_hives(true);
    local_port();
    platform::set_winver(c.system);
    Settings s;
    c.change(s);
    // The folder is made after the settings are changed, so the file in it already holds the
    // case's values.
    EXPECT_EQ(run(package(s), {}), c.statuses);
    EXPECT_EQ(printers().size(), c.printers);
  }
}

// Quiet mode shows nothing, but every failure still says why on standard
// error: the text the progress dialog would have shown, with the error code.
TEST_F(Twarnel, QuietFailuresTellTheirReasonOnStandardError) {
  struct Case {
    const char* what;
    std::function<void(Settings&, const fs::path& pkg)> change;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"made on Windows 98", [](Settings& s, const fs::path&) { s.os = "98"; },
       {"twarnel: This Vextral Automatic Printer Setup executable cannot be run on this operating system."}},
      {"driver neither installed nor packaged", [](Settings& s, const fs::path&) { s.packaged = "0"; },
       {"twarnel: The printer driver necessary for this printer installation is not present on this computer."}},
      {"a port name longer than a port may be", [](Settings& s, const fs::path&) { s.device = std::string(40, 'D'); },
       {"twarnel: The Vextral Network Port " + std::string(40, 'D') + "-PR_LPT1 could not be added to your system.",
        "(error "}},
      {"a printer name the spooler refuses", [](Settings& s, const fs::path&) { s.printer = "Front,Desk"; },
       {"twarnel: The Vextral Automatic Printer Setup could not add the printer Front,Desk to your system successfully.",
        "(error 1801)"}},
      {"the port-monitor installer missing", [](Settings&, const fs::path& pkg) { fs::remove(pkg / "Feskol.dll"); },
       {"twarnel: Failed to get a proper handle to the dll"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_system();
    Settings s;
    fs::path pkg = package(s);
    c.change(s, pkg);
    // The folder was made with the default settings because a case may need it to remove a file
    // from it. The settings file is therefore written a second time, with the changes in.
    spit(pkg / "MassInst.mwi", s.text());
    ::testing::internal::CaptureStderr();
    // Standard error is captured around the run alone, so the text checked is the installer's own.
    const auto posted = run(pkg);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(posted.empty()) << "quiet mode posts nothing";
    for (const auto& part : c.said) EXPECT_NE(said.find(part), std::string::npos) << said;
    // The first line break must also be the last character, which makes the output a single line.
    // That there is any output was established by the search for its parts.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    EXPECT_TRUE(ui::messages().log().empty()) << "and shows no box";
    EXPECT_TRUE(printers().empty());
  }
}

// The fourth name climbs out of the driver folder. A file by its last component is put into the
// package so that a copy could succeed if the name were followed. The printer is still added, so
// such a name does not stop the installation.
TEST_F(Twarnel, DependentFileNamesStayInsideTheDriverFolder) {
  Settings s;
  s.dependent = "ORV4DRV.DLL\r\nORV4.PPD\r\nORVUI.DLL\r\n..\\..\\..\\escaped.dll";
  const fs::path pkg = package(s);
  spit(pkg / "escaped.dll", "should stay here");
  run(pkg);
  EXPECT_EQ(printers().size(), 1u);
  // The clean-up has removed the package with the original file, so the name must not be found
  // anywhere below the root.
  for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it)
    EXPECT_NE(it->path().filename(), "escaped.dll") << it->path();
}

TEST_F(Twarnel, ASettingsFileThatDoesNotParseIsNamedByItsLine) {
  Settings s;
  const fs::path pkg = package(s);
  spit(pkg / "MassInst.mwi", "[Version]\r\nClass=Printer\r\n[DeviceName\r\nDEV1\r\n");
  // A settings file that cannot be read ends the run before any status, even that of the end of
  // the run.
  EXPECT_TRUE(run(pkg, {}).empty());
  ASSERT_EQ(ui::messages().log().size(), 1u);
  EXPECT_NE(ui::messages().log()[0].text.find("line 3"), std::string::npos) << ui::messages().log()[0].text;
  EXPECT_TRUE(printers().empty());

  twarnel::SettingsFile f;
  EXPECT_EQ(f.parse("DEV1\r\n[DeviceName]\r\n"), twarnel::SettingsFile::kSyntax);
  EXPECT_EQ(f.error_line(), 1u);
  EXPECT_EQ(f.parse("[A]\r\n" + std::string(261, 'x') + "\r\n"), twarnel::SettingsFile::kSyntax);
  EXPECT_EQ(f.error_line(), 2u);
  // Blank lines are skipped, spaces around a value are trimmed and several values are joined with
  // a bar, so " b.inf " after two line breaks gives "a.inf|b.inf". Section names are found in any
  // case.
  ASSERT_EQ(f.parse("[CustomInfPath]\r\na.inf\r\n\r\n b.inf \r\n[Other]\r\n"), twarnel::SettingsFile::kOk);
  EXPECT_EQ(f.ReadSection("custominfpath"), "a.inf|b.inf");
  // An empty section and a missing one read the same, so a caller cannot tell them apart from this
  // result.
  EXPECT_EQ(f.ReadSection("Other"), "");
  EXPECT_EQ(f.ReadSection("Missing"), "");
}

TEST_F(Twarnel, CleanUpRemovesOnlyTheStubsMarkedFolder) {
  Settings s;
  // Without the mark everything else works: the printer is added, and only the removal of the
  // folder is left out.
  const fs::path unmarked = package(s, false);
  run(unmarked);
  EXPECT_TRUE(fs::exists(unmarked / "MassInst.mwi")) << "a folder the stub did not make stays";
  EXPECT_EQ(printers().size(), 1u);

  // The help switch cleans up too, but only a marked folder.
  const fs::path marked = package(s);
  twarnel::CMIPrinterInstall help;
  help.SetProgramFolder(marked);
  // The clean-up is called without Run(), so it can depend on nothing but the program folder set
  // before.
  help.CleanUp();
  EXPECT_FALSE(fs::exists(marked));
}

TEST_F(Twarnel, LprChecks) {
  struct Case {
    const char* what;
    std::vector<uint32_t> addresses;
    bool lpd;
    std::vector<int> boxes;
    size_t printers;
  };
  const Case cases[] = {
      {"loopback first", {0x7F000001}, true, {29}, 0},
      {"no LPD service", {0x0A000005}, false, {28}, 0},
      {"address and service", {0x0A000005}, true, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sp::reset_for_tests();
    reg::use_memory_hives(true);
    local_port();
    ui::messages().clear();
    // The list of services is not reset with the spooler or registry, so the service of an earlier
    // case is taken out first.
    platform::services::remove_service("LPDSVC");
    if (c.lpd)
      platform::services::add_service({"LPDSVC", "TCP/IP Print Server", {"Spooler"}, platform::services::kRunning});
    platform::set_winver(WinVer::Win2000);
    // The hook keeps its own copy of the addresses, because it stays installed after this turn of
    // the loop has ended.
    const auto addresses = c.addresses;
    twarnel::set_host_addresses_for_tests([addresses] { return std::optional(addresses); }, [] { return true; });
    Settings s;
    s.os = "50";
    s.mode = "3";
    s.device = "10.0.0.9";
    s.port = "queue1";
    run(package(s), {});
    EXPECT_EQ(message_ids(), c.boxes) << (ui::messages().log().empty() ? "" : ui::messages().log()[0].text);
    const auto list = printers();
    ASSERT_EQ(list.size(), c.printers);
    if (c.printers) {
      // An LPR port joins device and queue with a colon, while the suite's own monitor joins them
      // with a hyphen, as in DEV1-PR_LPT1.
      EXPECT_EQ(list[0].port, "10.0.0.9:queue1");
    }
  }
  // Quiet mode asks nothing.
  ui::messages().clear();
  twarnel::set_host_addresses_for_tests([] { return std::optional(std::vector<uint32_t>{0x7F000001}); },
                                        [] { return true; });
  Settings s;
  s.mode = "3";
  run(package(s), {"/Q"});
  EXPECT_TRUE(message_ids().empty());
}

// When the monitor's files wait for the next start, the run stops before adding the printer and
// leaves an entry that starts it again. The package has to stay, as that entry runs the installer
// from it.
TEST_F(Twarnel, APendingRestartKeepsThePackageAndWritesAQuotedResumeEntry) {
  Settings s;
  const fs::path pkg = package(s);
  fs::remove(pkg / "Feskol.dll");
  // The replacement answers 1, which asks for a restart. It is stored in lower case, so the
  // installer must find it without regard to case.
  fs::copy_file(RESTART_FESKOL_PATH, pkg / "feskol.dll");
  // The answer is queued before the run, because the question is asked while run() has control.
  ui::messages().Script(ui::IDNO);
  run(pkg, {"/Q"});
  // The question is asked in quiet mode too; only /F restarts unasked.
  EXPECT_EQ(message_ids(), std::vector<int>{1});
  EXPECT_TRUE(printers().empty()) << "the run ends until the restart";
  EXPECT_TRUE(fs::exists(pkg / "MassInst.mwi")) << "the resume entry needs the package";
  std::string entry;
  reg::read_string(reg::HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                   "TarlinqAddPrinterWizard", &entry);
  // The path lies below "system root", so without the quotes it would be split at the space. The
  // entry carries /R, which marks a resumed run, followed by the switches of this run.
  EXPECT_EQ(entry, "\"" + (pkg / "Twarnel.exe").string() + "\" /R /Q");

  EXPECT_TRUE(power_.calls().empty()) << "No restarts nothing";

  ui::messages().clear();
  // The same folder serves again, which works only because the first run kept it.
  run(pkg, {"/Q", "/F"});
  EXPECT_TRUE(message_ids().empty()) << "forced: nothing asked";
  EXPECT_TRUE(power_.restarted());
  reg::read_string(reg::HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                   "TarlinqAddPrinterWizard", &entry);
  EXPECT_EQ(entry, "\"" + (pkg / "Twarnel.exe").string() + "\" /R /Q /F");
  EXPECT_TRUE(fs::exists(pkg / "MassInst.mwi"));
}

// On NT a restart takes three steps, opening the token, enabling the privilege and the restart
// call; on Windows 95 and 98 it is the last one alone. A step that fails ends the sequence there,
// so the expected steps stop at the failing one. Box 1 is the question and box 6 the failure,
// which /Q hides.
TEST_F(Twarnel, TheRestartTheMonitorAsksForIsMadeAndAFailureIsShown) {
  using platform::power::Step;
  const auto kRestart = platform::power::EWX_REBOOT | platform::power::EWX_SHUTDOWN;
  const struct {
    const char* what;
    WinVer system;
    std::vector<std::string> args;
    int answer;  // to the restart question; 0: not asked
    std::vector<Step> failing;
    std::vector<Step> steps;
    std::vector<int> messages;
  } cases[] = {
      {"NT, answered Yes", WinVer::NT40, {}, ui::IDYES, {},
       {Step::kOpenToken, Step::kEnablePrivilege, Step::kExitWindows}, {1}},
      {"Windows 98, forced", WinVer::Win98, {"/F"}, 0, {}, {Step::kExitWindows}, {}},
      {"NT, the privilege refused", WinVer::Win2000, {"/F"}, 0, {Step::kEnablePrivilege},
       {Step::kOpenToken, Step::kEnablePrivilege}, {6}},
      {"NT, no token", WinVer::NT40, {"/F"}, 0, {Step::kOpenToken}, {Step::kOpenToken}, {6}},
      {"Windows 95, the restart refused", WinVer::Win95, {"/F"}, 0, {Step::kExitWindows}, {Step::kExitWindows}, {6}},
      {"quiet: the failure is not shown", WinVer::NT40, {"/Q", "/F"}, 0, {Step::kExitWindows},
       {Step::kOpenToken, Step::kEnablePrivilege, Step::kExitWindows}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_system(c.system);
    Settings s;
    // The package must match the system of the case, or the run would end at its system check and
    // never reach the restart.
    s.os = c.system == WinVer::Win98 ? "98" : c.system == WinVer::Win95 ? "95" : c.system == WinVer::Win2000 ? "50" : "40";
    const fs::path pkg = package(s);
    fs::remove(pkg / "Feskol.dll");
    fs::copy_file(RESTART_FESKOL_PATH, pkg / "feskol.dll");
    // A recorder of its own for each case starts with no steps and no failures set.
    platform::power::Recorder recorder;
    for (Step f : c.failing) recorder.fail(f);
    if (c.answer) ui::messages().Script(c.answer);
    run(pkg, c.args);
    EXPECT_EQ(recorder.steps(), c.steps);
    for (const auto& call : recorder.calls()) {
      if (call.step == Step::kExitWindows) {
        EXPECT_EQ(call.flags, kRestart);
      }
    }
    EXPECT_EQ(message_ids(), c.messages);
    EXPECT_TRUE(printers().empty()) << "the run ends until the restart";
    EXPECT_TRUE(fs::exists(pkg / "MassInst.mwi")) << "the resume entry needs the package";
  }
}

// With /O the printers on the port of the new package are deleted before its own is added. The
// monitor and LPR ports here differ in a single character, so the test shows that the full port
// name of the mode decides, not the device and queue.
TEST_F(Twarnel, ReplaceDeletesOnlyThePrintersOnThePortOfItsMode) {
  platform::set_winver(WinVer::Win2000);
  platform::services::add_service({"LPDSVC", "TCP/IP Print Server", {"Spooler"}, platform::services::kRunning});
  twarnel::set_host_addresses_for_tests([] { return std::optional(std::vector<uint32_t>{0x0A000005}); },
                                        [] { return true; });
  // Each package gets its own identifier; with a repeated one the run would take the package as
  // installed and do nothing.
  auto settings = [](const char* mode, const char* guid) {
    Settings s;
    s.os = "50";
    s.mode = mode;
    s.guid = guid;
    return s;
  };
  using Printers = std::vector<std::pair<std::string, std::string>>;  // name, port
  auto listed = [] {
    Printers out;
    for (const auto& p : printers()) out.emplace_back(p.name, p.port);
    // Sorted by name, so the lists can be compared whatever order the spooler returns.
    std::sort(out.begin(), out.end());
    return out;
  };
  // The same device and port name on the suite's monitor (DEV1-PR_LPT1) and
  // over LPR (DEV1:PR_LPT1), and a second printer on the monitor's port.
  run(package(settings("0", "guid-monitor-1")), {"/Q"});
  run(package(settings("3", "guid-lpr-1")), {"/Q"});
  const auto lpr_printer = listed();
  ASSERT_EQ(lpr_printer.size(), 2u) << "without /O nothing is deleted";
  // This printer is added straight through the spooler, so it is not the product of any package.
  // The casts are needed because the structure has fields of plain char pointers.
  sp::PRINTER_INFO_2 p{};
  p.pPrinterName = const_cast<char*>("Reception");
  p.pPortName = const_cast<char*>("DEV1-PR_LPT1");
  p.pDriverName = const_cast<char*>("Orvane Laser 4");
  p.pPrintProcessor = const_cast<char*>("winprint");
  sp::HANDLE h = sp::AddPrinter(nullptr, 2, reinterpret_cast<const uint8_t*>(&p));
  ASSERT_NE(h, nullptr) << sp::GetLastError();
  sp::ClosePrinter(h);
  ASSERT_EQ(listed().size(), 3u);
  // Both packages ask for the name Front Desk, so the second printer has been given another name;
  // it is looked up by its port instead of assuming which.
  std::string on_lpr;
  for (const auto& [name, port] : listed()) {
    if (port == "DEV1:PR_LPT1") on_lpr = name;
  }
  ASSERT_FALSE(on_lpr.empty());

  // Monitor mode: both printers of DEV1-PR_LPT1 go, the LPR one stays.
  run(package(settings("0", "guid-monitor-2")), {"/Q", "/O"});
  // Of three printers the two on the monitor's port are deleted and one is added, which leaves
  // two.
  EXPECT_EQ(listed(), (Printers{{"Front Desk", "DEV1-PR_LPT1"}, {on_lpr, "DEV1:PR_LPT1"}}));
  EXPECT_EQ(guid_of("Front Desk"), "guid-monitor-2") << "the printer is the new package's";

  // LPR mode: only the printer of DEV1:PR_LPT1 goes.
  run(package(settings("3", "guid-lpr-2")), {"/Q", "/O"});
  const auto after = listed();
  ASSERT_EQ(after.size(), 2u);
  // The monitor's printer keeps its identifier from the previous run, which shows that it was left
  // alone and not deleted and added again.
  EXPECT_EQ(after[0], (std::pair<std::string, std::string>{"Front Desk", "DEV1-PR_LPT1"}));
  EXPECT_EQ(guid_of("Front Desk"), "guid-monitor-2");
  EXPECT_EQ(after[1].second, "DEV1:PR_LPT1");
  EXPECT_EQ(guid_of(after[1].first), "guid-lpr-2");
}

TEST_F(Twarnel, Switches) {
  // Switches are taken in either case and after a slash or a hyphen. The unknown /x and the bare Q
  // raise no error, and help stays at 0.
  const auto c = twarnel::parse_command_line({"/q", "-F", "/R", "/o", "/x", "Q"});
  EXPECT_EQ(c.quiet, 1u);
  EXPECT_EQ(c.force_restart, 1u);
  EXPECT_EQ(c.resumed, 1u);
  EXPECT_EQ(c.replace, 1u);
  EXPECT_EQ(c.help, 0u);
}

// --- the progress dialog -----------------------------------------------------

namespace tw = twarnel;
using Statuses = std::vector<std::pair<unsigned, uint32_t>>;

// Runs fn once on the user-interface thread when w shows (at once when it
// already does), as a user acts on what has just appeared.
void when_shown(QWidget* w, std::function<void()> fn) {
  // The widget must exist. A call through a zero timer runs from the event loop, after the present
  // handler has returned, and is dropped if the widget is destroyed first.
  if (w->isVisible()) {
    QTimer::singleShot(0, w, std::move(fn));
    return;
  }
  class Filter : public QObject {
   public:
    // The filter is a child of the widget it watches, so Qt deletes it together with the widget.
    Filter(QObject* parent, std::function<void()> f) : QObject(parent), fn_(std::move(f)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
      // The function is moved out on the first show, so showing the widget again does not run it
      // twice.
      if (e->type() == QEvent::Show && fn_) QTimer::singleShot(0, o, std::exchange(fn_, nullptr));
      // Returning false lets the show event go on to the widget as usual.
      return false;
    }

   private:
    std::function<void()> fn_;
  };
  w->installEventFilter(new Filter(w, std::move(fn)));
}

// An identifier without a control counts as not shown. A control is also not visible while its
// dialog is hidden.
bool shown(const tw::CInstallProgressDlg& d, int id) { return d.GetDlgItem(id) && d.GetDlgItem(id)->isVisible(); }

// Holds the run in its TCP/IP check (before any status) until opened, so a
// test sees the dialog as it is while the run works.
class Gate {
 public:
  // Waits on the condition and not on the signal alone, so a gate opened before the run arrives
  // lets it straight through.
  void wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return open_; });
  }
  void open() {
    {
      // The gate is never closed again, so opening it a second time changes nothing.
      std::lock_guard lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// An LPR package on a Windows 2000 system with the TCP/IP printing service,
// whose run waits at gate.
Settings lpr_package_held_at(Gate& gate) {
  // Comes after fresh_system(), which would set the version back to NT 4.0.
  platform::set_winver(WinVer::Win2000);
  platform::services::remove_service("LPDSVC");
  platform::services::add_service({"LPDSVC", "TCP/IP Print Server", {"Spooler"}, platform::services::kRunning});
  twarnel::set_host_addresses_for_tests(
      [&gate] {
        // The hook holds a reference to the gate, so the gate must live until the run is over.
        gate.wait();
        return std::optional(std::vector<uint32_t>{0x0A000005});
      },
      [] { return true; });
  Settings s;
  s.os = "50";
  s.mode = "3";
  s.device = "10.0.0.9";
  s.port = "queue1";
  return s;
}

// Looks at the dialog twice: while the gate holds the run, and after the result has appeared. The
// default printer and the test page must then follow the boxes as OK found them.
TEST_F(Twarnel, ProgressDialogShowsTheRunAndItsCheckBoxesDecide) {
  struct Case {
    bool make_default, test_page;
  };
  // The package asks for the default printer and no test page: without /Q
  // only the check boxes count.
  const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("default ") + (c.make_default ? "checked" : "unchecked") + ", test page " +
                 (c.test_page ? "checked" : "unchecked"));
    fresh_system();
    Gate gate;
    const Settings settings = lpr_package_held_at(gate);
    std::string working, result;
    bool playing = false, stepped = false, choices_hidden = false, choices_shown = false, animation_gone = false;
    std::string faults = "not checked";
    // The handler runs when the dialog opens. The case is captured by value, and the results go to
    // variables of the test, to be checked once the run is over.
    ui_->driver().Expect(tw::kDlgProgress, [&, c](ui::ModalWindow& w) {
      auto* d = &w.as<tw::CInstallProgressDlg>();
      auto* anim = d->item<tw::AnimateControl>(tw::kCtlAnimation);
      working = d->GetDlgItemText(tw::kCtlText);
      EXPECT_EQ(ui::describe(ui::check_layout(w.window())), "");
      playing = anim && anim->isVisible() && anim->playing();
      choices_hidden = !shown(*d, tw::kCtlOk) && !shown(*d, tw::kCtlDefaultPrinter) &&
                       !shown(*d, tw::kCtlTestPage) && !shown(*d, tw::kCtlChoices);
      if (anim) {
        // The clip moves on with the clock.
        const int before = anim->frame();
        // A quarter of a second must move the animation on by two frames. The clock is the test's
        // own, so this does not depend on the speed of the machine; the events are processed so
        // that the change takes effect.
        clock_->advance(250);
        QCoreApplication::processEvents();
        stepped = anim->frame() == before + 2;
      }
      if (!c.make_default && !c.test_page) {
        EXPECT_TRUE(ui::save_screenshot(w.window(), "twarnel-progress-working"));
      }
      // The run is released only after the working state has been read, as the result would
      // replace it.
      gate.open();
      // The inner function runs after the outer one has returned, so it takes the dialog, the
      // animation and the window by value.
      when_shown(d->GetDlgItem(tw::kCtlOk), [&, d, anim, c, window = w.window()] {
        result = d->GetDlgItemText(tw::kCtlText);
        choices_shown = shown(*d, tw::kCtlDefaultPrinter) && shown(*d, tw::kCtlTestPage) && shown(*d, tw::kCtlChoices);
        animation_gone = anim && !anim->isVisible() && !anim->playing();
        if (c.make_default) d->ClickDlgItem(tw::kCtlDefaultPrinter);
        if (c.test_page) d->ClickDlgItem(tw::kCtlTestPage);
        QCoreApplication::processEvents();
        faults = ui::describe(ui::check_layout(window));
        if (c.make_default && !c.test_page) {
          EXPECT_TRUE(ui::save_screenshot(window, "twarnel-progress-installed"));
        }
        // OK closes the dialog and lets the waiting run continue to its default printer, test page
        // and clean-up.
        d->ClickDlgItem(tw::kCtlOk);
      });
    });
    const fs::path pkg = package(settings);
    EXPECT_EQ(run(pkg, {}), (Statuses{{tw::kStatusInstalled, 0}, {tw::kStatusEndOfRun, 0}}));
    gate.open();
    // Nothing pending means that the expected dialog did open; otherwise the checks in its handler
    // would not have been made at all.
    EXPECT_EQ(ui_->driver().pending(), 0u);
    EXPECT_TRUE(ui_->driver().unexpected().empty());
    EXPECT_EQ(working, "Installing Orvane Laser 4 to your system. Please be patient.");
    EXPECT_TRUE(playing);
    EXPECT_TRUE(stepped);
    EXPECT_TRUE(choices_hidden);
    EXPECT_EQ(result, "The Orvane Laser 4 printer was installed to your system successfully.");
    EXPECT_TRUE(choices_shown);
    EXPECT_TRUE(animation_gone);
    EXPECT_EQ(faults, "");
    EXPECT_FALSE(fs::exists(pkg)) << "the run went on to its clean-up";

    const auto list = printers();
    ASSERT_EQ(list.size(), 1u);
    // The settings file asks for the default printer in all four cases, so an unchecked box must
    // override it.
    EXPECT_EQ((list[0].attributes & sp::PRINTER_ATTRIBUTE_DEFAULT) != 0, c.make_default);
    const auto jobs = queued("Front Desk");
    ASSERT_EQ(jobs.size(), c.test_page ? 1u : 0u);
    if (!c.test_page) continue;
    const auto files = spool_files();
    // Only the test page can be in the spool folder, since fresh_system() emptied it for this
    // case.
    ASSERT_EQ(files.size(), 1u);
    // Kept beside the screenshots, for people to look at.
    const fs::path pdf = fs::path(ui::screenshot_dir()) / "twarnel-test-page.pdf";
    fs::create_directories(pdf.parent_path());
    fs::copy_file(files[0], pdf, fs::copy_options::overwrite_existing);
    const std::string text = brelloc_test::pdf_text(pdf.string());
    // The three bytes after the name are the trademark sign in UTF-8.
    EXPECT_NE(text.find("Tarlinq\xE2\x84\xA2"), std::string::npos) << text;
    EXPECT_NE(text.find("Print Server Test Page"), std::string::npos) << text;
    EXPECT_NE(text.find("Orvane Laser 4"), std::string::npos) << text;
    EXPECT_NE(text.find("10.0.0.9:queue1"), std::string::npos) << text;
    // The page carries the printer's picture.
    const std::string images = brelloc_test::run_output("pdfimages -list '" + pdf.string() + "'");
    // Looks for the width and height columns of the image list, 128 by 96 pixels.
    EXPECT_NE(images.find(" 128    96 "), std::string::npos) << images;
  }
}

// A failure shows its text and OK alone, without the choices or the animation, and the run waits
// at that first status.
TEST_F(Twarnel, ProgressDialogShowsAFailureUntilOkAndTheRunWaitsForIt) {
  const std::string long_device(24, 'D');
  struct Case {
    const char* what;
    std::function<void(Settings&)> change;
    unsigned status;
    std::function<std::string(uint32_t code)> text;
    const char* screenshot;
  };
  const Case cases[] = {
      {"made on Windows 98, run on NT 4.0", [](Settings& s) { s.os = "98"; }, tw::kStatusWrongSystem,
       [](uint32_t) { return tw::str(26); }, nullptr},
      {"driver neither installed nor packaged", [](Settings& s) { s.packaged = "0"; }, tw::kStatusDriverMissing,
       [](uint32_t) { return tw::str(11); }, "twarnel-progress-driver-missing"},
      // A print server's name longer than a port path can hold.
      {"the port cannot be added", [&](Settings& s) { s.device = long_device; }, tw::kStatusPortFailed,
       [&](uint32_t code) {
         // The error code is known only after the run, so the expected text is built from the code
         // posted with the status.
         return "The Vextral Network Port " + long_device + "-PR_LPT1 could not be added to your system.\n\n" +
                DebugWin32ErrorCode(code);
       },
       "twarnel-progress-port-failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_system();
    Settings s;
    c.change(s);
    const fs::path pkg = package(s);
    std::string result;
    bool ok_only = false, package_kept = false;
    ui_->driver().Expect(tw::kDlgProgress, [&](ui::ModalWindow& w) {
      auto* d = &w.as<tw::CInstallProgressDlg>();
      when_shown(d->GetDlgItem(tw::kCtlOk), [&, d, window = w.window()] {
        result = d->GetDlgItemText(tw::kCtlText);
        ok_only = !shown(*d, tw::kCtlDefaultPrinter) && !shown(*d, tw::kCtlTestPage) && !shown(*d, tw::kCtlChoices) &&
                  !shown(*d, tw::kCtlAnimation);
        // The run is held at its first status until the user has read it.
        package_kept = fs::exists(pkg / "MassInst.mwi");
        EXPECT_EQ(ui::describe(ui::check_layout(window)), "");
        if (c.screenshot) {
          EXPECT_TRUE(ui::save_screenshot(window, c.screenshot));
        }
        d->ClickDlgItem(tw::kCtlOk);
      });
    });
    const Statuses st = run(pkg, {});
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(st[0].first, c.status);
    EXPECT_EQ(st[1], (std::pair<unsigned, uint32_t>{tw::kStatusEndOfRun, 0}));
    EXPECT_EQ(ui_->driver().pending(), 0u);
    EXPECT_EQ(result, c.text(st[0].second));
    EXPECT_TRUE(ok_only);
    EXPECT_TRUE(package_kept);
    EXPECT_TRUE(printers().empty());
  }
}

TEST_F(Twarnel, ProgressDialogClosesByItselfWhenThePackageIsInstalledAlready) {
  // A quiet run installs the package first, so that the next one with the same identifier has
  // nothing to do.
  run(package(Settings{}), {"/Q"});
  ASSERT_EQ(printers().size(), 1u);
  // Nobody acts on the dialog: the end of the run closes it.
  ui_->driver().Expect(tw::kDlgProgress, [](ui::ModalWindow&) {});
  EXPECT_EQ(run(package(Settings{}), {}), (Statuses{{tw::kStatusEndOfRun, 0}}));
  EXPECT_EQ(ui_->driver().opened(), std::vector<int>{tw::kDlgProgress});
  EXPECT_TRUE(ui_->driver().unexpected().empty());
  EXPECT_TRUE(ui::messages().log().empty());
  EXPECT_EQ(printers().size(), 1u);
}

// The dialog may be closed before or after the first status, and in neither case may the run wait
// for it forever. The printer is added all the same, but the choices are lost.
TEST_F(Twarnel, ClosingTheProgressDialogMidRunNeverHoldsTheRun) {
  enum class When { BeforeAnyStatus, AfterTheResult };
  struct Case {
    const char* what;
    When when;
    std::function<void(QWidget*)> close;
  };
  const Case cases[] = {
      {"Escape before any status", When::BeforeAnyStatus, [](QWidget* w) { ui::press_key(w, Qt::Key_Escape); }},
      {"the title bar's close before any status", When::BeforeAnyStatus, [](QWidget* w) { w->close(); }},
      // The boxes count only when OK stores them.
      {"Escape after the result, both boxes checked", When::AfterTheResult,
       [](QWidget* w) { ui::press_key(w, Qt::Key_Escape); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_system();
    // The run is held in its TCP/IP check until the dialog has been closed.
    Gate gate;
    const Settings s = lpr_package_held_at(gate);
    // When the dialog is to be closed after the result, the gate opens beforehand, since the
    // result could not appear while the run is held.
    if (c.when != When::BeforeAnyStatus) gate.open();
    ui_->driver().Expect(tw::kDlgProgress, [&](ui::ModalWindow& w) {
      auto* d = &w.as<tw::CInstallProgressDlg>();
      if (c.when == When::BeforeAnyStatus) {
        c.close(w.window());
        // Opened only after the close, so the first status finds the dialog already gone.
        gate.open();
        return;
      }
      when_shown(d->GetDlgItem(tw::kCtlOk), [&, d, window = w.window()] {
        // Both boxes are checked and then dropped by Escape, so the printer below must be neither
        // the default nor have a test page queued.
        d->ClickDlgItem(tw::kCtlDefaultPrinter);
        d->ClickDlgItem(tw::kCtlTestPage);
        c.close(window);
      });
    });
    const fs::path pkg = package(s);
    // Both statuses are still recorded when no dialog is left to show them.
    EXPECT_EQ(run(pkg, {}), (Statuses{{tw::kStatusInstalled, 0}, {tw::kStatusEndOfRun, 0}}));
    gate.open();
    const auto list = printers();
    ASSERT_EQ(list.size(), 1u) << "the run went on without its window";
    EXPECT_EQ(list[0].attributes & sp::PRINTER_ATTRIBUTE_DEFAULT, 0u);
    EXPECT_TRUE(queued(list[0].name).empty());
    EXPECT_FALSE(fs::exists(pkg));
    EXPECT_TRUE(ui::messages().log().empty());
  }
}

}  // namespace
