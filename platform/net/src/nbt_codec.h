// The NetBIOS datagram coder without copies of the data (private to the
// layer): the endpoints encode straight from the caller's bytes and hand
// the receiver a view into what was received.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/net.h"

namespace platform::net {

struct NbtHeader {
  DatagramType type = DatagramType::DirectUnique;
  uint16_t id = 0;
  uint32_t source_ip = 0;
  uint16_t source_port = 0;
  NetbiosName source{};
  NetbiosName destination{};
};

// Replaces out's contents with the datagram (its capacity is kept).
void encode_nbt_into(const NbtHeader& h, std::span<const uint8_t> data, std::vector<uint8_t>& out);
// What decode_nbt_datagram accepts, with the data left where it is; false
// for anything else.
bool decode_nbt_view(std::span<const uint8_t> bytes, NbtHeader* h, std::span<const uint8_t>* data);

}  // namespace platform::net
