// Discovery answers as they come back over NetBIOS and IPX.
//
// An accepted answer names a device with printable characters that all lie
// within the datagram, and carries one of the known device types. The name
// may be longer than a NetBIOS name (only its first 8 characters address the
// device over NetBIOS), but never longer than the device management
// library's 20-byte name fields hold with their terminator; the two forms
// that carry the name in an 8-byte field give at most 8 characters.
#include <algorithm>
#include <cstdint>
#include <span>

#include "discovery.h"
#include "fuzz_check.h"

namespace {

uint16_t command_of(std::span<const uint8_t> in) {
  return static_cast<uint16_t>(in[8] | in[9] << 8);
}

void check(const sarvid::Answer& a, std::span<const uint8_t> in) {
  FUZZ_CHECK(!a.name.empty());
  FUZZ_CHECK(a.name.size() <= 19);
  FUZZ_CHECK(std::all_of(a.name.begin(), a.name.end(),
                         [](char c) { return static_cast<uint8_t>(c) >= 0x20; }));
  if (!a.extended || command_of(in) == 257) {
    FUZZ_CHECK(a.name.size() <= 8);
  } else {
    // The text at offset 60 ends with its terminator inside the datagram.
    FUZZ_CHECK(60 + a.name.size() < in.size());
    FUZZ_CHECK(in[60 + a.name.size()] == 0);
  }
  FUZZ_CHECK(a.type >= 0 && a.type <= 8 && a.type != 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  auto over_netbios = sarvid::parse_answer(in, false);
  auto over_ipx = sarvid::parse_answer(in, true);
  if (over_netbios) check(*over_netbios, in);
  if (over_ipx) check(*over_ipx, in);
  // The old form comes over NetBIOS only; the extended forms other than the
  // IPX-only answer read the same on both carriages.
  if (over_ipx && over_ipx->extended && over_netbios) {
    FUZZ_CHECK(over_netbios->name == over_ipx->name);
    FUZZ_CHECK(over_netbios->type == over_ipx->type);
  }
  if (over_ipx) FUZZ_CHECK(over_ipx->extended);
  return 0;
}
