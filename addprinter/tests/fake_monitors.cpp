// Port monitors of the tests, loaded by the spooler with dlopen from one
// module: the LPR monitor (its ports are the subkeys of "Ports" below its
// key) and a network port monitor that keeps its ports as the subkeys of its
// key, as the suite's monitor lays them out (a port named device-share, its
// Destination in UTF-16 without a NUL). The local ports are the spooler's own.
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/spooler.h"

namespace {

using namespace platform::spooler;
namespace reg = platform::registry;

// Implements two port monitors in one module, with the registry as their only store of ports.
// InitializePrintMonitor comes first: it picks the monitor from the end of the registry path,
// records that path in the monitor's state and returns its function table. Enumeration then reads
// the ports from subkeys at each call, so ports written to the registry by other code show up too.
// The network monitor can also add and configure ports, and it logs these calls for the tests.
struct State {
  std::string root;
  std::vector<std::string> calls;
};
constexpr int kLpr = 0, kNetwork = 1;
State g_states[2];

// An absent key means no ports, not an error; the LPR "Ports" key may not exist until a first port
// is written.
std::vector<std::string> port_names(int which) {
  const std::string key = which == kLpr ? g_states[kLpr].root + "\\Ports" : g_states[kNetwork].root;
  std::vector<std::string> names;
  reg::HKEY k = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, key.c_str(), &k) != reg::kSuccess) return names;
  reg::list_subkeys(k, &names);
  reg::RegCloseKey(k);
  return names;
}

// One instance per monitor, since the table's plain function pointers carry no state. The needed
// size is reported before the buffer is checked, so a call without a buffer works as the sizing
// call.
template <int N>
BOOL EnumPortsT(char*, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed, uint32_t* returned) {
  g_states[N].calls.push_back("EnumPorts");
  const auto names = port_names(N);
  *returned = 0;
  if (level != 1 && level != 2) {
    *needed = 0;
    SetLastError(ERROR_INVALID_LEVEL);
    return 0;
  }
  static const std::string kMonitors[] = {"LPR Port", "Vextral Network Port"};
  const size_t record = level == 1 ? sizeof(PORT_INFO_1) : sizeof(PORT_INFO_2);
  // Fixed records plus their strings with NULs. At level 2 the port SRV1-PR_LPT1 adds 13 bytes for
  // its name and twice 21 for the monitor name, 55 besides the record.
  size_t total = names.size() * record;
  for (const auto& n : names) total += n.size() + 1 + (level == 2 ? 2 * (kMonitors[N].size() + 1) : 0);
  *needed = static_cast<uint32_t>(total);
  // A null buffer fails even when there are no ports and the needed size is 0.
  if (!buffer || size < total) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Strings are packed downward from the end while records grow upward from the start. The size
  // check above guarantees that the two do not meet.
  uint8_t* end = buffer + size;
  auto put = [&](const std::string& s) {
    end -= s.size() + 1;
    std::memcpy(end, s.c_str(), s.size() + 1);
    return reinterpret_cast<char*>(end);
  };
  for (size_t i = 0; i < names.size(); ++i) {
    if (level == 1) {
      PORT_INFO_1 r{put(names[i])};
      std::memcpy(buffer + i * record, &r, sizeof r);
    } else {
      PORT_INFO_2 r{put(names[i]), put(kMonitors[N]), put(kMonitors[N]), PORT_TYPE_WRITE, 0};
      std::memcpy(buffer + i * record, &r, sizeof r);
    }
  }
  *returned = static_cast<uint32_t>(names.size());
  return 1;
}

BOOL AddPortEx(char*, uint32_t level, uint8_t* info, char*) {
  if (level != 1 || !info) {
    SetLastError(ERROR_INVALID_LEVEL);
    return 0;
  }
  PORT_INFO_1 p;
  std::memcpy(&p, info, sizeof p);
  const std::string path = p.pName ? p.pName : "";
  g_states[kNetwork].calls.push_back("AddPortEx " + path);
  if (path.size() < 3 || path.compare(0, 2, "\\\\") != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t slash = path.find('\\', 2);
  if (slash == std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string device = path.substr(2, slash - 2);
  // A path may carry a password share after "@". \\SRV1\PR_LPT1@1secret makes the key SRV1-PR_LPT1
  // with the destination \\SRV1\1secret; without "@" the path is the destination.
  const size_t at = path.find('@', slash);
  const std::string share = path.substr(slash + 1, at == std::string::npos ? std::string::npos : at - slash - 1);
  const std::string dest = at == std::string::npos ? path : "\\\\" + device + "\\" + path.substr(at + 1);
  const std::string key = g_states[kNetwork].root + "\\" + device + "-" + share;
  reg::HKEY k = nullptr;
  // Opening the key is the test for a duplicate, which is refused so that an existing destination
  // is not overwritten.
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, key.c_str(), &k) == reg::kSuccess) {
    reg::RegCloseKey(k);
    SetLastError(ERROR_ALREADY_EXISTS);
    return 0;
  }
  std::string wide;
  // A zero after each byte gives UTF-16 for plain ASCII names, and no terminator is added.
  for (char c : dest) {
    wide.push_back(c);
    wide.push_back('\0');
  }
  reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, key.c_str(), &k);
  reg::RegSetValueEx(k, "Destination", reg::REG_SZ, wide.data(), static_cast<uint32_t>(wide.size()));
  reg::RegCloseKey(k);
  return 1;
}

BOOL ConfigurePort(char*, HWND, char* port) {
  g_states[kNetwork].calls.push_back(std::string("ConfigurePort ") + (port ? port : ""));
  return 1;
}

BOOL OpenPort(char*, HANDLE* h) {
  *h = reinterpret_cast<HANDLE>(1);
  return 1;
}
BOOL ClosePort(HANDLE) { return 1; }

template <int N>
MONITOREX* table() {
  // Static in a template, so each monitor has its own table. The LPR one leaves adding and
  // configuring null.
  static MONITOREX m{sizeof(MONITOR),
                     {EnumPortsT<N>, OpenPort, nullptr, nullptr, nullptr, nullptr, nullptr, ClosePort, nullptr,
                      N == kNetwork ? AddPortEx : nullptr, N == kNetwork ? ConfigurePort : nullptr, nullptr, nullptr,
                      nullptr}};
  return &m;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) MONITOREX* InitializePrintMonitor(const char* root) {
  const std::string r = root ? root : "";
  auto ends = [&](const char* s) { return r.size() >= std::strlen(s) && r.compare(r.size() - std::strlen(s), std::string::npos, s) == 0; };
  // A path that does not end in "LPR Port" falls to the network monitor.
  const int which = ends("LPR Port") ? kLpr : kNetwork;
  g_states[which].root = r;
  return which == kLpr ? table<kLpr>() : table<kNetwork>();
}

// The calls the network port monitor was asked for (tests read them).
extern "C" __attribute__((visibility("default"))) const std::vector<std::string>* FakeMonitorCalls() {
  // Nothing here empties the list, so it grows with each call.
  return &g_states[kNetwork].calls;
}
