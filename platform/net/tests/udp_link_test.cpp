// The UDP carriages on loopback addresses.
#include <gtest/gtest.h>

#include <poll.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "receive_loop.h"
#include "platform/net.h"

using namespace platform::net;

namespace {

uint16_t free_port() {
  UdpSocket s;
  if (!s.open(0x7F000001, 0, false, false)) return 0;
  return s.local_port();
}

struct Inbox {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> items;
  void put(std::string from, std::span<const uint8_t> d) {
    std::lock_guard<std::mutex> g(mu);
    items.emplace_back(std::move(from), std::vector<uint8_t>(d.begin(), d.end()));
    cv.notify_all();
  }
  size_t count() {
    std::lock_guard<std::mutex> g(mu);
    return items.size();
  }
  std::vector<uint8_t> data(size_t i) {
    std::lock_guard<std::mutex> g(mu);
    return i < items.size() ? items[i].second : std::vector<uint8_t>{};
  }
  bool wait_for(size_t n) {
    std::unique_lock<std::mutex> l(mu);
    return cv.wait_for(l, std::chrono::seconds(5), [&] { return items.size() >= n; });
  }
};

class UdpLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("BRELLOC_BROADCAST", "127.255.255.255", 1);
    setenv("BRELLOC_NBT_PORT", std::to_string(free_port()).c_str(), 1);
    setenv("BRELLOC_NBT_LOCAL_PORT", "0", 1);
    setenv("BRELLOC_IPX_PORT", std::to_string(free_port()).c_str(), 1);
  }
  UdpLink link;

  // A print server's endpoint on its own loopback address, or the
  // management side's on the loopback interface (address 0).
  std::unique_ptr<NetbiosEndpoint> nbt(uint32_t address, const char* name, Inbox* in) {
    EndpointOptions srv;
    srv.receive_broadcasts = address != 0;
    if (address != 0) srv.port = nbt_port();
    auto receiver = [in](auto& from, auto&, auto, auto d) {
      if (in) in->put(netbios_text(from), d);
    };
    return link.open_netbios(address ? *interface_for(address) : host_interfaces()[0], netbios_name(name),
                             receiver, srv);
  }
};

TEST_F(UdpLinkTest, LoopbackIsTheOnlyInterfaceForTheLoopbackBroadcast) {
  auto ifs = host_interfaces();
  ASSERT_EQ(ifs.size(), 1u);
  EXPECT_TRUE(ifs[0].loopback);
  EXPECT_EQ(ifs[0].broadcast, 0x7FFFFFFFu);
  auto dev = interface_for(0x7F000005);
  ASSERT_TRUE(dev);
  EXPECT_EQ(dev->address, 0x7F000005u);
  EXPECT_EQ(dev->broadcast, 0x7FFFFFFFu);
}

TEST_F(UdpLinkTest, GroupQueryAndUniqueAnswerOverNbt) {
  Inbox server_in, client_in, other_in;
  auto server = nbt(0x7F000002, "PR000001", &server_in);
  auto other = nbt(0x7F000003, "PR000002", &other_in);
  auto client = nbt(0, "QBCCLIENT", &client_in);
  ASSERT_TRUE(server->ok()) << server->error();
  ASSERT_TRUE(client->ok()) << client->error();
  server->join_group(netbios_name("BRELLOC"));
  other->join_group(netbios_name("BRELLOC"));

  const std::vector<uint8_t> q{1, 2, 3};
  ASSERT_TRUE(client->send_group(netbios_name("BRELLOC"), q));
  ASSERT_TRUE(server_in.wait_for(1));
  ASSERT_TRUE(other_in.wait_for(1));
  EXPECT_EQ(server_in.items[0].first, "QBCCLIENT");
  EXPECT_EQ(server_in.items[0].second, q);

  // The server learnt where QBCCLIENT lives from the query.
  ASSERT_TRUE(server->send_unique(netbios_name("QBCCLIENT"), std::vector<uint8_t>{7}));
  ASSERT_TRUE(client_in.wait_for(1));
  EXPECT_EQ(client_in.items[0].first, "PR000001");

  // A BROADCAST datagram reaches every print server, whatever its names.
  ASSERT_TRUE(client->send_broadcast(std::vector<uint8_t>{9}));
  ASSERT_TRUE(server_in.wait_for(2));
  ASSERT_TRUE(other_in.wait_for(2));

  // The client learnt the server's address: a unique datagram goes there only.
  ASSERT_TRUE(client->send_unique(netbios_name("PR000002"), std::vector<uint8_t>{8}));
  ASSERT_TRUE(other_in.wait_for(3));
  EXPECT_EQ(server_in.count(), 2u);
}

TEST_F(UdpLinkTest, GarbageDoesNotStopTheReceiver) {
  Inbox in;
  auto server = nbt(0x7F000002, "PR000001", &in);
  ASSERT_TRUE(server->ok());
  UdpSocket raw;
  ASSERT_TRUE(raw.open(0x7F000001, 0, false, false));
  raw.send_to(0x7F000002, nbt_port(), std::vector<uint8_t>{0x10, 0x02, 0, 0});
  raw.send_to(0x7F000002, nbt_port(), std::vector<uint8_t>(3000, 0x41));
  // Well formed but for a source name of zero bytes, as the first datagram
  // a receiver meets (it has no sender of its own to compare with yet).
  NbtDatagram zero_source;
  zero_source.source = netbios_name("X");
  zero_source.destination = netbios_name("PR000001");
  zero_source.data = {7};
  std::vector<uint8_t> wire = encode_nbt_datagram(zero_source);
  std::fill(wire.begin() + 15, wire.begin() + 47, 0);
  raw.send_to(0x7F000002, nbt_port(), wire);
  auto client = nbt(0, "C", nullptr);
  ASSERT_TRUE(client->send_unique(netbios_name("PR000001"), std::vector<uint8_t>{5}));
  ASSERT_TRUE(in.wait_for(1));
  EXPECT_EQ(in.count(), 1u);
  EXPECT_EQ(in.data(0), std::vector<uint8_t>{5});
}

TEST_F(UdpLinkTest, ATaughtNameIsSentToItsAddress) {
  // Two print servers both hold the name; the table says which one it is.
  Inbox a_in, b_in;
  auto a = nbt(0x7F000002, "PR000001", &a_in);
  auto b = nbt(0x7F000003, "PR000001", &b_in);
  auto client = nbt(0, "C", nullptr);
  link.learn_name(netbios_name("PR000001"), 0x7F000003, nbt_port());
  ASSERT_TRUE(client->send_unique(netbios_name("PR000001"), std::vector<uint8_t>{1}));
  ASSERT_TRUE(b_in.wait_for(1));
  // Taught the other address, the client's next datagram goes to a. One
  // socket to one socket keeps their order, so had the first gone to a as
  // well, a would have had it before this one.
  link.learn_name(netbios_name("PR000001"), 0x7F000002, nbt_port());
  ASSERT_TRUE(client->send_unique(netbios_name("PR000001"), std::vector<uint8_t>{2}));
  ASSERT_TRUE(a_in.wait_for(1));
  EXPECT_EQ(a_in.data(0), std::vector<uint8_t>{2});
  EXPECT_EQ(b_in.count(), 1u);
}

// A datagram in the name of a print server that the table places elsewhere:
// a plain endpoint does not take it, a routed one is told, and the name
// stays where it was.
TEST_F(UdpLinkTest, ADatagramClaimingANamePlacedElsewhereIsDroppedOrFlagged) {
  Inbox a_in, plain_in, routed_in;
  auto a = nbt(0x7F000002, "PR000001", &a_in);
  auto plain = nbt(0, "QBCPLAIN", &plain_in);
  std::mutex mu;
  std::vector<Sender> senders;
  auto routed = link.open_routed_netbios(
      host_interfaces()[0], netbios_name("QBCROUTED"),
      [&](const NetbiosName& from, auto&, auto, std::span<const uint8_t> d, const Sender& sender) {
        {
          std::lock_guard<std::mutex> g(mu);
          senders.push_back(sender);
        }
        routed_in.put(netbios_text(from), d);
      });
  ASSERT_TRUE(a->ok() && plain->ok() && routed->ok());
  link.learn_name(netbios_name("PR000001"), 0x7F000002, nbt_port());

  // Another host; the ports our endpoints send from show in their datagrams.
  UdpSocket other;
  ASSERT_TRUE(other.open(0x7F000003, 0, false, false));
  link.learn_name(netbios_name("OTHER"), 0x7F000003, other.local_port());
  auto port_of = [&](NetbiosEndpoint& ep) -> uint16_t {
    if (!ep.send_unique(netbios_name("OTHER"), std::vector<uint8_t>{0})) return 0;
    pollfd p{other.fd(), POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return 0;
    uint8_t buf[600];
    ssize_t n = ::recv(other.fd(), buf, sizeof buf, 0);
    if (n <= 0) return 0;
    auto d = decode_nbt_datagram(std::span<const uint8_t>(buf, static_cast<size_t>(n)));
    return d ? d->source_port : 0;
  };
  const uint16_t plain_port = port_of(*plain), routed_port = port_of(*routed);
  ASSERT_NE(plain_port, 0);
  ASSERT_NE(routed_port, 0);
  // In PR000001's name, then in a name of its own, from one socket: the
  // second arrives after the first.
  auto send_as = [&](const char* source, const char* to, uint16_t port, uint8_t byte) {
    NbtDatagram d;
    d.source_ip = 0x7F000003;
    d.source_port = other.local_port();
    d.source = netbios_name(source);
    d.destination = netbios_name(to);
    d.data = {byte};
    return other.send_to(0x7F000001, port, encode_nbt_datagram(d));
  };
  ASSERT_TRUE(send_as("PR000001", "QBCPLAIN", plain_port, 1));
  ASSERT_TRUE(send_as("OTHER2", "QBCPLAIN", plain_port, 2));
  ASSERT_TRUE(send_as("PR000001", "QBCROUTED", routed_port, 3));
  ASSERT_TRUE(send_as("OTHER2", "QBCROUTED", routed_port, 4));

  ASSERT_TRUE(plain_in.wait_for(1));
  EXPECT_EQ(plain_in.items[0].first, "OTHER2") << "the datagram in PR000001's name was taken";
  ASSERT_TRUE(routed_in.wait_for(2));
  {
    std::lock_guard<std::mutex> g(mu);
    EXPECT_EQ(routed_in.items[0].first, "PR000001");
    EXPECT_TRUE(senders[0].elsewhere);
    EXPECT_EQ(senders[0].address, 0x7F000003u);
    EXPECT_EQ(senders[0].port, other.local_port());
    EXPECT_FALSE(senders[1].elsewhere) << "a name not placed yet";
  }
  // PR000001 is still where it was: a unique datagram goes there.
  ASSERT_TRUE(plain->send_unique(netbios_name("PR000001"), std::vector<uint8_t>{9}));
  ASSERT_TRUE(a_in.wait_for(1));
  EXPECT_EQ(a_in.items[0].second, std::vector<uint8_t>{9});

  // Once the table moves the name to the other host, its datagrams in that
  // name are no longer flagged, though the one before was.
  ASSERT_TRUE(send_as("PR000001", "QBCROUTED", routed_port, 5));
  ASSERT_TRUE(routed_in.wait_for(3));
  link.learn_name(netbios_name("PR000001"), 0x7F000003, other.local_port());
  ASSERT_TRUE(send_as("PR000001", "QBCROUTED", routed_port, 6));
  ASSERT_TRUE(routed_in.wait_for(4));
  std::lock_guard<std::mutex> g(mu);
  EXPECT_TRUE(senders[2].elsewhere);
  EXPECT_FALSE(senders[3].elsewhere) << "the table's move was not seen";
}

// A route kept by a sender follows the name table: each change of the table
// is seen by the next datagram, and a route taught an address sends there.
TEST_F(UdpLinkTest, ARouteFollowsTheNameTable) {
  Inbox a_in, b_in;
  auto a = nbt(0x7F000002, "PR000001", &a_in);
  auto b = nbt(0x7F000003, "PR000001", &b_in);
  auto client = nbt(0, "C", nullptr);
  NetbiosRoute route(netbios_name("PR000001"));
  // Not placed yet: to everyone on the segment.
  ASSERT_TRUE(client->send_to_route(route, std::vector<uint8_t>{1}));
  ASSERT_TRUE(a_in.wait_for(1));
  ASSERT_TRUE(b_in.wait_for(1));
  EXPECT_FALSE(route.placed);
  link.learn_name(netbios_name("PR000001"), 0x7F000003, nbt_port());
  ASSERT_TRUE(client->send_to_route(route, std::vector<uint8_t>{2}));
  ASSERT_TRUE(b_in.wait_for(2));
  EXPECT_EQ(b_in.data(1), std::vector<uint8_t>{2});
  // One socket to one socket keeps their order: had the second gone to a
  // as well, a would have had it before the third.
  link.learn_name(netbios_name("PR000001"), 0x7F000002, nbt_port());
  ASSERT_TRUE(client->send_to_route(route, std::vector<uint8_t>{3}));
  ASSERT_TRUE(a_in.wait_for(2));
  EXPECT_EQ(a_in.data(1), std::vector<uint8_t>{3});
  link.learn_route(route, 0x7F000003, nbt_port());
  EXPECT_TRUE(route.placed);
  EXPECT_EQ(route.address, 0x7F000003u);
  ASSERT_TRUE(client->send_to_route(route, std::vector<uint8_t>{4}));
  ASSERT_TRUE(b_in.wait_for(3));
  EXPECT_EQ(b_in.data(2), std::vector<uint8_t>{4});
  // The table holds what the route was taught: a plain send goes there too.
  ASSERT_TRUE(client->send_unique(netbios_name("PR000001"), std::vector<uint8_t>{5}));
  ASSERT_TRUE(b_in.wait_for(4));
  EXPECT_EQ(b_in.data(3), std::vector<uint8_t>{5});
  EXPECT_EQ(a_in.count(), 2u);
}

TEST_F(UdpLinkTest, BindFailureIsReported) {
  EndpointOptions srv;
  srv.port = nbt_port();
  auto first = link.open_netbios(*interface_for(0x7F000002), netbios_name("A"), [](auto&, auto&, auto, auto) {}, srv);
  auto second = link.open_netbios(*interface_for(0x7F000002), netbios_name("B"), [](auto&, auto&, auto, auto) {}, srv);
  EXPECT_TRUE(first->ok());
  EXPECT_FALSE(second->ok());
  EXPECT_NE(second->error().find("not registered"), std::string::npos);
}

TEST_F(UdpLinkTest, IpxBroadcastAndReplyShareOnePortPerAddress) {
  Inbox dev_in, client_in, mtx_in;
  EndpointOptions listen;
  listen.receive_broadcasts = true;
  IpxAddress client_seen;
  auto dev = link.open_ipx(*interface_for(0x7F000002), 0x87B8,
                           [&](const IpxAddress& from, auto d) { client_seen = from; dev_in.put("", d); }, listen);
  auto client = link.open_ipx(host_interfaces()[0], 0x87B8, [&](auto&, auto d) { client_in.put("", d); });
  auto client_mtx = link.open_ipx(host_interfaces()[0], 0xE480, [&](auto&, auto d) { mtx_in.put("", d); });
  ASSERT_TRUE(dev->ok()) << dev->error();
  ASSERT_TRUE(client->ok()) << client->error();
  ASSERT_TRUE(client_mtx->ok()) << client_mtx->error();
  ASSERT_TRUE(client->send({0, kIpxBroadcastNode, 0x87B8}, std::vector<uint8_t>{1}));
  ASSERT_TRUE(dev_in.wait_for(1));
  EXPECT_EQ(client_seen.node, ipx_node_for(0x7F000001));
  EXPECT_EQ(client_seen.socket, 0x87B8);
  ASSERT_TRUE(dev->send(client_seen, std::vector<uint8_t>{2}));
  ASSERT_TRUE(client_in.wait_for(1));
  IpxAddress to_mtx = client_seen;
  to_mtx.socket = 0xE480;
  ASSERT_TRUE(dev->send(to_mtx, std::vector<uint8_t>{3}));
  ASSERT_TRUE(mtx_in.wait_for(1));
  EXPECT_EQ(client_in.count(), 1u);
}

TEST_F(UdpLinkTest, IpxEndpointThatCannotHearBroadcastsIsNotOk) {
  // A print server deaf to the discovery broadcast must not count as
  // attached; and its socket is free again for the next try.
  UdpSocket squatter;
  ASSERT_TRUE(squatter.open(0x7FFFFFFF, ipx_port(), false, false));
  EndpointOptions listen;
  listen.receive_broadcasts = true;
  auto deaf = link.open_ipx(*interface_for(0x7F000002), 0x87B8, [](auto&, auto) {}, listen);
  EXPECT_FALSE(deaf->ok());
  EXPECT_NE(deaf->error().find("broadcasts"), std::string::npos) << deaf->error();
  deaf.reset();
  squatter.close();
  auto again = link.open_ipx(*interface_for(0x7F000002), 0x87B8, [](auto&, auto) {}, listen);
  EXPECT_TRUE(again->ok()) << again->error();
}

TEST_F(UdpLinkTest, IpxSourceNodeMustMatchTheSender) {
  Inbox dev_in;
  EndpointOptions listen;
  listen.receive_broadcasts = true;
  auto dev = link.open_ipx(*interface_for(0x7F000002), 0x87B8, [&](auto&, auto d) { dev_in.put("", d); }, listen);
  ASSERT_TRUE(dev->ok());
  UdpSocket raw;
  ASSERT_TRUE(raw.open(0x7F000001, 0, false, false));
  IpxPacket forged;
  forged.destination = dev->address();
  forged.source = {0, ipx_node_for(0x7F000009), 0x87B8};  // claims another host
  forged.data = {1};
  raw.send_to(0x7F000002, ipx_port(), encode_ipx_packet(forged));
  IpxPacket honest = forged;
  honest.source.node = ipx_node_for(0x7F000001);
  honest.data = {2};
  raw.send_to(0x7F000002, ipx_port(), encode_ipx_packet(honest));
  // Both went from one socket to one socket, in order: had the forged one
  // been taken, it would have come first.
  ASSERT_TRUE(dev_in.wait_for(1));
  EXPECT_EQ(dev_in.data(0), std::vector<uint8_t>{2});
  EXPECT_EQ(dev_in.count(), 1u);
}

}  // namespace

// The receive thread's error handling, seen from outside.

namespace {

TEST(ReceiveLoop, EndsWhenItsSocketIsGone) {
  // A descriptor that is not open (a closed one's number would be reused at
  // once): poll reports it invalid, a fatal error, not a reason to spin.
  const int fd = 4000;
  ASSERT_EQ(::fcntl(fd, F_GETFD), -1);
  ReceiveLoop loop({fd}, [](int, uint32_t, uint16_t, std::span<const uint8_t>) {});
  // A hang guard only: under load the thread may take a while.
  for (int i = 0; i < 2000 && loop.error().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(loop.error(), "socket closed");
}

TEST(ReceiveLoop, KeepsReceivingAfterAnIcmpError) {
  // A send to a closed port queues ECONNREFUSED on a connected socket; the
  // loop meets it first, backs off and goes on. The socket is connected
  // before the loop starts (no socket call races with the loop's reads).
  UdpSocket s, dead;
  ASSERT_TRUE(s.open(0x7F000001, 0, false, false));
  ASSERT_TRUE(dead.open(0x7F000001, 0, false, false));
  const uint16_t dead_port = dead.local_port();
  dead.close();
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(dead_port);
  sa.sin_addr.s_addr = htonl(0x7F000001);
  ASSERT_EQ(::connect(s.fd(), reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::send(s.fd(), "x", 1, 0), 1);  // refused: an error is queued
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::atomic<int> got{0};
  ReceiveLoop loop({s.fd()}, [&](int, uint32_t, uint16_t, std::span<const uint8_t>) { ++got; });
  // A live peer on the port the socket is connected to sends to us.
  UdpSocket peer;
  ASSERT_TRUE(peer.open(0x7F000001, dead_port, false, false));
  ASSERT_TRUE(peer.send_to(0x7F000001, s.local_port(), std::vector<uint8_t>{1}));
  for (int i = 0; i < 2000 && got == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(got.load(), 1);
  EXPECT_EQ(loop.error(), "");
}

}  // namespace

namespace {

// A loop that serves no callers sleeps in each socket's receive call: the
// datagrams of every socket reach the handler, one call at a time, and the
// loop still ends at once while its threads are asleep there.
TEST(ReceiveLoop, WithoutCallersEverySocketIsServedAndAStopEndsTheWait) {
  UdpSocket a, b, sender;
  ASSERT_TRUE(a.open(0x7F000001, 0, false, false));
  ASSERT_TRUE(b.open(0x7F000001, 0, false, false));
  ASSERT_TRUE(sender.open(0x7F000001, 0, false, false));
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<int, uint8_t>> got;
  std::atomic<int> inside{0}, overlapped{0};
  {
    ReceiveLoop loop({a.fd(), b.fd()}, [&](int fd, uint32_t, uint16_t port, std::span<const uint8_t> data) {
      if (++inside > 1) ++overlapped;
      EXPECT_EQ(port, sender.local_port());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // room for an overlap to show
      {
        std::lock_guard<std::mutex> g(mu);
        got.emplace_back(fd, data[0]);
      }
      --inside;
      cv.notify_all();
    });
    for (uint8_t i = 0; i < 10; ++i) {
      ASSERT_TRUE(sender.send_to(0x7F000001, (i % 2 ? b : a).local_port(), std::vector<uint8_t>{i}));
    }
    std::unique_lock<std::mutex> lock(mu);
    // A hang guard only.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() == 10; }));
    EXPECT_EQ(loop.error(), "");
  }  // both threads are asleep in their receive calls here
  EXPECT_EQ(overlapped.load(), 0);
  for (auto [fd, value] : got) EXPECT_EQ(fd, value % 2 ? b.fd() : a.fd()) << int(value);
  // Each socket's datagrams in the order they were sent.
  std::vector<uint8_t> from_a;
  for (auto [fd, value] : got)
    if (fd == a.fd()) from_a.push_back(value);
  EXPECT_EQ(from_a, (std::vector<uint8_t>{0, 2, 4, 6, 8}));
}

}  // namespace

namespace {

// While a caller holds a loop the receive thread leaves the socket to it:
// what arrives waits for the caller, who reads it on its own thread, and a
// wait that nothing answers ends at its time-out. Once the holds are gone
// the receive thread takes the socket back and serves what arrives with no
// caller waiting.
TEST(ReceiveLoop, WhileCallersHoldItTheReceiveThreadLeavesTheSocketToThem) {
  UdpSocket s, sender;
  ASSERT_TRUE(s.open(0x7F000001, 0, false, false));
  ASSERT_TRUE(sender.open(0x7F000001, 0, false, false));
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<uint8_t, std::thread::id>> got;
  ReceiveLoop loop(
      {s.fd()},
      [&](int, uint32_t, uint16_t, std::span<const uint8_t> data) {
        std::lock_guard<std::mutex> g(mu);
        got.emplace_back(data[0], std::this_thread::get_id());
        cv.notify_all();
      },
      true);
  const auto here = std::this_thread::get_id();
  ASSERT_TRUE(loop.hold());
  for (int i = 0; i < 2000 && !loop.parked(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(loop.parked());
  EXPECT_EQ(loop.receive_here(60, nullptr), ReceiveHere::TimedOut);
  ASSERT_TRUE(sender.send_to(0x7F000001, s.local_port(), std::vector<uint8_t>{1}));
  // Time for a receive thread still on the socket to take it (real time:
  // what is raced is the kernel's wake-up, not a time-out).
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(loop.receive_here(5000, nullptr), ReceiveHere::Delivered);
  loop.release();
  ASSERT_TRUE(sender.send_to(0x7F000001, s.local_port(), std::vector<uint8_t>{2}));
  {
    std::unique_lock<std::mutex> lock(mu);
    // A hang guard only.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() >= 2; }));
  }
  std::lock_guard<std::mutex> g(mu);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, 1);
  EXPECT_EQ(got[0].second, here) << "the caller holding the loop read what came";
  EXPECT_EQ(got[1].first, 2);
  EXPECT_NE(got[1].second, here) << "the receive thread serves the socket again";
  EXPECT_FALSE(loop.parked());
  EXPECT_EQ(loop.error(), "");
}

// Holds need a loop that serves callers.
TEST(ReceiveLoop, ALoopWithoutCallersCannotBeHeld) {
  UdpSocket s;
  ASSERT_TRUE(s.open(0x7F000001, 0, false, false));
  ReceiveLoop loop({s.fd()}, [](int, uint32_t, uint16_t, std::span<const uint8_t>) {});
  EXPECT_FALSE(loop.hold());
}

}  // namespace
