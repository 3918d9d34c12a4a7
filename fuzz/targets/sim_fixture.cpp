// The simulated print servers' fixture file, as a test or a demo hands it to
// the simulator (`brelloc_sim::parse_config`), and the settings its modules
// take from each device's entry (the management side's device file, the
// firmware loader's).
//
// A fixture is refused only with a std::runtime_error whose message names
// the entry; one that is taken gives devices of 1 to 19 characters with at
// least one address each, TCP ports from -1 to 65535, and every device's
// modules either take their settings or refuse them with a message.
#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "brelloc_sim.h"
#include "device_model.h"
#include "firmware_module.h"
#include "fuzz_check.h"
#include "management.h"

namespace sim = brelloc_sim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json j = nlohmann::json::parse(data, data + size, nullptr, false);
  if (j.is_discarded()) return 0;
  sim::SimConfig config;
  try {
    config = sim::parse_config(j);
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    FUZZ_CHECK(what.rfind("device ", 0) == 0 || what.rfind("config", 0) == 0 || what.rfind("tcp", 0) == 0 ||
               what.rfind("the config", 0) == 0);
    return 0;
  }
  FUZZ_CHECK(config.ftp_port >= -1 && config.ftp_port <= 65535);
  FUZZ_CHECK(config.lpd_port >= -1 && config.lpd_port <= 65535);
  FUZZ_CHECK(config.devices.size() == j.at("devices").size());
  for (const sim::DeviceConfig& d : config.devices) {
    FUZZ_CHECK(!d.name.empty() && d.name.size() <= 19);
    FUZZ_CHECK(!d.addresses.empty());
    FUZZ_CHECK(d.extra.is_object());
    try {
      sim::mgmt::management_config(d);
    } catch (const std::exception& e) {
      FUZZ_CHECK(*e.what() != 0);
    }
    try {
      sim::firmware::loader_settings(d.extra);
    } catch (const std::runtime_error& e) {
      FUZZ_CHECK(*e.what() != 0);
    }
  }
  return 0;
}
