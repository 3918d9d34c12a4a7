/*
 * Collects the subnets to search, keyed by their directed broadcast address. Build first
 * broadcasts for routers, then walks the route table of each one near enough, and last adds the
 * configured subnets; all of them go through record, which merges entries with the same broadcast
 * address. The router list belongs to the caller and can grow across runs, while the subnets are
 * held in the table object. A set cancel flag ends the searching and walking early, but the
 * configured subnets are still added.
 */
#include "subnets.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/net.h"
#include "snmpio.h"

namespace ormidel {
namespace {

// MIB-II ip group and ipRouteEntry.
constexpr uint16_t kIpGroup[] = {7, 1, 3, 6, 1, 2, 1, 4};
// The first number counts those after it, here the nine of 1.3.6.1.2.1.4.21.1.
constexpr uint16_t kRouteEntry[] = {9, 1, 3, 6, 1, 2, 1, 4, 21, 1};
constexpr uint32_t kRouteMetric1 = 3, kRouteNextHop = 7, kRouteType = 8, kRouteMask = 11;
constexpr uint32_t kRouteInvalid = 2;

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

struct RouterScan {
  RouterList* routers;
  std::string community;
  uint32_t cell;  // the answer's ipForwarding, -1 between answers
};

// Handles one answer to the broadcast from find_routers: a sender that forwards packets (1) and is
// not yet listed is asked for its first route metric, and is listed only if that query succeeds.
int on_router_answer(const void* user, GENADDR* sender, unsigned int*) {
  auto* scan = static_cast<RouterScan*>(const_cast<void*>(user));
  if (scan->cell == 1 && sender->kind == GENADDR_UDP) {
    PeerAddress peer;
    peer.address = *sender;
    const bool known = std::any_of(scan->routers->begin(), scan->routers->end(),
                                   [&](const RouterEntry& r) { return same_print_server(r.address, peer); });
    if (!known) {
      // ipRouteMetric1 of the first route: get-next from index 0.
      uint32_t index = 0, metric = 0;
      SNMPListEntry idx[] = {{0, 2, &index, nullptr}};
      SNMPListEntry groups[] = {{kRouteMetric1, 2, &metric, nullptr}};
      SNMPAccess access;
      if (access.SNMPQuery(SNMP_OP_GETNEXT, *sender, scan->community.c_str(), 512, kRouteEntry,
                           {idx, 1, groups, 1}) == SNMP_SUCCESS)
        scan->routers->push_back({peer, static_cast<uint16_t>(metric & 0xFFFF)});
    }
  }
  // Reset so that an answer bringing no value is not taken for a router because of the one before
  // it.
  scan->cell = 0xFFFFFFFFu;
  return 0;
}

}  // namespace

std::vector<uint32_t> limited_broadcast_targets() {
  std::vector<uint32_t> targets = platform::net::broadcast_override();
  if (targets.empty()) targets.push_back(0xFFFFFFFFu);
  return targets;
}

CSubnetTable::CSubnetTable(const DiscoverySettings& settings)
    : tag_(0x4E504963),  // "cIPN" in memory order
      max_hops_(static_cast<uint16_t>(settings.get_number(kMaxHopCount))),
      community_(settings.get_string(kReadCommunityCopy)),
      configured_(settings.configured_subnets()) {
  (void)tag_;
}

void CSubnetTable::record(const PeerAddress& router, const uint8_t address[4],
                          const uint8_t mask[4], uint16_t hops) {
  uint8_t bcast[4];
  for (int i = 0; i < 4; ++i) bcast[i] = static_cast<uint8_t>((address[i] & mask[i]) | ~mask[i]);
  uint32_t b = 0;
  for (int i = 0; i < 4; ++i) b = (b << 8) | bcast[i];
  const PeerAddress key = ip_peer(b);
  for (auto& e : subnets_) {
    if (!same_print_server(e.broadcast, key)) continue;
    // On equal hops the entry recorded first stays.
    if (hops < e.hops) {
      e.hops = hops;
      e.router = router;
      std::memcpy(e.mask, mask, 4);
    }
    return;
  }
  SubnetEntry e;
  e.router = router;
  e.broadcast = key;
  std::memcpy(e.mask, mask, 4);
  e.hops = hops;
  subnets_.push_back(e);
}

void CSubnetTable::find_routers(RouterList& routers, const std::atomic<bool>* cancel) {
  for (uint32_t target : limited_broadcast_targets()) {
    if (cancelled(cancel)) return;
    RouterScan scan{&routers, community_, 0xFFFFFFFFu};
    uint32_t zero = 0;
    SNMPListEntry idx[] = {{0, 2, &zero, nullptr}};
    SNMPListEntry groups[] = {{1, 2, &scan.cell, nullptr}};
    SNMPAccess access;
    access.SNMPCollect(on_router_answer, &scan, SNMP_OP_GET, ip_peer(target).address,
                       community_.c_str(), 512, kIpGroup, {idx, 1, groups, 1});
  }
}

void CSubnetTable::walk(const RouterEntry& router, uint16_t h, const std::atomic<bool>* cancel) {
  // The destination index travels as four sub-identifiers, one per octet;
  // each must come back larger than the one asked for, or the walk ends.
  std::array<uint32_t, 4> dest{0, 0, 0, 0};
  for (size_t row = 0; row < kMaxRouteRows; ++row) {
    if (cancelled(cancel)) return;
    // next carries the asked index out and the answered one back, so dest stays unchanged for the
    // comparison.
    std::array<uint32_t, 4> next = dest;
    uint32_t hop_len = 4, mask_len = 4, metric = 0, type = 0;
    uint8_t hop[255] = {}, mask[255] = {};
    SNMPListEntry idx[] = {{0, 2, &next[0], nullptr}, {0, 2, &next[1], nullptr},
                           {0, 2, &next[2], nullptr}, {0, 2, &next[3], nullptr}};
    SNMPListEntry groups[] = {{kRouteNextHop, 64, &hop_len, hop},
                              {kRouteMetric1, 2, &metric, nullptr},
                              {kRouteType, 2, &type, nullptr},
                              {kRouteMask, 64, &mask_len, mask}};
    SNMPAccess access;
    unsigned long rc = access.SNMPQuery(SNMP_OP_GETNEXT, router.address.address, community_.c_str(),
                                        512, kRouteEntry, {idx, 4, groups, 4});
    if (rc != SNMP_SUCCESS) return;  // 2 at the end of the column
    for (auto& v : next)
      if (v > 255) return;
    if (!(dest < next)) return;
    // Moves on before the checks below, so a skipped row is not asked for again.
    dest = next;
    if (hop_len != 4 || mask_len != 4) continue;
    if (type == kRouteInvalid) continue;
    const int32_t signed_metric = static_cast<int32_t>(metric);
    // An unused metric (-1) counts as 100 hops: with h at 2 the subnet is recorded at 102, while a
    // metric of 1 gives 3.
    const uint16_t m = signed_metric == -1 ? 100 : static_cast<uint16_t>(metric);
    uint8_t d[4] = {uint8_t(dest[0]), uint8_t(dest[1]), uint8_t(dest[2]), uint8_t(dest[3])};
    uint32_t nh = 0;
    for (int i = 0; i < 4; ++i) nh = (nh << 8) | hop[i];
    record(ip_peer(nh), d, mask, static_cast<uint16_t>(h + m));
  }
}

const std::list<SubnetEntry>& CSubnetTable::Build(RouterList& routers,
                                                  const std::atomic<bool>* cancel) {
  find_routers(routers, cancel);
  for (const auto& r : routers) {
    if (cancelled(cancel)) break;
    // Unsigned wrap drops routers without a usable metric: 0 becomes 65535, and -1, stored as
    // 65535, becomes 65534, both above a limit of 10. A metric of 1 gives 0.
    const uint16_t h = static_cast<uint16_t>(r.distance_plus_one - 1);
    if (h > max_hops_) continue;
    walk(r, h, cancel);
  }
  for (const auto& c : configured_) {
    // Configured subnets are recorded at the hop limit with address 0 as router, so a route
    // already found with as few hops or fewer keeps its own router and mask.
    PeerAddress none = ip_peer(0);
    record(none, c.network, c.mask, max_hops_);
  }
  return subnets_;
}

}  // namespace ormidel
