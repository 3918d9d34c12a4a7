// Random device replies through every read export: no export may run past a
// caller's record or the reply it got (the sanitizer build catches that),
// and each answers one of the library's result codes.
#include <functional>
#include <random>
#include <set>

#include "dm_reads.h"
#include "svc_fixture.h"

namespace kestrad_test {
namespace {

// Passes every exchange to the simulated print servers, then, for about
// half of them, replaces the reply with random bytes of a random length
// within the reply room.
class ScramblingTransport final : public kestrad::Transport {
 public:
  ScramblingTransport(kestrad::Transport& real, uint32_t seed) : real_(real), rng_(seed) {}

  int discover(int flags, int reserved) override { return real_.discover(flags, reserved); }
  std::vector<kestrad::DiscoveredDevice> list(uint16_t count) override { return real_.list(count); }
  uint16_t send(const char* name, uint16_t command, uint8_t cls, const void* request,
                uint16_t request_length, void* reply, uint16_t* length) override {
    uint16_t room = *length;
    uint16_t status = real_.send(name, command, cls, request, request_length, reply, length);
    if (status == 0) scramble(reply, room, length);
    return status;
  }
  uint16_t send_ex(const char* name, uint16_t command, uint8_t cls, const void* request,
                   uint16_t request_length, void* reply, uint16_t* length, uint32_t timeout_s,
                   uint32_t tries) override {
    uint16_t room = *length;
    uint16_t status = real_.send_ex(name, command, cls, request, request_length, reply, length,
                                    timeout_s, tries);
    if (status == 0) scramble(reply, room, length);
    return status;
  }
  int remap(const char* old_name, const char* new_name) override {
    return real_.remap(old_name, new_name);
  }

 private:
  void scramble(void* reply, uint16_t room, uint16_t* length) {
    if (rng_() % 2 == 0) return;
    auto* out = static_cast<uint8_t*>(reply);
    // Mostly short replies, where the header and length fields end.
    uint16_t n = static_cast<uint16_t>(rng_() % 4 == 0 ? rng_() % (room + 1u)
                                                       : rng_() % (std::min<uint16_t>(room, 40) + 1u));
    for (uint16_t i = 0; i < n; ++i) {
      uint32_t v = static_cast<uint32_t>(rng_());
      // Small and extreme values reach the edge cases of counts and lengths.
      out[i] = static_cast<uint8_t>(v % 3 == 0 ? 0 : v % 3 == 1 ? 0xFF : (v >> 8));
    }
    *length = n;
  }

  kestrad::Transport& real_;
  std::mt19937 rng_;
};

TEST_F(ServiceTest, RandomRepliesNeverBreakAReadExport) {
  const auto& reads = dm_reads::read_exports();
  const auto& results = dm_reads::read_results();

  ScramblingTransport scrambling(kestrad::transport(), 20261221);
  kestrad::set_transport(&scrambling);
  for (int round = 0; round < 6; ++round) {
    for (const char* n : all()) {
      for (const auto& [what, read] : reads) {
        int r = read(n);
        EXPECT_TRUE(results.count(r)) << what << " on " << n << " answered " << r;
        // Nothing cached: the next read asks the device again.
        if (auto* d = kestrad::manager().registry().find(n, false)) d->flush_after_update();
        clock->advance(1000);
      }
    }
  }
  kestrad::set_transport(nullptr);
}

}  // namespace
}  // namespace kestrad_test
