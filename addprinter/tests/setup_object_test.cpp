// The printer-setup object's own rules: names, the visible port name, the
// Windows version, the error report, the code-to-text maps, the capability
// file and the bitmap helpers.
#include <dlfcn.h>
#include <unistd.h>

#include <QImage>
#include <QPixmap>

#include "inf_text.h"
#include "platform/file_version.h"
#include "quenlin_fixture.h"
#include "quenlin.h"

namespace quenlin_test {
namespace {

using platform::WinVer;

// Adds nothing to EngineTest; it only gives these tests a suite name of their own.
class SetupObject : public EngineTest {};

// Windows NT 3.51 and Win32s share the code kOsOther and differ only in the platform id, 2 against
// 0. The DOS printing page is shown exactly where that id is 1.
TEST_F(SetupObject, WindowsVersionCodes) {
  struct Case {
    WinVer v;
    tagWhichOS os;
    uint32_t platform_id;
    int dos_page;
  };
  const Case cases[] = {
      {WinVer::Win95, kOsWin95, 1, 1}, {WinVer::Win98, kOsWin98, 1, 1},   {WinVer::WinME, kOsWinME, 1, 1},
      {WinVer::NT40, kOsNT40, 2, 0},   {WinVer::Win2000, kOsWin2000, 2, 0}, {WinVer::NT351, kOsOther, 2, 0},
      {WinVer::Win32s, kOsOther, 0, 0},
  };
  for (const Case& c : cases) {
    platform::set_winver(c.v);
    SCOPED_TRACE(std::string(platform::winver_name(c.v)));
    EXPECT_EQ(GetWhichOS(), c.os);
    EXPECT_EQ(GetOSPlatformId(nullptr, nullptr), c.platform_id);
    // Created after set_winver, so the answer cannot come from a version an earlier object saw.
    CAddPrinterData d;
    EXPECT_EQ(d.DoWeShowDOSPrintingPage(), c.dos_page);
  }
}

TEST_F(SetupObject, ModelAndPortDescriptionAreCut) {
  CAddPrinterData d;
  // One character over the limit of 30: the selected model loses its final "1", while the full
  // model name keeps it.
  const std::string model31 = "Orvane Laser 4000 Series PS3 X1";
  ASSERT_EQ(model31.size(), 31u);
  d.SetSelectedModel(model31);
  EXPECT_EQ(d.GetSelectedModel(), model31.substr(0, 30));
  EXPECT_EQ(d.GetFullModelName(), model31);
  // This description is not taken as the base name, which stays the cut model name. The plain one
  // below is taken, and its 40 characters are cut to 30.
  d.SetPortDescription("Floor 2; room 5");
  EXPECT_EQ(d.GetBaseName(), d.GetSelectedModel());
  d.SetPortDescription(std::string(40, 'a'));
  EXPECT_EQ(d.GetBaseName(), std::string(30, 'a'));
  // Spaces and tabs around both parts must not reach the port name, which joins them with a
  // hyphen.
  d.SetDeviceName("  SRV1 ");
  d.SetPortName(" PR_LPT1\t");
  EXPECT_EQ(d.GetVisiblePortName(), "SRV1-PR_LPT1");
  // In LPR mode the name is built from the LPR server and printer with a colon. The device and
  // port names set above are still there but no longer count.
  d.SetChoosenPrintMode(kPrintModeLpr);
  d.SetLPRServerName("10.0.0.5");
  d.SetLPRPrinterName("LPT1_PASSTHRU");
  EXPECT_EQ(d.GetVisiblePortName(), "10.0.0.5:LPT1_PASSTHRU");
}

// The names are checked against the printers on the system without regard to case, so "LASER"
// collides with "Laser". A suggested name has to be free and at most 30 characters long.
TEST_F(SetupObject, PrinterNamesAgainstThePrintersOnTheSystem) {
  install_system(WinVer::NT40);
  add_existing_printer("Laser", "Old Driver");
  add_existing_printer("Laser (Copy 2)", "Old Driver");
  const std::string base30(30, 'B');
  add_existing_printer(base30, "Old Driver");
  CAddPrinterData d;
  d.SetMassInstallMode(1);
  EXPECT_EQ(d.GetValidPrinterName("Free Name"), "Free Name");
  // Numbering starts at 2 and skips names in use: "Laser" and "Laser (Copy 2)" are taken, which
  // leaves 3.
  EXPECT_EQ(d.GetValidPrinterName("Laser"), "Laser (Copy 3)");
  // The suffix " (Copy 2)" takes 9 characters, so the 30-character name is cut to 21 to stay
  // within the limit.
  EXPECT_EQ(d.GetValidPrinterName(base30), std::string(21, 'B') + " (Copy 2)");
  EXPECT_EQ(d.ValidatePrinterName("LASER"), kNameInUse);
  EXPECT_EQ(d.ValidatePrinterName("a=b"), kNameIllegalChar);
  EXPECT_EQ(d.ValidatePrinterName("New One"), kNameValid);
  EXPECT_TRUE(platform::ui::messages().log().empty()) << "mass-install mode shows no box";
  EXPECT_EQ(d.DoWeShowDefaultPrinterPage(), 1);

  // An object outside mass-install mode does show its box. The log was empty up to here, so the
  // single entry is from this call.
  CAddPrinterData shown;
  EXPECT_EQ(shown.ValidatePrinterName("x!y"), kNameIllegalChar);
  ASSERT_EQ(platform::ui::messages().log().size(), 1u);
  EXPECT_EQ(platform::ui::messages().log()[0].text.substr(0, 40), "A printer name cannot contain the charac");
}

// Known codes have their own text; others, 0 among them, get a general sentence with the number in
// decimal.
TEST_F(SetupObject, ErrorTextsOfTheSteps) {
  EXPECT_EQ(DebugWin32ErrorCode(1796), "The specified port is unknown.");
  EXPECT_EQ(DebugWin32ErrorCode(5), "You do not have sufficient access rights to install a printer.");
  EXPECT_EQ(DebugWin32ErrorCode(0), "An unknown error (0) has occured.");
  EXPECT_EQ(DebugWin32ErrorCode(4242), "An unknown error (4242) has occured.");

  CMapRCtoString map;
  // Pairs of an error code and a string id, closed by a pair of zeros. The second argument of
  // Initialize is the string id for codes not in the table, and 0 means there is none.
  const uint32_t table[] = {1796, 55, 5, 53, 0, 0};
  map.Initialize(table, 0);
  EXPECT_EQ(map.GetStringValue(77), "") << "no default: empty";
  const uint32_t other[] = {77, 56, 0, 0};
  map.Initialize(other, 62);
  EXPECT_EQ(map.GetStringValue(77), "") << "a second Initialize changes nothing";
  std::vector<uint32_t> codes;
  // GetNext moves pos on by itself and sets it to -1 after the last entry. The codes come out in
  // table order, without the closing pair.
  for (int pos = map.GetHeadPosition(); pos != -1;) {
    uint32_t code = 0;
    std::string text;
    map.GetNext(pos, code, text);
    codes.push_back(code);
  }
  EXPECT_EQ(codes, (std::vector<uint32_t>{1796, 5}));
}

TEST_F(SetupObject, CapabilityFile) {
  // printers.dat stands beside the module (the fixture copy of the tests).
  unsigned major = 0, minor = 0;
  GetPrintersIniFileVersion(major, minor);
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 2u);
  // The caller gets a list it must give back through the matching Free function, which is done
  // before the pointer is used again.
  auto* manu = GetAlternateManufacturerNames("Orvane-Werke");
  ASSERT_EQ(manu->size(), 1u);
  EXPECT_EQ(manu->front(), "Orvane");
  FreeAlternateManufacturerNames(manu);
  manu = GetAlternateManufacturerNames("Kestel");
  EXPECT_TRUE(manu->empty()) << "a value equal to the name itself is no alternate";
  FreeAlternateManufacturerNames(manu);

  // The list starts with the id's own model, goes on with the name from the capability file and
  // ends with manufacturer and model joined by a space. An unknown model, as below, has no middle
  // entry.
  auto* models = GetAlternateModelNames("Orvane", "OL4", 1);
  EXPECT_EQ(*models, (std::list<std::string>{"OL4", "Orvane Laser 4", "Orvane OL4"}));
  FreeAlternateModelNames(models);
  models = GetAlternateModelNames("Kestel", "Unknown", 1);
  EXPECT_EQ(*models, (std::list<std::string>{"Unknown", "Kestel Unknown"}));
  FreeAlternateModelNames(models);

  struct Case {
    WinVer v;
    int host_based;
  };
  // The answer depends on the Windows version for the same printer: host based on the Windows 9x
  // line, not on NT.
  for (const Case& c : {Case{WinVer::Win95, 1}, Case{WinVer::Win98, 1}, Case{WinVer::WinME, 1}, Case{WinVer::NT40, 0},
                        Case{WinVer::Win2000, 0}}) {
    platform::set_winver(c.v);
    EXPECT_EQ(IsHostBased("Orvane", "OL4"), c.host_based) << platform::winver_name(c.v);
  }
  // The printer's own statement wins; 2 passes the question to the monitor.
  EXPECT_EQ(IsDriverBidiAttributeSet("Orvane", "OL4", "Orvane Language Monitor"), 0);
  // OL5 leaves the answer to the language monitor, which says 1. The same monitor is named for OL4
  // above, yet the result there is 0, so the printer's entry comes first.
  EXPECT_EQ(IsDriverBidiAttributeSet("Orvane", "OL5", "Orvane Language Monitor"), 1);
  EXPECT_EQ(IsDriverBidiAttributeSet("", "", "Orvane Language Monitor"), 1);
  // With neither a printer nor a monitor to ask, the answer is 0.
  EXPECT_EQ(IsDriverBidiAttributeSet("", "", ""), 0);
}

TEST_F(SetupObject, PackedBitmapHelpers) {
  // A 4-bit header with two colours used, then its colour table.
  std::vector<uint8_t> dib(40 + 8, 0);
  // Offsets in a BITMAPINFOHEADER: 0 holds the header size, 14 the bits per pixel and 32 the
  // number of colours used. Each value fits its low byte, so the other bytes stay zero.
  dib[0] = 40;
  dib[14] = 4;
  dib[32] = 2;
  // Two entries of four bytes, stored as blue, green, red and a reserved byte. 10 20 30 therefore
  // becomes 0x302010, and PaletteSize gives 2 * 4 = 8.
  const uint8_t table[8] = {0x10, 0x20, 0x30, 0, 0xAA, 0xBB, 0xCC, 0};
  std::copy(table, table + 8, dib.begin() + 40);
  EXPECT_EQ(DIBNumColors(dib.data()), 2u);
  EXPECT_EQ(PaletteSize(dib.data()), 8);
  int colours = 0;
  const auto palette = CreateDIBPalette(dib.data(), colours);
  // The count comes from the depth, 1 << 4 = 16, while the palette itself holds just the two
  // colours that are stored.
  EXPECT_EQ(colours, 16);
  EXPECT_EQ(palette, (std::vector<uint32_t>{0x302010, 0xCCBBAA})) << "never more entries than the table holds";
  dib[32] = 0;
  // At 24 bits the pixels carry their colours themselves, so without a colour count there is no
  // table and the palette is empty.
  dib[14] = 24;
  EXPECT_EQ(DIBNumColors(dib.data()), 0u);
  EXPECT_TRUE(CreateDIBPalette(dib.data(), colours).empty());
  EXPECT_EQ(colours, 0);
}

// One INF's [Manufacturer] lines and a manufacturer's model lines, with
// tokens that [Strings] defines and one it lacks.
TEST(InfLines, TokensFromStringsAndTheirFallbacks) {
  const std::string inf =
      "[Manufacturer]\r\n"
      "\"HP\"\r\n"
      "%HP% = HP_SECTION\r\n"
      "%NOSUCH% = OTHER_SECTION\r\n"
      "%NOSECTION%\r\n"
      "\r\n"
      "[HP_SECTION]\r\n"
      "%LJ4% = HPLJ4.INSTALL, HPLJ4_ID\r\n"
      "%NOSUCH% = HPX.INSTALL\r\n"
      "%UNCLOSED = HPY.INSTALL\r\n"
      "\"LaserJet 5\" = HPLJ5.INSTALL\r\n"
      "\r\n"
      "[Strings]\r\n"
      "HP=\"Hewlett-Packard\"\r\n"
      "LJ4=\"HP LaserJet 4\"\r\n";
  quenlin::InfText f = quenlin::InfText::from_text(inf);
  std::vector<quenlin::ManufacturerLine> manufacturers;
  EXPECT_TRUE(quenlin::get_manufacturers(f, manufacturers));
  std::vector<std::pair<std::string, std::string>> got;
  // The placeholder makes a missing section visible in the comparison. The quoted "HP" and the
  // token %HP% stay two entries, because only the token is replaced, by "Hewlett-Packard".
  for (const auto& m : manufacturers) got.emplace_back(m.name, m.section.value_or("(none)"));
  // A token [Strings] lacks gives the section name as the manufacturer,
  // without a section; without a section either, the line gives nothing.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"HP", "(none)"},
                                                                   {"Hewlett-Packard", "HP_SECTION"},
                                                                   {"OTHER_SECTION", "(none)"}}));
  // Parsed anew, so the model list owes nothing to what reading the manufacturers did to f.
  quenlin::InfText g = quenlin::InfText::from_text(inf);
  std::vector<quenlin::ModelLine> models;
  // The manufacturer's whole line is passed, and the section is the part after the equals sign;
  // the "x" before it does not matter.
  EXPECT_TRUE(quenlin::get_printers(g, "x = HP_SECTION", models));
  std::vector<std::pair<std::string, std::string>> listed;
  for (const auto& m : models) listed.emplace_back(m.name, m.install_section);
  // Models whose name token is missing are not listed, whatever their section.
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{{"HP LaserJet 4", "HPLJ4.INSTALL"},
                                                                     {"LaserJet 5", "HPLJ5.INSTALL"}}));
}

// The version resource of libraries loaded in the process, found by the
// names they are installed under.
TEST(ModuleVersions, FromTheVersionResourceOfALoadedLibrary) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  const fs::path dir = fs::temp_directory_path() / ("quenlin-versions-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<void*> loaded;
  for (const auto& [from, to] : std::vector<std::pair<const char*, const char*>>{
           {VERSIONED_MODULE_PATH, "ORVTEST.DLL"}, {BAD_VERSION_MODULE_PATH, "ORVBAD.DLL"},
           {FAKE_MONITORS_PATH, "OrvNone.dll"}}) {
    fs::copy_file(from, dir / to, fs::copy_options::overwrite_existing);
    // The module must really be loaded, because GetDllVersionInfo looks among the libraries of the
    // process. It is opened under its copied name, the one the table asks for.
    void* h = ::dlopen((dir / to).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << to << ": " << ::dlerror();
    loaded.push_back(h);
  }
  const uint32_t suite[4] = {BRELLOC_FILE_VERSION_PARTS};
  struct Case {
    const char* name;
    int want;
  } cases[] = {
      {"ORVTEST.DLL", 1},
      {"orvtest", 1},        // no extension: a library; any case
      {"OrvTest.Dll", 1},
      {"YARVEL", 1},         // built as libyarvel.so, installed as Yarvel.dll
      {"ORVTEST.EXE", 0},
      {"ORVBAD.DLL", 0},     // its version resource holds no fixed file information
      {"ORVNONE.DLL", 0},    // loaded, without a version resource
      {"QUENLIN.DLL", 0},    // not loaded: this test carries the engine's objects
      {"", 0},
  };
  for (const Case& c : cases) {
    // 99 marks the parts as untouched: a failed lookup must leave all four as they were, and a
    // successful one must replace them with the suite's version.
    uint32_t v[4] = {99, 99, 99, 99};
    EXPECT_EQ(GetDllVersionInfo(c.name, v[0], v[1], v[2], v[3]), c.want) << c.name;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], c.want ? suite[i] : 99u) << c.name << " part " << i;
  }
  for (void* h : loaded) ::dlclose(h);
  fs::remove_all(dir);
}

// A module's bitmap resource as a pixmap with its palette, and resources
// that are no bitmap.
TEST(ModuleBitmaps, LoadResourceBitmapDecodesThePackedBitmap) {
  // A QPixmap needs a running Qt application, and this test has no fixture to provide one.
  ASSERT_TRUE(platform::ui::ensure_application());
  // 3 by 2 pixels at 4 bits, two colours; rows bottom up, each 4 bytes.
  std::vector<uint8_t> dib(40, 0);
  // Header fields by offset: 4 is the width, 8 the height, 12 the planes, 14 the bits per pixel
  // and 32 the colours used.
  dib[0] = 40;
  dib[4] = 3;
  dib[8] = 2;
  dib[12] = 1;
  dib[14] = 4;
  dib[32] = 2;
  for (uint8_t b : {0x10, 0x20, 0x30, 0, 0xAA, 0xBB, 0xCC, 0}) dib.push_back(b);
  // The high half of a byte is the left pixel. Three pixels take 12 bits, so two bytes are used
  // and two more fill the row up to a multiple of four.
  for (uint8_t b : {0x11, 0x10, 0, 0}) dib.push_back(b);  // bottom row: 1 1 1
  for (uint8_t b : {0x01, 0x00, 0, 0}) dib.push_back(b);  // top row: 0 1 0
  platform::ui::Module module("Probe", {});
  module.add_bitmap(7, dib);
  // Filled with three values beforehand, to show that loading replaces the palette and does not
  // append to it.
  std::vector<uint32_t> palette = {1, 2, 3};
  const QPixmap pixmap = LoadResourceBitmap(module, 7, palette);
  ASSERT_FALSE(pixmap.isNull());
  EXPECT_EQ(pixmap.size(), QSize(3, 2));
  const QImage image = pixmap.toImage();
  // The mask removes the alpha byte, which a resource of this kind does not define.
  EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0x302010u) << "the top row is the last one stored";
  EXPECT_EQ(image.pixel(1, 0) & 0xFFFFFF, 0xCCBBAAu);
  EXPECT_EQ(image.pixel(0, 1) & 0xFFFFFF, 0xCCBBAAu);
  EXPECT_EQ(palette, (std::vector<uint32_t>{0x302010, 0xCCBBAA}));

  // Each row must give a null pixmap and an empty palette. With 40 bytes of header and 8 of colour
  // table, 30 bytes end inside the header and 44 after the first of two colours.
  struct Case {
    const char* what;
    int id;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"no such bitmap", 8, {}},
      {"cut inside the header", 9, std::vector<uint8_t>(dib.begin(), dib.begin() + 30)},
      {"cut inside the colour table", 10, std::vector<uint8_t>(dib.begin(), dib.begin() + 44)},
      {"a colour count no table holds", 11, dib},
  };
  // The count is stored low byte first, so 0x01 at offset 32 and 0x40 at offset 35 make
  // 0x40000001.
  bad[3].bytes[32] = 0x01;
  bad[3].bytes[35] = 0x40;  // 0x40000001 colours: four times that wraps to 4
  for (Case& c : bad) {
    // The row without bytes is not added, so its id 8 is unknown to the module.
    if (!c.bytes.empty()) module.add_bitmap(c.id, c.bytes);
    // Refilled for every row, so an empty palette afterwards shows that this failed load cleared
    // it.
    palette = {1};
    EXPECT_TRUE(LoadResourceBitmap(module, c.id, palette).isNull()) << c.what;
    EXPECT_TRUE(palette.empty()) << c.what;
  }
}

}  // namespace

}  // namespace quenlin_test
