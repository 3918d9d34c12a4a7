// printers.dat: the names under which Windows lists printers that report
// other names, and whether a printer is host-based or bidirectional.
#include <dlfcn.h>

#include <filesystem>

#include "platform/profile.h"
#include "quenlin.h"
#include "resources.h"

using namespace quenlin;
namespace profile = platform::profile;

// dladdr tells which loaded library file contains this function, so printers.dat is looked for
// beside the library and not in the working directory. If dladdr fails, dir stays empty and the
// result is the bare relative name "printers.dat".
std::string GetPrintersIniFilename() {
  Dl_info info{};
  std::filesystem::path dir;
  if (::dladdr(reinterpret_cast<void*>(&GetPrintersIniFilename), &info) && info.dli_fname)
    dir = std::filesystem::absolute(info.dli_fname).parent_path();
  return (dir / "printers.dat").string();
}

void GetPrintersIniFileVersion(unsigned& major, unsigned& minor) {
  const std::string file = GetPrintersIniFilename();
  major = static_cast<unsigned>(profile::get_int(file, "Version", "MajorVersion", 0));
  minor = static_cast<unsigned>(profile::get_int(file, "Version", "MinorVersion", 0));
}

void QbSrvcsSetAppName(const std::string& name) {
  set_app_name(name);
  unsigned major = 0, minor = 0;
  GetPrintersIniFileVersion(major, minor);
  // Only major version 1 passes quietly. A missing entry reads as 0 and so warns too, but the
  // warning stops nothing: the application name is already set and the caller goes on.
  if (major != 1) show_box(str(216), platform::ui::MB_OK | platform::ui::MB_ICONWARNING);
}

// The list is allocated even when it stays empty, and the caller releases it with
// FreeAlternateManufacturerNames. The lookup key is lower case, and a value equal to that key adds
// nothing.
std::list<std::string>* GetAlternateManufacturerNames(const std::string& manufacturer) {
  auto* out = new std::list<std::string>;
  const std::string key = lower(manufacturer);
  const std::string value = profile::get_string(GetPrintersIniFilename(), "Manufacturers", key, "");
  if (!value.empty() && value != key) out->push_back(value);
  return out;
}

void FreeAlternateManufacturerNames(std::list<std::string>* list) { delete list; }

namespace {
// The printer's section: manufacturer, hyphen, model.
std::string printer_section(const std::string& manufacturer, const std::string& model) {
  return manufacturer + "-" + model;
}
// Values are read into fixed buffers of this size.
constexpr size_t kValueRoom = 1024;
std::string value_of(const std::string& section, const std::string& key) {
  std::string v = profile::get_string(GetPrintersIniFilename(), section, key, "");
  // One place is left for the terminator, so at most 1023 characters survive.
  if (v.size() > kValueRoom - 1) v.resize(kValueRoom - 1);
  return v;
}
}  // namespace

// Order matters to a caller that takes the first match: the bare model if asked for, then the
// file's ModelName, then the joined form. For "Maker" and "M1" the section read is "Maker-M1" and
// the last entry is "Maker M1", so the list is never empty.
std::list<std::string>* GetAlternateModelNames(const std::string& manufacturer, const std::string& model,
                                               int with_model) {
  auto* out = new std::list<std::string>;
  if (with_model) out->push_back(model);
  const std::string name = value_of(printer_section(manufacturer, model), "ModelName");
  if (!name.empty()) out->push_back(name);
  out->push_back(manufacturer + " " + model);
  return out;
}

void FreeAlternateModelNames(std::list<std::string>* list) { delete list; }

int IsHostBased(const std::string& manufacturer, const std::string& model) {
  const int32_t mask = profile::get_int(GetPrintersIniFilename(), printer_section(manufacturer, model), "HostBased", 0);
  int32_t bits = 0;
  switch (GetWhichOS()) {
    case kOsWin95: bits = 1; break;
    case kOsWin98: bits = 2; break;
    case kOsWinME: bits = 3; break;
    case kOsNT40: bits = 4; break;
    default: return 0;
  }
  return (mask & bits) ? 1 : 0;
}

int IsDriverBidiAttributeSet(const std::string& manufacturer, const std::string& model,
                             const std::string& language_monitor) {
  const std::string file = GetPrintersIniFilename();
  if (!manufacturer.empty() && !model.empty()) {
    // The default 2 stands for "no entry". Any other value settles the answer here, so an explicit
    // 0 for the model returns 0 even if the language monitor's section says 1.
    const int32_t v = profile::get_int(file, printer_section(manufacturer, model), "DriverBidi", 2);
    if (v != 2) return v == 1 ? 1 : 0;
  }
  if (!language_monitor.empty()) return profile::get_int(file, language_monitor, "DriverBidi", 2) == 1 ? 1 : 0;
  return 0;
}
