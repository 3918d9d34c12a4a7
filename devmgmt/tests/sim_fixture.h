// Test fixture: simulated print servers behind the library's transport seam,
// on the fake clock.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "../../simulator/src/device_model.h"
#include "../src/registry.h"
#include "../src/transport.h"
#include "kestrad.h"
#include "platform/clock.h"

namespace sim = brelloc_sim::mgmt;

namespace kestrad_test {

// Carries each command straight to the simulated device's handler; a silent
// device costs the exchange its time-outs on the fake clock.
class DirectTransport final : public kestrad::Transport {
 public:
  sim::DeviceModel& add(sim::DeviceConfig c, int16_t type = -1) {
    if (type < 0) type = type_for(c);
    std::string name = c.name;
    auto& slot = devices_[name];
    slot.model = std::make_unique<sim::DeviceModel>(std::move(c));
    slot.type = type;
    order_.push_back(name);
    return *slot.model;
  }
  sim::DeviceModel& device(const std::string& name) { return *devices_.at(name).model; }
  void set_down(const std::string& name, bool down) { devices_.at(name).down = down; }
  int discoveries = 0;
  std::vector<std::pair<std::string, std::string>> remaps;

  int discover(int, int) override {
    ++discoveries;
    return static_cast<int>(order_.size());
  }
  std::vector<kestrad::DiscoveredDevice> list(uint16_t count) override {
    std::vector<kestrad::DiscoveredDevice> out;
    for (const auto& name : order_) {
      if (out.size() == count) break;
      out.push_back({name.substr(0, 9), "", devices_.at(name).type});
    }
    return out;
  }
  uint16_t send(const char* name, uint16_t command, uint8_t cls, const void* request,
                uint16_t request_length, void* reply, uint16_t* reply_length) override {
    return exchange(name, command, cls, request, request_length, reply, reply_length, 5, 3);
  }
  uint16_t send_ex(const char* name, uint16_t command, uint8_t cls, const void* request,
                   uint16_t request_length, void* reply, uint16_t* reply_length,
                   uint32_t timeout_s, uint32_t tries) override {
    return exchange(name, command, cls, request, request_length, reply, reply_length, timeout_s,
                    tries);
  }
  int remap(const char* old_name, const char* new_name) override {
    remaps.emplace_back(old_name, new_name);
    auto it = sessions_.find(old_name);
    std::string target = it != sessions_.end() ? it->second : old_name;
    sessions_.erase(old_name);
    sessions_[new_name] = target;
    return 1;
  }

 private:
  struct Entry {
    std::unique_ptr<sim::DeviceModel> model;
    int16_t type = 0;
    bool down = false;
  };
  static int16_t type_for(const sim::DeviceConfig& c) {
    switch (c.family) {
      case sim::SimFamily::FirstGen: return 1;
      case sim::SimFamily::Miravo: return 2;
      default: break;
    }
    switch (c.model_code) {
      case 6: return 3;
      case 8: return 5;
      case 9: return 6;
      case 16: return 7;
      case 17: case 18: return 8;
      default: return 0;
    }
  }
  uint16_t exchange(const char* name, uint16_t command, uint8_t cls, const void* request,
                    uint16_t request_length, void* reply, uint16_t* reply_length,
                    uint32_t timeout_s, uint32_t tries) {
    uint16_t capacity = *reply_length;
    *reply_length = 0;
    std::string key = name;
    if (auto s = sessions_.find(key); s != sessions_.end()) key = s->second;
    auto it = devices_.find(key);
    if (it == devices_.end()) return 1;
    for (uint32_t t = 0; t < tries; ++t) {
      std::optional<std::vector<uint8_t>> answer;
      if (!it->second.down)
        answer = it->second.model->handle(
            command, cls,
            std::span<const uint8_t>(static_cast<const uint8_t*>(request), request_length));
      if (answer) {
        if (answer->size() > capacity) return 2;
        std::memcpy(reply, answer->data(), answer->size());
        *reply_length = static_cast<uint16_t>(answer->size());
        return 0;
      }
      platform::sleep_ms(static_cast<uint64_t>(timeout_s) * 1000);
    }
    return 1;
  }

  std::map<std::string, Entry> devices_;
  std::map<std::string, std::string> sessions_;
  std::vector<std::string> order_;
};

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

class KestradTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kestrad::manager().registry().clear();
    kestrad::set_transport(&net);
  }
  void TearDown() override {
    kestrad::manager().registry().clear();
    kestrad::set_transport(nullptr);
  }
  // Adds a print server and runs discovery.
  sim::DeviceModel& add(sim::DeviceConfig c, int16_t type = -1) {
    auto& d = net.add(std::move(c), type);
    return d;
  }
  void discover() { ASSERT_EQ(DMDiscoverBrellocs(0, 0), 0); }

  platform::ScopedFakeClock clock;
  DirectTransport net;
};

}  // namespace kestrad_test
