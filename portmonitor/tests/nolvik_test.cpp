// The monitor's parts behind its exports: port paths, the port table and
// the two calls to the user interface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "monitor_fixture.h"
#include "nolvik.h"
#include "nolvik_internal.h"
#include "portpath.h"

namespace portmon_test {
namespace {

using portmon::PathError;

// Each row runs one path through split_port_path. In an accepted path the part after the at sign
// takes the share's place in the destination but not in the port name, so \\dev\PR_LPT1@1secret is
// named dev-PR_LPT1 and goes to \\dev\1secret.
TEST(PortPath, PathsSplitIntoPortNameAndDestination) {
  const struct {
    const char* path;
    bool password_allowed;
    PathError error;
    const char* port_name;
    // Empty in an accepted row means that the destination is not compared; the last row, at 32
    // characters the longest that passes here, uses this.
    const char* destination;
  } cases[] = {
      {"\\\\dev\\PR_LPT1", true, PathError::kNone, "dev-PR_LPT1", "\\\\dev\\PR_LPT1"},
      {"\\\\dev\\PR_LPT1@1secret", true, PathError::kNone, "dev-PR_LPT1", "\\\\dev\\1secret"},
      {"\\\\dev\\PR_COM1@3A1b2C3d4E5f", true, PathError::kNone, "dev-PR_COM1", "\\\\dev\\3A1b2C3d4E5f"},
      {"\\\\dev\\PR_LPT1@1secret", false, PathError::kBadCharacter, "", ""},
      {"", true, PathError::kEmpty, "", ""},
      {"dev\\PR_LPT1", true, PathError::kNoLeadingBackslashes, "", ""},
      {"\\\\dev", true, PathError::kNoShare, "", ""},
      {"\\\\\\PR_LPT1", true, PathError::kEmptyDevice, "", ""},
      {"\\\\dev\\", true, PathError::kEmptyShare, "", ""},
      {"\\\\dev\\PR\\LPT1", true, PathError::kBadCharacter, "", ""},
      {"\\\\de/v\\PR_LPT1", true, PathError::kBadCharacter, "", ""},
      {"\\\\..\\PR_LPT1", true, PathError::kBadCharacter, "", ""},
      {"\\\\.\\PR_LPT1", true, PathError::kBadCharacter, "", ""},
      {"\\\\dev\\..", true, PathError::kBadCharacter, "", ""},
      {"\\\\dev\\.@1secret", true, PathError::kBadCharacter, "", ""},
      {"\\\\...\\PR_LPT1", true, PathError::kNone, "...-PR_LPT1", "\\\\...\\PR_LPT1"},
      {"\\\\dev\\PR_LPT1@", true, PathError::kBadPasswordShare, "", ""},
      {"\\\\dev\\PR_LPT1@4abc", true, PathError::kBadPasswordShare, "", ""},
      {"\\\\dev\\PR_LPT1@1ab-c", true, PathError::kBadPasswordShare, "", ""},
      {"\\\\dev\\PR_LPT1@1abcdefghijkl", true, PathError::kBadPasswordShare, "", ""},
      {"\\\\abcdefghijklmnopqrs\\PR_LPT1xxxx", true, PathError::kTooLong, "", ""},  // 33 characters
      {"\\\\abcdefghijklmnopqr\\PR_LPT1xxxx", true, PathError::kNone, "abcdefghijklmnopqr-PR_LPT1xxxx", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    portmon::PortSpec spec;
    EXPECT_EQ(portmon::split_port_path(c.path, portmon::kWideLimits, c.password_allowed, &spec), c.error);
    if (c.error != PathError::kNone) {
      EXPECT_TRUE(spec.device.empty());
      continue;
    }
    EXPECT_EQ(spec.port_name(), c.port_name);
    if (*c.destination) {
      EXPECT_EQ(spec.destination(), c.destination);
    }
  }
}

// The input carries a password after the at sign and is refused for the hyphen in it, like 1ab-c
// in the table above. A text that quoted its input would show the password wherever the error is
// displayed.
TEST(PortPath, ErrorTextsNeverCarryThePath) {
  portmon::PortSpec spec;
  const PathError e = portmon::split_port_path("\\\\dev\\PR_LPT1@1ab-secret", portmon::kWideLimits, true, &spec);
  EXPECT_EQ(std::string(portmon::describe(e)).find("secret"), std::string::npos);
}

// The rows with 96 and 97 bytes mark the limit: the first is accepted, the second is refused and
// leaves the output empty. In both encodings text after a terminator is dropped, so d, 0, s reads
// as d.
TEST(PortPath, StoredDestinationsReadToTheirEnd) {
  const struct {
    std::vector<uint8_t> data;
    bool wide;
    bool ok;
    const char* text;
  } cases[] = {
      {{'\\', 0, '\\', 0, 'd', 0, '\\', 0, 's', 0}, true, true, "\\\\d\\s"},
      {{'\\', 0, '\\', 0, 'd', 0, 0, 0, 'x', 0}, true, true, "\\\\d"},   // a stored terminator ends it
      {{'\\', '\\', 'd', '\\', 's'}, false, true, "\\\\d\\s"},
      {{'\\', '\\', 'd', 0, 's'}, false, true, "\\\\d"},
      {std::vector<uint8_t>(96, 'a'), false, true, nullptr},
      {std::vector<uint8_t>(97, 'a'), false, false, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(portmon::decode_destination(c.data.data(), c.data.size(), c.wide, &out), c.ok);
    if (c.text) {
      EXPECT_EQ(out, c.text);
    }
  }
}

// ---- the monitor, called directly -------------------------------------------

class NolvikTable : public MonitorFixture {
 protected:
  // The key is created before the first monitor call, so a test starts with the ports it writes
  // itself. The static fields that steer the fakes outlive a test and are therefore set again
  // here.
  void SetUp() override {
    MonitorFixture::SetUp();
    use_local_network();
    reg::HKEY key = nullptr;
    ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, kMonitorKey, &key), reg::kSuccess);
    reg::RegCloseKey(key);
    nolvik::set_ui_calls_for_tests(&calls_);
    ui_path_ = u"\\\\DEV1\\PR_LPT1";
    ui_new_destination_.clear();
    configure_calls_ = 0;
  }
  void TearDown() override {
    // calls_ belongs to this fixture object, so the monitor has to let go of its address before
    // the object is destroyed.
    nolvik::set_ui_calls_for_tests(nullptr);
    MonitorFixture::TearDown();
  }
  // Runs InitializePrintMonitor at each call. Ports that a test wants loaded from the start have
  // their keys written before it, as in the test of the full table.
  sp::MONITOR& monitor() { return InitializePrintMonitor(kMonitorKey)->Monitor; }

  // Plays the Add Port dialog: 0 hands back ui_path_, 1 stands for a cancelled dialog, which an
  // empty ui_path_ asks for, and 2 for a buffer that is too small. size counts bytes, so the 14
  // characters of \\DEV1\PR_LPT1 and their terminator need 30.
  static int32_t fake_add_port(void*, char16_t* buffer, uint32_t size) {
    if (ui_path_.empty()) return 1;
    if (2 * (ui_path_.size() + 1) > size) return 2;
    std::memcpy(buffer, ui_path_.c_str(), 2 * (ui_path_.size() + 1));
    return 0;
  }
  // The buffer holds the port name in its first 128 bytes and the destination in the 256 after
  // them. Both are read before the new destination overwrites the old, so seen_destination_ is
  // what the monitor passed in.
  static int32_t fake_configure_port(void*, uint8_t* buffer) {
    ++configure_calls_;
    seen_name_ = portmon::get_config_text(buffer, 0, 128, true);
    seen_destination_ = portmon::get_config_text(buffer, 128, 256, true);
    if (!ui_new_destination_.empty()) portmon::put_config_text(buffer, 128, 256, ui_new_destination_, true);
    return 0;
  }
  static inline std::u16string ui_path_;
  static inline std::string ui_new_destination_, seen_name_, seen_destination_;
  static inline int configure_calls_ = 0;
  nolvik::UiCalls calls_{fake_add_port, fake_configure_port};
};

TEST_F(NolvikTable, TheLoadedLibraryHasTheNtDefaultsAndFourteenSlots) {
  sp::MONITOREX* table = InitializePrintMonitor(kMonitorKey);
  EXPECT_EQ(table->dwMonitorSize, sizeof(sp::MONITOR));
  EXPECT_NE(table->Monitor.pfnAddPortEx, nullptr);
  EXPECT_EQ(table->Monitor.pfnOpenPortEx, nullptr);
  EXPECT_EQ(table->Monitor.pfnGetPrinterDataFromPort, nullptr);
  const auto flags = nolvik::monitor_retry_flags();
  EXPECT_EQ(flags.qfull, 1u);
  EXPECT_EQ(flags.badnet, 0u);
  EXPECT_EQ(flags.other, 0u);
  EXPECT_EQ(NolvikGetPortEntry(255), 0u);
  EXPECT_EQ(NolvikGetPortEntry(256), 1u);
  uint8_t b[4];
  // Starts at a value other than 0, so the check below proves that the failing read sets the count
  // itself.
  uint32_t read = 9;
  EXPECT_FALSE(table->Monitor.pfnReadPort(reinterpret_cast<sp::HANDLE>(1), b, 4, &read));
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(sp::GetLastError(), sp::ERROR_NOT_SUPPORTED);
}

TEST_F(NolvikTable, AddPortTakesThePathTheDialogReturns) {
  sp::MONITOR& m = monitor();
  EXPECT_TRUE(m.pfnAddPort(nullptr, reinterpret_cast<sp::HWND>(1), nullptr));
  sp::HANDLE h = nullptr;
  // Opened in lower case although the dialog returned capitals: port names match without regard to
  // case. The handle is the number of the table entry, here 1.
  ASSERT_TRUE(m.pfnOpenPort(const_cast<char*>("dev1-pr_lpt1"), &h));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h), 1u);
  EXPECT_STREQ(nolvik::port_table()[1].destination, "\\\\DEV1\\PR_LPT1");
  EXPECT_FALSE(m.pfnAddPort(nullptr, nullptr, nullptr));  // exists
  ui_path_.clear();
  EXPECT_FALSE(m.pfnAddPort(nullptr, nullptr, nullptr));  // cancelled
  ui_path_ = u"\\\\DEV1\\PR_LPT2@2pw";                    // the dialog never returns the at sign
  EXPECT_FALSE(m.pfnAddPort(nullptr, nullptr, nullptr));
  EXPECT_EQ(nolvik::port_table()[2].state, nolvik::kFree);
}

TEST_F(NolvikTable, ConfigurePortHandsTheDialogNameAndDestinationAndStoresTheNewOne) {
  sp::MONITOR& m = monitor();
  ASSERT_TRUE(m.pfnAddPort(nullptr, nullptr, nullptr));
  ui_new_destination_ = "\\\\DEV1\\1newpass";
  ASSERT_TRUE(m.pfnConfigurePort(nullptr, reinterpret_cast<sp::HWND>(1), const_cast<char*>("DEV1-PR_LPT1")));
  EXPECT_EQ(seen_name_, "DEV1-PR_LPT1");
  EXPECT_EQ(seen_destination_, "\\\\DEV1\\PR_LPT1");
  EXPECT_STREQ(nolvik::port_table()[1].destination, "\\\\DEV1\\1newpass");
  // Stored as two bytes a character without a terminator: 15 characters make 30 bytes.
  EXPECT_EQ(port_value("DEV1-PR_LPT1", "Destination").data.size(), 2 * std::strlen("\\\\DEV1\\1newpass"));
  // A Destination the record cannot hold is refused, the old one kept.
  ui_new_destination_ = "\\\\DEV1\\" + std::string(45, 'x');
  EXPECT_FALSE(m.pfnConfigurePort(nullptr, reinterpret_cast<sp::HWND>(1), const_cast<char*>("DEV1-PR_LPT1")));
  EXPECT_STREQ(nolvik::port_table()[1].destination, "\\\\DEV1\\1newpass");
  // Without a window the stored value is read again.
  write_port_key("DEV1-PR_LPT1", "\\\\DEV1\\1other", true);
  EXPECT_TRUE(m.pfnConfigurePort(nullptr, nullptr, const_cast<char*>("DEV1-PR_LPT1")));
  EXPECT_STREQ(nolvik::port_table()[1].destination, "\\\\DEV1\\1other");
  EXPECT_FALSE(m.pfnConfigurePort(nullptr, nullptr, const_cast<char*>("NOPE")));
  EXPECT_EQ(sp::GetLastError(), sp::ERROR_UNKNOWN_PORT);
}

TEST_F(NolvikTable, TheTableHolds254PortsAndReusesTheLowestFreeEntry) {
  // 255 keys are one more than the table holds, so D0 to D253 get entries and D254 is left out.
  for (int i = 0; i < 255; ++i) write_port_key("D" + std::to_string(i) + "-PR_LPT1", "\\\\D\\PR_LPT1", true);
  sp::MONITOR& m = monitor();
  uint32_t needed = 0, count = 0;
  m.pfnEnumPorts(nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<uint8_t> buf(needed);
  ASSERT_TRUE(m.pfnEnumPorts(nullptr, 1, buf.data(), needed, &needed, &count));
  EXPECT_EQ(count, 254u);
  sp::HANDLE h = nullptr;
  EXPECT_FALSE(m.pfnOpenPort(const_cast<char*>("D254-PR_LPT1"), &h));
  ASSERT_TRUE(m.pfnDeletePort(nullptr, nullptr, const_cast<char*>("D4-PR_LPT1")));
  // D254 gets its entry after the delete and this second enumeration. The buffer was sized for the
  // earlier list and D254's name is two characters longer than D4's, so the result of the call is
  // not relied on.
  m.pfnEnumPorts(nullptr, 1, buf.data(), static_cast<uint32_t>(buf.size()), &needed, &count);
  ASSERT_TRUE(m.pfnOpenPort(const_cast<char*>("D254-PR_LPT1"), &h));
  // D0 has entry 1, so D4 had 5, and D254 takes over that number.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h), 5u);
}

TEST_F(NolvikTable, AKeyThatCannotBeOpenedHoldsAnEntryButNoDocumentStarts) {
  sp::MONITOR& m = monitor();
  ASSERT_TRUE(m.pfnAddPort(nullptr, nullptr, nullptr));
  nolvik::port_table()[1].state = nolvik::kKeyUnreadable;
  sp::HANDLE h = nullptr;
  ASSERT_TRUE(m.pfnOpenPort(const_cast<char*>("DEV1-PR_LPT1"), &h));
  // A marker value: StartDocPort has to fail without setting an error of its own, so 77 must still
  // be there afterwards.
  sp::SetLastError(77);
  EXPECT_FALSE(m.pfnStartDocPort(h, const_cast<char*>("Office"), 1, 1, nullptr));
  EXPECT_EQ(sp::GetLastError(), 77u);
}

}  // namespace
}  // namespace portmon_test
