// The subnets IP discovery searches: the routers of the local segment, the
// destinations of their route tables within the hop limit, and the subnets
// the administrator configured.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

#include "ports.h"
#include "settings.h"

namespace ormidel {

struct SubnetEntry {
  PeerAddress router;     // kind 2, the route's next hop, port 161
  PeerAddress broadcast;  // kind 2, the directed broadcast address; the key
  uint8_t mask[4] = {};
  uint16_t hops = 0;
};

struct RouterEntry {
  PeerAddress address;
  uint16_t distance_plus_one = 0;  // the metric of its first route
};

// One main dialog's routers; kept over its discovery runs.
using RouterList = std::list<RouterEntry>;

// Route rows read from one router at most: a table that never ends (an
// agent answering the same row again and again) stops here.
inline constexpr size_t kMaxRouteRows = 4096;

// Where a broadcast to 255.255.255.255 goes: the platform's broadcast
// override when one is set, else the limited broadcast itself.
std::vector<uint32_t> limited_broadcast_targets();

class CSubnetTable {
 public:
  // The hop limit is taken from the settings when the table is made.
  explicit CSubnetTable(const DiscoverySettings& settings);
  // Finds the routers (added to `routers`), walks their route tables and
  // adds the configured subnets. `cancel` is checked between requests.
  const std::list<SubnetEntry>& Build(RouterList& routers, const std::atomic<bool>* cancel);
  uint16_t max_hops() const { return max_hops_; }
  const std::list<SubnetEntry>& subnets() const { return subnets_; }

  // Records a subnet: a new broadcast address is appended; a known one
  // takes the smaller hop count with its router and mask.
  void record(const PeerAddress& router, const uint8_t network_or_address[4],
              const uint8_t mask[4], uint16_t hops);

 private:
  void find_routers(RouterList& routers, const std::atomic<bool>* cancel);
  void walk(const RouterEntry& router, uint16_t h, const std::atomic<bool>* cancel);

  uint32_t tag_;  // "cIPN"
  std::list<SubnetEntry> subnets_;
  uint16_t max_hops_;
  std::string community_;
  std::vector<ConfiguredSubnet> configured_;
};

}  // namespace ormidel
