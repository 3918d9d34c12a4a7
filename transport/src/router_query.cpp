// Router discovery and the router interface query that the manager uses to
// fill the IP ranges of the SNMP sweep.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/net_wait.h"
#include "platform/snmp.h"
#include "sarvid.h"
#include "snmp_discovery.h"

namespace net = platform::net;
namespace ps = platform::snmp;

namespace {

constexpr uint32_t kAllRouters = 0xE0000002;  // 224.0.0.2
constexpr uint16_t kEchoPort = 7;
// Milliseconds for one whole wait. Both receive loops fix their deadline before they start, so
// stray datagrams don't prolong it.
constexpr uint64_t kWaitMs = 2000;
constexpr const char* kNetMaskColumn = ".1.3.6.1.2.1.4.20.1.3";

struct PduFree {
  void operator()(ps::Pdu* p) const { ps::snmp_free_pdu(p); }
};

// Cuts text to fit and always terminates it. size must be at least 1, since size - 1 would wrap at
// 0.
void copy_text(char* out, size_t size, const char* text) {
  size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// Dotted identifiers compared arc by arc, as numbers: true when `a` comes
// after `b` in the agent's order.
bool oid_after(std::string_view a, std::string_view b) {
  auto arcs = [](std::string_view t) {
    std::vector<unsigned long> v;
    size_t pos = 0;
    while (pos < t.size()) {
      // Dots only separate, so a leading one adds no arc: ".1.3" and "1.3" give the same list.
      if (t[pos] == '.') {
        ++pos;
        continue;
      }
      unsigned long n = 0;
      while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') n = n * 10 + (t[pos++] - '0');
      // Text with anything but digits and dots becomes the empty list, which sorts before all
      // others. As `a` it therefore never counts as coming after.
      if (pos < t.size() && t[pos] != '.') return std::vector<unsigned long>{};
      v.push_back(n);
    }
    return v;
  };
  // Vectors compare element by element, and a prefix sorts before its extensions. So the bare
  // column comes before its first row, and a row ending in .10 comes after one ending in .9, which
  // a text comparison would turn round.
  return arcs(b) < arcs(a);
}

}  // namespace

// Multicasts 32 zero bytes to the echo port of the all-routers group and takes the sender of the
// first matching echo as the router. Returns 1 with its dotted address, or 0 on a socket error or
// when the wait runs out; address is written only on success and must hold 16 bytes.
extern "C" int DiscoverRouter(char* address) {
  if (!address) return 0;
  net::UdpSocket socket;
  if (!socket.open(INADDR_ANY, 0, true, false)) return 0;
  const uint8_t probe[32] = {};
  if (!socket.send_to(kAllRouters, kEchoPort, probe)) return 0;
  const uint64_t deadline = platform::now_ms() + kWaitMs;
  for (;;) {
    if (net::wait_readable(socket.fd(), deadline) != net::WaitResult::Readable) return 0;
    uint8_t buf[32];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    // MSG_DONTWAIT keeps a datagram that vanished after the wait from blocking here past the
    // deadline; the -1 it then returns fails the length test and the loop waits again.
    ssize_t n = ::recvfrom(socket.fd(), buf, sizeof buf, MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&from), &len);
    // An echo of what was sent, from the echo port.
    if (n != static_cast<ssize_t>(sizeof probe) || ntohs(from.sin_port) != kEchoPort ||
        std::memcmp(buf, probe, sizeof probe) != 0)
      continue;
    std::string text = net::ipv4_text(ntohl(from.sin_addr.s_addr));
    // The longest dotted address has 15 characters, so 16 bytes hold it with its terminator.
    copy_text(address, 16, text.c_str());
    return 1;
  }
}

CRouterSnmpQuery::CRouterSnmpQuery() = default;
CRouterSnmpQuery::CRouterSnmpQuery(const CRouterSnmpQuery&) {}
CRouterSnmpQuery::~CRouterSnmpQuery() = default;
CRouterSnmpQuery& CRouterSnmpQuery::operator=(const CRouterSnmpQuery&) { return *this; }

// Sends one encoded request and waits for its answer, writing the first variable's identifier and
// value as text. Both output buffers must hold kTextSize bytes. Returns 0 for bad arguments, a
// host that is not an IPv4 address, a request that does not decode, a failed send or no answer in
// time.
int CRouterSnmpQuery::Transact(const char* host, const char*, unsigned char* request,
                               int requestLength, char* identifierText, char* valueText) {
  if (!host || !request || requestLength <= 0 || !identifierText || !valueText) return 0;
  auto peer = net::parse_ipv4(host);
  if (!peer) return 0;
  // The request id the request carries: only the answer to it counts.
  long request_id = 0;
  {
    std::unique_ptr<ps::Pdu, PduFree> mine(ps::snmp_pdu_create(0));
    // Decoding takes a writable buffer, so it works on a copy and the caller's request goes out as
    // it was built.
    std::vector<uint8_t> copy(request, request + requestLength);
    size_t len = copy.size();
    uint8_t community[128];
    size_t clen = sizeof community;
    long version;
    if (!mine || !ps::snmp_msg_Decode(copy.data(), &len, community, &clen, &version, mine.get()))
      return 0;
    request_id = mine->reqid;
  }
  net::UdpSocket socket;
  if (!socket.open(INADDR_ANY, 0, false, false)) return 0;
  if (!socket.send_to(*peer, net::snmp_port(), {request, static_cast<size_t>(requestLength)}))
    return 0;
  const uint64_t deadline = platform::now_ms() + kWaitMs;
  std::vector<uint8_t> buf(sarvid::kSnmpBufferSize);
  for (;;) {
    if (net::wait_readable(socket.fd(), deadline) != net::WaitResult::Readable) return 0;
    sockaddr_in from{};
    socklen_t flen = sizeof from;
    ssize_t n = ::recvfrom(socket.fd(), buf.data(), buf.size(), MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&from), &flen);
    // Datagrams from other hosts are passed over; the sender's port is not compared.
    if (n <= 0 || ntohl(from.sin_addr.s_addr) != *peer) continue;
    std::unique_ptr<ps::Pdu, PduFree> pdu(ps::snmp_pdu_create(0));
    uint8_t community[128];
    size_t clen = sizeof community, len = static_cast<size_t>(n);
    long version;
    // A datagram that doesn't decode is skipped rather than ending the wait, as the real answer
    // may still follow.
    if (!pdu || !ps::snmp_msg_Decode(buf.data(), &len, community, &clen, &version, pdu.get()))
      continue;
    if (pdu->command != ps::kPduResponse || pdu->reqid != request_id || !pdu->variables) continue;
    const ps::Variable* v = pdu->variables;
    ps::sprint_objid(identifierText, kTextSize, v->name, v->name_length);
    ps::sprint_valueQuiet(valueText, kTextSize, v->name, v->name_length, v);
    return 1;
  }
}

// Walks the net mask column row by row: each answer's identifier becomes the next request,
// starting from the bare column. Any failure or the column's end stops the walk, and the rows
// stored so far are kept and counted. interfaces may be null only when maxInterfaces is 0. Each
// row can wait up to kWaitMs.
unsigned CRouterSnmpQuery::GetRouterInterfaces(const char* routerAddress, const char* community,
                                               tagRouterInterface* interfaces,
                                               unsigned maxInterfaces) {
  if (!routerAddress || !community || (!interfaces && maxInterfaces)) return 0;
  std::string current = kNetMaskColumn;
  const std::string_view column(kNetMaskColumn);
  unsigned count = 0;
  std::vector<uint8_t> request(sarvid::kSnmpBufferSize);
  while (count < maxInterfaces) {
    size_t length = request.size();
    const char* identifiers[] = {current.c_str()};
    if (!sarvid::BuildSnmpRequest(request.data(), &length, community, identifiers, 1, 1, nullptr))
      break;
    char identifier[kTextSize], value[kTextSize];
    if (!Transact(routerAddress, community, request.data(), static_cast<int>(length), identifier,
                  value))
      break;
    // The prefix test relies on the identifier being printed in the same numeric form as
    // kNetMaskColumn, leading dot included.
    std::string_view id(identifier);
    // Still in the column: the prefix, then a dot and the row's index.
    if (id.substr(0, column.size()) != column || id.size() <= column.size() + 1 ||
        id[column.size()] != '.')
      break;
    // A get-next answer must move on: an agent that gives the same row, or
    // an earlier one, again would fill the caller's array with copies.
    if (!oid_after(id, current)) break;
    auto address = net::parse_ipv4(id.substr(column.size() + 1));
    auto mask = net::parse_ipv4(value);
    if (!address || !mask) break;
    // parse_ipv4 gives host order; the caller's array holds network order.
    interfaces[count].address = htonl(*address);
    interfaces[count].netmask = htonl(*mask);
    current.assign(id);
    ++count;
  }
  return count;
}
