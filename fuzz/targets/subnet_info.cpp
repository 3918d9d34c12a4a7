// The configured subnets of the gateway plug-in, as its SubnetInfo registry
// value holds them ("net,mask;net,mask;").
//
// At most 100 pairs are kept; every pair kept or refused is counted; the
// text written back from the pairs parses to the same pairs, with nothing
// refused.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t rejected = 0;
  const auto subnets = ormidel::parse_subnet_info(text, &rejected);
  FUZZ_CHECK(subnets.size() <= ormidel::kMaxConfiguredSubnets);
  FUZZ_CHECK(subnets.size() + rejected <= size);
  const std::string again = ormidel::format_subnet_info(subnets);
  size_t rejected_again = 99;
  const auto back = ormidel::parse_subnet_info(again, &rejected_again);
  FUZZ_CHECK(rejected_again == 0);
  FUZZ_CHECK(back.size() == subnets.size());
  for (size_t i = 0; i < back.size(); ++i)
    for (int k = 0; k < 4; ++k) {
      FUZZ_CHECK(back[i].network[k] == subnets[i].network[k]);
      FUZZ_CHECK(back[i].mask[k] == subnets[i].mask[k]);
    }
  return 0;
}
