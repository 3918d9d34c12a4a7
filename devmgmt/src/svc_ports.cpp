// Ports: the model's port list, the settings of each port (serial line,
// parallel speed and mode, internal card), the port states, the IEEE 1284
// device ids of the attached printers and the printer-port access keys.
#include <algorithm>

#include "codemap.h"
#include "platform/bytes.h"
#include "services.h"

using namespace kestrad;
using namespace kestrad::svc;

namespace {

constexpr int kUnknown = DM_ERR_UNKNOWN_BRELLOC;

// Kind bytes stored at offset 2 of an entry in the older layouts; the internal card's kind comes
// from the family's traits instead.
constexpr uint8_t kKindSerial = 205;
constexpr uint8_t kKindParallel = 220;

// Port records: a u16 count, then one entry per port, of the sizes the
// family's traits give.

// Dunmar parallel mode bits.
constexpr uint32_t kModeBidirectional = 0x01;
// This bit is inverted: set means ECP is off, so a mode word of 0 reads as ECP on.
constexpr uint32_t kModeEcpOff = 0x02;
constexpr uint32_t kModeAutoLineFeed = 0x08;
// Says whether the speed word counts. When it is clear, the speed is reported as 4 and the word is
// ignored.
constexpr uint32_t kModeFixedSpeed = 0x20;

// Forward leads from the device's code to the value in the caller's structures, and reverse leads
// back. Readers use fwd and write_port_config uses rev, with the same maps.
int32_t fwd(const CDMCodeMap& m, uint32_t key) { return m.forward(static_cast<int32_t>(key)); }
int32_t rev(const CDMCodeMap& m, uint32_t value) { return m.reverse(static_cast<int32_t>(value)); }

// Reads the fields of one old-layout port entry. The status 17/3 form holds
// the record's fields from offset 5 on at a shift of 57.
struct OldEntry {
  std::span<const uint8_t> bytes;
  size_t shift;  // 0 for the record, 57 for the status form
  uint32_t at(size_t off, size_t width) const {
    // The port code at offset 0 stands first in both forms and is never shifted. Offset 18 is read
    // at 18 in the record but at 75 in the status form.
    size_t pos = off == 0 ? 0 : off + shift;
    platform::ByteReader r(bytes.data(), bytes.size());
    // An offset that cannot be reached in the entry reads as 0 instead of failing.
    if (!r.seek(pos)) return 0;
    return width == 1 ? r.u8() : width == 2 ? r.u16le() : r.u32le();
  }
};

void decode_serial(DMPortEntry& e, uint32_t baud_index, uint8_t data_bits, uint8_t stop_bits,
                   uint8_t parity, uint8_t xon_off, uint8_t hs_a, uint8_t hs_b) {
  // Record and status readers of all layouts end up here for serial ports, so a change to these
  // codes must be matched in write_port_config.
  e.speed = static_cast<uint32_t>(fwd(maps::baud(), baud_index));
  e.serial.parity = static_cast<uint8_t>(fwd(maps::parity(), parity));
  // The two handshake bytes form one map key with hs_a low: 1 and 2 give 0x0201, or 513.
  e.serial.handshake = static_cast<uint8_t>(fwd(maps::handshake(), hs_a | hs_b << 8));
  // The device's flag has the opposite sense, so its 0 becomes 1 for the caller.
  e.serial.xonXoff = xon_off == 0 ? 1 : 0;
  // The caller's code is 2 for eight data bits and 1 for any other value; the writer turns 2 back
  // into 8 and anything else into 7.
  e.serial.dataBits = data_bits == 8 ? 2 : 1;
  e.serial.stopBits = stop_bits == 1 ? 1 : 2;
}

// One old-layout entry into the caller's entry: 0 or 17.
int decode_old(const CDMBrelloc& d, const OldEntry& s, DMPortEntry& e) {
  // The internal card's records name it with parallel port 1's code.
  uint32_t type = d.record_port_type(port_type_of(s.at(0, 2)));
  // Checked before the entry is touched, so an unknown code leaves no half-filled port behind.
  if (type < 1 || type > 4) return DM_ERR_BAD_PORT_TYPE;
  e.portType = type;
  if (type == DM_PORT_SERIAL) {
    decode_serial(e, s.at(18, 2), static_cast<uint8_t>(s.at(20, 1)),
                  static_cast<uint8_t>(s.at(21, 1)), static_cast<uint8_t>(s.at(22, 1)),
                  static_cast<uint8_t>(s.at(23, 1)), static_cast<uint8_t>(s.at(24, 1)),
                  static_cast<uint8_t>(s.at(25, 1)));
  } else if (type == DM_PORT_INTERNAL) {
    e.speed = s.at(5, 1) == 1 ? 1 : 0;
  } else {
    // Read as 16 bits although the writer stores one byte at 20; that works because the writer
    // leaves byte 21 at zero. The line-feed flag at 18 is handled the same way.
    e.speed = static_cast<uint32_t>(fwd(maps::parallel_speed(), s.at(20, 2)));
    e.parallel.autoLineFeed = s.at(18, 2) == 1 ? 1 : 0;
    e.parallel.bidirectional = s.at(5, 1) == 1 ? 1 : 0;
  }
  return 0;
}

// Dunmar parallel settings from the mode bits and the speed value.
void decode_dunmar_parallel(DMPortEntry& e, uint32_t mode, uint16_t speed) {
  e.speed = (mode & kModeFixedSpeed) ? static_cast<uint32_t>(fwd(maps::dunmar_speed(), speed)) : 4;
  e.parallel.autoLineFeed = (mode & kModeAutoLineFeed) ? 1 : 0;
  e.parallel.bidirectional = (mode & kModeBidirectional) ? 1 : 0;
  e.parallel.ecp = (mode & kModeEcpOff) ? 0 : 1;
}

// The size belongs to the caller and must outlive the memset, so it is saved first and put back
// afterwards.
void clear_keeping_size(DMPortConfig* out) {
  uint32_t size = out->size;
  std::memset(out, 0, sizeof *out);
  out->size = size;
}

// The port settings from status 17/3 (Miravo, when the record is missing).
int miravo_status_settings(CDMBrelloc& d, DMPortConfig* out) {
  uint32_t bit = d.model_bit();
  uint16_t instance = (bit == DM_MODEL_MIRAVO100_1PORT || bit == DM_MODEL_MIRAVO_INTERNAL) ? 0xFFFF : 0;
  std::vector<uint8_t> st;
  int result = read_status(d, st::kPortSettings, instance, st, 259);
  if (result != 0) return result;
  // Done only after a good read, so a failed request leaves the caller's data alone.
  clear_keeping_size(out);
  // One count byte and three entries of 86 make up the 259 bytes asked for. The division rounds
  // down, so a reply of 200 bytes would give two entries, not a cut third one.
  constexpr size_t kEntry = 86;
  // The count comes from the device: no more entries than the record has
  // room for, nor than the reply holds.
  out->count = std::min<uint32_t>({st[0], 3, static_cast<uint32_t>((st.size() - 1) / kEntry)});
  for (uint32_t i = 0; i < out->count; ++i) {
    // Each view is limited to its own entry. With the shift of 57 the last field, at offset 25, is
    // read at 82 and still lies inside the 86 bytes.
    OldEntry e{std::span<const uint8_t>(st).subspan(1 + kEntry * i, kEntry), 57};
    result = decode_old(d, e, out->entry[i]);
    if (result != 0) return result;
  }
  return 0;
}

// The port settings from status 17/5, one port at a time (Dunmar families,
// when the record cannot be read).
int dunmar_status_settings(CDMBrelloc& d, DMPortConfig* out) {
  DMPortList ports;
  // The status replies are asked for port by port, so the list of ports has to come from the model
  // first. Without it nothing is written to out.
  if (!model_ports(d, ports)) return DM_NOT_AVAILABLE;
  clear_keeping_size(out);
  out->count = ports.count;
  for (uint32_t i = 0; i < ports.count; ++i) {
    DMPortEntry& e = out->entry[i];
    e.portType = ports.portType[i];
    std::vector<uint8_t> st;
    // A failure here ends the call with count already set to the full number of ports, so entries
    // from this port on lack their settings.
    int result = read_status(d, st::kDunmarPortSettings, port_code_of(e.portType, d), st, 72);
    if (result != 0) return result;
    platform::ByteReader r(st.data(), st.size());
    // Both kinds of settings start at offset 8. For parallel ports the mode comes before the speed
    // here, while in the port record the speed comes first.
    r.seek(8);
    if (e.portType == DM_PORT_SERIAL) {
      uint16_t baud = r.u16le();
      // Separate declarations fix the order of the reads. As arguments of decode_serial the calls
      // could run in any order and mix up the fields.
      uint8_t data_bits = r.u8(), stop = r.u8(), parity = r.u8(), xon_off = r.u8();
      uint8_t a = r.u8(), b = r.u8();
      decode_serial(e, baud, data_bits, stop, parity, xon_off, a, b);
    } else if (e.portType == DM_PORT_PARALLEL1 || e.portType == DM_PORT_PARALLEL2) {
      uint32_t mode = r.u32le();
      uint16_t speed = r.u16le();
      decode_dunmar_parallel(e, mode, speed);
    }
  }
  return 0;
}

// The first `count` entries of an old-layout port record.
int decode_record_entries(const CDMBrelloc& d, const std::vector<uint8_t>& rec, uint32_t count,
                          DMPortConfig* out) {
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = d.traits().port_entry;
    // Entries follow the two-byte count without gaps, and their size comes from the family's
    // traits. The callers limit count to 3 before they get here.
    OldEntry e{std::span<const uint8_t>(rec).subspan(2 + entry * i, entry), 0};
    int result = decode_old(d, e, out->entry[i]);
    if (result != 0) return result;
  }
  return 0;
}

// Serves both the settings and the status request of this layout. The structure is cleared and the
// port count set before the result is checked, so even a failed read leaves a count with blank
// entries.
int read_first_gen(CDMBrelloc& d, DMPortConfig* out) {
  std::vector<uint8_t> rec;
  int result = read_record(d, kRecPortConfig, rec, d.traits().port_record);
  clear_keeping_size(out);
  out->count = d.port_count();
  if (result != 0) return result;
  return decode_record_entries(d, rec, std::min<uint32_t>(uint32_t{out->count}, 3), out);
}

int read_miravo(CDMBrelloc& d, DMPortConfig* out) {
  std::vector<uint8_t> rec;
  int result = read_record(d, kRecPortConfig, rec, d.traits().port_record);
  // Only a record that is not configured is replaced by the status form; other errors go back to
  // the caller with out unchanged.
  if (result == DM_ERR_NOT_CONFIGURED) return miravo_status_settings(d, out);
  if (result != 0) return result;
  clear_keeping_size(out);
  out->count = std::min<uint32_t>(static_cast<uint32_t>(platform::u16le_at(rec, 0)), 3);
  return decode_record_entries(d, rec, out->count, out);
}

int read_dunmar(CDMBrelloc& d, DMPortConfig* out) {
  const size_t entry = d.traits().port_entry;
  std::vector<uint8_t> rec;
  int result = read_record(d, kRecPortConfig, rec, d.traits().port_record);
  // Here any failed read leads to the status form, unlike in read_miravo. The PJL flags are not
  // read on that path and stay 0.
  if (result != 0) return dunmar_status_settings(d, out);
  std::memset(out, 0, sizeof *out);
  out->size = sizeof *out;
  out->count = std::min<uint32_t>(static_cast<uint32_t>(platform::u16le_at(rec, 0)), 3);
  uint8_t pjl[12] = {};
  // A missing PJL record does not fail the call; the flags then stay 0 from the memset.
  bool have_pjl = d.record_read(rec::kPjl, pjl, sizeof pjl) == 0;
  uint32_t pjl_bits = platform::u32le_at(pjl, 0);
  for (uint32_t i = 0; i < out->count; ++i) {
    platform::ByteReader r(rec.data() + 2 + entry * i, entry);
    DMPortEntry& e = out->entry[i];
    uint32_t type = port_type_of(r.u16le());
    // The word after the port code has two meanings: the baud index for a serial port and the
    // speed for a parallel one.
    uint16_t word = r.u16le();
    if (type == DM_PORT_SERIAL) {
      uint8_t data_bits = r.u8(), stop = r.u8(), parity = r.u8(), xon_off = r.u8();
      uint8_t a = r.u8(), b = r.u8();
      e.portType = type;
      decode_serial(e, word, data_bits, stop, parity, xon_off, a, b);
    } else if (type == DM_PORT_PARALLEL1 || type == DM_PORT_PARALLEL2) {
      e.portType = type;
      decode_dunmar_parallel(e, r.u32le(), word);
      // Bit 0 belongs to parallel port 1 and bit 1 to port 2. The bit is stored as it is, so a set
      // flag reads as 1 for the first port and 2 for the second; test it for non-zero.
      if (have_pjl) e.parallel.pjl = static_cast<uint8_t>(pjl_bits & (type == DM_PORT_PARALLEL1 ? 1 : 2));
    } else {
      return DM_ERR_BAD_PORT_TYPE;
    }
  }
  return 0;
}

// Builds the complete record in memory and writes only at the end, so an entry refused halfway
// through leaves the device unchanged.
int write_port_config(CDMBrelloc& d, const DMPortConfig* in) {
  const FamilyTraits& t = d.traits();
  uint32_t ports = d.port_count();
  // The caller must describe every port of the device, since the record is replaced as a whole and
  // cannot be written for some ports only.
  if (in->count != ports || ports > 3) return DM_ERR_BAD_ARG;
  const bool modes = t.port_mode_bits;
  // Bytes that are not set below go out as zero. The readers depend on this where they take 16
  // bits from a field written as one byte.
  std::vector<uint8_t> rec(t.port_record, 0);
  rec[0] = static_cast<uint8_t>(ports);
  uint32_t pjl_bits = 0;
  for (uint32_t i = 0; i < ports; ++i) {
    const DMPortEntry& e = in->entry[i];
    if (e.portType < 1 || e.portType > 4) return DM_ERR_BAD_PORT_TYPE;
    // Layouts with mode bits have no form for the internal card, and read_dunmar refuses it as
    // well.
    if (modes && e.portType == DM_PORT_INTERNAL) return DM_ERR_BAD_PORT_TYPE;
    uint8_t kind = e.portType == DM_PORT_SERIAL     ? kKindSerial
                   : e.portType == DM_PORT_INTERNAL ? t.internal_card_kind
                                                    : kKindParallel;
    std::span<uint8_t> E = std::span<uint8_t>(rec).subspan(2 + t.port_entry * i, t.port_entry);
    // The writer and E share the same bytes in rec. The mode-bit layout is written in sequence
    // through w, the older layouts by offset through E.
    platform::ByteWriter w(E);
    w.u16le(port_code_of(e.portType, d));

    // The serial values are worked out for every port, but only the serial branches store them.
    uint8_t baud = static_cast<uint8_t>(rev(maps::baud(), e.speed));
    uint8_t data_bits = e.serial.dataBits == 2 ? 8 : 7;
    uint8_t stop = e.serial.stopBits == 1 ? 1 : 2;
    uint8_t parity = static_cast<uint8_t>(rev(maps::parity(), e.serial.parity));
    uint8_t xon_off = e.serial.xonXoff == 0 ? 1 : 0;
    int32_t hs = rev(maps::handshake(), e.serial.handshake);
    // Undoes the joining in decode_serial: 513 is split into 1 for hs_a and 2 for hs_b.
    uint8_t hs_a = static_cast<uint8_t>(hs & 0xFF), hs_b = static_cast<uint8_t>(hs >> 8);

    if (modes) {
      if (e.portType == DM_PORT_SERIAL) {
        // The order must stay the one in which read_dunmar takes the fields: baud word, data bits,
        // stop bits, parity, XON/XOFF, handshake.
        w.u16le(baud).u8(data_bits).u8(stop).u8(parity).u8(xon_off).u8(hs_a).u8(hs_b);
      } else {
        uint32_t mode = 0;
        if (e.parallel.bidirectional) mode |= kModeBidirectional;
        if (e.parallel.autoLineFeed) mode |= kModeAutoLineFeed;
        if (e.parallel.ecp == 0) mode |= kModeEcpOff;
        uint16_t speed = 0;
        // Speed 4 means no fixed speed: the bit stays clear and the word stays 0, which
        // decode_dunmar_parallel turns back into 4.
        if (e.speed != 4) {
          mode |= kModeFixedSpeed;
          speed = static_cast<uint16_t>(rev(maps::dunmar_speed(), e.speed));
        }
        w.u16le(speed).u32le(mode);
        if (e.parallel.pjl) pjl_bits |= e.portType == DM_PORT_PARALLEL1 ? 0x01 : 0x02;
      }
      // Skips the fixed offsets below, which belong to the older layouts and would overwrite the
      // fields just written.
      continue;
    }
    // The offsets from here on are those that decode_old reads; both must change together.
    E[2] = kind;
    if (e.portType == DM_PORT_SERIAL) {
      E[18] = baud;
      E[20] = data_bits;
      E[21] = stop;
      E[22] = parity;
      E[23] = xon_off;
      E[24] = hs_a;
      E[25] = hs_b;
    } else if (e.portType == DM_PORT_INTERNAL) {
      // Families without a card speed leave byte 5 at zero.
      if (t.internal_card_speed) E[5] = static_cast<uint8_t>(e.speed);
    } else {
      E[5] = static_cast<uint8_t>(e.parallel.bidirectional);
      E[18] = static_cast<uint8_t>(e.parallel.autoLineFeed);
      E[20] = static_cast<uint8_t>(rev(maps::parallel_speed(), e.speed));
    }
  }
  if (modes) {
    // The PJL flags of the parallel ports live in the PJL record; its result
    // does not decide the write.
    uint8_t pjl[12] = {static_cast<uint8_t>(pjl_bits)};
    d.record_write(rec::kPjl, pjl, sizeof pjl);
  }
  return d.record_write(kRecPortConfig, rec.data(), rec.size());
}

// Port status, kind 1: the printer state, counters and active service of
// each port.
int port_states(CDMBrelloc& d, DMPortStatus* out) {
  // Starts at 0 and grows with each finished port, so after an error count covers the complete
  // entries only.
  out->count = 0;
  DMPortList ports;
  if (!model_ports(d, ports)) return DM_NOT_AVAILABLE;
  std::vector<uint8_t> services;
  // One reply lists the services of all ports, so it is read once before the loop and searched for
  // each port.
  int result = read_status(d, st::kActiveServices, 0, services, 82);
  if (result != 0) return result;
  // The table of 8-byte entries starts at 58, so the 82 bytes asked for hold three. The lower of
  // this and the device's own count limits the search.
  constexpr size_t kTable = 58, kEntry = 8;
  uint32_t entries = std::min<uint32_t>(static_cast<uint32_t>(platform::u16le_at(services, 24)),
                                        static_cast<uint32_t>((services.size() - kTable) / kEntry));
  for (uint32_t i = 0; i < ports.count; ++i) {
    uint32_t type = ports.portType[i];
    uint16_t code = port_code_of(type, d);
    std::vector<uint8_t> st;
    result = read_status(d, st::kPortState, code, st, 20);
    if (result != 0) return result;
    platform::ByteReader r(st.data(), st.size());
    uint16_t flags = r.u16le();
    uint32_t c1 = r.u32le(), c2 = r.u32le();
    uint32_t service = 0;
    // The search does not stop at a match: if a port code appears twice, the later entry counts.
    // Without a match the service stays 0.
    for (uint32_t k = 0; k < entries; ++k) {
      platform::ByteReader t(services.data() + kTable + kEntry * k, kEntry);
      uint16_t c = t.u16le();
      t.skip(2);
      uint16_t s = t.u16le();
      if (c == code) service = static_cast<uint32_t>(maps::active_service().forward(s));
    }
    DMPortStatusEntry& e = out->entry[out->count++];
    e.portType = type;
    e.zero1 = 0;
    e.counter1 = c1;
    e.zero2 = 0;
    e.counter2 = c2;
    e.printerStatus = printer_status_of(flags);
    e.activeService = service;
    e.zero3 = 0;
  }
  return 0;
}

// A port whose id cannot be read is marked as not present and the loop goes on, so the result can
// be 0 with no id found at all.
int device_ids(CDMBrelloc& d, DMDeviceIds* out) {
  DMPortList ports;
  if (!model_ports(d, ports)) return DM_NOT_AVAILABLE;
  out->count = ports.count;
  for (uint32_t i = 0; i < ports.count; ++i) {
    DMDeviceIdEntry& e = out->entry[i];
    e.portType = ports.portType[i];
    std::vector<uint8_t> st;
    if (read_status(d, st::kDeviceId, port_code_of(e.portType, d), st, 1034) != 0) {
      e.present = 0;
      continue;
    }
    e.present = 1;
    // The length comes from the device: never more than the reply holds.
    size_t n = std::min<size_t>(static_cast<size_t>(platform::u16le_at(st, 8)), st.size() - 10);
    // At most one byte less than the field is copied. The end of the string comes from
    // DMGet1284DeviceIds, which clears the structure beforehand.
    std::memcpy(e.text, st.data() + 10, std::min(n, sizeof e.text - 1));
  }
  return 0;
}

// How each record layout reads its port settings: from the record (with
// what stands in when it cannot be read) and from the status form.
struct PortReaders {
  // A new layout needs a row in the table below; without one, port_readers finds nothing and both
  // requests answer DM_NOT_AVAILABLE.
  Layout layout;
  int (*config)(CDMBrelloc&, DMPortConfig*);
  int (*status)(CDMBrelloc&, DMPortConfig*);
};
constexpr PortReaders kPortReaders[] = {
    {Layout::FirstGen, read_first_gen, read_first_gen},
    {Layout::Miravo, read_miravo, miravo_status_settings},
    {Layout::Dunmar, read_dunmar, dunmar_status_settings},
};

const PortReaders* port_readers(const CDMBrelloc& d) {
  for (const PortReaders& p : kPortReaders)
    if (p.layout == d.traits().layout) return &p;
  return nullptr;
}

}  // namespace

namespace kestrad::svc {

// Does not look at the size field; DMGetPortConfig checks it first, and other callers must pass a
// full DMPortConfig themselves.
int get_port_config(CDMBrelloc& d, DMPortConfig* out) {
  const PortReaders* readers = port_readers(d);
  return readers ? readers->config(d, out) : DM_NOT_AVAILABLE;
}

}  // namespace kestrad::svc

extern "C" {

int DMGetPorts(const char* name, DMPortList* ports) {
  if (!name || !ports) return DM_ERR_BAD_ARG;
  if (size_field(ports) != sizeof(DMPortList)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common,
                   [&](CDMBrelloc& d) -> int { return get_ports(d, ports); });
}

int DMGetPortConfig(const char* name, DMPortConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  if (size_field(config) != sizeof(DMPortConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common,
                   [&](CDMBrelloc& d) -> int { return get_port_config(d, config); });
}

int DMSetPortConfig(const char* name, DMPortConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  if (size_field(config) != sizeof(DMPortConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common,
                   [&](CDMBrelloc& d) -> int { return write_port_config(d, config); });
}

// Kind 0 reads the settings from the status form into a DMPortConfig, and kind 1 reads the port
// states into a DMPortStatus. Any other kind returns 1 without touching the buffer.
int DMGetPortStatus(const char* name, uint32_t kind, void* buffer) {
  if (!name || !buffer) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) -> int {
    if (kind == 0 && size_field(buffer) != sizeof(DMPortConfig)) return DM_ERR_STRUCT_SIZE;
    if (kind == 1 && size_field(buffer) != sizeof(DMPortStatus)) return DM_ERR_STRUCT_SIZE;
    if (kind == 1) return port_states(d, static_cast<DMPortStatus*>(buffer));
    if (kind != 0) return 1;
    const PortReaders* readers = port_readers(d);
    return readers ? readers->status(d, static_cast<DMPortConfig*>(buffer)) : DM_NOT_AVAILABLE;
  });
}

int DMGet1284DeviceIds(const char* name, DMDeviceIds* ids) {
  if (!name || !ids) return DM_ERR_BAD_ARG;
  if (size_field(ids) != sizeof(DMDeviceIds)) return DM_ERR_STRUCT_SIZE;
  // Cleared before the device is contacted, so the ids are not left over from an earlier call when
  // the request fails.
  clear_record(ids, sizeof(DMDeviceIds));
  return on_device(name, kUnknown, OpGroup::DunmarOnly,
                   [&](CDMBrelloc& d) -> int { return device_ids(d, ids); });
}

int DMGetPortSecurityInfo(const char* name, DMPortSecurityInfo* info) {
  if (!name || !info) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DunmarOnly, [&](CDMBrelloc& d) -> int {
    // The keys are printer-port passwords: neither the cache nor our copy
    // keeps them beyond the call.
    std::vector<uint8_t> rec;
    // The record holds three keys of 12 bytes each: parallel 1, parallel 2, serial.
    // DMSetPortSecurityInfo must keep this order.
    int result = read_record(d, rec::kPortSecurity, rec, 36);
    // Comes before the result is checked, so the cached record is dropped after a failed read too.
    d.forget_record(rec::kPortSecurity);
    if (result == 0) {
      std::span<const uint8_t> r(rec);
      put_text(info->szKeyParallel1, r.subspan(0, 12));
      put_text(info->szKeyParallel2, r.subspan(12, 12));
      put_text(info->szKeySerial, r.subspan(24, 12));
    }
    // Runs on both paths, after the keys have been copied to the caller; wiping earlier would hand
    // out empty fields.
    secure_wipe(rec.data(), rec.size());
    return result;
  });
}

int DMSetPortSecurityInfo(const char* name, DMPortSecurityInfo* info) {
  if (!name || !info) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DunmarOnly, [&](CDMBrelloc& d) -> int {
    std::string_view keys[] = {field_text(info->szKeyParallel1), field_text(info->szKeyParallel2),
                               field_text(info->szKeySerial)};
    platform::ByteWriter w;
    for (std::string_view k : keys) {
      // A key that fills its field leaves no room for the terminator: it is
      // refused rather than cut short.
      if (k.size() >= 12) return DM_ERR_BAD_ARG;
      // Each key takes 12 bytes, so the fields stay at 0, 12 and 24 whatever the length of the
      // text. The longest key accepted has 11 characters.
      w.fixed_string(k, 12);
    }
    std::vector<uint8_t> rec = w.take();
    int result = d.record_write(rec::kPortSecurity, rec.data(), rec.size());
    // The cache is cleared whether or not the write succeeded, and only then is the local copy
    // wiped; the result is kept for the caller.
    d.forget_record(rec::kPortSecurity);
    secure_wipe(rec.data(), rec.size());
    return result;
  });
}

}  // extern "C"
