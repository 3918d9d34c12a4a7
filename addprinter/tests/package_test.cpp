// The automatic printer setup package: MassInst.mwi as written, the
// component list, and the package (stub, cabinet, digest, offset) checked
// with cabextract and gcab.
#include <algorithm>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <regex>

#include "quenlin_fixture.h"
#include "quenlin.h"

namespace quenlin_test {
namespace {

using platform::WinVer;
namespace ui = platform::ui;
namespace paths = platform::paths;

// Checks the automatic setup package from its settings file to the finished executable.
// CAddPrinterData is filled as after the driver step, writes MassInst.mwi and lists the component
// files; CSelfExtractor then joins a stub, a cabinet of those files, a SHA-256 digest and the
// cabinet's offset. The settings file must be written before the package is built, because it is
// the first file on the list. The cabinet is cut out of the result and read by independent tools
// as well as by the platform's own reader. The remaining tests cover refusals and what is left on
// disk after a failure.
struct Ran {
  int status = -1;
  std::string out;
};

// Runs a shell command and collects its output, error text included, so that a failed check can
// show it. The status stays -1 if the command cannot be started; otherwise it is the wait status,
// where 0 means a clean exit.
Ran run(const std::string& command) {
  Ran r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  r.status = ::pclose(p);
  return r;
}

// Quotes a path for the shell so that spaces in it do not split the argument.
std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

class Package : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    install_system(WinVer::NT40);
    for (const char* f : {"Pelrane.exe", "Twarnel.exe", "Quenlin.dll", "Yarvel.dll", "printers.dat"})
      spit(paths::program_dir() / f, std::string("contents of ") + f);
    // Replaces the plain text written by the loop above. The length 32 is given because of the NUL
    // inside: four leading bytes, 27 of text and the literal's own closing NUL.
    spit(paths::program_dir() / "Pelrane.exe", std::string("MZ\x90\0stub program of the package", 32));
    spit(paths::program_dir() / "PortMon" / "Feskol.dll", "contents of Feskol.dll");
    for (const char* f : {"nolvik.dll", "ulvana.dll", "ulvana.hlp", "mfc42.dll", "msvcrt.dll"})
      spit(paths::system_dir() / f, std::string("contents of ") + f);
  }

  // Fills a printer setup as the wizard leaves it after the driver step.
  void fill(CAddPrinterData& d) {
    // Set before the driver install at the end, which must run without a user. That install also
    // fills in the dependent files, monitor and processor used by the settings file and the list.
    d.SetMassInstallMode(1);
    d.SetDeviceName("SRV1");
    d.SetPortName("PR_LPT1");
    d.SetSelectedModel("Orvane Laser 4");
    d.SetSelectedModelDriverSection("ORV4.INSTALL");
    d.SetPrinterName("Front Desk");
    d.SetUserName("Front Desk");
    d.SetDefaultPrinter(1);
    ASSERT_EQ(d.InstallPrinterDriver(), 1);
  }

  // Points the object at a manufacturer's folder with three INF files, of
  // which one is a printer INF.
  void use_disk(CAddPrinterData& d) {
    const fs::path disk = root_ / "oemdisk";
    // Only this file counts as a printer INF: oemnet.inf is of another class, and readme.inf has
    // the printer class but no manufacturer section.
    spit(disk / "oemprn.inf", inf_file("$Windows NT$", "\"Kestel\"\r\n", kestel_models()));
    spit(disk / "oemnet.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Net\r\n\r\n[Manufacturer]\r\n\"X\"\r\n");
    spit(disk / "readme.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n");
    // The answer is registered first because UseHaveDisk opens a modal dialog and does not return
    // until it closes. The folder is captured by value, so the handler does not depend on this
    // function's locals.
    ui::driver().Expect(135, [disk](ui::ModalWindow& w) {
      auto& dlg = w.as<ui::Dialog>();
      dlg.SetDlgItemText(1002, disk.string() + "/");
      dlg.ClickDlgItem(ui::IDOK);
    });
    ASSERT_EQ(d.UseHaveDisk(), kHaveDiskUsed);
  }
};

TEST_F(Package, SettingsFileAsWritten) {
  CAddPrinterData d;
  fill(d);
  use_disk(d);
  ASSERT_EQ(d.WriteMWIIniFile(), 1);
  std::string text = slurp(paths::program_dir() / "MassInst.mwi");
  // The identifier differs from run to run, so its shape is checked (groups of 8, 4, 4 and 16 hex
  // digits) and a fixed word then replaces it for the full comparison.
  const std::regex guid("\\[GUID\\]\r\n([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{16})\r\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, guid)) << text;
  text.replace(static_cast<size_t>(m.position(1)), static_cast<size_t>(m.length(1)), "GUID");
  // An empty value still gets its line, so PasswordShare is followed by two empty lines. Only the
  // printer INF is named under CustomInfPath, although all the disk's INF files are packaged.
  const std::string expected =
      "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n\r\n"
      "[DeviceName]\r\nSRV1\r\n\r\n"
      "[PortName]\r\nPR_LPT1\r\n\r\n"
      "[PasswordShare]\r\n\r\n\r\n"
      "[PrinterName]\r\nFront Desk\r\n\r\n"
      "[UserPrinterName]\r\nFront Desk\r\n\r\n"
      "[DriverName]\r\nOrvane Laser 4\r\n\r\n"
      "[DriverSection]\r\nORV4.INSTALL\r\n\r\n"
      "[PrintProcessor]\r\nwinprint\r\n\r\n"
      "[LanguageMonitor]\r\nOrvane Language Monitor\r\n\r\n"
      "[PrintMode]\r\n0\r\n\r\n"
      "[CustomInfPath]\r\noemprn.inf\r\n\r\n\r\n"
      "[OSType]\r\n40\r\n\r\n"
      "[DefaultPrinter]\r\n1\r\n\r\n"
      "[TestPage]\r\n1\r\n\r\n"
      "[DependentFiles]\r\nORV4DRV.DLL\r\nORV4.PPD\r\nORVUI.DLL\r\n\r\n"
      "[GUID]\r\nGUID\r\n\r\n"
      "[DriverPackaged]\r\n0\r\n\r\n";
  EXPECT_EQ(text, expected);

  // Without dependent files the header is followed by one empty line; on
  // another system there is no OSType value.
  platform::set_winver(WinVer::NT351);
  // Made after the version change, and left unfilled to show what the defaults write.
  CAddPrinterData other;
  ASSERT_EQ(other.WriteMWIIniFile(), 1);
  text = slurp(paths::program_dir() / "MassInst.mwi");
  EXPECT_NE(text.find("[Version]\r\n\r\nClass=Printer\r\n"), std::string::npos);
  EXPECT_NE(text.find("[OSType]\r\n[DefaultPrinter]\r\n0\r\n"), std::string::npos);
  EXPECT_NE(text.find("[DependentFiles]\r\n\r\n[GUID]"), std::string::npos);
}

TEST_F(Package, SettingsFileThatCannotBeWrittenFails) {
  CAddPrinterData d;
  // A plain file takes the folder's place, so creating the settings file fails whatever rights the
  // test runs with.
  fs::remove_all(paths::program_dir());
  spit(paths::program_dir(), "a file where the folder should be");
  EXPECT_EQ(d.WriteMWIIniFile(), 0);
}

TEST_F(Package, ComponentListByPrintMode) {
  CAddPrinterData d;
  fill(d);
  use_disk(d);
  std::list<std::string> files;
  d.GetFullPathNamesOfComponentFiles(files);
  const fs::path drv = paths::driver_dir() / "w32x86";
  const fs::path disk = root_ / "oemdisk";
  // The order is compared too, since the cabinet keeps it: settings, driver files, the disk's INF
  // files, port monitor files, program and runtime files, and last the language monitor's file.
  const std::list<std::string> expected = {
      (paths::program_dir() / "MassInst.mwi").string(), (drv / "ORV4DRV.DLL").string(), (drv / "ORV4.PPD").string(),
      (drv / "ORVUI.DLL").string(), (disk / "oemnet.inf").string(), (disk / "oemprn.inf").string(),
      (disk / "readme.inf").string(), (paths::program_dir() / "PortMon" / "Feskol.dll").string(),
      (paths::system_dir() / "nolvik.dll").string(), (paths::system_dir() / "ulvana.dll").string(),
      (paths::system_dir() / "ulvana.hlp").string(), (paths::program_dir() / "Quenlin.dll").string(),
      (paths::program_dir() / "Yarvel.dll").string(), (paths::system_dir() / "mfc42.dll").string(),
      (paths::system_dir() / "msvcrt.dll").string(), (paths::program_dir() / "printers.dat").string(),
      (paths::system_dir() / "orvmon.dll").string()};
  EXPECT_EQ(files, expected);

  // An LPR port needs no network port monitor, so that monitor's files must drop out of the list.
  d.SetChoosenPrintMode(kPrintModeLpr);
  files.clear();
  d.GetFullPathNamesOfComponentFiles(files);
  for (const auto& f : files) {
    EXPECT_EQ(f.find("Feskol"), std::string::npos);
    EXPECT_EQ(f.find("nolvik"), std::string::npos);
  }
}

// The port-monitor installer leaves its files in capitals (NOLVIK.DLL);
// the list names each file as it stands, so the cabinet finds it.
TEST_F(Package, ComponentFilesAreFoundWhateverTheirCase) {
  // The lower-case files go first; on a case-sensitive file system both spellings could otherwise
  // exist side by side and the lookup could pick the wrong one.
  for (const char* f : {"nolvik.dll", "ulvana.dll", "ulvana.hlp"}) fs::remove(paths::system_dir() / f);
  for (const char* f : {"NOLVIK.DLL", "ULVANA.DLL", "ULVANA.HLP"}) spit(paths::system_dir() / f, f);
  fs::rename(paths::program_dir() / "Quenlin.dll", paths::program_dir() / "QUENLIN.DLL");
  CAddPrinterData d;
  fill(d);
  std::list<std::string> files;
  d.GetFullPathNamesOfComponentFiles(files);
  for (const fs::path& p : {paths::system_dir() / "NOLVIK.DLL", paths::system_dir() / "ULVANA.DLL",
                           paths::system_dir() / "ULVANA.HLP", paths::program_dir() / "QUENLIN.DLL"})
    EXPECT_NE(std::find(files.begin(), files.end(), p.string()), files.end()) << p;
}

TEST_F(Package, StubCabinetDigestAndOffset) {
  CAddPrinterData d;
  fill(d);
  // Without this step the list would name a settings file that does not exist yet.
  ASSERT_EQ(d.WriteMWIIniFile(), 1);
  std::list<std::string> files;
  d.GetFullPathNamesOfComponentFiles(files);
  ::chmod((paths::system_dir() / "mfc42.dll").c_str(), 0444);
  const fs::path out = root_ / "out" / "setup.exe";
  fs::create_directories(out.parent_path());
  CSelfExtractor builder(out.string(), &files, (paths::program_dir() / "Pelrane.exe").string(),
                         (paths::program_dir() / "Twarnel.exe").string());
  ASSERT_EQ(builder.MakeSelfExtractingExe(), 0);

  const std::string bytes = slurp(out);
  const std::string stub = slurp(paths::program_dir() / "Pelrane.exe");
  // 36 is the fixed tail: 32 bytes of digest and 4 of offset. The check also keeps the reads below
  // within the data.
  ASSERT_GT(bytes.size(), stub.size() + 36);
  // Reads a little-endian number. The unsigned casts stop bytes above 7F from spreading their
  // sign, and the top byte is widened before its shift by 24.
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                 static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
  };
  // The last four bytes say where the cabinet begins, which equals the stub's length; here that is
  // 32.
  const uint32_t offset = u32(bytes.size() - 4);
  EXPECT_EQ(offset, stub.size());
  EXPECT_EQ(bytes.substr(0, stub.size()), stub);
  EXPECT_EQ(bytes.substr(offset, 4), "MSCF");
  // The cabinet header holds the cabinet's total size at byte 8, so its end is known without
  // searching.
  const uint32_t cab_size = u32(offset + 8);
  ASSERT_EQ(offset + cab_size + 32 + 4, bytes.size()) << "stub, cabinet, SHA-256, offset";
  const fs::path cab = root_ / "check" / "package.cab";
  spit(cab, bytes.substr(offset, cab_size));
  // The digest covers the cabinet alone, not the stub, so it is compared with the sum of the part
  // cut out.
  const Ran sum = run("sha256sum " + q(cab));
  std::string hex;
  for (size_t i = 0; i < 32; ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", static_cast<uint8_t>(bytes[offset + cab_size + i]));
    hex += b;
  }
  EXPECT_EQ(sum.out.substr(0, 64), hex);

  EXPECT_EQ(run("cabextract -t " + q(cab)).status, 0);
  const Ran listing = run("gcab -l " + q(cab));
  EXPECT_EQ(listing.status, 0) << listing.out;
  std::vector<platform::cabinet::Entry> entries;
  ASSERT_EQ(platform::cabinet::list(cab, entries), 0);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  // The installer comes before the listed files, and the entries carry bare file names without
  // folders.
  EXPECT_EQ(names, (std::vector<std::string>{"Twarnel.exe", "MassInst.mwi", "ORV4DRV.DLL", "ORV4.PPD", "ORVUI.DLL",
                                             "Feskol.dll", "nolvik.dll", "ulvana.dll", "ulvana.hlp", "Quenlin.dll",
                                             "Yarvel.dll", "mfc42.dll", "msvcrt.dll", "printers.dat",
                                             "orvmon.dll"}));
  for (const auto& n : names) EXPECT_NE(listing.out.find(n), std::string::npos) << n;
  // Only the installer is to be started after unpacking; the settings file next to it serves as
  // the counter-check.
  EXPECT_EQ(entries[0].attributes & platform::cabinet::kRunAfterExtract, platform::cabinet::kRunAfterExtract);
  EXPECT_EQ(entries[1].attributes & platform::cabinet::kRunAfterExtract, 0u);
  // Entry 11 is mfc42.dll, made read-only before the build.
  EXPECT_EQ(entries[11].attributes & platform::cabinet::kReadOnly, platform::cabinet::kReadOnly);
  struct ::stat st {};
  ASSERT_EQ(::stat((paths::program_dir() / "MassInst.mwi").c_str(), &st), 0);
  // Cabinet times count in steps of two seconds, so an exact match cannot be expected.
  EXPECT_LE(std::abs(static_cast<long>(entries[1].time - st.st_mtime)), 2) << "the file's own time, as local time";

  const fs::path unpacked = root_ / "unpacked";
  ASSERT_EQ(run("cabextract -q -d " + q(unpacked) + " " + q(cab)).status, 0);
  // Unpacking is flat, so each source is compared with the file of the same name in the one target
  // folder.
  for (const auto& f : files) {
    const fs::path p(f);
    EXPECT_EQ(slurp(unpacked / p.filename()), slurp(p)) << f;
  }
  EXPECT_EQ(slurp(unpacked / "Twarnel.exe"), "contents of Twarnel.exe");
  // Nothing of the build is left behind.
  size_t left = 0;
  for (const auto& e : fs::directory_iterator(out.parent_path())) left += e.path() != out;
  EXPECT_EQ(left, 0u);
}

TEST_F(Package, RefusalsAndFailures) {
  const std::string stub = (paths::program_dir() / "Pelrane.exe").string();
  const std::string installer = (paths::program_dir() / "Twarnel.exe").string();
  std::list<std::string> files = {(paths::program_dir() / "Quenlin.dll").string()};
  const std::list<std::string> empty;
  const fs::path out = root_ / "out.exe";
  // No target path and an empty list have codes of their own; the failures further down share
  // 20003.
  EXPECT_EQ(CSelfExtractor("", &files, stub, installer).MakeSelfExtractingExe(), 20001);
  EXPECT_EQ(CSelfExtractor(out.string(), &empty, stub, installer).MakeSelfExtractingExe(), 20002);

  // Two files of one name from different folders would overwrite each
  // other where the package is unpacked.
  spit(root_ / "other" / "Quenlin.dll", "another file of the same name");
  std::list<std::string> twins = {files.front(), (root_ / "other" / "Quenlin.dll").string()};
  EXPECT_EQ(CSelfExtractor(out.string(), &twins, stub, installer).MakeSelfExtractingExe(), 20003);
  // The clash must be noticed before an output file is left behind.
  EXPECT_FALSE(fs::exists(out));

  std::list<std::string> missing = {(root_ / "no-such-file.dll").string()};
  EXPECT_EQ(CSelfExtractor(out.string(), &missing, stub, installer).MakeSelfExtractingExe(), 20003);

  // A folder the package cannot be written to.
  const fs::path nowhere = root_ / "no-such-folder" / "setup.exe";
  EXPECT_EQ(CSelfExtractor(nowhere.string(), &files, stub, installer).MakeSelfExtractingExe(), 20003);
  // The builder does not create the target folder, so a mistyped path leaves no trace.
  EXPECT_FALSE(fs::exists(nowhere.parent_path()));
  size_t cabinets = 0;
  // Searching backward from position 0 makes this a test of the name's beginning, so numbered or
  // suffixed variants of data.cab are counted as well.
  for (const auto& e : fs::directory_iterator(paths::temp_dir())) cabinets += e.path().filename().string().rfind("data.cab", 0) == 0;
  EXPECT_EQ(cabinets, 0u) << "the temporary cabinet is removed";
}

}  // namespace
}  // namespace quenlin_test
