/*
 * Builds the gateway's command string and keeps the plug-in's one state between messages.
 * configure gets a confirmed configuration from the installed runner, turns it into text with
 * command_string and copies that into the caller's buffer. Success moves configure_state from 13
 * to 10, after which further calls return 1 without running the dialog or touching the buffer. A
 * runner must have been set with set_configure_runner first, or configure returns 0.
 */
#include "command.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/bytes.h"

namespace ormidel {

void wipe(std::string& secret) {
  platform::secure_wipe(secret.data(), secret.size());
  secret.clear();
}

std::string port_text(uint8_t kind, uint16_t number) {
  char s[16];
  if (kind == 1) std::snprintf(s, sizeof s, "LPT%d", number);
  else if (kind == 2) std::snprintf(s, sizeof s, "COM%d", number);
  else return "UNKNOWN";
  return s;
}

std::string lpr_queue_text(uint16_t overall, const std::string& device_queue, uint8_t kind,
                           uint16_t number) {
  if (!device_queue.empty()) {
    char s[300];
    // Overall port 2 with the device queue "ABC" gives "2PABC@".
    std::snprintf(s, sizeof s, "%dP%s@", overall, device_queue.c_str());
    return s;
  }
  if (kind == 1 || kind == 2) return port_text(kind, number) + "_PASSTHRU";
  return "UNKNOWN";
}

std::string command_string(const Configuration& c) {
  std::string s;
  if (c.mode == kModeLpr) {
    s = "VEXTRALGW TYPE=LPR IP=" + c.address + " COMMUNITY1=" + c.read_community +
        " COMMUNITY2=" + c.write_community + " VERSION=2.0 LPRQUEUE=" + c.lpr_queue +
        " QBPORT=" + c.port;
  } else if (c.mode == kModeQueue) {
    char qid[16];
    // The queue id goes out in hexadecimal without a prefix: 6699 becomes "1a2b".
    std::snprintf(qid, sizeof qid, "%x", c.queue_id);
    s = "VEXTRALGW TYPE=QUEUE IPX=" + c.address + " COMMUNITY1=" + c.read_community +
        " COMMUNITY2=" + c.write_community + " VERSION=2.0 QID=" + qid + " QBPORT=" + c.port;
  }
  // A text of exactly 255 characters still passes, as its terminator fills the buffer's 256th
  // byte.
  if (s.size() > kMaxCommandLength) return {};
  return s;
}

PluginState& plugin_state() {
  static PluginState s;
  return s;
}

namespace {
std::mutex g_runner_mu;
ConfigureRunner& runner() {
  static ConfigureRunner r;
  return r;
}
}  // namespace

void set_configure_runner(ConfigureRunner r) {
  std::lock_guard<std::mutex> g(g_runner_mu);
  runner() = std::move(r);
}

bool has_configure_runner() {
  std::lock_guard<std::mutex> g(g_runner_mu);
  return static_cast<bool>(runner());
}

uint32_t configure(char* buffer) {
  PluginState& st = plugin_state();
  if (st.configure_state == 10) return 1;
  if (st.configure_state != 13) return 0;
  ConfigureRunner run;
  {
    // The runner is copied under the lock but called outside it: a runner that itself called
    // set_configure_runner or has_configure_runner would otherwise deadlock on the mutex.
    std::lock_guard<std::mutex> g(g_runner_mu);
    run = runner();
  }
  if (!run) return 0;
  std::optional<Configuration> c = run();
  // Cancelling leaves configure_state at 13, so the next call asks again.
  if (!c) return 0;
  if (c->mode != kModeLpr && c->mode != kModeQueue) {
    st.configure_state = 10;
    st.last = *c;
    return 1;  // nothing to write for another mode
  }
  const std::string line = command_string(*c);
  if (line.empty()) return 0;  // too long for the gateway: refused, not cut
  st.configure_state = 10;
  st.last = *c;
  if (buffer) std::memcpy(buffer, line.c_str(), line.size() + 1);
  return 1;
}

}  // namespace ormidel
