// The carriages' settings of a benchmark over UDP on loopback: those set in
// the environment are kept (a run beside other programs on this machine
// may need its own ports), the rest get a free port and the loopback
// broadcast.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <string>

#include "platform/net.h"

namespace bench_support {

inline uint16_t free_udp_port() {
  platform::net::UdpSocket s;
  return s.open(0x7F000001, 0, false, false) ? s.local_port() : 0;
}

inline void use_loopback_ports() {
  ::setenv("BRELLOC_BROADCAST", "127.255.255.255", 0);
  if (!::getenv("BRELLOC_NBT_PORT")) ::setenv("BRELLOC_NBT_PORT", std::to_string(free_udp_port()).c_str(), 1);
  ::setenv("BRELLOC_NBT_LOCAL_PORT", "0", 0);
  if (!::getenv("BRELLOC_IPX_PORT")) ::setenv("BRELLOC_IPX_PORT", std::to_string(free_udp_port()).c_str(), 1);
}

}  // namespace bench_support
