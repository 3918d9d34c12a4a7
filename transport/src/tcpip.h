// The TCP/IP presence check and the host's address list, with seams for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sarvid {

// Whether TCP/IP is there (UDP listed and a TCP socket opens).
using TcpipProbe = std::function<bool()>;
// The IPv4 addresses of the host name in host byte order; nullopt when the
// host name or its lookup fails.
using HostLookup = std::function<std::optional<std::vector<uint32_t>>()>;

void set_tcpip_probe(TcpipProbe probe);   // empty restores the system's
void set_host_lookup(HostLookup lookup);  // empty restores the system's

}  // namespace sarvid
