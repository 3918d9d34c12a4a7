// The management side hooked into the simulated print server: the record
// store, status queries, reset and factory defaults answer through handlers
// of the simulator, with one DeviceModel per device.
//
// Its fields in a device's entry of the config file (all optional):
//   "firmware"       application code, "5.30" or "V05.30a" ("app_version" wins)
//   "boot_version"   boot code version text, "V01.10a"
//   "status_model"   model code of the status record (the first generation's
//                    and Miravo's discovery answers carry none): Sendra 1,
//                    Colvy 2, Miravo 3 to 5; otherwise "model" is used
//   "interface"      2 Ethernet, 4 token ring, 16 Fast Ethernet
//   "serial", "manufacturing", "alias", "state" (device state word), "uptime"
//   "mac"            hardware address, 12 hexadecimal digits
//   "modules"        loaded module ids of the first generation's short status
//   "ports"          port types
//   "records"        [{"class": 80, "type": "0x0084", "text": "..."} or "hex"]
//   "status"         [{"group": 43, "item": 512, "hex": "..."}]: fixed status data
//   "device_status"  the device status every status query answers
//   "refuse"         [{"type": "0x0200", "status": "0x1234", "ops": ["write"]}]
//   "reset_silence_ms" how long a reset keeps the device silent
//   "services"       what the printing services' status rows report: device
//                    ids, AppleTalk zones, WINS servers, rows per instance
//                    (service_sim.h)
#pragma once

#include <string>

#include "brelloc_sim.h"
#include "device_model.h"

#include "sim_api.h"

namespace brelloc_sim BRELLOC_SIM_API { namespace mgmt {

// The management settings of a device, from its config (the device file's
// fields that the simulator itself does not use).
DeviceConfig management_config(const brelloc_sim::DeviceConfig& device);
// "1.00" or "V01.00a" as a version text of the status record.
std::string version_text(const std::string& firmware);

// A device's management state, made on first use from its config.
struct Management {
  explicit Management(brelloc_sim::Device& device);
  DeviceModel model;
  std::string error;  // a config the management side could not read
};

// The device's model (made on first use).
DeviceModel& model_of(brelloc_sim::Device& device);
// Replaces the device's management state with one made from config.
DeviceModel& set_model(brelloc_sim::Device& device, DeviceConfig config);

}  // namespace mgmt
}  // namespace brelloc_sim
