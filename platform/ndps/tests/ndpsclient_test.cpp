// The stand-in NDPS libraries: what the plug-ins rely on of each call.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ndpsclient.h"
#include "platform/ndpsworld.h"

namespace {

// Loads small JSON worlds through ndpsworld, drives them with the DPP, DPA, DPS and Snapin calls,
// and checks return codes, output values and callbacks. The world is process-wide state, so a test
// loads its fixture before its first call, and the handles it passes must match that fixture.
// Identifiers are built by oid() as encoded bytes and lent to the calls through as_oid(). Results
// that a call hands out, value arrays and lists, are given back with the matching DPAFree call.
const NDPSSession kSession{1, 1, 0};

// Builds tag 6, a length byte, nine fixed prefix bytes and the tail. The prefix decodes to
// 2.16.840.1.113719.1.4, which the fixtures write as "N". For {0, 3} the result is 6, 11, the
// prefix, 0, 3.
std::vector<uint8_t> oid(std::initializer_list<uint32_t> tail) {
  std::vector<uint8_t> body{0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x37, 0x01, 0x04};
  for (uint32_t v : tail) {
    // Base-128 with at most two bytes, so a tail value must stay below 16384. 301 becomes 0x82
    // 0x2D: 301 >> 7 is 2, and the low seven bits are 45.
    if (v >= 128) body.push_back(static_cast<uint8_t>(0x80 | (v >> 7)));
    body.push_back(static_cast<uint8_t>(v & 0x7F));
  }
  std::vector<uint8_t> out;
  out.reserve(body.size() + 2);
  out.push_back(6);
  out.push_back(static_cast<uint8_t>(body.size()));
  for (uint8_t b : body) out.push_back(b);
  return out;
}
// Borrows the vector's bytes, so the vector must outlive the NDPSOid. That is why the tests keep
// each oid() result in a named variable instead of passing a temporary.
NDPSOid as_oid(const std::vector<uint8_t>& v) { return {static_cast<uint32_t>(v.size()), v.data()}; }

const char* kFixture = R"({
  "names": {"N.0.23.2.301": "Paused by operator"},
  "printers": [{"handle": 7,
    "attributes": {"N.0.3.3.111.1.0": "BRELLOC 12", "N.0.3.2.68": 3},
    "status": {"N.0.3.2.1": [{"kind": 36, "oid": "N.0.23.2.301", "text": "Tray 2", "time": 5}]},
    "info": {"name": "PA-DESK", "flags": 0},
    "objects": {"N.0.34": [{"N.0.34.1.0.5.2": "READY"}, {"N.0.34.1.0.5.2": "TONER LOW"}]}}]})";

}  // namespace

TEST(NdpsClient, ReadsAttributesInTheOrderAskedWithMissingOnesEmpty) {
  std::string fixture_error;
  ASSERT_TRUE(ndpsworld::load_fixture_text(kFixture, &fixture_error)) << fixture_error;
  const auto count_attr = oid({0, 3, 2, 68}), missing = oid({0, 3, 3, 111, 0, 0}), cls = oid({0, 3});
  // N.0.3.3.111.1.0 by hand: the encoding's prefix bytes as the printers use them.
  const std::vector<uint8_t> model{6, 15, 0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x37, 0x01, 0x04, 0, 3, 3, 0x6F, 1, 0};
  // The missing identifier differs from the model's only in its next-to-last number, and it is
  // asked first: a reader that skipped it would shift the other two results and fail the checks
  // below.
  const NDPSOid asked[] = {as_oid(missing), as_oid(count_attr), as_oid(model)};
  const NDPSOid c = as_oid(cls);
  uint32_t n = 0;
  NDPSValue* values = nullptr;
  ASSERT_EQ(DPPReadAttributes(&kSession, 7, &c, asked, 3, &n, &values), 0);
  ASSERT_EQ(n, 3u);
  // Kind 0 marks the empty slot. It still counts in n, so results can be matched to the request by
  // index.
  EXPECT_EQ(values[0].kind, 0u);
  EXPECT_EQ(values[1].kind, uint32_t(NDPS_KIND_INTEGER));
  EXPECT_EQ(values[1].integer, 3);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(values[2].text)), u"BRELLOC 12");
  EXPECT_EQ(DPAFreeValues(values), 0);
  EXPECT_NE(DPAFreeValues(values), 0);  // freed once only
  // The fixture has only handle 7.
  EXPECT_EQ(DPPReadAttributes(&kSession, 8, &c, asked, 3, &n, &values), NDPS_ERR_NO_SUCH_PRINTER);
}

TEST(NdpsClient, EnumeratesObjectsThenAnEndCallWithEqualCounters) {
  std::string fixture_error;
  ASSERT_TRUE(ndpsworld::load_fixture_text(kFixture, &fixture_error)) << fixture_error;
  const auto cls = oid({0, 34}), text = oid({0, 34, 1, 0, 5, 2});
  const NDPSOid c = as_oid(cls);
  // The callback captures nothing, so what it needs and what it collects both travel through ctx.
  struct Seen {
    std::vector<std::pair<uint32_t, uint32_t>> counters;
    std::vector<uint32_t> lengths;
    std::vector<uint8_t> text;
  } seen{{}, {}, text};
  auto cb = [](NDPSList list, void* ctx, uint32_t before, uint32_t number, const NDPSValue*) -> int32_t {
    auto* s = static_cast<Seen*>(ctx);
    s->counters.emplace_back(before, number);
    const NDPSValue* v = nullptr;
    const NDPSOid t = as_oid(s->text);
    // The closing call adds a counter pair but no length, which is why three calls leave only two
    // lengths.
    if (list && DPALookupAttribute(list, &v, &t) == 0) s->lengths.push_back(v->text_length);
    return 0;
  };
  ASSERT_EQ(DPPEnumerateObjects(&kSession, 7, &c, 0, 0, cb, &seen), 0);
  // The pair runs (0,1), (1,2) for the two objects, then (2,2): equal counters are how a callback
  // recognises the end.
  EXPECT_EQ(seen.counters, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 2}, {2, 2}}));
  // Lengths count characters without a terminator: "READY" is 5, "TONER LOW" is 9.
  EXPECT_EQ(seen.lengths, (std::vector<uint32_t>{5, 9}));
}

TEST(NdpsClient, OperationsChangeTheStatusAndAreRecorded) {
  std::string fixture_error;
  ASSERT_TRUE(ndpsworld::load_fixture_text(kFixture, &fixture_error)) << fixture_error;
  const auto pause = oid({1, 4, 2}), paused_attr = oid({0, 3, 2, 52}), paused = oid({1, 0, 3});
  const NDPSOid p = as_oid(pause), pa = as_oid(paused_attr), pv = as_oid(paused);
  ASSERT_EQ(DPPPrinterOperation(&kSession, 7, &p), 0);
  NDPSList list = 0;
  ASSERT_EQ(DPPReadStatus(&kSession, 7, &list), 0);
  const NDPSValue* v = nullptr;
  ASSERT_EQ(DPALookupAttribute(list, &v, &pa), 0);
  // The state is itself an identifier, compared by content. v is read before the list it was
  // looked up in is freed.
  EXPECT_EQ(DPACompareOid(&v->oid, &pv), 0);
  EXPECT_EQ(DPAFreeList(list), 0);
  // The log holds the dotted form of the whole identifier: the prefix from oid() followed by
  // 1.4.2.
  EXPECT_EQ(ndpsworld::operations(7), std::vector<std::string>{"2.16.840.1.113719.1.4.1.4.2"});
}

TEST(NdpsClient, EventProfilesCallBackUntilReleased) {
  std::string fixture_error;
  ASSERT_TRUE(ndpsworld::load_fixture_text(kFixture, &fixture_error)) << fixture_error;
  // Static so that the captureless callback can reach it, and therefore set back to 0 at the start
  // of each run.
  static std::atomic<int> calls{0};
  calls = 0;
  const auto event = oid({1, 10, 7}), cls = oid({0, 3});
  NDPSEventProfile prof{};
  prof.owner[0] = 'A';
  prof.owner_length = 1;
  prof.event_length = static_cast<uint32_t>(event.size()) + 2;
  prof.event = event.data();
  uint32_t id = 0;
  ASSERT_EQ(DPSAddEventProfile(&kSession, 7, &prof, &id), 0);
  const NDPSOid c = as_oid(cls);
  EXPECT_NE(DPSActivateProfile(&kSession, id), 0);  // no list, no callback yet
  ASSERT_EQ(DPSAddEventList(&kSession, id, &c), 0);
  ASSERT_EQ(DPSSetEventCallback(&kSession, id, [](uint32_t, uint32_t, uint32_t, uint32_t) -> int32_t {
              ++calls;
              return 0;
            }),
            0);
  ASSERT_EQ(DPSActivateProfile(&kSession, id), 0);
  EXPECT_EQ(ndpsworld::fire_event(7), 1);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(ndpsworld::live_profiles(), 1);
  EXPECT_EQ(DPSReleaseProfile(&kSession, id), 0);
  // After the release the event still may be fired, but it reaches no profile and the count drops
  // from 1 to 0.
  EXPECT_EQ(ndpsworld::fire_event(7), 0);
  EXPECT_EQ(ndpsworld::live_profiles(), 0);
}

TEST(NdpsClient, FileSearchFindsNamesWithoutCaseAndFaultsAreScripted) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's folders.
  const fs::path dir = fs::temp_directory_path() / ("ndpsclient-" + std::to_string(::getpid()));
  fs::create_directories(dir / "b");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // search.
  std::ofstream(dir / "b" / "Tobrin.INI") << "[Model]\n";
  std::string fixture_error;
  ASSERT_TRUE(ndpsworld::load_fixture_text(kFixture, &fixture_error)) << fixture_error;
  // Folder "a" is never created: the search has to pass over it and go on to "b".
  ndpsworld::set_search_folders({(dir / "a").string(), (dir / "b").string()});
  char folder[260] = {};
  ASSERT_EQ(SnapinFindFile("TOBRIN.ini", folder, sizeof folder), 0);
  EXPECT_EQ(std::string(folder), (dir / "b").string());
  EXPECT_EQ(SnapinFindFile("Fennick.dll", folder, sizeof folder), NDPS_ERR_NOT_FOUND);
  // Seen from "b" this path does lead to the file, so the refusal is for the form of the name, not
  // for a missing file.
  EXPECT_EQ(SnapinFindFile("../b/Tobrin.INI", folder, sizeof folder), NDPS_ERR_BAD_PARAMETER);
  // The last argument limits the fault to one call: the next search gets -9, the one after it
  // succeeds again.
  ndpsworld::inject_fault("SnapinFindFile", -9, 1);
  EXPECT_EQ(SnapinFindFile("Tobrin.INI", folder, sizeof folder), -9);
  EXPECT_EQ(SnapinFindFile("Tobrin.INI", folder, sizeof folder), 0);
  const auto log = ndpsworld::call_log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "SnapinFindFile(Tobrin.INI) = 0");
  fs::remove_all(dir);
}

TEST(NdpsClient, AgentEntriesAndAWrittenTextTriple) {
  ASSERT_TRUE(ndpsworld::load_fixture_text(R"({"agent_entries": {"3": [["Other", "a", "b"], ["QMS magicolor 2", "drv", "cfg"]]},
                                               "printers": [{"handle": 7}]})"));
  struct Kept {
    std::u16string texts[3];
  } kept;
  ASSERT_EQ(DPSReadAgentEntries(&kSession, 3, [](const uint16_t* const t[3], const uint32_t l[3], void* ctx) -> int32_t {
              auto* k = static_cast<Kept*>(ctx);
              // "Other" comes first in the fixture. Returning 0 for it must let the enumeration
              // continue to the wanted entry.
              if (std::u16string(reinterpret_cast<const char16_t*>(t[0]), l[0]) != u"QMS magicolor 2") return 0;
              // Copied by length, since the texts are needed after the enumeration has returned.
              for (int i = 0; i < 3; ++i) k->texts[i].assign(reinterpret_cast<const char16_t*>(t[i]), l[i]);
              return 0;
            }, &kept), 0);
  ASSERT_EQ(kept.texts[1], u"drv");
  NDPSList list = 0;
  ASSERT_EQ(DPACreateList(&list), 0);
  const auto type = oid({0, 3, 2, 29}), cls = oid({0, 3});
  const NDPSOid t = as_oid(type), c = as_oid(cls);
  // DPAAddValue names no attribute, so the attribute has to be added before its value.
  ASSERT_EQ(DPAAddAttribute(list, &t), 0);
  NDPSValue v{};
  v.kind = NDPS_KIND_TEXT_TRIPLE;
  for (int i = 0; i < 3; ++i) {
    // Points into kept, which must stay unchanged while v is in use.
    v.texts[i] = reinterpret_cast<const uint16_t*>(kept.texts[i].c_str());
    v.text_lengths[i] = static_cast<uint32_t>(kept.texts[i].size());
  }
  ASSERT_EQ(DPAAddValue(list, &v), 0);
  ASSERT_EQ(DPPWriteAttributes(&kSession, 7, list, 2), 0);
  // Freed before reading back, so the values checked below must come from the printer and not from
  // this list.
  EXPECT_EQ(DPAFreeList(list), 0);
  uint32_t n = 0;
  NDPSValue* values = nullptr;
  ASSERT_EQ(DPPReadAttributes(&kSession, 7, &c, &t, 1, &n, &values), 0);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(values[0].kind, uint32_t(NDPS_KIND_TEXT_TRIPLE));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(values[0].texts[2])), u"cfg");
  DPAFreeValues(values);
}

TEST(NdpsClient, RefusesAFixtureThatDoesNotParse) {
  std::string error;
  // The JSON is well formed; it is the identifier "x.y" that must be refused, and the message has
  // to say so.
  EXPECT_FALSE(ndpsworld::load_fixture_text(R"({"printers": [{"handle": 1, "status": {"N.0.3.2.1": [{"oid": "x.y"}]}}]})", &error));
  EXPECT_NE(error.find("identifier"), std::string::npos);
  // Valid JSON again, but with an array at the top level. The error argument may be left out.
  EXPECT_FALSE(ndpsworld::load_fixture_text("[1,2]"));
}
