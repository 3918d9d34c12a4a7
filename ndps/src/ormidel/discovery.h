// Print-server discovery over IP (SNMP broadcasts) and IPX (the bindery,
// then SNMP over IPX), filling the port table.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ports.h"
#include "settings.h"
#include "subnets.h"

namespace ormidel {

// String numbers of the outcome.
inline constexpr uint32_t kMsgBothOff = 57345;
inline constexpr uint32_t kMsgNothingFound = 57346;

// What one discovery shares with the main dialog. The worker writes the
// table and the listing, then clears busy; the dialog reads them after.
struct DiscoveryState {
  explicit DiscoveryState(DiscoverySettings& s) : settings(s) {}
  DiscoverySettings& settings;
  PortTable table;
  RouterList routers;  // kept over the runs of one dialog
  std::atomic<bool> busy{false};
  std::atomic<bool> cancel{false};
  // The listing: item i shows row i (port text, address text).
  std::vector<std::pair<std::string, std::string>> items;
  uint32_t message = 0;  // 0, kMsgBothOff or kMsgNothingFound
};

// The worker: empties the table, runs the discoveries switched on, and
// leaves the listing or the message. Returns 0.
unsigned DiscoveryThreadProc(DiscoveryState* state);

// One get-next for arc.2.4.0 to the address; every answer adds its print
// server's ports. Returns the collection's result (27 at its normal end).
unsigned long discover_address(DiscoveryState& state, const PeerAddress& peer);

// The bindery scan of the default connection and SNMP over IPX.
void discover_ipx(DiscoveryState& state, const std::string& community);

}  // namespace ormidel
