// Simulated print servers on the UDP carriages over loopback, reached through
// the transport library and the DM API, on the fake clock: its waits give
// each UDP reply a short real-time grace before time moves on, so a restart's
// 30 seconds pass at once while every exchange crosses real sockets.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "registry.h"
#include "brelloc_sim.h"
#include "firmware_module.h"
#include "kestrad.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "sarvid.h"

namespace kestrad::test_files {

class UdpUpdateNet {
 public:
  explicit UdpUpdateNet(uint64_t grace_ms = 100) {
    clock_->set_grace_ms(grace_ms);
    platform::net::UdpSocket probe;
    const uint16_t port = probe.open(0x7F000001, 0, false, false) ? probe.local_port() : 0;
    probe.close();
    setenv("BRELLOC_BROADCAST", "127.255.255.255", 1);
    setenv("BRELLOC_NBT_PORT", std::to_string(port).c_str(), 1);
    setenv("BRELLOC_NBT_LOCAL_PORT", "0", 1);
    scoped_ = std::make_unique<platform::net::ScopedLink>(udp_);
    SarvidResetForTests();
    kestrad::manager().registry().clear();
    sim_ = std::make_unique<brelloc_sim::Simulator>(udp_);
  }
  ~UdpUpdateNet() {
    kestrad::manager().registry().clear();
    SarvidResetForTests();
    sim_.reset();
  }

  // A print server on its own loopback address; a first-generation one gets
  // a flash directory ended by its record 0x8023.
  brelloc_sim::Device& add(brelloc_sim::Family family, const std::string& name, uint8_t model) {
    auto c = brelloc_sim::default_device(family, name, model);
    c.addresses = {next_address_++};
    c.extra["reset_silence_ms"] = 2000u;
    if (family == brelloc_sim::Family::FirstGeneration) {
      nlohmann::json records = nlohmann::json::array();
      for (const char* type : {"0x8000", "0x8010", "0x8021", "0x8022", "0xC000", "0x8023"}) {
        records.push_back({{"type", type}, {"hex", std::string(68, '0')}});
      }
      c.extra["records"] = records;
    }
    return sim_->add(c);
  }
  // Discovery over NetBIOS; the number of print servers registered.
  int discover() {
    DMDiscoverBrellocs(QBC_DISCOVER_NBF | QBC_DISCOVER_NBT, 0);
    return DMGetNumBrellocs();
  }
  brelloc_sim::firmware::FirmwareLoader& loader(const std::string& name) {
    return brelloc_sim::firmware::loader_of(*sim_->find(name));
  }

 private:
  platform::ScopedFakeClock clock_;
  platform::net::UdpLink udp_;
  std::unique_ptr<platform::net::ScopedLink> scoped_;
  std::unique_ptr<brelloc_sim::Simulator> sim_;
  uint32_t next_address_ = 0x7F000002;
};

}  // namespace kestrad::test_files
