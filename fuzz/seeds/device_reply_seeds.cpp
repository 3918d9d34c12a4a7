// Records the device_reply seeds: every read operation against the simulated
// print server of each family, newly discovered, with the replies it got
// written in the fuzz target's input form (device index, operation index,
// then each reply as a little-endian u16 length and its bytes).
//
// Built on request only: cmake --build build --target fuzz_device_reply_seeds
// && build/bin/fuzz_device_reply_seeds <folder>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dm_reads.h"
#include "svc_fixture.h"

namespace kestrad_test {
namespace {

// Passes every exchange on and keeps the replies.
class RecordingTransport final : public kestrad::Transport {
 public:
  explicit RecordingTransport(kestrad::Transport& real) : real_(real) {}
  int discover(int flags, int reserved) override { return real_.discover(flags, reserved); }
  std::vector<kestrad::DiscoveredDevice> list(uint16_t count) override { return real_.list(count); }
  uint16_t send(const char* name, uint16_t command, uint8_t cls, const void* request,
                uint16_t request_length, void* reply, uint16_t* length) override {
    uint16_t status = real_.send(name, command, cls, request, request_length, reply, length);
    keep(status, reply, length);
    return status;
  }
  uint16_t send_ex(const char* name, uint16_t command, uint8_t cls, const void* request,
                   uint16_t request_length, void* reply, uint16_t* length, uint32_t timeout_s,
                   uint32_t tries) override {
    uint16_t status = real_.send_ex(name, command, cls, request, request_length, reply, length,
                                    timeout_s, tries);
    keep(status, reply, length);
    return status;
  }
  int remap(const char* old_name, const char* new_name) override {
    return real_.remap(old_name, new_name);
  }
  std::vector<uint8_t> input;

 private:
  void keep(uint16_t status, const void* reply, const uint16_t* length) {
    if (status != 0) return;
    input.push_back(static_cast<uint8_t>(*length));
    input.push_back(static_cast<uint8_t>(*length >> 8));
    const auto* p = static_cast<const uint8_t*>(reply);
    input.insert(input.end(), p, p + *length);
  }
  kestrad::Transport& real_;
};

TEST_F(ServiceTest, RecordSeeds) {
  const char* folder = std::getenv("SEED_FOLDER");
  ASSERT_NE(folder, nullptr) << "give the corpus folder in SEED_FOLDER";
  // The fuzz target's device index for each discovered type.
  const std::vector<std::pair<const char*, uint8_t>> devices = {
      {kSendra, 1}, {kMiravo, 2}, {kDunmar1, 3}, {kDunmar3, 4}, {kOstrana, 5}, {kPeskel, 6}};
  const auto& reads = dm_reads::read_exports();
  for (const auto& [name, index] : devices) {
    for (size_t r = 0; r < reads.size(); ++r) {
      kestrad::manager().registry().clear();
      discover();
      RecordingTransport recording(kestrad::transport());
      recording.input = {index, static_cast<uint8_t>(r)};
      kestrad::set_transport(&recording);
      reads[r].second(name);
      kestrad::set_transport(nullptr);
      std::string file = std::string(folder) + "/seed-" + name + "-" + reads[r].first;
      for (char& c : file) if (c == ' ') c = '-';
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(recording.input.data()),
                static_cast<std::streamsize>(recording.input.size()));
      clock->advance(100000);
    }
  }
}

}  // namespace
}  // namespace kestrad_test
