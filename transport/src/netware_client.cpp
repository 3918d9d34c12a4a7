// Until the NetWare layer is linked, the library behaves as on a computer
// without the NetWare client: no bindery, every setting at its default.
#include "netware_client.h"

#include <atomic>

#include "settings.h"

namespace sarvid {
namespace {

class NoNetware final : public NetwareClient {
 public:
  int calls_init() override { return -1; }
  uint32_t default_connection() override { return 0; }
  int scan_object(uint32_t, const char*, uint16_t, uint32_t*, std::string*) override { return -1; }
  int read_property_value(uint32_t, const char*, uint16_t, const char*, uint8_t, uint8_t*) override {
    return -1;
  }
  bool query_dword(const char*, const char*, uint32_t fallback, uint32_t* value) override {
    *value = fallback;
    return false;
  }
};

NoNetware g_none;
std::atomic<NetwareClient*> g_client{nullptr};

}  // namespace

NetwareClient& netware_client() {
  NetwareClient* c = g_client.load();
  return c ? *c : g_none;
}

void set_netware_client(NetwareClient* client) { g_client.store(client); }

DwordSource default_dword_source() {
  return [](const char* name, uint32_t fallback, uint32_t* value) {
    return netware_client().query_dword(kProtocolsKey, name, fallback, value);
  };
}

}  // namespace sarvid
