// Status, reset, factory defaults, the hardware address and the caches.
#include "../src/device.h"
#include "sim_fixture.h"

namespace kestrad_test {
namespace {

// Reads the status into a record filled with 0xCC, so that a byte the library forgets to write
// shows up in a comparison. The size must be set after the fill, because the call checks or
// returns it. Callers that don't pass a result get the record whatever the call answered.
DMBrellocStatus status_of(const char* name, int* result = nullptr) {
  DMBrellocStatus st;
  std::memset(&st, 0xCC, sizeof st);
  st.size = sizeof st;
  int r = DMGetBrellocStatus(name, &st);
  if (result) *result = r;
  return st;
}

// The text is read by fixed places: two digits after the V, two after the dot, then the letter.
// Places that are missing or hold no digit count as nothing, so "V1" is major 1 and not 10, and
// "Vxx.yyz" still yields its letter z.
TEST(Versions, ReadByPosition) {
  struct Case {
    const char* text;
    uint32_t major, minor, letter;
  };
  const Case cases[] = {{"V05.50b", 5, 50, 'b'}, {"V04.41a", 4, 41, 'a'}, {"V12.03", 12, 3, 0},
                        {"", 0, 0, 0},           {"Vxx.yyz", 0, 0, 'z'},   {"V1", 1, 0, 0}};
  for (const Case& c : cases) {
    auto v = kestrad::parse_version(c.text);
    EXPECT_EQ(v.major, c.major) << c.text;
    EXPECT_EQ(v.minor, c.minor) << c.text;
    EXPECT_EQ(v.letter, c.letter) << c.text;
  }
  // The letter's code is sign-extended.
  EXPECT_EQ(kestrad::parse_version("V01.00\xE9").letter, static_cast<uint32_t>(-23));
}

TEST_F(KestradTest, TheStatusRecordIsFilledFromTheFullStatus) {
  // Interface code 16 is what the network type of 4 below is derived from.
  auto c = device("PR000003", "dunmar", 6, 16, "V05.50b");
  c.boot_version = "V01.02c";
  c.serial = "SN-4711";
  c.manufacturing = "M7";
  c.alias = "Front desk";
  c.uptime_s = 3600;
  auto& dev = add(c);
  discover();
  int result;
  DMBrellocStatus st = status_of("PR000003", &result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(by_value(st.size), 150u);
  EXPECT_EQ(by_value(st.modelType), 512u);
  EXPECT_EQ(by_value(st.upTime), dev.uptime_s());  // 3600 and the discovery's time
  EXPECT_GE(by_value(st.upTime), 3600u);
  // The boot time is not sent by the device: it is the current time less the up time. The
  // comparison is exact because the fake clock stands still between the call and this line.
  EXPECT_EQ(by_value(st.bootTime), static_cast<uint32_t>(platform::wall_time() - st.upTime));
  EXPECT_EQ(by_value(st.networkType), 4u);
  EXPECT_EQ(by_value(st.appMajor), 5u);
  EXPECT_EQ(by_value(st.appMinor), 50u);
  EXPECT_EQ(by_value(st.appLetter), static_cast<uint32_t>('b'));
  EXPECT_STREQ(st.szAppVersion, "V05.50b");
  EXPECT_EQ(by_value(st.bootMajor), 1u);
  EXPECT_EQ(by_value(st.bootMinor), 2u);
  EXPECT_STREQ(st.szBootVersion, "V01.02c");
  EXPECT_EQ(by_value(st.state), 1u);
  for (uint8_t b : st.zero) EXPECT_EQ(b, 0);
  EXPECT_STREQ(st.szSerialNumber, "SN-4711");
  EXPECT_STREQ(st.szManufacturing, "M7");
  DMBrellocListEntry entry{};
  ASSERT_EQ(DMGetBrellocList(&entry, 1), 0);
  EXPECT_STREQ(entry.szAlias, "Front desk");
}

TEST_F(KestradTest, DeviceStatesMapToStatusStates) {
  auto& dev = add(device("PR000003", "dunmar"));
  discover();
  // Pairs of the device's state word and the state reported. The word 0 becomes 3, and one that is
  // not known, such as 7, becomes 0.
  const std::pair<uint16_t, uint32_t> table[] = {{1, 1}, {2, 2}, {0, 3}, {7, 0}};
  for (auto [word, state] : table) {
    dev.set_device_state(word);
    // Just over the 96 seconds for which a full status is kept, so each round asks the device
    // again.
    clock->advance(97'000);
    EXPECT_EQ(status_of("PR000003").state, state) << word;
  }
}

TEST_F(KestradTest, AnUnreachableDeviceGivesAZeroStatusWithItsSize) {
  add(device("PR000003", "dunmar"));
  discover();
  // Silenced after the discovery, so the device is registered and the failure comes from the
  // exchange, not from an unknown name.
  net.set_down("PR000003", true);
  int result;
  DMBrellocStatus st = status_of("PR000003", &result);
  EXPECT_EQ(result, DM_ERR_COMM);
  EXPECT_EQ(by_value(st.size), 150u);
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&st);
  // Everything after the four-byte size must be zero. With the 0xCC filler from status_of(), a
  // record left untouched on failure would not pass.
  EXPECT_TRUE(std::all_of(raw + 4, raw + 150, [](uint8_t b) { return b == 0; }));
}

TEST_F(KestradTest, TheFullStatusIsKept96SecondsAndTheBootTimeStaysPut) {
  auto& dev = add(device("PR000003", "dunmar"));
  discover();
  char text[64];
  // Writing the location also leaves it in the record cache, which is what the read counts further
  // down rely on.
  ASSERT_EQ(DMSetBrellocLocation("PR000003", "Hall"), 0);
  DMBrellocStatus first = status_of("PR000003");
  clock->advance(2000);
  DMBrellocStatus second = status_of("PR000003");
  // One exchange for two reads: the second was answered from the cache, which is also why its up
  // time has not moved although two seconds went by.
  EXPECT_EQ(dev.count(56, 25), 1u);
  EXPECT_EQ(by_value(second.upTime), by_value(first.upTime));
  // Reckoned from the fetch: the same boot time, so nothing was flushed.
  EXPECT_EQ(by_value(second.bootTime), by_value(first.bootTime));
  size_t reads = dev.count(5, 21);
  ASSERT_EQ(DMGetBrellocLocation("PR000003", text, sizeof text), 0);
  EXPECT_EQ(dev.count(5, 21), reads);

  clock->advance(95'000);  // 97 s after the fetch
  DMBrellocStatus third = status_of("PR000003");
  EXPECT_EQ(dev.count(56, 25), 2u);
  // A new fetch, so the up time has moved on by the full 2 + 95 seconds.
  EXPECT_EQ(by_value(third.upTime), first.upTime + 97);
  // Time and up time are whole seconds taken from different moments, so the difference may be off
  // by one. Such a wobble must not pass for a restart, or the record cache would be flushed at
  // every fetch; the location read below shows that it was not.
  EXPECT_NEAR(static_cast<double>(third.bootTime), first.bootTime, 1.0);
  ASSERT_EQ(DMGetBrellocLocation("PR000003", text, sizeof text), 0);
  EXPECT_EQ(dev.count(5, 21), reads);  // still cached
}

TEST_F(KestradTest, ALaterBootTimeFlushesTheRecordCache) {
  auto& dev = add(device("PR000003", "dunmar"));
  discover();
  char text[64];
  ASSERT_EQ(DMSetBrellocLocation("PR000003", "Hall"), 0);
  status_of("PR000003");
  // The device restarts on its own (power cut), behind the library's back.
  dev.handle(23, 21, std::vector<uint8_t>{0, 0});
  // Long enough for the device to be up again and for the cached status to expire. The restart is
  // noticed only when a new status is fetched.
  clock->advance(200'000);
  status_of("PR000003");
  size_t reads = dev.count(5, 21);
  ASSERT_EQ(DMGetBrellocLocation("PR000003", text, sizeof text), 0);
  // One more read on the wire: the later boot time made the library discard the cached location,
  // and the text now comes from the device.
  EXPECT_EQ(dev.count(5, 21), reads + 1);
  EXPECT_STREQ(text, "Hall");
}

TEST_F(KestradTest, ResetSendsTheNormalRestartAndDropsTheCaches) {
  auto c = device("PR000003", "dunmar");
  // Longer than the fixture's usual 10 seconds, so that the device is still silent after the
  // time-outs of the status read below.
  c.reset_silence_ms = 60'000;
  auto& dev = add(c);
  discover();
  char text[64];
  ASSERT_EQ(DMSetBrellocLocation("PR000003", "Hall"), 0);
  status_of("PR000003");
  ASSERT_EQ(DMResetBrelloc("PR000003"), 0);
  EXPECT_EQ(dev.resets(), 1u);
  EXPECT_EQ(dev.last_reset_value(), 0);
  // The reset value is sent as two bytes, and zero is the normal restart.
  EXPECT_EQ(dev.log().back().request, (std::vector<uint8_t>{0, 0}));
  // Silent while it restarts: the status read fails and costs the time-outs.
  int result;
  status_of("PR000003", &result);
  EXPECT_EQ(result, DM_ERR_COMM);
  clock->advance(60'000);
  DMBrellocStatus st = status_of("PR000003", &result);
  ASSERT_EQ(result, 0);
  // At least 60 seconds have passed since the reset, so an up time below 30 means that it counts
  // from the end of the silence, not from the command.
  EXPECT_LT(by_value(st.upTime), 30u);
  size_t reads = dev.count(5, 21);
  ASSERT_EQ(DMGetBrellocLocation("PR000003", text, sizeof text), 0);
  // The reset itself dropped the cached location, so this read had to go to the device.
  EXPECT_EQ(dev.count(5, 21), reads + 1);

  net.set_down("PR000003", true);
  EXPECT_EQ(DMResetBrelloc("PR000003"), DM_ERR_COMM);
}

TEST_F(KestradTest, FactoryDefaultsClearTheStoreAndTheCache) {
  auto& dev = add(device("PR000003", "dunmar"));
  discover();
  ASSERT_EQ(DMSetBrellocLocation("PR000003", "Hall"), 0);
  ASSERT_EQ(DMSetPassword("PR000003", "pw"), 0);
  ASSERT_EQ(DMRestoreFactoryDefaults("PR000003"), 0);
  EXPECT_EQ(dev.factory_resets(), 1u);
  // Unlike a restart, the factory reset is sent with no request data.
  EXPECT_TRUE(dev.log().back().request.empty());
  char text[64];
  // The location was cached by the write above. Not configured is the right answer only if both
  // the device's store and the library's cache were emptied.
  EXPECT_EQ(DMGetBrellocLocation("PR000003", text, sizeof text), DM_ERR_NOT_CONFIGURED);
  EXPECT_EQ(DMHasPassword("PR000003"), DM_ERR_GENERAL);
  net.set_down("PR000003", true);
  EXPECT_EQ(DMRestoreFactoryDefaults("PR000003"), DM_ERR_COMM);
}

TEST_F(KestradTest, AliasReadsAndWritesKeepTheListsAlias) {
  auto c = device("PR000003", "dunmar");
  c.alias = "Own";
  add(c);
  discover();
  DMBrellocListEntry entry{};
  // The list takes over a new alias at once, with no status read or discovery in between. A null
  // pointer clears it.
  ASSERT_EQ(DMSetBrellocAlias("PR000003", "Mine"), 0);
  DMGetBrellocList(&entry, 1);
  EXPECT_STREQ(entry.szAlias, "Mine");
  ASSERT_EQ(DMSetBrellocAlias("PR000003", nullptr), 0);
  DMGetBrellocList(&entry, 1);
  EXPECT_STREQ(entry.szAlias, "");
  // The full status carries the alias the device reports about itself, and reading it replaces the
  // one in the list.
  status_of("PR000003");
  DMGetBrellocList(&entry, 1);
  EXPECT_STREQ(entry.szAlias, "Own");
}

TEST_F(KestradTest, TheHardwareAddressAsTwelveDigits) {
  auto c = device("PR000003", "dunmar");
  c.mac = {0x00, 0x80, 0x92, 0xAB, 0xCD, 0xEF};
  add(c);
  add(device("QB000001", "colvy"));
  discover();
  // Twelve upper-case digits and the terminator: the call is given no buffer size, so this is the
  // least a caller must provide.
  char out[13];
  ASSERT_EQ(DMGetMACAddress("PR000003", out), 0);
  EXPECT_STREQ(out, "008092ABCDEF");
  // The first generation does not support the call and answers -1. A name that is not registered
  // gets the general error instead.
  EXPECT_EQ(DMGetMACAddress("QB000001", out), -1);
  EXPECT_EQ(DMGetMACAddress("NOSUCH", out), DM_ERR_GENERAL);
}

TEST_F(KestradTest, ANewHardwareAddressRenamesTheDeviceEverywhere) {
  auto& dev = add(device("PR000003", "dunmar"));
  discover();
  size_t before = dev.log().size();
  // An array and not a literal, because a successful change writes the new name back into it.
  char name[20] = "PR000003";
  // Eleven digits, then twelve characters that are not all hexadecimal. Both are rejected before
  // anything is sent, as the unchanged log shows.
  EXPECT_EQ(DMSetMACAddress(name, "00809212345", 1), DM_ERR_BAD_ARG);
  EXPECT_EQ(DMSetMACAddress(name, "0080921234zz", 1), DM_ERR_BAD_ARG);
  EXPECT_EQ(dev.log().size(), before);
  EXPECT_EQ(DMSetMACAddress(name, "008092123456", 1), 0);
  // The new name is PR and the last six digits of the address: 008092123456 gives PR123456.
  EXPECT_STREQ(name, "PR123456");
  EXPECT_EQ(dev.resets(), 1u);
  EXPECT_EQ(*dev.store().find(0x60, 0x0080),
            (std::vector<uint8_t>{0x00, 0x80, 0x92, 0x12, 0x34, 0x56}));
  DMBrellocListEntry entry{};
  DMGetBrellocList(&entry, 1);
  EXPECT_STREQ(entry.szName, "PR123456");
  EXPECT_EQ(DMIsBrellocAlive("PR000003"), DM_ERR_UNKNOWN_BRELLOC);
  // The change restarted the device, so its 10 seconds of silence have to pass first.
  clock->advance(10'000);
  EXPECT_EQ(DMIsBrellocAlive("PR123456"), 0);
  // Plain sends reach it under the new name too.
  char text[16];
  // Not configured is a reply from the device itself. Had the new name not reached the transport,
  // this would have been a communication error.
  EXPECT_EQ(DMGetBrellocLocation("PR123456", text, sizeof text), DM_ERR_NOT_CONFIGURED);

  // Without the flag: written, nothing else.
  char same[20] = "PR123456";
  // The name would have become PR654321 with the flag set. Without it there is no rename and no
  // restart, and the count stays at 1.
  EXPECT_EQ(DMSetMACAddress(same, "008092654321", 0), 0);
  EXPECT_STREQ(same, "PR123456");
  EXPECT_EQ(dev.resets(), 1u);
}

TEST_F(KestradTest, ARefusedAddressWriteStillResetsButDoesNotRename) {
  auto& dev = add(device("PR000003", "dunmar"));
  discover();
  // The device is made to refuse the write of the address record, while it still accepts the reset
  // that follows.
  dev.store().refuse(0x60, 0x0080, 0x1234, sim::RecordStore::kWrite);
  char name[20] = "PR000003";
  // The restart goes out whether or not the write worked, but the rename depends on the write.
  // Renaming here would file the device under a name it does not answer to.
  EXPECT_EQ(DMSetMACAddress(name, "008092123456", 1), DM_ERR_GENERAL);
  EXPECT_STREQ(name, "PR000003");
  EXPECT_EQ(dev.resets(), 1u);
  clock->advance(10'000);
  EXPECT_EQ(DMIsBrellocAlive("PR000003"), 0);
  char fg[20] = "QB000001";
  add(device("QB000001", "colvy"));
  discover();
  // The first generation cannot take a new address; the call answers -1.
  EXPECT_EQ(DMSetMACAddress(fg, "008092123456", 1), -1);
}

// A new address that another registered print server's name is made of: the
// change is refused before anything is sent, and both stay registered.
TEST_F(KestradTest, AnAddressThatNamesAnotherDeviceIsRefused) {
  auto& dev = add(device("PR000003", "dunmar"));
  add(device("PR123456", "dunmar"));
  discover();
  ASSERT_EQ(DMGetNumBrellocs(), 2);
  // The log length, like the reset count below, has to stay the same to prove that the conflict
  // was found in the registry before any exchange.
  size_t sent = dev.log().size();
  char name[20] = "PR000003";
  EXPECT_EQ(DMSetMACAddress(name, "008092123456", 1), DM_ERR_GENERAL);
  EXPECT_STREQ(name, "PR000003");
  EXPECT_EQ(dev.log().size(), sent);
  EXPECT_EQ(dev.resets(), 0u);
  EXPECT_EQ(DMGetNumBrellocs(), 2);
  EXPECT_EQ(DMIsBrellocAlive("PR000003"), 0);
  EXPECT_EQ(DMIsBrellocAlive("PR123456"), 0);
  // Its own name again, and a write without the rename, are still allowed.
  char own[20] = "PR123456";
  // The name formed from this address is the device's own, so it is not a conflict with another
  // one.
  EXPECT_EQ(DMSetMACAddress(own, "008092123456", 1), 0);
  EXPECT_STREQ(own, "PR123456");
  // The same address that was refused above: with no rename there is no name to collide with.
  EXPECT_EQ(DMSetMACAddress(name, "008092123456", 0), 0);
  EXPECT_EQ(DMGetNumBrellocs(), 2);
}

// The registry itself never files one object over another.
TEST_F(KestradTest, TheRegistryRenamesOnlyToAFreeName) {
  add(device("PR000003", "dunmar"));
  add(device("PR123456", "dunmar"));
  discover();
  auto& registry = kestrad::manager().registry();
  kestrad::CDMBrelloc* first = registry.find("PR000003", true);
  kestrad::CDMBrelloc* second = registry.find("PR123456", true);
  ASSERT_TRUE(first && second);
  // The target is taken, so the answer is 2. Both names must still lead to the objects they led to
  // before, since replacing an entry would lose the second device.
  EXPECT_EQ(registry.rename("PR000003", "PR123456"), 2);
  EXPECT_EQ(registry.find("PR000003", false), first);
  EXPECT_EQ(registry.find("PR123456", false), second);
  EXPECT_EQ(first->name(), "PR000003");
  // Renaming to the present name succeeds and must not remove the entry on the way.
  EXPECT_EQ(registry.rename("PR000003", "PR000003"), 0);
  EXPECT_EQ(registry.find("PR000003", false), first);
}

// A discovery list files each named device once, however many the registry
// grows to: names already filed, repeated in the list or empty are skipped,
// a type that registers nothing is left out, and every name is found after
// the growth, after a rename and after the registry was cleared and filled
// again.
TEST_F(KestradTest, TheRegistryFilesADiscoveryListOnceAsItGrows) {
  add(device("PR000003", "dunmar"));
  discover();
  auto& registry = kestrad::manager().registry();
  kestrad::CDMBrelloc* known = registry.find("PR000003", false);
  ASSERT_TRUE(known);
  constexpr size_t kCount = 5000;
  std::vector<kestrad::DiscoveredDevice> list;
  char name[16];
  for (size_t i = 0; i < kCount; ++i) {
    std::snprintf(name, sizeof name, "PR%06zu", i);
    // Types alternate between 5 for even and 8 for odd numbers, so that the family of each object
    // shows which listing created it.
    list.push_back({name, "", static_cast<int16_t>(i % 2 ? 8 : 5)});
    // Adds 50 repeats with a different type. If a later listing won over the first, the family
    // comparison below would fail for these names.
    if (i % 100 == 0) list.push_back({name, "", 1});  // the same name again
  }
  list.push_back({"", "", 5});
  list.push_back({"NOTYPE", "", 4});
  const auto peskel = kestrad::create_for_discovered_type(8, "P", "");
  const auto dunmar = kestrad::create_for_discovered_type(5, "D", "");
  // Without two different families the comparison of types below would prove nothing.
  ASSERT_NE(peskel->family_mask(), dunmar->family_mask());
  // The first round grows a registry that already holds PR000003, the second fills one that was
  // just cleared.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    registry.add_discovered(list);
    // Of the 5052 entries, 50 are repeats, one is empty and one has a type that registers nothing,
    // which leaves 5000. PR000003 is one of these and is not counted twice.
    ASSERT_EQ(registry.count(), kCount);
    if (round == 0) {
      // Checked in the first round alone: clear() at its end does away with the object the pointer
      // refers to.
      EXPECT_EQ(registry.find("PR000003", false), known);
    }
    EXPECT_EQ(registry.find("NOTYPE", false), nullptr);
    for (size_t i = 0; i < kCount; ++i) {
      std::snprintf(name, sizeof name, "PR%06zu", i);
      const kestrad::CDMBrelloc* d = registry.find(name, false);
      ASSERT_TRUE(d) << name;
      EXPECT_EQ(d->name(), name);
      // The first listing of a name decides its type; the device that was
      // there before the first round keeps its own.
      if (round == 1 || i != 3) {
        EXPECT_EQ(d->family_mask(), (i % 2 ? peskel : dunmar)->family_mask()) << name;
      }
    }
    // After the rename the old name must be gone and its neighbour still found, so taking an entry
    // out must not break the search for others.
    EXPECT_EQ(registry.rename("PR004999", "RENAMED"), 0);
    EXPECT_EQ(registry.find("PR004999", false), nullptr);
    ASSERT_TRUE(registry.find("RENAMED", false));
    EXPECT_TRUE(registry.find("PR004998", false));
    registry.clear();
    EXPECT_EQ(registry.find("PR000003", false), nullptr);
  }
}

// The text reads never write outside the caller's buffer.
TEST_F(KestradTest, TextReadsStayInsideTheBuffer) {
  auto& dev = add(device("PR000003", "dunmar"));
  // Records that exist but hold no bytes, which is different from no record: they read as empty
  // text with result 0.
  dev.store().put(0x50, 0x0084, {});  // empty location and alias records
  dev.store().put(0x50, 0x0200, {});
  discover();
  kestrad::CDMBrelloc* d = kestrad::manager().registry().find("PR000003", true);
  ASSERT_TRUE(d);
  char guard[4] = {'x', 'x', 'x', 'x'};
  // With a size of 0 there is no room even for the terminator, so the call is refused and the
  // first byte stays as it was.
  EXPECT_EQ(d->get_location(guard, 0), DM_ERR_BAD_ARG);
  EXPECT_EQ(d->get_alias(guard, 0), DM_ERR_BAD_ARG);
  EXPECT_EQ(guard[0], 'x');
  EXPECT_EQ(d->get_location(nullptr, 16), DM_ERR_BAD_ARG);
  EXPECT_EQ(d->get_alias(nullptr, 16), DM_ERR_BAD_ARG);
  EXPECT_EQ(d->get_contact(nullptr, 0), DM_ERR_BAD_ARG);
  // The record itself still reads as an empty text.
  EXPECT_EQ(d->get_location(guard, sizeof guard), 0);
  EXPECT_EQ(guard[0], '\0');
  // An empty text writes one terminator and nothing behind it; the rest of the buffer is not
  // cleared.
  EXPECT_EQ(guard[1], 'x');
}

TEST_F(KestradTest, AutoRecoveryOnTheDunmarFamiliesOnly) {
  add(device("PR000003", "dunmar"));
  add(device("PR000002", "miravo"));
  discover();
  uint32_t value = 7;
  EXPECT_EQ(DMGetAutoRecovery("PR000003", &value), DM_ERR_NOT_CONFIGURED);
  ASSERT_EQ(DMSetAutoRecovery("PR000003", 1), 0);
  // Stored as four bytes, low byte first, so the value 1 becomes 1, 0, 0, 0.
  EXPECT_EQ(*net.device("PR000003").store().find(0x50, 0x2600), (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(DMGetAutoRecovery("PR000003", &value), 0);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(DMGetAutoRecovery("PR000002", &value), -1);
  EXPECT_EQ(DMSetAutoRecovery("PR000002", 1), -1);
}

TEST_F(KestradTest, PrintServicesByFamily) {
  auto fg = device("QB000001", "colvy");
  fg.modules = {26, 27, 47, 53, 39};
  add(fg);
  add(device("PR000003", "dunmar"));
  discover();
  // A size of 0 is deliberate: this call ignores the field, whereas DMGetConfiguredPrintServers
  // further down insists on 8.
  DMPrintServices ps{0, 0};
  size_t before = net.device("PR000003").log().size();
  ASSERT_EQ(DMGetPrintServers("PR000003", &ps), 0);
  EXPECT_EQ(by_value(ps.services), 0x7Fu);
  EXPECT_EQ(by_value(ps.size), 0u);  // neither checked nor written
  // The log has not grown: for this family the answer is fixed and costs no exchange.
  EXPECT_EQ(net.device("PR000003").log().size(), before);

  ASSERT_EQ(DMGetPrintServers("QB000001", &ps), 0);
  // The first generation's answer depends on the modules listed in its status: the five given
  // above yield 0x51.
  EXPECT_EQ(by_value(ps.services), 0x01u | 0x10u | 0x40u);
  net.device("QB000001").set_device_state(2);
  clock->advance(97'000);
  // Device state 2 turns the result into an error, while the services still read 0x51 as before.
  EXPECT_EQ(DMGetPrintServers("QB000001", &ps), DM_ERR_NO_APP_CODE);
  EXPECT_EQ(by_value(ps.services), 0x51u);

  DMPrintServices conf{8, 0};
  ASSERT_EQ(DMGetConfiguredPrintServers("QB000001", &conf), 0);
  // A wider set than the 0x51 above, from the same device: 0x5F adds the bits 0x02, 0x04 and 0x08.
  EXPECT_EQ(by_value(conf.services), 0x5Fu);
  conf.size = 4;
  EXPECT_EQ(DMGetConfiguredPrintServers("QB000001", &conf), DM_ERR_STRUCT_SIZE);
}

TEST_F(KestradTest, ReachabilityUsesTheSettingsTriesAndTimeouts) {
  add(device("PR000003", "dunmar"));
  discover();
  EXPECT_EQ(DMIsBrellocAlive("PR000003"), 0);
  net.set_down("PR000003", true);
  // Waiting for a reply moves the fake clock, so the time spent on retries can be measured exactly
  // and takes no real time.
  uint64_t t0 = clock->now_ms();
  EXPECT_EQ(DMIsBrellocAlive("PR000003"), DM_ERR_COMM);
  // Three tries of two seconds each, 6000 ms, with the default settings.
  EXPECT_EQ(clock->now_ms() - t0, 3u * 2000u);  // PingRetry tries of PingTimeout seconds
  // The device answers again, but with an error status. A reply of that kind counts as a failure
  // too, not as a sign of life.
  net.device("PR000003").set_device_status(0x1500);
  net.set_down("PR000003", false);
  EXPECT_EQ(DMIsBrellocAlive("PR000003"), DM_ERR_COMM);
}

}  // namespace
}  // namespace kestrad_test

namespace kestrad_test {
namespace {

TEST_F(KestradTest, ResetModesSendTheirValues) {
  auto& dev = add(device("PR000003", "dunmar"));
  discover();
  auto* obj = kestrad::manager().registry().find("PR000003", true);
  // Mode 2 is the normal restart that DMResetBrelloc sends, with the value 0.
  const std::pair<int, uint16_t> modes[] = {{1, 1}, {2, 0}, {3, 0x0103}};
  for (auto [mode, value] : modes) {
    // Twice the 10 seconds of silence after a reset, so the device is back before the next mode is
    // sent.
    clock->advance(20'000);
    ASSERT_EQ(obj->reset(mode), 0);
    EXPECT_EQ(dev.last_reset_value(), value);
  }
  EXPECT_EQ(obj->reset(4), DM_ERR_BAD_ARG);
  // Still three: the unknown mode 4 was refused without sending anything.
  EXPECT_EQ(dev.resets(), 3u);
}

TEST_F(KestradTest, TheThreeByteDeviceValueKeepsTheLastThreeBytes) {
  auto c = device("PR000003", "dunmar");
  // Four bytes are stored and three are returned. The first, 0x11, is left out, so the result is
  // 0x22, 0x33, 0x44.
  c.records.push_back({0x50, 0x2801, {0x11, 0x22, 0x33, 0x44}});
  add(c);
  add(device("PR000002", "miravo"));
  discover();
  uint8_t out[3] = {};
  ASSERT_EQ(kestrad::manager().registry().find("PR000003", true)->read_device_value(out), 0);
  EXPECT_EQ(out[0], 0x22);
  EXPECT_EQ(out[2], 0x44);
  EXPECT_EQ(kestrad::manager().registry().find("PR000002", true)->read_device_value(out), -1);
}

}  // namespace
}  // namespace kestrad_test

#include "../src/settings.h"
#include "platform/registry.h"

namespace kestrad_test {
namespace {

TEST_F(KestradTest, ReachabilitySettingsComeFromTheRegistry) {
  namespace reg = platform::registry;
  // Keeps the keys in memory, so the registry of the machine running the tests is neither read nor
  // changed.
  reg::use_memory_hives(true);
  reg::HKEY key = nullptr;
  ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE,
                                "SOFTWARE\\Vextral\\Brelloc Manager\\KESTRAD", &key),
            reg::kSuccess);
  uint32_t timeout = 1, retry = 5;
  reg::RegSetValueEx(key, "PingTimeout", reg::REG_DWORD, &timeout, 4);
  reg::RegSetValueEx(key, "PingRetry", reg::REG_DWORD, &retry, 4);
  reg::RegCloseKey(key);
  // Settings are kept once loaded, so the values written above take effect only after this call.
  kestrad::reload_settings();
  EXPECT_EQ(kestrad::settings().ping_timeout_s, 1u);
  EXPECT_EQ(kestrad::settings().ping_retry, 5u);
  // Not set in the key, so this is the default.
  EXPECT_EQ(kestrad::settings().nwds_delay_after_delete_ms, 0u);

  add(device("PR000003", "dunmar"));
  discover();
  ASSERT_EQ(DMIsBrellocAlive("PR000003"), 0);
  net.set_down("PR000003", true);
  uint64_t t0 = clock->now_ms();
  EXPECT_EQ(DMIsBrellocAlive("PR000003"), DM_ERR_COMM);
  // Both settings count: five tries of one second, against 3 × 2 seconds without the key.
  EXPECT_EQ(clock->now_ms() - t0, 5u * 1000u);

  // The settings belong to the process and would carry over into later tests. The key is deleted
  // and the defaults reloaded while the memory hives are still in use.
  reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral\\Brelloc Manager\\KESTRAD");
  kestrad::reload_settings();
  EXPECT_EQ(kestrad::settings().ping_timeout_s, 2u);
  reg::use_memory_hives(false);
}

}  // namespace
}  // namespace kestrad_test
