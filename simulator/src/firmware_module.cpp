/*
 * Connects the firmware commands of class 34 to a FirmwareLoader kept per device. answer is the
 * handler for them all: it brings the loader up to date with the restarts counted by the
 * management model, lets it handle the request, and carries the outcome back as a reply, a silent
 * fault or a new firmware version in the model. The loader is built from the device's family and
 * the firmware_loader section of its config. Since restarts are noticed only when a firmware
 * command arrives, several may have to be caught up at once.
 */
#include "json_number.h"
#include "firmware_module.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "management.h"

namespace brelloc_sim::firmware {

namespace {

// A device's loader and the management side's reset count it has seen.
struct LoaderState {
  explicit LoaderState(Device& device)
      : loader(loader_family(device.config().family), settings_of(device)) {}

  // A malformed section is reported on stderr and dropped as a whole, including settings read
  // before the mistake; the device then runs with the default loader settings.
  static LoaderSettings settings_of(Device& device) {
    try {
      return loader_settings(device.config().extra);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "brelloc-sim: %s: %s\n", device.name().c_str(), e.what());
      return {};
    }
  }

  FirmwareLoader loader;
  uint32_t resets_seen = 0;  // the management side counts from its start
  // Keeps the version from being set again at each later command while the loader still holds the
  // programmed image.
  bool version_taken = false;
};

template <typename T>
T number(const nlohmann::json& j, const char* key) {
  try {
    return whole_number<T>(j.at(key), key);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string("firmware_loader: ") + e.what());
  }
}

std::optional<Reply> answer(Device& device, const Request& request) {
  auto& state = device.state<LoaderState>();
  mgmt::DeviceModel& model = mgmt::model_of(device);
  if (model.silent()) return std::nullopt;  // restarting
  // Restarts since the last firmware command: the last one's value decides
  // whether the loader runs; an earlier one can only have booted a fresh image.
  const uint32_t resets = model.resets();
  if (resets < state.resets_seen) state.resets_seen = 0;  // the management side was replaced
  if (resets != state.resets_seen) {
    // After programming, the first restart boots the image and a second with value 1 enters the
    // loader. Both may have come since the last command, so the loader is stepped twice; one call
    // would stop at the boot. With no boot pending, the extra call changes nothing.
    if (resets - state.resets_seen > 1) state.loader.on_reset(model.last_reset_value());
    state.loader.on_reset(model.last_reset_value());
    state.resets_seen = resets;
    state.version_taken = false;
  }
  const LoaderAnswer a = state.loader.handle(request.command, request.cls, request.data);
  if (state.loader.silent()) {
    // Stopped answering mid-transfer: silent for everything from now on.
    Faults f = device.faults();
    // The other faults are kept, because set_faults is given a copy of the current set with this
    // one field changed.
    f.silent = true;
    device.set_faults(f);
  }
  if (a.kind != LoaderAnswer::Kind::Reply) return std::nullopt;
  if (auto v = state.loader.programmed_version(); v && !state.version_taken) {
    model.set_firmware(*v);
    state.version_taken = true;
  }
  Reply reply;
  reply.data = a.reply;
  reply.delay_ms = a.delay_ms;
  return reply;
}

}  // namespace

LoaderFamily loader_family(Family family) {
  switch (family) {
    case Family::FirstGeneration:
      return LoaderFamily::FirstGeneration;
    case Family::Miravo:
      return LoaderFamily::Miravo;
    case Family::Dunmar:
    case Family::Peskel:
      return LoaderFamily::Dunmar;
    case Family::PellantOstrana:
      return LoaderFamily::Ostrana;
  }
  return LoaderFamily::Dunmar;
}

LoaderSettings loader_settings(const nlohmann::json& extra) {
  LoaderSettings s;
  if (!extra.is_object() || !extra.contains("firmware_loader")) return s;
  const auto& j = extra.at("firmware_loader");
  if (!j.is_object()) throw std::runtime_error("\"firmware_loader\" must be an object");
  for (const auto& [key, value] : j.items()) {
    if (key == "program_ms") {
      s.program_ms = number<uint64_t>(j, "program_ms");
    } else if (key == "refuse_block") {
      s.refuse_block = number<uint32_t>(j, "refuse_block");
    } else if (key == "silent_after_blocks") {
      s.silent_after_blocks = number<uint32_t>(j, "silent_after_blocks");
    } else if (key == "begin_code") {
      s.begin_code = number<uint16_t>(j, "begin_code");
    } else if (key == "operation_codes") {
      if (!value.is_object()) {
        throw std::runtime_error("firmware_loader: \"operation_codes\" must be an object");
      }
      for (const auto& [op, code] : value.items()) {
        size_t used = 0;
        unsigned long n = 0;
        try {
          n = std::stoul(op, &used);
        } catch (const std::exception&) {
          used = 0;
        }
        // std::stoul reports how many characters it used: "4x" stops after 1 of 2 and is rejected,
        // and "70000" is over the 16-bit range.
        if (used != op.size() || n > 0xFFFF) {
          throw std::runtime_error("firmware_loader: operation code \"" + op + "\" is malformed");
        }
        try {
          s.operation_codes[static_cast<uint16_t>(n)] = whole_number<uint16_t>(code, "operation_codes");
        } catch (const std::runtime_error& e) {
          throw std::runtime_error(std::string("firmware_loader: ") + e.what());
        }
      }
    } else {
      throw std::runtime_error("firmware_loader: unknown setting \"" + key + "\"");
    }
  }
  return s;
}

FirmwareLoader& loader_of(Device& device) { return device.state<LoaderState>().loader; }

// The firmware commands of every family's loader.
BRELLOC_SIM_HANDLER(58, 34, answer);
BRELLOC_SIM_HANDLER(60, 34, answer);
BRELLOC_SIM_HANDLER(62, 34, answer);
BRELLOC_SIM_HANDLER(64, 34, answer);
BRELLOC_SIM_HANDLER(66, 34, answer);
BRELLOC_SIM_HANDLER(68, 34, answer);
// These two are handled by dunmar(), the ones above by first_generation() and, for 62, 64 and 66,
// also by miravo(). The loader gives its empty answer to a command of another family.
BRELLOC_SIM_HANDLER(117, 34, answer);
BRELLOC_SIM_HANDLER(119, 34, answer);

}  // namespace brelloc_sim::firmware
