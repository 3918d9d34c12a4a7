// Transports: one endpoint each (a NetBIOS name on one interface, or an IPX
// socket on one adapter), two receive queues (discovery answers and command
// replies), and the wait for a reply from one sender.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/net.h"

namespace sarvid {

// 16 bytes naming a device (or any sender) on one transport: a NetBIOS name
// (15 characters padded with blanks, byte 15 = 0), or an IPX network (4),
// node (6) and socket (2, network order) followed by 4 zero bytes.
using BrellocAddress = std::array<uint8_t, 16>;

struct ReceivedDatagram {
  std::vector<uint8_t> data;
  BrellocAddress source{};
  uint64_t arrived_ms = 0;  // platform steady clock
  platform::net::Sender sender;  // where it really came from
};

// True when a datagram belongs in the discovery queue.
bool is_discovery_datagram(std::span<const uint8_t> datagram);

enum class RecvResult { Taken, None, TooLong };

class DeviceSink;
struct Settings;

class Transport {
 public:
  enum class Kind { Netbios, Ipx };
  virtual ~Transport();
  Kind kind() const { return kind_; }
  // Entries each queue holds at most (discovery of thousands of devices fits).
  static constexpr size_t kQueueLimit = 8192;

  // Discovery (the finders live in discovery.cpp).
  virtual bool broadcast_discover(const Settings&) { return false; }
  virtual void bindery_search(uint16_t, DeviceSink&) {}
  // Takes at most one datagram off the discovery queue; true when it did.
  virtual bool poll_discovery(DeviceSink&) { return false; }
  virtual void snmp_discover(bool /*sweep*/, bool /*broadcast*/, DeviceSink&) {}

  // 0 sent, 1 not.
  virtual int send(std::span<const uint8_t> data, const BrellocAddress& to) = 0;
  // The same for a caller that sends to `to` again and again and keeps
  // `route` for it (fresh at first, then left as this call leaves it): a
  // NetBIOS transport codes the name once and reads the name table only
  // when it changed.
  virtual int send(std::span<const uint8_t> data, const BrellocAddress& to, platform::net::NetbiosRoute& /*route*/) {
    return send(data, to);
  }
  virtual bool is_same_address(const BrellocAddress& a, const BrellocAddress& b) const = 0;

  // Queues one received datagram (the receive paths call this, on the
  // receive thread or on a caller's thread waiting in recv).
  void enqueue(std::span<const uint8_t> data, const BrellocAddress& source,
               const platform::net::Sender& sender = {});
  // Waits up to timeout_ms for the oldest reply from `from` and takes it off
  // the queue. A reply longer than `limit` is taken as well and reported as
  // TooLong, so that it cannot block the device's later replies. `sender`,
  // when given, tells where the reply really came from. One waiting caller
  // at a time reads the endpoint itself (receive_here), so that its answer
  // wakes it directly; the others wait for what it and the receive thread
  // queue, and one of them takes over reading when it is done.
  RecvResult recv(const BrellocAddress& from, uint64_t timeout_ms, size_t limit,
                  std::vector<uint8_t>* out, platform::net::Sender* sender = nullptr);
  // One exchange's tries with `from` (ExchangeTurn): when no other caller
  // reads the endpoint, the calling thread becomes its reader from before
  // its request goes out until the exchange is over, and holds the
  // endpoint, so that an answer that comes back before the caller waits in
  // recv is left for it instead of waking the receive thread. An answer
  // from `from` that the caller reads itself while nothing else is queued
  // goes straight to its recv, without the queue or its lock. True when it
  // took the turn.
  bool begin_exchange(const BrellocAddress& from);
  void end_exchange();
  // A datagram from `sender` answered what we asked of `device` (a
  // discovery query or a request): the device's route is where it came from.
  virtual void confirm_route(const BrellocAddress& /*device*/, const platform::net::Sender& /*sender*/) {}
  // The same for the route the caller keeps for it (send above).
  virtual void confirm_route(const BrellocAddress& device, const platform::net::Sender& sender,
                             platform::net::NetbiosRoute& /*route*/) {
    confirm_route(device, sender);
  }
  // Drops every queued reply from `from` (stale answers of earlier tries);
  // with nothing queued it takes no lock.
  size_t flush_replies(const BrellocAddress& from);
  // Takes the oldest discovery-queue entry.
  bool dequeue(ReceivedDatagram* out);
  // Drops the entries of both queues that arrived more than age_ms ago.
  void purge(uint64_t age_ms);
  size_t queued_replies();
  size_t queued_discovery();

  // Wakes a waiter when any transport queues a discovery answer.
  struct Activity {
    std::mutex mu;
    std::condition_variable cv;
    uint64_t generation = 0;
  };
  // The receive thread may already be queueing when the manager sets it.
  void set_activity(std::shared_ptr<Activity> a) {
    std::lock_guard<std::mutex> g(mu_);
    activity_ = std::move(a);
  }

 protected:
  explicit Transport(Kind kind) : kind_(kind) {}
  // The endpoint's wait on the calling thread (platform::net).
  virtual platform::net::ReceiveHere receive_here(uint64_t /*timeout_ms*/, const std::function<bool()>& /*ready*/) {
    return platform::net::ReceiveHere::Unavailable;
  }
  virtual bool hold_endpoint() { return false; }
  virtual void release_endpoint() {}

 private:
  // Lets another caller read the endpoint; wakes the waiting ones.
  void release_reader();
  // Takes the oldest queued reply from `from` into out (under mu_).
  std::optional<RecvResult> take_queued(const BrellocAddress& from, size_t limit, std::vector<uint8_t>* out,
                                        platform::net::Sender* sender);

  Kind kind_;
  std::mutex mu_;
  std::condition_variable cv_;
  // Written under mu_ and read without it: a queued datagram counts in
  // reply_count_ first, then in generation_.
  std::atomic<uint64_t> generation_{0};
  std::atomic<size_t> reply_count_{0};  // replies_.size()
  std::atomic<bool> reader_{false};  // a caller is reading the endpoint in recv
  std::atomic<std::thread::id> turn_{};  // the caller whose exchange holds the reading (begin_exchange)
  std::atomic<int> waiters_{0};  // callers waiting on cv_, counted under mu_
  // The turn's answer handed straight over (enqueue on the turn's thread):
  // only that thread touches these while the turn lasts.
  BrellocAddress turn_from_{};
  bool turn_held_ = false;
  std::vector<uint8_t> turn_data_;
  platform::net::Sender turn_sender_;
  std::deque<ReceivedDatagram> replies_;
  std::deque<ReceivedDatagram> discovery_;
  // Buffers of replies taken, for the next datagrams queued (a few: the
  // callers' own buffers in turn).
  static constexpr size_t kSpareBuffers = 4;
  std::vector<std::vector<uint8_t>> spare_;
  std::shared_ptr<Activity> activity_;
};

// NetBIOS datagrams on one interface ("LANA").
class NetbiosTransport final : public Transport {
 public:
  // LANA kinds.
  enum LanaKind { kNone = 0, kNwlink = 1, kNetbeui = 2, kTcpip = 3 };
  NetbiosTransport(platform::net::Link& link, const platform::net::Interface& iface, int lana,
                   bool winsock);
  ~NetbiosTransport() override;

  bool broadcast_discover(const Settings&) override;
  bool poll_discovery(DeviceSink& sink) override;
  // SNMP discovery (snmp_discovery.cpp).
  void snmp_discover(bool sweep, bool broadcast, DeviceSink& sink) override;
  int send(std::span<const uint8_t> data, const BrellocAddress& to) override;
  int send(std::span<const uint8_t> data, const BrellocAddress& to, platform::net::NetbiosRoute& route) override;
  bool is_same_address(const BrellocAddress& a, const BrellocAddress& b) const override { return a == b; }
  void confirm_route(const BrellocAddress& device, const platform::net::Sender& sender) override;
  void confirm_route(const BrellocAddress& device, const platform::net::Sender& sender,
                     platform::net::NetbiosRoute& route) override;

  int lana() const { return lana_; }
  const platform::net::Interface& interface() const { return iface_; }
  platform::net::Link& link() const { return *link_; }
  const std::string& own_name() const { return own_name_; }
  bool registered() const { return endpoint_ && endpoint_->ok(); }

 protected:
  platform::net::ReceiveHere receive_here(uint64_t timeout_ms, const std::function<bool()>& ready) override {
    return endpoint_->receive_here(timeout_ms, ready);
  }
  bool hold_endpoint() override { return endpoint_->hold_for_caller(); }
  void release_endpoint() override { endpoint_->release_for_caller(); }

 private:
  platform::net::Link* link_;
  platform::net::Interface iface_;
  int lana_;
  bool winsock_;
  std::string own_name_;
  platform::net::NetbiosName own_{};
  uint64_t discovery_started_ms_ = 0;  // the latest run's queries went out
  std::unique_ptr<platform::net::NetbiosEndpoint> endpoint_;
};

// IPX datagrams on one adapter and socket.
class IpxTransport final : public Transport {
 public:
  IpxTransport(platform::net::Link& link, const platform::net::Interface& iface, uint16_t socket);
  ~IpxTransport() override;

  bool broadcast_discover(const Settings&) override;
  void bindery_search(uint16_t socket, DeviceSink& sink) override;
  bool poll_discovery(DeviceSink& sink) override;
  using Transport::send;
  int send(std::span<const uint8_t> data, const BrellocAddress& to) override;
  // Network and node; the socket is not compared.
  bool is_same_address(const BrellocAddress& a, const BrellocAddress& b) const override;

  uint16_t own_socket() const { return socket_; }

 protected:
  platform::net::ReceiveHere receive_here(uint64_t timeout_ms, const std::function<bool()>& ready) override {
    return endpoint_->receive_here(timeout_ms, ready);
  }
  bool hold_endpoint() override { return endpoint_->hold_for_caller(); }
  void release_endpoint() override { endpoint_->release_for_caller(); }

 private:
  uint16_t socket_;
  std::unique_ptr<platform::net::IpxEndpoint> endpoint_;
};

// Holds a transport's reading for one exchange (Transport::begin_exchange).
class ExchangeTurn {
 public:
  ExchangeTurn(Transport& t, const BrellocAddress& from) : transport_(t), held_(t.begin_exchange(from)) {}
  ~ExchangeTurn() {
    if (held_) transport_.end_exchange();
  }
  ExchangeTurn(const ExchangeTurn&) = delete;
  ExchangeTurn& operator=(const ExchangeTurn&) = delete;

 private:
  Transport& transport_;
  bool held_;
};

BrellocAddress address_of(const platform::net::NetbiosName& name);
BrellocAddress address_of(const platform::net::IpxAddress& ipx);
platform::net::IpxAddress ipx_of(const BrellocAddress& a);
// The NetBIOS name for the characters of `a` up to its first NUL or 15.
platform::net::NetbiosName netbios_of(const BrellocAddress& a);
// Where a device is reached over NetBIOS: a print server registers the
// first 8 characters of its name.
BrellocAddress netbios_device_address(const std::string& name);

}  // namespace sarvid
