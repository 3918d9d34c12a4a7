// The wire forms of discovery, apart from the run itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sarvid {

// The longest device name: what the device management library's 20-byte
// name fields hold with their terminator.
constexpr size_t kMaxDeviceNameLength = 19;

// Model code of an extended answer (or of a bindery object) to device type.
int16_t type_from_model(uint8_t model);
// The 14-byte query: the extended header with no data.
std::vector<uint8_t> discovery_query(uint8_t cls, uint16_t command);

struct Answer {
  bool extended = false;
  std::string name;
  int16_t type = 0;
};
// Reads one discovery answer; nullopt for anything malformed or not an
// answer on this kind of transport (old-form answers come over NetBIOS only,
// answers to 256 over IPX only).
std::optional<Answer> parse_answer(std::span<const uint8_t> datagram, bool ipx);

struct BinderyDevice {
  std::string name;
  int16_t type = 0;
};
// The device a bindery object of type 0xFB03 or 0x8008 stands for.
std::optional<BinderyDevice> bindery_device(const std::string& object, uint16_t type);

}  // namespace sarvid
