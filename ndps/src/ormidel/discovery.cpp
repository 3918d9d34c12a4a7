/*
 * Finds print servers and fills the shared port table on the worker thread, IP before IPX. Over
 * IP, each broadcast address gets a get-next, and on_answer turns an answer into table rows by
 * querying its sender. Over IPX, a bindery scan supplies the addresses and each is probed by model
 * number. Cancel is polled between targets, objects and answers. The listing or the message is
 * made after both searches, and busy is cleared last.
 */
#include "discovery.h"

#include <cstdio>
#include <cstring>

#include "platform/nwclient.h"

namespace ormidel {
namespace {

struct AnswerContext {
  DiscoveryState* state;
  std::string community;
};

int on_answer(const void* user, GENADDR* sender, unsigned int*, unsigned short* oid) {
  auto* ctx = static_cast<const AnswerContext*>(user);
  if (!oid || ctx->state->cancel.load()) return 0;
  // The answer's OID (count first) must lie under arc.2.4; the sub-identifier
  // after it is the model number.
  const std::vector<uint16_t> prefix = device_oid({});
  // With the 9-number prefix arc.2.4 the model is oid[10], so a count of 9 or less is rejected
  // before that element is read.
  const size_t n = oid[0];
  if (n <= prefix[0]) return 0;
  for (size_t i = 1; i <= prefix[0]; ++i)
    if (oid[i] != prefix[i]) return 0;
  const uint16_t m = oid[prefix[0] + 1];
  // Checked before the casts below: 267 would otherwise narrow to 11 and pass for a real model.
  if (m == 0 || m > 255) return 0;
  DeviceIdentity id;
  if (read_names(*sender, ctx->community, static_cast<uint8_t>(m), &id) != SNMP_SUCCESS) return 0;
  SNMPAccess access;
  if (read_port_counts(access, *sender, ctx->community, static_cast<uint8_t>(m), &id) !=
      SNMP_SUCCESS)
    return 0;
  PrintServerPortRow base;
  base.peer.address = *sender;
  base.peer.udp_port = 161;
  base.model = static_cast<uint8_t>(m);
  // Matching by address drops repeated answers from one server reached by several broadcasts, yet
  // keeps two servers that share a name.
  append_ports(ctx->state->table, base, id, true);
  return 0;
}

std::string hex(const uint8_t* b, size_t n) {
  std::string s;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", b[i]);
    s += two;
  }
  return s;
}

}  // namespace

unsigned long discover_address(DiscoveryState& state, const PeerAddress& peer) {
  // ctx lives in this stack frame and holds its own community copy, so on_answer may use it only
  // until the collect call returns.
  AnswerContext ctx{&state, state.settings.get_string(kReadCommunityCopy)};
  const std::vector<uint16_t> oid = device_oid({});
  SNMPAccess access;
  return access.SNMPCollectGetNext(on_answer, &ctx, SNMP_OP_GETNEXT, peer.address,
                                   ctx.community.c_str(), 512, oid.data());
}

void discover_ipx(DiscoveryState& state, const std::string& community) {
  NWCONN_HANDLE conn = 0;
  if (NWGetDefaultConnectionID(&conn) != 0) return;
  struct Scan {
    uint16_t type;
    const char* pattern;
  };
  const Scan scans[] = {{0xFC03, "QB*"}, {0xFB03, "*"}, {0x8008, "PR*"}};
  SNMPAccess counts;  // one object for every port-count request
  for (const Scan& scan : scans) {
    // All ones starts a scan, and each call moves object_id on to the object found. Every pattern
    // needs a fresh start, and a continue below goes on to the next object.
    uint32_t object_id = 0xFFFFFFFF;
    for (;;) {
      if (state.cancel.load()) return;
      char name[48] = {};
      uint16_t type = 0;
      uint8_t has_props = 0, flags = 0, security = 0;
      if (NWScanObject(conn, scan.pattern, scan.type, &object_id, name, &type, &has_props, &flags,
                       &security) != 0)
        break;
      name[47] = 0;
      uint8_t value[128] = {};
      uint8_t more = 0, pflags = 0;
      if (NWReadPropertyValue(conn, name, type, "NET_ADDRESS", 1, value, &more, &pflags) != 0)
        continue;
      // The property value begins with the 4-byte network, followed by the 6-byte node.
      const uint8_t* network = value;
      const uint8_t* node = value + 4;
      static const uint8_t kInternal[6] = {0, 0, 0, 0, 0, 1};
      if (std::memcmp(node, kInternal, 6) == 0) continue;  // a file server's own address
      PrintServerPortRow base;
      base.bindery_name = name;
      base.bindery_type = type;
      base.ipx_network = hex(network, 4);
      base.ipx_node = hex(node, 6);
      base.peer = ipx_peer(network, node);
      DeviceIdentity id;
      uint8_t model = 0;
      // The model is unknown here, so 11 to 14 are tried in turn and the first that answers ends
      // the loop. A silent object costs four requests.
      for (uint8_t m = 11; m <= 14 && !model; ++m)
        if (read_names(base.peer.address, community, m, &id) == SNMP_SUCCESS) model = m;
      if (!model) continue;
      if (read_port_counts(counts, base.peer.address, community, model, &id) != SNMP_SUCCESS)
        continue;
      base.model = model;
      // Matched by name and port number at any address, so a server already listed over IP is not
      // listed again over IPX.
      append_ports(state.table, base, id, false);
    }
  }
}

unsigned DiscoveryThreadProc(DiscoveryState* state) {
  DiscoverySettings& s = state->settings;
  const bool ip = s.get_number(kIpDiscovery) != 0;
  const bool ipx = s.get_number(kIpxDiscovery) != 0;
  // Emptied before the searches, because append_ports would take rows of an earlier run for
  // duplicates.
  state->table.clear();
  state->items.clear();
  state->message = 0;
  if (ip) {
    CSubnetTable subnets(s);
    for (uint32_t target : limited_broadcast_targets()) {
      if (state->cancel.load()) break;
      discover_address(*state, ip_peer(target));
    }
    if (!state->cancel.load()) {
      for (const SubnetEntry& e : subnets.Build(state->routers, &state->cancel)) {
        if (state->cancel.load()) break;
        if (e.hops <= subnets.max_hops()) discover_address(*state, e.broadcast);
      }
    }
  }
  if (ipx && !state->cancel.load()) discover_ipx(*state, s.get_string(kReadCommunityCopy));
  // After a cancel the listing stays empty and the message 0, even if the table has rows.
  if (!state->cancel.load()) {
    for (const auto& row : state->table.rows())
      state->items.emplace_back(port_column_text(row), address_column_text(row));
    if (state->items.empty()) state->message = (!ip && !ipx) ? kMsgBothOff : kMsgNothingFound;
  }
  // Must stay the last write: the dialog reads the table, listing and message once it sees busy
  // false.
  state->busy.store(false);
  return 0;
}

}  // namespace ormidel
