// The discovery settings in the registry: defaults, kept values, subnets.
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "settings.h"

namespace reg = platform::registry;
using namespace ormidel;

namespace {

// Each test starts without the settings key. The two helpers read the registry directly, not
// through DiscoverySettings, so a test can compare what the object returns with what is really
// stored.
class Settings : public testing::Test {
 protected:
  void SetUp() override {
    // This has to come before the delete, so that the delete works on the in-memory hives.
    reg::use_memory_hives(true);
    reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, kSettingsKey);
  }
  void TearDown() override { reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, kSettingsKey); }
  std::string stored(const char* name) {
    std::string v;
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void.
    // After a failed read the test goes on with an empty string.
    EXPECT_EQ(reg::read_string(reg::HKEY_LOCAL_MACHINE, kSettingsKey, name, &v), 0) << name;
    return v;
  }
  uint32_t stored_number(const char* name) {
    // Preset to a number that no test expects, so a read that leaves it untouched cannot pass for
    // a stored value.
    uint32_t v = 0xDEAD;
    EXPECT_EQ(reg::read_dword(reg::HKEY_LOCAL_MACHINE, kSettingsKey, name, &v), 0) << name;
    return v;
  }
};

}  // namespace

TEST_F(Settings, MissingKeyIsCreatedWithEveryDefault) {
  DiscoverySettings s;
  s.load();
  EXPECT_EQ(s.load_error(), 0);
  EXPECT_EQ(stored("SNMPCommunity1"), "mardok");
  EXPECT_EQ(stored("SNMPCommunity2"), "tesvina");
  EXPECT_EQ(stored_number("MaxHopCount"), 3u);
  EXPECT_EQ(stored_number("IPDiscoveryEnabled"), 1u);
  EXPECT_EQ(stored_number("IPXDiscoveryEnabled"), 1u);
  // The empty default must really be written: stored() also fails the test if the value cannot be
  // read.
  EXPECT_EQ(stored("SubnetInfo"), "");
  EXPECT_EQ(s.get_string(kReadCommunity), "mardok");
  EXPECT_EQ(s.get_string(kWriteCommunityCopy), "tesvina");
  EXPECT_EQ(s.get_number(kMaxHopCount), 3u);
}

TEST_F(Settings, KeptValueStaysAndTheOthersGainDefaults) {
  // Writing one value makes the key exist before load(), so defaults have to be filled in value by
  // value, not only when the key is missing.
  ASSERT_EQ(reg::write_dword(reg::HKEY_LOCAL_MACHINE, kSettingsKey, "MaxHopCount", 5), 0);
  DiscoverySettings s;
  s.load();
  EXPECT_EQ(s.get_number(kMaxHopCount), 5u);
  EXPECT_EQ(stored_number("MaxHopCount"), 5u);
  EXPECT_EQ(stored("SNMPCommunity1"), "mardok");
  EXPECT_EQ(stored_number("IPXDiscoveryEnabled"), 1u);
}

TEST_F(Settings, LongSubnetInfoIsReadWholeAndParsedAtLoad) {
  // 40 subnets: far beyond 255 characters.
  std::string info;
  // Entries take 21 characters for i below 10 and 22 from there on: 10 * 21 + 30 * 22 = 870 in
  // total.
  for (int i = 0; i < 40; ++i) info += "10." + std::to_string(i) + ".0.0,255.255.0.0;";
  ASSERT_GT(info.size(), 255u);
  ASSERT_EQ(reg::write_string(reg::HKEY_LOCAL_MACHINE, kSettingsKey, "SubnetInfo", info), 0);
  DiscoverySettings s;
  s.load();
  EXPECT_EQ(s.get_string(kSubnetInfo), info);
  auto subnets = s.configured_subnets();
  // ASSERT stops the test here on a wrong count, since index 39 is read next.
  ASSERT_EQ(subnets.size(), 40u);
  EXPECT_EQ(dotted_quad(subnets[39].network), "10.39.0.0");
  EXPECT_EQ(dotted_quad(subnets[39].mask), "255.255.0.0");
}

TEST_F(Settings, ReloadTakesTheCommunitiesAgain) {
  DiscoverySettings s;
  s.load();
  s.set_string(kReadCommunity, "lab-read");
  // Setting the community leaves the copy at the value taken by load(); only the reload below
  // refreshes it.
  EXPECT_EQ(s.get_string(kReadCommunityCopy), "mardok");
  s.reload();
  EXPECT_EQ(s.get_string(kReadCommunityCopy), "lab-read");
  EXPECT_EQ(stored("SNMPCommunity1"), "lab-read");
}

TEST(SubnetInfo, ParsesPairsAndRejectsMalformedOnes) {
  struct Case {
    const char* text;
    size_t pairs, rejected;
  } cases[] = {
      {"", 0, 0},
      {"192.168.5.0,255.255.255.0;10.1.0.0,255.255.0.0;", 2, 0},
      {"10.1.0.0,255.255.0.0", 1, 0},  // no closing semicolon
      {"10.1.0.0;", 0, 1},             // no mask
      {"10.1.0.300,255.0.0.0;1.2.3.4,255.0.0.0;", 1, 1},
      {"a.b.c.d,1.2.3.4;", 0, 1},
  };
  for (const auto& c : cases) {
    // Preset to a count no case expects, so the parser must write the result even when it is 0.
    size_t rejected = 99;
    auto v = parse_subnet_info(c.text, &rejected);
    EXPECT_EQ(v.size(), c.pairs) << c.text;
    EXPECT_EQ(rejected, c.rejected) << c.text;
  }
  auto v = parse_subnet_info("192.168.5.0,255.255.255.0;10.1.0.0,255.255.0.0;");
  // Formatting ends the last pair with a semicolon too, so this text survives the round trip
  // unchanged.
  EXPECT_EQ(format_subnet_info(v), "192.168.5.0,255.255.255.0;10.1.0.0,255.255.0.0;");
}
