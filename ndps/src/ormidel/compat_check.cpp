#include "compat_check.h"

#include <array>
#include <cstdlib>

#include "host_libraries.h"
#include "platform/profile.h"
#include "platform/ui.h"
#include "resources.h"
#include "snmpio.h"

namespace ormidel {
namespace ui = platform::ui;

namespace {

// What the capability file's reads give for a value that is not there.
constexpr const char* kAbsent = "Default";
constexpr size_t kFieldRoom = 255;
constexpr uint32_t kDeviceIdRoom = 512;
constexpr const char* kAdjustedModel = "QMS magicolor 2";

std::string cut(std::string s) {
  if (s.size() > kFieldRoom) s.resize(kFieldRoom);
  return s;
}

// A value of the file as a decimal number; false when absent.
bool number_of(const std::string& file, const std::string& section, const char* key, int32_t* out) {
  const std::string v = platform::profile::get_string(file, section, key, kAbsent);
  if (v == kAbsent) return false;
  *out = static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10));
  return true;
}

std::string tail_after(const std::string& s, size_t n) { return n < s.size() ? s.substr(n) : std::string(); }

}  // namespace

DeviceId parse_device_id(const std::string& id) {
  DeviceId out;
  std::string mkey, dkey;
  if (id.find("MANUFACTURER") != std::string::npos) {
    mkey = "MANUFACTURER";
    dkey = "MODEL";
    out.long_keys = true;
  } else if (id.find("MFG") != std::string::npos) {
    mkey = "MFG";
    dkey = "MDL";
  } else {
    return out;
  }
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : id) {
    if (c == ':' || c == ';') {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  pieces.push_back(piece);
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    if (pieces[i] == mkey) out.manufacturer = cut(pieces[i + 1]);
    else if (pieces[i] == dkey) out.model = cut(pieces[i + 1]);
  }
  return out;
}

std::string printer_display_text(const std::string& model, const std::string& manufacturer,
                                 const std::string& alternate) {
  const bool has_alternate = !alternate.empty() && model.find(alternate) != std::string::npos;
  const bool has_manufacturer = !manufacturer.empty() && model.find(manufacturer) != std::string::npos;
  if (has_alternate && has_manufacturer) return tail_after(model, manufacturer.size());
  if (has_alternate) return model;
  if (has_manufacturer) return alternate + tail_after(model, manufacturer.size());
  return alternate + " " + model;
}

PrinterCapabilities look_up_printer(const std::string& file, const std::string& manufacturer,
                                    const std::string& model) {
  PrinterCapabilities c;
  if (manufacturer.empty()) return c;
  const std::string alternate = platform::profile::get_string(file, "Manufacturers", manufacturer, kAbsent);
  if (alternate == kAbsent) return c;
  c.alternate = cut(alternate);
  const std::string section = manufacturer + "-" + model;
  const bool bidi = number_of(file, section, "DriverBidi", &c.driver_bidi);
  const bool host = number_of(file, section, "HostBased", &c.host_based);
  const bool speed = number_of(file, section, "PortSpeed", &c.port_speed);
  c.found = bidi || host || speed;
  return c;
}

std::string host_based_warning(int32_t host_based) {
  // The systems by bit, taken from the top while each still fits.
  static const std::array<std::pair<int32_t, uint32_t>, 4> kSystems = {
      {{8, 57370}, {4, 57369}, {2, 57368}, {1, 57367}}};
  int32_t left = host_based;
  std::vector<uint32_t> lines;
  for (const auto& [bit, text] : kSystems) {
    if (left >= bit) {
      left -= bit;
      lines.insert(lines.begin(), text);
    }
  }
  if (lines.empty()) return {};
  std::string s = load_string(lines.size() == 1 ? 57365 : 57366) + "\n\n";
  for (uint32_t text : lines) s += "\t" + load_string(text) + "\n";
  return s;
}

CPrinterCompatibilityCheck::CPrinterCompatibilityCheck(std::string read_community, std::string write_community)
    : read_community_(std::move(read_community)), write_community_(std::move(write_community)) {}

void CPrinterCompatibilityCheck::Run(const PrintServerPortRow& row, const std::string& device_password) {
  if (row.kind != kPortParallel || row.port_number == 0) return;
  const uint8_t m = row.model;
  const uint16_t p = row.port_number;
  std::vector<Scalar> id(1);
  id[0].column = 12;
  id[0].text = true;
  id[0].room = kDeviceIdRoom;
  // The get-next answers with the next port that has a printer: only port
  // p's own answer tells of the printer on port p.
  uint32_t answered = 0;
  if (query_scalars(SNMP_OP_GETNEXT, row.peer.address, read_community_, {m, 3, 5, 1, 1}, id, 1024, p - 1u,
                    &answered) != SNMP_SUCCESS ||
      answered != p || id[0].value.empty())
    return;
  device_id_ = id[0].value;
  const DeviceId parsed = parse_device_id(device_id_);
  const PrinterCapabilities caps =
      look_up_printer(admin_file_path("printers.dat"), parsed.manufacturer, parsed.model);
  if (!caps.found) return;
  display_ = printer_display_text(parsed.model, parsed.manufacturer, caps.alternate);

  std::vector<Scalar> port(2);
  port[0].column = 7;
  port[0].number = static_cast<uint32_t>(caps.driver_bidi);
  port[1].column = 5;
  port[1].number = static_cast<uint32_t>(caps.port_speed);
  query_scalars(SNMP_OP_SET, row.peer.address, device_password.empty() ? write_community_ : device_password,
                {m, 3, 5, 1, 1}, port, 512, p);

  const unsigned warning = ui::MB_OK | ui::MB_ICONWARNING;
  const std::string caption = load_string(57371);
  // A printer that is host-based nowhere gets no warning at all.
  if (const std::string text = host_based_warning(caps.host_based); !text.empty())
    ui::messages().Show(text, caption, warning);

  bool adjusted = false;
  const HostLibraries& libs = host_libraries();
  std::array<std::string, 3> entry;
  if (libs.read_agent_entry && libs.write_agent_attribute && libs.read_agent_entry(3, kAdjustedModel, &entry) &&
      entry[0] == kAdjustedModel)
    adjusted = libs.write_agent_attribute(entry);
  if (adjusted) {
    std::string text = load_string(57361);
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, display_);
    ui::messages().Show(text, caption, warning);
  } else {
    ui::messages().Show(load_string(57362), caption, warning);
  }
}

}  // namespace ormidel
