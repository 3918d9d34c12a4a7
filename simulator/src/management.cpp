/*
 * Connects the simulated print server's command handlers to the DeviceModel kept in each device's
 * state. A request goes through one shared handler, which hands it to the model and wraps the
 * reply; if the command changed the hardware address, it also schedules the device's return under
 * a new name. The model is built on first use from the device file's extra fields merged with the
 * simulator's own settings, and a plain configuration stands in when that merge cannot be read.
 */
#include "management.h"

#include <cstdio>
#include <stdexcept>

namespace brelloc_sim::mgmt {
namespace {

const char* family_key(brelloc_sim::Family f) {
  switch (f) {
    case brelloc_sim::Family::FirstGeneration: return "firstgen";
    case brelloc_sim::Family::Miravo: return "miravo";
    case brelloc_sim::Family::Dunmar: return "dunmar";
    case brelloc_sim::Family::Peskel: return "peskel";
    case brelloc_sim::Family::PellantOstrana: return "ostrana";
  }
  return "dunmar";
}

DeviceConfig fallback(const brelloc_sim::DeviceConfig& d) {
  DeviceConfig c;
  c.name = d.name;
  c.family = parse_family(family_key(d.family));
  c.model_code = d.model_code ? d.model_code : default_model_code(c.family);
  return c;
}

std::optional<Reply> answer(Device& device, const Request& request) {
  DeviceModel& model = model_of(device);
  // A copy, not a reference: handle() may change the address, and the comparison below needs the
  // one from before.
  const std::vector<uint8_t> mac = model.config().mac;
  auto reply = model.handle(request.command, request.cls, request.data);
  if (!reply) return std::nullopt;
  const std::vector<uint8_t>& now = model.config().mac;
  if (now != mac && now.size() == 6) {
    // A print server's name follows its hardware address: "PR" and the
    // address's last three bytes. It comes back under that name.
    char name[9];
    std::snprintf(name, sizeof name, "PR%02X%02X%02X", now[3], now[4], now[5]);
    // The deferred call owns its copy of the name, because the local array is gone by the time it
    // runs.
    device.simulator().defer(model.config().reset_silence_ms,
                             [&device, n = std::string(name)] { device.take_name(n); });
  }
  return Reply{0, std::move(*reply)};
}

}  // namespace

std::string version_text(const std::string& firmware) {
  if (!firmware.empty() && (firmware[0] == 'V' || firmware[0] == 'v')) return firmware;
  unsigned major = 0, minor = 0;
  char letter = 'a';
  // The letter is optional and stays 'a' when absent. The modulo keeps both numbers at two digits:
  // "1.2" gives V01.02a and "3.105b" gives V03.05b.
  if (std::sscanf(firmware.c_str(), "%u.%u%c", &major, &minor, &letter) < 2) return "V00.00a";
  char text[16];
  std::snprintf(text, sizeof text, "V%02u.%02u%c", major % 100, minor % 100, letter);
  return text;
}

DeviceConfig management_config(const brelloc_sim::DeviceConfig& d) {
  nlohmann::json j = d.extra.is_object() ? d.extra : nlohmann::json::object();
  j["name"] = d.name;
  // Replaces any "family" among the extra fields; only status_family can make the model's family
  // differ from the simulator's.
  j["family"] = j.value("status_family", std::string(family_key(d.family)));
  // The model code of the status record: the discovery answer's, unless the
  // device file names one (first-generation and Miravo answers carry none).
  if (j.contains("status_model")) {
    j["model"] = j["status_model"];
  } else if (d.model_code) {
    j["model"] = d.model_code;
  }
  j["firmware"] = version_text(j.value("app_version", d.firmware));
  return parse_device_config(j);
}

// The model starts from the fallback, so when the full configuration throws, the device still has
// a model and the message stays in error.
Management::Management(Device& device) : model(fallback(device.config())) {
  try {
    model = DeviceModel(management_config(device.config()));
  } catch (const std::exception& e) {
    error = e.what();
    std::fprintf(stderr, "brelloc-sim: %s: %s\n", device.name().c_str(), e.what());
  }
}

DeviceModel& model_of(Device& device) { return device.state<Management>().model; }

DeviceModel& set_model(Device& device, DeviceConfig config) {
  std::lock_guard<std::recursive_mutex> g(device.state_mutex());
  Management& m = device.state<Management>();
  m.model = DeviceModel(std::move(config));
  m.error.clear();
  return m.model;
}

// The commands of the management side.
BRELLOC_SIM_HANDLER(5, 21, answer);
BRELLOC_SIM_HANDLER(7, 21, answer);
BRELLOC_SIM_HANDLER(9, 21, answer);
BRELLOC_SIM_HANDLER(11, 21, answer);
BRELLOC_SIM_HANDLER(13, 21, answer);
BRELLOC_SIM_HANDLER(23, 21, answer);
BRELLOC_SIM_HANDLER(56, 25, answer);

}  // namespace brelloc_sim::mgmt
