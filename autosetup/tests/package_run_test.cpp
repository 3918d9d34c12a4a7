// A package built by the add-printer engine's builder, run as an
// administrator hands it out: the stub over a fresh system root unpacks it
// and starts the installer, which sets up the port monitor, the port, the
// driver and the printer; a job printed to the printer afterwards reaches
// the print server's share, and the work folder is gone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "orvane_inf.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/smb.h"
#include "platform/spooler.h"
#include "quenlin.h"
#include "spooler_reads.h"

namespace {

namespace fs = std::filesystem;
namespace sp = platform::spooler;
namespace reg = platform::registry;
namespace smb = platform::smb;
using brelloc_test::slurp;
using brelloc_test::spit;

constexpr const char* kInf = brelloc_test::kOrvaneInf;

const char* const kSettings =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n\r\n"
    "[DeviceName]\r\nDEV1\r\n\r\n[PortName]\r\nPR_LPT1\r\n\r\n[PasswordShare]\r\n\r\n\r\n"
    "[PrinterName]\r\nFront Desk\r\n\r\n[UserPrinterName]\r\nFront Desk\r\n\r\n"
    "[DriverName]\r\nOrvane Laser 4\r\n\r\n[DriverSection]\r\nORV4.INSTALL\r\n\r\n"
    "[PrintProcessor]\r\nwinprint\r\n\r\n[LanguageMonitor]\r\n\r\n\r\n[PrintMode]\r\n0\r\n\r\n"
    "[CustomInfPath]\r\noemprn.inf\r\n\r\n\r\n[OSType]\r\n40\r\n\r\n[DefaultPrinter]\r\n1\r\n\r\n"
    "[TestPage]\r\n0\r\n\r\n[DependentFiles]\r\nORV4DRV.DLL\r\nORV4.PPD\r\nORVUI.DLL\r\n\r\n"
    "[GUID]\r\n0a1b2c3d-0001-0002-0102030405060708\r\n\r\n[DriverPackaged]\r\n1\r\n\r\n";

TEST(PackageRun, TheStubSetsUpThePrinterOnAFreshSystemRoot) {
  std::string tmpl = (fs::temp_directory_path() / "brelloc-package-run-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path root = tmpl;
  const fs::path system_root = root / "system root";
  ::setenv("BRELLOC_ROOT", system_root.c_str(), 1);
  ::setenv("BRELLOC_WINVER", "NT40", 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  platform::paths::set_root({});
  fs::create_directories(platform::paths::system_dir());

  // What the author's workstation packs.
  const fs::path src = root / "author";
  spit(src / "MassInst.mwi", kSettings);
  spit(src / "oemprn.inf", kInf);
  std::list<std::string> components = {(src / "MassInst.mwi").string(), (src / "oemprn.inf").string()};
  for (const char* f : {"ORV4DRV.DLL", "ORV4.PPD", "ORVUI.DLL"}) {
    spit(src / f, std::string("driver file ") + f);
    components.push_back((src / f).string());
  }
  const struct { const char* name; const char* from; } builds[] = {
      {"Feskol.dll", FESKOL_PATH}, {"nolvik.dll", NOLVIK_PATH}, {"ulvana.dll", ULVANA_PATH}};
  for (const auto& b : builds) {
    fs::copy_file(b.from, src / b.name);
    components.push_back((src / b.name).string());
  }
  spit(src / "ulvana.hlp", "help");
  components.push_back((src / "ulvana.hlp").string());
  fs::copy_file(TWARNEL_PATH, src / "Twarnel.exe");
  const fs::path package = root / "out" / "setup.exe";
  fs::create_directories(package.parent_path());
  CSelfExtractor builder(package.string(), &components, PELRANE_PATH, (src / "Twarnel.exe").string());
  ASSERT_EQ(builder.MakeSelfExtractingExe(), 0);

  // The package runs quietly, as its own program.
  const auto started = platform::process::start({package, {"/Q"}, root});
  ASSERT_TRUE(started.ok()) << started.errno_value;
  EXPECT_EQ(platform::process::wait(started.pid), 0);

  sp::reset_for_tests();
  const auto list = brelloc_test::local_printers();
  ASSERT_FALSE(list.empty()) << "no printer was added";
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Front Desk");
  EXPECT_EQ(list[0].port, "DEV1-PR_LPT1");
  EXPECT_EQ(list[0].driver, "Orvane Laser 4");

  // The work folder went with the run; nothing else is left in the
  // temporary folder.
  std::error_code ec;
  size_t left = 0;
  for (const auto& e : fs::directory_iterator(platform::paths::temp_dir(), ec)) left += e.path().filename() != "";
  EXPECT_EQ(left, 0u);

  smb::use_local_network(true);
  smb::local_reset();
  smb::local_add_domain("WORKGROUP");
  smb::local_add_server("WORKGROUP", "DEV1");
  smb::local_add_share("DEV1", "PR_LPT1", smb::RESOURCETYPE_PRINT, root / "share");
  const std::string data = "%!PS\nfrom the package's printer\n";
  ASSERT_NO_FATAL_FAILURE(brelloc_test::print_job("Front Desk", data));
  std::string printed;
  for (const auto& e : fs::directory_iterator(root / "share", ec)) printed += slurp(e.path());
  EXPECT_EQ(printed, data);

  sp::reset_for_tests();
  smb::use_local_network(false);
  fs::remove_all(root, ec);
}

}  // namespace
