// The printer capability file printers.dat as the gateway plug-in's printer
// check reads it (`ormidel::look_up_printer`): a printer's alternate
// manufacturer name, bidirectional mode, host-based systems and port speed.
//
// Every manufacturer the file lists, with every model the file has a
// section for: a printer is found only under a listed manufacturer and with
// one of its three values; the alternate name is the listed value cut to 255
// characters; each number is the value's leading decimal number, and a value
// that is absent keeps its default (the reader asks with the default
// "Default", so a value "Default" counts as absent). A manufacturer the file does not list is
// never found; the printer's text stays within its parts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "compat_check.h"
#include "fuzz_check.h"
#include "fuzz_files.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace profile = platform::profile;

namespace {

// The value the file holds for the key; nullopt when it holds none. The
// reader asks with the default "Default", so a value "Default" is none too.
std::optional<std::string> value_of(const std::string& file, const std::string& section, const std::string& key) {
  const std::string v = profile::get_string(file, section, key, "\x01" "absent");
  if (v != profile::get_string(file, section, key, "\x02" "absent") || v == "Default") return std::nullopt;
  return v;
}

// A value the file holds for the key, as a number; def when it holds none.
int32_t number_or(const std::string& file, const std::string& section, const char* key, int32_t def,
                  bool* present) {
  const std::optional<std::string> v = value_of(file, section, key);
  if (!v) return def;
  *present = true;
  return static_cast<int32_t>(std::strtol(v->c_str(), nullptr, 10));
}

void check(const std::string& file, const std::string& manufacturer, const std::string& model) {
  const ormidel::PrinterCapabilities c = ormidel::look_up_printer(file, manufacturer, model);
  const std::optional<std::string> listed = value_of(file, "Manufacturers", manufacturer);
  if (manufacturer.empty() || !listed) {
    FUZZ_CHECK(!c.found);
    return;
  }
  const std::string section = manufacturer + "-" + model;
  bool present = false;
  const int32_t bidi = number_or(file, section, "DriverBidi", 1, &present);
  const int32_t host = number_or(file, section, "HostBased", 0, &present);
  const int32_t speed = number_or(file, section, "PortSpeed", 0, &present);
  FUZZ_CHECK(c.found == present);
  if (!c.found) return;
  FUZZ_CHECK(c.alternate == listed->substr(0, 255));
  FUZZ_CHECK(c.driver_bidi == bidi && c.host_based == host && c.port_speed == speed);
  const std::string text = ormidel::printer_display_text(model, manufacturer, c.alternate);
  FUZZ_CHECK(text.size() <= model.size() + c.alternate.size() + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto path = fuzz::temp_folder("printers-dat") / "printers.dat";
  fuzz::write_all(path, std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string file = path.string();

  const std::vector<std::string> sections = profile::sections(file);
  for (const std::string& manufacturer : profile::keys(file, "Manufacturers")) {
    check(file, manufacturer, "");
    const std::string prefix = platform::text::lower(manufacturer + "-");
    for (const std::string& s : sections)
      if (platform::text::lower(s).rfind(prefix, 0) == 0) check(file, manufacturer, s.substr(prefix.size()));
  }
  check(file, "", "Model");
  check(file, "\x02" "Not Listed", "Model");
  return 0;
}
