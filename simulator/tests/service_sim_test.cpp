// The simulated print server's service side: its status rows (chained and
// per port), its commands and the "services" object of its config, checked
// as bytes on the wire.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "device_model.h"
#include "service_sim.h"
#include "platform/clock.h"

namespace {
namespace sim = brelloc_sim::mgmt;

using Bytes = std::vector<uint8_t>;

// A status query: item, instance, 0, time, group.
Bytes status_req(uint16_t group, uint16_t item, uint16_t instance) {
  // Ten bytes in all. Group 37, item 1, instance 4 gives 1, 0, 4, 0, 0, 0, 0, 0, 37, 0.
  return {static_cast<uint8_t>(item), static_cast<uint8_t>(item >> 8),
          static_cast<uint8_t>(instance), static_cast<uint8_t>(instance >> 8), 0, 0, 0, 0,
          static_cast<uint8_t>(group), static_cast<uint8_t>(group >> 8)};
}
uint16_t u16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// Goes through the real config parser, so each test also checks that its JSON is accepted. A parse
// error throws and fails the test.
sim::DeviceModel model(const char* json) {
  return sim::DeviceModel(sim::parse_device_config(nlohmann::json::parse(json)));
}

// Five zones do not fit one reply. The first brings four and names instance 4 as the next, and
// asking for that instance brings the fifth with the flag for more cleared.
TEST(SimServices, ChainedZoneListFromTheConfig) {
  platform::ScopedFakeClock clock;
  auto m = model(R"({"name": "PR000001", "family": "dunmar",
                     "services": {"zones": ["North", "South", "East", "West", "Up"]}})");
  auto r = m.handle(56, 25, status_req(37, 1, 0));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 10u + 404u);
  EXPECT_EQ(u16(*r, 4), 0);          // device status
  EXPECT_EQ(u16(*r, 10), 4);         // next instance
  EXPECT_EQ((*r)[12], 1);            // more follow
  EXPECT_EQ((*r)[13], 4);            // names in this reply
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data() + 14)), "North");
  r = m.handle(56, 25, status_req(37, 1, 4));
  EXPECT_EQ((*r)[12], 0);
  EXPECT_EQ((*r)[13], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data() + 14)), "Up");
}

// The id configured under "2" is served as instance 16. Instance 17 has none and answers with a
// device status.
TEST(SimServices, DeviceIdsByPortAndAbsentPorts) {
  platform::ScopedFakeClock clock;
  auto m = model(R"({"name": "PR000001", "family": "dunmar", "model": 8,
                     "services": {"device_ids": {"2": "MFG:Acme;"}}})");
  auto r = m.handle(56, 25, status_req(17, 8, 16));
  ASSERT_TRUE(r);
  EXPECT_EQ(u16(*r, 4), 0);
  // The word before the text is its length, 9 for "MFG:Acme;". The string is built with that
  // length and does not rely on a terminator.
  EXPECT_EQ(u16(*r, 10 + 8), 9);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data() + 20), 9), "MFG:Acme;");
  r = m.handle(56, 25, status_req(17, 8, 17));
  EXPECT_EQ(u16(*r, 4), 0x1501);  // nothing attached
}

TEST(SimServices, WinsServersAndGivenRows) {
  platform::ScopedFakeClock clock;
  auto m = model(R"({"name": "PR000001", "family": "peskel", "model": 16,
                     "services": {"wins_servers": ["10.0.0.2", "10.0.0.3"],
                                  "status": [{"group": 24, "item": 2, "instance": 0, "hex": "0102"}]}})");
  auto r = m.handle(56, 25, status_req(47, 4098, 0xFFFF));
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[13], 2);
  EXPECT_EQ((*r)[10 + 12 + 2], 10);
  EXPECT_EQ((*r)[10 + 12 + 6 + 5], 3);
  r = m.handle(56, 25, status_req(24, 2, 0));
  // A row given as hex is sent as it is: ten bytes of head and two of data.
  EXPECT_EQ(r->size(), 12u);
  EXPECT_EQ((*r)[11], 2);
}

TEST(SimServices, MalformedServicesAreRefusedWithTheReason) {
  const char* bad[] = {
      R"({"name": "A", "services": {"wins_servers": ["10.0.0"]}})",
      R"({"name": "A", "services": {"device_ids": {"9": "x"}}})",
      R"({"name": "A", "services": {"status": [{"group": 1, "item": 2, "hex": "abc"}]}})",
      R"({"name": "A", "services": []})",
  };
  // Uses try and catch because the message matters too: it must name "services", so that the user
  // knows where to look. A config that is accepted reaches ADD_FAILURE.
  for (const char* j : bad) {
    try {
      sim::parse_device_config(nlohmann::json::parse(j));
      ADD_FAILURE() << j;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("services"), std::string::npos) << e.what();
    }
  }
}

TEST(SimServices, CommandsOfTheNewerFamilies) {
  platform::ScopedFakeClock clock;
  auto m = model(R"({"name": "PR000001", "family": "dunmar"})");
  // The port code comes first, 0x11 being 17. The data length 2 stands at offset 14 and the data
  // follows at 16.
  Bytes print = {0x11, 0x00, 0xAD, 0xDE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 'h', 'i'};
  auto r = m.handle(123, 64, print);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 8u);
  // Fatal on failure, because the next lines read the first entry.
  ASSERT_EQ(m.services().printed.size(), 1u);
  EXPECT_EQ(m.services().printed[0].port_code, 17);
  EXPECT_EQ(m.services().printed[0].data, Bytes({'h', 'i'}));
  // The first generation has no such command.
  auto first = model(R"({"name": "QB000001", "family": "sendra"})");
  // No answer at all, rather than an answer with an error status. Request 111/60 is still served,
  // so the model itself is working.
  EXPECT_FALSE(first.handle(123, 64, print));
  EXPECT_TRUE(first.handle(111, 60, Bytes(4, 0)));
}

}  // namespace
