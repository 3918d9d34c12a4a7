// Microsoft networking: the workgroup and the share of each printer port,
// the default configuration of each model, the service's status, and the
// SMB burst setting of the Dunmar families.
#include <algorithm>

#include "codemap.h"
#include "platform/bytes.h"
#include "services.h"

using namespace kestrad;
using namespace kestrad::svc;

namespace {

constexpr int kUnknown = DM_ERR_UNKNOWN_BRELLOC;

// The record: three 80-byte entries {char[16] workgroup, char[13] share,
// char[50] description, 0}, in the order parallel port 1, parallel port 2,
// serial port.
constexpr size_t kRecord = 240;
// The parts add up to 16 + 13 + 50 + 1 = 80 bytes, and three entries make the 240 of the record.
constexpr size_t kEntry = 80;
// Each width includes the closing NUL, so set_config accepts at most 15, 12 and 49 characters.
constexpr size_t kWorkgroup = 16, kShare = 13, kDescription = 50;
// Offsets within an entry: the share follows the workgroup at 16 and the description follows the
// share at 16 + 13 = 29.
constexpr size_t kShareAt = 16, kDescriptionAt = 29;

// Port types of the record's positions.
uint32_t position_type(const CDMBrelloc& d, uint32_t position) {
  // A position in the record is not itself the index that record_port_type takes; the table
  // translates it first.
  return d.record_port_type(static_cast<uint32_t>(maps::smb_position().forward(static_cast<int32_t>(position))));
}

// The record position of a port type, or -1.
int position_of(uint32_t type) {
  // The internal port shares position 0 with parallel port 1. The -1 lets set_config pass over
  // entries whose type has no place in the record.
  switch (type) {
    case DM_PORT_PARALLEL1:
    case DM_PORT_INTERNAL: return 0;
    case DM_PORT_PARALLEL2: return 1;
    case DM_PORT_SERIAL: return 2;
    default: return -1;
  }
}

// The default shares of a model: workgroup string, then (share,
// description) string pairs per position; 0 for an empty text.
struct SmbDefaults {
  // Compared for equality and not tested as a mask, so a row serves a single model.
  uint32_t model_bit;
  int workgroup;
  int texts[3][2];
};

// The numbers are ids for string_text. The two ids of a pair need not be neighbours: {28, 30} is
// share 28 with description 30. A row may list more pairs than the device has ports, as
// default_config reads only one pair per port.
constexpr SmbDefaults kDefaults[] = {
    {DM_MODEL_SENDRA, 22, {{16, 17}, {18, 19}, {20, 21}}},
    {DM_MODEL_MIRAVO_3PORT, 1, {{2, 3}, {4, 5}, {6, 7}}},
    {DM_MODEL_MIRAVO_INTERNAL, 1, {{8, 9}, {0, 0}, {0, 0}}},
    {DM_MODEL_MIRAVO100_1PORT, 1, {{10, 11}, {0, 0}, {0, 0}}},
    {DM_MODEL_MIRAVO100_3PORT, 1, {{10, 11}, {12, 13}, {14, 15}}},
    {DM_MODEL_DUNMAR_1PORT, 1, {{28, 30}, {29, 31}, {32, 33}}},
    {DM_MODEL_DUNMAR_3PORT, 1, {{28, 30}, {29, 31}, {32, 33}}},
    {DM_MODEL_PESKEL_1PORT, 1, {{28, 30}, {29, 31}, {32, 33}}},
    {DM_MODEL_PESKEL_3PORT, 1, {{28, 30}, {29, 31}, {32, 33}}},
    {DM_MODEL_OSTRANA, 1, {{34, 0}, {35, 0}, {0, 0}}},
};

const char* text_or_empty(int id) { return id ? string_text(id) : ""; }

// Fills the model's default configuration; -1 for a model without one.
int default_config(const CDMBrelloc& d, DMSmbPsConfig* c) {
  const SmbDefaults* def = nullptr;
  for (const SmbDefaults& x : kDefaults)
    if (x.model_bit == d.model_bit()) def = &x;
  // Returns before c is touched. get_config and status_config do not look at this result, so their
  // struct then stays as it was.
  if (!def) return DM_NOT_AVAILABLE;
  std::memset(reinterpret_cast<uint8_t*>(c) + 4, 0, sizeof *c - 4);
  // The record and the table have three positions, so a higher port count is cut to 3.
  c->count = std::min<uint32_t>(d.port_count(), 3);
  put_text(c->szWorkgroup, string_text(def->workgroup));
  for (uint32_t i = 0; i < c->count; ++i) {
    DMSmbPsPort& p = c->port[i];
    p.portType = position_type(d, i);
    // The workgroup is repeated in every port, as it is in the stored record.
    put_text(p.szWorkgroup, string_text(def->workgroup));
    put_text(p.szShare, text_or_empty(def->texts[i][0]));
    put_text(p.szDescription, text_or_empty(def->texts[i][1]));
  }
  return 0;
}

// Reads the stored record, or reports the model's defaults when there is none and the family's
// traits allow it. The defaults are only reported and not written to the device. Any other failure
// returns with the caller's struct unchanged.
int get_config(CDMBrelloc& d, DMSmbPsConfig* c) {
  std::vector<uint8_t> rec;
  int result = read_record(d, rec::kSmb, rec, kRecord);
  if (result == DM_ERR_NOT_CONFIGURED && d.traits().smb_defaults) {
    default_config(d, c);
    return 0;
  }
  if (result != 0) return result;
  std::memset(reinterpret_cast<uint8_t*>(c) + 4, 0, sizeof *c - 4);
  std::span<const uint8_t> r(rec);
  c->count = std::min<uint32_t>(d.port_count(), 3);
  // The workgroup for the whole service is the one in the first entry.
  put_text(c->szWorkgroup, r.subspan(0, kWorkgroup));
  for (uint32_t i = 0; i < c->count; ++i) {
    // For i = 1 the entry starts at 80, with the workgroup at 80, the share at 96 and the
    // description at 109.
    std::span<const uint8_t> e = r.subspan(kEntry * i, kEntry);
    DMSmbPsPort& p = c->port[i];
    p.portType = position_type(d, i);
    put_text(p.szWorkgroup, e.subspan(0, kWorkgroup));
    put_text(p.szShare, e.subspan(kShareAt, kShare));
    put_text(p.szDescription, e.subspan(kDescriptionAt, kDescription));
  }
  return 0;
}

// Builds the whole record anew from the caller's entries, matched by port type, so their order
// does not matter. A position left without a source is written as zeros, which replaces whatever
// was stored there.
int set_config(CDMBrelloc& d, const DMSmbPsConfig* c) {
  // The source of each position: the caller's last entry of its port type.
  const DMSmbPsPort* source[3] = {};
  // This walks the entire port array and not just the first count entries, so the port types of
  // unused entries matter too.
  for (const DMSmbPsPort& p : c->port) {
    int pos = position_of(p.portType);
    if (pos >= 0) source[pos] = &p;
  }
  uint32_t ports = std::min<uint32_t>(d.port_count(), 3);
  // Declared outside the if below because source may keep pointers into it until the record is
  // built.
  DMSmbPsConfig defaults{};
  defaults.size = sizeof defaults;
  // Defaults come in only when the caller's count differs from the number of ports, and they never
  // replace an entry the caller gave. With three ports, a count of 1 and an entry for parallel
  // port 1 alone, positions 1 and 2 take the model's defaults.
  if (c->count != ports && default_config(d, &defaults) == 0) {
    for (uint32_t i = 0; i < defaults.count; ++i)
      if (!source[i]) source[i] = &defaults.port[i];
  }
  // One workgroup goes into every written entry; the szWorkgroup of the single ports is not read.
  std::string_view workgroup = field_text(c->szWorkgroup);
  if (workgroup.size() >= kWorkgroup) return DM_ERR_BAD_ARG;
  std::vector<uint8_t> rec(kRecord, 0);
  // Every port of the model whose entry was given (or defaulted) is
  // written at its own position, whatever the caller's count.
  for (uint32_t i = 0; i < ports; ++i) {
    if (!source[i]) continue;
    std::string_view share = field_text(source[i]->szShare);
    std::string_view description = field_text(source[i]->szDescription);
    // Nothing has been sent to the device yet, so a name that is too long leaves the stored record
    // as it was.
    if (share.size() >= kShare || description.size() >= kDescription) return DM_ERR_BAD_ARG;
    // The writer sees only this entry's 80 bytes, and the four fields below fill them exactly.
    platform::ByteWriter w(std::span<uint8_t>(rec).subspan(kEntry * i, kEntry));
    w.fixed_string(workgroup, kWorkgroup).fixed_string(share, kShare);
    w.fixed_string(description, kDescription).u8(0);
  }
  return d.record_write(rec::kSmb, rec.data(), rec.size());
}

// Deletes the service's record first and stops if that fails, so the burst setting is removed only
// once the service's record is gone.
int remove_config(CDMBrelloc& d) {
  int result = d.record_delete(rec::kSmb);
  // The SMB burst setting goes with the service where the family has one.
  if (result != 0 || !d.traits().has(OpGroup::AutoRecovery)) return result;
  return d.record_delete(rec::kSmbBurst);
}

// Works on a local struct so that the caller's buffer is written only on success. A device without
// a record counts as success here: get_config covers families with defaults, and the branch below
// covers the others.
int status_config(CDMBrelloc& d, DMSmbPsConfig* out) {
  DMSmbPsConfig local{};
  local.size = sizeof local;
  int result = get_config(d, &local);
  if (result == DM_ERR_NOT_CONFIGURED && !d.traits().smb_defaults) {
    // A model without defaults answers the empty record.
    default_config(d, &local);
    result = 0;
  }
  if (result == 0) *out = local;
  return result;
}

int status_ports(CDMBrelloc& d, DMSmbPsStatus* out) {
  // Set before the read, so that a failure leaves no entry counted.
  out->count = 0;
  std::vector<uint8_t> st;
  // The 120 bytes are three entries of 40, one for each position of the record.
  int result = read_status(d, st::kSmbPorts, 0, st, 120);
  if (result != 0) return result;
  constexpr size_t kStatusEntry = 40;
  uint32_t ports = std::min<uint32_t>(d.port_count(), 3);
  for (uint32_t i = 0; i < ports; ++i) {
    // Each reader covers one entry, so the seek offsets count from its start: the state of the
    // second port is at byte 40 + 17 = 57 of the answer. The seeks pass over bytes that are not
    // reported.
    platform::ByteReader r(st.data() + kStatusEntry * i, kStatusEntry);
    r.seek(17);
    uint8_t state = r.u8();
    uint8_t flag = r.u8();
    r.seek(22);
    uint16_t flags = r.u16le();
    r.seek(28);
    uint32_t jobs = r.u32le();
    r.seek(36);
    uint32_t bytes = r.u32le();
    DMSmbPsStatusEntry& e = out->entry[out->count++];
    e.portType = position_type(d, i);
    e.portState = static_cast<uint32_t>(maps::smb_port_state().forward(state));
    e.printerStatus = printer_status_of(flags);
    e.flag = flag ? 1 : 0;
    e.jobs = jobs;
    e.bytes = bytes;
    e.zero = 0;
  }
  return 0;
}

// burstOn is worked out from the packet size and is not stored: 1440 gives 0 and 1441 gives 1.
void fill_burst(DMSmbBurstConfig* c, uint16_t in_use, uint16_t maximum) {
  c->packetSize = in_use;
  c->maxPacketSize = maximum;
  c->burstOn = in_use > 1440 ? 1 : 0;
  c->zero = 0;
}

int burst_defaults(CDMBrelloc& d, DMSmbBurstConfig* c) {
  std::vector<uint8_t> st;
  int result = read_status(d, st::kSmbBurstDefaults, 0, st, 18);
  if (result != 0) return result;
  fill_burst(c, platform::u16le_at(st, 6), platform::u16le_at(st, 8));
  return 0;
}

// The stored record holds the packet size at 0 and the maximum at 2. Without a record the device's
// own defaults are reported, so the caller cannot tell the two cases apart from the result.
int get_burst(CDMBrelloc& d, DMSmbBurstConfig* c) {
  uint8_t rec[6] = {};
  int result = d.record_read(rec::kSmbBurst, rec, sizeof rec);
  if (result == DM_ERR_NOT_CONFIGURED) return burst_defaults(d, c);
  if (result != 0) return result;
  fill_burst(c, platform::u16le_at(rec, 0), platform::u16le_at(rec, 2));
  return 0;
}

// Stores both sizes low byte first, as get_burst reads them: 1500 is 0x05DC and becomes DC 05.
// burstOn is not read, so it is the packet size that decides whether burst is later reported as
// on.
int set_burst(CDMBrelloc& d, const DMSmbBurstConfig* c) {
  uint8_t rec[6] = {static_cast<uint8_t>(c->packetSize), static_cast<uint8_t>(c->packetSize >> 8),
                    static_cast<uint8_t>(c->maxPacketSize),
                    static_cast<uint8_t>(c->maxPacketSize >> 8), 0, 0};
  return d.record_write(rec::kSmbBurst, rec, sizeof rec);
}

}  // namespace

extern "C" {

// reserved must be 0, and the size is checked before on_device is called.
int DMGetSMBPSConfig(const char* name, int reserved, DMSmbPsConfig* config) {
  if (!name || !config || reserved != 0) return DM_ERR_BAD_ARG;
  if (size_field(config) != sizeof(DMSmbPsConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common,
                   [&](CDMBrelloc& d) -> int { return get_config(d, config); });
}

int DMConfigSMBPS(const char* name, int reserved, DMSmbPsConfig* config) {
  if (!name || !config || reserved != 0) return DM_ERR_BAD_ARG;
  if (size_field(config) != sizeof(DMSmbPsConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common,
                   [&](CDMBrelloc& d) -> int { return set_config(d, config); });
}

int DMRemoveSMBPSConfig(const char* name, int reserved) {
  if (!name || reserved != 0) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common,
                   [&](CDMBrelloc& d) -> int { return remove_config(d); });
}

// The index decides what buffer must point to: a DMSmbPsConfig for 0, a DMSmbPsStatus for 1. Any
// other index returns 1 without touching the buffer.
int DMGetSMBPSStatus(const char* name, uint32_t index, void* buffer) {
  if (!name || !buffer) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) -> int {
    if (index == 0 && size_field(buffer) != sizeof(DMSmbPsConfig)) return DM_ERR_STRUCT_SIZE;
    if (index == 1 && size_field(buffer) != sizeof(DMSmbPsStatus)) return DM_ERR_STRUCT_SIZE;
    if (index == 0) return status_config(d, static_cast<DMSmbPsConfig*>(buffer));
    if (index == 1) return status_ports(d, static_cast<DMSmbPsStatus*>(buffer));
    return 1;
  });
}

// The burst calls check no size field, so the caller must pass a complete DMSmbBurstConfig. They
// belong to the same operation group that remove_config tests before it deletes the burst record.
int DMGetSMBBurstConfig(const char* name, DMSmbBurstConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::AutoRecovery,
                   [&](CDMBrelloc& d) -> int { return get_burst(d, config); });
}

int DMConfigSMBBurst(const char* name, DMSmbBurstConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::AutoRecovery,
                   [&](CDMBrelloc& d) -> int { return set_burst(d, config); });
}

// Once the record is gone, DMGetSMBBurstConfig falls back to the device's defaults.
int DMRemoveSMBBurstConfig(const char* name) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::AutoRecovery,
                   [&](CDMBrelloc& d) -> int { return d.record_delete(rec::kSmbBurst); });
}

// Reads the defaults straight from the device, even when a burst record is stored.
int DMGetSMBBurstDefaults(const char* name, DMSmbBurstConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::AutoRecovery,
                   [&](CDMBrelloc& d) -> int { return burst_defaults(d, config); });
}

}  // extern "C"
