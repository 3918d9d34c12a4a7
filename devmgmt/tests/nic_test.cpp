// Network adapter statistics, token-ring settings and printer status.
#include "svc_fixture.h"

namespace kestrad_test {
namespace {

// Both names are constexpr pointers, so a loop variable copied from them can be compared with ==
// to pick the device; the token-ring test depends on that.
constexpr const char* kTokenRingFirst = "QB000098";  // a Sendra on token ring
constexpr const char* kTokenRingMiravo = "PR000098";

class NicTest : public ServiceTest {
 protected:
  void SetUp() override {
    // The base set-up runs first because add() and discover() work on what it prepares. discover()
    // comes after both add() calls so that one pass takes in the two token-ring devices as well.
    ServiceTest::SetUp();
    add(device(kTokenRingFirst, "sendra", 1, 4));
    add(device(kTokenRingMiravo, "miravo", 4, 4, "V04.41a"));
    discover();
  }
  // Builds one reply whose offsets the tests read back as fields: ring speed at 0, source routing
  // at 2, early token release at 3, two six-byte addresses at 4 and 10, the further setting at 20,
  // and the received and transmitted counters at 21 and 25. A different value in nearly every
  // field makes a swapped offset show up.
  std::vector<uint8_t> ring_status() {
    std::vector<uint8_t> st(49, 0);
    st[0] = 4;
    st[2] = 192;
    st[3] = 1;
    std::vector<uint8_t> laa = hex("4000aabbccdd 020000112233");
    std::copy(laa.begin(), laa.end(), st.begin() + 4);
    st[20] = 7;
    put32(st, 21, 1000);
    put32(st, 25, 2000);
    return st;
  }
};

// The second argument names the kind of adapter and has to fit the device's network: kind 1 on an
// Ethernet device and kind 0 on a token-ring one both give 3, while the unknown kind 2 gives 2. A
// wrong structure size has its own code, 18 for the adapter status and 5 for the token-ring
// settings.
TEST_F(NicTest, AdapterKindMustMatchTheNetwork) {
  auto s = sized<DMNetworkAdapterStatus>();
  EXPECT_EQ(DMGetNetworkAdapterStatus(kMiravo, 1, &s), 3);
  EXPECT_EQ(DMGetNetworkAdapterStatus(kMiravo, 2, &s), 2);
  EXPECT_EQ(DMGetNetworkAdapterStatus(kTokenRingMiravo, 0, &s), 3);
  auto tr = sized<DMTokenRingConfig>();
  EXPECT_EQ(DMGetTokenRingConfig(kDunmar1, &tr), 3);
  s.size = 51;
  EXPECT_EQ(DMGetNetworkAdapterStatus(kMiravo, 0, &s), 18);
  tr.size = 43;
  EXPECT_EQ(DMGetTokenRingConfig(kTokenRingMiravo, &tr), 5);
  // A print server that stops answering is no print server on another network.
  s.size = sizeof s;
  // Both sizes are put back first, as the size codes 18 and 5 would otherwise hide the answer
  // under test. With the device down the same mismatched calls must give 16 and not 3.
  tr.size = sizeof tr;
  net.set_down(kMiravo, true);
  clock->advance(100 * 1000);  // past the kept full status
  EXPECT_EQ(DMGetNetworkAdapterStatus(kMiravo, 1, &s), 16);
  EXPECT_EQ(DMGetTokenRingConfig(kMiravo, &tr), 16);
}

TEST_F(NicTest, EthernetStatistics) {
  std::vector<uint8_t> st(114, 0);
  st[0] = 0x08;
  st[5] = 100;
  put32(st, 6, 111);
  put32(st, 10, 222);
  // The five counters are not contiguous: the offsets step by four up to 70 and then skip 74. The
  // values are 10 to 14 in order, so counter[4] reads 14 only if it is taken from offset 78.
  const size_t at[] = {58, 62, 66, 70, 78};
  for (size_t i = 0; i < 5; ++i) put32(st, at[i], 10 + static_cast<uint32_t>(i));
  svc(kDunmar3).set_status(16, 1, 0, st);
  DMNetworkAdapterStatus s;
  // The fill leaves 0x99 in every byte the call does not write, so the zero1 check proves that the
  // field is cleared and not just left alone.
  std::memset(&s, 0x99, sizeof s);
  s.size = sizeof s;
  ASSERT_EQ(DMGetNetworkAdapterStatus(kDunmar3, 0, &s), 0);
  EXPECT_EQ(by_value(s.ethernet.networkType), 4u);
  EXPECT_EQ(by_value(s.ethernet.speed), 100u);
  EXPECT_EQ(by_value(s.ethernet.adapter), 3u);
  EXPECT_EQ(by_value(s.ethernet.zero1), 0u);
  EXPECT_EQ(by_value(s.ethernet.received), 111u);
  EXPECT_EQ(by_value(s.ethernet.transmitted), 222u);
  EXPECT_EQ(by_value(s.ethernet.counter[4]), 14u);
}

TEST_F(NicTest, TokenRingStatusAndSettings) {
  for (const char* n : {kTokenRingFirst, kTokenRingMiravo}) {
    SCOPED_TRACE(n);
    // Token-ring statistics are set under 16, 2, whereas the Ethernet test uses 16, 1. Both
    // families get the same reply, so a difference in the results comes from the family alone: the
    // further setting 7 reads as 0 on the first-generation device.
    svc(n).set_status(16, 2, 0, ring_status());
    auto s = sized<DMNetworkAdapterStatus>();
    ASSERT_EQ(DMGetNetworkAdapterStatus(n, 1, &s), 0);
    EXPECT_EQ(by_value(s.tokenRing.ringSpeed), 4u);
    EXPECT_EQ(by_value(s.tokenRing.sourceRouting), 192u);
    EXPECT_EQ(by_value(s.tokenRing.earlyTokenRelease), 1u);
    EXPECT_EQ(by_value(s.tokenRing.locallyAdministered), 1u);
    EXPECT_EQ(by_value(s.tokenRing.address[5]), 0xdd);
    EXPECT_EQ(by_value(s.tokenRing.address2[5]), 0x33);
    EXPECT_EQ(by_value(s.tokenRing.further), n == kTokenRingFirst ? 0u : 7u);
    EXPECT_EQ(by_value(s.tokenRing.received), 1000u);
    EXPECT_EQ(by_value(s.tokenRing.transmitted), 2000u);
    DMTokenRingConfig c;
    std::memset(&c, 0x77, sizeof c);
    // 44 is the size the call accepts; 43 is refused in the adapter test. The 0x77 fill makes the
    // later loop over c.zero meaningful.
    c.size = 44;
    ASSERT_EQ(DMGetTokenRingConfig(n, &c), 0);
    EXPECT_EQ(by_value(c.sourceRouting), 192u);
    EXPECT_EQ(by_value(c.laaInUse), 1u);
    EXPECT_EQ(by_value(c.address[0]), 0x40);
    EXPECT_EQ(by_value(c.further), n == kTokenRingFirst ? 0u : 7u);
    for (uint8_t b : c.zero) EXPECT_EQ(b, 0);
    // The record: the address only when it is in use; the further setting
    // only on the newer families.
    c.further = 5;
    ASSERT_EQ(DMConfigTokenRing(n, &c), 0);
    // The twelve record bytes hold source routing 192 as c0 in byte 2, the address in bytes 4 to 9
    // and the further setting as a little-endian 16-bit value at the end, so 5 is written as 0500.
    EXPECT_EQ(hexs(record(n, 0x0a00)),
              n == kTokenRingFirst ? "0000c0014000aabbccdd0000" : "0000c0014000aabbccdd0500");
    c.laaInUse = 0;
    ASSERT_EQ(DMConfigTokenRing(n, &c), 0);
    // Two hex digits make a byte, so position 8 with length 12 selects exactly the six address
    // bytes. c still holds the address, yet zeros must be written once laaInUse is 0.
    EXPECT_EQ(hexs(record(n, 0x0a00)).substr(8, 12), "000000000000");
  }
  // A universal address reads as no locally administered one.
  std::vector<uint8_t> st = ring_status();
  st[4] = 0x00;
  svc(kTokenRingMiravo).set_status(16, 2, 0, st);
  auto c = sized<DMTokenRingConfig>();
  ASSERT_EQ(DMGetTokenRingConfig(kTokenRingMiravo, &c), 0);
  EXPECT_EQ(by_value(c.laaInUse), 0u);
  EXPECT_EQ(by_value(c.address[1]), 0);
}

TEST_F(NicTest, PrinterInformationWithBoundedNameCounts) {
  std::vector<uint8_t> st(362, 0);
  put16(st, 16, 600);
  put16(st, 18, 1200);
  put32(st, 22, 8 << 20);
  st[30] = 200;  // far more input names than there is room for
  // Five names of 20 bytes fill offsets 31 to 130, directly before the output count at 131.
  // Trusting the count of 200 would run on into the other fields; the result is held to five.
  for (int i = 0; i < 5; ++i) puts_(st, 31 + 20 * i, "Tray" + std::to_string(i));
  st[131] = 1;
  puts_(st, 132, "Bin");
  st[232] = 2;
  puts_(st, 233, "PCL");
  // Interpreter names are ten bytes apart, so this fills the second one, 243 to 252, without a
  // terminator. The copy has to add its own, or the string would run on.
  std::fill(st.begin() + 243, st.begin() + 253, 'P');  // a name filling its field
  puts_(st, 283, "LaserJet");
  puts_(st, 330, "SN123");
  st[357] = 1;
  // kAnyInstance gives every port the same reply, so the three entries differ only in portType.
  svc(kDunmar3).set_status(43, 512, sim::ServiceSim::kAnyInstance, st);
  DMPrinterStatus s;
  std::memset(&s, 0xAB, sizeof s);
  s.size = sizeof s;
  ASSERT_EQ(DMGetPrinterStatus(kDunmar3, 0, &s), 0);
  ASSERT_EQ(by_value(s.count), 3u);
  const DMPrinterInfo& e = s.entry[0];
  EXPECT_EQ(by_value(e.portType), 2u);
  EXPECT_EQ(by_value(e.present), 1u);
  EXPECT_EQ(by_value(e.memory), 8u << 20);
  EXPECT_EQ(by_value(e.inputCount), 5u);
  EXPECT_STREQ(e.szInput[4], "Tray4");
  EXPECT_EQ(by_value(e.outputCount), 1u);
  EXPECT_STREQ(e.szOutput[0], "Bin");
  EXPECT_STREQ(e.szOutput[1], "");
  EXPECT_EQ(by_value(e.interpreterCount), 2u);
  EXPECT_STREQ(e.szInterpreter[1], "PPPPPPPPPP");
  EXPECT_STREQ(e.szProduct, "LaserJet");
  EXPECT_STREQ(e.szSerialNumber, "SN123");
  EXPECT_EQ(by_value(e.xResolution), 600u);
  EXPECT_EQ(by_value(e.yResolution), 1200u);
  EXPECT_EQ(by_value(e.flag357), 1u);
  EXPECT_EQ(by_value(e.flag355), 0u);
  EXPECT_EQ(by_value(s.entry[2].portType), 1u);
  s.size = 542;
  EXPECT_EQ(DMGetPrinterStatus(kDunmar3, 0, &s), 5);
}

// Kind 1 returns the front panel through the same entry point, in a structure of another layout,
// hence the cast. The internal card has one port, of type 4. The last two calls show that a
// first-generation device gives -1 for kind 0 and that an unknown kind gives 1.
TEST_F(NicTest, FrontPanelStateAndTheInternalCard) {
  std::vector<uint8_t> st(98, 0);
  puts_(st, 6, "READY");
  st[86] = 1;
  put32(st, 94, 4242);
  svc(kMiravoCard).set_status(43, 516, 0, st);
  DMPrinterPanelStatus s = sized<DMPrinterPanelStatus>();
  ASSERT_EQ(DMGetPrinterStatus(kMiravoCard, 1, reinterpret_cast<DMPrinterStatus*>(&s)), 0);
  ASSERT_EQ(by_value(s.count), 1u);
  EXPECT_EQ(by_value(s.entry[0].portType), 4u);
  EXPECT_STREQ(s.entry[0].szMessage, "READY");
  EXPECT_EQ(by_value(s.entry[0].online), 1u);
  EXPECT_EQ(by_value(s.entry[0].busy), 0u);
  EXPECT_EQ(by_value(s.entry[0].pages), 4242u);
  DMPrinterStatus big = sized<DMPrinterStatus>();
  EXPECT_EQ(DMGetPrinterStatus(kSendra, 0, &big), -1);
  EXPECT_EQ(DMGetPrinterStatus(kDunmar1, 2, &big), 1);
}

}  // namespace
}  // namespace kestrad_test
