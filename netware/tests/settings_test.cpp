// The settings store: registry values with defaults, and the INI file on Win32s.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../src/binding.h"
#include "fake_helper.h"
#include "keslo.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/winver.h"

namespace {

namespace reg = platform::registry;

// A key under HKEY_LOCAL_MACHINE for the registry tests. On Win32s it is one of the keys that map
// to the INI file.
constexpr const char* kProtocols = "SOFTWARE\\Vextral\\Brelloc Manager\\SARVID\\Protocols";

// Gives each test its own root directory and starts it on the registry path; a test that wants the
// INI file calls as_win32s itself.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    reg::use_memory_hives(true);
    keslo::rebind_none();  // the registry path (Windows NT)
  }
  void TearDown() override {
    // The Windows version first: the binding takes its platform from it,
    // and the next test must not find the Win32s INI path still in place.
    platform::set_winver(std::nullopt);
    keslo::rebind_none();
    keslo::set_helper_program({});
  }
  // Writes past the layer under test, with type and size given separately, so that a test can
  // store values whose size does not fit their type.
  void store(const char* name, uint32_t type, const void* data, uint32_t size) {
    reg::HKEY key;
    ASSERT_EQ(0, reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, kProtocols, &key));
    ASSERT_EQ(0, reg::RegSetValueEx(key, name, type, data, size));
    reg::RegCloseKey(key);
  }
  // The version must be set before rebind, which takes the platform from it. The helper path leads
  // nowhere, so no helper can be started, and platform id 0 confirms the switch.
  void as_win32s() {
    platform::set_winver(platform::WinVer::Win32s);
    keslo::set_helper_program("/nonexistent/tremsa");
    keslo::rebind();
    ASSERT_EQ(0, keslo::platform_id());
  }
  // As a member it exists before SetUp and outlives TearDown, so the temporary root is in force
  // during both.
  keslo_test::TempRoot root_{"settings"};
};

TEST_F(Settings, DwordQueriesTakeOnlyDwordValues) {
  uint32_t five = 5;
  store("Dword", reg::REG_DWORD, &five, 4);
  store("Text", reg::REG_SZ, "5", 2);
  store("Binary", reg::REG_BINARY, &five, 4);
  // Typed as a DWORD but only two bytes long, so the query must refuse it and give the default 77.
  store("Short", reg::REG_DWORD, &five, 2);
  struct {
    const char* name;
    int found;
    uint32_t value;
  } const table[] = {{"Dword", 1, 5}, {"dword", 1, 5}, {"Text", 0, 77}, {"Binary", 0, 77}, {"Short", 0, 77},
                     {"Missing", 0, 77}};
  for (auto& row : table) {
    // Starts at 0, so a 77 afterwards proves that the default was really written.
    uint32_t v = 0;
    EXPECT_EQ(row.found, KesloRegQueryDword(kProtocols, row.name, 77, &v)) << row.name;
    EXPECT_EQ(row.value, v) << row.name;
  }
  uint32_t v = 0;
  EXPECT_EQ(0, KesloRegQueryDword("SOFTWARE\\Nowhere", "Dword", 9, &v));
  EXPECT_EQ(9u, v);
  EXPECT_EQ(0, KesloRegQueryDword(kProtocols, "Dword", 9, nullptr));
}

TEST_F(Settings, StringQueriesAlwaysTerminateWithinTheBuffer) {
  store("Name", reg::REG_SZ, "SERVER1", 8);
  store("Bare", reg::REG_SZ, "ABC", 3);  // stored without its terminator
  uint32_t one = 1;
  store("Number", reg::REG_DWORD, &one, 4);
  char buf[8];
  EXPECT_EQ(1, KesloRegQueryString(kProtocols, "Name", "dflt", buf, sizeof buf));
  EXPECT_STREQ("SERVER1", buf);
  // Filled with x, so the end of the string can only come from a terminator the query added.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(1, KesloRegQueryString(kProtocols, "Bare", "dflt", buf, sizeof buf));
  EXPECT_STREQ("ABC", buf);
  EXPECT_EQ(0, KesloRegQueryString(kProtocols, "Number", "dflt", buf, sizeof buf));
  EXPECT_STREQ("dflt", buf);
  // A value or a default longer than the buffer never runs past it.
  char small[4];
  std::memset(small, 'x', sizeof small);
  // SERVER1 needs eight bytes and the buffer has four. The value is not cut: the call returns 0
  // and gives the default, itself cut to three characters and a terminator.
  EXPECT_EQ(0, KesloRegQueryString(kProtocols, "Name", "a-long-default", small, sizeof small));
  EXPECT_STREQ("a-l", small);
  EXPECT_EQ(0, KesloRegQueryString(kProtocols, "Missing", nullptr, small, sizeof small));
  EXPECT_STREQ("", small);
  EXPECT_EQ(0, KesloRegQueryString(kProtocols, "Name", "d", nullptr, 4));
}

TEST_F(Settings, WritesStoreTypedValues) {
  // A registry write returns 0 for success, while a query returns 1 when it found the value.
  EXPECT_EQ(0, KesloRegWriteDword(kProtocols, "Tries", 3));
  uint32_t v = 0;
  EXPECT_EQ(1, KesloRegQueryDword(kProtocols, "Tries", 0, &v));
  EXPECT_EQ(3u, v);
  // The count never reads past the text.
  EXPECT_EQ(0, KesloRegWriteString(kProtocols, "Name", "FS1", 100));
  reg::HKEY key;
  // Reads the stored value directly, since a string query would hide a wrong type or length. A
  // count of 100 must still store four bytes.
  ASSERT_EQ(0, reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, kProtocols, &key));
  reg::Value val;
  ASSERT_EQ(0, reg::query_value(key, "Name", &val));
  reg::RegCloseKey(key);
  EXPECT_EQ(reg::REG_SZ, val.type);
  EXPECT_EQ((std::vector<uint8_t>{'F', 'S', '1', 0}), val.data);
  EXPECT_NE(0, KesloRegWriteString(kProtocols, "Name", nullptr, 4));
}

TEST_F(Settings, Win32sKeepsMappedKeysInTheIniFile) {
  as_win32s();
  // Returns 1 for success here, unlike a registry write. The number is stored as signed text, so
  // 0xFFFFFFFB becomes -5, and the lower-case key finds the same section.
  EXPECT_EQ(1, KesloRegWriteDword("software\\vextral\\brelloc manager\\keslo", "Level", static_cast<uint32_t>(-5)));
  std::ifstream in(platform::profile::resolve("DRAVIK32.INI"));
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(std::string::npos, ss.str().find("-5"));
  EXPECT_EQ("-5", platform::profile::get_string("DRAVIK32.INI", "KESLO", "Level"));
  uint32_t v = 0;
  EXPECT_EQ(1, KesloRegQueryDword("SOFTWARE\\Vextral\\Brelloc Manager\\KESLO", "Level", 0, &v));
  EXPECT_EQ(static_cast<uint32_t>(-5), v);
  // In a mapped key an absent value still returns 1, with the default filled in; the registry path
  // returns 0.
  EXPECT_EQ(1, KesloRegQueryDword(kProtocols, "Absent", 4, &v));
  EXPECT_EQ(4u, v);
  // A key without a section takes its default and writes nothing.
  EXPECT_EQ(0, KesloRegQueryDword("SOFTWARE\\Vextral\\Brelloc Manager\\KESTRAD", "Level", 8, &v));
  EXPECT_EQ(8u, v);
  EXPECT_EQ(0, KesloRegWriteDword("SOFTWARE\\Vextral\\Brelloc Manager\\KESTRAD", "Level", 1));
  EXPECT_EQ(1, KesloRegWriteString("SOFTWARE\\Vextral\\Brelloc Manager", "Name", "MGR", 4));
  // Room for two characters and the terminator. The INI path cuts MGR to MG and returns 1, where
  // the registry path would fall back to the default.
  char buf[3];
  EXPECT_EQ(1, KesloRegQueryString("SOFTWARE\\Vextral\\Brelloc Manager", "Name", "", buf, sizeof buf));
  EXPECT_STREQ("MG", buf);
}

}  // namespace
