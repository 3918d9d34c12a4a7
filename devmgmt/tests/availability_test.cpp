// Per family: what each service read answers on a print server that holds
// none of its records, and what each remove answers; a family that lacks an
// operation answers without a device exchange.
#include <functional>

#include "svc_fixture.h"

namespace kestrad_test {
namespace {

// One API call and the answer expected from each family when the print server holds none of the
// service's records. In these columns 0 is success, 13 means nothing is configured, and both 1 and
// -1 mean that the family lacks the operation.
struct Row {
  const char* what;
  // Takes the print server's name and hides the call's own output arguments, so that calls with
  // different signatures fit one table.
  std::function<int(const char*)> call;
  int first_gen, miravo, dunmar, ostrana;
};

// Builds the table of calls. Its closures run after this function has returned, so the helpers
// capture what they need by value.
std::vector<Row> rows() {
  // Wraps a call whose output structure carries no size to set. Each run gets its own zeroed
  // 16384-byte buffer, so no row sees what another one left behind.
  auto rec = [](auto fn) {
    return [fn](const char* n) {
      std::vector<uint8_t> buf(16384, 0);
      return fn(n, buf.data());
    };
  };
  // Wraps a call that checks the size in the first four bytes of its structure, and writes that
  // size before calling. The size must be one the call accepts: DMGetApplePSConfig takes 511,
  // while 510 would answer 5 and hide the answer this table is about.
  auto sized_call = [](uint32_t size, auto fn) {
    return [size, fn](const char* n) {
      std::vector<uint8_t> buf(16384, 0);
      std::memcpy(buf.data(), &size, 4);
      return fn(n, buf.data());
    };
  };
  // Static because the closures use it after this function has returned. Rows share it and
  // overwrite each other's values, which does no harm as the test looks only at return codes.
  static uint32_t a[2];  // outputs of the two-value reads
  // The four numbers of a row are in the order of the Row fields: first generation, Miravo,
  // Dunmar, Ostrana. DMGetWINSConfig with 1, 1, 13, 13 is thus lacking on the first two and merely
  // unconfigured on the others. A remove on a family that has the operation expects 0 even though
  // there is nothing to delete.
  return {
      {"DMGetPortConfig", sized_call(144, [](const char* n, void* b) { return DMGetPortConfig(n, (DMPortConfig*)b); }), 13, 0, 0, 0},
      {"DMGetTcpipConfig", sized_call(24, [](const char* n, void* b) { return DMGetTcpipConfig(n, 0, (DMTcpipConfig*)b); }), 0, 0, 0, 0},
      {"DMGetWINSConfig", sized_call(28, [](const char* n, void* b) { return DMGetWINSConfig(n, (DMWinsConfig*)b); }), 1, 1, 13, 13},
      {"DMGetWINSStatus", rec([](const char* n, void* b) { return DMGetWINSStatus(n, 0, (DMWinsStatus*)b); }), 1, 1, 0, 0},
      {"DMGetSendraLPDConfig", sized_call(20, [](const char* n, void* b) { return DMGetSendraLPDConfig(n, (DMSendraLpdConfig*)b); }), 13, 1, 1, 1},
      {"DMGetSnmpCommunityConfig", sized_call(144, [](const char* n, void* b) { return DMGetSnmpCommunityConfig(n, 0, (DMSnmpCommunityConfig*)b); }), 0, 0, 0, 0},
      {"DMGetSnmpTrapsConfig", sized_call(170, [](const char* n, void* b) { return DMGetSnmpTrapsConfig(n, 0, (DMSnmpTrapsConfig*)b); }), 13, 13, 13, 13},
      {"DMGetSMBPSConfig", sized_call(590, [](const char* n, void* b) { return DMGetSMBPSConfig(n, 0, (DMSmbPsConfig*)b); }), 13, 0, 0, 0},
      {"DMGetSMBBurstConfig", rec([](const char* n, void* b) { return DMGetSMBBurstConfig(n, (DMSmbBurstConfig*)b); }), -1, -1, 0, 0},
      {"DMGetApplePSConfig", sized_call(511, [](const char* n, void* b) { return DMGetApplePSConfig(n, 0, (DMApplePsConfig*)b); }), 13, 13, 13, 13},
      {"DMGetIPXProtocolConfig", sized_call(36, [](const char* n, void* b) { return DMGetIPXProtocolConfig(n, 0, (DMIpxProtocolConfig*)b); }), -1, 0, 0, 0},
      {"DMGetSPXProtocolConfig", [](const char* n) { return DMGetSPXProtocolConfig(n, a, a + 1); }, -1, 0, 0, 0},
      {"DMGetIPXFrameTypeConfig", [](const char* n) { return DMGetIPXFrameTypeConfig(n, a); }, -1, 0, 0, 0},
      {"DMGetLIPConfig", [](const char* n) { return DMGetLIPConfig(n, a, a + 1); }, -1, 0, 0, 0},
      {"DMGetNCPBurstConfig", rec([](const char* n, void* b) { return DMGetNCPBurstConfig(n, (DMNcpBurstConfig*)b); }), -1, -1, 0, 0},
      {"DMGetAllEnabledTasks", [](const char* n) { return DMGetAllEnabledTasks(n, a); }, 1, 1, 0, 0},
      {"DMGetTokenRingConfig", sized_call(44, [](const char* n, void* b) { return DMGetTokenRingConfig(n, (DMTokenRingConfig*)b); }), 3, 3, 3, 3},
      {"DMGetRBLConfig", sized_call(1368, [](const char* n, void* b) { return DMGetRBLConfig(n, (DMRblConfig*)b); }), 13, 1, 1, 1},
      {"DMGetTrelsaConfig", sized_call(122, [](const char* n, void* b) { return DMGetTrelsaConfig(n, (DMTrelsaConfig*)b); }), 13, 13, 13, 13},
      {"DMGetEventlogNotifyConfig", sized_call(6152, [](const char* n, void* b) { return DMGetEventlogNotifyConfig(n, (DMEventlogNotifyConfig*)b); }), 1, 1, 13, 13},
      {"DMGetDiagPageConfig", [](const char* n) { return DMGetDiagPageConfig(n, a, a + 1); }, 1, 0, 0, 0},
      {"DMGetPortSecurityInfo", rec([](const char* n, void* b) { return DMGetPortSecurityInfo(n, (DMPortSecurityInfo*)b); }), 1, 1, 13, 13},
      {"DMGet1284DeviceIds", sized_call(6176, [](const char* n, void* b) { return DMGet1284DeviceIds(n, (DMDeviceIds*)b); }), 1, 1, 0, 0},
      {"DMGetConfigurationInfo", sized_call(312, [](const char* n, void* b) { return DMGetConfigurationInfo(n, (DMConfigurationInfo*)b); }), 1, 1, 1, 0},
      {"DMGetPrinterStatus", sized_call(2126, [](const char* n, void* b) { return DMGetPrinterStatus(n, 0, (DMPrinterStatus*)b); }), -1, 0, 0, 0},
      {"DMGetIPXStatus", sized_call(144, [](const char* n, void* b) { return DMGetIPXStatus(n, 0, (DMIpxStatus*)b); }), -1, 0, 0, 0},
      {"DMRemoveTcpipConfig", [](const char* n) { return DMRemoveTcpipConfig(n); }, 0, 0, 0, 0},
      {"DMRemoveWINSConfig", [](const char* n) { return DMRemoveWINSConfig(n); }, 1, 1, 0, 0},
      {"DMRemoveSnmpTrapsConfig", [](const char* n) { return DMRemoveSnmpTrapsConfig(n); }, 0, 0, 0, 0},
      {"DMRemoveSnmpCommunityConfig", [](const char* n) { return DMRemoveSnmpCommunityConfig(n); }, 0, 0, 0, 0},
      {"DMRemoveSMBPSConfig", [](const char* n) { return DMRemoveSMBPSConfig(n, 0); }, 0, 0, 0, 0},
      {"DMRemoveSMBBurstConfig", [](const char* n) { return DMRemoveSMBBurstConfig(n); }, -1, -1, 0, 0},
      {"DMRemoveApplePSConfig", [](const char* n) { return DMRemoveApplePSConfig(n); }, 0, 0, 0, 0},
      {"DMRemoveNCPBurstConfig", [](const char* n) { return DMRemoveNCPBurstConfig(n); }, -1, -1, 0, 0},
      {"DMRemoveTrelsaConfig", [](const char* n) { return DMRemoveTrelsaConfig(n); }, 0, 0, 0, 0},
      {"DMRemoveEventlogNotifyConfig", [](const char* n) { return DMRemoveEventlogNotifyConfig(n); }, 1, 1, 0, 0},
      {"DMRemovePJLConfig", [](const char* n) { return DMRemovePJLConfig(n); }, 1, 1, 0, 0},
  };
}

// Runs each row against one print server per family, so a new call needs just a row in the table.
// The traces name the call and the server in a failure message.
TEST_F(ServiceTest, EveryServiceReadAndRemoveOnEveryFamily) {
  for (const Row& r : rows()) {
    SCOPED_TRACE(r.what);
    // Pairs each expected answer with the server that stands for its family; a swapped pair would
    // test a family against another one's answers.
    const std::pair<const char*, int> cases[] = {
        {kSendra, r.first_gen}, {kMiravo, r.miravo}, {kDunmar3, r.dunmar}, {kOstrana, r.ostrana}};
    for (const auto& [name, expected] : cases) {
      SCOPED_TRACE(name);
      // Comes before each call so that the exchange count below covers this call alone and not the
      // rows before it.
      quiet();
      EXPECT_EQ(r.call(name), expected);
      // A family that lacks the operation answers without asking the device.
      if (expected == -1 || expected == 1) {
        // The family must be decided from what is already known about the server. Answers such as
        // 0, 3 and 13 are left out of this check, because finding them may take an exchange with
        // the device.
        EXPECT_EQ(exchanges(name), 0u);
      }
    }
  }
}

}  // namespace
}  // namespace kestrad_test
