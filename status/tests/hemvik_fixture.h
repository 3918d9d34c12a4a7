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

#include "brelloc_sim.h"
#include "kestrad.h"
#include "management.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/ui.h"
#include "render.h"
#include "sarvid.h"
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
    hub.add_local_interface(lan);
    link = std::make_unique<platform::net::ScopedLink>(hub);
    SarvidResetForTests();
    simulator = std::make_unique<brelloc_sim::Simulator>(hub);
    simulator->add_segment(lan);
    // Versions of the libraries are the suite's own; fixed here so that the
    // golden texts do not follow the release number.
    hemvik::set_version_reader([](const std::string& name) -> std::optional<std::array<uint16_t, 4>> {
      const auto v = hemvik::loaded_library_version(name);
      if (!v) return std::nullopt;
      return std::array<uint16_t, 4>{9, 8, 7, 6};
    });
  }
  void TearDown() override {
    hemvik::set_version_reader({});
    SarvidResetForTests();
    simulator.reset();
    link.reset();
  }

  mgmt::DeviceModel& add(const std::string& name, const std::string& family, int model = -1) {
    mgmt::DeviceConfig c;
    c.name = name;
    c.family = mgmt::parse_family(family);
    c.model_code = model >= 0 ? static_cast<uint8_t>(model) : mgmt::default_model_code(c.family);
    c.firmware = "V05.30a";
    c.serial = "123456";
    c.uptime_s = 90061;  // one day, one hour, one minute and one second
    c.reset_silence_ms = 0;
    brelloc_sim::Family f = brelloc_sim::Family::Dunmar;
    switch (c.family) {
      case mgmt::SimFamily::FirstGen: f = brelloc_sim::Family::FirstGeneration; break;
      case mgmt::SimFamily::Miravo: f = brelloc_sim::Family::Miravo; break;
      case mgmt::SimFamily::Dunmar: f = brelloc_sim::Family::Dunmar; break;
      case mgmt::SimFamily::Ostrana: f = brelloc_sim::Family::PellantOstrana; break;
      case mgmt::SimFamily::Peskel: f = brelloc_sim::Family::Peskel; break;
    }
    auto d = brelloc_sim::default_device(f, c.name, c.model_code);
    d.addresses = {next_address++};
    brelloc_sim::Device& dev = simulator->add(d);
    return mgmt::set_model(dev, std::move(c));
  }
  mgmt::DeviceModel& model(const std::string& name) { return mgmt::model_of(*simulator->find(name)); }
  void set_down(const std::string& name, bool down) {
    auto* d = simulator->find(name);
    auto f = d->faults();
    f.silent = down;
    d->set_faults(f);
  }
  void discover() { ASSERT_EQ(DMDiscoverBrellocs(0, 0), 0); }

  platform::ScopedFakeClock clock;
  platform::net::MemoryLink hub;
  platform::net::Interface lan =
      platform::net::MemoryLink::make_interface("lan0", 0x0A000001, 0xFFFFFF00);
  std::unique_ptr<platform::net::ScopedLink> link;
  std::unique_ptr<brelloc_sim::Simulator> simulator;
  uint32_t next_address = 0x0A000010;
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
