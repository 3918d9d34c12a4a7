// The in-process hub: endpoints on interfaces with the same broadcast
// address form one segment, and datagrams are handed over on the sending
// thread.
#include <algorithm>
#include <atomic>
#include <map>

#include "platform/net.h"

namespace platform::net {

namespace {

// What the hub knows of one endpoint. The receiver runs under call_mu, and
// an endpoint's destructor takes call_mu to mark it closed: once it has
// returned, the receiver is not called again.
struct Port {
  uint64_t order = 0;  // when it was opened: datagrams reach ports in this order
  Interface iface;
  // Selects which fields count: name, groups and nb_receiver when true, ipx and ipx_receiver when
  // false. It also decides which indexes of the segment hold the port.
  bool netbios = true;
  NetbiosName name{};
  // Lets remove find the port's group entries without searching every group of the segment.
  std::vector<NetbiosName> groups;
  bool broadcasts = false;
  IpxAddress ipx;
  NetbiosEndpoint::Receiver nb_receiver;
  IpxEndpoint::Receiver ipx_receiver;
  // Recursive because a receiver may send, and the answer can come back to the same port on the
  // same thread while its first call is still running.
  std::recursive_mutex call_mu;
  // Read and cleared under call_mu. A sender works from a list taken earlier, so this flag is what
  // tells it that a port has closed since.
  bool open = true;
};
using PortRef = std::shared_ptr<Port>;

// The endpoints of one segment, indexed by what datagrams are addressed to,
// so that a send looks at its receivers only.
struct Segment {
  // Ports are appended as they open, so this list is already in delivery order.
  std::vector<PortRef> netbios;                         // broadcasts reach them all
  std::map<NetbiosName, PortRef> names;                 // unique names
  std::map<NetbiosName, std::vector<PortRef>> groups;   // group members
  // A multimap because ports with the same socket and node can differ in their network.
  std::multimap<std::pair<uint16_t, std::array<uint8_t, 6>>, PortRef> ipx;  // socket and node
  std::map<uint16_t, std::vector<PortRef>> ipx_broadcasts;                  // by socket
  // Each port that was added is in one of these two containers, so the other indexes need no look.
  bool empty() const { return netbios.empty() && ipx.empty(); }
};

// Keeps the order of the remaining ports, and does nothing if p is not in the list.
void erase_port(std::vector<PortRef>& v, const PortRef& p) { v.erase(std::remove(v.begin(), v.end(), p), v.end()); }

// Ports are sorted by opening order, which also brings duplicates side by side for unique to drop.
// A port found both by its own name and as a group member gives, say, orders 3, 1, 3 and ends as
// 1, 3.
void by_order(std::vector<PortRef>& v) {
  std::sort(v.begin(), v.end(), [](const PortRef& a, const PortRef& b) { return a->order < b->order; });
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

// The state shared by a link and its endpoints. mu guards everything here but the frame counter,
// and is held only to change or search the indexes, never while a receiver or the observer runs.
// Those may therefore send or open and close endpoints themselves. Senders take a list of ports
// under mu, let go of it, and then lock each port's call_mu in turn.
struct MemoryLink::Hub {
  std::mutex mu;
  std::vector<Interface> local;
  std::map<uint32_t, Segment> segments;  // by broadcast address
  uint64_t opened = 0;
  // Held by shared pointer so that a sender can call it without mu, and so that an observer
  // replaced meanwhile lives until that call ends.
  std::shared_ptr<const std::function<void(const Frame&)>> observer;
  // Atomic since senders count without taking mu.
  std::atomic<size_t> frames{0};

  std::shared_ptr<const std::function<void(const Frame&)>> current_observer() {
    std::lock_guard<std::mutex> g(mu);
    return observer;
  }

  // Called with mu held.
  void add(const PortRef& p) {
    // Numbers start at 1 and are not reused, so they give a strict opening order over all
    // segments.
    p->order = ++opened;
    // The first port on a broadcast address creates its segment here; remove drops it with the
    // last one.
    Segment& s = segments[p->iface.broadcast];
    if (p->netbios) {
      s.netbios.push_back(p);
      // open_netbios has found the name free under this same lock, so no other port's entry is
      // overwritten.
      s.names[p->name] = p;
    } else {
      s.ipx.emplace(std::make_pair(p->ipx.socket, p->ipx.node), p);
      if (p->broadcasts) s.ipx_broadcasts[p->ipx.socket].push_back(p);
    }
  }

  // Closes the port first, then takes it out of the indexes. Taking call_mu waits for a receiver
  // running on another thread, while an endpoint destroyed from inside its own receiver gets
  // through because the lock is recursive. call_mu is released before mu is taken: a running
  // receiver may need mu to send, and holding both here could deadlock.
  void remove(const PortRef& p) {
    {
      std::lock_guard<std::recursive_mutex> call(p->call_mu);
      p->open = false;
    }
    std::lock_guard<std::mutex> g(mu);
    auto seg = segments.find(p->iface.broadcast);
    if (seg == segments.end()) return;
    Segment& s = seg->second;
    if (p->netbios) {
      erase_port(s.netbios, p);
      auto n = s.names.find(p->name);
      // The entry goes only if it is this port's own.
      if (n != s.names.end() && n->second == p) s.names.erase(n);
      for (auto& g : p->groups) {
        auto it = s.groups.find(g);
        // A group joined twice is listed twice in p->groups, so the second pass may find it
        // already gone.
        if (it == s.groups.end()) continue;
        erase_port(it->second, p);
        if (it->second.empty()) s.groups.erase(it);
      }
    } else {
      auto range = s.ipx.equal_range(std::make_pair(p->ipx.socket, p->ipx.node));
      // Several ports can share the key, so the right one is found by pointer. The loop must stop
      // after the erase, which invalidates the iterator.
      for (auto it = range.first; it != range.second; ++it)
        if (it->second == p) {
          s.ipx.erase(it);
          break;
        }
      auto b = s.ipx_broadcasts.find(p->ipx.socket);
      if (b != s.ipx_broadcasts.end()) {
        erase_port(b->second, p);
        if (b->second.empty()) s.ipx_broadcasts.erase(b);
      }
    }
    // This comes last because s refers into the element being erased.
    if (s.empty()) segments.erase(seg);
  }

  void join(const PortRef& p, const NetbiosName& group) {
    std::lock_guard<std::mutex> g(mu);
    // A repeated join adds another entry to this list, but the search below keeps the port in the
    // group's members once, so it gets each datagram once.
    p->groups.push_back(group);
    auto seg = segments.find(p->iface.broadcast);
    if (seg == segments.end()) return;  // a failed endpoint is on no segment
    auto& members = seg->second.groups[group];
    if (std::find(members.begin(), members.end(), p) == members.end()) members.push_back(p);
  }

  // The NetBIOS ports of the sender's segment that take a datagram.
  std::vector<PortRef> netbios_receivers(const PortRef& from, DatagramType type, const NetbiosName& to) {
    // The result holds its own references, so the ports stay alive while the sender delivers
    // without mu, even if their endpoints go away.
    std::vector<PortRef> out;
    std::lock_guard<std::mutex> g(mu);
    auto seg = segments.find(from->iface.broadcast);
    if (seg == segments.end()) return out;
    const Segment& s = seg->second;
    if (type == DatagramType::Broadcast) {
      out = s.netbios;
    } else {
      // A name has at most one unique owner, and a group datagram reaches that owner as well as
      // the group's members.
      if (auto n = s.names.find(to); n != s.names.end()) out.push_back(n->second);
      if (type == DatagramType::DirectGroup) {
        if (auto it = s.groups.find(to); it != s.groups.end()) {
          out.insert(out.end(), it->second.begin(), it->second.end());
          by_order(out);
        }
      }
    }
    // The sending port does not hear itself; other ports on the same interface do.
    erase_port(out, from);
    return out;
  }

  std::vector<PortRef> ipx_receivers(const PortRef& from, const IpxAddress& to) {
    std::vector<PortRef> out;
    std::lock_guard<std::mutex> g(mu);
    auto seg = segments.find(from->iface.broadcast);
    if (seg == segments.end()) return out;
    const Segment& s = seg->second;
    // A broadcast is looked up by socket alone, and reaches only ports opened to receive
    // broadcasts.
    if (to.node == kIpxBroadcastNode) {
      if (auto b = s.ipx_broadcasts.find(to.socket); b != s.ipx_broadcasts.end()) out = b->second;
    } else {
      auto range = s.ipx.equal_range(std::make_pair(to.socket, to.node));
      for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
      by_order(out);
    }
    // Drops the sender and ports on another network. Networks 0 and 0xFFFFFFFF in the destination
    // match any port, while a destination network of 5 keeps only ports whose network is 5.
    std::erase_if(out, [&](const PortRef& p) {
      return p == from || (to.network != 0 && to.network != 0xFFFFFFFF && to.network != p->ipx.network);
    });
    return out;
  }
};

namespace {

class MemoryNetbiosEndpoint final : public NetbiosEndpoint {
 public:
  MemoryNetbiosEndpoint(std::shared_ptr<MemoryLink::Hub> hub, std::shared_ptr<Port> port,
                        std::string error)
      : hub_(std::move(hub)), port_(std::move(port)), error_(std::move(error)) {}
  ~MemoryNetbiosEndpoint() override {
    // An endpoint with an error was never passed to Hub::add, so there is nothing to unregister.
    if (error_.empty()) hub_->remove(port_);
  }
  bool ok() const override { return error_.empty(); }
  std::string error() const override { return error_; }
  const NetbiosName& name() const override { return port_->name; }
  const Interface& interface() const override { return port_->iface; }
  void join_group(const NetbiosName& group) override { hub_->join(port_, group); }
  bool send_unique(const NetbiosName& to, std::span<const uint8_t> data) override {
    return send(DatagramType::DirectUnique, to, data);
  }
  bool send_group(const NetbiosName& to, std::span<const uint8_t> data) override {
    return send(DatagramType::DirectGroup, to, data);
  }
  bool send_broadcast(std::span<const uint8_t> data) override {
    // The receivers are chosen by the type; the name is only what they and the observer are shown
    // as the destination.
    return send(DatagramType::Broadcast, netbios_name("*"), data);
  }

 private:
  bool send(DatagramType type, const NetbiosName& to, std::span<const uint8_t> data) {
    if (!ok()) return false;
    // Counts each send once, however many ports take it, and not at all for a failed endpoint.
    hub_->frames.fetch_add(1);
    // Receivers may send in turn, on this thread, before this returns: they
    // are handed a copy, so nothing they do can change the bytes under the
    // receivers still to come.
    const std::vector<uint8_t> bytes(data.begin(), data.end());
    // The observer runs before the receivers and sees datagrams that no port takes.
    if (auto observer = hub_->current_observer()) {
      MemoryLink::Frame f;
      f.kind = MemoryLink::Frame::Netbios;
      f.from_interface = port_->iface;
      f.nb_type = type;
      f.nb_from = port_->name;
      f.nb_to = to;
      f.data = bytes;
      (*observer)(f);
    }
    for (auto& p : hub_->netbios_receivers(port_, type, to)) {
      std::lock_guard<std::recursive_mutex> call(p->call_mu);
      // The port may have closed since the list was made. Testing under call_mu means that it
      // cannot close between the test and the call.
      if (p->open && p->nb_receiver) p->nb_receiver(port_->name, to, type, bytes);
    }
    // As with a real datagram, true means sent, not received: it is returned even if no port took
    // the data.
    return true;
  }

  std::shared_ptr<MemoryLink::Hub> hub_;
  std::shared_ptr<Port> port_;
  std::string error_;
};

// Works as the NetBIOS endpoint does, but the port is known by its IPX address and the receiver is
// told only the sender's address, not the destination.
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
    hub_->frames.fetch_add(1);
    // Receivers may send again before this returns, so all of them read from a copy that the
    // caller's buffer cannot affect.
    const std::vector<uint8_t> bytes(data.begin(), data.end());
    if (auto observer = hub_->current_observer()) {
      MemoryLink::Frame f;
      f.kind = MemoryLink::Frame::Ipx;
      f.from_interface = port_->iface;
      f.ipx_from = port_->ipx;
      f.ipx_to = to;
      f.data = bytes;
      (*observer)(f);
    }
    for (auto& p : hub_->ipx_receivers(port_, to)) {
      std::lock_guard<std::recursive_mutex> call(p->call_mu);
      // The same test under call_mu as for NetBIOS, for ports closed since the list was made.
      if (p->open && p->ipx_receiver) p->ipx_receiver(port_->ipx, bytes);
    }
    return true;
  }

 private:
  std::shared_ptr<MemoryLink::Hub> hub_;
  std::shared_ptr<Port> port_;
  std::string error_;
};

}  // namespace

// Endpoints share ownership of the hub, so they can still send and unregister after the link
// itself is destroyed.
MemoryLink::MemoryLink() : hub_(std::make_shared<Hub>()) {}
MemoryLink::~MemoryLink() = default;

Interface MemoryLink::make_interface(std::string name, uint32_t address, uint32_t netmask) {
  Interface i;
  i.name = std::move(name);
  i.address = address;
  i.netmask = netmask;
  // Sets all host bits: address 0x0A000005 with mask 0xFFFFFF00 gives 0x0A0000FF. Since this value
  // is the key of the segment, interfaces of one subnet get to hear each other.
  i.broadcast = address | ~netmask;
  return i;
}

// Only adds to what interfaces() lists. Endpoints can be opened on an interface that was not added
// here.
void MemoryLink::add_local_interface(const Interface& iface) {
  std::lock_guard<std::mutex> g(hub_->mu);
  hub_->local.push_back(iface);
}

void MemoryLink::set_observer(std::function<void(const Frame&)> observer) {
  // An empty function is stored as a null pointer, so senders need to test the pointer only. A
  // send already under way may still call the previous observer after this returns.
  auto shared = observer ? std::make_shared<const std::function<void(const Frame&)>>(std::move(observer)) : nullptr;
  std::lock_guard<std::mutex> g(hub_->mu);
  hub_->observer = std::move(shared);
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
  // Held from the name check to the add, so that two threads cannot both register the same name.
  std::lock_guard<std::mutex> g(hub_->mu);
  // A unique name can be registered once per segment.
  if (auto seg = hub_->segments.find(iface.broadcast);
      seg != hub_->segments.end() && seg->second.names.count(name))
    return std::make_unique<MemoryNetbiosEndpoint>(
        hub_, port, "name " + netbios_text(name) + " is already registered on the segment");
  // Once mu is released the receiver can be called from a sender's thread, possibly before the
  // caller has the endpoint in hand. The port is therefore filled in completely beforehand.
  hub_->add(port);
  return std::make_unique<MemoryNetbiosEndpoint>(hub_, port, std::string());
}

std::unique_ptr<IpxEndpoint> MemoryLink::open_ipx(const Interface& iface, uint16_t socket,
                                                  IpxEndpoint::Receiver receiver,
                                                  const EndpointOptions& options) {
  auto port = std::make_shared<Port>();
  port->iface = iface;
  port->netbios = false;
  // The address follows from the interface and the socket, so opening the same socket twice on one
  // interface gives equal addresses and is refused below.
  port->ipx = ipx_address_of(iface, socket);
  port->broadcasts = options.receive_broadcasts;
  port->ipx_receiver = std::move(receiver);
  std::lock_guard<std::mutex> g(hub_->mu);
  // Unlike NetBIOS names, which are unique per segment, an IPX address is checked against every
  // segment. The key finds ports with the same socket and node, and the full comparison then takes
  // in the network.
  for (auto& [broadcast, segment] : hub_->segments) {
    auto range = segment.ipx.equal_range(std::make_pair(port->ipx.socket, port->ipx.node));
    for (auto it = range.first; it != range.second; ++it)
      if (it->second->ipx == port->ipx)
        return std::make_unique<MemoryIpxEndpoint>(hub_, port, "IPX socket already open");
  }
  hub_->add(port);
  return std::make_unique<MemoryIpxEndpoint>(hub_, port, std::string());
}

namespace {
// Null stands for the default UDP link. The pointer is not owned.
std::atomic<Link*> g_link{nullptr};
}  // namespace

Link& link() {
  if (Link* l = g_link.load()) return *l;
  // Built on the first call that finds no link set, so a program that sets its own link beforehand
  // does not create it. The language makes this initialisation safe between threads.
  static UdpLink udp;
  return udp;
}

// The link must outlive its use, and references that link() gave out earlier still lead to the
// previous one. Null brings back the UDP link.
void set_link(Link* l) { g_link.store(l); }

}  // namespace platform::net
