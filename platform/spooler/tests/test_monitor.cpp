// A port monitor of the tests: its ports are the subkeys of its registry
// root, each with a "Destination" that print data is written to through the
// smb layer. It records the calls the spooler makes, so tests can check the
// order and arguments, and can be told to fail writes.
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/smb.h"
#include "platform/spooler.h"

namespace {

using namespace platform::spooler;
namespace reg = platform::registry;
namespace smb = platform::smb;

// The fields from file on belong to the document last started on the port; the record itself
// outlives its documents.
struct Port {
  std::string name, destination;
  smb::FileHandle file = smb::kInvalidFile;
  std::string printer;
  uint32_t job = 0;
  HANDLE local = nullptr;
  bool failed = false;  // a write of this document failed
};

std::string g_root;
// A port's handle is its position in this list plus one, so the order of the list gives handles
// their meaning.
std::vector<Port> g_ports;
std::vector<std::string> g_calls;
uint32_t g_write_limit = 0;  // 0: take every byte; else at most this many a call

// Rebuilds g_ports from the subkeys of the root; if the root cannot be opened, the list stays as
// it was.
void rescan() {
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, g_root.c_str(), &key) != reg::kSuccess) return;
  std::vector<std::string> names;
  reg::list_subkeys(key, &names);
  reg::RegCloseKey(key);
  std::vector<Port> next;
  for (const auto& n : names) {
    Port p;
    p.name = n;
    reg::read_string(reg::HKEY_LOCAL_MACHINE, g_root + "\\" + n, "Destination", &p.destination);
    for (const auto& old : g_ports) {
      // A port already known keeps its whole record, so a rescan in the middle of a document does
      // not lose its open file, printer handle or job.
      if (old.name == n) p = old;
    }
    next.push_back(p);
  }
  g_ports = next;
}

// Handle 1 is g_ports[0]; null or a number past the end gives nullptr. The pointer is good only
// until the next rescan, which assigns the whole list anew.
Port* port_of(HANDLE h) {
  const size_t i = reinterpret_cast<size_t>(h);
  return i >= 1 && i <= g_ports.size() ? &g_ports[i - 1] : nullptr;
}

BOOL EnumPortsImpl(char*, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed, uint32_t* returned) {
  rescan();
  *returned = 0;
  if (level != 1 && level != 2) {
    *needed = 0;
    SetLastError(ERROR_INVALID_LEVEL);
    return 0;
  }
  static const std::string kDescription = "Test Port";
  static const std::string kMonitor = "Test Monitor";
  const size_t record = level == 1 ? sizeof(PORT_INFO_1) : sizeof(PORT_INFO_2);
  size_t total = g_ports.size() * record;
  // Level 2 adds 23 bytes a port: 9 for the description, 12 for the monitor name and 2
  // terminators.
  for (const auto& p : g_ports) total += p.name.size() + 1 + (level == 2 ? kDescription.size() + kMonitor.size() + 2 : 0);
  *needed = static_cast<uint32_t>(total);
  // *needed is already set here, so a first call without a buffer learns the size to allocate.
  if (!buffer || size < total) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Records are laid from the front and texts packed from the end backwards; size >= total keeps
  // the two from meeting.
  uint8_t* end = buffer + size;
  auto put = [&](const std::string& s) {
    end -= s.size() + 1;
    std::memcpy(end, s.c_str(), s.size() + 1);
    return reinterpret_cast<char*>(end);
  };
  for (size_t i = 0; i < g_ports.size(); ++i) {
    if (level == 1) {
      PORT_INFO_1 r{put(g_ports[i].name)};
      std::memcpy(buffer + i * record, &r, sizeof r);
    } else {
      PORT_INFO_2 r{put(g_ports[i].name), put(kMonitor), put(kDescription), PORT_TYPE_WRITE, 0};
      std::memcpy(buffer + i * record, &r, sizeof r);
    }
  }
  *returned = static_cast<uint32_t>(g_ports.size());
  SetLastError(ERROR_SUCCESS);
  return 1;
}

// Rescans first, so a port just written to the registry can be opened. The name must match byte
// for byte, and only a successful open is recorded.
BOOL OpenPortImpl(char* name, HANDLE* handle) {
  rescan();
  for (size_t i = 0; i < g_ports.size(); ++i) {
    if (g_ports[i].name == name) {
      *handle = reinterpret_cast<HANDLE>(i + 1);
      g_calls.push_back("OpenPort " + g_ports[i].name);
      return 1;
    }
  }
  SetLastError(ERROR_UNKNOWN_PORT);
  return 0;
}

BOOL StartDocPortImpl(HANDLE h, char* printer, uint32_t job, uint32_t, uint8_t* doc) {
  Port* p = port_of(h);
  if (!p) return 0;
  DOC_INFO_1 d;
  std::memcpy(&d, doc, sizeof d);
  // Recorded before the file is opened, so a start that fails shows in the list too.
  g_calls.push_back("StartDocPort " + std::string(printer) + " " + std::to_string(job) + " " +
                    (d.pDocName ? d.pDocName : ""));
  if (int32_t rc = smb::open_file(p->destination, &p->file); rc != smb::kSuccess) {
    SetLastError(static_cast<uint32_t>(rc));
    return 0;
  }
  p->printer = printer;
  p->job = job;
  // Without this reset, one failed write would keep later jobs on the port from being reported as
  // sent.
  p->failed = false;
  OpenPrinter(printer, &p->local, nullptr);
  return 1;
}

BOOL WritePortImpl(HANDLE h, uint8_t* data, uint32_t count, uint32_t* written) {
  Port* p = port_of(h);
  *written = 0;
  if (!p) return 0;
  // A limit makes a short but successful write: with limit 100 and count 250, n is 100, and the
  // caller sees from *written how much is left.
  const uint32_t n = g_write_limit && count > g_write_limit ? g_write_limit : count;
  size_t done = 0;
  if (int32_t rc = smb::write_file(p->file, data, n, &done); rc != smb::kSuccess) {
    g_calls.push_back("WritePort failed " + std::to_string(rc));
    p->failed = true;
    SetLastError(static_cast<uint32_t>(rc));
    return 0;
  }
  *written = static_cast<uint32_t>(done);
  return 1;
}

BOOL EndDocPortImpl(HANDLE h) {
  Port* p = port_of(h);
  if (!p) return 0;
  g_calls.push_back("EndDocPort");
  smb::close_file(p->file);
  p->file = smb::kInvalidFile;
  if (p->local) {
    // The job is reported as sent only after the file is closed, and not at all if a write failed.
    if (!p->failed) SetJob(p->local, p->job, 0, nullptr, JOB_CONTROL_SENT_TO_PRINTER);
    ClosePrinter(p->local);
    p->local = nullptr;
  }
  return 1;
}

BOOL ClosePortImpl(HANDLE) {
  g_calls.push_back("ClosePort");
  return 1;
}

// Changes the registry only; g_ports takes the port up at the next rescan.
BOOL AddPortExImpl(char*, uint32_t, uint8_t* info, char* monitor) {
  PORT_INFO_1 p;
  std::memcpy(&p, info, sizeof p);
  g_calls.push_back(std::string("AddPortEx ") + p.pName + " " + monitor);
  // "name=destination"
  const std::string spec = p.pName;
  // Splits at the first '=', so "P1=out=2" gives subkey P1 with destination "out=2".
  const size_t eq = spec.find('=');
  if (eq == std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  reg::write_string(reg::HKEY_LOCAL_MACHINE, g_root + "\\" + spec.substr(0, eq), "Destination", spec.substr(eq + 1));
  return 1;
}

BOOL DeletePortImpl(char*, HWND, char* name) {
  g_calls.push_back(std::string("DeletePort ") + name);
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, g_root.c_str(), &key) != reg::kSuccess) return 0;
  const int32_t rc = reg::RegDeleteKey(key, name);
  reg::RegCloseKey(key);
  return rc == reg::kSuccess;
}

// Entries are matched by position, so a function added later must replace the nullptr in its own
// place.
MONITOREX g_table = {sizeof(MONITOR),
                     {EnumPortsImpl, OpenPortImpl, nullptr, StartDocPortImpl, WritePortImpl, nullptr,
                      EndDocPortImpl, ClosePortImpl, nullptr, AddPortExImpl, nullptr, DeletePortImpl,
                      nullptr, nullptr}};

}  // namespace

// Starts from a clean state and has to come before the other calls, as rescan needs the root. It
// also lifts the write limit, so a test sets one afterwards.
extern "C" __attribute__((visibility("default"))) MONITOREX* InitializePrintMonitor(const char* root) {
  g_root = root;
  g_ports.clear();
  g_calls.clear();
  g_write_limit = 0;
  g_calls.push_back(std::string("InitializePrintMonitor ") + root);
  return &g_table;
}

// What the tests read and set.
extern "C" __attribute__((visibility("default"))) const std::vector<std::string>* TestMonitorCalls() {
  // The live list, not a copy: it grows with later calls and is emptied by the next
  // InitializePrintMonitor.
  return &g_calls;
}
extern "C" __attribute__((visibility("default"))) void TestMonitorWriteLimit(uint32_t limit) { g_write_limit = limit; }
