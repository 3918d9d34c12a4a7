// Answers mutated at random from valid ones, fed to the answer checks and the
// coder: nothing is written outside the caller's cells, no length cell grows
// past the room it gave, and every call ends with a result code. A fixed
// seed and a bounded count keep the run repeatable; the sanitizer build
// catches what these checks cannot see.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "ber.h"
#include "platform/snmp.h"
#include "rostel.h"
#include "snmp_agent.h"

using namespace brelloc_test;
namespace ber = rostel::ber;

namespace {

// The same prefix is kept in two forms: bare sub-identifiers here for building answers, and below
// a leading count of 7 followed by the seven parts for SNMPQuery.
const std::vector<uint32_t> kSystem = {1, 3, 6, 1, 2, 1, 1};
const unsigned short kSystemBase[] = {7, 1, 3, 6, 1, 2, 1, 1};

// Takes its first argument by value, so kSystem stays as it is: plus(kSystem, {5, 0}) yields
// 1.3.6.1.2.1.1.5.0.
std::vector<uint32_t> plus(std::vector<uint32_t> a, std::initializer_list<uint32_t> b) {
  a.insert(a.end(), b);
  return a;
}

// An exchange whose answer is whatever `make` returns for the request id the
// request carries; nothing goes to the network.
class CannedAccess : public SNMPAccess {
 public:
  // Must be set before the first query, because calling an empty std::function throws.
  std::function<Bytes(long request_id)> make;

 private:
  unsigned int SetupSNMPConnection(const GENADDR&, unsigned char*, unsigned long) override {
    return 1;
  }
  unsigned int CloseSNMPConnection(const GENADDR&) override { return 1; }
  unsigned long SNMPSendAndReceive(const GENADDR&, const unsigned char* request,
                                   unsigned long* requestLength, unsigned char* reply,
                                   unsigned long* replyLength) override {
    // The id is read from the real request so that an unmutated answer matches it.
    Request r = decode_with_netsnmp(Bytes(request, request + *requestLength));
    Bytes answer = make(r.reqid);
    // On entry replyLength holds the room in reply, on return the bytes written. A longer answer
    // is cut to the room.
    size_t n = std::min<size_t>(answer.size(), *replyLength);
    // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
    if (n) std::memcpy(reply, answer.data(), n);
    *replyLength = n;
    // The exchange succeeds even with an empty or broken answer, which leaves the verdict to
    // SNMPQuery's own checks.
    return SNMP_SUCCESS;
  }
};

// Applies one to four random edits to its own copy. A replaced byte can draw its old value, so the
// result may equal the input, and it may also be empty.
Bytes mutate(Bytes b, std::mt19937& rng) {
  // Bytes that matter in BER and that a plain random draw would seldom hit: 0x81, 0x82 and 0x84
  // announce a length in one, two or four further bytes, and 0x30, 0x06, 0x02 and 0x04 are common
  // tags.
  static const uint8_t kSpecial[] = {0x00, 0x01, 0x7F, 0x80, 0x81, 0x82, 0x84, 0x85, 0xFF, 0x30,
                                     0x06, 0x02, 0x04, 0xA2, 0x1F};
  const int steps = 1 + static_cast<int>(rng() % 4);
  for (int s = 0; s < steps && !b.empty(); ++s) {
    // The position is below the size, so the cut in case 4 drops at least one byte, and position 0
    // empties the message. The loop condition then stops before a modulo by zero.
    const size_t at = rng() % b.size();
    switch (rng() % 5) {
      case 0: b[at] = static_cast<uint8_t>(rng()); break;
      case 1: b[at] = kSpecial[rng() % sizeof kSpecial]; break;
      case 2: b.insert(b.begin() + at, static_cast<uint8_t>(rng())); break;
      case 3: b.erase(b.begin() + at); break;
      case 4: b.resize(at); break;
    }
  }
  return b;
}

constexpr int kRounds = 4000;

}  // namespace

TEST(RostelHostile, MutatedAnswersStayInsideTheCallersCells) {
  std::mt19937 rng(20261221);
  CannedAccess access;
  int accepted = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Captures round and rng by reference and draws a new mutation at each call, so the query and
    // the GetErrorCode call below see different bytes.
    access.make = [&](long id) {
      Bytes valid = response(static_cast<uint32_t>(id),
                             {binding(plus(kSystem, {5, 0}), octets("PRINTSERVER1")),
                              binding(plus(kSystem, {3, 0}), integer(123456, 0x43)),
                              binding(plus(kSystem, {2, 0}), oid({1, 3, 6, 1, 4, 1, 32473, 2, 4}))});
      // Rounds 0, 10, 20 and so on stay intact, 400 of 4000, which is the number of successes
      // required after the loop.
      return round % 10 == 0 ? valid : mutate(valid, rng);
    };
    // Each data buffer is followed by guard cells that must stay as they are.
    uint32_t zero = 0, uptime = 0, name_len = 8, oid_len = 12;
    // The valid name has 12 characters for 8 cells, so even intact answers press against the
    // limit. The object ID has 9 parts for 12 cells.
    uint8_t name[8 + 8];
    uint16_t object_id[12 + 8];
    std::memset(name, 0xA5, sizeof name);
    std::fill(std::begin(object_id), std::end(object_id), 0xA5A5);
    // One index cell holding 0 selects the ".0" instance of each object asked for.
    SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
    SNMPListEntry groups[] = {{5, 4, &name_len, name}, {3, 0x43, &uptime, nullptr},
                              {2, 6, &oid_len, object_id}};
    unsigned long rc = access.SNMPQuery(SNMP_OP_GET, GENADDR(), "public", 0, kSystemBase,
                                        {index, 1, groups, 3});
    // An agent's error-status (1 to 5) or one of the answer checks' codes.
    EXPECT_TRUE(rc <= 5 || (rc >= SNMP_BAD_MESSAGE && rc <= SNMP_BAD_VALUE_TYPE)) << rc;
    if (rc == SNMP_SUCCESS) ++accepted;
    ASSERT_LE(name_len, 8u) << round;
    ASSERT_LE(oid_len, 12u) << round;
    // Checked whatever the result code, since a refused answer must not have spilled over either.
    for (size_t i = 8; i < sizeof name; ++i) ASSERT_EQ(name[i], 0xA5) << round;
    for (size_t i = 12; i < std::size(object_id); ++i) ASSERT_EQ(object_id[i], 0xA5A5) << round;

    // The code is not compared, as a mutated message may give different ones. The call only has to
    // return.
    Bytes message = access.make(1000);
    access.GetErrorCode(message.data(), static_cast<int>(message.size()));
  }
  // The unmutated rounds at least are taken.
  EXPECT_GE(accepted, kRounds / 10);
}

TEST(RostelHostile, DecodersRefuseOrStayInBoundsOnRandomBytes) {
  std::mt19937 rng(7);
  for (int round = 0; round < kRounds * 5; ++round) {
    // Lengths run from 0 to 39, so the empty buffer is covered too.
    Bytes b(rng() % 40);
    // A quarter of the bytes get the top bit forced and half of the rest have it by chance, about
    // five in eight. In BER that bit marks long lengths and continued sub-identifiers.
    for (auto& c : b) c = static_cast<uint8_t>(rng() % 4 == 0 ? 0x80 | rng() : rng());
    // A binding is a BER sequence, so half the draws put its tag first to let more inputs reach
    // the inner fields.
    if (!b.empty() && rng() % 2) b[0] = 0x30;
    uint16_t oid[8 + 4];
    std::fill(std::begin(oid), std::end(oid), 0xBEEF);
    platform::ByteReader r(b.data(), b.size());
    ber::Binding binding;
    if (ber::decode_binding(r, oid, 8, &binding)) {
      ASSERT_LE(binding.oid_count, 8u);
      ASSERT_LE(binding.value_element.size(), b.size());
    }
    for (size_t i = 8; i < std::size(oid); ++i) ASSERT_EQ(oid[i], 0xBEEF);
    // Reuses oid as scratch, so it has to come after the guard check above. Room is judged only
    // when the decoder accepts.
    uint32_t room = 3;
    ASSERT_TRUE(!ber::decode_oid_content(b, oid, &room) || room <= 3);
    // Each decoder gets its own reader and so starts at the first byte of the same input.
    platform::ByteReader ri(b.data(), b.size());
    int32_t v = 0;
    ber::decode_integer(ri, nullptr, &v);
    platform::ByteReader rs(b.data(), b.size());
    uint8_t s[4 + 4];
    std::memset(s, 0xA5, sizeof s);
    // Carries the room in and the length out. It is looked at only on success, the guard bytes
    // below in either case.
    uint32_t cap = 4;
    if (ber::decode_string(rs, nullptr, s, &cap)) {
      ASSERT_LE(cap, 4u);
    }
    for (size_t i = 4; i < sizeof s; ++i) ASSERT_EQ(s[i], 0xA5);
  }
}

// net-snmp's parser through the layer, with messages of every version.
TEST(RostelHostile, PlatformDecoderTakesMutatedMessagesOfEveryVersion) {
  namespace ps = platform::snmp;
  std::mt19937 rng(99);
  // One Pdu serves all rounds, so each decode also meets what the previous one left. The deleter
  // is the library's own free function.
  std::unique_ptr<ps::Pdu, void (*)(ps::Pdu*)> pdu(ps::snmp_pdu_create(0), ps::snmp_free_pdu);
  ASSERT_TRUE(pdu);
  int decoded = 0;
  for (int round = 0; round < kRounds; ++round) {
    // One short binding keeps the outer length in a single byte. The version value then sits at
    // index 4, behind 0x30, the length, 0x02 and 0x01.
    Bytes valid = response(300, {binding(plus(kSystem, {5, 0}), octets("PS"))});
    // The version field is the message's fifth byte.
    valid[4] = static_cast<uint8_t>(round % 4);
    // A round divisible by 8 is also divisible by 4, so the intact messages carry version byte 0,
    // while 1 to 3 are set in mutated ones.
    Bytes m = round % 8 == 0 ? valid : mutate(valid, rng);
    if (m.empty()) continue;
    uint8_t community[8];
    size_t clen = sizeof community, len = m.size();
    long version = -1;
    if (ps::snmp_msg_Decode(m.data(), &len, community, &clen, &version, pdu.get())) {
      ++decoded;
      ASSERT_LT(clen, sizeof community);
      ASSERT_TRUE(version == ps::kVersion1 || version == ps::kVersion2c) << version;
      // Printing follows the name and value pointers the decoder left, so a bad pointer or length
      // shows up here under the sanitizer.
      for (const ps::Variable* v = pdu->variables; v; v = v->next_variable) {
        char text[64];
        ps::sprint_objid(text, sizeof text, v->name, v->name_length);
        ps::sprint_valueQuiet(text, sizeof text, v->name, v->name_length, v);
      }
    }
  }
  // Without a single decoded message the checks inside the loop would have proved nothing.
  EXPECT_GT(decoded, 0);
}

TEST(RostelHostile, ErrorStatusOutsideVersionOneIsNoCodeOfOurs) {
  // Statuses 1 to 5 come back as they are, anything outside that range as SNMP_BAD_ERROR_STATUS.
  struct {
    int status;
    unsigned long rc;
  } cases[] = {{2, 2}, {5, 5}, {6, SNMP_BAD_ERROR_STATUS}, {27, SNMP_BAD_ERROR_STATUS},
               {30, SNMP_BAD_ERROR_STATUS}, {-1, SNMP_BAD_ERROR_STATUS}};
  for (const auto& c : cases) {
    CannedAccess access;
    access.make = [&](long id) {
      return response(static_cast<uint32_t>(id), {binding(plus(kSystem, {3, 0}), integer(1, 0x43))},
                      c.status);
    };
    uint32_t zero = 0, uptime = 0;
    SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
    SNMPListEntry groups[] = {{3, 0x43, &uptime, nullptr}};
    EXPECT_EQ(access.SNMPQuery(SNMP_OP_GET, GENADDR(), "public", 0, kSystemBase,
                               {index, 1, groups, 1}),
              c.rc)
        << c.status;
    Bytes m = access.make(300);
    // GetErrorCode folds codes above 5 into 5: for status 27 the query gives
    // SNMP_BAD_ERROR_STATUS, this call 5.
    EXPECT_EQ(access.GetErrorCode(m.data(), static_cast<int>(m.size())), c.rc > 5 ? 5 : c.rc)
        << c.status;
  }
}
