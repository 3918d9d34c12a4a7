// NetBIOS datagrams as they arrive on the NetBIOS datagram port.
//
// A decoded datagram's data lies within what was received, and encoding it
// again gives bytes that decode to the same datagram. The endpoint's own
// decode, handed the routes it keeps (fresh ones, not coded yet, and ones
// coded from names it has seen), accepts exactly the same datagrams and
// gives the same names and data.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "fuzz_check.h"
#include "nbt_codec.h"
#include "platform/net.h"

namespace net = platform::net;

namespace {

void check_view(std::span<const uint8_t> in, const std::optional<net::NbtDatagram>& d,
                const net::NetbiosRoute* source, const net::NetbiosRoute* destination) {
  net::NbtDatagram h;
  std::span<const uint8_t> body;
  const bool ok = net::decode_nbt_view(in, &h, &body, source, destination);
  FUZZ_CHECK(ok == d.has_value());
  if (!ok) return;
  FUZZ_CHECK(h.source == d->source);
  FUZZ_CHECK(h.destination == d->destination);
  FUZZ_CHECK(body.size() == d->data.size() && std::equal(body.begin(), body.end(), d->data.begin()));
  FUZZ_CHECK(body.data() >= in.data() && body.data() + body.size() <= in.data() + in.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  auto d = net::decode_nbt_datagram(in);
  const net::NetbiosRoute fresh;
  check_view(in, d, &fresh, &fresh);
  check_view(in, d, nullptr, nullptr);
  if (d) {
    // Routes of the datagram's own names, of the two swapped, and of a
    // name that differs from the source in its last byte.
    const net::NetbiosRoute from(d->source), to(d->destination);
    net::NetbiosName near = d->source;
    near[15] ^= 1;
    const net::NetbiosRoute other(near);
    check_view(in, d, &from, &to);
    check_view(in, d, &to, &from);
    check_view(in, d, &other, &fresh);
  }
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
