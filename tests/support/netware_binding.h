// Binds the NetWare client stand-in in this process (memory registry hives,
// "Client Access" 1 under the KESLO key), once, before the first client
// call. Tests and benchmarks that drive the NetWare procedures in process
// call it from their set-up.
#pragma once

#include <cstdint>

#include "platform/registry.h"

namespace brelloc_test {

inline void bind_netware_client_in_process() {
  static const bool bound = [] {
    namespace reg = platform::registry;
    reg::use_memory_hives(true);
    reg::HKEY key;
    reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral\\Brelloc Manager\\KESLO", &key);
    uint32_t direct = 1;
    reg::RegSetValueEx(key, "Client Access", reg::REG_DWORD, &direct, 4);
    reg::RegCloseKey(key);
    return true;
  }();
  (void)bound;
}

}  // namespace brelloc_test
