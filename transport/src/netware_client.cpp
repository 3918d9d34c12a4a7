// The NetWare layer behind the library's seam: its client calls for the
// bindery search and its registry helper for the settings.
#include "netware_client.h"

#include <atomic>
#include <cstring>

#include "keslo.h"
#include "settings.h"

namespace sarvid {
namespace {

// Passes the library's seam straight on to the NetWare calls. It keeps no state, so one shared
// instance is enough.
class KesloNetware final : public NetwareClient {
 public:
  int calls_init() override { return NWCallsInit(nullptr, nullptr); }
  uint32_t default_connection() override {
    NWCONN_HANDLE conn = 0;
    // A failed lookup gives connection 0, whatever the call left in conn.
    return NWGetDefaultConnectionID(&conn) == 0 ? conn : 0;
  }
  int scan_object(uint32_t connection, const char* pattern, uint16_t type, uint32_t* object_id,
                  std::string* name) override {
    char object[48] = {};
    uint16_t found_type = 0;
    uint8_t has_properties = 0, flags = 0, security = 0;
    const NWCCODE r = NWScanObject(connection, pattern, type, object_id, object, &found_type, &has_properties,
                                   &flags, &security);
    // On an error or at the end of the list the caller's name stays untouched.
    if (r != 0) return r;
    // strnlen stops at the array's 48 bytes, so a name that fills it without a terminator is still
    // read within bounds.
    name->assign(object, strnlen(object, sizeof object));
    return 0;
  }
  int read_property_value(uint32_t connection, const char* object, uint16_t type, const char* property,
                          uint8_t segment, uint8_t value[128]) override {
    uint8_t more = 0, flags = 0;
    return NWReadPropertyValue(connection, object, type, property, segment, value, &more, &flags);
  }
  bool query_dword(const char* key, const char* name, uint32_t fallback, uint32_t* value) override {
    return KesloRegQueryDword(key, name, fallback, value) == 1;
  }
};

KesloNetware g_keslo;
// Null stands for g_keslo.
std::atomic<NetwareClient*> g_client{nullptr};

}  // namespace

NetwareClient& netware_client() {
  // Loaded once, so the test and the dereference see the same pointer even if another thread swaps
  // the client between them.
  NetwareClient* c = g_client.load();
  return c ? *c : g_keslo;
}

void set_netware_client(NetwareClient* client) { g_client.store(client); }

DwordSource default_dword_source() {
  // The client is looked up at each read, not captured, so a source made earlier follows a client
  // installed later.
  return [](const char* name, uint32_t fallback, uint32_t* value) {
    return netware_client().query_dword(kProtocolsKey, name, fallback, value);
  };
}

}  // namespace sarvid
