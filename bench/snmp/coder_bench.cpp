// The library's own coder against net-snmp's on the same messages: a get
// request for sysObjectID.0 and sysName.0, and its answer. Compare the
// pairs (Rostel/... against NetSnmp/...) for the ratio.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ber.h"
#include "platform/bytes.h"
#include "platform/snmp.h"

namespace {

namespace ber = rostel::ber;
namespace ps = platform::snmp;

const uint16_t kObjectId16[] = {1, 3, 6, 1, 2, 1, 1, 2, 0};
const uint16_t kName16[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
const ps::oid kObjectId[] = {1, 3, 6, 1, 2, 1, 1, 2, 0};
const ps::oid kName[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
const uint8_t kCommunity[] = {'p', 'u', 'b', 'l', 'i', 'c'};

// GetResponse: sysObjectID.0 = 1.3.6.1.4.1.32473.2.4.11.2, sysName.0 = "PRINTSERVER1".
const std::vector<uint8_t> kAnswer = {
    0x30, 0x4D, 0x02, 0x01, 0x00, 0x04, 0x06, 'p',  'u',  'b',  'l',  'i',  'c',  0xA2, 0x40,
    0x02, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x34, 0x30, 0x18, 0x06,
    0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x02, 0x00, 0x06, 0x0C, 0x2B, 0x06, 0x01, 0x04,
    0x01, 0x81, 0xFD, 0x59, 0x02, 0x04, 0x0B, 0x02, 0x30, 0x18, 0x06, 0x08, 0x2B, 0x06, 0x01,
    0x02, 0x01, 0x01, 0x05, 0x00, 0x04, 0x0C, 'P',  'R',  'I',  'N',  'T',  'S',  'E',  'R',
    'V',  'E',  'R',  '1'};

void RostelEncodeGet(benchmark::State& state) {
  std::vector<uint8_t> buf(512);
  for (auto _ : state) {
    const size_t begin = ber::bindings_offset(sizeof kCommunity);
    ber::Out out(std::span<uint8_t>(buf).subspan(begin), 512 - static_cast<int32_t>(begin));
    ber::encode_null_binding(out, kObjectId16, 64);
    ber::encode_null_binding(out, kName16, 64);
    ber::Span msg;
    bool ok = ber::finish_request(buf, kCommunity, 0xA0, 257, begin + out.position(), &msg);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(buf.data());
  }
}
BENCHMARK(RostelEncodeGet);

void NetSnmpEncodeGet(benchmark::State& state) {
  std::vector<uint8_t> buf(512);
  for (auto _ : state) {
    ps::Pdu* pdu = ps::snmp_pdu_create(ps::kPduGet);
    ps::snmp_add_null_var(pdu, kObjectId, 9);
    ps::snmp_add_null_var(pdu, kName, 9);
    size_t len = buf.size();
    benchmark::DoNotOptimize(
        ps::snmp_msg_Encode(buf.data(), &len, kCommunity, sizeof kCommunity, ps::kVersion1, pdu));
    ps::snmp_free_pdu(pdu);
  }
}
BENCHMARK(NetSnmpEncodeGet);

// Takes the answer apart as the access class does: headers, then each
// binding with its value.
void RostelDecodeAnswer(benchmark::State& state) {
  for (auto _ : state) {
    platform::ByteReader in(kAnswer.data(), kAnswer.size());
    ber::Header h;
    ber::decode_header(in, &h);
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
  std::vector<uint8_t> msg = kAnswer;
  ps::Pdu* pdu = ps::snmp_pdu_create(0);
  for (auto _ : state) {
    uint8_t community[32];
    size_t clen = sizeof community, len = msg.size();
    long version;
    benchmark::DoNotOptimize(
        ps::snmp_msg_Decode(msg.data(), &len, community, &clen, &version, pdu));
  }
  ps::snmp_free_pdu(pdu);
}
BENCHMARK(NetSnmpDecodeAnswer);

}  // namespace

BENCHMARK_MAIN();
