// SNMP discovery on one NetBIOS transport: build the targets, send the
// requests in batches, collect the answers of each batch, then write the
// name files and give each print server found a session.
#include "snmp_discovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "manager.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/net_wait.h"
#include "platform/registry.h"
#include "platform/snmp.h"
#include "settings.h"
#include "transport.h"

namespace sarvid {

namespace net = platform::net;
namespace ps = platform::snmp;
namespace reg = platform::registry;

namespace {

constexpr size_t kRangeSize = 40;
constexpr size_t kCommunityField = 32;
constexpr size_t kTextSize = 512;

struct PduFree {
  void operator()(ps::Pdu* p) const { ps::snmp_free_pdu(p); }
};

std::string broadcast_community() {
  std::string text;
  if (reg::read_string(reg::HKEY_LOCAL_MACHINE, kProtocolsKey, kBroadcastCommunityValue, &text) !=
          reg::kSuccess ||
      text.empty())
    return kDefaultBroadcastCommunity;
  // The community is at most 31 characters, as in a range entry.
  return text.substr(0, kCommunityField - 1);
}

}  // namespace

int ReadSnmpRanges(std::vector<SnmpRangeEntry>* ranges) {
  ranges->clear();
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, kSnmpRangesKey, &key) != reg::kSuccess) return 0;
  std::vector<reg::Value> values;
  reg::list_values(key, &values);
  reg::RegCloseKey(key);
  for (const reg::Value& v : values) {
    // A value of another type or size is not a range the manager wrote.
    if (v.type != reg::REG_BINARY || v.data.size() != kRangeSize) continue;
    platform::ByteReader r(v.data.data(), v.data.size());
    SnmpRangeEntry e;
    e.first = r.u32be();
    e.last = r.u32be();
    e.community = r.fixed_string(kCommunityField).substr(0, kCommunityField - 1);
    if (!r.ok()) continue;
    e.first = htonl(e.first);
    e.last = htonl(e.last);
    if (ntohl(e.first) > ntohl(e.last)) continue;
    ranges->push_back(std::move(e));
  }
  return static_cast<int>(ranges->size());
}

std::vector<SnmpTarget> sweep_targets(const std::vector<SnmpRangeEntry>& ranges) {
  std::vector<SnmpTarget> targets;
  targets.reserve(kSnmpBatch);
  for (const SnmpRangeEntry& r : ranges) {
    const uint32_t first = ntohl(r.first), last = ntohl(r.last);
    for (uint64_t a = first; a <= last; ++a) {
      const uint8_t low = static_cast<uint8_t>(a & 0xFF);
      if (low == 0 || low == 255) continue;
      if (targets.size() >= kMaxSnmpTargets) return targets;
      targets.push_back({htonl(static_cast<uint32_t>(a)), r.community, false});
    }
  }
  return targets;
}

int BuildSnmpRequest(uint8_t* buffer, size_t* length, const char* community,
                     const char* const* identifiers, int count, int kind, long* request_id) {
  if (!buffer || !length || !community || (count > 0 && !identifiers)) return 0;
  std::unique_ptr<ps::Pdu, PduFree> pdu(
      ps::snmp_pdu_create(kind == 0 ? ps::kPduGet : ps::kPduGetNext));
  if (!pdu) return 0;
  for (int i = 0; i < count; ++i) {
    ps::oid id[64];
    size_t n = 64;
    if (identifiers[i] && ps::read_objid(identifiers[i], id, &n))
      ps::snmp_add_null_var(pdu.get(), id, n);
  }
  if (request_id) *request_id = pdu->reqid;
  return ps::snmp_msg_Encode(buffer, length, reinterpret_cast<const uint8_t*>(community),
                             std::strlen(community), ps::kVersion1, pdu.get())
             ? 1
             : 0;
}

int16_t brelloc_type_of_snmp(int number) {
  if (number >= 4 && number <= 10) return 2;
  switch (number) {
    case 11: return 3;
    case 12: return 5;
    case 13: return 7;
    case 14: return 8;
    default: return 0;
  }
}

bool print_server_type(std::string_view value, int16_t* type) {
  const std::string_view prefix(kDevicePrefix);
  if (value.substr(0, prefix.size()) != prefix) return false;
  std::string_view rest = value.substr(prefix.size());
  // The prefix ends at an arc: ".2.40" is another arc than ".2.4".
  if (!rest.empty() && rest[0] != '.') return false;
  int number = 0;
  if (rest.size() > 1) std::from_chars(rest.data() + 1, rest.data() + rest.size(), number);
  *type = brelloc_type_of_snmp(number);
  return true;
}

bool legal_netbios_name(std::string_view name) {
  if (name.empty() || name.size() > 15) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == ' ' || c == '#') return false;
  return true;
}

// ---- the search ------------------------------------------------------------

CSnmpDiscovery::CSnmpDiscovery(NetbiosTransport& transport, DeviceSink& sink)
    : transport_(transport), sink_(sink) {}

void CSnmpDiscovery::run(bool sweep, bool broadcast) {
  std::vector<SnmpTarget> targets;
  if (sweep) {
    std::vector<SnmpRangeEntry> ranges;
    ReadSnmpRanges(&ranges);
    targets = sweep_targets(ranges);
  }
  if (broadcast) {
    // Sent to the transport's own broadcast address, so that the search runs
    // on the interface of this transport.
    targets.push_back({htonl(transport_.interface().broadcast), broadcast_community(), true});
  }
  search(targets);
  update_name_files();
  add_sessions();
}

void CSnmpDiscovery::search(const std::vector<SnmpTarget>& targets) {
  if (targets.empty()) return;
  // The socket sits on the transport's own address: answers come back to
  // the interface that ran the search, and an interface that is not this
  // host's sends nothing.
  net::UdpSocket socket;
  if (!socket.open(transport_.interface().address, 0, true, false)) return;
  const uint16_t port = net::snmp_port();
  const net::Interface& iface = transport_.interface();
  static const char* const kIdentifiers[] = {kSysObjectId, kSysName};

  std::vector<uint8_t> buffer(kSnmpBufferSize);
  for (size_t start = 0; start < targets.size(); start += kSnmpBatch) {
    const size_t end = std::min(targets.size(), start + kSnmpBatch);
    // The request id each address was asked with; the broadcast's is
    // answered by anyone on the subnet.
    std::multimap<uint32_t, long> asked;
    std::vector<long> broadcast_ids;
    std::set<uint32_t> broadcast_answered;
    for (size_t i = start; i < end; ++i) {
      const SnmpTarget& t = targets[i];
      size_t length = buffer.size();
      long id = 0;
      if (!BuildSnmpRequest(buffer.data(), &length, t.community.c_str(), kIdentifiers, 2, 0, &id))
        continue;
      if (!socket.send_to(ntohl(t.address), port, {buffer.data(), length})) break;
      if (t.broadcast)
        broadcast_ids.push_back(id);
      else
        asked.emplace(ntohl(t.address), id);
      platform::sleep_ms(1);
    }

    const uint64_t deadline = platform::now_ms() + kSnmpCollectMs;
    for (;;) {
      if (net::wait_readable(socket.fd(), deadline) != net::WaitResult::Readable) break;
      sockaddr_in from{};
      socklen_t from_len = sizeof from;
      ssize_t n = ::recvfrom(socket.fd(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &from_len);
      if (n <= 0) continue;
      const uint32_t source = ntohl(from.sin_addr.s_addr);

      std::unique_ptr<ps::Pdu, PduFree> pdu(ps::snmp_pdu_create(0));
      uint8_t community[32];
      size_t community_length = sizeof community, length = static_cast<size_t>(n);
      long version = 0;
      if (!pdu || !ps::snmp_msg_Decode(buffer.data(), &length, community, &community_length,
                                       &version, pdu.get()))
        continue;
      if (pdu->command != ps::kPduResponse) continue;
      // Only an answer to what was asked: from an address asked, with its
      // request id, or to the broadcast from the transport's subnet. Each
      // question is answered once: a repeated datagram is no second device.
      bool expected = false;
      auto range = asked.equal_range(source);
      for (auto it = range.first; it != range.second; ++it)
        if (it->second == pdu->reqid) {
          asked.erase(it);
          expected = true;
          break;
        }
      if (!expected && (source & iface.netmask) == (iface.address & iface.netmask) &&
          std::find(broadcast_ids.begin(), broadcast_ids.end(), pdu->reqid) !=
              broadcast_ids.end())
        expected = broadcast_answered.insert(source).second;
      if (!expected) continue;

      bool marked = false;
      int16_t type = 0;
      std::string name;
      char oid_text[kTextSize], value_text[kTextSize];
      for (const ps::Variable* v = pdu->variables; v; v = v->next_variable) {
        ps::sprint_objid(oid_text, sizeof oid_text, v->name, v->name_length);
        if (std::strcmp(oid_text, kSysObjectId) == 0) {
          ps::sprint_valueQuiet(value_text, sizeof value_text, v->name, v->name_length, v);
          if (!print_server_type(value_text, &type)) {
            marked = false;
            break;
          }
          marked = true;
        } else if (std::strcmp(oid_text, kSysName) == 0 && v->type == ps::kAsnOctetString) {
          name.assign(reinterpret_cast<const char*>(v->string), v->string_length);
        }
      }
      if (!marked) continue;
      found_.push_back({name.substr(0, kFoundNameLength), from.sin_addr.s_addr, type});
    }
  }
}

void CSnmpDiscovery::update_name_files() {
  namespace fs = std::filesystem;
  const fs::path folder = lmhosts_folder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path include = folder / "lmhosts.qbt";
  // Rewritten from scratch: it lists the devices of the latest search. It
  // is replaced whole, never truncated and refilled in place.
  std::string text;
  for (const SnmpFoundDevice& d : found_) {
    if (!legal_netbios_name(d.name)) continue;
    text += "\r\n" + net::ipv4_text(ntohl(d.address)) + "\t\t" + d.name;
  }
  CLmHost(folder / "lmhosts").AddIncludeFile(include.string());
  write_whole_file(include, text);
  for (const SnmpFoundDevice& d : found_)
    if (legal_netbios_name(d.name))
      transport_.link().learn_name(net::netbios_name(d.name), ntohl(d.address), net::nbt_port());
}

void CSnmpDiscovery::add_sessions() {
  for (const SnmpFoundDevice& d : found_) {
    // A name that cannot be a NetBIOS name cannot be reached by one.
    if (!legal_netbios_name(d.name)) continue;
    Path path{address_of(net::netbios_name(d.name)), &transport_};
    const bool extended = d.type == 1 || d.type == 2 || d.type == 3 || d.type == 5 ||
                          d.type == 7 || d.type == 8;
    sink_.add_device(d.name, sink_.make_session(extended, d.name, d.type, path), d.type, path);
  }
}

// Every NetBIOS transport here runs over TCP/IP, so each runs the search.
void NetbiosTransport::snmp_discover(bool sweep, bool broadcast, DeviceSink& sink) {
  CSnmpDiscovery search(*this, sink);
  search.run(sweep, broadcast);
}

}  // namespace sarvid
