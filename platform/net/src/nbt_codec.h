// The NetBIOS datagram coder without copies of the data (private to the
// layer): the endpoints encode straight from the caller's bytes and hand
// the receiver a view into what was received.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/net.h"

namespace platform::net {

// Replaces out's contents with the datagram of h's header fields carrying
// `data` (h.data is not used; out keeps its capacity).
void encode_nbt_into(const NbtDatagram& h, std::span<const uint8_t> data, std::vector<uint8_t>& out);
// The same with both names already coded (encode_netbios_name): an endpoint
// codes its own name once, and a route its destination's.
using CodedName = std::array<uint8_t, 34>;
void encode_nbt_coded(const NbtDatagram& h, const CodedName& source, const CodedName& destination,
                      std::span<const uint8_t> data, std::vector<uint8_t>& out);
// What decode_nbt_datagram accepts, its header fields into h and its data
// left where it is (h.data stays empty); false for anything else.
// Names that match `source` or `destination` (a route's coded form) are
// taken from it instead of being decoded again.
bool decode_nbt_view(std::span<const uint8_t> bytes, NbtDatagram* h, std::span<const uint8_t>* data,
                     const NetbiosRoute* source = nullptr, const NetbiosRoute* destination = nullptr);

}  // namespace platform::net
