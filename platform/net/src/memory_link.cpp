// The in-process hub: endpoints on interfaces with the same broadcast
// address form one segment, and datagrams are handed over on the sending
// thread.
#include <algorithm>
#include <atomic>

#include "platform/net.h"

namespace platform::net {

namespace {

// What the hub knows of one endpoint. The receiver runs under call_mu, and
// an endpoint's destructor takes call_mu to mark it closed: once it has
// returned, the receiver is not called again.
struct Port {
  Interface iface;
  bool netbios = true;
  NetbiosName name{};
  std::vector<NetbiosName> groups;
  bool broadcasts = false;
  IpxAddress ipx;
  NetbiosEndpoint::Receiver nb_receiver;
  IpxEndpoint::Receiver ipx_receiver;
  std::recursive_mutex call_mu;
  bool open = true;
};

}  // namespace

struct MemoryLink::Hub {
  std::mutex mu;
  std::vector<Interface> local;
  std::vector<std::shared_ptr<Port>> ports;
  std::function<void(const Frame&)> observer;
  std::atomic<size_t> frames{0};

  void observe(const Frame& f) {
    frames.fetch_add(1);
    std::function<void(const Frame&)> obs;
    {
      std::lock_guard<std::mutex> g(mu);
      obs = observer;
    }
    if (obs) obs(f);
  }

  std::vector<std::shared_ptr<Port>> segment(const Interface& from) {
    std::lock_guard<std::mutex> g(mu);
    std::vector<std::shared_ptr<Port>> out;
    for (auto& p : ports)
      if (p->iface.broadcast == from.broadcast) out.push_back(p);
    return out;
  }

  void remove(const std::shared_ptr<Port>& p) {
    {
      std::lock_guard<std::recursive_mutex> call(p->call_mu);
      p->open = false;
    }
    std::lock_guard<std::mutex> g(mu);
    ports.erase(std::remove(ports.begin(), ports.end(), p), ports.end());
  }
};

namespace {

class MemoryNetbiosEndpoint final : public NetbiosEndpoint {
 public:
  MemoryNetbiosEndpoint(std::shared_ptr<MemoryLink::Hub> hub, std::shared_ptr<Port> port,
                        std::string error)
      : hub_(std::move(hub)), port_(std::move(port)), error_(std::move(error)) {}
  ~MemoryNetbiosEndpoint() override {
    if (error_.empty()) hub_->remove(port_);
  }
  bool ok() const override { return error_.empty(); }
  std::string error() const override { return error_; }
  const NetbiosName& name() const override { return port_->name; }
  const Interface& interface() const override { return port_->iface; }
  void join_group(const NetbiosName& group) override {
    std::lock_guard<std::mutex> g(hub_->mu);
    port_->groups.push_back(group);
  }
  bool send_unique(const NetbiosName& to, std::span<const uint8_t> data) override {
    return send(DatagramType::DirectUnique, to, data);
  }
  bool send_group(const NetbiosName& to, std::span<const uint8_t> data) override {
    return send(DatagramType::DirectGroup, to, data);
  }
  bool send_broadcast(std::span<const uint8_t> data) override {
    return send(DatagramType::Broadcast, netbios_name("*"), data);
  }

 private:
  bool send(DatagramType type, const NetbiosName& to, std::span<const uint8_t> data) {
    if (!ok()) return false;
    MemoryLink::Frame f;
    f.kind = MemoryLink::Frame::Netbios;
    f.from_interface = port_->iface;
    f.nb_type = type;
    f.nb_from = port_->name;
    f.nb_to = to;
    f.data.assign(data.begin(), data.end());
    hub_->observe(f);
    for (auto& p : hub_->segment(port_->iface)) {
      if (p == port_ || !p->netbios) continue;
      bool wanted;
      {
        std::lock_guard<std::mutex> g(hub_->mu);
        if (type == DatagramType::Broadcast)
          wanted = true;
        else if (type == DatagramType::DirectUnique)
          wanted = p->name == to;
        else
          wanted = p->name == to || std::find(p->groups.begin(), p->groups.end(), to) != p->groups.end();
      }
      if (!wanted) continue;
      std::lock_guard<std::recursive_mutex> call(p->call_mu);
      if (p->open && p->nb_receiver) p->nb_receiver(port_->name, to, type, f.data);
    }
    return true;
  }

  std::shared_ptr<MemoryLink::Hub> hub_;
  std::shared_ptr<Port> port_;
  std::string error_;
};

class MemoryIpxEndpoint final : public IpxEndpoint {
 public:
  MemoryIpxEndpoint(std::shared_ptr<MemoryLink::Hub> hub, std::shared_ptr<Port> port,
                    std::string error)
      : hub_(std::move(hub)), port_(std::move(port)), error_(std::move(error)) {}
  ~MemoryIpxEndpoint() override {
    if (error_.empty()) hub_->remove(port_);
  }
  bool ok() const override { return error_.empty(); }
  std::string error() const override { return error_; }
  const IpxAddress& address() const override { return port_->ipx; }
  bool send(const IpxAddress& to, std::span<const uint8_t> data) override {
    if (!ok()) return false;
    MemoryLink::Frame f;
    f.kind = MemoryLink::Frame::Ipx;
    f.from_interface = port_->iface;
    f.ipx_from = port_->ipx;
    f.ipx_to = to;
    f.data.assign(data.begin(), data.end());
    hub_->observe(f);
    const bool broadcast = to.node == kIpxBroadcastNode;
    for (auto& p : hub_->segment(port_->iface)) {
      if (p == port_ || p->netbios || p->ipx.socket != to.socket) continue;
      if (broadcast ? !p->broadcasts : p->ipx.node != to.node) continue;
      if (to.network != 0 && to.network != 0xFFFFFFFF && to.network != p->ipx.network) continue;
      std::lock_guard<std::recursive_mutex> call(p->call_mu);
      if (p->open && p->ipx_receiver) p->ipx_receiver(port_->ipx, f.data);
    }
    return true;
  }

 private:
  std::shared_ptr<MemoryLink::Hub> hub_;
  std::shared_ptr<Port> port_;
  std::string error_;
};

}  // namespace

MemoryLink::MemoryLink() : hub_(std::make_shared<Hub>()) {}
MemoryLink::~MemoryLink() = default;

Interface MemoryLink::make_interface(std::string name, uint32_t address, uint32_t netmask) {
  Interface i;
  i.name = std::move(name);
  i.address = address;
  i.netmask = netmask;
  i.broadcast = address | ~netmask;
  return i;
}

void MemoryLink::add_local_interface(const Interface& iface) {
  std::lock_guard<std::mutex> g(hub_->mu);
  hub_->local.push_back(iface);
}

void MemoryLink::set_observer(std::function<void(const Frame&)> observer) {
  std::lock_guard<std::mutex> g(hub_->mu);
  hub_->observer = std::move(observer);
}

size_t MemoryLink::frames_sent() const { return hub_->frames.load(); }

std::vector<Interface> MemoryLink::interfaces() {
  std::lock_guard<std::mutex> g(hub_->mu);
  return hub_->local;
}

std::unique_ptr<NetbiosEndpoint> MemoryLink::open_netbios(const Interface& iface,
                                                          const NetbiosName& name,
                                                          NetbiosEndpoint::Receiver receiver,
                                                          const EndpointOptions& options) {
  auto port = std::make_shared<Port>();
  port->iface = iface;
  port->netbios = true;
  port->name = name;
  port->broadcasts = options.receive_broadcasts;
  port->nb_receiver = std::move(receiver);
  std::lock_guard<std::mutex> g(hub_->mu);
  // A unique name can be registered once per segment.
  for (auto& p : hub_->ports) {
    if (p->netbios && p->name == name && p->iface.broadcast == iface.broadcast)
      return std::make_unique<MemoryNetbiosEndpoint>(
          hub_, port, "name " + netbios_text(name) + " is already registered on the segment");
  }
  hub_->ports.push_back(port);
  return std::make_unique<MemoryNetbiosEndpoint>(hub_, port, std::string());
}

std::unique_ptr<IpxEndpoint> MemoryLink::open_ipx(const Interface& iface, uint16_t socket,
                                                  IpxEndpoint::Receiver receiver,
                                                  const EndpointOptions& options) {
  auto port = std::make_shared<Port>();
  port->iface = iface;
  port->netbios = false;
  port->ipx = ipx_address_of(iface, socket);
  port->broadcasts = options.receive_broadcasts;
  port->ipx_receiver = std::move(receiver);
  std::lock_guard<std::mutex> g(hub_->mu);
  for (auto& p : hub_->ports) {
    if (!p->netbios && p->ipx == port->ipx)
      return std::make_unique<MemoryIpxEndpoint>(hub_, port, "IPX socket already open");
  }
  hub_->ports.push_back(port);
  return std::make_unique<MemoryIpxEndpoint>(hub_, port, std::string());
}

namespace {
std::atomic<Link*> g_link{nullptr};
}  // namespace

Link& link() {
  if (Link* l = g_link.load()) return *l;
  static UdpLink udp;
  return udp;
}

void set_link(Link* l) { g_link.store(l); }

}  // namespace platform::net
