// Test fixture: simulated print servers behind the library's transport seam,
// on the fake clock.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "management.h"
#include "packed.h"
#include "brelloc_sim.h"
#include "platform/net.h"
#include "sarvid.h"
#include "../src/registry.h"
#include "../src/transport.h"
#include "kestrad.h"
#include "platform/clock.h"

namespace sim = brelloc_sim::mgmt;

namespace kestrad_test {

// Simulated print servers on the in-process hub, reached through the
// transport library, on the fake clock.
class SimNet {
 public:
  // The interface has to be on the hub before start() builds the simulator, which adds its segment
  // on the same interface.
  SimNet() { hub.add_local_interface(lan); }

  // The link to the in-process hub goes up before the transport library is reset and the simulator
  // is built on that hub. add(), device() and set_down() all use the simulator, so none of them
  // may run before this.
  void start() {
    scoped_link = std::make_unique<platform::net::ScopedLink>(hub);
    SarvidResetForTests();
    simulator = std::make_unique<brelloc_sim::Simulator>(hub);
    simulator->add_segment(lan);
  }
  // Takes things down in the reverse order, the simulator before the link. The hub and the address
  // counter stay as they are.
  void stop() {
    SarvidResetForTests();
    simulator.reset();
    scoped_link.reset();
  }

  // A print server answering discovery as its family does; `type` picks an
  // answer that gives the transport's type 0 (an unknown old-form name).
  sim::DeviceModel& add(sim::DeviceConfig c, bool undetermined = false) {
    // Used for a family that no case below covers.
    brelloc_sim::Family f = brelloc_sim::Family::Dunmar;
    switch (c.family) {
      case sim::SimFamily::FirstGen: f = brelloc_sim::Family::FirstGeneration; break;
      case sim::SimFamily::Miravo: f = brelloc_sim::Family::Miravo; break;
      case sim::SimFamily::Dunmar: f = brelloc_sim::Family::Dunmar; break;
      case sim::SimFamily::Ostrana: f = brelloc_sim::Family::PellantOstrana; break;
      case sim::SimFamily::Peskel: f = brelloc_sim::Family::Peskel; break;
    }
    auto d = brelloc_sim::default_device(f, c.name, c.model_code);
    if (undetermined) d.old_form = true;
    // Addresses are handed out upwards from 0x0A000010. The 0xFFFFFF00 mask leaves room up to
    // 0x0A0000FE, which is 239 devices for one fixture.
    d.addresses = {next_address++};
    brelloc_sim::Device& dev = simulator->add(d);
    // The config is moved away here, so its name and model code had to be read above.
    return brelloc_sim::mgmt::set_model(dev, std::move(c));
  }
  sim::DeviceModel& device(const std::string& name) {
    // The result of the search is used unchecked: the name must belong to a device that was added.
    return brelloc_sim::mgmt::model_of(*simulator->find(name));
  }
  void set_down(const std::string& name, bool down) {
    auto* d = simulator->find(name);
    // Changes the silent flag in a copy of the present faults, so that other faults already set on
    // the device survive.
    auto f = d->faults();
    f.silent = down;
    d->set_faults(f);
  }

  // Declared before the link and the simulator, which both refer to it, so that it is destroyed
  // after them.
  platform::net::MemoryLink hub;
  platform::net::Interface lan =
      platform::net::MemoryLink::make_interface("lan0", 0x0A000001, 0xFFFFFF00);
  std::unique_ptr<platform::net::ScopedLink> scoped_link;
  std::unique_ptr<brelloc_sim::Simulator> simulator;
  uint32_t next_address = 0x0A000010;
};

// A name of the family's form: the first generation's start with QB.
inline std::string name_for(const std::string& family, int n) {
  bool first_gen = family == "colvy" || family == "sendra";
  // Adding 100000 keeps the number at six digits up to n = 899999: name_for("colvy", 3) gives
  // QB100003.
  return (first_gen ? "QB" : "PR") + std::to_string(100000 + n);
}

// A negative model picks the family's default code, except that "sendra" gets 1. The reset silence
// of 10 seconds matters to callers: after a reset they must advance the clock that far before the
// device answers again.
inline sim::DeviceConfig device(const std::string& name, const std::string& family,
                                int model = -1, uint16_t interface_code = 2,
                                const std::string& firmware = "V05.30a") {
  sim::DeviceConfig c;
  c.name = name;
  c.family = sim::parse_family(family);
  c.model_code = model >= 0 ? static_cast<uint8_t>(model) : sim::default_model_code(c.family);
  if (family == "sendra" && model < 0) c.model_code = 1;
  c.interface_code = interface_code;
  c.firmware = firmware;
  c.reset_silence_ms = 10000;
  return c;
}

// The registry is shared by the whole process, so it is emptied on both sides of a test. In
// TearDown that happens while the simulated network still stands.
class KestradTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kestrad::manager().registry().clear();
    net.start();
  }
  void TearDown() override {
    kestrad::manager().registry().clear();
    net.stop();
  }
  sim::DeviceModel& add(sim::DeviceConfig c, bool undetermined = false) {
    return net.add(std::move(c), undetermined);
  }
  // A failed ASSERT leaves just this helper; the test that called it carries on.
  void discover() { ASSERT_EQ(DMDiscoverBrellocs(0, 0), 0); }

  // Declared before the network, so the fake time is in place before the network is built and
  // lasts until it is destroyed.
  platform::ScopedFakeClock clock;
  SimNet net;
};

}  // namespace kestrad_test
