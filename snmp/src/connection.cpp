/*
 * Carries SNMP messages over UDP or IPX and hands out the request ids. A socket is opened first;
 * send() then goes to the stored peer, and receive() waits for one datagram until an absolute
 * deadline. UDP is read straight from the socket, while IPX datagrams come in through a callback
 * that queues them under ipx_mu and wakes receive().
 */
#include "connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/net_wait.h"

namespace rostel {
namespace {

std::atomic<uint32_t> g_request_id{256};
// Our own IPX sockets are handed out in turn, so that two objects at work
// at once never share one.
std::atomic<uint32_t> g_next_ipx_socket{0};

// The first IPX socket number tried for our own end of an exchange.
constexpr uint16_t kFirstDynamicIpxSocket = 0x4000;
constexpr uint16_t kLastDynamicIpxSocket = 0x7FFF;

}  // namespace

uint32_t next_request_id() {
  // When another thread changes the counter first, the exchange fails, puts the new value in prev
  // and the loop computes again, so two callers never take the same step.
  uint32_t prev = g_request_id.load();
  for (;;) {
    // The mask and the floor keep ids in 256..32767, the range finish_request accepts: 32767 + 1
    // masks to 0 and is raised to 256.
    uint32_t next = (prev + 1) & 0x7FFF;
    if (next <= 256) next = 256;
    if (g_request_id.compare_exchange_weak(prev, next)) return next;
  }
}

void set_request_id_counter(uint32_t value) { g_request_id.store(value); }

bool Connection::open_udp() {
  if (!udp.open(INADDR_ANY, 0, true, false)) return false;
  return true;
}

bool Connection::open_ipx(const GENADDR& peer) {
  // Clears out the former endpoint and its queue, so that datagrams of an earlier exchange are not
  // read as answers to this one.
  close_ipx();
  platform::net::Link& link = platform::net::link();
  auto ifaces = link.interfaces();
  if (ifaces.empty()) return false;
  uint32_t network = 0;
  for (uint8_t b : peer.ipx.network) network = (network << 8) | b;
  // The interface on the agent's network, else the first one.
  const platform::net::Interface* iface = &ifaces.front();
  for (const auto& i : ifaces)
    if (i.network() == network) iface = &i;
  // The range holds 16384 numbers. Each try advances the shared counter, so a number that cannot
  // be opened is passed over and the search ends after one round.
  constexpr uint32_t kRange = kLastDynamicIpxSocket - kFirstDynamicIpxSocket + 1;
  for (uint32_t tried = 0; tried < kRange; ++tried) {
    const uint32_t s = kFirstDynamicIpxSocket + g_next_ipx_socket.fetch_add(1) % kRange;
    // The receiver copies the data into this object's queue under the lock. It holds a pointer to
    // this Connection, which must therefore outlive the endpoint.
    auto ep = link.open_ipx(*iface, static_cast<uint16_t>(s),
                            [this](const platform::net::IpxAddress& from,
                                   std::span<const uint8_t> data) {
                              std::lock_guard<std::mutex> g(ipx_mu);
                              ipx_queue.push_back({from, {data.begin(), data.end()}});
                              ipx_cv.notify_all();
                            });
    if (ep && ep->ok()) {
      ipx = std::move(ep);
      ipx_peer.network = network;
      std::copy(std::begin(peer.ipx.node), std::end(peer.ipx.node), ipx_peer.node.begin());
      ipx_peer.socket = kSnmpIpxSocket;
      return true;
    }
  }
  return false;
}

bool Connection::from_ipx_peer() const {
  // A peer on network 0 is on our own network, whatever its number.
  return ipx_from.node == ipx_peer.node && ipx_from.socket == ipx_peer.socket &&
         (ipx_peer.network == 0 || ipx_from.network == ipx_peer.network);
}

void Connection::close_ipx() {
  // The endpoint goes first and without ipx_mu held, because a receiver call still running needs
  // that mutex to finish. Clearing afterwards also removes what such a call queued.
  ipx.reset();  // no receiver call after this returns
  std::lock_guard<std::mutex> g(ipx_mu);
  ipx_queue.clear();
}

unsigned long Connection::send(uint32_t kind, std::span<const uint8_t> message) {
  if (kind == GENADDR_UDP) {
    if (!udp.is_open()) return SNMP_NO_SOCKET;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(udp_port);
    sa.sin_addr.s_addr = htonl(udp_peer);
    ssize_t n = ::sendto(udp.fd(), message.data(), message.size(), MSG_NOSIGNAL,
                         reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (n < 0) return SNMP_SEND_FAILED;
    return static_cast<size_t>(n) == message.size() ? 0 : SNMP_SHORT_SEND;
  }
  if (kind == GENADDR_IPX) {
    if (!ipx) return SNMP_NO_SOCKET;
    return ipx->send(ipx_peer, message) ? 0 : SNMP_SEND_FAILED;
  }
  return SNMP_RECEIVE_FAILED;
}

Wait Connection::receive(uint32_t kind, uint64_t deadline_ms, uint8_t* buf, size_t capacity,
                         size_t* length, GENADDR* sender) {
  if (kind == GENADDR_UDP) {
    if (!udp.is_open()) return Wait::Error;
    // Every pass waits for the same absolute deadline, so ignored errors do not lengthen the wait.
    for (;;) {
      switch (platform::net::wait_readable(udp.fd(), deadline_ms)) {
        case platform::net::WaitResult::Readable:
          break;
        case platform::net::WaitResult::Timeout:
          return Wait::Timeout;
        case platform::net::WaitResult::Error:
          return Wait::Error;
      }
      sockaddr_in from{};
      socklen_t from_len = sizeof from;
      // MSG_DONTWAIT keeps a socket that was reported readable but has nothing to give from
      // blocking past the deadline; EAGAIN then leads back to the wait.
      ssize_t n = ::recvfrom(udp.fd(), buf, capacity, MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &from_len);
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
        // An ICMP port-unreachable from an earlier send shows up here; it is
        // not an answer, and not a reason to stop listening.
        if (errno == ECONNREFUSED) continue;
        return Wait::Error;
      }
      *length = static_cast<size_t>(n);
      *sender = GENADDR();
      sender->kind = GENADDR_UDP;
      // This address stays in network byte order, unlike udp_peer.
      sender->ip = from.sin_addr.s_addr;
      return Wait::Datagram;
    }
  }
  if (kind == GENADDR_IPX) {
    if (!ipx) return Wait::Error;
    platform::Clock& clock = platform::clock();
    std::unique_lock<std::mutex> lock(ipx_mu);
    for (;;) {
      // The queue is looked at before the clock, so a datagram already there is delivered even
      // when the deadline has passed.
      if (!ipx_queue.empty()) break;
      uint64_t now = clock.now_ms();
      if (now >= deadline_ms) return Wait::Timeout;
      clock.wait_for(lock, ipx_cv, deadline_ms - now, [this] { return !ipx_queue.empty(); });
    }
    IpxDatagram d = std::move(ipx_queue.front());
    ipx_queue.pop_front();
    // Kept for from_ipx_peer(), since GENADDR as filled below does not carry the sender's socket.
    ipx_from = d.from;
    size_t n = std::min(capacity, d.data.size());
    if (n) std::memcpy(buf, d.data.data(), n);
    *length = n;
    *sender = GENADDR();
    sender->kind = GENADDR_IPX;
    for (int i = 0; i < 4; ++i) sender->ipx.network[i] = static_cast<uint8_t>(d.from.network >> (24 - 8 * i));
    std::copy(d.from.node.begin(), d.from.node.end(), sender->ipx.node);
    return Wait::Datagram;
  }
  return Wait::Error;
}

}  // namespace rostel
