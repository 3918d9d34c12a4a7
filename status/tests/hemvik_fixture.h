// Test fixture: simulated print servers on the in-process hub, reached
// through the real transport and device management library on the fake
// clock; the user interface offscreen with the modal driver and recorded
// services.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kestrad.h"
#include "kestrad_records.h"
#include "management.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/ui.h"
#include "render.h"
#include "sim_hub.h"
#include "snapshot.h"

namespace hemvik_test {

namespace ui = platform::ui;
namespace mgmt = brelloc_sim::mgmt;

// The families by the names the simulator's config files use, with a device
// ID of each family's form.
struct FamilyCase {
  const char* family;
  const char* id;
  int model;  // -1: the family's default
};

inline const std::vector<FamilyCase>& families() {
  static const std::vector<FamilyCase> f = {
      {"sendra", "QB000201", 1}, {"colvy", "QB000202", 2},  {"miravo", "PR000203", -1},
      {"dunmar", "PR000204", -1}, {"ostrana", "PR000205", -1}, {"peskel", "PR000206", -1},
  };
  return f;
}

class HemvikTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ensure_application();
    sim.start();
    // Versions of the libraries are the suite's own; fixed here so that the
    // golden texts do not follow the release number.
    hemvik::set_version_reader([](const std::string& name) -> std::optional<std::array<uint16_t, 4>> {
      if (!hemvik::loaded_library_version(name)) return std::nullopt;
      return std::array<uint16_t, 4>{9, 8, 7, 6};
    });
  }
  void TearDown() override {
    hemvik::set_version_reader({});
    sim.stop();
  }

  mgmt::DeviceModel& add(const std::string& name, const std::string& family, int model = -1) {
    mgmt::DeviceConfig c;
    c.name = name;
    c.family = mgmt::parse_family(family);
    c.model_code = model >= 0 ? static_cast<uint8_t>(model) : mgmt::default_model_code(c.family);
    c.firmware = "V05.30a";
    c.serial = "123456";
    c.uptime_s = 90061;
    c.reset_silence_ms = 0;
    return sim.add(std::move(c));
  }
  mgmt::DeviceModel& model(const std::string& name) { return sim.model(name); }
  void set_down(const std::string& name, bool down) { sim.set_down(name, down); }
  void discover() { ASSERT_EQ(DMDiscoverBrellocs(0, 0), 0); }

  platform::ScopedFakeClock clock;
  brelloc_test::SimHub sim;
  ui::ScopedUiTest uitest;
};

// The services an administrator would have set up, as far as the family
// has them (a family without one answers an error that is ignored here).
inline void configure_mix(const char* id) {
  DMSetBrellocLocation(id, "Room 12");
  DMSetBrellocContact(id, "Print desk");
  DMTcpipConfig ip{};
  ip.size = sizeof ip;
  const uint8_t addr[4] = {10, 0, 0, 99}, mask[4] = {255, 255, 255, 0}, gw[4] = {10, 0, 0, 1};
  std::memcpy(ip.address, addr, 4);
  std::memcpy(ip.mask, mask, 4);
  std::memcpy(ip.gateway, gw, 4);
  DMConfigTcpip(id, 0, &ip);
  DMWinsConfig wins{};
  wins.size = sizeof wins;
  wins.mode = 4;
  wins.count = 2;
  const uint8_t w1[4] = {10, 0, 0, 2}, w2[4] = {10, 0, 0, 3};
  std::memcpy(wins.server1, w1, 4);
  std::memcpy(wins.server2, w2, 4);
  DMSetWINSConfig(id, &wins);
  DMSnmpTrapsConfig traps{};
  traps.size = sizeof traps;
  traps.enabled = 1;
  traps.authTraps = 1;
  traps.count = 1;
  traps.target[0].kind = 1;
  const uint8_t t1[4] = {10, 0, 0, 5};
  std::memcpy(traps.target[0].address, t1, 4);
  std::strcpy(traps.target[0].szCommunity, "public");
  DMConfigSnmpTraps(id, 0, &traps);
  DMApplePsConfig apple{};
  apple.size = sizeof apple;
  std::strcpy(apple.szZone, "Zone A");
  apple.count = 1;
  apple.port[0].portType = 2;
  apple.port[0].on = 1;
  std::strcpy(apple.port[0].szChooserName, "LaserOne");
  std::strcpy(apple.port[0].szPrinterType, "LaserWriter");
  apple.port[0].fontGroup = 4;
  DMConfigApplePS(id, 0, &apple);
  DMEventlogNotifyConfig events{};
  events.size = sizeof events;
  events.count = 2;
  events.entry[0].eventId = 0x1D000002;
  events.entry[0].flags = 1;
  events.entry[1].eventId = 0x2B000001;
  events.entry[1].flags = 1;
  DMConfigEventlogNotify(id, &events);
}

// A category's tree as the copy command writes it: tabs per depth, CR LF.
inline std::string as_text(const hemvik::StatusNode& root) {
  std::string out = root.text + "\r\n";
  if (root.children.empty()) return out;
  struct Walk {
    static void run(const hemvik::StatusNode& n, int depth, std::string& out) {
      for (const auto& c : n.children) {
        out += std::string(depth, '\t') + c->text + "\r\n";
        run(*c, depth + 1, out);
      }
    }
  };
  Walk::run(root, 1, out);
  return out + "\r\n";
}

// The uptime line grows with the simulated clock, which runs on while the
// transport waits; golden texts keep the line but not its count.
inline std::string without_uptime(std::string text) {
  const std::string key = "Uptime: ";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + key.size())) {
    const size_t end = text.find("\r\n", at);
    text.replace(at + key.size(), end - at - key.size(), "*");
  }
  return text;
}

}  // namespace hemvik_test
