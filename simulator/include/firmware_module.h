// The firmware loaders hooked into the simulated print server: the firmware
// commands of class 34 answer through handlers of the simulator, with one
// loader per device, made on first use from the device's family and the
// "firmware_loader" object of its config:
//
//   "firmware_loader": {"program_ms": 20000, "refuse_block": 3,
//                       "silent_after_blocks": 5, "begin_code": 0,
//                       "operation_codes": {"1": 11}}
//
// The loader learns of restarts from the management side's reset count, and
// the silent time after a restart is the management side's ("reset_silence_ms").
// A programmed image carrying a version text becomes the device's firmware.
#pragma once

#include "brelloc_sim.h"
#include "firmware_loader.h"

#include "sim_api.h"

namespace brelloc_sim BRELLOC_SIM_API { namespace firmware {

LoaderFamily loader_family(Family family);
// Reads the "firmware_loader" settings; throws std::runtime_error naming the bad field.
LoaderSettings loader_settings(const nlohmann::json& extra);

// The device's loader (made on first use).
FirmwareLoader& loader_of(Device& device);

}  // namespace firmware
}  // namespace brelloc_sim
