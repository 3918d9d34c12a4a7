// The print server's private objects, the peer address record and the port
// table that discovery fills and the dialogs read.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "rostel.h"

namespace ormidel {

// The maker's enterprise arc, 1.3.6.1.4.1.32473; the print server's objects
// live under arc.2.4.m.
inline constexpr uint16_t kEnterpriseArc[] = {1, 3, 6, 1, 4, 1, 32473};
inline constexpr size_t kEnterpriseArcLength = 7;

// arc.2.4 followed by `tail`, count first.
std::vector<uint16_t> device_oid(std::initializer_list<uint16_t> tail);

// The plug-in's form of an agent's address: the GENADDR, and for IP the UDP
// port 161.
struct PeerAddress {
  GENADDR address;
  uint16_t udp_port = 161;
};
PeerAddress ip_peer(uint32_t host_order_ip);
PeerAddress ipx_peer(const uint8_t network[4], const uint8_t node[6]);
// Same kind and, for IP, the same IPv4 address, for IPX the same node.
bool same_print_server(const PeerAddress& a, const PeerAddress& b);

enum PortKind : uint8_t { kPortUnknown = 0, kPortParallel = 1, kPortSerial = 2 };

struct PrintServerPortRow {
  std::string bindery_name;  // IPX discovery only
  uint16_t bindery_type = 0;
  std::string ipx_network;  // 8 lower-case hex digits (IPX rows)
  std::string ipx_node;     // 12 lower-case hex digits (IPX rows)
  PeerAddress peer;
  std::string name;          // arc.2.4.m.1.2.0
  std::string display_name;  // arc.2.4.m.1.1.0, or the name when that is empty
  uint16_t port_number = 0;  // within its kind, from 1
  uint16_t overall_port = 0; // on the print server, parallel ports first
  uint8_t kind = kPortUnknown;
  uint8_t model = 0;  // 11 to 14
};

inline constexpr size_t kMaxPortRows = 100;

// The rows of one discovery (and of later additions). Rows are appended
// only; the table refuses rows beyond its 100.
class PortTable {
 public:
  void clear() { rows_.clear(); }
  size_t size() const { return rows_.size(); }
  const PrintServerPortRow& operator[](size_t i) const { return rows_[i]; }
  const std::vector<PrintServerPortRow>& rows() const { return rows_; }
  bool has(const PeerAddress* peer, const std::string& name, uint16_t overall) const;
  bool has_address(const PeerAddress& peer) const;
  bool append(const PrintServerPortRow& row);

 private:
  std::vector<PrintServerPortRow> rows_;
};

// The list's two column texts for a row.
std::string port_column_text(const PrintServerPortRow& row);
std::string address_column_text(const PrintServerPortRow& row);

// The print server's identity and port counts, read with one model number.
struct DeviceIdentity {
  std::string description, name;
  uint32_t parallel = 0, serial = 0;
};

// Reads arc.2.4.m.1.1.0 and .1.2.0: SNMP result.
unsigned long read_names(const GENADDR& peer, const std::string& community, uint8_t m,
                         DeviceIdentity* out);
// Reads arc.2.4.m.3.1.0 and .3.2.0.
unsigned long read_port_counts(SNMPAccess& access, const GENADDR& peer,
                               const std::string& community, uint8_t m, DeviceIdentity* out);
// Appends one row per port unless a row of the same print server (or, when
// `peer_match` is false, of any address), name and overall number exists
// already; stops at the first such row. Returns the number appended.
size_t append_ports(PortTable& table, const PrintServerPortRow& base, const DeviceIdentity& id,
                    bool peer_match);

}  // namespace ormidel
