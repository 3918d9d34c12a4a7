// The carriages over UDP sockets.
#include <atomic>
#include <map>
#include <tuple>

#include "platform/net.h"
#include "nbt_codec.h"
#include "receive_loop.h"

namespace platform::net {

struct UdpLink::Impl {
  std::mutex mu;
  std::map<NetbiosName, std::pair<uint32_t, uint16_t>> names;  // the name table
  // Names the table's state (changed under mu), so that routes read from it
  // know without the lock whether they still hold. The numbers are unique
  // among all links of the process (a fresh route has 0): a route read from
  // one link never passes for another's.
  static uint64_t next_generation() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1) + 1;
  }
  std::atomic<uint64_t> generation{next_generation()};

  struct IpxPort;
  std::map<uint32_t, std::weak_ptr<IpxPort>> ipx_ports;

  // Names learnt from the network are bounded: a sender inventing names
  // cannot grow the table without end.
  static constexpr size_t kNameLimit = 4096;
  void learn(const NetbiosName& n, uint32_t ip, uint16_t port) {
    std::lock_guard<std::mutex> g(mu);
    learn_locked(n, ip, port);
  }
  void learn_locked(const NetbiosName& n, uint32_t ip, uint16_t port) {
    auto it = names.find(n);
    if (it != names.end()) {
      if (it->second == std::make_pair(ip, port)) return;
      it->second = {ip, port};
    } else {
      if (names.size() >= kNameLimit) names.erase(names.begin());
      names.emplace(n, std::make_pair(ip, port));
    }
    generation.store(next_generation(), std::memory_order_release);
  }
  // Learns a name not in the table yet; false when the table places it at
  // another address.
  bool learn_new(const NetbiosName& n, uint32_t ip, uint16_t port) {
    std::lock_guard<std::mutex> g(mu);
    auto it = names.find(n);
    if (it != names.end()) return it->second == std::make_pair(ip, port);
    if (names.size() >= kNameLimit) names.erase(names.begin());
    names.emplace(n, std::make_pair(ip, port));
    generation.store(next_generation(), std::memory_order_release);
    return true;
  }
  std::optional<std::pair<uint32_t, uint16_t>> lookup(const NetbiosName& n) {
    std::lock_guard<std::mutex> g(mu);
    auto it = names.find(n);
    if (it == names.end()) return std::nullopt;
    return it->second;
  }
  bool current(const NetbiosRoute& r) const { return r.generation == generation.load(std::memory_order_acquire); }
  // Reads where the table places the route's name now.
  void refresh_locked(NetbiosRoute& r) {
    r.generation = generation.load(std::memory_order_relaxed);
    auto it = names.find(r.name);
    r.placed = it != names.end();
    if (r.placed) std::tie(r.address, r.port) = it->second;
  }
  void refresh(NetbiosRoute& r) {
    if (current(r)) return;
    std::lock_guard<std::mutex> g(mu);
    refresh_locked(r);
  }
  void learn_route(NetbiosRoute& r, uint32_t ip, uint16_t port) {
    if (current(r) && r.placed && r.address == ip && r.port == port) return;
    std::lock_guard<std::mutex> g(mu);
    learn_locked(r.name, ip, port);
    refresh_locked(r);
  }
};

namespace {

class UdpNetbiosEndpoint final : public NetbiosEndpoint {
 public:
  // One of the two receivers is given: a plain or a routed endpoint.
  UdpNetbiosEndpoint(std::shared_ptr<UdpLink::Impl> link, const Interface& iface,
                     const NetbiosName& name, Receiver receiver, RoutedReceiver routed,
                     const EndpointOptions& options)
      : link_(std::move(link)), iface_(iface), name_(name), receiver_(std::move(receiver)),
        routed_(std::move(routed)) {
    uint16_t port = options.port.value_or(nbt_local_port());
    if (!unicast_.open(iface.address, port, true, false)) {
      error_ = "name " + netbios_text(name) + " not registered: " + unicast_.error();
      return;
    }
    std::vector<int> fds{unicast_.fd()};
    if (options.receive_broadcasts) {
      if (!broadcast_.open(iface.broadcast, nbt_port(), true, true)) {
        error_ = "broadcasts not received: " + broadcast_.error();
        unicast_.close();
        return;
      }
      fds.push_back(broadcast_.fd());
    }
    loop_ = std::make_unique<ReceiveLoop>(
        fds,
        [this](int, uint32_t ip, uint16_t port, std::span<const uint8_t> bytes) { on_datagram(ip, port, bytes); },
        options.callers_wait);
  }
  ~UdpNetbiosEndpoint() override {
    loop_.reset();  // joins the receive thread: no receiver call after this
  }

  bool ok() const override { return unicast_.is_open(); }
  std::string error() const override {
    if (!error_.empty()) return error_;
    return loop_ ? loop_->error() : std::string();
  }
  const NetbiosName& name() const override { return name_; }
  const Interface& interface() const override { return iface_; }
  void join_group(const NetbiosName& group) override {
    std::lock_guard<std::mutex> g(mu_);
    groups_.push_back(group);
  }

  bool send_unique(const NetbiosName& to, std::span<const uint8_t> data) override {
    // A thread mostly sends to one name after another (a print server
    // answering its manager): it keeps the route of the last one.
    thread_local NetbiosRoute last;
    if (last.name != to || last.coded[0] == 0) last = NetbiosRoute(to);
    return send_to_route(last, data);
  }
  bool send_to_route(NetbiosRoute& route, std::span<const uint8_t> data) override {
    link_->refresh(route);
    if (route.placed)
      return send(DatagramType::DirectUnique, route.name, route.coded, route.address, route.port, data);
    // A B node that does not know where a name lives sends to everyone on
    // the segment; only the name's owner takes the datagram.
    return send(DatagramType::DirectUnique, route.name, route.coded, iface_.broadcast, nbt_port(), data);
  }
  bool send_group(const NetbiosName& to, std::span<const uint8_t> data) override {
    return send(DatagramType::DirectGroup, to, encode_netbios_name(to), iface_.broadcast, nbt_port(), data);
  }
  bool send_broadcast(std::span<const uint8_t> data) override {
    const NetbiosName all = netbios_name("*");
    return send(DatagramType::Broadcast, all, encode_netbios_name(all), iface_.broadcast, nbt_port(), data);
  }
  ReceiveHere receive_here(uint64_t timeout_ms, const std::function<bool()>& ready) override {
    return loop_ ? loop_->receive_here(timeout_ms, ready) : ReceiveHere::Unavailable;
  }
  bool hold_for_caller() override { return loop_ && loop_->hold(); }
  void release_for_caller() override {
    if (loop_) loop_->release();
  }

 private:
  bool send(DatagramType type, const NetbiosName& to, const CodedName& coded_to, uint32_t ip, uint16_t port,
            std::span<const uint8_t> data) {
    if (!ok()) return false;
    NbtDatagram h;  // the header; the data goes from the caller's bytes
    h.type = type;
    h.id = static_cast<uint16_t>(next_id_.fetch_add(1));
    h.source_ip = iface_.address;
    h.source_port = unicast_.local_port();
    h.source = name_;
    h.destination = to;
    // Each sending thread keeps its buffer: no allocation per datagram.
    thread_local std::vector<uint8_t> wire;
    encode_nbt_coded(h, own_.coded, coded_to, data, wire);
    return unicast_.send_to(ip, port, wire);
  }

  void on_datagram(uint32_t ip, uint16_t port, std::span<const uint8_t> bytes) {
    NbtDatagram d;
    std::span<const uint8_t> data;
    // Mostly from the device of the latest datagram, and to our own name.
    if (!decode_nbt_view(bytes, &d, &data, &last_source_, &own_)) return;
    if (ip == iface_.address && port == unicast_.local_port()) return;  // our own echo
    if (d.type != DatagramType::Broadcast && !addressed_to_us(d.destination)) return;
    // The datagrams of one exchange come from one device: the table is asked
    // again only for another sender or once it changed. The handler runs one
    // datagram at a time (the receive loop), so the route needs no lock of
    // its own.
    if (last_source_.name != d.source) last_source_ = NetbiosRoute(d.source);
    link_->refresh(last_source_);
    const bool elsewhere = last_source_.placed && (last_source_.address != ip || last_source_.port != port);
    if (routed_) {
      routed_(d.source, d.destination, d.type, data, Sender{ip, port, elsewhere});
      return;
    }
    // The table learns from the address the datagram really came from, and
    // only names it does not hold yet.
    if (elsewhere || (!last_source_.placed && !link_->learn_new(d.source, ip, port))) return;
    if (receiver_) receiver_(d.source, d.destination, d.type, data);
  }

  bool addressed_to_us(const NetbiosName& to) {
    if (to == name_) return true;
    std::lock_guard<std::mutex> g(mu_);
    for (auto& grp : groups_)
      if (grp == to) return true;
    return false;
  }

  std::shared_ptr<UdpLink::Impl> link_;
  Interface iface_;
  NetbiosName name_;
  NetbiosRoute own_{name_};  // our name, coded once
  NetbiosRoute last_source_;  // the latest datagram's sender (on_datagram)
  Receiver receiver_;
  RoutedReceiver routed_;
  UdpSocket unicast_, broadcast_;
  std::string error_;
  std::mutex mu_;
  std::vector<NetbiosName> groups_;
  std::atomic<uint32_t> next_id_{1};
  std::unique_ptr<ReceiveLoop> loop_;
};

}  // namespace

// All IPX sockets of one address share its UDP port.
struct UdpLink::Impl::IpxPort {
  uint32_t address = 0;
  UdpSocket socket;
  std::mutex dispatch_mu;
  std::map<uint16_t, std::function<void(const IpxPacket&, bool)>> sockets;
  std::unique_ptr<ReceiveLoop> loop;
  ~IpxPort() { loop.reset(); }

  void dispatch(uint32_t ip, std::span<const uint8_t> bytes, bool broadcast) {
    auto p = decode_ipx_packet(bytes);
    if (!p) return;
    // The source node names an IPv4 address: it must be the one it came from.
    auto claimed = ipv4_of_node(p->source.node);
    if (!claimed || *claimed != ip) return;
    std::lock_guard<std::mutex> g(dispatch_mu);
    auto it = sockets.find(p->destination.socket);
    if (it != sockets.end()) it->second(*p, broadcast);
  }
};

namespace {

class UdpIpxEndpoint final : public IpxEndpoint {
 public:
  UdpIpxEndpoint(std::shared_ptr<UdpLink::Impl> link, const Interface& iface, uint16_t socket,
                 Receiver receiver, const EndpointOptions& options)
      : link_(std::move(link)), iface_(iface), receiver_(std::move(receiver)) {
    address_ = ipx_address_of(iface, socket);
    port_ = shared_port(iface.address);
    if (!port_) return;
    {
      std::lock_guard<std::mutex> g(port_->dispatch_mu);
      if (port_->sockets.count(socket)) {
        error_ = "IPX socket " + std::to_string(socket) + " already open on " + ipv4_text(iface.address);
        port_.reset();
        return;
      }
      port_->sockets[socket] = [this](const IpxPacket& p, bool) { deliver(p); };
    }
    if (options.receive_broadcasts) {
      if (!broadcast_.open(iface.broadcast, ipx_port(), true, true)) {
        // Deaf to discovery: a failure, not a half-open endpoint.
        error_ = "IPX broadcasts not received: " + broadcast_.error();
        std::lock_guard<std::mutex> g(port_->dispatch_mu);
        port_->sockets.erase(socket);
        port_.reset();
        return;
      }
      auto port = port_;
      broadcast_loop_ = std::make_unique<ReceiveLoop>(
          std::vector<int>{broadcast_.fd()},
          [this](int, uint32_t ip, uint16_t, std::span<const uint8_t> bytes) {
            auto p = decode_ipx_packet(bytes);
            if (!p || p->destination.socket != address_.socket) return;
            auto claimed = ipv4_of_node(p->source.node);
            if (!claimed || *claimed != ip || ip == iface_.address) return;
            deliver(*p);
          });
    }
  }
  ~UdpIpxEndpoint() override {
    broadcast_loop_.reset();
    if (port_) {
      std::lock_guard<std::mutex> g(port_->dispatch_mu);
      port_->sockets.erase(address_.socket);
    }
  }

  bool ok() const override { return port_ != nullptr; }
  std::string error() const override { return error_; }
  const IpxAddress& address() const override { return address_; }

  bool send(const IpxAddress& to, std::span<const uint8_t> data) override {
    if (!port_) return false;
    uint32_t ip;
    if (to.node == kIpxBroadcastNode) {
      ip = iface_.broadcast;
    } else if (auto a = ipv4_of_node(to.node)) {
      ip = *a;
    } else {
      return false;
    }
    IpxPacket p;
    p.destination = to;
    p.source = address_;
    p.data.assign(data.begin(), data.end());
    return port_->socket.send_to(ip, ipx_port(), encode_ipx_packet(p));
  }
  ReceiveHere receive_here(uint64_t timeout_ms, const std::function<bool()>& ready) override {
    if (!port_ || !port_->loop) return ReceiveHere::Unavailable;
    return port_->loop->receive_here(timeout_ms, ready);
  }
  bool hold_for_caller() override { return port_ && port_->loop && port_->loop->hold(); }
  void release_for_caller() override {
    if (port_ && port_->loop) port_->loop->release();
  }

 private:
  void deliver(const IpxPacket& p) {
    const bool node_ok = p.destination.node == address_.node || p.destination.node == kIpxBroadcastNode;
    const bool net_ok = p.destination.network == 0 || p.destination.network == address_.network ||
                        p.destination.network == 0xFFFFFFFF;
    if (!node_ok || !net_ok) return;
    receiver_(p.source, p.data);
  }

  std::shared_ptr<UdpLink::Impl::IpxPort> shared_port(uint32_t address) {
    std::lock_guard<std::mutex> g(link_->mu);
    if (auto existing = link_->ipx_ports[address].lock()) return existing;
    auto port = std::make_shared<UdpLink::Impl::IpxPort>();
    port->address = address;
    if (!port->socket.open(address, ipx_port(), true, false)) {
      error_ = "IPX on " + ipv4_text(address) + ": " + port->socket.error();
      return nullptr;
    }
    UdpLink::Impl::IpxPort* raw = port.get();
    // Every socket of the address shares this loop, so callers of any of
    // them may wait on it.
    port->loop = std::make_unique<ReceiveLoop>(
        std::vector<int>{port->socket.fd()},
        [raw](int, uint32_t ip, uint16_t, std::span<const uint8_t> bytes) { raw->dispatch(ip, bytes, false); },
        true);
    link_->ipx_ports[address] = port;
    return port;
  }

  std::shared_ptr<UdpLink::Impl> link_;
  Interface iface_;
  Receiver receiver_;
  IpxAddress address_;
  std::shared_ptr<UdpLink::Impl::IpxPort> port_;
  UdpSocket broadcast_;
  std::unique_ptr<ReceiveLoop> broadcast_loop_;
  std::string error_;
};

}  // namespace

UdpLink::UdpLink() : impl_(std::make_shared<Impl>()) {}
UdpLink::~UdpLink() = default;

std::vector<Interface> UdpLink::interfaces() { return host_interfaces(); }

std::unique_ptr<NetbiosEndpoint> UdpLink::open_netbios(const Interface& iface,
                                                       const NetbiosName& name,
                                                       NetbiosEndpoint::Receiver receiver,
                                                       const EndpointOptions& options) {
  return std::make_unique<UdpNetbiosEndpoint>(impl_, iface, name, std::move(receiver), nullptr, options);
}

std::unique_ptr<IpxEndpoint> UdpLink::open_ipx(const Interface& iface, uint16_t socket,
                                               IpxEndpoint::Receiver receiver,
                                               const EndpointOptions& options) {
  return std::make_unique<UdpIpxEndpoint>(impl_, iface, socket, std::move(receiver), options);
}

std::unique_ptr<NetbiosEndpoint> UdpLink::open_routed_netbios(const Interface& iface,
                                                              const NetbiosName& name,
                                                              NetbiosEndpoint::RoutedReceiver receiver,
                                                              const EndpointOptions& options) {
  return std::make_unique<UdpNetbiosEndpoint>(impl_, iface, name, nullptr, std::move(receiver), options);
}

void UdpLink::learn_name(const NetbiosName& name, uint32_t address, uint16_t port) {
  impl_->learn(name, address, port);
}

void UdpLink::learn_route(NetbiosRoute& route, uint32_t address, uint16_t port) {
  impl_->learn_route(route, address, port);
}

// A carriage without a name table (the hub): nothing to tell.
std::unique_ptr<NetbiosEndpoint> Link::open_routed_netbios(const Interface& iface, const NetbiosName& name,
                                                          NetbiosEndpoint::RoutedReceiver receiver,
                                                          const EndpointOptions& options) {
  return open_netbios(
      iface, name,
      [receiver = std::move(receiver)](const NetbiosName& from, const NetbiosName& to, DatagramType type,
                                       std::span<const uint8_t> data) { receiver(from, to, type, data, Sender{}); },
      options);
}

}  // namespace platform::net
