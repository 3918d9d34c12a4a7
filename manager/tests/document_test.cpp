// The document: its groups file and device cache (round trip and damaged
// files), the model groups, the access screen of the multi-server commands
// and the background refresh queue.
#include <algorithm>

#include "device_refs.h"
#include "manager_fixture.h"
#include "platform/bytes.h"

namespace dravik32_test {
namespace {

using dravik32::CDeviceRecord;
using dravik32::CDomain;
using dravik32::CUiDoc;

// Builds a record straight from driver structures, so a test needs no device. The model type is
// the caller's; version, network type and refresh time are fixed, and the round trip test checks
// the version and the time 1700000000 again after loading.
std::unique_ptr<CDeviceRecord> record(const std::string& id, const std::string& alias, uint32_t type,
                                      const std::string& loc = "Room 1") {
  DMBrellocListEntry e{};
  // The structure starts zeroed and the copy stops one byte short of the field, so even an
  // overlong ID stays terminated.
  std::strncpy(e.szName, id.c_str(), sizeof e.szName - 1);
  std::strncpy(e.szAlias, alias.c_str(), sizeof e.szAlias - 1);
  e.familyMask = DM_FAMILY_DUNMAR;
  DMBrellocStatus s{};
  s.size = sizeof s;
  s.modelType = type;
  s.upTime = 3600;
  s.networkType = DM_NET_ETHERNET;
  std::strcpy(s.szAppVersion, "V05.50a");
  return std::make_unique<CDeviceRecord>(e, s, loc, 1700000000);
}

// The temporary stream is destroyed at the end of the statement, so the file is flushed and closed
// before the code under test opens it. Binary mode keeps line ends and junk bytes exactly as
// given.
void write(const fs::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary) << data;
}
// Returns the raw bytes, carriage returns included. A file that cannot be opened reads as an empty
// string.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps the member order, which several tests compare. A null group gives an empty list, so a
// failed find_group shows up as a mismatch and not as a crash.
std::vector<std::string> member_ids(const CDomain* g) {
  std::vector<std::string> out;
  if (g)
    for (auto* m : g->members) out.push_back(m->id());
  return out;
}

// One cache record as the file holds it.
std::string cache_record(const std::string& id, uint32_t status_size = 150, char fill = 0) {
  // With a non-zero fill the bytes behind the ID are not zero, so a field has no terminator of its
  // own. That is how the test of unterminated fields gets its input.
  std::string r(dravik32::kCacheRecordSize, fill);
  std::memcpy(r.data(), id.data(), std::min<size_t>(id.size(), 20));
  if (fill == 0 && id.size() < 20) r[id.size()] = '\0';
  platform::ByteWriter w;
  w.u32le(status_size);
  // The status size sits at offset 136 as four little-endian bytes. A value other than the
  // expected one makes the loader skip the record.
  std::memcpy(r.data() + 136, w.data().data(), 4);
  return r;
}

TEST(Document, CacheAndGroupsFileRoundTrip) {
  const fs::path d = fresh_dir("roundtrip");
  {
    // The inner scope ends this document before a second one opens the same directory, so the
    // second gets its state from the files alone.
    CUiDoc doc(d);
    doc.OnNewDocument();
    auto* a = doc.add_record(record("PR000001", "Front desk", DM_MODEL_DUNMAR_1PORT));
    auto* b = doc.add_record(record("PR000002", "", DM_MODEL_MIRAVO_3PORT, ""));
    doc.add_record(record("QB000003", "Basement", DM_MODEL_SENDRA));
    doc.AddToModelGroups(a);
    doc.AddToModelGroups(b);
    CDomain* g = doc.add_user_group("Second floor");
    // The members are in the reverse of the order the records were added, so the checks below
    // would catch a save or load that sorts them.
    g->members = {b, a};
    doc.add_user_group("Empty");
    doc.set_current_group(g);
    doc.set_current_device(a);
    doc.set_cache_dirty();
    doc.SaveAll();
  }
  EXPECT_EQ(fs::file_size(d / "Dravik32.QBT"), 3 * dravik32::kCacheRecordSize);
  // Tag 1 starts a group, 2 adds a member to it, 3 names the current group and 4 the current
  // device. Neither the model groups nor the group without members are written.
  EXPECT_EQ(read(d / "Dravik32.DMN"), "1 Second floor\r\n2 PR000002\r\n2 PR000001\r\n3 Second floor\r\n4 PR000001\r\n");

  CUiDoc doc(d);
  doc.OnNewDocument();
  // The cache has to be loaded before the groups file, because a member line only takes effect for
  // an ID that already has a record.
  auto rep = doc.LoadDeviceCache();
  EXPECT_EQ(rep.loaded, 3);
  EXPECT_EQ(rep.skipped, 0);
  EXPECT_FALSE(doc.cache_dirty());
  const CDeviceRecord* a = doc.find("PR000001");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->alias(), "Front desk");
  EXPECT_EQ(a->location_text(), "Room 1");
  EXPECT_EQ(a->version(), "V05.50a");
  EXPECT_EQ(a->type_code(), DM_MODEL_DUNMAR_1PORT);
  EXPECT_EQ(a->lastRefresh, 1700000000u);
  // A record from the cache counts as neither reachable nor granted; both states have to be earned
  // again from the device.
  EXPECT_EQ(a->reachable, 0);
  EXPECT_EQ(a->accessGranted, 0);
  doc.LoadGroupFile();
  ASSERT_NE(doc.current_group(), nullptr);
  EXPECT_EQ(doc.current_group()->name, "Second floor");
  EXPECT_EQ(member_ids(doc.current_group()), (std::vector<std::string>{"PR000002", "PR000001"}));
  EXPECT_EQ(doc.current_device(), a);
  EXPECT_EQ(doc.find_group("Empty"), nullptr);
}

// Each case loads one hand-made cache file and checks which IDs survive and how many records were
// skipped. A damaged record must not take its neighbours with it, while a repeated ID replaces the
// earlier record and is not counted as skipped.
TEST(Document, DamagedCacheFilesLoseOnlyTheDamagedRecords) {
  struct Case {
    const char* what;
    std::string data;
    std::vector<std::string> ids;
    int skipped;
  };
  const std::string good = cache_record("PR000001");
  const Case cases[] = {
      // A record cut short at the end is dropped, and counted.
      {"two records and a short tail", good + cache_record("PR000002") + std::string(4, 'x'),
       {"PR000001", "PR000002"}, 1},
      {"shorter than one record", std::string(547, '\x41'), {}, 1},
      {"empty device ID", cache_record("") + good, {"PR000001"}, 1},
      {"wrong status size", cache_record("PR000009", 0xFFFFFFFF) + good, {"PR000001"}, 1},
      // Every text field full to its last byte: each is cut there.
      {"fields not terminated", cache_record("PRAAAAAA", 150, 'A'), {"PR" + std::string(17, 'A')}, 0},
      {"later record replaces earlier", good + good, {"PR000001"}, 0},
  };
  for (const auto& c : cases) {
    const fs::path d = fresh_dir("cache");
    write(d / "Dravik32.QBT", c.data);
    CUiDoc doc(d);
    doc.OnNewDocument();
    auto rep = doc.LoadDeviceCache();
    std::vector<std::string> ids;
    for (const auto& [id, r] : doc.records()) {
      ids.push_back(id);
      // The limits leave room for a terminator in each field. In the unterminated case the 20-byte
      // ID field is PR followed by 18 fill letters; the last byte is cut, which leaves PR and 17
      // letters.
      EXPECT_LT(r->id().size(), 20u) << c.what;
      EXPECT_LT(r->alias().size(), 100u) << c.what;
      EXPECT_LT(r->location_text().size(), 258u) << c.what;
      EXPECT_LT(r->version().size(), 20u) << c.what;
    }
    EXPECT_EQ(ids, c.ids) << c.what;
    EXPECT_EQ(rep.skipped, c.skipped) << c.what;
  }
}

// A bad line is skipped and counted without ending the group it stands in: in the "short lines"
// case "2", "2 " and a bare "1" make three, and PR000002 still joins Lab. Duplicates and unknown
// IDs are well formed, so they add no member but are not counted.
TEST(Document, DamagedGroupsFilesKeepWhatIsSound) {
  struct Case {
    const char* what;
    std::string data;
    std::vector<std::string> members;  // of "Lab"
    int skipped;
  };
  const std::string long_name(60, 'N');
  // The binary case passes its length of 21 because the text begins with a zero byte, at which a
  // plain string constructor would stop.
  const Case cases[] = {
      {"sound", "1 Lab\n2 PR000001\n2 PR000002\n", {"PR000001", "PR000002"}, 0},
      {"carriage returns", "1 Lab\r\n2 PR000001\r\n", {"PR000001"}, 0},
      {"short lines", "1 Lab\n2\n2 \n1\n2 PR000002\n", {"PR000002"}, 3},
      {"unknown tags", "1 Lab\n9 PR000001\nxyz\n2 PR000002\n", {"PR000002"}, 2},
      {"overlong ID", "1 Lab\n2 " + std::string(40, 'P') + "\n2 PR000001\n", {"PR000001"}, 1},
      {"duplicate member", "1 Lab\n2 PR000001\n2 PR000001\n", {"PR000001"}, 0},
      {"unknown ID", "1 Lab\n2 PR999999\n2 PR000001\n", {"PR000001"}, 0},
      {"no final line end", "1 Lab\n2 PR000002", {"PR000002"}, 0},
      {"binary junk", std::string("\x00\x01\xff\n1 Lab\n2 PR000001\n", 21), {"PR000001"}, 1},
  };
  for (const auto& c : cases) {
    const fs::path d = fresh_dir("groups");
    write(d / "Dravik32.DMN", c.data);
    CUiDoc doc(d);
    doc.OnNewDocument();
    // Both records must exist before the load, or their member lines would find nothing to attach
    // to.
    doc.add_record(record("PR000001", "a", DM_MODEL_DUNMAR_1PORT));
    doc.add_record(record("PR000002", "b", DM_MODEL_DUNMAR_1PORT));
    auto rep = doc.LoadGroupFile();
    EXPECT_EQ(member_ids(doc.find_group("Lab")), c.members) << c.what;
    EXPECT_EQ(rep.skipped, c.skipped) << c.what;
  }
  // Names are capped at 48 characters.
  const fs::path d = fresh_dir("groups-long");
  write(d / "Dravik32.DMN", "1 " + long_name + "\n2 PR000001\n");
  CUiDoc doc(d);
  doc.OnNewDocument();
  doc.add_record(record("PR000001", "a", DM_MODEL_DUNMAR_1PORT));
  doc.LoadGroupFile();
  // The group is taken from the end of the list, since its 60-letter name from the file no longer
  // finds it after the cut to 48.
  EXPECT_EQ(doc.groups().back()->name, std::string(48, 'N'));
}

TEST(Document, GroupsFileIsReadOncePerRun) {
  const fs::path d = fresh_dir("once");
  write(d / "Dravik32.DMN", "1 Lab\n2 PR000001\n2 PR000002\n1 Old\n2 PR000001\n");
  CUiDoc doc(d);
  doc.OnNewDocument();
  doc.add_record(record("PR000001", "a", DM_MODEL_DUNMAR_1PORT));
  doc.LoadGroupFile();
  // PR000002 has no record yet, so it is left out for now but has to be remembered for the second
  // load.
  EXPECT_EQ(member_ids(doc.find_group("Lab")), std::vector<std::string>{"PR000001"});
  doc.delete_group(doc.find_group("Old"));
  doc.find_group("Lab")->name = "Lab 2";
  // A later discovery finds the second print server: it joins the group the
  // file named, and the deleted and renamed groups stay as the user left them.
  doc.add_record(record("PR000002", "b", DM_MODEL_DUNMAR_1PORT));
  // The second call only places members still waiting for a record. Working from the file's group
  // names again would bring back Old and Lab; instead PR000002 must land in the renamed group.
  doc.LoadGroupFile();
  EXPECT_EQ(doc.find_group("Old"), nullptr);
  EXPECT_EQ(doc.find_group("Lab"), nullptr);
  EXPECT_EQ(member_ids(doc.find_group("Lab 2")), (std::vector<std::string>{"PR000001", "PR000002"}));
}

// PR000777 is in the groups file but never gets a record. After a discovery that ran to its end it
// is dropped from the file; after a cancelled one it is kept, since the device may simply not have
// been reached.
TEST(Document, ACancelledDiscoveryKeepsMembersItDidNotReach) {
  for (bool cancelled : {false, true}) {
    const fs::path d = fresh_dir("cancel");
    write(d / "Dravik32.DMN", "1 Lab\n2 PR000001\n2 PR000777\n");
    {
      CUiDoc doc(d);
      doc.OnNewDocument();
      doc.add_record(record("PR000001", "a", DM_MODEL_DUNMAR_1PORT));
      doc.LoadGroupFile();
      // There is no explicit save: the groups file is rewritten when the document goes out of
      // scope, so the flag must be set before that and the file read after it.
      doc.set_last_discovery_cancelled(cancelled);
    }
    // One comparison covers both runs: the ID must be present exactly when the discovery was
    // cancelled.
    EXPECT_EQ(read(d / "Dravik32.DMN").find("PR000777") != std::string::npos, cancelled);
  }
}

TEST(Document, ModelGroupsAndIcons) {
  CUiDoc doc(fresh_dir("model"));
  doc.OnNewDocument();
  struct Case {
    uint32_t type;
    const char* group;  // besides All; null: All only
    int icon;
  };
  const Case cases[] = {
      {DM_MODEL_DUNMAR_3PORT, "Dunmars", dravik32::kIconDunmar},
      {DM_MODEL_PESKEL_1PORT, "Peskels", dravik32::kIconDunmar},
      {DM_MODEL_MIRAVO100_1PORT, "Miravo/100s", dravik32::kIconMiravo},
      {DM_MODEL_MIRAVO_3PORT, "Miravos", dravik32::kIconMiravo},
      {DM_MODEL_MIRAVO_INTERNAL, "Internal Cards", dravik32::kIconInternal},
      {DM_MODEL_SENDRA, "Sendras", dravik32::kIconFirstGen},
      {DM_MODEL_COLVY, "Colvys", dravik32::kIconFirstGen},
      {DM_MODEL_OSTRANA, nullptr, dravik32::kIconUnknown},
      {0, nullptr, dravik32::kIconUnknown},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The counter gives each case its own ID, from PR000100 up, so no case replaces the record of
    // another.
    auto* r = doc.add_record(record("PR00010" + std::to_string(n++), "", c.type));
    r->reachable = 1;
    doc.AddToModelGroups(r);
    doc.AddToModelGroups(r);  // at most once
    int groups = 0;
    // Counts entries across all groups, not just groups that contain the record, so a double entry
    // within one group would show. The sum is 2 for All plus a model group, and 1 for All alone.
    for (const auto& g : doc.groups()) groups += static_cast<int>(std::count(g->members.begin(), g->members.end(), r));
    EXPECT_EQ(groups, c.group ? 2 : 1) << c.type;
    if (c.group) {
      EXPECT_TRUE(doc.find_group(c.group)->has(r)) << c.type;
    }
    EXPECT_EQ(CUiDoc::GetDeviceIcon(*r), c.icon) << c.type;
  }
}

// --- the access screen -----------------------------------------------------

TEST_F(ManagerTest, AccessScreenGrantsOnlyOnANoPasswordAnswer) {
  add("PR000101", "dunmar");
  add("PR000102", "dunmar");
  add("PR000103", "miravo");
  discover();
  ASSERT_EQ(DMSetPassword("PR000102", "secret"), 0);
  CUiDoc doc(dir);
  doc.OnNewDocument();
  auto* a = take(doc, "PR000101");
  auto* b = take(doc, "PR000102");
  auto* c = take(doc, "PR000103");
  // The device goes down only after its record was taken, so the failure happens during the access
  // check itself.
  set_down("PR000103", true);
  dravik32::OwnedRefList refs;
  std::vector<CDeviceRecord*> refused;
  EXPECT_EQ(dravik32::BuildRefList({a, b, c}, refs, refused), 1);
  EXPECT_STREQ(refs.at(0).deviceId, "PR000101");
  EXPECT_EQ(refs.at(0).typeCode, a->type_code());
  EXPECT_EQ(refused, (std::vector<CDeviceRecord*>{b, c}));
  EXPECT_EQ(a->accessGranted, 1);
  EXPECT_EQ(b->accessGranted, 0);
  EXPECT_EQ(c->accessGranted, 0);  // an error never grants
  EXPECT_EQ(c->reachable, 0);
  // A refusal because of a password is still an answer, so this device stays reachable, unlike the
  // one that is down.
  EXPECT_EQ(b->reachable, 1);
  // A granted print server is taken without asking it again.
  set_down("PR000101", true);
  // The device is down now, so a fresh query would fail and refuse it; acceptance shows that the
  // earlier grant is used. The refused list still held two records from the first call and must
  // come back empty.
  EXPECT_EQ(dravik32::BuildRefList({a}, refs, refused), 1);
  EXPECT_TRUE(refused.empty());
}

TEST_F(ManagerTest, KnownListHoldsEveryMemberOfAll) {
  add("PR000101", "dunmar");
  add("PR000102", "peskel");
  discover();
  CUiDoc doc(dir);
  doc.OnNewDocument();
  take(doc, "PR000101");
  take(doc, "PR000102");
  dravik32::OwnedKnownList known;
  dravik32::BuildKnownList(doc, known);
  ASSERT_EQ(known.size(), 2);
  // The size check above stops the test early if the list is short, so index 1 is valid here.
  EXPECT_STREQ(known.list()->items[1]->deviceId, "PR000102");
}

// --- the refresh queue -------------------------------------------------------

TEST(RefreshQueue, ForcedRequestsGoFirstAndReplaceQueuedOnes) {
  CUiDoc doc(fresh_dir("queue"));
  doc.OnNewDocument();
  auto* a = doc.add_record(record("PR000101", "", 0));
  auto* b = doc.add_record(record("PR000102", "", 0));
  doc.QueueAllDevices();
  doc.QueueAllDevices();
  // Normal requests are not merged: two records queued twice give four entries.
  ASSERT_EQ(doc.refresh_queue().size(), 4u);
  // The forced request removes both queued entries for this record and puts one at the head, so
  // four entries become 4 - 2 + 1 = 3.
  doc.QueueRefresh(b, true, true);
  ASSERT_EQ(doc.refresh_queue().size(), 3u);
  EXPECT_EQ(doc.refresh_queue().front().record, b);
  EXPECT_EQ(doc.refresh_queue().front().kind, dravik32::RefreshRequest::Forced);
  EXPECT_TRUE(doc.forced_refresh());
  EXPECT_EQ(std::count_if(doc.refresh_queue().begin(), doc.refresh_queue().end(),
                          [&](const auto& q) { return q.record == b; }),
            1);
  // Removal takes out every entry for the record, here both normal ones, and leaves the forced
  // request. A null record changes nothing.
  doc.RemoveFromRefreshQueue(a);
  EXPECT_EQ(doc.refresh_queue().size(), 1u);
  doc.RemoveFromRefreshQueue(nullptr);
  EXPECT_EQ(doc.refresh_queue().size(), 1u);
}

TEST_F(ManagerTest, ATickWorksOffEveryForcedRequestAtTheHead) {
  add("PR000101", "dunmar");
  add("PR000102", "dunmar");
  add("PR000103", "dunmar");
  add("PR000104", "dunmar");
  discover();
  CUiDoc doc(dir);
  doc.OnNewDocument();
  std::vector<CDeviceRecord*> r;
  for (int i = 1; i <= 4; ++i) r.push_back(take(doc, "PR00010" + std::to_string(i)));
  // Zeroing the times makes any later non-zero value proof that this record was refreshed by a
  // tick.
  for (auto* x : r) x->lastRefresh = 0;
  doc.QueueAllDevices();
  // A group reset queues three forced requests at the head, in member order.
  for (int i = 0; i < 3; ++i) doc.QueueRefresh(r[static_cast<size_t>(i)], true, true);
  // The failing device is the middle one of the three forced requests, which shows that a failure
  // does not keep the tick from reaching the third.
  set_down("PR000102", true);
  // Each forced request replaced a normal one, so the queue still holds four. This tick takes the
  // three forced ones and stops at the normal request for the fourth record.
  doc.ProcessRefreshQueue();
  EXPECT_FALSE(doc.forced_refresh());
  ASSERT_EQ(doc.refresh_queue().size(), 1u);
  EXPECT_EQ(doc.refresh_queue().front().record, r[3]);
  EXPECT_NE(r[0]->lastRefresh, 0u);
  EXPECT_NE(r[2]->lastRefresh, 0u);
  EXPECT_EQ(r[1]->reachable, 0);  // dropped, not queued again
  EXPECT_EQ(r[3]->lastRefresh, 0u);
  EXPECT_TRUE(doc.cache_dirty());
  // A normal tick takes one request.
  doc.ProcessRefreshQueue();
  EXPECT_TRUE(doc.refresh_queue().empty());
  EXPECT_NE(r[3]->lastRefresh, 0u);
  EXPECT_EQ(r[3]->reachable, 1);
}

TEST_F(ManagerTest, RefreshReadsNameLocationAndVersionFromTheDevice) {
  auto& m = add("PR000101", "dunmar");
  (void)m;
  discover();
  // Name and location are set through the driver before the record is taken, so the values checked
  // below can only have come from the device.
  ASSERT_EQ(DMSetBrellocAlias("PR000101", "Lobby"), 0);
  ASSERT_EQ(DMSetBrellocLocation("PR000101", "Ground floor"), 0);
  CUiDoc doc(dir);
  doc.OnNewDocument();
  auto* r = take(doc, "PR000101");
  EXPECT_EQ(r->alias(), "Lobby");
  EXPECT_EQ(r->location_text(), "Ground floor");
  EXPECT_FALSE(r->version().empty());
  EXPECT_EQ(r->reachable, 1);
  set_down("PR000101", true);
  // A failed refresh returns 0 and clears the reachable state, but leaves the texts already read
  // in place.
  EXPECT_EQ(doc.RefreshDevice(r), 0);
  EXPECT_EQ(r->reachable, 0);
  EXPECT_EQ(r->alias(), "Lobby");  // kept from the last answer
}

}  // namespace
}  // namespace dravik32_test
