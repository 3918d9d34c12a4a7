// The network port monitor. The spooler hands it its registry root once and
// then calls the port operations from its own threads; a port's print path
// runs on the spooler thread that prints to it and blocks that thread while
// it waits for a paused remote printer or retries a failed write.
//
// The table of ports is fixed (entries 1 to 254, a port's handle is its
// entry number). Changes to the table take one lock, so that EnumPorts'
// rescan on one spooler thread and AddPort or DeletePort on another do not
// hand out the same entry twice; the print path touches only its own entry.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "nolvik.h"
#include "file_version.h"
#include "nolvik_internal.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/smb.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "portpath.h"
#include "ulvana.h"

PORTMON_VERSION_STAMP()

namespace nolvik {

namespace sp = platform::spooler;
namespace reg = platform::registry;
namespace smb = platform::smb;
namespace text = platform::text;
using sp::BOOL;
using sp::HANDLE;
using sp::HWND;

#ifndef NOLVIK_PROFILE
#define NOLVIK_PROFILE 40
#endif

constexpr Profile kProfile =
#if NOLVIK_PROFILE == 95
    {95, false, portmon::kNarrowLimits, 1, 1, 1, sp::JOB_CONTROL_CANCEL, 60, 60, 2};
#elif NOLVIK_PROFILE == 351
    {351, true, portmon::kWideLimits, 1, 0, 0, sp::JOB_CONTROL_CANCEL, 1, 1, 1};
#else
    {40, true, portmon::kWideLimits, 1, 0, 0, sp::JOB_CONTROL_SENT_TO_PRINTER, 1, 1, 1};
#endif

const Profile& profile() { return kProfile; }

namespace {

// The library's string table.
struct StringEntry { int id; const char* text; };
constexpr StringEntry kStrings[] = {
    {1, "Vextral Network Port"},  // the monitor's name
    {3, "Vextral Network Port"},  // the ports' description
};
std::string load_string(int id) {
  for (const auto& s : kStrings) {
    if (s.id == id) return s.text;
  }
  return {};
}

constexpr size_t kMaxRootLength = 263;
constexpr size_t kMaxPrinterName = 127;
constexpr uint32_t kJobBufferSize = 2048;
constexpr uint32_t kQueueBufferSize = 4096;

struct Globals {
  std::string root;
  std::string monitor_name;
  void* module = nullptr;
  uint32_t retry_qfull = kProfile.default_retry_qfull;
  uint32_t retry_badnet = kProfile.default_retry_badnet;
  uint32_t retry_other = kProfile.default_retry_other;
  std::recursive_mutex table_mutex;
  PortRecord ports[kTableSize] = {};
  const UiCalls* ui = nullptr;
};
// Ends with the library: the spooler unloads a monitor with dlclose, and
// keeps its own state (which calls in) for the life of the process.
Globals& g() {
  static Globals globals;
  return globals;
}

// The dialogs' library is loaded the first time a dialog is asked for: a
// process that only prints through the monitor (the CUPS backend, a
// spooler's print path) never loads the window system for it.
int32_t ui_missing_add_port(void*, char16_t*, uint32_t) {
  sp::SetLastError(sp::ERROR_MOD_NOT_FOUND);
  return kUlvanaCancelled;
}
int32_t ui_missing_configure_port(void*, uint8_t*) {
  sp::SetLastError(sp::ERROR_MOD_NOT_FOUND);
  return 0;
}
UiCalls load_ui() {
  void* lib = ::dlopen("libulvana.so", RTLD_NOW | RTLD_LOCAL);
  auto add = lib ? reinterpret_cast<decltype(&UlvanaAddPort)>(::dlsym(lib, "UlvanaAddPort")) : nullptr;
  auto configure = lib ? reinterpret_cast<decltype(&UlvanaConfigurePort)>(::dlsym(lib, "UlvanaConfigurePort")) : nullptr;
  if (!add || !configure) return {ui_missing_add_port, ui_missing_configure_port};
  return {add, configure};  // kept loaded for the life of the process
}
const UiCalls& ui() {
  if (g().ui) return *g().ui;
  static const UiCalls real = load_ui();
  return real;
}

BOOL fail(uint32_t error) {
  sp::SetLastError(error);
  return 0;
}
BOOL succeed() {
  sp::SetLastError(sp::ERROR_SUCCESS);
  return 1;
}

PortRecord* port_of(HANDLE h) {
  const auto i = reinterpret_cast<uintptr_t>(h);
  if (i < 1 || i >= kTableSize) return nullptr;
  PortRecord* p = &g().ports[i];
  return p->state == kFree ? nullptr : p;
}

// ---- the port table --------------------------------------------------------

size_t find_port(std::string_view name) {
  for (size_t i = 1; i < kTableSize; ++i) {
    const PortRecord& p = g().ports[i];
    if (p.state != kFree && text::equal_nocase(text::field_view(p.name), name)) return i;
  }
  return 0;
}

size_t free_entry() {
  for (size_t i = 1; i < kTableSize; ++i) {
    if (g().ports[i].state == kFree) return i;
  }
  return 0;
}

uint32_t read_flag(reg::HKEY key, const char* name, uint32_t fallback) {
  uint32_t type = 0, value = 0, size = sizeof value;
  if (reg::RegQueryValueEx(key, name, &type, &value, &size) != reg::kSuccess || type != reg::REG_DWORD ||
      size != sizeof value)
    return fallback;
  return value ? 1 : 0;
}

// The Destination of an open port key; false when missing, too long or not
// a Destination this build can hold.
bool read_destination(reg::HKEY key, std::string* out) {
  uint8_t data[portmon::kMaxDestinationBytes];
  uint32_t type = 0, size = sizeof data;
  if (reg::RegQueryValueEx(key, portmon::kDestinationValue, &type, data, &size) != reg::kSuccess) return false;
  if (type != reg::REG_SZ && type != reg::REG_EXPAND_SZ) return false;
  if (!portmon::decode_destination(data, size, kProfile.wide, out)) return false;
  return out->size() <= kProfile.limits.destination;
}

int32_t write_destination(reg::HKEY key, std::string_view destination) {
  const auto bytes = portmon::encode_destination(destination, kProfile.wide);
  return reg::RegSetValueEx(key, portmon::kDestinationValue, reg::REG_SZ, bytes.data(),
                            static_cast<uint32_t>(bytes.size()));
}

void load_port(const std::string& name, reg::HKEY monitor_key) {
  if (name.size() > kProfile.limits.port_name) return;  // a name no port of this build can hold
  const size_t i = free_entry();
  if (!i) return;
  PortRecord& p = g().ports[i];
  text::copy_field(p.name, name);
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(monitor_key, name.c_str(), &key) != reg::kSuccess) {
    p.state = kKeyUnreadable;
    return;
  }
  std::string destination;
  if (!read_destination(key, &destination)) {
    reg::RegCloseKey(key);
    return;
  }
  text::copy_field(p.destination, destination);
  p.retry_qfull = read_flag(key, "RetryOnPrintQFull", g().retry_qfull);
  p.retry_badnet = read_flag(key, "RetryOnBadNetPath", g().retry_badnet);
  p.retry_other = read_flag(key, "RetryOnFailureDefault", g().retry_other);
  reg::RegCloseKey(key);
  p.file = smb::kInvalidFile;
  p.local = nullptr;
  p.remote = nullptr;
  p.remote_deferred = false;
  p.file_fresh = false;
  p.state = kIdle;
  text::copy_field(p.description, load_string(3));
}

// Loads every subkey that has no entry yet.
void rescan(reg::HKEY key) {
  std::vector<std::string> names;
  if (reg::list_subkeys(key, &names) != reg::kSuccess) return;
  for (const auto& n : names) {
    if (!find_port(n)) load_port(n, key);
  }
}

void rescan() {
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, g().root.c_str(), &key) != reg::kSuccess) return;
  rescan(key);
  reg::RegCloseKey(key);
}

void process_attach(void* module);

void initialize(const char* root) {
  std::lock_guard lock(g().table_mutex);
  // A fresh table each time the spooler binds the library, as at its load;
  // but a port with a document under way keeps its record. One process can
  // bind the library twice (the CUPS backend and the spooler layer it calls
  // share it), and a second binding in the middle of a document would lose
  // its open file and printer handles.
  for (auto& p : g().ports) {
    if (p.state != kDocStarted && p.state != kFileOpen && p.state != kClosing) p = PortRecord{};
  }
  process_attach(g().module);
  g().root = root && std::strlen(root) <= kMaxRootLength ? root : "";
  g().monitor_name = load_string(1);
  if (g().root.empty()) return;
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, g().root.c_str(), &key) != reg::kSuccess) return;
  g().retry_qfull = read_flag(key, "RetryOnPrintQFull", g().retry_qfull);
  g().retry_badnet = read_flag(key, "RetryOnBadNetPath", g().retry_badnet);
  g().retry_other = read_flag(key, "RetryOnFailureDefault", g().retry_other);
  rescan(key);
  reg::RegCloseKey(key);
}

// Creates the port's key with its Destination and loads it.
bool create_port(const std::string& name, const std::string& destination) {
  reg::HKEY root = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, g().root.c_str(), &root) != reg::kSuccess) return false;
  reg::HKEY key = nullptr;
  int32_t rc = reg::RegCreateKeyEx(root, name.c_str(), &key);
  if (rc == reg::kSuccess) {
    rc = write_destination(key, destination);
    reg::RegCloseKey(key);
  }
  if (rc == reg::kSuccess) load_port(name, root);
  reg::RegCloseKey(root);
  if (rc != reg::kSuccess) sp::SetLastError(static_cast<uint32_t>(rc));
  return rc == reg::kSuccess && find_port(name);
}

int32_t write_port_destination(const PortRecord& p) {
  reg::HKEY key = nullptr;
  const std::string path = g().root + "\\" + std::string(text::field_view(p.name));
  int32_t rc = reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, path.c_str(), &key);
  if (rc != reg::kSuccess) return rc;
  rc = write_destination(key, text::field_view(p.destination));
  reg::RegCloseKey(key);
  return rc;
}

// ---- the local job and the remote queue -----------------------------------

// Reads the local job (level 1); false when it cannot be read.
bool read_local_job(const PortRecord& p, std::vector<uint8_t>* buffer) {
  buffer->assign(kJobBufferSize, 0);
  uint32_t needed = 0;
  if (!p.local) return false;
  if (sp::GetJob(p.local, p.job, 1, buffer->data(), kJobBufferSize, &needed)) return true;
  if (sp::GetLastError() != sp::ERROR_INSUFFICIENT_BUFFER || needed > (1u << 20)) return false;
  buffer->assign(needed, 0);
  return sp::GetJob(p.local, p.job, 1, buffer->data(), needed, &needed) != 0;
}

bool local_job_gone(const PortRecord& p) {
  std::vector<uint8_t> buffer;
  for (int attempt = 0; attempt < kProfile.job_read_tries; ++attempt) {
    if (attempt > 0) platform::sleep_ms(1000);
    if (read_local_job(p, &buffer)) {
      const auto* job = reinterpret_cast<const sp::JOB_INFO_1*>(buffer.data());
      return (job->Status & sp::JOB_STATUS_DELETING) != 0;
    }
  }
  return true;
}

constexpr uint32_t kOwnedStatusBits = 0x73;  // paused, error, printing, offline, paper out

void set_local_job_status(const PortRecord& p, uint32_t bits) {
  if (!p.local) return;
  uint8_t probe[1];
  uint32_t needed = 0;
  if (sp::GetJob(p.local, p.job, 1, probe, sizeof probe, &needed) ||
      sp::GetLastError() != sp::ERROR_INSUFFICIENT_BUFFER || needed > (1u << 20))
    return;
  const uint32_t size = kProfile.id == 95 ? needed + 10 : 2 * needed + 20;
  std::vector<uint8_t> buffer(size, 0);
  if (!sp::GetJob(p.local, p.job, 1, buffer.data(), size, &needed)) return;
  auto* job = reinterpret_cast<sp::JOB_INFO_1*>(buffer.data());
  job->Status = (job->Status & ~kOwnedStatusBits) | bits;
  job->pStatus = nullptr;
  sp::SetJob(p.local, p.job, 1, buffer.data(), 0);
}

// The remote job that is this document: the same document name and user as
// the local job. Another user's job at the head of the queue says nothing
// about ours.
const sp::JOB_INFO_1* find_own_remote_job(const PortRecord& p, const std::vector<uint8_t>& jobs, uint32_t count) {
  std::vector<uint8_t> local;
  if (!read_local_job(p, &local)) return nullptr;
  const auto* mine = reinterpret_cast<const sp::JOB_INFO_1*>(local.data());
  const auto* list = reinterpret_cast<const sp::JOB_INFO_1*>(jobs.data());
  auto same = [](const char* a, const char* b) { return a && b && text::equal_nocase(a, b); };
  for (uint32_t i = 0; i < count; ++i) {
    if (same(list[i].pDocument, mine->pDocument) && same(list[i].pUserName, mine->pUserName)) return &list[i];
  }
  return nullptr;
}

void mirror_remote_job_status(const PortRecord& p, uint32_t printer_status) {
  if (!p.remote) return;
  std::vector<uint8_t> buffer(kQueueBufferSize, 0);
  uint32_t needed = 0, count = 0;
  if (!sp::EnumJobs(p.remote, 0, 255, 1, buffer.data(), kQueueBufferSize, &needed, &count)) {
    if (sp::GetLastError() != sp::ERROR_INSUFFICIENT_BUFFER || needed > (1u << 22)) return;
    buffer.assign(needed, 0);
    if (!sp::EnumJobs(p.remote, 0, 255, 1, buffer.data(), needed, &needed, &count)) return;
  }
  const sp::JOB_INFO_1* job = find_own_remote_job(p, buffer, count);
  if (!job) {
    // Not our job at the head: only the printer's own state is ours to show.
    if (printer_status & sp::PRINTER_STATUS_PAUSED) set_local_job_status(p, sp::JOB_STATUS_PAUSED);
    return;
  }
  uint32_t bits = sp::JOB_STATUS_PRINTING;
  if (job->Status & sp::JOB_STATUS_PAUSED) {
    bits = job->pStatus && text::equal_nocase(job->pStatus, "Out Of Paper") ? sp::JOB_STATUS_PAPEROUT
                                                                            : sp::JOB_STATUS_PAUSED;
  }
  set_local_job_status(p, bits);
}

bool wait_while_remote_paused(const PortRecord& p) {
  if (!p.remote) return false;
  std::vector<uint8_t> buffer(kQueueBufferSize, 0);
  while (!local_job_gone(p)) {
    uint32_t needed = 0;
    if (sp::GetPrinter(p.remote, 2, buffer.data(), kQueueBufferSize, &needed)) {
      const uint32_t status = reinterpret_cast<const sp::PRINTER_INFO_2*>(buffer.data())->Status;
      mirror_remote_job_status(p, status);
      if (!(status & sp::PRINTER_STATUS_PAUSED)) return true;
    } else {
      set_local_job_status(p, sp::JOB_STATUS_ERROR);
    }
    platform::sleep_ms(kPausedPollMs);
  }
  return false;
}

// ---- error classes ----------------------------------------------------------

enum class ErrorClass { kReopen, kBadNetPath, kQueueFull, kOther };

ErrorClass classify(uint32_t error) {
  switch (error) {
    case smb::kInvalidHandle: case smb::kUnexpectedNetError: case smb::kVcDisconnected:
      return ErrorClass::kReopen;
    case smb::kBadNetPath: case smb::kBadNetName:
      return ErrorClass::kBadNetPath;
    case smb::kNetworkBusy: case smb::kPrintQueueFull: case smb::kSharingPaused:
      return ErrorClass::kQueueFull;
    default:
      return ErrorClass::kOther;
  }
}

void close_destination(PortRecord& p) {
  if (p.file != smb::kInvalidFile) smb::close_file(p.file);
  p.file = smb::kInvalidFile;
}

// Whether to try again after `error`, and after how long. A retry waits
// longer each time (1 s doubling to 10 s; a bad network path at least 2 s),
// so a print server that is busy for long is not flooded.
bool should_retry(PortRecord& p, uint32_t error, uint64_t* delay_ms) {
  switch (classify(error)) {
    case ErrorClass::kReopen:
      close_destination(p);
      p.state = kDocStarted;
      return false;
    case ErrorClass::kBadNetPath:
      if (!p.retry_badnet) return false;
      *delay_ms = std::max(*delay_ms, kBadNetPathDelayMs);
      return true;
    case ErrorClass::kQueueFull:
      return p.retry_qfull != 0;
    case ErrorClass::kOther:
      return p.retry_other != 0 && !is_permanent_error(error);
  }
  return false;
}

// Runs `attempt` until it succeeds, its error gives no retry, or the local
// job goes away; the last error is the attempt's.
template <class Attempt>
bool with_retries(PortRecord& p, Attempt attempt) {
  uint64_t delay = kFirstRetryDelayMs;
  while (true) {
    const uint32_t error = attempt();
    if (error == 0) return true;
    uint64_t wait = delay;
    if (!should_retry(p, error, &wait) || local_job_gone(p)) return fail(error), false;
    platform::sleep_ms(wait);
    if (local_job_gone(p)) return fail(error), false;
    delay = std::min(delay * 2, kMaxRetryDelayMs);
  }
}

bool open_destination_file(PortRecord& p) {
  // The print job opened when the document started.
  if (p.file != smb::kInvalidFile) {
    p.state = kFileOpen;
    return true;
  }
  const bool opened = with_retries(p, [&]() -> uint32_t {
    const int32_t rc = smb::open_file(text::field_view(p.destination), &p.file);
    return rc == smb::kSuccess ? 0 : static_cast<uint32_t>(rc);
  });
  if (opened) p.state = kFileOpen;
  return opened;
}

int64_t wall_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(platform::clock().wall().time_since_epoch()).count();
}

// ---- the operations --------------------------------------------------------

BOOL enum_ports(char*, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed, uint32_t* returned) {
  if (returned) *returned = 0;
  if (level != 1 && level != 2) return fail(sp::ERROR_INVALID_LEVEL);
  if (!needed || !returned) return fail(sp::ERROR_INVALID_PARAMETER);
  std::lock_guard lock(g().table_mutex);
  rescan();
  const uint32_t cb = kProfile.enum_char_bytes;
  const std::string& monitor = g().monitor_name;
  auto text_bytes = [cb](std::string_view s) { return cb * static_cast<uint32_t>(s.size() + 1); };
  uint64_t total = 0;
  std::vector<const PortRecord*> ports;
  for (size_t i = 1; i < kTableSize; ++i) {
    const PortRecord& p = g().ports[i];
    if (p.state == kFree) continue;
    ports.push_back(&p);
    if (level == 1) {
      total += sizeof(sp::PORT_INFO_1) + text_bytes(text::field_view(p.name));
    } else {
      total += sizeof(sp::PORT_INFO_2) + text_bytes(text::field_view(p.name)) + text_bytes(monitor) +
               text_bytes(text::field_view(p.description));
    }
  }
  *needed = static_cast<uint32_t>(total);
  if (!buffer || size < total) return fail(sp::ERROR_INSUFFICIENT_BUFFER);
  if (level == 2) std::memset(buffer, 0, size);
  uint8_t* end = buffer + size;
  auto put = [&](std::string_view s) {
    end -= text_bytes(s);
    std::memcpy(end, s.data(), s.size());
    end[s.size()] = '\0';
    return reinterpret_cast<char*>(end);
  };
  for (size_t n = 0; n < ports.size(); ++n) {
    const PortRecord& p = *ports[n];
    if (level == 1) {
      sp::PORT_INFO_1 info{put(text::field_view(p.name))};
      std::memcpy(buffer + n * sizeof info, &info, sizeof info);
    } else {
      sp::PORT_INFO_2 info{};
      info.pPortName = put(text::field_view(p.name));
      info.pMonitorName = put(monitor);
      info.pDescription = put(text::field_view(p.description));
      info.fPortType = sp::PORT_TYPE_WRITE;
      std::memcpy(buffer + n * sizeof info, &info, sizeof info);
    }
  }
  *returned = static_cast<uint32_t>(ports.size());
  return succeed();
}

BOOL open_port(char* name, HANDLE* port) {
  if (!name || !port) return fail(sp::ERROR_INVALID_PARAMETER);
  std::lock_guard lock(g().table_mutex);
  const size_t i = find_port(name);
  if (!i) return fail(sp::ERROR_UNKNOWN_PORT);
  *port = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(i));
  return succeed();
}

BOOL close_port(HANDLE) { return succeed(); }

BOOL read_port(HANDLE, uint8_t*, uint32_t, uint32_t* read) {
  if (read) *read = 0;
  return fail(sp::ERROR_NOT_SUPPORTED);
}

// Opens the Destination as a printer. The print job's own open is tried
// first: it is made in this process on the connection the data then takes,
// where the remote printer's open reads the queue through another program
// and its own connection, which a job that never writes does not need. A
// server that cannot be reached or has no such share fails the job's open
// as it would fail the printer's; any other failure leaves the answer to
// the printer's open, and the data's open to the first write.
bool open_remote(PortRecord& p) {
  p.file = smb::kInvalidFile;
  const int32_t rc = smb::open_file(text::field_view(p.destination), &p.file);
  if (rc == smb::kSuccess) {
    p.remote_deferred = true;
    p.file_fresh = true;
    return true;
  }
  p.file = smb::kInvalidFile;
  if (rc == smb::kBadNetPath || rc == smb::kBadNetName) return fail(static_cast<uint32_t>(rc)), false;
  if (sp::OpenPrinter(p.destination, &p.remote, nullptr)) return true;
  p.remote = nullptr;
  return false;
}

// The remote printer of a document whose start opened only its print job,
// tried as often as the start would have tried it.
void open_deferred_remote(PortRecord& p) {
  if (!p.remote_deferred) return;
  p.remote_deferred = false;
  for (int attempt = 0; attempt < kProfile.remote_open_tries; ++attempt) {
    if (attempt > 0) platform::sleep_ms(1000);
    if (sp::OpenPrinter(p.destination, &p.remote, nullptr)) return;
  }
  p.remote = nullptr;
}

BOOL start_doc_port(HANDLE h, char* printer_name, uint32_t job_id, uint32_t, uint8_t*) {
  PortRecord* p = port_of(h);
  if (!p || p->state != kIdle) return 0;
  p->remote = nullptr;
  p->remote_deferred = false;
  p->file_fresh = false;
  bool opened = false;
  for (int attempt = 0; attempt < kProfile.remote_open_tries && !opened; ++attempt) {
    if (attempt > 0) platform::sleep_ms(1000);
    opened = open_remote(*p);
  }
  if (!opened) return 0;
  p->state = kDocStarted;
  // A port that another monitor keeps under the Destination's own UNC name,
  // as an earlier direct connection to the share leaves one, goes: the share
  // is printed to through this port. Whether there was one does not matter.
  // (The spooler may bind this library again here, which keeps a record
  // whose document has started.)
  sp::DeletePort(nullptr, nullptr, p->destination);
  std::string_view name = printer_name ? printer_name : "";
  if (name.size() > kMaxPrinterName) name = {};  // no local printer has so long a name
  text::copy_field(p->printer, name);
  p->job = job_id;
  p->local = nullptr;
  sp::PRINTER_DEFAULTS admin{nullptr, nullptr, sp::PRINTER_ACCESS_ADMINISTER};
  if (!sp::OpenPrinter(p->printer, &p->local, &admin) && !sp::OpenPrinter(p->printer, &p->local, nullptr))
    p->local = nullptr;
  return succeed();
}

BOOL write_port(HANDLE h, uint8_t* data, uint32_t count, uint32_t* written) {
  if (written) *written = 0;
  PortRecord* p = port_of(h);
  if (!p || !written || (!data && count)) return fail(sp::ERROR_INVALID_PARAMETER);
  if (p->state == kDocStarted) {
    if (!open_destination_file(*p)) return 0;
    open_deferred_remote(*p);
    if (!wait_while_remote_paused(*p)) return fail(sp::GetLastError() ? sp::GetLastError() : sp::ERROR_INVALID_HANDLE);
  }
  if (p->state != kFileOpen) return fail(sp::ERROR_INVALID_HANDLE);
  bool slow = false;
  // What reached the server stays there: a retry sends only the rest, so a
  // write that failed part way does not print its first part twice.
  size_t sent_bytes = 0;
  const auto attempt = [&]() -> uint32_t {
    const int64_t before = wall_seconds();
    size_t done = 0;
    const int32_t rc = smb::write_file(p->file, data + sent_bytes, count - sent_bytes, &done);
    slow = wall_seconds() - before >= 10;
    sent_bytes += std::min(done, count - sent_bytes);
    if (rc == smb::kSuccess && sent_bytes != count) return smb::kUnexpectedNetError;  // a short write is reported
    return rc == smb::kSuccess ? 0 : static_cast<uint32_t>(rc);
  };
  const bool fresh = p->file_fresh;
  p->file_fresh = false;
  bool sent = with_retries(*p, attempt);
  if (!sent && fresh && sent_bytes == 0 && p->state == kDocStarted) {
    // The print job opened at the document's start was lost before any of
    // it was written (a server that drops an idle connection): the first
    // write opens the job afresh, as it would have without the early open.
    if (!open_destination_file(*p)) return 0;
    sent = with_retries(*p, attempt);
  }
  if (!sent) return 0;
  if (slow && !wait_while_remote_paused(*p)) return fail(sp::GetLastError() ? sp::GetLastError() : sp::ERROR_INVALID_HANDLE);
  *written = count;
  return succeed();
}

BOOL end_doc_port(HANDLE h) {
  PortRecord* p = port_of(h);
  if (!p) return fail(sp::ERROR_INVALID_HANDLE);
  p->state = kClosing;
  close_destination(*p);
  p->state = kIdle;
  if (p->local) {
    sp::SetJob(p->local, p->job, 0, nullptr, kProfile.end_control);
    sp::ClosePrinter(p->local);
  }
  if (p->remote) sp::ClosePrinter(p->remote);
  p->local = nullptr;
  p->remote = nullptr;
  p->remote_deferred = false;
  p->file_fresh = false;
  return succeed();
}

BOOL add_port(char*, HWND owner, char*) {
  // Room for the longest PortPath of this build and its terminator.
  constexpr uint32_t kUnits = kProfile.limits.port_path + 1;
  char16_t path[kUnits] = {};
  if (ui().add_port(owner, path, sizeof path) != kUlvanaPathReturned) return 0;
  std::u16string_view units(path, std::char_traits<char16_t>::length(path));
  if (units.size() >= kUnits) return 0;
  portmon::PortSpec spec;
  if (portmon::split_port_path(portmon::from_utf16(units), kProfile.limits, false, &spec) != portmon::PathError::kNone)
    return fail(sp::ERROR_INVALID_PARAMETER);
  std::lock_guard lock(g().table_mutex);
  if (find_port(spec.port_name())) return 0;
  return create_port(spec.port_name(), spec.destination()) ? 1 : 0;
}

BOOL configure_port(char*, HWND owner, char* port_name) {
  if (!port_name) return fail(sp::ERROR_UNKNOWN_PORT);
  std::unique_lock lock(g().table_mutex);
  const size_t i = find_port(port_name);
  if (!i) return fail(sp::ERROR_UNKNOWN_PORT);
  PortRecord& p = g().ports[i];
  if (!owner) {
    reg::HKEY key = nullptr;
    const std::string path = g().root + "\\" + std::string(text::field_view(p.name));
    std::string destination;
    if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, path.c_str(), &key) == reg::kSuccess) {
      if (read_destination(key, &destination)) text::copy_field(p.destination, destination);
      reg::RegCloseKey(key);
    }
    return succeed();
  }
  uint8_t buffer[portmon::kConfigBufferSize] = {};
  portmon::put_config_text(buffer, 0, portmon::kConfigDestinationOffset, text::field_view(p.name), true);
  portmon::put_config_text(buffer, portmon::kConfigDestinationOffset,
                           portmon::kConfigBufferSize - portmon::kConfigDestinationOffset,
                           text::field_view(p.destination), true);
  // The dialog may run for long; spooler calls on other ports go on meanwhile.
  lock.unlock();
  ui().configure_port(owner, buffer);
  lock.lock();
  const std::string destination = portmon::get_config_text(
      buffer, portmon::kConfigDestinationOffset, portmon::kConfigBufferSize - portmon::kConfigDestinationOffset, true);
  if (portmon::check_destination(destination, kProfile.limits) != portmon::PathError::kNone)
    return fail(sp::ERROR_INVALID_PARAMETER);  // kept as it was rather than cut
  if (p.state == kFree || !text::equal_nocase(text::field_view(p.name), port_name)) return fail(sp::ERROR_UNKNOWN_PORT);
  text::copy_field(p.destination, destination);
  write_port_destination(p);
  return succeed();
}

BOOL delete_port(char*, HWND, char* port_name) {
  if (!port_name) return fail(sp::ERROR_UNKNOWN_PORT);
  std::lock_guard lock(g().table_mutex);
  const size_t i = find_port(port_name);
  if (!i) return fail(sp::ERROR_UNKNOWN_PORT);
  reg::HKEY root = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, g().root.c_str(), &root) != reg::kSuccess) return 0;
  const int32_t rc = reg::RegDeleteKey(root, text::field_view(g().ports[i].name).data());
  reg::RegCloseKey(root);
  if (rc != reg::kSuccess) return fail(static_cast<uint32_t>(rc));
  g().ports[i].state = kFree;
  return 1;
}

[[maybe_unused]] BOOL add_port_ex(char*, uint32_t, uint8_t* info, char*) {
  if (!info) return fail(sp::ERROR_INVALID_PARAMETER);
  sp::PORT_INFO_1 port{};
  std::memcpy(&port, info, sizeof port);
  if (!port.pName) return fail(sp::ERROR_INVALID_PARAMETER);
  portmon::PortSpec spec;
  if (portmon::split_port_path(port.pName, kProfile.limits, true, &spec) != portmon::PathError::kNone)
    return fail(sp::ERROR_INVALID_PARAMETER);
  std::lock_guard lock(g().table_mutex);
  const size_t i = find_port(spec.port_name());
  if (!i) return create_port(spec.port_name(), spec.destination()) ? 1 : 0;
  PortRecord& p = g().ports[i];
  if (!text::equal_nocase(text::field_view(p.destination), spec.destination())) {
    text::copy_field(p.destination, spec.destination());
    write_port_destination(p);
  }
  return fail(sp::ERROR_ALREADY_EXISTS);
}

void process_attach(void* module) {
  g().retry_qfull = kProfile.default_retry_qfull;
  g().retry_badnet = kProfile.default_retry_badnet;
  g().retry_other = kProfile.default_retry_other;
  g().module = module;
}

[[gnu::constructor]] void on_load() { DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr); }

}  // namespace

bool is_permanent_error(uint32_t error) {
  switch (error) {
    case smb::kFileNotFound: case smb::kAccessDenied: case smb::kNotSupported: case smb::kInvalidParameter:
    case 86:  // ERROR_INVALID_PASSWORD
      return true;
    default:
      return false;
  }
}

PortRecord* port_table() { return g().ports; }
RetryFlags monitor_retry_flags() { return {g().retry_qfull, g().retry_badnet, g().retry_other}; }
void set_ui_calls_for_tests(const UiCalls* calls) { g().ui = calls; }

}  // namespace nolvik

using namespace nolvik;
using platform::spooler::MONITOR;
using platform::spooler::MONITOR95;
using platform::spooler::MONITOREX;

extern "C" {

BOOL DllMain(void* module, uint32_t reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) process_attach(module);
  return 1;
}

#if NOLVIK_PROFILE == 40
MONITOREX* InitializePrintMonitor(const char* registry_root) {
  static MONITOREX table{sizeof(MONITOR),
                         {enum_ports, open_port, nullptr, start_doc_port, write_port, read_port, end_doc_port,
                          close_port, add_port, add_port_ex, configure_port, delete_port, nullptr, nullptr}};
  initialize(registry_root);
  return &table;
}
uint32_t NolvikGetPortEntry(uint32_t value) { return value > 255 ? 1 : 0; }
#elif NOLVIK_PROFILE == 351
BOOL InitializeMonitor(const char* registry_root) {
  initialize(registry_root);
  return 1;
}
BOOL EnumPortsW(char* server, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed, uint32_t* returned) {
  return enum_ports(server, level, buffer, size, needed, returned);
}
BOOL OpenPort(char* name, HANDLE* port) { return open_port(name, port); }
BOOL StartDocPort(HANDLE port, char* printer, uint32_t job, uint32_t level, uint8_t* info) {
  return start_doc_port(port, printer, job, level, info);
}
BOOL WritePort(HANDLE port, uint8_t* data, uint32_t count, uint32_t* written) {
  return write_port(port, data, count, written);
}
BOOL ReadPort(HANDLE port, uint8_t* buffer, uint32_t size, uint32_t* read) { return read_port(port, buffer, size, read); }
BOOL EndDocPort(HANDLE port) { return end_doc_port(port); }
BOOL ClosePort(HANDLE port) { return close_port(port); }
BOOL AddPortW(char* server, HWND owner, char* monitor) { return add_port(server, owner, monitor); }
BOOL ConfigurePortW(char* server, HWND owner, char* port) { return configure_port(server, owner, port); }
BOOL DeletePortW(char* server, HWND owner, char* port) { return delete_port(server, owner, port); }
uint32_t _NolvikGetPortEntry_12(uint32_t value, uint32_t, uint32_t) { return value > 255 ? 1 : 0; }
#elif NOLVIK_PROFILE == 95
BOOL InitializeMonitorEx(const char* registry_root, MONITOR95* table) {
  if (!table) return 0;
  *table = MONITOR95{enum_ports, open_port, nullptr, start_doc_port, write_port, read_port, end_doc_port,
                     close_port, add_port, configure_port, delete_port, nullptr, nullptr};
  initialize(registry_root);
  return 1;
}
uint32_t NolvikGetPortEntry(uint32_t value, uint32_t, uint32_t) { return value > 255 ? 1 : 0; }
#endif

}  // extern "C"
