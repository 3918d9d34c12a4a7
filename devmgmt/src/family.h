// What differs between the print server families, as one table: the
// operation groups each family has, its capabilities, its identification,
// its firmware update and the small differences of its records that the
// services read. The device objects and the services consult the row of
// their family instead of asking which family they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kestrad.h"
#include "update_file.h"

namespace kestrad {

// The record layouts: each has its own record and status tables, and the
// operations whose code differs as a whole (the port settings) pick their
// routine by it. The Pellant Ostrana and the Peskel family use the Dunmar
// layout; None is the generic object that has no operations at all.
enum class Layout { None, FirstGen, Miravo, Dunmar };

// Groups of operations that some families do not have, with what a family
// that lacks them answers (without contacting the print server).
enum class OpGroup {
  Common,             // every family
  AutoRecovery,       // and NCP burst, SMB burst
  IpxFamily,          // IPX, frame type, IPX status, LIP, SPX, printer status, hardware address
  DiagPage,
  RemoteBootLoad,     // and LPD
  DunmarOnly,         // print to port, NIC, WINS, tasks, PJL, manufacturing, memory, ...
  ConfigurationInfo,  // Pellant Ostrana only
  DeviceValue,        // the 3-byte device value
};
int lacking_result(OpGroup g);
// Whether any family of the mask has the group.
bool family_has(OpGroup g, uint32_t family_mask);

constexpr uint32_t group_bit(OpGroup g) { return 1u << static_cast<unsigned>(g); }

// A feature that needs a firmware version (capabilities from 25000).
struct FirmwareGate {
  uint32_t id;
  uint32_t major, minor;
};

// A model code of the full status record and the model it names; an
// interface code of 0 matches any interface.
struct ModelCode {
  uint8_t code;
  uint16_t interface_code;
  uint32_t model_bit;
};

// How the TCP/IP address is chosen.
enum class IpMethods {
  DhcpOrFixed,  // one method word bit, and an ARP time-out record
  Selectable,   // DHCP, BOOTP and RARP each allowed, and what is in use
};

// One family's row. The defaults are what most families share; each row
// names what differs.
struct FamilyTraits {
  uint32_t mask = 0;  // DMFamilyMask; 0 for the generic object
  Layout layout = Layout::None;
  uint32_t groups = 0;  // group_bit of each operation group the family has

  // Capabilities.
  bool no_ecp = false;                  // capabilities 8 and 9
  uint32_t network_type = 0;            // 0: from the full status record
  uint32_t last_limit = 0;              // the last id of the family's limits table
  int access_key_maxlen = 0;            // the one limit that differs
  std::span<const FirmwareGate> firmware = {};

  // Identification of the exact model from the full status record.
  std::span<const ModelCode> models = {};

  // Firmware update: the default file (none without a base name) and the
  // update file format.
  const char* update_base = nullptr;
  const char* update_extension = nullptr;
  firmware::Format update_format = firmware::Format::Dunmar;

  // Records.
  bool password_may_fill_record = true;  // a password as long as its record
  // The device's code of the internal card (by default parallel port 1's).
  uint16_t internal_card_code = 16;
  // Port records: entry and record sizes, and whether the entries carry
  // mode bits (else the old layout with a kind byte).
  size_t port_entry = 29, port_record = 89;
  bool port_mode_bits = false;
  uint8_t internal_card_kind = 220;     // kind byte of the internal card's entry
  bool internal_card_speed = false;     // the card's speed is kept in its entry
  bool token_ring_further = true;       // the token-ring settings carry a further value
  IpMethods ip_methods = IpMethods::Selectable;
  bool tcpip_error = false;             // the extended TCP/IP status carries an error code
  unsigned tcpip_ext_status = 0;        // status rows of the extended TCP/IP and LPD status
  unsigned lpd_ext_status = 0;
  bool smb_defaults = true;             // a missing Microsoft networking record reads as defaults
  unsigned trelsa_name_row = 45;        // record row of the alert server's name
  bool trelsa_name_terminated = true;   // the name is stored with its terminator

  constexpr bool has(OpGroup g) const { return (groups & group_bit(g)) != 0; }
};

// The traits of a family mask (one family's bit), or of the generic object.
const FamilyTraits& family_traits(uint32_t family_mask);

}  // namespace kestrad
