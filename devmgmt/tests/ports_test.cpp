// Port lists, port settings (byte images of the port record per family),
// port states, IEEE 1284 device ids and access keys.
#include "../src/services.h"
#include "svc_fixture.h"

namespace kestrad_test {
namespace {

// The values are the library's own codes, not those on the wire. In the port record speed 7
// becomes 5, parity 3 becomes 2 and eight data bits, code 2, become the number 8, while XON/XOFF
// is inverted: on is stored as 0.
DMPortEntry serial_entry() {
  DMPortEntry e{};
  e.portType = 1;
  e.speed = 7;               // 9600
  e.serial.parity = 3;       // even
  e.serial.handshake = 2;    // RTS
  e.serial.xonXoff = 1;
  e.serial.dataBits = 2;     // eight
  e.serial.stopBits = 1;     // one
  return e;
}

// Port type 2 is the first parallel port, 3 the second and 4 the internal card. Records and status
// replies call the parallel ports 16 and 17, and the serial port, type 1 here, 0.
DMPortEntry parallel_entry(uint32_t type, uint32_t speed, uint32_t bidir, uint32_t autolf,
                           uint8_t ecp = 0, uint8_t pjl = 0) {
  DMPortEntry e{};
  e.portType = type;
  e.speed = speed;
  e.parallel.bidirectional = bidir;
  e.parallel.autoLineFeed = autolf;
  e.parallel.ecp = ecp;
  e.parallel.pjl = pjl;
  return e;
}

// The entries keep the given order, and count serves as the next free index. Callers must pass no
// more than entry[] holds, which is three for the models used here.
DMPortConfig config_of(std::initializer_list<DMPortEntry> entries) {
  auto c = sized<DMPortConfig>();
  for (const DMPortEntry& e : entries) c.entry[c.count++] = e;
  return c;
}

TEST_F(ServiceTest, PortListsPerModel) {
  struct Case {
    const char* name;
    std::vector<uint32_t> ports;
  };
  const Case cases[] = {
      {kSendra, {2, 3, 1}}, {kColvy, {2, 3}},      {kMiravo, {2, 3, 1}},
      {kMiravoCard, {4}},   {kMiravo1, {2}},       {kDunmar1, {2}},
      {kDunmar3, {2, 3, 1}}, {kOstrana, {2, 3}},   {kPeskel, {2}},
  };
  // Starts the exchange count afresh, so the zero checked for each device shows that the port list
  // comes from the model already known, without asking the print server.
  quiet();
  for (const Case& c : cases) {
    auto list = sized<DMPortList>();
    ASSERT_EQ(DMGetPorts(c.name, &list), 0) << c.name;
    EXPECT_EQ(std::vector<uint32_t>(list.portType, list.portType + list.count), by_value(c.ports)) << c.name;
    EXPECT_EQ(exchanges(c.name), 0u);
  }
  auto list = sized<DMPortList>();
  // The right size is 20. With 21 even an unknown name gives 5, and only with the right size does
  // it give 4, so the size is checked before the device is looked up.
  list.size = 21;
  EXPECT_EQ(DMGetPorts(kDunmar1, &list), 5);
  EXPECT_EQ(DMGetPorts("NOSUCH", &list), 5);
  list.size = 20;
  EXPECT_EQ(DMGetPorts("NOSUCH", &list), 4);
}

// Each case writes settings, compares the stored record byte by byte, and reads it back through
// the library. The images catch an encoder and a decoder that are wrong in the same way, which a
// round trip alone would let pass.
TEST_F(ServiceTest, PortRecordByteImagesPerFamily) {
  struct Case {
    const char* name;
    DMPortConfig config;
    const char* record;
  };
  // An entry of the older layout is 29 bytes, so with the two-byte count a record is 2 + 3 × 29 =
  // 89 bytes. The last non-zero pair of a parallel entry is the speed, one below the library's
  // code: 3 is stored as 0200 and 4 as 0300.
  const char* old_parallel1 = "1000 dc 0000 01 000000000000000000000000 0100 0200 00000000000000";
  const char* old_parallel2 = "1100 dc 0000 00 000000000000000000000000 0000 0300 00000000000000";
  const char* old_serial = "0000 cd 0000 00 000000000000000000000000 0500 08 01 02 00 00 01 000000";
  std::string old3 = std::string("0300") + old_parallel1 + old_parallel2 + old_serial;
  // The cases keep only c_str() pointers, so both strings have to outlive the loop. The 58 zero
  // digits are the 29 bytes of the third entry, which a two-port model leaves empty.
  std::string old2 = std::string("0200") + old_parallel1 + old_parallel2 + std::string(58, '0');
  // Dunmar entries take 32 bytes and put the speed before a 32-bit mode: speed 2 is stored as 500,
  // which is f401, with mode 0x21. Speed 4 is stored as 0, without mode bit 0x20.
  const Case cases[] = {
      {kSendra,
       config_of({parallel_entry(2, 3, 1, 1), parallel_entry(3, 4, 0, 0), serial_entry()}),
       old3.c_str()},
      {kMiravo,
       config_of({parallel_entry(2, 3, 1, 1), parallel_entry(3, 4, 0, 0), serial_entry()}),
       old3.c_str()},
      {kColvy, config_of({parallel_entry(2, 3, 1, 1), parallel_entry(3, 4, 0, 0)}), old2.c_str()},
      {kMiravoCard, config_of({[] { DMPortEntry e{}; e.portType = 4; e.speed = 1; return e; }()}),
       "0100 1000 dc 0000 01 00000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000"},
      {kDunmar3,
       config_of({parallel_entry(2, 2, 1, 0, 1, 1), parallel_entry(3, 4, 0, 1, 0, 1),
                  serial_entry()}),
       "0300"
       "1000 f401 21000000 000000000000000000000000000000000000000000000000"
       "1100 0000 0a000000 000000000000000000000000000000000000000000000000"
       "0000 0500 08 01 02 00 00 01 00000000000000000000000000000000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The setter takes a pointer to non-const, so it is given a copy and c.config stays intact for
    // the comparison further down.
    DMPortConfig in = c.config;
    ASSERT_EQ(DMSetPortConfig(c.name, &in), 0);
    const auto* rec = record(c.name, 0x0405);
    ASSERT_NE(rec, nullptr);
    std::vector<uint8_t> want = hex(c.record);
    // The expected image is only ever lengthened, with zeros. A longer record must therefore end
    // in zeros, and one that is too short still fails.
    want.resize(rec->size() > want.size() ? rec->size() : want.size());
    EXPECT_EQ(hexs(*rec), hexs(want));

    DMPortConfig back;
    // Fields the read leaves unwritten would show as 0xCC, so no match can come from leftover
    // data.
    std::memset(&back, 0xCC, sizeof back);
    back.size = sizeof back;
    ASSERT_EQ(DMGetPortConfig(c.name, &back), 0);
    EXPECT_EQ(by_value(back.size), 144u);
    ASSERT_EQ(by_value(back.count), by_value(c.config.count));
    for (uint32_t i = 0; i < back.count; ++i) {
      SCOPED_TRACE(i);
      const DMPortEntry& w = c.config.entry[i];
      const DMPortEntry& g = back.entry[i];
      EXPECT_EQ(by_value(g.portType), by_value(w.portType));
      EXPECT_EQ(by_value(g.speed), by_value(w.speed));
      // The port type decides which settings have a meaning. For the internal card, type 4, only
      // type and speed are compared.
      if (w.portType == 1) {
        EXPECT_EQ(by_value(g.serial.parity), by_value(w.serial.parity));
        EXPECT_EQ(by_value(g.serial.handshake), by_value(w.serial.handshake));
        EXPECT_EQ(by_value(g.serial.xonXoff), by_value(w.serial.xonXoff));
        EXPECT_EQ(by_value(g.serial.dataBits), by_value(w.serial.dataBits));
        EXPECT_EQ(by_value(g.serial.stopBits), by_value(w.serial.stopBits));
      } else if (w.portType != 4) {
        EXPECT_EQ(by_value(g.parallel.bidirectional), by_value(w.parallel.bidirectional));
        EXPECT_EQ(by_value(g.parallel.autoLineFeed), by_value(w.parallel.autoLineFeed));
        if (c.name == kDunmar3) {
          EXPECT_EQ(by_value(g.parallel.ecp), by_value(w.parallel.ecp));
          // PJL reads as the port's bit: parallel port 2 shows 2.
          EXPECT_EQ(by_value(g.parallel.pjl), w.parallel.pjl ? (w.portType == 2 ? 1 : 2) : 0);
        }
      }
    }
  }
  // The PJL settings go to a record of their own as one bit for each parallel port: 1 for the
  // first and 2 for the second. Both were switched on, hence 3.
  ASSERT_NE(record(kDunmar3, 0x0408), nullptr);
  EXPECT_EQ(hexs(record(kDunmar3, 0x0408)), hexs(hex("03000000 0000000000000000")));
}

TEST_F(ServiceTest, DunmarParallelSpeedValues) {
  struct Case {
    uint16_t stored;
    uint32_t mode;
    uint32_t reads;
  };
  // The stored speed counts only while mode bit 0x20 is set: 1000 reads as 1 with it and as 4
  // without. A value outside the known steps, such as 777, reads as 2, the same as 500.
  const Case cases[] = {{1000, 0x20, 1}, {500, 0x20, 2}, {330, 0x20, 3},
                        {200, 0x20, 5},  {777, 0x20, 2}, {1000, 0x00, 4}};
  for (const Case& c : cases) {
    store(kDunmar1).clear();
    std::vector<uint8_t> rec(98, 0);
    put16(rec, 0, 1);
    put16(rec, 2, 16);
    // The first entry starts after the two-byte count: port code at 2, speed at 4 and mode at 6.
    put16(rec, 4, c.stored);
    put32(rec, 6, c.mode);
    store(kDunmar1).put(0x50, 0x0405, rec);
    // A reset flushes the library's record cache.
    ASSERT_EQ(DMResetBrelloc(kDunmar1), 0);
    clock->advance(20000);
    auto back = sized<DMPortConfig>();
    ASSERT_EQ(DMGetPortConfig(kDunmar1, &back), 0) << c.stored;
    EXPECT_EQ(by_value(back.entry[0].speed), by_value(c.reads)) << c.stored;
  }
}

// A configuration must have as many entries as the model has ports, or the answer is 6, and each
// type must exist on the model, or it is 17. In the second case the first entry is valid, so the
// missing record shows that all entries are checked before anything is written.
TEST_F(ServiceTest, PortWritesThatDoNotFitTheModelWriteNothing) {
  DMPortConfig two = config_of({parallel_entry(2, 1, 0, 0), parallel_entry(3, 1, 0, 0)});
  EXPECT_EQ(DMSetPortConfig(kDunmar3, &two), 6);
  DMPortConfig bad = config_of({parallel_entry(2, 1, 0, 0), parallel_entry(5, 1, 0, 0),
                                serial_entry()});
  EXPECT_EQ(DMSetPortConfig(kMiravo, &bad), 17);
  DMPortConfig card = config_of({parallel_entry(4, 1, 0, 0)});
  EXPECT_EQ(DMSetPortConfig(kDunmar1, &card), 17);
  EXPECT_EQ(record(kDunmar3, 0x0405), nullptr);
  EXPECT_EQ(record(kMiravo, 0x0405), nullptr);
  EXPECT_EQ(record(kDunmar1, 0x0405), nullptr);
  // Two entries do suit this model, so the size alone accounts for the 5.
  two.size = 143;
  EXPECT_EQ(DMSetPortConfig(kColvy, &two), 5);
}

TEST_F(ServiceTest, PortRecordCountsAreBoundedByTheRecord) {
  // A count far above the three entries a record holds, and a port code
  // that names no port.
  std::vector<uint8_t> rec(98, 0);
  // 98 bytes are the count and three entries of 32, with the port codes at 2, 34 and 66. The count
  // has to come down from 65535 to 3 before it is used to walk the entries.
  put16(rec, 0, 0xFFFF);
  put16(rec, 2, 16);
  put16(rec, 34, 17);
  put16(rec, 66, 0);
  store(kDunmar3).put(0x50, 0x0405, rec);
  auto c = sized<DMPortConfig>();
  ASSERT_EQ(DMGetPortConfig(kDunmar3, &c), 0);
  EXPECT_EQ(by_value(c.count), 3u);
  std::vector<uint8_t> old(89, 0);
  // In the older layout the count of 40 is too large as well, but the unknown port code 0x55 in
  // the first entry decides the result: the read fails with 17.
  put16(old, 0, 40);
  put16(old, 2, 0x55);
  store(kMiravo).put(0x50, 0x0405, old);
  EXPECT_EQ(DMGetPortConfig(kMiravo, &c), 17);
}

// A failed read still leaves a defined structure: 13 is returned, the size is kept, count gives
// the model's three ports and the entries are zero. Callers that look at the structure after an
// error never see their own old bytes.
TEST_F(ServiceTest, FirstGenerationPortReadWithoutRecordKeepsTheSize) {
  DMPortConfig c;
  std::memset(&c, 0xCC, sizeof c);
  c.size = sizeof c;
  EXPECT_EQ(DMGetPortConfig(kSendra, &c), 13);
  EXPECT_EQ(by_value(c.size), 144u);
  EXPECT_EQ(by_value(c.count), 3u);
  EXPECT_EQ(by_value(c.entry[0].portType), 0u);
}

TEST_F(ServiceTest, MiravoFallsBackToPortSettingsStatusWithABoundedCount) {
  // One count byte and three entries of 86 bytes make 259.
  std::vector<uint8_t> st(259, 0);
  st[0] = 200;  // far more entries than a port record holds
  for (int i = 0; i < 3; ++i) {
    size_t s = 1 + 86 * i;
    // Gives the port codes 16, 17 and 0, which come back as the types 2, 3 and 1.
    put16(st, s, i == 2 ? 0 : 16 + i);
    st[s + 62] = 1;          // bidirectional
    // The value 2 goes into the byte at s + 77 and clears the one after it. It is one below the
    // library's code, so the speed reads as 3.
    put16(st, s + 77, 2);    // speed code high / data bits byte
  }
  svc(kMiravo).set_status(17, 3, 0, st);
  auto c = sized<DMPortConfig>();
  ASSERT_EQ(DMGetPortConfig(kMiravo, &c), 0);
  EXPECT_EQ(by_value(c.count), 3u);
  EXPECT_EQ(by_value(c.entry[0].portType), 2u);
  EXPECT_EQ(by_value(c.entry[0].speed), 3u);
  EXPECT_EQ(by_value(c.entry[0].parallel.bidirectional), 1u);
  EXPECT_EQ(by_value(c.entry[1].portType), 3u);
  EXPECT_EQ(by_value(c.entry[2].portType), 1u);
  // The one-port and internal-card models ask for instance 0xFFFF.
  svc(kMiravo1).status_log.clear();
  auto one = sized<DMPortConfig>();
  DMGetPortConfig(kMiravo1, &one);
  ASSERT_FALSE(svc(kMiravo1).status_log.empty());
  EXPECT_EQ(std::get<2>(svc(kMiravo1).status_log.back()), 0xFFFF);
}

TEST_F(ServiceTest, DunmarFallsBackToPortSettingsStatusPerPort) {
  std::vector<uint8_t> serial(72, 0), parallel(72, 0);
  // Unlike the older family, this one answers for each port separately. The instance is the port
  // code, and the settings start at offset 8 of each reply.
  put16(serial, 8, 10);  // 57600
  // Seven data bits come back as code 1 and two stop bits as 2. The speed 10 becomes 12, the same
  // step of two as 5 to 7 in the port record.
  serial[10] = 7;
  serial[11] = 2;
  serial[12] = 1;        // odd
  serial[13] = 1;        // XON/XOFF off
  serial[14] = 1;        // none: (1, 1)
  serial[15] = 1;
  // Here the mode comes before the speed, the reverse of the record. Mode 0x21 gives bidirectional
  // and ECP, and with bit 0x20 set 330 reads as speed 3.
  put32(parallel, 8, 0x20 | 0x01);
  put16(parallel, 12, 330);
  svc(kDunmar3).set_status(17, 5, 0, serial);
  svc(kDunmar3).set_status(17, 5, 16, parallel);
  svc(kDunmar3).set_status(17, 5, 17, parallel);
  // Kind 0 asks for the status directly, while 99 merely selects the other call, which finds no
  // record and falls back to the same replies. Both must fill the structure alike.
  for (uint32_t kind : {0u, 99u}) {
    auto c = sized<DMPortConfig>();
    int r = kind == 0 ? DMGetPortStatus(kDunmar3, 0, &c) : DMGetPortConfig(kDunmar3, &c);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(by_value(c.count), 3u);
    EXPECT_EQ(by_value(c.entry[0].portType), 2u);
    EXPECT_EQ(by_value(c.entry[0].speed), 3u);
    EXPECT_EQ(by_value(c.entry[0].parallel.bidirectional), 1u);
    EXPECT_EQ(by_value(c.entry[0].parallel.ecp), 1u);
    EXPECT_EQ(by_value(c.entry[2].portType), 1u);
    EXPECT_EQ(by_value(c.entry[2].speed), 12u);
    EXPECT_EQ(by_value(c.entry[2].serial.dataBits), 1u);
    EXPECT_EQ(by_value(c.entry[2].serial.stopBits), 2u);
    EXPECT_EQ(by_value(c.entry[2].serial.parity), 2u);
    EXPECT_EQ(by_value(c.entry[2].serial.xonXoff), 0u);
    EXPECT_EQ(by_value(c.entry[2].serial.handshake), 4u);
  }
  // The reads above succeeded, so getting 24 now shows that the fallback asks again and passes on
  // the error instead of reusing earlier settings.
  svc(kDunmar3).fail_status(17, 5, 0x1502);
  auto c = sized<DMPortConfig>();
  EXPECT_EQ(DMGetPortConfig(kDunmar3, &c), 24);
}

// No status reply is set by hand, so the simulator has to build one from the record just written.
// The two ways of reading then have to agree although their layouts differ.
TEST_F(ServiceTest, PortSettingsStatusAgreesWithTheWrittenRecord) {
  for (const char* n : {kMiravo, kDunmar3}) {
    SCOPED_TRACE(n);
    DMPortConfig in = config_of({parallel_entry(2, 3, 1, 1, 1), parallel_entry(3, 4, 0, 0, 1),
                                 serial_entry()});
    ASSERT_EQ(DMSetPortConfig(n, &in), 0);
    auto from_record = sized<DMPortConfig>();
    ASSERT_EQ(DMGetPortConfig(n, &from_record), 0);
    auto from_status = sized<DMPortConfig>();
    ASSERT_EQ(DMGetPortStatus(n, 0, &from_status), 0);
    ASSERT_EQ(by_value(from_status.count), 3u);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(by_value(from_status.entry[i].portType), by_value(from_record.entry[i].portType));
      EXPECT_EQ(by_value(from_status.entry[i].speed), by_value(from_record.entry[i].speed));
      if (from_record.entry[i].portType == 1) {
        EXPECT_EQ(by_value(from_status.entry[i].serial.parity), by_value(from_record.entry[i].serial.parity));
        EXPECT_EQ(by_value(from_status.entry[i].serial.handshake), by_value(from_record.entry[i].serial.handshake));
        EXPECT_EQ(by_value(from_status.entry[i].serial.dataBits), by_value(from_record.entry[i].serial.dataBits));
      } else {
        EXPECT_EQ(by_value(from_status.entry[i].parallel.bidirectional), by_value(from_record.entry[i].parallel.bidirectional));
        EXPECT_EQ(by_value(from_status.entry[i].parallel.autoLineFeed), by_value(from_record.entry[i].parallel.autoLineFeed));
      }
    }
  }
}

TEST_F(ServiceTest, PortStatesWithTheirActiveServices) {
  for (const char* n : {kSendra, kDunmar3}) {
    SCOPED_TRACE(n);
    // The table of port and service pairs starts at 58 with eight bytes a pair. Three pairs end at
    // 82, which is the whole first-generation reply; the other is four bytes longer, too few for a
    // fourth.
    std::vector<uint8_t> services(n == kSendra ? 82 : 86, 0);
    put16(services, 24, 200);  // hostile count: only the entries that fit are read
    // Port 16 is paired with 53 and later with 27, and port 0 with 40. Service 27 is reported as 2
    // and 40 as 5; port 17 is in no pair and so reports 0.
    put16(services, 58, 16);
    put16(services, 62, 53);
    put16(services, 66, 0);
    put16(services, 70, 40);
    put16(services, 74, 16);
    put16(services, 78, 27);  // the last match of a port wins
    svc(n).set_status(29, n == kSendra ? 1 : 4096, 0, services);
    // The key is the port code, and the values are the device flags followed by the two counters.
    // The flags 0x80 and 0x20 together give printer status 32.
    svc(n).port_state[16] = {0x0080 | 0x0020, 11, 22};
    svc(n).port_state[17] = {0x4000, 0, 0};
    svc(n).port_state[0] = {0x0040, 5, 6};
    DMPortStatus st;
    std::memset(&st, 0xCC, sizeof st);
    st.size = sizeof st;
    ASSERT_EQ(DMGetPortStatus(n, 1, &st), 0);
    ASSERT_EQ(by_value(st.count), 3u);
    EXPECT_EQ(by_value(st.entry[0].portType), 2u);
    EXPECT_EQ(by_value(st.entry[0].counter1), 11u);
    EXPECT_EQ(by_value(st.entry[0].counter2), 22u);
    EXPECT_EQ(by_value(st.entry[0].printerStatus), 32u);
    EXPECT_EQ(by_value(st.entry[0].activeService), 2u);
    EXPECT_EQ(by_value(st.entry[1].printerStatus), 64u);
    EXPECT_EQ(by_value(st.entry[1].activeService), 0u);
    EXPECT_EQ(by_value(st.entry[2].printerStatus), 1u);
    EXPECT_EQ(by_value(st.entry[2].activeService), 5u);
  }
  DMPortStatus st = sized<DMPortStatus>();
  EXPECT_EQ(DMGetPortStatus(kDunmar1, 2, &st), 1);
  // 144 is the size of the structure for kind 0. Kind 1 refuses it, so the size is checked against
  // the kind asked for.
  st.size = 144;
  EXPECT_EQ(DMGetPortStatus(kDunmar1, 1, &st), 5);
}

TEST(PrinterStatusBits, FromTheDeviceFlags) {
  struct Case {
    uint16_t flags;
    uint32_t bits;
  };
  // Several flags can be set at once and the first match decides: 0x2000, then 0x4000, then 0x40.
  // After these, 0x80 gives 4 unless 0x20 or 0x10 refines it to 32 or 8. No flag at all gives 2,
  // and 0x8000 alone gives 4.
  const Case cases[] = {{0x2000 | 0x4000, 128}, {0x4000 | 0x40, 64}, {0x40 | 0x80, 1},
                        {0x80 | 0x20, 32},      {0x80 | 0x10, 8},    {0x80, 4},
                        {0x0000, 2},            {0x8000, 4}};
  for (const Case& c : cases) EXPECT_EQ(kestrad::svc::printer_status_of(c.flags), by_value(c.bits)) << c.flags;
}

TEST_F(ServiceTest, DeviceIdsOfThePrintersOnEachPort) {
  // Ids are stored by port code but returned in port list order, so code 16 fills entry 0 and the
  // serial port, code 0, fills entry 2. Code 17 has none and its entry reads as absent.
  svc(kDunmar3).device_ids[16] = "MFG:Acme;MDL:One;";
  svc(kDunmar3).device_ids[0] = "MFG:Acme;MDL:Serial;";
  auto ids = sized<DMDeviceIds>();
  ASSERT_EQ(DMGet1284DeviceIds(kDunmar3, &ids), 0);
  ASSERT_EQ(by_value(ids.count), 3u);
  EXPECT_EQ(by_value(ids.entry[0].portType), 2u);
  EXPECT_EQ(by_value(ids.entry[0].present), 1u);
  EXPECT_STREQ(ids.entry[0].text, "MFG:Acme;MDL:One;");
  EXPECT_EQ(by_value(ids.entry[1].present), 0u);
  EXPECT_EQ(by_value(ids.entry[2].present), 1u);
  EXPECT_STREQ(ids.entry[2].text, "MFG:Acme;MDL:Serial;");

  // A length field beyond the reply is bounded by the reply.
  std::vector<uint8_t> st(1034, 'A');
  put16(st, 8, 0xFFFF);
  svc(kPeskel).set_status(17, 8, 16, st);
  ASSERT_EQ(DMGet1284DeviceIds(kPeskel, &ids), 0);
  EXPECT_EQ(std::strlen(ids.entry[0].text), 1024u);

  DMDeviceIds other;
  std::memset(&other, 0xCC, sizeof other);
  other.size = sizeof other;
  // A family without this function gives 1 but clears the structure all the same, up to the last
  // text byte, and leaves only the size.
  EXPECT_EQ(DMGet1284DeviceIds(kMiravo, &other), 1);
  EXPECT_EQ(by_value(other.size), 6176u);
  EXPECT_EQ(by_value(other.count), 0u);
  EXPECT_EQ(by_value(other.entry[2].text[2047]), 0);
}

TEST_F(ServiceTest, PortAccessKeys) {
  // Before the first write there is no key record, and the read gives 13.
  DMPortSecurityInfo info{};
  EXPECT_EQ(DMGetPortSecurityInfo(kDunmar3, &info), 13);
  std::strcpy(info.szKeyParallel1, "one");
  std::strcpy(info.szKeyParallel2, "twotwotwo12");
  std::strcpy(info.szKeySerial, "");
  ASSERT_EQ(DMSetPortSecurityInfo(kDunmar3, &info), 0);
  ASSERT_NE(record(kDunmar3, 0x0541), nullptr);
  // The record is three fields of twelve bytes padded with zeros. The eleven characters of the
  // second key are the longest that leave room for the terminator.
  EXPECT_EQ(hexs(record(kDunmar3, 0x0541)),
            hexs(hex("6f6e6500000000000000000074776f74776f74776f313200000000000000000000000000")));
  DMPortSecurityInfo back;
  std::memset(&back, 0xCC, sizeof back);
  ASSERT_EQ(DMGetPortSecurityInfo(kDunmar3, &back), 0);
  EXPECT_STREQ(back.szKeyParallel1, "one");
  EXPECT_STREQ(back.szKeyParallel2, "twotwotwo12");
  EXPECT_STREQ(back.szKeySerial, "");
  // The keys are passwords: each read asks the print server, none is cached.
  size_t reads = net.device(kDunmar3).count(5, 21);
  ASSERT_EQ(DMGetPortSecurityInfo(kDunmar3, &back), 0);
  EXPECT_EQ(net.device(kDunmar3).count(5, 21), reads + 1);
  EXPECT_STREQ(back.szKeyParallel2, "twotwotwo12");
  // Twelve characters fill the field and leave no terminator, so the write is refused with 6. The
  // last call passes the same key to a model without this function and gets 1, so the model is
  // checked before the keys.
  std::memset(info.szKeySerial, 'k', 12);
  EXPECT_EQ(DMSetPortSecurityInfo(kDunmar3, &info), 6);
  EXPECT_EQ(DMGetPortSecurityInfo(kMiravo, &info), 1);
  EXPECT_EQ(DMSetPortSecurityInfo(kSendra, &info), 1);
}

}  // namespace
}  // namespace kestrad_test
