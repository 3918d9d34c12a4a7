// Simulated print servers on the UDP carriages over loopback, reached through
// the transport library and the DM API, on the fake clock: its waits give
// each UDP reply a short real-time grace before time moves on, so a restart's
// 30 seconds pass at once while every exchange crosses real sockets. A wait
// for the answer to a print server that is restarting gives none: the
// server drops what it gets until the fake clock has passed its restart,
// so only the clock can end that wait.
#pragma once

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "registry.h"
#include "brelloc_sim.h"
#include "firmware_module.h"
#include "kestrad.h"
#include "management.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "sarvid.h"

namespace kestrad::test_files {

// The management side's link: the UDP carriage, with NetBIOS endpoints whose
// callers wait no real time for the answer to a request that went to a
// restarting print server.
class RestartAwareLink final : public platform::net::Link {
 public:
  using Restarting = std::function<bool(const platform::net::NetbiosName&)>;
  RestartAwareLink(platform::net::Link& inner, Restarting restarting)
      : inner_(inner), restarting_(std::move(restarting)) {}

  std::vector<platform::net::Interface> interfaces() override { return inner_.interfaces(); }
  std::unique_ptr<platform::net::NetbiosEndpoint> open_netbios(
      const platform::net::Interface& iface, const platform::net::NetbiosName& name,
      platform::net::NetbiosEndpoint::Receiver receiver,
      const platform::net::EndpointOptions& options = {}) override {
    return std::make_unique<Endpoint>(inner_.open_netbios(iface, name, std::move(receiver), options),
                                      restarting_);
  }
  std::unique_ptr<platform::net::NetbiosEndpoint> open_routed_netbios(
      const platform::net::Interface& iface, const platform::net::NetbiosName& name,
      platform::net::NetbiosEndpoint::RoutedReceiver receiver,
      const platform::net::EndpointOptions& options = {}) override {
    return std::make_unique<Endpoint>(
        inner_.open_routed_netbios(iface, name, std::move(receiver), options), restarting_);
  }
  std::unique_ptr<platform::net::IpxEndpoint> open_ipx(
      const platform::net::Interface& iface, uint16_t socket,
      platform::net::IpxEndpoint::Receiver receiver,
      const platform::net::EndpointOptions& options = {}) override {
    return inner_.open_ipx(iface, socket, std::move(receiver), options);
  }
  void learn_name(const platform::net::NetbiosName& name, uint32_t address, uint16_t port) override {
    inner_.learn_name(name, address, port);
  }

 private:
  class Endpoint final : public platform::net::NetbiosEndpoint {
   public:
    Endpoint(std::unique_ptr<platform::net::NetbiosEndpoint> inner, Restarting restarting)
        : inner_(std::move(inner)), restarting_(std::move(restarting)) {}
    bool ok() const override { return inner_->ok(); }
    std::string error() const override { return inner_->error(); }
    const platform::net::NetbiosName& name() const override { return inner_->name(); }
    const platform::net::Interface& interface() const override { return inner_->interface(); }
    void join_group(const platform::net::NetbiosName& group) override { inner_->join_group(group); }
    bool send_unique(const platform::net::NetbiosName& to, std::span<const uint8_t> data) override {
      // Decided when the request leaves: the fake clock cannot move before
      // the server has handled it, since only the waiting caller moves it.
      to_restarting_.store(restarting_(to));
      return inner_->send_unique(to, data);
    }
    bool send_group(const platform::net::NetbiosName& to, std::span<const uint8_t> data) override {
      to_restarting_.store(false);
      return inner_->send_group(to, data);
    }
    bool send_broadcast(std::span<const uint8_t> data) override {
      to_restarting_.store(false);
      return inner_->send_broadcast(data);
    }
    // Still looks at what has already arrived, but waits no real time for
    // an answer that cannot come.
    platform::net::ReceiveHere receive_here(uint64_t timeout_ms,
                                            const std::function<bool()>& ready) override {
      return inner_->receive_here(to_restarting_.load() ? 0 : timeout_ms, ready);
    }
    bool hold_for_caller() override { return inner_->hold_for_caller(); }
    void release_for_caller() override { inner_->release_for_caller(); }

   private:
    std::unique_ptr<platform::net::NetbiosEndpoint> inner_;
    Restarting restarting_;
    std::atomic<bool> to_restarting_{false};
  };

  platform::net::Link& inner_;
  Restarting restarting_;
};

class UdpUpdateNet {
 public:
  // Whether BRELLOC_NBT_PORT was set before this program's first net.
  static bool ports_from_environment() {
    static const bool set = std::getenv("BRELLOC_NBT_PORT") != nullptr;
    return set;
  }

  explicit UdpUpdateNet(uint64_t grace_ms = 100) {
    clock_->set_grace_ms(grace_ms);
    // Ports the program was started with are kept (a run beside other
    // programs may need its own); otherwise each net takes a free one.
    if (!ports_from_environment()) {
      platform::net::UdpSocket probe;
      const uint16_t port = probe.open(0x7F000001, 0, false, false) ? probe.local_port() : 0;
      probe.close();
      setenv("BRELLOC_NBT_PORT", std::to_string(port).c_str(), 1);
    }
    setenv("BRELLOC_BROADCAST", "127.255.255.255", 0);
    setenv("BRELLOC_NBT_LOCAL_PORT", "0", 0);
    scoped_ = std::make_unique<platform::net::ScopedLink>(client_link_);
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
  // Whether the print server of that NetBIOS name (its first 8 characters)
  // is silent after a restart at this moment of the fake clock.
  bool restarting(const platform::net::NetbiosName& to) {
    if (!sim_) return false;
    const std::string text = platform::net::netbios_text(to);
    for (brelloc_sim::Device* d : sim_->devices()) {
      if (d->name().substr(0, 8) != text) continue;
      // Its handlers change the silence under this lock.
      std::lock_guard<std::recursive_mutex> g(d->state_mutex());
      return brelloc_sim::mgmt::model_of(*d).silent();
    }
    return false;
  }

  platform::ScopedFakeClock clock_;
  platform::net::UdpLink udp_;
  RestartAwareLink client_link_{udp_, [this](const platform::net::NetbiosName& to) { return restarting(to); }};
  std::unique_ptr<platform::net::ScopedLink> scoped_;
  std::unique_ptr<brelloc_sim::Simulator> sim_;
  uint32_t next_address_ = 0x7F000002;
};

}  // namespace kestrad::test_files
