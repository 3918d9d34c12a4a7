/*
 * Encodes OIDs, variable bindings and the headers of an SNMP version 1 request. Bindings are
 * written first, from bindings_offset() onwards; finish_request then lays the headers in front of
 * them, because the header sizes depend on what was written. Each OID is built in a local Element
 * first, so that its length is known before the header around it goes out. Nothing is kept between
 * calls, and failure is a false result.
 */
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

namespace {

// The content of an OID: the first two sub-identifiers combined, then every
// value in base 128, most significant group first.
bool oid_content(std::span<const uint16_t> subids, uint8_t (&content)[kMaxEncodedOidBytes],
                 size_t* length) {
  if (subids.size() > kMaxEncodedSubIds) return false;
  size_t n = 0;
  auto put = [&](uint32_t v) {
    // A sub-identifier of 16 bits takes at most three groups of seven.
    const size_t groups = v < 0x80 ? 1 : v < 0x4000 ? 2 : 3;
    if (n + groups > kMaxEncodedOidBytes) return false;
    // Seven bits go into each byte, with the top bit set on all but the last: 32473 takes three
    // groups and becomes 0x81 0xFD 0x59.
    for (size_t g = groups; g-- > 1;) content[n++] = static_cast<uint8_t>(((v >> (7 * g)) & 0x7F) | 0x80);
    content[n++] = static_cast<uint8_t>(v & 0x7F);
    return true;
  };
  if (subids.size() >= 2) {
    if (!put(static_cast<uint16_t>(40 * subids[0] + subids[1]))) return false;
    for (size_t i = 2; i < subids.size(); ++i)
      if (!put(subids[i])) return false;
  } else if (subids.size() == 1) {
    // A lone sub-identifier is coded as if a 0 followed it: 1 becomes 40, which decodes as 1.0.
    if (!put(static_cast<uint16_t>(40 * subids[0]))) return false;
  }
  *length = n;
  return true;
}

// A whole element (header and content) in a small local area.
struct Element {
  // Four bytes is the longest header that header_size() gives. The same area also holds the head
  // of a value in encode_value_binding.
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
  // The whole size is held against the counter before the first byte is written, so a binding too
  // big for it leaves no partial output. A counter already below zero refuses every binding.
  if (out.remaining() < 0 || total > static_cast<size_t>(out.remaining())) return false;
  return encode_header(out, kSequence, content) && out.put(oid.view()) && out.put(head) &&
         out.put(tail);
}

}  // namespace

bool encode_oid(Out& out, std::span<const uint16_t> subids) {
  Element e;
  return oid_element(subids, &e) && out.put(e.view());
}

bool encode_null_binding(Out& out, std::span<const uint16_t> oid, int32_t reserve) {
  Element name;
  if (!oid_element(oid, &name)) return false;
  const uint8_t null_value[] = {kNull, 0x00};
  if (!put_binding(out, name, null_value, {})) return false;
  // The reserve is taken after the binding is written, so it may push the counter below zero: this
  // binding stays and the next one is refused.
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
      // Only the header goes into the small local area. The string itself may be far longer, so
      // put_binding copies it straight from the caller's memory.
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
  // These limits fix two sizes used below: the community header is two bytes, and the request id
  // has exactly two content bytes, as in 02 02 01 01 for 257.
  if (clen > 127 || request_id < 256 || request_id > 32767) return false;
  const size_t begin = bindings_offset(clen);
  if (bindings_end < begin || bindings_end > buffer.size()) return false;
  const size_t bindings = bindings_end - begin;
  const size_t list_header = header_size(bindings);
  // The 10 is the request id's 4 bytes plus two zero integers of 3 each. With community "public"
  // and 14 bytes of bindings, this content is 26 bytes and all headers together 27; the bindings
  // begin at 33, so the message starts at 6.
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
  // The headers must fill their space exactly, or a gap would separate them from the bindings.
  if (!ok || out.position() != headers) return false;
  message->start = start;
  message->length = headers + bindings;
  return true;
}

}  // namespace rostel::ber
