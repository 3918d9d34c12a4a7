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
