/*
 * Answers whether TCP/IP works here and copies the host's IPv4 addresses into a caller's buffer.
 * Both entry points use a replaceable function when one is set and the system's sockets and
 * resolver otherwise. The address query runs the presence check first, so a replaced probe decides
 * its outcome too.
 */
#include "tcpip.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "platform/fd.h"
#include "sarvid.h"

namespace sarvid {
namespace {

std::mutex g_mu;
TcpipProbe g_probe;
HostLookup g_lookup;

bool system_probe() {
  if (!platform::UniqueFd(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)).valid()) return false;
  return platform::UniqueFd(::socket(AF_INET, SOCK_STREAM, 0)).valid();
}

std::optional<std::vector<uint32_t>> system_lookup() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  int r = ::getaddrinfo(host, nullptr, &hints, &list);
  // A host name without addresses is an empty list, which the caller reports as 0; other lookup
  // errors become 1.
  if (r == EAI_NONAME || r == EAI_NODATA) return std::vector<uint32_t>{};
  if (r != 0) return std::nullopt;
  std::vector<uint32_t> out;
  for (addrinfo* a = list; a; a = a->ai_next) {
    uint32_t ip = ntohl(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
    bool seen = false;
    // Repeated addresses are dropped, keeping the resolver's order.
    for (uint32_t o : out) seen |= o == ip;
    if (!seen) out.push_back(ip);
  }
  ::freeaddrinfo(list);
  return out;
}

}  // namespace

void set_tcpip_probe(TcpipProbe probe) {
  std::lock_guard<std::mutex> g(g_mu);
  g_probe = std::move(probe);
}

void set_host_lookup(HostLookup lookup) {
  std::lock_guard<std::mutex> g(g_mu);
  g_lookup = std::move(lookup);
}

}  // namespace sarvid

extern "C" int IsTcpIpInstalled(void) {
  sarvid::TcpipProbe probe;
  {
    // Copied under the lock but called after it is released: a probe that calls set_tcpip_probe
    // would otherwise deadlock.
    std::lock_guard<std::mutex> g(sarvid::g_mu);
    probe = sarvid::g_probe;
  }
  return (probe ? probe() : sarvid::system_probe()) ? 1 : 0;
}

extern "C" int GetLocalIpAddresses(uint32_t* addresses, int bytes, int) {
  if (!addresses) return 3;
  if (IsTcpIpInstalled() != 1) return 2;
  sarvid::HostLookup lookup;
  {
    std::lock_guard<std::mutex> g(sarvid::g_mu);
    lookup = sarvid::g_lookup;
  }
  auto found = lookup ? lookup() : sarvid::system_lookup();
  if (!found) return 1;
  if (found->empty()) return 0;
  // Rounded down to whole addresses: 10 bytes hold 2, and a zero or negative size holds none.
  const size_t room = bytes > 0 ? static_cast<size_t>(bytes) / 4 : 0;
  size_t copied = 0;
  for (; copied < room && copied < found->size(); ++copied) {
    const uint32_t network_order = htonl((*found)[copied]);
    std::memcpy(addresses + copied, &network_order, 4);
  }
  return copied == room ? 4 : 0;
}
