// The Communications sheet: its values written and read back, the numbers
// held to their ranges, pages never shown writing nothing, the IP range list
// and its dialog. On in-memory registry hives, so that the settings written
// here do not reach the transports of other tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include <functional>
#include <optional>

#include "commsettings.h"
#include "keslo.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "resources.h"

namespace {

namespace ui = platform::ui;
namespace reg = platform::registry;
namespace d32 = dravik32;

// Runs the Communications sheet as a user would and then compares what it left in the registry.
// Each test registers a handler for the modal window it expects, opens the window, and lets the
// handler fill the pages and press a button before the call returns. The helpers cover that path:
// run() opens the sheet, show() brings up a page by its template, stored() reads a value back and
// range() builds an SNMP range. All of it works on in-memory hives, switched on before each test
// and off after it.
class CommTest : public ::testing::Test {
 protected:
  void SetUp() override { reg::use_memory_hives(true); }
  void TearDown() override { reg::use_memory_hives(false); }

  // A value that cannot be read comes back as nullopt and not as 0. The tests need the difference:
  // a page that was shown stores EnableSnmpDiscovery as 0, one that was never shown leaves it
  // missing.
  static std::optional<uint32_t> stored(const char* name) {
    uint32_t v = 0;
    if (reg::read_dword(reg::HKEY_LOCAL_MACHINE, d32::kProtocolsKey, name, &v) != 0) return std::nullopt;
    return v;
  }
  // Pages are found by template number and not by position, so the order of the tabs may change.
  // Activating the page matters, since pages never shown write nothing on OK. When the template is
  // not found the failure is recorded, and page 0 is returned just because a reference has to be.
  static ui::PropertyPage& show(ui::PropertySheet& s, int template_id) {
    for (int i = 0; i < s.GetPageCount(); ++i)
      if (s.GetPage(i)->template_id() == template_id) {
        EXPECT_TRUE(s.SetActivePage(i));
        return *s.GetPage(i);
      }
    ADD_FAILURE() << "no page " << template_id;
    return *s.GetPage(0);
  }
  // Runs the sheet; fill sets its pages and presses a button.
  int run(std::function<void(ui::PropertySheet&)> fill) {
    // The handler must be registered before the sheet opens, because RunCommunicationsSheet does
    // not return until the sheet is closed. For the same reason fill has to end by pressing a
    // button.
    ui::driver().Expect(d32::IDS_COMM_CAPTION, [&](ui::ModalWindow& w) { fill(w.as<ui::PropertySheet>()); });
    return d32::RunCommunicationsSheet(nullptr);
  }
  static d32::SnmpRange range(std::array<uint8_t, 4> a, std::array<uint8_t, 4> b, std::string c) {
    d32::SnmpRange r;
    r.first = a;
    r.last = b;
    r.community = std::move(c);
    return r;
  }

  ui::ScopedUiTest uitest;
};

TEST_F(CommTest, EveryPageWritesItsValuesDefaultsWhenMissingAndNumbersHeldToTheirRanges) {
  struct Case {
    const char* timeout_typed;
    const char* retries_typed;
    bool untick_netbeui;
    uint32_t timeout, retries, nbf;
  };
  // The cases share one hive and build on each other. NetBEUI is unticked in the second case
  // alone, yet the third and fourth expect 0 as well, since the page then shows the stored 0 and
  // writes it back. "12abc" counts as 12 and is held to 10, and the number too large for 32 bits
  // ends at 30 instead of wrapping round.
  const Case cases[] = {
      {nullptr, nullptr, false, 5, 3, 1},  // as shown: the defaults of missing values
      {"99", "0", true, 10, 1, 0},         // above and below the ranges
      {"12abc", "4000000000000", false, 10, 30, 0},  // pasted text
      {"7", "22", false, 7, 22, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeout_typed ? c.timeout_typed : "defaults");
    ui::messages().clear();
    const int rc = run([&](ui::PropertySheet& s) {
      auto& protocols = show(s, d32::IDD_COMM_ADV);
      if (c.untick_netbeui) protocols.CheckDlgButton(2037, 0);
      auto& retry = show(s, d32::IDD_RETRY);
      if (c.timeout_typed) retry.SetDlgItemText(2034, c.timeout_typed);
      if (c.retries_typed) retry.SetDlgItemText(2036, c.retries_typed);
      // These two pages are shown without being changed, which is enough to have their values
      // written on OK: the five switches checked below as 1 and the SNMP discovery as 0.
      show(s, d32::IDD_QB_COMM);
      auto& ip = show(s, d32::IDD_SNMP_DISCOVERY);
      (void)ip;
      if (!c.timeout_typed) {
        EXPECT_TRUE(ui::save_screenshot(s.window(), "manager_comm_ip_discovery"));
      }
      s.PressButton(ui::PSBTN_OK);
    });
    EXPECT_EQ(rc, ui::IDOK);
    EXPECT_EQ(stored("DefTimeout"), c.timeout);
    EXPECT_EQ(stored("DefRetryCount"), c.retries);
    EXPECT_EQ(stored("EnableNbf"), c.nbf);
    for (const char* one : {"EnableIpx", "EnableNbt", "EnableMtx", "EnableSapSearch", "BroadcastDiscIpx"})
      EXPECT_EQ(stored(one), 1u) << one;
    EXPECT_EQ(stored("EnableSnmpDiscovery"), 0u);
    // The log was cleared at the start of the case, so one entry means that one OK gives exactly
    // one message, even when typed numbers had to be corrected.
    ASSERT_EQ(ui::messages().log().size(), 1u);
    EXPECT_EQ(ui::messages().log()[0].string_id, 61475);
  }
}

// The 9 is neither the default of 5 nor beyond the limit of 10, so it would show if the retry page
// had written its own value. The missing EnableSnmpDiscovery and the one range left show the same
// for the discovery page.
TEST_F(CommTest, PagesNeverShownWriteNothing) {
  ASSERT_EQ(KesloRegWriteDword(d32::kProtocolsKey, "DefTimeout", 9), 0);
  ASSERT_TRUE(d32::WriteRanges({range({10, 0, 0, 1}, {10, 0, 0, 200}, "public")}));
  run([](ui::PropertySheet& s) { s.PressButton(ui::PSBTN_OK); });
  EXPECT_EQ(stored("DefTimeout"), 9u);
  EXPECT_EQ(stored("EnableSnmpDiscovery"), std::nullopt);
  EXPECT_EQ(d32::ReadRanges().size(), 1u);
}

TEST_F(CommTest, RangeListShowsStoredRangesLastFirstMaskedAndStoresTheOrderShown) {
  const auto a = range({10, 0, 0, 1}, {10, 0, 0, 200}, "public");
  const auto b = range({192, 168, 1, 1}, {192, 168, 1, 254}, "secret9");
  ASSERT_TRUE(d32::WriteRanges({a, b}));
  // This range starts where a does but ends at 255 instead of 200, so it covers a completely. It
  // is accepted all the same and both are stored in the end: overlapping is allowed, and the range
  // is refused only when it is added a second time.
  const auto added = range({10, 0, 0, 1}, {10, 0, 0, 255}, "Public");  // a's addresses, other case
  std::vector<int> refused_messages;
  ui::driver().Always(d32::IDD_RANGE, [&](ui::ModalWindow& w) {
    auto& dlg = w.as<d32::CUiRangeDlg>();
    EXPECT_EQ(dlg.GetDlgItemText(1010), "mardok");
    auto* start = dlg.item<CUiComCtrlWndIpAddress>(2069);
    auto* end = dlg.item<CUiComCtrlWndIpAddress>(2070);
    ASSERT_TRUE(start && end);
    // The end below the start is refused, and the dialog stays.
    start->SetIpAddressString("10.0.0.9");
    end->SetIpAddressString("10.0.0.1");
    dlg.OnOK();
    // The dialog's range stays at zero until an OK is accepted, which is how the refusal can be
    // seen while the dialog is still open.
    EXPECT_EQ(dlg.range().last_u32(), 0u) << "taken";
    start->SetIpAddressString("10.0.0.1");
    end->SetIpAddressString("10.0.0.255");
    dlg.SetDlgItemText(1010, "Public");
    EXPECT_TRUE(w.SaveScreenshot("manager_comm_range"));
    dlg.OnOK();
  });
  run([&](ui::PropertySheet& s) {
    auto& page = static_cast<d32::CUiSnmpDiscoveryPage&>(show(s, d32::IDD_SNMP_DISCOVERY));
    EXPECT_EQ(page.rows(), (std::vector<d32::SnmpRange>{b, a}));
    QWidget* list = page.GetDlgItem(1007);
    ASSERT_EQ(ui::GetCount(list), 2);
    EXPECT_EQ(ui::GetItemText(list, 0, 0), "192.168.1.1 - 192.168.1.254");
    EXPECT_EQ(ui::GetItemText(list, 0, 1), "********");
    // Setting the tick does not tell the page about it, while a click does but also flips the
    // tick. The click therefore turns it off again, and a second one turns it on, which leaves the
    // box ticked with the page informed.
    page.CheckDlgButton(1012, 1);
    page.ClickDlgItem(1012);
    if (!page.IsDlgButtonChecked(1012)) page.ClickDlgItem(1012);
    page.OnAdd();
    // The same range again is refused with its message.
    EXPECT_FALSE(page.AddRange(added, false));
    EXPECT_TRUE(ui::save_screenshot(s.window(), "manager_comm_ranges"));
    s.PressButton(ui::PSBTN_OK);
  });
  for (const auto& m : ui::messages().log()) refused_messages.push_back(m.string_id);
  // In order: the end below the start, the range added twice, and the message that follows OK on
  // the sheet.
  EXPECT_EQ(refused_messages, (std::vector<int>{61484, 61483, 61475}));
  EXPECT_EQ(d32::ReadRanges(), (std::vector<d32::SnmpRange>{added, b, a}));
  EXPECT_EQ(stored("EnableSnmpDiscovery"), 1u);
  // Every value is the 40-byte record: addresses in address order, then the
  // community terminated and zero-filled.
  const auto bytes = d32::EncodeRange(b);
  ASSERT_EQ(bytes.size(), 40u);
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8)),
            (std::vector<uint8_t>{192, 168, 1, 1, 192, 168, 1, 254}));
  // The string is read up to its terminator: 7 characters from byte 8 on, so the terminator is
  // byte 15. Of the 40 bytes 8 are addresses, which leaves 32 for the community with its
  // terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[8])), "secret9");
  EXPECT_EQ(bytes[39], 0);
}

TEST_F(CommTest, AFailingWriteHalfWayKeepsTheOldRanges) {
  const auto a = range({10, 0, 0, 1}, {10, 0, 0, 200}, "public");
  const auto b = range({192, 168, 1, 1}, {192, 168, 1, 254}, "secret9");
  const auto c = range({172, 16, 0, 1}, {172, 16, 0, 100}, "mardok");
  ASSERT_TRUE(d32::WriteRanges({a, b}));
  struct Case {
    int fail_at;
    bool ok;
    std::vector<d32::SnmpRange> after;
  };
  // Each case starts from what the one before left behind, so their order counts. The failing
  // writes must leave {a, b} although new values had already been written, and the last case
  // shrinks three ranges to one.
  const Case cases[] = {
      {1, false, {a, b}},        // the first new value
      {3, false, {a, b}},        // the last new value: two were written
      {0, true, {c, b, a}},      // no failure: the new list, in its order
      {0, true, {a}},            // a shorter list leaves no stale value behind
  };
  // The list written in each case, matched to the cases by index; both tables need the same
  // length.
  const std::vector<std::vector<d32::SnmpRange>> writes = {{c, b, a}, {c, b, a}, {c, b, a}, {a}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    d32::FailRangeValueWriteForTests(cases[i].fail_at);
    EXPECT_EQ(d32::WriteRanges(writes[i]), cases[i].ok);
    // Zero switches the forced failure off again, so that it cannot reach the next case or another
    // test.
    d32::FailRangeValueWriteForTests(0);
    EXPECT_EQ(d32::ReadRanges(), cases[i].after);
  }
  // The key is read directly here because ReadRanges alone could pass over values left from the
  // longer list. One value of 40 bytes must remain.
  reg::HKEY key = nullptr;
  ASSERT_EQ(reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, d32::kSnmpRangesKey, &key), 0);
  std::vector<reg::Value> values;
  reg::list_values(key, &values);
  reg::RegCloseKey(key);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].type, reg::REG_BINARY);
  EXPECT_EQ(values[0].data.size(), 40u);
}

TEST_F(CommTest, LargeRangesAskAndRouterSubnetsCoverTheirNetwork) {
  // 255 addresses pass; 256 ask, and No keeps the dialog.
  struct Case {
    const char* start;
    bool asks;
  };
  for (const Case c : {Case{"10.0.0.1", false}, Case{"10.0.0.0", true}}) {
    ui::messages().clear();
    ui::messages().Script(ui::IDNO);
    bool still_open = false;
    ui::driver().Expect(d32::IDD_RANGE, [&](ui::ModalWindow& w) {
      auto& dlg = w.as<d32::CUiRangeDlg>();
      dlg.item<CUiComCtrlWndIpAddress>(2069)->SetIpAddressString(c.start);
      dlg.item<CUiComCtrlWndIpAddress>(2070)->SetIpAddressString("10.0.0.255");
      dlg.OnOK();
      // A refused OK leaves the dialog's range as it began.
      still_open = dlg.range().first_u32() == 0;
      // After a No the dialog stays open, so the handler has to cancel it, or DoModal would not
      // return.
      if (still_open) dlg.EndDialog(ui::IDCANCEL);
    });
    d32::CUiRangeDlg dlg(nullptr, nullptr);
    dlg.DoModal();
    EXPECT_EQ(still_open, c.asks) << c.start;
    EXPECT_EQ(ui::messages().log().size(), c.asks ? 1u : 0u) << c.start;
  }
  // The mask keeps 192.168.5 and clears the last byte for the start, and the end has that byte
  // filled with ones: 0 to 255. The range takes in the first and last address of the network and
  // gets the same community the range dialog starts with.
  const auto r = d32::RangeOfInterface(0xC0A80511, 0xFFFFFF00);  // 192.168.5.17/24
  EXPECT_EQ(r, range({192, 168, 5, 0}, {192, 168, 5, 255}, "mardok"));
}

}  // namespace
