/*
 * Small helpers that the service files call with a device in hand. They read status and records
 * into zero-filled buffers, translate port types and status flags between device and DM codes, and
 * handle caller structures whose first four bytes hold their size. Reads return the device's
 * result code unchanged, where 0 means success.
 */
#include <algorithm>

#include "codemap.h"
#include "registry.h"
#include "services.h"

namespace kestrad::svc {

// The buffer keeps the requested length after the read, so callers can index fixed offsets below
// it.
int read_status(CDMBrelloc& d, unsigned row, uint16_t instance, std::vector<uint8_t>& out,
                size_t length) {
  out.assign(length, 0);
  return d.status_read(row, instance, out.data(), out.size());
}

int read_record(CDMBrelloc& d, unsigned row, std::vector<uint8_t>& out, size_t max_length,
                size_t* data_length) {
  // The buffer keeps its full length, zero past the data, so that decoders
  // read a short record as a zero-padded one and never run past it.
  out.assign(max_length, 0);
  size_t got = 0;
  int result = d.record_read(row, out.data(), out.size(), &got);
  if (data_length) *data_length = result == 0 ? std::min(got, max_length) : 0;
  return result;
}

uint32_t port_type_of(uint32_t code) {
  return static_cast<uint32_t>(maps::port_code().forward(static_cast<int32_t>(code)));
}

// The internal port has no fixed code, so the caller supplies the one to use for it.
uint16_t port_code_of(uint32_t type, uint16_t internal_card_code) {
  if (type == DM_PORT_INTERNAL) return internal_card_code;
  return static_cast<uint16_t>(maps::port_code().reverse(static_cast<int32_t>(type)));
}

bool model_ports(const CDMBrelloc& d, DMPortList& out) {
  std::memset(&out, 0, sizeof out);
  out.size = sizeof out;
  const ModelInfo* m = d.model();
  if (!m) return false;
  out.count = std::min<uint32_t>(m->port_count, 3);
  for (uint32_t i = 0; i < out.count; ++i) out.portType[i] = m->ports[i];
  return true;
}

// The list is copied out on success alone, so a caller that passes a zeroed list and ignores the
// result sees no ports.
int get_ports(CDMBrelloc& d, DMPortList* out) {
  DMPortList list;
  if (d.traits().layout == Layout::None || !model_ports(d, list)) return DM_NOT_AVAILABLE;
  *out = list;
  return 0;
}

uint32_t printer_status_of(uint16_t flags) {
  // The order of the tests is the priority: 0x2040 gives DM_PRINTER_STATE_128, not online, and
  // 0x00A0 gives paper out.
  if (flags & 0x2000) return DM_PRINTER_STATE_128;
  if (flags & 0x4000) return DM_PRINTER_NOT_CONNECTED;
  if (flags & 0x0040) return DM_PRINTER_ONLINE;
  if (flags & 0x0080) {
    if (flags & 0x0020) return DM_PRINTER_PAPER_OUT;
    if (flags & 0x0010) return DM_PRINTER_BUSY;
    return DM_PRINTER_OFFLINE;
  }
  return (flags & 0x8000) ? DM_PRINTER_OFFLINE : DM_PRINTER_ERROR;
}

void put_text(char* field, size_t field_size, std::span<const uint8_t> src) {
  if (field == nullptr || field_size == 0) return;
  std::memset(field, 0, field_size);
  platform::text::copy_field(field, field_size,
                             std::string_view(reinterpret_cast<const char*>(src.data()), src.size()));
}

// Copied by bytes, so the record needs no particular alignment.
uint32_t size_field(const void* record) {
  uint32_t size;
  std::memcpy(&size, record, sizeof size);
  return size;
}

void clear_record(void* record, uint32_t size) {
  std::memset(record, 0, size);
  std::memcpy(record, &size, sizeof size);
}

CDMBrelloc* find_device(const char* name) { return manager().registry().find(name, true); }

}  // namespace kestrad::svc
