// The simulated print server's record store, keyed by class, type and handle,
// with the record and status tables of each family.
#include <algorithm>
#include <cstring>

#include "device_model.h"

namespace brelloc_sim::mgmt {
namespace {

// Little-endian field access within a request; a field past the end reads 0
// and marks the request short.
struct Fields {
  std::span<const uint8_t> d;
  // Stays set once any field was short, so callers read all their fields first and check it once.
  bool short_ = false;
  // Width is at most 4. The low byte comes first: the bytes 34 12 read with width 2 give 0x1234.
  uint32_t get(size_t at, size_t width) {
    if (at + width > d.size()) {
      short_ = true;
      return 0;
    }
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= static_cast<uint32_t>(d[at + i]) << (8 * i);
    return v;
  }
};

// Grows the buffer with zeros when the field lies past its end.
void put_le(std::vector<uint8_t>& out, size_t at, uint32_t v, size_t width) {
  if (out.size() < at + width) out.resize(at + width, 0);
  for (size_t i = 0; i < width; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The default 9 bytes hold the status at 0 and leave room for a handle at 5 to 8, which write()
// fills in.
std::vector<uint8_t> status_only(uint16_t status, size_t length = 9) {
  std::vector<uint8_t> r(length, 0);
  put_le(r, 0, status, 2);
  return r;
}

// The length is the most a write may store; shorter data is accepted.
struct TypeLength {
  uint8_t cls;
  uint16_t type;
  uint32_t length;
};

// What every family keeps (class 0x50 unless noted).
const TypeLength kShared[] = {
    {0x50, 0x0600, 48},  {0x50, 0x0602, 21},  {0x50, 0x0603, 2},   {0x50, 0x0200, 48},
    {0x50, 0x0084, 255}, {0x50, 0x0531, 21},  {0x50, 0x1200, 256}, {0x50, 0x060a, 256},
    {0x50, 0x0601, 48},  {0x50, 0x0206, 80},  {0x50, 0x060b, 256}, {0x50, 0x2002, 240},
    {0x50, 0x0e01, 4},   {0x50, 0x0e02, 4},   {0x50, 0x0e05, 4},   {0x50, 0x0e04, 2},
    {0x50, 0x0a00, 12},  {0x50, 0x0a01, 6},   {0x50, 0x0c00, 8},   {0x60, 0x0082, 19},
    {0x50, 0x0085, 60},  {0x50, 0x0404, 12},  {0x50, 0x0406, 20},  {0x50, 0x1201, 6},
    {0x50, 0x060c, 2},   {0x50, 0x0607, 6},   {0x50, 0x0608, 6},   {0x50, 0x0a02, 12},
    {0x50, 0x0083, 8},   {0x50, 0x0403, 2},   {0x50, 0x0d00, 32},  {0x50, 0x0d02, 297},
    {0x50, 0x1101, 6},   {0x50, 0x1102, 4},   {0x50, 0x1103, 6},   {0x50, 0x0f02, 98},
    {0x50, 0x0f01, 70},  {0x50, 0x1900, 4},   {0x50, 0x1901, 8},   {0x50, 0x0f00, 128},
};
// Type 0x0080 is kept under class 0x50 here, but under 0x60 in the other two family tables.
const TypeLength kFirstGenOnly[] = {
    {0x50, 0x0405, 89},  {0x50, 0x0080, 6},   {0x50, 0x0b00, 96},  {0x50, 0x0b02, 256},
    {0x50, 0x0b03, 256}, {0x50, 0x2001, 168}, {0x50, 0x0e03, 18},  {0x50, 0x0203, 128},
    {0x50, 0x0204, 128}, {0x50, 0x1100, 98},  {0x50, 0x0202, 2},
};
// The 89 bytes of type 0x0405 are 2 + 3 * 29, the entry size the Miravo port settings row reads.
const TypeLength kMiravoOnly[] = {
    {0x50, 0x0405, 89}, {0x60, 0x0080, 6}, {0x50, 0x1202, 6}, {0x50, 0x1100, 98},
};
// Type 0x0405 is 98 bytes here, 2 + 3 * 32, to match the 32-byte entries that the single-port
// settings row reads.
const TypeLength kDunmarOnly[] = {
    {0x50, 0x0405, 98},  {0x60, 0x0080, 6},   {0x50, 0x1202, 6},   {0x50, 0x1100, 98},
    {0x50, 0x1203, 10},  {0x50, 0x2003, 6},   {0x50, 0x0207, 6},   {0x50, 0x0408, 12},
    {0x50, 0x2201, 14},  {0x50, 0x2300, 512}, {0x50, 0x2400, 451}, {0x50, 0x2401, 451},
    {0x60, 0x0300, 2},   {0x50, 0x2501, 276}, {0x50, 0x2600, 4},   {0x50, 0x0541, 36},
    {0x50, 0x2801, 4},
};

std::span<const TypeLength> family_only(SimFamily f) {
  switch (f) {
    case SimFamily::FirstGen: return kFirstGenOnly;
    case SimFamily::Miravo: return kMiravoOnly;
    // Every family other than the two above uses the Dunmar table.
    default: return kDunmarOnly;
  }
}

// A wildcard for read() only. No table lists it, so max_length() has no value for it.
constexpr uint16_t kAnyType = 0xFFFE;

}  // namespace

RecordStore::RecordStore(SimFamily family) : family_(family) {}

// No value means that the family does not keep this class and type, which write() answers as an
// unknown type.
std::optional<uint32_t> RecordStore::max_length(uint8_t cls, uint16_t type) const {
  for (const auto& t : family_only(family_))
    if (t.cls == cls && t.type == type) return t.length;
  for (const auto& t : kShared)
    if (t.cls == cls && t.type == type) return t.length;
  return std::nullopt;
}

void RecordStore::refuse(uint8_t cls, uint16_t type, uint16_t status, unsigned ops) {
  // Class and type share one key: class 0x50 with type 0x0405 is 0x500405. A second call for the
  // same pair replaces the status and the set of operations; ops is a bit mask of Op values.
  refusals_[static_cast<uint32_t>(cls) << 16 | type] = {status, ops};
}

std::optional<uint16_t> RecordStore::refused(uint8_t cls, uint16_t type, Op op) const {
  auto it = refusals_.find(static_cast<uint32_t>(cls) << 16 | type);
  if (it == refusals_.end() || !(it->second.second & op)) return std::nullopt;
  return it->second.first;
}

// Refusals and the handle counter are kept, so new records do not take up the handles of cleared
// ones.
void RecordStore::clear() { records_.clear(); }

// Checks neither length nor refusals; write() does that before calling. Several records of one
// class and type may exist side by side, each with its own handle.
uint32_t RecordStore::put(uint8_t cls, uint16_t type, std::vector<uint8_t> data) {
  uint32_t handle = next_handle_++;
  records_[handle] = Record{cls, type, std::move(data)};
  return handle;
}

// With several matching records, the first in handle order is returned. The pointer is into the
// store and must not be used after that record is erased or the store is cleared.
const std::vector<uint8_t>* RecordStore::find(uint8_t cls, uint16_t type) const {
  for (const auto& [h, r] : records_)
    if (r.cls == cls && r.type == type) return &r.data;
  return nullptr;
}

// Read: class (1), type (2), longest data wanted (2), handle (4). Answers the
// first record of the type after the handle (-1 from the start; type 0xFFFE
// any type).
std::vector<uint8_t> RecordStore::read(std::span<const uint8_t> request) {
  Fields f{request};
  uint8_t cls = static_cast<uint8_t>(f.get(0, 1));
  uint16_t type = static_cast<uint16_t>(f.get(1, 2));
  uint32_t wanted = f.get(3, 2);
  uint32_t after = f.get(5, 4);
  if (f.short_) return status_only(kRecordTypeUnknown);
  if (auto s = refused(cls, type, kRead)) return status_only(*s);
  // The handle itself need not exist any more, so a client can delete records while it walks the
  // list. With handles 1, 4 and 7, both 4 and 5 continue at 7.
  auto it = after == 0xFFFFFFFF ? records_.begin() : records_.upper_bound(after);
  for (; it != records_.end(); ++it) {
    const Record& r = it->second;
    if (r.cls != cls || (type != kAnyType && r.type != type)) continue;
    // Data longer than the client wants is cut, and the length field at 11 then gives the cut
    // length, not the record's.
    size_t n = std::min<size_t>(r.data.size(), wanted);
    // The header is 17 bytes: status, handle at 5, type at 9, length at 11. The type is sent back
    // because a wildcard read cannot know it otherwise.
    std::vector<uint8_t> out(17 + n, 0);
    put_le(out, 0, 0, 2);
    put_le(out, 5, it->first, 4);
    put_le(out, 9, r.type, 2);
    put_le(out, 11, static_cast<uint32_t>(n), 4);
    std::copy_n(r.data.begin(), n, out.begin() + 17);
    return out;
  }
  return status_only(kRecordAbsent);
}

// Write: class (1), type (2), length (2), handle (4), type (2), length (4),
// 0 (2), then the data.
std::vector<uint8_t> RecordStore::write(std::span<const uint8_t> request, bool rewrite) {
  Fields f{request};
  uint8_t cls = static_cast<uint8_t>(f.get(0, 1));
  uint16_t type = static_cast<uint16_t>(f.get(1, 2));
  uint32_t length = f.get(3, 2);
  uint32_t handle = f.get(5, 4);
  uint16_t type2 = static_cast<uint16_t>(f.get(9, 2));
  uint32_t length2 = f.get(11, 4);
  // Type and length are sent twice and must agree, and the request must end exactly with the data:
  // 4 bytes of data make a request of 21. Past this check, the 17-byte header is known to be
  // there.
  if (f.short_ || type2 != type || length2 != length || request.size() != 17 + length)
    return status_only(kRecordTypeUnknown);
  if (auto s = refused(cls, type, kWrite)) return status_only(*s);
  auto limit = max_length(cls, type);
  if (!limit) return status_only(kRecordTypeUnknown);
  if (length > *limit) return status_only(kRecordTooLong);
  std::vector<uint8_t> data(request.begin() + 17, request.end());
  // A rewrite keeps its handle and needs a record of the same class and type under it. A new write
  // ignores the handle sent and gets a fresh one.
  if (rewrite) {
    auto it = records_.find(handle);
    if (it == records_.end() || it->second.cls != cls || it->second.type != type)
      return status_only(kRecordAbsent);
    it->second.data = std::move(data);
  } else {
    handle = put(cls, type, std::move(data));
  }
  std::vector<uint8_t> out = status_only(0);
  put_le(out, 5, handle, 4);
  return out;
}

std::vector<uint8_t> RecordStore::write_new(std::span<const uint8_t> request) {
  return write(request, false);
}

std::vector<uint8_t> RecordStore::rewrite(std::span<const uint8_t> request) {
  return write(request, true);
}

// Delete: class (1), type (2), 0 (2), handle (4).
std::vector<uint8_t> RecordStore::remove(std::span<const uint8_t> request) {
  Fields f{request};
  uint8_t cls = static_cast<uint8_t>(f.get(0, 1));
  uint16_t type = static_cast<uint16_t>(f.get(1, 2));
  // The two bytes at 3 are skipped without a check.
  uint32_t handle = f.get(5, 4);
  if (f.short_) return status_only(kRecordTypeUnknown);
  if (auto s = refused(cls, type, kDelete)) return status_only(*s);
  auto it = records_.find(handle);
  // The handle alone is not enough: class and type must match too, or the record stays.
  if (it == records_.end() || it->second.cls != cls || it->second.type != type)
    return status_only(kRecordAbsent);
  records_.erase(it);
  return status_only(0);
}

}  // namespace brelloc_sim::mgmt
