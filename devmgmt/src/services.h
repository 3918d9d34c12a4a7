// Shared pieces of the service operations (ports, TCP/IP, SNMP, Microsoft
// networking, AppleTalk, IPX, adapter, remote boot load, alerts, low-level
// records): the record and status rows the services use, port translation
// and bounded text copies. What differs per family the services read from
// the device's traits (family.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "device.h"
#include "kestrad.h"
#include "platform/text.h"

namespace kestrad::svc {

// Record rows of the family tables used by the services. Rows below 44 are
// the same in every family.
namespace rec {
constexpr unsigned kTreeName = 7;
constexpr unsigned kPortSwitch = 10;
constexpr unsigned kSmb = 12;
constexpr unsigned kIpAddress = 13;
constexpr unsigned kIpMask = 14;
constexpr unsigned kIpGateway = 15;
constexpr unsigned kArpTimeout = 16;
constexpr unsigned kTokenRing = 17;
constexpr unsigned kManufacturing = 21;
constexpr unsigned kDiagPage = 23;
constexpr unsigned kIpx = 25;
constexpr unsigned kSpx = 26;
constexpr unsigned kFrameType = 29;
constexpr unsigned kZone = 34;
constexpr unsigned kApplePorts = 35;
constexpr unsigned kTrelsaKinds = 36;
constexpr unsigned kTrelsaOn = 37;
constexpr unsigned kTrelsaTiming = 38;
constexpr unsigned kTraps = 39;
constexpr unsigned kCommunities = 40;
constexpr unsigned kIpMethods = 41;
// First generation.
constexpr unsigned kRblServers = 44;
constexpr unsigned kRblContext1 = 45;
constexpr unsigned kRblContext2 = 46;
constexpr unsigned kRblNetbios = 47;
constexpr unsigned kLpd = 48;
constexpr unsigned kFirstGenTrelsaName = 52;
// Miravo and Dunmar families.
constexpr unsigned kLip = 44;
constexpr unsigned kTrelsaName = 45;
// Dunmar families.
constexpr unsigned kNcpBurst = 46;
constexpr unsigned kSmbBurst = 47;
constexpr unsigned kTasks = 48;
constexpr unsigned kPjl = 49;
constexpr unsigned kWins = 50;
constexpr unsigned kEventlog = 51;
constexpr unsigned kLastKnownIds = 52;
constexpr unsigned kInstalledIds = 53;
constexpr unsigned kRepairCounter = 54;
constexpr unsigned kConfigurationInfo = 55;
constexpr unsigned kPortSecurity = 57;
}  // namespace rec

// Status rows of the family tables used by the services.
namespace st {
constexpr unsigned kAppleTalk = 1;        // 37/0
constexpr unsigned kLpdPort = 4;          // 40/2019
constexpr unsigned kTcpip = 6;            // 39/32513
constexpr unsigned kIpx = 7;              // 24/2
constexpr unsigned kEthernet = 12;        // 16/1
constexpr unsigned kTokenRing = 13;       // 16/2
constexpr unsigned kPrinterInfo = 14;     // 43/512
constexpr unsigned kPrinterPanel = 18;    // 43/516
constexpr unsigned kActiveServices = 19;  // 29/1, Dunmar 29/4096
constexpr unsigned kSmbPorts = 33;        // 53/2
constexpr unsigned kPortSettings = 35;    // 17/3
constexpr unsigned kPortState = 37;       // 17/0
constexpr unsigned kZones = 42;           // 37/1 (Miravo, Dunmar)
// Miravo.
constexpr unsigned kMiravoTcpipExt = 43;    // 39/4096
constexpr unsigned kMiravoLpdPortExt = 44;  // 40/2034
// Dunmar families.
constexpr unsigned kDunmarPortSettings = 43;  // 17/5
constexpr unsigned kDunmarTcpipExt = 44;      // 39/4096
constexpr unsigned kDunmarLpdPortExt = 45;    // 40/2034
constexpr unsigned kSmbBurstDefaults = 46;    // 53/3
constexpr unsigned kWins = 47;                // 47/4097
constexpr unsigned kWinsServers = 48;         // 47/4098
constexpr unsigned kDeviceId = 49;            // 17/8
}  // namespace st

// Reads a status row into a zeroed buffer of `length` bytes.
int read_status(CDMBrelloc& d, unsigned row, uint16_t instance, std::vector<uint8_t>& out,
                size_t length);
// Reads a record row into a zeroed buffer of max_length bytes (the row's
// largest length); *data_length receives the length the device holds.
int read_record(CDMBrelloc& d, unsigned row, std::vector<uint8_t>& out, size_t max_length,
                size_t* data_length = nullptr);

// One record as a raw read returns it.
struct RawRecord {
  uint32_t type = 0;
  uint32_t handle = 0;
  std::vector<uint8_t> data;
};
// Reads the first record of the type (0xFFFE: any type) after the handle
// (-1: from the start): 0, 16 (transport) or 2 (refused, or a reply too
// short for its header). The data is bounded by the bytes received, by the
// length the reply names, by max_length and by copy_limit.
int raw_read(CDMBrelloc& d, uint8_t cls, uint16_t type, uint16_t max_length, uint32_t handle,
             size_t copy_limit, RawRecord& out);

// Device port codes: the device's names for the ports.
constexpr uint16_t kCodeSerial = 0;
constexpr uint16_t kCodeParallel1 = 16;
constexpr uint16_t kCodeParallel2 = 17;
constexpr uint16_t kCodeInternal = 256;
// Device port code to DM port type (0 for a code the library does not know).
uint32_t port_type_of(uint32_t code);
// DM port type to device port code; the internal card has the family's
// own code (256 on the first generation, parallel port 1's on the others).
uint16_t port_code_of(uint32_t type, uint16_t internal_card_code = kCodeParallel1);
inline uint16_t port_code_of(uint32_t type, const CDMBrelloc& d) {
  return port_code_of(type, d.traits().internal_card_code);
}

// The model's ports as DMGetPorts lists them; false when the model is not
// known.
bool model_ports(const CDMBrelloc& d, DMPortList& out);
int get_ports(CDMBrelloc& d, DMPortList* out);
// Reads the port settings as DMGetPortConfig does.
int get_port_config(CDMBrelloc& d, DMPortConfig* out);
// Printer flags of a port status to DM printer status bits.
uint32_t printer_status_of(uint16_t flags);

// Copies a text of the device into a fixed field: at most field-1 bytes, up
// to the first NUL, the rest of the field zeroed, always terminated.
void put_text(char* field, size_t field_size, std::span<const uint8_t> src);
inline void put_text(char* field, size_t field_size, std::string_view src) {
  put_text(field, field_size,
           std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(src.data()), src.size()));
}
template <size_t N>
void put_text(char (&field)[N], std::span<const uint8_t> src) {
  put_text(field, N, src);
}
template <size_t N>
void put_text(char (&field)[N], std::string_view src) {
  put_text(field, N, src);
}
// The text of a caller's fixed field: up to its first NUL, never past it.
inline std::string_view field_text(const char* field, size_t field_size) {
  return platform::text::field_view(field, field_size);
}
template <size_t N>
std::string_view field_text(const char (&field)[N]) {
  return field_text(field, N);
}

// The string table entries the services answer as defaults.
const char* string_text(int id);

uint32_t size_field(const void* record);
// Zeroes a caller's record and stores its size in the first field.
void clear_record(void* record, uint32_t size);

// The frame's lookup with identification: the object, or null for a name
// that is not registered or cannot be identified.
CDMBrelloc* find_device(const char* name);

// Runs op on the named device; `unknown` when the lookup fails, and the
// family's answer, without contacting the device, when its family lacks
// the operation group.
template <class Op>
int on_device(const char* name, int unknown, OpGroup group, Op&& op) {
  CDMBrelloc* d = find_device(name);
  if (!d) return unknown;
  if (!d->traits().has(group)) return lacking_result(group);
  return op(*d);
}

}  // namespace kestrad::svc
