// The IEEE 1284 device id a print server reports for the printer on a
// parallel port, as the gateway plug-in's printer check reads it, and the
// printer's text made from it.
//
// Manufacturer and model are pieces of the id, at most 255 characters; the
// long keys are taken only when the id names them; the printer's text never
// holds more than the model, the alternate name and one blank.
#include <cstdint>
#include <string>

#include "compat_check.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string id(reinterpret_cast<const char*>(data), size);
  const ormidel::DeviceId d = ormidel::parse_device_id(id);
  FUZZ_CHECK(d.manufacturer.size() <= 255 && d.model.size() <= 255);
  FUZZ_CHECK(d.manufacturer.empty() || id.find(d.manufacturer) != std::string::npos);
  FUZZ_CHECK(d.model.empty() || id.find(d.model) != std::string::npos);
  FUZZ_CHECK(!d.long_keys || id.find("MANUFACTURER") != std::string::npos);
  for (const std::string& alternate : {std::string(), d.manufacturer, std::string("Alternate Inc")}) {
    const std::string text = ormidel::printer_display_text(d.model, d.manufacturer, alternate);
    FUZZ_CHECK(text.size() <= d.model.size() + alternate.size() + 1);
  }
  return 0;
}
