// Discovery over IP against snmpd on loopback: the print server's private
// objects and the routers' ip group are served by our pass_persist script.
// Broadcasts go to 127.0.0.1 (the platform's broadcast override), where
// snmpd listens.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "discovery.h"
#include "platform/nwworld.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "snmp_agent.h"
#include "snmpd_peer.h"
#include "private_agent.h"
#include "snmpio.h"
#include "subnets.h"

namespace reg = platform::registry;
using namespace ormidel;
using ormidel_test::Obj;
using ormidel_test::print_server;

namespace {

// One row of the router's route table. Addresses are dotted text; metric and type are passed on
// unchanged, so a test can also serve odd values such as a metric of -1.
struct Route {
  std::string dest, next_hop, mask;
  int metric, type;
};

// A router of the tests' own on 127.0.0.2: ipForwarding and the route
// table, answered as an agent walks them (get and get-next, object by object).
class Router {
 public:
  // Turns each route into five table columns, indexed by the destination's four numbers, as the IP
  // route table is laid out. All objects are in place before the agent is created, because its
  // answers read them.
  Router(uint16_t port, int forwarding, const std::vector<Route>& routes, bool stuck = false)
      : stuck_(stuck) {
    objects_[{1, 3, 6, 1, 2, 1, 4, 1, 0}] = brelloc_test::integer(forwarding);
    for (const auto& r : routes) {
      std::vector<uint32_t> d = quad(r.dest);
      auto col = [&](uint32_t c) {
        std::vector<uint32_t> o{1, 3, 6, 1, 2, 1, 4, 21, 1, c};
        o.insert(o.end(), d.begin(), d.end());
        return o;
      };
      objects_[col(1)] = ip(r.dest);
      objects_[col(3)] = brelloc_test::integer(r.metric);
      objects_[col(7)] = ip(r.next_hop);
      objects_[col(8)] = brelloc_test::integer(r.type);
      objects_[col(11)] = ip(r.mask);
    }
    // One object beyond the route table, so that a get-next from the last row gets an answer
    // outside the table. Without it the agent would fall silent there, and the walk would not see
    // where the table ends.
    objects_[{1, 3, 6, 1, 2, 1, 5, 1, 0}] = brelloc_test::integer(0, 0x41);
    agent_ = std::make_unique<brelloc_test::FakeAgent>(
        [this](const brelloc_test::Request& q) { return answer(q); }, 0x7F000002, port);
  }
  bool ok() const { return agent_->ok(); }
  size_t requests() { return agent_->request_count(); }

 private:
  // Expects all four numbers of a dotted address; the result of sscanf is not checked, so shorter
  // text must not be passed.
  static std::vector<uint32_t> quad(const std::string& text) {
    unsigned a, b, c, d;
    std::sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    return {a, b, c, d};
  }
  static brelloc_test::Bytes ip(const std::string& text) {
    std::string bytes;
    for (uint32_t v : quad(text)) bytes.push_back(static_cast<char>(v));
    return brelloc_test::octets(bytes, 0x40);
  }
  // An empty result means no reply at all, which the asking side sees as silence and not as an
  // error. That happens for another community, for a request that could not be decoded, and when
  // even one of the names asked for has no answer.
  std::vector<brelloc_test::Reply> answer(const brelloc_test::Request& q) {
    if (!q.decoded || q.community != "mardok") return {};
    std::vector<brelloc_test::Bytes> bindings;
    for (const auto& b : q.bindings) {
      auto it = objects_.end();
      // Command 0xA0 is a get and needs the exact name. 0xA1 is a get-next and takes the first
      // name after the one given; a stuck router instead returns the same row whenever that name
      // exists, so the walk gets no further.
      if (q.command == 0xA0) it = objects_.find(b.name);
      else if (q.command == 0xA1) it = stuck_ && objects_.count(b.name) ? objects_.find(b.name)
                                                                        : objects_.upper_bound(b.name);
      if (it == objects_.end()) return {};
      bindings.push_back(brelloc_test::binding(it->first, it->second));
    }
    return {{brelloc_test::response(static_cast<uint32_t>(q.reqid), bindings, 0, "mardok")}};
  }
  // Vectors compare number by number, which is the order of SNMP object names. upper_bound
  // therefore gives the right successor for a get-next.
  std::map<std::vector<uint32_t>, brelloc_test::Bytes> objects_;
  bool stuck_;
  // Declared last so that it is destroyed first: its callback uses objects_ and stuck_ through
  // this.
  std::unique_ptr<brelloc_test::FakeAgent> agent_;
};

// Fixture that runs the search without a dialog: snmpd plays the print server on one loopback
// address and, when a test passes routes, a Router plays the gateway to other subnets on a second
// one. Tests call the thread function directly, so it has finished when the checks begin.
class Discovery : public testing::Test {
 protected:
  void SetUp() override {
    if (!brelloc_test::SnmpdPeer::available()) GTEST_SKIP() << "snmpd is not installed";
    reg::use_memory_hives(true);
    reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, kSettingsKey);
    settings_.load();
    settings_.set_number(kIpxDiscovery, 0);
    dir_ = std::make_unique<ormidel_test::TempDir>("ormidel-pp");
    // The earlier value is kept so that TearDown can put it back, or remove the variable when
    // there was none. The new value lists both loopback addresses, one for snmpd and one for the
    // router.
    const char* old = std::getenv("BRELLOC_BROADCAST");
    if (old) old_broadcast_ = old;
    setenv("BRELLOC_BROADCAST", "127.0.0.1,127.0.0.2", 1);
  }
  void TearDown() override {
    clock_.reset();
    router_.reset();
    agent_.reset();
    if (old_broadcast_) setenv("BRELLOC_BROADCAST", old_broadcast_->c_str(), 1);
    else unsetenv("BRELLOC_BROADCAST");
    dir_.reset();
    reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, kSettingsKey);
  }

  // Starts snmpd with the private objects, and the router when given.
  void start(const std::vector<Obj>& device, const std::vector<Route>* routes = nullptr,
             int forwarding = 1, bool stuck = false) {
    // snmpd comes first because the router takes over its port number.
    agent_ = std::make_unique<ormidel_test::PrivateAgent>(dir_->path(), device);
    ASSERT_TRUE(agent_->running()) << "snmpd did not start";
    if (routes) {
      router_ = std::make_unique<Router>(agent_->port(), forwarding, *routes, stuck);
      ASSERT_TRUE(router_->ok());
    }
    clock_.emplace();
  }

  DiscoverySettings settings_;
  std::unique_ptr<ormidel_test::TempDir> dir_;
  std::unique_ptr<ormidel_test::PrivateAgent> agent_;
  std::unique_ptr<Router> router_;
  std::optional<platform::ScopedFakeClock> clock_;
  std::optional<std::string> old_broadcast_;
};

}  // namespace

// The host route's mask has all bits set, so its directed broadcast is the print server's own
// address and the server is heard twice. Its two parallel ports and one serial port must still
// give three rows. The serial port is number 1 of its kind but 3 overall, as it is counted after
// the parallel ones.
TEST_F(Discovery, EveryPortIsOneRowAndAServerHeardTwiceIsListedOnce) {
  // The router's host route to 127.0.0.1 makes the print server answer the
  // directed broadcast as well as the limited one.
  const std::vector<Route> routes{{"127.0.0.1", "127.0.0.2", "255.255.255.255", 1, 3}};
  start(print_server(11, "Lab printer", "PS-LAB", 2, 1), &routes);
  DiscoveryState state(settings_);
  // Set as a caller would before starting the thread, so the check below proves that the search
  // clears the flag itself.
  state.busy = true;
  EXPECT_EQ(DiscoveryThreadProc(&state), 0u);
  EXPECT_FALSE(state.busy);
  EXPECT_EQ(state.message, 0u);
  using Item = std::pair<std::string, std::string>;
  EXPECT_EQ(state.items, (std::vector<Item>{{"Lab printer (Parallel Port 1)", "127.0.0.1"},
                                            {"Lab printer (Parallel Port 2)", "127.0.0.1"},
                                            {"Lab printer (Serial Port)", "127.0.0.1"}}));
  ASSERT_EQ(state.table.size(), 3u);
  const auto& serial = state.table[2];
  EXPECT_EQ(serial.kind, kPortSerial);
  EXPECT_EQ(serial.port_number, 1);
  EXPECT_EQ(serial.overall_port, 3);
  EXPECT_EQ(serial.model, 11);
  EXPECT_EQ(serial.name, "PS-LAB");
  ASSERT_EQ(state.routers.size(), 1u);
  EXPECT_EQ(ntohl(state.routers.front().address.address.ip), 0x7F000002u);
}

// The route's network ends in .0 with a mask ending in .254, so its broadcast is .1, where snmpd
// listens. Metric 2 is within the default limit of 3 and the printer is found; with the limit at 1
// the same route is skipped and the search reports that nothing was found.
TEST_F(Discovery, APrintServerBehindARouterIsFoundThroughTheDirectedBroadcast) {
  // Only the router hears the limited broadcast; its route leads to snmpd.
  setenv("BRELLOC_BROADCAST", "127.0.0.2", 1);
  const std::vector<Route> routes{{"127.0.0.0", "127.0.0.2", "255.255.255.254", 2, 3}};
  start(print_server(12, "Far printer", "PS-FAR", 1, 0), &routes);
  DiscoveryState state(settings_);
  DiscoveryThreadProc(&state);
  ASSERT_EQ(state.items.size(), 1u);
  EXPECT_EQ(state.items[0].first, "Far printer (Parallel Port 1)");

  // Beyond the hop limit the same route is not searched.
  settings_.set_number(kMaxHopCount, 1);
  DiscoveryState limited(settings_);
  DiscoveryThreadProc(&limited);
  EXPECT_TRUE(limited.items.empty());
  EXPECT_EQ(limited.message, kMsgNothingFound);
}

TEST_F(Discovery, EmptyDescriptionShowsTheNameAndTheModelComesFromTheAnswer) {
  start(print_server(13, "", "PS-TWO", 1, 0));
  DiscoveryState state(settings_);
  DiscoveryThreadProc(&state);
  ASSERT_EQ(state.items.size(), 1u);
  EXPECT_EQ(state.items[0].first, "PS-TWO (Parallel Port 1)");
  EXPECT_EQ(state.table[0].model, 13);
}

// Tells two empty results apart: a search that ran and heard no print server, and one that had
// nothing to run. For the second only IP discovery has to be switched off, as SetUp has already
// switched off IPX.
TEST_F(Discovery, OutcomeMessages) {
  start({});  // snmpd without the private objects
  DiscoveryState found_nothing(settings_);
  DiscoveryThreadProc(&found_nothing);
  EXPECT_TRUE(found_nothing.items.empty());
  EXPECT_EQ(found_nothing.message, kMsgNothingFound);

  settings_.set_number(kIpDiscovery, 0);
  DiscoveryState both_off(settings_);
  DiscoveryThreadProc(&both_off);
  EXPECT_TRUE(both_off.items.empty());
  EXPECT_EQ(both_off.message, kMsgBothOff);
}

// Cancel is set before the search starts, so a device that would be listed gives no row. The
// message stays 0: a cancelled search does not report that nothing was found.
TEST_F(Discovery, CancelStopsBeforeListing) {
  start(print_server(11, "Lab printer", "PS-LAB", 1, 0));
  DiscoveryState state(settings_);
  state.cancel = true;
  DiscoveryThreadProc(&state);
  EXPECT_TRUE(state.items.empty());
  EXPECT_EQ(state.message, 0u);
  EXPECT_FALSE(state.busy);
}

TEST_F(Discovery, RouteTableGivesSubnetsWithTheirHopCounts) {
  settings_.set_string(kSubnetInfo, "10.1.0.0,255.255.0.0;");
  const std::vector<Route> routes{{"127.0.0.1", "127.0.0.2", "255.255.255.255", 1, 3},
                                  {"192.0.2.0", "127.0.0.7", "255.255.255.0", 2, 4},
                                  {"198.51.100.0", "127.0.0.7", "255.255.255.0", -1, 4},
                                  {"203.0.113.0", "127.0.0.7", "255.255.255.0", 1, 2}};
  start({}, &routes);
  CSubnetTable table(settings_);
  RouterList routers;
  const auto& subnets = table.Build(routers, nullptr);
  ASSERT_EQ(routers.size(), 1u);
  EXPECT_EQ(routers.front().distance_plus_one, 1);
  std::vector<std::pair<std::string, int>> got;
  for (const auto& e : subnets) {
    // A row is filled with just the peer in order to borrow address_column_text, which turns the
    // address into text for the comparison.
    PrintServerPortRow r;
    r.peer = e.broadcast;
    got.emplace_back(address_column_text(r), e.hops);
  }
  // Router distance 0: route metrics are the hop counts; -1 counts as 100;
  // the invalid route is left out; the configured subnet has the limit.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"127.0.0.1", 1},
                                                           {"192.0.2.255", 2},
                                                           {"198.51.100.255", 100},
                                                           {"10.1.255.255", 3}}));
}

// Shows two ways a router adds no subnets. With a first metric of 0 it is still counted as a
// router, but its distance is 65535, which is 0 less 1 in 16 unsigned bits, far beyond the hop
// limit. With forwarding at 2 it is not counted at all.
TEST_F(Discovery, RoutersThatAreNotWalked) {
  struct Case {
    const char* what;
    int forwarding, first_metric;
    size_t routers;
  } cases[] = {
      {"first metric 0: distance 65535", 1, 0, 1},
      {"does not forward", 2, 1, 0},
  };
  for (const auto& c : cases) {
    const std::vector<Route> routes{{"127.0.0.1", "127.0.0.2", "255.255.255.255", c.first_metric, 3},
                                    {"192.0.2.0", "127.0.0.7", "255.255.255.0", 1, 4}};
    start({}, &routes, c.forwarding);
    CSubnetTable table(settings_);
    RouterList routers;
    EXPECT_TRUE(table.Build(routers, nullptr).empty()) << c.what;
    EXPECT_EQ(routers.size(), c.routers) << c.what;
    // Run by hand between cases so that each gets its own agents, directory and clock. The SetUp
    // after the last case is matched by the TearDown that googletest calls itself.
    TearDown();
    SetUp();
  }
}

TEST_F(Discovery, ARouteTableThatRepeatsItselfEndsTheWalk) {
  // An agent answering every get-next with the row asked for: the walk
  // stops at once instead of asking forever.
  const std::vector<Route> routes{{"0.0.0.0", "127.0.0.2", "0.0.0.0", 1, 3},
                                  {"192.0.2.0", "127.0.0.7", "255.255.255.0", 1, 4}};
  start({}, &routes, 1, true);
  CSubnetTable table(settings_);
  RouterList routers;
  table.Build(routers, nullptr);
  EXPECT_EQ(routers.size(), 1u);
  // The number of requests is the real check: a walk that did not notice the repeated row would
  // keep asking and go past this bound.
  EXPECT_LT(router_->requests(), 10u);
}

TEST(SubnetRecord, SmallerHopCountWinsAndConfiguredBroadcastIsComputed) {
  DiscoverySettings s;
  CSubnetTable table(s);
  const uint8_t net[4] = {10, 1, 0, 0}, mask[4] = {255, 255, 0, 0};
  table.record(ip_peer(0x0A000001), net, mask, 3);
  table.record(ip_peer(0x0A000002), net, mask, 1);
  table.record(ip_peer(0x0A000003), net, mask, 2);
  ASSERT_EQ(table.subnets().size(), 1u);
  EXPECT_EQ(table.subnets().front().hops, 1);
  EXPECT_EQ(ntohl(table.subnets().front().router.address.ip), 0x0A000002u);
  EXPECT_EQ(ntohl(table.subnets().front().broadcast.address.ip), 0x0A01FFFFu);
}

TEST(IpxDiscovery, ScansTheBinderyForTheThreeKindsAndReadsEachAddress) {
  // QB-PRINT has a print server's node; FS-INTERNAL the internal node
  // 000000000001 of a file server; PR-NOADDRESS no address at all. Nobody
  // answers SNMP over IPX here, so no row comes of them.
  const char* world = R"({
    "attached": ["FS1"], "default_server": "FS1",
    "file_servers": [{"name": "FS1", "version": [4, 11], "objects": [
      {"name": "QB-PRINT", "type": "0xFC03", "id": 16,
       "properties": [{"name": "NET_ADDRESS", "hex": "0000abcd00c0ffee00010000"}]},
      {"name": "FS-INTERNAL", "type": "0xFB03", "id": 17,
       "properties": [{"name": "NET_ADDRESS", "hex": "0000abcd0000000000010000"}]},
      {"name": "PR-NOADDRESS", "type": "0x8008", "id": 18}]}]})";
  std::string error;
  ASSERT_TRUE(nwworld::load_fixture_text(world, &error)) << error;
  // Cleared after the fixture is loaded, so that the log holds only the calls made by
  // discover_ipx.
  nwworld::clear_call_log();
  platform::ScopedFakeClock clock;
  reg::use_memory_hives(true);
  DiscoverySettings s;
  s.load();
  DiscoveryState state(s);
  discover_ipx(state, "mardok");
  EXPECT_EQ(state.table.size(), 0u);
  std::vector<std::string> scans, reads;
  for (const auto& line : nwworld::call_log()) {
    // Keeps the scans that found an object. The calls that end each scan return another code and
    // are left out, which gives one line per object.
    if (line.rfind("NWScanObject(", 0) == 0 && line.find("= 0") != std::string::npos)
      scans.push_back(line);
    if (line.rfind("NWReadPropertyValue(", 0) == 0) reads.push_back(line);
  }
  ASSERT_EQ(scans.size(), 3u);
  // The log prints types in decimal: 64515 is 0xFC03, 64259 is 0xFB03 and 32776 is 0x8008, the
  // three types in the fixture.
  EXPECT_NE(scans[0].find("searchName=\"QB*\", type=64515"), std::string::npos) << scans[0];
  EXPECT_NE(scans[1].find("searchName=\"*\", type=64259"), std::string::npos) << scans[1];
  EXPECT_NE(scans[2].find("searchName=\"PR*\", type=32776"), std::string::npos) << scans[2];
  // Three reads for three objects: the address is asked for even where the object has none.
  EXPECT_EQ(reads.size(), 3u);
  // The bindery is shared by the whole process, so an empty one is loaded to keep these objects
  // away from later tests.
  nwworld::load_fixture_text("{}");
}
