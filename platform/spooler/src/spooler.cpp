/*
 * Implements the printing API for monitors, ports, printers, drivers, print processors and jobs.
 * Their configuration lives in the registry and is read again on each call, while open handles,
 * loaded monitors and queued jobs live in one State guarded by a mutex. A document passes through
 * StartDocPrinter, WritePrinter and EndDocPrinter into a spool file, and PrintJob then feeds that
 * file to the monitor owning the printer's port and drops the job. Enumerations first build a list
 * of their own, then hand it to pack, which reads it twice. Monitor code is called without the
 * mutex, because it may call back into these functions.
 */
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "internal.h"
#include "pack.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/smb.h"
#include "platform/text.h"
#include "platform/winver.h"

namespace platform::spooler {

namespace fs = std::filesystem;
namespace reg = platform::registry;

namespace {

constexpr const char* kPrint = "SYSTEM\\CurrentControlSet\\Control\\Print";
constexpr const char* kEnvironmentNt = "Windows NT x86";
constexpr const char* kEnvironment9x = "Windows 4.0";
constexpr const char* kPortDescriptionUnknown = "";
const std::string kMonitors = std::string(kPrint) + "\\Monitors";
const std::string kPrinters = std::string(kPrint) + "\\Printers";
// PrintJob reads the spool file in pieces of this size, 4,194,304 bytes, so the length of a piece
// always fits the 32-bit count a port takes.
constexpr uint32_t kChunk = 4 * 1024 * 1024;
// Counted in bytes, not characters: a name of 220 bytes passes valid_name, one of 221 does not.
constexpr size_t kMaxName = 220;

// One value per thread, so a call failing on one thread cannot change the error another thread is
// about to read.
thread_local uint32_t t_last_error = 0;


// A registry key name: non-empty, no backslash or control character.
bool valid_name(const char* name) {
  if (!name || !*name) return false;
  const size_t n = std::strlen(name);
  if (n > kMaxName) return false;
  for (size_t i = 0; i < n; ++i) {
    // The cast matters for names outside ASCII. Byte 0xC3 is 195 here, but where char is signed it
    // would be negative and fall below 0x20, so such names would be refused. The comma is refused
    // as well as the backslash.
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == '\\' || c == ',') return false;
  }
  return true;
}

// Null and empty both mean this machine. Callers refuse every other server name, even one that
// happens to be this machine's own.
bool local_server(const char* server) { return !server || !*server; }

// The running system's environment: Windows 95, 98 and ME have their own.
std::string running_environment() { return is_win9x() ? kEnvironment9x : kEnvironmentNt; }
// The environment a call names, as spelt here; empty for an unknown one.
std::string environment_of(const char* env) {
  if (!env || !*env) return running_environment();
  if (text::equal_nocase(env, kEnvironmentNt)) return kEnvironmentNt;
  if (text::equal_nocase(env, kEnvironment9x)) return kEnvironment9x;
  // The empty string is the only sign of an unknown environment. Callers must test for it before
  // building a key, or the key would point at the parent of all environments.
  return {};
}
std::string environment_key(const std::string& env) { return std::string(kPrint) + "\\Environments\\" + env; }
// Drivers are kept under the version of the system that added them; every
// version of an environment is listed.
std::string drivers_key(const std::string& env) { return environment_key(env) + "\\Drivers"; }
// Chooses where a new driver is written. The 9x environment has the single key Version-0, whatever
// system runs; otherwise the running version decides, so NT 4.0 gives Version-2 and a system not
// listed in the switch gives Version-3.
std::string driver_version_key(const std::string& env) {
  if (env == kEnvironment9x) return "Version-0";
  switch (winver()) {
    case WinVer::NT351: return "Version-1";
    case WinVer::NT40: return "Version-2";
    default: return "Version-3";
  }
}
std::string processors_key(const std::string& env) { return environment_key(env) + "\\Print Processors"; }

// Constructing a std::string from a null pointer is undefined, so optional text from callers and
// monitors goes through here.
std::string str(const char* s) { return s ? s : ""; }
// The pointer leads into the optional itself and is valid only as long as that stays alive and
// unchanged. Null makes StringPlacer::put write a null field, which is how a missing text differs
// from an empty one.
const std::string* opt(const std::optional<std::string>& s) { return s ? &*s : nullptr; }

// A monitor and the library its functions live in. It is handed round by shared_ptr because the
// last holder to let go closes the library, after which no function pointer in the table may be
// called.
struct Monitor {
  std::string name;
  std::string dll;
  // Stays null for the built-in monitor, so the destructor closes nothing for it.
  void* library = nullptr;
  // Points either at a table the library returned or at own, inside this same object. A copied
  // Monitor would therefore point into the original and close the library a second time.
  MONITOREX* table = nullptr;
  MONITOREX own{};  // the table of a monitor bound the older ways
  ~Monitor() {
    if (library) ::dlclose(library);
  }
};

// The object behind a printer HANDLE: the handle is its address. OpenPrinter creates it and
// ClosePrinter deletes it.
struct Printer {
  // When set, name is a \\server\share path and the queue is asked for over SMB; otherwise name is
  // a key below kPrinters.
  bool remote = false;
  std::string name;
  // Zero means no document is open, which works because job ids start at 1.
  uint32_t current_job = 0;  // the document StartDocPrinter opened
  std::ofstream spool;
};

// One queued document. Local jobs sit in State::jobs; remote_jobs fills the same type just to
// carry what a server reported, leaving file empty and the datatype and priority at their
// defaults.
struct Job {
  uint32_t id = 0;
  std::string printer;
  std::string document;
  std::string datatype = "RAW";
  std::string output_file;  // the file the document asked for (FILE:)
  std::string user;
  // Unset is reported as a null pStatus, which is not the same as an empty text.
  std::optional<std::string> status_text;
  uint32_t status = 0;
  uint32_t priority = 1;
  uint32_t pages = 0;
  fs::path file;
};

// Everything the process shares. The mutex guards all the other members and is not recursive, so
// no function that takes it may be called with it held; jobs_of, jobs_view, remove_job, printer_of
// and monitors all take it.
struct State {
  std::mutex mutex;
  std::vector<std::shared_ptr<Monitor>> monitors;
  // The handles now open. A handle is looked up here by address before it is used as a pointer.
  std::set<Printer*> printers;
  // Ordered by id, so walking the map gives the jobs in the order their ids were handed out, and
  // queue positions follow from that.
  std::map<uint32_t, Job> jobs;
  uint32_t next_job = 1;
};
State& state() {
  static State* s = new State;  // lives for the process: monitors may call in at exit
  return *s;
}

// ---- monitors --------------------------------------------------------------

fs::path resolve_library(const std::string& dll) {
  fs::path p(dll);
  if (p.is_absolute()) return p;
  // Registry entries may spell the file in another case than the disk does, so the system folder
  // is searched without regard to case.
  if (auto found = paths::find_nocase(paths::system_dir(), dll)) return *found;
  // With no match the plain path is still returned, and the dlopen in load_monitor then reports
  // the failure.
  return paths::system_dir() / dll;
}

// Loads one monitor; 0 or the reason it could not be.
uint32_t load_monitor(const std::string& name, std::shared_ptr<Monitor>* out) {
  std::string dll;
  if (reg::read_string(reg::HKEY_LOCAL_MACHINE, kMonitors + "\\" + name, "Driver", &dll) != reg::kSuccess ||
      dll.empty())
    return ERROR_MOD_NOT_FOUND;
  // From here on each early return drops this object, and its destructor closes the library, so
  // the error paths need no cleanup of their own.
  auto m = std::make_shared<Monitor>();
  m->name = name;
  m->dll = dll;
  // RTLD_NOW makes a library with unresolved symbols fail here and not in the middle of a print.
  // RTLD_LOCAL keeps apart monitors that export the same function names.
  m->library = ::dlopen(resolve_library(dll).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m->library) return ERROR_MOD_NOT_FOUND;
  const std::string root = kMonitors + "\\" + name;
  // Three kinds of monitor are recognised by the entry point they export, tried in this order. The
  // first one found decides: if its initialisation fails, the later kinds are not tried.
  if (auto init = reinterpret_cast<InitializePrintMonitorFn>(::dlsym(m->library, "InitializePrintMonitor"))) {
    m->table = init(root.c_str());
  } else if (auto init95 = reinterpret_cast<InitializeMonitorExFn>(::dlsym(m->library, "InitializeMonitorEx"))) {
    MONITOR95 t{};
    if (!init95(root.c_str(), &t)) return ERROR_PROC_NOT_FOUND;
    // The list is positional and must follow the field order of MONITOR. The slots given nullptr
    // stay unsupported, and callers test a slot before calling through it: AddPortEx, for one,
    // then answers ERROR_NOT_SUPPORTED.
    m->own = MONITOREX{sizeof(MONITOR),
                       {t.pfnEnumPorts, t.pfnOpenPort, nullptr, t.pfnStartDocPort, t.pfnWritePort, t.pfnReadPort,
                        t.pfnEndDocPort, t.pfnClosePort, t.pfnAddPort, nullptr, t.pfnConfigurePort,
                        t.pfnDeletePort, nullptr, nullptr}};
    m->table = &m->own;
  } else if (auto init351 = reinterpret_cast<InitializeMonitorFn>(::dlsym(m->library, "InitializeMonitor"))) {
    if (!init351(root.c_str())) return ERROR_PROC_NOT_FOUND;
    void* lib = m->library;
    // The oldest kind returns no table; its functions are looked up one by one by their exported
    // names. A missing export leaves a null slot, which the callers check for.
    auto sym = [lib](const char* n) { return ::dlsym(lib, n); };
    MONITOR& t = m->own.Monitor;
    m->own.dwMonitorSize = sizeof(MONITOR);
    t.pfnEnumPorts = reinterpret_cast<decltype(t.pfnEnumPorts)>(sym("EnumPortsW"));
    t.pfnOpenPort = reinterpret_cast<decltype(t.pfnOpenPort)>(sym("OpenPort"));
    t.pfnStartDocPort = reinterpret_cast<decltype(t.pfnStartDocPort)>(sym("StartDocPort"));
    t.pfnWritePort = reinterpret_cast<decltype(t.pfnWritePort)>(sym("WritePort"));
    t.pfnReadPort = reinterpret_cast<decltype(t.pfnReadPort)>(sym("ReadPort"));
    t.pfnEndDocPort = reinterpret_cast<decltype(t.pfnEndDocPort)>(sym("EndDocPort"));
    t.pfnClosePort = reinterpret_cast<decltype(t.pfnClosePort)>(sym("ClosePort"));
    t.pfnAddPort = reinterpret_cast<decltype(t.pfnAddPort)>(sym("AddPortW"));
    t.pfnConfigurePort = reinterpret_cast<decltype(t.pfnConfigurePort)>(sym("ConfigurePortW"));
    t.pfnDeletePort = reinterpret_cast<decltype(t.pfnDeletePort)>(sym("DeletePortW"));
    m->table = &m->own;
  } else {
    return ERROR_PROC_NOT_FOUND;
  }
  // Catches a null table from InitializePrintMonitor, and one too short to hold the MONITOR
  // functions, whose slots would otherwise be read past its end. The output is set only after this
  // check.
  if (!m->table || m->table->dwMonitorSize < sizeof(MONITOR)) return ERROR_PROC_NOT_FOUND;
  *out = std::move(m);
  return 0;
}

// The local port monitor, which no registry entry replaces.
const std::shared_ptr<Monitor>& builtin_monitor() {
  // Built once, on first use, and never destroyed, so the reference handed out stays valid until
  // the process ends, as State does.
  static const auto* m = [] {
    auto* p = new std::shared_ptr<Monitor>(std::make_shared<Monitor>());
    (*p)->name = kLocalPortMonitor;
    (*p)->dll = "localspl.dll";
    (*p)->table = local_port_monitor();
    return p;
  }();
  return *m;
}
bool builtin_name(const std::string& name) { return text::equal_nocase(name, kLocalPortMonitor); }

// The built-in monitor, then those of the registry, each loaded once; called
// without the lock held, since a monitor's initialisation may call the spooler.
std::vector<std::shared_ptr<Monitor>> monitors() {
  std::vector<std::string> names;
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, kMonitors.c_str(), &key) == reg::kSuccess) {
    reg::list_subkeys(key, &names);
    reg::RegCloseKey(key);
  }
  // A registry entry with the built-in monitor's name is dropped, so that monitor is neither
  // replaced nor listed twice.
  names.erase(std::remove_if(names.begin(), names.end(), builtin_name), names.end());
  State& s = state();
  for (const auto& name : names) {
    {
      // The lock covers only this look-up and is released before load_monitor below, whose library
      // code may come back into the spooler and take the same mutex.
      std::lock_guard lock(s.mutex);
      const bool loaded = std::any_of(s.monitors.begin(), s.monitors.end(),
                                      [&](const auto& m) { return text::equal_nocase(m->name, name); });
      if (loaded) continue;
    }
    std::shared_ptr<Monitor> m;
    // A monitor that does not load is left out without an error and is tried again on the next
    // call, since nothing records the failure.
    if (load_monitor(name, &m) != 0) continue;
    std::lock_guard lock(s.mutex);
    s.monitors.push_back(std::move(m));
  }
  std::lock_guard lock(s.mutex);
  std::vector<std::shared_ptr<Monitor>> out{builtin_monitor()};
  for (const auto& m : s.monitors) {
    // A monitor whose key has gone, as after DeleteMonitor, is still held in the state but is no
    // longer listed. The registry decides what exists; the state only remembers what is loaded.
    const bool listed = std::any_of(names.begin(), names.end(),
                                    [&](const auto& n) { return text::equal_nocase(m->name, n); });
    if (listed) out.push_back(m);
  }
  return out;
}

// The shared_ptr returned keeps the library open while the caller uses its table. Since the search
// goes through monitors(), it can load libraries and must not be called with the lock held.
std::shared_ptr<Monitor> find_monitor(const char* name) {
  if (!name) return nullptr;
  for (auto& m : monitors()) {
    if (text::equal_nocase(m->name, name)) return m;
  }
  return nullptr;
}

// A port copied out of its monitor's answer, together with the monitor that has to serve it.
struct PortEntry {
  std::string name, monitor, description;
  // This default is what a port keeps when its monitor answers only level 1, which carries no
  // type.
  uint32_t type = PORT_TYPE_WRITE;
  // Keeps the monitor's library loaded for as long as the entry is held, so its functions can
  // still be called after the search.
  std::shared_ptr<Monitor> owner;
};

// Every monitor's ports, asked at level 2 (level 1 from monitors that
// answer only that).
std::vector<PortEntry> all_ports() {
  std::vector<PortEntry> out;
  for (auto& m : monitors()) {
    auto enum_ports = m->table->Monitor.pfnEnumPorts;
    if (!enum_ports) continue;
    // Level 2 is asked first. Only ERROR_INVALID_LEVEL on the sizing call leads on to level 1; any
    // other outcome ends the loop for this monitor.
    for (uint32_t level : {2u, 1u}) {
      uint32_t needed = 0, count = 0;
      // The sizing call has no buffer and is expected to fail; what counts is the size it leaves
      // in needed. Zero means either no ports or a refused level, and the last error tells which.
      enum_ports(nullptr, level, nullptr, 0, &needed, &count);
      if (needed == 0) {
        if (GetLastError() == ERROR_INVALID_LEVEL) continue;
        break;
      }
      std::vector<uint8_t> buf(needed);
      // If the second call fails, for instance because a port was added since the sizing call,
      // this monitor contributes no ports to the answer.
      if (!enum_ports(nullptr, level, buf.data(), needed, &needed, &count)) break;
      const size_t record = level == 2 ? sizeof(PORT_INFO_2) : sizeof(PORT_INFO_1);
      // The count comes from the monitor, so it is held to what the buffer can contain. With 100
      // bytes needed and records of 40, at most 2 are read, even if the monitor claims 5.
      count = std::min<uint32_t>(count, static_cast<uint32_t>(needed / record));
      for (uint32_t i = 0; i < count; ++i) {
        PortEntry e;
        e.owner = m;
        e.monitor = m->name;
        if (level == 2) {
          PORT_INFO_2 p;
          // Records are copied out because a byte buffer should not be read through a pointer to
          // another type. The strings they point to may lie in buf, so str copies those before buf
          // goes away.
          std::memcpy(&p, buf.data() + i * record, sizeof p);
          e.name = str(p.pPortName);
          e.description = str(p.pDescription);
          e.type = p.fPortType;
        } else {
          PORT_INFO_1 p;
          std::memcpy(&p, buf.data() + i * record, sizeof p);
          e.name = str(p.pName);
          e.description = kPortDescriptionUnknown;
        }
        // Ports without a name are dropped, since nothing could look them up.
        if (!e.name.empty()) out.push_back(std::move(e));
      }
      // One level has answered, so the other must not be asked, or each port would be listed
      // twice.
      break;
    }
  }
  // Wipes the errors the sizing calls left behind, so they do not look like a failure of the
  // caller's own work.
  SetLastError(ERROR_SUCCESS);
  return out;
}

// The first match wins. monitors() puts the built-in monitor first, so its port is chosen when
// another monitor has one of the same name.
std::optional<PortEntry> find_port(const char* name) {
  if (!name) return std::nullopt;
  for (auto& p : all_ports()) {
    if (text::equal_nocase(p.name, name)) return p;
  }
  return std::nullopt;
}

// ---- printers --------------------------------------------------------------

Printer* printer_of(HANDLE h) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  auto* p = static_cast<Printer*>(h);
  // The handle is only compared by address here, never read through, so a closed or made-up value
  // gives null and not a stray memory access.
  return s.printers.count(p) ? p : nullptr;
}

std::string printer_key(const std::string& name) { return kPrinters + "\\" + name; }

// Asks only whether the key is there. A key without a Name value counts as existing here, although
// read_record would refuse it.
bool printer_exists(const std::string& name) {
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, printer_key(name).c_str(), &key) != reg::kSuccess) return false;
  reg::RegCloseKey(key);
  return true;
}

// The printer's record as kept: (field, registry value) pairs.
struct PrinterRecord {
  std::string name, share, port, driver, comment, location, sepfile, processor, datatype, parameters;
  uint32_t attributes = 0, priority = 1, default_priority = 0, start = 0, until = 0, status = 0;
};
struct TextField { const char* value; std::string PrinterRecord::*field; };
// write_record and read_record both walk this table, so the two cannot disagree on a value's name.
// A new text field needs a row here as well as lines in from_info and fill_printer. Name is
// missing because both functions handle it on their own.
const TextField kTextFields[] = {
    {"Share Name", &PrinterRecord::share},        {"Port", &PrinterRecord::port},
    {"Printer Driver", &PrinterRecord::driver},   {"Description", &PrinterRecord::comment},
    {"Location", &PrinterRecord::location},       {"Separator File", &PrinterRecord::sepfile},
    {"Print Processor", &PrinterRecord::processor}, {"Datatype", &PrinterRecord::datatype},
    {"Parameters", &PrinterRecord::parameters},
};
struct DwordField { const char* value; uint32_t PrinterRecord::*field; };
const DwordField kDwordFields[] = {
    {"Attributes", &PrinterRecord::attributes}, {"Priority", &PrinterRecord::priority},
    {"Default Priority", &PrinterRecord::default_priority}, {"StartTime", &PrinterRecord::start},
    {"UntilTime", &PrinterRecord::until}, {"Status", &PrinterRecord::status},
};

// Copies every string, so the caller's structure is no longer needed once this returns.
PrinterRecord from_info(const PRINTER_INFO_2& p) {
  PrinterRecord r;
  r.name = str(p.pPrinterName);
  r.share = str(p.pShareName);
  r.port = str(p.pPortName);
  r.driver = str(p.pDriverName);
  r.comment = str(p.pComment);
  r.location = str(p.pLocation);
  r.sepfile = str(p.pSepFile);
  // A null or an empty processor both become winprint, and likewise an empty datatype becomes RAW,
  // so a record written from here has neither blank.
  r.processor = p.pPrintProcessor && *p.pPrintProcessor ? p.pPrintProcessor : "winprint";
  r.datatype = p.pDatatype && *p.pDatatype ? p.pDatatype : "RAW";
  r.parameters = str(p.pParameters);
  r.attributes = p.Attributes;
  r.priority = p.Priority;
  r.default_priority = p.DefaultPriority;
  r.start = p.StartTime;
  r.until = p.UntilTime;
  r.status = p.Status;
  return r;
}

// The whole record in one change of the hive: all its values or none.
uint32_t write_record(const PrinterRecord& r) {
  std::vector<reg::Value> values = {reg::string_value("Name", r.name)};
  for (const auto& f : kTextFields) values.push_back(reg::string_value(f.value, r.*f.field));
  for (const auto& f : kDwordFields) values.push_back(reg::dword_value(f.value, r.*f.field));
  // The key is built from the record's own name. Writing a record under a changed name would make
  // a second printer and leave the first one in place.
  const int32_t rc = reg::write_values(reg::HKEY_LOCAL_MACHINE, printer_key(r.name), std::move(values));
  return rc == reg::kSuccess ? ERROR_SUCCESS : static_cast<uint32_t>(rc);
}

bool read_record(const std::string& name, PrinterRecord* r) {
  const std::string key = printer_key(name);
  // Name is the one value a record must have; it returns the printer's stored spelling. The
  // results of the reads below are ignored, so a value missing from an older or partial entry does
  // not fail the record.
  if (reg::read_string(reg::HKEY_LOCAL_MACHINE, key, "Name", &r->name) != reg::kSuccess) return false;
  for (const auto& f : kTextFields) reg::read_string(reg::HKEY_LOCAL_MACHINE, key, f.value, &(r->*f.field));
  for (const auto& f : kDwordFields) reg::read_dword(reg::HKEY_LOCAL_MACHINE, key, f.value, &(r->*f.field));
  return true;
}

std::vector<std::string> printer_names() {
  std::vector<std::string> names;
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, kPrinters.c_str(), &key) == reg::kSuccess) {
    reg::list_subkeys(key, &names);
    reg::RegCloseKey(key);
  }
  // The list is empty when the Printers key does not exist, which callers treat as having no
  // printers and not as an error.
  return names;
}

// Counts the jobs matching the printer's name without regard to case. It takes the lock itself, so
// it must be called without it.
uint32_t jobs_of(const std::string& printer) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  uint32_t n = 0;
  for (const auto& [id, job] : s.jobs) n += text::equal_nocase(job.printer, printer) ? 1 : 0;
  return n;
}

// Runs twice for each record under pack, once to measure and once to write. The record must stay
// alive and unchanged across both passes, or the measured size would no longer fit the strings.
void fill_printer(const PrinterRecord& r, uint32_t jobs, PRINTER_INFO_2& p, StringPlacer& put) {
  std::string none;
  p.pServerName = nullptr;
  p.pPrinterName = put.put(&r.name);
  p.pShareName = put.put(&r.share);
  p.pPortName = put.put(&r.port);
  p.pDriverName = put.put(&r.driver);
  p.pComment = put.put(&r.comment);
  p.pLocation = put.put(&r.location);
  p.pSepFile = put.put(&r.sepfile);
  p.pPrintProcessor = put.put(&r.processor);
  p.pDatatype = put.put(&r.datatype);
  p.pParameters = put.put(&r.parameters);
  // Set in each answer, whatever the record holds, remote printers included.
  p.Attributes = r.attributes | PRINTER_ATTRIBUTE_LOCAL;
  p.Priority = r.priority;
  p.DefaultPriority = r.default_priority;
  p.StartTime = r.start;
  p.UntilTime = r.until;
  p.Status = r.status;
  p.cJobs = jobs;
}

uint32_t from_smb(int32_t rc) { return static_cast<uint32_t>(rc); }

// ---- jobs ------------------------------------------------------------------

struct JobView {
  Job job;
  uint32_t position = 0;
};

// Copies the jobs out under the lock, so callers can fill buffers or remove jobs afterwards
// without holding it.
std::vector<JobView> jobs_view(const std::string& printer) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  std::vector<JobView> out;
  for (const auto& [id, job] : s.jobs) {
    if (!text::equal_nocase(job.printer, printer)) continue;
    // Positions count from 1 among this printer's jobs only. With jobs 3, 5 and 9 queued and 5
    // belonging to another printer, job 3 gets position 1 and job 9 gets position 2.
    out.push_back({job, static_cast<uint32_t>(out.size() + 1)});
  }
  return out;
}

std::vector<JobView> remote_jobs(const std::string& unc, uint32_t* error) {
  smb::PrinterState st;
  // A server that cannot answer queue queries (kNotSupported) is not treated as an error; any
  // other failure goes into *error, which callers test before they use the list.
  const int32_t rc = smb::query_printer(unc, &st);
  std::vector<JobView> out;
  *error = rc == smb::kSuccess || rc == smb::kNotSupported ? 0 : from_smb(rc);
  for (const auto& r : st.jobs) {
    JobView v;
    v.job.id = r.id;
    v.job.printer = unc;
    v.job.document = r.document;
    v.job.user = r.user;
    v.job.status = r.status;
    // An empty text from the server becomes unset, so the caller sees a null pStatus.
    if (!r.status_text.empty()) v.job.status_text = r.status_text;
    v.position = static_cast<uint32_t>(out.size() + 1);
    out.push_back(std::move(v));
  }
  return out;
}

// Like fill_printer it runs twice under pack, so the view must outlive the call. The pointers it
// passes lead into the view, and the text is copied only in the second pass.
void fill_job(const JobView& v, JOB_INFO_1& j, StringPlacer& put) {
  j.JobId = v.job.id;
  j.pPrinterName = put.put(&v.job.printer);
  j.pMachineName = nullptr;
  j.pUserName = put.put(&v.job.user);
  j.pDocument = put.put(&v.job.document);
  j.pDatatype = put.put(&v.job.datatype);
  j.pStatus = put.put(opt(v.job.status_text));
  j.Status = v.job.status;
  j.Priority = v.job.priority;
  j.Position = v.position;
  j.TotalPages = v.job.pages;
  j.PagesPrinted = 0;
}

void remove_job(uint32_t id) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.jobs.find(id);
  // An unknown id is ignored, so removing a job that has already gone does no harm.
  if (it == s.jobs.end()) return;
  std::error_code ec;
  // This overload reports through ec and does not throw. The result is not looked at: a spool file
  // that cannot be deleted does not keep its job in the queue.
  fs::remove(it->second.file, ec);
  s.jobs.erase(it);
}

// ---- drivers ---------------------------------------------------------------

struct DriverRecord {
  std::string name, driver, data, config, help, monitor, datatype;
  std::string dependent;  // NUL-separated, each name followed by its NUL
  uint32_t version = 3;
};
struct DriverField { const char* value; std::string DriverRecord::*field; };
// Shared by drivers() and AddPrinterDriver, so reading and writing use the same value names.
// Version and Dependent Files are handled apart because they are not plain strings.
const DriverField kDriverFields[] = {
    {"Driver", &DriverRecord::driver},   {"Data File", &DriverRecord::data},
    {"Configuration File", &DriverRecord::config}, {"Help File", &DriverRecord::help},
    {"Monitor", &DriverRecord::monitor}, {"Datatype", &DriverRecord::datatype},
};

// Copies a list of NUL-terminated names that ends with an empty one, leaving out that last NUL.
// The names a.dll and b.dll take 13 bytes in the source and give 12 here, 6 for each name with its
// NUL. Null and an empty list both give an empty string.
std::string multi_sz(const char* p) {
  std::string out;
  if (!p) return out;
  // The guard ends the copy after 4096 names, in case the empty name that should end the list does
  // not come.
  for (size_t guard = 0; *p && guard < 4096; ++guard) {
    const size_t n = std::strlen(p);
    out.append(p, n + 1);
    p += n + 1;
  }
  return out;
}

// A key that does not exist gives an empty list, so callers can treat nothing installed and no key
// alike.
std::vector<std::string> subkeys(const std::string& path) {
  std::vector<std::string> names;
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, path.c_str(), &key) == reg::kSuccess) {
    reg::list_subkeys(key, &names);
    reg::RegCloseKey(key);
  }
  return names;
}

// The drivers of an environment, of every version.
std::vector<DriverRecord> drivers(const std::string& env) {
  std::vector<std::pair<std::string, std::string>> found;  // version key, name
  for (const auto& version : subkeys(drivers_key(env))) {
    // Other subkeys of Drivers are passed over. compare looks at no more than the first 8
    // characters, and a name shorter than that simply does not match.
    if (version.compare(0, 8, "Version-") != 0) continue;
    for (const auto& n : subkeys(drivers_key(env) + "\\" + version)) found.emplace_back(version, n);
  }
  std::vector<DriverRecord> out;
  for (const auto& [version, n] : found) {
    DriverRecord d;
    d.name = n;
    const std::string k = drivers_key(env) + "\\" + version + "\\" + n;
    for (const auto& f : kDriverFields) reg::read_string(reg::HKEY_LOCAL_MACHINE, k, f.value, &(d.*f.field));
    reg::read_dword(reg::HKEY_LOCAL_MACHINE, k, "Version", &d.version);
    reg::HKEY dk = nullptr;
    if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, k.c_str(), &dk) == reg::kSuccess) {
      reg::Value v;
      // A value of another type is ignored, and the driver is then listed without dependent files.
      if (reg::query_value(dk, "Dependent Files", &v) == reg::kSuccess && v.type == reg::REG_MULTI_SZ) {
        // Undoes the ending AddPrinterDriver stored. Surplus NULs are dropped until one is left,
        // so the 13 bytes for a.dll and b.dll become 12 again, the form multi_sz gives. A single
        // NUL stands for no files and becomes an empty string.
        std::string raw(v.data.begin(), v.data.end());
        while (raw.size() >= 2 && raw[raw.size() - 1] == '\0' && raw[raw.size() - 2] == '\0') raw.pop_back();
        d.dependent = raw.size() == 1 ? std::string() : raw;
      }
      reg::RegCloseKey(dk);
    }
    out.push_back(std::move(d));
  }
  return out;
}

// One folder holds the drivers' files of both environments: the suite's
// setup files name it as the printer driver directory.
fs::path driver_folder() { return paths::driver_dir() / "w32x86"; }
// Print processors, unlike drivers, have a folder for each environment.
fs::path processor_folder(const std::string& env) {
  return paths::spool_dir() / "prtprocs" / (env == kEnvironment9x ? "win40" : "w32x86");
}

// A driver's print processor, loaded for one question.
struct ProcessorLibrary {
  void* handle = nullptr;
  // Points into the library and may be called only while handle is open, that is, during this
  // object's lifetime.
  EnumPrintProcessorDatatypesFn datatypes = nullptr;
  ~ProcessorLibrary() {
    if (handle) ::dlclose(handle);
  }
};
// A print processor is a library in its environment's processor folder,
// named by a plain file name: a stored name that would lead out of the
// folder (a hive edited by hand) names no processor.
bool plain_file_name(const std::string& name) {
  // The two dot names need tests of their own because they contain no separator: "../x" and "C:x"
  // fail on their characters, ".." would not.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

uint32_t load_processor(const fs::path& dir, const std::string& name, ProcessorLibrary* out) {
  if (!plain_file_name(name)) return ERROR_MOD_NOT_FOUND;
  const fs::path file = dir / name;
  std::error_code ec;
  // Tested first so that a missing file and a file that is no loadable library give different
  // errors, ERROR_MOD_NOT_FOUND and ERROR_BAD_EXE_FORMAT.
  if (!fs::is_regular_file(file, ec)) return ERROR_MOD_NOT_FOUND;
  out->handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!out->handle) return ERROR_BAD_EXE_FORMAT;
  out->datatypes = reinterpret_cast<EnumPrintProcessorDatatypesFn>(::dlsym(out->handle, "EnumPrintProcessorDatatypes"));
  // The handle stays in *out on this failure too, and the caller's ProcessorLibrary closes it.
  if (!out->datatypes) return ERROR_PROC_NOT_FOUND;
  return 0;
}

// The processors an environment has: winprint first, then those added.
std::vector<std::pair<std::string, std::string>> processors(const std::string& env) {
  // winprint has no file name, as no library stands behind it here; EnumPrintProcessorDatatypes
  // answers for it before any loading is tried.
  std::vector<std::pair<std::string, std::string>> out{{kWinPrint, {}}};
  for (const auto& n : subkeys(processors_key(env))) {
    // winprint already heads the list, so an entry of that name in the registry must not add it
    // again.
    if (text::equal_nocase(n, kWinPrint)) continue;
    std::string file;
    reg::read_string(reg::HKEY_LOCAL_MACHINE, processors_key(env) + "\\" + n, "Driver", &file);
    out.emplace_back(n, file);
  }
  return out;
}

// The size is reported before the buffer is checked, so a call with a null buffer serves to
// measure. It includes the ending NUL: "abc" needs 4.
BOOL copy_text(const std::string& text, uint8_t* buffer, uint32_t size, uint32_t* needed) {
  if (needed) *needed = static_cast<uint32_t>(text.size() + 1);
  if (!buffer || size < text.size() + 1) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return ok();
}

}  // namespace

// ---- remote printers -------------------------------------------------------------

// A remote printer answers when its queue can be read; a server that offers
// no queue service (or when rpcclient is not there) must at least list the
// share as a printer, so that a server that does not answer, or has no such
// share, is never taken for a printer.
uint32_t check_remote_printer(const std::string& unc) {
  smb::Unc parsed;
  // Only \\server\share is accepted; anything after the share makes it a path to a file and not a
  // printer's name.
  if (smb::parse_unc(unc, &parsed) != smb::kSuccess || !parsed.path.empty()) return ERROR_INVALID_PRINTER_NAME;
  smb::PrinterState st;
  const int32_t rc = smb::query_printer(unc, &st);
  if (rc == smb::kSuccess) return 0;
  // The name is sound: a share that is no printer is no printer share.
  if (rc != smb::kNotSupported) return rc == smb::kInvalidParameter ? ERROR_BAD_NET_NAME : from_smb(rc);
  // Reached only when the server offers no queue service. The server is then asked to list its
  // print shares, and the name counts only if it is among them.
  smb::NetResource server;
  server.display_type = smb::RESOURCEDISPLAYTYPE_SERVER;
  server.usage = smb::RESOURCEUSAGE_CONTAINER;
  server.remote_name = "\\\\" + parsed.server;
  std::vector<smb::NetResource> shares;
  if (const int32_t listed = smb::enumerate(smb::RESOURCE_GLOBALNET, smb::RESOURCETYPE_PRINT, smb::RESOURCEUSAGE_CONNECTABLE,
                                            &server, &shares);
      listed != smb::kSuccess)
    return from_smb(listed);
  // Rebuilt from the parsed parts so that it has the same form as the listed names, then compared
  // without regard to case.
  const std::string wanted = "\\\\" + parsed.server + "\\" + parsed.share;
  for (const auto& share : shares) {
    if (text::equal_nocase(share.remote_name, wanted)) return 0;
  }
  // The server did answer, but it has no print share of that name.
  return ERROR_BAD_NET_NAME;
}

// ---- last error ----------------------------------------------------------------

uint32_t GetLastError() { return t_last_error; }
void SetLastError(uint32_t error) { t_last_error = error; }

// ---- monitors ------------------------------------------------------------------

BOOL AddMonitor(const char* server, uint32_t level, const uint8_t* info) {
  if (!local_server(server) || !info) return fail(ERROR_INVALID_PARAMETER);
  if (level != 2) return fail(ERROR_INVALID_LEVEL);
  MONITOR_INFO_2 m;
  // The structure arrives as plain bytes, so it is copied into a properly aligned one before its
  // fields are read.
  std::memcpy(&m, info, sizeof m);
  // The environment is only checked for being known; it does not become part of the key.
  if (environment_of(m.pEnvironment).empty()) return fail(ERROR_INVALID_ENVIRONMENT);
  if (!valid_name(m.pName) || !m.pDLLName || !*m.pDLLName) return fail(ERROR_INVALID_PARAMETER);
  // The list searched includes the built-in monitor, so its name is taken as well. A registry
  // entry whose library does not load is not in the list and can be added anew.
  if (find_monitor(m.pName)) return fail(ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
  const std::string key = kMonitors + "\\" + m.pName;
  // This must come before load_monitor, which takes the library's name from this value and not
  // from its arguments.
  if (int32_t rc = reg::write_string(reg::HKEY_LOCAL_MACHINE, key, "Driver", m.pDLLName); rc != reg::kSuccess)
    return fail(static_cast<uint32_t>(rc));
  std::shared_ptr<Monitor> loaded;
  // On failure the new key is taken out again; left behind, it would make every later monitors()
  // call try the same broken library.
  if (uint32_t err = load_monitor(m.pName, &loaded); err != 0) {
    reg::HKEY monitors_key = nullptr;
    if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, kMonitors.c_str(), &monitors_key) == reg::kSuccess) {
      reg::RegDeleteKey(monitors_key, m.pName);
      reg::RegCloseKey(monitors_key);
    }
    return fail(err);
  }
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.monitors.push_back(std::move(loaded));
  return ok();
}

BOOL DeleteMonitor(const char* server, const char* environment, const char* name) {
  if (!local_server(server) || !valid_name(name)) return fail(ERROR_INVALID_PARAMETER);
  if (environment_of(environment).empty()) return fail(ERROR_INVALID_ENVIRONMENT);
  // Without this test the built-in monitor would be found below and then fail for its missing
  // registry key, with an error that says little.
  if (builtin_name(name)) return fail(ERROR_ACCESS_DENIED);  // every system keeps its local ports
  if (!find_monitor(name)) return fail(ERROR_UNKNOWN_PRINT_MONITOR);
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, kMonitors.c_str(), &key) != reg::kSuccess)
    return fail(ERROR_UNKNOWN_PRINT_MONITOR);
  const int32_t rc = reg::RegDeleteKey(key, name);
  reg::RegCloseKey(key);
  if (rc != reg::kSuccess) return fail(static_cast<uint32_t>(rc));
  // The library stays loaded: a port of it may be printing.
  return ok();
}

BOOL EnumMonitors(const char* server, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed,
                  uint32_t* returned) {
  if (!local_server(server)) return fail(ERROR_INVALID_PARAMETER);
  // One snapshot serves both passes of pack, so the measuring and the writing pass see the same
  // monitors. All of them are reported with the running environment.
  auto list = monitors();
  const std::string env = running_environment();
  if (level == 1) {
    return pack<MONITOR_INFO_1>(buffer, size, needed, returned, list.size(),
                                [&](size_t i, MONITOR_INFO_1& r, StringPlacer& put) { r.pName = put.put(&list[i]->name); });
  }
  if (level == 2) {
    return pack<MONITOR_INFO_2>(buffer, size, needed, returned, list.size(),
                                [&](size_t i, MONITOR_INFO_2& r, StringPlacer& put) {
                                  r.pName = put.put(&list[i]->name);
                                  r.pEnvironment = put.put(&env);
                                  r.pDLLName = put.put(&list[i]->dll);
                                });
  }
  return fail(ERROR_INVALID_LEVEL);
}

// ---- ports -----------------------------------------------------------------

BOOL EnumPorts(const char* server, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed,
               uint32_t* returned) {
  if (!local_server(server)) return fail(ERROR_INVALID_PARAMETER);
  if (level != 1 && level != 2) return fail(ERROR_INVALID_LEVEL);
  // Each call asks the monitors afresh, the sizing call too. A port added between a caller's two
  // calls can make the second fail again with ERROR_INSUFFICIENT_BUFFER and a larger size.
  auto ports = all_ports();
  if (level == 1) {
    return pack<PORT_INFO_1>(buffer, size, needed, returned, ports.size(),
                             [&](size_t i, PORT_INFO_1& r, StringPlacer& put) { r.pName = put.put(&ports[i].name); });
  }
  return pack<PORT_INFO_2>(buffer, size, needed, returned, ports.size(),
                           [&](size_t i, PORT_INFO_2& r, StringPlacer& put) {
                             r.pPortName = put.put(&ports[i].name);
                             r.pMonitorName = put.put(&ports[i].monitor);
                             r.pDescription = put.put(&ports[i].description);
                             r.fPortType = ports[i].type;
                           });
}

BOOL AddPort(const char* server, HWND owner, const char* monitor_name) {
  if (!local_server(server)) return fail(ERROR_INVALID_PARAMETER);
  auto m = find_monitor(monitor_name);
  if (!m) return fail(ERROR_UNKNOWN_PRINT_MONITOR);
  if (!m->table->Monitor.pfnAddPort) return fail(ERROR_NOT_SUPPORTED);
  // The monitor's function takes a writable string, so it gets a private copy and cannot alter the
  // name the loaded monitor is found by.
  std::string name = m->name;
  // The result, and whatever last error the monitor set, go back to the caller unchanged.
  return m->table->Monitor.pfnAddPort(nullptr, owner, name.data());
}

BOOL AddPortEx(const char* server, uint32_t level, const uint8_t* info, const char* monitor_name) {
  if (!local_server(server) || !info) return fail(ERROR_INVALID_PARAMETER);
  if (level != 1 && level != 2) return fail(ERROR_INVALID_LEVEL);
  auto m = find_monitor(monitor_name);
  if (!m) return fail(ERROR_UNKNOWN_PRINT_MONITOR);
  if (!m->table->Monitor.pfnAddPortEx) return fail(ERROR_NOT_SUPPORTED);
  std::string name = m->name;
  // The cast is needed because the monitor's function is declared without const. The level has
  // been checked, but the structure itself goes through as given.
  return m->table->Monitor.pfnAddPortEx(nullptr, level, const_cast<uint8_t*>(info), name.data());
}

BOOL ConfigurePort(const char* server, HWND owner, const char* port_name) {
  if (!local_server(server)) return fail(ERROR_INVALID_PARAMETER);
  // The entry found holds its monitor, so the library stays loaded through the call below even if
  // the monitor is deleted meanwhile.
  auto port = find_port(port_name);
  if (!port) return fail(ERROR_UNKNOWN_PORT);
  if (!port->owner->table->Monitor.pfnConfigurePort) return fail(ERROR_NOT_SUPPORTED);
  return port->owner->table->Monitor.pfnConfigurePort(nullptr, owner, port->name.data());
}

BOOL DeletePort(const char* server, HWND owner, const char* port_name) {
  if (!local_server(server)) return fail(ERROR_INVALID_PARAMETER);
  auto port = find_port(port_name);
  if (!port) return fail(ERROR_UNKNOWN_PORT);
  if (!port->owner->table->Monitor.pfnDeletePort) return fail(ERROR_NOT_SUPPORTED);
  return port->owner->table->Monitor.pfnDeletePort(nullptr, owner, port->name.data());
}

// ---- printers --------------------------------------------------------------

HANDLE AddPrinter(const char* server, uint32_t level, const uint8_t* info) {
  if (!local_server(server) || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return nullptr;
  }
  PRINTER_INFO_2 p;
  std::memcpy(&p, info, sizeof p);
  if (!valid_name(p.pPrinterName)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  if (printer_exists(p.pPrinterName)) {
    SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
    return nullptr;
  }
  const PrinterRecord r = from_info(p);
  // The driver must be installed for the environment now running; one added only for the other
  // environment does not count.
  const auto known = drivers(running_environment());
  if (!std::any_of(known.begin(), known.end(), [&](const auto& d) { return text::equal_nocase(d.name, r.driver); })) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return nullptr;
  }
  if (!find_port(r.port.c_str())) {
    SetLastError(ERROR_UNKNOWN_PORT);
    return nullptr;
  }
  // Nothing is written until the name, the driver and the port have been checked, so a refused
  // printer leaves no key behind.
  if (uint32_t err = write_record(r); err != ERROR_SUCCESS) {
    SetLastError(err);
    return nullptr;
  }
  HANDLE h = nullptr;
  // The handle comes from the normal open, which reads the record back. If that fails, the last
  // error is the one OpenPrinter set.
  if (!OpenPrinter(r.name.c_str(), &h, nullptr)) return nullptr;
  return h;
}

BOOL OpenPrinter(const char* name, HANDLE* printer, const PRINTER_DEFAULTS*) {
  if (!printer) return fail(ERROR_INVALID_PARAMETER);
  *printer = nullptr;
  if (!name || !*name) return fail(ERROR_INVALID_PRINTER_NAME);
  // Owned here until the end, so the early returns below free it.
  auto p = std::make_unique<Printer>();
  // Reading the second character is in range, because the name is not empty and at worst this is
  // its ending NUL.
  if (name[0] == '\\' && name[1] == '\\') {
    // Asks the server over the network, so it runs before the lock is taken and a slow server does
    // not hold up other calls.
    if (const uint32_t err = check_remote_printer(name); err != 0) return fail(err);
    p->remote = true;
    p->name = name;
  } else {
    PrinterRecord r;
    if (!valid_name(name) || !read_record(name, &r)) return fail(ERROR_INVALID_PRINTER_NAME);
    // Takes the spelling stored in the registry, which may differ in case from the name the caller
    // gave.
    p->name = r.name;
  }
  State& s = state();
  std::lock_guard lock(s.mutex);
  *printer = p.get();
  // From here the handle owns the object, and ClosePrinter is what deletes it.
  s.printers.insert(p.release());
  SetLastError(ERROR_SUCCESS);
  return 1;
}

BOOL ClosePrinter(HANDLE h) {
  Printer* p = printer_of(h);
  if (!p) return fail(ERROR_INVALID_HANDLE);
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    // Taken out of the set before the delete, so printer_of refuses the handle afterwards. If a
    // document was still open, its job stays queued with JOB_STATUS_SPOOLING set, and PrintJob
    // refuses such a job.
    s.printers.erase(p);
  }
  delete p;
  return ok();
}

BOOL GetPrinter(HANDLE h, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed) {
  Printer* p = printer_of(h);
  if (!p) return fail(ERROR_INVALID_HANDLE);
  if (level != 2) return fail(ERROR_INVALID_LEVEL);
  PrinterRecord r;
  uint32_t jobs = 0;
  if (p->remote) {
    smb::PrinterState st;
    const int32_t rc = smb::query_printer(p->name, &st);
    // A server without a queue service still gets an answer, built from the name alone and
    // whatever st holds; any other failure is returned.
    if (rc != smb::kSuccess && rc != smb::kNotSupported) return fail(from_smb(rc));
    r.name = p->name;
    // Only the paused bit is carried over, turned from the SMB constant into the spooler's own.
    r.status = (st.status & smb::PRINTER_STATUS_PAUSED) ? uint32_t{PRINTER_STATUS_PAUSED} : 0u;
    jobs = static_cast<uint32_t>(st.jobs.size());
  } else {
    if (!read_record(p->name, &r)) return fail(ERROR_INVALID_PRINTER_NAME);
    jobs = jobs_of(p->name);
  }
  return pack<PRINTER_INFO_2>(buffer, size, needed, nullptr, 1,
                              [&](size_t, PRINTER_INFO_2& out, StringPlacer& put) { fill_printer(r, jobs, out, put); });
}

BOOL SetPrinter(HANDLE h, uint32_t level, const uint8_t* info, uint32_t command) {
  Printer* p = printer_of(h);
  if (!p) return fail(ERROR_INVALID_HANDLE);
  if (p->remote) return fail(ERROR_NOT_SUPPORTED);
  PrinterRecord r;
  // Reading the current record first lets level 0 change the one status bit and write everything
  // else back as it was.
  if (!read_record(p->name, &r)) return fail(ERROR_INVALID_PRINTER_NAME);
  if (level == 0) {
    if (command == PRINTER_CONTROL_PAUSE) r.status |= PRINTER_STATUS_PAUSED;
    else if (command == PRINTER_CONTROL_RESUME) r.status &= ~PRINTER_STATUS_PAUSED;
    else return fail(ERROR_INVALID_PARAMETER);
  } else if (level == 2) {
    if (!info) return fail(ERROR_INVALID_PARAMETER);
    PRINTER_INFO_2 in;
    std::memcpy(&in, info, sizeof in);
    // Level 2 replaces the whole record, status and attributes included, so a caller who wants to
    // keep a field has to pass it back.
    PrinterRecord next = from_info(in);
    // The name in the caller's structure is ignored. The record is keyed by name, and taking a new
    // one would create a second printer under it.
    next.name = r.name;
    if (!find_port(next.port.c_str())) return fail(ERROR_UNKNOWN_PORT);
    r = next;
  } else {
    return fail(ERROR_INVALID_LEVEL);
  }
  if (uint32_t err = write_record(r); err != ERROR_SUCCESS) return fail(err);
  return ok();
}

BOOL DeletePrinter(HANDLE h) {
  Printer* p = printer_of(h);
  if (!p) return fail(ERROR_INVALID_HANDLE);
  if (p->remote) return fail(ERROR_NOT_SUPPORTED);
  // jobs_view returns copies and releases the lock, so the jobs can be removed while this loop
  // runs. Their spool files go with them.
  for (const auto& v : jobs_view(p->name)) remove_job(v.job.id);
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, kPrinters.c_str(), &key) != reg::kSuccess)
    return fail(ERROR_INVALID_PRINTER_NAME);
  // The handle itself stays open until ClosePrinter. Once the key has gone, calls that need the
  // record answer ERROR_INVALID_PRINTER_NAME.
  const int32_t rc = reg::RegDeleteKey(key, p->name.c_str());
  reg::RegCloseKey(key);
  return rc == reg::kSuccess ? ok() : fail(static_cast<uint32_t>(rc));
}

BOOL EnumPrinters(uint32_t flags, const char* name, uint32_t level, uint8_t* buffer, uint32_t size,
                  uint32_t* needed, uint32_t* returned) {
  // The local flag is required; other flags given along with it make no difference.
  if (!(flags & PRINTER_ENUM_LOCAL) || !local_server(name)) return fail(ERROR_INVALID_PARAMETER);
  if (level != 2) return fail(ERROR_INVALID_LEVEL);
  std::vector<std::pair<PrinterRecord, uint32_t>> list;
  for (const auto& n : printer_names()) {
    PrinterRecord r;
    // A key without a readable Name value is skipped and does not fail the whole call.
    if (read_record(n, &r)) list.emplace_back(r, jobs_of(r.name));
  }
  return pack<PRINTER_INFO_2>(buffer, size, needed, returned, list.size(),
                              [&](size_t i, PRINTER_INFO_2& out, StringPlacer& put) {
                                fill_printer(list[i].first, list[i].second, out, put);
                              });
}

BOOL SetDefaultPrinter(const char* name) {
  if (!name || !valid_name(name) || !printer_exists(name)) return fail(ERROR_INVALID_PRINTER_NAME);
  // Every printer is visited, not just the new default, because the flag has to be taken off the
  // one that had it before.
  for (const auto& n : printer_names()) {
    PrinterRecord r;
    if (!read_record(n, &r)) continue;
    const bool is_default = text::equal_nocase(n, name);
    const uint32_t attributes = is_default ? (r.attributes | PRINTER_ATTRIBUTE_DEFAULT)
                                           : (r.attributes & ~PRINTER_ATTRIBUTE_DEFAULT);
    // Printers whose flag is already right are not written, so normally at most two records
    // change.
    if (attributes == r.attributes) continue;
    r.attributes = attributes;
    if (uint32_t err = write_record(r); err != ERROR_SUCCESS) return fail(err);
  }
  return ok();
}

// ---- drivers ---------------------------------------------------------------

BOOL AddPrinterDriver(const char* server, uint32_t level, const uint8_t* info) {
  if (!local_server(server) || !info) return fail(ERROR_INVALID_PARAMETER);
  if (level != 2 && level != 3) return fail(ERROR_INVALID_LEVEL);
  DRIVER_INFO_3 d{};
  // A level 2 caller owns only the shorter structure, so no more than that may be read. This
  // relies on DRIVER_INFO_3 beginning with the fields of DRIVER_INFO_2; the rest stays zero.
  std::memcpy(&d, info, level == 3 ? sizeof(DRIVER_INFO_3) : sizeof(DRIVER_INFO_2));
  const std::string env = environment_of(d.pEnvironment);
  if (env.empty()) return fail(ERROR_INVALID_ENVIRONMENT);
  if (!valid_name(d.pName) || !d.pDriverPath || !*d.pDriverPath) return fail(ERROR_INVALID_PARAMETER);
  DriverRecord r;
  r.name = d.pName;
  r.driver = d.pDriverPath;
  r.data = str(d.pDataFile);
  r.config = str(d.pConfigFile);
  if (level == 3) {
    r.help = str(d.pHelpFile);
    r.monitor = str(d.pMonitorName);
    r.datatype = str(d.pDefaultDataType);
    r.dependent = multi_sz(d.pDependentFiles);
  }
  r.version = d.cVersion;
  const std::string key = drivers_key(env) + "\\" + driver_version_key(env) + "\\" + r.name;
  std::vector<reg::Value> values = {reg::dword_value("Version", r.version)};
  for (const auto& f : kDriverFields) values.push_back(reg::string_value(f.value, r.*f.field));
  // Adds the NUL that ends the list: the 12 bytes for a.dll and b.dll become 13. Without dependent
  // files a single NUL is stored, which drivers() reads back as an empty list.
  const std::string dependent = r.dependent + '\0';
  values.push_back(reg::Value{"Dependent Files", reg::REG_MULTI_SZ, {dependent.begin(), dependent.end()}});
  if (const int32_t rc = reg::write_values(reg::HKEY_LOCAL_MACHINE, key, std::move(values)); rc != reg::kSuccess)
    return fail(static_cast<uint32_t>(rc));
  // A driver added again replaces the one of its name, whatever version:
  // the others go once the new one is written, so a failed write leaves the
  // driver the printers name where it was.
  for (const auto& version : subkeys(drivers_key(env))) {
    // This is the version just written above; deleting from it would remove the new driver.
    if (text::equal_nocase(version, driver_version_key(env))) continue;
    reg::HKEY vk = nullptr;
    if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, (drivers_key(env) + "\\" + version).c_str(), &vk) != reg::kSuccess)
      continue;
    // The result is ignored, because a version that never held this driver is the ordinary case
    // and no failure.
    reg::RegDeleteKey(vk, r.name.c_str());
    reg::RegCloseKey(vk);
  }
  return ok();
}

BOOL EnumPrinterDrivers(const char* server, const char* environment, uint32_t level, uint8_t* buffer,
                        uint32_t size, uint32_t* needed, uint32_t* returned) {
  if (!local_server(server)) return fail(ERROR_INVALID_PARAMETER);
  const std::string env = environment_of(environment);
  if (env.empty()) return fail(ERROR_INVALID_ENVIRONMENT);
  if (level != 2 && level != 3) return fail(ERROR_INVALID_LEVEL);
  auto list = drivers(env);
  const std::string folder = driver_folder().string() + "/";
  // Files are kept by name and reported with the driver folder, as installed.
  std::vector<std::array<std::string, 5>> full(list.size());
  // The full paths are built before packing and kept in full, because pack takes pointers to them
  // in both passes.
  for (size_t i = 0; i < list.size(); ++i) {
    // An empty field stays empty and a name already holding a slash is kept as it is; only a bare
    // file name gets the folder in front.
    auto in_folder = [&](const std::string& f) { return f.empty() || f.find('/') != std::string::npos ? f : folder + f; };
    full[i] = {in_folder(list[i].driver), in_folder(list[i].data), in_folder(list[i].config), in_folder(list[i].help), {}};
  }
  if (level == 2) {
    return pack<DRIVER_INFO_2>(buffer, size, needed, returned, list.size(),
                               [&](size_t i, DRIVER_INFO_2& r, StringPlacer& put) {
                                 r.cVersion = list[i].version;
                                 r.pName = put.put(&list[i].name);
                                 r.pEnvironment = put.put(&env);
                                 r.pDriverPath = put.put(&full[i][0]);
                                 r.pDataFile = put.put(&full[i][1]);
                                 r.pConfigFile = put.put(&full[i][2]);
                               });
  }
  return pack<DRIVER_INFO_3>(buffer, size, needed, returned, list.size(),
                             [&](size_t i, DRIVER_INFO_3& r, StringPlacer& put) {
                               r.cVersion = list[i].version;
                               r.pName = put.put(&list[i].name);
                               r.pEnvironment = put.put(&env);
                               r.pDriverPath = put.put(&full[i][0]);
                               r.pDataFile = put.put(&full[i][1]);
                               r.pConfigFile = put.put(&full[i][2]);
                               r.pHelpFile = put.put(&full[i][3]);
                               // The list already has a NUL after each name, and put adds one
                               // more, which gives the double NUL that ends it. An empty list is
                               // reported as null.
                               r.pDependentFiles = list[i].dependent.empty() ? nullptr : put.put(&list[i].dependent);
                               r.pMonitorName = put.put(&list[i].monitor);
                               r.pDefaultDataType = put.put(&list[i].datatype);
                             });
}

BOOL GetPrinterDriverDirectory(const char* server, const char* environment, uint32_t level, uint8_t* buffer,
                               uint32_t size, uint32_t* needed) {
  if (!local_server(server)) return fail(ERROR_INVALID_PARAMETER);
  // Checked only for validity: both environments share one driver folder, so the answer is the
  // same for either.
  if (environment_of(environment).empty()) return fail(ERROR_INVALID_ENVIRONMENT);
  if (level != 1) return fail(ERROR_INVALID_LEVEL);
  const std::string dir = driver_folder().string();
  // Created when asked for, so an installer can copy files there at once. The result is not
  // checked, and the path is reported either way.
  paths::ensure_dir(dir);
  return copy_text(dir, buffer, size, needed);
}

// ---- print processors ------------------------------------------------------

BOOL AddPrintProcessor(const char* server, const char* environment, const char* file, const char* name) {
  if (!local_server(server)) return fail(ERROR_INVALID_PARAMETER);
  const std::string env = environment_of(environment);
  if (env.empty()) return fail(ERROR_INVALID_ENVIRONMENT);
  if (!valid_name(name) || !file || !*file) return fail(ERROR_INVALID_PARAMETER);
  // The file lies in the processors' folder: a name, not a path.
  const std::string f = file;
  if (!plain_file_name(f)) return fail(ERROR_INVALID_PARAMETER);
  // The list begins with winprint, so that name cannot be taken by an added processor.
  for (const auto& [known, _] : processors(env)) {
    if (text::equal_nocase(known, name)) return fail(ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED);
  }
  const fs::path dir = processor_folder(env);
  const auto found = paths::find_nocase(dir, f);
  // The name as spelt on disk is stored, because load_processor later joins it to the folder
  // without searching. If MYPROC.DLL is asked for and myproc.dll lies there, myproc.dll is kept.
  const std::string stored = found ? found->filename().string() : f;
  ProcessorLibrary lib;
  // The library has to load and export the datatype function before anything is written, so a bad
  // file never gets an entry. It is closed again on return.
  if (uint32_t err = load_processor(dir, stored, &lib); err != 0) return fail(err);
  const int32_t rc = reg::write_string(reg::HKEY_LOCAL_MACHINE, processors_key(env) + "\\" + name, "Driver", stored);
  return rc == reg::kSuccess ? ok() : fail(static_cast<uint32_t>(rc));
}

BOOL EnumPrintProcessors(const char* server, const char* environment, uint32_t level, uint8_t* buffer, uint32_t size,
                         uint32_t* needed, uint32_t* returned) {
  if (!local_server(server)) return fail(ERROR_INVALID_PARAMETER);
  const std::string env = environment_of(environment);
  if (env.empty()) return fail(ERROR_INVALID_ENVIRONMENT);
  if (level != 1) return fail(ERROR_INVALID_LEVEL);
  const auto list = processors(env);
  return pack<PRINTPROCESSOR_INFO_1>(buffer, size, needed, returned, list.size(),
                                     [&](size_t i, PRINTPROCESSOR_INFO_1& r, StringPlacer& put) {
                                       r.pName = put.put(&list[i].first);
                                     });
}

BOOL EnumPrintProcessorDatatypes(const char* server, const char* processor, uint32_t level, uint8_t* buffer,
                                 uint32_t size, uint32_t* needed, uint32_t* returned) {
  // Cleared here because the checks below and a failed load return before anything else would set
  // it.
  if (returned) *returned = 0;
  if (!local_server(server)) return fail(ERROR_INVALID_PARAMETER);
  if (level != 1) return fail(ERROR_INVALID_LEVEL);
  // No processor named means winprint, whose datatypes are the fixed list here and need no
  // library.
  if (!processor || text::equal_nocase(processor, kWinPrint)) {
    static const std::string kTypes[] = {"RAW", "TEXT", "EMF"};
    return pack<DATATYPES_INFO_1>(buffer, size, needed, returned, std::size(kTypes),
                                  [&](size_t i, DATATYPES_INFO_1& r, StringPlacer& put) { r.pName = put.put(&kTypes[i]); });
  }
  const std::string env = running_environment();
  for (const auto& [name, file] : processors(env)) {
    if (!text::equal_nocase(name, processor)) continue;
    ProcessorLibrary lib;
    if (uint32_t err = load_processor(processor_folder(env), file, &lib); err != 0) return fail(err);
    std::string n = name;
    // The library fills the caller's buffer itself, under the same sizing rules. It is closed as
    // this function returns, so the strings must lie in that buffer and not in the library.
    return lib.datatypes(nullptr, n.data(), level, buffer, size, needed, returned);
  }
  return fail(ERROR_UNKNOWN_PRINTPROCESSOR);
}

BOOL GetPrintProcessorDirectory(const char* server, const char* environment, uint32_t level, uint8_t* buffer,
                                uint32_t size, uint32_t* needed) {
  if (!local_server(server)) return fail(ERROR_INVALID_PARAMETER);
  const std::string env = environment_of(environment);
  if (env.empty()) return fail(ERROR_INVALID_ENVIRONMENT);
  if (level != 1) return fail(ERROR_INVALID_LEVEL);
  // Unlike the driver directory, this one depends on the environment asked for.
  const fs::path dir = processor_folder(env);
  paths::ensure_dir(dir);
  return copy_text(dir.string(), buffer, size, needed);
}

// ---- jobs ------------------------------------------------------------------

uint32_t StartDocPrinter(HANDLE h, uint32_t level, const uint8_t* doc_info) {
  Printer* p = printer_of(h);
  if (!p) return fail(ERROR_INVALID_HANDLE);
  if (p->remote) return fail(ERROR_NOT_SUPPORTED);
  if (level != 1) return fail(ERROR_INVALID_LEVEL);
  // A handle carries one document at a time; EndDocPrinter must come before the next start.
  if (p->current_job) return fail(ERROR_INVALID_PARAMETER);
  // Zeroed first, so a call without document information gives an unnamed RAW document bound for
  // no particular file.
  DOC_INFO_1 d{};
  if (doc_info) std::memcpy(&d, doc_info, sizeof d);
  const fs::path folder = paths::spool_dir() / "PRINTERS";
  if (!paths::ensure_dir(folder)) return fail(ERROR_FILE_NOT_FOUND);
  State& s = state();
  Job job;
  {
    std::lock_guard lock(s.mutex);
    // Only the number is taken under the lock, so the file can be opened without it. A start that
    // fails after this leaves a gap in the ids.
    job.id = s.next_job++;
  }
  char file[32];
  // Five digits is the least width, not the most: job 7 gives 00007.SPL. The largest id takes 10
  // digits, 15 bytes with the extension and the NUL, which fits the 32.
  std::snprintf(file, sizeof file, "%05u.SPL", job.id);
  job.file = folder / file;
  job.printer = p->name;
  job.document = str(d.pDocName);
  job.output_file = str(d.pOutputFile);
  if (d.pDatatype && *d.pDatatype) job.datatype = d.pDatatype;
  const char* user = std::getenv("USER");
  job.user = user ? user : "";
  job.status = JOB_STATUS_SPOOLING;
  // Ids begin at 1 in each process, so a file of the same name may remain from an earlier run;
  // trunc empties it.
  p->spool.open(job.file, std::ios::binary | std::ios::trunc);
  if (!p->spool) return fail(ERROR_FILE_NOT_FOUND);
  p->current_job = job.id;
  {
    std::lock_guard lock(s.mutex);
    // The job joins the queue only once its file is open, so a failed start leaves nothing behind
    // in it.
    s.jobs[job.id] = job;
  }
  SetLastError(ERROR_SUCCESS);
  return job.id;
}

BOOL WritePrinter(HANDLE h, const void* data, uint32_t count, uint32_t* written) {
  if (written) *written = 0;
  Printer* p = printer_of(h);
  if (!p) return fail(ERROR_INVALID_HANDLE);
  if (!p->current_job) return fail(ERROR_INVALID_PARAMETER);
  // A null pointer is accepted when the count is zero, and nothing is written then.
  if (!data && count) return fail(ERROR_INVALID_PARAMETER);
  // The stream buffers, so bytes accepted here may reach the disk only when EndDocPrinter closes
  // the file.
  p->spool.write(static_cast<const char*>(data), count);
  if (!p->spool) return fail(ERROR_FILE_NOT_FOUND);
  if (written) *written = count;
  return ok();
}

BOOL EndDocPrinter(HANDLE h) {
  Printer* p = printer_of(h);
  if (!p) return fail(ERROR_INVALID_HANDLE);
  if (!p->current_job) return fail(ERROR_INVALID_PARAMETER);
  // Closing writes out what is still buffered. It has to come before the spooling flag is cleared,
  // since PrintJob may read the file as soon as that flag is gone.
  p->spool.close();
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    auto it = s.jobs.find(p->current_job);
    // The job may have been deleted through SetJob while it was being written; then there is no
    // flag to clear.
    if (it != s.jobs.end()) it->second.status &= ~JOB_STATUS_SPOOLING;
  }
  p->current_job = 0;
  return ok();
}

BOOL EnumJobs(HANDLE h, uint32_t first, uint32_t count, uint32_t level, uint8_t* buffer, uint32_t size,
              uint32_t* needed, uint32_t* returned) {
  Printer* p = printer_of(h);
  if (!p) return fail(ERROR_INVALID_HANDLE);
  if (level != 1) return fail(ERROR_INVALID_LEVEL);
  uint32_t error = 0;
  auto list = p->remote ? remote_jobs(p->name, &error) : jobs_view(p->name);
  if (error) return fail(error);
  // first counts from zero and is held to the list's length, so the subtraction below cannot wrap.
  // Of 5 jobs, first 3 and count 10 give begin 3 and n 2; first 9 gives begin 5 and n 0, an empty
  // answer and not an error.
  const size_t begin = std::min<size_t>(first, list.size());
  const size_t n = std::min<size_t>(count, list.size() - begin);
  return pack<JOB_INFO_1>(buffer, size, needed, returned, n,
                          [&](size_t i, JOB_INFO_1& j, StringPlacer& put) { fill_job(list[begin + i], j, put); });
}

BOOL GetJob(HANDLE h, uint32_t job_id, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed) {
  Printer* p = printer_of(h);
  if (!p) return fail(ERROR_INVALID_HANDLE);
  if (level != 1) return fail(ERROR_INVALID_LEVEL);
  uint32_t error = 0;
  auto list = p->remote ? remote_jobs(p->name, &error) : jobs_view(p->name);
  if (error) return fail(error);
  auto it = std::find_if(list.begin(), list.end(), [&](const JobView& v) { return v.job.id == job_id; });
  if (it == list.end()) return fail(ERROR_INVALID_PARAMETER);
  return pack<JOB_INFO_1>(buffer, size, needed, nullptr, 1,
                          [&](size_t, JOB_INFO_1& j, StringPlacer& put) { fill_job(*it, j, put); });
}

BOOL SetJob(HANDLE h, uint32_t job_id, uint32_t level, const uint8_t* info, uint32_t command) {
  Printer* p = printer_of(h);
  if (!p) return fail(ERROR_INVALID_HANDLE);
  if (p->remote) return fail(ERROR_NOT_SUPPORTED);
  if (level != 0 && level != 1) return fail(ERROR_INVALID_LEVEL);
  State& s = state();
  // A unique_lock and not a lock_guard, because the deleting commands have to release it early.
  std::unique_lock lock(s.mutex);
  auto it = s.jobs.find(job_id);
  // A job belonging to another printer is treated as unknown, so a handle reaches only its own
  // queue.
  if (it == s.jobs.end() || !text::equal_nocase(it->second.printer, p->name)) return fail(ERROR_INVALID_PARAMETER);
  Job& job = it->second;
  if (level == 1) {
    if (!info) return fail(ERROR_INVALID_PARAMETER);
    JOB_INFO_1 j;
    std::memcpy(&j, info, sizeof j);
    job.status = j.Status;
    // A null text removes the status text, while a null document name below leaves the old name in
    // place.
    job.status_text = j.pStatus ? std::optional<std::string>(j.pStatus) : std::nullopt;
    if (j.pDocument) job.document = j.pDocument;
    // A priority outside 1 to 99 is passed over without an error and the old one stays: 0 and 100
    // change nothing.
    if (j.Priority >= 1 && j.Priority <= 99) job.priority = j.Priority;
  }
  // The command works on the status level 1 has just set, so a pause adds its bit to the caller's
  // new value. Cancelling, deleting and reporting the job as sent all take it out of the queue.
  switch (command) {
    case 0: break;
    case JOB_CONTROL_PAUSE: job.status |= JOB_STATUS_PAUSED; break;
    case JOB_CONTROL_RESUME: job.status &= ~JOB_STATUS_PAUSED; break;
    case JOB_CONTROL_RESTART: break;
    case JOB_CONTROL_CANCEL:
    case JOB_CONTROL_DELETE:
    case JOB_CONTROL_SENT_TO_PRINTER:
      // remove_job takes the same mutex, and locking it twice on one thread is not allowed. After
      // the call job and it refer to an erased entry and must not be used.
      lock.unlock();
      remove_job(job_id);
      break;
    default: return fail(ERROR_INVALID_PARAMETER);
  }
  SetLastError(ERROR_SUCCESS);
  return 1;
}

BOOL PrintJob(HANDLE h, uint32_t job_id) {
  Printer* p = printer_of(h);
  if (!p) return fail(ERROR_INVALID_HANDLE);
  if (p->remote) return fail(ERROR_NOT_SUPPORTED);
  PrinterRecord r;
  if (!read_record(p->name, &r)) return fail(ERROR_INVALID_PRINTER_NAME);
  fs::path file;
  std::string document, output_file, datatype;
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.jobs.find(job_id);
    if (it == s.jobs.end() || !text::equal_nocase(it->second.printer, p->name) ||
        (it->second.status & JOB_STATUS_SPOOLING))
      return fail(ERROR_INVALID_PARAMETER);
    // What printing needs is copied out, so the lock is not held while the monitor works, which
    // may take long or call back into the spooler.
    file = it->second.file;
    document = it->second.document;
    output_file = it->second.output_file;
    datatype = it->second.datatype;
    it->second.status |= JOB_STATUS_PRINTING;
  }
  // Looked up after the block above has released the lock, since the search takes it. The port may
  // have been deleted since the printer was set up, so it can be missing here.
  auto port = find_port(r.port.c_str());
  if (!port) return fail(ERROR_UNKNOWN_PORT);
  // A reference into the monitor's own table; port must stay alive to the end of the function, as
  // it is what keeps the library loaded.
  const MONITOR& m = port->owner->table->Monitor;
  if (!m.pfnOpenPort || !m.pfnStartDocPort || !m.pfnWritePort || !m.pfnEndDocPort) return fail(ERROR_NOT_SUPPORTED);
  HANDLE port_handle = nullptr;
  if (!m.pfnOpenPort(port->name.data(), &port_handle)) return 0;
  // The structure only points at the local strings, which live until the function returns and so
  // outlast every call to the port. A null output file means the document named none.
  DOC_INFO_1 doc{document.data(), output_file.empty() ? nullptr : output_file.data(), datatype.data()};
  BOOL result = m.pfnStartDocPort(port_handle, r.name.data(), job_id, 1, reinterpret_cast<uint8_t*>(&doc));
  if (result) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> chunk(kChunk);
    // The last piece is usually short: the read then marks the stream as ended, but gcount still
    // gives the bytes it got. A 10 MiB file is sent as 4, 4 and 2 MiB; one of exactly 8 MiB ends
    // with a read of 0 bytes, which sends nothing.
    while (result && in) {
      in.read(reinterpret_cast<char*>(chunk.data()), kChunk);
      uint32_t left = static_cast<uint32_t>(in.gcount());
      uint8_t* at = chunk.data();
      // A port may take less than it is offered. If it takes 1,000,000 of 4,194,304 bytes, the
      // next call offers the remaining 3,194,304 from where it stopped. One that reports success
      // but takes nothing must be stopped, or this loop would not end.
      while (result && left > 0) {
        uint32_t written = 0;
        result = m.pfnWritePort(port_handle, at, left, &written);
        if (result && written == 0) result = fail(ERROR_NOT_SUPPORTED);  // a port that takes nothing
        // Held to what was offered, so a port that reports too much can neither wrap left below
        // zero nor move the pointer past the piece.
        written = std::min(written, left);
        at += written;
        left -= written;
      }
    }
    // Kept because ending the document may change the last error. When writing failed, the caller
    // should learn that reason and not the outcome of the clean-up.
    const uint32_t error = GetLastError();
    // A port that cannot finish the document (a file it cannot keep) has
    // not printed it.
    const BOOL ended = m.pfnEndDocPort(port_handle);
    if (!result) SetLastError(error);
    result = result && ended;
  }
  // Saved once more for the same reason, as closing the port may set an error of its own.
  const uint32_t error = GetLastError();
  if (m.pfnClosePort) m.pfnClosePort(port_handle);
  if (!result) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.jobs.find(job_id);
    // A job that failed stays queued with its spool file and loses only the printing flag, so it
    // can be sent again.
    if (it != s.jobs.end()) it->second.status &= ~JOB_STATUS_PRINTING;
    return fail(error);
  }
  remove_job(job_id);  // a printed job leaves the queue
  return ok();
}

void reset_for_tests() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // The state drops its monitors, and each library closes once no other holder is left. Open
  // printer handles and the next job id are kept, so ids go on rising after a reset.
  s.monitors.clear();
  for (auto& [id, job] : s.jobs) {
    std::error_code ec;
    fs::remove(job.file, ec);
  }
  s.jobs.clear();
}

}  // namespace platform::spooler
