// IPX datagrams carried in UDP, as they arrive on the IPX port.
//
// A decoded packet's data is exactly what its header's length announces
// after the 30-byte header, never more than was received, and encoding it
// again gives bytes that decode to the same packet.
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "platform/net.h"

namespace net = platform::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  auto p = net::decode_ipx_packet(in);
  if (!p) return 0;
  FUZZ_CHECK(size >= net::kIpxHeaderSize);
  const size_t announced = (size_t{data[2]} << 8) | data[3];
  FUZZ_CHECK(announced <= size);
  FUZZ_CHECK(p->data.size() + net::kIpxHeaderSize == announced);
  auto bytes = net::encode_ipx_packet(*p);
  FUZZ_CHECK(bytes.size() == announced);
  auto again = net::decode_ipx_packet(bytes);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->packet_type == p->packet_type);
  FUZZ_CHECK(again->destination == p->destination);
  FUZZ_CHECK(again->source == p->source);
  FUZZ_CHECK(again->data == p->data);
  return 0;
}
