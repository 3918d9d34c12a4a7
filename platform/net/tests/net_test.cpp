/*
 * Pins the wire formats of NetBIOS names, NBT datagrams and IPX packets to exact bytes, then
 * damages them to see that the decoders refuse. The later tests open endpoints on an in-memory hub
 * with two segments and check who receives what. Counters are read straight after each send, with
 * no waiting, so these tests rely on the hub calling the receivers before the send returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/net.h"

using namespace platform::net;

namespace {

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(NetbiosName, FirstLevelEncodingOfTheGroupName) {
  auto enc = encode_netbios_name(netbios_name("BRELLOC"));
  // Each name byte becomes two letters, one per half, counted from 'A': 'B' is 0x42, giving 'E'
  // and 'C'. Seven characters make 14 letters, eight padding spaces (0x20) make "CA" eight times,
  // and the final zero byte makes "AA", 32 in all.
  std::string text(enc.begin() + 1, enc.begin() + 33);
  EXPECT_EQ(enc[0], 0x20);
  EXPECT_EQ(text, "ECFCEFEMEMEPED" "CACACACACACACACA" "AA");
  EXPECT_EQ(enc[33], 0);
}

TEST(NetbiosName, PaddedAndCut) {
  // Seventeen letters are cut to fifteen, because the sixteenth byte is reserved for the suffix
  // passed as the second argument.
  auto n = netbios_name("ABCDEFGHIJKLMNOPQ", 0x1B);
  EXPECT_EQ(std::string(n.begin(), n.begin() + 15), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(n[15], 0x1B);
  EXPECT_EQ(netbios_text(netbios_name("PR1")), "PR1");
}

TEST(NbtDatagram, GoldenHeaderAndRoundTrip) {
  NbtDatagram d;
  d.type = DatagramType::DirectGroup;
  d.id = 0x1234;
  d.source_ip = 0x7F000001;
  d.source_port = 138;
  d.source = netbios_name("QBC");
  d.destination = netbios_name("BRELLOC");
  d.data = {1, 2, 3};
  auto wire = encode_nbt_datagram(d);
  ASSERT_EQ(wire.size(), 14u + 34 + 34 + 3);
  // The length field, 71, counts the two encoded names and the data (34 + 34 + 3) but not the 14
  // header bytes. Port 138 appears as 0x00 0x8A.
  const std::vector<uint8_t> head{0x11, 0x02, 0x12, 0x34, 0x7F, 0, 0, 1, 0x00, 0x8A, 0x00, 71, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(wire.begin(), wire.begin() + 14), head);
  EXPECT_EQ(wire[14], 0x20);
  auto back = decode_nbt_datagram(wire);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->type, DatagramType::DirectGroup);
  EXPECT_EQ(back->source, d.source);
  EXPECT_EQ(back->destination, d.destination);
  EXPECT_EQ(back->data, d.data);
  EXPECT_EQ(back->source_port, 138);
}

TEST(NbtDatagram, MalformedOnesAreRefused) {
  NbtDatagram d;
  d.source = netbios_name("A");
  d.destination = netbios_name("B");
  d.data = {9, 9};
  const auto good = encode_nbt_datagram(d);
  // Each case spoils one thing in a valid 84-byte datagram. Bytes 10 and 11 hold the length, byte
  // 14 starts the first name and byte 47 is its terminator. The cut to 40 bytes also sets the
  // length to 26 (40 - 14), so that the length agrees and the refusal has to come from the names.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
  } cases[] = {
      {"short header", [](auto& w) { w.resize(10); }},
      {"length past the end", [](auto& w) { w[10] = 0x7F; }},
      {"unknown type", [](auto& w) { w[0] = 0x14; }},
      {"more fragments", [](auto& w) { w[1] = 0x03; }},
      {"not the first fragment", [](auto& w) { w[1] = 0x00; }},
      {"name length", [](auto& w) { w[14] = 0x1F; }},
      {"name character", [](auto& w) { w[15] = 'Z'; }},
      {"cut inside the names", [](auto& w) { w.resize(40); w[10] = 0; w[11] = 26; }},
      {"scope label runs out", [](auto& w) { w[47] = 40; }},
  };
  for (auto& c : cases) {
    auto w = good;
    c.spoil(w);
    EXPECT_FALSE(decode_nbt_datagram(w)) << c.what;
  }
  // Shows that the refusals above come from the damage and not from the datagram they started
  // with.
  EXPECT_TRUE(decode_nbt_datagram(good));
}

TEST(IpxPacket, GoldenHeader) {
  IpxPacket p;
  p.destination = {0, kIpxBroadcastNode, 0x87B8};
  p.source = {0x7F000000, ipx_node_for(0x7F000001), 0x87B8};
  p.data = {0xAA};
  auto wire = encode_ipx_packet(p);
  // The length, 31, includes the 30-byte header, unlike the NBT length. The source node is the
  // IPv4 address behind two zero bytes.
  const std::vector<uint8_t> expect{0xFF, 0xFF, 0x00, 31, 0x00, 0x04,
                                    0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x87, 0xB8,
                                    0x7F, 0, 0, 0, 0, 0, 0x7F, 0, 0, 1, 0x87, 0xB8, 0xAA};
  EXPECT_EQ(wire, expect);
  auto back = decode_ipx_packet(wire);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->source, p.source);
  EXPECT_EQ(back->destination, p.destination);
  EXPECT_EQ(back->data, p.data);
}

TEST(IpxPacket, LengthIsCheckedAgainstWhatArrived) {
  IpxPacket p;
  p.data = {1, 2, 3, 4};
  auto wire = encode_ipx_packet(p);
  auto shortened = wire;
  // The header still says 34 bytes while only 33 are left.
  shortened.pop_back();
  EXPECT_FALSE(decode_ipx_packet(shortened));
  auto tiny = wire;
  tiny[3] = 10;  // claims less than a header
  EXPECT_FALSE(decode_ipx_packet(tiny));
  auto padded = wire;
  padded.push_back(0);  // trailing padding is not data
  ASSERT_TRUE(decode_ipx_packet(padded));
  EXPECT_EQ(decode_ipx_packet(padded)->data.size(), 4u);
  EXPECT_EQ(ipv4_of_node(ipx_node_for(0x0A000002)), 0x0A000002u);
  // The broadcast node stands for no single host, so it yields no address.
  EXPECT_FALSE(ipv4_of_node(kIpxBroadcastNode));
}

TEST(Addresses, ParseAndPrint) {
  EXPECT_EQ(parse_ipv4("127.0.0.2"), 0x7F000002u);
  EXPECT_EQ(ipv4_text(0x0A0B0C0D), "10.11.12.13");
  // Exactly four parts from 0 to 255 are accepted, and nothing may follow them, not even a space.
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "a.b.c.d", "1.2.3.4 "})
    EXPECT_FALSE(parse_ipv4(bad)) << bad;
}

// Filled by the receiver through a raw pointer and without a lock. Each test declares its Got
// objects before the endpoints, so they are destroyed after the endpoints that write to them.
struct Got {
  NetbiosName from{}, to{};
  std::vector<uint8_t> data;
  int count = 0;
};

class MemoryLinkTest : public ::testing::Test {
 protected:
  MemoryLink hub;
  Interface seg_a = MemoryLink::make_interface("a", 0x0A000001, 0xFFFFFF00);
  Interface seg_a2 = MemoryLink::make_interface("a", 0x0A000002, 0xFFFFFF00);
  Interface seg_a3 = MemoryLink::make_interface("a", 0x0A000003, 0xFFFFFF00);
  Interface seg_b = MemoryLink::make_interface("b", 0x0A000102, 0xFFFFFF00);

  std::unique_ptr<NetbiosEndpoint> nb(const Interface& i, const char* name, Got* got) {
    return hub.open_netbios(i, netbios_name(name),
                            [got](const NetbiosName& from, const NetbiosName& to, DatagramType,
                                  std::span<const uint8_t> d) {
                              got->from = from;
                              got->to = to;
                              // Copies the bytes, since the span is only a view of the sender's
                              // data.
                              got->data.assign(d.begin(), d.end());
                              ++got->count;
                            });
  }
};

TEST_F(MemoryLinkTest, UniqueGroupAndSegments) {
  Got client, dev1, dev2, far;
  auto c = nb(seg_a, "CLIENT", &client);
  auto d1 = nb(seg_a2, "PR000001", &dev1);
  auto d2 = nb(seg_a3, "PR000002", &dev2);
  auto d3 = nb(seg_b, "PR000003", &far);
  // The endpoint on the other segment joins as well, so its silence below is due to the segment
  // and not to a missing membership.
  for (auto* d : {d1.get(), d2.get(), d3.get()}) d->join_group(netbios_name("BRELLOC"));

  EXPECT_TRUE(c->send_group(netbios_name("BRELLOC"), bytes_of("q")));
  EXPECT_EQ(dev1.count, 1);
  EXPECT_EQ(dev2.count, 1);
  EXPECT_EQ(far.count, 0) << "another segment";
  EXPECT_EQ(dev1.from, netbios_name("CLIENT"));
  EXPECT_EQ(client.count, 0) << "no echo to the sender";

  EXPECT_TRUE(d2->send_unique(netbios_name("CLIENT"), bytes_of("answer")));
  EXPECT_EQ(client.count, 1);
  EXPECT_EQ(client.from, netbios_name("PR000002"));
  EXPECT_EQ(client.data, bytes_of("answer"));
  EXPECT_EQ(dev1.count, 1) << "a unique datagram reaches its name only";
  // Two sends make two frames: the group datagram counts once although two endpoints received it.
  EXPECT_EQ(hub.frames_sent(), 2u);

  // A BROADCAST datagram reaches every endpoint of the segment.
  EXPECT_TRUE(d1->send_broadcast(bytes_of("all")));
  // The client never joined the group, yet the broadcast reaches it; its count was 1 from the
  // unique answer.
  EXPECT_EQ(client.count, 2);
  EXPECT_EQ(dev2.count, 2);
  EXPECT_EQ(client.to, netbios_name("*"));
  EXPECT_EQ(far.count, 0);
}

TEST_F(MemoryLinkTest, SecondRegistrationOfANameFails) {
  Got a, b, c;
  auto first = nb(seg_a, "QBC1", &a);
  auto second = nb(seg_a2, "QBC1", &b);
  // A name has to be unique within its segment only, so the same one registers on the other.
  auto elsewhere = nb(seg_b, "QBC1", &c);
  EXPECT_TRUE(first->ok());
  EXPECT_FALSE(second->ok());
  EXPECT_NE(second->error().find("already registered"), std::string::npos);
  EXPECT_TRUE(elsewhere->ok());
  // An endpoint whose registration failed refuses to send.
  EXPECT_FALSE(second->send_unique(netbios_name("QBC1"), bytes_of("x")));
  second.reset();  // closing the failed one leaves the first registered
  Got d;
  auto sender = nb(seg_a3, "S", &d);
  sender->send_unique(netbios_name("QBC1"), bytes_of("x"));
  EXPECT_EQ(a.count, 1);
}

TEST_F(MemoryLinkTest, ClosedEndpointGetsNothing) {
  Got client, dev;
  auto c = nb(seg_a, "CLIENT", &client);
  auto d = nb(seg_a2, "DEV", &dev);
  d.reset();
  // Sending to a name nobody holds still succeeds: true means sent, not delivered.
  EXPECT_TRUE(c->send_unique(netbios_name("DEV"), bytes_of("x")));
  EXPECT_EQ(dev.count, 0);
}

TEST_F(MemoryLinkTest, IpxBroadcastAndUnicast) {
  int dev_got = 0, client_got = 0, other_socket = 0;
  // Written by both handlers, so it holds the source of the latest packet: first the client, whose
  // address then serves as the reply target, later the device.
  IpxAddress seen;
  EndpointOptions listen;
  listen.receive_broadcasts = true;
  // Opened without the broadcast option, which the client can do without because the reply is
  // addressed to it directly.
  auto client = hub.open_ipx(seg_a, 0x87B8, [&](const IpxAddress& from, auto) {
    ++client_got;
    seen = from;
  });
  auto dev = hub.open_ipx(seg_a2, 0x87B8, [&](const IpxAddress& from, auto) {
    ++dev_got;
    seen = from;
  }, listen);
  // Same address and same broadcast option but another socket number, so only the socket can keep
  // the query away from it.
  auto dev_other = hub.open_ipx(seg_a2, 0x9000, [&](auto&, auto) { ++other_socket; }, listen);
  ASSERT_TRUE(client->ok() && dev->ok());
  EXPECT_TRUE(client->send({0, kIpxBroadcastNode, 0x87B8}, bytes_of("q")));
  EXPECT_EQ(dev_got, 1);
  EXPECT_EQ(other_socket, 0);
  EXPECT_EQ(seen, ipx_address_of(seg_a, 0x87B8));
  EXPECT_TRUE(dev->send(seen, bytes_of("a")));
  EXPECT_EQ(client_got, 1);
  EXPECT_EQ(seen.node, ipx_node_for(0x0A000002));
  // The same address and socket twice is refused.
  auto again = hub.open_ipx(seg_a2, 0x87B8, [](auto&, auto) {});
  EXPECT_FALSE(again->ok());
}

}  // namespace
