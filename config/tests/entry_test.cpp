// The exported entries against simulated print servers: dispatch, reset,
// factory defaults and the TCP/IP sheet's pages and reset.
#include "../src/unix_sheet.h"
#include "palvor_fixture.h"

namespace {

using namespace palvor_test;

class EntryTest : public PalvorTest {};

// One device, two commands: the service it lacks is refused with a message and no sheet, the
// service it has opens its sheet.
TEST_F(EntryTest, CommandsOneToSevenNeedTheirServiceBit) {
  auto& qb = add("QB000101", "sendra");
  // The loaded modules decide the services of a first-generation model.
  mgmt::DeviceConfig c = qb.config();
  c.modules = {39};  // TCP/IP and SNMP only
  // The changed copy of the configuration goes back into the simulator before discover(), so that
  // discovery already meets the reduced module list.
  mgmt::set_model(*simulator->find("QB000101"), c);
  discover();
  DeviceRef r = make_ref("QB000101", "", DM_MODEL_SENDRA);

  Palvor(&r, PALVOR_BINDERY_PS, nullptr, nullptr);
  EXPECT_EQ(shown_ids(), std::vector<int>{4819});
  EXPECT_TRUE(ui::driver().opened().empty());

  // Clears the refusal so that it does not linger while the permitted command runs.
  ui::messages().clear();
  ui::driver().Expect(palvor::kUnixSheetCaption, [](ui::ModalWindow& w) {
    w.as<ui::PropertySheet>().PressButton(ui::PSBTN_CANCEL);
  });
  Palvor(&r, PALVOR_TCPIP, nullptr, nullptr);
  EXPECT_EQ(opened(palvor::kUnixSheetCaption), 1);
  // Nothing left pending means that the expected sheet really came up and used its handler.
  EXPECT_EQ(ui::driver().pending(), 0u);
}

// Two commands are each turned away with 61641 and open nothing, while the device properties sheet
// still opens on the same device.
TEST_F(EntryTest, ApplicationCodeNotLoadedStopsEveryCommandButDeviceProperties) {
  auto& qb = add("QB000102", "colvy");
  // Set before discovery, so the device is found in this state from the start.
  qb.set_device_state(2);
  discover();
  DeviceRef r = make_ref("QB000102", "", DM_MODEL_COLVY);
  // Zeroed, so a notSaved of 1 afterwards must have been set by the call.
  DeviceInfoRecord out{};
  Palvor(&r, PALVOR_NDS_PS, nullptr, nullptr);
  Palvor(&r, PALVOR_TCPIP, nullptr, nullptr);
  EXPECT_EQ(shown_ids(), (std::vector<int>{61641, 61641}));
  EXPECT_TRUE(ui::driver().opened().empty());

  ui::messages().clear();
  ui::driver().Always(palvor::kQbPropCaption, [](ui::ModalWindow& w) {
    w.as<ui::PropertySheet>().PressButton(ui::PSBTN_CANCEL);
  });
  Palvor(&r, PALVOR_DEVICE_PROPERTIES, &out, nullptr);
  // Only the absence of 61641 is asked for; other messages from the properties sheet do not fail
  // the test.
  for (int id : shown_ids()) EXPECT_NE(id, 61641);
  EXPECT_EQ(by_value(out.notSaved), 1);  // set before anything else, and not cleared by a cancel
}

// Codes 0 and 14 each bring up one plain message box with an OK button and do nothing else that is
// checked here.
TEST_F(EntryTest, UnknownCommands) {
  add("PR000103", "dunmar");
  discover();
  DeviceRef r = make_ref("PR000103");
  Palvor(&r, 0, nullptr, nullptr);
  Palvor(&r, 14, nullptr, nullptr);
  auto log = shown();
  ASSERT_EQ(log.size(), 2u);
  for (const auto& m : log) {
    EXPECT_EQ(m.text, "Unknown Command");
    // The mask keeps only the button set, so the icon bits do not matter to the comparison.
    EXPECT_EQ(m.flags & ui::MB_TYPEMASK, ui::MB_OK);
  }
}

// Covers the result list for a mix of outcomes. The lines come in the reverse of the list's order,
// and a failure does not keep the other servers from being reset.
TEST_F(EntryTest, ResetShowsOneLinePerServerLastFirst) {
  auto& a = add("PR000104", "dunmar");
  auto& b = add("PR000105", "miravo");
  discover();
  // PR0000FF was never added to the simulator, so its reset has to fail.
  DeviceRef ra = make_ref("PR000104"), rb = make_ref("PR000105"), rc = make_ref("PR0000FF");
  DeviceRefList list{{&ra, &rb, &rc}};
  std::vector<std::string> lines;
  // QbReset shows the results in a modal dialog before it returns, so the handler collects the
  // lines from list 1031 and then closes the dialog with button 1032.
  ui::driver().Expect(palvor::kOpResultsDialog, [&](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    for (int i = 0; i < ui::GetCount(d.GetDlgItem(1031)); ++i)
      lines.push_back(ui::GetItemText(d.GetDlgItem(1031), i));
    shoot(d, "palvor-operation-results");
    d.ClickDlgItem(1032);
  });
  QbReset(&list);
  EXPECT_EQ(lines, (std::vector<std::string>{"PR0000FF: Failed", "PR000105: Successful",
                                             "PR000104: Successful"}));
  EXPECT_EQ(a.resets(), 1u);
  EXPECT_EQ(b.resets(), 1u);
  // The list stays the caller's, untouched.
  EXPECT_EQ(list.items.size(), 3u);
}

// A server that could not be set to its defaults must not be reset either. One reachable and one
// unreachable server go through the same call.
TEST_F(EntryTest, FactoryDefaultsResetOnlyTheServersThatSucceeded) {
  auto& a = add("PR000106", "dunmar");
  auto& b = add("PR000107", "dunmar");
  discover();
  // Taken down after discovery, so the server is known but no longer answers.
  set_down("PR000107", true);
  DeviceRef ra = make_ref("PR000106"), rb = make_ref("PR000107");
  DeviceRefList list{{&ra, &rb}};
  std::vector<std::string> lines;
  ui::driver().Expect(palvor::kOpResultsDialog, [&](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    for (int i = 0; i < ui::GetCount(d.GetDlgItem(1031)); ++i)
      lines.push_back(ui::GetItemText(d.GetDlgItem(1031), i));
    d.ClickDlgItem(1032);
  });
  QbFactoryDefaults(&list);
  EXPECT_EQ(lines, (std::vector<std::string>{"PR000107: Failed", "PR000106: Successful"}));
  // The server that succeeded gets both steps, the defaults and then an ordinary reset, counted
  // separately.
  EXPECT_EQ(a.factory_resets(), 1u);
  EXPECT_EQ(a.resets(), 1u);
  EXPECT_EQ(b.factory_resets(), 0u);
  EXPECT_EQ(b.resets(), 0u);
}

// A null list and an empty one are both accepted: no dialog, no message, and the update entries
// return 0.
TEST_F(EntryTest, EmptyOrMissingListsDoNothing) {
  DeviceRefList empty;
  QbReset(nullptr);
  QbReset(&empty);
  QbFactoryDefaults(&empty);
  EXPECT_EQ(QbUpdate(&empty), 0);
  EXPECT_EQ(QbUpdateOnTheFly(nullptr), 0);
  EXPECT_TRUE(ui::driver().opened().empty());
  EXPECT_TRUE(shown().empty());
}

TEST_F(EntryTest, UncfgAsksFirstAndNoRemovesNothing) {
  auto& d = add("PR000108", "dunmar");
  discover();
  DeviceRef r = make_ref("PR000108");
  // The answer is queued beforehand because the question is asked inside QbUncfg.
  ui::messages().Script(ui::IDNO);
  QbUncfg(&r, PS_TYPE_TCPIP);
  auto log = shown();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "Remove TCP/IP & SNMP protocol from the selected print server?");
  EXPECT_EQ(log[0].flags & ui::MB_TYPEMASK, ui::MB_YESNO);
  // After No the call ends there: no reset and no window.
  EXPECT_EQ(d.resets(), 0u);
  EXPECT_TRUE(ui::driver().opened().empty());
}

// --- the TCP/IP and SNMP sheet ------------------------------------------------------------------

std::vector<int> page_templates(ui::PropertySheet& s) {
  // Pages are told apart by template number, in tab order, so the checks do not depend on their
  // titles.
  std::vector<int> ids;
  for (int i = 0; i < s.GetPageCount(); ++i) ids.push_back(s.GetPage(i)->template_id());
  return ids;
}

// The two models must show different page lists. The sheet is closed with Cancel each time, as
// only its make-up matters.
TEST_F(EntryTest, TcpipSheetPagesFollowTheModel) {
  add("QB000110", "sendra");
  add("PR000111", "dunmar");
  discover();
  struct Case {
    DeviceRef ref;
    std::vector<int> pages;
  };
  // The expectation asks the library for the same capability instead of fixing it, so the test
  // holds whether or not this model has WINS.
  const bool wins = DMGetBrellocCaps("PR000111", DMCAP_WINS) != 0;
  std::vector<int> dunmar = {152};
  // With WINS the list becomes 152, 226, 153, 155, 228; without it 226 is simply absent.
  if (wins) dunmar.push_back(226);
  dunmar.insert(dunmar.end(), {153, 155, 228});
  Case cases[] = {
      {make_ref("QB000110", "", DM_MODEL_SENDRA), {215, 106, 153, 155, 228}},
      {make_ref("PR000111", "", DM_MODEL_DUNMAR_1PORT), dunmar},
  };
  for (Case& c : cases) {
    std::vector<int> seen;
    ui::driver().Expect(palvor::kUnixSheetCaption, [&](ui::ModalWindow& w) {
      auto& s = w.as<ui::PropertySheet>();
      seen = page_templates(s);
      shoot(s, std::string("palvor-tcpip-") + c.ref.deviceId);
      s.PressButton(ui::PSBTN_CANCEL);
    });
    // Built directly rather than through Palvor, so that the result of DoModal can be checked too.
    palvor::CUiUnixSheet sheet(&c.ref);
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
    EXPECT_EQ(seen, c.pages) << c.ref.deviceId;
  }
}

// Both halves use one device, and its reset count runs on: it must be 0 after Cancel and 1 after
// OK.
TEST_F(EntryTest, TcpipSheetResetsOnceAfterOkAndNeverAfterCancel) {
  auto& d = add("PR000112", "dunmar");
  discover();
  DeviceRef r = make_ref("PR000112", "LOBBY", DM_MODEL_DUNMAR_1PORT);
  ui::driver().Always(palvor::kResetDialog, [](ui::ModalWindow& w) { w.EndDialog(ui::IDOK); });
  // Input errors and failed reads are answered with OK.
  ui::driver().Always(130, [](ui::ModalWindow& w) { w.EndDialog(ui::IDOK); });

  ui::driver().Expect(palvor::kUnixSheetCaption, [](ui::ModalWindow& w) {
    w.as<ui::PropertySheet>().PressButton(ui::PSBTN_CANCEL);
  });
  Palvor(&r, PALVOR_TCPIP, nullptr, nullptr);
  EXPECT_EQ(d.resets(), 0u);
  // The reset dialog is not even offered after Cancel.
  EXPECT_EQ(opened(palvor::kResetDialog), 0);

  ui::driver().Expect(palvor::kUnixSheetCaption, [](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    // A fixed address, so the page can be left.
    auto* ip = s.GetActivePage()->item<CUiComCtrlWndIpAddress>(1199);
    // Selects the first button of the pair; the click after it lets the page react as it would to
    // a user.
    s.GetActivePage()->CheckRadioButton(1191, 1192, 1191);
    s.GetActivePage()->ClickDlgItem(1191);
    ip->SetIpAddressValues(10, 0, 0, 42);
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_TCPIP, nullptr, nullptr);
  EXPECT_EQ(d.resets(), 1u);
  // One dialog over the whole test, so it belongs to the OK.
  EXPECT_EQ(opened(palvor::kResetDialog), 1);
}

}  // namespace
