// What the spooler's parts share inside the layer.
#pragma once

#include <string>

#include "platform/spooler.h"

namespace platform::spooler {

// The spooler calls' results: the error as the thread's last error.
inline BOOL fail(uint32_t error) {
  SetLastError(error);
  return 0;
}
inline BOOL ok() {
  SetLastError(ERROR_SUCCESS);
  return 1;
}

// The built-in local port monitor's table; its ports are kLocalPorts.
MONITOREX* local_port_monitor();

// 0 when \\server\share answers as a printer, else the reason (a network
// error such as ERROR_BAD_NETPATH, or ERROR_BAD_NET_NAME when the server has
// no such printer share).
uint32_t check_remote_printer(const std::string& unc);

}  // namespace platform::spooler
