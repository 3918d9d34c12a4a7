// The IEEE 1284 device-id string a print server reports for the printer on
// a port, as the add printer wizard's print server page reads the maker and
// the model from it. Both come from inside one field of the input, hold no
// field separator, and a text without any key stays without either.
#include <cstdint>
#include <string>
#include <string_view>

#include "discovery_page.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const jastel::Ieee1284Id id = jastel::parse_1284_id(text);
  for (const std::string& value : {id.manufacturer, id.model}) {
    FUZZ_CHECK(value.size() <= text.size());
    FUZZ_CHECK(value.find(';') == std::string::npos);
    FUZZ_CHECK(text.find(value) != std::string_view::npos);
  }
  if (text.find(':') == std::string_view::npos) FUZZ_CHECK(id.manufacturer.empty() && id.model.empty());
  // The value after the last "MDL:" key is the model, whatever came before.
  const std::string again = std::string(text) + ";MDL:X";
  FUZZ_CHECK(jastel::parse_1284_id(again).model == "X");
  return 0;
}
