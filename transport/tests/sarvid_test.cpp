// The transport library against simulated print servers on the in-process
// hub, on the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <unistd.h>

#include "brelloc_sim.h"
#include "diagnostics.h"
#include "discovery.h"
#include "manager.h"
#include "netware_client.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/winver.h"
#include "sarvid.h"
#include "session.h"
#include "settings.h"
#include "tcpip.h"

namespace net = platform::net;
namespace sim = brelloc_sim;
using Bytes = std::vector<uint8_t>;

namespace {

// A NetWare client with a bindery of a few objects.
class FakeNetware : public sarvid::NetwareClient {
 public:
  // False by default, so a test that wants the bindery must set it before its first discovery run.
  bool present = false;
  struct Object {
    std::string name;
    uint16_t type;
    // When false, scan_object still lists the object, but reading its NET_ADDRESS fails with
    // 0x89FB.
    bool has_address;
    sarvid::BrellocAddress address;
  };
  std::vector<Object> objects;
  // The library reads these when it builds its settings, so a test fills them before the first
  // discovery run, or calls SarvidResetForTests and discovers again.
  std::map<std::string, uint32_t> values;  // the Protocols key

  int calls_init() override { return present ? 0 : 0x88FF; }
  // An arbitrary handle: scan_object refuses any other number, which shows whether the caller
  // passed this one on.
  uint32_t default_connection() override { return 7; }
  // Uses *id as the cursor: 0xFFFFFFFF starts at index 0, any other value resumes just after it. A
  // match at index 0 leaves *id = 0, so the next call starts at index 1. When nothing more
  // matches, *id and *name stay as they were.
  int scan_object(uint32_t conn, const char* pattern, uint16_t type, uint32_t* id, std::string* name) override {
    if (conn != 7) return -1;
    const std::string pat = pattern;
    for (uint32_t i = (*id == 0xFFFFFFFF ? 0 : *id + 1); i < objects.size(); ++i) {
      const auto& o = objects[i];
      if (o.type != type) continue;
      // The pattern is expected to end in its wildcard: the last character is cut off and the rest
      // compared as a prefix, so "PR*" takes names that begin with "PR".
      if (pat != "*" && o.name.rfind(pat.substr(0, pat.size() - 1), 0) != 0) continue;
      *id = i;
      *name = o.name;
      return 0;
    }
    return 0x89FC;  // no such object
  }
  int read_property_value(uint32_t, const char* object, uint16_t type, const char* property, uint8_t segment,
                          uint8_t value[128]) override {
    // A 16-byte address fits in the first 128-byte segment, so there is no second one to read.
    if (std::string(property) != "NET_ADDRESS" || segment != 1) return -1;
    for (auto& o : objects)
      if (o.name == object && o.type == type && o.has_address) {
        // Writes 16 bytes only; the other 112 bytes of the segment keep what the caller had in
        // them.
        std::copy(o.address.begin(), o.address.end(), value);
        return 0;
      }
    return 0x89FB;
  }
  // An absent name stores the fallback and returns false, so a caller can tell a default from a
  // value that was set to the same number.
  bool query_dword(const char*, const char* name, uint32_t fallback, uint32_t* value) override {
    auto it = values.find(name);
    *value = it == values.end() ? fallback : it->second;
    return it != values.end();
  }
};

// Answers with the request's data and one more byte, so {7} comes back as {7, 0x42}. The extra
// byte shows that a device made the reply, and the data shows which request it belongs to.
std::optional<sim::Reply> echo(sim::Device&, const sim::Request& r) {
  sim::Reply rep;
  rep.data = r.data;
  rep.data.push_back(0x42);
  return rep;
}

// Runs the library and the simulated devices in one process over one hub and on one fake clock.
// Members are destroyed in reverse order, so the hub outlives the scoped link and the simulator
// built on it, and the clock outlives them all.
class SarvidTest : public ::testing::Test {
 protected:
  platform::ScopedFakeClock clock;
  net::MemoryLink hub;
  net::Interface lan = net::MemoryLink::make_interface("lan0", 0x0A000001, 0xFFFFFF00);
  FakeNetware nw;
  std::unique_ptr<net::ScopedLink> scoped_link;
  std::unique_ptr<sim::Simulator> simulator;
  uint32_t next_address = 0x0A000010;
  // What the observer saw on the hub, in order, from the end of SetUp on; a test clears it to look
  // at one exchange alone.
  std::vector<net::MemoryLink::Frame> frames;
  // Guards frames, since a test may have several threads exchanging over the hub at once.
  std::mutex frames_mu;

  // The link and the fake client go in before the reset, so that whatever the library builds
  // afterwards uses them and nothing is left from an earlier test.
  void SetUp() override {
    hub.add_local_interface(lan);
    scoped_link = std::make_unique<net::ScopedLink>(hub);
    sarvid::set_netware_client(&nw);
    // With no source set, the settings come through the client's query_dword, which is how
    // nw.values takes effect.
    sarvid::set_dword_source({});
    SarvidResetForTests();
    sarvid::clear_reported();
    simulator = std::make_unique<sim::Simulator>(hub);
    simulator->add_segment(lan);
    // Registered with the simulator and not with one device, so devices of every family answer
    // command 5/21 this way.
    simulator->add_handler(5, 21, echo);
    hub.set_observer([this](const net::MemoryLink::Frame& f) {
      std::lock_guard<std::mutex> g(frames_mu);
      frames.push_back(f);
    });
  }
  // The library is reset first, while the hub, the simulator and the fake client it may be using
  // still exist. The client pointer is cleared last, because nw goes away with the fixture.
  void TearDown() override {
    SarvidResetForTests();
    simulator.reset();
    sarvid::set_netware_client(nullptr);
  }

  // Returns the simulator's own device, so faults set on it later apply to the device on the hub.
  sim::Device& device(sim::Family f, const std::string& name, uint8_t model = 0) {
    auto c = sim::default_device(f, name, model);
    c.addresses = {next_address++};
    return simulator->add(c);
  }
  sim::Device& dunmar(const std::string& name) { return device(sim::Family::Dunmar, name, 8); }

  // Counts requests that reached the device, including those it dropped or left unanswered: a
  // silent device asked three times gives 3.
  size_t requests_to(const std::string& name) {
    size_t n = 0;
    for (auto& e : simulator->log())
      if (e.device == name && e.kind == "request") ++n;
    return n;
  }

  // The count comes from the manager and is capped at the 64 entries passed in. Names that read
  // the same in the list would fall together in the map, so its size also shows that the listed
  // names differ.
  std::map<std::string, int16_t> listed() {
    std::vector<QBCBrellocListEntry> entries(64);
    const int n = static_cast<int>(sarvid::manager().device_count());
    QBCGetBrellocList(entries.data(), static_cast<uint16_t>(entries.size()));
    std::map<std::string, int16_t> out;
    // A name of 9 characters or more fills szName without a terminator, hence the bounded length.
    for (int i = 0; i < n && i < 64; ++i) out[std::string(entries[i].szName, strnlen(entries[i].szName, 9))] = entries[i].nType;
    return out;
  }

  // Uses the session's own time-out and tries. The reply is cut to the length the call reports, so
  // tests can compare it whole, and a failed call that reports 0 leaves it empty.
  uint16_t send(const char* name, const Bytes& request, Bytes* reply, uint16_t capacity = 512) {
    reply->assign(capacity, 0);
    uint16_t len = capacity;
    uint16_t r = QBCSendCommand(name, 5, 21, request.data(), static_cast<uint16_t>(request.size()), reply->data(), &len);
    reply->resize(len);
    return r;
  }
  // Takes the time-out in seconds and the tries from the test, and sends {1, 2}, so a good answer
  // is {1, 2, 0x42}.
  uint16_t send_ex(const char* name, uint32_t timeout, uint32_t tries, Bytes* reply, uint16_t capacity = 512) {
    reply->assign(capacity, 0);
    uint16_t len = capacity;
    const Bytes request{1, 2};
    uint16_t r = QBCSendCommandEx(name, 5, 21, request.data(), 2, reply->data(), &len, timeout, tries, 0, 0);
    reply->resize(len);
    return r;
  }
};

// ---- settings ---------------------------------------------------------------

TEST(Settings, DefaultsAndOverrides) {
  // The Windows version is pinned because the default of use_ws_nb depends on it: on under Windows
  // 2000, off under Windows 95.
  platform::ScopedWinVer nt(platform::WinVer::Win2000);
  std::map<std::string, uint32_t> values;
  auto source = [&](const char* name, uint32_t fallback, uint32_t* out) {
    auto it = values.find(name);
    *out = it == values.end() ? fallback : it->second;
    return it != values.end();
  };
  sarvid::Settings s = sarvid::read_settings(source);
  EXPECT_TRUE(s.enable_ipx && s.enable_nbf && s.enable_nbt && s.enable_mtx && s.use_ws_nb);
  EXPECT_TRUE(s.broadcast_disc_ipx && s.enable_sap_search);
  EXPECT_FALSE(s.enable_snmp_discovery);
  EXPECT_FALSE(s.add_link_local_route);
  EXPECT_EQ(s.plain_tries, 3u);
  EXPECT_EQ(s.ext_timeout, 5u);
  EXPECT_EQ(s.broadcast_disc_timeout, 4000u);
  {
    platform::ScopedWinVer w95(platform::WinVer::Win95);
    EXPECT_FALSE(sarvid::read_settings(source).use_ws_nb);
  }
  // ExtSessRetry, once present, wins over the two general values: both kinds of session get 2
  // tries of 2 seconds, not the 4 tries of 9 seconds that DefRetryCount and DefTimeout ask for.
  values = {{"DefRetryCount", 4}, {"DefTimeout", 9}, {"ExtSessRetry", 2}, {"EnableNbf", 0}, {"EnableMtx", 7}};
  s = sarvid::read_settings(source);
  EXPECT_EQ(s.plain_tries, 2u);
  EXPECT_EQ(s.plain_timeout, 2u);
  EXPECT_EQ(s.ext_tries, 2u);
  EXPECT_EQ(s.ext_timeout, 2u);
  EXPECT_FALSE(s.enable_nbf);
  EXPECT_TRUE(s.enable_mtx) << "any value but 0 is on";
  // With that value gone, the same map gives 4 tries and 9 seconds again.
  values.erase("ExtSessRetry");
  s = sarvid::read_settings(source);
  EXPECT_EQ(s.plain_tries, 4u);
  EXPECT_EQ(s.ext_timeout, 9u);
}

// ---- queues -----------------------------------------------------------------

TEST(Queues, DiscoveryDatagramsAreToldApart) {
  // A discovery datagram begins with 5C 00, or with FF FF and a discovery command in bytes 8 and
  // 9, low byte first, so 0x01, 0x01 is 257. The last cases show that one matching byte, or a head
  // that ends before the command, is not enough.
  struct Case {
    Bytes head;
    bool discovery;
  } cases[] = {
      {{0x5C, 0x00}, true},
      {{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 121, 0}, true},
      {{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 132, 0}, true},
      {{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x01, 0x01}, true},  // 257
      {{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 123, 0}, false},
      {{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 5, 0}, false},
      {{0xFF, 0xFF, 0, 0}, false},  // too short to name a command
      {{0x05, 0x00, 21, 0, 0, 0}, false},
      {{0x5C}, false},
  };
  for (auto& c : cases) EXPECT_EQ(sarvid::is_discovery_datagram(c.head), c.discovery) << int(c.head[0]);
}

// No device is added, so the frames are the library's queries alone. The vectors are compared
// whole, which fixes the order of the queries as well as their bytes.
TEST_F(SarvidTest, GoldenDiscoveryQueries) {
  // With this off the run is expected to query socket 0x87B8 only; the default set also has
  // transports on 0xE480 (DefaultTransportSet).
  nw.values["EnableMtx"] = 0;
  QBCDiscoverBrellocs(0, 0);
  std::vector<Bytes> nb, ipx;
  for (auto& f : frames) {
    if (f.kind == net::MemoryLink::Frame::Netbios) {
      EXPECT_EQ(f.nb_to, net::netbios_name("BRELLOC"));
      EXPECT_EQ(f.nb_type, net::DatagramType::DirectGroup);
      nb.push_back(f.data);
    } else {
      EXPECT_EQ(f.ipx_to, (net::IpxAddress{0, net::kIpxBroadcastNode, 0x87B8}));
      ipx.push_back(f.data);
    }
  }
  // Byte 2 is 0x2F, the 47 passed to discovery_query elsewhere, and bytes 8 and 9 hold the
  // command, low byte first: 0x79 is 121, 0x81 is 129 and 0x83 is 131.
  const std::vector<Bytes> expect_nb{
      {0xFF, 0xFF, 0x2F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x79, 0x00, 0x00, 0x00, 0x00, 0x00},
      {0xFF, 0xFF, 0x2F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00},
      {0xFF, 0xFF, 0x2F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x83, 0x00, 0x00, 0x00, 0x00, 0x00}};
  // IPX has 0x19 in byte 2 and one query more, sent first: bytes 00 01 are command 256, the one
  // MiravoOverIpxAnswersQuery256 depends on.
  const std::vector<Bytes> expect_ipx{
      {0xFF, 0xFF, 0x19, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
      {0xFF, 0xFF, 0x19, 0x00, 0x00, 0x00, 0x00, 0x00, 0x79, 0x00, 0x00, 0x00, 0x00, 0x00},
      {0xFF, 0xFF, 0x19, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00},
      {0xFF, 0xFF, 0x19, 0x00, 0x00, 0x00, 0x00, 0x00, 0x83, 0x00, 0x00, 0x00, 0x00, 0x00}};
  EXPECT_EQ(nb, expect_nb);
  EXPECT_EQ(ipx, expect_ipx);
}

TEST_F(SarvidTest, GoldenFirstExtendedRequest) {
  dunmar("PR000001");
  QBCDiscoverBrellocs(0, 0);
  // Drops the discovery traffic, so that frames[0] below is the request itself.
  frames.clear();
  Bytes reply;
  ASSERT_EQ(send("PR000001", {0xAA, 0xBB, 0xCC}, &reply), 0);
  ASSERT_GE(frames.size(), 2u);
  // The 14-byte header holds, low byte first, the class 21 at byte 2, the data length 3 at byte 4,
  // the sequence number 1 at byte 6 and the command 5 at byte 8. The number is 1 only while
  // nothing earlier in the test has taken one.
  const Bytes expect{0xFF, 0xFF, 0x15, 0x00, 0x03, 0x00, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0xAA, 0xBB, 0xCC};
  EXPECT_EQ(frames[0].data, expect);
  EXPECT_EQ(reply, (Bytes{0xAA, 0xBB, 0xCC, 0x42}));
}

TEST_F(SarvidTest, PurgeDropsWhatNobodyTookAfterAMinute) {
  // Leaves the NetBIOS transport as the only one, which the cast below depends on.
  nw.values["EnableIpx"] = 0;
  QBCDiscoverBrellocs(0, 0);
  auto transports = sarvid::manager().transports();
  ASSERT_EQ(transports.size(), 1u);
  auto* t = static_cast<sarvid::NetbiosTransport*>(transports[0]);
  // An unasked reply from somebody.
  auto stranger = hub.open_netbios(net::MemoryLink::make_interface("lan0", 0x0A0000FE, 0xFFFFFF00),
                                   net::netbios_name("STRANGER"), [](auto&, auto&, auto, auto) {});
  // The head is that of a plain reply to command 5/21, so it lands in the reply queue, where no
  // exchange is waiting for it.
  stranger->send_unique(net::netbios_name(t->own_name()), Bytes{5, 0, 21, 0, 0, 0});
  ASSERT_EQ(t->queued_replies(), 1u);
  // The test never calls purge: advancing the fake clock lets the library's own purge run. At
  // exactly 60000 ms the datagram is not yet older than the limit, so it stays.
  clock->advance(60000);
  EXPECT_EQ(t->queued_replies(), 1u) << "still there 60 seconds after it arrived";
  clock->advance(6000);
  EXPECT_EQ(t->queued_replies(), 0u) << "gone within the next 6 seconds";
}

TEST(Queues, EchoOfAQueryGoesToTheDiscoveryQueueAndIsDropped) {
  platform::ScopedFakeClock clock;
  net::MemoryLink hub;
  auto iface = net::MemoryLink::make_interface("l", 0x0A000001, 0xFFFFFF00);
  sarvid::NetbiosTransport t(hub, iface, 0, true);
  FakeNetware nw;
  sarvid::CommManager m(sarvid::Settings{}, nw, hub);
  // Command 121 sends this one to the discovery queue, and command 5 sends the next one to the
  // replies, though both begin with FF FF.
  t.enqueue(sarvid::discovery_query(47, 121), {});
  t.enqueue(Bytes{0xFF, 0xFF, 21, 0, 0, 0, 1, 0, 5, 0, 0, 0, 0, 0}, {});
  EXPECT_EQ(t.queued_discovery(), 1u);
  EXPECT_EQ(t.queued_replies(), 1u);
  // True means that a datagram was taken off the queue, not that a device was found.
  EXPECT_TRUE(t.poll_discovery(m));
  EXPECT_EQ(t.queued_discovery(), 0u);
  EXPECT_EQ(m.device_count(), 0u) << "a query is no answer";
  EXPECT_FALSE(t.poll_discovery(m));
}

TEST(Queues, AFloodKeepsTheNewest) {
  platform::ScopedFakeClock clock;
  net::MemoryLink hub;
  sarvid::NetbiosTransport t(hub, net::MemoryLink::make_interface("l", 0x0A000001, 0xFFFFFF00), 0, true);
  // Queues 8202 datagrams against a limit of 8192, each with its index in bytes 4 and 5. Entries 0
  // to 9 must go, so the oldest one left has 10 in byte 4.
  for (size_t i = 0; i < sarvid::Transport::kQueueLimit + 10; ++i)
    t.enqueue(Bytes{5, 0, 21, 0, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}, {});
  EXPECT_EQ(t.queued_replies(), sarvid::Transport::kQueueLimit);
  Bytes got;
  // The empty address matches the empty source the datagrams were queued with.
  ASSERT_EQ(t.recv({}, 1, 100, &got), sarvid::RecvResult::Taken);
  EXPECT_EQ(got[4], 10) << "the oldest ten were dropped";
}

TEST(Queues, ActivityIsSetWhileDatagramsArrive) {
  // Over UDP the receive thread runs from the transport's construction on;
  // the manager hands it the activity afterwards (a race under TSan).
  platform::ScopedFakeClock clock;
  net::MemoryLink hub;
  sarvid::NetbiosTransport t(hub, net::MemoryLink::make_interface("l", 0x0A000001, 0xFFFFFF00), 0, true);
  // Command 122 counts as discovery, and only discovery datagrams wake the activity.
  const Bytes answer = sarvid::discovery_query(47, 122);
  std::atomic<bool> stop{false};
  std::thread receiver([&] {
    while (!stop) t.enqueue(answer, {});
  });
  std::shared_ptr<sarvid::Transport::Activity> last;
  for (int i = 0; i < 200; ++i) {
    last = std::make_shared<sarvid::Transport::Activity>();
    // Meant to run against enqueue on the other thread; set_activity swaps the pointer under the
    // transport's mutex.
    t.set_activity(last);
  }
  stop = true;
  receiver.join();
  // The receiver has been joined, so the generation can be read here without the activity's mutex.
  const uint64_t before = last->generation;
  t.enqueue(answer, {});
  EXPECT_EQ(last->generation, before + 1) << "the activity set last is woken";
}

TEST(QueuesPurge, AgeBoundary) {
  platform::ScopedFakeClock clock;
  net::MemoryLink hub;
  auto iface = net::MemoryLink::make_interface("l", 0x0A000001, 0xFFFFFF00);
  sarvid::NetbiosTransport t(hub, iface, 0, true);
  t.enqueue(Bytes{1, 0, 0, 0, 0, 0}, {});
  clock->advance(2000);
  t.enqueue(Bytes{2, 0, 0, 0, 0, 0}, {});
  clock->advance(59000);  // 61 s and 59 s old
  // This transport belongs to no manager, so nothing but this call purges it.
  t.purge(60000);
  EXPECT_EQ(t.queued_replies(), 1u);
}

// ---- discovery --------------------------------------------------------------

TEST_F(SarvidTest, EveryFamilyAndModelGetsItsType) {
  device(sim::Family::FirstGeneration, "qb012345");
  device(sim::Family::Miravo, "Pr012345");
  device(sim::Family::FirstGeneration, "XY012345");
  device(sim::Family::Dunmar, "PR000006", 6);
  device(sim::Family::Dunmar, "PR000008", 8);
  device(sim::Family::PellantOstrana, "PR000009", 9);
  device(sim::Family::Peskel, "PR000016", 16);
  device(sim::Family::Peskel, "PR000017", 17);
  device(sim::Family::Peskel, "PR000018", 18);
  device(sim::Family::Dunmar, "PR000007", 7);  // a model code nobody knows
  EXPECT_EQ(QBCDiscoverBrellocs(0, 0), 10);
  // The extended families get their type from the model code: 6 gives 3, 8 gives 5, 9 gives 6, 16
  // gives 7, and 17 and 18 both give 8. For first-generation devices the name decides, in either
  // case of letters: qb012345 is 1, while XY012345 of the same family is 0, the type of an unknown
  // device.
  const std::map<std::string, int16_t> expect{
      {"qb012345", 1}, {"Pr012345", 2}, {"XY012345", 0}, {"PR000006", 3}, {"PR000008", 5},
      {"PR000009", 6}, {"PR000016", 7}, {"PR000017", 8}, {"PR000018", 8}, {"PR000007", 0}};
  EXPECT_EQ(listed(), expect);
  // Old-form answers give plain sessions, extended answers extended ones.
  EXPECT_EQ(sarvid::manager().find("qb012345")->kind(), sarvid::Session::Kind::Plain);
  EXPECT_EQ(sarvid::manager().find("PR000017")->kind(), sarvid::Session::Kind::Extended);
  for (const char* name : {"qb012345", "Pr012345", "PR000009", "PR000018"}) {
    Bytes reply;
    EXPECT_EQ(send(name, {9}, &reply), 0) << name;
    EXPECT_EQ(reply, (Bytes{9, 0x42})) << name;
  }
}

TEST_F(SarvidTest, MiravoOverIpxAnswersQuery256) {
  nw.values["EnableNbf"] = 0;
  nw.values["EnableNbt"] = 0;
  device(sim::Family::Miravo, "PR0000AA");
  device(sim::Family::Peskel, "PR0000BB", 17);
  device(sim::Family::FirstGeneration, "QB0000CC");  // old form: not over IPX
  EXPECT_EQ(QBCDiscoverBrellocs(0, 0), 2);
  // The answer to query 256 is command 257, which parse_answer accepts over IPX only and which
  // gives type 2.
  EXPECT_EQ(listed(), (std::map<std::string, int16_t>{{"PR0000AA", 2}, {"PR0000BB", 8}}));
  Bytes reply;
  EXPECT_EQ(send("PR0000AA", {1}, &reply), 0);
  EXPECT_EQ(send("PR0000BB", {2}, &reply), 0);
  EXPECT_EQ(reply, (Bytes{2, 0x42}));
}

TEST_F(SarvidTest, AnswersWithByteThreeSetAreIgnored) {
  dunmar("PR000001").set_faults(sim::Faults{.byte3 = 1});
  // The control: that it is found shows the run itself worked and only the other device's answer
  // was refused.
  dunmar("PR000002");
  EXPECT_EQ(QBCDiscoverBrellocs(0, 0), 1);
  EXPECT_EQ(sarvid::manager().find("PR000001"), nullptr);
}

TEST(AnswerParsing, MalformedAnswersAreRefused) {
  // Builds a zeroed extended datagram of the given size with only its mark and command filled in.
  // The size decides where the datagram ends, and the zeros end whatever name is copied in.
  auto ext = [](uint16_t command, size_t size) {
    Bytes b(size, 0);
    b[0] = b[1] = 0xFF;
    b[8] = static_cast<uint8_t>(command);
    b[9] = static_cast<uint8_t>(command >> 8);
    return b;
  };
  Bytes good = ext(122, 70);
  // Byte 36 holds the model, and 8 gives type 5. The name starts at byte 60, so 8 characters end
  // at byte 67 and the zero at byte 68 closes it.
  good[36] = 8;
  std::string name = "PR123456";
  std::copy(name.begin(), name.end(), good.begin() + 60);
  auto a = sarvid::parse_answer(good, false);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "PR123456");
  EXPECT_EQ(a->type, 5);

  // Two bytes shorter than the good answer: the name ends with the datagram at byte 67, and no
  // zero follows.
  Bytes unterminated = ext(122, 68);
  std::copy(name.begin(), name.end(), unterminated.begin() + 60);
  // Twenty letters from byte 60 to byte 79, one more than a device name may have.
  Bytes long_name = ext(122, 90);
  std::fill(long_name.begin() + 60, long_name.begin() + 80, 'A');
  Bytes empty_name = ext(130, 70);
  Bytes control = good;
  control[62] = 0x07;
  // An old-form name is 8 characters from byte 10, so such an answer needs 18 bytes; this one has
  // 12.
  Bytes short_old{0x5C, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 'P', 'R'};
  Bytes blank_old(18, 0);
  blank_old[0] = 0x5C;
  // The name in answer 257 starts at byte 14, so 22 bytes hold exactly 8 characters and need no
  // closing zero.
  Bytes answer257 = ext(257, 22);
  std::copy(name.begin(), name.end(), answer257.begin() + 14);
  Bytes query = ext(121, 14);

  EXPECT_FALSE(sarvid::parse_answer(unterminated, false)) << "name runs past the datagram";
  EXPECT_FALSE(sarvid::parse_answer(ext(122, 40), false)) << "datagram ends before the name";
  EXPECT_FALSE(sarvid::parse_answer(long_name, false)) << "longer than a device name";
  Bytes longest = long_name;
  // Puts the end one character earlier, which leaves the 19 letters in bytes 60 to 78.
  longest[79] = 0;
  ASSERT_TRUE(sarvid::parse_answer(longest, false)) << "19 characters, longer than a NetBIOS name";
  EXPECT_EQ(sarvid::parse_answer(longest, false)->name, std::string(19, 'A'));
  EXPECT_FALSE(sarvid::parse_answer(empty_name, false));
  EXPECT_FALSE(sarvid::parse_answer(control, false));
  EXPECT_FALSE(sarvid::parse_answer(short_old, false));
  EXPECT_FALSE(sarvid::parse_answer(blank_old, false));
  EXPECT_FALSE(sarvid::parse_answer(query, false)) << "a query (our own echo) is not an answer";
  EXPECT_FALSE(sarvid::parse_answer(answer257, false)) << "257 comes over IPX only";
  ASSERT_TRUE(sarvid::parse_answer(answer257, true));
  EXPECT_EQ(sarvid::parse_answer(answer257, true)->type, 2);
  Bytes old = blank_old;
  std::copy(name.begin(), name.end(), old.begin() + 10);
  EXPECT_TRUE(sarvid::parse_answer(old, false));
  EXPECT_FALSE(sarvid::parse_answer(old, true)) << "old-form answers come over NetBIOS only";
}

TEST_F(SarvidTest, MalformedAnswerDoesNotDecideTheSession) {
  // A broken answer for PR000001 arrives first, then the device's own.
  nw.values["EnableIpx"] = 0;
  auto liar_if = net::MemoryLink::make_interface("lan0", 0x0A0000FD, 0xFFFFFF00);
  // Declared before it is opened because the handler refers to it by reference, to send its answer
  // from the same endpoint.
  std::unique_ptr<net::NetbiosEndpoint> liar;
  liar = hub.open_netbios(liar_if, net::netbios_name("PR000001"),
                          [&](const net::NetbiosName& from, auto&, auto, std::span<const uint8_t>) {
                            Bytes bad(64, 0);
                            bad[0] = 0x5C;  // old form, but the name has a control character
                            // The literal is split because a hexadecimal escape takes every
                            // hexadecimal digit that follows; in one piece the 001 would become
                            // part of the control character.
                            std::string n = "PR00\x01" "001";
                            std::copy(n.begin(), n.end(), bad.begin() + 10);
                            liar->send_unique(from, bad);
                          });
  // The queries go to the group name BRELLOC, so without joining the endpoint would not hear them.
  liar->join_group(net::netbios_name("BRELLOC"));
  auto c = sim::default_device(sim::Family::Peskel, "PR000002", 17);
  c.addresses = {next_address++};
  simulator->add(c);
  EXPECT_EQ(QBCDiscoverBrellocs(0, 0), 1);
  EXPECT_NE(sarvid::manager().find("PR000002"), nullptr);
}

TEST_F(SarvidTest, DuplicateAnswersOverTwoInterfaces) {
  // A second segment; the client and the devices are on both.
  auto lan2 = net::MemoryLink::make_interface("lan1", 0x0A000101, 0xFFFFFF00);
  hub.add_local_interface(lan2);
  simulator->add_segment(lan2);
  // Leaves one transport for each interface, so two paths mean one over each.
  nw.values["EnableIpx"] = 0;
  auto three = sim::default_device(sim::Family::Dunmar, "PR000005", 8);
  three.addresses = {0x0A000020, 0x0A000120};
  simulator->add(three);
  auto miravo = sim::default_device(sim::Family::Miravo, "PR000002");
  miravo.addresses = {0x0A000021, 0x0A000121};
  simulator->add(miravo);
  // Both devices are on both segments, but a second answer adds a path at most, not another
  // device.
  EXPECT_EQ(QBCDiscoverBrellocs(0, 0), 2);
  auto* s5 = sarvid::manager().find("PR000005");
  auto* s2 = sarvid::manager().find("PR000002");
  ASSERT_TRUE(s5 && s2);
  EXPECT_EQ(s5->paths().size(), 2u) << "type 5: one path per transport";
  EXPECT_EQ(s2->paths().size(), 1u) << "type 2 keeps its first path only";
  // A second run adds no further path on the same transports.
  QBCDiscoverBrellocs(0, 0);
  EXPECT_EQ(s5->paths().size(), 2u);
  Bytes reply;
  EXPECT_EQ(send("PR000005", {1}, &reply), 0);
  // Commands use the first path only: the device got the request once.
  EXPECT_EQ(requests_to("PR000005"), 1u);
}

TEST_F(SarvidTest, FlagsOfTheFirstCallOnly) {
  EXPECT_EQ(QBCDiscoverBrellocs(QBC_DISCOVER_IPX, 0), 0);
  auto built = sarvid::manager().transports().size();
  EXPECT_EQ(built, 2u) << "IPX on both sockets, no NetBIOS";
  // The transports and settings were fixed by the first call, so asking for NetBIOS now changes
  // neither.
  QBCDiscoverBrellocs(QBC_DISCOVER_NBT | QBC_DISCOVER_NBF, 0);
  EXPECT_EQ(sarvid::manager().transports().size(), built);
  EXPECT_TRUE(sarvid::manager().settings().enable_ipx);
  EXPECT_FALSE(sarvid::manager().settings().enable_nbt);
}

TEST_F(SarvidTest, DefaultTransportSet) {
  hub.add_local_interface(net::MemoryLink::make_interface("lan1", 0x0A000101, 0xFFFFFF00));
  QBCDiscoverBrellocs(0, 0);
  auto ts = sarvid::manager().transports();
  // The unchecked casts below rely on this order: the NetBIOS transports come first, then the IPX
  // ones, with socket 0x87B8 ahead of 0xE480.
  ASSERT_EQ(ts.size(), 6u) << "NetBIOS on 2 LANAs, 2 IPX sockets on 2 adapters";
  EXPECT_EQ(ts[0]->kind(), sarvid::Transport::Kind::Netbios);
  EXPECT_EQ(ts[1]->kind(), sarvid::Transport::Kind::Netbios);
  auto* ipx0 = static_cast<sarvid::IpxTransport*>(ts[2]);
  auto* ipx1 = static_cast<sarvid::IpxTransport*>(ts[3]);
  EXPECT_EQ(ipx0->own_socket(), 0x87B8);
  EXPECT_EQ(ipx1->own_socket(), 0xE480);
  // Own names carry the process id.
  char pid[8];
  // The 15 characters are 7 in front, 6 hexadecimal digits of the process id and 2 for the LANA.
  // The id is masked to 24 bits, as a larger one would need more than 6 digits.
  std::snprintf(pid, sizeof pid, "%06X", static_cast<unsigned>(::getpid()) & 0xFFFFFF);
  auto& own = static_cast<sarvid::NetbiosTransport*>(ts[0])->own_name();
  EXPECT_EQ(own.size(), 15u);
  EXPECT_EQ(own.substr(7, 6), pid);
  EXPECT_TRUE(own.ends_with("00"));
  EXPECT_TRUE(static_cast<sarvid::NetbiosTransport*>(ts[1])->own_name().ends_with("01"));
}

TEST_F(SarvidTest, FailedNameRegistrationIsReported) {
  // Stays alive to the end of the test, so its names are still registered when the second manager
  // asks for them. The fake clock stands still, which keeps both in the same second.
  sarvid::CommManager first(sarvid::Settings{}, nw, hub);
  first.create_transports();
  sarvid::clear_reported();
  // A second set in the same process and second takes the same name.
  sarvid::CommManager second(sarvid::Settings{}, nw, hub);
  second.create_transports();
  auto msgs = sarvid::reported();
  ASSERT_FALSE(msgs.empty());
  EXPECT_NE(msgs[0].find("already registered"), std::string::npos) << msgs[0];
  // The transport is still in the list; only registered() tells that its name was refused.
  EXPECT_FALSE(static_cast<sarvid::NetbiosTransport*>(second.transports()[0])->registered());
}

TEST_F(SarvidTest, ListIsBoundedByCountAndNameWidth) {
  device(sim::Family::Dunmar, "PR0000ABCDEF", 6);  // 12 characters
  dunmar("PR000002");
  dunmar("PR000003");
  EXPECT_EQ(QBCDiscoverBrellocs(0, 0), 3);
  QBCBrellocListEntry entries[4];
  // The fill makes every byte the call does not write stand out, both inside the entries and
  // behind the last one.
  std::memset(entries, 0x7A, sizeof entries);
  QBCGetBrellocList(entries, 3);
  // Looks for the long name by two of its characters, since the order of the list is not promised
  // here. In PR000002 and PR000003 the character at index 6 is 0.
  auto long_one = std::find_if(entries, entries + 3, [](auto& e) { return e.szName[4] == '0' && e.szName[6] == 'A'; });
  ASSERT_NE(long_one, entries + 3);
  EXPECT_EQ(std::string(long_one->szName, 9), "PR0000ABC");
  EXPECT_EQ(long_one->szAddress[0], 0) << "the empty address terminates the 9 characters";
  EXPECT_EQ(long_one->nType, 3);
  EXPECT_EQ(entries[3].szName[0], 0x7A) << "only count entries are written";
  std::memset(entries, 0x7A, sizeof entries);
  // Three devices are known but only two entries are offered, so the third must stay untouched.
  QBCGetBrellocList(entries, 2);
  EXPECT_EQ(entries[1].szAddress[16], 0);
  EXPECT_EQ(entries[2].szName[0], 0x7A);
}

// Names longer than the list's 9 characters: each listed name, and each
// full name, reaches its own device, even when two names begin alike. Over
// IPX they are told apart by address (over NetBIOS both would be PRINTSER).
TEST_F(SarvidTest, EveryListedNameOfALongNameReachesItsOwnDevice) {
  // Both NetBIOS settings go off, because names that begin alike would share one NetBIOS name.
  nw.values["EnableNbf"] = 0;
  nw.values["EnableNbt"] = 0;
  for (const char* name : {"PRINTSERVER1", "PRINTSERVER2", "PRINTSERV", "PR19CHARACTERSLONG1", "PR20CHARACTERSLONG12"})
    dunmar(name);
  EXPECT_EQ(QBCDiscoverBrellocs(0, 0), 4) << "a name longer than 19 characters is no device name";
  // Cut to 9 characters, PRINTSERVER1 and PRINTSERVER2 would both read PRINTSERV, which is the
  // full name of a third device, so a plain cut would leave fewer than four entries.
  auto list = listed();
  ASSERT_EQ(list.size(), 4u) << "four different listed names";
  for (const char* full : {"PRINTSERVER1", "PRINTSERVER2", "PRINTSERV", "PR19CHARACTERSLONG1"}) {
    SCOPED_TRACE(full);
    char shown[10] = {};
    ASSERT_EQ(QBCGetBrellocListName(full, shown, sizeof shown), 1);
    EXPECT_EQ(list.count(shown), 1u);
    char again[10] = {};
    ASSERT_EQ(QBCGetBrellocListName(shown, again, sizeof again), 1);
    EXPECT_STREQ(again, shown) << "a listed name maps to itself";
    for (const std::string& name : {std::string(full), std::string(shown)}) {
      const size_t before = requests_to(full);
      Bytes reply;
      EXPECT_EQ(send(name.c_str(), {7}, &reply), 0) << name;
      EXPECT_EQ(send_ex(name.c_str(), 1, 1, &reply), 0) << name;
      // One request from each of the two calls; a name that led to another device would leave this
      // count behind.
      EXPECT_EQ(requests_to(full), before + 2) << name << " reached another device";
    }
  }
  char shown[10] = {};
  EXPECT_EQ(QBCGetBrellocListName("PRINTSERVER3", shown, sizeof shown), 0);
  EXPECT_EQ(QBCGetBrellocListName("PRINTSERVER1", shown, 0), 0);
  // Five bytes hold four characters and the terminator. A short buffer still counts as success,
  // while a size of 0 in the call before gives 0.
  EXPECT_EQ(QBCGetBrellocListName("PRINTSERVER1", shown, 5), 1);
  EXPECT_STREQ(shown, "PRIN") << "bounded by the caller's size";
}

TEST_F(SarvidTest, ADeviceWithALongNameIsReachedByItsNetbiosName) {
  // The device's NetBIOS name is the first 8 characters of its name; the
  // session files the whole name and must still reach it.
  simulator->set_logging(true);
  // On the network this device is PR0000AB, while the manager knows it as PR0000ABCDEF.
  device(sim::Family::Dunmar, "PR0000ABCDEF", 6);
  ASSERT_EQ(QBCDiscoverBrellocs(QBC_DISCOVER_NBT, 0), 1);
  Bytes reply;
  EXPECT_EQ(send("PR0000ABCDEF", {7}, &reply), QBC_OK);
  EXPECT_EQ(reply, (Bytes{7, 0x42}));
}

TEST_F(SarvidTest, BinderySearch) {
  nw.present = true;
  nw.values["EnableNbf"] = 0;
  nw.values["EnableNbt"] = 0;
  // Stops the IPX queries, so anything found must have come from the bindery.
  nw.values["BroadcastDiscIpx"] = 0;
  // Derives the IPX node from a device's IPv4 address, so a bindery object can point at a
  // simulated device.
  auto addr = [](uint32_t ip) {
    return sarvid::address_of(net::IpxAddress{0x0A000000, net::ipx_node_for(ip), 0x87B8});
  };
  // In an 0xFB03 name the last two characters are the model in hexadecimal and the six before them
  // make the device name: ABCDEF12345608 becomes PR123456 with model 8, which is type 5. An 0x8008
  // name is taken as it stands, with type 2. The other three objects must be passed over.
  nw.objects = {
      {"ABCDEF12345608", 0xFB03, true, addr(0x0A000010)},
      {"PRBINDER", 0x8008, true, addr(0x0A000011)},
      {"NOADDRESS0001", 0x8008, false, {}},
      {"XY", 0xFB03, true, addr(0x0A000012)},           // too short to hold a model
      {"ABCDEF123456ZZ", 0xFB03, true, addr(0x0A000013)},  // model not hexadecimal
  };
  dunmar("PR000001");  // 10.0.0.16: answers commands at the bindery's address
  EXPECT_EQ(QBCDiscoverBrellocs(0, 0), 2);
  EXPECT_EQ(listed(), (std::map<std::string, int16_t>{{"PR123456", 5}, {"PRBINDER", 2}}));
  // The session goes to the node the bindery gave.
  Bytes reply;
  // PR123456 exists only in the bindery. Its address is that of PR000001, so the request is logged
  // under that name.
  EXPECT_EQ(send("PR123456", {3}, &reply), 0);
  EXPECT_EQ(requests_to("PR000001"), 1u);
}

TEST_F(SarvidTest, BinderySearchNeedsTheClient) {
  // calls_init then returns 0x88FF, and the object below must not be listed.
  nw.present = false;
  nw.objects = {{"PRBINDER", 0x8008, true, {}}};
  EXPECT_EQ(QBCDiscoverBrellocs(0, 0), 0);
}

// ---- command exchange -------------------------------------------------------

class ExchangeTest : public SarvidTest {
 protected:
  void SetUp() override {
    SarvidTest::SetUp();
    // NetBIOS only: over IPX the Miravo line answers query 256 in the
    // extended form, which would make its session an extended one.
    nw.values["EnableIpx"] = 0;
    dunmar("PR000001");
    device(sim::Family::Miravo, "PR000002");  // plain
    ASSERT_EQ(QBCDiscoverBrellocs(0, 0), 2);
    // Forgets the discovery traffic, so request counts start at zero.
    simulator->clear_log();
  }
  // Like plain(), dereferences what find returns, so the device must still have its first name: a
  // test that renames it cannot use this afterwards.
  sim::Device& ext() { return *simulator->find("PR000001"); }
  sim::Device& plain() { return *simulator->find("PR000002"); }
  // Measures on the fake clock, so time-outs cost no real time and can be compared exactly.
  uint64_t elapsed(const std::function<void()>& f) {
    const uint64_t t0 = clock->now_ms();
    f();
    return clock->now_ms() - t0;
  }
};

TEST_F(ExchangeTest, TriesAndTimeOuts) {
  // The time-out is in seconds for each try, and ms is the whole exchange. Three silent tries of 5
  // seconds make 15000. The expected times count whole waits, so a reply 2000 ms late costs the
  // full 5000 of its try, and one 7000 ms late is taken in the second try, at 10000.
  struct Case {
    const char* what;
    const char* device;
    sim::Faults faults;
    uint32_t timeout, tries;
    uint16_t status;
    size_t requests;
    uint64_t ms;
  } cases[] = {
      {"extended answers at once", "PR000001", {}, 5, 3, 0, 1, 0},
      {"extended silent", "PR000001", {.silent = true}, 5, 3, 1, 3, 15000},
      {"extended, two tries dropped", "PR000001", {.drop_requests = 2}, 5, 3, 0, 3, 10000},
      {"extended, time-out 0 sends every try and waits for nothing", "PR000001", {}, 0, 3, 1, 3, 0},
      {"extended, no tries sends nothing", "PR000001", {}, 5, 0, 1, 0, 0},
      {"extended, late within the try", "PR000001", {.reply_delay_ms = 2000}, 5, 3, 0, 1, 5000},
      {"extended, late reply of try 1 taken in try 2", "PR000001", {.reply_delay_ms = 7000}, 5, 3, 0, 2, 10000},
      {"plain silent", "PR000002", {.silent = true}, 2, 2, 1, 2, 4000},
      {"plain, one try dropped", "PR000002", {.drop_requests = 1}, 2, 2, 0, 2, 2000},
      {"plain, no tries", "PR000002", {}, 2, 0, 1, 0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces all the faults of the case before, so each case starts from its own set alone.
    simulator->find(c.device)->set_faults(c.faults);
    simulator->clear_log();
    Bytes reply(64);
    uint16_t len = 64;
    const Bytes req{7};
    uint16_t status = 0;
    const uint64_t ms = elapsed([&] {
      status = QBCSendCommandEx(c.device, 5, 21, req.data(), 1, reply.data(), &len, c.timeout, c.tries, 0, 0);
    });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(requests_to(c.device), c.requests);
    EXPECT_EQ(ms, c.ms);
    if (c.status == 0) {
      EXPECT_EQ(Bytes(reply.begin(), reply.begin() + len), (Bytes{7, 0x42}));
    }
    clock->advance(70000);  // let late replies land and be purged
  }
}

TEST_F(ExchangeTest, SessionTriesComeFromTheSettings) {
  // SetUp has already discovered with the default settings, so the new value counts only after a
  // reset and another run.
  SarvidResetForTests();
  nw.values["ExtSessRetry"] = 2;
  ASSERT_EQ(QBCDiscoverBrellocs(0, 0), 2);
  ext().set_faults({.silent = true});
  Bytes reply;
  const uint64_t ms = elapsed([&] { EXPECT_EQ(send("PR000001", {1}, &reply), 1); });
  EXPECT_EQ(ms, 4000u) << "2 tries of 2 seconds";
  EXPECT_EQ(requests_to("PR000001"), 2u);
}

TEST_F(ExchangeTest, MalformedRepliesAreNotTheAnswer) {
  struct Case {
    const char* what;
    const char* device;
    sim::Faults faults;
    uint16_t status;
  } cases[] = {
      {"wrong sequence only", "PR000001", {.wrong_sequence = true}, 1},
      {"wrong sequence first, then the reply", "PR000001", {.wrong_sequence = true, .stray_before_reply = true}, 0},
      {"command 0 only", "PR000001", {.command_zero = true}, 1},
      {"command 0 first, then the reply", "PR000001", {.command_zero = true, .stray_before_reply = true}, 0},
      {"extended shorter than its header", "PR000001", {.short_reply = 13}, 1},
      {"extended header alone is a reply without data", "PR000001", {.short_reply = 14}, 0},
      {"plain shorter than its header", "PR000002", {.short_reply = 3}, 1},
      {"plain reply to another command only", "PR000002", {.wrong_command = true}, 1},
      {"plain reply to another command first", "PR000002", {.wrong_command = true, .stray_before_reply = true}, 0},
      {"plain header alone", "PR000002", {.short_reply = 6}, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    simulator->find(c.device)->set_faults(c.faults);
    Bytes reply;
    // With a single try of one second, a case that sends a stray first succeeds only if the stray
    // is skipped and the wait goes on within the same try.
    EXPECT_EQ(send_ex(c.device, 1, 1, &reply), c.status);
    if (c.status == 0 && c.faults.short_reply == 0) {
      EXPECT_EQ(reply, (Bytes{1, 2, 0x42}));
    }
    // A reply cut down to its header alone, 14 bytes for extended and 6 for plain, is a success
    // with no data.
    if (c.status == 0 && c.faults.short_reply > 0) {
      EXPECT_TRUE(reply.empty());
    }
    clock->advance(70000);
  }
}

TEST_F(ExchangeTest, OversizeRepliesAreConsumedAndReported) {
  ext().set_faults({.oversize_reply = 3000});
  plain().set_faults({.oversize_reply = 600});
  Bytes reply;
  // The buffer has room for all 3000 bytes, so it is the library's own limit that refuses them.
  // Extended sessions report this as 2 and plain ones as 1.
  EXPECT_EQ(send_ex("PR000001", 5, 3, &reply, 4000), 2);
  EXPECT_TRUE(reply.empty());
  EXPECT_EQ(send_ex("PR000002", 5, 3, &reply, 4000), 1);
  // Neither blocks the next exchange.
  ext().set_faults({});
  plain().set_faults({});
  const uint64_t ms = elapsed([&] {
    EXPECT_EQ(send_ex("PR000001", 5, 3, &reply), 0);
    EXPECT_EQ(send_ex("PR000002", 5, 3, &reply), 0);
  });
  // No time passed, so both devices answered the first try and no oversize reply was left in the
  // way.
  EXPECT_EQ(ms, 0u);
  // Data longer than the caller's buffer.
  EXPECT_EQ(send_ex("PR000001", 5, 1, &reply, 2), 2);
  // The data is 3 bytes, {1, 2, 0x42}: a buffer of 2 is refused, and one of exactly 3 is enough.
  EXPECT_EQ(send_ex("PR000002", 5, 1, &reply, 2), 1);
  EXPECT_TRUE(reply.empty());
  EXPECT_EQ(send_ex("PR000001", 5, 1, &reply, 3), 0);
  EXPECT_EQ(reply.size(), 3u);
}

TEST_F(ExchangeTest, StalePlainReplyIsNotTakenForTheNextAnswer) {
  // The first exchange gives up before the late reply comes.
  plain().set_faults({.reply_delay_ms = 3000});
  Bytes reply;
  // Gives up at 2000 ms, while the reply is due at 3000 ms and so arrives during the advance
  // below.
  EXPECT_EQ(send_ex("PR000002", 2, 1, &reply), 1);
  clock->advance(2000);  // the late reply lands in the queue
  // The device now says nothing, so only the queued reply could make the next call succeed.
  plain().set_faults({.silent = true});
  EXPECT_EQ(send_ex("PR000002", 2, 1, &reply), 1) << "the stale reply was flushed";
}

TEST_F(ExchangeTest, NamesAndArguments) {
  Bytes reply(16);
  uint16_t len = 16;
  const Bytes req{1};
  EXPECT_EQ(QBCSendCommand(nullptr, 5, 21, req.data(), 1, reply.data(), &len), 1);
  EXPECT_EQ(QBCSendCommand("pr000001", 5, 21, req.data(), 1, reply.data(), &len), 1) << "keys are exact";
  EXPECT_EQ(QBCSendCommand("PR999999", 5, 21, req.data(), 1, reply.data(), &len), 1);
  EXPECT_EQ(QBCSendCommand("PR000001", 5, 21, nullptr, 4, reply.data(), &len), 1);
  // The Ex call tells bad arguments from unknown names: 3 for a null or empty name or a non-zero
  // value in either of the last two arguments, 4 for a name nobody has. QBCSendCommand gives 1 for
  // a null name and for an unknown one.
  EXPECT_EQ(QBCSendCommandEx(nullptr, 5, 21, req.data(), 1, reply.data(), &len, 1, 1, 0, 0), 3);
  EXPECT_EQ(QBCSendCommandEx("", 5, 21, req.data(), 1, reply.data(), &len, 1, 1, 0, 0), 3);
  EXPECT_EQ(QBCSendCommandEx("PR000001", 5, 21, req.data(), 1, reply.data(), &len, 1, 1, 1, 0), 3);
  EXPECT_EQ(QBCSendCommandEx("PR000001", 5, 21, req.data(), 1, reply.data(), &len, 1, 1, 0, 1), 3);
  EXPECT_EQ(QBCSendCommandEx("PR999999", 5, 21, req.data(), 1, reply.data(), &len, 1, 1, 0, 0), 4);
  // None of the refused calls may have put a request on the network.
  EXPECT_EQ(requests_to("PR000001"), 0u);
  // No reply buffer: the reply is taken, nothing is copied.
  EXPECT_EQ(QBCSendCommand("PR000001", 5, 21, nullptr, 0, nullptr, nullptr), 2);
  EXPECT_EQ(QBCDiscoverBrellocsAsync(), 1);
  EXPECT_EQ(QBCReceive(), 1);
  EXPECT_EQ(QBCSendCommandAsync(), 1);
}

TEST_F(ExchangeTest, RemapReKeysTheSession) {
  Bytes reply;
  // Exchanged with just before: the old name must not reach it from memory.
  ASSERT_EQ(send_ex("PR000001", 1, 1, &reply), 0);
  EXPECT_EQ(QBCRemapNameToBrelloc("PR000001", "PR0000AA"), 1);
  EXPECT_EQ(send_ex("PR000001", 1, 1, &reply), 4) << "the old name still reaches the session";
  // The session's route follows the name: the device answers under it once
  // it has restarted with its new address.
  auto* s = sarvid::manager().find("PR0000AA");
  ASSERT_NE(s, nullptr);
  // The address was worked out again from the new name, not carried over from discovery.
  EXPECT_EQ(s->paths().front().address, sarvid::netbios_device_address("PR0000AA"));
  // Until the device takes the new name, requests sent to it have nobody to answer them.
  simulator->find("PR000001")->take_name("PR0000AA");
  EXPECT_EQ(send("PR0000AA", {1}, &reply), 0) << "the new name reaches the device";
  EXPECT_EQ(send_ex("PR0000AA", 1, 1, &reply), 0);
  EXPECT_EQ(send("PR000001", {1}, &reply), 1);
  EXPECT_EQ(listed().count("PR0000AA"), 1u);
  EXPECT_EQ(QBCRemapNameToBrelloc("PR000001", "PR0000BB"), 0) << "old name no longer known";
  EXPECT_EQ(QBCRemapNameToBrelloc("PR0000AA", "PR000002"), 0) << "new name taken";
  EXPECT_EQ(QBCRemapNameToBrelloc(nullptr, "X"), 0);
  // Remapping moves a session to another key, and the refused calls changed nothing, so there are
  // still two.
  EXPECT_EQ(sarvid::manager().device_count(), 2u);
}

TEST_F(ExchangeTest, ConcurrentExchangesWithTwoDevices) {
  std::atomic<int> failures{0};
  // Each exchange has a single try, so a reply lost or handed to the wrong thread counts as a
  // failure instead of being hidden by a second request.
  auto worker = [&](const char* name) {
    for (int i = 0; i < 200; ++i) {
      Bytes reply(8);
      uint16_t len = 8;
      const Bytes req{static_cast<uint8_t>(i)};
      if (QBCSendCommandEx(name, 5, 21, req.data(), 1, reply.data(), &len, 5, 1, 0, 0) != 0 || len != 2 ||
          reply[0] != static_cast<uint8_t>(i))
        ++failures;
    }
  };
  // Two threads share the extended device, so replies from one address must be told apart by
  // sequence number while both wait; the third uses the plain device over the same transport.
  std::thread a(worker, "PR000001"), b(worker, "PR000001"), c(worker, "PR000002");
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(failures.load(), 0);
  std::set<uint16_t> sequences;
  for (auto& e : simulator->log())
    if (e.kind == "request" && e.device == "PR000001") sequences.insert(e.sequence);
  // Two threads of 200 requests each; a number used twice would make the set smaller.
  EXPECT_EQ(sequences.size(), 400u) << "every extended request took its own number";
}

TEST(Sequence, StartsAtOneAndWraps) {
  sarvid::ExtendedSession::reset_sequence();
  EXPECT_EQ(sarvid::ExtendedSession::next_sequence(), 1);
  // The call above gave 1 and these give 2 to 65534, so the next is 65535 and the one after wraps
  // to 0, which is a number like any other.
  for (int i = 0; i < 65533; ++i) sarvid::ExtendedSession::next_sequence();
  EXPECT_EQ(sarvid::ExtendedSession::next_sequence(), 65535);
  EXPECT_EQ(sarvid::ExtendedSession::next_sequence(), 0);
  // The counter is shared by all extended sessions, so it is put back for the tests that follow.
  sarvid::ExtendedSession::reset_sequence();
}

// ---- TCP/IP presence check --------------------------------------------------

TEST(LocalAddresses, BufferRules) {
  std::vector<uint32_t> host;
  bool tcpip = true;
  bool asked = false;
  sarvid::set_tcpip_probe([&] { return tcpip; });
  sarvid::set_host_lookup([&]() -> std::optional<std::vector<uint32_t>> {
    asked = true;
    return host;
  });
  // A marker that shows which elements the call has written.
  uint32_t buf[4] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
  host = {0x0A000001, 0x0A000002};
  EXPECT_EQ(GetLocalIpAddresses(buf, 0, 0), 4);
  EXPECT_EQ(buf[0], 0xDEADBEEF);
  // Two addresses take exactly 8 bytes. Both are written, yet the full buffer still gives 4; one
  // address in the same 8 bytes leaves room and gives 0.
  EXPECT_EQ(GetLocalIpAddresses(buf, 8, 0), 4);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(buf);
  // The addresses are stored in network order, so 0x0A000001 reads 10, 0, 0, 1 byte by byte.
  EXPECT_EQ((std::vector<uint8_t>(b, b + 8)), (std::vector<uint8_t>{10, 0, 0, 1, 10, 0, 0, 2}));
  host = {0x0A000001};
  EXPECT_EQ(GetLocalIpAddresses(buf, 8, 0), 0);
  host = {};
  buf[0] = 0xDEADBEEF;
  EXPECT_EQ(GetLocalIpAddresses(buf, 16, 0), 0);
  EXPECT_EQ(buf[0], 0xDEADBEEF);
  EXPECT_EQ(GetLocalIpAddresses(nullptr, 16, 0), 3);
  tcpip = false;
  asked = false;
  EXPECT_EQ(IsTcpIpInstalled(), 0);
  // Without TCP/IP the call returns 2 before any lookup, which asked confirms.
  EXPECT_EQ(GetLocalIpAddresses(buf, 16, 0), 2);
  EXPECT_FALSE(asked);
  tcpip = true;
  // No value means that the lookup failed and gives 1, unlike the empty list above, which is a
  // success with nothing written.
  sarvid::set_host_lookup([] { return std::optional<std::vector<uint32_t>>(); });
  EXPECT_EQ(GetLocalIpAddresses(buf, 16, 0), 1);
  // Both lambdas set at the top refer to locals of this test, so they must not stay installed
  // after it returns.
  sarvid::set_tcpip_probe({});
  sarvid::set_host_lookup({});
  EXPECT_EQ(IsTcpIpInstalled(), 1);
}

}  // namespace

namespace {

TEST_F(SarvidTest, LinkLocalRouteOnlyWhenAskedFor) {
  std::vector<std::vector<std::string>> ran;
  // Records the command instead of running it, and returns 7 as its exit status to test how a
  // failure is reported.
  sarvid::set_command_runner([&](const std::vector<std::string>& args) {
    ran.push_back(args);
    return 7;
  });
  sarvid::set_host_lookup([] { return std::optional<std::vector<uint32_t>>({0x0A010203, 0x0A010204}); });
  QBCDiscoverBrellocs(0, 0);
  EXPECT_TRUE(ran.empty()) << "off by default";

  // The route belongs to building the transports, so the setting has no effect until they are
  // built anew.
  SarvidResetForTests();
  nw.values["AddLinkLocalRoute"] = 1;
  QBCDiscoverBrellocs(0, 0);
  QBCDiscoverBrellocs(0, 0);
  ASSERT_EQ(ran.size(), 1u) << "once, when the transports are built";
  // The gateway is the first of the two host addresses: 0x0A010203 is 10.1.2.3.
  EXPECT_EQ(ran[0], (std::vector<std::string>{"route", "add", "-net", "169.254.0.0", "netmask", "255.255.0.0", "gw",
                                              "10.1.2.3"}));
  auto msgs = sarvid::reported();
  ASSERT_FALSE(msgs.empty());
  EXPECT_NE(msgs.back().find("exited with 7"), std::string::npos) << msgs.back();
  // The runner refers to ran, a local of this test, so it is removed before the test ends.
  sarvid::set_command_runner({});
  sarvid::set_host_lookup({});
}

}  // namespace

#include "platform/registry.h"

namespace {

// The settings come from the registry through the NetWare layer's helper.
TEST(SettingsFromTheRegistry, ReadThroughTheNetwareLayer) {
  namespace reg = platform::registry;
  // Keeps the test in memory, away from any registry of the machine it runs on.
  reg::use_memory_hives(true);
  // No NetWare client binding: nothing to start for this test.
  ASSERT_EQ(reg::write_dword(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral\\Brelloc Manager\\KESLO", "Client Access", 2), 0);
  const char* key = "SOFTWARE\\Vextral\\Brelloc Manager\\SARVID\\Protocols";
  ASSERT_EQ(reg::write_dword(reg::HKEY_LOCAL_MACHINE, key, "ExtSessRetry", 2), 0);
  ASSERT_EQ(reg::write_dword(reg::HKEY_LOCAL_MACHINE, key, "EnableIpx", 0), 0);
  ASSERT_EQ(reg::write_string(reg::HKEY_LOCAL_MACHINE, key, "BroadcastDiscTimeout", "9"), 0);  // wrong type
  // With neither a fake client nor a source set, the settings are read through the library's own
  // NetWare layer.
  sarvid::set_netware_client(nullptr);
  sarvid::set_dword_source({});
  SarvidResetForTests();
  const sarvid::Settings& s = sarvid::manager().settings();
  EXPECT_EQ(s.ext_tries, 2u);
  // ExtSessRetry is the only retry value written, and it sets the plain time-out to 2 seconds as
  // well.
  EXPECT_EQ(s.plain_timeout, 2u);
  EXPECT_FALSE(s.enable_ipx);
  EXPECT_TRUE(s.enable_nbt);
  EXPECT_EQ(s.broadcast_disc_timeout, 4000u) << "a value of the wrong type takes the default";
  // Drops the manager built from these values, so the next test does not inherit them.
  SarvidResetForTests();
}

}  // namespace

namespace {

TEST_F(ExchangeTest, DuplicateRepliesAnswerOnlyTheirOwnExchange) {
  // Both kinds are tried because they recognise an answer differently: an extended reply carries a
  // sequence number, a plain one only its command.
  for (const char* name : {"PR000001", "PR000002"}) {
    SCOPED_TRACE(name);
    simulator->find(name)->set_faults({.duplicate_reply = true});
    Bytes reply;
    ASSERT_EQ(send_ex(name, 1, 1, &reply), 0);
    EXPECT_EQ(reply, (Bytes{1, 2, 0x42}));
    // The copy of the first reply must not answer the next command.
    simulator->find(name)->set_faults({.silent = true});
    // The command is the same as before, so a leftover copy would fit it by command alone. The
    // device is silent, so a status of 0 could come only from that copy.
    EXPECT_EQ(send_ex(name, 1, 1, &reply), 1);
  }
}

}  // namespace
