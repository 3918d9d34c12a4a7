// Port paths as callers of the port monitor hand them over (AddPortEx) and
// Destinations as the registry holds them. A path that splits gives a port
// name and a Destination within the build's limits that split again to the
// same parts; a stored Destination decodes within its 96 bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "portpath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto* limits : {&portmon::kWideLimits, &portmon::kNarrowLimits}) {
    portmon::PortSpec spec;
    if (portmon::split_port_path(text, *limits, true, &spec) != portmon::PathError::kNone) {
      FUZZ_CHECK(spec.device.empty() && spec.share.empty());
      continue;
    }
    FUZZ_CHECK(text.size() <= limits->port_path);
    FUZZ_CHECK(spec.port_name().size() <= limits->port_name);
    FUZZ_CHECK(spec.destination().size() <= limits->destination);
    FUZZ_CHECK(portmon::check_destination(spec.destination(), *limits) == portmon::PathError::kNone);
    portmon::PortSpec again;
    const std::string plain = "\\\\" + spec.device + "\\" + spec.share;
    FUZZ_CHECK(portmon::split_port_path(plain, *limits, false, &again) == portmon::PathError::kNone);
    FUZZ_CHECK(again.port_name() == spec.port_name());
  }
  for (bool wide : {true, false}) {
    std::string out;
    const bool ok = portmon::decode_destination(data, size, wide, &out);
    FUZZ_CHECK(ok == (size <= portmon::kMaxDestinationBytes));
    FUZZ_CHECK(out.size() <= portmon::kMaxDestinationBytes);
    if (ok && !wide && out.find('\0') == std::string::npos) {
      std::string back;
      const auto stored = portmon::encode_destination(out, false);
      if (stored.size() <= portmon::kMaxDestinationBytes) {
        FUZZ_CHECK(portmon::decode_destination(stored.data(), stored.size(), false, &back) && back == out);
      }
    }
  }
  return 0;
}
