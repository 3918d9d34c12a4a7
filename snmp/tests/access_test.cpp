/*
 * Runs SNMPAccess against fake agents, over loopback UDP and over an in-process IPX hub, and
 * checks both the requests the agents saw and the cells the caller gets back. A test gives its
 * agent a handler that turns a decoded request into replies, makes a query or collect with index
 * and group entries, then reads the recorded requests. The fake clock lets the tests compare
 * waiting times exactly. Many result codes are written as plain numbers, so a change of code shows
 * up here.
 */
#include <atomic>
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "snmp_agent.h"
#include "connection.h"
#include "platform/clock.h"
#include "rostel.h"

using namespace brelloc_test;

namespace {

// The same OID in the two forms used here: the plain list is compared with decoded names, while
// the array passed to SNMPAccess starts with the number of sub-identifiers, 7.
const std::vector<uint32_t> kSystem = {1, 3, 6, 1, 2, 1, 1};
const unsigned short kSystemBase[] = {7, 1, 3, 6, 1, 2, 1, 1};

GENADDR udp_peer(uint32_t host_order = 0x7F000001) {
  GENADDR a;
  a.kind = GENADDR_UDP;
  // GENADDR holds the IPv4 address in network byte order, so tests write host-order constants and
  // convert here.
  a.ip = htonl(host_order);
  return a;
}

std::vector<uint32_t> plus(std::vector<uint32_t> a, std::initializer_list<uint32_t> b) {
  a.insert(a.end(), b);
  return a;
}

// An agent that answers every request through `answer`.
struct Fixture {
  // Members are built in the order of their declaration. The agent has to come before port, which
  // is given the port number the agent got.
  explicit Fixture(FakeAgent::Handler h) : agent(std::move(h)), port(agent.port()) {}
  FakeAgent agent;
  ScopedSnmpPort port;
  platform::ScopedFakeClock clock;
};

// The false means that the reply leaves from the agent's own address; true sends it from another
// one, which the collect test sees as 127.0.0.2.
std::vector<Reply> one(Bytes b) { return {Reply{std::move(b), false}}; }

}  // namespace

TEST(RostelAccess, SilentAgentIsAskedThreeTimesAndForeignAnswersAreIgnored) {
  // Counts the requests inside the handler, so that only the first gets a reply and the two
  // retries meet silence.
  int seen = 0;
  Fixture f([&](const Request& r) -> std::vector<Reply> {
    // The first request is "answered" from another address only.
    if (seen++ == 0)
      return {Reply{response(r.reqid, {binding(r.bindings[0].name, integer(1, 0x43))}), true}};
    return {};
  });
  // 77 differs from the 1 in the foreign answer, so an unchanged cell proves that the answer was
  // not stored.
  uint32_t uptime = 77;
  uint32_t zero = 0;
  // An index entry of type 2 adds its cell's value to the end of each name. Zero gives the .0 of a
  // scalar object, so group 3 is asked for as 1.3.6.1.2.1.1.3.0.
  SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
  SNMPListEntry groups[] = {{3, 0x43, &uptime, nullptr}};
  SNMPAccess access;
  uint64_t start = f.clock->now_ms();
  EXPECT_EQ(access.SNMPQuery(SNMP_OP_GET, udp_peer(), "public", 0, kSystemBase,
                             {index, 1, groups, 1}),
            SNMP_NO_ANSWER);
  EXPECT_EQ(f.agent.request_count(), 3u);
  // Three waits of two seconds; the foreign datagram did not extend one.
  EXPECT_EQ(f.clock->now_ms() - start, 6000u);
  EXPECT_EQ(uptime, 77u);
  auto reqs = f.agent.requests();
  ASSERT_TRUE(reqs[0].decoded);
  EXPECT_EQ(reqs[0].reqid, reqs[2].reqid);  // a retry sends the same message
}

TEST(RostelAccess, GetStoresEachClassAndNetSnmpReadsTheRequest) {
  Fixture f([](const Request& r) {
    std::vector<Bytes> b;
    // The handler picks values by name and not by position, so a request with wrong names gets too
    // few bindings back.
    for (const auto& v : r.bindings) {
      if (v.name == plus(kSystem, {5, 0})) b.push_back(binding(v.name, octets("PRINTSERVER1")));
      if (v.name == plus(kSystem, {3, 0})) b.push_back(binding(v.name, integer(123456, 0x43)));
      if (v.name == plus(kSystem, {2, 0}))
        b.push_back(binding(v.name, oid({1, 3, 6, 1, 4, 1, 32473, 2, 4, 11, 2})));
    }
    return one(response(r.reqid, b));
  });
  // For strings and OIDs the cell gives the room on entry and the number stored on return:
  // name_len goes in as 8 with 12 characters offered, and oid_len goes in as 20 and comes back as
  // 11.
  uint32_t zero = 0, uptime = 0, name_len = 8, oid_len = 20;
  uint8_t name[8] = {};
  uint16_t object_id[20] = {};
  SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
  SNMPListEntry groups[] = {{5, 4, &name_len, name}, {3, 0x43, &uptime, nullptr},
                            {2, 6, &oid_len, object_id}};
  SNMPAccess access;
  ASSERT_EQ(access.SNMPQuery(SNMP_OP_GET, udp_peer(), "public", 0, kSystemBase,
                             {index, 1, groups, 3}),
            SNMP_SUCCESS);
  EXPECT_EQ(name_len, 8u);  // cut to the room given, no terminator
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name), 8), "PRINTSER");
  EXPECT_EQ(uptime, 123456u);
  ASSERT_EQ(oid_len, 11u);
  // 32473 is above 16383 and so needs three base-128 bytes; this checks that a long sub-identifier
  // is put together again.
  EXPECT_EQ(object_id[6], 32473u);
  EXPECT_EQ(object_id[9], 11u);

  auto reqs = f.agent.requests();
  ASSERT_EQ(reqs.size(), 1u);
  ASSERT_TRUE(reqs[0].decoded);
  EXPECT_EQ(reqs[0].version, 0);
  EXPECT_EQ(reqs[0].community, "public");
  EXPECT_EQ(reqs[0].command, 0xA0);
  EXPECT_EQ(reqs[0].errstat, 0);
  ASSERT_EQ(reqs[0].bindings.size(), 3u);
  // Bindings keep the order of the groups, 5, 3, 2, and are not sorted by column.
  EXPECT_EQ(reqs[0].bindings[0].name, plus(kSystem, {5, 0}));
  EXPECT_EQ(reqs[0].bindings[2].name, plus(kSystem, {2, 0}));
  // A get carries a NULL, tag 0x05, in place of each value.
  for (const auto& b : reqs[0].bindings) EXPECT_EQ(b.type, 0x05);
}

TEST(RostelAccess, ManyGroupsAreSplitOverMessagesWithConsecutiveIds) {
  const std::vector<uint32_t> base = {1, 3, 6, 1, 4, 1, 32473, 9};
  const unsigned short base_oid[] = {8, 1, 3, 6, 1, 4, 1, 32473, 9};
  Fixture f([&](const Request& r) {
    std::vector<Bytes> b;
    // The base has eight sub-identifiers, so name[8] is the column. Group 3 is answered with 3000,
    // which makes a value stored in the wrong cell visible.
    for (const auto& v : r.bindings) b.push_back(binding(v.name, integer(v.name[8] * 1000, 0x42)));
    return one(response(r.reqid, b));
  });
  constexpr int kGroups = 200;
  uint32_t row = 7;
  std::vector<uint32_t> values(kGroups, 0);
  std::vector<SNMPListEntry> groups;
  // The entries point into values, which has its full size already; growing it later would leave
  // these pointers dangling.
  for (int i = 0; i < kGroups; ++i) groups.push_back({uint32_t(i + 1), 0x42, &values[i], nullptr});
  SNMPListEntry index[] = {{0, 2, &row, nullptr}};
  SNMPAccess access;
  ASSERT_EQ(access.SNMPQuery(SNMP_OP_GET, udp_peer(), "public", 0, base_oid,
                             {index, 1, groups.data(), groups.size()}),
            SNMP_SUCCESS);
  for (int i = 0; i < kGroups; ++i) ASSERT_EQ(values[i], uint32_t(i + 1) * 1000) << i;

  auto reqs = f.agent.requests();
  ASSERT_GT(reqs.size(), 2u);
  size_t total = 0;
  for (size_t i = 0; i < reqs.size(); ++i) {
    ASSERT_TRUE(reqs[i].decoded);
    EXPECT_LE(reqs[i].raw.size(), 512u);  // the default buffer bounds the message
    if (i) {
      // Each message of a split query takes the next request id, unlike a retry, which repeats its
      // id.
      EXPECT_EQ(reqs[i].reqid, reqs[i - 1].reqid + 1);
    }
    // The row index, 7, ends every name in every message, not only in the first.
    for (const auto& b : reqs[i].bindings) EXPECT_EQ(b.name.back(), 7u);
    total += reqs[i].bindings.size();
  }
  // Together with the values checked above, the total shows that no group was dropped or asked for
  // twice at a message boundary.
  EXPECT_EQ(total, size_t(kGroups));
  // Full messages come close to the limit: every answer fits it too, since
  // a get keeps room for each value.
  EXPECT_GT(reqs[0].raw.size(), 400u);
}

TEST(RostelAccess, MessageLimitFollowsPeerKindAndBuffer) {
  std::vector<size_t> sizes;
  Fixture f([&](const Request& r) {
    std::vector<Bytes> b;
    for (const auto& v : r.bindings) b.push_back(binding(v.name, integer(1)));
    return one(response(r.reqid, b));
  });
  std::vector<uint32_t> values(400);
  std::vector<SNMPListEntry> groups;
  // With 400 groups even the 1450-byte limit needs more than one message, which check() relies on.
  for (size_t i = 0; i < values.size(); ++i) groups.push_back({uint32_t(i + 1), 2, &values[i], nullptr});
  uint32_t row = 0;
  SNMPListEntry index[] = {{0, 2, &row, nullptr}};
  const SNMPQueryList list{index, 1, groups.data(), groups.size()};

  // A full message holds as many bindings as fit with the room kept for
  // each answer value (4 bytes an integer): one more would pass the limit,
  // and only the last one's room may overdraw it.
  auto check = [&](size_t from, size_t limit) {
    auto reqs = f.agent.requests();
    ASSERT_GT(reqs.size(), from + 1);
    // The last message is left out, because it holds whatever groups remain and need not be full.
    for (size_t i = from; i + 1 < reqs.size(); ++i) {
      ASSERT_TRUE(reqs[i].decoded);
      // Adds 4 bytes of reserve for each binding to the bytes actually sent. With columns below
      // 128, a full 512-byte message has 33 header bytes and 26 bindings of 14, so 397 were sent
      // and 501 are used.
      size_t used = reqs[i].raw.size() + 4 * reqs[i].bindings.size();
      EXPECT_LE(used, limit + 3) << i;  // the last reserve may overdraw
      // 18 is one more binding with its reserve: an OID element of 10 bytes, a NULL of 2, a
      // sequence header of 2 and the 4 kept back. From 501 that gives 519, past the limit of 512.
      EXPECT_GT(used + 18, limit) << i;
    }
  };
  SNMPAccess small;  // 512-byte buffer: the limit whatever the peer
  ASSERT_EQ(small.SNMPQuery(SNMP_OP_GET, udp_peer(), "public", 0, kSystemBase, list), 0u);
  check(0, 512);

  // With a larger buffer and a size argument of 0, the limit for a UDP peer is 1450, not the
  // buffer's 2000.
  SNMPAccess big(2000);
  // The agent records the requests of all queries in one list, so each check starts at the count
  // reached before its own query.
  size_t before = f.agent.request_count();
  ASSERT_EQ(big.SNMPQuery(SNMP_OP_GET, udp_peer(), "public", 0, kSystemBase, list), 0u);
  check(before, 1450);

  before = f.agent.request_count();
  // A size argument other than 0 lowers the limit further, here to 700.
  ASSERT_EQ(big.SNMPQuery(SNMP_OP_GET, udp_peer(), "public", 700, kSystemBase, list), 0u);
  check(before, 700);
}

TEST(RostelAccess, ErrorStatusIsReturnedAndNothingOfThatMessageStored) {
  Fixture f([](const Request& r) {
    // The answer carries a usable value, 5, next to error status 2. The status alone must keep it
    // out of the cell, and it becomes the query's result.
    return one(response(r.reqid, {binding(r.bindings[0].name, integer(5))}, 2));
  });
  uint32_t zero = 0, value = 99;
  SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
  SNMPListEntry groups[] = {{3, 2, &value, nullptr}};
  SNMPAccess access;
  EXPECT_EQ(access.SNMPQuery(SNMP_OP_GET, udp_peer(), "public", 0, kSystemBase,
                             {index, 1, groups, 1}),
            2u);
  EXPECT_EQ(value, 99u);
}

TEST(RostelAccess, SetSendsTheValuesAndIsDoneAtErrorStatusZero) {
  Fixture f([](const Request& r) {
    // The bindings of a set's answer are not read: send a broken list.
    Bytes pdu = tlv(0xA2, cat({integer(r.reqid), integer(0), integer(0), Bytes{0x30, 0x05, 0xFF}}));
    return one(tlv(0x30, cat({integer(0), octets("private"), pdu})));
  });
  // The cell is unsigned, but type 2 is sent as a signed number: 0xFFFFFFF0 arrives at the agent
  // as -16. For the text and the OID the cells give the length to send.
  uint32_t zero = 0, number = 0xFFFFFFF0u, text_len = 5, oid_len = 4;
  uint8_t text[] = {'L', 'a', 'b', ' ', '2'};
  uint16_t id[] = {1, 3, 6, 1};
  SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
  SNMPListEntry groups[] = {{6, 4, &text_len, text}, {7, 2, &number, nullptr},
                            {2, 6, &oid_len, id}};
  SNMPAccess access;
  ASSERT_EQ(access.SNMPQuery(SNMP_OP_SET, udp_peer(), "private", 0, kSystemBase,
                             {index, 1, groups, 3}),
            SNMP_SUCCESS);
  auto reqs = f.agent.requests();
  ASSERT_EQ(reqs.size(), 1u);
  ASSERT_TRUE(reqs[0].decoded);
  // 0xA3 is the set request. Unlike a get, each of its bindings carries the tag and value of its
  // group.
  EXPECT_EQ(reqs[0].command, 0xA3);
  EXPECT_EQ(reqs[0].community, "private");
  ASSERT_EQ(reqs[0].bindings.size(), 3u);
  EXPECT_EQ(reqs[0].bindings[0].type, 0x04);
  EXPECT_EQ(reqs[0].bindings[0].string, Bytes(text, text + 5));
  EXPECT_EQ(reqs[0].bindings[1].type, 0x02);
  EXPECT_EQ(reqs[0].bindings[1].integer, -16);
  EXPECT_EQ(reqs[0].bindings[2].objid, (std::vector<uint32_t>{1, 3, 6, 1}));
}

TEST(RostelAccess, AnswersThatDoNotMatchTheGroups) {
  // Read by the agent's thread while the test changes it.
  std::atomic<int> mode{0};
  Fixture f([&](const Request& r) {
    if (mode == 0)  // another column
      return one(response(r.reqid, {binding(plus(kSystem, {4, 0}), integer(1)),
                                    binding(r.bindings[1].name, integer(2))}));
    // one binding less
    return one(response(r.reqid, {binding(r.bindings[0].name, integer(1))}));
  });
  uint32_t zero = 0, a = 0, b = 0;
  SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
  SNMPListEntry groups[] = {{3, 2, &a, nullptr}, {7, 2, &b, nullptr}};
  SNMPAccess access;
  EXPECT_EQ(access.SNMPQuery(SNMP_OP_GET, udp_peer(), "public", 0, kSystemBase,
                             {index, 1, groups, 2}),
            2u);
  EXPECT_EQ(a, 0u);
  mode = 1;
  // An answer with too few bindings gives 5. Bindings are stored as they are read, so a failed
  // query can still have changed some cells.
  EXPECT_EQ(access.SNMPQuery(SNMP_OP_GET, udp_peer(), "public", 0, kSystemBase,
                             {index, 1, groups, 2}),
            5u);
  EXPECT_EQ(a, 1u);  // the binding before the shortfall was stored
}

TEST(RostelAccess, MalformedAnswers) {
  Bytes answer;
  // Read by the agent's thread while the test moves through the cases.
  std::atomic<int> variant{0};
  // Builds the answer for one case around the id of the request at hand. The cases break the
  // message from the outside in, so each later one gets past the checks before it.
  auto make = [](int v, long id) -> Bytes {
    const auto name = plus(kSystem, {3, 0});
    auto pdu = [&](Bytes inner) { return tlv(0x30, cat({integer(0), octets("public"), inner})); };
    switch (v) {
      // The first four stop in the envelope: a tag without a length, a wrong outer tag, no
      // version, and a version with no community after it.
      case 0: return {0x30};
      case 1: return {0x31, 0x00};
      case 2: return tlv(0x30, {});
      case 3: return tlv(0x30, integer(0));
      // Well formed, but tagged 0xA0 as a get request and not 0xA2 as a response, which gives the
      // same code as a missing community.
      case 4: return pdu(tlv(0xA0, cat({integer(id), integer(0), integer(0), tlv(0x30, {})})));
      // A wrong id makes a query return 40, whereas a collect drops such an answer and goes on.
      case 5: return pdu(tlv(0xA2, cat({integer(id + 1), integer(0), integer(0), tlv(0x30, {})})));
      // The next cases end or go wrong one field later each time: nothing after the id, nothing
      // after the error status, and a binding list with tag 0x31.
      case 6: return pdu(tlv(0xA2, integer(id)));
      case 7: return pdu(tlv(0xA2, cat({integer(id), integer(0)})));
      case 8: return pdu(tlv(0xA2, cat({integer(id), integer(0), integer(0), tlv(0x31, {})})));
      // The binding is a proper sequence, but its first element is an empty string where the OID
      // should be.
      case 9: return pdu(tlv(0xA2, cat({integer(id), integer(0), integer(0),
                                        tlv(0x30, {0x30, 0x02, 0x04, 0x00})})));
      // From here on the message is sound and only the value is off: a NULL or a string for an
      // integer group gives 45.
      case 10: return response(id, {binding(name, null())});
      case 11: return response(id, {binding(name, octets("x"))});
      // 0x1234567890 needs five content bytes, and decode_integer accepts five only when the first
      // is zero. The query still reports success for this case.
      case 12: return response(id, {binding(name, integer(0x1234567890LL))});
    }
    return {};
  };
  Fixture f([&](const Request& r) { return one(make(variant.load(), r.reqid)); });
  struct {
    int variant;
    unsigned long result;
  } cases[] = {{0, 36}, {1, 37}, {2, 38}, {3, 39}, {4, 39}, {5, 40}, {6, 41},
               {7, 42}, {8, 43}, {9, 44}, {10, 45}, {11, 45}, {12, 0}};
  for (const auto& c : cases) {
    variant = c.variant;
    uint32_t zero = 0, value = 5;
    SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
    SNMPListEntry groups[] = {{3, 2, &value, nullptr}};
    // A new object and a new cell for each case keep one case from affecting the next.
    SNMPAccess access;
    EXPECT_EQ(access.SNMPQuery(SNMP_OP_GET, udp_peer(), "public", 0, kSystemBase,
                               {index, 1, groups, 1}),
              c.result)
        << "variant " << c.variant;
    // An integer of more than four bytes leaves its cell unchanged.
    if (c.variant == 12) {
      EXPECT_EQ(value, 5u);
    }
  }
  (void)answer;
}

TEST(RostelAccess, UnsignedValuesSentInFiveBytesAreDecoded) {
  // 0xFFFFFFFF goes out as 00 FF FF FF FF, the zero keeping it from reading as negative.
  // decode_integer drops that byte, and the remaining four bytes are the unsigned value.
  Fixture f([](const Request& r) {
    return one(response(r.reqid, {binding(r.bindings[0].name, integer(0xFFFFFFFFLL, 0x41))}));
  });
  uint32_t zero = 0, counter = 0;
  SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
  SNMPListEntry groups[] = {{3, 0x41, &counter, nullptr}};
  SNMPAccess access;
  ASSERT_EQ(access.SNMPQuery(SNMP_OP_GET, udp_peer(), "public", 0, kSystemBase,
                             {index, 1, groups, 1}),
            0u);
  EXPECT_EQ(counter, 0xFFFFFFFFu);
}

TEST(RostelAccess, GetNextWritesAnIpAddressIndexBackThroughTheStringRule) {
  const std::vector<uint32_t> table = {1, 3, 6, 1, 2, 1, 4, 20, 1};
  const unsigned short base[] = {9, 1, 3, 6, 1, 2, 1, 4, 20, 1};
  Fixture f([&](const Request& r) {
    return one(response(r.reqid, {binding(plus(table, {3, 10, 1, 2, 9}),
                                           tlv(0x40, {255, 255, 255, 0}))}));
  });
  uint32_t address_len = 4;
  uint8_t address[255] = {10, 1, 2, 3};
  uint32_t mask_len = 4;
  uint8_t mask[4] = {};
  SNMPListEntry index[] = {{0, 64, &address_len, address}};
  SNMPListEntry groups[] = {{3, 64, &mask_len, mask}};
  SNMPAccess access;
  ASSERT_EQ(access.SNMPQuery(SNMP_OP_GETNEXT, udp_peer(), "public", 0, base, {index, 1, groups, 1}),
            0u);
  EXPECT_EQ(mask_len, 4u);
  EXPECT_EQ(Bytes(mask, mask + 4), (Bytes{255, 255, 255, 0}));
  // The first octet of the next row's address lands in the length cell, the
  // other three in the buffer.
  EXPECT_EQ(address_len, 10u);
  EXPECT_EQ(Bytes(address, address + 3), (Bytes{1, 2, 9}));
  auto reqs = f.agent.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].command, 0xA1);
  EXPECT_EQ(reqs[0].bindings[0].name, plus(table, {3, 10, 1, 2, 3}));
}

TEST(RostelAccess, GetNextWritesStringAndIntegerIndexesBack) {
  const unsigned short base[] = {3, 1, 3, 6};
  Fixture f([&](const Request& r) {
    // Next row: integer 8, string "ab", OID 1.2.
    return one(response(r.reqid, {binding({1, 3, 6, 4, 8, 2, 'a', 'b', 2, 1, 2}, integer(1))}));
  });
  uint32_t row = 7, str_len = 1, oid_count = 1, value = 0;
  uint8_t str[255] = {'z'};
  uint16_t sub[255] = {9};
  // Each kind of index has its own form in the name: the integer as itself, the string and the OID
  // with their count in front. 7, "z" and 9 become 7, 1.122 and 1.9.
  SNMPListEntry index[] = {{0, 2, &row, nullptr}, {0, 4, &str_len, str}, {0, 6, &oid_count, sub}};
  SNMPListEntry groups[] = {{4, 2, &value, nullptr}};
  SNMPAccess access;
  ASSERT_EQ(access.SNMPQuery(SNMP_OP_GETNEXT, udp_peer(), "public", 0, base, {index, 3, groups, 1}),
            0u);
  // The answer's row, 8.2.97.98.2.1.2, is taken apart by the same rules and replaces the caller's
  // index. The counts grow from 1 to 2, so the buffers need more room than the first row used.
  EXPECT_EQ(row, 8u);
  EXPECT_EQ(str_len, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(str), 2), "ab");
  EXPECT_EQ(oid_count, 2u);
  EXPECT_EQ(sub[0], 1u);
  EXPECT_EQ(sub[1], 2u);
  auto reqs = f.agent.requests();
  EXPECT_EQ(reqs[0].bindings[0].name, (std::vector<uint32_t>{1, 3, 6, 4, 7, 1, 'z', 1, 9}));
}

TEST(RostelAccess, ArgumentsRefusedBeforeAnythingIsSent) {
  // The agent never replies, but the final check counts its requests: a call that did send
  // something would be noticed.
  Fixture f([](const Request&) { return std::vector<Reply>{}; });
  uint32_t zero = 0, value = 0;
  SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
  SNMPListEntry null_group[] = {{3, 5, &value, nullptr}};
  SNMPListEntry good[] = {{3, 2, &value, nullptr}};
  SNMPAccess access;
  auto cb = [](const void*, GENADDR*, unsigned int*) { return 0; };
  // Type 5, NULL, cannot be stored in a group. The same list gives 34 from a query and 5 from a
  // collect.
  EXPECT_EQ(access.SNMPQuery(SNMP_OP_GET, udp_peer(), "public", 0, kSystemBase,
                             {index, 1, null_group, 1}),
            34u);
  EXPECT_EQ(access.SNMPCollect(cb, nullptr, SNMP_OP_GET, udp_peer(), "public", 0, kSystemBase,
                               {index, 1, null_group, 1}),
            5u);
  // An opcode outside get, get-next and set.
  EXPECT_EQ(access.SNMPQuery(static_cast<SNMP_OPCODE>(2), udp_peer(), "public", 0, kSystemBase,
                             {index, 1, good, 1}),
            32u);
  // Code 35 means that no message could be built. Here there are no groups; in the next call the
  // limit of 40 is one byte short, as the smallest message has 27 header bytes and a 14-byte
  // binding, 41 in all.
  EXPECT_EQ(access.SNMPQuery(SNMP_OP_GET, udp_peer(), "public", 0, kSystemBase, {index, 1, nullptr, 0}),
            35u);
  // Not even one binding fits the message.
  EXPECT_EQ(access.SNMPQuery(SNMP_OP_GET, udp_peer(), "public", 40, kSystemBase, {index, 1, good, 1}),
            35u);
  // One character more than the 127 that finish_request takes.
  std::string long_community(128, 'c');
  EXPECT_EQ(access.SNMPQuery(SNMP_OP_GET, udp_peer(), long_community.c_str(), 0, kSystemBase,
                             {index, 1, good, 1}),
            35u);
  // An object made with a buffer of size 0 refuses the query with 33.
  SNMPAccess no_buffer(0);
  EXPECT_EQ(no_buffer.SNMPQuery(SNMP_OP_GET, udp_peer(), "public", 0, kSystemBase, {index, 1, good, 1}),
            33u);
  GENADDR odd;
  // 7 is neither the UDP nor the IPX kind, so there is no transport to choose; the code is the
  // same as for a bad opcode.
  odd.kind = 7;
  EXPECT_EQ(access.SNMPQuery(SNMP_OP_GET, odd, "public", 0, kSystemBase, {index, 1, good, 1}), 32u);
  EXPECT_EQ(f.agent.request_count(), 0u);
}

namespace {
// What the collect callbacks note down, passed through the user pointer. cell_value points at the
// group's own cell, so that a callback can read what the current answer stored there.
struct Seen {
  std::vector<uint32_t> senders;
  std::vector<std::vector<unsigned short>> oids;
  std::vector<uint32_t> values;
  uint32_t* cell_value = nullptr;
  std::vector<unsigned int*> cells;
};
}  // namespace

TEST(RostelAccess, CollectHandsEveryValidAnswerToTheCallback) {
  Fixture f([](const Request& r) {
    std::vector<Reply> out;
    // Three replies to one request: a good one, one with the wrong id, and one from another
    // address with the right id. A collect accepts the last, where a query ignores foreign
    // senders.
    out.push_back({response(r.reqid, {binding(r.bindings[0].name, integer(11))}), false});
    out.push_back({response(r.reqid + 1, {binding(r.bindings[0].name, integer(99))}), false});
    out.push_back({response(r.reqid, {binding(r.bindings[0].name, integer(22))}), true});
    return out;
  });
  uint32_t zero = 0, value = 0;
  SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
  SNMPListEntry groups[] = {{3, 2, &value, nullptr}};
  Seen seen;
  seen.cell_value = &value;
  SNMPAccess access;
  auto cb = [](const void* user, GENADDR* sender, unsigned int* cell) {
    // The user pointer arrives as const void*. Casting the const away is valid because the test
    // passes an object that is not const.
    auto* s = static_cast<Seen*>(const_cast<void*>(user));
    s->senders.push_back(ntohl(sender->ip));
    // The value has to be copied inside the callback, since each answer writes to the same cell
    // and the next one replaces it.
    s->values.push_back(*s->cell_value);
    s->cells.push_back(cell);
    return 0;
  };
  uint64_t start = f.clock->now_ms();
  // A collect listens until its time is up, so 27 is its normal end even though answers came in.
  EXPECT_EQ(access.SNMPCollect(cb, &seen, SNMP_OP_GET, udp_peer(), "public", 0,
                               kSystemBase, {index, 1, groups, 1}),
            27u);
  EXPECT_EQ(f.clock->now_ms() - start, 6000u);
  // The answer with the wrong id was dropped; the other two came in order.
  ASSERT_EQ(seen.values.size(), 2u);
  EXPECT_EQ(seen.values[0], 11u);
  EXPECT_EQ(seen.values[1], 22u);
  EXPECT_EQ(seen.senders[0], 0x7F000001u);
  EXPECT_EQ(seen.senders[1], 0x7F000002u);
  // Both calls get the same pointer, so a callback cannot use it to tell the answers apart.
  EXPECT_EQ(seen.cells[0], seen.cells[1]);
}

TEST(RostelAccess, CollectWhoseGroupsDoNotFitHandsNothingOn) {
  Fixture f([](const Request& r) {
    std::vector<Bytes> b;
    for (const auto& v : r.bindings) b.push_back(binding(v.name, integer(1)));
    return one(response(r.reqid, b));
  });
  std::vector<uint32_t> values(100);
  std::vector<SNMPListEntry> groups;
  // 100 groups need far more than the default 512 bytes. A query would split them over messages,
  // but a collect does not.
  for (size_t i = 0; i < values.size(); ++i) groups.push_back({uint32_t(i + 1), 2, &values[i], nullptr});
  uint32_t zero = 0;
  SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
  int calls = 0;
  SNMPAccess access;
  auto cb = [](const void* user, GENADDR*, unsigned int*) {
    ++*static_cast<int*>(const_cast<void*>(user));
    return 0;
  };
  EXPECT_EQ(access.SNMPCollect(cb, &calls, SNMP_OP_GET, udp_peer(), "public", 0, kSystemBase,
                               {index, 1, groups.data(), groups.size()}),
            27u);
  // The agent did answer the one request sent, with values for just part of the groups, and the
  // callback is not called for such an answer.
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(f.agent.request_count(), 1u);
  EXPECT_LT(f.agent.requests()[0].bindings.size(), values.size());
}

TEST(RostelAccess, CollectGetNextAsksForOidZeroAndHandsOnEachOid) {
  Fixture f([](const Request& r) {
    return one(response(r.reqid, {binding(plus(kSystem, {1, 0}), octets("x"))}));
  });
  auto cb = [](const void* user, GENADDR*, unsigned int*, unsigned short* oid) {
    // The OID handed to the callback starts with its count, so oid[0] + 1 elements are copied. The
    // copy is made at once because the memory is not the callback's.
    static_cast<Seen*>(const_cast<void*>(user))->oids.emplace_back(oid, oid + oid[0] + 1);
    return 0;
  };
  Seen seen;
  SNMPAccess access;
  // This call is for get-next only; any plain get is turned down with 5 and, as the next line
  // shows, without sending.
  EXPECT_EQ(access.SNMPCollectGetNext(cb, &seen, SNMP_OP_GET, udp_peer(), "public", 0, kSystemBase),
            5u);
  EXPECT_EQ(f.agent.request_count(), 0u);
  EXPECT_EQ(access.SNMPCollectGetNext(cb, &seen, SNMP_OP_GETNEXT, udp_peer(), "public", 0,
                                      kSystemBase),
            27u);
  auto reqs = f.agent.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].command, 0xA1);
  // The asked name is the base with a 0 added, so that an agent's get-next answer is the first
  // object below the base.
  EXPECT_EQ(reqs[0].bindings[0].name, plus(kSystem, {0}));
  ASSERT_EQ(seen.oids.size(), 1u);
  // 9 is the count, followed by the seven sub-identifiers of the base and the 1.0 that the agent
  // added.
  EXPECT_EQ(seen.oids[0], (std::vector<unsigned short>{9, 1, 3, 6, 1, 2, 1, 1, 1, 0}));

  // The pending get-next holds no groups: an answer checked as collected
  // data is refused, not read through a list that is not there.
  Bytes answer = response(reqs[0].reqid, {binding(plus(kSystem, {1, 0}), integer(1))});
  EXPECT_EQ(access.SNMPParseData(answer.data(), static_cast<int>(answer.size())), 5u);
  // An answer outside the asked OID is refused by the get-next check.
  Bytes outside = response(reqs[0].reqid, {binding({1, 3, 6, 1, 2, 1, 2, 1, 0}, integer(1))});
  unsigned short* oid = nullptr;
  EXPECT_EQ(access.SNMPParseGetNextCollect(outside.data(), static_cast<int>(outside.size()), &oid),
            2u);
  EXPECT_EQ(oid, nullptr);
}

TEST(RostelAccess, ErrorCodeOfAMessage) {
  // No query is made first: GetErrorCode works on the bytes it is given, whatever their request
  // id.
  SNMPAccess access;
  Bytes status3 = response(300, {}, 3);
  EXPECT_EQ(access.GetErrorCode(status3.data(), static_cast<int>(status3.size())), 3u);
  Bytes fine = response(300, {});
  EXPECT_EQ(access.GetErrorCode(fine.data(), static_cast<int>(fine.size())), 0u);
  // The sequence announces three bytes but two follow. Unreadable input gives 5, the same number
  // that an error status of 5 would.
  Bytes junk = {0x30, 0x03, 0x02, 0x01};
  EXPECT_EQ(access.GetErrorCode(junk.data(), static_cast<int>(junk.size())), 5u);
  EXPECT_EQ(access.GetErrorCode(nullptr, 0), 5u);
}

TEST(RostelAccess, ACopyHasItsOwnBuffers) {
  Fixture f([](const Request& r) {
    return one(response(r.reqid, {binding(r.bindings[0].name, integer(3))}));
  });
  uint32_t zero = 0, value = 0;
  SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
  SNMPListEntry groups[] = {{3, 2, &value, nullptr}};
  auto original = std::make_unique<SNMPAccess>(1000);
  SNMPAccess copy(*original);
  SNMPAccess assigned;
  assigned = *original;
  // The original is destroyed before either copy is used. If a copy shared its buffers, these
  // queries would work on freed memory.
  original.reset();
  EXPECT_EQ(copy.SNMPQuery(SNMP_OP_GET, udp_peer(), "public", 0, kSystemBase, {index, 1, groups, 1}),
            0u);
  EXPECT_EQ(assigned.SNMPQuery(SNMP_OP_GET, udp_peer(), "public", 0, kSystemBase,
                               {index, 1, groups, 1}),
            0u);
  EXPECT_EQ(value, 3u);
}

namespace {

// Agents on the in-process IPX hub, at the SNMP socket.
struct IpxAgents {
  // Puts the hub in place as the link that SNMPAccess opens its IPX sockets on, with one local
  // interface on the network the agents use.
  IpxAgents() : scoped(hub) {
    hub.add_local_interface(platform::net::MemoryLink::make_interface("lan0", 0x0A000001, 0xFFFFFF00));
  }
  void add(uint32_t address, bool answer = true) {
    auto iface = platform::net::MemoryLink::make_interface("agent", address, 0xFFFFFF00);
    // The callback needs the endpoint that open_ipx has yet to return, so it keeps the address of
    // the slot. A deque does not move its elements when more are added at the end, so the address
    // stays good.
    auto* slot = &agents.emplace_back();
    platform::net::EndpointOptions options;
    // Without this the agent would not get the request sent to the broadcast node in the collect
    // test.
    options.receive_broadcasts = true;
    *slot = hub.open_ipx(
        iface, 0x900F,
        [this, slot, answer](const platform::net::IpxAddress& from, std::span<const uint8_t> data) {
          Request r = decode_with_netsnmp(Bytes(data.begin(), data.end()));
          // Recorded even when the agent is to stay silent, so tests can count the requests that
          // went unanswered.
          requests.push_back(r);
          if (answer && r.decoded)
            (*slot)->send(from, response(r.reqid, {binding(r.bindings[0].name, octets("PS-IPX"))}));
        },
        options);
  }
  static GENADDR peer(uint32_t address) {
    GENADDR a;
    a.kind = GENADDR_IPX;
    // The network is the address without its last octet, written high byte first: 0x0A000005 gives
    // 10, 0, 0, 0. The node comes from the full address.
    for (int i = 0; i < 4; ++i) a.ipx.network[i] = static_cast<uint8_t>((address & 0xFFFFFF00) >> (24 - 8 * i));
    auto node = platform::net::ipx_node_for(address);
    std::copy(node.begin(), node.end(), a.ipx.node);
    return a;
  }
  // The hub is declared first, so it exists before scoped refers to it and is destroyed after the
  // agents' endpoints.
  platform::net::MemoryLink hub;
  platform::net::ScopedLink scoped;
  std::deque<std::unique_ptr<platform::net::IpxEndpoint>> agents;
  std::vector<Request> requests;
  platform::ScopedFakeClock clock;
};

// The system name of the agent at an IPX address: the query's result code,
// and the name in *name on success.
unsigned long ipx_name_query(SNMPAccess& access, uint32_t address, std::string* name) {
  // len goes in as the 32 bytes of room and comes back as the length of the name, which has no
  // terminator; assign() below therefore needs it.
  uint32_t zero = 0, len = 32;
  uint8_t text[32];
  SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
  SNMPListEntry groups[] = {{5, 4, &len, text}};
  unsigned long r = access.SNMPQuery(SNMP_OP_GET, IpxAgents::peer(address), "public", 0, kSystemBase,
                                     {index, 1, groups, 1});
  if (r == 0) name->assign(reinterpret_cast<char*>(text), len);
  return r;
}

}  // namespace

TEST(RostelAccess, GetOverIpx) {
  IpxAgents ipx;
  ipx.add(0x0A000005);
  SNMPAccess access;
  std::string name;
  ASSERT_EQ(ipx_name_query(access, 0x0A000005, &name), 0u);
  EXPECT_EQ(name, "PS-IPX");
  ASSERT_EQ(ipx.requests.size(), 1u);
  EXPECT_TRUE(ipx.requests[0].decoded);

  // Nobody at that node: three tries, two seconds each.
  uint64_t start = ipx.clock->now_ms();
  // No agent is at this node, and name is left as it was, because it is assigned only on success.
  EXPECT_EQ(ipx_name_query(access, 0x0A000009, &name), 27u);
  EXPECT_EQ(ipx.clock->now_ms() - start, 6000u);
}

// An answer from the agent's node but from another of its sockets is not
// the agent's answer, even when it comes first.
TEST(RostelAccess, IpxAnswersAreTakenFromTheAgentsOwnSocketOnly) {
  IpxAgents ipx;
  auto iface = platform::net::MemoryLink::make_interface("agent", 0x0A000005, 0xFFFFFF00);
  auto forger = ipx.hub.open_ipx(iface, 0x4444, [](auto&, auto) {});
  std::unique_ptr<platform::net::IpxEndpoint> agent;
  // The endpoint is declared before it is assigned, since its own receiver uses it by reference to
  // send the answer.
  agent = ipx.hub.open_ipx(iface, 0x900F, [&](const platform::net::IpxAddress& from, std::span<const uint8_t> data) {
    Request r = decode_with_netsnmp(Bytes(data.begin(), data.end()));
    if (!r.decoded) return;
    // The forged answer has the right node and request id and goes out first. Only its socket,
    // 0x4444 where the peer's is 0x900F, tells it apart, which is what from_ipx_peer() compares.
    forger->send(from, response(r.reqid, {binding(r.bindings[0].name, octets("FORGED"))}));
    agent->send(from, response(r.reqid, {binding(r.bindings[0].name, octets("PS-IPX"))}));
  });
  SNMPAccess access;
  std::string name;
  ASSERT_EQ(ipx_name_query(access, 0x0A000005, &name), 0u);
  EXPECT_EQ(name, "PS-IPX");
}

TEST(RostelAccess, IpxMessagesAreLimitedTo512EvenWithALargerBuffer) {
  IpxAgents ipx;
  // The agent records but does not answer, so the query never gets past its first message and all
  // three requests are tries of that one.
  ipx.add(0x0A000005, false);
  std::vector<uint32_t> values(200);
  std::vector<SNMPListEntry> groups;
  for (size_t i = 0; i < values.size(); ++i) groups.push_back({uint32_t(i + 1), 2, &values[i], nullptr});
  uint32_t zero = 0;
  SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
  SNMPAccess access(2000);
  EXPECT_EQ(access.SNMPQuery(SNMP_OP_GET, IpxAgents::peer(0x0A000005), "public", 0, kSystemBase,
                             {index, 1, groups.data(), groups.size()}),
            27u);
  ASSERT_EQ(ipx.requests.size(), 3u);
  size_t used = ipx.requests[0].raw.size() + 4 * ipx.requests[0].bindings.size();
  // The same bounds as in the UDP limit test: 512 plus the overdraw allowed for the last reserve,
  // and no room for another 18 bytes.
  EXPECT_LE(used, 515u);
  EXPECT_GT(used + 18, 512u);
}

TEST(RostelAccess, CollectOverIpxBroadcast) {
  IpxAgents ipx;
  ipx.add(0x0A000005);
  ipx.add(0x0A000006);
  uint32_t zero = 0, len = 32;
  uint8_t name[32];
  SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
  SNMPListEntry groups[] = {{5, 4, &len, name}};
  // Only the network of this address matters; the node is overwritten with FF bytes, the broadcast
  // node, so that both agents get the request.
  GENADDR everyone = IpxAgents::peer(0x0A000001);
  std::fill(std::begin(everyone.ipx.node), std::end(everyone.ipx.node), 0xFF);
  std::vector<std::vector<uint8_t>> nodes;
  auto cb = [](const void* user, GENADDR* sender, unsigned int*) {
    EXPECT_EQ(sender->kind, GENADDR_IPX);
    static_cast<std::vector<std::vector<uint8_t>>*>(const_cast<void*>(user))
        ->emplace_back(sender->ipx.node, sender->ipx.node + 6);
    return 0;
  };
  SNMPAccess access;
  EXPECT_EQ(access.SNMPCollect(cb, &nodes, SNMP_OP_GET, everyone, "public", 0, kSystemBase,
                               {index, 1, groups, 1}),
            27u);
  ASSERT_EQ(nodes.size(), 2u);
  // The sender's node comes from the datagram and not from the address asked, so the callback can
  // tell the agents apart. They are seen in the order they were added.
  EXPECT_EQ(nodes[0], (std::vector<uint8_t>{0, 0, 10, 0, 0, 5}));
  EXPECT_EQ(nodes[1], (std::vector<uint8_t>{0, 0, 10, 0, 0, 6}));
}

TEST(RostelTestAgent, AnAgentsOwnPortIsNotSharedWithAnotherProcess) {
  FakeAgent agent(nullptr);
  ASSERT_TRUE(agent.ok());
  // Another test's first agent would bind like this.
  platform::net::UdpSocket other;
  // The first agent still holds this loopback address and port, so a second bind must fail;
  // otherwise two test processes could take each other's datagrams.
  EXPECT_FALSE(other.open(0x7F000001, agent.port(), false, true));
}
