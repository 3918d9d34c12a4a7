// A small Windows system under a temporary root for the engine's tests: the
// registry in memory, the spooler (with its own local ports) and the tests'
// LPR and network port monitors, the service
// table, the printer INF files of one Windows version with the driver files
// (in the INF folder, on a Windows CD of cabinets or in the driver cache),
// and the fake clock. The INF files are ours: two manufacturers, strings,
// an excluded model.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "platform/cabinet.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/spooler.h"
#include "platform/ui.h"
#include "platform/winver.h"

namespace quenlin_test {

namespace fs = std::filesystem;
namespace reg = platform::registry;
namespace sp = platform::spooler;
using brelloc_test::slurp;
using brelloc_test::spit;

// Builds the INF texts and the fake Windows system that the engine's tests run against. The string
// helpers are pieces that inf_file joins into one printer INF, and install_system writes the
// result with a layout.inf and driver files in the form the chosen version uses. SetUp must have
// run first, since the paths, registry and spooler are process-wide state that it points at a
// temporary root and TearDown puts back. add_existing_printer then adds to the spooler through the
// same calls a program would use.
inline const char* kMonitorsKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";

// The model sections every INF of the fixture shares.
inline std::string model_sections() {
  // This text has to come last in an INF built by inf_file: it ends inside [Strings], so a line
  // appended after it would be read as a string. The Orvane install section uses a data section, a
  // language monitor and a vendor setup entry, while KJ10.DLL.INSTALL has only CopyFiles.
  return "[ControlFlags]\r\n"
         "ExcludeFromSelect=LPTENUM\\ORVANEGENERIC\r\n"
         "\r\n"
         "[DestinationDirs]\r\n"
         "DefaultDestDir=66000\r\n"
         "ORV_COLOR=66003\r\n"
         "\r\n"
         "[ORV4.INSTALL]\r\n"
         "CopyFiles=ORV4.FILES,ORV_COLOR\r\n"
         "DataSection=ORV_DATA\r\n"
         "DriverFile=ORV4DRV.DLL\r\n"
         "LanguageMonitor=\"Orvane Language Monitor,orvmon.dll\"\r\n"
         "VendorSetup=ORVSETUP.DLL,OrvaneSetup\r\n"
         "\r\n"
         "[ORV_DATA]\r\n"
         "DataFile=ORV4.PPD\r\n"
         "ConfigFile=ORVUI.DLL\r\n"
         "HelpFile=ORVUI.HLP\r\n"
         "DefaultDataType=RAW\r\n"
         "PrintProcessor=winprint\r\n"
         "\r\n"
         "[ORV4.FILES]\r\n"
         "ORV4DRV.DLL\r\n"
         "ORV4.PPD\r\n"
         "ORVUI.DLL\r\n"
         "\r\n"
         "[ORV_COLOR]\r\n"
         "sRGB Color Space Profile.icm\r\n"
         "\r\n"
         "[KJ10.DLL.INSTALL]\r\n"
         "CopyFiles=KJ10.FILES\r\n"
         "\r\n"
         "[KJ10.FILES]\r\n"
         "KJ10.DLL\r\n"
         "\r\n"
         "[Strings]\r\n"
         "ORVANE=\"Orvane\"\r\n"
         "ORV4=\"Orvane Laser 4\"\r\n"
         "ORV4X=\"Orvane Laser 4 Extended\"\r\n"
         "ORVLONG=\"Orvane Laser 4000 Series PostScript 3\"\r\n";
}

inline std::string orvane_models() {
  // Each entry is a different case for the parser. "Orvane Generic" carries the hardware ID that
  // ExcludeFromSelect lists, %ORVLONG% expands to a 37-character name and has no hardware ID,
  // %NOSUCH% has no entry in [Strings], and %ORV4% appears twice with different install sections.
  return "[ORVANE_SECTION]\r\n"
         "%ORV4% = ORV4.INSTALL, LPTENUM\\ORVANE_LASER_4\r\n"
         "%ORV4X% = ORV4.INSTALL, LPTENUM\\ORVANE_LASER_4X\r\n"
         "\"Orvane Generic\" = ORV4.INSTALL, LPTENUM\\ORVANEGENERIC\r\n"
         "%ORVLONG% = ORV4.INSTALL\r\n"
         "%NOSUCH% = ORV4.INSTALL\r\n"
         "%ORV4% = KJ10.DLL.INSTALL\r\n"
         "\r\n";
}

inline std::string kestel_models() {
  // The section bears the manufacturer's own name because the manufacturer line is just "Kestel"
  // with no section after an equals sign, unlike %ORVANE%=ORVANE_SECTION. Renaming one means
  // renaming the other.
  return "[Kestel]\r\n"
         "\"Kestel Jet 10\" = KJ10.DLL.INSTALL\r\n"
         "\r\n";
}

inline std::string inf_file(const std::string& signature, const std::string& manufacturers, const std::string& models) {
  // Both arguments must end in a line break, or the next section header would not start a line of
  // its own.
  return "[Version]\r\nSignature=\"" + signature + "\"\r\nClass=Printer\r\n\r\n[Manufacturer]\r\n" + manufacturers +
         "\r\n" + models + model_sections();
}

// The colour profile and the language monitor are not in this list, so install_system adds them
// separately where a version has them.
inline const std::vector<std::string>& driver_files() {
  static const std::vector<std::string> f = {"ORV4DRV.DLL", "ORV4.PPD", "ORVUI.DLL", "KJ10.DLL"};
  return f;
}

// Right for ASCII only: each byte becomes one 16-bit unit with a zero high byte, so "A" gives 41
// 00 after the mark FF FE.
inline std::string utf16le_with_bom(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brelloc-quenlin-XXXXXX").string();
    // mkdtemp replaces the X's in place, so root_ can be taken from tmpl only after this call. On
    // failure root_ stays empty, and TearDown, which still runs, then removes nothing.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    platform::paths::set_root(root_);
    reg::use_memory_hives(true);
    sp::reset_for_tests();
    platform::services::reset_transitions();
    // Written after the switch to memory hives, so the entries go there. Both monitors name the
    // same library.
    for (const char* m : {"LPR Port", "Vextral Network Port"})
      reg::write_string(reg::HKEY_LOCAL_MACHINE, std::string(kMonitorsKey) + "\\" + m, "Driver", FAKE_MONITORS_PATH);
  }
  void TearDown() override {
    sp::reset_for_tests();
    reg::use_memory_hives(false);
    // Undoes the set_winver of install_system, so that the version does not carry over into the
    // next test.
    platform::set_winver(std::nullopt);
    platform::paths::set_root({});
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(root_, ec);
  }

  // The printer INF files of one Windows version with their driver files.
  void install_system(platform::WinVer v) {
    platform::set_winver(v);
    const fs::path inf = platform::paths::inf_dir();
    const std::string kestel = "\"Kestel\"\r\n";
    const std::string orvane = "%ORVANE%=ORVANE_SECTION\r\n";
    using W = platform::WinVer;
    // NT 4.0 has its driver files loose in the INF folder, so its layout.inf needs no disk or file
    // sections.
    if (v == W::NT40) {
      spit(inf / "ntprint.inf", inf_file("$Windows NT$", orvane + kestel, orvane_models() + kestel_models()));
      spit(inf / "layout.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n");
      for (const auto& f : driver_files()) spit(inf / f, "driver file " + f);
      spit(inf / "sRGB Color Space Profile.icm", "colour profile");
      spit(inf / "orvmon.dll", "language monitor");
    } else if (v == W::Win2000) {
      // Windows 2000 differs in three ways: the INF is UTF-16 with a mixed-case name, the disk
      // section is decorated with .x86, and the files lie in a cabinet in the driver cache.
      spit(inf / "NtPrint.inf",
           utf16le_with_bom(inf_file("$Windows NT$", orvane + kestel, orvane_models() + kestel_models())));
      std::string layout = "[Version]\r\nSignature=\"$Windows NT$\"\r\n\r\n[SourceDisksNames.x86]\r\n1 = \"Windows 2000 CD-ROM\",driver.cab\r\n\r\n[SourceDisksFiles]\r\n";
      for (const auto& f : driver_files()) layout += lower(f) + " = 1\r\n";
      layout += "srgb.icm = 1\r\n";
      spit(inf / "layout.inf", layout);
      const fs::path cache = platform::paths::windows_dir() / "Driver Cache" / "i386";
      std::vector<std::string> names = driver_files();
      names.push_back("sRGB.ICM");
      make_cabinet(cache / "Driver.cab", names);
    } else if (v == W::Win95 || v == W::Win98 || v == W::WinME) {
      // The manufacturers are split over two INFs here, so finding both takes reading both files.
      // Each file still carries the install sections of both.
      spit(inf / "msprint.inf", inf_file("$Chicago$", kestel, kestel_models()));
      spit(inf / "msprint2.inf", inf_file("$Chicago$", orvane, orvane_models()));
      // The disk numbers must agree with the cabinets built below: orv4.ppd = 1 leads to
      // PRINT1.CAB, orvui.dll = 2 to PRINT2.CAB.
      std::string layout = "[Version]\r\nSignature=\"$Chicago$\"\r\n\r\n[SourceDisksNames]\r\n"
                           "1 = \"Windows CD-ROM\",PRINT1.CAB,0\r\n2 = \"Windows CD-ROM\",PRINT2.CAB,0\r\n\r\n"
                           "[SourceDisksFiles]\r\norv4drv.dll = 1\r\norv4.ppd = 1\r\norvui.dll = 2\r\nkj10.dll = 2\r\n"
                           "srgb color space profile.icm = 2\r\n";
      spit(inf / "layout.inf", layout);
      if (v == W::Win95) {
        for (const auto& f : driver_files()) spit(inf / f, "driver file " + f);
        spit(inf / "sRGB Color Space Profile.icm", "colour profile");
      } else {
        // These four hold only a [Version] section, so they add no models and no source files.
        spit(inf / "msprint3.inf", "[Version]\r\nSignature=\"$Chicago$\"\r\n");
        spit(inf / "msprint4.inf", "[Version]\r\nSignature=\"$Chicago$\"\r\n");
        spit(inf / "layout1.inf", "[Version]\r\nSignature=\"$Chicago$\"\r\n");
        spit(inf / "layout2.inf", "[Version]\r\nSignature=\"$Chicago$\"\r\n");
        // Set only for Windows 98 and ME; for the other versions cd_ stays empty.
        cd_ = root_ / "cdrom" / "win98";
        make_cabinet(cd_ / "PRINT1.CAB", {"ORV4DRV.DLL", "ORV4.PPD"});
        make_cabinet(cd_ / "PRINT2.CAB", {"ORVUI.DLL", "KJ10.DLL", "sRGB Color Space Profile.icm"});
      }
    }
  }

  // Writes each member under cab-src/<cabinet name>, so cabinets with different names do not share
  // source files, then packs them. A failed assertion here returns from this method only, and the
  // caller goes on.
  void make_cabinet(const fs::path& cab, const std::vector<std::string>& names) {
    const fs::path src = root_ / "cab-src" / cab.filename();
    std::vector<platform::cabinet::Input> in;
    for (const auto& n : names) {
      spit(src / n, "driver file " + n);
      in.push_back({n, src / n});
    }
    fs::create_directories(cab.parent_path());
    ASSERT_EQ(platform::cabinet::build(cab, in), 0);
  }

  static std::string lower(std::string s) {
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  // A driver and a printer already on the system (on LPT1:).
  void add_existing_printer(const std::string& name, const std::string& driver, const std::string& processor = "winprint",
                            const std::string& type = "RAW") {
    // The structures hold raw pointers into these strings, so the strings must live until the
    // spooler calls return. One file name serves as driver, data and config file.
    std::string n = driver, file = "OLD.DLL";
    sp::DRIVER_INFO_3 d{};
    d.pName = n.data();  // for the running system's environment
    d.pDriverPath = file.data();
    d.pDataFile = file.data();
    d.pConfigFile = file.data();
    sp::AddPrinterDriver(nullptr, 3, reinterpret_cast<const uint8_t*>(&d));
    std::string pn = name, port = "LPT1:", proc = processor, dt = type;
    sp::PRINTER_INFO_2 p{};
    p.pPrinterName = pn.data();
    p.pPortName = port.data();
    p.pDriverName = n.data();
    p.pPrintProcessor = proc.data();
    p.pDatatype = dt.data();
    p.Attributes = sp::PRINTER_ATTRIBUTE_LOCAL;
    sp::HANDLE h = sp::AddPrinter(nullptr, 2, reinterpret_cast<const uint8_t*>(&p));
    ASSERT_NE(h, nullptr) << sp::GetLastError();
    sp::ClosePrinter(h);
  }

  fs::path root_;
  fs::path cd_;
  platform::ScopedFakeClock clock_;
  platform::ui::ScopedUiTest ui_;
};

}  // namespace quenlin_test
