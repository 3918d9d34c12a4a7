// The library's own coder against net-snmp's on the same messages: a get
// request for sysObjectID.0 and sysName.0, and its answer. Compare the
// pairs (Rostel/... against NetSnmp/...) for the ratio. net-snmp is called
// directly, as a program using it would: snmp_build on an unopened
// session, snmp_parse into a fresh PDU; no wrapper of ours, no lock.
#include <benchmark/benchmark.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ber.h"
#include "platform/bytes.h"

namespace {

namespace ber = rostel::ber;

// Both coders must get the same names, but they take different element types, so each name is held
// twice. The pairs must stay equal number for number, or the encoders would be timed on different
// messages.
const uint16_t kObjectId16[] = {1, 3, 6, 1, 2, 1, 1, 2, 0};
const uint16_t kName16[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
const oid kObjectId[] = {1, 3, 6, 1, 2, 1, 1, 2, 0};
const oid kName[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
const uint8_t kCommunity[] = {'p', 'u', 'b', 'l', 'i', 'c'};

// GetResponse: sysObjectID.0 = 1.3.6.1.4.1.32473.2.4.11.2, sysName.0 = "PRINTSERVER1".
const std::vector<uint8_t> kAnswer = {
    0x30, 0x4D, 0x02, 0x01, 0x00, 0x04, 0x06, 'p',  'u',  'b',  'l',  'i',  'c',  0xA2, 0x40,
    0x02, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x34, 0x30, 0x18, 0x06,
    0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x02, 0x00, 0x06, 0x0C, 0x2B, 0x06, 0x01, 0x04,
    0x01, 0x81, 0xFD, 0x59, 0x02, 0x04, 0x0B, 0x02, 0x30, 0x18, 0x06, 0x08, 0x2B, 0x06, 0x01,
    0x02, 0x01, 0x01, 0x05, 0x00, 0x04, 0x0C, 'P',  'R',  'I',  'N',  'T',  'S',  'E',  'R',
    'V',  'E',  'R',  '1'};

// Builds the request from the inside: the bindings are written first, at an offset worked out from
// the community's length, and finish_request then gets the whole buffer to complete the message.
void RostelEncodeGet(benchmark::State& state) {
  std::vector<uint8_t> buf(512);
  for (auto _ : state) {
    const size_t begin = ber::bindings_offset(sizeof kCommunity);
    // The limit repeats the buffer's 512 less the skipped front, so the two must change together.
    ber::Out out(std::span<uint8_t>(buf).subspan(begin), 512 - static_cast<int32_t>(begin));
    ber::encode_null_binding(out, kObjectId16, 64);
    ber::encode_null_binding(out, kName16, 64);
    ber::Span msg;
    // 0xA0 is the GetRequest tag; 257 must match net-snmp's reqid below. out counts from begin, so
    // begin is added to get the end of the bindings in buf.
    bool ok = ber::finish_request(buf, kCommunity, 0xA0, 257, begin + out.position(), &msg);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(buf.data());
  }
}
BENCHMARK(RostelEncodeGet);

// net-snmp without MIB files or configuration, as the platform layer sets it up.
void init_netsnmp() {
  // The static's initializer runs once per process, so either net-snmp benchmark may come first.
  // The variables and flags are set before init_snmp because it reads them.
  static bool done = [] {
    setenv("MIBS", "", 1);
    setenv("MIBDIRS", "", 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    init_snmp("brelloc-bench");
    return true;
  }();
  (void)done;
}

void NetSnmpEncodeGet(benchmark::State& state) {
  init_netsnmp();
  netsnmp_session session;
  snmp_sess_init(&session);
  session.version = SNMP_VERSION_1;
  session.community = const_cast<u_char*>(kCommunity);
  session.community_len = sizeof kCommunity;
  // snmp_build may grow the buffer with realloc; it is kept across messages.
  size_t pkt_len = 512;
  auto* pkt = static_cast<u_char*>(malloc(pkt_len));
  for (auto _ : state) {
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    pdu->version = SNMP_VERSION_1;
    pdu->securityModel = SNMP_SEC_MODEL_SNMPv1;
    pdu->reqid = 257;
    // snmp_free_pdu frees the community, so the PDU needs its own copy from malloc and cannot
    // point at kCommunity.
    pdu->community = static_cast<u_char*>(malloc(sizeof kCommunity));
    std::memcpy(pdu->community, kCommunity, sizeof kCommunity);
    pdu->community_len = sizeof kCommunity;
    snmp_add_null_var(pdu, kObjectId, 9);
    snmp_add_null_var(pdu, kName, 9);
    // Reset for each message: net-snmp encodes backwards from the end of the buffer and counts the
    // bytes in offset, so the message is the last offset bytes of pkt.
    size_t offset = 0;
    if (snmp_build(&pkt, &pkt_len, &offset, &session, pdu) != SNMPERR_SUCCESS || offset == 0)
      state.SkipWithError("snmp_build failed");
    benchmark::DoNotOptimize(pkt);
    snmp_free_pdu(pdu);
  }
  free(pkt);
}
BENCHMARK(NetSnmpEncodeGet);

// Takes the answer apart as the access class does: headers, then each
// binding with its value.
void RostelDecodeAnswer(benchmark::State& state) {
  for (auto _ : state) {
    platform::ByteReader in(kAnswer.data(), kAnswer.size());
    ber::Header h;
    ber::decode_header(in, &h);
    // Each header's length bounds the reader of the next level: 0x4D gives 77 bytes of message,
    // 0x40 then 64 of PDU, and 0x34 then 52 of list, two bindings of 26.
    platform::ByteReader msg(in.take(h.length));
    int32_t version, id, status, index;
    ber::decode_integer(msg, nullptr, &version);
    uint8_t community[32];
    uint32_t cap = sizeof community;
    ber::decode_string(msg, nullptr, community, &cap);
    ber::decode_header(msg, &h);
    platform::ByteReader pdu(msg.take(h.length));
    ber::decode_integer(pdu, nullptr, &id);
    ber::decode_integer(pdu, nullptr, &status);
    ber::decode_integer(pdu, nullptr, &index);
    ber::decode_header(pdu, &h);
    platform::ByteReader list(pdu.take(h.length));
    uint16_t oid[129];
    ber::Binding b;
    // The value stays undecoded in b, hence a reader of its own below. The second call reuses oid
    // and b, so the first value is decoded before it.
    ber::decode_binding(list, oid, 129, &b);
    uint16_t value_oid[32];
    uint32_t room = 32;
    platform::ByteReader v1(b.value_element);
    ber::decode_oid(v1, nullptr, value_oid, &room);
    ber::decode_binding(list, oid, 129, &b);
    uint8_t name[64];
    uint32_t name_len = sizeof name;
    platform::ByteReader v2(b.value_element);
    ber::decode_string(v2, nullptr, name, &name_len);
    benchmark::DoNotOptimize(name_len);
    benchmark::DoNotOptimize(room);
  }
}
BENCHMARK(RostelDecodeAnswer);

void NetSnmpDecodeAnswer(benchmark::State& state) {
  init_netsnmp();
  // snmp_parse takes a non-const pointer, so it gets a copy, made once outside the timed loop.
  std::vector<uint8_t> msg = kAnswer;
  netsnmp_session session;
  // Leaves the version at its default, which makes snmp_parse take it from the message.
  snmp_sess_init(&session);
  for (auto _ : state) {
    netsnmp_pdu* pdu = snmp_pdu_create(0);
    if (snmp_parse(nullptr, &session, pdu, msg.data(), msg.size()) != SNMPERR_SUCCESS || !pdu->variables)
      state.SkipWithError("snmp_parse failed");
    benchmark::DoNotOptimize(pdu->variables);
    snmp_free_pdu(pdu);
  }
}
BENCHMARK(NetSnmpDecodeAnswer);

}  // namespace

BENCHMARK_MAIN();
