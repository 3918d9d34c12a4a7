// NetWare transport settings: IPX, NCP and SAP, SPX, the IPX frame type,
// large internet packets, NCP packet burst and the IPX status; and the
// switches of whole protocol tasks.
#include <algorithm>

#include "codemap.h"
#include "platform/bytes.h"
#include "services.h"

using namespace kestrad;
using namespace kestrad::svc;

namespace {

constexpr int kUnknown = DM_ERR_UNKNOWN_BRELLOC;
constexpr int kAbsent = DM_ERR_NOT_CONFIGURED;

constexpr uint32_t kSpxRetryDefault = 10;
constexpr uint32_t kSpxTimeoutDefault = 2;
constexpr uint32_t kLipSizeDefault = 1400;

uint8_t low(uint32_t v) { return static_cast<uint8_t>(v); }

// A print server without the record is not an error: the settings are then filled from the
// device's capability defaults and 0 is returned. In the record each timeout byte comes before its
// retry byte, the order set_ipx writes.
int get_ipx(CDMBrelloc& d, DMIpxProtocolConfig* c) {
  uint8_t rec[6] = {};
  int result = d.record_read(rec::kIpx, rec, sizeof rec);
  if (result == kAbsent) {
    c->sapOn = 1;
    c->sapInterval = static_cast<uint32_t>(d.capability(DMCAP_SAP_INTERVAL_DEFAULT));
    c->ncpRetries = static_cast<uint32_t>(d.capability(DMCAP_NCP_RETRY_DEFAULT));
    c->ncpTimeout = static_cast<uint32_t>(d.capability(DMCAP_NCP_TIMEOUT_DEFAULT));
    c->ipxRetries = static_cast<uint32_t>(d.capability(DMCAP_IPX_RETRY_DEFAULT));
    c->ipxTimeout = static_cast<uint32_t>(d.capability(DMCAP_IPX_TIMEOUT_DEFAULT));
    return 0;
  }
  if (result != 0) return result;
  c->ipxTimeout = rec[0];
  c->ipxRetries = rec[1];
  c->ncpTimeout = rec[2];
  c->ncpRetries = rec[3];
  c->sapInterval = rec[4];
  c->sapOn = rec[5] & 1;
  return 0;
}

// Each number is stored as one byte, so 256 would be stored as 0. sapOn counts as on just for the
// exact value 1; a 2 is stored as off.
int set_ipx(CDMBrelloc& d, const DMIpxProtocolConfig* c) {
  uint8_t rec[6] = {low(c->ipxTimeout), low(c->ipxRetries), low(c->ncpTimeout),
                    low(c->ncpRetries), low(c->sapInterval), static_cast<uint8_t>(c->sapOn == 1)};
  return d.record_write(rec::kIpx, rec, sizeof rec);
}

// The frame type table of the print server's network type: 0, the status
// read's failure, or 2 for a network type without one.
int frame_table(CDMBrelloc& d, const CDMCodeMap*& table) {
  // The table pointer is assigned on success alone. ipx_status relies on this to keep its Ethernet
  // table when the lookup fails.
  uint32_t type = 0;
  if (int result = d.read_network_type(type); result != 0) return result;
  switch (type) {
    case DM_NET_TOKEN_RING: table = &maps::frame_token_ring(); return 0;
    case DM_NET_ETHERNET:
    case DM_NET_FAST_ETHERNET: table = &maps::frame_ethernet(); return 0;
    default: return DM_ERR_GENERAL;
  }
}

int set_frame(CDMBrelloc& d, uint32_t frame) {
  uint16_t code = 1, autosense = 0;
  // Automatic mode needs no network type, so the device is not asked for it. The record then holds
  // code 1 in bytes 0 and 1 and autosense 1 in bytes 6 and 7.
  if (frame == DM_FRAME_AUTO) {
    autosense = 1;
  } else {
    const CDMCodeMap* table = nullptr;
    if (int result = frame_table(d, table); result != 0) return result;
    // The same DM frame type can have a different device code per network type, so the code is
    // looked up in the table of the device's own network.
    code = static_cast<uint16_t>(table->reverse(static_cast<int32_t>(frame)));
  }
  // Both words are stored low byte first, and the four bytes not listed are zero.
  uint8_t rec[12] = {low(code), low(code >> 8u), 0, 0, 0, 0, low(autosense), low(autosense >> 8u)};
  return d.record_write(rec::kFrameType, rec, sizeof rec);
}

// Reports automatic mode both when the record is absent and when its autosense word is set; the
// stored frame code is then ignored. Otherwise the code is translated with the network's table,
// and a failure to find that table is returned.
int get_frame(CDMBrelloc& d, uint32_t* frame) {
  uint8_t rec[12] = {};
  int result = d.record_read(rec::kFrameType, rec, sizeof rec);
  if (result == kAbsent) {
    *frame = DM_FRAME_AUTO;
    return 0;
  }
  if (result != 0) return result;
  if (rec[6] | rec[7]) {
    *frame = DM_FRAME_AUTO;
    return 0;
  }
  const CDMCodeMap* table = nullptr;
  if ((result = frame_table(d, table)) != 0) return result;
  *frame = static_cast<uint32_t>(table->forward(platform::u16le_at(rec, 0)));
  return 0;
}

// Reads the 96-byte status and picks fields by offset: frame code at 10, autosense at 28, state at
// 30, server name at 34 to 81, network at 82, node at 86 and a last word at 94. Nothing is written
// to the caller's structure if the read fails.
int ipx_status(CDMBrelloc& d, DMIpxStatus* s) {
  std::vector<uint8_t> st;
  int result = read_status(d, st::kIpx, 0, st, 96);
  if (result != 0) return result;
  platform::ByteReader r(st.data(), st.size());
  r.seek(10);
  uint16_t frame = r.u16le();
  r.seek(28);
  uint16_t autosense = r.u16le();
  // Follows autosense directly, so the reader already stands at offset 30.
  uint16_t state = r.u16le();
  // Device state 3 is reported as 0, and every other value as 1.
  s->state = state == 3 ? 0 : 1;
  s->autoSense = autosense;
  // The frame code is the device's code for its own kind of network.
  const CDMCodeMap* table = &maps::frame_ethernet();
  // The result is ignored on purpose: on failure the table still points to the Ethernet one set
  // above, and the rest of the status is still worth returning.
  frame_table(d, table);
  s->frameType = static_cast<uint32_t>(table->forward(frame));
  put_text(s->szServer, std::span<const uint8_t>(st).subspan(34, 48));
  std::memcpy(s->network, st.data() + 82, 4);
  std::memcpy(s->node, st.data() + 86, 6);
  r.seek(94);
  s->value = r.u16le();
  return 0;
}

// Shared by get_ncp, for a device without the record, and by DMGetNcpBurstDefaults, so both report
// the same values.
void ncp_defaults(DMNcpBurstConfig* c) {
  c->on = 1;
  c->readWindow = 4;
  c->reserved = 0;
  c->gap = 1;
}

// Byte 3 of the record is skipped, and the gap is the 16-bit word at offset 4, low byte first. An
// absent record gives the defaults and success.
int get_ncp(CDMBrelloc& d, DMNcpBurstConfig* c) {
  uint8_t rec[10] = {};
  int result = d.record_read(rec::kNcpBurst, rec, sizeof rec);
  if (result == kAbsent) {
    ncp_defaults(c);
    return 0;
  }
  if (result != 0) return result;
  c->on = rec[0];
  c->readWindow = rec[1];
  c->reserved = rec[2];
  c->gap = static_cast<uint32_t>(platform::u16le_at(rec, 4));
  return 0;
}

// Mirrors the layout get_ncp reads. The gap keeps its low 16 bits, so 65537 would be stored as 1.
int set_ncp(CDMBrelloc& d, const DMNcpBurstConfig* c) {
  uint8_t rec[10] = {c->on, c->readWindow, c->reserved, 0, low(c->gap), low(c->gap >> 8)};
  return d.record_write(rec::kNcpBurst, rec, sizeof rec);
}

// Protocol tasks: a DM task runs only when all its device task bits are set.
struct Task {
  uint32_t dm_bit;
  // Bits of the device's 32-bit task mask; no bit appears in two rows of kTasks, so switching one
  // DM task off leaves the others whole.
  uint32_t device_bits;
};
constexpr uint32_t bit(unsigned n) { return 1u << n; }
constexpr Task kTasks[] = {
    {DM_TASK_NETWARE, bit(2) | bit(10) | bit(11) | bit(12) | bit(19)},
    {DM_TASK_APPLETALK, bit(14) | bit(15)},
    {DM_TASK_SMB, bit(6) | bit(13)},
    {DM_TASK_TCPIP, bit(16)},
};
// Also sets the bits that no row of kTasks names, so those device tasks stay on whatever DM tasks
// are switched off.
constexpr uint32_t kAllDeviceTasks = 0xFFFFFFFF;
constexpr uint32_t kAllDmTasks = 15;

// The mask is stored low byte first from offset 2, after two zero bytes; running_tasks reads it
// back from the same offset.
int write_tasks(CDMBrelloc& d, uint32_t device_bits) {
  uint8_t rec[6] = {0, 0, low(device_bits), low(device_bits >> 8), low(device_bits >> 16),
                    low(device_bits >> 24)};
  return d.record_write(rec::kTasks, rec, sizeof rec);
}

// The running DM tasks; a print server without the record runs them all.
int running_tasks(CDMBrelloc& d, uint32_t* tasks) {
  uint8_t rec[6] = {};
  int result = d.record_read(rec::kTasks, rec, sizeof rec);
  if (result == kAbsent) {
    *tasks = kAllDmTasks;
    return 0;
  }
  if (result != 0) return result;
  uint32_t device = platform::u32le_at(rec, 2);
  *tasks = 0;
  // A partly set group does not count: with bit 14 set and bit 15 clear, AppleTalk is left out of
  // the result.
  for (const Task& t : kTasks)
    if ((device & t.device_bits) == t.device_bits) *tasks |= t.dm_bit;
  return 0;
}

}  // namespace

extern "C" {

int DMGetIPXProtocolConfig(const char* name, int, DMIpxProtocolConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  // The caller must set the size field before the call, even for a read, and it must match
  // exactly.
  if (size_field(config) != sizeof(DMIpxProtocolConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::IpxFamily,
                   [&](CDMBrelloc& d) -> int { return get_ipx(d, config); });
}

int DMConfigIPXProtocol(const char* name, int, DMIpxProtocolConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  if (size_field(config) != sizeof(DMIpxProtocolConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::IpxFamily,
                   [&](CDMBrelloc& d) -> int { return set_ipx(d, config); });
}

// The record holds the timeout in byte 0 and the retries in byte 1, the reverse of the parameter
// order. An absent record gives 10 retries and a timeout of 2.
int DMGetSPXProtocolConfig(const char* name, uint32_t* retries, uint32_t* timeout) {
  if (!name || !retries || !timeout) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::IpxFamily, [&](CDMBrelloc& d) -> int {
    uint8_t rec[2] = {};
    int result = d.record_read(rec::kSpx, rec, sizeof rec);
    if (result == kAbsent) {
      *retries = kSpxRetryDefault;
      *timeout = kSpxTimeoutDefault;
      return 0;
    }
    if (result != 0) return result;
    *retries = rec[1];
    *timeout = rec[0];
    return 0;
  });
}

// Both values are cut to their low byte, so 255 is the largest that is kept.
int DMConfigSPXProtocol(const char* name, uint32_t retries, uint32_t timeout) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::IpxFamily, [&](CDMBrelloc& d) -> int {
    uint8_t rec[2] = {low(timeout), low(retries)};
    return d.record_write(rec::kSpx, rec, sizeof rec);
  });
}

int DMConfigIPXFrameType(const char* name, uint32_t frameType) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::IpxFamily,
                   [&](CDMBrelloc& d) -> int { return set_frame(d, frameType); });
}

int DMGetIPXFrameTypeConfig(const char* name, uint32_t* frameType) {
  if (!name || !frameType) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::IpxFamily,
                   [&](CDMBrelloc& d) -> int { return get_frame(d, frameType); });
}

// The size is the word at offset 0 and the switch is byte 2, returned as stored. Without the
// record the answer is enabled, with size 1400.
int DMGetLIPConfig(const char* name, uint32_t* enabled, uint32_t* size) {
  if (!name || !enabled || !size) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::IpxFamily, [&](CDMBrelloc& d) -> int {
    uint8_t rec[6] = {};
    int result = d.record_read(rec::kLip, rec, sizeof rec);
    if (result == kAbsent) {
      *enabled = 1;
      *size = kLipSizeDefault;
      return 0;
    }
    if (result != 0) return result;
    *enabled = rec[2];
    *size = static_cast<uint32_t>(platform::u16le_at(rec, 0));
    return 0;
  });
}

int DMConfigLIP(const char* name, uint32_t enabled, uint32_t size) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::IpxFamily, [&](CDMBrelloc& d) -> int {
    // Any nonzero switch is stored as 1. The size keeps 16 bits: 1400 is 0x0578 and is stored as
    // 0x78, 0x05, while 70000 would become 4464.
    uint8_t rec[6] = {low(size), low(size >> 8), static_cast<uint8_t>(enabled != 0)};
    return d.record_write(rec::kLip, rec, sizeof rec);
  });
}

int DMGetIPXStatus(const char* name, uint32_t index, DMIpxStatus* status) {
  if (!name || !status) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::IpxFamily, [&](CDMBrelloc& d) -> int {
    // There is one status, at index 0. The index is judged before the structure size, so a wrong
    // index gives DM_ERR_GENERAL even if the size is wrong too.
    if (index != 0) return DM_ERR_GENERAL;
    if (size_field(status) != sizeof(DMIpxStatus)) return DM_ERR_STRUCT_SIZE;
    return ipx_status(d, status);
  });
}

int DMGetNCPBurstConfig(const char* name, DMNcpBurstConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::AutoRecovery,
                   [&](CDMBrelloc& d) -> int { return get_ncp(d, config); });
}

int DMConfigNCPBurst(const char* name, DMNcpBurstConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::AutoRecovery,
                   [&](CDMBrelloc& d) -> int { return set_ncp(d, config); });
}

// Deletes the record, after which get_ncp answers with the defaults.
int DMRemoveNCPBurstConfig(const char* name) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::AutoRecovery,
                   [&](CDMBrelloc& d) -> int { return d.record_delete(rec::kNcpBurst); });
}

int DMGetNcpBurstDefaults(const char* name, DMNcpBurstConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  // The values are constants and nothing is read from the device, but the call still goes through
  // on_device and its operation group.
  return on_device(name, kUnknown, OpGroup::AutoRecovery, [&](CDMBrelloc&) -> int {
    ncp_defaults(config);
    return 0;
  });
}

int DMEnableAllTasks(const char* name) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DunmarOnly,
                   [&](CDMBrelloc& d) -> int { return write_tasks(d, kAllDeviceTasks); });
}

int DMDisableTasks(const char* name, uint32_t tasks) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DunmarOnly, [&](CDMBrelloc& d) -> int {
    // Starts from a full mask, not from the tasks now running, so a call replaces earlier
    // switch-offs. Passing DM_TASK_SMB clears bits 6 and 13 and writes 0xFFFFDFBF; passing 0
    // writes the same mask as DMEnableAllTasks.
    uint32_t device = kAllDeviceTasks;
    for (const Task& t : kTasks)
      if (tasks & t.dm_bit) device &= ~t.device_bits;
    return write_tasks(d, device);
  });
}

int DMGetAllEnabledTasks(const char* name, uint32_t* tasks) {
  if (!name || !tasks) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DunmarOnly,
                   [&](CDMBrelloc& d) -> int { return running_tasks(d, tasks); });
}

// Returns 0 for a running task. DM_ERR_GENERAL covers a stopped task, a failed read and an unknown
// task alike, so callers cannot tell these apart.
int DMIsTaskEnabled(const char* name, uint32_t task) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DunmarOnly, [&](CDMBrelloc& d) -> int {
    uint32_t running = 0;
    if (running_tasks(d, &running) != 0) return DM_ERR_GENERAL;
    // The task must equal one table entry exactly; a combination of task bits matches none and
    // falls through to the error.
    for (const Task& t : kTasks)
      if (t.dm_bit == task) return (running & task) ? 0 : DM_ERR_GENERAL;
    return DM_ERR_GENERAL;
  });
}

}  // extern "C"
