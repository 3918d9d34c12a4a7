// Another monitor of the system that holds a port named like a print
// server's UNC path, as one left behind by an earlier connection to it; it
// lists its ports and deletes them when asked.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/spooler.h"

namespace {

namespace sp = platform::spooler;

std::mutex g_mutex;
std::vector<std::string> g_ports;

sp::BOOL enum_ports(char*, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed, uint32_t* returned) {
  std::lock_guard lock(g_mutex);
  *returned = 0;
  if (level != 1) {
    sp::SetLastError(sp::ERROR_INVALID_LEVEL);
    return 0;
  }
  uint32_t total = 0;
  for (const auto& p : g_ports) total += static_cast<uint32_t>(sizeof(sp::PORT_INFO_1) + p.size() + 1);
  *needed = total;
  if (!buffer || size < total) {
    sp::SetLastError(sp::ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  uint8_t* end = buffer + size;
  for (size_t i = 0; i < g_ports.size(); ++i) {
    end -= g_ports[i].size() + 1;
    std::memcpy(end, g_ports[i].c_str(), g_ports[i].size() + 1);
    sp::PORT_INFO_1 info{reinterpret_cast<char*>(end)};
    std::memcpy(buffer + i * sizeof info, &info, sizeof info);
  }
  *returned = static_cast<uint32_t>(g_ports.size());
  return 1;
}

sp::BOOL delete_port(char*, sp::HWND, char* name) {
  std::lock_guard lock(g_mutex);
  for (auto it = g_ports.begin(); it != g_ports.end(); ++it) {
    if (*it == name) {
      g_ports.erase(it);
      return 1;
    }
  }
  sp::SetLastError(sp::ERROR_UNKNOWN_PORT);
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) sp::MONITOREX* InitializePrintMonitor(const char*) {
  static sp::MONITOREX table{sizeof(sp::MONITOR),
                             {enum_ports, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, delete_port, nullptr, nullptr}};
  std::lock_guard lock(g_mutex);
  g_ports = {"\\\\DEV1\\PR_LPT1", "\\\\DEV1\\PR_LPT2"};
  return &table;
}
