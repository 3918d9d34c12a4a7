// Simulated print servers on the in-process hub, reached through the real
// transport: the hub with one segment, the simulator on it, and print
// servers added from their management config. Header only; a test that
// includes it links brelloc_simulator, the transport and the device
// management library.
#pragma once

#include <memory>
#include <string>

#include "brelloc_sim.h"
#include "kestrad.h"
#include "management.h"
#include "platform/net.h"
#include "sarvid.h"

namespace brelloc_test {

// The simulator's family of a management family.
inline brelloc_sim::Family sim_family(brelloc_sim::mgmt::SimFamily f) {
  using F = brelloc_sim::mgmt::SimFamily;
  switch (f) {
    case F::FirstGen: return brelloc_sim::Family::FirstGeneration;
    case F::Miravo: return brelloc_sim::Family::Miravo;
    case F::Dunmar: return brelloc_sim::Family::Dunmar;
    case F::Ostrana: return brelloc_sim::Family::PellantOstrana;
    case F::Peskel: return brelloc_sim::Family::Peskel;
  }
  return brelloc_sim::Family::Dunmar;
}

class SimHub {
 public:
  // Attaches the transport to the hub; install the fake clock first.
  void start() {
    hub.add_local_interface(lan);
    link_ = std::make_unique<platform::net::ScopedLink>(hub);
    SarvidResetForTests();
    KestradResetForTests();
    simulator = std::make_unique<brelloc_sim::Simulator>(hub);
    simulator->add_segment(lan);
  }
  void stop() {
    SarvidResetForTests();
    KestradResetForTests();
    simulator.reset();
    link_.reset();
  }
  // A print server of the config's family, on the next address of the segment.
  brelloc_sim::mgmt::DeviceModel& add(brelloc_sim::mgmt::DeviceConfig c) {
    auto d = brelloc_sim::default_device(sim_family(c.family), c.name, c.model_code);
    d.addresses = {next_address_++};
    brelloc_sim::Device& dev = simulator->add(d);
    return brelloc_sim::mgmt::set_model(dev, std::move(c));
  }
  brelloc_sim::mgmt::DeviceModel& model(const std::string& name) {
    return brelloc_sim::mgmt::model_of(*simulator->find(name));
  }
  // Makes a print server stop (or start again) answering.
  void set_down(const std::string& name, bool down) {
    auto* d = simulator->find(name);
    auto f = d->faults();
    f.silent = down;
    d->set_faults(f);
  }

  platform::net::MemoryLink hub;
  platform::net::Interface lan = platform::net::MemoryLink::make_interface("lan0", 0x0A000001, 0xFFFFFF00);
  std::unique_ptr<brelloc_sim::Simulator> simulator;

 private:
  std::unique_ptr<platform::net::ScopedLink> link_;
  uint32_t next_address_ = 0x0A000010;
};

}  // namespace brelloc_test
