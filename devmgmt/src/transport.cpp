#include "transport.h"

#include <atomic>

namespace kestrad {
namespace {

// Until a transport is there, every exchange fails as with no device.
class NoTransport final : public Transport {
 public:
  int discover(int, int) override { return 0; }
  std::vector<DiscoveredDevice> list(uint16_t) override { return {}; }
  uint16_t send(const char*, uint16_t, uint8_t, const void*, uint16_t, void*,
                uint16_t* reply_length) override {
    if (reply_length) *reply_length = 0;
    return 1;
  }
  uint16_t send_ex(const char*, uint16_t, uint8_t, const void*, uint16_t, void*,
                   uint16_t* reply_length, uint32_t, uint32_t) override {
    if (reply_length) *reply_length = 0;
    return 1;
  }
  int remap(const char*, const char*) override { return 1; }
};

NoTransport g_default;
std::atomic<Transport*> g_transport{&g_default};

}  // namespace

Transport& transport() { return *g_transport.load(); }
void set_transport(Transport* t) { g_transport.store(t ? t : &g_default); }

}  // namespace kestrad
