// TCP/IP: the address settings and their methods, the TCP/IP status (state,
// per-port LPD status, methods in use), WINS, and the first generation's
// per-port LPD addresses.
#include <algorithm>

#include "codemap.h"
#include "platform/bytes.h"
#include "services.h"

using namespace kestrad;
using namespace kestrad::svc;

namespace {

constexpr int kUnknown = DM_ERR_UNKNOWN_BRELLOC;
// Marks a record the device does not hold. read_methods and read_address turn it into a default or
// an untouched field, and remove_ip counts it as already removed.
constexpr int kAbsent = DM_ERR_NOT_CONFIGURED;

// Address method word.
constexpr uint32_t kDhcpAllowed = 0x04;
constexpr uint32_t kBootpAllowed = 0x08;
constexpr uint32_t kRarpAllowed = 0x10;
constexpr uint32_t kFixed = 0x20;
constexpr uint32_t kFromDhcp = 0x40;
constexpr uint32_t kFromBootp = 0x80;
constexpr uint32_t kFromRarp = 0x100;
constexpr uint32_t kFixedChosen = 0x200;
// The mask is 0x04 | 0x08 | 0x10 | 0x20 = 0x3C. set_ip clears these bits before it sets newly
// allowed methods, so the bits that tell where the address came from survive that change.
constexpr uint32_t kAllowedBits = kDhcpAllowed | kBootpAllowed | kRarpAllowed | kFixed;

constexpr uint32_t kDefaultArpTimeout = 24;

bool has_dhcp(CDMBrelloc& d) { return d.capability(DMCAP_DHCP) == 1; }
// The extended TCP/IP and LPD status, where the firmware has it (every
// version of the Dunmar families, none of the first generation).
bool extended_status(CDMBrelloc& d) { return d.capability(DMCAP_TCPIP_STATUS_EXT) != 0; }
bool dhcp_or_fixed(const CDMBrelloc& d) { return d.traits().ip_methods == IpMethods::DhcpOrFixed; }

// The method word the device assumes when it holds none.
uint32_t default_methods(CDMBrelloc& d, bool for_status) {
  // With no method word, the configuration reads as fixed, while the status gets 0x1C, whose 0x04
  // bit makes method_status report DHCP as configured.
  if (dhcp_or_fixed(d)) return for_status ? 0x1C : kFixed;
  // 0x1C is DHCP, BOOTP and RARP together (0x04 + 0x08 + 0x10); 0x18 is the same set without DHCP.
  return has_dhcp(d) ? 0x1C : 0x18;
}

// *value is written only on success, so callers set it beforehand and can tell a missing record by
// the result.
int read_u32(CDMBrelloc& d, unsigned row, uint32_t* value) {
  uint8_t b[4] = {};
  int result = d.record_read(row, b, sizeof b);
  if (result == 0) *value = platform::u32le_at(b, 0);
  return result;
}

// The bytes are laid out by hand, low byte first, so the record does not depend on the host's byte
// order: 0x220 goes out as 20 02 00 00.
int write_u32(CDMBrelloc& d, unsigned row, uint32_t value) {
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return d.record_write(row, b, sizeof b);
}

// Reads the method word; only a missing record takes the device's default.
int read_methods(CDMBrelloc& d, bool for_status, uint32_t* word) {
  int result = read_u32(d, rec::kIpMethods, word);
  if (result == kAbsent) {
    *word = default_methods(d, for_status);
    return 0;
  }
  return result;
}

// Copies an address record into a field when the device holds it; a missing
// record leaves the field, any other failure is reported.
int read_address(CDMBrelloc& d, unsigned row, uint8_t field[4]) {
  // The record goes to a local buffer first, so a failed read cannot leave the caller's field half
  // changed.
  uint8_t b[4] = {};
  int result = d.record_read(row, b, sizeof b);
  if (result == 0) std::memcpy(field, b, 4);
  return result == kAbsent ? 0 : result;
}

// Fixed and origin bits are ignored, so a word without an allowed method gives 0. get_ip and
// method_status replace that 0 with a default set.
uint32_t methods_of(uint32_t word) {
  uint32_t m = 0;
  if (word & kDhcpAllowed) m |= DM_IP_DHCP;
  if (word & kBootpAllowed) m |= DM_IP_BOOTP;
  if (word & kRarpAllowed) m |= DM_IP_RARP;
  return m;
}

// Fills the settings in one of two ways. The DHCP-or-fixed families keep the caller's structure
// and overwrite only what the device holds; for the others it is cleared first, so a missing
// address reads as zeros.
int get_ip(CDMBrelloc& d, DMTcpipConfig* c) {
  int result;
  if (dhcp_or_fixed(d)) {
    if ((result = read_address(d, rec::kIpAddress, c->address)) != 0) return result;
    uint32_t word = 0;
    if ((result = read_methods(d, false, &word)) != 0) return result;
    // The choice is two-way here: without the DHCP bit the answer is fixed, whatever other bits
    // the word holds.
    c->methods = (word & kDhcpAllowed) ? DM_IP_DHCP : DM_IP_FIXED;
    if ((result = read_address(d, rec::kIpMask, c->mask)) != 0) return result;
    if ((result = read_address(d, rec::kIpGateway, c->gateway)) != 0) return result;
    uint8_t arp[2] = {};
    result = d.record_read(rec::kArpTimeout, arp, sizeof arp);
    if (result != 0 && result != kAbsent) return result;
    // Only a missing record gives the default of 24; a stored 0 is returned as 0.
    c->arpTimeout = result == 0 ? static_cast<uint32_t>(platform::u16le_at(arp, 0)) : kDefaultArpTimeout;
    return 0;
  }
  uint32_t word = 0;
  if ((result = read_methods(d, false, &word)) != 0) return result;
  // The size field belongs to the caller and must outlive the clearing of the structure.
  uint32_t size = c->size;
  std::memset(c, 0, sizeof *c);
  c->size = size;
  // For a fixed address methods stays 0 from the clearing, which is the value set_ip takes as a
  // request for a fixed address. In the other case the stored address is not read and stays zero.
  if (word & kFixed) {
    if ((result = read_address(d, rec::kIpAddress, c->address)) != 0) return result;
  } else {
    c->methods = methods_of(word);
    // A set of 0 would mean fixed to set_ip, so a word that allows nothing is reported as the
    // default set instead.
    if (c->methods == 0) c->methods = has_dhcp(d) ? 7 : 3;
  }
  if ((result = read_address(d, rec::kIpMask, c->mask)) != 0) return result;
  return read_address(d, rec::kIpGateway, c->gateway);
}

// Writes the settings record by record and stops at the first failure. Nothing is rolled back, so
// records written before the failure keep their new values.
int set_ip(CDMBrelloc& d, const DMTcpipConfig* c) {
  int result;
  if (dhcp_or_fixed(d)) {
    if (c->methods != 0) {
      // Any nonzero method set means DHCP for these families; the address, mask and gateway
      // records are left as they are.
      if ((result = write_u32(d, rec::kIpMethods, kDhcpAllowed)) != 0) return result;
    } else {
      // The addresses go first and the method word last, so the word does not switch to fixed
      // before the new addresses are stored.
      if ((result = d.record_write(rec::kIpAddress, c->address, 4)) != 0) return result;
      if ((result = d.record_write(rec::kIpMask, c->mask, 4)) != 0) return result;
      if ((result = d.record_write(rec::kIpGateway, c->gateway, 4)) != 0) return result;
      // A fixed address also takes the print server off DHCP.
      if ((result = write_u32(d, rec::kIpMethods, kFixed)) != 0) return result;
    }
    // The record holds 16 bits, so only the low half of arpTimeout is stored: 0x10005 becomes 5.
    uint8_t arp[2] = {static_cast<uint8_t>(c->arpTimeout), static_cast<uint8_t>(c->arpTimeout >> 8)};
    return d.record_write(rec::kArpTimeout, arp, sizeof arp);
  }
  uint32_t word = 0;
  result = read_u32(d, rec::kIpMethods, &word);
  if (result == kAbsent) word = 0;
  else if (result != 0) return result;
  // The old word is read so that bits outside the mask are kept. With 0x48 stored (BOOTP allowed,
  // address from DHCP), a request for DHCP alone gives 0x48 -> 0x40 -> 0x44.
  word &= ~kAllowedBits;
  if (c->methods != 0) {
    if (c->methods & DM_IP_DHCP) word |= kDhcpAllowed;
    if (c->methods & DM_IP_BOOTP) word |= kBootpAllowed;
    if (c->methods & DM_IP_RARP) word |= kRarpAllowed;
  } else {
    // This assigns instead of adding bits: a fixed choice also drops the origin bits, and the word
    // becomes 0x220.
    word = kFixedChosen | kFixed;
  }
  if ((result = write_u32(d, rec::kIpMethods, word)) != 0) return result;
  // For these families the three address records are written whether the choice is fixed or a set
  // of methods.
  if ((result = d.record_write(rec::kIpAddress, c->address, 4)) != 0) return result;
  if ((result = d.record_write(rec::kIpMask, c->mask, 4)) != 0) return result;
  return d.record_write(rec::kIpGateway, c->gateway, 4);
}

// Removing twice succeeds, because missing records are passed over. The ARP timeout record is not
// among those deleted.
int remove_ip(CDMBrelloc& d) {
  for (unsigned row : {rec::kIpMethods, rec::kIpAddress, rec::kIpMask, rec::kIpGateway}) {
    int result = d.record_delete(row);
    if (result != 0 && result != kAbsent) return result;
  }
  return 0;
}

// Reads one status reply in either of two layouts. The state sits at offset 24 in both, but its
// codes go through a different map, and the address fields lie elsewhere.
int tcpip_state(CDMBrelloc& d, DMTcpipStatus* s) {
  bool ext = extended_status(d);
  unsigned row = ext ? d.traits().tcpip_ext_status : st::kTcpip;
  std::vector<uint8_t> st;
  int result = read_status(d, row, 0, st, ext ? 464 : 195);
  if (result != 0) return result;
  platform::ByteReader r(st.data(), st.size());
  r.seek(24);
  uint16_t state = r.u16le();
  s->state = (ext ? maps::tcpip_state_ext() : maps::tcpip_state()).forward(state);
  r.seek(ext ? 34 : 26);
  r.bytes(s->address, 4);
  r.seek(ext ? 38 : 30);
  r.bytes(s->mask, 4);
  // The older layout does not keep the gateway next to the mask, which ends at 34; the gateway
  // takes bytes 47 to 50.
  r.seek(ext ? 42 : 47);
  r.bytes(s->gateway, 4);
  // In the older layout offset 26 is the start of the address, so this trait fits only families
  // that have the extended status.
  if (d.traits().tcpip_error) {
    r.seek(26);
    s->error = static_cast<uint32_t>(maps::tcpip_error().forward(r.u16le()));
  }
  std::memset(s->zero, 0, sizeof s->zero);
  return 0;
}

// Walks a chain of replies: instance 0xFFFF asks for the first port, and each reply starts with
// the instance to ask for next.
int lpd_ports(CDMBrelloc& d, DMTcpipPortStatus* s) {
  s->count = 0;
  bool ext = extended_status(d);
  unsigned row = ext ? d.traits().lpd_ext_status : st::kLpdPort;
  uint16_t instance = 0xFFFF;
  // The round limit ends the walk even if the device's chain loops back on itself; the limit of 3
  // protects the entry array.
  for (uint32_t round = 0; round < d.port_count() && s->count < 3; ++round) {
    std::vector<uint8_t> st;
    int result = read_status(d, row, instance, st, ext ? 20 : 54);
    if (result != 0) return result;
    platform::ByteReader r(st.data(), st.size());
    uint16_t next = r.u16le();
    r.seek(3);
    // A zero in byte 3 means the reply carries no port, so the walk ends before anything is added.
    if (r.u8() == 0) break;
    uint32_t type = d.record_port_type(port_type_of(r.u16le()));
    uint16_t port_state;
    uint32_t jobs, bytes;
    uint8_t printer;
    // The extended reply packs its fields from offset 8: state at 8, jobs at 10, bytes at 14,
    // printer at 18. The older one spreads them out, with the printer in byte 53, the last of 54.
    if (ext) {
      r.seek(8);
      port_state = r.u16le();
      jobs = r.u32le();
      bytes = r.u32le();
      printer = r.u8();
    } else {
      r.seek(30);
      port_state = r.u16le();
      r.seek(44);
      jobs = r.u32le();
      bytes = r.u32le();
      r.seek(53);
      printer = r.u8();
    }
    // A port type the device does not accept uses up a round but no entry, and the walk goes on to
    // the next instance.
    if (d.port_type_valid(type)) {
      DMTcpipPortEntry& e = s->entry[s->count++];
      e.portType = type;
      e.portState = static_cast<uint32_t>(maps::lpd_port_state().forward(port_state));
      e.printerState = static_cast<uint32_t>(maps::lpd_printer_state().forward(printer));
      e.jobs = jobs;
      e.bytes = bytes;
    }
    instance = next;
  }
  return 0;
}

// Splits the method word into what is allowed and what supplied the current address. A fixed
// address hides both: configured stays 0 and only the fixed marker is set in inUse.
int method_status(CDMBrelloc& d, DMTcpipMethodStatus* s) {
  uint32_t word = 0;
  int result = read_methods(d, true, &word);
  if (result != 0) return result;
  s->configured = s->inUse = s->zero = 0;
  if (word & kFixed) {
    s->inUse = 0x10000000;
    return 0;
  }
  if (dhcp_or_fixed(d)) {
    if (word & kDhcpAllowed) s->configured = DM_IP_DHCP;
    if (word & kFromDhcp) s->inUse = 0x80000000;
    return 0;
  }
  s->configured = methods_of(word);
  // inUse holds a single marker, so with several origin bits the last test wins. A word of 0x44
  // gives DHCP configured and 0x80000000 in use; with no origin bit inUse stays 0.
  if (word & kFromDhcp) s->inUse = 0x80000000;
  if (word & kFromBootp) s->inUse = 0x40000000;
  if (word & kFromRarp) s->inUse = 0x20000000;
  if (s->configured == 0) s->configured = has_dhcp(d) ? 7 : 3;
  return 0;
}

// WINS record: enabled byte, u32 manual flag, server count, two addresses.
constexpr size_t kWinsRecord = 14;
constexpr uint32_t kWinsSize = 28;
// The servers that one WINS status may list, and the replies read for them.
constexpr uint32_t kWinsStatusMax = 16;
constexpr uint32_t kWinsRounds = 16;

// Needs at least five bytes. Only a flag of exactly 1 counts as manual: 01 01 00 00 00 is manual,
// while 01 followed by any other flag value is DHCP.
uint32_t wins_mode(std::span<const uint8_t> five) {
  if (five[0] == 0) return DM_WINS_DISABLED;
  uint32_t manual = platform::u32le_at(five, 1);
  return manual == 1 ? DM_WINS_MANUAL : DM_WINS_DHCP;
}

// The structure is cleared only after a good read, so on failure the caller's content is
// untouched. A failed read gets no default here, unlike the IP settings.
int get_wins(CDMBrelloc& d, DMWinsConfig* c) {
  std::vector<uint8_t> rec;
  int result = read_record(d, rec::kWins, rec, kWinsRecord);
  if (result != 0) return result;
  // Only the record this library knows is cleared, whatever the size says.
  std::memset(c, 0, sizeof *c);
  c->size = kWinsSize;
  c->mode = wins_mode(std::span<const uint8_t>(rec).first(5));
  if (c->mode != DM_WINS_DISABLED) {
    // The device's count is cut to the two servers the record can hold. Both address fields are
    // copied whatever the count is.
    c->count = std::min<uint32_t>(rec[5], 2);
    std::memcpy(c->server1, rec.data() + 6, 4);
    std::memcpy(c->server2, rec.data() + 10, 4);
  }
  return 0;
}

// Builds the whole record from zeros, so servers from an earlier manual setting are erased when
// the mode changes. One manual server gives 01 01 00 00 00 01, its four octets, then four zeros.
int set_wins(CDMBrelloc& d, const DMWinsConfig* c) {
  std::vector<uint8_t> rec(kWinsRecord, 0);
  switch (c->mode) {
    case DM_WINS_DISABLED: break;
    case DM_WINS_DHCP: rec[0] = 1; break;
    case DM_WINS_MANUAL:
      // The record holds two servers.
      if (c->count > 2) return 20;
      rec[0] = 1;
      rec[1] = 1;
      rec[5] = static_cast<uint8_t>(c->count);
      if (c->count > 0) std::memcpy(rec.data() + 6, c->server1, 4);
      if (c->count > 1) std::memcpy(rec.data() + 10, c->server2, 4);
      break;
    default: return DM_ERR_BAD_ARG;
  }
  return d.record_write(rec::kWins, rec.data(), rec.size());
}

int wins_status(CDMBrelloc& d, DMWinsStatus* s) {
  std::vector<uint8_t> st;
  // The local vector named st does not hide the namespace st, since a name before :: is looked up
  // only among namespaces and types.
  int result = read_status(d, st::kWins, 0, st, 138);
  if (result != 0) return result;
  s->mode = wins_mode(std::span<const uint8_t>(st).first(5));
  s->count = 0;
  if (s->mode == DM_WINS_DISABLED) return 0;
  // As in lpd_ports, 0xFFFF asks for the first reply, and bytes 0 and 1 of each reply name the
  // next instance.
  uint16_t instance = 0xFFFF;
  constexpr size_t kEntries = 12, kEntry = 6;
  for (uint32_t round = 0; round < kWinsRounds; ++round) {
    result = read_status(d, st::kWinsServers, instance, st, 454);
    if (result != 0) return result;
    // The reply's own count is not taken beyond what its length can hold: 454 bytes leave room for
    // (454 - 12) / 6 = 73 entries. The address starts 2 bytes into an entry, so entry 1 has it at
    // 12 + 6 + 2 = 20.
    size_t n = std::min<size_t>(st[3], (st.size() - kEntries) / kEntry);
    for (size_t k = 0; k < n && s->count < kWinsStatusMax; ++k)
      std::memcpy(s->server[s->count++], st.data() + kEntries + kEntry * k + 2, 4);
    if (st[2] == 0 || s->count >= kWinsStatusMax) break;
    instance = platform::u16le_at(st, 0);
  }
  return 0;
}

// LPD record: three {u16 device port code, 4 address octets} entries.
constexpr size_t kLpdRecord = 18;
constexpr uint32_t kLpdSize = 20;

// Entries are matched by port code, so their order in the record does not matter. An unknown code
// ends with an error after earlier entries have already been copied to the caller.
int get_lpd(CDMBrelloc& d, DMSendraLpdConfig* c) {
  std::vector<uint8_t> rec;
  int result = read_record(d, rec::kLpd, rec, kLpdRecord);
  if (result != 0) return result;
  c->enable = 1;
  for (size_t i = 0; i < 3; ++i) {
    const uint8_t* e = rec.data() + 6 * i;
    uint16_t code = platform::u16le_at(rec, 6 * i);
    uint8_t* field = code == kCodeParallel1 ? c->parallel1
                     : code == kCodeParallel2 ? c->parallel2
                     : code == kCodeSerial ? c->serial
                                           : nullptr;
    if (!field) return DM_ERR_BAD_PORT_TYPE;
    std::memcpy(field, e + 2, 4);
  }
  return 0;
}

// Writes the three ports in a fixed order, 3 * (2 + 4) = 18 bytes, the length get_lpd reads back.
int set_lpd(CDMBrelloc& d, const DMSendraLpdConfig* c) {
  platform::ByteWriter w;
  w.u16le(kCodeParallel1).bytes(c->parallel1, 4);
  w.u16le(kCodeParallel2).bytes(c->parallel2, 4);
  w.u16le(kCodeSerial).bytes(c->serial, 4);
  return d.record_write(rec::kLpd, w.data().data(), w.size());
}

}  // namespace

extern "C" {

int DMGetTcpipConfig(const char* name, int reserved, DMTcpipConfig* config) {
  if (!name || !config || reserved != 0) return DM_ERR_BAD_ARG;
  if (size_field(config) != sizeof(DMTcpipConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common,
                   [&](CDMBrelloc& d) -> int { return get_ip(d, config); });
}

int DMConfigTcpip(const char* name, int reserved, DMTcpipConfig* config) {
  if (!name || !config || reserved != 0) return DM_ERR_BAD_ARG;
  if (size_field(config) != sizeof(DMTcpipConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common,
                   [&](CDMBrelloc& d) -> int { return set_ip(d, config); });
}

int DMRemoveTcpipConfig(const char* name) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) -> int { return remove_ip(d); });
}

int DMGetTcpipStatus(const char* name, uint32_t index, void* buffer) {
  // The order must match the cases of the switch below, because index picks both the expected size
  // and the type the buffer is cast to.
  static constexpr uint32_t kSizes[] = {sizeof(DMTcpipStatus), sizeof(DMTcpipPortStatus),
                                        sizeof(DMTcpipMethodStatus)};
  if (!name || !buffer) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) -> int {
    // An index above 2 skips the size check and ends in the default case, so its buffer is never
    // written.
    if (index < 3 && size_field(buffer) != kSizes[index]) return DM_ERR_STRUCT_SIZE;
    switch (index) {
      case 0: return tcpip_state(d, static_cast<DMTcpipStatus*>(buffer));
      case 1: return lpd_ports(d, static_cast<DMTcpipPortStatus*>(buffer));
      case 2: return method_status(d, static_cast<DMTcpipMethodStatus*>(buffer));
      default: return 1;
    }
  });
}

int DMGetWINSConfig(const char* name, DMWinsConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DunmarOnly, [&](CDMBrelloc& d) -> int {
    if (size_field(config) < kWinsSize) return DM_ERR_STRUCT_SIZE;
    return get_wins(d, config);
  });
}

int DMSetWINSConfig(const char* name, DMWinsConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DunmarOnly, [&](CDMBrelloc& d) -> int {
    if (size_field(config) < kWinsSize) return DM_ERR_STRUCT_SIZE;
    return set_wins(d, config);
  });
}

int DMRemoveWINSConfig(const char* name) {
  if (!name) return DM_ERR_BAD_ARG;
  // The delete result is passed on as it is, so a missing record is not turned into success here
  // as it is in remove_ip.
  return on_device(name, kUnknown, OpGroup::DunmarOnly,
                   [&](CDMBrelloc& d) -> int { return d.record_delete(rec::kWins); });
}

int DMGetWINSStatus(const char* name, uint32_t index, DMWinsStatus* status) {
  if (!name || !status) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DunmarOnly, [&](CDMBrelloc& d) -> int {
    // An unknown index and a device without WINS get the same answer, before any status is asked
    // for.
    if (index != 0 || d.capability(DMCAP_WINS) == 0) return 1;
    return wins_status(d, status);
  });
}

int DMGetSendraLPDConfig(const char* name, DMSendraLpdConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::RemoteBootLoad, [&](CDMBrelloc& d) -> int {
    if (size_field(config) < kLpdSize) return DM_ERR_STRUCT_SIZE;
    return get_lpd(d, config);
  });
}

int DMConfigSendraLPD(const char* name, DMSendraLpdConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::RemoteBootLoad, [&](CDMBrelloc& d) -> int {
    if (size_field(config) < kLpdSize) return DM_ERR_STRUCT_SIZE;
    // Any enable value other than 1 deletes the record, and the addresses in the structure are
    // then ignored.
    if (config->enable != 1) return d.record_delete(rec::kLpd);
    return set_lpd(d, config);
  });
}

}  // extern "C"
