// NetWare print services of a print server: the two mode queries and the
// bindery print server role (its device records, the objects on the file
// servers and its status).
#include <algorithm>
#include <cstring>

#include "keslo.h"
#include "netware_objects.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "services.h"

using namespace kestrad;
using namespace kestrad::svc;

namespace {

constexpr int kUnknown = DM_ERR_UNKNOWN_BRELLOC;
constexpr int kAbsent = DM_ERR_NOT_CONFIGURED;

// Record rows.
constexpr unsigned kRecPrimaryFs = 0;     // 0x0600
constexpr unsigned kRecPsPassword = 1;    // 0x0602
constexpr unsigned kRecScanInterval = 2;  // 0x0603
// DMGetNWPSOperatingMode takes the presence of this record as an NDS print server, ahead of the
// bindery record kRecPrimaryFs.
constexpr unsigned kRecNdsContext = 8;    // 0x060A
constexpr unsigned kRecRpServer = 9;      // 0x0601
// Its presence beside kRecRpServer is what makes rp_mode report an NDS remote printer and not a
// bindery one.
constexpr unsigned kRecRpContext = 11;    // 0x060B
constexpr unsigned kRecNotifyForm = 27;   // 0x0607
constexpr unsigned kRecNotifyError = 28;  // 0x0608
// Status rows.
constexpr unsigned kStPrintServer = 20;  // 27/5
constexpr unsigned kStFileServers = 21;  // 27/6
constexpr unsigned kStQueues = 22;       // 27/7
constexpr unsigned kStPrinters = 23;     // 27/8

constexpr uint32_t kDefaultScanInterval = 4;
// Instance number that starts a chained status read; later reads pass the number found in the
// reply before.
constexpr uint16_t kFirstInstance = 0xFFFF;

// Reads low byte first and does not check the range: the buffer must hold at least at + 2 bytes.
// Status replies meet this because read_status keeps them at the requested length.
uint16_t u16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return u16(b, at) | static_cast<uint32_t>(u16(b, at + 2)) << 16;
}
// The range is half open, so 76 to 124 is 48 bytes. The end is clipped to the buffer, but the
// start must already lie inside it, or the length would wrap.
std::span<const uint8_t> bytes(const std::vector<uint8_t>& b, size_t from, size_t to) {
  return std::span<const uint8_t>(b.data() + from, std::min(to, b.size()) - from);
}

// Values outside 1 to 6 become 0, so callers see no codes beyond the known range.
uint32_t state_code(uint32_t v) { return v >= 1 && v <= 6 ? v : 0; }
// Closes the gap in the device's numbering: 1 to 9 stay, 20 to 39 become 10 to 29, and the rest,
// such as 0 or 12, become 1.
uint32_t detail_code(uint32_t v) {
  if (v >= 1 && v <= 9) return v;
  if (v >= 20 && v <= 39) return v - 10;
  return 1;
}
uint32_t printer_state_code(uint32_t v) { return v >= 1 && v <= 8 ? v : 1; }
// Queue status replies name a port by index, not by port code, so they need this mapping where
// printer replies use port_type_of.
uint32_t port_of_index(uint32_t v) {
  switch (v) {
    case 0: return 2;
    case 1: return 3;
    case 2: return 1;
    default: return 0;
  }
}

bool first_generation(const CDMBrelloc& d) { return d.traits().layout == Layout::FirstGen; }

// The name the print server object bears, and the base of the names of the
// device's remote printers: the device's alias, else its name.
std::string print_server_name(CDMBrelloc& d) {
  char alias[100] = {};
  // A failed alias read and an empty alias both fall back to the device name.
  if (d.get_alias(alias, sizeof alias) == 0) {
    std::string a(platform::text::field_view(alias));
    if (!a.empty()) return a;
  }
  return d.name();
}

// False has two meanings, told apart by the failure value: 0 says the record is absent, anything
// else is the read's error. A caller that must not mistake an error for absence has to check it
// after a false result.
bool present(CDMBrelloc& d, unsigned row, int* failure) {
  std::vector<uint8_t> buffer(515);
  int r = d.record_read(row, buffer.data(), buffer.size());
  *failure = r == kAbsent ? 0 : r;
  return r == 0;
}

// The Dunmar families mark a device whose bindery print server is not to
// be touched with 3 in the first kept byte of their device value.
bool bindery_ps_blocked(CDMBrelloc& d) {
  if (!d.traits().has(OpGroup::DeviceValue)) return false;
  uint8_t value[3] = {};
  // A device value that cannot be read counts as not blocked.
  if (d.read_device_value(value) != 0) return false;
  return value[0] == 3;
}

// The field's size also limits how much of the record is read. On failure the field is left as it
// was, so callers that go on regardless must clear it first.
int read_text_record(CDMBrelloc& d, unsigned row, char* field, size_t size) {
  std::vector<uint8_t> buffer;
  size_t got = 0;
  int r = read_record(d, row, buffer, size, &got);
  if (r != 0) return r;
  put_text(field, size, std::span<const uint8_t>(buffer.data(), got));
  return 0;
}

// The text needs no terminator within max; strnlen stops at the field's end. A zero byte is added
// to what is stored, so a full 48-byte field gives a 49-byte record and an empty text gives a
// single zero.
int write_text_record(CDMBrelloc& d, unsigned row, const char* text, size_t max) {
  size_t n = strnlen(text, max);
  std::vector<uint8_t> data(text, text + n);
  data.push_back(0);
  return d.record_write(row, data.data(), data.size());
}

// The ports' notify flags from records 0x0608 and 0x0607.
void read_notify_ports(CDMBrelloc& d, DMBpsPort* ports, uint32_t count) {
  // Pass 0 handles the error record and pass 1 the form record. A record that cannot be read is
  // skipped and leaves its flags as they were, so the caller clears the ports beforehand.
  for (int which = 0; which < 2; ++which) {
    uint8_t rec[6] = {};
    if (d.record_read(which == 0 ? kRecNotifyError : kRecNotifyForm, rec, sizeof rec) != 0) continue;
    for (uint32_t i = 0; i < std::min<uint32_t>(count, 3); ++i) {
      uint16_t code = static_cast<uint16_t>(rec[2 * i] | rec[2 * i + 1] << 8);
      // 0xFFFF marks an unused slot, as write_notify_ports leaves it.
      if (code == 0xFFFF) continue;
      // The port types compared here are the plain DM ones, so this must run before the caller
      // passes them through record_port_type.
      uint32_t type = port_type_of(code);
      for (uint32_t k = 0; k < count; ++k)
        if (ports[k].portType == type) {
          (which == 0 ? ports[k].notifyError : ports[k].notifyForm) = 1;
          break;
        }
    }
  }
}

// Writes both records even if no port is flagged, which clears flags stored earlier. The number of
// ports comes from the device's model, not from the caller's configuration; when no port list is
// available, both records are written as all unused slots.
int write_notify_ports(CDMBrelloc& d, const DMBpsPort* ports) {
  DMPortList list{};
  get_ports(d, &list);
  int result = 0;
  for (int which = 0; which < 2; ++which) {
    uint8_t rec[6];
    // Slots not filled below keep 0xFFFF, the unused mark read_notify_ports skips.
    std::memset(rec, 0xFF, sizeof rec);
    size_t n = 0;
    for (uint32_t i = 0; i < std::min<uint32_t>(uint32_t(list.count), 3); ++i) {
      uint32_t flag = which == 0 ? ports[i].notifyError : ports[i].notifyForm;
      if (flag != 1) continue;
      uint16_t code = port_code_of(ports[i].portType, d);
      // Flagged ports are packed to the front: with ports 0 and 2 flagged, their codes go to slots
      // 0 and 1, and slot 2 stays 0xFFFF. The position in the record therefore says nothing about
      // which port it is; the code does.
      rec[2 * n] = static_cast<uint8_t>(code);
      rec[2 * n + 1] = static_cast<uint8_t>(code >> 8);
      ++n;
    }
    result = d.record_write(which == 0 ? kRecNotifyError : kRecNotifyForm, rec, sizeof rec);
    if (result != 0) return result;
  }
  return result;
}

// Combines three sources: the device's records, the objects on the file server, and the port list
// with its notify flags. A blocked device or a missing primary file server record ends the call as
// an error before any file server is asked.
int get_bindery_ps(CDMBrelloc& d, DMBinderyPsConfig* c) {
  std::string ps = print_server_name(d);
  if (bindery_ps_blocked(d)) return kAbsent;
  if (int r = read_text_record(d, kRecPrimaryFs, c->primaryFileServer, sizeof c->primaryFileServer)) return r;
  uint8_t interval[2] = {};
  // Any failure to read the interval, not just an absent record, gives the default of 4.
  c->scanInterval = d.record_read(kRecScanInterval, interval, sizeof interval) == 0
                        ? static_cast<uint32_t>(interval[0] | interval[1] << 8)
                        : kDefaultScanInterval;
  // Callers learn whether a password is set, never the password.
  uint8_t stored[kPasswordRecordLength] = {};
  // A stored password whose first byte is zero is empty and counts as not set.
  c->passwordSet = d.read_scrambled(kRecPsPassword, stored) == 0 && stored[0] != 0 ? 1 : 0;
  secure_wipe(stored, sizeof stored);
  std::memset(c->password, 0, sizeof c->password);

  int result = nw::read_bindery_ps_objects(ps, std::string(platform::text::field_view(c->primaryFileServer)), c);
  // An unreachable file server is not fatal: the settings held by the device are still filled in
  // and the call returns 0. Other errors end it here.
  if (result != 0 && result != DM_ERR_FS_CONNECT) return result;

  DMPortList list{};
  get_ports(d, &list);
  c->portCount = std::min<uint32_t>(uint32_t(list.count), 3);
  for (uint32_t i = 0; i < c->portCount; ++i) {
    std::memset(&c->ports[i], 0, sizeof c->ports[i]);
    c->ports[i].portType = list.portType[i];
  }
  // Must come before the conversions below, because the notify records are matched against
  // unconverted port types.
  read_notify_ports(d, c->ports, c->portCount);

  for (auto& p : c->printers) p.portType = d.record_port_type(p.portType);
  // The count is capped at 32 so that a larger value cannot lead the loop past the queue array;
  // the notify loop below does the same.
  for (uint32_t i = 0; i < std::min<uint32_t>(uint32_t(c->queueCount), 32); ++i)
    c->queues[i].portType = d.record_port_type(c->queues[i].portType);
  for (uint32_t i = 0; i < c->portCount; ++i) c->ports[i].portType = d.record_port_type(c->ports[i].portType);
  for (uint32_t i = 0; i < std::min<uint32_t>(uint32_t(c->notifyCount), 32); ++i)
    c->notify[i].portType = d.record_port_type(c->notify[i].portType);
  return 0;
}

// Works in a fixed order: check the input, remove the old objects, create the new ones, then write
// the device's records. If creation fails, the records are not rewritten; if a later write fails,
// the new objects stay on the servers.
int config_bindery_ps(CDMBrelloc& d, DMBinderyPsConfig* c) {
  size_t password_length = strnlen(c->password, sizeof c->password);
  // Checked before the copy into the fixed-size password buffer below.
  if (password_length > nw::kPasswordMax) return DM_ERR_BAD_ARG;
  // At least one queue is required; the upper limits are 32 queues, 32 notify entries and 3
  // printers.
  if (c->queueCount == 0 || c->queueCount > 32 || c->notifyCount > 32 || c->printerCount > 3)
    return DM_ERR_BAD_ARG;
  std::string ps = print_server_name(d);

  // The password for the file servers: the caller's, or the stored one kept.
  uint8_t password[kPasswordRecordLength] = {};
  // An empty password with passwordSet at 1 means leave the password alone, since get_bindery_ps
  // hands out the flag but a blank password. An empty password with any other flag value stores an
  // empty one.
  bool keep = password_length == 0 && c->passwordSet == 1;
  if (keep) {
    if (d.read_scrambled(kRecPsPassword, password) != 0) keep = false;
  } else {
    std::memcpy(password, c->password, password_length);
  }
  // The buffer is passed on as a C string, so its last byte must be zero whatever was read or
  // copied.
  password[sizeof password - 1] = 0;
  // Clears the password and hands the result code through, so an early return can wipe and report
  // in one expression. Any return added while the password is live has to go through it.
  auto wipe = [&](int r) {
    secure_wipe(password, sizeof password);
    return r;
  };

  if (!bindery_ps_blocked(d)) {
    // The previous file server comes from the record, not from the new configuration, so objects
    // are also removed when the primary server changes. A missing or unreadable record means there
    // is nothing to remove.
    char previous[98] = {};
    int r = read_text_record(d, kRecPrimaryFs, previous, sizeof previous);
    if (r == 0 && previous[0] != 0) {
      bool deleted = false;
      r = nw::remove_bindery_ps_objects(ps, previous, &deleted);
      // The flag set by the removal decides the error: DM_ERR_NW_PARTIAL if it was raised before
      // the failure, otherwise DM_ERR_GENERAL.
      if (r != 0) return wipe(deleted ? DM_ERR_NW_PARTIAL : DM_ERR_GENERAL);
    }
  }
  int result = nw::configure_bindery_ps_objects(ps, *c, reinterpret_cast<const char*>(password));
  if (result != 0) return wipe(result);

  if ((result = write_text_record(d, kRecPrimaryFs, c->primaryFileServer, sizeof c->primaryFileServer)))
    return wipe(result);
  // A kept password is already in the record and is not written again.
  if (!keep && (result = d.write_scrambled(kRecPsPassword, reinterpret_cast<const char*>(password))))
    return wipe(result);
  // The writes that follow do not need the password, so it is cleared here and they can return
  // directly.
  wipe(0);
  // Stored as 16 bits, low byte first: 300 is 0x012C and becomes 0x2C, 0x01. Higher bits are
  // dropped.
  uint8_t interval[2] = {static_cast<uint8_t>(c->scanInterval), static_cast<uint8_t>(c->scanInterval >> 8)};
  if ((result = d.record_write(kRecScanInterval, interval, sizeof interval))) return result;
  return write_notify_ports(d, c->ports);
}

// The primary file server record tells where the objects are, so it is read first and deleted
// after the objects are gone. If the object removal fails, the record remains and the call can be
// repeated.
int remove_bindery_ps(CDMBrelloc& d) {
  std::string ps = print_server_name(d);
  char primary[98] = {};
  if (int r = read_text_record(d, kRecPrimaryFs, primary, sizeof primary)) return r;
  if (int r = nw::remove_bindery_ps_objects(ps, primary)) return r;
  if (int r = d.record_delete(kRecPrimaryFs)) return r;
  int r = d.record_delete(kRecScanInterval);
  // An absent scan interval is fine, since get_bindery_ps works without the record.
  if (r != 0 && r != kAbsent) return r;
  // The password goes with the role, unless the NDS print server still uses it.
  int failure = 0;
  // The failure check matters: an NDS context record that could not be read might still exist, so
  // the password is then kept.
  if (!present(d, kRecNdsContext, &failure) && failure == 0) {
    r = d.record_delete(kRecPsPassword);
    if (r != 0 && r != kAbsent) return r;
  }
  return 0;
}

// Walks the instance chain of a status read: fn(reply) per entry until the
// reply says no more follow or `limit` entries were taken.
template <class Fn>
int each_instance(CDMBrelloc& d, unsigned row, size_t length, uint32_t limit, Fn&& fn) {
  // Bytes 0 and 1 of a reply give the next instance and byte 2 says whether one follows. The limit
  // also ends a chain that leads back to itself, and callers set it to what their entry array can
  // hold.
  uint16_t instance = kFirstInstance;
  std::vector<uint8_t> reply;
  for (uint32_t n = 0; n < limit; ++n) {
    // A failed read ends the walk with its error; entries already passed to fn stay in the
    // caller's buffer.
    if (int r = read_status(d, row, instance, reply, length)) return r;
    fn(reply);
    if (reply[2] == 0) break;
    instance = u16(reply, 0);
  }
  return 0;
}

// The index selects both the question and the layout of the buffer, which is why the size is
// checked per case. Index 0 needs the exact size; the lists at 1, 2 and 3 accept a larger buffer.
// Another index returns 0 and leaves the buffer alone.
int bindery_ps_status(CDMBrelloc& d, uint32_t index, void* buffer) {
  uint32_t size = size_field(buffer);
  std::vector<uint8_t> reply;
  switch (index) {
    case 0: {
      if (size != sizeof(DMBpsStatus0)) return DM_ERR_STRUCT_SIZE;
      if (int r = read_status(d, kStPrintServer, 0, reply, 464)) return r;
      auto* s = static_cast<DMBpsStatus0*>(buffer);
      s->state = state_code(u16(reply, 72));
      s->detail = detail_code(u16(reply, 74));
      put_text(s->printServer, bytes(reply, 76, 124));
      s->scanInterval = u16(reply, 124);
      return 0;
    }
    case 1: {
      if (size < sizeof(DMBpsStatus1)) return DM_ERR_BUFFER_SMALL;
      auto* s = static_cast<DMBpsStatus1*>(buffer);
      // Set to zero before the walk and raised per entry, so the count matches the filled entries
      // even if a read fails midway.
      s->count = 0;
      return each_instance(d, kStFileServers, 326, 32, [&](const std::vector<uint8_t>& r) {
        DMBpsFileServerEntry& e = s->entry[s->count++];
        std::memset(&e, 0, sizeof e);
        put_text(e.name, bytes(r, 4, 52));
        e.raw = u16(r, 52);
        e.detail = detail_code(u16(r, 54));
      });
    }
    case 2: {
      if (size < sizeof(DMBpsStatus2)) return DM_ERR_BUFFER_SMALL;
      auto* s = static_cast<DMBpsStatus2*>(buffer);
      s->count = 0;
      return each_instance(d, kStQueues, 366, 32, [&](const std::vector<uint8_t>& r) {
        DMBpsQueueEntry& e = s->entry[s->count++];
        std::memset(&e, 0, sizeof e);
        put_text(e.queue, bytes(r, 4, 52));
        // Two steps: the reply's port index becomes a DM port type, which the device then converts
        // to the one it reports.
        e.portType = d.record_port_type(port_of_index(u16(r, 52)));
        put_text(e.fileServer, bytes(r, 54, 102));
        e.raw = u32(r, 102);
      });
    }
    case 3: {
      if (size < sizeof(DMBpsStatus3)) return DM_ERR_BUFFER_SMALL;
      auto* s = static_cast<DMBpsStatus3*>(buffer);
      s->count = 0;
      return each_instance(d, kStPrinters, 398, 3, [&](const std::vector<uint8_t>& r) {
        DMBpsPrinterEntry& e = s->entry[s->count++];
        std::memset(&e, 0, sizeof e);
        // The printer name is the last field and runs from offset 128 to the end of the 398-byte
        // reply.
        put_text(e.name, bytes(r, 128, r.size()));
        e.portType = d.record_port_type(port_type_of(u16(r, 126)));
        e.state = printer_state_code(u16(r, 4));
        // Just 0xFF counts as on; other nonzero values are reported as off.
        e.notifyError = r[122] == 0xFF;
        e.notifySecond = r[123] == 0xFF;
        uint16_t job = u16(r, 104);
        e.jobActive = job != 0;
        // Job number 0 means no job is printing. The job fields then keep the zeros from the
        // memset above, and whatever the reply holds there is not passed on.
        if (job != 0) {
          e.jobNumber = job;
          put_text(e.queue, bytes(r, 56, 104));
          put_text(e.fileServer, bytes(r, 8, 56));
          e.deviceValue = u32(r, 106);
          e.jobBytes = u32(r, 110);
        }
        e.totalJobs = u32(r, 114);
        e.totalBytes = u32(r, 118);
        e.mountedForm = r[124];
        e.requiredForm = r[125];
      });
    }
    default:
      return 0;
  }
}

// ---- bindery remote printer ----------------------------------------------------

constexpr unsigned kStRemote = 28;  // 31/2

// Modes are 1 for bindery, 2 for NDS and 3 for no remote printer. The print server record is
// looked at first: without it the mode is 3, even if a context record exists. Read errors are
// returned and leave the mode unset.
int rp_mode(CDMBrelloc& d, uint32_t* mode) {
  int failure = 0;
  if (!present(d, kRecRpServer, &failure)) {
    if (failure) return failure;
    *mode = 3;
    return 0;
  }
  bool nds = present(d, kRecRpContext, &failure);
  if (failure) return failure;
  *mode = nds ? 2 : 1;
  return 0;
}

// The queue port types are converted even when the file server read fails, and its result is
// returned last. The caller must therefore pass a structure whose queueCount is already
// meaningful, such as the zeroed one in remove_brp.
int get_brp(CDMBrelloc& d, DMBrpConfig* c) {
  if (int r = read_text_record(d, kRecRpServer, c->printServer, sizeof c->printServer)) return r;
  int result = nw::read_bindery_rp_objects(std::string(platform::text::field_view(c->printServer)), print_server_name(d), c);
  for (uint32_t i = 0; i < std::min<uint32_t>(uint32_t(c->queueCount), 32); ++i)
    c->queues[i].portType = d.record_port_type(c->queues[i].portType);
  return result;
}

int config_brp(CDMBrelloc& d, DMBrpConfig* c) {
  uint32_t mode = 0;
  if (int r = rp_mode(d, &mode)) return r;
  // A device set up as an NDS remote printer must have that role removed before it can take this
  // one.
  if (mode == 2) return DM_ERR_RP_MODE;
  std::string ps(platform::text::field_view(c->printServer));
  std::string fs(platform::text::field_view(c->fileServer));
  // The server objects come first, so a failure there leaves the device's record as it was.
  if (int r = nw::configure_bindery_rp_objects(ps, fs, print_server_name(d), *c)) return r;
  return write_text_record(d, kRecRpServer, c->printServer, sizeof c->printServer);
}

int remove_brp(CDMBrelloc& d) {
  // Zero-filled, so counts and names that the read does not reach are empty.
  std::vector<uint8_t> buffer(sizeof(DMBrpConfig), 0);
  auto* c = reinterpret_cast<DMBrpConfig*>(buffer.data());
  c->size = sizeof(DMBrpConfig);
  // The configuration is read to learn the print server and file server names the removal needs.
  // An error from it, including an unreachable file server, stops the call before the record is
  // deleted.
  if (int r = get_brp(d, c)) return r;
  std::string ps(platform::text::field_view(c->printServer));
  std::string fs(platform::text::field_view(c->fileServer));
  if (int r = nw::remove_bindery_rp_printers(ps, fs, print_server_name(d))) return r;
  return d.record_delete(kRecRpServer);
}

int brp_status(CDMBrelloc& d, uint32_t index, void* buffer) {
  uint32_t mode = 0;
  if (int r = rp_mode(d, &mode)) return r;
  // The NDS role uses the same status row, so the mode must be checked first; nds_rp_status
  // answers for mode 2.
  if (mode != 1) return kAbsent;
  if (index != 0) return 1;
  if (size_field(buffer) < sizeof(DMBrpStatus)) return DM_ERR_BUFFER_SMALL;
  std::vector<uint8_t> reply;
  if (int r = read_status(d, kStRemote, 0, reply, 464)) return r;
  auto* s = static_cast<DMBrpStatus*>(buffer);
  s->detail = detail_code(u16(reply, 74));
  s->state = state_code(u16(reply, 72));
  put_text(s->printServer, bytes(reply, 76, 124));
  return 0;
}

// ---- NDS print server --------------------------------------------------------------

constexpr unsigned kRecTree = rec::kTreeName;  // 0x1200

// Miravo and later wait this long after deleting directory objects, so that
// the directory's replicas agree before the objects are created again.
uint32_t delay_after_delete(CDMBrelloc& d) {
  if (first_generation(d)) return 0;
  // Starts at 0, which means no wait if the query leaves it unchanged.
  uint32_t v = 0;
  KesloRegQueryDword("SOFTWARE\\Vextral\\Brelloc Manager\\KESTRAD", "NWDSDelayAfterDelete", 0, &v);
  return v;
}

void pause(uint32_t ms) {
  if (ms) platform::clock().sleep_ms(ms);
}

// The tree name is read and checked first, so a missing tree record or a failed check ends the
// call before the context or any directory object is read. As with the bindery role, the password
// itself is blanked and an unreachable server still yields the device's own settings.
int get_nds_ps(CDMBrelloc& d, DMNdsPsConfig* c) {
  if (int r = read_text_record(d, kRecTree, c->tree, sizeof c->tree)) return r;
  if (int r = nw::check_directory_tree(c->tree)) return r;
  if (int r = read_text_record(d, kRecNdsContext, c->context, sizeof c->context)) return r;
  uint8_t interval[2] = {};
  c->scanInterval = d.record_read(kRecScanInterval, interval, sizeof interval) == 0
                        ? static_cast<uint32_t>(interval[0] | interval[1] << 8)
                        : kDefaultScanInterval;
  uint8_t stored[kPasswordRecordLength] = {};
  c->passwordSet = d.read_scrambled(kRecPsPassword, stored) == 0 && stored[0] != 0 ? 1 : 0;
  secure_wipe(stored, sizeof stored);
  std::memset(c->password, 0, sizeof c->password);
  int result = nw::read_nds_ps_objects(print_server_name(d), std::string(platform::text::field_view(c->context)), c);
  if (result != 0 && result != DM_ERR_FS_CONNECT) return result;
  DMPortList list{};
  get_ports(d, &list);
  c->portCount = std::min<uint32_t>(uint32_t(list.count), 3);
  for (uint32_t i = 0; i < c->portCount; ++i) {
    std::memset(&c->ports[i], 0, sizeof c->ports[i]);
    c->ports[i].portType = list.portType[i];
  }
  read_notify_ports(d, c->ports, c->portCount);
  // First-generation devices report their port types unconverted. For the others the conversion
  // comes after read_notify_ports, which compares the plain types.
  if (!first_generation(d)) {
    for (uint32_t i = 0; i < std::min<uint32_t>(uint32_t(c->printerCount), 3); ++i)
      c->printers[i].portType = d.record_port_type(c->printers[i].portType);
    for (uint32_t i = 0; i < std::min<uint32_t>(uint32_t(c->queueCount), 32); ++i)
      c->queues[i].portType = d.record_port_type(c->queues[i].portType);
    for (uint32_t i = 0; i < c->portCount; ++i) c->ports[i].portType = d.record_port_type(c->ports[i].portType);
    for (uint32_t i = 0; i < std::min<uint32_t>(uint32_t(c->notifyCount), 32); ++i)
      c->notify[i].portType = d.record_port_type(c->notify[i].portType);
  }
  return 0;
}

// Follows the steps of config_bindery_ps, but old objects are removed twice: those under the
// context stored in the device, then those of the new configuration. After each removal the delay
// applies, and the device's records are written once the new objects exist.
int config_nds_ps(CDMBrelloc& d, DMNdsPsConfig* c) {
  size_t password_length = strnlen(c->password, sizeof c->password);
  if (password_length > nw::kPasswordMax) return DM_ERR_BAD_ARG;
  std::string ps = print_server_name(d);
  // What cannot be stored is refused before the old objects are deleted.
  if (int r = nw::check_nds_ps_names(ps, *c)) return r;
  uint32_t delay = delay_after_delete(d);
  uint8_t password[kPasswordRecordLength] = {};
  bool keep = password_length == 0 && c->passwordSet == 1;
  if (keep) {
    if (d.read_scrambled(kRecPsPassword, password) != 0) keep = false;
  } else {
    std::memcpy(password, c->password, password_length);
  }
  password[sizeof password - 1] = 0;
  auto wipe = [&](int r) {
    secure_wipe(password, sizeof password);
    return r;
  };
  char previous[257] = {};
  // Without a stored context there was no earlier NDS print server to delete, so this step and its
  // pause are skipped.
  if (read_text_record(d, kRecNdsContext, previous, sizeof previous) == 0 && previous[0] != 0) {
    if (int r = nw::delete_nds_ps_objects(ps, previous)) return wipe(r);
    pause(delay);
  }
  nw::clear_nds_ps_objects(ps, *c);
  // Runs even when no previous context was stored, since objects under the new context may have
  // just been cleared.
  pause(delay);
  // A failure that names its step (1008, 1016, 1009, ...) reaches the caller,
  // whose message says what went wrong.
  int result = nw::create_nds_ps_objects(ps, *c, reinterpret_cast<const char*>(password));
  if (result != 0) return wipe(result);
  if ((result = write_text_record(d, kRecTree, c->tree, sizeof c->tree)))
    return wipe(first_generation(d) ? DM_ERR_GENERAL : result);
  if ((result = write_text_record(d, kRecNdsContext, c->context, sizeof c->context))) return wipe(result);
  if (!keep && (result = d.write_scrambled(kRecPsPassword, reinterpret_cast<const char*>(password))))
    return wipe(result);
  wipe(0);
  uint8_t interval[2] = {static_cast<uint8_t>(c->scanInterval), static_cast<uint8_t>(c->scanInterval >> 8)};
  if ((result = d.record_write(kRecScanInterval, interval, sizeof interval))) return result;
  return write_notify_ports(d, c->ports);
}

// With flag 0 the directory objects are deleted first, and failing to read the configuration or
// delete them stops the call with the records in place. Another flag value leaves the directory
// alone and clears the device's records. The password and scan interval records are not touched
// here.
int remove_nds_ps(CDMBrelloc& d, uint32_t flag) {
  if (flag == 0) {
    std::vector<uint8_t> buffer(sizeof(DMNdsPsConfig), 0);
    auto* c = reinterpret_cast<DMNdsPsConfig*>(buffer.data());
    c->size = sizeof(DMNdsPsConfig);
    if (int r = get_nds_ps(d, c)) return r;
    if (int r = nw::delete_nds_ps_objects(print_server_name(d), std::string(platform::text::field_view(c->context))))
      return r;
  }
  d.record_delete(kRecNdsContext);
  int failure = 0;
  // The tree name is shared with the NDS remote printer role, so it stays while that role's
  // context record is present.
  if (!present(d, kRecRpContext, &failure)) d.record_delete(kRecTree);
  return 0;
}

// ---- NDS remote printer ----------------------------------------------------------

int get_nds_rp(CDMBrelloc& d, DMNdsRpConfig* c) {
  if (int r = read_text_record(d, kRecTree, c->tree, sizeof c->tree)) return r;
  if (int r = nw::check_directory_tree(c->tree)) return r;
  if (int r = read_text_record(d, kRecRpServer, c->printServer, sizeof c->printServer)) return r;
  if (int r = read_text_record(d, kRecRpContext, c->context, sizeof c->context)) return r;
  int result = nw::read_nds_rp_printers(std::string(platform::text::field_view(c->printServer)),
                                        std::string(platform::text::field_view(c->context)), print_server_name(d), c);
  if (!first_generation(d)) {
    for (uint32_t i = 0; i < std::min<uint32_t>(uint32_t(c->printerCount), 3); ++i)
      c->printers[i].portType = d.record_port_type(c->printers[i].portType);
    for (uint32_t i = 0; i < std::min<uint32_t>(uint32_t(c->queueCount), 32); ++i)
      c->queues[i].portType = d.record_port_type(c->queues[i].portType);
  }
  return result;
}

// The print server and remote printer roles share one tree record. A tree already stored must
// therefore match the requested one, or DM_ERR_NDS_OTHER_TREE is returned; with no tree stored,
// the new name is written below.
int config_nds_rp(CDMBrelloc& d, DMNdsRpConfig* c) {
  char tree[66] = {};
  int r = read_text_record(d, kRecTree, tree, sizeof tree);
  if (r == 0) {
    if (platform::text::field_view(tree) != platform::text::field_view(c->tree)) return DM_ERR_NDS_OTHER_TREE;
    if ((r = nw::check_directory_tree(std::string(platform::text::field_view(c->tree))))) return r;
  } else if (r != kAbsent) {
    return r;
  }
  // The printers are created before any record changes, so a refusal leaves the device's setup as
  // it was. The context record is written last; rp_mode reports the NDS role once it is there.
  if ((r = nw::create_nds_rp_printers(print_server_name(d), *c))) return r;
  if ((r = write_text_record(d, kRecRpServer, c->printServer, sizeof c->printServer))) return r;
  if ((r = write_text_record(d, kRecTree, c->tree, sizeof c->tree))) return r;
  return write_text_record(d, kRecRpContext, c->context, sizeof c->context);
}

int remove_nds_rp(CDMBrelloc& d, uint32_t flag) {
  std::vector<uint8_t> buffer(sizeof(DMNdsRpConfig), 0);
  auto* c = reinterpret_cast<DMNdsRpConfig*>(buffer.data());
  c->size = sizeof(DMNdsRpConfig);
  // The first generation reads the configuration only to delete its
  // printers; the later families read it whatever the flag, and a failed
  // read does not stop the removal.
  if (!first_generation(d) || flag == 0) {
    int read = get_nds_rp(d, c);
    if (read != 0 && first_generation(d)) return read;
    // Printers are deleted from the directory just when the names could be read and flag 0 asked
    // for it. A failed deletion returns before the records are removed, so the names are still
    // there for another attempt.
    if (read == 0 && flag == 0) {
      if (int r = nw::delete_nds_rp_printers(std::string(platform::text::field_view(c->printServer)),
                                             std::string(platform::text::field_view(c->context)), print_server_name(d)))
        return r;
    }
  }
  d.record_delete(kRecRpServer);
  d.record_delete(kRecRpContext);
  int failure = 0;
  // The counterpart of the check in remove_nds_ps: the tree record stays while the NDS print
  // server's context record is present.
  if (!present(d, kRecNdsContext, &failure)) d.record_delete(kRecTree);
  return 0;
}

int nds_rp_status(CDMBrelloc& d, uint32_t index, void* buffer) {
  uint32_t mode = 0;
  if (int r = rp_mode(d, &mode)) return r;
  if (mode != 2) return kAbsent;
  if (index != 0) return 1;
  if (size_field(buffer) < sizeof(DMNdsRpStatus)) return DM_ERR_BUFFER_SMALL;
  auto* s = static_cast<DMNdsRpStatus*>(buffer);
  std::vector<uint8_t> reply;
  // A failed status read is tolerated: state, detail, server and context stay as the caller passed
  // them, and the result depends on the tree record alone.
  if (read_status(d, kStRemote, 0, reply, 464) == 0) {
    s->detail = detail_code(u16(reply, 74));
    s->state = state_code(u16(reply, 72));
    put_text(s->printServer, bytes(reply, 76, 126));
    put_text(s->context, bytes(reply, 126, reply.size()));
  }
  return read_text_record(d, kRecTree, s->tree, sizeof s->tree);
}

// The NDS print server's status layouts, written by offset.
void put_u32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
void put_u16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, 2); }

// Index 0 is the server, 1 its file servers, 2 its queues and 3 its printers. The lists start with
// the size at 0 and the count at 4, and entries follow from 8 without padding. Unlike
// bindery_ps_status, an unknown index returns 1.
int nds_ps_status(CDMBrelloc& d, uint32_t index, void* buffer) {
  uint32_t size = size_field(buffer);
  auto* b = static_cast<uint8_t*>(buffer);
  std::vector<uint8_t> reply;
  switch (index) {
    case 0: {
      // The layout is the size (4), two 514-byte texts at 4 and 518, then four 32-bit values from
      // 1032, which gives 1048.
      if (size != 1048) return DM_ERR_BUFFER_SMALL;
      if (int r = read_status(d, kStPrintServer, 0, reply, 464)) return r;
      put_text(reinterpret_cast<char*>(b + 4), 514, bytes(reply, 134, reply.size()));
      put_u32(b + 1032, state_code(u16(reply, 72)));
      put_u32(b + 1036, detail_code(u16(reply, 74)));
      put_u32(b + 1040, u16(reply, 124));
      put_u32(b + 1044, u16(reply, 132));
      return read_text_record(d, kRecTree, reinterpret_cast<char*>(b + 518), 514);
    }
    case 1: {
      // Room for the full walk: 8 + 32 * 530 = 16968.
      if (size < 16968) return DM_ERR_BUFFER_SMALL;
      uint32_t count = 0;
      put_u32(b + 4, 0);
      return each_instance(d, kStFileServers, 326, 32, [&](const std::vector<uint8_t>& r) {
        uint8_t* e = b + 8 + 530 * count;
        std::memset(e, 0, 530);
        put_text(reinterpret_cast<char*>(e), 514, bytes(r, 4, 52));
        put_u32(e + 514, u16(r, 52));
        put_u32(e + 518, detail_code(u16(r, 54)));
        // Stored after the entry is complete, so the count at offset 4 covers finished entries
        // alone if a later read fails.
        put_u32(b + 4, ++count);
      });
    }
    case 2: {
      // 8 + 32 * 526 = 16840, matching the limit of 32 passed to the walk.
      if (size < 16840) return DM_ERR_BUFFER_SMALL;
      uint32_t count = 0;
      put_u32(b + 4, 0);
      return each_instance(d, kStQueues, 366, 32, [&](const std::vector<uint8_t>& r) {
        uint8_t* e = b + 8 + 526 * count;
        std::memset(e, 0, 526);
        std::string name(platform::text::field_view(reinterpret_cast<const char*>(r.data() + 4), 48));
        std::string context(platform::text::field_view(reinterpret_cast<const char*>(r.data() + 110), r.size() - 110));
        // Name and context are separate in the reply and are joined with a dot for the caller. The
        // name is at most 48 bytes from offset 4; the context runs from 110 to the end.
        put_text(reinterpret_cast<char*>(e), 514, name + "." + context);
        put_u32(e + 514, d.record_port_type(port_of_index(u16(r, 52))));
        put_u32(e + 518, u32(r, 102));
        put_u32(e + 522, u16(r, 108));
        put_u32(b + 4, ++count);
      });
    }
    case 3: {
      // 8 + 32 * 1067 = 34152, although the loop below fills at most 3 entries.
      if (size < 34152) return DM_ERR_BUFFER_SMALL;
      uint32_t count = 0;
      put_u32(b + 4, 0);
      // This value is returned if the device has no ports and the loop does not run.
      int result = DM_ERR_GENERAL;
      // Asks by port number here and does not follow the instance chain. A port whose read fails
      // is skipped and takes no entry, so entry numbers can differ from port numbers.
      for (uint32_t i = 0; i < std::min<uint32_t>(d.port_count(), 3); ++i) {
        result = read_status(d, kStPrinters, static_cast<uint16_t>(i), reply, 398);
        if (result != 0) continue;
        uint8_t* e = b + 8 + 1067 * count;
        std::memset(e, 0, 1067);
        put_text(reinterpret_cast<char*>(e), 514, bytes(reply, 128, reply.size()));
        put_u32(e + 514, d.record_port_type(port_type_of(u16(reply, 126))));
        put_u32(e + 518, printer_state_code(u16(reply, 4)));
        e[522] = reply[122] == 0xFF;
        e[523] = reply[123] == 0xFF;
        uint16_t job = u16(reply, 104);
        e[524] = job != 0;
        // The job fields, offsets 525 to 1050, stay zero when no job is active.
        if (job != 0) {
          put_u32(e + 525, job);
          put_text(reinterpret_cast<char*>(e + 529), 514, bytes(reply, 56, 104));
          put_u32(e + 1043, u32(reply, 106));
          put_u32(e + 1047, u32(reply, 110));
        }
        put_u32(e + 1051, u32(reply, 114));
        put_u32(e + 1055, u32(reply, 118));
        // The two forms are single bytes in the reply and 16-bit values here; they end the entry
        // at 1067. The four bytes before them, from 1059, stay zero.
        put_u16(e + 1063, reply[124]);
        put_u16(e + 1065, reply[125]);
        put_u32(b + 4, ++count);
        if (reply[2] == 0) break;
      }
      return result;
    }
    default:
      return 1;
  }
}

}  // namespace

extern "C" {

// Reports 2 for NDS, 1 for bindery and 3 for neither. The NDS context is tested first, so a device
// holding both records reports 2. A read error is returned and not taken for a missing record.
int DMGetNWPSOperatingMode(const char* name, uint32_t* mode) {
  if (!name || !mode) return DM_ERR_BAD_ARG;
  return on_device(name, DM_ERR_GENERAL, OpGroup::Common, [&](CDMBrelloc& d) -> int {
    int failure = 0;
    if (present(d, kRecNdsContext, &failure)) {
      *mode = 2;
      return 0;
    }
    if (failure) return failure;
    bool bindery = present(d, kRecPrimaryFs, &failure);
    if (failure) return failure;
    *mode = bindery ? 1 : 3;
    return 0;
  });
}

int DMGetNWRPOperatingMode(const char* name, uint32_t* mode) {
  if (!name || !mode) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) { return rp_mode(d, mode); });
}

int DMGetBinderyPSConfig(const char* name, DMBinderyPsConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  // The size is read from the caller's structure, so it must be set before the call even though
  // the rest is output.
  if (size_field(config) != sizeof(DMBinderyPsConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) { return get_bindery_ps(d, config); });
}

// The configuration is input, but passwordSet matters too: leaving it at 1 with a blank password
// keeps the stored one.
int DMConfigBinderyPS(const char* name, DMBinderyPsConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  if (size_field(config) != sizeof(DMBinderyPsConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) { return config_bindery_ps(d, config); });
}

int DMRemoveBinderyPSConfig(const char* name) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) { return remove_bindery_ps(d); });
}

// The buffer's size field must be filled in; what size is needed depends on the index and is
// checked in bindery_ps_status.
int DMGetBinderyPSStatus(const char* name, uint32_t index, void* buffer) {
  if (!name || !buffer) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common,
                   [&](CDMBrelloc& d) { return bindery_ps_status(d, index, buffer); });
}

int DMGetBRPConfig(const char* name, DMBrpConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  if (size_field(config) != sizeof(DMBrpConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) { return get_brp(d, config); });
}

int DMConfigBRP(const char* name, DMBrpConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  if (size_field(config) != sizeof(DMBrpConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) { return config_brp(d, config); });
}

// The flag is accepted and has no effect.
int DMRemoveBRPConfig(const char* name, uint32_t) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) { return remove_brp(d); });
}

int DMGetBRPStatus(const char* name, uint32_t index, void* buffer) {
  if (!name || !buffer) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) { return brp_status(d, index, buffer); });
}

int DMGetNDSPSConfig(const char* name, DMNdsPsConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  if (size_field(config) != sizeof(DMNdsPsConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) { return get_nds_ps(d, config); });
}

int DMConfigNDSPS(const char* name, DMNdsPsConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  if (size_field(config) != sizeof(DMNdsPsConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) { return config_nds_ps(d, config); });
}

// Flag 0 also deletes the directory objects; another value clears just the device's side, which
// works when the directory cannot be reached.
int DMRemoveNDSPSConfig(const char* name, uint32_t flag) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) { return remove_nds_ps(d, flag); });
}

int DMGetNDSRPConfig(const char* name, DMNdsRpConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  if (size_field(config) != sizeof(DMNdsRpConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) { return get_nds_rp(d, config); });
}

int DMConfigNDSRP(const char* name, DMNdsRpConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  if (size_field(config) != sizeof(DMNdsRpConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) { return config_nds_rp(d, config); });
}

// Flag 0 also deletes the printers in the directory; other values remove the device's records
// alone.
int DMRemoveNDSRPConfig(const char* name, uint32_t flag) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) { return remove_nds_rp(d, flag); });
}

int DMGetNDSRPStatus(const char* name, uint32_t index, void* buffer) {
  if (!name || !buffer) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) { return nds_rp_status(d, index, buffer); });
}

// The buffer is a raw layout written by offset; its required size for each index is checked in
// nds_ps_status.
int DMGetNDSPSStatus(const char* name, uint32_t index, void* buffer) {
  if (!name || !buffer) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) { return nds_ps_status(d, index, buffer); });
}

}  // extern "C"
