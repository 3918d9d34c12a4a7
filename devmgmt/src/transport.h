// The seam between the device management library and the transport library.
//
// Every device command, discovery run and session rename goes through one
// Transport object, so that the command layer can be driven by the real
// transport (the default) or by a test double.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrad {

struct DiscoveredDevice {
  std::string name;     // at most the first 9 characters of the device name
  std::string address;  // the transport's second name (always empty today)
  int16_t type = 0;     // BrellocType
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Runs one discovery run; the number of devices the transport knows.
  virtual int discover(int flags, int reserved) = 0;
  // Up to `count` of the devices the transport knows.
  virtual std::vector<DiscoveredDevice> list(uint16_t count) = 0;
  // One exchange with the transport's own time-out and tries. *reply_length
  // is the reply capacity on entry and the bytes received on return.
  // Returns the transport's status (0 success).
  virtual uint16_t send(const char* name, uint16_t command, uint8_t cls, const void* request,
                        uint16_t request_length, void* reply, uint16_t* reply_length) = 0;
  // The same with a time-out per try (seconds) and a number of tries.
  virtual uint16_t send_ex(const char* name, uint16_t command, uint8_t cls, const void* request,
                           uint16_t request_length, void* reply, uint16_t* reply_length,
                           uint32_t timeout_s, uint32_t tries) = 0;
  // Gives the device's session its new name.
  virtual int remap(const char* old_name, const char* new_name) = 0;
  // The name that list() hands out for the device known by `name` (its full
  // name when that is longer than the list's field); empty when unknown.
  virtual std::string listed_name(const char* /*name*/) { return {}; }
};

// The transport in use (the transport library unless a test installed one).
Transport& transport();
// Installs t (not owned); nullptr restores the transport library.
void set_transport(Transport* t);

}  // namespace kestrad
