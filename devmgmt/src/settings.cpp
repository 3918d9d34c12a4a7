#include "settings.h"

#include "platform/clock.h"

namespace kestrad {
namespace {

Settings read_settings() {
  Settings s;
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
