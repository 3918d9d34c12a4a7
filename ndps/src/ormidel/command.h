// The gateway command string, and the plug-in's state across messages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ports.h"

namespace ormidel {

class CQueueModeSetup;

inline constexpr size_t kMaxCommandLength = 255;

enum Mode : int32_t { kModeUnknown = -1, kModeLpr = 1, kModeQueue = 2 };

// What the main dialog hands over once the administrator has confirmed.
struct Configuration {
  int32_t mode = kModeUnknown;
  std::string read_community, write_community;
  std::string address;    // IP dotted decimal or IPX "network:node"
  std::string lpr_queue;  // LPR mode
  std::string port;       // "LPT%d", "COM%d" or "UNKNOWN"
  uint32_t queue_id = 0;  // NetWare queue mode
  // The device password, read from the print server and confirmed by the
  // administrator's entry: the community of the device writes that follow
  // (empty: the print server has none, and the write community serves).
  // Wiped once those writes are done; never shown, logged or handed over.
  std::string device_password;
  // The port chosen, for the printer's check.
  PrintServerPortRow row;
};

// Overwrites a text that held a password and empties it.
void wipe(std::string& secret);

// The command string for the configuration; empty when it would not fit
// the gateway's 255 characters (it is never cut).
std::string command_string(const Configuration& c);

// The LPR queue text: "%dP%s@" when the device names a queue for the port,
// else "LPT%d_PASSTHRU" / "COM%d_PASSTHRU", or "UNKNOWN".
std::string lpr_queue_text(uint16_t overall_port, const std::string& device_queue, uint8_t kind,
                           uint16_t port_number);
std::string port_text(uint8_t kind, uint16_t port_number);

// The state of the loaded plug-in.
struct PluginState {
  uint32_t configure_state = 13;  // 10 once a configuration was handed over
  Configuration last;
  uintptr_t session = 0, session2 = 0, printer_agent = 0;
  std::string queue_base, second_text;
  // Made by the configure step in NetWare queue mode, run and dropped by
  // message 801.
  std::shared_ptr<CQueueModeSetup> queue_setup;
};
PluginState& plugin_state();

// Runs the main dialog and whatever follows it; returns the configuration
// confirmed, or nothing when cancelled or failed. Replaceable for tests
// and the host program.
using ConfigureRunner = std::function<std::optional<Configuration>()>;
void set_configure_runner(ConfigureRunner runner);
bool has_configure_runner();

// Message 801 with a buffer of at least 256 bytes.
uint32_t configure(char* buffer);

}  // namespace ormidel
