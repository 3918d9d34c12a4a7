/*
 * Builds peer addresses, reads a print server's identity and port counts by SNMP, and expands them
 * into table rows. A discovery calls read_names, then read_port_counts into the same
 * DeviceIdentity, and passes it to append_ports, which relies on PortTable for the duplicate test
 * and the row limit. The column texts are derived from finished rows.
 */
#include "ports.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "snmpio.h"

namespace ormidel {

PeerAddress ip_peer(uint32_t host_order_ip) {
  PeerAddress p;
  p.address.kind = GENADDR_UDP;
  // GENADDR keeps the address in network order; address_column_text converts it back.
  p.address.ip = htonl(host_order_ip);
  p.udp_port = 161;
  return p;
}

PeerAddress ipx_peer(const uint8_t network[4], const uint8_t node[6]) {
  PeerAddress p;
  p.address.kind = GENADDR_IPX;
  std::memcpy(p.address.ipx.network, network, 4);
  std::memcpy(p.address.ipx.node, node, 6);
  p.udp_port = 0;
  return p;
}

// The IPX network number is ignored, so one node seen on two networks counts as one server.
// Addresses of any other kind never match, not even themselves.
bool same_print_server(const PeerAddress& a, const PeerAddress& b) {
  if (a.address.kind != b.address.kind) return false;
  if (a.address.kind == GENADDR_UDP) return a.address.ip == b.address.ip;
  if (a.address.kind == GENADDR_IPX)
    return std::memcmp(a.address.ipx.node, b.address.ipx.node, 6) == 0;
  return false;
}

// A null peer leaves the address out of the test, so name and overall number alone decide.
bool PortTable::has(const PeerAddress* peer, const std::string& name, uint16_t overall) const {
  return std::any_of(rows_.begin(), rows_.end(), [&](const PrintServerPortRow& r) {
    return (!peer || same_print_server(r.peer, *peer)) && r.name == name &&
           r.overall_port == overall;
  });
}

bool PortTable::has_address(const PeerAddress& peer) const {
  return std::any_of(rows_.begin(), rows_.end(),
                     [&](const PrintServerPortRow& r) { return same_print_server(r.peer, peer); });
}

bool PortTable::append(const PrintServerPortRow& row) {
  if (rows_.size() >= kMaxPortRows) return false;
  rows_.push_back(row);
  return true;
}

std::string port_column_text(const PrintServerPortRow& row) {
  char s[320];
  if (row.kind == kPortParallel)
    std::snprintf(s, sizeof s, "%s (Parallel Port %d)", row.display_name.c_str(), row.port_number);
  else if (row.kind == kPortSerial)
    std::snprintf(s, sizeof s, "%s (Serial Port)", row.display_name.c_str());
  else
    std::snprintf(s, sizeof s, "%s (Unknown Port)", row.display_name.c_str());
  return s;
}

std::string address_column_text(const PrintServerPortRow& row) {
  if (row.peer.address.kind == GENADDR_IPX) return row.ipx_network + ":" + row.ipx_node;
  const uint32_t ip = ntohl(row.peer.address.ip);
  char s[16];
  std::snprintf(s, sizeof s, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
  return s;
}

unsigned long read_names(const GENADDR& peer, const std::string& community, uint8_t m,
                         DeviceIdentity* out) {
  std::vector<Scalar> items(2);
  items[0].column = 1;
  items[0].text = true;
  items[1].column = 2;
  items[1].text = true;
  unsigned long rc = query_scalars(SNMP_OP_GET, peer, community, {m, 1}, items);
  // out is written only on success, so a failed probe leaves the caller's identity as it was.
  if (rc == SNMP_SUCCESS) {
    out->description = items[0].value;
    out->name = items[1].value;
  }
  return rc;
}

unsigned long read_port_counts(SNMPAccess& access, const GENADDR& peer,
                               const std::string& community, uint8_t m, DeviceIdentity* out) {
  std::vector<Scalar> items(2);
  items[0].column = 1;
  items[1].column = 2;
  unsigned long rc = query_scalars(access, SNMP_OP_GET, peer, community, {m, 3}, items);
  if (rc == SNMP_SUCCESS) {
    out->parallel = items[0].number;
    out->serial = items[1].number;
  }
  return rc;
}

size_t append_ports(PortTable& table, const PrintServerPortRow& base, const DeviceIdentity& id,
                    bool peer_match) {
  // Counts come from the device: never more ports than the table can hold.
  const uint64_t total = std::min<uint64_t>(uint64_t(id.parallel) + id.serial, kMaxPortRows);
  size_t added = 0;
  // With 2 parallel and 1 serial port, k = 0 and 1 give parallel ports 1 and 2, and k = 2 gives
  // serial port 1 with overall number 3. total is at most 100, so the 16-bit casts lose nothing.
  for (uint64_t k = 0; k < total; ++k) {
    const uint16_t overall = static_cast<uint16_t>(k + 1);
    // Ports are added in order from 1, so a server that is already listed normally stops here at k
    // = 0.
    if (table.has(peer_match ? &base.peer : nullptr, id.name, overall)) break;
    PrintServerPortRow row = base;
    row.name = id.name;
    row.display_name = id.description.empty() ? id.name : id.description;
    row.overall_port = overall;
    if (k < id.parallel) {
      row.kind = kPortParallel;
      row.port_number = overall;
    } else {
      row.kind = kPortSerial;
      row.port_number = static_cast<uint16_t>(k - id.parallel + 1);
    }
    // A full table ends the loop; the ports stored so far stay and are counted.
    if (!table.append(row)) break;
    ++added;
  }
  return added;
}

}  // namespace ormidel
