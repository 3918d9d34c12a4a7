// Discovery answers as they come back over NetBIOS and IPX.
//
// An accepted answer names a device with 1 to 15 printable characters that
// all lie within the datagram, and carries one of the known device types.
#include <algorithm>
#include <cstdint>
#include <span>

#include "discovery.h"
#include "fuzz_check.h"

namespace {

void check(const sarvid::Answer& a, size_t size) {
  FUZZ_CHECK(!a.name.empty());
  FUZZ_CHECK(a.name.size() <= 15);
  FUZZ_CHECK(a.name.size() < size);
  FUZZ_CHECK(std::all_of(a.name.begin(), a.name.end(),
                         [](char c) { return static_cast<uint8_t>(c) >= 0x20; }));
  FUZZ_CHECK(a.type >= 0 && a.type <= 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  auto over_netbios = sarvid::parse_answer(in, false);
  auto over_ipx = sarvid::parse_answer(in, true);
  if (over_netbios) check(*over_netbios, size);
  if (over_ipx) check(*over_ipx, size);
  // The old form comes over NetBIOS only; the extended forms other than the
  // IPX-only answer read the same on both carriages.
  if (over_ipx && over_ipx->extended && over_netbios) {
    FUZZ_CHECK(over_netbios->name == over_ipx->name);
    FUZZ_CHECK(over_netbios->type == over_ipx->type);
  }
  if (over_ipx) FUZZ_CHECK(over_ipx->extended);
  return 0;
}
