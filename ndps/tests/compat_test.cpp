// The printer check's reading of a device id and of the capability file
// printers.dat, found by the administrator's file search, the host-based
// warning it builds, and the printer agent's update over the stand-in NDPS
// world.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "compat_check.h"
#include "platform/ndpsworld.h"
#include "resources.h"

using namespace ormidel;

TEST(DeviceIdText, KeysByTheirFormAndValuesCut) {
  struct Case {
    std::string id, manufacturer, model;
    bool long_keys;
  } cases[] = {
      {"MFG:XYZ;MDL:Model 7;", "XYZ", "Model 7", false},
      {"MANUFACTURER:ACME;COMMAND SET:PCL;MODEL:Jet 5;", "ACME", "Jet 5", true},
      // The long form wins when both are named.
      {"MFG:Other;MANUFACTURER:ACME;MODEL:Jet 5;MDL:x;", "ACME", "Jet 5", true},
      {"CMD:PCL;", "", "", false},
      {"MFG;MDL", "MDL", "", false},  // a key followed by the other key takes it as its value
      {"MFG:" + std::string(300, 'A') + ";MDL:M;", std::string(255, 'A'), "M", false},
  };
  for (const auto& c : cases) {
    const DeviceId d = parse_device_id(c.id);
    EXPECT_EQ(d.manufacturer, c.manufacturer) << c.id;
    EXPECT_EQ(d.model, c.model) << c.id;
    EXPECT_EQ(d.long_keys, c.long_keys) << c.id;
  }
}

TEST(DeviceIdText, ThePrintersTextByWhichNamesTheModelHolds) {
  struct Case {
    const char *model, *manufacturer, *alternate, *text;
  } cases[] = {
      {"Model 7", "XYZ", "XYZ Corp", "XYZ Corp Model 7"},           // neither
      {"XYZ Corp Model 7", "XYZ", "XYZ Corp", " Corp Model 7"},     // both: the manufacturer's length cut
      {"HP LaserJet 4", "Hewlett-Packard", "HP", "HP LaserJet 4"},  // only the alternate
      {"ACMEJet 5", "ACME", "Acme Inc", "Acme IncJet 5"},           // only the manufacturer
  };
  for (const auto& c : cases) EXPECT_EQ(printer_display_text(c.model, c.manufacturer, c.alternate), c.text) << c.model;
}

TEST(CapabilityFile, WhatPrintersDatSaysOfAPrinter) {
  const auto dir = std::filesystem::temp_directory_path() / ("ormidel-caps-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "printers.dat").string();
  std::ofstream(file) << "[Manufacturers]\nxyz=XYZ Corp\nhewlett-packard=HP\nacme=ACME Inc\n"
                         "[XYZ-Model 7]\nDriverBidi=0\nPortSpeed=2\n"
                         "[ACME-Jet 5]\nHostBased=3\n"
                         "[hewlett-packard-NoValues]\nModelName=Quiet Jet\n";
  struct Case {
    const char *manufacturer, *model;
    bool found;
    const char* alternate;
    int32_t bidi, host, speed;
  } cases[] = {
      {"XYZ", "Model 7", true, "XYZ Corp", 0, 0, 2},
      {"ACME", "Jet 5", true, "ACME Inc", 1, 3, 0},  // the defaults for what the section leaves out
      {"Hewlett-Packard", "NoValues", false, "HP", 1, 0, 0},  // a section of none of the three
      {"acme", "Other", false, "ACME Inc", 1, 0, 0},          // no section
      {"Unknown", "Jet 5", false, "", 1, 0, 0},               // no manufacturer entry
  };
  for (const auto& c : cases) {
    const PrinterCapabilities p = look_up_printer(file, c.manufacturer, c.model);
    EXPECT_EQ(p.found, c.found) << c.manufacturer;
    EXPECT_EQ(p.alternate, c.alternate) << c.manufacturer;
    EXPECT_EQ(p.driver_bidi, c.bidi) << c.manufacturer;
    EXPECT_EQ(p.host_based, c.host) << c.manufacturer;
    EXPECT_EQ(p.port_speed, c.speed) << c.manufacturer;
  }
  EXPECT_FALSE(look_up_printer((dir / "missing.dat").string(), "XYZ", "Model 7").found);
  std::filesystem::remove_all(dir);
}

TEST(CapabilityFile, TheHostBasedWarningListsEachSystemOnce) {
  const std::string one = load_string(57365) + "\n\n";
  const std::string more = load_string(57366) + "\n\n";
  EXPECT_EQ(host_based_warning(0), "");  // host-based nowhere: no box at all
  EXPECT_EQ(host_based_warning(4), one + "\tWindows NT 4.0\n");
  EXPECT_EQ(host_based_warning(3), more + "\tWindows 95\n\tWindows 98\n");
  EXPECT_EQ(host_based_warning(15), more + "\tWindows 95\n\tWindows 98\n\tWindows NT 4.0\n\tWindows 2000\n");
  EXPECT_EQ(host_based_warning(-1), "");
}

TEST(CapabilityFile, FoundWhereTheAdministratorsFileSearchSaysOrByItsBareName) {
  const auto dir = std::filesystem::temp_directory_path() / ("ormidel-search-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "empty");
  std::filesystem::create_directories(dir / "public");
  std::ofstream(dir / "public" / "PRINTERS.DAT") << "[Manufacturers]\n";
  ASSERT_TRUE(ndpsworld::load_fixture_text(R"({"search_folders": [")" + (dir / "empty").string() + R"(", ")" +
                                           (dir / "public").string() + R"("]})"));
  // Found without regard to case, and opened under the name it has.
  EXPECT_EQ(admin_file_path("printers.dat"), (dir / "public" / "PRINTERS.DAT").string());
  EXPECT_EQ(admin_file_path("Ormidel.hlp"), "Ormidel.hlp");
  ndpsworld::inject_fault("SnapinFindFile", NDPS_ERR_BAD_PARAMETER);
  EXPECT_EQ(admin_file_path("printers.dat"), "printers.dat");
  ASSERT_TRUE(ndpsworld::load_fixture_text("{}"));
  std::filesystem::remove_all(dir);
}

// Without the session's text conversion the model's name cannot be looked
// for: nothing is read and nothing written.
TEST(PrinterAgentUpdate, NeedsTheSessionsTextConversion) {
  ASSERT_TRUE(ndpsworld::load_fixture_text(
      R"({"agent_entries": {"3": [["QMS magicolor 2", "a", "b"]]}, "printers": [{"handle": 7}]})"));
  ndpsworld::clear_call_log();
  const NDPSSession without{1, 0, 0}, with{1, 1, 0};
  EXPECT_FALSE(update_printer_agent(nullptr, 7));
  EXPECT_FALSE(update_printer_agent(&without, 7));
  EXPECT_TRUE(ndpsworld::call_log().empty());
  EXPECT_TRUE(update_printer_agent(&with, 7));
  ASSERT_TRUE(ndpsworld::load_fixture_text("{}"));
}
