// Raw record reads, memory reads, print to port, the network interface and
// the service records of the newer families.
#include "svc_fixture.h"

namespace kestrad_test {
namespace {

// The calls run on every device, but the answer 1 and the absence of traffic are checked only
// where dunmar() is false: there the refusal has to come before anything is sent.
TEST_F(ServiceTest, NewerFamilyOperationsAnswerOneElsewhereWithoutAnExchange) {
  for (const char* n : all()) {
    SCOPED_TRACE(n);
    quiet();
    uint8_t buf[600] = {};
    auto rma = sized<DMRmaCounter>();
    DMManufacturingInfo info{};
    auto ids = sized<DMDeviceIds>();
    // A braced list evaluates its calls from left to right, so all fifteen have finished before
    // the exchange count is read.
    int results[] = {
        DMPrintToPort(n, buf, 4, 2),     DMReadMemory(n, 0, 16, buf),
        DMSetNICSpeed(n, 1),             DMSetNICConnector(n, 2),
        DMGetRMACounter(n, &rma),        DMSetRMACounter(n, &rma),
        DMGetPJLConfig(n, buf),          DMSetPJLConfig(n, buf),
        DMRemovePJLConfig(n),            DMGetManufacturingInfo(n, &info),
        DMSetManufacturingInfo(n, &info), DMGetLastKnownDeviceIds(n, &ids),
        DMSetLastKnownDeviceIds(n, &ids), DMGetInstalledDeviceIds(n, &ids),
        DMSetInstalledDeviceIds(n, &ids),
    };
    if (!dunmar(n)) {
      for (int r : results) EXPECT_EQ(r, 1);
      EXPECT_EQ(exchanges(n), 0u);
    }
    // Configuration information follows a rule of its own, so it stands outside the branch above:
    // kOstrana alone answers 0, and the devices for which dunmar() is true answer 1 here as well.
    auto ci = sized<DMConfigurationInfo>();
    int r = DMGetConfigurationInfo(n, &ci);
    if (n == kOstrana) EXPECT_EQ(r, 0);
    else EXPECT_EQ(r, 1);
  }
}

// Of the calls tried with an unknown name, DMReadFlashRawEx, DMReadMemory and DMGetPJLConfig
// answer 4 and the others 2. Callers cannot test for one code across the whole interface.
TEST_F(ServiceTest, UnknownNamesAnswerTwoOrFourAsTheFrameSays) {
  uint8_t buf[64] = {};
  uint32_t type = 0xFFFE, handle = 0xFFFFFFFF, length = 0;
  DMManufacturingInfo info{};
  EXPECT_EQ(DMReadFlashRaw("NOSUCH", &type, buf, 64, 1, &handle), 2);
  EXPECT_EQ(DMReadFlashRawEx("NOSUCH", &type, 1, &handle, buf, &length), 4);
  EXPECT_EQ(DMPrintToPort("NOSUCH", buf, 1, 2), 2);
  EXPECT_EQ(DMSetNICSpeed("NOSUCH", 1), 2);
  EXPECT_EQ(DMSetNICConnector("NOSUCH", 1), 2);
  EXPECT_EQ(DMGetManufacturingInfo("NOSUCH", &info), 2);
  EXPECT_EQ(DMReadMemory("NOSUCH", 0, 1, buf), 4);
  EXPECT_EQ(DMGetPJLConfig("NOSUCH", buf), 4);
  // A null record answers 2 as well, although these names are known, so 2 alone does not tell a
  // bad name from a bad pointer. A null name gives 6 in the raw read below.
  EXPECT_EQ(DMGetManufacturingInfo(kDunmar1, nullptr), 2);
  EXPECT_EQ(DMSetManufacturingInfo(kMiravo, nullptr), 2);
  EXPECT_EQ(DMReadFlashRaw(nullptr, &type, buf, 64, 1, &handle), 6);
}

// Type and handle are both input and output. The handle is carried from call to call to continue
// the walk, starting from 0xFFFFFFFF; the type comes back as the one found and is set to 0xFFFE
// again before each step, so that the next record may be of any type. Flag 1 walks the records
// stored under class 0x50, flag 0 those under 0x60.
TEST_F(ServiceTest, RawReadsWalkTheRecordDirectoryOnEveryFamily) {
  for (const char* n : {kSendra, kMiravo, kDunmar3}) {
    SCOPED_TRACE(n);
    store(n).clear();
    uint32_t h1 = store(n).put(0x50, 0x0206, hex("2600 ffff 1100 ffff"));
    store(n).put(0x60, 0x0300, hex("0700"));
    uint32_t h3 = store(n).put(0x50, 0x0084, hex("41 42 43 00"));
    uint32_t type = 0xFFFE, handle = 0xFFFFFFFF;
    uint8_t buf[1100];
    std::memset(buf, 0xAA, sizeof buf);
    ASSERT_EQ(DMReadFlashRaw(n, &type, buf, 1024, 1, &handle), 0);
    EXPECT_EQ(type, 0x0206u);
    EXPECT_EQ(handle, h1);
    EXPECT_EQ(buf[0], 0x26);
    // The record is 8 bytes long, so index 8 is the first byte that must keep its fill although
    // 1024 were allowed.
    EXPECT_EQ(buf[8], 0xAA);  // nothing past the record's data
    type = 0xFFFE;
    ASSERT_EQ(DMReadFlashRaw(n, &type, buf, 1024, 1, &handle), 0);
    EXPECT_EQ(type, 0x0084u);  // the class 0x60 record is skipped
    EXPECT_EQ(handle, h3);
    // The end of the directory: 2, outputs unchanged.
    type = 0xFFFE;
    ASSERT_EQ(DMReadFlashRaw(n, &type, buf, 1024, 1, &handle), 2);
    EXPECT_EQ(type, 0xFFFEu);
    EXPECT_EQ(handle, h3);
    // Class 0x60 with any other flag.
    type = 0xFFFE;
    // The walk has to start over: the handle still names h3, and the class 0x60 record lies before
    // it.
    handle = 0xFFFFFFFF;
    uint32_t length = 0;
    ASSERT_EQ(DMReadFlashRawEx(n, &type, 0, &handle, buf, &length), 0);
    EXPECT_EQ(type, 0x0300u);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(buf[0], 7);
    type = 0xFFFE;
    ASSERT_EQ(DMReadFlashRawEx(n, &type, 0, &handle, buf, &length), 2);
  }
}

TEST_F(ServiceTest, RawReadCopiesNoMoreThanReceivedOrAsked) {
  const char* n = kDunmar3;
  store(n).clear();
  store(n).put(0x50, 0x0084, std::vector<uint8_t>(40, 0x41));
  uint32_t type = 0x0084, handle = 0xFFFFFFFF;
  uint8_t buf[64];
  std::memset(buf, 0xAA, sizeof buf);
  // The record holds 40 bytes and 16 are asked for: the call succeeds with the data cut, and byte
  // 16 keeps its fill.
  ASSERT_EQ(DMReadFlashRaw(n, &type, buf, 16, 1, &handle), 0);
  EXPECT_EQ(buf[15], 0x41);
  EXPECT_EQ(buf[16], 0xAA);

  // A reply that claims far more data than it carries.
  std::vector<uint8_t> hostile(17 + 4, 0);
  put32(hostile, 5, 0x1234);
  put16(hostile, 9, 0x0084);
  put32(hostile, 11, 0xFFFFFF);
  puts_(hostile, 17, "WXYZ");
  svc(n).force_reply(5, 21, hostile);
  std::vector<uint8_t> big(1100, 0xAA);
  uint32_t length = 0;
  type = 0xFFFE;
  handle = 0xFFFFFFFF;
  ASSERT_EQ(DMReadFlashRawEx(n, &type, 1, &handle, big.data(), &length), 0);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(handle, 0x1234u);
  EXPECT_EQ(big[3], 'Z');
  EXPECT_EQ(big[4], 0xAA);
  // A reply too short to hold its header is a failure, not a read.
  svc(n).force_reply(5, 21, {0, 0, 0});
  EXPECT_EQ(DMReadFlashRawEx(n, &type, 1, &handle, big.data(), &length), 2);
  EXPECT_EQ(handle, 0x1234u);
  // Nor is one that stops within the header, just after the length it names.
  std::vector<uint8_t> cut(hostile.begin(), hostile.begin() + 15);
  put32(cut, 11, 2);
  for (size_t size : {size_t{15}, size_t{16}}) {
    SCOPED_TRACE(size);
    cut.resize(size, 0);
    svc(n).force_reply(5, 21, cut);
    // A value that no read here would produce, to show that a failure leaves the length untouched.
    length = 99;
    EXPECT_EQ(DMReadFlashRawEx(n, &type, 1, &handle, big.data(), &length), 2);
    EXPECT_EQ(length, 99u);
    // A forced reply serves one call, so it is set again for the second function.
    svc(n).force_reply(5, 21, cut);
    EXPECT_EQ(DMReadFlashRaw(n, &type, big.data(), 16, 1, &handle), 2);
  }
}

TEST_F(ServiceTest, PrintToPortSendsThePortCodeAndTheData) {
  struct Case {
    uint32_t port_type;
    uint16_t code;
  };
  // Five port types map to three codes: 2 and 4 share 16, 3 gives 17, and 1 and 5 give 0.
  const Case cases[] = {{1, 0}, {2, 16}, {3, 17}, {4, 16}, {5, 0}};
  for (const Case& c : cases) {
    svc(kDunmar3).printed.clear();
    ASSERT_EQ(DMPrintToPort(kDunmar3, "HELLO", 5, c.port_type), 0);
    ASSERT_EQ(svc(kDunmar3).printed.size(), 1u);
    EXPECT_EQ(svc(kDunmar3).printed[0].port_code, c.code) << c.port_type;
    // These are the five letters of HELLO: exactly the length passed goes out, without the
    // string's NUL.
    EXPECT_EQ(svc(kDunmar3).printed[0].data, hex("48454c4c4f"));
  }
  // The print server's own result is reduced for the caller: 1 stays 1, while 7 becomes 2. A
  // device that cannot be reached gives 16, as the last check shows.
  svc(kDunmar3).print_result = 1;
  EXPECT_EQ(DMPrintToPort(kDunmar3, "X", 1, 2), 1);
  svc(kDunmar3).print_result = 7;
  EXPECT_EQ(DMPrintToPort(kDunmar3, "X", 1, 2), 2);
  // A reply cut before its status word is no success.
  svc(kDunmar3).print_result = 0;
  svc(kDunmar3).force_reply(123, 64, std::vector<uint8_t>(6, 0));
  EXPECT_EQ(DMPrintToPort(kDunmar3, "X", 1, 2), 2);
  // The forced reply has been used up, so the same call now succeeds: the failure before it came
  // from the cut reply alone.
  EXPECT_EQ(DMPrintToPort(kDunmar3, "X", 1, 2), 0);
  net.set_down(kDunmar3, true);
  EXPECT_EQ(DMPrintToPort(kDunmar3, "X", 1, 2), 16);
}

TEST_F(ServiceTest, NetworkInterfaceSpeedAndConnector) {
  auto& s = svc(kPeskel);
  EXPECT_EQ(DMSetNICSpeed(kPeskel, 3), 0);
  EXPECT_EQ(DMSetNICConnector(kPeskel, 2), 0);
  EXPECT_EQ(DMSetNICConnector(kPeskel, 1), 0);
  EXPECT_EQ(DMSetNICConnector(kPeskel, 3), 0);
  EXPECT_EQ(s.nic_speed, std::vector<uint16_t>({3}));
  // The connector is translated on the way out, 2 to 4 and both 1 and 3 to 8, in the order of the
  // calls above. The speed is sent as given.
  EXPECT_EQ(s.nic_connector, std::vector<uint16_t>({4, 8, 8}));
  s.nic_reply = 1;
  EXPECT_EQ(DMSetNICSpeed(kPeskel, 3), 2);
  EXPECT_EQ(DMSetNICConnector(kPeskel, 2), 2);
  // An empty reply carries no answer word: not an acceptance.
  s.nic_reply = 0;
  s.force_reply(125, 16, {});
  EXPECT_EQ(DMSetNICSpeed(kPeskel, 3), 2);
  s.force_reply(127, 16, {});
  EXPECT_EQ(DMSetNICConnector(kPeskel, 2), 2);
  EXPECT_EQ(DMSetNICSpeed(kPeskel, 3), 0);
}

TEST_F(ServiceTest, ReadMemoryCopiesAtMost502Bytes) {
  auto& s = svc(kOstrana);
  // Each byte holds the low 8 bits of its address, so a value shows where it was read from:
  // address 0x10 gives 0x10.
  for (int i = 0; i < 1024; ++i) s.memory.push_back(static_cast<uint8_t>(i));
  std::vector<uint8_t> buf(600, 0xAA);
  ASSERT_EQ(DMReadMemory(kOstrana, 0x10, 4, buf.data()), 0);
  EXPECT_EQ(buf[0], 0x10);
  EXPECT_EQ(buf[3], 0x13);
  EXPECT_EQ(buf[4], 0xAA);
  // Asking for more than the limit is no error: the call returns 0 with a shortened copy. Byte 501
  // is 0xF5; byte 502 would be 0xF6 had it been copied, so its 0xAA fill shows where the copy
  // ends.
  ASSERT_EQ(DMReadMemory(kOstrana, 0, 600, buf.data()), 0);
  EXPECT_EQ(buf[501], 501 & 0xFF);
  EXPECT_EQ(buf[502], 0xAA);
}

TEST_F(ServiceTest, RepairCounterRecord) {
  auto rma = sized<DMRmaCounter>();
  rma.counter = 0x0102;
  // With no record stored the answer is 13, but the structure is still filled in: its size is 6
  // and the counter is cleared from 0x0102 to 0.
  EXPECT_EQ(DMGetRMACounter(kDunmar1, &rma), 13);
  EXPECT_EQ(by_value(rma.size), 6u);
  EXPECT_EQ(by_value(rma.counter), 0u);
  rma.counter = 0x0304;
  ASSERT_EQ(DMSetRMACounter(kDunmar1, &rma), 0);
  ASSERT_NE(record(kDunmar1, 0x0300, 0x60), nullptr);
  // The counter is stored low byte first, so 0x0304 becomes 04 03.
  EXPECT_EQ(hexs(record(kDunmar1, 0x0300, 0x60)), hexs(hex("0403")));
  rma.counter = 0;
  ASSERT_EQ(DMGetRMACounter(kDunmar1, &rma), 0);
  EXPECT_EQ(by_value(rma.counter), 0x0304u);
  // One more than the true size of 6: the size is checked even though the record exists.
  rma.size = 7;
  EXPECT_EQ(DMGetRMACounter(kDunmar1, &rma), 5);
}

TEST_F(ServiceTest, ManufacturingInformationKeepsItsThreeFields) {
  DMManufacturingInfo info{};
  std::strcpy(info.text1, "ABCDEF");
  std::strcpy(info.text2, "XY");
  std::strcpy(info.text3, "1234567");
  ASSERT_EQ(DMSetManufacturingInfo(kDunmar3, &info), 0);
  ASSERT_NE(record(kDunmar3, 0x0082, 0x60), nullptr);
  // The record is 19 bytes in fixed fields of 7, 4 and 8, each padded with zeros: "XY" takes 58 59
  // 00 00.
  EXPECT_EQ(hexs(record(kDunmar3, 0x0082, 0x60)), hexs(hex("41424344454600 58590000 3132333435363700")));
  DMManufacturingInfo back;
  // The fill leaves no zero byte behind, so the terminators checked below must come from the call.
  std::memset(&back, 0xAA, sizeof back);
  ASSERT_EQ(DMGetManufacturingInfo(kDunmar3, &back), 0);
  EXPECT_STREQ(back.text1, "ABCDEF");
  EXPECT_STREQ(back.text2, "XY");
  EXPECT_STREQ(back.text3, "1234567");
  // A field without room for its NUL is refused, and nothing is written.
  std::memset(info.text2, 'Z', sizeof info.text2);
  EXPECT_EQ(DMSetManufacturingInfo(kDunmar3, &info), 6);
  EXPECT_EQ(hexs(record(kDunmar3, 0x0082, 0x60)), hexs(hex("41424344454600 58590000 3132333435363700")));
  // A device record without terminators reads back bounded and terminated.
  store(kDunmar1).put(0x60, 0x0082, std::vector<uint8_t>(19, 'Q'));
  ASSERT_EQ(DMGetManufacturingInfo(kDunmar1, &back), 0);
  EXPECT_STREQ(back.text1, "QQQQQQ");
  EXPECT_STREQ(back.text2, "QQQ");
  EXPECT_STREQ(back.text3, "QQQQQQQ");
}

TEST_F(ServiceTest, PjlRecordIsPassedThrough) {
  uint8_t pjl[12] = {3, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2};
  ASSERT_EQ(DMSetPJLConfig(kDunmar3, pjl), 0);
  uint8_t back[12] = {};
  ASSERT_EQ(DMGetPJLConfig(kDunmar3, back), 0);
  EXPECT_EQ(0, std::memcmp(pjl, back, 12));
  ASSERT_EQ(DMRemovePJLConfig(kDunmar3), 0);
  // After the removal a read gives 13, yet removing again gives 0: deleting an absent record
  // counts as success.
  EXPECT_EQ(DMGetPJLConfig(kDunmar3, back), 13);
  EXPECT_EQ(DMRemovePJLConfig(kDunmar3), 0);
}

TEST_F(ServiceTest, DeviceIdListsPresetThePortsAndRoundTrip) {
  auto ids = sized<DMDeviceIds>();
  // A value the call must overwrite, since it sets count to 0 even when it answers 13.
  ids.count = 9;
  ASSERT_EQ(DMGetLastKnownDeviceIds(kDunmar3, &ids), 13);
  EXPECT_EQ(by_value(ids.count), 0u);
  // The ports are preset to 2, 3 and 1 although no record exists. The store below relies on this,
  // as it sets only present and text and keeps these port types.
  EXPECT_EQ(by_value(ids.entry[0].portType), 2u);
  EXPECT_EQ(by_value(ids.entry[1].portType), 3u);
  EXPECT_EQ(by_value(ids.entry[2].portType), 1u);
  for (auto& e : ids.entry) EXPECT_EQ(e.present, 0u);

  ids.count = 3;
  ids.entry[0].present = 1;
  std::strcpy(ids.entry[0].text, "MFG:A;");
  ids.entry[2].present = 1;
  std::strcpy(ids.entry[2].text, "MFG:B;");
  ASSERT_EQ(DMSetInstalledDeviceIds(kDunmar3, &ids), 0);
  ASSERT_NE(record(kDunmar3, 0x2401), nullptr);
  // The record starts with the number of entries present, 2, and each entry is a 4-byte port type,
  // low byte first, with its text and NUL. The absent middle entry is left out.
  EXPECT_EQ(hexs(record(kDunmar3, 0x2401)), hexs(hex("02 02000000 4d46473a413b00 01000000 4d46473a423b00")));
  auto back = sized<DMDeviceIds>();
  ASSERT_EQ(DMGetInstalledDeviceIds(kDunmar3, &back), 0);
  // The count read back is 3, not the stored 2: entries are matched to the device's ports by type,
  // so the absent one returns to its place with present at 0.
  EXPECT_EQ(by_value(back.count), 3u);
  EXPECT_EQ(by_value(back.entry[0].present), 1u);
  EXPECT_STREQ(back.entry[0].text, "MFG:A;");
  EXPECT_EQ(by_value(back.entry[1].present), 0u);
  EXPECT_EQ(by_value(back.entry[2].present), 1u);
  EXPECT_STREQ(back.entry[2].text, "MFG:B;");

  // No entry present deletes the record.
  for (auto& e : ids.entry) e.present = 0;
  ASSERT_EQ(DMSetInstalledDeviceIds(kDunmar3, &ids), 0);
  EXPECT_EQ(record(kDunmar3, 0x2401), nullptr);
}

TEST_F(ServiceTest, HostileDeviceIdRecordsAreReadWithinTheirBytes) {
  // A count far above the entries held, a port the model lacks, and a last
  // text without its terminator.
  std::vector<uint8_t> rec = hex("c8 04000000 41414100 02000000 4242");
  store(kDunmar1).put(0x50, 0x2400, rec);
  auto ids = sized<DMDeviceIds>();
  ASSERT_EQ(DMGetLastKnownDeviceIds(kDunmar1, &ids), 0);
  // The count is 1 although no entry is present: port 2 is listed because of the preset, its
  // unterminated text is not taken, and port 4 gets no entry.
  EXPECT_EQ(by_value(ids.count), 1u);
  EXPECT_EQ(by_value(ids.entry[0].portType), 2u);
  EXPECT_EQ(by_value(ids.entry[0].present), 0u);
  EXPECT_EQ(by_value(ids.entry[1].portType), 0u);
}

TEST_F(ServiceTest, ConfigurationInformationOfThePellantOstrana) {
  auto ci = sized<DMConfigurationInfo>();
  // This read comes before the test stores anything, so it shows the values given by default:
  // ports 2 and 3, each with a byte of 1.
  ASSERT_EQ(DMGetConfigurationInfo(kOstrana, &ci), 0);
  EXPECT_EQ(by_value(ci.byteValue), 1u);
  EXPECT_EQ(by_value(ci.count), 2u);
  EXPECT_EQ(by_value(ci.port[0].portType), 2u);
  EXPECT_EQ(by_value(ci.port[0].byteValue), 1u);
  EXPECT_EQ(by_value(ci.port[1].portType), 3u);
  EXPECT_EQ(by_value(ci.port[1].byteValue), 1u);

  ci.byteValue = 7;
  ci.value = 0x11223344;
  ci.port[0].portType = 3;  // entries are placed by their port type
  ci.port[0].byteValue = 5;
  ci.port[0].value = 0x55;
  ci.port[1].portType = 2;
  ci.port[1].byteValue = 6;
  ci.port[1].value = 0x66;
  ASSERT_EQ(DMSetConfigurationInfo(kOstrana, &ci), 0);
  const auto* r = record(kOstrana, 0x2501);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->size(), 276u);
  EXPECT_EQ(std::vector<uint8_t>(r->begin(), r->begin() + 5), hex("07 44332211"));
  // Parts start 69 bytes apart: the general values at 0, port 2 at 69, port 3 at 138. Each begins
  // with its byte and then a 4-byte value, low byte first. Port 2 was passed second but is stored
  // ahead of port 3.
  EXPECT_EQ(std::vector<uint8_t>(r->begin() + 69, r->begin() + 74), hex("06 66000000"));
  EXPECT_EQ(std::vector<uint8_t>(r->begin() + 138, r->begin() + 143), hex("05 55000000"));
  auto back = sized<DMConfigurationInfo>();
  ASSERT_EQ(DMGetConfigurationInfo(kOstrana, &back), 0);
  EXPECT_EQ(by_value(back.byteValue), 7u);
  EXPECT_EQ(by_value(back.value), 0x11223344u);
  // Reading back gives port order, not the order passed in: port[0] is now port 2 with byte 6, and
  // port[1] is port 3 with 0x55.
  EXPECT_EQ(by_value(back.port[0].portType), 2u);
  EXPECT_EQ(by_value(back.port[0].byteValue), 6u);
  EXPECT_EQ(by_value(back.port[1].value), 0x55u);
}

}  // namespace
}  // namespace kestrad_test
