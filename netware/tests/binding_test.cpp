// The choice of binding, what each binding reports, and the direct binding
// over the stand-in client.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../src/binding.h"
#include "fake_helper.h"
#include "keslo.h"
#include "platform/nwworld.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/winver.h"

namespace {

namespace reg = platform::registry;
using keslo::Binding;
using keslo_test::FakeHelper;
using keslo_test::put32;
using keslo_test::Record;
using keslo_test::reply_to;

constexpr const char* kKey = "SOFTWARE\\Vextral\\Brelloc Manager\\KESLO";

// The binding and the Windows version are process-wide, so each test starts from a fresh setup and
// TearDown unbinds afterwards. A test that wants a particular binding writes its registry value
// first and calls rebind() second, because rebind() is what acts on the value.
class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reg::use_memory_hives(true);
    // No helper program: a helper binding is chosen but cannot attach.
    keslo::set_helper_program("/nonexistent/tremsa");
  }
  void TearDown() override {
    // The Windows version first: the binding takes its platform from it.
    platform::set_winver(std::nullopt);
    keslo::rebind_none();
    keslo::set_helper_program({});
  }
  // Writes the "Client Access" value under kKey, creating the key at need. The size is in bytes
  // and counts a text's terminator. A failed ASSERT here leaves this helper but not the calling
  // test, which then goes on without the value.
  void set_value(uint32_t type, const void* data, uint32_t size) {
    reg::HKEY key;
    ASSERT_EQ(0, reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, kKey, &key));
    ASSERT_EQ(0, reg::RegSetValueEx(key, "Client Access", type, data, size));
    reg::RegCloseKey(key);
  }
  keslo_test::TempRoot root_{"binding"};
};

TEST_F(BindingTest, ClientAccessChoosesTheBindingOnWindowsNtOnly) {
  struct Row {
    platform::WinVer ver;
    int type;  // -1: no value
    uint32_t value;
    Binding chosen;
    // Tells whether attaching to the chosen binding worked. Choosing None counts as attached,
    // since there is nothing to reach.
    bool attached;
    // The binding in effect. It is None in each row that did not attach, whatever was chosen:
    // value 0 on Win2000 chooses Helper, the helper program named in SetUp cannot be started, and
    // None remains.
    Binding bound;
  } const table[] = {
      {platform::WinVer::Win2000, -1, 0, Binding::Helper, false, Binding::None},
      {platform::WinVer::Win2000, reg::REG_DWORD, 0, Binding::Helper, false, Binding::None},
      {platform::WinVer::Win2000, reg::REG_DWORD, 1, Binding::Direct, true, Binding::Direct},
      {platform::WinVer::NT40, reg::REG_DWORD, 2, Binding::None, true, Binding::None},
      {platform::WinVer::NT351, reg::REG_DWORD, 3, static_cast<Binding>(3), false, Binding::None},
      // Not a number: the default.
      {platform::WinVer::Win2000, reg::REG_SZ, 1, Binding::Helper, false, Binding::None},
      {platform::WinVer::Win2000, reg::REG_BINARY, 1, Binding::Helper, false, Binding::None},
      // Windows 9x and Win32s never read it.
      {platform::WinVer::Win98, reg::REG_DWORD, 1, Binding::Helper, false, Binding::None},
      {platform::WinVer::Win32s, reg::REG_DWORD, 2, Binding::Helper, false, Binding::None},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(std::string(platform::winver_name(row.ver)) + " type " + std::to_string(row.type) + " value " +
                 std::to_string(row.value));
    // The hives are requested again before each row's value is written. The row of type -1 writes
    // nothing, so it relies on finding no value there.
    reg::use_memory_hives(true);
    platform::set_winver(row.ver);
    // The text "1" and, in the next line, the four bytes of a 1 would both mean Direct if the type
    // were ignored. Both rows expect Helper, which shows that the type is checked.
    if (row.type == reg::REG_SZ) set_value(reg::REG_SZ, "1", 2);
    if (row.type == reg::REG_BINARY) set_value(reg::REG_BINARY, &row.value, 4);
    if (row.type == reg::REG_DWORD) set_value(reg::REG_DWORD, &row.value, 4);
    // The version and the value must both be in place by now, since this call makes the choice
    // from them.
    keslo::rebind();
    keslo::State& s = keslo::state();
    EXPECT_EQ(row.chosen, s.chosen);
    EXPECT_EQ(row.attached, s.attached);
    EXPECT_EQ(row.bound, s.binding);
  }
}

TEST_F(BindingTest, NoBindingAnswersMinusOneAndReportsNoClient) {
  uint32_t none = 2;
  // The value 2 chooses no binding at all, so the calls below are answered inside the layer. The
  // kind of answer follows the function: -1 for a number, null for a pointer.
  set_value(reg::REG_DWORD, &none, 4);
  keslo::rebind();
  EXPECT_NE(0, NWCallsInit(nullptr, nullptr));  // no present client is reported
  uint32_t id = 0xFFFFFFFF;
  EXPECT_EQ(-1, NWScanObject(1, "*", 0x8008, &id, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(-1, NWDSFreeFilter(1, 0));
  EXPECT_EQ(-1, NWDSCreateContext());
  EXPECT_EQ(-1, QBNWPSCfgGetNextPrintServerAttr(1, "PS", nullptr, 0));
  NWLConv lc;
  EXPECT_EQ(nullptr, NWLlocaleconv(&lc));
  // The layer's own IPX start answers 0x8801 here instead of -1, while the matching close succeeds
  // even though nothing was opened.
  EXPECT_EQ(0x8801, KesloIPXInit(0x87B8));
  EXPECT_EQ(0, KesloIPXDeInit(0x87B8));
  KesloClientInfo info;
  // The fill makes a field that the call leaves alone show up in the comparison below, which
  // covers the whole structure and expects zeros throughout.
  std::memset(&info, 0xEE, sizeof info);
  EXPECT_EQ(1, KesloGetClientInfo(&info));
  const KesloClientInfo zero{};
  EXPECT_EQ(0, std::memcmp(&zero, &info, sizeof info));
}

TEST_F(BindingTest, DirectBindingReachesTheStandInClient) {
  // The start-up status 7 is a marker that must come back through two different calls. Attribute
  // 26 has two entries so that there is something left for the enumerator after the first get.
  ASSERT_TRUE(nwworld::load_fixture_text(R"({"client": {"startup_status": 7}, "attached": ["FS1"],
      "file_servers": [{"name": "FS1", "objects": [{"name": "PR1", "type": "0x8008"}],
        "print_servers": [{"name": "PS1", "attributes": {"26": [{"name": "Q1"}, {"name": "Q2"}]}}]}]})"));
  uint32_t direct = 1;
  set_value(reg::REG_DWORD, &direct, 4);
  keslo::rebind();
  ASSERT_EQ(Binding::Direct, keslo::state().binding);
  EXPECT_EQ(7, NWCallsInit(nullptr, nullptr));
  KesloClientInfo info;
  EXPECT_EQ(1, KesloGetClientInfo(&info));
  EXPECT_EQ(1u, info.clientPresent);
  EXPECT_EQ(0u, info.ipxAvailable);
  EXPECT_EQ(3, info.directMarker);
  // The reported number is not the registry number: value 1 in the registry chooses Direct and is
  // reported as 2, while value 2 chooses None and is reported as 0.
  EXPECT_EQ(2, info.binding);
  EXPECT_EQ(7, info.startupStatus);
  // Slots are bound by name; the client's IPX functions are not in the stand-in.
  EXPECT_NE(nullptr, keslo::state().entries[36]);
  EXPECT_EQ(nullptr, keslo::state().entries[107]);

  NWCONN_HANDLE conn = 0;
  ASSERT_EQ(0, NWGetDefaultConnectionID(&conn));
  uint32_t id = 0xFFFFFFFF;
  char name[48];
  ASSERT_EQ(0, NWScanObject(conn, "PR*", 0x8008, &id, name, nullptr, nullptr, nullptr, nullptr));
  EXPECT_STREQ("PR1", name);
  // The enumerator with a fourth argument calls the client's three-argument function.
  std::vector<uint8_t> value(KESLO_PS_ATTR_BUFFER_SIZE);
  NWPSSequence seq;
  ASSERT_EQ(0, NWPSCfgGetFirstPrintServerAttr(0, conn, "PS1", 26, &seq, value.data()));
  // Emptied after the first get, so that the single entry expected below belongs to the
  // enumerator's call.
  nwworld::clear_call_log();
  ASSERT_EQ(0, QBNWPSCfgGetNextPrintServerAttr(seq, "PS1", value.data(), 26));
  EXPECT_STREQ("Q2", reinterpret_cast<NWPSNameValue*>(value.data())->name);
  ASSERT_EQ(1u, nwworld::call_log().size());
  // rfind with position 0 can match at the very start and nowhere else, so this is a prefix test.
  // The logged name lacks the QB of the function that was called.
  EXPECT_EQ(0u, nwworld::call_log()[0].rfind("NWPSCfgGetNextPrintServerAttr(sequence=", 0));
  // The layer's IPX functions need the helper.
  EXPECT_EQ(0x8801, KesloIPXInit(0x87B8));
}

TEST_F(BindingTest, HelperBindingReportsTheHelpersStartUpState) {
  // The first function answers ordinary calls and the last one answers the state request, whose
  // reply supplies the start-up values checked below. No rebind() follows, so constructing the
  // helper has to leave the binding attached.
  FakeHelper helper(
      [](const Record& r) { return std::optional<Record>(reply_to(r)); }, true,
      [](const Record& r) -> std::optional<Record> {
        Record rep = reply_to(r);
        put32(rep, 10, 0);       // IPX initialised
        put32(rep, 14, 0x8847);  // start-up status
        put32(rep, 18, 5);       // Unicode tables not initialised
        return rep;
      });
  EXPECT_EQ(0x8847, NWCallsInit(nullptr, nullptr));
  EXPECT_EQ(0, IPXInitialize(nullptr, 0, 0));
  // The reply carried 5 for the tables, but the caller gets 0x88FF. The IPX and start-up words, 0
  // and 0x8847, come back as they were sent.
  EXPECT_EQ(0x88FF, NWInitUnicodeTables(1, 1252));
  KesloClientInfo info;
  EXPECT_EQ(1, KesloGetClientInfo(&info));
  EXPECT_EQ(0u, info.reserved);
  EXPECT_EQ(1u, info.clientPresent);
  EXPECT_EQ(1u, info.ipxAvailable);
  EXPECT_EQ(0, info.directMarker);
  EXPECT_EQ(1, info.binding);
  EXPECT_EQ(0x8847, info.startupStatus);
  // The local answers sent nothing but the state request.
  EXPECT_EQ(1u, helper.count());
}

TEST_F(BindingTest, AnUnansweredStateRequestLeavesZeros) {
  FakeHelper helper([](const Record& r) { return std::optional<Record>(reply_to(r)); }, true,
                    [](const Record&) -> std::optional<Record> {
                      Record bad(platform::nwhelper::kReplySize, 0);
                      bad[0] = 2;
                      put32(bad, 6, 1);  // error: not run
                      // A status that must not be believed: the error word before it is set, so
                      // NWCallsInit answers 0 and not 99.
                      put32(bad, 14, 99);
                      return bad;
                    });
  EXPECT_EQ(0, NWCallsInit(nullptr, nullptr));
  EXPECT_EQ(0, IPXInitialize(nullptr, 0, 0));
}

}  // namespace
