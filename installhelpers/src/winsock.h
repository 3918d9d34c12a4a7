// The socket layer's start-up as setup programs see it: a version asked
// for, a version granted, and a count of start-ups to clean up.
#pragma once

#include <cstdint>
#include <functional>

namespace vosket {

constexpr uint16_t make_version(uint8_t major, uint8_t minor) {
  return static_cast<uint16_t>(major | minor << 8);
}

struct StartupData {
  uint16_t version = 0;
  uint16_t high_version = 0;
};

// 0 or the layer's error (10091 not ready, 10092 version not supported).
int startup(uint16_t requested, StartupData& out);
void cleanup();
int active_startups();

// Tests: the highest version the layer offers (default 2.2) and the probe
// that tells whether sockets can be made at all.
void set_highest_version(uint16_t v);
void set_socket_probe(std::function<bool(int family, int type, int protocol)> probe);

}  // namespace vosket
