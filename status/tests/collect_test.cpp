// The collection over simulated print servers of every family, reached
// through the real transport and device management library: the whole
// rendering of each family and service mix against its golden text, no
// stale line after a failed read, the silent device, and what is kept of
// secrets and outside identifiers.
#include <functional>

#include "file_bytes.h"
#include "hemvik_fixture.h"
#include "kestrad_records.h"
#include "service_sim.h"

namespace {

using namespace hemvik_test;
using hemvik::CStatusSnapshot;

// Every category the list offers, as the copy command writes them.
std::string all_text(const CStatusSnapshot& s) {
  std::string out;
  for (unsigned bit : hemvik::BuildCategoryList(s)) out += as_text(*hemvik::RenderCategory(bit, s));
  return out;
}

std::string golden_path(const std::string& name) {
  return std::string(HEMVIK_GOLDEN_DIR) + "/" + name + ".txt";
}


// Compares with the golden text; BRELLOC_UPDATE_GOLDEN=1 writes it instead.
void expect_golden(const std::string& name, const std::string& rendered) {
  const std::string text = without_uptime(rendered);
  if (const char* u = std::getenv("BRELLOC_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    brelloc_test::spit(golden_path(name), text);
    return;
  }
  EXPECT_TRUE(text == brelloc_test::slurp(golden_path(name))) << name << ":\n" << text;
}

class CollectTest : public HemvikTest {};

TEST_F(CollectTest, EveryFamilyAndServiceMixRendersAsItsGoldenText) {
  for (const auto& f : families()) add(f.id, f.family, f.model);
  discover();
  for (const auto& f : families()) {
    CStatusSnapshot plain;
    ASSERT_EQ(plain.CollectStatus(f.id), 1) << f.id;
    plain.clientBinding = 1;  // the NetWare client's binding is the workstation's, not the device's
    expect_golden(f.family, all_text(plain));
  }
  for (const auto& f : families()) {
    configure_mix(f.id);
    CStatusSnapshot mixed;
    ASSERT_EQ(mixed.CollectStatus(f.id), 1) << f.id;
    mixed.clientBinding = 1;
    expect_golden(std::string(f.family) + "_services", all_text(mixed));
  }
}

// A snapshot used again after reads started failing shows exactly what a
// new one shows: no line of the earlier collection survives.
TEST_F(CollectTest, FailedReadsLeaveNoStaleLine) {
  const char* id = "PR000401";
  auto& dev = add(id, "dunmar");
  discover();
  configure_mix(id);
  CStatusSnapshot reused;
  ASSERT_EQ(reused.CollectStatus(id), 1);
  const std::string before = all_text(reused);

  auto rows = dev.services().status_log;
  // The row the aliveness check asks stays answering: without it nothing is
  // collected at all.
  const auto alive = rows.front();
  std::erase_if(rows, [&](const auto& r) {
    return std::get<0>(r) == std::get<0>(alive) && std::get<1>(r) == std::get<1>(alive);
  });
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) {
                           return std::get<0>(a) == std::get<0>(b) && std::get<1>(a) == std::get<1>(b);
                         }),
             rows.end());
  ASSERT_GT(rows.size(), 5u);
  int changed = 0;
  std::string last = before;
  for (const auto& [group, item, instance] : rows) {
    dev.services().fail_status(group, item, 0x1234);
    ASSERT_EQ(reused.Collect(), 1) << group << "/" << item;
    CStatusSnapshot fresh;
    ASSERT_EQ(fresh.CollectStatus(id), 1);
    const std::string now = all_text(reused);
    EXPECT_EQ(now, all_text(fresh)) << "status " << group << "/" << item;
    if (now != last) ++changed;
    last = now;
  }
  // Most rows feed a line: the failures were seen.
  EXPECT_GT(changed, static_cast<int>(rows.size()) / 2);
}

// Every use of a record is gated on its own read: once a read has failed,
// what its record holds shows nowhere, whether it was cleared or not.
TEST_F(CollectTest, NothingOfAFailedReadsRecordIsShown) {
  const char* id = "PR000408";
  add(id, "dunmar");
  discover();
  configure_mix(id);
  struct Read {
    const char* name;
    std::function<int&(CStatusSnapshot&)> result;
    std::function<std::pair<void*, size_t>(CStatusSnapshot&)> record;
  };
#define READ(r, rec) \
  Read{#rec, [](CStatusSnapshot& s) -> int& { return s.r; }, \
       [](CStatusSnapshot& s) { return std::pair<void*, size_t>(&s.rec, sizeof s.rec); }}
  const std::vector<Read> reads = {
      READ(statusResult, status),         READ(ipxResult, ipx),
      READ(tokenRingResult, tokenRing),   READ(ethernetResult, ethernet),
      READ(tcpipResult[0], tcpip0),       READ(tcpipResult[1], tcpip1),
      READ(tcpipResult[2], tcpip2),       READ(trapsResult, traps),
      READ(communitiesResult, communities), READ(portsResult, ports),
      READ(portStatusResult, portStatus), READ(portConfigResult, portConfig),
      READ(printer0Result, printer0),     READ(printer1Result, printer1),
      READ(smb0Result, smb0),             READ(smb1Result, smb1),
      READ(appleResult, apple),           READ(appleConfigResult, appleConfig),
      READ(ndsResult[0], nds0),           READ(ndsResult[2], nds2),
      READ(ndsResult[3], nds3),           READ(ndsRpResult, ndsRp),
      READ(bpsResult[0], bps0),           READ(bpsResult[2], bps2),
      READ(bpsResult[3], bps3),           READ(brpResult, brp),
      READ(rblStatusResult, rblStatus),   READ(rblResult, rbl),
      READ(trelsaResult, trelsa),         READ(lpdResult, lpd),
      READ(ncpResult, ncp),               READ(smbBurstResult, smbBurst),
      READ(winsResult, wins),             READ(ipxStatusResult, ipxStatus),
      READ(frameTypeResult, frameType),   READ(spxResult, spxRetries),
      READ(lipResult, lipEnabled),        READ(tasksResult, tasks),
  };
#undef READ
  for (const Read& r : reads) {
    CStatusSnapshot kept, cleared;
    ASSERT_EQ(kept.CollectStatus(id), 1);
    ASSERT_EQ(cleared.CollectStatus(id), 1);
    // Every NetWare path open, so that each record has a reader.
    for (CStatusSnapshot* s : {&kept, &cleared}) {
      s->psMode = 2;
      s->rpMode = 1;
      s->services.services = 0x7F;
    }
    // What the device sent stays in kept; cleared has the record zeroed.
    r.result(kept) = 5;
    auto [data2, size2] = r.record(cleared);
    std::memset(data2, 0, size2);
    r.result(cleared) = 5;
    for (unsigned bit : hemvik::BuildCategoryList(kept)) {
      EXPECT_EQ(as_text(*hemvik::RenderCategory(bit, kept)), as_text(*hemvik::RenderCategory(bit, cleared)))
          << r.name << " in category " << bit;
    }
  }
}

TEST_F(CollectTest, AnotherDeviceLeavesNothingOfTheFirst) {
  add("PR000402", "dunmar");
  add("QB000403", "sendra", 1);
  discover();
  configure_mix("PR000402");
  CStatusSnapshot s;
  ASSERT_EQ(s.CollectStatus("PR000402"), 1);
  ASSERT_NE(all_text(s).find("Resolution Method:  Manual"), std::string::npos);
  s.deviceId = "QB000403";
  ASSERT_EQ(s.Collect(), 1);
  CStatusSnapshot fresh;
  ASSERT_EQ(fresh.CollectStatus("QB000403"), 1);
  EXPECT_EQ(all_text(s), all_text(fresh));
  EXPECT_EQ(all_text(s).find("Resolution Method"), std::string::npos);
}

TEST_F(CollectTest, SilentDeviceGivesOneMessageAndNothingRead) {
  add("PR000404", "dunmar");
  discover();
  set_down("PR000404", true);
  CStatusSnapshot s;
  EXPECT_EQ(s.CollectStatus("PR000404"), 0);
  EXPECT_EQ(s.collected, 0u);
  EXPECT_EQ(ui::messages().log().size(), 1u);
  EXPECT_EQ(s.statusResult, hemvik::kNotRead);
  EXPECT_EQ(s.servicesResult, hemvik::kNotRead);
  // Once collected, the entry does not read again until the flag is cleared.
  set_down("PR000404", false);
  EXPECT_EQ(s.CollectStatus("PR000404"), 1);
  const size_t queries = model("PR000404").services().status_log.size();
  EXPECT_EQ(s.CollectStatus("PR000404"), 1);
  EXPECT_EQ(model("PR000404").services().status_log.size(), queries);
}

TEST_F(CollectTest, ServicesDecideWhatIsRead) {
  add("QB000405", "sendra", 1);
  discover();
  CStatusSnapshot s;
  ASSERT_EQ(s.CollectStatus("QB000405"), 1);
  // The first generation has remote boot load and no NetWare status here.
  EXPECT_NE(s.rblResult, hemvik::kNotRead);
  EXPECT_EQ(s.ndsResult[0], hemvik::kNotRead);
  EXPECT_EQ(s.bpsResult[0], hemvik::kNotRead);
  EXPECT_EQ(s.ndsResult[1], hemvik::kNotRead);  // never read
  EXPECT_EQ(s.keysResult, 1);                   // no access keys on this model
  if (!(s.serviceBits() & 0x20)) {
    EXPECT_EQ(s.appleResult, hemvik::kNotRead);
  }
}

TEST_F(CollectTest, AccessKeysAreKeptOnlyAsSetOrNot) {
  const char* id = "PR000406";
  add(id, "dunmar");
  discover();
  if (DMGetBrellocCaps(id, hemvik::kCapAccessKeys) == 0) GTEST_SKIP() << "no access keys";
  DMPortSecurityInfo keys{};
  std::memset(&keys, 0, sizeof keys);
  std::strcpy(keys.szKeyParallel1, "SECRET1");
  ASSERT_EQ(DMSetPortSecurityInfo(id, &keys), 0);
  CStatusSnapshot s;
  ASSERT_EQ(s.CollectStatus(id), 1);
  EXPECT_EQ(s.keysResult, 0);
  EXPECT_TRUE(s.keySet[0]);
  EXPECT_NE(all_text(s).find("Printer Password: Enabled"), std::string::npos);
  const auto* bytes = reinterpret_cast<const char*>(&s);
  const std::string_view raw(bytes, sizeof s);
  EXPECT_EQ(raw.find("SECRET1"), std::string_view::npos);
}

TEST_F(CollectTest, EventListSetsEachKnownFlagOnce) {
  const char* id = "PR000407";
  add(id, "dunmar");
  discover();
  DMEventlogNotifyConfig events{};
  events.size = sizeof events;
  ASSERT_EQ(DMConfigEventlogNotify(id, &events), 0);
  CStatusSnapshot empty;
  ASSERT_EQ(empty.CollectStatus(id), 1);
  EXPECT_EQ(empty.eventState, 2u);
  EXPECT_EQ(empty.events, (std::array<uint32_t, hemvik::kEventCount>{}));

  events.count = 3;
  events.entry[0].eventId = 0x1D000001;
  events.entry[1].eventId = 0x12345678;
  events.entry[2].eventId = 0x1D000001;
  ASSERT_EQ(DMConfigEventlogNotify(id, &events), 0);
  CStatusSnapshot s;
  ASSERT_EQ(s.CollectStatus(id), 1);
  EXPECT_EQ(s.eventState, 0u);
  EXPECT_EQ(s.events, (std::array<uint32_t, hemvik::kEventCount>{0, 1, 0, 0, 0, 0, 0}));
}

TEST_F(CollectTest, DeviceIdIsBoundedToItsField) {
  CStatusSnapshot s;
  const std::string long_id(40, 'P');
  EXPECT_EQ(s.CollectStatus(long_id.c_str()), 0);  // no such print server
  EXPECT_EQ(s.deviceId, std::string(19, 'P'));
}

}  // namespace
