// Printer driver installation: the version's set of printer INF files, the
// model's install section queued and committed (or scanned, where the files
// come from cabinets), the language monitor and print processor the INF
// names, and the driver registered with the spooler.
#include <fstream>
#include <set>

#include "disk_files.h"
#include "platform/paths.h"
#include "platform/setupapi.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "quenlin.h"
#include "resources.h"
#include "spool.h"

namespace setupapi = platform::setupapi;
namespace sp = platform::spooler;
namespace text = platform::text;
namespace fs = std::filesystem;
using namespace quenlin;

namespace {

// The engine does not act for a Windows version it does not know.
constexpr uint32_t kErrorNotSupported = 50;
// Texts read from an INF are kept to the length the system's buffers hold.
constexpr size_t kInfTextRoom = 260;

// Cuts by bytes and without an error, so a longer INF text is shortened to 260 and the
// installation continues with it.
std::string cut(std::string s) {
  if (s.size() > kInfTextRoom) s.resize(kInfTextRoom);
  return s;
}

// Keeps "key absent" (nullopt) apart from "key present but empty". The fallbacks in
// MakeAddPrinterDriverCall depend on this, because value_or replaces only an absent key.
std::optional<std::string> key_value(const setupapi::InfSet& inf, const std::string& section, const char* key,
                                      size_t n = 1) {
  auto v = inf.field(section, key, n);
  if (v) *v = cut(*v);
  return v;
}

// A key from the first of two sections that has it.
const setupapi::InfLine* first_line(const setupapi::InfSet& inf, const std::string& a, const std::string& b,
                                    const char* key) {
  if (const auto* l = inf.find_line(a, key)) return l;
  return inf.find_line(b, key);
}

// "name,file" in one field, or name and file in two.
std::pair<std::string, std::string> name_and_file(const setupapi::InfLine& l) {
  const std::string f1 = cut(l.field(1).value_or(""));
  if (const size_t comma = f1.find(','); comma != std::string::npos)
    return {trim(f1.substr(0, comma)), trim(f1.substr(comma + 1))};
  return {f1, cut(l.field(2).value_or(""))};
}

// A monitor's or processor's file is named by the driver's INF and copied
// into a system folder: a plain file name, never a path out of it.
bool plain_file_name(const std::string& name) {
  return name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// The folder is removed before the extension is searched for, so a dot in a folder name does no
// harm: "C:\a.b\UNIDRV.DLL" gives "UNIDRV", and "C:\a.b\UNIDRV" gives the same.
std::string base_name(const std::string& path) {
  std::string s = path;
  if (const size_t slash = s.find_last_of("\\/"); slash != std::string::npos) s = s.substr(slash + 1);
  if (const size_t dot = s.rfind('.'); dot != std::string::npos) s.resize(dot);
  return s;
}

// Works on the path text alone, without touching the disk. With dir /w/drv, the target
// /w/drv/3/a.dll gives "3\a.dll", while /w/other/a.dll starts with ".." and gives an empty string,
// which callers read as "not a driver directory file".
std::string relative_to(const fs::path& dir, const fs::path& target) {
  const fs::path rel = target.lexically_relative(dir);
  if (rel.empty() || *rel.begin() == "..") return {};
  std::string out;
  for (const auto& part : rel) {
    if (!out.empty()) out += '\\';
    out += part.string();
  }
  return out;
}

// Windows file names ignore case, so "A.DLL" after "a.dll" is dropped and the first spelling and
// position are kept.
void add_once(std::vector<std::string>& list, const std::string& name) {
  for (const auto& n : list)
    if (text::equal_nocase(n, name)) return;
  list.push_back(name);
}

// Each name is followed by a zero byte, but the list's own closing zero is not added. "A.DLL" and
// "B.DLL" give 12 bytes; MakeAddPrinterDriverCall appends the thirteenth for the spooler.
std::string multi_string(const std::vector<std::string>& files) {
  std::string out;
  for (const auto& f : files) {
    out += f;
    out += '\0';
  }
  return out;
}

// The first needed file opens the set and the rest are appended to it. A needed file that fails
// ends the call with its error, leaving the set partly filled; failures of optional files are
// ignored because not every system has them.
uint32_t open_set(setupapi::InfSet& inf, std::initializer_list<const char*> needed,
                  std::initializer_list<const char*> optional) {
  bool first = true;
  for (const char* f : needed) {
    const uint32_t e = first ? inf.open(f) : inf.append(f);
    first = false;
    if (e) return e;
  }
  for (const char* f : optional) inf.append(f);
  return 0;
}

// A failure to create the folder is not tested on its own, since the copy into the absent folder
// then fails and gives false. An existing target is overwritten.
bool copy_into(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) return false;
  fs::create_directories(to.parent_path(), ec);
  return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

}  // namespace

// Removes the last extension only when there are at least two dots, so the result still has a
// driver's extension: "ABC.DRV.NT" becomes "ABC.DRV", while "ABC.DRV" and "ABC" stay as they are.
void CPrinterDriverInfo::GetFileNameFromSectionName(std::string& name) {
  const size_t first = name.find('.');
  const size_t last = name.rfind('.');
  if (first != std::string::npos && first != last) name.resize(last);
}

uint32_t CPrinterDriverInfo::GetWindows95InfFile(setupapi::InfSet& inf) {
  return open_set(inf, {"msprint.inf", "msprint2.inf", "layout.inf"}, {"layout1.inf"});
}
uint32_t CPrinterDriverInfo::GetWindows98InfFile(setupapi::InfSet& inf) {
  return open_set(inf, {"msprint.inf", "msprint2.inf", "msprint3.inf", "msprint4.inf", "layout.inf"},
                  {"layout1.inf", "layout2.inf"});
}
uint32_t CPrinterDriverInfo::GetWindowsMEInfFile(setupapi::InfSet& inf) { return GetWindows98InfFile(inf); }
uint32_t CPrinterDriverInfo::GetWindowsNTInfFile(setupapi::InfSet& inf) {
  return open_set(inf, {"ntprint.inf", "layout.inf"}, {});
}
// Reads an ANSI form of the printer INF here, unlike the NT set, which names ntprint.inf itself.
// The file must therefore exist before a Windows 2000 installation starts, or the open fails.
uint32_t CPrinterDriverInfo::GetWindows2000InfFile(setupapi::InfSet& inf) {
  return open_set(inf, {"AnsiNtprint.inf", "layout.inf"}, {});
}

// A default destination in the user-defined range is only a number until a folder is tied to it,
// so this must run before the section is queued. A missing, system-defined or more than 32-bit id
// needs no tie and counts as success.
uint32_t CPrinterDriverInfo::AssociateDirId(setupapi::InfSet& inf, const std::string& driver_dir) {
  const auto id = inf.int_field("DestinationDirs", "DefaultDestDir", 1);
  if (!id || *id < setupapi::kDirUserDefinedFirst || *id > 0xFFFFFFFFll) return 0;
  return inf.set_dir_id(static_cast<uint32_t>(*id), driver_dir);
}

uint32_t CPrinterDriverInfo::BuildInfFile(const std::string& driver_dir, setupapi::InfSet& inf) {
  // The preset error is what an unknown version returns; no INF file is opened for it.
  uint32_t e = kErrorNotSupported;
  switch (GetWhichOS()) {
    case kOsWin95: e = GetWindows95InfFile(inf); break;
    case kOsWin98: e = GetWindows98InfFile(inf); break;
    case kOsWinME: e = GetWindowsMEInfFile(inf); break;
    case kOsNT40: e = GetWindowsNTInfFile(inf); break;
    case kOsWin2000: e = GetWindows2000InfFile(inf); break;
    default: break;
  }
  if (e) return e;
  return AssociateDirId(inf, driver_dir);
}

// Zero means not installed and leaves file_base empty, so a caller's earlier value does not
// survive a failed search. The name is compared without case.
int CPrinterDriverInfo::IsPrinterDriverInstalled(const std::string& driver, std::string& file_base) {
  file_base.clear();
  for (const auto& d : spool::drivers()) {
    if (!text::equal_nocase(d.name, driver)) continue;
    file_base = base_name(d.driver_path);
    return 1;
  }
  return 0;
}

// Registers the driver last, after the monitor and processor it names have been added, because the
// spooler resolves those names during registration. The driver's own files must already be in the
// driver directory. Outputs are filled on the way, so after an error they can hold partial
// results.
uint32_t CPrinterDriverInfo::MakeAddPrinterDriverCall(setupapi::InfSet& inf, const std::string& model,
                                                      const std::string& section, const std::string& source_dir,
                                                      const std::vector<std::string>* files, DriverOutputs& out) {
  // Without a DataSection entry the install section doubles as the data section, and the two-step
  // lookups below simply search it twice.
  const std::string data = key_value(inf, section, "DataSection").value_or(section);
  auto from_both = [&](const char* key) -> std::optional<std::string> {
    if (auto v = key_value(inf, section, key)) return v;
    return key_value(inf, data, key);
  };
  std::string fallback = section;
  GetFileNameFromSectionName(fallback);
  // Lookup runs from the install section to the data section to the name derived from the section.
  // A section "ABC.DRV.NT" with no DriverFile and no DataFile gives "ABC.DRV" for both, and the
  // configuration file then follows the data file.
  std::string driver_file = from_both("DriverFile").value_or(fallback);
  std::string data_file = from_both("DataFile").value_or(fallback);
  std::string config_file = key_value(inf, data, "ConfigFile").value_or(data_file);
  std::optional<std::string> help_file = key_value(inf, data, "HelpFile");
  // Platform id 1 is the Windows 95 family. The same environment text selects the monitor's,
  // processor's and driver's registration, so the three must agree.
  const std::string env = GetOSPlatformId(nullptr, nullptr) == 1 ? "Windows 4.0" : "Windows NT x86";

  std::string monitor;
  if (const auto* l = first_line(inf, section, data, "LanguageMonitor")) {
    auto named = name_and_file(*l);
    // Named members, not a structured binding: a lambda below captures the
    // name, which not every compiler we build with allows for a binding.
    std::string& name = named.first;
    std::string& file = named.second;
    // Tested before the copy and before registration, so a name with a path ends the step without
    // adding the monitor or the driver.
    if (!plain_file_name(file)) return sp::ERROR_INVALID_PARAMETER;
    const auto installed = spool::monitors();
    const bool known = std::any_of(installed.begin(), installed.end(),
                                   [&](const std::string& m) { return text::equal_nocase(m, name); });
    // A monitor the spooler already has is neither copied nor added again. Its file output then
    // stays empty, while its name is still passed on below.
    if (!known && !file.empty()) {
      // The monitor counts as installed whatever the spooler answers; its
      // file is named only when it was copied, so the package never lists
      // a file that is not there.
      if (copy_into(fs::path(source_dir.empty() ? platform::paths::inf_dir() : fs::path(source_dir)) / file,
                    platform::paths::system_dir() / file))
        out.language_monitor_file = file;
      sp::MONITOR_INFO_2 mi{name.data(), const_cast<char*>(env.c_str()), file.data()};
      sp::AddMonitor(nullptr, 2, reinterpret_cast<const uint8_t*>(&mi));
    }
    monitor = name;
    out.language_monitor = name;
  }
  out.data_type = key_value(inf, data, "DefaultDataType").value_or("");

  if (const auto* l = first_line(inf, data, section, "PrintProcessor")) {
    auto named = name_and_file(*l);
    std::string& name = named.first;
    std::string& file = named.second;
    if (!plain_file_name(file)) return sp::ERROR_INVALID_PARAMETER;
    const auto installed = spool::print_processors(env);
    const bool known = std::any_of(installed.begin(), installed.end(),
                                   [&](const std::string& p) { return text::equal_nocase(p, name); });
    if (!known && !file.empty()) {
      // Added under its name once copied; it counts as installed whatever
      // the spooler answers, and its file is named only when it was copied.
      const fs::path dir = spool::print_processor_directory(env);
      // Unlike a monitor, which goes to the system folder, a processor's file belongs in the
      // spooler's directory for this environment.
      if (copy_into(fs::path(source_dir.empty() ? platform::paths::inf_dir() : fs::path(source_dir)) / file, dir / file))
        out.print_processor_file = file;
      sp::AddPrintProcessor(nullptr, env.c_str(), file.c_str(), name.c_str());
    }
    out.print_processor = name;
  }
  if (const auto* l = first_line(inf, data, section, "VendorSetup")) {
    auto [lib, entry] = name_and_file(*l);
    out.vendor_setup = lib;
    out.vendor_setup_entry = entry;
  }
  out.driver_file = driver_file;

  // The spooler reads this list up to two zero bytes in a row, hence the extra one. With no files
  // the string stays empty and a null pointer is passed instead.
  std::string dependent = files && !files->empty() ? multi_string(*files) + '\0' : std::string();
  std::string name = model;
  // The structure only points into the local strings, so they must stay alive and unchanged until
  // AddPrinterDriver returns. Optional entries are null when absent, not pointers to empty text.
  sp::DRIVER_INFO_3 d{};
  d.cVersion = 0;
  d.pName = name.data();
  d.pEnvironment = const_cast<char*>(env.c_str());
  d.pDriverPath = driver_file.data();
  d.pDataFile = data_file.data();
  d.pConfigFile = config_file.data();
  d.pHelpFile = help_file ? help_file->data() : nullptr;
  d.pDependentFiles = dependent.empty() ? nullptr : dependent.data();
  d.pMonitorName = monitor.empty() ? nullptr : monitor.data();
  d.pDefaultDataType = out.data_type.empty() ? nullptr : out.data_type.data();
  if (!sp::AddPrinterDriver(nullptr, 3, reinterpret_cast<const uint8_t*>(&d))) return sp::GetLastError();
  return 0;
}

// Used for Windows 95, NT 4.0 and a manufacturer's disk, where the files are plain files in one
// source folder. The queue copies them, and the names collected on the way become the driver's
// dependent files.
uint32_t CPrinterDriverInfo::InstallUsingInfFile(setupapi::InfSet& inf, const std::string& driver_dir,
                                                 const std::string& model, const std::string& section,
                                                 const std::string& source_dir, DriverOutputs& out) {
  setupapi::FileQueue queue;
  const fs::path source = source_dir.empty() ? platform::paths::inf_dir() : fs::path(source_dir);
  if (uint32_t e = queue.queue_install_section(inf, section, source)) return e;
  std::vector<std::string> files;
  const uint32_t e = queue.commit([&](const setupapi::Notification& n) -> setupapi::Reply {
    // A file that cannot be copied is skipped, so one bad file does not end the whole commit.
    if (n.kind == setupapi::Notify::CopyError) return {setupapi::Action::Skip, 0, {}};
    if (n.kind == setupapi::Notify::StartCopy) {
      // Targets outside the driver directory give an empty name and are copied without being
      // listed, because the spooler expects dependent files in its driver directory.
      const std::string rel = relative_to(driver_dir, n.target);
      if (!rel.empty()) add_once(files, rel);
    }
    return setupapi::default_callback(n);
  });
  if (e) return e;
  if (uint32_t r = MakeAddPrinterDriverCall(inf, model, section, source_dir, &files, out)) return r;
  out.dependent_files = multi_string(files);
  return 0;
}

namespace {

// Windows 98 and ME: the files the system cannot find are taken from the
// cabinets of the Windows CD afterwards.
uint32_t install_from_cd(setupapi::InfSet& inf, const std::string& driver_dir, const std::string& model,
                         const std::string& section, DriverOutputs& out, bool me) {
  setupapi::FileQueue queue;
  if (uint32_t e = queue.queue_install_section(inf, section, platform::paths::inf_dir())) return e;
  tagCOMMIT_QUEUE_DATA q{driver_dir, driver_dir, {}};
  const uint32_t e = queue.commit([&](const setupapi::Notification& n) -> setupapi::Reply {
    switch (n.kind) {
      case setupapi::Notify::NeedMedia:
        // Only the name is noted here; asking for the CD at this point would interrupt the commit
        // once per file. The copy step below asks for the folder once and handles the whole list.
        add_once(q.files, n.source_file);
        return {setupapi::Action::Skip, 0, {}};
      case setupapi::Notify::CopyError: return {setupapi::Action::Skip, 0, {}};
      default: return {};
    }
  });
  if (e) return e;
  // Extracts the noted files and rewrites q.files with names relative to the driver directory,
  // dropping those that belong elsewhere. It must come before the registration, which passes that
  // list to the spooler. With nothing noted, no prompt appears.
  const uint32_t c = me ? CPrinterDriverInfo::CopyWinMEFilesFromDisk(inf, q)
                        : CPrinterDriverInfo::CopyWin98FilesFromDisk(inf, q);
  if (c) return c;
  if (uint32_t r = CPrinterDriverInfo::MakeAddPrinterDriverCall(inf, model, section, "", &q.files, out)) return r;
  out.dependent_files = multi_string(q.files);
  return 0;
}

}  // namespace

uint32_t CPrinterDriverInfo::Install98PrinterDriver(setupapi::InfSet& inf, const std::string& driver_dir,
                                                    const std::string& model, const std::string& section,
                                                    DriverOutputs& out) {
  return install_from_cd(inf, driver_dir, model, section, out, false);
}

uint32_t CPrinterDriverInfo::InstallMEPrinterDriver(setupapi::InfSet& inf, const std::string& driver_dir,
                                                    const std::string& model, const std::string& section,
                                                    DriverOutputs& out) {
  return install_from_cd(inf, driver_dir, model, section, out, true);
}

uint32_t CPrinterDriverInfo::InstallWin2KPrinterDriver(setupapi::InfSet& inf, const std::string& driver_dir,
                                                       const std::string& model, const std::string& section,
                                                       DriverOutputs& out) {
  setupapi::FileQueue queue;
  if (uint32_t e = queue.queue_install_section(inf, section, platform::paths::inf_dir())) return e;
  tagCOMMIT_QUEUE_DATA q{driver_dir, driver_dir, {}};
  // A scan visits the queued files without copying them. Every target name is collected, and the
  // copy step then takes all of them from the driver cache cabinet.
  const uint32_t e = queue.scan([&](const setupapi::Notification& n) -> setupapi::Reply {
    std::string name = n.target.filename().string();
    // The copy step looks each name up in layout.inf and among the cabinet's entries, so the long
    // installed name is replaced by the short one used for that search.
    if (text::equal_nocase(name, "sRGB Color Space Profile.icm")) name = "sRGB.ICM";
    add_once(q.files, name);
    return {};
  });
  if (e) return e;
  if (uint32_t c = CopyWin2000FilesFromDisk(inf, q)) return c;
  if (uint32_t r = MakeAddPrinterDriverCall(inf, model, section, "", &q.files, out)) return r;
  out.dependent_files = multi_string(q.files);
  return 0;
}

// Clears the outputs first so nothing from an earlier model remains. The INF set is built with the
// driver directory tied in before the version's own install method queues the section.
uint32_t CPrinterDriverInfo::InstallPrinterDriver(const std::string& model, const std::string& section,
                                                  DriverOutputs& out) {
  out = DriverOutputs{};
  const std::string dir = spool::driver_directory();
  setupapi::InfSet inf;
  if (uint32_t e = BuildInfFile(dir, inf)) return e;
  uint32_t e = 0;
  switch (GetWhichOS()) {
    case kOsWin98: e = Install98PrinterDriver(inf, dir, model, section, out); break;
    case kOsWinME: e = InstallMEPrinterDriver(inf, dir, model, section, out); break;
    case kOsWin2000: e = InstallWin2KPrinterDriver(inf, dir, model, section, out); break;
    case kOsWin95:
    case kOsNT40: e = InstallUsingInfFile(inf, dir, model, section, "", out); break;
    default: e = kErrorNotSupported; break;
  }
  // Callers get the name without folder or extension, for example "UNIDRV" for "UNIDRV.DLL". This
  // is done only on success; after a failure the output may still carry the extension.
  if (e == 0) out.driver_file = base_name(out.driver_file);
  return e;
}

// Does not clear the outputs, so the caller must pass a fresh object. The section is both input
// and output: the caller sees the name that was really installed.
uint32_t CPrinterDriverInfo::InstallPrinterDriverUsingCustomInf(const std::string& model, std::string& section,
                                                                const std::vector<CustomInfFileInfo>& infs,
                                                                const std::string& folder, DriverOutputs& out) {
  setupapi::InfSet inf;
  uint32_t last = kErrorFileNotFound;
  for (const auto& f : infs) {
    if (!f.usable) continue;
    const fs::path path = fs::path(folder) / f.name;
    // Until one file opens, each usable file is tried with open; later ones are appended. A single
    // unreadable INF is therefore tolerated, and the last error is returned only if none opened.
    // With no usable entry that is "file not found".
    last = inf.is_open() ? inf.append(path) : inf.open(path);
  }
  if (!inf.is_open()) return last;
  const std::string dir = spool::driver_directory();
  if (auto layout = inf.field("Version", "LayoutFile", 1); layout && !layout->empty()) {
    // The disk's own layout file is preferred, then one of that name found through the INF set's
    // usual lookup. Failing both is not an error here.
    if (inf.append(fs::path(folder) / *layout) != 0) inf.append(*layout);
  }
  if (uint32_t e = AssociateDirId(inf, dir)) return e;
  // On NT 4.0 a section made for it wins: "ABC.DRV" becomes "ABC.DRV.NT" if that exists. The
  // driver file fallback later removes the added ".NT" again.
  if (GetWhichOS() == kOsNT40 && inf.has_section(section + ".NT")) section += ".NT";
  const uint32_t e = InstallUsingInfFile(inf, dir, model, section, folder, out);
  if (e == 0) out.driver_file = base_name(out.driver_file);
  return e;
}

// --- the printer-setup object's driver step ---

int CAddPrinterData::IsPrinterDriverInstalled(const std::string& driver) {
  m_DriverInstalled = 0;
  // Also replaces m_DriverFileBase, with an empty string if the driver is not found, so a call
  // after the installation step overwrites that step's result.
  m_DriverInstalled = CPrinterDriverInfo::IsPrinterDriverInstalled(driver, m_DriverFileBase);
  return m_DriverInstalled;
}

// Turns the static methods' convention (0 is success, otherwise a Windows error) into this
// object's 1 or 0. The outputs are copied into the members before the result is tested, so after a
// failure they hold that attempt's values and not an earlier driver's.
int CAddPrinterData::InstallPrinterDriver() {
  if (m_FullModelName.empty()) m_FullModelName = m_SelectedModel;
  DriverOutputs out;
  const uint32_t e = m_CustomInfMode
                         ? CPrinterDriverInfo::InstallPrinterDriverUsingCustomInf(m_FullModelName, m_DriverSection,
                                                                                  m_CustomInfs, m_HaveDiskFolder, out)
                         : CPrinterDriverInfo::InstallPrinterDriver(m_FullModelName, m_DriverSection, out);
  m_DriverFileBase = out.driver_file;
  m_PrintProcessor = out.print_processor;
  m_PrintProcessorFile = out.print_processor_file;
  m_DataType = out.data_type;
  m_LanguageMonitor = out.language_monitor;
  m_LanguageMonitorFile = out.language_monitor_file;
  m_VendorSetup = out.vendor_setup;
  m_VendorSetupEntry = out.vendor_setup_entry;
  m_DependentFiles = out.dependent_files;
  if (e == 0) return 1;
  // Cancelling the disk prompt is the user's choice, so it gets its own status and text with code
  // 0 and skips the error assignment below.
  if (e == kErrorCancelled) {
    HandleError(str(20), kStatusDriverCancelled, 0);
    return 0;
  }
  HandleError(platform::ui::format_message(str(25), {m_FullModelName, DebugWin32ErrorCode(e)}), kStatusDriverFailed, e);
  m_LastWin32Err = e;
  return 0;
}

// Searches for m_SelectedModel, not the full model name, and only reads the INF files, so no
// driver directory is tied in. The first manufacturer that lists the model wins; section is left
// untouched when 0 is returned.
int CAddPrinterData::IsDriverInWindowsDataBase(std::string& section) {
  setupapi::InfSet inf;
  uint32_t e = kErrorNotSupported;
  switch (m_WhichOS) {
    case kOsWin95: e = CPrinterDriverInfo::GetWindows95InfFile(inf); break;
    case kOsWin98: e = CPrinterDriverInfo::GetWindows98InfFile(inf); break;
    case kOsWinME: e = CPrinterDriverInfo::GetWindowsMEInfFile(inf); break;
    case kOsNT40:
    case kOsWin2000: e = CPrinterDriverInfo::GetWindowsNTInfFile(inf); break;
    default: break;  // an unknown version has no INF set to search
  }
  if (e) return 0;
  for (const auto* l : inf.lines("Manufacturer")) {
    // A manufacturer line without a value names its model section by the key itself.
    const std::string manu_section = l->field(1).value_or(l->key);
    if (const auto* m = inf.find_line(manu_section, m_SelectedModel)) {
      section = trim(m->field(1).value_or(""));
      return 1;
    }
  }
  return 0;
}

void CAddPrinterData::ConvertPrinterInfFileToAscii() {
  if (m_WhichOS != kOsWin2000) return;
  const fs::path src = platform::paths::resolve_nocase(platform::paths::windows_dir(), "Inf\\NtPrint.inf");
  std::error_code ec;
  const auto size = fs::file_size(src, ec);
  // Covers a missing file as well as one of 4 GiB or more; both leave quietly, as the method has
  // no result to report.
  if (ec || size >= (uintmax_t{1} << 32)) return;
  std::ifstream in(src, std::ios::binary);
  std::string bytes(static_cast<size_t>(size), '\0');
  // A short read stops here, before anything is written, so a partial text never replaces an
  // existing converted file.
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return;
  // The byte-order mark tells the encoding; text without one is taken as ANSI.
  const std::string ansi = setupapi::decode_text(bytes);
  const std::string name = platform::ui::format_message(str(235), {std::string()});
  platform::paths::replace_file(platform::paths::inf_dir() / name, ansi, 0644);
}
