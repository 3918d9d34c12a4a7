// Encoding and decoding of the helper's request and reply records from the
// layout table, on both sides of the exchange.
#include "platform/nwhelper.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/nwclient.h"

namespace platform::nwhelper {
namespace {

uint8_t* ptr(uint64_t v) { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(v)); }
uint64_t val(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// Copies bytes instead of dereferencing, so p needs no alignment. The value is in the host's byte
// order, as in the caller's memory; the records use the little-endian helpers put16 and put32
// instead.
uint32_t load32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void store32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
void store16(void* p, uint16_t v) { std::memcpy(p, &v, 2); }

void put16(std::span<uint8_t> rec, size_t off, uint16_t v) {
  ByteWriter(rec.subspan(off, 2)).u16le(v);
}
void put32(std::span<uint8_t> rec, size_t off, uint32_t v) {
  ByteWriter(rec.subspan(off, 4)).u32le(v);
}

// Room of a field: up to the next field's start, or the record's end.
template <typename Field>
size_t room_of(const std::vector<Field>& fields, uint16_t offset, size_t record_size) {
  // Starts at the record's end and moves in to the nearest later offset, so the fields need not be
  // sorted. In a 100-byte record with fields at 10, 14 and 46, the one at 14 has 32 bytes and the
  // one at 46 has 54. Fields that share an offset do not limit each other.
  size_t end = record_size;
  for (const Field& f : fields)
    if (f.offset > offset && f.offset < end) end = f.offset;
  return end - offset;
}

// Writes a text with its NUL into a field; false when it does not fit.
bool put_text(std::span<uint8_t> field, const char* text, size_t max_source = 0) {
  size_t n = 0;
  // A null text counts as an empty one. A max_source other than 0 limits how far the source is
  // read, for sources that may have no NUL; 0 means the source must be terminated.
  if (text) n = max_source ? strnlen(text, max_source) : std::strlen(text);
  // The NUL needs a place too, so a 33-byte field takes at most 32 characters. On failure the
  // field is left as it was.
  if (n + 1 > field.size()) return false;
  if (n) std::memcpy(field.data(), text, n);
  field[n] = 0;
  return true;
}

// A text from a record field: up to its NUL, or nullopt-like false when the
// field holds no NUL.
bool get_text(std::span<const uint8_t> field, std::string* out) {
  // The search stops at the field's end, so an unterminated field cannot run into the next one. On
  // failure the output string is not changed.
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(field.data(), 0, field.size()));
  if (!end) return false;
  out->assign(reinterpret_cast<const char*>(field.data()), end - field.data());
  return true;
}

// Copies a record's text into a caller's buffer of `room` bytes, cut to fit
// and always terminated.
void copy_text_out(std::span<const uint8_t> field, char* dst, size_t room) {
  if (!dst || room == 0) return;
  // A field without a NUL is taken as text up to its end. With 5 bytes of room, "PRINTER" arrives
  // as "PRIN" and its NUL.
  size_t n = strnlen(reinterpret_cast<const char*>(field.data()), field.size());
  n = std::min(n, room - 1);
  std::memcpy(dst, field.data(), n);
  dst[n] = 0;
}

// Syntaxes 1 to 5, 10 and 20 are carried as a bare NUL-terminated text with no structure around
// it. Both ds_to_image and ds_from_image ask here, so the two directions agree.
bool is_text_syntax(uint32_t s) { return s <= 5 && s >= 1 ? true : s == 10 || s == 20; }

constexpr size_t kCtxText = 257;  // caller's room for the context's text values

}  // namespace

// Only values from 0xF000 up are taken as negative: 0xFFFF becomes -1, while 0x8836 stays 34870. A
// plain signed cast would turn the second one negative as well.
int32_t widen16(uint16_t v) {
  return v >= 0xF000 ? static_cast<int32_t>(static_cast<int16_t>(v)) : static_cast<int32_t>(v);
}

// ---- print-services attribute images ---------------------------------------

PsKind ps_kind(uint16_t type) {
  // The type number alone decides the shape of the value. Both image functions rely on this
  // mapping, so a type moved to another kind changes the record on both sides at once. Unlisted
  // types, such as 1 or 9, are refused.
  switch (type) {
    case 0: case 2: case 4: case 5: case 6: case 7: case 8: case 16: case 18: case 19:
    case 28: case 29: case 30: case 31: case 33: case 35: case 36:
      return PsKind::Text;
    case 3: case 24: case 25:
      return PsKind::Data;
    case 14:
      return PsKind::NotifyEntry;
    case 22: case 23: case 26:
      return PsKind::NameValue;
    case 27: case 34:
      return PsKind::NumberText;
    default:
      return PsKind::NotCarried;
  }
}

namespace {
constexpr size_t kPsText = 257;  // a text field of the image, NUL included
}

// Flattens a value with pointers into fixed offsets, so that no address enters the record. A null
// value of a carried type gives a zeroed image and success. On an error, part of the image may
// already have been written.
int32_t ps_to_image(uint16_t type, const void* value, std::span<uint8_t> image) {
  PsKind kind = ps_kind(type);
  if (kind == PsKind::NotCarried) return kAttrNotCarried;
  if (image.size() < kPsImageSize) return kTooLong;
  // The field may be larger than the image; only the image's own bytes are cleared and written.
  image = image.first(kPsImageSize);
  std::fill(image.begin(), image.end(), 0);
  ByteWriter w(image);
  switch (kind) {
    case PsKind::Text:
      return put_text(image.first(kPsText), static_cast<const char*>(value)) ? 0 : kTooLong;
    case PsKind::Data: {
      auto* v = static_cast<const NWPSDataValue*>(value);
      if (!v) return 0;
      // A length without a data pointer is refused with the same code as one that is too large.
      // The check stands before the copy because the length is the caller's.
      if (v->length > kPsDataMax || (v->length && !v->data)) return kTooLong;
      if (v->length) std::memcpy(image.data(), v->data, v->length);
      // The length sits behind the full data area, not behind the bytes used, so readers find it
      // at the same offset whatever the length. decode_reply depends on that offset too.
      put16(image, kPsDataMax, static_cast<uint16_t>(v->length));
      return 0;
    }
    case PsKind::NotifyEntry: {
      auto* v = static_cast<const NWPSNotifyValue*>(value);
      if (!v) return 0;
      // The image holds the kind in bytes 0 and 1, the text in 2 to 258 and the two values at 259
      // and 263, since 2 + 257 = 259. ps_from_image must use the same offsets.
      put16(image, 0, v->objectKind);
      // Without an entry the kind is still carried, with an empty name and zero values behind it.
      if (!v->entry) return 0;
      if (!put_text(image.subspan(2, kPsText), v->entry->name)) return kTooLong;
      put32(image, 259, v->entry->value1);
      put32(image, 263, v->entry->value2);
      return 0;
    }
    case PsKind::NameValue: {
      auto* v = static_cast<const NWPSNameValue*>(value);
      if (!v) return 0;
      // The text takes bytes 0 to 256, which puts the values at 257 and 261.
      if (!put_text(image.first(kPsText), v->name)) return kTooLong;
      put32(image, 257, v->value1);
      put32(image, 261, v->value2);
      return 0;
    }
    case PsKind::NumberText: {
      auto* v = static_cast<const NWPSNumberText*>(value);
      if (!v) return 0;
      put16(image, 0, v->number);
      return put_text(image.subspan(2, kPsText), v->text) ? 0 : kTooLong;
    }
    case PsKind::NotCarried:
      break;
  }
  return kAttrNotCarried;
}

// Rebuilds the value in one buffer of kPsBufferSize bytes, the structure first and what it points
// to behind it. The pointers lead into that same buffer, so the value must not be moved to another
// address by copying its bytes. Unlike a null value in ps_to_image, a null buffer is an error.
int32_t ps_from_image(uint16_t type, std::span<const uint8_t> image, void* buffer) {
  PsKind kind = ps_kind(type);
  if (kind == PsKind::NotCarried) return kAttrNotCarried;
  if (image.size() < kPsImageSize || !buffer) return kTooLong;
  auto* buf = static_cast<uint8_t*>(buffer);
  std::memset(buf, 0, kPsBufferSize);
  switch (kind) {
    case PsKind::Text:
      copy_text_out(image.first(kPsText), reinterpret_cast<char*>(buf), kPsText);
      return 0;
    case PsKind::Data: {
      uint16_t len = u16le_at(image, kPsDataMax);
      // The length comes from the record, so it is checked before it decides how much is copied.
      // The buffer has already been cleared by then.
      if (len > kPsDataMax) return kTooLong;
      auto* v = reinterpret_cast<NWPSDataValue*>(buf);
      uint8_t* data = buf + sizeof(NWPSDataValue);
      std::memcpy(data, image.data(), len);
      v->length = len;
      v->data = data;
      return 0;
    }
    case PsKind::NotifyEntry: {
      auto* v = reinterpret_cast<NWPSNotifyValue*>(buf);
      // The buffer holds three parts in a row: the outer structure, the entry it points to, and
      // the entry's text.
      auto* e = reinterpret_cast<NWPSNameValue*>(buf + sizeof(NWPSNotifyValue));
      char* text = reinterpret_cast<char*>(buf + sizeof(NWPSNotifyValue) + sizeof(NWPSNameValue));
      v->objectKind = u16le_at(image, 0);
      // The entry pointer is set in each case, so a value sent without an entry arrives with one
      // whose name is empty and whose values are zero.
      v->entry = e;
      copy_text_out(image.subspan(2, kPsText), text, kPsText);
      e->name = text;
      e->value1 = u32le_at(image, 259);
      e->value2 = u32le_at(image, 263);
      return 0;
    }
    case PsKind::NameValue: {
      auto* v = reinterpret_cast<NWPSNameValue*>(buf);
      char* text = reinterpret_cast<char*>(buf + sizeof(NWPSNameValue));
      copy_text_out(image.first(kPsText), text, kPsText);
      v->name = text;
      v->value1 = u32le_at(image, 257);
      v->value2 = u32le_at(image, 261);
      return 0;
    }
    case PsKind::NumberText: {
      auto* v = reinterpret_cast<NWPSNumberText*>(buf);
      // The text follows the structure directly, and the structure's text pointer is then set to
      // it.
      char* text = reinterpret_cast<char*>(buf + sizeof(NWPSNumberText));
      v->number = u16le_at(image, 0);
      copy_text_out(image.subspan(2, kPsText), text, kPsText);
      v->text = text;
      return 0;
    }
    case PsKind::NotCarried:
      break;
  }
  return kAttrNotCarried;
}

// ---- directory value images --------------------------------------------------

int ds_to_image(uint32_t syntax, const void* value, std::span<uint8_t> image) {
  // The result is the number of image bytes used, or -1 when the value does not fit. A null value
  // uses 0 bytes, leaves the image alone and is not an error.
  if (!value) return 0;
  auto text_at = [&](size_t off, size_t room, const char* text) -> bool {
    // This test comes first because image.size() - off below would wrap round for an offset past
    // the end.
    if (off >= image.size()) return false;
    return put_text(image.subspan(off, std::min(room, image.size() - off)), text);
  };
  if (is_text_syntax(syntax)) {
    auto* t = static_cast<const char*>(value);
    return text_at(0, image.size(), t) ? static_cast<int>(std::strlen(t) + 1) : -1;
  }
  switch (syntax) {
    case 7:
      if (image.size() < 1) return -1;
      image[0] = *static_cast<const uint8_t*>(value);
      return 1;
    case 8: case 22: case 24: case 27:
      if (image.size() < 4) return -1;
      put32(image, 0, load32(value));
      return 4;
    case 9: case 21: {
      auto* v = static_cast<const NWDSOctetString*>(value);
      // The 4ull makes the sum 64 bits wide. In 32 bits, a length of 0xFFFFFFFE would give 4 +
      // length = 2 and pass the test.
      if (4ull + v->length > image.size() || (v->length && !v->data)) return -1;
      put32(image, 0, v->length);
      if (v->length) std::memcpy(image.data() + 4, v->data, v->length);
      return static_cast<int>(4 + v->length);
    }
    case 12: {
      auto* v = static_cast<const NWDSNetAddress*>(value);
      // Type and length take 8 bytes in front of the address, so a 6-byte address gives a 14-byte
      // image. The sum is 64 bits wide here as well.
      if (8ull + v->length > image.size() || (v->length && !v->address)) return -1;
      put32(image, 0, v->addressType);
      put32(image, 4, v->length);
      if (v->length) std::memcpy(image.data() + 8, v->address, v->length);
      return static_cast<int>(8 + v->length);
    }
    case 14: {
      auto* v = static_cast<const NWDSEMailAddress*>(value);
      if (image.size() < 4) return -1;
      put32(image, 0, v->type);
      // A null address is sent as an empty text, which makes the image 5 bytes: the type word and
      // a NUL.
      return text_at(4, image.size(), v->address) ? 4 + static_cast<int>(strlen(v->address ? v->address : "") + 1) : -1;
    }
    case 15: {
      auto* v = static_cast<const NWDSPath*>(value);
      if (image.size() < 518) return -1;
      put32(image, 0, v->nameSpaceType);
      // The volume name has a fixed area of 514 bytes from offset 4, so the path starts at 518
      // however short the name is. An image of exactly 518 bytes passes the size test but fails
      // here, as even an empty path needs its NUL.
      if (!text_at(4, 514, v->volumeName) || !text_at(518, image.size(), v->path)) return -1;
      return 518 + static_cast<int>(strlen(v->path ? v->path : "") + 1);
    }
    case 17: {
      auto* v = static_cast<const NWDSObjectACL*>(value);
      // Two names of 514 bytes each put the privileges at 1028, and their four bytes end the image
      // at 1032.
      if (image.size() < 1032) return -1;
      if (!text_at(0, 514, v->protectedAttrName) || !text_at(514, 514, v->subjectName)) return -1;
      put32(image, 1028, v->privileges);
      return 1032;
    }
    case 19: {
      auto* v = static_cast<const NWDSTimeStamp*>(value);
      if (image.size() < 8) return -1;
      put32(image, 0, v->wholeSeconds);
      put32(image, 4, v->eventID);
      return 8;
    }
    case 23: {
      auto* v = static_cast<const NWDSBackLink*>(value);
      if (image.size() < 4) return -1;
      put32(image, 0, v->remoteID);
      return text_at(4, image.size(), v->objectName) ? 4 + static_cast<int>(strlen(v->objectName ? v->objectName : "") + 1) : -1;
    }
    case 25: {
      auto* v = static_cast<const NWDSTypedName*>(value);
      // The name has 48 bytes, 47 characters and a NUL, followed by two words: 48 + 4 + 4 = 56.
      if (image.size() < 56 || !text_at(0, 48, v->objectName)) return -1;
      put32(image, 48, v->level);
      put32(image, 52, v->interval);
      return 56;
    }
    case 26: {
      auto* v = static_cast<const NWDSHold*>(value);
      if (image.size() < 52 || !text_at(0, 48, v->objectName)) return -1;
      put32(image, 48, v->amount);
      return 52;
    }
    default:
      // An unknown syntax writes nothing and is not reported as an error; ds_from_image likewise
      // accepts it and gives a zeroed buffer.
      return 0;
  }
}

// Rebuilds a value with its structure at the start of the buffer and its texts or bytes behind,
// pointed to from inside, so the value lasts only as long as the buffer. The size must at least
// cover the structure of the syntax. On false the buffer may be partly filled and is not to be
// used.
bool ds_from_image(uint32_t syntax, std::span<const uint8_t> image, void* buffer, size_t size) {
  auto* buf = static_cast<uint8_t*>(buffer);
  std::memset(buf, 0, size);
  // Texts land behind the structure; each is bounded by what is left.
  size_t used = 0;
  // Reads a text from a bounded window of the image and appends it at `used`. Cases with a
  // structure first set `used` to its size, so the text cannot land on top of it. The slot is set
  // only when the whole text and its NUL fit.
  auto text_from = [&](size_t off, size_t room, const char** slot) -> bool {
    if (off >= image.size()) return false;
    std::string t;
    if (!get_text(image.subspan(off, std::min(room, image.size() - off)), &t)) return false;
    if (used + t.size() + 1 > size) return false;
    char* dst = reinterpret_cast<char*>(buf + used);
    std::memcpy(dst, t.data(), t.size());
    dst[t.size()] = 0;
    // The next text starts behind this one's NUL: after "SYS" the position moves on by 4.
    used += t.size() + 1;
    *slot = dst;
    return true;
  };
  if (is_text_syntax(syntax)) {
    std::string t;
    if (!get_text(image, &t) || t.size() + 1 > size) return false;
    // Only the characters are copied. The NUL is already there from the clearing above, and the
    // size test has kept a byte for it.
    std::memcpy(buf, t.data(), t.size());
    return true;
  }
  switch (syntax) {
    case 7:
      buf[0] = image.empty() ? 0 : image[0];
      return !image.empty();
    case 8: case 22: case 24: case 27:
      if (image.size() < 4) return false;
      store32(buf, u32le_at(image, 0));
      return true;
    case 9: case 21: {
      auto* v = reinterpret_cast<NWDSOctetString*>(buf);
      uint32_t len = u32le_at(image, 0);
      if (image.size() < 4 || len > image.size() - 4 || sizeof(*v) + len > size) return false;
      std::memcpy(buf + sizeof(*v), image.data() + 4, len);
      v->length = len;
      // Points behind the structure even when the length is 0, so an empty value arrives with a
      // non-null data pointer.
      v->data = buf + sizeof(*v);
      return true;
    }
    case 12: {
      auto* v = reinterpret_cast<NWDSNetAddress*>(buf);
      uint32_t len = u32le_at(image, 4);
      if (image.size() < 8 || len > image.size() - 8 || sizeof(*v) + len > size) return false;
      v->addressType = u32le_at(image, 0);
      v->length = len;
      std::memcpy(buf + sizeof(*v), image.data() + 8, len);
      v->address = buf + sizeof(*v);
      return true;
    }
    case 14: {
      auto* v = reinterpret_cast<NWDSEMailAddress*>(buf);
      used = sizeof(*v);
      v->type = u32le_at(image, 0);
      return image.size() >= 4 && text_from(4, image.size(), &v->address);
    }
    case 15: {
      auto* v = reinterpret_cast<NWDSPath*>(buf);
      used = sizeof(*v);
      v->nameSpaceType = u32le_at(image, 0);
      // The volume name is placed before the path, in the same order as in the image. If the first
      // does not fit, the second is not tried.
      return image.size() >= 518 && text_from(4, 514, &v->volumeName) &&
             text_from(518, image.size(), &v->path);
    }
    case 17: {
      auto* v = reinterpret_cast<NWDSObjectACL*>(buf);
      used = sizeof(*v);
      if (image.size() < 1032) return false;
      v->privileges = u32le_at(image, 1028);
      return text_from(0, 514, &v->protectedAttrName) && text_from(514, 514, &v->subjectName);
    }
    case 19: {
      auto* v = reinterpret_cast<NWDSTimeStamp*>(buf);
      if (image.size() < 8) return false;
      v->wholeSeconds = u32le_at(image, 0);
      v->eventID = u32le_at(image, 4);
      return true;
    }
    case 23: {
      auto* v = reinterpret_cast<NWDSBackLink*>(buf);
      used = sizeof(*v);
      v->remoteID = u32le_at(image, 0);
      return image.size() >= 4 && text_from(4, image.size(), &v->objectName);
    }
    case 25: {
      auto* v = reinterpret_cast<NWDSTypedName*>(buf);
      used = sizeof(*v);
      if (image.size() < 56) return false;
      v->level = u32le_at(image, 48);
      v->interval = u32le_at(image, 52);
      return text_from(0, 48, &v->objectName);
    }
    case 26: {
      auto* v = reinterpret_cast<NWDSHold*>(buf);
      used = sizeof(*v);
      if (image.size() < 52) return false;
      v->amount = u32le_at(image, 48);
      return text_from(0, 48, &v->objectName);
    }
    default:
      return true;
  }
}

// ---- the layer's side ------------------------------------------------------------

namespace {

// Locale record: reply offset, length, record offset.
struct LocaleField {
  uint16_t reply;
  uint8_t len;
  uint8_t record;
};
// encode_reply copies record to reply through this table and decode_reply copies back, so one
// change keeps both in step. The reply side is packed from 12 to 96, while the record skips byte
// 71 before the 4-byte field at 72. The bytes are moved as they are, with no change of order.
constexpr LocaleField kLocale[] = {
    {12, 4, 0},  {16, 4, 4},  {20, 4, 8},  {24, 8, 12}, {32, 4, 20}, {36, 4, 24}, {40, 4, 28},
    {44, 8, 32}, {52, 4, 40}, {56, 4, 44}, {60, 1, 48}, {61, 1, 49}, {62, 1, 50}, {63, 1, 51},
    {64, 1, 52}, {65, 1, 53}, {66, 1, 54}, {67, 1, 55}, {68, 4, 56}, {72, 4, 60}, {76, 2, 64},
    {78, 2, 66}, {80, 2, 68}, {82, 1, 70}, {83, 4, 72}, {87, 5, 76}, {92, 5, 81},
};

// Tells how the value of a context key is carried. A key outside the list gives 0, and neither
// direction then carries a value for it.
int32_t context_key_kind(int32_t key) {
  switch (key) {
    case 1: case 2: case 5: return 1;  // one 32-bit word
    case 4: return 2;                  // two words
    case 3: case 11: return 3;         // a text
    default: return 0;
  }
}

}  // namespace

// Fills the request from the caller's argument slots, numbered from 1, and returns 0 or an error
// code. On an error the record may be half filled and must not be sent. The record is not cleared
// here, so bytes that no field writes keep what the caller left in them.
int32_t encode_request(const Layout& layout, const uint64_t* a, std::span<uint8_t> req) {
  put16(req, 0, layout.code);
  // Output lengths the caller asks for must fit the reply before anything goes.
  for (const OutField& f : layout.out) {
    if (f.kind != Out::BytesArg) continue;
    // decode_reply later copies this many bytes out of the field without testing again, so the
    // length has to be refused here.
    if (static_cast<uint32_t>(a[f.aux]) > room_of(layout.out, f.offset, kReplySize)) return kTooLong;
  }
  for (const InField& f : layout.in) {
    size_t room = room_of(layout.in, f.offset, kRequestSize);
    std::span<uint8_t> field = req.subspan(f.offset, room);
    // Argument 0 means that the field belongs to no argument. For plain values p is only the
    // number seen as an address and is not dereferenced.
    uint8_t* p = f.arg ? ptr(a[f.arg]) : nullptr;
    switch (f.kind) {
      case In::Arg32: put32(req, f.offset, static_cast<uint32_t>(a[f.arg])); break;
      case In::Low16: put16(req, f.offset, static_cast<uint16_t>(a[f.arg])); break;
      case In::Low8: req[f.offset] = static_cast<uint8_t>(a[f.arg]); break;
      // A null pointer is sent as 0. Otherwise k is the byte offset inside the structure pointed
      // to, which lets several fields be taken from one argument.
      case In::Deref32: put32(req, f.offset, p ? load32(p + f.k) : 0); break;
      // Reads four bytes although two are sent, so the caller's variable must be 32 bits wide.
      case In::Deref16: put16(req, f.offset, p ? static_cast<uint16_t>(load32(p)) : 0); break;
      case In::Zero32: put32(req, f.offset, 0); break;
      case In::Str:
        // f.len limits how far the caller's text is read; 0 leaves it to the NUL.
        if (!put_text(field, p ? reinterpret_cast<const char*>(p + f.k) : nullptr, f.len)) return kTooLong;
        break;
      case In::Bytes:
        if (p) std::memcpy(field.data(), p, f.len);
        break;
      case In::BytesArg: {
        uint32_t n = static_cast<uint32_t>(a[f.aux]);
        if (n > room || (n && !p)) return kTooLong;
        if (n) std::memcpy(field.data(), p, n);
        break;
      }
      case In::PsImage: {
        // The type that selects the image's shape is itself an argument, named by f.aux. The error
        // is passed on unchanged, so the caller can tell an uncarried type from a value that is
        // too long.
        int32_t r = ps_to_image(static_cast<uint16_t>(a[f.aux]), p, field);
        if (r) return r;
        break;
      }
      case In::DsImage:
        if (ds_to_image(static_cast<uint32_t>(a[f.aux]), p, field) < 0) return kTooLong;
        break;
      case In::Context: {
        int32_t kind = context_key_kind(static_cast<int32_t>(a[f.aux]));
        // A key that carries a value needs a pointer to it. For any other key the pointer is not
        // looked at, and null is accepted.
        if (kind && !p) return kTooLong;
        if (kind == 1 || kind == 2) put32(req, f.offset, load32(p));
        if (kind == 2) put32(req, f.offset + 4, load32(p + 4));
        if (kind == 3 && !put_text(field, reinterpret_cast<const char*>(p))) return kTooLong;
        break;
      }
      case In::Filter: {
        // The token decides what the pointer means: 6 is a value of the syntax given in argument
        // aux2, 14 is a text, and other tokens carry nothing.
        uint16_t token = static_cast<uint16_t>(a[f.aux]);
        if (token == 6 && ds_to_image(static_cast<uint32_t>(a[f.aux2]), p, field) < 0) return kTooLong;
        if (token == 14 && !put_text(field, reinterpret_cast<const char*>(p))) return kTooLong;
        break;
      }
    }
  }
  return 0;
}

// Copies a reply back into the caller's outputs and returns the call's result, or an error code. A
// first pass tests and a second one writes, so a refused reply leaves the outputs untouched. The
// argument slots must be the ones encode_request accepted. The word at offset 6 is not read here.
int32_t decode_reply(const Layout& layout, std::span<const uint8_t> reply, const uint64_t* a) {
  int32_t result = 0;
  // With a result width other than 16 or 32, the result stays 0 and fields marked kOnZero are
  // therefore written.
  if (layout.result_bits == 16) result = widen16(u16le_at(reply, 10));
  if (layout.result_bits == 32) result = static_cast<int32_t>(u32le_at(reply, 10));
  auto wanted = [&](const OutField& f) { return !(f.flags & kOnZero) || result == 0; };

  // Lengths that came from the helper are checked before anything is copied.
  for (const OutField& f : layout.out) {
    if (!wanted(f)) continue;
    if (f.kind == Out::Received) {
      uint32_t n = u32le_at(reply, 534);
      // The received bytes must end before the count at offset 534 and must fit the caller's
      // buffer. For a field at offset 34 that allows at most 500 bytes, or fewer if the caller
      // gave less room.
      if (n > 534u - f.offset || n > static_cast<uint32_t>(a[f.aux])) return kTooLong;
    }
    if (f.kind == Out::PsImage && result == 0 && ps_kind(static_cast<uint16_t>(a[f.aux])) == PsKind::NotCarried)
      return kAttrNotCarried;
    // The second pass ignores what ps_from_image returns, so the one length it could refuse is
    // tested here, while an error can still be reported.
    if (f.kind == Out::PsImage && result == 0 && ps_kind(static_cast<uint16_t>(a[f.aux])) == PsKind::Data &&
        u16le_at(reply, f.offset + kPsDataMax) > kPsDataMax)
      return kTooLong;
  }

  for (const OutField& f : layout.out) {
    if (!wanted(f)) continue;
    uint8_t* p = ptr(a[f.arg]);
    if (!p) continue;  // a null output is never written
    size_t room = room_of(layout.out, f.offset, kReplySize);
    std::span<const uint8_t> field = reply.subspan(f.offset, room);
    switch (f.kind) {
      case Out::Store32: store32(p + f.k, u32le_at(reply, f.offset)); break;
      // Stores a full 32-bit word with the upper half zero, whereas Store16 below writes just two
      // bytes and leaves the caller's neighbouring memory alone.
      case Out::StoreU16: store32(p, u16le_at(reply, f.offset)); break;
      case Out::Store16: store16(p, u16le_at(reply, f.offset)); break;
      case Out::Store8: *p = reply[f.offset]; break;
      case Out::Str: {
        // A length of 0 in the layout means the caller's room is an argument, of which the low 16
        // bits count. A room of 0 then writes nothing.
        size_t caller_room = f.len ? f.len : static_cast<uint16_t>(a[f.aux]);
        copy_text_out(field, reinterpret_cast<char*>(p + f.k), caller_room);
        break;
      }
      case Out::Bytes: std::memcpy(p, field.data(), std::min<size_t>(f.len, room)); break;
      case Out::BytesArg: std::memcpy(p, field.data(), static_cast<uint32_t>(a[f.aux])); break;
      case Out::PsImage: ps_from_image(static_cast<uint16_t>(a[f.aux]), field, p); break;
      case Out::Context: {
        int32_t kind = context_key_kind(static_cast<int32_t>(a[f.aux]));
        if (kind == 1 || kind == 2) store32(p, u32le_at(reply, f.offset));
        if (kind == 2) store32(p + 4, u32le_at(reply, f.offset + 4));
        // The room is not passed in the call, so for text keys the caller must offer kCtxText
        // bytes.
        if (kind == 3) copy_text_out(field, reinterpret_cast<char*>(p), kCtxText);
        break;
      }
      case Out::Received: {
        uint32_t n = u32le_at(reply, 534);
        std::memcpy(p, reply.data() + f.offset, n);
        // For this kind f.len is not a length but the number of the argument that points to the
        // count. A null count pointer is skipped; a null data pointer has already skipped the
        // whole field.
        if (uint8_t* count = ptr(a[f.len])) store32(count, n);
        break;
      }
      case Out::Locale:
        for (const LocaleField& l : kLocale) std::memcpy(p + l.record, reply.data() + l.reply, l.len);
        break;
      case Out::ConnList: {
        // The smallest of three limits wins: the count at offset 14, the caller's array size, and
        // the words the field holds. A field of 42 bytes holds 10.
        size_t n = std::min<size_t>({u16le_at(reply, 14), static_cast<uint16_t>(a[f.aux]), room / 4});
        for (size_t i = 0; i < n; ++i) store32(p + 4 * i, u32le_at(reply, f.offset + 4 * i));
        break;
      }
    }
  }
  return result;
}

// ---- the helper's side --------------------------------------------------------------

HelperCall::~HelperCall() {
  // A cell may have held a password, so its whole size is wiped before the vector gives the memory
  // back.
  for (auto& c : cells_) {
    if (c) secure_wipe(c->data(), c->size());
  }
}

// Makes the argument's zeroed cell at first use and sets the argument to its address. Later calls
// give the same cell, so several fields can fill parts of one structure. The vectors are not
// resized after creation, so the address stays good for the client call.
uint8_t* HelperCall::cell_for(size_t arg) {
  if (!cells_[arg]) cells_[arg] = std::make_unique<std::vector<uint8_t>>(kCellSize, 0);
  args_[arg] = val(cells_[arg]->data());
  return cells_[arg]->data();
}

// Empty for a number above kMaxArgs or an argument without a cell. The span looks into this object
// and must not outlive it.
std::span<const uint8_t> HelperCall::cell(size_t arg) const {
  if (arg > kMaxArgs || !cells_[arg]) return {};
  return *cells_[arg];
}

// Rebuilds the argument slots and the memory behind them from a request record. On false some
// arguments may be missing, so the client function must not be called.
bool HelperCall::decode(const Layout& layout, std::span<const uint8_t> req) {
  if (req.size() < kRequestSize) return false;
  args_.fill(0);
  for (auto& c : cells_)
    if (c) std::fill(c->begin(), c->end(), 0);
  // Plain values first: some fields are laid out by another argument's value.
  for (const InField& f : layout.in) {
    switch (f.kind) {
      case In::Arg32: args_[f.arg] = u32le_at(req, f.offset); break;
      case In::Low16: args_[f.arg] = u16le_at(req, f.offset); break;
      case In::Low8: args_[f.arg] = req[f.offset]; break;
      default: break;
    }
  }
  for (const InField& f : layout.in) {
    size_t room = room_of(layout.in, f.offset, kRequestSize);
    std::span<const uint8_t> field = req.subspan(f.offset, room);
    switch (f.kind) {
      // The plain kinds were done in the first pass, and Zero32 is a filler that belongs to no
      // argument.
      case In::Arg32: case In::Low16: case In::Low8: case In::Zero32: break;
      case In::Deref32: store32(cell_for(f.arg) + f.k, u32le_at(req, f.offset)); break;
      case In::Deref16: store32(cell_for(f.arg), u16le_at(req, f.offset)); break;
      case In::Str: {
        std::string t;
        // The text starts at offset k in the cell, so k, the characters and the NUL together must
        // stay within kCellSize.
        if (!get_text(field, &t) || f.k + t.size() + 1 > kCellSize) return false;
        std::memcpy(cell_for(f.arg) + f.k, t.c_str(), t.size() + 1);
        // The text may be a password: its copy goes before its memory is freed.
        secure_wipe(t.data(), t.size());
        break;
      }
      case In::Bytes: std::memcpy(cell_for(f.arg), field.data(), f.len); break;
      case In::BytesArg: {
        // The length was set by the first pass. It comes from the record and is held against the
        // field's room before it governs the copy.
        uint64_t n = args_[f.aux];
        if (n > room) return false;
        std::memcpy(cell_for(f.arg), field.data(), n);
        break;
      }
      case In::PsImage:
        // The cell must have at least kPsBufferSize bytes, as ps_from_image clears that much
        // without being told the size.
        if (ps_from_image(static_cast<uint16_t>(args_[f.aux]), field, cell_for(f.arg)) != 0) return false;
        break;
      case In::DsImage:
        if (!ds_from_image(static_cast<uint32_t>(args_[f.aux]), field, cell_for(f.arg), kCellSize)) return false;
        break;
      case In::Context: {
        int32_t kind = context_key_kind(static_cast<int32_t>(args_[f.aux]));
        // The cell is made whatever the key, so for a key that carries no value the client still
        // gets a pointer, to zeroed memory.
        uint8_t* c = cell_for(f.arg);
        if (kind == 1 || kind == 2) store32(c, u32le_at(req, f.offset));
        if (kind == 2) store32(c + 4, u32le_at(req, f.offset + 4));
        if (kind == 3) {
          std::string t;
          if (!get_text(field, &t)) return false;
          std::memcpy(c, t.c_str(), t.size() + 1);
        }
        break;
      }
      case In::Filter: {
        uint16_t token = static_cast<uint16_t>(args_[f.aux]);
        // For tokens other than 6 and 14 no cell is made here, so the argument stays 0 and the
        // client sees a null pointer.
        if (token == 6 && !ds_from_image(static_cast<uint32_t>(args_[f.aux2]), field, cell_for(f.arg), kCellSize))
          return false;
        if (token == 14) {
          std::string t;
          if (!get_text(field, &t)) return false;
          std::memcpy(cell_for(f.arg), t.c_str(), t.size() + 1);
        }
        break;
      }
    }
  }
  // Every output gets storage of its own.
  for (const OutField& f : layout.out) {
    // An argument that is both input and output keeps its cell, and with it the value the client
    // is to read.
    if (!cells_[f.arg]) cell_for(f.arg);
    if (f.kind == Out::Received && !cells_[f.len]) cell_for(f.len);  // the received count
  }
  return true;
}

// Reads the outputs back from the cells after the client function has returned, using the same
// layout that decode was given. The reply should be cleared beforehand, since fields without a
// value are left as they are.
void HelperCall::encode_reply(const Layout& layout, int64_t result, std::span<uint8_t> reply) const {
  put16(reply, 0, layout.code);
  put32(reply, 6, 0);
  // Just the low 16 bits travel, and widen16 restores the sign on the other side: -1 goes as
  // 0xFFFF and comes back as -1.
  if (layout.result_bits == 16) put16(reply, 10, static_cast<uint16_t>(result));
  if (layout.result_bits == 32) put32(reply, 10, static_cast<uint32_t>(result));
  for (const OutField& f : layout.out) {
    const uint8_t* c = cells_[f.arg] ? cells_[f.arg]->data() : nullptr;
    if (!c) continue;
    size_t room = room_of(layout.out, f.offset, kReplySize);
    std::span<uint8_t> field = reply.subspan(f.offset, room);
    switch (f.kind) {
      case Out::Store32: put32(reply, f.offset, load32(c + f.k)); break;
      case Out::StoreU16: put16(reply, f.offset, static_cast<uint16_t>(load32(c))); break;
      case Out::Store16: { uint16_t v; std::memcpy(&v, c, 2); put16(reply, f.offset, v); break; }
      case Out::Store8: reply[f.offset] = c[0]; break;
      case Out::Str: {
        // The client may have filled the cell without a NUL, so the search ends with the cell. The
        // text is then cut to leave one byte of the field for the terminator.
        size_t n = strnlen(reinterpret_cast<const char*>(c + f.k), kCellSize - f.k);
        n = std::min(n, room - 1);
        std::memcpy(field.data(), c + f.k, n);
        field[n] = 0;
        break;
      }
      case Out::Bytes: std::memcpy(field.data(), c, std::min<size_t>(f.len, room)); break;
      // The length is an argument from the request, so it is limited to the field's room before
      // copying.
      case Out::BytesArg: std::memcpy(field.data(), c, std::min<size_t>(args_[f.aux], room)); break;
      case Out::PsImage:
        // After a failed call the value is not sent. The return value can be ignored because
        // decode_reply tests the type for itself.
        if (result == 0) ps_to_image(static_cast<uint16_t>(args_[f.aux]), c, field);
        break;
      case Out::Context: {
        int32_t kind = context_key_kind(static_cast<int32_t>(args_[f.aux]));
        if (kind == 1 || kind == 2) put32(reply, f.offset, load32(c));
        if (kind == 2) put32(reply, f.offset + 4, load32(c + 4));
        if (kind == 3) put_text(field, reinterpret_cast<const char*>(c), kCtxText - 1);
        break;
      }
      case Out::Received: {
        const uint8_t* count = cells_[f.len] ? cells_[f.len]->data() : nullptr;
        uint32_t n = count ? load32(count) : 0;
        // Limits the count to the bytes in front of offset 534 and to the capacity asked for, the
        // same limits decode_reply tests. A count of 600 with capacity 512 and a field at 34 gives
        // 500. With no count cell, nothing is sent.
        n = std::min<uint32_t>({n, 534u - f.offset, static_cast<uint32_t>(args_[f.aux])});
        std::memcpy(reply.data() + f.offset, c, n);
        put32(reply, 534, n);
        break;
      }
      case Out::Locale:
        for (const LocaleField& l : kLocale) std::memcpy(reply.data() + l.reply, c + l.record, l.len);
        break;
      case Out::ConnList: {
        // The number of entries is read from argument 4, a fixed slot that the layout does not
        // name; a layout using this kind must have its count there.
        const uint8_t* count = cells_[4] ? cells_[4]->data() : nullptr;
        uint16_t n = 0;
        if (count) std::memcpy(&n, count, 2);
        size_t m = std::min<size_t>({n, static_cast<uint16_t>(args_[f.aux]), room / 4});
        for (size_t i = 0; i < m; ++i) put32(reply, f.offset + 4 * i, load32(c + 4 * i));
        break;
      }
    }
  }
}

}  // namespace platform::nwhelper
