// Driver installation per Windows version, monitor and LPR ports, adding the
// printer, the default printer and the test page, against a small Windows
// system of the fixture.
#include <dlfcn.h>

#include <cstdio>
#include <memory>

#include "quenlin_fixture.h"
#include "platform/profile.h"
#include "quenlin.h"

namespace quenlin_test {
namespace {

using platform::WinVer;
namespace ui = platform::ui;
namespace svc = platform::services;

// Drives CAddPrinterData through port, driver, printer and test-page work on a Windows system
// built by the fixture, then reads the outcome back from the spooler, registry, services, profile
// and files. Each test installs a system before it makes the object, sets the object's fields, and
// only then calls the step under test. Steps build on one another: the model and its section come
// before the driver install, and port and driver come before the printer. User interaction goes
// through scripted file dialogs and a message log, so a test can check both what was asked and
// what was reported. The helpers at the top turn spooler and registry data into values that are
// easy to compare.
const std::vector<std::string>& monitor_calls() {
  // RTLD_NOLOAD gives a handle only if the spooler has already loaded the module, so asking for
  // the calls cannot load the monitors by itself.
  void* lib = ::dlopen(FAKE_MONITORS_PATH, RTLD_NOW | RTLD_NOLOAD);
  static std::vector<std::string> none;
  if (!lib) return none;
  // The vector belongs to the module, so the pointer stays good only while the spooler keeps its
  // own handle open. The handle taken here is given back at once.
  auto fn = reinterpret_cast<const std::vector<std::string>* (*)()>(::dlsym(lib, "FakeMonitorCalls"));
  ::dlclose(lib);
  return fn ? *fn() : none;
}

// The object returns its dependent files separated by NULs, which a comparison with a C string
// would cut at the first name. "A.DLL\0B.PPD\0" becomes "A.DLL|B.PPD|", so the closing separator
// is checked too.
std::string dependent_list(const CAddPrinterData& d) {
  std::string s = d.GetDependentFiles();
  for (char& c : s)
    if (c == '\0') c = '|';
  return s;
}

// Looks a driver up by exact, case-sensitive name. The strings of the returned record point into
// buf, which is why the caller supplies it: it must outlive the result and not be resized or
// reused meanwhile.
std::optional<sp::DRIVER_INFO_3> find_driver(const std::string& name, std::vector<uint8_t>& buf) {
  uint32_t needed = 0, count = 0;
  // The first call has no buffer and serves only to learn the size; its failure is expected and
  // ignored.
  sp::EnumPrinterDrivers(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
  // The extra byte keeps data() non-null when nothing is installed and needed is 0, so the second
  // call still gets a real buffer.
  buf.resize(needed + 1);
  if (!sp::EnumPrinterDrivers(nullptr, nullptr, 3, buf.data(), needed, &needed, &count)) return std::nullopt;
  for (uint32_t i = 0; i < count; ++i) {
    sp::DRIVER_INFO_3 d;
    // The records stand one after another at the start of the buffer. Copying them out avoids
    // reading raw bytes through a struct pointer.
    std::memcpy(&d, buf.data() + i * sizeof d, sizeof d);
    if (name == d.pName) return d;
  }
  return std::nullopt;
}

// Same two-call lookup as find_driver, for local printers at level 2. Here too the name, port and
// driver pointers in the result live in buf.
std::optional<sp::PRINTER_INFO_2> find_printer(const std::string& name, std::vector<uint8_t>& buf) {
  uint32_t needed = 0, count = 0;
  sp::EnumPrinters(sp::PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  buf.resize(needed + 1);
  if (!sp::EnumPrinters(sp::PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), needed, &needed, &count)) return std::nullopt;
  for (uint32_t i = 0; i < count; ++i) {
    sp::PRINTER_INFO_2 p;
    std::memcpy(&p, buf.data() + i * sizeof p, sizeof p);
    if (name == p.pPrinterName) return p;
  }
  return std::nullopt;
}

class Driver : public EngineTest {};

TEST_F(Driver, InstallsOnEveryWindowsVersion) {
  // For each version: the number of disk prompts expected, and the dependent files in their order.
  // Versions with a colour profile in the list are the ones that prompt.
  struct Case {
    WinVer v;
    int prompts;
    const char* dependents;
  };
  const Case cases[] = {
      {WinVer::Win95, 0, "ORV4DRV.DLL|ORV4.PPD|ORVUI.DLL|"},
      {WinVer::Win98, 1, "ORV4DRV.DLL|ORV4.PPD|ORVUI.DLL|sRGB Color Space Profile.icm|"},
      {WinVer::WinME, 1, "ORV4DRV.DLL|ORV4.PPD|ORVUI.DLL|sRGB Color Space Profile.icm|"},
      {WinVer::NT40, 0, "ORV4DRV.DLL|ORV4.PPD|ORVUI.DLL|"},
      {WinVer::Win2000, 1, "ORV4DRV.DLL|ORV4.PPD|ORVUI.DLL|sRGB.ICM|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(platform::winver_name(c.v)));
    // The fixture runs once per test, so each case tears the system down and builds a new one. The
    // pairing stays balanced because the framework's own SetUp precedes the first TearDown here
    // and its own TearDown follows the last SetUp.
    TearDown();
    SetUp();
    install_system(c.v);
    // The dialog log must start empty, or log()[0] and the prompt count below would include the
    // previous case.
    ui::file_dialogs().clear();
    // Windows 2000 is answered with its local driver cache folder, the others with the CD folder.
    // For the cases with no prompts the scripted answer is simply not used.
    const fs::path disk = c.v == WinVer::Win2000 ? platform::paths::windows_dir() / "Driver Cache" / "i386" : cd_;
    ui::file_dialogs().Script(disk.string());
    CAddPrinterData d;
    d.SetMassInstallMode(1);
    // The Unicode INF is turned into its ANSI copy before the model is looked up, the same order
    // ready() follows.
    if (c.v == WinVer::Win2000) {
      d.ConvertPrinterInfFileToAscii();
      const std::string ansi = slurp(platform::paths::inf_dir() / "AnsiNtprint.inf");
      // "[Version]" has nine characters, so a mark left at the front would shift the text and
      // change this prefix.
      EXPECT_EQ(ansi.substr(0, 9), "[Version]") << "the byte-order mark is read, not copied";
    }
    d.SetSelectedModel("Orvane Laser 4");
    std::string section;
    // The lookup hands back the install section, which has to be set on the object before the
    // driver can be installed.
    ASSERT_EQ(d.IsDriverInWindowsDataBase(section), 1);
    EXPECT_EQ(section, "ORV4.INSTALL");
    d.SetSelectedModelDriverSection(section);
    ASSERT_EQ(d.InstallPrinterDriver(), 1) << d.GetLastWin32ErrCode();
    EXPECT_EQ(static_cast<int>(ui::file_dialogs().log().size()), c.prompts);
    if (c.prompts) {
      EXPECT_EQ(ui::file_dialogs().log()[0].initial_file, c.v == WinVer::Win2000 ? "Driver.cab" : "PRINT1.CAB");
      EXPECT_EQ(ui::file_dialogs().log()[0].title,
                c.v == WinVer::Win98 ? "Windows 98 CD-ROM" : c.v == WinVer::WinME ? "Windows ME CD-ROM" : "Windows 2000 CD-ROM");
    }
    EXPECT_EQ(dependent_list(d), c.dependents);
    EXPECT_EQ(d.GetDriverFileBaseName(), "ORV4DRV");
    EXPECT_EQ(d.GetLanguageMonitor(), "Orvane Language Monitor");
    EXPECT_EQ(d.GetPrintProcessor(), "winprint");
    EXPECT_EQ(d.GetDataType(), "RAW");
    EXPECT_EQ(d.GetVendorSetup(), "ORVSETUP.DLL");
    EXPECT_EQ(d.GetVendorSetupEntry(), "OrvaneSetup");
    // The environment folder is w32x86 in all five cases, Windows 95, 98 and ME included.
    const fs::path drivers = platform::paths::driver_dir() / "w32x86";
    EXPECT_EQ(slurp(drivers / "ORV4DRV.DLL"), "driver file ORV4DRV.DLL");
    EXPECT_EQ(slurp(drivers / "ORVUI.DLL"), "driver file ORVUI.DLL");
    std::vector<uint8_t> buf;
    auto drv = find_driver("Orvane Laser 4", buf);
    ASSERT_TRUE(drv);
    // The monitor is checked in the spooler's own record as well, not just in the object's field.
    EXPECT_STREQ(drv->pMonitorName, "Orvane Language Monitor");
    std::string base;
    // The name is given in capitals on purpose: the installed-driver lookup ignores case and
    // returns the driver file's base name without its extension.
    EXPECT_EQ(CPrinterDriverInfo::IsPrinterDriverInstalled("ORVANE LASER 4", base), 1);
    EXPECT_EQ(base, "ORV4DRV");
  }
}

// Two ways to install nothing: the user cancels the disk prompt, which shows a message and leaves
// the error code at 0, or the Windows version is not handled, which sets code 50.
TEST_F(Driver, CancelledDiskPromptAndUnknownVersion) {
  install_system(WinVer::Win98);
  CAddPrinterData d;
  d.SetSelectedModel("Orvane Laser 4");
  d.SetSelectedModelDriverSection("ORV4.INSTALL");
  EXPECT_EQ(d.InstallPrinterDriver(), 0);  // nothing scripted: the prompt is cancelled
  ASSERT_EQ(ui::messages().log().size(), 1u);
  EXPECT_EQ(ui::messages().log()[0].text,
            "The printer driver could not be installed. The operation was cancelled by the user.");
  EXPECT_EQ(d.GetLastWin32ErrCode(), 0u) << "a cancel keeps the previous last error";
  std::vector<uint8_t> buf;
  // The cancel must also leave no half-made driver in the spooler.
  EXPECT_FALSE(find_driver("Orvane Laser 4", buf));

  platform::set_winver(WinVer::NT351);
  // A new object is needed, since the Windows version is read at construction and the first object
  // still holds Windows 98.
  CAddPrinterData other;
  other.SetMassInstallMode(1);
  other.SetSelectedModel("Orvane Laser 4");
  other.SetSelectedModelDriverSection("ORV4.INSTALL");
  EXPECT_EQ(other.InstallPrinterDriver(), 0) << "an unknown Windows version installs nothing and says so";
  EXPECT_EQ(other.GetLastWin32ErrCode(), 50u);
  std::string section;
  EXPECT_EQ(other.IsDriverInWindowsDataBase(section), 0);
}

TEST_F(Driver, AnsiCopyOfTheUnicodePrinterInf) {
  install_system(WinVer::Win2000);
  // A UTF-16 file with its byte-order mark and a character the ANSI code
  // page does not have; a file without a mark is taken as it stands.
  std::string wide = "\xFF\xFE";
  // Writes each unit low byte first, as the mark FF FE announces: U+4E2D goes out as 2D 4E.
  for (char16_t c : std::u16string(u"[Strings]\r\nA=\"Caf\u00e9 \u4e2d\"\r\n")) {
    wide.push_back(static_cast<char>(c & 0xFF));
    wide.push_back(static_cast<char>(c >> 8));
  }
  spit(platform::paths::inf_dir() / "NtPrint.inf", wide);
  CAddPrinterData d;
  d.ConvertPrinterInfFileToAscii();
  // U+00E9 becomes the single byte E9, while U+4E2D has no ANSI form and becomes a question mark.
  // The mark itself is gone.
  EXPECT_EQ(slurp(platform::paths::inf_dir() / "AnsiNtprint.inf"), "[Strings]\r\nA=\"Caf\xe9 ?\"\r\n");
  spit(platform::paths::inf_dir() / "NtPrint.inf", "[Version]\r\n");
  d.ConvertPrinterInfFileToAscii();
  EXPECT_EQ(slurp(platform::paths::inf_dir() / "AnsiNtprint.inf"), "[Version]\r\n");
  platform::set_winver(WinVer::NT40);
  // The source now differs from the earlier copy, so an unchanged "[Version]" in the copy proves
  // that NT 4.0 wrote nothing.
  spit(platform::paths::inf_dir() / "NtPrint.inf", "[Other]\r\n");
  CAddPrinterData nt;
  nt.ConvertPrinterInfFileToAscii();
  EXPECT_EQ(slurp(platform::paths::inf_dir() / "AnsiNtprint.inf"), "[Version]\r\n") << "only Windows 2000 writes it";
}

TEST_F(Driver, SectionNamesAndFields) {
  struct Case {
    const char* in;
    const char* out;
  };
  // With two dots the part from the last dot on is dropped, and with one dot the name stays whole:
  // "HPDRV.DLL.X" gives "HPDRV.DLL", which passed in again would not change.
  for (const Case& c : {Case{"HPDRV.DLL.X", "HPDRV.DLL"}, Case{"HPDRV.DLL", "HPDRV.DLL"}, Case{"A.B.C", "A.B"}}) {
    std::string s = c.in;
    CPrinterDriverInfo::GetFileNameFromSectionName(s);
    EXPECT_EQ(s, c.out);
  }
  // A section without DriverFile names the driver after itself.
  install_system(WinVer::NT40);
  CAddPrinterData d;
  d.SetMassInstallMode(1);
  d.SetSelectedModel("Kestel Jet 10");
  // The section ends in ".INSTALL", so cutting it leaves KJ10.DLL as the driver file, and KJ10 is
  // its base name.
  d.SetSelectedModelDriverSection("KJ10.DLL.INSTALL");
  ASSERT_EQ(d.InstallPrinterDriver(), 1) << d.GetLastWin32ErrCode();
  EXPECT_EQ(d.GetDriverFileBaseName(), "KJ10");
  // This model has no language monitor, and that must be an empty string rather than a failed
  // install.
  EXPECT_EQ(d.GetLanguageMonitor(), "");
}

TEST_F(Driver, ADriversOwnPrintProcessorIsAddedUnderItsName) {
  install_system(WinVer::NT40);
  const fs::path inf = platform::paths::inf_dir();
  std::string sections = model_sections();
  // 23 is the length of "PrintProcessor=winprint". The new value carries two parts, the
  // processor's name and its file; the quotes keep the comma inside one value.
  sections.replace(sections.find("PrintProcessor=winprint"), 23, "PrintProcessor=\"orvproc,ORVPROC.DLL\"");
  spit(inf / "ntprint.inf", inf_file("$Windows NT$", "%ORVANE%=ORVANE_SECTION\r\n", orvane_models() + sections));
  // A real loadable module goes next to the INF, because the processor is later asked for its data
  // types.
  fs::copy_file(TEST_PRINT_PROCESSOR_PATH, inf / "ORVPROC.DLL");
  // Lists the processors in the spooler's order. The names are copied into strings because the
  // records point into a buffer that ends with the call.
  auto processors = [] {
    uint32_t needed = 0, count = 0;
    sp::EnumPrintProcessors(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<uint8_t> buf(needed);
    std::vector<std::string> out;
    if (!sp::EnumPrintProcessors(nullptr, nullptr, 1, buf.data(), needed, &needed, &count)) return out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(reinterpret_cast<sp::PRINTPROCESSOR_INFO_1*>(buf.data())[i].pName);
    return out;
  };
  // Starting from winprint alone makes sure the install below is what adds the second processor.
  ASSERT_EQ(processors(), std::vector<std::string>{"winprint"});

  CAddPrinterData d;
  d.SetMassInstallMode(1);
  d.SetSelectedModel("Orvane Laser 4");
  d.SetSelectedModelDriverSection("ORV4.INSTALL");
  ASSERT_EQ(d.InstallPrinterDriver(), 1) << d.GetLastWin32ErrCode();
  EXPECT_EQ(d.GetPrintProcessor(), "orvproc");
  EXPECT_EQ(d.GetPrintProcessorFile(), "ORVPROC.DLL");
  // The new processor comes after winprint and is registered under the name from the INF, not
  // under its file name.
  EXPECT_EQ(processors(), (std::vector<std::string>{"winprint", "orvproc"}));
  EXPECT_TRUE(fs::exists(platform::paths::spool_dir() / "prtprocs" / "w32x86" / "ORVPROC.DLL"));
  uint32_t needed = 0, count = 0;
  // A buffer of 256 bytes is given straight away, so no sizing call is needed; the assertion would
  // catch it being too small.
  std::vector<uint8_t> types(256);
  ASSERT_TRUE(sp::EnumPrintProcessorDatatypes(nullptr, "orvproc", 1, types.data(), 256, &needed, &count));
  EXPECT_EQ(count, 2u);

  // Installed once, the processor is used as found: nothing is copied again.
  fs::remove(inf / "ORVPROC.DLL");
  CAddPrinterData again;
  again.SetMassInstallMode(1);
  // A different model that uses the same section, so the driver is new to the spooler while its
  // processor is already there.
  again.SetSelectedModel("Orvane Laser 4 Extended");
  again.SetSelectedModelDriverSection("ORV4.INSTALL");
  ASSERT_EQ(again.InstallPrinterDriver(), 1) << again.GetLastWin32ErrCode();
  EXPECT_EQ(again.GetPrintProcessor(), "orvproc");
  // With the source file removed, an attempt to copy would fail. The empty file name shows that
  // the processor was taken as found.
  EXPECT_EQ(again.GetPrintProcessorFile(), "");
}

// A driver disk's INF names the files of its monitor and processor, which
// are copied into system folders: a name that leads out of them refuses the
// driver, and nothing is copied.
TEST_F(Driver, AMonitorOrProcessorFileOutsideItsFolderRefusesTheDriver) {
  // Covers steps upward with backslashes and with slashes, an absolute path with a drive, and the
  // same kind of name given for the language monitor.
  const struct {
    const char* key;
    const char* file;
  } cases[] = {
      {"PrintProcessor", "..\\..\\program\\Quenlin.dll"},
      {"PrintProcessor", "../victim.so"},
      {"PrintProcessor", "C:\\WINDOWS\\victim.dll"},
      {"LanguageMonitor", "..\\victim.dll"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.file);
    install_system(WinVer::NT40);
    const fs::path inf = platform::paths::inf_dir();
    // A fresh copy of the sections for each case, since the replacements below change the text
    // they search in.
    std::string sections = model_sections();
    if (std::string(c.key) == "PrintProcessor")
      sections.replace(sections.find("PrintProcessor=winprint"), 23, std::string("PrintProcessor=\"orv,") + c.file + "\"");
    else
      sections.replace(sections.find("orvmon.dll"), 10, c.file);
    spit(inf / "ntprint.inf", inf_file("$Windows NT$", "%ORVANE%=ORVANE_SECTION\r\n", orvane_models() + sections));
    CAddPrinterData d;
    d.SetMassInstallMode(1);
    d.SetSelectedModel("Orvane Laser 4");
    d.SetSelectedModelDriverSection("ORV4.INSTALL");
    EXPECT_EQ(d.InstallPrinterDriver(), 0);
    // The refusal comes back as an error code as well as the 0 result, so a caller can tell it
    // from a cancelled prompt.
    EXPECT_EQ(d.GetLastWin32ErrCode(), 87u);
    // Processors are installed in prtprocs\w32x86 below the spool folder, so "../victim.so" would
    // land in prtprocs. The spool folder itself is checked as well, one level further up.
    EXPECT_FALSE(fs::exists(platform::paths::spool_dir() / "victim.so"));
    EXPECT_FALSE(fs::exists(platform::paths::spool_dir() / "prtprocs" / "victim.so"));
  }
}

class Ports : public EngineTest {};

// Returns a value's raw bytes, embedded NULs included, so tests can check the stored form and not
// just the text. An absent key and an absent value give different markers, which lets a test tell
// "no port" from "port without this value".
std::string registry_bytes(const std::string& path, const char* name) {
  reg::HKEY k = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, path.c_str(), &k) != reg::kSuccess) return "<no key>";
  reg::Value v;
  const int32_t rc = reg::query_value(k, name, &v);
  // Closed before the result is looked at, so both outcomes release the key.
  reg::RegCloseKey(k);
  if (rc != reg::kSuccess) return "<none>";
  return std::string(v.data.begin(), v.data.end());
}

// The port's key is named device-share: device SRV1 and port PR_LPT1 give SRV1-PR_LPT1.
const std::string kPortKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Vextral Network Port\\SRV1-PR_LPT1";

TEST_F(Ports, MonitorPortOnWindowsNT) {
  install_system(WinVer::NT40);
  CAddPrinterData d;
  d.SetDeviceName("SRV1");
  d.SetPortName("PR_LPT1");
  ASSERT_EQ(d.AddNolvikPort(), 1);
  ASSERT_FALSE(monitor_calls().empty());
  // A new port is passed to the monitor as a network path, and the monitor derives the port name
  // from it.
  EXPECT_EQ(monitor_calls().back(), "AddPortEx \\\\SRV1\\PR_LPT1");
  // Port names are compared without regard to case.
  EXPECT_EQ(d.IsExistingPort("srv1-pr_lpt1"), 1);
  EXPECT_EQ(registry_bytes(kPortKey, "PortPassword"), "<none>");

  // Added again with a printer password: no message, and the port now
  // writes to the password share.
  d.SetPasswordShareName("1secret");
  ASSERT_EQ(d.AddNolvikPort(), 1);
  EXPECT_TRUE(ui::messages().log().empty());
  // On NT the destination \\SRV1\1secret is 14 characters of two bytes, 28 in all with no NUL at
  // the end. The length is given because the text holds NULs, and "\0001" is a three-digit octal
  // NUL followed by the digit 1.
  const std::string wide_dest = std::string("\\\0\\\0S\0R\0V\0001\0\\\0001\0s\0e\0c\0r\0e\0t\0", 28);
  EXPECT_EQ(registry_bytes(kPortKey, "Destination"), wide_dest);
  uint32_t flag = 0;
  EXPECT_EQ(reg::read_dword(reg::HKEY_LOCAL_MACHINE, kPortKey, "PortPassword", &flag), reg::kSuccess);
  EXPECT_EQ(flag, 1u);
  // And without it again: the flag goes, it does not stay stale.
  d.SetPasswordShareName("");
  ASSERT_EQ(d.AddNolvikPort(), 1);
  // The flag is removed, not set to 0, so its absence is what marks a port without a password.
  EXPECT_EQ(registry_bytes(kPortKey, "PortPassword"), "<none>");
}

// Windows 98 stores the destination differently from NT: single bytes and lower case, where the NT
// test expects two bytes per character with case kept.
TEST_F(Ports, MonitorPortOnWindows98WithPassword) {
  install_system(WinVer::Win98);
  CAddPrinterData d;
  d.SetDeviceName("SRV1");
  d.SetPortName("PR_LPT1");
  d.SetPasswordShareName("1Secret");
  ASSERT_EQ(d.AddNolvikPort(), 1);
  EXPECT_EQ(registry_bytes(kPortKey, "Destination"), "\\\\srv1\\1secret") << "lower case, no NUL";
  uint32_t flag = 0;
  EXPECT_EQ(reg::read_dword(reg::HKEY_LOCAL_MACHINE, kPortKey, "PortPassword", &flag), reg::kSuccess);
  EXPECT_EQ(flag, 1u);
  // The port exists by now, so this second call has to take the path for a known port and still
  // succeed.
  ASSERT_EQ(d.AddNolvikPort(), 1);
  ASSERT_FALSE(monitor_calls().empty());
  EXPECT_EQ(monitor_calls().back(), "ConfigurePort srv1-pr_lpt1") << "an existing port is configured again";
}

TEST_F(Ports, MonitorPortFailureIsReported) {
  install_system(WinVer::NT40);
  // Removing the monitor's key beforehand leaves the spooler without that monitor, so the add has
  // to fail there.
  reg::HKEY monitors = nullptr;
  ASSERT_EQ(reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, kMonitorsKey, &monitors), reg::kSuccess);
  reg::RegDeleteKey(monitors, "Vextral Network Port");
  reg::RegCloseKey(monitors);
  CAddPrinterData d;
  d.SetDeviceName("SRV1");
  d.SetPortName("PR_LPT1");
  EXPECT_EQ(d.AddNolvikPort(), 0);
  EXPECT_EQ(d.GetLastWin32ErrCode(), 3000u);
  ASSERT_EQ(ui::messages().log().size(), 1u);
  // The text joins the port name with the system's wording for the error code, so both parts are
  // checked.
  EXPECT_EQ(ui::messages().log()[0].text,
            "The Vextral Network Port SRV1-PR_LPT1 could not be added to your system.\n\n"
            "The specified print monitor is unknown.");
}

class Lpr : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    install_system(WinVer::Win2000);
    // One dependent runs and one is stopped. That lets the tests see that a spooler restart brings
    // back only what was running before.
    ASSERT_EQ(svc::add_service({"LpdSvc", "TCP/IP Print Server", {"Spooler"}, svc::kRunning}), 0u);
    ASSERT_EQ(svc::add_service({"Fax", "Fax Service", {"Spooler"}, svc::kStopped}), 0u);
  }
  static uint32_t state(const char* key) {
    svc::Status st;
    svc::query(key, st);
    return st.state;
  }
  // An LPR port is named server:queue, and its settings sit in a subkey of that name below Ports.
  const std::string kLprKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\LPR Port\\Ports\\10.0.0.5:LPT1_PASSTHRU";
};

TEST_F(Lpr, PortWrittenWhileTheSpoolerIsStopped) {
  CAddPrinterData d;
  // The mode selects which names make up the port; under LPR it is the server and printer names
  // that count.
  d.SetChoosenPrintMode(kPrintModeLpr);
  d.SetLPRServerName("10.0.0.5");
  d.SetLPRPrinterName("LPT1_PASSTHRU");
  // Taken before the call so that the wait can be measured on the fixture's clock.
  const uint64_t before = clock_->now_ms();
  ASSERT_EQ(d.AddLprPort(), 1);
  EXPECT_GE(clock_->now_ms() - before, 2000u) << "the spooler is given time after the write";
  std::string s;
  EXPECT_EQ(reg::read_string(reg::HKEY_LOCAL_MACHINE, kLprKey, "Server Name", &s), reg::kSuccess);
  EXPECT_EQ(s, "10.0.0.5");
  EXPECT_EQ(reg::read_string(reg::HKEY_LOCAL_MACHINE, kLprKey, "Printer Name", &s), reg::kSuccess);
  EXPECT_EQ(s, "LPT1_PASSTHRU");
  EXPECT_EQ(registry_bytes(kLprKey, "Server Name"), std::string("10.0.0.5\0", 9)) << "stored with its NUL";
  // Starts at a value neither read below expects, so a read that leaves it untouched cannot look
  // like a pass.
  uint32_t v = 7;
  EXPECT_EQ(reg::read_dword(reg::HKEY_LOCAL_MACHINE, kLprKey + "\\Timeouts", "DataTimeout", &v), reg::kSuccess);
  EXPECT_EQ(v, 300u);
  EXPECT_EQ(reg::read_dword(reg::HKEY_LOCAL_MACHINE, kLprKey, "EnableBannerPage", &v), reg::kSuccess);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(state("Spooler"), svc::kRunning);
  EXPECT_EQ(state("LpdSvc"), svc::kRunning) << "the running dependent is started again";
  EXPECT_EQ(state("Fax"), svc::kStopped) << "a stopped dependent stays stopped";
  EXPECT_EQ(d.IsExistingPort("10.0.0.5:LPT1_PASSTHRU"), 1);

  d.SetPasswordShareName("1secret");
  // Adding the port again rewrites the existing key: the queue stored inside changes while the
  // port keeps its name.
  ASSERT_EQ(d.AddLprPort(), 1);
  EXPECT_EQ(reg::read_string(reg::HKEY_LOCAL_MACHINE, kLprKey, "Printer Name", &s), reg::kSuccess);
  EXPECT_EQ(s, "1secret") << "the password share, under the queue's key";
}

TEST_F(Lpr, SpoolerThatDoesNotStopLeavesTheRegistryAlone) {
  // The spooler can stop only after its running dependents have stopped, so one stuck dependent is
  // enough to block it.
  svc::set_transition("LpdSvc", {.pending_queries = 0, .wait_hint_ms = 100, .stuck = true});
  CAddPrinterData d;
  d.SetChoosenPrintMode(kPrintModeLpr);
  d.SetLPRServerName("10.0.0.5");
  d.SetLPRPrinterName("LPT1_PASSTHRU");
  EXPECT_EQ(d.AddLprPort(), 0);
  // The registry is written only once the spooler is down, so a failed stop must leave not even an
  // empty key.
  EXPECT_EQ(registry_bytes(kLprKey, "Server Name"), "<no key>");
  const auto log = ui::messages().log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().text, "The print spooler service or one of its dependents could not be stopped");
  // The message is the only report here; no system error code goes with it.
  EXPECT_EQ(d.GetLastWin32ErrCode(), 0u);
}

// Base for the tests that need a finished port and driver before the printer is added. ready()
// fills the object passed in and returns nothing, because fatal assertions work only in void
// functions; such a failure leaves ready() but not the calling test.
class Printer : public EngineTest {
 protected:
  // Port and driver as the run makes them.
  // The system is installed before the object is made: it reads the
  // Windows version when it is constructed.
  void ready(CAddPrinterData& d, WinVer v) {
    // The answer is queued before the install, which asks for the disk on Windows 98 and 2000.
    ui::file_dialogs().Script(v == WinVer::Win2000 ? (platform::paths::windows_dir() / "Driver Cache" / "i386").string()
                                                    : cd_.string());
    if (v == WinVer::Win2000) d.ConvertPrinterInfFileToAscii();
    d.SetDeviceName("SRV1");
    d.SetPortName("PR_LPT1");
    d.SetSelectedModel("Orvane Laser 4");
    d.SetSelectedModelDriverSection("ORV4.INSTALL");
    d.SetPrinterName("Front Desk Laser");
    // Both must exist before MakeAddPrinterCall, since a printer is added by the names of its port
    // and driver.
    ASSERT_EQ(d.AddNolvikPort(), 1);
    ASSERT_EQ(d.InstallPrinterDriver(), 1) << d.GetLastWin32ErrCode();
  }
};

TEST_F(Printer, AddedOnTheMonitorPortWithTheDriversProcessor) {
  install_system(WinVer::NT40);
  CAddPrinterData d;
  ready(d, WinVer::NT40);
  // Added after ready() because it uses the driver installed there. Its processor and data type
  // differ from the INF's winprint and RAW, so the result shows which source was used.
  add_existing_printer("Old One", "Orvane Laser 4", "orvproc", "NT EMF 1.008");
  ASSERT_EQ(d.MakeAddPrinterCall(), 1) << d.GetLastWin32ErrCode();
  std::vector<uint8_t> buf;
  auto p = find_printer("Front Desk Laser", buf);
  ASSERT_TRUE(p);
  EXPECT_STREQ(p->pPortName, "SRV1-PR_LPT1");
  EXPECT_STREQ(p->pDriverName, "Orvane Laser 4");
  EXPECT_STREQ(p->pPrintProcessor, "orvproc") << "taken from the printer that uses the driver";
  EXPECT_STREQ(p->pDatatype, "NT EMF 1.008");
  // The same bit that the Windows 98 test expects to be set.
  EXPECT_EQ(p->Attributes & 0x800u, 0u);

  d.SetAsDefaultPrinter();
  // The entry joins printer name, driver file base name and port with a comma and a space.
  EXPECT_EQ(platform::profile::get_string("WIN.INI", "windows", "device"), "Front Desk Laser, ORV4DRV, SRV1-PR_LPT1");
}

TEST_F(Printer, BidirectionalOnWindows98FromTheCapabilityFile) {
  install_system(WinVer::Win98);
  CAddPrinterData d;
  ready(d, WinVer::Win98);
  // The two IEEE 1284 names identify the device in the capability file, and this pair is one that
  // enables the extra attribute bit.
  d.Set1284Manufacturer("Orvane");
  d.Set1284Model("OL5");
  ASSERT_EQ(d.MakeAddPrinterCall(), 1) << d.GetLastWin32ErrCode();
  std::vector<uint8_t> buf;
  auto p = find_printer("Front Desk Laser", buf);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Attributes, 0x40u | 0x800u);
}

TEST_F(Printer, UnknownPortIsReported) {
  install_system(WinVer::NT40);
  CAddPrinterData d;
  ready(d, WinVer::NT40);
  d.SetChoosenPrintMode(kPrintModeLpr);
  d.SetLPRServerName("10.0.0.9");
  d.SetLPRPrinterName("NOPE");
  EXPECT_EQ(d.MakeAddPrinterCall(), 0);
  EXPECT_EQ(d.GetLastWin32ErrCode(), 1796u);
  const auto log = ui::messages().log();
  ASSERT_FALSE(log.empty());
  // The message names the driver model, not the printer name "Front Desk Laser".
  EXPECT_EQ(log.back().text,
            "The Vextral Add Printer Wizard could not add the printer Orvane Laser 4 to your system successfully.\n\n"
            "The specified port is unknown.");
}

TEST_F(Printer, TestPageReachesThePrintersQueue) {
  install_system(WinVer::NT40);
  CAddPrinterData d;
  ready(d, WinVer::NT40);
  ASSERT_EQ(d.MakeAddPrinterCall(), 1);
  d.SetTestPageTitle("Vextral Test Page");
  // Another printer is made the default, so the page can reach the right queue only if the printer
  // is addressed by name.
  platform::profile::write_string("WIN.INI", "windows", "device", "Other, X, LPT1:");
  d.PrintTestPage();
  EXPECT_EQ(platform::profile::get_string("WIN.INI", "windows", "device"), "Other, X, LPT1:")
      << "the default printer is not swapped for the page";
  std::vector<fs::path> spooled;
  std::error_code ec;
  // The error code keeps an absent folder from throwing; the loop then finds nothing and the count
  // below fails with a clear result.
  for (const auto& e : fs::recursive_directory_iterator(platform::paths::spool_dir() / "PRINTERS", ec))
    if (e.is_regular_file()) spooled.push_back(e.path());
  ASSERT_EQ(spooled.size(), 1u);
  const fs::path pdf = root_ / "page.pdf";
  fs::copy_file(spooled[0], pdf);
  // The spooled job is itself a PDF, so its text can be extracted to standard output and searched.
  const std::string command = "pdftotext -layout '" + pdf.string() + "' -";
  // The deleter closes the pipe on every way out of the test, including a failed assertion, and
  // does not run for a null pipe.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  std::string text;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, pipe.get())) text.append(buf, n);
  // The checks cover the title that was set, the fixed greeting, and the model, port and printer
  // names filled in for this printer.
  EXPECT_NE(text.find("Vextral Test Page"), std::string::npos) << text;
  EXPECT_NE(text.find("Congratulations!"), std::string::npos) << text;
  EXPECT_NE(text.find("correctly installed your Orvane Laser 4"), std::string::npos) << text;
  EXPECT_NE(text.find("SRV1-PR_LPT1"), std::string::npos) << text;
  EXPECT_NE(text.find("Front Desk Laser"), std::string::npos) << text;
}

}  // namespace
}  // namespace quenlin_test
