// The library's coder for the Basic Encoding Rules as SNMP version 1 uses
// them: the RFC 1157 message with the RFC 1155 types, one-byte tags and
// definite lengths only. It depends on no SNMP or ASN.1 library and keeps no
// state between calls.
//
// Encoding works on a write position and a signed remaining-capacity
// counter (`Out`); decoding on a bounds-checked reader whose remaining
// length starts at the datagram's length.
//
// The element-level steps (headers, lengths, integers, strings, OIDs,
// bindings) are inline: a message is a few dozen of them, each a handful of
// bytes, and calls per step would cost more than the coding.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/bytes.h"

namespace rostel::ber {

inline constexpr uint8_t kInteger = 2;
inline constexpr uint8_t kOctetString = 4;
inline constexpr uint8_t kNull = 5;
inline constexpr uint8_t kObjectId = 6;
inline constexpr uint8_t kSequence = 0x30;
inline constexpr uint8_t kIpAddress = 0x40;
inline constexpr uint8_t kCounter = 0x41;
inline constexpr uint8_t kGauge = 0x42;
inline constexpr uint8_t kTimeTicks = 0x43;
inline constexpr uint8_t kOpaque = 0x44;
inline constexpr uint8_t kGetRequest = 0xA0;
inline constexpr uint8_t kGetResponse = 0xA2;

enum class TypeClass { None, Integer, String, ObjectId };
TypeClass type_class(uint32_t type);

// Limits of one OID the encoder takes.
constexpr size_t kMaxEncodedSubIds = 32;
constexpr size_t kMaxEncodedOidBytes = 32;

// A write position in a buffer and the capacity left. The counter may go
// below zero after a binding's reserve: every later write then fails.
class Out {
 public:
  Out(std::span<uint8_t> buffer, int32_t remaining)
      : buffer_(buffer), remaining_(remaining) {}
  bool put(std::span<const uint8_t> bytes) {
    if (!room(bytes.size())) return false;
    if (!bytes.empty()) std::memcpy(buffer_.data() + pos_, bytes.data(), bytes.size());
    advance(bytes.size());
    return true;
  }
  bool put(uint8_t byte) {
    if (!room(1)) return false;
    buffer_[pos_] = byte;
    advance(1);
    return true;
  }
  // Both the counter and the buffer have room for count more bytes.
  bool room(size_t count) const {
    return remaining_ >= 0 && count <= static_cast<size_t>(remaining_) && count <= buffer_.size() - pos_;
  }
  // The next count bytes, for a caller that has checked room(count).
  uint8_t* at() { return buffer_.data() + pos_; }
  void advance(size_t count) {
    pos_ += count;
    remaining_ -= static_cast<int32_t>(count);
  }
  void take(int32_t count) { remaining_ -= count; }
  int32_t remaining() const { return remaining_; }
  size_t position() const { return pos_; }

 private:
  std::span<uint8_t> buffer_;
  size_t pos_ = 0;
  int32_t remaining_;
};

// Size of the header of a content of `length` bytes (tag and length).
inline size_t header_size(size_t length) { return length < 128 ? 2 : length < 256 ? 3 : 4; }

inline bool encode_length(Out& out, size_t length) {
  if (length < 128) return out.put(static_cast<uint8_t>(length));
  if (length < 256) {
    const uint8_t form[] = {0x81, static_cast<uint8_t>(length)};
    return out.put(form);
  }
  if (length > 0xFFFF) return false;
  const uint8_t form[] = {0x82, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  return out.put(form);
}

inline bool encode_header(Out& out, uint8_t tag, size_t length) {
  if (length < 128) {  // the common case: two bytes
    if (!out.room(2)) return false;
    uint8_t* p = out.at();
    p[0] = tag;
    p[1] = static_cast<uint8_t>(length);
    out.advance(2);
    return true;
  }
  return out.put(tag) && encode_length(out, length);
}

inline bool encode_null(Out& out) { return encode_header(out, kNull, 0); }

// The number of content bytes of the minimal two's complement form of value.
inline size_t integer_length(int32_t value) {
  size_t n = 4;
  uint32_t u = static_cast<uint32_t>(value);
  // A leading byte can go when it and the next byte's top bit agree.
  while (n > 1) {
    const uint32_t top9 = (u >> (8 * n - 9)) & 0x1FF;
    if (top9 != 0 && top9 != 0x1FF) break;
    --n;
  }
  return n;
}

// width must be 4 (the integer class's width); larger widths fail.
inline bool encode_integer(Out& out, uint8_t tag, int32_t value, int width = 4) {
  if (width > 4 || width < 1) return false;
  const size_t n = integer_length(value);
  if (!out.room(2 + n)) return false;
  uint8_t* p = out.at();
  p[0] = tag;
  p[1] = static_cast<uint8_t>(n);
  const uint32_t u = static_cast<uint32_t>(value);
  for (size_t i = 0; i < n; ++i) p[2 + i] = static_cast<uint8_t>(u >> (8 * (n - 1 - i)));
  out.advance(2 + n);
  return true;
}

inline bool encode_string(Out& out, uint8_t tag, std::span<const uint8_t> bytes) {
  return encode_header(out, tag, bytes.size()) && out.put(bytes);
}
bool encode_oid(Out& out, std::span<const uint16_t> subids);

// A binding's value for a set: its type and, by class, a 32-bit value,
// bytes or sub-identifiers.
struct SetValue {
  uint8_t type = kNull;
  uint32_t integer = 0;
  std::span<const uint8_t> bytes;
  std::span<const uint16_t> subids;
};
// Variable binding with a NULL value, then `reserve` taken from the counter.
bool encode_null_binding(Out& out, std::span<const uint16_t> oid, int32_t reserve);
// Variable binding with a value encoded by its type.
bool encode_value_binding(Out& out, std::span<const uint16_t> oid, const SetValue& value);

// Offset in the message buffer at which the bindings of a request begin:
// the largest header room the message can need.
constexpr size_t bindings_offset(size_t community_length) { return 27 + community_length; }

struct Span {
  size_t start = 0;
  size_t length = 0;
};
// Writes the headers in front of the bindings that lie in
// buffer[bindings_offset(community.size()), bindings_end) so that they end
// exactly where the bindings begin; returns where the message starts and its
// length. Fails for a community over 127 bytes or a request id outside
// 256..32767.
bool finish_request(std::span<uint8_t> buffer, std::span<const uint8_t> community,
                    uint8_t pdu_tag, uint32_t request_id, size_t bindings_end, Span* message);

// ---- decoding --------------------------------------------------------------

struct Header {
  uint8_t tag = 0;
  size_t length = 0;
};
inline bool decode_length(platform::ByteReader& in, size_t* length) {
  const uint8_t first = in.u8();
  if (!in.ok()) return false;
  if (first < 0x80) {
    *length = first;
    return true;
  }
  if (first == 0x80 || first > 0x84) return false;
  const size_t n = first & 0x7F;
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | in.u8();
  if (!in.ok()) return false;
  *length = static_cast<size_t>(v);
  return true;
}

// The header, checked to announce no more content than remains.
inline bool decode_header(platform::ByteReader& in, Header* header) {
  const uint8_t tag = in.u8();
  if (!in.ok() || (tag & 0x1F) == 0x1F) return false;
  size_t length = 0;
  if (!decode_length(in, &length)) return false;
  if (length > in.remaining()) return false;
  header->tag = tag;
  header->length = length;
  return true;
}

// One to four content bytes, big-endian two's complement, sign-extended; five
// bytes with a leading zero (an unsigned value of 2^31 or more) are taken too.
inline bool decode_integer(platform::ByteReader& in, uint8_t* tag, int32_t* value, int width = 4) {
  if (width != 4) return false;
  Header h;
  if (!decode_header(in, &h)) return false;
  auto content = in.take(h.length);
  if (!in.ok() || content.empty()) return false;
  // Agents send unsigned values of 2^31 and above as five bytes with a
  // leading zero; the low four bytes are the value.
  if (content.size() == 5 && content[0] == 0x00) content = content.subspan(1);
  if (content.size() > 4) return false;
  uint32_t v = (content[0] & 0x80) ? 0xFFFFFFFFu : 0u;
  for (uint8_t b : content) v = (v << 8) | b;
  if (tag) *tag = h.tag;
  *value = static_cast<int32_t>(v);
  return true;
}

// Copies at most *capacity bytes; *capacity returns the number copied.
inline bool decode_string(platform::ByteReader& in, uint8_t* tag, uint8_t* out, uint32_t* capacity) {
  Header h;
  if (!decode_header(in, &h)) return false;
  auto content = in.take(h.length);
  if (!in.ok()) return false;
  const size_t n = std::min<size_t>(content.size(), *capacity);
  if (n) std::memcpy(out, content.data(), n);
  *capacity = static_cast<uint32_t>(n);
  if (tag) *tag = h.tag;
  return true;
}

// The sub-identifiers of an OID content of known length (no header).
inline bool decode_oid_content(std::span<const uint8_t> content, uint16_t* out, uint32_t* room) {
  uint32_t count = 0;
  uint32_t v = 0;
  bool first = true;
  bool pending = false;
  for (uint8_t b : content) {
    v = (v << 7) | (b & 0x7F);
    pending = true;
    if (v > 0xFFFF) return false;
    if (b & 0x80) continue;
    if (first) {
      if (count + 2 > *room) return false;
      out[count++] = static_cast<uint16_t>(v / 40);
      out[count++] = static_cast<uint16_t>(v % 40);
      first = false;
    } else {
      if (count + 1 > *room) return false;
      out[count++] = static_cast<uint16_t>(v);
    }
    v = 0;
    pending = false;
  }
  if (pending) return false;  // the last value runs past the content
  *room = count;
  return true;
}

// *room gives the room in sub-identifiers and returns the number decoded.
inline bool decode_oid(platform::ByteReader& in, uint8_t* tag, uint16_t* out, uint32_t* room) {
  Header h;
  if (!decode_header(in, &h)) return false;
  auto content = in.take(h.length);
  if (!in.ok()) return false;
  if (tag) *tag = h.tag;
  return decode_oid_content(content, out, room);
}

struct Binding {
  uint32_t oid_count = 0;
  uint8_t value_tag = 0;
  size_t value_length = 0;
  // The whole value element (tag, length, content), for the typed steps.
  std::span<const uint8_t> value_element;
};
// SEQUENCE { OBJECT IDENTIFIER, value }; the OID goes to oid[room].
inline bool decode_binding(platform::ByteReader& in, uint16_t* oid, uint32_t room, Binding* binding) {
  Header h;
  if (!decode_header(in, &h) || h.tag != kSequence) return false;
  std::span<const uint8_t> body = in.take(h.length);
  if (!in.ok()) return false;
  platform::ByteReader content(body);
  uint8_t tag = 0;
  uint32_t count = room;
  if (!decode_oid(content, &tag, oid, &count) || tag != kObjectId) return false;
  const size_t value_start = content.offset();
  Header v;
  if (!decode_header(content, &v)) return false;
  const size_t element = content.offset() - value_start + v.length;
  if (!content.skip(v.length)) return false;
  binding->oid_count = count;
  binding->value_tag = v.tag;
  binding->value_length = v.length;
  binding->value_element = body.subspan(value_start, element);
  return true;
}

}  // namespace rostel::ber
