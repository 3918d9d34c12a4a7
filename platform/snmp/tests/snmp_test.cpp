/*
 * Drives the SNMP encoder, decoder and text printers against two fixed messages and expects exact
 * bytes, numbers and strings back. encode_get builds a GetRequest with a chosen request id, so its
 * output can be compared with kGetSysName or decoded again by the threaded test. PDUs sit in
 * PduPtr, which frees them even when a failed ASSERT leaves a test early. Several lengths are
 * in-out: capacity before the call, result after it, so they must be set anew before a repeated
 * call.
 */
#include "platform/snmp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace ps = platform::snmp;
using Bytes = std::vector<uint8_t>;

namespace {

// Nine sub-identifiers, but eight bytes on the wire: BER packs the first two into one, 1 * 40 + 3
// = 43 = 0x2B.
const ps::oid kSysName[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};

// GetRequest for sysName.0, community "public", request id 257.
const Bytes kGetSysName = {0x30, 0x27, 0x02, 0x01, 0x00, 0x04, 0x06, 'p',  'u',  'b',  'l',
                           'i',  'c',  0xA0, 0x1A, 0x02, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00,
                           0x02, 0x01, 0x00, 0x30, 0x0E, 0x30, 0x0C, 0x06, 0x08, 0x2B, 0x06,
                           0x01, 0x02, 0x01, 0x01, 0x05, 0x00, 0x05, 0x00};

// GetResponse, request id 257: sysObjectID.0 = 1.3.6.1.4.1.32473.2.4.11.2,
// sysName.0 = "PRINTSERVER1".
const Bytes kResponse = {
    0x30, 0x4D, 0x02, 0x01, 0x00, 0x04, 0x06, 'p',  'u',  'b',  'l',  'i',  'c',
    0xA2, 0x40, 0x02, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00,
    0x30, 0x34,
    0x30, 0x18, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x02, 0x00,
    0x06, 0x0C, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x81, 0xFD, 0x59, 0x02, 0x04, 0x0B, 0x02,
    0x30, 0x18, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x05, 0x00,
    0x04, 0x0C, 'P',  'R',  'I',  'N',  'T',  'S',  'E',  'R',  'V',  'E',  'R',  '1'};

struct PduDeleter {
  void operator()(ps::Pdu* p) const { ps::snmp_free_pdu(p); }
};
using PduPtr = std::unique_ptr<ps::Pdu, PduDeleter>;

Bytes encode_get(const std::string& community, long reqid, size_t capacity = 4500) {
  PduPtr pdu(ps::snmp_pdu_create(ps::kPduGet));
  // Replaces the id assigned at creation, which differs from PDU to PDU and would make the bytes
  // unpredictable. 257 is 0x0101, so it takes two content bytes.
  pdu->reqid = reqid;
  EXPECT_NE(ps::snmp_add_null_var(pdu.get(), kSysName, 9), nullptr);
  Bytes buf(capacity);
  size_t len = buf.size();
  if (!ps::snmp_msg_Encode(buf.data(), &len,
                           reinterpret_cast<const uint8_t*>(community.data()), community.size(),
                           ps::kVersion1, pdu.get()))
    return {};
  // Keeps the first len bytes, so the result is right only if the encoder put the message at the
  // start of the buffer and not at its end.
  buf.resize(len);
  return buf;
}

}  // namespace

TEST(PlatformSnmp, ReadObjidParsesNumericIdentifiersOnly) {
  ps::oid id[64];
  size_t n = 64;
  ASSERT_NE(ps::read_objid(".1.3.6.1.2.1.1.5.0", id, &n), 0);
  ASSERT_EQ(n, 9u);
  EXPECT_EQ(std::vector<ps::oid>(id, id + n), std::vector<ps::oid>(kSysName, kSysName + 9));
  n = 64;
  EXPECT_NE(ps::read_objid("1.3.6.1.4.1.32473.2.4", id, &n), 0);
  EXPECT_EQ(n, 9u);
  EXPECT_EQ(id[6], 32473u);

  for (const char* bad : {"sysName.0", ".1.3.x", "", ".1.3.6 1"}) {
    n = 64;
    EXPECT_EQ(ps::read_objid(bad, id, &n), 0) << bad;
  }
  n = 3;  // no room for the whole identifier
  EXPECT_EQ(ps::read_objid(".1.3.6.1.2", id, &n), 0);
}

TEST(PlatformSnmp, EncodesAGetRequestAtTheStartOfTheBuffer) {
  // The message is 41 bytes: a two-byte header and the 0x27 = 39 bytes it announces. Comparing
  // whole vectors checks the length as well as the content.
  EXPECT_EQ(encode_get("public", 257), kGetSysName);
}

TEST(PlatformSnmp, EncodeRefusesABufferTooSmallAndWritesNoFurther) {
  Bytes buf(64, 0xEE);
  PduPtr pdu(ps::snmp_pdu_create(ps::kPduGet));
  // Each binding takes 14 bytes (0x30, 0x0C and 12 bytes of content), so twenty need 280, far
  // above the 40 allowed.
  for (int i = 0; i < 20; ++i) ASSERT_NE(ps::snmp_add_null_var(pdu.get(), kSysName, 9), nullptr);
  size_t len = 40;  // less than the buffer: the rest must stay untouched
  EXPECT_EQ(ps::snmp_msg_Encode(buf.data(), &len, reinterpret_cast<const uint8_t*>("public"), 6,
                                ps::kVersion1, pdu.get()),
            nullptr);
  // The vector really has 64 bytes, so an overrun past 40 lands in the 0xEE filling, where it can
  // be seen.
  for (size_t i = 40; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xEE) << i;
}

TEST(PlatformSnmp, CreatedPdusCarryFreshRequestIds) {
  PduPtr a(ps::snmp_pdu_create(ps::kPduGet)), b(ps::snmp_pdu_create(ps::kPduGet));
  EXPECT_NE(a->reqid, b->reqid);
  EXPECT_EQ(a->command, ps::kPduGet);
}

TEST(PlatformSnmp, DecodesAResponseWithItsBindings) {
  Bytes msg = kResponse;
  PduPtr pdu(ps::snmp_pdu_create(0));
  uint8_t community[32];
  size_t clen = sizeof community;
  long version = -1;
  size_t len = msg.size();
  ASSERT_NE(ps::snmp_msg_Decode(msg.data(), &len, community, &clen, &version, pdu.get()), nullptr);
  EXPECT_EQ(version, ps::kVersion1);
  // Building a string from a bare pointer reads up to a NUL, so this also requires the decoder to
  // terminate the community; the length checked next leaves that NUL out.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(community)), "public");
  EXPECT_EQ(clen, 6u);
  EXPECT_EQ(pdu->command, ps::kPduResponse);
  EXPECT_EQ(pdu->reqid, 257);
  EXPECT_EQ(pdu->errstat, 0);

  const ps::Variable* v = pdu->variables;
  ASSERT_NE(v, nullptr);
  char text[128];
  EXPECT_STREQ(ps::sprint_objid(text, sizeof text, v->name, v->name_length), ".1.3.6.1.2.1.1.2.0");
  EXPECT_EQ(v->type, ps::kAsnObjectId);
  // Sub-identifier 32473 arrives as 0x81 0xFD 0x59, seven bits a byte: 1 * 16384 + 125 * 128 + 89.
  EXPECT_STREQ(ps::sprint_valueQuiet(text, sizeof text, v->name, v->name_length, v),
               ".1.3.6.1.4.1.32473.2.4.11.2");
  v = v->next_variable;
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(ps::sprint_objid(text, sizeof text, v->name, v->name_length), ".1.3.6.1.2.1.1.5.0");
  EXPECT_STREQ(ps::sprint_valueQuiet(text, sizeof text, v->name, v->name_length, v),
               "PRINTSERVER1");
  EXPECT_EQ(v->next_variable, nullptr);
}

TEST(PlatformSnmp, DecodeCutsTheCommunityToItsBuffer) {
  Bytes msg = kResponse;
  PduPtr pdu(ps::snmp_pdu_create(0));
  // Prefilled with nonzero bytes so that the terminator must come from the decoder. Four bytes
  // leave room for "pub" and its NUL, and the shortened community does not fail the decode.
  uint8_t community[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  size_t clen = sizeof community;
  long version = -1;
  size_t len = msg.size();
  ASSERT_NE(ps::snmp_msg_Decode(msg.data(), &len, community, &clen, &version, pdu.get()), nullptr);
  EXPECT_EQ(clen, 3u);
  EXPECT_STREQ(reinterpret_cast<char*>(community), "pub");
}

TEST(PlatformSnmp, DecodeRejectsEveryTruncationAndCorruption) {
  PduPtr pdu(ps::snmp_pdu_create(0));
  uint8_t community[32];
  long version;
  // Every proper prefix of a valid message is malformed.
  for (size_t cut = 1; cut < kResponse.size(); ++cut) {
    Bytes msg(kResponse.begin(), kResponse.begin() + cut);
    size_t len = msg.size(), clen = sizeof community;
    EXPECT_EQ(ps::snmp_msg_Decode(msg.data(), &len, community, &clen, &version, pdu.get()), nullptr)
        << cut;
    EXPECT_EQ(pdu->variables, nullptr);
  }
  // Offsets index kResponse: 0 is the outer tag, 1 its length, 4 the version's value and 6 the
  // community's length. A length of 0x7F claims 127 bytes where fewer than 79 follow.
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  } cases[] = {
      {"not a SEQUENCE", 0, 0x31},      {"outer length too long", 1, 0x7F},
      {"version 3", 4, 0x03},           {"indefinite length", 1, 0x80},
      {"community length past end", 6, 0x7F},
  };
  for (const Case& c : cases) {
    Bytes msg = kResponse;
    msg[c.offset] = c.value;
    size_t len = msg.size(), clen = sizeof community;
    EXPECT_EQ(ps::snmp_msg_Decode(msg.data(), &len, community, &clen, &version, pdu.get()), nullptr)
        << c.what;
  }
  // A valid message decodes into the same PDU afterwards.
  Bytes msg = kResponse;
  size_t len = msg.size(), clen = sizeof community;
  EXPECT_NE(ps::snmp_msg_Decode(msg.data(), &len, community, &clen, &version, pdu.get()), nullptr);
}

TEST(PlatformSnmp, PrintsValuesWithoutTypeLabels) {
  ps::Variable v;
  char text[64];
  const uint8_t ip[] = {10, 1, 2, 3};
  v.type = ps::kAsnIpAddress;
  v.string = ip;
  v.string_length = 4;
  EXPECT_STREQ(ps::sprint_valueQuiet(text, sizeof text, kSysName, 9, &v), "10.1.2.3");

  v = {};
  v.type = ps::kAsnInteger;
  v.integer = -5;
  EXPECT_STREQ(ps::sprint_valueQuiet(text, sizeof text, kSysName, 9, &v), "-5");
  v.type = ps::kAsnTimeTicks;
  v.integer = 12345;
  EXPECT_STREQ(ps::sprint_valueQuiet(text, sizeof text, kSysName, 9, &v), "12345");

  // A string prints as its characters, tab included, and is cut to fit.
  const uint8_t s[] = {'a', '\t', 'b', 'c', 'd', 'e'};
  v = {};
  v.type = ps::kAsnOctetString;
  v.string = s;
  v.string_length = sizeof s;
  EXPECT_STREQ(ps::sprint_valueQuiet(text, sizeof text, kSysName, 9, &v), "a\tbcde");
  char small[4];
  EXPECT_STREQ(ps::sprint_valueQuiet(small, sizeof small, kSysName, 9, &v), "a\tb");

  // The full text needs 18 characters and a NUL. Unlike an octet string it is not cut, as a
  // shortened identifier would read as a different valid one; the result is empty.
  char tiny[5];
  EXPECT_STREQ(ps::sprint_objid(tiny, sizeof tiny, kSysName, 9), "");
}

// Each thread works on its own message and PDU and uses its own id, 257 to 260, so state leaking
// between threads can show as a wrong reqid.
TEST(PlatformSnmp, UsableFromSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        Bytes msg = encode_get("public", 257 + t);
        PduPtr pdu(ps::snmp_pdu_create(0));
        uint8_t community[32];
        size_t len = msg.size(), clen = sizeof community;
        long version;
        if (msg.empty() ||
            !ps::snmp_msg_Decode(msg.data(), &len, community, &clen, &version, pdu.get()) ||
            pdu->reqid != 257 + t)
          ++failures;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

// Starting net-snmp must not write the process environment: setenv races
// with getenv on every other thread (the name resolver, Qt, the tests' own).
TEST(PlatformSnmp, StartingTheLibraryLeavesTheEnvironmentAlone) {
  // An inherited value would make the null checks at the end fail whatever the library does.
  if (std::getenv("MIBS") || std::getenv("MIBDIRS")) GTEST_SKIP() << "MIBS or MIBDIRS set outside";
  // Reads the environment while the main thread creates the PDU, so that a write made there could
  // overlap with a read.
  std::thread other([] {
    for (int i = 0; i < 1000; ++i) (void)std::getenv("HOME");
  });
  PduPtr pdu(ps::snmp_pdu_create(0));
  other.join();
  EXPECT_EQ(std::getenv("MIBS"), nullptr);
  EXPECT_EQ(std::getenv("MIBDIRS"), nullptr);
  // And still no MIB: identifiers print as numbers.
  char text[64];
  EXPECT_STREQ(ps::sprint_objid(text, sizeof text, kSysName, 9), ".1.3.6.1.2.1.1.5.0");
}
