// NetBIOS datagrams as they arrive on the NetBIOS datagram port.
//
// A decoded datagram's data lies within what was received, and encoding it
// again gives bytes that decode to the same datagram.
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "platform/net.h"

namespace net = platform::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  auto d = net::decode_nbt_datagram(in);
  if (!d) return 0;
  // Header (10 bytes) and two encoded names (34 bytes each) come first.
  FUZZ_CHECK(d->data.size() + 10 + 2 * 34 <= size);
  auto again = net::decode_nbt_datagram(net::encode_nbt_datagram(*d));
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->type == d->type);
  FUZZ_CHECK(again->id == d->id);
  FUZZ_CHECK(again->source_ip == d->source_ip);
  FUZZ_CHECK(again->source_port == d->source_port);
  FUZZ_CHECK(again->source == d->source);
  FUZZ_CHECK(again->destination == d->destination);
  FUZZ_CHECK(again->data == d->data);
  FUZZ_CHECK(net::netbios_text(d->source).size() <= 15);
  return 0;
}
