// The service side of a simulated print server: the status rows of the
// printing services (TCP/IP, WINS, LPD, AppleTalk zones, ports, printer
// device ids ...), including the chained rows that are read instance by
// instance, and the commands outside the record store (print to a port,
// memory reads, the network interface's speed and connector, the
// diagnostic page).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim_api.h"

namespace brelloc_sim BRELLOC_SIM_API { namespace mgmt {

class DeviceModel;

struct StatusAnswer {
  uint16_t device_status = 0;  // 0 success
  std::vector<uint8_t> data;
};

struct PrintedData {
  uint16_t port_code;
  std::vector<uint8_t> data;
};

// The "services" object of a device's config:
//   "device_ids"   {"2": "MFG:...;"}: IEEE 1284 ids by DM port type (status 17/8)
//   "zones"        ["Zone A", ...]: the AppleTalk zones (status 37/1)
//   "wins_servers" ["10.0.0.2", ...]: WINS servers in use (status 47/4098)
//   "status"       [{"group": 43, "item": 512, "instance": 0, "hex": "..."}]
// Throws std::runtime_error with the reason when a field is malformed.
void check_services_config(const nlohmann::json& j);

class ServiceSim {
 public:
  ServiceSim() = default;
  // Takes the settings of a checked "services" object (JSON text).
  explicit ServiceSim(const std::string& config);

  // Any instance of a row.
  static constexpr uint32_t kAnyInstance = 0xFFFFFFFF;

  // Status data given for a row (and instance), in place of what the
  // device would generate; tests use it for hostile replies as well.
  void set_status(uint16_t group, uint16_t item, uint32_t instance, std::vector<uint8_t> data);
  // Makes a row answer a device status instead of data.
  void fail_status(uint16_t group, uint16_t item, uint16_t device_status);

  // What the generated rows report.
  std::map<uint16_t, std::string> device_ids;  // status 17/8 by device port code
  std::vector<std::string> zones;              // status 37/1, chained
  size_t zones_per_reply = 4;
  std::vector<std::array<uint8_t, 4>> wins_servers;  // status 47/4098, chained
  size_t wins_per_reply = 3;
  // Per device port code: printer flags and the two counters of status 17/0.
  struct PortState {
    uint16_t flags = 0x40;
    uint32_t counter1 = 0, counter2 = 0;
  };
  std::map<uint16_t, PortState> port_state;

  // Commands outside the record store.
  std::vector<PrintedData> printed;
  uint16_t print_result = 0;           // reply word of print to port
  std::vector<uint16_t> nic_speed;     // codes received
  std::vector<uint16_t> nic_connector; // values received
  uint16_t nic_reply = 0;
  std::vector<uint8_t> memory;         // what memory reads see from address 0
  std::vector<std::vector<uint8_t>> diag_requests;
  // Answers the next request of (command, class) with these bytes instead of
  // the device's own answer (hostile replies in tests); queued per command.
  void force_reply(uint16_t command, uint8_t cls, std::vector<uint8_t> reply);

  // Status queries of each (group, item), with the instance asked for.
  std::vector<std::tuple<uint16_t, uint16_t, uint16_t>> status_log;

  std::optional<StatusAnswer> status(DeviceModel& d, uint16_t group, uint16_t item,
                                     uint16_t instance);
  std::optional<std::vector<uint8_t>> command(DeviceModel& d, uint16_t command, uint8_t cls,
                                              std::span<const uint8_t> request);

 private:
  std::map<std::tuple<uint16_t, uint16_t, uint32_t>, std::vector<uint8_t>> given_;
  std::map<std::pair<uint16_t, uint16_t>, uint16_t> failing_;
  std::map<std::pair<uint16_t, uint8_t>, std::vector<std::vector<uint8_t>>> forced_;
};

// The device port codes of a simulated model's ports, in the model's order.
std::vector<uint16_t> model_port_codes(const DeviceModel& d);

}  // namespace mgmt
}  // namespace brelloc_sim
