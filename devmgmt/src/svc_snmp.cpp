// SNMP: the communities the print server's agent accepts and its trap
// settings.
#include <algorithm>

#include "codemap.h"
#include "platform/bytes.h"
#include "services.h"

using namespace kestrad;
using namespace kestrad::svc;

namespace {

constexpr int kUnknown = DM_ERR_UNKNOWN_BRELLOC;
// Returned when a count is above kMaxEntries, both for a stored record and for a caller's struct.
constexpr int kTooMany = 20;
// Both records have room for exactly two entries: 2 + 2 * 34 = 70 bytes for communities and 6 + 2
// * 46 = 98 for traps.
constexpr uint32_t kMaxEntries = 2;

// Community record: u16 count, two {u16 access, char[32] name}.
constexpr size_t kCommunityRecord = 70;
constexpr size_t kCommunityEntry = 34;
// Trap record: u16 count, u16 enabled, u16 authentication, two
// {u16 kind, 4 address octets, 8 zero bytes, char[32] community}.
constexpr size_t kTrapRecord = 98;
// Made up of 2 for the kind, 4 for the address, 8 zero bytes and 32 for the community.
constexpr size_t kTrapEntry = 46;
// The device keeps names of 31 characters and a NUL.
constexpr size_t kNameField = 32;

// The community a print server accepts when it holds no community record.
constexpr int kFactoryCommunityString = 36;

int get_communities(CDMBrelloc& d, DMSnmpCommunityConfig* c) {
  std::vector<uint8_t> rec;
  int result = read_record(d, rec::kCommunities, rec, kCommunityRecord);
  if (result == DM_ERR_NOT_CONFIGURED) {
    // Reported as what the print server uses from the factory; nothing is
    // written to the print server.
    c->count = 1;
    // Only the first entry is cleared and filled; the count of 1 tells the caller not to read the
    // second.
    std::memset(&c->community[0], 0, sizeof c->community[0]);
    put_text(c->community[0].szName, string_text(kFactoryCommunityString));
    c->community[0].access = DM_SNMP_READ_WRITE;
    return 0;
  }
  if (result != 0) return result;
  uint32_t count = static_cast<uint32_t>(platform::u16le_at(rec, 0));
  // Stored before the check, so that the caller sees the device's count even when the call returns
  // kTooMany. The check must come before the loop, which would otherwise run past the two entries
  // of the record.
  c->count = count;
  if (count > kMaxEntries) return kTooMany;
  for (uint32_t i = 0; i < count; ++i) {
    DMSnmpCommunity& e = c->community[i];
    std::memset(&e, 0, sizeof e);
    // The second entry starts at 2 + 34 = 36, with its access at 36 and its name at 38.
    std::span<const uint8_t> entry = std::span<const uint8_t>(rec).subspan(2 + kCommunityEntry * i, kCommunityEntry);
    e.access = static_cast<uint32_t>(maps::snmp_access().forward(platform::u16le_at(entry, 0)));
    put_text(e.szName, entry.subspan(2, kNameField));
  }
  return 0;
}

// Builds the complete record first and writes it once at the end, so a name refused in the second
// entry leaves the stored communities unchanged.
int set_communities(CDMBrelloc& d, const DMSnmpCommunityConfig* c) {
  if (c->count > kMaxEntries) return kTooMany;
  platform::ByteWriter w;
  w.u16le(static_cast<uint16_t>(c->count));
  for (uint32_t i = 0; i < kMaxEntries; ++i) {
    // Unused entries are filled with zeros, which keeps the record at 70 bytes whatever the count.
    if (i >= c->count) {
      w.zeros(kCommunityEntry);
      continue;
    }
    std::string_view text = field_text(c->community[i].szName);
    // A longer name would not be the community the agent accepts: refused.
    if (text.size() >= kNameField) return DM_ERR_BAD_ARG;
    w.u16le(static_cast<uint16_t>(maps::snmp_access().reverse(static_cast<int32_t>(c->community[i].access))));
    w.fixed_string(text, kNameField);
  }
  return d.record_write(rec::kCommunities, w.data().data(), w.size());
}

// Unlike the communities, missing trap settings have no factory answer here: the caller gets the
// error from read_record.
int get_traps(CDMBrelloc& d, DMSnmpTrapsConfig* c) {
  std::vector<uint8_t> rec;
  int result = read_record(d, rec::kTraps, rec, kTrapRecord);
  if (result != 0) return result;
  platform::ByteReader r(rec.data(), rec.size());
  uint16_t count = r.u16le();
  // Only a stored 1 counts as on; any other value is reported as 0.
  c->enabled = r.u16le() == 1 ? 1 : 0;
  c->authTraps = r.u16le() == 1 ? 1 : 0;
  c->count = count;
  if (count > kMaxEntries) return kTooMany;
  for (uint32_t i = 0; i < count; ++i) {
    DMSnmpTrapTarget& t = c->target[i];
    // The second entry starts at 6 + 46 = 52, so its address is at 54 and its community at 52 + 14
    // = 66.
    std::span<const uint8_t> entry = std::span<const uint8_t>(rec).subspan(6 + kTrapEntry * i, kTrapEntry);
    int32_t kind = maps::trap_kind().forward(platform::u16le_at(entry, 0));
    // Kind and address are written only for a kind that the table lists; otherwise both keep what
    // the caller's struct held. The community is filled in either way.
    if (kind != maps::kUnlisted) {
      t.kind = static_cast<uint8_t>(kind);
      std::memcpy(t.address, entry.data() + 2, 4);
    }
    put_text(t.szCommunity, entry.subspan(14, kNameField));
  }
  return 0;
}

// Fills a zeroed record of fixed length, so entries beyond the count stay zero. The single write
// comes last, after all names have been checked.
int set_traps(CDMBrelloc& d, const DMSnmpTrapsConfig* c) {
  if (c->count > kMaxEntries) return kTooMany;
  std::vector<uint8_t> rec(kTrapRecord, 0);
  platform::ByteWriter w(rec);
  w.u16le(static_cast<uint16_t>(c->count));
  // Only the value 1 switches a setting on, the same rule that get_traps applies when reading.
  w.u16le(c->enabled == 1 ? 1 : 0);
  w.u16le(c->authTraps == 1 ? 1 : 0);
  for (uint32_t i = 0; i < c->count; ++i) {
    const DMSnmpTrapTarget& t = c->target[i];
    std::string_view text = field_text(t.szCommunity);
    if (text.size() >= kNameField) return DM_ERR_BAD_ARG;
    int32_t kind = maps::trap_kind().reverse(t.kind);
    // Two writers share the buffer: w has written the 6-byte header, and e covers just this entry.
    platform::ByteWriter e(std::span<uint8_t>(rec).subspan(6 + kTrapEntry * i, kTrapEntry));
    // A kind that the table lacks is stored as 0 with an empty address, so the address the caller
    // gave is dropped while the community is kept.
    if (kind == maps::kUnlisted) {
      e.u16le(0).zeros(4);
    } else {
      e.u16le(static_cast<uint16_t>(kind)).bytes(t.address, 4);
    }
    e.zeros(8).fixed_string(text, kNameField);
  }
  return d.record_write(rec::kTraps, rec.data(), rec.size());
}

}  // namespace

extern "C" {

// Succeeds on a device without a community record too, with the factory community as its answer.
int DMGetSnmpCommunityConfig(const char* name, int reserved, DMSnmpCommunityConfig* config) {
  if (!name || !config || reserved != 0) return DM_ERR_BAD_ARG;
  if (size_field(config) != sizeof(DMSnmpCommunityConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common,
                   [&](CDMBrelloc& d) -> int { return get_communities(d, config); });
}

int DMConfigSnmpCommunity(const char* name, int reserved, DMSnmpCommunityConfig* config) {
  if (!name || !config || reserved != 0) return DM_ERR_BAD_ARG;
  if (size_field(config) != sizeof(DMSnmpCommunityConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common,
                   [&](CDMBrelloc& d) -> int { return set_communities(d, config); });
}

// After this, reading the communities gives the factory answer again.
int DMRemoveSnmpCommunityConfig(const char* name) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common,
                   [&](CDMBrelloc& d) -> int { return d.record_delete(rec::kCommunities); });
}

int DMGetSnmpTrapsConfig(const char* name, int reserved, DMSnmpTrapsConfig* config) {
  if (!name || !config || reserved != 0) return DM_ERR_BAD_ARG;
  if (size_field(config) != sizeof(DMSnmpTrapsConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common,
                   [&](CDMBrelloc& d) -> int { return get_traps(d, config); });
}

// The struct is only read. reserved and the size are checked before on_device is called.
int DMConfigSnmpTraps(const char* name, int reserved, DMSnmpTrapsConfig* config) {
  if (!name || !config || reserved != 0) return DM_ERR_BAD_ARG;
  if (size_field(config) != sizeof(DMSnmpTrapsConfig)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::Common,
                   [&](CDMBrelloc& d) -> int { return set_traps(d, config); });
}

// After this, DMGetSnmpTrapsConfig returns an error until new settings are written.
int DMRemoveSnmpTrapsConfig(const char* name) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common,
                   [&](CDMBrelloc& d) -> int { return d.record_delete(rec::kTraps); });
}

}  // extern "C"
