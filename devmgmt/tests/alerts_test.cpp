// Trelsa alerts, event-log notification and the diagnostic page.
#include "svc_fixture.h"

namespace kestrad_test {
namespace {

TEST_F(ServiceTest, TrelsaSettings) {
  for (const char* n : {kSendra, kMiravo, kDunmar3}) {
    SCOPED_TRACE(n);
    auto c = sized<DMTrelsaConfig>();
    EXPECT_EQ(DMGetTrelsaConfig(n, &c), 13);
    std::strcpy(c.szServer, "velmora.example");
    c.on = 1;
    c.kinds = 0x4 | 0x40;
    c.retries = 5;
    c.interval = 30;
    ASSERT_EQ(DMConfigTrelsa(n, &c), 0);
    EXPECT_EQ(hexs(record(n, 0x1101)), "200044000000");
    EXPECT_EQ(hexs(record(n, 0x1102)), "10000100");
    EXPECT_EQ(hexs(record(n, 0x1103)), "3c0003000000");
    // The name: with its terminator on the newer families, as its length on
    // the first generation.
    std::string name = hexs(hex("76656c6d6f72612e6578616d706c65"));
    EXPECT_EQ(hexs(record(n, 0x1100)), first_gen(n) ? name : name + "00");
    DMTrelsaConfig back;
    std::memset(&back, 0x5A, sizeof back);
    back.size = sizeof back;
    ASSERT_EQ(DMGetTrelsaConfig(n, &back), 0);
    EXPECT_STREQ(back.szServer, "velmora.example");
    EXPECT_EQ(by_value(back.on), 1u);
    EXPECT_EQ(by_value(back.kinds), 0x44u);
    EXPECT_EQ(by_value(back.retries), 3u);
    EXPECT_EQ(by_value(back.interval), 60u);
    for (uint8_t b : back.zero) EXPECT_EQ(b, 0);
    ASSERT_EQ(DMRemoveTrelsaConfig(n), 0);
    for (uint16_t t : {0x1100, 0x1101, 0x1102, 0x1103}) EXPECT_EQ(record(n, t), nullptr) << t;
  }
  // Without the name record: an empty name and 0.
  store(kOstrana).put(0x50, 0x1101, hex("2000 08000000"));
  store(kOstrana).put(0x50, 0x1102, hex("1000 0000"));
  auto c = sized<DMTrelsaConfig>();
  std::strcpy(c.szServer, "stale");
  ASSERT_EQ(DMGetTrelsaConfig(kOstrana, &c), 0);
  EXPECT_STREQ(c.szServer, "");
  EXPECT_EQ(by_value(c.on), 0u);
  EXPECT_EQ(by_value(c.kinds), 8u);
  c.size = 121;
  EXPECT_EQ(DMGetTrelsaConfig(kOstrana, &c), 5);
  // A refused name or timing record is reported, not read as an empty name.
  c.size = sizeof c;
  store(kOstrana).put(0x50, 0x1100, hex("76656c6d6f726100"));
  auto* device = kestrad::manager().registry().find(kOstrana, false);
  ASSERT_NE(device, nullptr);
  for (uint16_t type : {0x1100, 0x1103}) {
    SCOPED_TRACE(type);
    device->flush_record_cache();
    store(kOstrana).refuse(0x50, type, 0x1234, sim::RecordStore::kRead);
    EXPECT_EQ(DMGetTrelsaConfig(kOstrana, &c), 2);
    store(kOstrana).clear_refusals();
  }
  device->flush_record_cache();
  ASSERT_EQ(DMGetTrelsaConfig(kOstrana, &c), 0);
  EXPECT_STREQ(c.szServer, "velmora");
}

TEST_F(ServiceTest, EventlogNotification) {
  auto c = sized<DMEventlogNotifyConfig>();
  EXPECT_EQ(DMGetEventlogNotifyConfig(kMiravo, &c), 1);
  EXPECT_EQ(DMGetEventlogNotifyConfig(kDunmar3, &c), 13);
  c.count = 2;
  c.entry[0].eventId = 0x2B000001;
  c.entry[1].eventId = 0x1D000002;
  ASSERT_EQ(DMConfigEventlogNotify(kDunmar3, &c), 0);
  EXPECT_EQ(hexs(record(kDunmar3, 0x2300)), "0200" "01000000" "0100002b" "01000000" "0200001d");
  // Entries whose flag is clear in the device record are left out.
  store(kDunmar1).put(0x50, 0x2300, hex("0300 01000000 01000000 00000000 02000000 03000000 03000000"));
  DMEventlogNotifyConfig back;
  std::memset(&back, 0x77, sizeof back);
  back.size = sizeof back;
  ASSERT_EQ(DMGetEventlogNotifyConfig(kDunmar1, &back), 0);
  ASSERT_EQ(by_value(back.count), 2u);
  EXPECT_EQ(by_value(back.entry[0].eventId), 1u);
  EXPECT_EQ(by_value(back.entry[1].eventId), 3u);
  EXPECT_EQ(by_value(back.entry[1].flags), 1u);
  // A count beyond the record's room is refused and nothing is written.
  c.count = 64;
  EXPECT_EQ(DMConfigEventlogNotify(kDunmar3, &c), 20);
  EXPECT_EQ(hexs(record(kDunmar3, 0x2300)).size(), 36u);
  c.count = 63;
  ASSERT_EQ(DMConfigEventlogNotify(kDunmar3, &c), 0);
  EXPECT_EQ(record(kDunmar3, 0x2300)->size(), 506u);
  // A device record whose count exceeds what it holds is read within it.
  std::vector<uint8_t> hostile = hex("ffff 01000000 09000000");
  store(kPeskel).put(0x50, 0x2300, hostile);
  ASSERT_EQ(DMGetEventlogNotifyConfig(kPeskel, &back), 0);
  EXPECT_EQ(by_value(back.count), 1u);
  ASSERT_EQ(DMRemoveEventlogNotifyConfig(kDunmar3), 0);
  EXPECT_EQ(record(kDunmar3, 0x2300), nullptr);
}

TEST_F(ServiceTest, DiagnosticPage) {
  uint32_t on = 9, port = 9;
  EXPECT_EQ(DMGetDiagPageConfig(kSendra, &on, &port), 1);
  EXPECT_EQ(DMPrintDiagPage(kColvy, 2), 1);
  ASSERT_EQ(DMGetDiagPageConfig(kMiravo, &on, &port), 0);
  EXPECT_EQ(on, 0u);
  EXPECT_EQ(port, 2u);
  ASSERT_EQ(DMConfigDiagPage(kMiravo, 1, 3), 0);
  EXPECT_EQ(hexs(record(kMiravo, 0x0404)), "010000000000110000000000");
  ASSERT_EQ(DMGetDiagPageConfig(kMiravo, &on, &port), 0);
  EXPECT_EQ(on, 1u);
  EXPECT_EQ(port, 3u);
  // The internal card is stored with parallel port 1's code and reads back as itself.
  ASSERT_EQ(DMConfigDiagPage(kMiravoCard, 2, 4), 0);
  EXPECT_EQ(hexs(record(kMiravoCard, 0x0404)), "000000000000100000000000");
  ASSERT_EQ(DMGetDiagPageConfig(kMiravoCard, &on, &port), 0);
  EXPECT_EQ(on, 0u);
  EXPECT_EQ(port, 4u);
  // Printing sends the same request whatever the port.
  ASSERT_EQ(DMPrintDiagPage(kDunmar3, 1), 0);
  ASSERT_EQ(DMPrintDiagPage(kDunmar3, 3), 0);
  ASSERT_EQ(svc(kDunmar3).diag_requests.size(), 2u);
  EXPECT_EQ(svc(kDunmar3).diag_requests[0], svc(kDunmar3).diag_requests[1]);
  EXPECT_EQ(hexs(svc(kDunmar3).diag_requests[0]), "00000000");
  net.set_down(kDunmar3, true);
  EXPECT_EQ(DMPrintDiagPage(kDunmar3, 1), 16);
}

}  // namespace
}  // namespace kestrad_test
