// The simulated print server's record store, status queries and config file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "device_model.h"
#include "platform/clock.h"

namespace {
namespace sim = brelloc_sim::mgmt;

using Bytes = std::vector<uint8_t>;

// Nine bytes: class, type, the most data wanted, and a handle, all little-endian. The casts are
// required, since narrowing is not allowed inside braces.
Bytes read_req(uint8_t cls, uint16_t type, uint16_t max, uint32_t handle) {
  return {cls, static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8),
          static_cast<uint8_t>(max), static_cast<uint8_t>(max >> 8),
          static_cast<uint8_t>(handle), static_cast<uint8_t>(handle >> 8),
          static_cast<uint8_t>(handle >> 16), static_cast<uint8_t>(handle >> 24)};
}

// The same nine bytes as a read, with the data length in place of the maximum, then an eight-byte
// record head that repeats type and length, then the data from offset 17. The length is cut to 16
// bits, so data must stay below 65536 bytes.
Bytes write_req(uint8_t cls, uint16_t type, uint32_t handle, const Bytes& data) {
  uint16_t n = static_cast<uint16_t>(data.size());
  Bytes r = {cls, static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8),
             static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
             static_cast<uint8_t>(handle), static_cast<uint8_t>(handle >> 8),
             static_cast<uint8_t>(handle >> 16), static_cast<uint8_t>(handle >> 24),
             static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8),
             static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0, 0, 0, 0};
  r.reserve(r.size() + data.size());
  for (uint8_t b : data) r.push_back(b);
  return r;
}

// The caller must make sure that four bytes exist at this offset. The top byte is cast before its
// shift because a plain int would overflow into the sign bit from 0x80 up.
uint32_t u32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t u16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// A read returns the first matching record after the given handle, and 0xFFFFFFFF starts from the
// beginning. Passing back the handle from each reply walks the records until kRecordAbsent.
TEST(SimRecordStore, ReadsWalkRecordsByHandle) {
  sim::RecordStore store(sim::SimFamily::Dunmar);
  uint32_t a = store.put(0x50, 0x0084, {'a', 0});
  uint32_t b = store.put(0x50, 0x0200, {'b', 0});
  uint32_t c = store.put(0x50, 0x0084, {'c', 0});

  Bytes first = store.read(read_req(0x50, 0x0084, 255, 0xFFFFFFFF));
  // The reply is 17 bytes and then the data: status at 0, handle at 5, type at 9, data length at
  // 11.
  ASSERT_EQ(first.size(), 17u + 2);
  EXPECT_EQ(u16(first, 0), 0);
  EXPECT_EQ(u32(first, 5), a);
  EXPECT_EQ(u16(first, 9), 0x0084);
  EXPECT_EQ(u32(first, 11), 2u);
  EXPECT_EQ(first[17], 'a');

  // Record b lies between a and c but has another type, so it is skipped.
  Bytes next = store.read(read_req(0x50, 0x0084, 255, a));
  EXPECT_EQ(u32(next, 5), c);
  Bytes none = store.read(read_req(0x50, 0x0084, 255, c));
  EXPECT_EQ(u16(none, 0), sim::kRecordAbsent);

  // Type 0xFFFE matches whatever comes next, so the same starting handle now finds b. The reply
  // names the type actually found.
  Bytes any = store.read(read_req(0x50, 0xFFFE, 255, a));
  EXPECT_EQ(u32(any, 5), b);
  EXPECT_EQ(u16(any, 9), 0x0200);

  // The device sends no more than was asked for.
  Bytes cut = store.read(read_req(0x50, 0x0084, 1, 0xFFFFFFFF));
  // The length field tells what was sent, not what is stored: 1 of 2 bytes, and 17 + 1 = 18 in
  // all.
  EXPECT_EQ(u32(cut, 11), 1u);
  EXPECT_EQ(cut.size(), 18u);
}

// Follows one record through write, rewrite and delete by the handle the store gave it, with
// refused requests in between that must not change it.
TEST(SimRecordStore, WritesRewritesAndDeletes) {
  sim::RecordStore store(sim::SimFamily::Miravo);
  Bytes w = store.write_new(write_req(0x50, 0x0084, 0xFFFFFFFF, {'x', 0}));
  ASSERT_EQ(w.size(), 9u);
  EXPECT_EQ(u16(w, 0), 0);
  // The new record's handle stands at offset 5, as in a read reply. Rewrite and delete need it.
  uint32_t h = u32(w, 5);
  EXPECT_EQ(u16(store.rewrite(write_req(0x50, 0x0084, h, {'y', 0})), 0), 0);
  EXPECT_EQ(*store.find(0x50, 0x0084), (Bytes{'y', 0}));
  // No record has the handle h + 7. A rewrite does not create one.
  EXPECT_EQ(u16(store.rewrite(write_req(0x50, 0x0084, h + 7, {'z', 0})), 0), sim::kRecordAbsent);
  // Longer than the family keeps, a type it does not keep, a length that lies.
  EXPECT_EQ(u16(store.write_new(write_req(0x50, 0x0084, 0xFFFFFFFF, Bytes(256, 1))), 0),
            sim::kRecordTooLong);
  EXPECT_EQ(u16(store.write_new(write_req(0x50, 0x2600, 0xFFFFFFFF, Bytes(4, 1))), 0),
            sim::kRecordTypeUnknown);  // auto recovery: Dunmar families only
  Bytes lying = write_req(0x50, 0x0084, 0xFFFFFFFF, {'q', 0});
  // The length still says 2, but only one byte follows.
  lying.pop_back();
  EXPECT_EQ(u16(store.write_new(lying), 0), sim::kRecordTypeUnknown);

  // A delete request has the shape of a read request with a maximum of 0.
  Bytes del = {0x50, 0x84, 0x00, 0, 0, static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8),
               static_cast<uint8_t>(h >> 16), static_cast<uint8_t>(h >> 24)};
  EXPECT_EQ(u16(store.remove(del), 0), 0);
  // Deleting is not repeatable: the second try reports the record as absent.
  EXPECT_EQ(u16(store.remove(del), 0), sim::kRecordAbsent);
  EXPECT_EQ(store.find(0x50, 0x0084), nullptr);

  // The record is already gone, yet the read answers 0x4321 and not kRecordAbsent, so a refusal is
  // decided before the lookup. It covers the given operations only, and the write below still
  // succeeds.
  store.refuse(0x50, 0x0084, 0x4321, sim::RecordStore::kRead);
  EXPECT_EQ(u16(store.read(read_req(0x50, 0x0084, 255, 0xFFFFFFFF)), 0), 0x4321);
  EXPECT_EQ(u16(store.write_new(write_req(0x50, 0x0084, 0xFFFFFFFF, {'x', 0})), 0), 0);
  // A request too short for its fields.
  EXPECT_EQ(u16(store.read(Bytes{0x50, 0x84}), 0), sim::kRecordTypeUnknown);
}

// Checks the full status record byte by byte, then how the model behaves over time and under a
// forced device status.
TEST(SimDevice, FullStatusUptimeResetAndSilence) {
  // Created before the device, so its uptime and silence follow the advance calls and the test
  // never waits.
  platform::ScopedFakeClock clock;
  sim::DeviceConfig c;
  c.name = "PR000003";
  c.model_code = 8;
  c.interface_code = 16;
  c.firmware = "V05.30a";
  c.alias = "Desk";
  c.uptime_s = 100;
  c.reset_silence_ms = 5000;
  sim::DeviceModel dev(c);
  // Item 1 in the first two bytes and group 25 in the last two.
  Bytes req = {1, 0, 0, 0, 0, 0, 0, 0, 25, 0};
  auto reply = dev.handle(56, 25, req);
  ASSERT_TRUE(reply);
  // Ten bytes of reply head, with the device status at offset 4, then a record of 251 bytes. The
  // offsets below count from the start of that record.
  ASSERT_EQ(reply->size(), 10u + 251);
  EXPECT_EQ(u16(*reply, 4), 0);
  const uint8_t* rec = reply->data() + 10;
  EXPECT_EQ(rec[22], 8);
  EXPECT_STREQ(reinterpret_cast<const char*>(rec + 23), "V05.30a");
  EXPECT_STREQ(reinterpret_cast<const char*>(rec + 55), "Desk");
  EXPECT_EQ(rec[103], 16);
  // Copied because u32 reads from a Bytes and not from a pointer.
  Bytes data(reply->begin() + 10, reply->end());
  EXPECT_EQ(u32(data, 105), 100u);
  clock->advance(5000);
  EXPECT_EQ(dev.uptime_s(), 105u);

  // The value is little-endian, so 0x03, 0x01 is 0x0103. The reset itself is answered; the silence
  // starts after it.
  ASSERT_TRUE(dev.handle(23, 21, Bytes{0x03, 0x01}));
  EXPECT_EQ(dev.last_reset_value(), 0x0103);
  EXPECT_FALSE(dev.handle(56, 25, req));
  clock->advance(5000);
  ASSERT_TRUE(dev.handle(56, 25, req));
  // 5000 ms have passed since the reset, but uptime is 0: it counts from the end of the silence.
  EXPECT_EQ(dev.uptime_s(), 0u);

  dev.set_device_status(0xE001);
  auto refused = dev.handle(56, 25, req);
  EXPECT_EQ(u16(*refused, 4), 0xE001);
  // With a device status set, only the ten-byte head comes back, without a record.
  EXPECT_EQ(refused->size(), 10u);
  // Cleared so that the next reply shows the status of the query itself.
  dev.set_device_status(0);
  // A status nobody serves.
  Bytes odd = {99, 0, 0, 0, 0, 0, 0, 0, 99, 0};
  EXPECT_EQ(u16(*dev.handle(56, 25, odd), 4), sim::kStatusNotServed);
}

// Goes from JSON to DeviceConfig to a running DeviceModel, so both the parsed fields and their
// effect on requests are checked.
TEST(SimConfig, OnePrintServerFromItsObject) {
  auto j = nlohmann::json::parse(R"({
    "name": "QB000001", "family": "sendra", "firmware": "V03.10a",
    "interface": 4, "mac": "00 80 92 00 00 07", "modules": [26, 27],
    "records": [{"type": "0x0084", "text": "Hall"}, {"class": 96, "type": 768, "hex": "0102"}],
    "status": [{"group": 43, "item": 512, "hex": "aabb"}],
    "refuse": [{"type": "0x0200", "status": "0x1234", "ops": ["write"]}],
    "reset_silence_ms": 1000
  })");
  sim::DeviceConfig c = sim::parse_device_config(j);
  // "sendra" selects the first generation, and without a "model" key the model code is 1.
  EXPECT_EQ(c.family, sim::SimFamily::FirstGen);
  EXPECT_EQ(c.model_code, 1);
  EXPECT_EQ(c.interface_code, 4);
  EXPECT_EQ(c.mac, (Bytes{0x00, 0x80, 0x92, 0x00, 0x00, 0x07}));
  ASSERT_EQ(c.records.size(), 2u);
  // "text" gains a terminating zero, while "hex" is taken as it stands. Types may be numbers or
  // hex strings: 768 is 0x0300.
  EXPECT_EQ(c.records[0].data, (Bytes{'H', 'a', 'l', 'l', 0}));
  EXPECT_EQ(c.records[1].cls, 0x60);
  EXPECT_EQ(c.records[1].type, 0x0300);
  sim::DeviceModel dev(c);
  // This record names no class in the JSON and is found under 0x50.
  EXPECT_EQ(*dev.store().find(0x50, 0x0084), (Bytes{'H', 'a', 'l', 'l', 0}));
  // Item 512 is 0x0200, sent as 0, 2. The configured bytes follow the ten-byte head unchanged.
  auto st = dev.handle(56, 25, Bytes{0, 2, 0, 0, 0, 0, 0, 0, 43, 0});
  EXPECT_EQ(Bytes(st->begin() + 10, st->end()), (Bytes{0xaa, 0xbb}));
  // The configured refusal: writes of the alias only.
  EXPECT_EQ(u16(dev.store().write_new(write_req(0x50, 0x0200, 0xFFFFFFFF, {'a', 0})), 0), 0x1234);
  // Reads are not in "ops", so the store does look and finds no alias.
  EXPECT_EQ(u16(dev.store().read(read_req(0x50, 0x0200, 48, 0xFFFFFFFF)), 0), sim::kRecordAbsent);
  // Factory defaults keep only the hardware address.
  dev.handle(13, 21, {});
  EXPECT_EQ(dev.store().size(), 1u);

  // An unknown family, a hardware address of two bytes and an unknown operation name each throw,
  // so a typing error in a config does not pass unnoticed.
  EXPECT_THROW(sim::parse_device_config(nlohmann::json::parse(R"({"name":"X","family":"nope"})")),
               std::runtime_error);
  EXPECT_THROW(sim::parse_device_config(nlohmann::json::parse(R"({"name":"X","mac":"0080"})")),
               std::runtime_error);
  EXPECT_THROW(sim::parse_device_config(nlohmann::json::parse(
                   R"({"name":"X","refuse":[{"type":1,"status":2,"ops":["rename"]}]})")),
               std::runtime_error);
}

}  // namespace

#include "management.h"

namespace {

// management_config turns the simulator's shared device entry into the management side's own
// DeviceConfig.
TEST(SimConfig, TheManagementSideReadsTheDeviceFile) {
  platform::ScopedFakeClock clock;
  auto config = brelloc_sim::parse_config(nlohmann::json::parse(R"({"devices": [
    {"name": "PR000003", "family": "dunmar", "model": 8, "addresses": ["127.0.0.2"],
     "firmware": "5.30", "alias": "Desk", "ports": [2, 3, 1],
     "records": [{"type": "0x0084", "text": "Hall"}]},
    {"name": "QB000001", "family": "first-generation", "addresses": ["127.0.0.3"],
     "status_model": 1, "app_version": "V03.10b"}]})"));
  ASSERT_EQ(config.devices.size(), 2u);
  auto dunmar = brelloc_sim::mgmt::management_config(config.devices[0]);
  EXPECT_EQ(dunmar.family, brelloc_sim::mgmt::SimFamily::Dunmar);
  EXPECT_EQ(dunmar.model_code, 8);
  // "5.30" becomes "V05.30a": the major number is padded to two digits and a missing letter
  // becomes a. A letter that is given stays, as in "4.41b" below.
  EXPECT_EQ(dunmar.firmware, "V05.30a");
  EXPECT_EQ(dunmar.alias, "Desk");
  EXPECT_EQ(dunmar.ports, (std::vector<uint32_t>{2, 3, 1}));
  ASSERT_EQ(dunmar.records.size(), 1u);
  auto fg = brelloc_sim::mgmt::management_config(config.devices[1]);
  EXPECT_EQ(fg.family, brelloc_sim::mgmt::SimFamily::FirstGen);
  EXPECT_EQ(fg.model_code, 1);
  // For this first-generation device the firmware text comes from app_version.
  EXPECT_EQ(fg.firmware, "V03.10b");
  EXPECT_EQ(brelloc_sim::mgmt::version_text("1.00"), "V01.00a");
  EXPECT_EQ(brelloc_sim::mgmt::version_text("4.41b"), "V04.41b");
}

}  // namespace
