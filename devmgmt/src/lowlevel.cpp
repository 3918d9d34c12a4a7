// Low-level device operations: raw record reads (the walk of a print
// server's record directory), memory reads, data straight to a printer port,
// the network interface's speed and connector, and the service records of
// the newer families (repair counter, manufacturing information, PJL, the
// printer device ids the print server remembers, configuration information).
#include <algorithm>

#include "platform/bytes.h"
#include "services.h"

using namespace kestrad;
using namespace kestrad::svc;

namespace {

// Both codes go to on_device as its second argument, and the null-record paths return
// kUnknownAsGeneral when find_device finds nothing. Exports differ in which of the two they use,
// so swapping one for the other changes what callers of that export see.
constexpr int kUnknown = DM_ERR_UNKNOWN_BRELLOC;
constexpr int kUnknownAsGeneral = DM_ERR_GENERAL;

// The reply room of a raw read: its 17-byte header and at most 1024 data bytes.
constexpr size_t kRawReply = 1041;
constexpr size_t kRawData = kRawReply - kRecordHeader;

}  // namespace

namespace kestrad::svc {

// Fills out only after the reply has passed its checks, so on failure the caller's record keeps
// its old content. A failed exchange gives DM_ERR_COMM; a refused or truncated reply gives
// DM_ERR_GENERAL.
int raw_read(CDMBrelloc& d, uint8_t cls, uint16_t type, uint16_t max_length, uint32_t handle,
             size_t copy_limit, RawRecord& out) {
  platform::ByteWriter req;
  // The request is 9 bytes, little-endian: class (1), type (2), maximum length (2) and handle (4).
  req.u8(cls).u16le(type).u16le(max_length).u32le(handle);
  std::vector<uint8_t> reply(kRawReply, 0);
  size_t received = 0;
  if (send_command(d.name(), DMCMD_READ_RECORD, DMCLASS_RECORD, req.data(), reply, &received) != 0)
    return DM_ERR_COMM;
  // The clamp keeps the reader and the length arithmetic below inside the reply vector, whatever
  // count the exchange reported.
  received = std::min(received, reply.size());
  platform::ByteReader r(reply.data(), received);
  uint16_t status = r.u16le();
  // Header layout: status at 0, handle at 5, type at 9, length at 11, data from 17. Bytes 2 to 4
  // and 15 to 16 are not read.
  r.seek(5);
  uint32_t got_handle = r.u32le();
  uint16_t got_type = r.u16le();
  uint32_t length = r.u32le();
  // A reply shorter than its header carries no data, whatever it claims.
  if (!r.ok() || status != 0 || received < kRecordHeader) return DM_ERR_GENERAL;
  // The smallest of four limits wins. A record that claims 2000 bytes, in a reply of 217 bytes
  // with a copy limit of 1024 and a maximum of 500, yields min(2000, 200, 1024, 500) = 200. The
  // subtraction cannot wrap because shorter replies have already been turned away.
  size_t n = std::min<size_t>({length, received - kRecordHeader, copy_limit, max_length});
  out.type = got_type;
  out.handle = got_handle;
  out.data.assign(reply.begin() + kRecordHeader, reply.begin() + kRecordHeader + n);
  return 0;
}

}  // namespace kestrad::svc

namespace {

// The record of remembered device ids: a count byte, then per port a u32
// port type and the id text with its NUL.
int read_device_ids(CDMBrelloc& d, unsigned row, DMDeviceIds* ids) {
  DMPortList ports;
  if (!model_ports(d, ports)) return DM_NOT_AVAILABLE;
  // The port types are filled in before the record is read, so they are there even when the read
  // fails. The count is set only after a good read.
  for (uint32_t i = 0; i < ports.count; ++i) ids->entry[i].portType = ports.portType[i];
  std::vector<uint8_t> record;
  size_t length = 0;
  int result = read_record(d, row, record, 451, &length);
  if (result != 0) return result;
  ids->count = ports.count;
  // The reader covers the length that was read, not the whole vector, so padding behind the record
  // is not parsed as ids.
  platform::ByteReader r(record.data(), length);
  unsigned n = r.u8();
  // The count byte is not taken on trust: the loop also ends when the record runs out. Entries
  // parsed up to that point are kept and the result is still 0.
  for (unsigned k = 0; k < n && r.ok(); ++k) {
    uint32_t type = r.u32le();
    std::string text = r.cstring();
    if (!r.ok()) break;
    // Entries are matched by port type, not by position. An id for a port this model lacks is
    // dropped, and of two ids for the same port the later one stays.
    for (uint32_t i = 0; i < ports.count; ++i) {
      if (ids->entry[i].portType != type) continue;
      ids->entry[i].present = 1;
      put_text(ids->entry[i].text, text);
    }
  }
  return 0;
}

// Writes the layout that read_device_ids parses, with entries that are not present left out. Ids
// "AB" and "C" give 1 + (4 + 3) + (4 + 2) = 14 bytes with a first byte of 2.
int write_device_ids(CDMBrelloc& d, unsigned row, const DMDeviceIds* ids) {
  platform::ByteWriter w;
  w.u8(0);  // the count, known at the end
  uint8_t present = 0;
  for (uint32_t i = 0; i < std::min<uint32_t>(uint32_t{ids->count}, 3); ++i) {
    const DMDeviceIdEntry& e = ids->entry[i];
    if (!e.present) continue;
    w.u32le(e.portType).cstring(field_text(e.text));
    ++present;
  }
  // With no id present the record is deleted instead of being stored with a count of zero.
  if (present == 0) return d.record_delete(row);
  std::vector<uint8_t> bytes = w.take();
  bytes[0] = present;
  // A list longer than the record is refused by the record store (-1).
  return d.record_write(row, bytes.data(), bytes.size());
}

// The configuration record is one general block and three port blocks: 4 * 69 = 276 bytes. The
// blocks of ports 0, 1 and 2 start at 69, 138 and 207, and the first 5 bytes of a block are used:
// a byte and a u32.
constexpr size_t kConfigBlock = 69;
constexpr size_t kConfigRecord = 276;

}  // namespace

extern "C" {

// type and handle are both input and output: they select the record to ask for and come back as
// those of the record found. The buffer must hold maxLength bytes, or 1024 if that is less. The
// number of bytes copied is not reported, and every raw_read failure becomes DM_ERR_GENERAL.
int DMReadFlashRaw(const char* name, uint32_t* type, void* buffer, uint16_t maxLength,
                   uint8_t flag, uint32_t* handle) {
  if (!name || !type || !buffer || !handle) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknownAsGeneral, OpGroup::Common, [&](CDMBrelloc& d) -> int {
    RawRecord rec;
    uint8_t cls = flag == 1 ? DMREC_CONFIG : DMREC_DEVICE;
    if (raw_read(d, cls, static_cast<uint16_t>(*type), maxLength, *handle, kRawData, rec) != 0)
      return DM_ERR_GENERAL;
    // The data pointer of an empty vector may be null, which memcpy does not allow even for zero
    // bytes.
    if (!rec.data.empty()) std::memcpy(buffer, rec.data.data(), rec.data.size());
    *handle = rec.handle;
    *type = rec.type;
    return DM_OK;
  });
}

// Differs from DMReadFlashRaw in that it passes on raw_read's own error code and reports the byte
// count. length is output only and no buffer size is taken, so the buffer must have room for the
// full 1024 data bytes.
int DMReadFlashRawEx(const char* name, uint32_t* type, uint32_t flag, uint32_t* handle,
                     void* buffer, uint32_t* length) {
  if (!name || !type || !handle || !buffer || !length) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::Common, [&](CDMBrelloc& d) -> int {
    RawRecord rec;
    uint8_t cls = flag == 1 ? DMREC_CONFIG : DMREC_DEVICE;
    int result = raw_read(d, cls, static_cast<uint16_t>(*type), static_cast<uint16_t>(kRawReply),
                          *handle, kRawData, rec);
    if (result != 0) return result;
    if (!rec.data.empty()) std::memcpy(buffer, rec.data.data(), rec.data.size());
    *handle = rec.handle;
    *type = rec.type;
    *length = static_cast<uint32_t>(rec.data.size());
    return DM_OK;
  });
}

// One call copies at most 512 - 10 = 502 bytes: a length of 600 fills 502 bytes of the buffer and
// leaves the rest as it was.
int DMReadMemory(const char* name, uint32_t address, uint32_t length, void* buffer) {
  if (!name || !buffer) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DunmarOnly, [&](CDMBrelloc& d) -> int {
    constexpr size_t kReply = 512, kHeader = 10;
    platform::ByteWriter req;
    req.u32le(0).u32le(address).u16le(static_cast<uint16_t>(length));
    std::vector<uint8_t> reply(kReply, 0);
    if (send_command(d.name(), DMCMD_READ_MEMORY, DMCLASS_RECORD, req.data(), reply) != 0)
      return DM_ERR_COMM;
    size_t n = std::min<size_t>(length, kReply - kHeader);
    std::memcpy(buffer, reply.data() + kHeader, n);
    return DM_OK;
  });
}

// Answers 0 or 1 straight from the print server's status word; any higher status becomes
// DM_ERR_GENERAL.
int DMPrintToPort(const char* name, const void* data, uint32_t length, uint32_t portType) {
  if (!name || !data) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknownAsGeneral, OpGroup::DunmarOnly, [&](CDMBrelloc& d) -> int {
    constexpr size_t kHeader = 16;
    // The length travels in a 16-bit field of a 16-bit-sized request.
    if (length > 0xFFFF - kHeader) return DM_ERR_BAD_ARG;
    platform::ByteWriter req;
    // The header is 2 + 2 + 2 + 8 + 2 = 16 bytes, the last two being the data length. That is why
    // the largest accepted length is 65535 - 16 = 65519.
    req.u16le(port_code_of(portType, d)).u16le(0xDEAD).u16le(0).zeros(8);
    req.u16le(static_cast<uint16_t>(length)).bytes(data, length);
    uint8_t reply[8] = {};
    size_t received = 0;
    if (send_command(d.name(), DMCMD_PRINT_TO_PORT, DMCLASS_PRINT, req.data(), reply,
                     &received) != 0)
      return DM_ERR_COMM;
    // A reply that stops before its status word did not say the data was taken.
    if (received < sizeof reply) return DM_ERR_GENERAL;
    uint16_t status = platform::u16le_at(reply, 6);
    return status <= 1 ? static_cast<int>(status) : DM_ERR_GENERAL;
  });
}

// Shared by the speed and connector exports. reply_length must not exceed 4, the size of the reply
// array behind the span. Acceptance means that the first two reply bytes are both zero; later
// bytes are not looked at.
static int nic_command(const char* name, uint16_t command, uint16_t value, size_t reply_length) {
  return on_device(name, kUnknownAsGeneral, OpGroup::DunmarOnly, [&](CDMBrelloc& d) -> int {
    uint8_t request[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    uint8_t reply[4] = {};
    size_t received = 0;
    if (send_command(d.name(), command, DMCLASS_NIC, request,
                     std::span<uint8_t>(reply, reply_length), &received) != 0)
      return DM_ERR_COMM;
    // No reply word at all is no acceptance.
    if (received < 2) return DM_ERR_GENERAL;
    return (reply[0] | reply[1]) == 0 ? DM_OK : DM_ERR_GENERAL;
  });
}

int DMSetNICSpeed(const char* name, uint32_t code) {
  if (!name) return DM_ERR_BAD_ARG;
  return nic_command(name, DMCMD_NIC_SPEED, static_cast<uint16_t>(code), 2);
}

int DMSetNICConnector(const char* name, uint32_t code) {
  if (!name) return DM_ERR_BAD_ARG;
  // Code 2 is sent as 4, and every other code as 8, so an unknown code is not refused here.
  return nic_command(name, DMCMD_NIC_CONNECTOR, code == 2 ? 4 : 8, 4);
}

int DMGetRMACounter(const char* name, DMRmaCounter* counter) {
  if (!name || !counter) return DM_ERR_BAD_ARG;
  // The size is checked before the clear, because the clear covers sizeof(DMRmaCounter) bytes of
  // the caller's memory.
  if (size_field(counter) != sizeof(DMRmaCounter)) return DM_ERR_STRUCT_SIZE;
  clear_record(counter, sizeof(DMRmaCounter));
  return on_device(name, kUnknown, OpGroup::DunmarOnly, [&](CDMBrelloc& d) -> int {
    uint8_t bytes[2] = {};
    int result = d.record_read(rec::kRepairCounter, bytes, sizeof bytes);
    if (result == 0) counter->counter = platform::u16le_at(bytes, 0);
    return result;
  });
}

int DMSetRMACounter(const char* name, DMRmaCounter* counter) {
  if (!name || !counter) return DM_ERR_BAD_ARG;
  if (size_field(counter) != sizeof(DMRmaCounter)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::DunmarOnly, [&](CDMBrelloc& d) -> int {
    // Low byte first, to match the little-endian read in DMGetRMACounter: 0x0102 is stored as 02
    // 01.
    uint8_t bytes[2] = {static_cast<uint8_t>(counter->counter),
                        static_cast<uint8_t>(counter->counter >> 8)};
    return d.record_write(rec::kRepairCounter, bytes, sizeof bytes);
  });
}

// No size is passed, so the caller's buffer must have 12 bytes for the read, and likewise for the
// write below.
int DMGetPJLConfig(const char* name, void* buffer) {
  if (!name || !buffer) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DunmarOnly,
                   [&](CDMBrelloc& d) -> int { return d.record_read(rec::kPjl, buffer, 12); });
}

int DMSetPJLConfig(const char* name, const void* buffer) {
  if (!name || !buffer) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DunmarOnly,
                   [&](CDMBrelloc& d) -> int { return d.record_write(rec::kPjl, buffer, 12); });
}

int DMRemovePJLConfig(const char* name) {
  if (!name) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::DunmarOnly,
                   [&](CDMBrelloc& d) -> int { return d.record_delete(rec::kPjl); });
}

// A null record is answered after the lookup, on every family.
int DMGetManufacturingInfo(const char* name, DMManufacturingInfo* info) {
  if (!name) return DM_ERR_BAD_ARG;
  if (!info) return find_device(name) ? DM_ERR_GENERAL : kUnknownAsGeneral;
  return on_device(name, kUnknownAsGeneral, OpGroup::DunmarOnly, [&](CDMBrelloc& d) -> int {
    std::vector<uint8_t> record;
    int result = read_record(d, rec::kManufacturing, record, sizeof(DMManufacturingInfo));
    if (result != 0) return result;
    // The texts lie back to back at offsets 0, 7 and 11, which makes 7 + 4 + 8 = 19 bytes. subspan
    // does not check its range, so the record must hold at least that much.
    std::span<const uint8_t> r(record);
    put_text(info->text1, r.subspan(0, 7));
    put_text(info->text2, r.subspan(7, 4));
    put_text(info->text3, r.subspan(11, 8));
    return DM_OK;
  });
}

int DMSetManufacturingInfo(const char* name, DMManufacturingInfo* info) {
  if (!name) return DM_ERR_BAD_ARG;
  if (!info) return find_device(name) ? DM_ERR_GENERAL : kUnknownAsGeneral;
  return on_device(name, kUnknownAsGeneral, OpGroup::DunmarOnly, [&](CDMBrelloc& d) -> int {
    std::string_view t1 = field_text(info->text1), t2 = field_text(info->text2),
                     t3 = field_text(info->text3);
    // Each text must fit its field with its NUL.
    if (t1.size() >= sizeof info->text1 || t2.size() >= sizeof info->text2 ||
        t3.size() >= sizeof info->text3)
      return DM_ERR_BAD_ARG;
    platform::ByteWriter w;
    // The widths 7, 4 and 8 must stay the same as the cuts in DMGetManufacturingInfo, or the texts
    // shift on the next read.
    w.fixed_string(t1, 7).fixed_string(t2, 4).fixed_string(t3, 8);
    return d.record_write(rec::kManufacturing, w.data().data(), w.size());
  });
}

int DMGetConfigurationInfo(const char* name, DMConfigurationInfo* info) {
  if (!name || !info) return DM_ERR_BAD_ARG;
  if (size_field(info) != sizeof(DMConfigurationInfo)) return DM_ERR_STRUCT_SIZE;
  clear_record(info, sizeof(DMConfigurationInfo));
  return on_device(name, kUnknown, OpGroup::ConfigurationInfo, [&](CDMBrelloc& d) -> int {
    DMPortList ports;
    if (!model_ports(d, ports)) return DM_NOT_AVAILABLE;
    std::vector<uint8_t> record;
    int result = read_record(d, rec::kConfigurationInfo, record, kConfigRecord);
    // A record that was never configured is not an error here; it leads to the default values
    // below.
    if (result != 0 && result != DM_ERR_NOT_CONFIGURED) return result;
    info->count = ports.count;
    if (result == DM_ERR_NOT_CONFIGURED) {
      // The print server's own defaults.
      info->byteValue = 1;
      // The u32 values are not set in this branch: they stay as clear_record left them.
      for (uint32_t i = 0; i < ports.count; ++i) {
        info->port[i].portType = ports.portType[i];
        info->port[i].byteValue = 1;
      }
      return DM_OK;
    }
    platform::ByteReader r(record.data(), record.size());
    info->byteValue = r.u8();
    info->value = r.u32le();
    for (uint32_t i = 0; i < ports.count; ++i) {
      // Each block is sought explicitly, because 5 of its 69 bytes are read and the next port does
      // not follow directly.
      r.seek(kConfigBlock * (i + 1));
      info->port[i].portType = ports.portType[i];
      info->port[i].byteValue = r.u8();
      info->port[i].value = r.u32le();
    }
    return DM_OK;
  });
}

int DMSetConfigurationInfo(const char* name, DMConfigurationInfo* info) {
  if (!name || !info) return DM_ERR_BAD_ARG;
  if (size_field(info) != sizeof(DMConfigurationInfo)) return DM_ERR_STRUCT_SIZE;
  return on_device(name, kUnknown, OpGroup::ConfigurationInfo, [&](CDMBrelloc& d) -> int {
    DMPortList ports;
    if (!model_ports(d, ports)) return DM_NOT_AVAILABLE;
    // The record is built from zeros and written whole, without reading the old one first. A port
    // the caller does not list therefore ends up with a zeroed block, not with its earlier
    // settings.
    std::vector<uint8_t> record(kConfigRecord, 0);
    platform::ByteWriter w(record);
    w.u8(static_cast<uint8_t>(info->byteValue)).u32le(info->value);
    for (uint32_t k = 0; k < std::min<uint32_t>(uint32_t{info->count}, 3); ++k) {
      const DMConfigurationPort& e = info->port[k];
      // The block is chosen by the model's port order, so the caller may list ports in a different
      // order. Entries with a port type the model lacks are ignored, and a repeated port type
      // takes the later values.
      for (uint32_t i = 0; i < ports.count; ++i) {
        if (ports.portType[i] != e.portType) continue;
        platform::ByteWriter b(std::span<uint8_t>(record).subspan(kConfigBlock * (i + 1), 5));
        b.u8(static_cast<uint8_t>(e.byteValue)).u32le(e.value);
      }
    }
    return d.record_write(rec::kConfigurationInfo, record.data(), record.size());
  });
}

// Each use defines a getter and setter pair over one record row. The getter clears the structure
// before the device lookup, so after a failed lookup the caller's old ids are gone.
#define KESTRAD_DEVICE_IDS(GET, SET, ROW)                                        \
  int GET(const char* name, DMDeviceIds* ids) {                                  \
    if (!name || !ids) return DM_ERR_BAD_ARG;                                    \
    if (size_field(ids) != sizeof(DMDeviceIds)) return DM_ERR_STRUCT_SIZE;       \
    clear_record(ids, sizeof(DMDeviceIds));                                      \
    return on_device(name, kUnknown, OpGroup::DunmarOnly,                        \
                     [&](CDMBrelloc& d) -> int { return read_device_ids(d, ROW, ids); }); \
  }                                                                              \
  int SET(const char* name, DMDeviceIds* ids) {                                  \
    if (!name || !ids) return DM_ERR_BAD_ARG;                                    \
    if (size_field(ids) != sizeof(DMDeviceIds)) return DM_ERR_STRUCT_SIZE;       \
    return on_device(name, kUnknown, OpGroup::DunmarOnly,                        \
                     [&](CDMBrelloc& d) -> int { return write_device_ids(d, ROW, ids); }); \
  }
KESTRAD_DEVICE_IDS(DMGetLastKnownDeviceIds, DMSetLastKnownDeviceIds, rec::kLastKnownIds)
KESTRAD_DEVICE_IDS(DMGetInstalledDeviceIds, DMSetInstalledDeviceIds, rec::kInstalledIds)
#undef KESTRAD_DEVICE_IDS

}  // extern "C"
