// The common contract of the exports: the fixed order of checks, clearing,
// lookup results, discovery and the device list.
#include <array>
#include <functional>
#include <vector>

#include "../src/device.h"
#include "sim_fixture.h"

namespace kestrad_test {
namespace {

// A record buffer large enough for any record, with its size field set.
struct Record {
  // Raw bytes, so that one type can stand for the record of any export.
  std::vector<uint8_t> bytes;
  // At least 8 bytes are allocated, because some cases have size 0 and the four-byte size field
  // still has to fit. The 0xAA fill gives the other bytes a definite, non-zero content.
  explicit Record(uint32_t size, uint32_t claimed) : bytes(std::max<uint32_t>(size, 8), 0xAA) {
    // The claimed size is independent of the allocated one, so a test can be off by one in the
    // claim while the buffer keeps its full length.
    std::memcpy(bytes.data(), &claimed, 4);
  }
  template <class T>
  T* as() { return reinterpret_cast<T*>(bytes.data()); }
};

// One row of the check table: an export wrapped to a common signature, with what the order test
// must know about it. Every call made through the table is expected to fail, at the latest in the
// lookup.
struct CheckCase {
  const char* what;
  // Calls the export with: name, whether the record is null, reserved value,
  // size claimed by the record.
  std::function<int(const char*, bool, int, uint32_t)> call;
  uint32_t size;          // the record size the export checks (0: none)
  // When false, the wrapper ignores the third argument of call, and the order test leaves out the
  // reserved check.
  bool has_reserved;      // a reserved argument that must be 0
  // Stored per row because it differs between exports: some answer 2 for an unknown name, others
  // 4.
  int unknown;            // the lookup result for an unknown name
};


// Builds the table through two helpers, one for exports without a checked reserved argument and
// one for those with it. A further export is covered by adding a row here; the order test needs no
// change.
std::vector<CheckCase> cases() {
  std::vector<CheckCase> v;
  // Wraps an export that takes a name and a record. The wrapper captures f and size by value,
  // because it lives on in the returned vector after the locals of this function are gone.
  auto sized = [&](const char* what, uint32_t size, int unknown,
                   std::function<int(const char*, void*)> f) {
    v.push_back({what,
                 [f, size](const char* n, bool null_record, int, uint32_t claimed) {
                   // A new record for each call, so nothing an export wrote can leak into the next
                   // check. The pointer is valid only until the wrapper returns.
                   Record r(size, claimed);
                   return f(n, null_record ? nullptr : r.bytes.data());
                 },
                 size, false, unknown});
  };
  // Passes the reserved value through to the export. There is no parameter for the unknown result,
  // because these rows all expect DM_ERR_UNKNOWN_BRELLOC.
  auto reserved = [&](const char* what, uint32_t size,
                      std::function<int(const char*, int, void*)> f) {
    v.push_back({what,
                 [f, size](const char* n, bool null_record, int res, uint32_t claimed) {
                   Record r(size, claimed);
                   return f(n, res, null_record ? nullptr : r.bytes.data());
                 },
                 size, true, DM_ERR_UNKNOWN_BRELLOC});
  };
  // The literal sizes pin the record layouts: if the size an export expects changes, its row
  // fails.
  sized("DMGetBrellocStatus", 150, 4,
        [](const char* n, void* r) { return DMGetBrellocStatus(n, (DMBrellocStatus*)r); });
  sized("DMGetConfiguredPrintServers", 8, 2, [](const char* n, void* r) {
    return DMGetConfiguredPrintServers(n, (DMPrintServices*)r);
  });
  sized("DMGetPorts", 20, 4, [](const char* n, void* r) { return DMGetPorts(n, (DMPortList*)r); });
  sized("DMGetPortConfig", 144, 4,
        [](const char* n, void* r) { return DMGetPortConfig(n, (DMPortConfig*)r); });
  sized("DMSetPortConfig", 144, 4,
        [](const char* n, void* r) { return DMSetPortConfig(n, (DMPortConfig*)r); });
  sized("DMGetRMACounter", 6, 4,
        [](const char* n, void* r) { return DMGetRMACounter(n, (DMRmaCounter*)r); });
  sized("DMSetRMACounter", 6, 4,
        [](const char* n, void* r) { return DMSetRMACounter(n, (DMRmaCounter*)r); });
  sized("DMGet1284DeviceIds", 6176, 4,
        [](const char* n, void* r) { return DMGet1284DeviceIds(n, (DMDeviceIds*)r); });
  sized("DMGetInstalledDeviceIds", 6176, 4,
        [](const char* n, void* r) { return DMGetInstalledDeviceIds(n, (DMDeviceIds*)r); });
  sized("DMSetLastKnownDeviceIds", 6176, 4,
        [](const char* n, void* r) { return DMSetLastKnownDeviceIds(n, (DMDeviceIds*)r); });
  sized("DMGetConfigurationInfo", 312, 4, [](const char* n, void* r) {
    return DMGetConfigurationInfo(n, (DMConfigurationInfo*)r);
  });
  sized("DMConfigBRP", 13228, 4, [](const char* n, void* r) { return DMConfigBRP(n, (DMBrpConfig*)r); });
  sized("DMGetNDSPSConfig", 37618, 4,
        [](const char* n, void* r) { return DMGetNDSPSConfig(n, (DMNdsPsConfig*)r); });
  sized("DMConfigNDSRP", 37578, 4,
        [](const char* n, void* r) { return DMConfigNDSRP(n, (DMNdsRpConfig*)r); });
  sized("DMGetIPXProtocolConfig", 36, 4, [](const char* n, void* r) {
    return DMGetIPXProtocolConfig(n, 7, (DMIpxProtocolConfig*)r);  // reserved ignored
  });
  // From here to DMGetNWPSOperatingMode the size is 0: no size field is checked, so the order test
  // skips those steps. The buffer is just 8 bytes, which is enough only while these calls stop at
  // the lookup without writing more than that.
  sized("DMGetPrintServers", 0, 2,
        [](const char* n, void* r) { return DMGetPrintServers(n, (DMPrintServices*)r); });
  sized("DMGetAutoRecovery", 0, 4,
        [](const char* n, void* r) { return DMGetAutoRecovery(n, (uint32_t*)r); });
  sized("DMGetMACAddress", 0, 2, [](const char* n, void* r) { return DMGetMACAddress(n, (char*)r); });
  sized("DMGetTcpipStatus", 0, 4, [](const char* n, void* r) { return DMGetTcpipStatus(n, 0, r); });
  sized("DMGetApplePSConfig", 0, 4, [](const char* n, void* r) {
    return DMGetApplePSConfig(n, 9, (DMApplePsConfig*)r);  // reserved ignored
  });
  // The other pointers are valid locals, so a bad-argument answer can come only from the null name
  // or the null buffer under test.
  sized("DMReadFlashRawEx", 0, 4, [](const char* n, void* r) {
    uint32_t type = 0, handle = 0, length = 0;
    return DMReadFlashRawEx(n, &type, 0, &handle, r, &length);
  });
  sized("DMGetNWPSOperatingMode", 0, 2,
        [](const char* n, void* r) { return DMGetNWPSOperatingMode(n, (uint32_t*)r); });
  // These exports must refuse a reserved value of 1, unlike DMGetIPXProtocolConfig and
  // DMGetApplePSConfig above, which are given 7 and 9 and still reach the lookup.
  reserved("DMConfigTcpip", 24,
           [](const char* n, int res, void* r) { return DMConfigTcpip(n, res, (DMTcpipConfig*)r); });
  reserved("DMGetTcpipConfig", 24, [](const char* n, int res, void* r) {
    return DMGetTcpipConfig(n, res, (DMTcpipConfig*)r);
  });
  reserved("DMConfigSnmpTraps", 170, [](const char* n, int res, void* r) {
    return DMConfigSnmpTraps(n, res, (DMSnmpTrapsConfig*)r);
  });
  reserved("DMGetSnmpCommunityConfig", 144, [](const char* n, int res, void* r) {
    return DMGetSnmpCommunityConfig(n, res, (DMSnmpCommunityConfig*)r);
  });
  reserved("DMConfigSMBPS", 590, [](const char* n, int res, void* r) {
    return DMConfigSMBPS(n, res, (DMSmbPsConfig*)r);
  });
  reserved("DMGetSMBPSConfig", 590, [](const char* n, int res, void* r) {
    return DMGetSMBPSConfig(n, res, (DMSmbPsConfig*)r);
  });
  return v;
}

// Gives each export several wrong things at once and expects the answer for the one checked first.
// The order is null name, null record, reserved argument, size, lookup. Callers see these codes,
// so moving a check inside an export changes the contract.
TEST(Frame, ChecksRunInTheirFixedOrder) {
  // An empty registry makes PR000001 unknown, which turns the lookup into the last possible
  // failure.
  kestrad::manager().registry().clear();
  for (const CheckCase& c : cases()) {
    SCOPED_TRACE(c.what);
    // For rows without a size check the 8 is only filler for the first four bytes of the buffer.
    uint32_t good = c.size ? c.size : 8;
    // A null name beats everything else.
    EXPECT_EQ(c.call(nullptr, true, 1, 1), DM_ERR_BAD_ARG);
    // A null record beats a wrong size and an unknown name.
    EXPECT_EQ(c.call("PR000001", true, 0, good), DM_ERR_BAD_ARG);
    if (c.has_reserved) {
      // A reserved argument beats a wrong size.
      EXPECT_EQ(c.call("PR000001", false, 1, good + 1), DM_ERR_BAD_ARG);
    }
    if (c.size) {
      // A wrong size beats the lookup.
      EXPECT_EQ(c.call("PR000001", false, 0, good + 1), DM_ERR_STRUCT_SIZE);
      // Tried on both sides because the size must match exactly: for a record of 150, both 151 and
      // 149 are refused.
      EXPECT_EQ(c.call("PR000001", false, 0, good - 1), DM_ERR_STRUCT_SIZE);
    }
    // All arguments are right here, so the lookup alone decides.
    EXPECT_EQ(c.call("PR000001", false, 0, good), c.unknown);
  }
}

// Covers exports that do not fit the table. The device is unknown throughout, so DM_ERR_BAD_ARG
// shows a check made before the lookup, and DM_ERR_UNKNOWN_BRELLOC shows that the arguments were
// accepted.
TEST(Frame, TextSizeArgumentsAndNullTexts) {
  kestrad::manager().registry().clear();
  char buffer[8];
  // The buffer is valid, which leaves the length of 0 as the reason for the refusal.
  EXPECT_EQ(DMGetBrellocAlias("PR000001", buffer, 0), DM_ERR_BAD_ARG);
  EXPECT_EQ(DMGetBrellocLocation("PR000001", buffer, 0), DM_ERR_BAD_ARG);
  EXPECT_EQ(DMGetBrellocContact("PR000001", buffer, 0), DM_ERR_BAD_ARG);
  EXPECT_EQ(DMSetBrellocContact("PR000001", nullptr), DM_ERR_BAD_ARG);
  // A null alias or location is the request to delete: it reaches the lookup.
  EXPECT_EQ(DMSetBrellocAlias("PR000001", nullptr), DM_ERR_UNKNOWN_BRELLOC);
  EXPECT_EQ(DMSetBrellocLocation("PR000001", nullptr), DM_ERR_UNKNOWN_BRELLOC);
  // The last argument must be 0: a 1 is refused before the lookup, a 0 passes on to it.
  EXPECT_EQ(DMRemoveSMBPSConfig("PR000001", 1), DM_ERR_BAD_ARG);
  EXPECT_EQ(DMRemoveSMBPSConfig("PR000001", 0), DM_ERR_UNKNOWN_BRELLOC);
  // The manufacturing records answer a null structure after the lookup.
  EXPECT_EQ(DMGetManufacturingInfo("PR000001", nullptr), DM_ERR_GENERAL);
  EXPECT_EQ(DMSetMACAddress(nullptr, "008092123456", 0), DM_ERR_BAD_ARG);
}

// A caller that ignores the return code must not find stale data: even for an unknown name the
// record comes back zeroed, apart from its size field.
TEST(Frame, RecordsAreClearedBeforeTheLookup) {
  kestrad::manager().registry().clear();
  struct Cleared {
    uint32_t size;
    std::function<int(void*)> call;
  };
  const Cleared cleared[] = {
      {6, [](void* r) { return DMGetRMACounter("PR000001", (DMRmaCounter*)r); }},
      {6176, [](void* r) { return DMGetLastKnownDeviceIds("PR000001", (DMDeviceIds*)r); }},
      {6176, [](void* r) { return DMGetInstalledDeviceIds("PR000001", (DMDeviceIds*)r); }},
      {6176, [](void* r) { return DMGet1284DeviceIds("PR000001", (DMDeviceIds*)r); }},
      {312, [](void* r) { return DMGetConfigurationInfo("PR000001", (DMConfigurationInfo*)r); }},
  };
  for (const Cleared& c : cleared) {
    // Four spare bytes of 0xAA behind the record catch a clear that runs too far. For the 6-byte
    // counter, bytes 4 and 5 must turn to zero while byte 6 stays 0xAA.
    std::vector<uint8_t> record(c.size + 4, 0xAA);
    std::memcpy(record.data(), &c.size, 4);
    EXPECT_EQ(c.call(record.data()), DM_ERR_UNKNOWN_BRELLOC);
    uint32_t size;
    std::memcpy(&size, record.data(), 4);
    // The size field survives the clearing, so the caller can pass the same record again.
    EXPECT_EQ(size, c.size);
    EXPECT_TRUE(std::all_of(record.begin() + 4, record.begin() + c.size,
                            [](uint8_t b) { return b == 0; }));
    // Not a byte past the record.
    EXPECT_EQ(record[c.size], 0xAA);
  }
  // A wrong size leaves the record as it was.
  uint8_t rma[6] = {5, 0, 0, 0, 0x11, 0x22};
  EXPECT_EQ(DMGetRMACounter("PR000001", (DMRmaCounter*)rma), DM_ERR_STRUCT_SIZE);
  EXPECT_EQ(rma[4], 0x11);
}

// --- discovery and the device list ------------------------------------------------

TEST_F(KestradTest, DiscoveryRegistersEachDiscoveredType) {
  add(device("QB000001", "colvy"));
  add(device("PR000002", "miravo"));
  add(device("PR000003", "dunmar", 6));
  add(device("PR000004", "dunmar", 8));
  add(device("PR000005", "ostrana"));
  add(device("PR000006", "peskel", 16));
  add(device("PR000007", "peskel", 17));
  add(device("XY000009", "ostrana"), true);  // undetermined: the status decides
  discover();
  EXPECT_EQ(DMGetNumBrellocs(), 8);
  // Type 4 is never produced and registers nothing.
  EXPECT_EQ(kestrad::create_for_discovered_type(4, "PR000008", ""), nullptr);
  EXPECT_EQ(kestrad::create_for_discovered_type(9, "PR000008", ""), nullptr);

  std::array<DMBrellocListEntry, 10> list{};
  ASSERT_EQ(DMGetBrellocList(list.data(), 10), 0);
  // Keyed by name, so the test does not depend on the order of the list.
  std::map<std::string, uint32_t> families;
  for (int i = 0; i < 8; ++i) families[list[i].szName] = list[i].familyMask;
  EXPECT_EQ(families["QB000001"], 2u);
  EXPECT_EQ(families["PR000002"], 4u);
  EXPECT_EQ(families["PR000003"], 8u);
  EXPECT_EQ(families["PR000004"], 8u);
  EXPECT_EQ(families["PR000005"], 16u);
  EXPECT_EQ(families["PR000006"], 32u);
  EXPECT_EQ(families["PR000007"], 32u);
  // Already counted and listed, but with mask 0 until its status has been read.
  EXPECT_EQ(families["XY000009"], 0u);
  // Identified on first use: the base object becomes a Pellant Ostrana.
  EXPECT_EQ(DMIsBrellocAlive("XY000009"), 0);
  // Two by now: PR000005 from discovery and XY000009, which the call above identified.
  EXPECT_EQ(DMGetNumBrellocsEx(DM_FAMILY_OSTRANA, 0, 0), 2);

  // A second run registers nothing twice.
  discover();
  EXPECT_EQ(DMGetNumBrellocs(), 8);
  // A null list is answered with the general error here, while DMGetBrellocListEx answers
  // DM_ERR_BAD_ARG.
  EXPECT_EQ(DMGetBrellocList(nullptr, 1), DM_ERR_GENERAL);
}

// Two of the five devices are Dunmar, so mask 8 has to count 2; adding the Peskel's 32 makes 3,
// and 0x3F, with all accepted bits set, gives 5.
TEST_F(KestradTest, FamilyFiltersCountAndListOnlyMatchingDevices) {
  add(device("QB000001", "colvy"));
  add(device("PR000002", "miravo"));
  add(device("PR000003", "dunmar"));
  add(device("PR000004", "peskel"));
  add(device("PR000005", "dunmar", 8));
  discover();

  EXPECT_EQ(DMGetNumBrellocsEx(1, 0, 0), 0);  // no family uses bit 0
  // 0x40 lies outside 0x3F and is refused, whereas the unused bit 0 above is accepted and simply
  // matches nothing.
  EXPECT_EQ(DMGetNumBrellocsEx(0x40, 0, 0), DM_ERR_BAD_ARG);
  EXPECT_EQ(DMGetNumBrellocsEx(8, 1, 0), DM_ERR_BAD_ARG);
  EXPECT_EQ(DMGetNumBrellocsEx(8, 0, 0), 2);
  EXPECT_EQ(DMGetNumBrellocsEx(8 | 32, 0, 0), 3);
  EXPECT_EQ(DMGetNumBrellocsEx(0x3F, 0, 0), 5);

  std::array<DMBrellocListEntry, 6> list;
  // Refills the list with 0xEE before each call, so that an entry the export did not write can be
  // recognised, and returns the export's count of entries.
  auto fill = [&](uint32_t mask, uint32_t bytes) {
    std::memset(list.data(), 0xEE, sizeof list);
    return DMGetBrellocListEx(mask, 0, 0, 0, list.data(), bytes);
  };
  // An entry takes 136 bytes: 135 hold none and give 0 without an error, 136 hold exactly one
  // although two devices match.
  EXPECT_EQ(fill(8, 135), 0);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(list.data())[0], 0xEE);  // nothing written
  EXPECT_EQ(fill(8, 136), 1);
  EXPECT_EQ(list[0].familyMask, 8u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&list[1])[0], 0xEE);  // never past the buffer
  EXPECT_EQ(fill(8, sizeof list), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(list[i].familyMask, 8u);
  // The slot after the last kept entry holds no other device.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&list[2])[0], 0xEE);
  // Bits combine as alternatives: this mask selects QB000001 and PR000002.
  EXPECT_EQ(fill(2 | 4, sizeof list), 2);
  EXPECT_EQ(DMGetBrellocListEx(8, 0, 0, 1, list.data(), sizeof list), DM_ERR_BAD_ARG);
  // A buffer of 0 bytes is a bad argument, unlike the 135 above, which are merely too few.
  EXPECT_EQ(DMGetBrellocListEx(8, 0, 0, 0, list.data(), 0), DM_ERR_BAD_ARG);
  EXPECT_EQ(DMGetBrellocListEx(0x40, 0, 0, 0, list.data(), sizeof list), DM_ERR_BAD_ARG);
  EXPECT_EQ(DMGetBrellocListEx(8, 0, 0, 0, nullptr, sizeof list), DM_ERR_BAD_ARG);
}

// The lookup folds no case, so a name must be passed exactly as it was discovered.
TEST_F(KestradTest, NamesAreCaseSensitive) {
  add(device("PR000003", "dunmar"));
  discover();
  EXPECT_EQ(DMIsBrellocAlive("PR000003"), 0);
  EXPECT_EQ(DMIsBrellocAlive("pr000003"), DM_ERR_UNKNOWN_BRELLOC);
}

// Unknown and null names give 0 in place of an error code, so a caller cannot tell them from a
// capability whose value is 0.
TEST_F(KestradTest, CapsOfAnUnknownNameAreZero) {
  add(device("PR000003", "dunmar"));
  discover();
  EXPECT_EQ(DMGetBrellocCaps("PR000003", DMCAP_NETWORK_TYPE), 4);
  EXPECT_EQ(DMGetBrellocCaps("NOSUCH", DMCAP_NETWORK_TYPE), 0);
  EXPECT_EQ(DMGetBrellocCaps(nullptr, DMCAP_PORT_COUNT), 0);
}

// Which of the two refusal codes comes back depends on the service, not on the device: one and the
// same Colvy answers both 1 and -1. Callers may rely on either, so they must not be unified.
TEST_F(KestradTest, LaterServicesAnswerAsAFamilyLackingThem) {
  add(device("QB000001", "colvy"));
  add(device("PR000003", "dunmar"));
  discover();
  uint32_t value = 0;
  // Older operations -1, newer ones 1, on a family that lacks them.
  EXPECT_EQ(DMGetDiagPageConfig("QB000001", &value, &value), 1);
  EXPECT_EQ(DMGetLIPConfig("QB000001", &value, &value), -1);
  EXPECT_EQ(DMRemoveNCPBurstConfig("QB000001"), -1);
  // Taken just before the two calls that would make a device act, so the comparison after them
  // shows that neither reached it.
  size_t before = net.device("QB000001").log().size();
  EXPECT_EQ(DMPrintDiagPage("QB000001", 2), 1);
  EXPECT_EQ(DMEnableAllTasks("QB000001"), 1);
  EXPECT_EQ(net.device("QB000001").log().size(), before);  // nothing sent
}

}  // namespace
}  // namespace kestrad_test
