// What the library needs of the NetWare layer: the DWORD settings and the
// bindery search's client calls. One seam, so tests can stand in a bindery.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sarvid {

class NetwareClient {
 public:
  virtual ~NetwareClient() = default;
  // NWCallsInit(0, 0): 0 when the client answers.
  virtual int calls_init() = 0;
  virtual uint32_t default_connection() = 0;
  // NWScanObject: 0 and the next object (its ID in *object_id, its name)
  // after *object_id; any other value ends the list.
  virtual int scan_object(uint32_t connection, const char* pattern, uint16_t type,
                          uint32_t* object_id, std::string* name) = 0;
  // NWReadPropertyValue, segment 1, 128 bytes: 0 when read.
  virtual int read_property_value(uint32_t connection, const char* object, uint16_t type,
                                  const char* property, uint8_t segment, uint8_t value[128]) = 0;
  // KesloRegQueryDword.
  virtual bool query_dword(const char* key, const char* name, uint32_t fallback, uint32_t* value) = 0;
};

// The client the library uses (the NetWare layer).
NetwareClient& netware_client();
// Tests install their own (not owned); nullptr restores the NetWare layer.
void set_netware_client(NetwareClient* client);

}  // namespace sarvid
