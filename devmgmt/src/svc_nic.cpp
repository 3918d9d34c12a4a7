// The network adapter's statistics, the token-ring settings and what the
// print server knows of the printers on its ports.
#include <algorithm>

#include "codemap.h"
#include "platform/bytes.h"
#include "services.h"

using namespace kestrad;
using namespace kestrad::svc;

namespace {

constexpr int kUnknown = DM_ERR_UNKNOWN_BRELLOC;
// Returned when the device answers but its network does not fit the kind asked for: kind 1 on an
// Ethernet print server gives 3.
constexpr int kWrongNetwork = 3;
// The least value accepted in the caller's size field, and also the end of the area that
// adapter_status clears.
constexpr uint32_t kAdapterSize = 52;
constexpr uint32_t kTokenRingSize = 44;

// Takes two steps: the map turns a port's position on the device into the number record_port_type
// expects, and that call gives the port type for the caller.
uint32_t position_type(const CDMBrelloc& d, uint32_t position) {
  return d.record_port_type(
      static_cast<uint32_t>(maps::smb_position().forward(static_cast<int32_t>(position))));
}

// Fills the Ethernet part of s for kind 0 and the token-ring part for kind 1. The caller must have
// made sure that s has kAdapterSize bytes. Nothing is written to s before both status reads have
// succeeded, so an error leaves it as it was.
int adapter_status(CDMBrelloc& d, uint32_t kind, DMNetworkAdapterStatus* s) {
  if (kind > 1) return DM_ERR_GENERAL;
  // The network type comes from the full status record: a print server that
  // does not answer is reported as such, not as one on another network.
  if (int result = d.read_full_status(); result != 0) return result;
  uint32_t net = d.network_type();
  bool ethernet = net == DM_NET_ETHERNET || net == DM_NET_FAST_ETHERNET;
  if ((kind == 0 && !ethernet) || (kind == 1 && net != DM_NET_TOKEN_RING)) return kWrongNetwork;
  std::vector<uint8_t> st;
  // The lengths cover the last fields decoded below: the Ethernet counter at 78 ends at byte 82 of
  // 114, and the token-ring count at 25 ends at byte 29 of 49.
  int result = read_status(d, kind == 0 ? st::kEthernet : st::kTokenRing, 0, st, kind == 0 ? 114 : 49);
  if (result != 0) return result;
  // Clears bytes 4 to 51 and leaves the first four as the caller set them. Fields that are not
  // filled below therefore read as zero.
  std::memset(reinterpret_cast<uint8_t*>(s) + 4, 0, kAdapterSize - 4);
  if (kind == 0) {
    DMEthernetStatus& e = s->ethernet;
    e.networkType = net;
    e.speed = st[5];
    e.adapter = static_cast<uint32_t>(maps::adapter_code().forward(st[0]));
    e.received = platform::u32le_at(st, 6);
    e.transmitted = platform::u32le_at(st, 10);
    const size_t counters[] = {58, 62, 66, 70, 78};
    for (size_t i = 0; i < 5; ++i) e.counter[i] = platform::u32le_at(st, counters[i]);
    return 0;
  }
  DMTokenRingStatus& t = s->tokenRing;
  // Only the exact value 4 is reported as 4; any other byte, zero included, becomes 16.
  t.ringSpeed = st[0] == 4 ? 4 : 16;
  t.sourceRouting = st[2];
  t.further = d.traits().token_ring_further ? st[20] : 0;
  t.earlyTokenRelease = st[3];
  // The top two bits of the first address byte must be 01: 0x40 counts as locally administered,
  // 0x00 and 0xC0 do not. When the test fails, address keeps the zeros from the memset, while
  // address2 is filled either way.
  t.locallyAdministered = (st[4] & 0xC0) == 0x40 ? 1 : 0;
  if (t.locallyAdministered) std::memcpy(t.address, st.data() + 4, 6);
  std::memcpy(t.address2, st.data() + 10, 6);
  t.received = platform::u32le_at(st, 21);
  t.transmitted = platform::u32le_at(st, 25);
  return 0;
}

// Takes the settings from the adapter's status through adapter_status, not from the record that
// set_token_ring writes. On an error c is left unchanged.
int get_token_ring(CDMBrelloc& d, DMTokenRingConfig* c) {
  DMNetworkAdapterStatus local{};
  local.size = sizeof local;
  int result = adapter_status(d, 1, &local);
  if (result != 0) return result;
  c->sourceRouting = local.tokenRing.sourceRouting;
  c->earlyTokenRelease = local.tokenRing.earlyTokenRelease;
  c->laaInUse = local.tokenRing.locallyAdministered;
  std::memcpy(c->address, local.tokenRing.address, 6);
  c->further = d.traits().token_ring_further ? local.tokenRing.further : 0;
  std::memset(c->zero, 0, sizeof c->zero);
  return 0;
}

// Builds the whole record from zeros instead of changing the one on the device, so a field that is
// not set here goes out as 0. Byte 10 is filled only for families that have the further setting.
int set_token_ring(CDMBrelloc& d, const DMTokenRingConfig* c) {
  uint8_t rec[12] = {};
  rec[2] = static_cast<uint8_t>(c->sourceRouting);
  rec[3] = static_cast<uint8_t>(c->earlyTokenRelease);
  // The address counts only when laaInUse is exactly 1; otherwise six zero bytes are sent in its
  // place.
  if (c->laaInUse == 1) std::memcpy(rec + 4, c->address, 6);
  if (d.traits().token_ring_further) rec[10] = static_cast<uint8_t>(c->further);
  return d.record_write(rec::kTokenRing, rec, sizeof rec);
}

// Names of a printer: a count byte (at most 5 are kept), then fixed-size names.
uint32_t copy_names(const std::vector<uint8_t>& st, size_t count_at, size_t width, char* fields,
                    size_t field_size) {
  // A device count of 7 is cut to 5, which keeps the copy inside the table. In the printer record
  // the tables touch: five 20-byte names after the count at 30 end at 131, where the next count
  // stands.
  uint32_t n = std::min<uint32_t>(st[count_at], 5);
  for (uint32_t i = 0; i < n; ++i)
    put_text(fields + field_size * i, field_size,
             std::span<const uint8_t>(st).subspan(count_at + 1 + width * i, width));
  return n;
}

// Asks for each port in turn, three at most, and stops at the first read that fails.
int printer_info(CDMBrelloc& d, DMPrinterStatus* s) {
  s->count = 0;
  uint32_t ports = std::min<uint32_t>(d.port_count(), 3);
  for (uint32_t pos = 0; pos < ports; ++pos) {
    std::vector<uint8_t> st;
    int result = read_status(d, st::kPrinterInfo, static_cast<uint16_t>(pos), st, 362);
    if (result != 0) return result;
    // The count grows only after a good read. If the second port fails, the caller gets the error
    // with count 1 and a complete first entry.
    DMPrinterInfo& e = s->entry[s->count++];
    std::memset(&e, 0, sizeof e);
    e.portType = position_type(d, pos);
    e.memory = platform::u32le_at(st, 22);
    e.further = platform::u32le_at(st, 26);
    e.inputCount = copy_names(st, 30, 20, &e.szInput[0][0], sizeof e.szInput[0]);
    e.outputCount = copy_names(st, 131, 20, &e.szOutput[0][0], sizeof e.szOutput[0]);
    e.interpreterCount = copy_names(st, 232, 10, &e.szInterpreter[0][0], sizeof e.szInterpreter[0]);
    // Presence is judged by the three name lists alone: with no names the entry reads as absent,
    // even if memory or product text is filled.
    e.present = (e.inputCount || e.outputCount || e.interpreterCount) ? 1 : 0;
    std::span<const uint8_t> r(st);
    put_text(e.szProduct, r.subspan(283, 330 - 283));
    put_text(e.szSerialNumber, r.subspan(330, 355 - 330));
    e.xResolution = static_cast<uint32_t>(platform::u16le_at(st, 16));
    e.yResolution = static_cast<uint32_t>(platform::u16le_at(st, 18));
    e.flag357 = st[357] ? 1 : 0;
    e.flag355 = st[355] ? 1 : 0;
  }
  return 0;
}

// Walks the ports as printer_info does, with the same partial result when a later port fails.
int printer_panel(CDMBrelloc& d, DMPrinterPanelStatus* s) {
  s->count = 0;
  uint32_t ports = std::min<uint32_t>(d.port_count(), 3);
  for (uint32_t pos = 0; pos < ports; ++pos) {
    std::vector<uint8_t> st;
    int result = read_status(d, st::kPrinterPanel, static_cast<uint16_t>(pos), st, 98);
    if (result != 0) return result;
    DMPrinterPanel& e = s->entry[s->count++];
    std::memset(&e, 0, sizeof e);
    e.portType = position_type(d, pos);
    // The message takes the 80 bytes from 6 to 85, right before the online and busy bytes.
    put_text(e.szMessage, std::span<const uint8_t>(st).subspan(6, 86 - 6));
    e.busy = st[87] ? 1 : 0;
    e.online = st[86] ? 1 : 0;
    e.pages = platform::u32le_at(st, 94);
  }
  return 0;
}

}  // namespace

extern "C" {

int DMGetNetworkAdapterStatus(const char* name, uint32_t kind, DMNetworkAdapterStatus* status) {
  if (!name || !status) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) -> int {
    // Checked inside the callback, so an error that on_device returns without running it comes
    // before a size error.
    if (size_field(status) < kAdapterSize) return DM_ERR_BUFFER_SMALL;
    return adapter_status(d, kind, status);
  });
}

int DMGetTokenRingConfig(const char* name, DMTokenRingConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) -> int {
    if (size_field(config) < kTokenRingSize) return DM_ERR_STRUCT_SIZE;
    return get_token_ring(d, config);
  });
}

int DMConfigTokenRing(const char* name, DMTokenRingConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) -> int {
    if (size_field(config) < kTokenRingSize) return DM_ERR_STRUCT_SIZE;
    return set_token_ring(d, config);
  });
}

// The index selects the structure behind status, and for 0 and 1 the size field must match that
// structure exactly. Any other index returns 1 and leaves the buffer alone.
int DMGetPrinterStatus(const char* name, uint32_t index, DMPrinterStatus* status) {
  if (!name || !status) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::IpxFamily, [&](CDMBrelloc& d) -> int {
    if (index == 0 && size_field(status) != sizeof(DMPrinterStatus)) return DM_ERR_STRUCT_SIZE;
    if (index == 1 && size_field(status) != sizeof(DMPrinterPanelStatus)) return DM_ERR_STRUCT_SIZE;
    if (index == 0) return printer_info(d, status);
    if (index == 1) return printer_panel(d, reinterpret_cast<DMPrinterPanelStatus*>(status));
    return 1;
  });
}

}  // extern "C"
