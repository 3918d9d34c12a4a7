// AppleTalk: the print server's zone and, per port, whether AppleTalk
// printing is on, its Chooser name, printer type and font group; the
// service status and the zones the print server sees.
#include <algorithm>
#include <array>

#include "codemap.h"
#include "platform/bytes.h"
#include "services.h"

using namespace kestrad;
using namespace kestrad::svc;

namespace {

constexpr int kUnknown = DM_ERR_UNKNOWN_BRELLOC;
constexpr int kAbsent = DM_ERR_NOT_CONFIGURED;

// The smallest record size accepted; a caller may pass a larger one.
constexpr uint32_t kConfigSize = 511;
constexpr size_t kZoneRecord = 32;
// Per-port record: three {u16 port code, char[32] Chooser name, char[32]
// printer type, 32-byte font bitmap, mode byte}.
constexpr size_t kPortRecord = 297;
// 2 + 32 + 32 + 32 + 1 = 99, which puts the fields at offsets 0, 2, 34, 66 and 98; three entries
// fill the 297 bytes.
constexpr size_t kPortEntry = 99;
constexpr size_t kNameField = 32;
constexpr uint8_t kModeWritten = 3;

// The port switch record: one of the instances of type 0x0206, the one
// whose first word is 0x26; then three port codes of ports with AppleTalk
// off (0xFFFF unused).
constexpr uint16_t kSwitchType = 0x0206;
constexpr uint16_t kSwitchTag = 0x26;
constexpr size_t kSwitchLength = 8;
constexpr uint16_t kSwitchMax = 80;
// 0 could not mark an empty slot, as it is the serial port's code.
constexpr uint16_t kUnusedSlot = 0xFFFF;
// A walk over the instances ends at a handle seen before or after this many.
constexpr int kWalkLimit = 64;
// Replies of the zone list read for one status.
constexpr int kZoneRounds = 256;

using Bitmap = std::array<uint8_t, 32>;

// Takes lower-case hex, two digits a byte, so "3c" becomes 0x3c. A text shorter than 64 digits
// leaves the remaining bytes zero, but it must have an even number of digits.
Bitmap bitmap(const char* hex_text) {
  Bitmap b{};
  for (size_t i = 0; i < b.size() && hex_text[2 * i]; ++i) {
    auto v = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    b[i] = static_cast<uint8_t>(v(hex_text[2 * i]) << 4 | v(hex_text[2 * i + 1]));
  }
  return b;
}

// Font groups 1 to 4 by their bitmaps; group 0 is the zero bitmap.
const Bitmap& font_bitmap(uint32_t group) {
  static const Bitmap kFonts[5] = {
      Bitmap{},
      bitmap("000000003c0000800cf0010000000000000f0000000000000000000000000000"),
      bitmap("001ef0003c0000800ffc010000f0e001800f6060000000000000000000000000"),
      bitmap("000000003c0000800c00010000000000000f0000000000000000000000000000"),
      bitmap("001ef0003c0000800cf0010000f0e001800f6000000000000000000000000000"),
  };
  // A group above 4 gets the zero bitmap, which keeps the index inside the table.
  return kFonts[group <= 4 ? group : 0];
}

// Groups 0 to 3 need an exact match; 4 is the answer for whatever is left, so it covers both its
// own bitmap and patterns the table does not hold. bits must be no longer than 32 bytes.
uint32_t font_group_of(std::span<const uint8_t> bits) {
  for (uint32_t g = 0; g <= 3; ++g)
    if (std::equal(bits.begin(), bits.end(), font_bitmap(g).begin())) return g;
  return 4;
}

// Has no bitmap of its own. set_config stores it as the zero bitmap, which reads back as group 0,
// and get_config turns that into 5 again when the port's settings show that the printer chooses
// the fonts.
constexpr uint32_t kFontByPrinter = 5;
constexpr uint32_t kFontDefault = 4;

// The device port code of an AppleTalk entry: the internal card is stored
// as parallel port 1.
uint16_t apple_code(uint32_t type) {
  return port_code_of(type, kCodeParallel1);
}

struct PortSwitch {
  bool found = false;
  uint32_t handle = 0xFFFFFFFF;
  uint16_t slot[3] = {kUnusedSlot, kUnusedSlot, kUnusedSlot};
};

// Steps through the records of the type by passing the last handle back to raw_read, until one
// starts with the tag. A failed read, a repeated handle or the 64th record ends the walk with
// found still false.
PortSwitch find_port_switch(CDMBrelloc& d) {
  PortSwitch ps;
  uint32_t handle = 0xFFFFFFFF;
  std::vector<uint32_t> seen;
  for (int i = 0; i < kWalkLimit; ++i) {
    RawRecord rec;
    if (raw_read(d, DMREC_CONFIG, kSwitchType, kSwitchMax, handle, kSwitchMax, rec) != 0) break;
    // A device that starts over after its last record would otherwise hand out the same records
    // until the limit.
    if (std::find(seen.begin(), seen.end(), rec.handle) != seen.end()) break;
    seen.push_back(rec.handle);
    handle = rec.handle;
    platform::ByteReader r(rec.data.data(), rec.data.size());
    if (r.u16le() != kSwitchTag || !r.ok()) continue;
    ps.found = true;
    ps.handle = rec.handle;
    for (uint16_t& s : ps.slot) {
      uint16_t v = r.u16le();
      // A record too short for three codes leaves the missing slots unused instead of taking a
      // value from a failed read.
      s = r.ok() ? v : kUnusedSlot;
    }
    break;
  }
  return ps;
}

int write_port_switch(CDMBrelloc& d, const PortSwitch& existing, const uint16_t slots[3]) {
  platform::ByteWriter w;
  // An existing record is rewritten under its own handle; otherwise -1 goes with the command that
  // creates a new one. The four words at the end are the 8 data bytes that kSwitchLength announces
  // twice before them.
  uint32_t handle = existing.found ? existing.handle : 0xFFFFFFFF;
  w.u8(DMREC_CONFIG).u16le(kSwitchType).u16le(kSwitchLength).u32le(handle);
  w.u16le(kSwitchType).u32le(kSwitchLength).u16le(0);
  w.u16le(kSwitchTag).u16le(slots[0]).u16le(slots[1]).u16le(slots[2]);
  uint8_t reply[9] = {};
  uint16_t command = existing.found ? DMCMD_REWRITE_RECORD : DMCMD_WRITE_NEW_RECORD;
  if (send_command(d.name(), command, DMCLASS_RECORD, w.data(), reply) != 0) return DM_ERR_COMM;
  // The first two reply bytes are the device's status, so one nonzero byte means it refused. That
  // gives DM_ERR_GENERAL, apart from the DM_ERR_COMM of a failed send.
  return (reply[0] | reply[1]) == 0 ? 0 : DM_ERR_GENERAL;
}

int delete_port_switch(CDMBrelloc& d, const PortSwitch& existing) {
  platform::ByteWriter w;
  w.u8(DMREC_CONFIG).u16le(kSwitchType).u16le(0).u32le(existing.handle);
  uint8_t reply[9] = {};
  if (send_command(d.name(), DMCMD_DELETE_RECORD, DMCLASS_RECORD, w.data(), reply) != 0)
    return DM_ERR_COMM;
  return (reply[0] | reply[1]) == 0 ? 0 : DM_ERR_GENERAL;
}

// Per-port font groups set by the printer (bidirectional ports).
bool printer_sets_fonts(CDMBrelloc& d) {
  return d.capability(DMCAP_ATALK_PER_PORT) == 1;
}

// Builds the configuration reported when the device has no port record: an empty zone, the model's
// ports switched on, and Chooser names made from the alias, or from the device name when there is
// no alias.
int default_config(CDMBrelloc& d, DMApplePsConfig* c) {
  std::memset(c->szZone, 0, sizeof c->szZone);
  DMPortList ports;
  if (!model_ports(d, ports)) return DM_NOT_AVAILABLE;
  c->count = ports.count;
  std::string base = d.alias().empty() ? d.name() : d.alias();
  DMPortConfig settings{};
  settings.size = sizeof settings;
  bool by_printer = printer_sets_fonts(d);
  if (by_printer) {
    int result = get_port_config(d, &settings);
    if (result != 0) return result;
  }
  for (uint32_t i = 0; i < ports.count; ++i) {
    DMApplePsPort& p = c->port[i];
    std::memset(&p, 0, sizeof p);
    p.portType = ports.portType[i];
    p.on = 1;
    // The second parallel port and the serial port have suffix texts of their own; other types,
    // the internal card included, share text 24.
    int suffix = p.portType == DM_PORT_PARALLEL2 ? 25 : p.portType == DM_PORT_SERIAL ? 26 : 24;
    put_text(p.szChooserName, base + string_text(suffix));
    put_text(p.szPrinterType, string_text(23));
    p.fontGroup = kFontDefault;
    p.mode = 3;
    if (by_printer && (p.portType == DM_PORT_PARALLEL1 || p.portType == DM_PORT_PARALLEL2)) {
      // Settings are matched by port type, not by position, as the two lists need not run in the
      // same order. The bound of 3 limits the entries looked at, whatever count was returned.
      for (uint32_t k = 0; k < std::min<uint32_t>(uint32_t{settings.count}, 3); ++k)
        if (settings.entry[k].portType == p.portType && settings.entry[k].parallel.bidirectional)
          p.fontGroup = kFontByPrinter;
    }
  }
  return 0;
}

int get_config(CDMBrelloc& d, DMApplePsConfig* c) {
  std::vector<uint8_t> zone;
  size_t zone_length = 0;
  int result = read_record(d, rec::kZone, zone, kZoneRecord, &zone_length);
  // A print server without a zone record is normal: the zone is left empty and the ports are still
  // read.
  if (result != 0 && result != kAbsent) return result;
  put_text(c->szZone, std::span<const uint8_t>(zone).first(result == 0 ? zone_length : 0));

  std::vector<uint8_t> rec;
  result = read_record(d, rec::kApplePorts, rec, kPortRecord);
  if (result == kAbsent) {
    default_config(d, c);
    // kAbsent is returned after default_config has run, so this code can come with a filled-in
    // configuration.
    return kAbsent;
  }
  if (result != 0) return result;
  // The record has three entries, so a larger port count would run past its 297 bytes.
  c->count = std::min<uint32_t>(d.port_count(), 3);
  for (uint32_t i = 0; i < c->count; ++i) {
    std::span<const uint8_t> e = std::span<const uint8_t>(rec).subspan(kPortEntry * i, kPortEntry);
    DMApplePsPort& p = c->port[i];
    // Saved before the record is cleared: when the map does not list the stored mode byte, the
    // caller's own value is put back.
    uint32_t mode = p.mode;
    std::memset(&p, 0, sizeof p);
    p.portType = d.record_port_type(port_type_of(platform::u16le_at(e, 0)));
    p.on = 1;
    put_text(p.szChooserName, e.subspan(2, kNameField));
    put_text(p.szPrinterType, e.subspan(34, kNameField));
    p.fontGroup = font_group_of(e.subspan(66, 32));
    int32_t m = maps::apple_mode().forward(e[98]);
    p.mode = m == maps::kUnlisted ? mode : static_cast<uint32_t>(m);
  }
  if (printer_sets_fonts(d)) {
    DMPortConfig settings{};
    settings.size = sizeof settings;
    result = get_port_config(d, &settings);
    if (result != 0) return result;
    for (uint32_t i = 0; i < c->count; ++i) {
      DMApplePsPort& p = c->port[i];
      for (uint32_t k = 0; k < std::min<uint32_t>(uint32_t{settings.count}, 3); ++k) {
        const DMPortEntry& s = settings.entry[k];
        if (s.portType != p.portType) continue;
        bool printer_fonts = p.portType == DM_PORT_INTERNAL ? s.speed == 1 : s.parallel.bidirectional == 1;
        // Only a port without stored fonts changes to 5; a bitmap that was recognised as another
        // group is kept. For the internal card it is the speed field, not the bidirectional flag,
        // that decides.
        if (printer_fonts && p.fontGroup == 0) p.fontGroup = kFontByPrinter;
      }
    }
  }
  // The port record does not say which ports are off, so they start as on and the switch record
  // turns them off. A slot holding 17, for example, clears on for the second parallel port,
  // wherever it stands in the list.
  PortSwitch ps = find_port_switch(d);
  if (ps.found) {
    for (uint32_t k = 0; k < c->count; ++k) {
      if (ps.slot[k] == kUnusedSlot) continue;
      uint32_t type = d.record_port_type(port_type_of(ps.slot[k]));
      for (uint32_t i = 0; i < c->count; ++i)
        if (c->port[i].portType == type) c->port[i].on = 0;
    }
  }
  return 0;
}

// Checks the texts first, then writes the zone, the port record and the switch record in that
// order. A failure stops there and leaves what was already written.
int set_config(CDMBrelloc& d, const DMApplePsConfig* c) {
  // The record is packed: its count is copied, never bound to a reference.
  uint32_t count = std::min<uint32_t>(uint32_t{c->count}, 3);
  // Texts the device record cannot hold with their terminator are refused.
  std::string_view zone = field_text(c->szZone);
  // The limit includes the terminator, so 31 characters fit and 32 are refused.
  if (zone.size() >= kZoneRecord) return DM_ERR_BAD_ARG;
  for (uint32_t i = 0; i < count; ++i)
    if (field_text(c->port[i].szChooserName).size() >= kNameField ||
        field_text(c->port[i].szPrinterType).size() >= kNameField)
      return DM_ERR_BAD_ARG;

  // An empty zone is stored by deleting the record, and one that is already absent is fine.
  int result = zone.empty() ? d.record_delete(rec::kZone)
                            : d.record_write_text(rec::kZone, zone.data(), zone.size());
  if (result != 0 && result != kAbsent) return result;

  // Ports the model does not have are kept off.
  uint16_t slots[3] = {kUnusedSlot, kUnusedSlot, kUnusedSlot};
  if (!d.port_type_valid(DM_PORT_PARALLEL2)) slots[1] = kCodeParallel2;
  if (!d.port_type_valid(DM_PORT_SERIAL)) slots[2] = kCodeSerial;

  // Sent at full length: entries beyond the caller's count stay zero.
  std::vector<uint8_t> rec(kPortRecord, 0);
  size_t next_slot = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const DMApplePsPort& p = c->port[i];
    platform::ByteWriter w(std::span<uint8_t>(rec).subspan(kPortEntry * i, kPortEntry));
    uint16_t code = apple_code(p.portType);
    w.u16le(code);
    w.fixed_string(field_text(p.szChooserName), kNameField);
    w.fixed_string(field_text(p.szPrinterType), kNameField);
    const Bitmap& fonts = font_bitmap(p.fontGroup >= 1 && p.fontGroup <= 4 ? p.fontGroup : 0);
    w.bytes(fonts.data(), fonts.size());
    // The stored mode is fixed, so the caller's p.mode has no effect.
    w.u8(kModeWritten);
    // Slots fill from the front with the ports that are off, not by port number. On a model with
    // three ports, turning off the second parallel and the serial port gives 17, 0, 0xFFFF.
    if (!p.on && next_slot < 3) slots[next_slot++] = code;
  }
  result = d.record_write(rec::kApplePorts, rec.data(), rec.size());
  if (result != 0) return result;
  // The walk is repeated here because its result decides between rewriting the existing record and
  // creating one.
  return write_port_switch(d, find_port_switch(d), slots);
}

int remove_config(CDMBrelloc& d) {
  for (unsigned row : {rec::kZone, rec::kApplePorts}) {
    int result = d.record_delete(row);
    if (result != 0 && result != kAbsent) return result;
  }
  PortSwitch ps = find_port_switch(d);
  if (ps.found) delete_port_switch(d, ps);
  return 0;
}

int service_status(CDMBrelloc& d, DMApplePsStatus* s) {
  std::vector<uint8_t> rec;
  // Read only for its result: without a port record the call ends here, and the status row is not
  // read.
  int result = read_record(d, rec::kApplePorts, rec, kPortRecord);
  if (result != 0) return result;
  std::vector<uint8_t> st;
  result = read_status(d, st::kAppleTalk, 0, st, 87);
  if (result != 0) return result;
  std::span<const uint8_t> r(st);
  // The fields sit at fixed offsets of the 87-byte row: state at 24, zone at 28 to 60, network at
  // 61 to 64 and node at 65 to 70. The last two are copied as raw bytes, with no change of byte
  // order.
  s->state = static_cast<uint32_t>(maps::apple_state().forward(platform::u16le_at(r, 24)));
  put_text(s->szZone, r.subspan(28, 33));
  std::memcpy(s->network, r.data() + 61, 4);
  std::memcpy(s->node, r.data() + 65, 6);
  return 0;
}

// The zone list: {u32 size, u32 count, names each ended by a zero byte},
// kept within the size the caller gives.
int zone_list(CDMBrelloc& d, uint8_t* buffer) {
  if (d.capability(DMCAP_ATALK_PORT_STATUS) == 0) return 1;
  uint32_t size = size_field(buffer);
  constexpr size_t kHeader = 8;
  if (size < kHeader) return DM_ERR_BUFFER_SMALL;
  uint32_t count = 0;
  size_t at = kHeader;
  uint16_t instance = 0;
  int result = 0;
  // The device lists its zones over several replies, and each names the instance to ask for next.
  // The loop ends when a reply has no more to follow, on an error, when the buffer is full or
  // after 256 replies.
  for (int round = 0; round < kZoneRounds; ++round) {
    std::vector<uint8_t> st;
    result = read_status(d, st::kZones, instance, st, 404);
    if (result != 0) break;
    platform::ByteReader r(st.data(), st.size());
    uint16_t next = r.u16le();
    uint8_t more = r.u8();
    uint8_t names = r.u8();
    for (unsigned k = 0; k < names; ++k) {
      std::string zone = r.cstring();
      if (!r.ok()) break;
      // The zero byte counts too. With a size of 20, two five-letter names take 8 + 6 + 6 = 20
      // bytes and just fit; a third gives DM_ERR_BUFFER_SMALL.
      if (at + zone.size() + 1 > size) {
        result = DM_ERR_BUFFER_SMALL;
        break;
      }
      std::memcpy(buffer + at, zone.data(), zone.size());
      buffer[at + zone.size()] = 0;
      at += zone.size() + 1;
      ++count;
    }
    // The breaks above leave only the loop over names, so a full buffer has to be caught again
    // here.
    if (result != 0 || !more) break;
    instance = next;
  }
  // The count is stored on failure as well, so the names copied before an error can still be read.
  // memcpy also works when the caller's buffer is not aligned for a uint32_t.
  std::memcpy(buffer + 4, &count, sizeof count);
  return result;
}

}  // namespace

extern "C" {

int DMGetApplePSConfig(const char* name, int, DMApplePsConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) -> int {
    if (size_field(config) < kConfigSize) return DM_ERR_STRUCT_SIZE;
    return get_config(d, config);
  });
}

int DMConfigApplePS(const char* name, int, DMApplePsConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) -> int {
    if (size_field(config) < kConfigSize) return DM_ERR_STRUCT_SIZE;
    return set_config(d, config);
  });
}

int DMRemoveApplePSConfig(const char* name) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common,
                   [&](CDMBrelloc& d) -> int { return remove_config(d); });
}

int DMGetApplePSStatus(const char* name, uint32_t index, void* buffer) {
  if (!name || !buffer) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) -> int {
    // The index decides what buffer must be: a whole DMApplePsStatus for 0, or for 1 a block whose
    // first field already holds its size in bytes. Other values return 1.
    if (index == 0) return service_status(d, static_cast<DMApplePsStatus*>(buffer));
    if (index == 1) return zone_list(d, static_cast<uint8_t*>(buffer));
    return 1;
  });
}

}  // extern "C"
