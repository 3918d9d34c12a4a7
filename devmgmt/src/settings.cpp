/*
 * Keeps four registry numbers in one process-wide object that the first settings() call fills and
 * reload_settings() overwrites in place, so references handed out earlier then show the new
 * values.
 */
#include "settings.h"

#include "keslo.h"
#include "platform/clock.h"

namespace kestrad {
namespace {

constexpr const char* kKey = "SOFTWARE\\Vextral\\Brelloc Manager\\KESTRAD";

uint32_t query(const char* name, uint32_t fallback) {
  // Starting from the fallback means a lookup that leaves value untouched still yields the
  // default.
  uint32_t value = fallback;
  KesloRegQueryDword(kKey, name, fallback, &value);
  return value;
}

Settings read_settings() {
  const Settings defaults;
  Settings s;
  s.ping_timeout_s = query("PingTimeout", defaults.ping_timeout_s);
  s.ping_retry = query("PingRetry", defaults.ping_retry);
  s.show_debug_window = query("ShowDebugWindow", defaults.show_debug_window);
  s.nwds_delay_after_delete_ms = query("NWDSDelayAfterDelete", defaults.nwds_delay_after_delete_ms);
  return s;
}

Settings& current() {
  static Settings s = read_settings();
  return s;
}

}  // namespace

const Settings& settings() { return current(); }

void reload_settings() { current() = read_settings(); }

void wait_ms(uint32_t n) {
  if (n) platform::sleep_ms(n);
}

}  // namespace kestrad
