// The sockets of one SNMPAccess exchange: a UDP socket (POSIX) and an IPX
// socket on the IPX carriage of platform/net, with waits on the suite's
// clock.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/net.h"
#include "rostel.h"

namespace rostel {

// The agents' IPX socket, as it is sent on the wire.
constexpr uint16_t kSnmpIpxSocket = 0x900F;

// The process-wide request id: 257 first, then one more each time, and 256
// after 32767.
uint32_t next_request_id();
// Sets the counter's current value (tests).
void set_request_id_counter(uint32_t value);

enum class Wait { Datagram, Timeout, Error };

struct Connection {
  // UDP
  platform::net::UdpSocket udp;
  uint32_t udp_peer = 0;  // host byte order
  uint16_t udp_port = 0;

  // IPX
  std::unique_ptr<platform::net::IpxEndpoint> ipx;
  platform::net::IpxAddress ipx_peer;
  struct IpxDatagram {
    platform::net::IpxAddress from;
    std::vector<uint8_t> data;
  };
  std::mutex ipx_mu;
  std::condition_variable ipx_cv;
  std::deque<IpxDatagram> ipx_queue;
  // Where the datagram that receive() handed out last came from.
  platform::net::IpxAddress ipx_from;
  // True when it came from the agent itself: its network, node and socket.
  bool from_ipx_peer() const;

  bool open_udp();
  bool open_ipx(const GENADDR& peer);
  void close_udp() { udp.close(); }
  void close_ipx();

  // 0, or the result code of the send (28 no socket, 29, 30, 31 bad kind).
  unsigned long send(uint32_t kind, std::span<const uint8_t> message);
  // One datagram into buf (cut to capacity) before the deadline.
  Wait receive(uint32_t kind, uint64_t deadline_ms, uint8_t* buf, size_t capacity, size_t* length,
               GENADDR* sender);
};

}  // namespace rostel
