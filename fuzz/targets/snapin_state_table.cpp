// The snap-in's state tables in "Tobrin.INI": each value `number,"text",number`
// of the port-status and front-panel sections.
//
// "Default" is no entry; every entry's text is at most 51 characters, holds
// no double quote and comes from the value; the number is the value's
// leading decimal number within an int.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "panel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string value(reinterpret_cast<const char*>(data), size);
  const auto e = tobrin::parse_state_value("KEY", value);
  if (value == "Default") {
    FUZZ_CHECK(!e);
    return 0;
  }
  FUZZ_CHECK(e.has_value());
  FUZZ_CHECK(e->key == "KEY");
  FUZZ_CHECK(e->text.size() <= 51);
  FUZZ_CHECK(e->text.find('"') == std::string::npos);
  FUZZ_CHECK(e->text.empty() || value.find(e->text) != std::string::npos);
  if (value.empty() || value[0] == ',') FUZZ_CHECK(e->number == 0);
  return 0;
}
