// AppleTalk: the per-port record, the port switch instances of record 0x0206,
// font groups, defaults, the service status and the zone list.
#include "svc_fixture.h"

namespace kestrad_test {
namespace {

// Builds one zeroed port entry with the test's usual printer type and mode 3. Port types follow
// the API: 2 is parallel port 1, 3 parallel port 2, 1 the serial port.
DMApplePsPort aport(uint32_t type, uint32_t on, const char* chooser, uint32_t font = 4) {
  DMApplePsPort p{};
  p.portType = type;
  p.on = on;
  std::strcpy(p.szChooserName, chooser);
  std::strcpy(p.szPrinterType, "LaserWriter");
  p.fontGroup = font;
  p.mode = 3;
  return p;
}

// Appends the ports in list order, which matters because the tests compare the results by index,
// not by port type.
DMApplePsConfig aconfig(std::initializer_list<DMApplePsPort> ports, const char* zone = "") {
  auto c = sized<DMApplePsConfig>();
  std::strcpy(c.szZone, zone);
  for (const DMApplePsPort& p : ports) c.port[c.count++] = p;
  return c;
}

// The AppleTalk instance of the port switch records.
std::string switch_hex(ServiceTest& t, sim::RecordStore& s) {
  (void)t;
  // Instances of type 0x0206 are told apart by their first word.
  std::vector<uint8_t> req = hex("50 0602 5000 ffffffff");
  // Each round asks for the instance after the handle in request bytes 5 to 8; ffffffff starts the
  // walk. A nonzero status in the first two reply bytes ends it. Instance data starts at reply
  // byte 17, and the AppleTalk instance is the one whose first word is 0x0026, stored low byte
  // first as 26 00. Otherwise the reply's handle is copied into the request, without which the
  // same instance would come back every time.
  for (int i = 0; i < 10; ++i) {
    std::vector<uint8_t> r = s.read(req);
    if (r[0] || r[1]) return "(none)";
    std::vector<uint8_t> data(r.begin() + 17, r.end());
    if (data.size() >= 2 && data[0] == 0x26 && data[1] == 0) return hexs(data);
    std::copy(r.begin() + 5, r.begin() + 9, req.begin() + 5);
  }
  return "(none)";
}

// Checks the switch record as stored and as read back. After the 0x0026 tag it has three slots,
// each holding the code of a port that is off (0x0010 parallel 1, 0x0011 parallel 2, 0x0000
// serial) or ffff when free. A slot does not belong to a port: on kDunmar3, switching off parallel
// 2 alone puts 1100 in the first slot.
TEST_F(ServiceTest, PortSwitchRecordPerModel) {
  // Another instance of the record type, which the walk passes over.
  for (const char* n : {kDunmar3, kColvy, kOstrana, kPeskel}) store(n).put(0x50, 0x0206, hex("1100 2222"));
  struct Case {
    const char* name;
    DMApplePsConfig config;
    const char* list;
    // Expected on value of each port at read-back, in the order the ports were configured; its
    // size is also the expected port count.
    std::vector<uint32_t> on;
  };
  // Servers appear more than once on purpose: a later row must replace what the earlier one
  // stored. The second kDunmar3 row turns parallel 2 back on, so its 1100 has to become ffff
  // again.
  const Case cases[] = {
      {kDunmar3, aconfig({aport(2, 1, "A"), aport(3, 0, "B"), aport(1, 1, "C")}), "2600 1100 ffff ffff", {1, 0, 1}},
      {kDunmar3, aconfig({aport(2, 1, "A"), aport(3, 1, "B"), aport(1, 1, "C")}), "2600 ffff ffff ffff", {1, 1, 1}},
      // Two-port models: only the port they lack is preset off.
      {kColvy, aconfig({aport(2, 1, "A"), aport(3, 1, "B")}), "2600 ffff ffff 0000", {1, 1}},
      {kOstrana, aconfig({aport(2, 0, "A"), aport(3, 1, "B")}), "2600 1000 ffff 0000", {0, 1}},
      {kOstrana, aconfig({aport(2, 0, "A"), aport(3, 0, "B")}), "2600 1000 1100 0000", {0, 0}},
      {kPeskel, aconfig({aport(2, 1, "A")}), "2600 ffff 1100 0000", {1}},
      {kPeskel, aconfig({aport(2, 0, "A")}), "2600 1000 1100 0000", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.list);
    DMApplePsConfig in = c.config;
    ASSERT_EQ(DMConfigApplePS(c.name, 0, &in), 0);
    // Passing the expected text through hex and hexs drops its spaces, so it compares equal to the
    // dump of the record.
    EXPECT_EQ(switch_hex(*this, store(c.name)), hexs(hex(c.list)));
    DMApplePsConfig back = sized<DMApplePsConfig>();
    ASSERT_EQ(DMGetApplePSConfig(c.name, 0, &back), 0);
    ASSERT_EQ(by_value(back.count), c.on.size());
    for (size_t i = 0; i < c.on.size(); ++i) EXPECT_EQ(by_value(back.port[i].on), by_value(c.on[i])) << i;
  }
  // The other instance is left alone, and only one AppleTalk instance exists.
  size_t tagged = 0;
  // Repeats the walk to its end instead of stopping at the first match, so a second AppleTalk
  // instance added by a rewrite would be counted. The low tag byte is enough here, as the other
  // instance starts with 0x11.
  std::vector<uint8_t> req = hex("50 0602 5000 ffffffff");
  for (int i = 0; i < 10; ++i) {
    auto r = store(kDunmar3).read(req);
    if (r[0] || r[1]) break;
    if (r[17] == 0x26) ++tagged;
    std::copy(r.begin() + 5, r.begin() + 9, req.begin() + 5);
  }
  EXPECT_EQ(tagged, 1u);
}

// Pins the byte image of record 0x0d02: one 99-byte entry per port, so three ports make 297 bytes.
// An entry holds the port code at 0, the chooser name at 2, the printer type at 34, a 32-byte font
// bitmap at 66 and the mode at 98.
TEST_F(ServiceTest, PerPortRecordImageAndFontGroups) {
  DMApplePsConfig c = aconfig({aport(2, 1, "Front-P1", 1), aport(3, 1, "Front-P2", 5),
                               aport(1, 1, "Front-S1", 9)},
                              "Sales");
  ASSERT_EQ(DMConfigApplePS(kSendra, 0, &c), 0);
  EXPECT_EQ(hexs(record(kSendra, 0x0d00)), hexs(hex("53616c657300")));
  const auto* rec = record(kSendra, 0x0d02);
  ASSERT_NE(rec, nullptr);
  ASSERT_EQ(rec->size(), 297u);
  std::vector<uint8_t> e0(rec->begin(), rec->begin() + 99);
  std::vector<uint8_t> want(99, 0);
  put16(want, 0, 16);
  puts_(want, 2, "Front-P1");
  puts_(want, 34, "LaserWriter");
  std::vector<uint8_t> ibm17 = hex("000000003c0000800cf0010000000000000f0000000000000000000000000000");
  std::copy(ibm17.begin(), ibm17.end(), want.begin() + 66);
  want[98] = 3;
  // Entry 1 starts at 99, so its bitmap is bytes 165 to 196; entry 2 starts at 198, with its
  // bitmap at 264. The 32 bytes print as 64 zeros.
  EXPECT_EQ(hexs(e0), hexs(want));
  // Font group 5 and unknown groups are stored as the zero bitmap.
  EXPECT_EQ(hexs(std::vector<uint8_t>(rec->begin() + 99 + 66, rec->begin() + 99 + 98)), std::string(64, '0'));
  EXPECT_EQ(hexs(std::vector<uint8_t>(rec->begin() + 198 + 66, rec->begin() + 198 + 98)), std::string(64, '0'));

  DMApplePsConfig back = sized<DMApplePsConfig>();
  ASSERT_EQ(DMGetApplePSConfig(kSendra, 0, &back), 0);
  EXPECT_STREQ(back.szZone, "Sales");
  // The record holds no group number, so a read has to recover the group from the bitmap.
  EXPECT_EQ(by_value(back.port[0].fontGroup), 1u);
  EXPECT_EQ(by_value(back.port[1].fontGroup), 0u);  // no printer-set fonts on the first generation
  EXPECT_STREQ(back.port[2].szChooserName, "Front-S1");
  EXPECT_EQ(by_value(back.port[2].mode), 3u);

  // A stored bitmap that matches no group reads as group 4.
  std::vector<uint8_t> odd = *rec;
  // Changes the first bitmap byte of entry 0 from 00 to ff. Being neither a known bitmap nor all
  // zeros, it must read as 4, not as the 0 a zero bitmap gives.
  odd[66] = 0xFF;
  store(kColvy).put(0x50, 0x0d02, odd);
  ASSERT_EQ(DMGetApplePSConfig(kColvy, 0, &back), 0);
  EXPECT_EQ(by_value(back.port[0].fontGroup), 4u);
}

// Font group 5 depends on the port configuration as well as on the AppleTalk record, so the ports
// are configured first.
TEST_F(ServiceTest, PrinterSetFontsOnBidirectionalPortsOfTheNewerFamilies) {
  // Parallel port 2 bidirectional, parallel port 1 not.
  DMPortConfig ports = sized<DMPortConfig>();
  ports.count = 3;
  ports.entry[0].portType = 2;
  ports.entry[0].speed = 1;
  ports.entry[1].portType = 3;
  ports.entry[1].speed = 1;
  ports.entry[1].parallel.bidirectional = 1;
  ports.entry[2].portType = 1;
  ports.entry[2].speed = 7;
  ASSERT_EQ(DMSetPortConfig(kDunmar3, &ports), 0);
  // Defaults: font group 5 on the bidirectional parallel port.
  DMApplePsConfig c = sized<DMApplePsConfig>();
  // Answer 13 means that no record is stored, yet the structure is still filled with the defaults
  // checked below.
  ASSERT_EQ(DMGetApplePSConfig(kDunmar3, 0, &c), 13);
  EXPECT_EQ(by_value(c.port[0].fontGroup), 4u);
  EXPECT_EQ(by_value(c.port[1].fontGroup), 5u);
  EXPECT_EQ(by_value(c.port[2].fontGroup), 4u);
  // Group 5 written reads back as 5 only on the bidirectional port.
  DMApplePsConfig w = aconfig({aport(2, 1, "A", 5), aport(3, 1, "B", 5), aport(1, 1, "C", 5)});
  ASSERT_EQ(DMConfigApplePS(kDunmar3, 0, &w), 0);
  ASSERT_EQ(DMGetApplePSConfig(kDunmar3, 0, &c), 0);
  EXPECT_EQ(by_value(c.port[0].fontGroup), 0u);
  EXPECT_EQ(by_value(c.port[1].fontGroup), 5u);
  EXPECT_EQ(by_value(c.port[2].fontGroup), 0u);
}

// Default chooser names are the alias plus a port suffix, such as "Lab-P1". The structure is
// filled with 0x44 first, so a field the call leaves unset cannot pass as an empty or zero
// default.
TEST_F(ServiceTest, AppleTalkDefaultsFromTheAlias) {
  ASSERT_EQ(DMSetBrellocAlias(kSendra, "Lab"), 0);
  DMApplePsConfig c;
  std::memset(&c, 0x44, sizeof c);
  c.size = 511;
  ASSERT_EQ(DMGetApplePSConfig(kSendra, 0, &c), 13);
  EXPECT_STREQ(c.szZone, "");
  ASSERT_EQ(by_value(c.count), 3u);
  EXPECT_STREQ(c.port[0].szChooserName, "Lab-P1");
  EXPECT_STREQ(c.port[1].szChooserName, "Lab-P2");
  EXPECT_STREQ(c.port[2].szChooserName, "Lab-S1");
  EXPECT_STREQ(c.port[2].szPrinterType, "LaserWriter");
  EXPECT_EQ(by_value(c.port[2].on), 1u);
  EXPECT_EQ(by_value(c.port[2].fontGroup), 4u);
  EXPECT_EQ(by_value(c.port[2].mode), 3u);
  // Without an alias the device name; the internal card is "-P1".
  ASSERT_EQ(DMGetApplePSConfig(kMiravoCard, 0, &c), 13);
  ASSERT_EQ(by_value(c.count), 1u);
  EXPECT_EQ(by_value(c.port[0].portType), 4u);
  // Compares just the last three characters, which keeps the test independent of the device name
  // in front of them.
  EXPECT_EQ(std::string(c.port[0].szChooserName).substr(std::string(c.port[0].szChooserName).size() - 3), "-P1");
  // The accepted size is 511 bytes; one byte less is refused with 5.
  c.size = 510;
  EXPECT_EQ(DMGetApplePSConfig(kSendra, 0, &c), 5);
}

TEST_F(ServiceTest, ZoneAndRemove) {
  DMApplePsConfig c = aconfig({aport(2, 0, "A"), aport(3, 1, "B"), aport(1, 1, "C")}, "Zone 9");
  ASSERT_EQ(DMConfigApplePS(kMiravo, 0, &c), 0);
  // An empty zone deletes the zone record instead of storing an empty string.
  std::strcpy(c.szZone, "");
  ASSERT_EQ(DMConfigApplePS(kMiravo, 0, &c), 0);
  EXPECT_EQ(record(kMiravo, 0x0d00), nullptr);
  // A zone of 40 characters is too long and is refused with 6.
  std::memset(c.szZone, 'z', 40);
  c.szZone[40] = 0;
  EXPECT_EQ(DMConfigApplePS(kMiravo, 0, &c), 6);
  ASSERT_EQ(DMRemoveApplePSConfig(kMiravo), 0);
  EXPECT_EQ(record(kMiravo, 0x0d02), nullptr);
  EXPECT_EQ(switch_hex(*this, store(kMiravo)), "(none)");
  // Removing again with nothing stored still answers 0.
  EXPECT_EQ(DMRemoveApplePSConfig(kMiravo), 0);
}

// The walk goes on from the handle of the last reply, so a device that repeats a handle would keep
// it going. The read must notice this and still succeed.
TEST_F(ServiceTest, PortSwitchWalkEndsAtARepeatedHandle) {
  // A device that answers every raw read with the same other instance.
  std::vector<uint8_t> loop(17 + 8, 0);
  // The forced reply has status 0, the handle at 5, the type at 9, the data length at 11 and the
  // data at 17. Its tag 0x11 is not the AppleTalk one, so the walk has a reason to continue.
  put32(loop, 5, 0x4242);
  put16(loop, 9, 0x0206);
  put32(loop, 11, 8);
  put16(loop, 17, 0x11);
  for (int i = 0; i < 100; ++i) svc(kDunmar1).force_reply(5, 21, loop);
  DMApplePsConfig c = aconfig({aport(2, 1, "A")});
  // With a port record present the read answers 0 instead of 13 for a missing configuration.
  store(kDunmar1).put(0x50, 0x0d02, std::vector<uint8_t>(297, 0));
  dev(kDunmar1).clear_log();
  DMApplePsConfig back = sized<DMApplePsConfig>();
  ASSERT_EQ(DMGetApplePSConfig(kDunmar1, 0, &back), 0);
  EXPECT_LT(dev(kDunmar1).count(5, 21), 10u);
  (void)c;
}

TEST_F(ServiceTest, AppleTalkStatus) {
  DMApplePsStatus s{};
  EXPECT_EQ(DMGetApplePSStatus(kDunmar1, 0, &s), 13);
  DMApplePsConfig c = aconfig({aport(2, 1, "A")});
  ASSERT_EQ(DMConfigApplePS(kDunmar1, 0, &c), 0);
  // Status reply layout: state at 24, the 33-byte zone field at 28, the network at 61 and the node
  // at 65.
  std::vector<uint8_t> st(87, 0);
  put16(st, 24, 4);
  std::fill(st.begin() + 28, st.begin() + 61, 'Z');  // no terminator in the field
  puts_(st, 61, "\x01\x02\x03\x04");
  puts_(st, 65, "\x0a\x0b\x0c\x0d\x0e\x0f");
  svc(kDunmar1).set_status(37, 0, 0, st);
  std::memset(&s, 0x55, sizeof s);
  ASSERT_EQ(DMGetApplePSStatus(kDunmar1, 0, &s), 0);
  EXPECT_EQ(by_value(s.state), 4u);
  // All 33 bytes of the zone are kept and the call adds the terminator itself; the 0x55 fill
  // ensures that no zero was there before.
  EXPECT_EQ(std::strlen(s.szZone), 33u);
  EXPECT_EQ(by_value(s.network[3]), 4);
  EXPECT_EQ(by_value(s.node[5]), 0x0f);
  EXPECT_EQ(DMGetApplePSStatus(kSendra, 1, &s), 1);
  EXPECT_EQ(DMGetApplePSStatus(kDunmar1, 2, &s), 1);
}

// The caller puts the buffer size in the first word; the call puts the count in the second and
// packs the names, each with its NUL, from byte 8. A "Zone-N" name takes 7 bytes, so the tenth
// starts at 8 + 63 = 71.
TEST_F(ServiceTest, ZoneListIsChainedAndKeptWithinTheCallersSize) {
  auto& zones = svc(kDunmar3).zones;
  for (int i = 0; i < 10; ++i) zones.push_back("Zone-" + std::to_string(i));
  std::vector<uint8_t> buf(16384, 0xEE);
  uint32_t size = static_cast<uint32_t>(buf.size());
  std::memcpy(buf.data(), &size, 4);
  ASSERT_EQ(DMGetApplePSStatus(kDunmar3, 1, buf.data()), 0);
  uint32_t count;
  std::memcpy(&count, buf.data() + 4, 4);
  EXPECT_EQ(count, 10u);
  EXPECT_STREQ(reinterpret_cast<char*>(buf.data() + 8), "Zone-0");
  EXPECT_STREQ(reinterpret_cast<char*>(buf.data() + 8 + 7 * 9), "Zone-9");
  // A size that holds three names: three, and 18.
  std::fill(buf.begin(), buf.end(), 0xEE);
  // This makes 32 bytes: three names end at 29, and the 3 bytes left cannot hold a fourth. The
  // byte at 32 must keep its 0xEE fill.
  size = 8 + 7 * 3 + 3;
  std::memcpy(buf.data(), &size, 4);
  EXPECT_EQ(DMGetApplePSStatus(kDunmar3, 1, buf.data()), 18);
  std::memcpy(&count, buf.data() + 4, 4);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(buf[size], 0xEE);
  // A device that always says more: the rounds are bounded.
  std::vector<uint8_t> endless(404, 0);
  endless[2] = 1;
  // Every round gets this same reply whatever instance it asks for, so only a limit in the call
  // itself can end the chain.
  svc(kOstrana).set_status(37, 1, sim::ServiceSim::kAnyInstance, endless);
  size = 64;
  std::memcpy(buf.data(), &size, 4);
  EXPECT_EQ(DMGetApplePSStatus(kOstrana, 1, buf.data()), 0);
}

}  // namespace
}  // namespace kestrad_test
