#include "transport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "diagnostics.h"
#include "platform/bytes.h"
#include "platform/clock.h"

namespace sarvid {

namespace net = platform::net;

bool is_discovery_datagram(std::span<const uint8_t> datagram) {
  platform::ByteReader r(datagram);
  uint16_t mark = r.u16le();
  if (!r.ok()) return false;
  if (mark == 0x005C) return true;
  if (mark != 0xFFFF) return false;
  r.seek(8);
  uint16_t command = r.u16le();
  if (!r.ok()) return false;
  switch (command) {
    case 121: case 122: case 129: case 130: case 131: case 132: case 256: case 257:
      return true;
    default:
      return false;
  }
}

// The turn is told apart without a lock; an atomic that needed one would
// bring it back.
static_assert(std::atomic<std::thread::id>::is_always_lock_free);

Transport::~Transport() = default;

void Transport::enqueue(std::span<const uint8_t> data, const BrellocAddress& source,
                        const net::Sender& sender) {
  const bool discovery = is_discovery_datagram(data);
  // The answer the turn's caller waits for, read on its own thread while
  // nothing else is queued: it goes straight to the caller's recv. Older
  // replies would be queued (the count is read after every datagram handed
  // over before this one was queued), so the answer is the oldest one.
  if (!discovery && turn_.load() == std::this_thread::get_id() && !turn_held_ && reply_count_.load() == 0 &&
      is_same_address(source, turn_from_)) {
    turn_data_.assign(data.begin(), data.end());
    turn_sender_ = sender;
    turn_held_ = true;
    return;
  }
  ReceivedDatagram d;
  d.source = source;
  d.sender = sender;
  d.arrived_ms = platform::now_ms();
  std::shared_ptr<Activity> activity;
  {
    std::lock_guard<std::mutex> g(mu_);
    // A buffer a reply was taken out of before: a steady exchange copies
    // each datagram without allocating.
    if (!spare_.empty()) {
      d.data = std::move(spare_.back());
      spare_.pop_back();
    }
    d.data.assign(data.begin(), data.end());
    activity = activity_;
    auto& queue = discovery ? discovery_ : replies_;
    // A flood from the network must not grow the queue without end: the
    // oldest entry goes first.
    if (queue.size() >= kQueueLimit) queue.pop_front();
    queue.push_back(std::move(d));
    reply_count_.store(replies_.size());
    generation_.fetch_add(1);
  }
  cv_.notify_all();
  if (discovery && activity) {
    {
      std::lock_guard<std::mutex> g(activity->mu);
      ++activity->generation;
    }
    activity->cv.notify_all();
  }
}

std::optional<RecvResult> Transport::take_queued(const BrellocAddress& from, size_t limit,
                                                 std::vector<uint8_t>* out, net::Sender* sender) {
  auto it = std::find_if(replies_.begin(), replies_.end(),
                         [&](const ReceivedDatagram& d) { return is_same_address(d.source, from); });
  if (it == replies_.end()) return std::nullopt;
  const bool too_long = it->data.size() > limit;
  // The caller's buffer goes back for the next datagram to be copied into.
  out->swap(it->data);
  if (spare_.size() < kSpareBuffers && it->data.capacity() > 0) spare_.push_back(std::move(it->data));
  if (sender) *sender = it->sender;
  replies_.erase(it);
  reply_count_.store(replies_.size());
  return too_long ? RecvResult::TooLong : RecvResult::Taken;
}

RecvResult Transport::recv(const BrellocAddress& from, uint64_t timeout_ms, size_t limit,
                           std::vector<uint8_t>* out, net::Sender* sender) {
  if (!out || timeout_ms == 0) return RecvResult::None;
  platform::Clock& clock = platform::clock();
  const uint64_t start = clock.now_ms();
  bool can_read = true;  // until the endpoint says it cannot
  // The caller whose exchange took the turn looks at the queue only when
  // something is queued, and so takes no lock while its answers come
  // straight to it; the others look under the lock.
  std::unique_lock<std::mutex> lock(mu_, std::defer_lock);
  for (bool first = true;; first = false) {
    const bool turn = turn_.load() == std::this_thread::get_id();
    if (turn && turn_held_ && is_same_address(turn_from_, from)) {
      turn_held_ = false;
      const bool too_long = turn_data_.size() > limit;
      out->swap(turn_data_);
      if (sender) *sender = turn_sender_;
      return too_long ? RecvResult::TooLong : RecvResult::Taken;
    }
    // Read before the queue is: what is queued after it shows as a change.
    uint64_t seen = generation_.load();
    if (!turn || reply_count_.load() > 0) {
      if (!lock.owns_lock()) lock.lock();
      seen = generation_.load();
      if (auto r = take_queued(from, limit, out, sender)) return *r;
    }
    const uint64_t now = first ? start : clock.now_ms();
    if (now - start >= timeout_ms) return RecvResult::None;
    const uint64_t left = timeout_ms - (now - start);
    bool reading = false;
    if (can_read && turn) {
      reading = true;
    } else if (can_read) {
      bool expected = false;
      if (!lock.owns_lock()) lock.lock();
      reading = reader_.compare_exchange_strong(expected, true);
    }
    if (reading) {
      if (lock.owns_lock()) lock.unlock();
      // Two captures: small enough for the function to hold without allocating.
      const struct {
        uint64_t seen;
        bool turn;
      } asked{seen, turn};
      const auto r = receive_here(clock.real_wait_ms(left), [this, &asked] {
        return generation_.load() != asked.seen || (asked.turn && turn_held_);
      });
      // Nothing in the grace of a fake clock: its time moves on, as in a
      // wait on the clock.
      if (r == net::ReceiveHere::TimedOut && clock.is_fake()) clock.sleep_ms(left);
      if (r == net::ReceiveHere::Unavailable && turn) {
        // Nobody may keep the endpoint from its receive thread without reading it.
        end_exchange();
      }
      if (!turn) release_reader();  // another waiter may take over reading
      if (r != net::ReceiveHere::Unavailable) continue;
      can_read = false;
    }
    if (!lock.owns_lock()) lock.lock();
    // Counted before the condition is asked, so that a reader that lets go
    // without the lock (end_exchange) sees that it must wake us.
    waiters_.fetch_add(1);
    clock.wait_for(lock, cv_, left, [&] { return generation_.load() != seen || (can_read && !reader_.load()); });
    waiters_.fetch_sub(1);
  }
}

void Transport::release_reader() {
  reader_.store(false);
  if (waiters_.load() == 0) return;
  // A waiter that found the reading taken is either already asleep on cv_
  // (and holds mu_ until it is) or will see it free.
  { std::lock_guard<std::mutex> g(mu_); }
  cv_.notify_all();
}

bool Transport::begin_exchange(const BrellocAddress& from) {
  bool expected = false;
  if (!reader_.compare_exchange_strong(expected, true)) return false;
  turn_from_ = from;
  turn_held_ = false;
  turn_.store(std::this_thread::get_id());
  if (hold_endpoint()) return true;
  turn_.store({});
  release_reader();
  return false;
}

void Transport::end_exchange() {
  if (turn_.load() != std::this_thread::get_id()) return;
  turn_.store({});
  if (turn_held_) {
    // An answer the exchange did not take (it gave up first): queued like
    // any late reply, for the next exchange to flush.
    turn_held_ = false;
    enqueue(turn_data_, turn_from_, turn_sender_);
  }
  release_endpoint();
  release_reader();
}

size_t Transport::flush_replies(const BrellocAddress& from) {
  if (reply_count_.load() == 0) return 0;
  std::lock_guard<std::mutex> g(mu_);
  const size_t before = replies_.size();
  replies_.erase(std::remove_if(replies_.begin(), replies_.end(),
                                [&](const ReceivedDatagram& d) { return is_same_address(d.source, from); }),
                 replies_.end());
  reply_count_.store(replies_.size());
  return before - replies_.size();
}

bool Transport::dequeue(ReceivedDatagram* out) {
  std::lock_guard<std::mutex> g(mu_);
  if (discovery_.empty()) return false;
  *out = std::move(discovery_.front());
  discovery_.pop_front();
  return true;
}

void Transport::purge(uint64_t age_ms) {
  const uint64_t now = platform::now_ms();
  auto old = [&](const ReceivedDatagram& d) { return now - d.arrived_ms > age_ms; };
  std::lock_guard<std::mutex> g(mu_);
  replies_.erase(std::remove_if(replies_.begin(), replies_.end(), old), replies_.end());
  reply_count_.store(replies_.size());
  discovery_.erase(std::remove_if(discovery_.begin(), discovery_.end(), old), discovery_.end());
}

size_t Transport::queued_replies() {
  std::lock_guard<std::mutex> g(mu_);
  return replies_.size();
}

size_t Transport::queued_discovery() {
  std::lock_guard<std::mutex> g(mu_);
  return discovery_.size();
}

BrellocAddress address_of(const net::NetbiosName& name) {
  BrellocAddress a;
  std::copy(name.begin(), name.end(), a.begin());
  return a;
}

BrellocAddress address_of(const net::IpxAddress& ipx) {
  BrellocAddress a{};
  platform::ByteWriter w(a);
  w.u32be(ipx.network).bytes(ipx.node.data(), ipx.node.size()).u16be(ipx.socket);
  return a;
}

net::IpxAddress ipx_of(const BrellocAddress& a) {
  platform::ByteReader r(a.data(), a.size());
  net::IpxAddress ipx;
  ipx.network = r.u32be();
  r.bytes(ipx.node.data(), ipx.node.size());
  ipx.socket = r.u16be();
  return ipx;
}

net::NetbiosName netbios_of(const BrellocAddress& a) {
  size_t n = 0;
  while (n < 15 && a[n] != 0) ++n;
  return net::netbios_name(std::string_view(reinterpret_cast<const char*>(a.data()), n));
}

BrellocAddress netbios_device_address(const std::string& name) {
  return address_of(net::netbios_name(std::string_view(name).substr(0, 8)));
}

namespace {

// Our endpoints: the command exchanges wait for their answers on their own
// threads.
net::EndpointOptions endpoint_options() {
  net::EndpointOptions o;
  o.callers_wait = true;
  return o;
}

// Our own name on one LANA. The process id keeps two instances started in
// the same second apart; the time keeps hosts with equal process ids apart.
std::string make_own_name(int lana) {
  char text[32];
  std::snprintf(text, sizeof text, "QBC%04X%06X%02d",
                static_cast<unsigned>(platform::wall_time() & 0xFFFF),
                static_cast<unsigned>(::getpid()) & 0xFFFFFF, lana % 100);
  return std::string(text).substr(0, 15);
}

}  // namespace

NetbiosTransport::NetbiosTransport(net::Link& link, const net::Interface& iface, int lana, bool winsock)
    : Transport(Kind::Netbios), link_(&link), iface_(iface), lana_(lana), winsock_(winsock),
      own_name_(make_own_name(lana)) {
  own_ = net::netbios_name(own_name_);
  endpoint_ = link.open_routed_netbios(
      iface, own_,
      [this](const net::NetbiosName& from, const net::NetbiosName& to, net::DatagramType,
             std::span<const uint8_t> data, const net::Sender& sender) {
        // Only what is addressed to our own name is ours; the sender is kept
        // as its exact 16-byte name.
        if (to != own_ || data.empty()) return;
        // A datagram in the name of a device that lives elsewhere is not
        // its reply; only an answer to a discovery run may move the device.
        if (sender.elsewhere && !is_discovery_datagram(data)) return;
        enqueue(data, address_of(from), sender);
      },
      endpoint_options());
  if (!endpoint_->ok())
    report("NetBIOS name " + own_name_ + " on " + iface.name + " (" + net::ipv4_text(iface.address) +
           "): " + endpoint_->error());
}

NetbiosTransport::~NetbiosTransport() { endpoint_.reset(); }

int NetbiosTransport::send(std::span<const uint8_t> data, const BrellocAddress& to) {
  if (!endpoint_->ok()) return 1;
  return endpoint_->send_unique(netbios_of(to), data) ? 0 : 1;
}

int NetbiosTransport::send(std::span<const uint8_t> data, const BrellocAddress& to, net::NetbiosRoute& route) {
  if (!endpoint_->ok()) return 1;
  // A device's address is its padded name already: the route is made again
  // only for another one.
  if (route.coded[0] == 0 || route.name != to) route = net::NetbiosRoute(netbios_of(to));
  return endpoint_->send_to_route(route, data) ? 0 : 1;
}

void NetbiosTransport::confirm_route(const BrellocAddress& device, const net::Sender& sender) {
  if (sender.address == 0) return;  // a carriage without addresses
  link_->learn_name(net::NetbiosName(device), sender.address, sender.port);
}

void NetbiosTransport::confirm_route(const BrellocAddress& device, const net::Sender& sender,
                                     net::NetbiosRoute& route) {
  if (sender.address == 0) return;
  if (route.coded[0] == 0 || route.name != net::NetbiosName(device)) return confirm_route(device, sender);
  link_->learn_route(route, sender.address, sender.port);
}

IpxTransport::IpxTransport(net::Link& link, const net::Interface& iface, uint16_t socket)
    : Transport(Kind::Ipx), socket_(socket) {
  endpoint_ = link.open_ipx(
      iface, socket,
      [this](const net::IpxAddress& from, std::span<const uint8_t> data) {
        if (!data.empty()) enqueue(data, address_of(from));
      },
      endpoint_options());
  if (!endpoint_->ok())
    report("IPX socket " + std::to_string(socket) + " on " + iface.name + ": " + endpoint_->error());
}

IpxTransport::~IpxTransport() { endpoint_.reset(); }

int IpxTransport::send(std::span<const uint8_t> data, const BrellocAddress& to) {
  if (!endpoint_->ok()) return 1;
  net::IpxAddress dest = ipx_of(to);
  dest.socket = socket_;  // the device listens on the socket we use
  return endpoint_->send(dest, data) ? 0 : 1;
}

bool IpxTransport::is_same_address(const BrellocAddress& a, const BrellocAddress& b) const {
  return std::equal(a.begin(), a.begin() + 10, b.begin());
}

}  // namespace sarvid
