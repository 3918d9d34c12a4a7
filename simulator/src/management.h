// The management side hooked into the simulated print server: the record
// store, status queries, reset and factory defaults answer through handlers
// of the simulator, with one DeviceModel per device.
#pragma once

#include <string>

#include "brelloc_sim.h"
#include "device_model.h"

namespace brelloc_sim::mgmt {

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

}  // namespace brelloc_sim::mgmt
