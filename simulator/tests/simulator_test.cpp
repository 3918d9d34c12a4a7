// The simulated print server seen from the wire: byte vectors in, byte
// vectors out, over the in-process hub.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "brelloc_sim.h"
#include "management.h"
#include "platform/clock.h"

using namespace brelloc_sim;
namespace net = platform::net;

namespace {

using Bytes = std::vector<uint8_t>;

// The discovery queries as the management side sends them.
const Bytes kQuery121{0xFF, 0xFF, 0x2F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x79, 0x00, 0x00, 0x00, 0x00, 0x00};
// Bytes 8 and 9 hold the command, low byte first, so 0x81 0x00 is 129. An extended answer carries
// the query's number plus one, here 130.
const Bytes kQuery129{0xFF, 0xFF, 0x2F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes kQuery131{0xFF, 0xFF, 0x2F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x83, 0x00, 0x00, 0x00, 0x00, 0x00};
// Here the low byte comes first too: 0x00 0x01 is 256, not 1. Byte 2, the class, is 0x19 where the
// three queries above have 0x2F.
const Bytes kQuery256{0xFF, 0xFF, 0x19, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};

// Joins two bytes, low one first: 0x79 0x00 gives 121. It reads through at(), so an answer that is
// too short throws and fails the test instead of being read past its end.
uint16_t le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8)); }

// One simulator and two clients, one NetBIOS and one IPX, share a hub. Both clients append to got
// before the send call returns, so a test can look at got right after sending, with no waiting.
// Only replies with a configured delay need the clock moved.
class SimTest : public ::testing::Test {
 protected:
  // Declared first, so the fake clock is in place before the simulator is built and is still there
  // when the simulator goes. Time passes for the devices only through clock->advance().
  platform::ScopedFakeClock clock;
  net::MemoryLink hub;
  net::Interface client_if = net::MemoryLink::make_interface("lan", 0x0A000001, 0xFFFFFF00);
  std::unique_ptr<Simulator> sim;
  std::unique_ptr<net::NetbiosEndpoint> client;
  std::unique_ptr<net::IpxEndpoint> ipx_client;
  // The sender is a NetBIOS name for answers to client and a dotted IPv4 address for answers to
  // ipx_client.
  std::vector<std::pair<std::string, Bytes>> got;  // sender, bytes

  void SetUp() override {
    sim = std::make_unique<Simulator>(hub);
    sim->add_segment(client_if);
    client = hub.open_netbios(client_if, net::netbios_name("QBCTEST"),
                              [this](const net::NetbiosName& from, auto&, auto, std::span<const uint8_t> d) {
                                got.emplace_back(net::netbios_text(from), Bytes(d.begin(), d.end()));
                              });
    // The IPX sender is known only by its node number, which is turned back into the device's IPv4
    // address. The result is dereferenced unchecked, so this relies on every sender's node being
    // one that maps to an address.
    ipx_client = hub.open_ipx(client_if, 0x87B8, [this](const net::IpxAddress& from, std::span<const uint8_t> d) {
      got.emplace_back(net::ipv4_text(*net::ipv4_of_node(from.node)), Bytes(d.begin(), d.end()));
    });
  }
  // Members are destroyed in reverse order, which would take got and the clients away before the
  // simulator. Ending the simulator here means no device is left to answer into a vector that is
  // gone.
  void TearDown() override { sim.reset(); }

  // Replaces the default addresses with the single one given. The returned reference is to the
  // simulator's own device, so it must not be used after sim is reset.
  Device& add(Family f, const std::string& name, uint8_t model, uint32_t address) {
    auto c = default_device(f, name, model);
    c.addresses = {address};
    return sim->add(c);
  }
  void query(const Bytes& q) { client->send_group(net::netbios_name("BRELLOC"), q); }
};

// Each round adds one device, sends all three queries and expects exactly one answer, whose number
// is that of the matching query plus one. Devices from earlier rounds stay on the hub.
TEST_F(SimTest, ExtendedAnswersCarryModelAndName) {
  struct Case {
    Family family;
    uint8_t model;
    const Bytes* query;
    uint16_t answer;
  } cases[] = {
      {Family::Dunmar, 6, &kQuery121, 122},  {Family::Dunmar, 8, &kQuery121, 122},
      {Family::PellantOstrana, 9, &kQuery129, 130}, {Family::Peskel, 16, &kQuery131, 132},
      {Family::Peskel, 17, &kQuery131, 132}, {Family::Peskel, 18, &kQuery131, 132},
  };
  uint32_t address = 0x0A000010;
  for (auto& c : cases) {
    got.clear();
    const uint32_t here = address++;
    Device& d = add(c.family, "PR00" + std::to_string(here & 0xFF) + "AB", c.model, here);
    ASSERT_TRUE(d.attached());
    query(kQuery121);
    query(kQuery129);
    query(kQuery131);
    ASSERT_EQ(got.size(), 1u) << family_name(c.family) << " answers its own query only";
    const Bytes& a = got[0].second;
    EXPECT_EQ(got[0].first, d.name());
    EXPECT_EQ(le16(a, 0), 0xFFFF);
    EXPECT_EQ(a[3], 0);
    EXPECT_EQ(le16(a, 8), c.answer);
    EXPECT_EQ(a.at(36), c.model);
    // The name at offset 60 is read as a C string, so it relies on the device ending it with a
    // zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a.at(60))), d.name());
    // The length field counts what follows the 14-byte extended header, not the whole message.
    EXPECT_EQ(le16(a, 4), a.size() - 14);
    // Silences this device before the next round. Otherwise the second Dunmar case would get two
    // answers to query 121, and the size check would fail.
    sim->find(d.name())->set_faults(Faults{.silent = true});
  }
}

// A new hardware address takes effect at the restart: the print server
// comes back under the name it gives, "PR" and its last three bytes.
TEST_F(SimTest, ANewHardwareAddressRenamesThePrintServerAtItsRestart) {
  Device& d = add(Family::Dunmar, "PRINTSERVER1", 8, 0x0A000020);
  // The management state behind the device gives the test its stored settings and the length of
  // the silence after a reset.
  auto& model = brelloc_sim::mgmt::model_of(d);
  model.store().clear();
  // Writes the six address bytes straight into the store, past the protocol. The last three, AB CD
  // EF, give the new name PRABCDEF once the device has restarted.
  model.store().put(0x60, 0x0080, {0x00, 0x80, 0x92, 0xAB, 0xCD, 0xEF});
  // Class 21, two data bytes, sequence 1, command 23. The same bytes serve for all three resets
  // below.
  const Bytes reset{0xFF, 0xFF, 21, 0, 2, 0, 1, 0, 23, 0, 0, 0, 0, 0, 0, 0};
  // The device is reached under the first eight characters of its name, PRINTSER, though name()
  // still gives all twelve.
  client->send_unique(net::netbios_name("PRINTSER"), reset);
  ASSERT_EQ(got.size(), 1u) << "the reset is answered";
  EXPECT_EQ(d.name(), "PRINTSERVER1") << "until the restart";
  // Moves the clock exactly to the end of the silence. The rename happens at that moment, with no
  // further request needed to trigger it.
  clock->advance(model.config().reset_silence_ms);
  EXPECT_EQ(d.name(), "PRABCDEF");
  got.clear();
  query(kQuery121);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, "PRABCDEF");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&got[0].second.at(60))), "PRABCDEF");
  got.clear();
  // The reset goes to the old name first. The empty result shows that the device gave that name up
  // instead of answering to both, and the next send shows that it can still be reached.
  client->send_unique(net::netbios_name("PRINTSER"), reset);
  EXPECT_TRUE(got.empty()) << "the old NetBIOS name is gone";
  client->send_unique(net::netbios_name("PRABCDEF"), reset);
  EXPECT_EQ(got.size(), 1u);
}

// Both families answer query 121 in the old form, which has no 0xFF 0xFF marker. It starts with
// 0x5C 0x00 and has the eight-character name at offset 10.
TEST_F(SimTest, OldFormAndIpxAnswers) {
  add(Family::FirstGeneration, "QB012345", 0, 0x0A000002);
  add(Family::Miravo, "PR012345", 0, 0x0A000003);
  query(kQuery121);
  ASSERT_EQ(got.size(), 2u);
  for (auto& [from, a] : got) {
    EXPECT_EQ(le16(a, 0), 0x005C);
    EXPECT_EQ(a[3], 0);
    // The name is cut out by position, bytes 10 to 17, and compared with the NetBIOS sender, so
    // the check holds whichever device answers first.
    EXPECT_EQ(std::string(a.begin() + 10, a.begin() + 18), from);
  }
  got.clear();
  // Over IPX only the Miravo line answers, to 256, with its name at 14.
  ipx_client->send({0, net::kIpxBroadcastNode, 0x87B8}, kQuery256);
  // Query 121 gets no answer over IPX, not even from the Miravo device that answered it over
  // NetBIOS. The single entry in got therefore belongs to query 256.
  ipx_client->send({0, net::kIpxBroadcastNode, 0x87B8}, kQuery121);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, "10.0.0.3");
  EXPECT_EQ(le16(got[0].second, 8), 257);
  EXPECT_EQ(std::string(got[0].second.begin() + 14, got[0].second.begin() + 22), "PR012345");
}

// Byte 3 is 0 in an ordinary answer, as the tests above check. The fault puts the given value
// there, in discovery answers as well as in replies to requests.
TEST_F(SimTest, ByteThreeFaultMarksTheAnswer) {
  Device& d = add(Family::Dunmar, "PR000001", 8, 0x0A000002);
  d.set_faults(Faults{.byte3 = 7});
  query(kQuery121);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second[3], 7);
}

// Adds a handler that returns the request's data plus one byte, and two devices that share it:
// PR000001, used mostly with the extended header, and PR000002 with the plain one.
class SimExchange : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // The arguments are the command, then the class, the reverse of their order in the extended
    // header, where the class is at byte 2 and the command at byte 8.
    sim->add_handler(5, 21, [](Device&, const Request& r) -> std::optional<Reply> {
      Reply rep;
      rep.data = r.data;
      // The extra byte makes a reply differ from its request in data and length, so a request
      // merely sent back would not pass.
      rep.data.push_back(0x42);
      return rep;
    });
    add(Family::Dunmar, "PR000001", 8, 0x0A000002);
    add(Family::Miravo, "PR000002", 0, 0x0A000003);
  }
  void send(const char* to, const Bytes& b) { client->send_unique(net::netbios_name(to), b); }
};

TEST_F(SimExchange, ExtendedRequestEchoesHeader) {
  // The extended header of a first request: command 5, class 21, 2 bytes, sequence 1.
  send("PR000001", {0xFF, 0xFF, 0x15, 0x00, 0x02, 0x00, 0x01, 0x00, 0x05, 0x00, 0, 0, 0, 0, 0xAA, 0xBB});
  ASSERT_EQ(got.size(), 1u);
  // Class, sequence and command come back as sent. Only the length changes, from 2 to 3, for the
  // byte the handler added.
  const Bytes expect{0xFF, 0xFF, 0x15, 0x00, 0x03, 0x00, 0x01, 0x00, 0x05, 0x00, 0, 0, 0, 0, 0xAA, 0xBB, 0x42};
  EXPECT_EQ(got[0].second, expect);
}

TEST_F(SimExchange, PlainRequestEchoesHeader) {
  // The plain header is six bytes: command 5, class 21, length 1, then the data. It has no
  // sequence number, so the reply repeats just command and class.
  send("PR000002", {0x05, 0x00, 0x15, 0x00, 0x01, 0x00, 0x77});
  ASSERT_EQ(got.size(), 1u);
  const Bytes expect{0x05, 0x00, 0x15, 0x00, 0x02, 0x00, 0x77, 0x42};
  EXPECT_EQ(got[0].second, expect);
}

TEST_F(SimExchange, FaultsShapeTheReplies) {
  // Sequence 9 and no data. The handler's one byte then makes a normal reply of 15 bytes, and a
  // wrong sequence shows up as 10.
  const Bytes ext{0xFF, 0xFF, 0x15, 0x00, 0x00, 0x00, 0x09, 0x00, 0x05, 0x00, 0, 0, 0, 0};
  struct Case {
    const char* what;
    Faults f;
    // The checks return void because ASSERT_EQ leaves the function it is in. A failed size check
    // thus ends only that case's check, before an element is indexed that may not exist.
    std::function<void(const std::vector<std::pair<std::string, Bytes>>&)> check;
  } cases[] = {
      {"silent", Faults{.silent = true}, [](auto& g) { EXPECT_TRUE(g.empty()); }},
      {"wrong sequence only", Faults{.wrong_sequence = true},
       [](auto& g) { ASSERT_EQ(g.size(), 1u); EXPECT_EQ(le16(g[0].second, 6), 10); }},
      {"command 0 then the reply", Faults{.command_zero = true, .stray_before_reply = true},
       [](auto& g) {
         ASSERT_EQ(g.size(), 2u);
         EXPECT_EQ(le16(g[0].second, 8), 0);
         EXPECT_EQ(le16(g[1].second, 8), 5);
       }},
      {"short", Faults{.short_reply = 10}, [](auto& g) { ASSERT_EQ(g.size(), 1u); EXPECT_EQ(g[0].second.size(), 10u); }},
      {"oversize", Faults{.oversize_reply = 3000},
       [](auto& g) { ASSERT_EQ(g.size(), 1u); EXPECT_EQ(g[0].second.size(), 3014u); }},
      {"status", Faults{.reply_status = 0x81}, [](auto& g) { ASSERT_EQ(g.size(), 1u); EXPECT_EQ(g[0].second[3], 0x81); }},
  };
  for (auto& c : cases) {
    got.clear();
    // Setting faults replaces the whole set, so nothing carries over from one case to the next.
    // The silent case comes first, and the device answers again in the second.
    sim->find("PR000001")->set_faults(c.f);
    send("PR000001", ext);
    SCOPED_TRACE(c.what);
    c.check(got);
  }
}

TEST_F(SimExchange, DropAndLateReplies) {
  const Bytes ext{0xFF, 0xFF, 0x15, 0x00, 0x00, 0x00, 0x09, 0x00, 0x05, 0x00, 0, 0, 0, 0};
  Device& d = *sim->find("PR000001");
  // The count is used up by requests: the first two vanish and the third is answered without the
  // faults being set again.
  d.set_faults(Faults{.drop_requests = 2});
  send("PR000001", ext);
  send("PR000001", ext);
  EXPECT_TRUE(got.empty());
  send("PR000001", ext);
  EXPECT_EQ(got.size(), 1u);

  got.clear();
  d.set_faults(Faults{.reply_delay_ms = 7000});
  send("PR000001", ext);
  EXPECT_TRUE(got.empty());
  // One millisecond short of the delay, then the last one: the reply must come at exactly 7000 ms,
  // not merely at some later time.
  clock->advance(6999);
  EXPECT_TRUE(got.empty());
  clock->advance(1);
  EXPECT_EQ(got.size(), 1u);

  auto log = sim->log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().kind, "reply");
  // The last two entries are the delayed request and its reply, so their stamps differ by the full
  // delay. The request is stamped on arrival, not when it is answered.
  EXPECT_EQ(log.back().ms - log[log.size() - 2].ms, 7000u);
}

TEST_F(SimExchange, UnknownCommandIsLoggedNotAnswered) {
  send("PR000001", {0xFF, 0xFF, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x99, 0x00, 0, 0, 0, 0});
  send("PR000001", {0xFF, 0xFF, 0x15});  // a broken header
  EXPECT_TRUE(got.empty());
  auto log = sim->log();
  // The unknown command leaves two entries, the request itself and the note that no handler
  // exists. The three-byte message has no complete header and leaves one.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].note, "no handler");
  EXPECT_EQ(log[2].note, "short extended header");
}

// A handler that asks another print server on the hub is handed that
// server's answer on its own thread, before it answers: each request keeps
// its own bytes throughout.
TEST_F(SimExchange, AHandlerThatAsksAnotherPrintServerKeepsItsOwnRequest) {
  // Answers to the relay's own endpoint are collected apart from got, so the inner exchange and
  // the outer one can be checked separately.
  std::vector<Bytes> relayed;
  auto relay = hub.open_netbios(client_if, net::netbios_name("QBCRELAY"),
                                [&](auto&, auto&, auto, std::span<const uint8_t> d) { relayed.emplace_back(d.begin(), d.end()); });
  sim->add_handler(7, 21, [&](Device&, const Request& r) -> std::optional<Reply> {
    // A plain request with data 0x10 0x11. PR000002 answers it through the handler from SetUp,
    // which appends 0x42 and so makes the length 3.
    relay->send_unique(net::netbios_name("PR000002"), Bytes{5, 0, 21, 0, 2, 0, 0x10, 0x11});
    // Reads r.data only after the inner exchange is over. If the two requests shared a buffer,
    // 0x10 0x11 would come back here in place of 0xA1 0xA2 0xA3.
    return Reply{0, r.data};
  });
  send("PR000001", {0xFF, 0xFF, 0x15, 0x00, 0x03, 0x00, 0x04, 0x00, 0x07, 0x00, 0, 0, 0, 0, 0xA1, 0xA2, 0xA3});
  ASSERT_EQ(relayed.size(), 1u);
  EXPECT_EQ(relayed[0], (Bytes{5, 0, 21, 0, 3, 0, 0x10, 0x11, 0x42}));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, (Bytes{0xFF, 0xFF, 0x15, 0x00, 0x03, 0x00, 0x04, 0x00, 0x07, 0x00, 0, 0, 0, 0, 0xA1, 0xA2, 0xA3}));
}

// Handlers and faults change while another thread's requests are answered:
// every request gets the answer of the handler and faults of one moment.
TEST_F(SimExchange, HandlersAndFaultsChangeWhileRequestsAreAnswered) {
  constexpr int kRequests = 400;
  // Each handler returns its number twice, so a reply with two different bytes would reveal a mix
  // of two handlers.
  auto answer = [](uint8_t n) {
    return [n](Device&, const Request&) -> std::optional<Reply> { return Reply{0, {n, n}}; };
  };
  // Replaces the handler from SetUp before the thread starts. That one would answer 0x77 0x42, two
  // unequal bytes, and fail the check at the end.
  sim->add_handler(5, 21, answer(0));
  std::atomic<bool> done{false};
  // The replies arrive on this thread, so got belongs to it until the join. The main thread must
  // not read got before then.
  std::thread sender([&] {
    for (int i = 0; i < kRequests; ++i) send("PR000001", {0x05, 0x00, 0x15, 0x00, 0x01, 0x00, 0x77});
    done = true;
  });
  Device& d = *sim->find("PR000001");
  // Ends when the sender is done or at 200, which a uint8_t can still hold. Odd numbers set status
  // 0x81 and even ones clear it.
  for (uint8_t n = 1; n < 200 && !done; ++n) {
    sim->add_handler(5, 21, answer(n));
    d.set_faults(n % 2 ? Faults{.reply_status = 0x81} : Faults{});
    std::this_thread::yield();
  }
  sender.join();
  ASSERT_EQ(got.size(), static_cast<size_t>(kRequests));
  for (auto& [from, bytes] : got) {
    // Six header bytes and the handler's two. Requests are neither lost nor answered twice, so
    // exactly 400 such replies are expected.
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_TRUE(bytes[3] == 0 || bytes[3] == 0x81);
    EXPECT_EQ(bytes[6], bytes[7]) << "one handler's answer";
  }
}

// The log is kept or not as told, and a device answers either way.
TEST_F(SimExchange, LoggingTurnedOffAndOnAgain) {
  const Bytes plain{0x05, 0x00, 0x15, 0x00, 0x01, 0x00, 0x77};
  sim->set_logging(false);
  send("PR000002", plain);
  EXPECT_TRUE(sim->log().empty());
  std::vector<std::string> sunk;
  // The sink holds a reference to the local vector, so it has to be removed before the test ends:
  // the simulator lives on until TearDown.
  sim->set_log_sink([&](const LogEntry& e) { sunk.push_back(e.kind); });
  send("PR000002", plain);
  EXPECT_EQ(sunk, (std::vector<std::string>{"request", "reply"})) << "a sink gets entries with no log kept";
  EXPECT_TRUE(sim->log().empty());
  sim->set_log_sink(nullptr);
  sim->set_logging(true);
  send("PR000002", plain);
  // Just the third request and its reply. The two exchanges made while logging was off are not
  // added afterwards.
  ASSERT_EQ(sim->log().size(), 2u);
  EXPECT_EQ(sim->log()[1].kind, "reply");
  EXPECT_EQ(sim->log()[1].device, "PR000002");
  EXPECT_EQ(got.size(), 3u);
}

TEST(SimLog, TheSinkIsCalledForOneEntryAtATime) {
  // The devices record from their receive threads at once; a sink that
  // writes a file must not be entered twice.
  net::MemoryLink hub;
  Simulator sim(hub);
  sim.set_logging(false);
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  sim.set_log_sink([&](const LogEntry&) {
    // fetch_add returns the count before the addition, so anything above 0 means the other thread
    // is still inside the sink.
    if (inside.fetch_add(1) > 0) overlapped = true;
    // Yielding while inside gives the other thread a chance to enter, so that a missing lock would
    // show.
    for (int i = 0; i < 20; ++i) std::this_thread::yield();
    inside.fetch_sub(1);
  });
  auto writer = [&] {
    for (int i = 0; i < 500 && !overlapped; ++i) sim.record({0, "PR000001", true, "request", 5, 21, 0, 6, ""});
  };
  std::thread a(writer), b(writer);
  a.join();
  b.join();
  EXPECT_FALSE(overlapped.load());
  EXPECT_TRUE(sim.log().empty()) << "no log kept when logging is off";
}

TEST(SimLifetime, ALateReplyAskedForDuringShutdownIsDropped) {
  // A request that comes in while the simulator is being destroyed must not
  // schedule its late reply on a timer queue that is already gone.
  platform::ScopedFakeClock clock;
  // Declared before the simulator and kept after its reset, so that frames can still be counted at
  // the end.
  net::MemoryLink hub;
  auto lan = net::MemoryLink::make_interface("lan", 0x0A000001, 0xFFFFFF00);
  auto sim = std::make_unique<Simulator>(hub);
  sim->add_segment(lan);
  std::atomic<bool> inside{false}, destroying{false};
  // The handler holds the request open until the main thread is about to destroy the simulator.
  // The waits use real time, which the fake clock does not affect, and give up after about five
  // seconds.
  sim->add_handler(5, 21, [&](Device&, const Request&) -> std::optional<Reply> {
    inside = true;
    for (int i = 0; i < 5000 && !destroying; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the destructor go ahead
    return Reply{0, {1}};
  });
  auto c = default_device(Family::Dunmar, "PR000001", 8);
  c.addresses = {0x0A000002};
  c.faults.reply_delay_ms = 1000;
  sim->add(c);
  auto client = hub.open_netbios(lan, net::netbios_name("QBCTEST"), [](auto&, auto&, auto, auto) {});
  // The handler runs on the thread that sends, so the request needs one of its own. The main
  // thread has to be free to destroy the simulator meanwhile.
  std::thread sender([&] {
    client->send_unique(net::netbios_name("PR000001"), Bytes{5, 0, 21, 0, 0, 0});
  });
  for (int i = 0; i < 5000 && !inside; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(inside.load());
  // Set before the reset, so that the handler stops waiting and returns about 20 ms later, while
  // the destructor is at work.
  destroying = true;
  sim.reset();
  sender.join();
  // Goes well past the 1000 ms delay, so a reply that had been scheduled after all would be due by
  // now and would be counted.
  clock->advance(2000);
  EXPECT_EQ(hub.frames_sent(), 1u) << "the request only: no reply after the simulator is gone";
}

TEST(SimConfig, ParsesDevicesAndRefusesBadOnes) {
  auto j = nlohmann::json::parse(R"({"devices": [
      {"name": "PR123456", "family": "peskel", "model": 17, "addresses": ["127.0.0.2"],
       "faults": {"drop_requests": 1, "duplicate_reply": true}, "records": [1, 2],
       "replies": [{"command": 56, "class": 25, "data": "00ff10"}]},
      {"name": "QB000001", "family": "first-generation", "addresses": ["127.0.0.3", "127.0.0.4"]}]})");
  SimConfig c = parse_config(j);
  ASSERT_EQ(c.devices.size(), 2u);
  EXPECT_EQ(c.devices[0].model_code, 17);
  EXPECT_EQ(c.devices[0].faults.drop_requests, 1);
  EXPECT_TRUE(c.devices[0].faults.duplicate_reply);
  // A key the parser does not know is kept in extra as it came, while "replies" is taken out and
  // turned into canned answers.
  EXPECT_EQ(c.devices[0].extra["records"], nlohmann::json({1, 2}));
  EXPECT_EQ(c.devices[0].extra.count("replies"), 0u);
  // The key is command, then class. The hex text is read two digits to a byte, so "00ff10" gives
  // three bytes.
  EXPECT_EQ((c.devices[0].canned[{56, 25}]), (std::vector<uint8_t>{0x00, 0xFF, 0x10}));
  EXPECT_TRUE(c.devices[1].old_form);
  EXPECT_EQ(c.devices[1].addresses.size(), 2u);
  // Each text has one fault: no device list, no name, an unknown family, an octet of 300, an
  // unknown fault key, a model that is text, an odd number of hex digits, and letters that are not
  // hex.
  for (const char* bad : {R"({})", R"({"devices": [{"family": "dunmar", "addresses": ["127.0.0.2"]}]})",
                          R"({"devices": [{"name": "PR1", "family": "nope", "addresses": ["127.0.0.2"]}]})",
                          R"({"devices": [{"name": "PR1", "addresses": ["300.0.0.2"]}]})",
                          R"({"devices": [{"name": "PR1", "addresses": ["127.0.0.2"], "faults": {"bogus": 1}}]})",
                          R"({"devices": [{"name": "PR1", "model": "x", "addresses": ["127.0.0.2"]}]})",
                          R"({"devices": [{"name": "PR1", "addresses": ["127.0.0.2"], "replies": [{"data": "abc"}]}]})",
                          R"({"devices": [{"name": "PR1", "addresses": ["127.0.0.2"], "replies": [{"data": "zz"}]}]})"}) {
    // The type matters: the JSON library's own exceptions do not derive from std::runtime_error,
    // so one that escaped the parser would fail here.
    EXPECT_THROW(parse_config(nlohmann::json::parse(bad)), std::runtime_error) << bad;
  }
}

// A number outside its field's range is refused with the field's name, never
// wrapped or cut to fit; the largest and smallest that fit are taken.
TEST(SimConfig, NumbersOutOfTheirFieldsRangeAreRefusedByName) {
  auto device = [](const std::string& fields) {
    return nlohmann::json::parse(R"({"devices": [{"name": "PR1", "addresses": ["127.0.0.2"], )" + fields + "}]}");
  };
  // The expected name includes its quotation marks, so the message must quote the field itself.
  // Cut to their fields, several of these would look valid: 256 would become 0 in a byte, and
  // 4294967296 would become 0 in 32 bits.
  const struct {
    const char* fields;
    const char* named;
  } refused[] = {
      {R"("model": 300)", "\"model\""},
      {R"("model": -1)", "\"model\""},
      {R"("model": 1e300)", "\"model\""},
      {R"("model": 2.5)", "\"model\""},
      {R"("faults": {"byte3": 256})", "\"byte3\""},
      {R"("faults": {"reply_delay_ms": -5})", "\"reply_delay_ms\""},
      {R"("faults": {"short_reply": 1e19})", "\"short_reply\""},
      {R"("faults": {"drop_requests": 4294967296})", "\"drop_requests\""},
      {R"("replies": [{"command": 65536, "class": 1, "data": "00"}])", "\"command\""},
      {R"("replies": [{"command": 1, "class": 256, "data": "00"}])", "\"class\""},
  };
  for (const auto& c : refused) {
    try {
      parse_config(device(c.fields));
      // Reached only when the parser accepted the number. A try block is used because the text of
      // the exception is checked too.
      ADD_FAILURE() << c.fields << " was taken";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.fields << ": " << e.what();
    }
  }
  // The accepted edges: 255 as the largest model and 0 as the smallest value of the two faults.
  SimConfig c = parse_config(device(R"("model": 255, "faults": {"byte3": 0, "reply_delay_ms": 0})"));
  EXPECT_EQ(c.devices[0].model_code, 255);
}

}  // namespace
