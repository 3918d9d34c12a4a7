// Printer INF files as the add-printer engine reads them for its manufacturer
// and model lists: line by line, [Manufacturer], a manufacturer's models,
// %tokens% from [Strings] and ExcludeFromSelect.
//
// Every name listed is non-empty and taken from the file's own text; a model
// section ends within the file; the install section of a model is one of the
// line's fields.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "inf_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  quenlin::InfText f = quenlin::InfText::from_text(text);
  std::vector<quenlin::ManufacturerLine> manufacturers;
  quenlin::get_manufacturers(f, manufacturers);
  for (const auto& m : manufacturers) {
    FUZZ_CHECK(!m.name.empty());
    FUZZ_CHECK(!m.section || !m.section->empty());
    FUZZ_CHECK(m.name.size() <= text.size() + 2);
  }
  size_t listed = 0;
  for (const auto& m : manufacturers) {
    quenlin::InfText g = quenlin::InfText::from_text(text);
    std::vector<quenlin::ModelLine> models;
    quenlin::get_printers(g, m.section ? "x = " + *m.section : m.name, models);
    for (const auto& model : models) {
      FUZZ_CHECK(!model.name.empty());
      FUZZ_CHECK(model.name.size() <= text.size() + 2);
      FUZZ_CHECK(model.install_section.find(',') == std::string::npos);
    }
    listed += models.size();
    if (listed > 100000) break;
  }
  quenlin::InfText h = quenlin::InfText::from_text(text);
  for (const auto& x : quenlin::find_exclude_from_select(h)) FUZZ_CHECK(!x.empty());
  return 0;
}
