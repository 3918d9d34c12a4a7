/*
 * Checks the BER encoder and decoder byte for byte, then whole request messages, then the counter
 * that hands out request ids. Encoding cases write through an Out, which keeps a write position
 * and a signed count of remaining room, and compare the result with literal bytes. Decoding cases
 * run a reader over literal bytes and check both the values and the refusals. Message cases encode
 * the bindings first, let finish_request put the headers in front, and have net-snmp parse the
 * result as an independent check. The request id counter is shared state, so each test that draws
 * from it sets it first.
 */
#include "ber.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "snmp_agent.h"
#include "connection.h"

namespace ber = rostel::ber;
using brelloc_test::Bytes;

namespace {

// Runs one encoding step and returns just the bytes it wrote, or an empty vector if the step
// refused. The capacity is the counter given to Out and is separate from the 256-byte buffer, so a
// case can run out of counter while the memory is still ample. The 0xEE fill makes a byte that was
// counted but not written show up in the comparison.
Bytes encoded(const std::function<bool(ber::Out&)>& step, int32_t capacity = 64) {
  Bytes buf(256, 0xEE);
  ber::Out out(buf, capacity);
  if (!step(out)) return {};
  buf.resize(out.position());
  return buf;
}

platform::ByteReader reader(const Bytes& b) { return platform::ByteReader(b.data(), b.size()); }

}  // namespace

TEST(RostelBer, LengthForms) {
  struct {
    size_t length;
    Bytes form;
  } cases[] = {{0, {0x00}},           {127, {0x7F}},      {128, {0x81, 0x80}},
               {255, {0x81, 0xFF}},   {256, {0x82, 0x01, 0x00}}, {65535, {0x82, 0xFF, 0xFF}}};
  for (const auto& c : cases)
    EXPECT_EQ(encoded([&](ber::Out& o) { return ber::encode_length(o, c.length); }), c.form)
        << c.length;
  // 65535 is the largest length that fits two length bytes, so 65536 is refused rather than given
  // a third.
  EXPECT_TRUE(encoded([](ber::Out& o) { return ber::encode_length(o, 65536); }).empty());
  // A form that does not fit the counter fails whole.
  EXPECT_TRUE(encoded([](ber::Out& o) { return ber::encode_length(o, 256); }, 2).empty());
}

// Long forms need not be minimal: 0x84 with two leading zero bytes still reads as 256. Five length
// bytes are refused even when they spell 1, so the number of bytes decides, not the value.
TEST(RostelBer, ReceivedLengths) {
  struct {
    Bytes form;
    bool ok;
    size_t length;
  } cases[] = {
      {{0x7F}, true, 127},
      {{0x81, 0x80}, true, 128},
      {{0x82, 0x01, 0x00}, true, 256},
      {{0x84, 0x00, 0x00, 0x01, 0x00}, true, 256},
      {{0x80}, false, 0},        // indefinite
      {{0x85, 0, 0, 0, 0, 1}, false, 0},
      {{0x82, 0x01}, false, 0},  // cut short
  };
  for (const auto& c : cases) {
    auto r = reader(c.form);
    size_t n = 0;
    EXPECT_EQ(ber::decode_length(r, &n), c.ok) << testing::PrintToString(c.form);
    if (c.ok) {
      EXPECT_EQ(n, c.length);
    }
  }
}

// Content is the shortest two's complement form. 128 needs a leading zero because 0x80 alone would
// read as -128, and -129 is the first negative value to need two bytes, FF 7F.
TEST(RostelBer, IntegerEncodings) {
  struct {
    uint8_t tag;
    int64_t value;
    Bytes form;
  } cases[] = {
      {2, 0, {0x02, 0x01, 0x00}},
      {2, 127, {0x02, 0x01, 0x7F}},
      {2, 128, {0x02, 0x02, 0x00, 0x80}},
      {2, -1, {0x02, 0x01, 0xFF}},
      {2, -128, {0x02, 0x01, 0x80}},
      {2, -129, {0x02, 0x02, 0xFF, 0x7F}},
      {2, 256, {0x02, 0x02, 0x01, 0x00}},
      {2, 32767, {0x02, 0x02, 0x7F, 0xFF}},
      // Unsigned types of 2^31 and more go out as four bytes, no leading zero.
      {0x42, 0x80000000LL, {0x42, 0x04, 0x80, 0x00, 0x00, 0x00}},
      {0x41, 0xFFFFFFFFLL, {0x41, 0x01, 0xFF}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(encoded([&](ber::Out& o) {
                // The table holds 64-bit values so that unsigned ones can be written plainly; the
                // cast passes their low 32 bits, so 0x80000000 arrives as the most negative
                // int32_t.
                return ber::encode_integer(o, c.tag, static_cast<int32_t>(c.value));
              }),
              c.form)
        << c.value;
  EXPECT_TRUE(encoded([](ber::Out& o) { return ber::encode_integer(o, 2, 1, 5); }).empty());
}

// Short content is sign-extended, so FF 7F becomes 0xFFFFFF7F, which is -129. Five content bytes
// pass when the first is zero and fail when it is 01; six fail even though they spell 1.
TEST(RostelBer, ReceivedIntegers) {
  struct {
    Bytes form;
    bool ok;
    uint32_t value;
  } cases[] = {
      {{0x02, 0x01, 0x7F}, true, 127},
      {{0x02, 0x01, 0xFF}, true, 0xFFFFFFFFu},
      {{0x02, 0x02, 0xFF, 0x7F}, true, static_cast<uint32_t>(-129)},
      {{0x41, 0x04, 0x80, 0x00, 0x00, 0x00}, true, 0x80000000u},
      // Agents send unsigned values of 2^31 and more with a leading zero.
      {{0x41, 0x05, 0x00, 0x80, 0x00, 0x00, 0x00}, true, 0x80000000u},
      {{0x42, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, true, 0xFFFFFFFFu},
      {{0x02, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00}, false, 0},  // really five bytes
      {{0x02, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, false, 0},
      {{0x02, 0x00}, false, 0},                                // no content
      {{0x02, 0x02, 0x01}, false, 0},                          // runs past the end
      {{0x1F, 0x01, 0x01}, false, 0},                          // multi-byte tag
  };
  for (const auto& c : cases) {
    auto r = reader(c.form);
    int32_t v = 0;
    uint8_t tag = 0;
    EXPECT_EQ(ber::decode_integer(r, &tag, &v), c.ok) << testing::PrintToString(c.form);
    if (c.ok) {
      // The decoder returns signed storage for signed and unsigned tags alike, so the comparison
      // is made on the 32-bit pattern.
      EXPECT_EQ(static_cast<uint32_t>(v), c.value);
      EXPECT_EQ(tag, c.form[0]);
    }
  }
  auto r = reader({0x02, 0x01, 0x01});
  int32_t v;
  EXPECT_FALSE(ber::decode_integer(r, nullptr, &v, 2));  // only width 4
}

TEST(RostelBer, ObjectIdentifierEncodings) {
  // The first two sub-identifiers share one byte, 1 * 40 + 3 = 43 = 0x2B, so eight numbers give
  // seven content bytes.
  const uint16_t ip_in_receives[] = {1, 3, 6, 1, 2, 1, 4, 1};
  EXPECT_EQ(encoded([&](ber::Out& o) { return ber::encode_oid(o, ip_in_receives); }),
            (Bytes{0x06, 0x07, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x04, 0x01}));
  // Larger sub-identifiers are split into groups of seven bits, with the high bit set on all but
  // the last: 300 = 2 * 128 + 44 gives 82 2C, and 65535 gives 83 FF 7F.
  const uint16_t big[] = {1, 3, 300, 0, 65535};
  EXPECT_EQ(encoded([&](ber::Out& o) { return ber::encode_oid(o, big); }),
            (Bytes{0x06, 0x07, 0x2B, 0x82, 0x2C, 0x00, 0x83, 0xFF, 0x7F}));

  // 33 ones would take only 32 content bytes, so it is the count of sub-identifiers that is
  // refused here. The capacity of 200 keeps the counter from being the cause.
  std::vector<uint16_t> long_oid(33, 1);
  EXPECT_TRUE(encoded([&](ber::Out& o) { return ber::encode_oid(o, long_oid); }, 200).empty());
  long_oid.resize(32);
  EXPECT_FALSE(encoded([&](ber::Out& o) { return ber::encode_oid(o, long_oid); }, 200).empty());
  // 32 sub-identifiers whose content passes 32 bytes.
  std::vector<uint16_t> wide(18, 300);
  // A head of 1 and 3 packs into one byte, and the sixteen 300s left take two bytes each: 1 + 32 =
  // 33 content bytes, one over the limit, with a count well under 32.
  wide[0] = 1;
  wide[1] = 3;
  EXPECT_TRUE(encoded([&](ber::Out& o) { return ber::encode_oid(o, wide); }, 200).empty());
}

// The first byte unpacks into two numbers, so 0x50 = 80 = 2 * 40 + 0 gives 2 and 0. 84 80 00 is 4
// * 16384 = 65536, one more than a uint16_t holds.
TEST(RostelBer, ReceivedObjectIdentifiers) {
  struct {
    Bytes content;
    bool ok;
    std::vector<uint16_t> subids;
  } cases[] = {
      {{0x2B, 0x06, 0x01}, true, {1, 3, 6, 1}},
      {{0x50}, true, {2, 0}},
      {{0x2B, 0x82, 0x2C}, true, {1, 3, 300}},
      {{0x2B, 0x83, 0xFF, 0x7F}, true, {1, 3, 65535}},
      {{0x2B, 0x84, 0x80, 0x00}, false, {}},        // 65536
      {{0x2B, 0x82, 0x80, 0x80, 0x00}, false, {}},  // far above 65535
      {{0x2B, 0x82}, false, {}},                    // runs past the content
  };
  for (const auto& c : cases) {
    uint16_t out[8];
    // Goes in as the number of slots and comes back as the number filled, so it must be set again
    // for each case.
    uint32_t room = 8;
    EXPECT_EQ(ber::decode_oid_content(c.content, out, &room), c.ok)
        << testing::PrintToString(c.content);
    if (c.ok) {
      EXPECT_EQ(std::vector<uint16_t>(out, out + room), c.subids);
    }
  }
  uint16_t out[3];
  uint32_t room = 3;
  // Three content bytes, but the first stands for two sub-identifiers, so four slots are needed
  // and three are too few.
  const Bytes four = {0x2B, 0x06, 0x01};
  EXPECT_FALSE(ber::decode_oid_content(four, out, &room));  // more than the room
}

TEST(RostelBer, BindingsAndTheirLongHeader) {
  // The name takes 8 content bytes and 10 with its header; the NULL adds 2, which makes the 0x0C
  // of the SEQUENCE and 14 bytes in all. The reserve passed as the last argument is not written
  // and only comes off the counter.
  const uint16_t name[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
  EXPECT_EQ(encoded([&](ber::Out& o) { return ber::encode_null_binding(o, name, 4); }),
            (Bytes{0x30, 0x0C, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x05, 0x00, 0x05,
                   0x00}));

  // A set of a long string: content past 127 bytes takes the long form, and
  // the counter loses the extra byte.
  std::vector<uint8_t> text(130, 'x');
  Bytes buf(300);
  ber::Out out(buf, 300);
  ber::SetValue v;
  v.type = ber::kOctetString;
  v.bytes = text;
  ASSERT_TRUE(ber::encode_value_binding(out, name, v));
  // The name element is 10 bytes, the string header 3 (04 81 82) and the text 130, so the content
  // is 143 bytes, still within the one-byte long form 0x81.
  const size_t content = 10 + 3 + 130;
  EXPECT_EQ(out.position(), 3 + content);
  EXPECT_EQ(out.remaining(), static_cast<int32_t>(300 - 3 - content));
  EXPECT_EQ(buf[0], 0x30);
  EXPECT_EQ(buf[1], 0x81);
  EXPECT_EQ(buf[2], content);

  // The reserve of a get may take the counter below zero: the next binding
  // then fails, whatever its size.
  Bytes small(100);
  // The binding's 14 bytes fit in 20 and leave 6; taking off the reserve of 10 then drives the
  // counter negative, yet the call succeeds.
  ber::Out o2(small, 20);
  EXPECT_TRUE(ber::encode_null_binding(o2, name, 10));
  EXPECT_LT(o2.remaining(), 0);
  EXPECT_FALSE(ber::encode_null_binding(o2, name, 0));
  // A binding fits whole or not at all.
  ber::Out o3(small, 13);
  // The binding needs 14 bytes, one more than the counter has. The unchanged position shows that a
  // refused binding leaves nothing half-written for the caller to undo.
  EXPECT_FALSE(ber::encode_null_binding(o3, name, 0));
  EXPECT_EQ(o3.position(), 0u);

  ber::SetValue bad;
  bad.type = 0x46;  // Counter64 is not known
  ber::Out o4(small, 100);
  EXPECT_FALSE(ber::encode_value_binding(o4, name, bad));
}

TEST(RostelBer, RequestMessageHeadersEndWhereTheBindingsBegin) {
  const Bytes community = {'m', 'a', 'r', 'd', 'o', 'k'};
  // 33 is the most the headers can need with a 6-byte community: 3 for the version, 8 for the
  // community, 4 for the request id, 3 each for the two zero integers, and 4 for each of three
  // SEQUENCE-like headers with a two-byte length.
  EXPECT_EQ(ber::bindings_offset(community.size()), 33u);
  Bytes buf(512, 0);
  const size_t begin = ber::bindings_offset(community.size());
  // This Out starts at the bindings, so its position counts from there; begin must be added to get
  // an offset in buf.
  ber::Out out(std::span<uint8_t>(buf).subspan(begin), 512 - 33);
  EXPECT_EQ(out.remaining(), 479);
  const uint16_t name[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
  ASSERT_TRUE(ber::encode_null_binding(out, name, 0));
  ber::Span msg;
  // With short lengths the headers take 27 of the 33 bytes kept free. They are set flush against
  // the bindings, so the message starts at offset 6 and the bindings never move.
  ASSERT_TRUE(ber::finish_request(buf, community, 0xA0, 257, begin + out.position(), &msg));
  Bytes m(buf.begin() + msg.start, buf.begin() + msg.start + msg.length);
  EXPECT_EQ(msg.start + msg.length, begin + out.position());
  const Bytes golden = {0x30, 0x27, 0x02, 0x01, 0x00, 0x04, 0x06, 'm',  'a',  'r',  'd',
                        'o',  'k',  0xA0, 0x1A, 0x02, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00,
                        0x02, 0x01, 0x00, 0x30, 0x0E, 0x30, 0x0C, 0x06, 0x08, 0x2B, 0x06,
                        0x01, 0x02, 0x01, 0x01, 0x05, 0x00, 0x05, 0x00};
  EXPECT_EQ(m, golden);
  auto r = brelloc_test::decode_with_netsnmp(m);
  ASSERT_TRUE(r.decoded);
  EXPECT_EQ(r.community, "mardok");
  EXPECT_EQ(r.reqid, 257);
  EXPECT_EQ(r.command, 0xA0);

  // Request ids always take two content bytes.
  for (uint32_t id : {256u, 32767u}) {
    ASSERT_TRUE(ber::finish_request(buf, community, 0xA1, id, begin + out.position(), &msg));
    // Skips the outer header, version, community element and PDU header to reach the request id.
    // The two 2-byte headers hold only while both lengths stay below 128, as they do with this
    // single binding.
    const uint8_t* p = buf.data() + msg.start + 2 + 3 + 8 + 2;
    EXPECT_EQ(Bytes(p, p + 4), (Bytes{0x02, 0x02, static_cast<uint8_t>(id >> 8),
                                      static_cast<uint8_t>(id)}));
  }
  EXPECT_FALSE(ber::finish_request(buf, community, 0xA0, 255, begin, &msg));
  // 128 is the first community size whose own length would need the long form.
  std::vector<uint8_t> long_community(128, 'c');
  Bytes big(600);
  EXPECT_FALSE(ber::finish_request(big, long_community, 0xA0, 300,
                                   ber::bindings_offset(128), &msg));
}

// Headers of each size class, all cross-checked by net-snmp's parser.
TEST(RostelBer, RequestsOfEveryHeaderSizeDecodeWithNetSnmp) {
  const Bytes community = {'p', 'u', 'b', 'l', 'i', 'c'};
  const uint16_t name[] = {1, 3, 6, 1, 2, 1, 2, 2, 1, 10, 1};
  // Each binding takes 16 bytes, so the list grows from 112 to 128 bytes between 7 and 8, and from
  // 240 to 256 between 15 and 16, where its length field gains a byte. The enclosing headers cross
  // those limits earlier: at 7 bindings the message content is already 137 bytes.
  for (int bindings : {1, 7, 8, 15, 16, 30}) {
    Bytes buf(1450, 0);
    const size_t begin = ber::bindings_offset(community.size());
    ber::Out out(std::span<uint8_t>(buf).subspan(begin), 1450 - static_cast<int32_t>(begin));
    for (int i = 0; i < bindings; ++i) ASSERT_TRUE(ber::encode_null_binding(out, name, 0));
    ber::Span msg;
    ASSERT_TRUE(ber::finish_request(buf, community, 0xA1, 4000, begin + out.position(), &msg));
    auto r = brelloc_test::decode_with_netsnmp(
        Bytes(buf.begin() + msg.start, buf.begin() + msg.start + msg.length));
    ASSERT_TRUE(r.decoded) << bindings;
    EXPECT_EQ(r.bindings.size(), static_cast<size_t>(bindings));
    EXPECT_EQ(r.command, 0xA1);
    EXPECT_EQ(r.reqid, 4000);
  }
}

TEST(RostelBer, ReceivedBindings) {
  using namespace brelloc_test;
  // A string longer than the caller's room is cut, and the next binding is
  // still found.
  Bytes list = cat({binding({1, 3, 6, 1, 2, 1, 1, 5, 0}, octets("PRINTSERVER1")),
                    binding({1, 3, 6, 1, 2, 1, 1, 3, 0}, integer(42, 0x43))});
  auto r = reader(list);
  uint16_t name[16];
  ber::Binding b;
  ASSERT_TRUE(ber::decode_binding(r, name, 16, &b));
  EXPECT_EQ(b.oid_count, 9u);
  EXPECT_EQ(b.value_tag, 0x04);
  // The value gets a reader of its own, so cutting the string short cannot disturb r, which must
  // already stand at the next binding.
  auto v = platform::ByteReader(b.value_element);
  uint8_t text[8];
  // Room on the way in, bytes stored on the way out: 8 of the 12 characters are kept and the call
  // still succeeds.
  uint32_t cap = sizeof text;
  ASSERT_TRUE(ber::decode_string(v, nullptr, text, &cap));
  EXPECT_EQ(cap, 8u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), cap), "PRINTSER");
  ASSERT_TRUE(ber::decode_binding(r, name, 16, &b));
  EXPECT_EQ(b.value_tag, 0x43);
  EXPECT_TRUE(r.at_end());

  struct {
    const char* what;
    Bytes bytes;
  } bad[] = {
      {"not a SEQUENCE", {0x31, 0x04, 0x06, 0x00, 0x05, 0x00}},
      {"OID not tagged 6", {0x30, 0x05, 0x04, 0x01, 0x2B, 0x05, 0x00}},
      {"sub-identifier above 65535",
       {0x30, 0x09, 0x06, 0x05, 0x2B, 0x82, 0x80, 0x80, 0x00, 0x05, 0x00}},
      {"value past the binding", {0x30, 0x05, 0x06, 0x01, 0x2B, 0x04, 0x05}},
      {"binding past the data", {0x30, 0x10, 0x06, 0x01, 0x2B}},
      {"no value", {0x30, 0x03, 0x06, 0x01, 0x2B}},
      {"more sub-identifiers than room",
       cat({binding({1, 3, 6, 1, 2, 1, 1, 5, 0, 1, 2, 3, 4, 5, 6, 7, 8}, null())})},
  };
  // The last case has 17 sub-identifiers against a room of 16; the others break the structure or
  // the range of the binding itself.
  for (const auto& c : bad) {
    auto rr = reader(c.bytes);
    EXPECT_FALSE(ber::decode_binding(rr, name, 16, &b)) << c.what;
  }
}

// The counter holds the last id given, so setting it to 256 makes 257 come next; 256 itself is
// given only after 32767. Staying in this range keeps ids within what finish_request writes as two
// content bytes.
TEST(RostelRequestId, RunsFrom257To32767ThenStartsAgainAt256) {
  rostel::set_request_id_counter(256);
  EXPECT_EQ(rostel::next_request_id(), 257u);
  EXPECT_EQ(rostel::next_request_id(), 258u);
  rostel::set_request_id_counter(32766);
  EXPECT_EQ(rostel::next_request_id(), 32767u);
  EXPECT_EQ(rostel::next_request_id(), 256u);
  EXPECT_EQ(rostel::next_request_id(), 257u);
}

TEST(RostelRequestId, IsAdvancedAtomically) {
  rostel::set_request_id_counter(256);
  // Sized before the threads start, and each thread appends only to its own vector, so the results
  // need no lock and the id counter is the only thing contended for.
  std::vector<std::vector<uint32_t>> got(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5000; ++i) got[t].push_back(rostel::next_request_id());
    });
  // The vectors may be read only once all threads have finished.
  for (auto& th : threads) th.join();
  std::set<uint32_t> all;
  for (auto& g : got) all.insert(g.begin(), g.end());
  // 4 * 5000 ids starting from 257 end at 20256, below the wrap at 32767, so a repeated id could
  // only come from two threads getting the same step of the counter.
  EXPECT_EQ(all.size(), 20000u);  // no id given twice (within one cycle)
}
