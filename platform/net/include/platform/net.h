// The network carriages of the suite, in place of NetBIOS datagrams, IPX
// datagrams and WinSock:
//
// - NetBIOS datagrams are carried as the NetBIOS datagram service over UDP
//   (RFC 1002, B-node): DIRECT_UNIQUE, DIRECT_GROUP and BROADCAST datagrams
//   with first-level encoded names. The link keeps a table of where names
//   live; a datagram to a name not learnt yet, and every group datagram,
//   goes to the interface's broadcast address. An endpoint's datagrams
//   teach the table the names it did not hold yet, and a datagram that
//   claims a name the table places elsewhere is dropped, so that no host
//   can take over a name by sending in its name. A routed endpoint learns
//   nothing by itself: its owner, who knows which datagrams answer its own
//   requests, teaches the table (learn_name) from the sender it is given.
// - IPX datagrams are carried in UDP as RFC 1234 describes: a 30-byte IPX
//   header (checksum 0xFFFF, length, transport control, packet type, then
//   destination and source network, node and socket, all big-endian) in
//   front of the data. An interface's node is 00 00 followed by its IPv4
//   address and its network the IPv4 subnet; IPX broadcasts go to the
//   interface's broadcast address. All IPX sockets of one address share one
//   UDP port, told apart by the socket number in the header.
// - MemoryLink is an in-process hub with the same interface, for unit tests.
//
// Code asks link() for the carriage; tests install a MemoryLink with
// ScopedLink. Receivers are called on the carriage's receive thread (UDP) or
// on the sending thread (MemoryLink); an endpoint calls its receiver no more
// once its destructor has returned.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api.h"
#include "platform/fd.h"

namespace platform PLATFORM_API { namespace net {

// IPv4 addresses are kept in host byte order (127.0.0.1 is 0x7F000001).
std::string ipv4_text(uint32_t address);
std::optional<uint32_t> parse_ipv4(std::string_view text);

// ---- settings (environment) ----------------------------------------------
uint16_t nbt_port();        // BRELLOC_NBT_PORT, 138
uint16_t nbt_local_port();  // BRELLOC_NBT_LOCAL_PORT, same as nbt_port(); 0 = any
uint16_t ipx_port();        // BRELLOC_IPX_PORT, 213
uint16_t snmp_port();       // BRELLOC_SNMP_PORT, 161
// BRELLOC_BROADCAST: the broadcast addresses to use in place of the
// interfaces' own (empty when unset or unreadable).
std::vector<uint32_t> broadcast_override();

// ---- interfaces -----------------------------------------------------------
struct Interface {
  std::string name;        // "eth0", or a hub's label
  uint32_t address = 0;
  uint32_t netmask = 0;
  uint32_t broadcast = 0;  // where broadcasts of this interface go
  bool loopback = false;
  uint32_t network() const { return address & netmask; }
};

// The up IPv4 interfaces with a broadcast address, from getifaddrs. With
// BRELLOC_BROADCAST set, the interfaces whose subnet holds one of the given
// addresses, each with that address as its broadcast (loopback included, so
// 127.255.255.255 selects lo); when none holds one, every up interface, each
// sending to the first given address.
std::vector<Interface> host_interfaces();
// The interface used for a local address: the host interface whose subnet
// holds it, with the address put in (127.0.0.2 is on lo). nullopt when none.
std::optional<Interface> interface_for(uint32_t address);

// ---- POSIX UDP sockets -----------------------------------------------------
class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&& other) noexcept;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Opens and binds (port 0 takes any free port); false and error() on failure.
  bool open(uint32_t address, uint16_t port, bool broadcast, bool reuse_address);
  void close();
  bool is_open() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  uint16_t local_port() const;
  bool send_to(uint32_t address, uint16_t port, std::span<const uint8_t> data);
  const std::string& error() const { return error_; }

 private:
  UniqueFd fd_;
  uint16_t port_ = 0;  // read once at open: every datagram sent names it
  std::string error_;
};

// ---- NetBIOS names and datagrams ------------------------------------------
using NetbiosName = std::array<uint8_t, 16>;
// Up to 15 characters padded with blanks, then the suffix byte.
NetbiosName netbios_name(std::string_view text, uint8_t suffix = 0x00);
// The characters of a name up to its padding, for messages.
std::string netbios_text(const NetbiosName& name);

// First-level encoding (RFC 1001 14.1) of a name without scope: the length
// byte 0x20, 32 characters 'A'..'P', the 0 byte of the empty root label.
std::array<uint8_t, 34> encode_netbios_name(const NetbiosName& name);

enum class DatagramType : uint8_t { DirectUnique = 0x10, DirectGroup = 0x11, Broadcast = 0x12 };

struct NbtDatagram {
  DatagramType type = DatagramType::DirectUnique;
  uint16_t id = 0;
  uint32_t source_ip = 0;
  uint16_t source_port = 0;
  NetbiosName source{};
  NetbiosName destination{};
  std::vector<uint8_t> data;
};
std::vector<uint8_t> encode_nbt_datagram(const NbtDatagram& d);
// nullopt for anything that is not one whole unfragmented datagram of the
// three types above with well-formed names (scope labels are skipped).
std::optional<NbtDatagram> decode_nbt_datagram(std::span<const uint8_t> bytes);

// ---- IPX ------------------------------------------------------------------
struct IpxAddress {
  uint32_t network = 0;
  std::array<uint8_t, 6> node{};
  uint16_t socket = 0;
  bool operator==(const IpxAddress&) const = default;
};
constexpr std::array<uint8_t, 6> kIpxBroadcastNode{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
std::array<uint8_t, 6> ipx_node_for(uint32_t ipv4);
// The IPv4 address a node stands for (nullopt for the broadcast node and
// for nodes that do not start with 00 00).
std::optional<uint32_t> ipv4_of_node(const std::array<uint8_t, 6>& node);
IpxAddress ipx_address_of(const Interface& iface, uint16_t socket);

constexpr size_t kIpxHeaderSize = 30;
struct IpxPacket {
  uint8_t packet_type = 4;  // packet exchange
  IpxAddress destination;
  IpxAddress source;
  std::vector<uint8_t> data;
};
std::vector<uint8_t> encode_ipx_packet(const IpxPacket& p);
// nullopt when shorter than the header or when the header's length does not
// fit what was received.
std::optional<IpxPacket> decode_ipx_packet(std::span<const uint8_t> bytes);

// ---- endpoints and links --------------------------------------------------
// How a wait on the calling thread ended (receive_here below).
enum class ReceiveHere {
  Unavailable,  // the endpoint cannot: wait for the receiver to be called instead
  Delivered,    // datagrams went to the receiver, or `ready` held
  TimedOut,
};

// Where a datagram really came from.
struct Sender {
  uint32_t address = 0;  // 0 when the carriage has no addresses (the hub)
  uint16_t port = 0;
  // The name table places the datagram's source name at another address.
  bool elsewhere = false;
};

// A unique name a sender sends to again and again (a session's device),
// coded once, with where the link's name table placed it when last asked:
// while the table has not changed since, sending to it and confirming it
// consult neither the table nor its lock. A fresh route (generation 0) is
// read from the table on its first use.
struct NetbiosRoute {
  NetbiosRoute() = default;
  explicit NetbiosRoute(const NetbiosName& n) : name(n), coded(encode_netbios_name(n)) {}
  NetbiosName name{};
  std::array<uint8_t, 34> coded{};  // encode_netbios_name(name)
  uint64_t generation = 0;          // of the table when it was read
  bool placed = false;              // the table held the name then
  uint32_t address = 0;
  uint16_t port = 0;
};

class NetbiosEndpoint {
 public:
  // from: the sender's name; to: the name it was addressed to.
  using Receiver = std::function<void(const NetbiosName& from, const NetbiosName& to,
                                      DatagramType type, std::span<const uint8_t> data)>;
  using RoutedReceiver = std::function<void(const NetbiosName& from, const NetbiosName& to,
                                            DatagramType type, std::span<const uint8_t> data,
                                            const Sender& sender)>;
  virtual ~NetbiosEndpoint() = default;
  // False when the name could not be registered or the socket not opened;
  // error() says why. Such an endpoint sends and receives nothing.
  virtual bool ok() const = 0;
  virtual std::string error() const = 0;
  virtual const NetbiosName& name() const = 0;
  virtual const Interface& interface() const = 0;
  // Also receive datagrams sent to this group name.
  virtual void join_group(const NetbiosName& group) = 0;
  virtual bool send_unique(const NetbiosName& to, std::span<const uint8_t> data) = 0;
  // As send_unique to route.name; the route is brought up to date with the
  // name table when the table changed since it was read.
  virtual bool send_to_route(NetbiosRoute& route, std::span<const uint8_t> data) {
    return send_unique(route.name, data);
  }
  virtual bool send_group(const NetbiosName& to, std::span<const uint8_t> data) = 0;
  // A BROADCAST datagram: every endpoint on the segment gets it, whatever
  // names it holds (the destination is "*").
  virtual bool send_broadcast(std::span<const uint8_t> data) = 0;
  // Lets the calling thread receive for up to timeout_ms of real time: what
  // arrives is handed to the receiver on this thread. `ready` is asked once
  // the wait has begun; true ends it. Endpoints opened with callers_wait on
  // the UDP carriage support it; others answer Unavailable.
  virtual ReceiveHere receive_here(uint64_t /*timeout_ms*/, const std::function<bool()>& /*ready*/) {
    return ReceiveHere::Unavailable;
  }
  // A caller about to send a request whose answer it waits for in
  // receive_here holds the endpoint until its exchange is over: meanwhile
  // what arrives waits for the callers in receive_here, which read it
  // whoever it is for, and no longer wakes the receive thread. Holds nest;
  // false (and nothing to release) where receive_here is unavailable.
  virtual bool hold_for_caller() { return false; }
  virtual void release_for_caller() {}
};

class IpxEndpoint {
 public:
  using Receiver = std::function<void(const IpxAddress& from, std::span<const uint8_t> data)>;
  virtual ~IpxEndpoint() = default;
  virtual bool ok() const = 0;
  virtual std::string error() const = 0;
  virtual const IpxAddress& address() const = 0;
  // The destination's network, node and socket are used as given; a node
  // of FF FF FF FF FF FF is a broadcast on this endpoint's interface.
  virtual bool send(const IpxAddress& to, std::span<const uint8_t> data) = 0;
  // As NetbiosEndpoint::receive_here.
  virtual ReceiveHere receive_here(uint64_t /*timeout_ms*/, const std::function<bool()>& /*ready*/) {
    return ReceiveHere::Unavailable;
  }
  // As NetbiosEndpoint's; every socket of the address shares the hold.
  virtual bool hold_for_caller() { return false; }
  virtual void release_for_caller() {}
};

struct EndpointOptions {
  // Receive what is broadcast on the interface (print servers do, the
  // management side does not need to).
  bool receive_broadcasts = false;
  // UDP port to bind the NetBIOS endpoint to; nullopt takes nbt_local_port()
  // (print servers bind nbt_port()).
  std::optional<uint16_t> port;
  // Callers wait for answers on their own thread (receive_here), as the
  // management side's exchanges do; print servers only serve.
  bool callers_wait = false;
};

class Link {
 public:
  virtual ~Link() = default;
  // The interfaces of this host that carriers run on (one LANA each).
  virtual std::vector<Interface> interfaces() = 0;
  virtual std::unique_ptr<NetbiosEndpoint> open_netbios(const Interface& iface,
                                                        const NetbiosName& name,
                                                        NetbiosEndpoint::Receiver receiver,
                                                        const EndpointOptions& options = {}) = 0;
  virtual std::unique_ptr<IpxEndpoint> open_ipx(const Interface& iface, uint16_t socket,
                                                IpxEndpoint::Receiver receiver,
                                                const EndpointOptions& options = {}) = 0;
  // A routed endpoint (see the top of this file): every datagram for it
  // comes with its sender, also one that claims a name placed elsewhere.
  virtual std::unique_ptr<NetbiosEndpoint> open_routed_netbios(const Interface& iface,
                                                               const NetbiosName& name,
                                                               NetbiosEndpoint::RoutedReceiver receiver,
                                                               const EndpointOptions& options = {});
  // Teaches the name table where a name lives, moving it when it was
  // placed elsewhere (answers to discovery, SNMP discovery by IPv4
  // address, replies that match a request).
  virtual void learn_name(const NetbiosName& name, uint32_t address, uint16_t port) = 0;
  // As learn_name for route.name, and the route then places it there; a
  // route that already does, with the table unchanged since, costs nothing.
  virtual void learn_route(NetbiosRoute& route, uint32_t address, uint16_t port) {
    learn_name(route.name, address, port);
  }
};

// The carriage over UDP sockets.
class UdpLink final : public Link {
 public:
  UdpLink();
  ~UdpLink() override;
  std::vector<Interface> interfaces() override;
  std::unique_ptr<NetbiosEndpoint> open_netbios(const Interface& iface, const NetbiosName& name,
                                                NetbiosEndpoint::Receiver receiver,
                                                const EndpointOptions& options = {}) override;
  std::unique_ptr<IpxEndpoint> open_ipx(const Interface& iface, uint16_t socket,
                                        IpxEndpoint::Receiver receiver,
                                        const EndpointOptions& options = {}) override;
  std::unique_ptr<NetbiosEndpoint> open_routed_netbios(const Interface& iface, const NetbiosName& name,
                                                       NetbiosEndpoint::RoutedReceiver receiver,
                                                       const EndpointOptions& options = {}) override;
  void learn_name(const NetbiosName& name, uint32_t address, uint16_t port) override;
  void learn_route(NetbiosRoute& route, uint32_t address, uint16_t port) override;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// The in-process hub. Interfaces with the same broadcast address form one
// segment; a datagram reaches the endpoints of the sender's segment only.
// Delivery is synchronous, on the sending thread.
class MemoryLink final : public Link {
 public:
  // Every datagram that crosses the hub, for tests.
  struct Frame {
    enum Kind { Netbios, Ipx } kind = Netbios;
    Interface from_interface;
    DatagramType nb_type = DatagramType::DirectUnique;
    NetbiosName nb_from{}, nb_to{};
    IpxAddress ipx_from, ipx_to;
    std::vector<uint8_t> data;
  };
  MemoryLink();
  ~MemoryLink() override;

  // Interfaces of the local host (what interfaces() lists).
  void add_local_interface(const Interface& iface);
  static Interface make_interface(std::string name, uint32_t address, uint32_t netmask);
  void set_observer(std::function<void(const Frame&)> observer);
  size_t frames_sent() const;

  std::vector<Interface> interfaces() override;
  std::unique_ptr<NetbiosEndpoint> open_netbios(const Interface& iface, const NetbiosName& name,
                                                NetbiosEndpoint::Receiver receiver,
                                                const EndpointOptions& options = {}) override;
  std::unique_ptr<IpxEndpoint> open_ipx(const Interface& iface, uint16_t socket,
                                        IpxEndpoint::Receiver receiver,
                                        const EndpointOptions& options = {}) override;
  void learn_name(const NetbiosName&, uint32_t, uint16_t) override {}

  struct Hub;

 private:
  std::shared_ptr<Hub> hub_;
};

// The process-wide link (a UdpLink unless a test installed another).
Link& link();
void set_link(Link* l);  // not owned; nullptr restores the UDP link

class ScopedLink {
 public:
  explicit ScopedLink(Link& l) { set_link(&l); }
  ~ScopedLink() { set_link(nullptr); }
};

}  // namespace net
}  // namespace platform
