// Identification of the exact model and the capabilities of each family.
#include "../src/device.h"
#include "sim_fixture.h"

namespace kestrad_test {
namespace {

// A simulated device and what identification should make of it. With model_bit 0 the status call
// must fail, and family_mask is then not compared.
struct IdentCase {
  const char* family;
  bool undetermined;  // found under a name that tells no family
  uint8_t model_code;
  uint16_t interface_code;
  uint32_t model_bit;  // 0: stays unidentified
  uint32_t family_mask;
};

TEST_F(KestradTest, TheExactModelComesFromModelAndInterfaceCodes) {
  // A model code has meaning only within its family: 3 is unknown for colvy but gives 32 for
  // miravo. The interface can decide too: miravo code 4 gives 64 with interface 16 and 16 with
  // interface 2.
  const IdentCase cases[] = {
      {"sendra", false, 1, 2, 8, 2},       {"colvy", false, 2, 2, 4, 2},
      {"colvy", false, 3, 2, 0, 2},        {"miravo", false, 3, 2, 32, 4},
      {"miravo", false, 4, 16, 64, 4},     {"miravo", false, 4, 2, 16, 4},
      {"miravo", false, 5, 2, 256, 4},     {"miravo", false, 6, 2, 0, 4},
      {"ostrana", true, 9, 2, 2048, 16},   {"dunmar", true, 6, 2, 0, 0},
  };
  // The name is computed again in the second loop, so both loops must count n in the same order.
  // The XY names start at 100000 and stay distinct through n.
  auto name_of = [](const IdentCase& c, int n) {
    return c.undetermined ? "XY" + std::to_string(100000 + n) : name_for(c.family, n);
  };
  int n = 0;
  for (const IdentCase& c : cases)
    add(device(name_of(c, n++), c.family, c.model_code, c.interface_code), c.undetermined);
  discover();
  n = 0;
  for (const IdentCase& c : cases) {
    std::string name = name_of(c, n++);
    SCOPED_TRACE(name + " " + c.family + " model " + std::to_string(c.model_code));
    DMBrellocStatus st{};
    st.size = sizeof st;
    // The status call is what triggers identification, so it has to come before the checks on the
    // registry object.
    int result = DMGetBrellocStatus(name.c_str(), &st);
    if (c.model_bit == 0) {
      EXPECT_EQ(result, DM_ERR_UNKNOWN_BRELLOC);
      continue;
    }
    ASSERT_EQ(result, 0);
    EXPECT_EQ(by_value(st.modelType), c.model_bit);
    // Looked up only now because identification puts an exact object in place of the provisional
    // one; a pointer taken earlier could refer to the replaced object.
    auto* obj = kestrad::manager().registry().find(name.c_str(), false);
    EXPECT_EQ(obj->model_bit(), c.model_bit);
    EXPECT_EQ(obj->family_mask(), c.family_mask);
  }
  // All ten rows are counted, including the three that stayed unidentified.
  EXPECT_EQ(DMGetNumBrellocs(), 10);
}

TEST_F(KestradTest, AnUnansweringDeviceLooksUnknownUntilItAnswers) {
  add(device("PR000002", "miravo", 4));
  discover();
  // Taken down after discovery, so the device is listed but its model has not been determined yet.
  net.set_down("PR000002", true);
  EXPECT_EQ(DMIsBrellocAlive("PR000002"), DM_ERR_UNKNOWN_BRELLOC);
  char out[13];
  EXPECT_EQ(DMGetMACAddress("PR000002", out), DM_ERR_GENERAL);
  // Failing to answer does not remove the device from the list.
  EXPECT_EQ(DMGetNumBrellocs(), 1);
  net.set_down("PR000002", false);
  // The next call after the device returns repeats the identification by itself; no new discovery
  // is needed.
  EXPECT_EQ(DMIsBrellocAlive("PR000002"), 0);
  DMBrellocListEntry entry{};
  DMGetBrellocList(&entry, 1);
  EXPECT_STREQ(entry.szName, "PR000002");
  EXPECT_EQ(by_value(entry.familyMask), 4u);
  // The cached status moved into the exact object: no second status read.
  EXPECT_EQ(net.device("PR000002").count(56, 25), 2u);  // identification + reachability
  DMBrellocStatus st{};
  st.size = sizeof st;
  ASSERT_EQ(DMGetBrellocStatus("PR000002", &st), 0);
  // Still two reads: the status gathered during identification serves this call.
  EXPECT_EQ(net.device("PR000002").count(56, 25), 2u);
}

// One device setup, one capability id and the value expected for it. The firmware text matters
// because some capabilities depend on the version.
struct CapCase {
  const char* family;
  int model;
  uint16_t interface_code;
  const char* firmware;
  uint32_t id;
  int value;
};

TEST_F(KestradTest, CapabilitiesOfEachFamilyAndFirmware) {
  // Neighbouring versions pin the limits. For miravo the extended TCP/IP status is 0 at V04.40 and
  // 1 at V04.41, and V05.00 also gives 1, so the major number is compared before the minor.
  // Likewise colvy's boot modes go from 1 at V02.69 to 3 at V02.70, while V01.99 stays at 1. Other
  // rows have no such limit: dunmar has WINS even at V01.00, and colvy lacks it even at V09.99.
  const CapCase cases[] = {
      {"colvy", 2, 2, "V03.10a", DMCAP_ACCESS_KEY_MAXLEN, 0},
      {"miravo", 4, 2, "V04.40a", DMCAP_ACCESS_KEY_MAXLEN, 4},
      {"dunmar", 6, 2, "V05.30a", DMCAP_ACCESS_KEY_MAXLEN, 11},
      {"colvy", 2, 2, "V03.10a", DMCAP_PASSWORD_MAXLEN, 21},
      {"colvy", 2, 2, "V03.10a", DMCAP_NCPBURST_GAP_MAX, 0},
      {"peskel", 16, 2, "V05.30a", DMCAP_NCPBURST_GAP_MAX, 3000},
      {"miravo", 4, 2, "V04.40a", DMCAP_LIP_SIZE_MIN, 512},
      {"miravo", 4, 2, "V04.40a", 1043, 1},
      {"miravo", 4, 2, "V04.40a", DMCAP_DHCP, 1},
      {"miravo", 4, 2, "V04.40a", DMCAP_TCPIP_STATUS_EXT, 0},
      {"miravo", 4, 2, "V04.41a", DMCAP_TCPIP_STATUS_EXT, 1},
      {"miravo", 4, 2, "V05.00a", DMCAP_DHCP, 1},
      {"miravo", 4, 2, "V05.00a", DMCAP_TCPIP_STATUS_EXT, 1},
      {"miravo", 4, 2, "V03.99a", DMCAP_DHCP, 0},
      {"miravo", 4, 2, "V03.99a", DMCAP_TCPIP_STATUS_EXT, 0},
      {"miravo", 4, 2, "V01.00a", DMCAP_ATALK_PORT_STATUS, 1},
      {"miravo", 4, 2, "V04.40a", DMCAP_WINS, 0},
      {"dunmar", 6, 2, "V05.29a", DMCAP_PORT_SECURITY_FW, 0},
      {"dunmar", 6, 2, "V05.30a", DMCAP_AUTO_RECOVERY, 1},
      {"dunmar", 6, 2, "V01.00a", DMCAP_WINS, 1},
      {"dunmar", 6, 2, "V01.00a", 25019, 0},
      {"colvy", 2, 2, "V09.99a", DMCAP_WINS, 0},
      {"sendra", 1, 2, "V03.10a", DMCAP_RBL_MODES, 7},
      {"colvy", 2, 2, "V03.10a", DMCAP_RBL_MODES, 3},
      {"colvy", 2, 2, "V02.69a", DMCAP_RBL_MODES, 1},
      {"colvy", 2, 2, "V02.70a", DMCAP_RBL_MODES, 3},
      {"colvy", 2, 2, "V01.99a", DMCAP_RBL_MODES, 1},
      {"colvy", 2, 2, "V03.10a", DMCAP_SENDRA_LPD, 1},
      {"miravo", 4, 2, "V04.40a", DMCAP_SENDRA_LPD, 0},
      {"colvy", 2, 2, "V03.10a", DMCAP_PORT_COUNT, 2},
      {"sendra", 1, 2, "V03.10a", DMCAP_PORT_COUNT, 3},
      {"miravo", 3, 2, "V04.40a", DMCAP_PORT_COUNT, 1},
      {"ostrana", 9, 2, "V05.30a", DMCAP_PORT_COUNT, 2},
      {"peskel", 17, 2, "V05.30a", DMCAP_PORT_COUNT, 3},
      {"colvy", 2, 4, "V03.10a", DMCAP_NETWORK_TYPE, 1},
      {"miravo", 4, 16, "V04.40a", DMCAP_NETWORK_TYPE, 4},
      {"miravo", 4, 2, "V04.40a", DMCAP_NETWORK_TYPE, 2},
      {"miravo", 4, 7, "V04.40a", DMCAP_NETWORK_TYPE, 0},
      {"dunmar", 6, 2, "V05.30a", DMCAP_NETWORK_TYPE, 4},
      {"colvy", 2, 2, "V03.10a", DMCAP_DIAG_PAGE, 0},
      {"miravo", 4, 2, "V04.40a", DMCAP_DIAG_PAGE, 1},
      {"colvy", 2, 2, "V03.10a", DMCAP_NO_ECP, 1},
      {"miravo", 4, 2, "V04.40a", DMCAP_NO_ECP, 1},
      {"dunmar", 6, 2, "V05.30a", DMCAP_NO_ECP, 0},
      {"dunmar", 6, 2, "V05.30a", 7, 0},
  };
  int n = 0;
  for (const CapCase& c : cases)
    add(device(name_for(c.family, n++), c.family, c.model, c.interface_code, c.firmware));
  discover();
  // Restarted so that name_for builds the same names as in the loop that added the devices.
  n = 0;
  for (const CapCase& c : cases) {
    std::string name = name_for(c.family, n++);
    SCOPED_TRACE(std::string(c.family) + " " + c.firmware + " id " + std::to_string(c.id));
    // The firmware gate needs a status read once (a Dunmar starts at 0.0).
    DMBrellocStatus st{};
    st.size = sizeof st;
    ASSERT_EQ(DMGetBrellocStatus(name.c_str(), &st), 0);
    // The capability is the return value itself, so there is no separate result code to check
    // first.
    EXPECT_EQ(DMGetBrellocCaps(name.c_str(), c.id), c.value);
  }
}

TEST_F(KestradTest, ADunmarKnowsItsFirmwareOnlyAfterAStatusRead) {
  add(device("PR000003", "dunmar", 6, 2, "V05.30a"));
  discover();
  // Without a status read the version counts as 0.0, which is below the V05.30 this capability
  // needs.
  EXPECT_EQ(DMGetBrellocCaps("PR000003", DMCAP_PORT_SECURITY_FW), 0);
  DMBrellocStatus st{};
  st.size = sizeof st;
  ASSERT_EQ(DMGetBrellocStatus("PR000003", &st), 0);
  // The device did not change between the two calls; reading the status is what stored its version
  // and turned the answer from 0 to 1.
  EXPECT_EQ(DMGetBrellocCaps("PR000003", DMCAP_PORT_SECURITY_FW), 1);
}

TEST_F(KestradTest, RemoteBootLoadModesAnswerTheStatusErrorAsValue) {
  add(device("QB000001", "sendra", 1, 2, "V03.10a"));
  discover();
  ASSERT_EQ(DMGetBrellocCaps("QB000001", DMCAP_RBL_MODES), 7);
  // Device status 0x1502 maps to result 24, which the capability call then passes on where the
  // mode value 7 stood before.
  net.device("QB000001").set_device_status(0x1502);
  // Without this wait the cached good status would be used and the answer would still be 7.
  clock->advance(97'000);
  EXPECT_EQ(DMGetBrellocCaps("QB000001", DMCAP_RBL_MODES), 24);
}

TEST_F(KestradTest, DefaultUpdateFilesPerFamily) {
  struct Case {
    const char* family;
    const char* base;
    const char* ext;
  };
  // Dunmar and peskel share one file name; the other families each have their own base and
  // extension.
  const Case cases[] = {{"colvy", "BFLASH", ".BRL"},
                        {"miravo", "QBMRV", ".UPD"},
                        {"dunmar", "BRELLOC", ".FW"},
                        {"peskel", "BRELLOC", ".FW"},
                        {"ostrana", "UPDATE", ".ZUL"}};
  int n = 0;
  for (const Case& c : cases) add(device(name_for(c.family, n++), c.family));
  discover();
  n = 0;
  for (const Case& c : cases) {
    std::string name = name_for(c.family, n++);
    // The call is given no sizes, so the caller must provide enough room: "BRELLOC" needs 7
    // characters plus NUL, and an extension such as ".BRL" needs 4 plus NUL.
    char base[8], ext[5];
    ASSERT_EQ(DMGetDefaultUpdateFileAndExtension(name.c_str(), base, ext), 0) << c.family;
    EXPECT_STREQ(base, c.base);
    EXPECT_STREQ(ext, c.ext);
  }
}

TEST(Families, OperationsSomeFamiliesLack) {
  using kestrad::OpGroup;
  // One group of operations and the expected outcome per family. The nonzero value depends on the
  // group alone, so every family lacking a group gets the same one, -1 for AutoRecovery or 1 for
  // DiagPage.
  struct Case {
    OpGroup g;
    int fg, miravo, dunmar, ostrana, peskel;  // 0: has it
  };
  const Case cases[] = {
      {OpGroup::AutoRecovery, -1, -1, 0, 0, 0},   {OpGroup::IpxFamily, -1, 0, 0, 0, 0},
      {OpGroup::DiagPage, 1, 0, 0, 0, 0},         {OpGroup::RemoteBootLoad, 0, 1, 1, 1, 1},
      {OpGroup::DunmarOnly, 1, 1, 0, 0, 0},       {OpGroup::ConfigurationInfo, 1, 1, 1, 0, 1},
      {OpGroup::DeviceValue, -1, -1, 0, 0, 0},    {OpGroup::Common, 0, 0, 0, 0, 0},
  };
  // Must stay in the order of the columns in Case, since index i selects both the mask and the
  // expected value.
  const uint32_t masks[] = {2, 4, 8, 16, 32};
  for (const Case& c : cases) {
    const int expected[] = {c.fg, c.miravo, c.dunmar, c.ostrana, c.peskel};
    for (int i = 0; i < 5; ++i) {
      bool has = kestrad::family_has(c.g, masks[i]);
      // Folds two functions into one number: 0 if the family has the group, otherwise the result a
      // caller gets for the missing operation.
      EXPECT_EQ(has ? 0 : kestrad::lacking_result(c.g), expected[i]) << static_cast<int>(c.g) << " " << masks[i];
    }
  }
}

// The traits hold row numbers into separate tables, so inserting a row in a table without
// adjusting the traits would make them point at the wrong record. Checking the type, group and
// item found at each row catches such a shift.
TEST(Families, EachFamilysTraitsAgreeWithItsRecordAndStatusTables) {
  using kestrad::Layout;
  struct Case {
    uint32_t mask;
    Layout layout;
  };
  // Ostrana and peskel use the Dunmar layout, so a change to its tables affects three families.
  const Case cases[] = {
      {DM_FAMILY_FIRST_GEN, Layout::FirstGen}, {DM_FAMILY_MIRAVO, Layout::Miravo},
      {DM_FAMILY_DUNMAR, Layout::Dunmar},      {DM_FAMILY_OSTRANA, Layout::Dunmar},
      {DM_FAMILY_PESKEL, Layout::Dunmar},
  };
  // Every family keeps the alert server's name in record 0x50/0x1100, at
  // its own row.
  constexpr uint16_t kTrelsaNameType = 0x1100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    const kestrad::FamilyTraits& t = kestrad::family_traits(c.mask);
    EXPECT_EQ(t.mask, c.mask);
    EXPECT_EQ(t.layout, c.layout);
    auto records = kestrad::record_table(t.layout);
    // An ASSERT, because the row is used as an index below and a bad one would read past the
    // table.
    ASSERT_GT(records.size(), t.trelsa_name_row);
    // The port record is its count and three entries, and the table reads
    // no more of it than that.
    EXPECT_EQ(records[kestrad::kRecPortConfig].max_length, t.port_record);
    // Two bytes for the count plus three entries, even for families whose models have fewer ports.
    EXPECT_EQ(t.port_record, 2 + 3 * t.port_entry);
    EXPECT_EQ(records[t.trelsa_name_row].type, kTrelsaNameType);
    auto statuses = kestrad::status_table(t.layout);
    // The two status rows checked below have no meaning for this layout, so they must not be used
    // as indexes.
    if (t.layout == Layout::FirstGen) continue;  // no extended TCP/IP status
    // Comparing with the larger of the two rows covers both lookups that follow.
    ASSERT_GT(statuses.size(), std::max(t.tcpip_ext_status, t.lpd_ext_status));
    EXPECT_EQ(statuses[t.tcpip_ext_status].group, 39);
    EXPECT_EQ(statuses[t.tcpip_ext_status].item, 4096);
    EXPECT_EQ(statuses[t.lpd_ext_status].group, 40);
    EXPECT_EQ(statuses[t.lpd_ext_status].item, 2034);
  }
  // A mask of no family, or of several, is the generic object's.
  EXPECT_EQ(kestrad::family_traits(64).mask, 0u);
  // Combined masks are valid as list filters but do not describe a single device, so they get no
  // layout.
  EXPECT_EQ(kestrad::family_traits(DM_FAMILY_MIRAVO | DM_FAMILY_DUNMAR).layout, Layout::None);
  // With no rows at all, an object of undetermined family has no record index it could use.
  EXPECT_TRUE(kestrad::record_table(Layout::None).empty());
}

}  // namespace
}  // namespace kestrad_test

namespace kestrad_test {
namespace {

// Every DM operation of this library on a simulated print server of every
// family and model.
TEST_F(KestradTest, IdentityStatusAndResetOnEveryModel) {
  // One simulated model and the answers that depend on it; everything else in the test must come
  // out alike for all models.
  struct Model {
    const char* family;
    int code;
    uint16_t interface_code;
    uint32_t model_bit;
    uint32_t family_mask;
    int ports;
    int mac;  // DMGetMACAddress: 0, or -1 where the family has none
  };
  const Model models[] = {
      {"colvy", 2, 2, 4, 2, 2, -1},         {"sendra", 1, 2, 8, 2, 3, -1},
      {"miravo", 4, 2, 16, 4, 3, 0},        {"miravo", 3, 2, 32, 4, 1, 0},
      {"miravo", 4, 16, 64, 4, 3, 0},       {"miravo", 5, 16, 256, 4, 1, 0},
      {"dunmar", 6, 16, 512, 8, 1, 0},      {"dunmar", 8, 16, 1024, 8, 3, 0},
      {"ostrana", 9, 16, 2048, 16, 2, 0},   {"peskel", 16, 16, 4096, 32, 1, 0},
      {"peskel", 18, 16, 8192, 32, 3, 0},
  };
  int n = 0;
  for (const Model& m : models) {
    auto c = device(name_for(m.family, n++), m.family, m.code, m.interface_code);
    // The device will stay silent for this long after a reset, which the end of the test has to
    // wait out.
    c.reset_silence_ms = 1000;
    add(c);
  }
  discover();
  // An ASSERT, since a device missed by discovery would make the checks below fail for an
  // unrelated reason.
  ASSERT_EQ(DMGetNumBrellocs(), static_cast<int>(std::size(models)));
  n = 0;
  for (const Model& m : models) {
    std::string name = name_for(m.family, n++);
    const char* id = name.c_str();
    SCOPED_TRACE(name + " " + m.family + " " + std::to_string(m.code));
    DMBrellocStatus st{};
    st.size = sizeof st;
    ASSERT_EQ(DMGetBrellocStatus(id, &st), 0);
    EXPECT_EQ(by_value(st.modelType), m.model_bit);
    EXPECT_EQ(DMGetBrellocCaps(id, DMCAP_PORT_COUNT), m.ports);
    // Tests just for more than zero, because several rows belong to the same family and the exact
    // count would depend on the table.
    EXPECT_EQ(DMGetNumBrellocsEx(m.family_mask, 0, 0) > 0, true);

    char text[255];
    ASSERT_EQ(DMSetBrellocAlias(id, "Alias"), 0);
    ASSERT_EQ(DMGetBrellocAlias(id, text, sizeof text), 0);
    EXPECT_STREQ(text, "Alias");
    ASSERT_EQ(DMSetBrellocLocation(id, "Room"), 0);
    ASSERT_EQ(DMGetBrellocLocation(id, text, sizeof text), 0);
    EXPECT_STREQ(text, "Room");
    ASSERT_EQ(DMSetBrellocContact(id, "Ann"), 0);
    ASSERT_EQ(DMGetBrellocContact(id, text, sizeof text), 0);
    EXPECT_STREQ(text, "Ann");
    // A fresh device has no password, which is reported as the general error. This must run before
    // the password is set below.
    EXPECT_EQ(DMHasPassword(id), DM_ERR_GENERAL);
    ASSERT_EQ(DMSetPassword(id, "pw"), 0);
    EXPECT_EQ(DMHasPassword(id), 0);
    // Set as "pw" and validated as "PW": case is ignored on every model, not just on the dunmar of
    // the password test.
    EXPECT_EQ(DMValidatePassword(id, "PW"), 0);
    char mac[13];
    EXPECT_EQ(DMGetMACAddress(id, mac), m.mac);
    DMPrintServices ps{8, 0};
    EXPECT_EQ(DMGetPrintServers(id, &ps), 0);
    EXPECT_EQ(DMIsBrellocAlive(id), 0);

    ASSERT_EQ(DMRestoreFactoryDefaults(id), 0);
    // "Room" was written and read a moment ago, so this also shows that restoring the defaults
    // discards the cached records and not just those on the device.
    EXPECT_EQ(DMGetBrellocLocation(id, text, sizeof text), DM_ERR_NOT_CONFIGURED);
    EXPECT_EQ(DMHasPassword(id), DM_ERR_GENERAL);
    ASSERT_EQ(DMResetBrelloc(id), 0);
    // Exactly the silence configured above, so the device must answer again as soon as that time
    // has passed.
    clock->advance(1000);
    EXPECT_EQ(DMIsBrellocAlive(id), 0);
  }
}

}  // namespace
}  // namespace kestrad_test
