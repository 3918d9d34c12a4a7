// The library's coder for the Basic Encoding Rules as SNMP version 1 uses
// them: the RFC 1157 message with the RFC 1155 types, one-byte tags and
// definite lengths only. It depends on no SNMP or ASN.1 library and keeps no
// state between calls.
//
// Encoding works on a write position and a signed remaining-capacity
// counter (`Out`); decoding on a bounds-checked reader whose remaining
// length starts at the datagram's length.
#pragma once

#include <cstddef>
#include <cstdint>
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
  bool put(std::span<const uint8_t> bytes);
  bool put(uint8_t byte) { return put(std::span<const uint8_t>(&byte, 1)); }
  void take(int32_t count) { remaining_ -= count; }
  int32_t remaining() const { return remaining_; }
  size_t position() const { return pos_; }

 private:
  std::span<uint8_t> buffer_;
  size_t pos_ = 0;
  int32_t remaining_;
};

// Size of the header of a content of `length` bytes (tag and length).
size_t header_size(size_t length);

bool encode_length(Out& out, size_t length);
bool encode_header(Out& out, uint8_t tag, size_t length);
bool encode_null(Out& out);
// width must be 4 (the integer class's width); larger widths fail.
bool encode_integer(Out& out, uint8_t tag, int32_t value, int width = 4);
bool encode_string(Out& out, uint8_t tag, std::span<const uint8_t> bytes);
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
bool decode_length(platform::ByteReader& in, size_t* length);
// The header, checked to announce no more content than remains.
bool decode_header(platform::ByteReader& in, Header* header);
// One to four content bytes, big-endian two's complement, sign-extended; five
// bytes with a leading zero (an unsigned value of 2^31 or more) are taken too.
bool decode_integer(platform::ByteReader& in, uint8_t* tag, int32_t* value, int width = 4);
// Copies at most *capacity bytes; *capacity returns the number copied.
bool decode_string(platform::ByteReader& in, uint8_t* tag, uint8_t* out, uint32_t* capacity);
// *room gives the room in sub-identifiers and returns the number decoded.
bool decode_oid(platform::ByteReader& in, uint8_t* tag, uint16_t* out, uint32_t* room);
// The sub-identifiers of an OID content of known length (no header).
bool decode_oid_content(std::span<const uint8_t> content, uint16_t* out, uint32_t* room);

struct Binding {
  uint32_t oid_count = 0;
  uint8_t value_tag = 0;
  size_t value_length = 0;
  // The whole value element (tag, length, content), for the typed steps.
  std::span<const uint8_t> value_element;
};
// SEQUENCE { OBJECT IDENTIFIER, value }; the OID goes to oid[room].
bool decode_binding(platform::ByteReader& in, uint16_t* oid, uint32_t room, Binding* binding);

}  // namespace rostel::ber
