/*
 * Composes SNMP messages byte by byte and plays the agent on a UDP socket served by a thread of
 * its own. Each datagram is decoded, handed to the test's handler, recorded, and only then
 * answered, from the main or the foreign socket. The request list is shared with the test's
 * threads, so it is touched only under the mutex, and a condition variable announces each new
 * entry.
 */
#include "snmp_agent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "platform/snmp.h"

namespace brelloc_test {

// Lengths under 128 take one byte; longer ones get a prefix saying how many length bytes follow.
// 200 bytes of content give 81 C8, 300 give 82 01 2C. Content must stay below 65536 bytes, the
// most that two length bytes can express.
Bytes tlv(uint8_t tag, const Bytes& content) {
  Bytes out{tag};
  size_t n = content.size();
  if (n < 128) {
    out.push_back(static_cast<uint8_t>(n));
  } else if (n < 256) {
    out.push_back(0x81);
    out.push_back(static_cast<uint8_t>(n));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(n));
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes integer(int64_t value, uint8_t tag) {
  Bytes b;
  // Writes all eight bytes, big-endian, then skips each leading byte that only repeats the sign
  // bit of the next one. 128 keeps its zero and becomes 00 80, while -128 shrinks to 80. One byte
  // remains even for 0.
  for (int i = 7; i >= 0; --i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
  size_t first = 0;
  while (b.size() - first > 1 && ((b[first] == 0 && !(b[first + 1] & 0x80)) ||
                                  (b[first] == 0xFF && (b[first + 1] & 0x80))))
    ++first;
  return tlv(tag, Bytes(b.begin() + first, b.end()));
}

Bytes octets(const std::string& s, uint8_t tag) { return tlv(tag, Bytes(s.begin(), s.end())); }

Bytes oid(const std::vector<uint32_t>& subids) {
  Bytes content;
  // Splits a number into 7-bit groups, highest first, and sets the top bit on all but the last:
  // 311 becomes 82 37. The do-while gives 0 its one byte.
  auto put = [&](uint32_t v) {
    Bytes groups;
    do {
      groups.insert(groups.begin(), static_cast<uint8_t>(v & 0x7F));
      v >>= 7;
    } while (v);
    for (size_t i = 0; i + 1 < groups.size(); ++i) groups[i] |= 0x80;
    content.insert(content.end(), groups.begin(), groups.end());
  };
  if (subids.size() >= 2) {
    // The first two numbers share one encoded value, so 1.3 becomes 43 (0x2B). With fewer than two
    // numbers the content stays empty.
    put(40 * subids[0] + subids[1]);
    for (size_t i = 2; i < subids.size(); ++i) put(subids[i]);
  }
  return tlv(0x06, content);
}

Bytes null() { return {0x05, 0x00}; }

// The value must already be encoded, tag and length included.
Bytes binding(const std::vector<uint32_t>& name, const Bytes& value) {
  return tlv(0x30, cat({oid(name), value}));
}

Bytes response(uint32_t request_id, const std::vector<Bytes>& bindings, int error_status,
               const std::string& community) {
  Bytes list;
  for (const Bytes& b : bindings) list.insert(list.end(), b.begin(), b.end());
  // The id widens to 64 bits first, so one above 0x7FFFFFFF is encoded as a positive five-byte
  // integer. The error index is fixed at 0.
  Bytes pdu = tlv(0xA2, cat({integer(request_id), integer(error_status), integer(0),
                             tlv(0x30, list)}));
  return tlv(0x30, cat({integer(0), octets(community), pdu}));
}

Request decode_with_netsnmp(const Bytes& message) {
  namespace ps = platform::snmp;
  Request r;
  // Kept before decoding, so a malformed message still reaches the handler and the list with its
  // bytes.
  r.raw = message;
  std::unique_ptr<ps::Pdu, void (*)(ps::Pdu*)> pdu(ps::snmp_pdu_create(0), ps::snmp_free_pdu);
  Bytes copy = message;
  uint8_t community[256];
  size_t clen = sizeof community, len = copy.size();
  if (copy.empty() ||
      !ps::snmp_msg_Decode(copy.data(), &len, community, &clen, &r.version, pdu.get()))
    return r;
  r.decoded = true;
  // The decoder gets the capacity in clen and leaves the length there, so no terminator is relied
  // on.
  r.community.assign(reinterpret_cast<char*>(community), clen);
  r.command = pdu->command;
  r.reqid = pdu->reqid;
  r.errstat = pdu->errstat;
  r.errindex = pdu->errindex;
  for (const ps::Variable* v = pdu->variables; v; v = v->next_variable) {
    Varbind b;
    b.name.assign(v->name, v->name + v->name_length);
    b.type = v->type;
    b.integer = v->integer;
    // Copied out, because the PDU is freed on return.
    if (v->string) b.string.assign(v->string, v->string + v->string_length);
    if (v->objid) b.objid.assign(v->objid, v->objid + v->objid_length);
    r.bindings.push_back(std::move(b));
  }
  return r;
}

FakeAgent::FakeAgent(Handler handler, uint32_t address, uint16_t port, uint32_t foreign)
    : handler_(std::move(handler)) {
  // SO_REUSEADDR only for a port given: with it, the kernel may hand the
  // same free port to the first agent of two tests running at once, and each
  // then hears the other's requests.
  if (!socket_.open(address, port, false, port != 0)) return;
  port_ = socket_.local_port();
  foreign_.open(foreign, 0, false, false);
  // Started last, after both opens were tried. When the main socket fails to open there is no
  // thread and the port stays 0.
  thread_ = std::thread([this] { run(); });
}

FakeAgent::~FakeAgent() {
  // The loop sees the flag after its current poll of at most 20 ms; the join keeps the sockets and
  // the list alive until then.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void FakeAgent::run() {
  while (!stop_) {
    pollfd p{socket_.fd(), POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    uint8_t buf[65536];
    sockaddr_in from{};
    socklen_t flen = sizeof from;
    ssize_t n = ::recvfrom(socket_.fd(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from),
                           &flen);
    if (n < 0) continue;
    Request r = decode_with_netsnmp(Bytes(buf, buf + n));
    // Runs on the agent's thread without the lock, so a handler may call requests(), which does
    // not yet hold this request. An empty handler means silence.
    std::vector<Reply> replies = handler_ ? handler_(r) : std::vector<Reply>{};
    {
      // Recorded before any reply leaves, so a client that has its answer can count on finding its
      // request in the list.
      std::lock_guard<std::mutex> g(mu_);
      requests_.push_back(r);
    }
    cv_.notify_all();
    for (const Reply& reply : replies) {
      auto& s = reply.from_foreign ? foreign_ : socket_;
      s.send_to(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port), reply.data);
    }
  }
}

std::vector<Request> FakeAgent::requests() {
  std::lock_guard<std::mutex> g(mu_);
  return requests_;
}

size_t FakeAgent::request_count() {
  std::lock_guard<std::mutex> g(mu_);
  return requests_.size();
}

bool FakeAgent::wait_for_requests(size_t n, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mu_);
  // Returns at once when enough have arrived already, since n counts from the agent's start and
  // not from this call.
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [&] { return requests_.size() >= n; });
}

ScopedSnmpPort::ScopedSnmpPort(uint16_t port) {
  if (const char* v = std::getenv("BRELLOC_SNMP_PORT")) {
    had_ = true;
    // Copied before setenv, which may invalidate the pointer getenv returned. had_ tells a
    // variable set to nothing from one that was not set.
    old_ = v;
  }
  setenv("BRELLOC_SNMP_PORT", std::to_string(port).c_str(), 1);
}

ScopedSnmpPort::~ScopedSnmpPort() {
  if (had_)
    setenv("BRELLOC_SNMP_PORT", old_.c_str(), 1);
  else
    unsetenv("BRELLOC_SNMP_PORT");
}

}  // namespace brelloc_test
