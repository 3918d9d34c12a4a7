// SNMP answers as the access library reads them, through its own BER coder.
//
// Every header the decoder accepts announces no more than what remains;
// a decoded string or identifier never exceeds the room it was given nor
// the bytes received; a binding's value element lies inside the message;
// integers and identifiers the encoder can carry encode back to values that
// decode the same. The library's answer checks return one of its codes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "ber.h"
#include "fuzz_check.h"
#include "rostel.h"

namespace ber = rostel::ber;

namespace {

bool inside(std::span<const uint8_t> part, const uint8_t* data, size_t size) {
  return part.empty() || (part.data() >= data && part.data() + part.size() <= data + size);
}

void check_integer_round_trip(int32_t value) {
  std::array<uint8_t, 16> buffer{};
  ber::Out out(buffer, static_cast<int32_t>(buffer.size()));
  FUZZ_CHECK(ber::encode_integer(out, ber::kInteger, value));
  platform::ByteReader r(buffer.data(), out.position());
  int32_t again = 0;
  uint8_t tag = 0;
  FUZZ_CHECK(ber::decode_integer(r, &tag, &again));
  FUZZ_CHECK(tag == ber::kInteger && again == value);
}

void check_oid_round_trip(const uint16_t* subids, uint32_t count) {
  if (count < 2 || count > ber::kMaxEncodedSubIds) return;
  if (subids[0] > 2 || (subids[0] < 2 && subids[1] > 39)) return;
  std::array<uint8_t, 128> buffer{};
  ber::Out out(buffer, static_cast<int32_t>(buffer.size()));
  if (!ber::encode_oid(out, std::span<const uint16_t>(subids, count))) return;  // over the byte limit
  platform::ByteReader r(buffer.data(), out.position());
  std::array<uint16_t, ber::kMaxEncodedSubIds + 1> again{};
  uint32_t room = static_cast<uint32_t>(again.size());
  uint8_t tag = 0;
  FUZZ_CHECK(ber::decode_oid(r, &tag, again.data(), &room));
  FUZZ_CHECK(room == count);
  FUZZ_CHECK(std::equal(subids, subids + count, again.begin()));
}

// Reads the value of a binding by each class, as a group of that class would.
void check_value(const ber::Binding& b, size_t size) {
  {
    platform::ByteReader r(b.value_element);
    int32_t v = 0;
    if (ber::decode_integer(r, nullptr, &v)) check_integer_round_trip(v);
  }
  {
    platform::ByteReader r(b.value_element);
    std::array<uint8_t, 24> text{};
    uint32_t capacity = 20;
    if (ber::decode_string(r, nullptr, text.data(), &capacity)) {
      FUZZ_CHECK(capacity <= 20);
      FUZZ_CHECK(capacity <= size);
      FUZZ_CHECK(std::all_of(text.begin() + 20, text.end(), [](uint8_t c) { return c == 0; }));
    }
  }
  {
    platform::ByteReader r(b.value_element);
    std::array<uint16_t, 20> subids{};
    uint32_t room = 16;
    if (ber::decode_oid(r, nullptr, subids.data(), &room)) {
      FUZZ_CHECK(room <= 16);
      FUZZ_CHECK(room <= size + 1);
      FUZZ_CHECK(std::all_of(subids.begin() + 16, subids.end(), [](uint16_t c) { return c == 0; }));
      check_oid_round_trip(subids.data(), room);
    }
  }
}

void walk(const uint8_t* data, size_t size) {
  platform::ByteReader in(data, size);
  ber::Header h;
  if (!ber::decode_header(in, &h)) return;
  FUZZ_CHECK(h.length <= in.remaining());
  platform::ByteReader msg(in.take(h.length));
  int32_t version = 0;
  if (!ber::decode_integer(msg, nullptr, &version)) return;
  std::array<uint8_t, 40> community{};
  uint32_t capacity = 32;
  if (!ber::decode_string(msg, nullptr, community.data(), &capacity)) return;
  FUZZ_CHECK(capacity <= 32 && capacity <= size);
  ber::Header p;
  if (!ber::decode_header(msg, &p)) return;
  FUZZ_CHECK(p.length <= msg.remaining());
  platform::ByteReader pdu(msg.take(p.length));
  for (int i = 0; i < 3; ++i) {
    int32_t v = 0;
    if (!ber::decode_integer(pdu, nullptr, &v)) return;
    check_integer_round_trip(v);
  }
  ber::Header l;
  if (!ber::decode_header(pdu, &l)) return;
  FUZZ_CHECK(l.length <= pdu.remaining());
  platform::ByteReader bindings(pdu.take(l.length));
  std::array<uint16_t, 132> oid{};
  while (bindings.remaining() > 0) {
    oid.fill(0);
    ber::Binding b;
    if (!ber::decode_binding(bindings, oid.data(), 129, &b)) return;
    FUZZ_CHECK(b.oid_count <= 129);
    FUZZ_CHECK(oid[129] == 0 && oid[130] == 0);
    FUZZ_CHECK(b.value_length <= size);
    FUZZ_CHECK(inside(b.value_element, data, size));
    FUZZ_CHECK(b.value_length <= b.value_element.size());
    check_value(b, size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> message(data, data + size);
  walk(message.data(), message.size());

  // The library's own answer checks, on an object with no request pending.
  SNMPAccess access;
  const int length = static_cast<int>(std::min<size_t>(size, 1 << 20));
  unsigned char* m = message.empty() ? nullptr : message.data();
  const unsigned long error = access.GetErrorCode(m, length);
  FUZZ_CHECK(error <= 5);
  unsigned short* oid = nullptr;
  if (access.SNMPParseGetNextCollect(m, length, &oid) == SNMP_SUCCESS) {
    FUZZ_CHECK(oid != nullptr);
    FUZZ_CHECK(oid[0] <= 129);
  }
  delete[] oid;
  access.SNMPParseData(m, length);
  return 0;
}
