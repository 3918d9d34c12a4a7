#include "ber.h"

#include <array>
#include <cstring>

namespace rostel::ber {

TypeClass type_class(uint32_t type) {
  switch (type) {
    case kInteger:
    case kCounter:
    case kGauge:
    case kTimeTicks:
      return TypeClass::Integer;
    case kOctetString:
    case kIpAddress:
    case kOpaque:
      return TypeClass::String;
    case kObjectId:
      return TypeClass::ObjectId;
    default:
      return TypeClass::None;
  }
}

bool Out::put(std::span<const uint8_t> bytes) {
  if (remaining_ < 0 || bytes.size() > static_cast<size_t>(remaining_)) return false;
  if (bytes.size() > buffer_.size() - pos_) return false;
  if (!bytes.empty()) std::memcpy(buffer_.data() + pos_, bytes.data(), bytes.size());
  pos_ += bytes.size();
  remaining_ -= static_cast<int32_t>(bytes.size());
  return true;
}

size_t header_size(size_t length) {
  if (length < 128) return 2;
  if (length < 256) return 3;
  return 4;
}

bool encode_length(Out& out, size_t length) {
  if (length < 128) return out.put(static_cast<uint8_t>(length));
  if (length < 256) {
    const uint8_t form[] = {0x81, static_cast<uint8_t>(length)};
    return out.put(form);
  }
  if (length > 0xFFFF) return false;
  const uint8_t form[] = {0x82, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  return out.put(form);
}

bool encode_header(Out& out, uint8_t tag, size_t length) {
  return out.put(tag) && encode_length(out, length);
}

bool encode_null(Out& out) { return encode_header(out, kNull, 0); }

namespace {

// The minimal two's complement bytes of a 32-bit value.
size_t integer_bytes(int32_t value, uint8_t (&bytes)[4]) {
  uint32_t u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(u >> (24 - 8 * i));
  size_t first = 0;
  while (4 - first > 1 && ((bytes[first] == 0x00 && !(bytes[first + 1] & 0x80)) ||
                           (bytes[first] == 0xFF && (bytes[first + 1] & 0x80))))
    ++first;
  if (first) std::memmove(bytes, bytes + first, 4 - first);
  return 4 - first;
}

// The content of an OID: the first two sub-identifiers combined, then every
// value in base 128, most significant group first.
bool oid_content(std::span<const uint16_t> subids, uint8_t (&content)[kMaxEncodedOidBytes],
                 size_t* length) {
  if (subids.size() > kMaxEncodedSubIds) return false;
  std::array<uint16_t, kMaxEncodedSubIds> values{};
  size_t count = 0;
  if (subids.size() >= 2) {
    values[count++] = static_cast<uint16_t>(40 * subids[0] + subids[1]);
    for (size_t i = 2; i < subids.size(); ++i) values[count++] = subids[i];
  } else if (subids.size() == 1) {
    values[count++] = static_cast<uint16_t>(40 * subids[0]);
  }
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t v = values[i];
    uint8_t groups[3];
    size_t g = 0;
    do {
      groups[g++] = static_cast<uint8_t>(v & 0x7F);
      v >>= 7;
    } while (v);
    if (n + g > kMaxEncodedOidBytes) return false;
    while (g > 1) content[n++] = static_cast<uint8_t>(groups[--g] | 0x80);
    content[n++] = groups[0];
  }
  *length = n;
  return true;
}

// A whole element (header and content) in a small local area.
struct Element {
  uint8_t bytes[4 + kMaxEncodedOidBytes];
  size_t length = 0;
  std::span<const uint8_t> view() const { return {bytes, length}; }
};

bool oid_element(std::span<const uint16_t> subids, Element* e) {
  uint8_t content[kMaxEncodedOidBytes];
  size_t n = 0;
  if (!oid_content(subids, content, &n)) return false;
  Out out(e->bytes, sizeof e->bytes);
  if (!encode_header(out, kObjectId, n) || !out.put(std::span<const uint8_t>(content, n)))
    return false;
  e->length = out.position();
  return true;
}

// SEQUENCE { oid, value }, where the value is `head` followed by `tail`
// (a string's header and its caller-owned bytes). All of it fits or nothing.
bool put_binding(Out& out, const Element& oid, std::span<const uint8_t> head,
                 std::span<const uint8_t> tail) {
  size_t content = oid.length + head.size() + tail.size();
  if (content > 0xFFFF) return false;
  size_t total = header_size(content) + content;
  if (out.remaining() < 0 || total > static_cast<size_t>(out.remaining())) return false;
  return encode_header(out, kSequence, content) && out.put(oid.view()) && out.put(head) &&
         out.put(tail);
}

}  // namespace

bool encode_integer(Out& out, uint8_t tag, int32_t value, int width) {
  if (width > 4 || width < 1) return false;
  uint8_t bytes[4];
  size_t n = integer_bytes(value, bytes);
  return encode_header(out, tag, n) && out.put(std::span<const uint8_t>(bytes, n));
}

bool encode_string(Out& out, uint8_t tag, std::span<const uint8_t> bytes) {
  return encode_header(out, tag, bytes.size()) && out.put(bytes);
}

bool encode_oid(Out& out, std::span<const uint16_t> subids) {
  Element e;
  return oid_element(subids, &e) && out.put(e.view());
}

bool encode_null_binding(Out& out, std::span<const uint16_t> oid, int32_t reserve) {
  Element name;
  if (!oid_element(oid, &name)) return false;
  const uint8_t null_value[] = {kNull, 0x00};
  if (!put_binding(out, name, null_value, {})) return false;
  out.take(reserve);
  return true;
}

bool encode_value_binding(Out& out, std::span<const uint16_t> oid, const SetValue& value) {
  Element name;
  if (!oid_element(oid, &name)) return false;
  Element head;
  Out h(head.bytes, sizeof head.bytes);
  std::span<const uint8_t> tail;
  switch (type_class(value.type)) {
    case TypeClass::Integer:
      if (!encode_integer(h, value.type, static_cast<int32_t>(value.integer))) return false;
      break;
    case TypeClass::String:
      if (value.bytes.size() > 0xFFFF || !encode_header(h, value.type, value.bytes.size()))
        return false;
      tail = value.bytes;
      break;
    case TypeClass::ObjectId:
      if (!encode_oid(h, value.subids)) return false;
      break;
    case TypeClass::None:
      if (value.type != kNull || !encode_null(h)) return false;
      break;
  }
  head.length = h.position();
  return put_binding(out, name, head.view(), tail);
}

bool finish_request(std::span<uint8_t> buffer, std::span<const uint8_t> community,
                    uint8_t pdu_tag, uint32_t request_id, size_t bindings_end, Span* message) {
  const size_t clen = community.size();
  if (clen > 127 || request_id < 256 || request_id > 32767) return false;
  const size_t begin = bindings_offset(clen);
  if (bindings_end < begin || bindings_end > buffer.size()) return false;
  const size_t bindings = bindings_end - begin;
  const size_t list_header = header_size(bindings);
  const size_t pdu_content = bindings + list_header + 10;
  const size_t pdu_header = header_size(pdu_content);
  const size_t msg_content = 3 + 2 + clen + pdu_header + pdu_content;
  const size_t msg_header = header_size(msg_content);
  const size_t headers = msg_header + 3 + 2 + clen + pdu_header + 10 + list_header;
  if (headers > begin || msg_content > 0xFFFF) return false;
  const size_t start = begin - headers;

  Out out(buffer.subspan(start, headers), static_cast<int32_t>(headers));
  const uint8_t request_id_bytes[] = {kInteger, 0x02, static_cast<uint8_t>(request_id >> 8),
                                      static_cast<uint8_t>(request_id)};
  bool ok = encode_header(out, kSequence, msg_content) &&
            encode_integer(out, kInteger, 0) &&
            encode_header(out, kOctetString, clen) && out.put(community) &&
            encode_header(out, pdu_tag, pdu_content) && out.put(request_id_bytes) &&
            encode_integer(out, kInteger, 0) && encode_integer(out, kInteger, 0) &&
            encode_header(out, kSequence, bindings);
  if (!ok || out.position() != headers) return false;
  message->start = start;
  message->length = headers + bindings;
  return true;
}

// ---- decoding --------------------------------------------------------------

bool decode_length(platform::ByteReader& in, size_t* length) {
  uint8_t first = in.u8();
  if (!in.ok()) return false;
  if (first < 0x80) {
    *length = first;
    return true;
  }
  if (first == 0x80 || first > 0x84) return false;
  size_t n = first & 0x7F;
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | in.u8();
  if (!in.ok()) return false;
  *length = static_cast<size_t>(v);
  return true;
}

bool decode_header(platform::ByteReader& in, Header* header) {
  uint8_t tag = in.u8();
  if (!in.ok() || (tag & 0x1F) == 0x1F) return false;
  size_t length = 0;
  if (!decode_length(in, &length)) return false;
  if (length > in.remaining()) return false;
  header->tag = tag;
  header->length = length;
  return true;
}

bool decode_integer(platform::ByteReader& in, uint8_t* tag, int32_t* value, int width) {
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

bool decode_string(platform::ByteReader& in, uint8_t* tag, uint8_t* out, uint32_t* capacity) {
  Header h;
  if (!decode_header(in, &h)) return false;
  auto content = in.take(h.length);
  if (!in.ok()) return false;
  size_t n = std::min<size_t>(content.size(), *capacity);
  if (n) std::memcpy(out, content.data(), n);
  *capacity = static_cast<uint32_t>(n);
  if (tag) *tag = h.tag;
  return true;
}

bool decode_oid_content(std::span<const uint8_t> content, uint16_t* out, uint32_t* room) {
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

bool decode_oid(platform::ByteReader& in, uint8_t* tag, uint16_t* out, uint32_t* room) {
  Header h;
  if (!decode_header(in, &h)) return false;
  auto content = in.take(h.length);
  if (!in.ok()) return false;
  if (tag) *tag = h.tag;
  return decode_oid_content(content, out, room);
}

bool decode_binding(platform::ByteReader& in, uint16_t* oid, uint32_t room, Binding* binding) {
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
