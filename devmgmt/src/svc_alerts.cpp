// Alerts to the management suite's server (Trelsa alerts), the events for
// which the print server keeps event-log entries and sends traps, and the
// diagnostic page.
#include <algorithm>

#include "platform/bytes.h"
#include "services.h"

using namespace kestrad;
using namespace kestrad::svc;

namespace {

constexpr int kUnknown = DM_ERR_UNKNOWN_BRELLOC;
constexpr int kAbsent = DM_ERR_NOT_CONFIGURED;

constexpr size_t kServerName = 98;
// Written low byte first as the leading two bytes of their records, which is why the values are
// read from offset 2. The timing record has no tag, so its interval starts at offset 0.
constexpr uint16_t kKindsTag = 0x20, kOnTag = 0x10;
constexpr uint16_t kInterval = 60, kRetries = 3;

// The first generation keeps the server name in a row of its own.
unsigned name_row(const CDMBrelloc& d) { return d.traits().trelsa_name_row; }

// Fills the caller's record step by step, so an error part way leaves the earlier fields already
// changed. The kinds and on records are required: if either cannot be read, its result is returned
// as it stands.
int get_trelsa(CDMBrelloc& d, DMTrelsaConfig* c) {
  std::memset(c->zero, 0, sizeof c->zero);
  uint8_t kinds[6] = {}, on[4] = {}, timing[6] = {};
  int result = d.record_read(rec::kTrelsaKinds, kinds, sizeof kinds);
  if (result != 0) return result;
  // The value is little-endian after the tag: bytes 20 00 05 01 00 00 give kinds 0x105.
  c->kinds = platform::u32le_at(kinds, 2);
  result = d.record_read(rec::kTrelsaOn, on, sizeof on);
  if (result != 0) return result;
  c->on = platform::u16le_at(on, 2) ? 1 : 0;
  c->retries = kRetries;
  c->interval = kInterval;
  // A missing timing or name record leaves the defaults; a print server
  // that did not answer or refused is reported, for a caller that saved
  // the settings back would otherwise erase the server name it never saw.
  result = d.record_read(rec::kTrelsaTiming, timing, sizeof timing);
  if (result == DM_ERR_COMM || result == DM_ERR_GENERAL) return result;
  if (result == 0) {
    c->retries = platform::u16le_at(timing, 2);
    c->interval = platform::u16le_at(timing, 0);
  }
  std::vector<uint8_t> rec;
  size_t length = 0;
  result = read_record(d, name_row(d), rec, kServerName, &length);
  if (result == DM_ERR_COMM || result == DM_ERR_GENERAL) return result;
  // Without a name record the length must be 0, so that put_text leaves an empty server name.
  if (result != 0) length = 0;
  put_text(c->szServer, std::span<const uint8_t>(rec).first(length));
  return 0;
}

int set_trelsa(CDMBrelloc& d, const DMTrelsaConfig* c) {
  std::string_view server = field_text(c->szServer);
  bool with_nul = d.traits().trelsa_name_terminated;
  // The terminator counts towards the 98 bytes where the family stores one: 97 characters pass and
  // 98 are refused, while other families take 98. The check comes before the first write, so a
  // refused name changes nothing on the device.
  if (server.size() + (with_nul ? 1 : 0) > kServerName) return DM_ERR_BAD_ARG;
  uint8_t kinds[6] = {kKindsTag, 0, static_cast<uint8_t>(c->kinds), static_cast<uint8_t>(c->kinds >> 8),
                      static_cast<uint8_t>(c->kinds >> 16), static_cast<uint8_t>(c->kinds >> 24)};
  uint8_t on[4] = {kOnTag, 0, static_cast<uint8_t>(c->on != 0), 0};
  // The interval and retries are fixed: the print server's own values.
  uint8_t timing[6] = {kInterval, 0, kRetries, 0, 0, 0};
  int result;
  // The four records are written one by one with no rollback. A failure returns at once and leaves
  // the earlier records with their new values and the later ones, the server name last, with their
  // old.
  if ((result = d.record_write(rec::kTrelsaKinds, kinds, sizeof kinds)) != 0) return result;
  if ((result = d.record_write(rec::kTrelsaOn, on, sizeof on)) != 0) return result;
  if ((result = d.record_write(rec::kTrelsaTiming, timing, sizeof timing)) != 0) return result;
  return with_nul ? d.record_write_text(name_row(d), server.data(), server.size())
                  : d.record_write(name_row(d), server.data(), server.size());
}

int remove_trelsa(CDMBrelloc& d) {
  for (unsigned row : {rec::kTrelsaKinds, rec::kTrelsaOn, rec::kTrelsaTiming}) {
    int result = d.record_delete(row);
    // A row that is already absent counts as removed, so a partly written configuration can still
    // be cleared. The name row below differs: its own result is the answer, kAbsent included.
    if (result != 0 && result != kAbsent) return result;
  }
  return d.record_delete(name_row(d));
}

// The event-log record: u16 count, then 8-byte {u32 flags, u32 event id}
// entries, at most 63 of them.
constexpr size_t kEventRecord = 512;
// (512 - 2) / 8 is 63 in whole numbers; 63 entries and the count take 506 bytes.
constexpr uint32_t kEventMax = (kEventRecord - 2) / 8;
constexpr uint32_t kEventlogSize = 6152;

int get_eventlog(CDMBrelloc& d, DMEventlogNotifyConfig* c) {
  std::vector<uint8_t> rec;
  size_t length = 0;
  int result = read_record(d, rec::kEventlog, rec, kEventRecord, &length);
  if (result != 0) return result;
  platform::ByteReader r(rec.data(), length);
  // The smallest of three limits wins: the count the record claims, 63, and the whole entries in
  // the data received. A claimed count of 10 in 34 bytes gives (34 - 2) / 8 = 4. The length test
  // keeps the unsigned subtraction from wrapping on a record shorter than 2 bytes.
  uint32_t entries = std::min<uint32_t>({r.u16le(), kEventMax, static_cast<uint32_t>(length >= 2 ? (length - 2) / 8 : 0)});
  c->count = 0;
  std::memset(c->entry, 0, sizeof c->entry);
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t flags = r.u32le();
    uint32_t id = r.u32le();
    // Both words are read before this test, so skipping an entry keeps the reader aligned on the
    // next. Kept entries are packed: if the second of three has bit 0 clear, the caller sees count
    // 2, with the third entry at index 1.
    if (!(flags & 1)) continue;
    DMEventlogEntry& e = c->entry[c->count++];
    e.eventId = id;
    e.flags = 1;
  }
  return 0;
}

int set_eventlog(CDMBrelloc& d, const DMEventlogNotifyConfig* c) {
  // More entries than the record holds are refused, and nothing is written.
  if (c->count > kEventMax) return 20;
  platform::ByteWriter w;
  w.u16le(static_cast<uint16_t>(c->count));
  // Bit 0 is forced on because get_eventlog drops entries without it; the other flag bits go out
  // as given. The record is 2 + 8 * count bytes, so a count of 0 writes just the count word.
  for (uint32_t i = 0; i < c->count; ++i) w.u32le(c->entry[i].flags | 1).u32le(c->entry[i].eventId);
  return d.record_write(rec::kEventlog, w.data().data(), w.size());
}

int get_diag(CDMBrelloc& d, uint32_t* on, uint32_t* port_type) {
  uint8_t rec[12] = {};
  int result = d.record_read(rec::kDiagPage, rec, sizeof rec);
  // A missing record is not an error here: it reads as switched off on parallel port 1, and the
  // call succeeds.
  if (result == kAbsent) {
    *on = 0;
    *port_type = DM_PORT_PARALLEL1;
    return 0;
  }
  // From here the word at byte 0 is the switch, on only when exactly 1, and the word at byte 6 is
  // the port code. Other failures leave both outputs untouched.
  if (result != 0) return result;
  *on = platform::u16le_at(rec, 0) == 1 ? 1 : 0;
  *port_type = d.record_port_type(port_type_of(platform::u16le_at(rec, 6)));
  return 0;
}

int set_diag(CDMBrelloc& d, uint32_t on, uint32_t port_type) {
  uint16_t code = port_code_of(port_type, d);
  // Mirrors what get_diag reads: code 17 is stored as 0x11, 0x00 in bytes 6 and 7. An on value
  // other than 1 is written as off.
  uint8_t rec[12] = {static_cast<uint8_t>(on == 1), 0, 0, 0, 0, 0,
                     static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
  return d.record_write(rec::kDiagPage, rec, sizeof rec);
}

int print_diag(CDMBrelloc& d) {
  uint8_t request[4] = {};
  uint8_t reply[4] = {};
  // The answer is the result of the send; the reply bytes are not looked at.
  return send_command(d.name(), DMCMD_DIAG_PAGE, DMCLASS_DIAG, request, reply);
}

}  // namespace

extern "C" {

int DMGetTrelsaConfig(const char* name, DMTrelsaConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  // The name lookup and the family check run before the size check, so an unknown name gives
  // kUnknown even when the size is wrong too.
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) -> int {
    if (size_field(config) != sizeof(DMTrelsaConfig)) return DM_ERR_STRUCT_SIZE;
    return get_trelsa(d, config);
  });
}

int DMConfigTrelsa(const char* name, DMTrelsaConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) -> int {
    if (size_field(config) != sizeof(DMTrelsaConfig)) return DM_ERR_STRUCT_SIZE;
    return set_trelsa(d, config);
  });
}

int DMRemoveTrelsaConfig(const char* name) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common,
                   [&](CDMBrelloc& d) -> int { return remove_trelsa(d); });
}

int DMGetEventlogNotifyConfig(const char* name, DMEventlogNotifyConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DunmarOnly, [&](CDMBrelloc& d) -> int {
    if (size_field(config) != kEventlogSize) return DM_ERR_STRUCT_SIZE;
    return get_eventlog(d, config);
  });
}

int DMConfigEventlogNotify(const char* name, DMEventlogNotifyConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DunmarOnly, [&](CDMBrelloc& d) -> int {
    if (size_field(config) != kEventlogSize) return DM_ERR_STRUCT_SIZE;
    return set_eventlog(d, config);
  });
}

int DMRemoveEventlogNotifyConfig(const char* name) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DunmarOnly,
                   [&](CDMBrelloc& d) -> int { return d.record_delete(rec::kEventlog); });
}

int DMGetDiagPageConfig(const char* name, uint32_t* enabled, uint32_t* portType) {
  if (!name || !enabled || !portType) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DiagPage,
                   [&](CDMBrelloc& d) -> int { return get_diag(d, enabled, portType); });
}

int DMConfigDiagPage(const char* name, uint32_t enabled, uint32_t portType) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DiagPage,
                   [&](CDMBrelloc& d) -> int { return set_diag(d, enabled, portType); });
}

// The second argument is ignored.
int DMPrintDiagPage(const char* name, uint32_t) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DiagPage,
                   [&](CDMBrelloc& d) -> int { return print_diag(d); });
}

}  // extern "C"
