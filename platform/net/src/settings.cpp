// Addresses, the carriages' settings and the host's interfaces.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <charconv>
#include <cstdlib>

#include "platform/net.h"

namespace platform::net {
namespace {

// Only a whole decimal number from 0 to 65535 replaces the fallback. Text such as "138x", "-1", "
// 138" or "70000" counts as not set, while "0" is accepted and returned as 0.
uint16_t port_setting(const char* name, uint16_t fallback) {
  const char* env = std::getenv(name);
  if (!env || !*env) return fallback;
  std::string_view text(env);
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return fallback;
  return static_cast<uint16_t>(value);
}

}  // namespace

std::string ipv4_text(uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
         std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
}

std::optional<uint32_t> parse_ipv4(std::string_view text) {
  uint32_t out = 0;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 4; ++i) {
    unsigned part = 0;
    auto [next, ec] = std::from_chars(p, end, part);
    if (ec != std::errc() || next == p || part > 255) return std::nullopt;
    out = (out << 8) | part;
    p = next;
    if (i < 3) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
  }
  // Anything after the fourth part, even a space, rejects the text, so callers trim first.
  if (p != end) return std::nullopt;
  return out;
}

uint16_t nbt_port() { return port_setting("BRELLOC_NBT_PORT", 138); }
// Follows nbt_port() unless set itself, so changing that one setting moves both ports.
uint16_t nbt_local_port() { return port_setting("BRELLOC_NBT_LOCAL_PORT", nbt_port()); }
uint16_t ipx_port() { return port_setting("BRELLOC_IPX_PORT", 213); }
uint16_t snmp_port() { return port_setting("BRELLOC_SNMP_PORT", 161); }

// Items that do not parse are skipped; if none is left, callers see the same empty list as with no
// override.
std::vector<uint32_t> broadcast_override() {
  std::vector<uint32_t> out;
  const char* env = std::getenv("BRELLOC_BROADCAST");
  if (!env) return out;
  std::string_view rest(env);
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (auto a = parse_ipv4(item)) out.push_back(*a);
    // Must come before the step past the comma: npos + 1 wraps to 0, and the loop would never end.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

static std::vector<Interface> up_interfaces() {
  std::vector<Interface> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // The list has an entry per address, not per interface, and ifa_addr may be null.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
    Interface iface;
    iface.name = i->ifa_name ? i->ifa_name : "";
    iface.address = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    iface.netmask =
        i->ifa_netmask ? ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr) : 0;
    iface.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
    if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr)
      iface.broadcast = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr);
    else
      iface.broadcast = iface.address | ~iface.netmask;
    out.push_back(iface);
  }
  freeifaddrs(list);
  return out;
}

std::vector<Interface> host_interfaces() {
  std::vector<Interface> all = up_interfaces();
  std::vector<uint32_t> given = broadcast_override();
  std::vector<Interface> out;
  if (given.empty()) {
    // A NetBIOS or IPX network needs a segment to broadcast on: loopback has none.
    for (auto& i : all)
      if (!i.loopback && i.netmask != 0xFFFFFFFF) out.push_back(i);
    return out;
  }
  // Loopback is not left out here, so an override within its network selects it. The first
  // matching override wins and each entry is added once.
  for (auto& i : all) {
    for (uint32_t b : given) {
      if ((b & i.netmask) == i.network()) {
        Interface copy = i;
        copy.broadcast = b;
        out.push_back(copy);
        break;
      }
    }
  }
  // No override lies in a local network: every non-loopback entry then gets the first one.
  if (!out.empty()) return out;
  for (auto& i : all) {
    if (i.loopback) continue;
    Interface copy = i;
    copy.broadcast = given.front();
    out.push_back(copy);
  }
  return out;
}

// The result carries the address asked for, which need only lie in the interface's network. The
// last matching override sets the broadcast.
std::optional<Interface> interface_for(uint32_t address) {
  std::vector<uint32_t> given = broadcast_override();
  for (auto& i : up_interfaces()) {
    if ((address & i.netmask) != i.network()) continue;
    Interface copy = i;
    copy.address = address;
    for (uint32_t b : given)
      if ((b & i.netmask) == i.network()) copy.broadcast = b;
    return copy;
  }
  return std::nullopt;
}

}  // namespace platform::net
