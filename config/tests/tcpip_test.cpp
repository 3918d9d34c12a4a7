// The TCP/IP and SNMP sheet against simulated print servers: what each page
// writes to the print server's records, the input checks, and the reset.
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>

#include <array>

#include "kestrad_records.h"

#include "../src/unix_sheet.h"
#include "service_sim.h"
#include "palvor_fixture.h"

namespace {

using namespace palvor_test;
using Bytes = std::vector<uint8_t>;

// Device records of the family tables (class 0x50).
constexpr uint16_t kRecIpAddress = 0x0E01;
constexpr uint16_t kRecIpMask = 0x0E02;
constexpr uint16_t kRecIpMethods = 0x1900;
constexpr uint16_t kRecArpTimeout = 0x0E04;
constexpr uint16_t kRecTraps = 0x0F02;
constexpr uint16_t kRecCommunities = 0x0F01;
constexpr uint16_t kRecEventlog = 0x2300;

class TcpipTest : public PalvorTest {
 protected:
  // Returns a copy of the stored record. A record that does not exist gives an empty vector, which
  // is how the tests check that a page wrote nothing.
  Bytes record(const std::string& name, uint16_t type) {
    const Bytes* r = model(name).store().find(0x50, type);
    return r ? *r : Bytes{};
  }
  // Looks a page up without activating it, and returns null when this sheet has no page with that
  // template.
  static ui::PropertyPage* page(ui::PropertySheet& s, int template_id) {
    for (int i = 0; i < s.GetPageCount(); ++i)
      if (s.GetPage(i)->template_id() == template_id) return s.GetPage(i);
    return nullptr;
  }
  // Activates a page as a user would by its tab, so the page being left runs its checks and can
  // refuse. The EXPECT lines do not stop the test, so the template must be one the sheet contains.
  static ui::PropertyPage& show(ui::PropertySheet& s, int template_id) {
    ui::PropertyPage* p = page(s, template_id);
    EXPECT_NE(p, nullptr) << template_id;
    EXPECT_TRUE(s.SetActivePage(p)) << template_id;
    return *p;
  }
  static CUiComCtrlWndIpAddress* ip(ui::DialogBase& p, int id) {
    return p.item<CUiComCtrlWndIpAddress>(id);
  }
  // Records what the error display said, answering OK.
  void record_errors() {
    // Stays in force for the whole test, so an unexpected error is recorded and closed instead of
    // leaving a modal dialog waiting. The texts add up in the order shown.
    ui::driver().Always(130, [this](ui::ModalWindow& w) {
      errors.push_back(w.as<ui::Dialog>().GetDlgItemText(1000));
      w.EndDialog(ui::IDOK);
    });
  }
  // Closes the Resetting dialog at once, so no test waits for its countdown, and keeps its text,
  // which tells whether the changes were reported as saved.
  void record_resets() {
    ui::driver().Always(palvor::kResetDialog, [this](ui::ModalWindow& w) {
      reset_texts.push_back(w.as<ui::Dialog>().GetDlgItemText(1247));
      w.EndDialog(ui::IDOK);
    });
  }
  // A discovered print server of the family, its reference, and the error
  // display and Resetting dialog recorded.
  DeviceRef start(const std::string& name, const std::string& family, int type,
                  const std::string& alias = {}) {
    // The simulated server has to exist before discovery runs, and discovery comes before the
    // sheet is opened on the reference.
    add(name, family);
    discover();
    record_errors();
    record_resets();
    return make_ref(name, alias, type);
  }
  std::vector<std::string> errors, reset_texts;
};

TEST_F(TcpipTest, EachDisplayedPageWritesItsRecordAndTheServerIsResetOnce) {
  DeviceRef r = start("PR000301", "dunmar", DM_MODEL_DUNMAR_1PORT, "LOBBY");
  auto& m = model("PR000301");
  ui::driver().Expect(palvor::kUnixSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& ipp = show(s, 152);
    EXPECT_EQ(ipp.GetDlgItemText(1041), "LOBBY");
    // The radio state is set and the button is then clicked as well, so that the page's own
    // handling of the choice takes place.
    ipp.CheckRadioButton(1191, 1192, 1191);
    ipp.ClickDlgItem(1191);
    ip(ipp, 1199)->SetIpAddressString("10.0.0.42");
    ip(ipp, 1200)->SetIpAddressString("255.255.255.0");
    shoot(s, "palvor-tcpip-ip-address");

    auto& traps = show(s, 155);
    // Setting the tick and clicking twice goes on, off, on. The check on line's end state
    // afterwards makes the result certain before the target address is filled in.
    traps.CheckDlgButton(1170, 1);
    traps.ClickDlgItem(1170);
    traps.ClickDlgItem(1170);  // the click toggles; end ticked with the targets enabled
    if (!traps.IsDlgButtonChecked(1170)) traps.ClickDlgItem(1170);
    ip(traps, 1203)->SetIpAddressString("10.0.0.9");
    traps.SetDlgItemText(1163, "ops");
    EXPECT_EQ(traps.item<QLineEdit>(1163)->echoMode(), QLineEdit::Password);
    shoot(s, "palvor-tcpip-snmp-traps");

    auto& alerts = show(s, 228);
    // Control IDs are unique within a page only: 1203 is a check box here, but the first target's
    // address on the traps page.
    alerts.CheckDlgButton(1203, 1);
    alerts.CheckDlgButton(1201, 1);
    shoot(s, "palvor-tcpip-alerts");
    s.PressButton(ui::PSBTN_OK);
  });
  // Runs the sheet modally, so the handler above has finished and the sheet is closed when this
  // call returns. The records are therefore final from here on.
  Palvor(&r, PALVOR_TCPIP, nullptr, nullptr);

  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(record("PR000301", kRecIpAddress), (Bytes{10, 0, 0, 42}));
  EXPECT_EQ(record("PR000301", kRecIpMask), (Bytes{255, 255, 255, 0}));
  // Trap record: count, enabled, authentication, then the targets. The one
  // filled target is the only one, in the first entry.
  const Bytes traps = record("PR000301", kRecTraps);
  // Six header bytes and two entries of 46 bytes: 6 + 2 * 46 = 98. The first entry covers bytes 6
  // to 51, the second 52 to 97.
  ASSERT_EQ(traps.size(), 98u);
  // Three 16-bit values, low byte first: count 1, enabled 1, authentication 0.
  EXPECT_EQ((Bytes{traps.begin(), traps.begin() + 6}), (Bytes{1, 0, 1, 0, 0, 0}));
  EXPECT_EQ((Bytes{traps.begin() + 8, traps.begin() + 12}), (Bytes{10, 0, 0, 9}));
  // The community starts 14 bytes into the entry, at byte 20, and is read up to its terminating
  // zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&traps[6 + 14])), "ops");
  // The whole second entry, 46 bytes, must be zero.
  EXPECT_EQ(std::count(traps.begin() + 52, traps.end(), 0), 46);
  // Event-log list: count, then {flags, event id} in the page's order.
  const Bytes events = record("PR000301", kRecEventlog);
  // The checked part is a two-byte count and two entries of eight bytes, 2 + 2 * 8 = 18. The
  // record may be longer, so just this leading part is compared.
  ASSERT_GE(events.size(), 18u);
  EXPECT_EQ((Bytes{events.begin(), events.begin() + 18}),
            (Bytes{2, 0, 1, 0, 0, 0, 0x01, 0, 0, 0x1D, 1, 0, 0, 0, 0x02, 0, 0, 0x1B}));
  // Pages never displayed wrote nothing: no community record appeared.
  EXPECT_TRUE(record("PR000301", kRecCommunities).empty());
  // Several pages wrote records, yet the server restarts a single time, after all of them.
  EXPECT_EQ(m.resets(), 1u);
  ASSERT_EQ(reset_texts.size(), 1u);
  EXPECT_EQ(reset_texts[0].rfind("Changes saved.", 0), 0u);
}

TEST_F(TcpipTest, PartlyFilledAddressesAreRefusedAndEmptyOnesWrittenAsZero) {
  DeviceRef r = start("PR000302", "dunmar", DM_MODEL_DUNMAR_1PORT);
  ui::driver().Expect(palvor::kUnixSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& p = *s.GetActivePage();
    EXPECT_EQ(p.GetDlgItemText(1041), "PR000302");  // no name: the ID
    p.CheckRadioButton(1191, 1192, 1191);
    p.ClickDlgItem(1191);
    ip(p, 1199)->SetIpAddressString("10.0.0.43");
    ip(p, 1200)->SetIpAddressString("0.0.0.0");
    // One octet filled and the rest empty makes the gateway partial, which is refused; a wholly
    // empty address would be accepted.
    ip(p, 1201)->field(1)->setText("10");
    // Holds when the press is refused or when the sheet is still open. The next line then requires
    // that it is open.
    EXPECT_FALSE(s.PressButton(ui::PSBTN_OK) && !s.is_running());
    EXPECT_TRUE(s.is_running());
    // Clears the partial gateway, so that the next refusal can come from the missing method and
    // not from this address.
    ip(p, 1201)->field(1)->setText("");
    // Automatic without a method is refused as well.
    p.CheckRadioButton(1191, 1192, 1192);
    p.ClickDlgItem(1192);
    // The three boxes are the automatic methods; with none ticked the server would have no way to
    // get an address.
    for (int box : {1125, 1126, 1127}) p.CheckDlgButton(box, 0);
    s.PressButton(ui::PSBTN_OK);
    EXPECT_TRUE(s.is_running());
    p.CheckRadioButton(1191, 1192, 1191);
    p.ClickDlgItem(1191);
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_TCPIP, nullptr, nullptr);
  // Two refused presses gave two messages, in this order. The last OK added none, so the empty
  // gateway passed.
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Please enter a valid default gateway.",
                        "For the print server to get an automatic IP address, please choose at "
                        "least one of these methods:  RARP, BOOTP, DHCP."}));
  EXPECT_EQ(record("PR000302", kRecIpAddress), (Bytes{10, 0, 0, 43}));
  // The refused presses of OK did not reach the reset.
  EXPECT_EQ(reset_texts.size(), 1u);
}

TEST_F(TcpipTest, CommunitiesAreMaskedAndWrittenOnlyWhenChanged) {
  add("PR000303", "dunmar");
  discover();
  DeviceRef r = make_ref("PR000303", "", DM_MODEL_DUNMAR_1PORT);
  record_resets();
  // A print server without communities shows the well-known default in clear.
  ASSERT_EQ(DMRemoveSnmpCommunityConfig("PR000303"), 0);
  ui::driver().Expect(palvor::kUnixSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& c = show(s, 153);
    EXPECT_EQ(c.GetDlgItemText(1160), "mardok");
    EXPECT_EQ(c.item<QLineEdit>(1160)->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(ui::GetCurSel(c.GetDlgItem(1166)), 1);  // Read-Write
    // The page was displayed but nothing on it was edited, so OK must not store the default it
    // showed.
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_TCPIP, nullptr, nullptr);
  EXPECT_TRUE(record("PR000303", kRecCommunities).empty());

  ui::driver().Expect(palvor::kUnixSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& c = show(s, 153);
    type_into(c, 1163, "nightly");
    // The list box beside the second community. The first one's, 1166, is left alone, so its
    // rights must survive the write.
    ui::SetCurSel(c.GetDlgItem(1167), 0);  // Read-Only
    shoot(s, "palvor-tcpip-snmp-communities");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_TCPIP, nullptr, nullptr);
  const Bytes rec = record("PR000303", kRecCommunities);
  // A two-byte count and two entries of 34 bytes, 2 + 2 * 34 = 70. An entry is two bytes of rights
  // and 32 bytes of text, so the second entry's rights are at byte 36 and its text at 38.
  ASSERT_EQ(rec.size(), 70u);
  // The default community was not stored before, but once the second one is added both are
  // written, so the count is 2.
  EXPECT_EQ(rec[0], 2);
  EXPECT_EQ(rec[2], 1);  // mardok stays read-write
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rec[4])), "mardok");
  EXPECT_EQ(rec[36], 0);  // read-only
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rec[38])), "nightly");

  // Configured communities are secrets: shown masked.
  ui::driver().Expect(palvor::kUnixSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& c = show(s, 153);
    EXPECT_EQ(c.item<QLineEdit>(1160)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(c.item<QLineEdit>(1163)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(c.GetDlgItemText(1163), "nightly");
    s.PressButton(ui::PSBTN_CANCEL);
  });
  Palvor(&r, PALVOR_TCPIP, nullptr, nullptr);
  // Two sheets were closed with OK, and both led to a reset, even the first, which changed no
  // community.
  EXPECT_EQ(reset_texts.size(), 2u);  // none after the cancel
}

TEST_F(TcpipTest, FailedWriteIsReportedAndTheResetDoesNotClaimSaved) {
  auto& m = add("PR000304", "dunmar");
  discover();
  // Makes the server refuse writes of the address record. The page can still be filled and closed
  // with OK, so the failure appears during saving and not in the input checks.
  m.store().refuse(0x50, kRecIpAddress, 2, mgmt::RecordStore::kWrite);
  DeviceRef r = make_ref("PR000304", "", DM_MODEL_DUNMAR_1PORT);
  record_resets();
  ui::driver().Expect(palvor::kUnixSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& p = *s.GetActivePage();
    p.CheckRadioButton(1191, 1192, 1191);
    p.ClickDlgItem(1191);
    ip(p, 1199)->SetIpAddressString("10.0.0.44");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_TCPIP, nullptr, nullptr);
  // The failed write is reported once, with this string.
  EXPECT_EQ(shown_ids(), std::vector<int>{61509});
  EXPECT_EQ(m.resets(), 1u);  // the reset follows every OK
  ASSERT_EQ(reset_texts.size(), 1u);
  // The dialog still opens, but without the sentence that claims success.
  EXPECT_EQ(reset_texts[0].find("Changes saved."), std::string::npos);
}

TEST_F(TcpipTest, SendraArpTimeoutShowsThirtyForZeroAndStaysWithinRange) {
  add("QB000305", "sendra");
  discover();
  DeviceRef r = make_ref("QB000305", "", DM_MODEL_SENDRA);
  DMTcpipConfig stored;
  std::memset(&stored, 0, sizeof stored);
  // The size field tells the library which structure it is given, so it is set after the memset
  // and before the call.
  stored.size = sizeof stored;
  ASSERT_EQ(DMGetTcpipConfig("QB000305", 0, &stored), 0);
  // Reads the whole configuration and changes this one field, so the other settings go back as
  // they were.
  stored.arpTimeout = 0;
  ASSERT_EQ(DMConfigTcpip("QB000305", 0, &stored), 0);
  record_errors();
  record_resets();
  ui::driver().Expect(palvor::kUnixSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& p = *s.GetActivePage();
    EXPECT_EQ(p.template_id(), 215);
    EXPECT_EQ(p.GetDlgItemText(1148), "30");
    shoot(s, "palvor-tcpip-sendra-ip");
    // 70 lies above the upper limit of 60, so OK is refused and the sheet stays open for the
    // correction to 45.
    p.SetDlgItemText(1148, "70");
    s.PressButton(ui::PSBTN_OK);
    EXPECT_TRUE(s.is_running());
    p.SetDlgItemText(1148, "45");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_TCPIP, nullptr, nullptr);
  EXPECT_EQ(errors, std::vector<std::string>{"Please specify a value from 5 to 60 for this field."});
  const Bytes arp = record("QB000305", kRecArpTimeout);
  ASSERT_EQ(arp.size(), 2u);
  // The record holds the time-out as two bytes, low byte first. The shift binds tighter than the
  // or, so no brackets are needed: 45 | 0 << 8 is 45.
  EXPECT_EQ(arp[0] | arp[1] << 8, 45);
}

TEST_F(TcpipTest, SendraArpTimeoutStepsWithItsSpinControlAndAddressesShowAsAddresses) {
  add("QB000340", "sendra");
  discover();
  DeviceRef r = make_ref("QB000340", "", DM_MODEL_SENDRA);
  record_errors();
  record_resets();
  ui::driver().Expect(palvor::kUnixSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& p = *s.GetActivePage();
    // A failing ASSERT in here leaves the handler but not the test; the checks after the Palvor
    // call still run.
    ASSERT_EQ(p.template_id(), 215);
    auto* spin = p.item<ui::UpDown>(1154);
    ASSERT_NE(spin, nullptr);
    // The buddy is the edit whose number the spin control changes; the range must match the limits
    // that OK enforces.
    EXPECT_EQ(spin->GetBuddy(), p.GetDlgItem(1148));
    EXPECT_EQ(spin->GetRange(), std::make_pair(5, 60));
    // The arrow keys in the edit step the time-out and stop at the top.
    QWidget* edit = p.GetDlgItem(1148);
    p.SetDlgItemText(1148, "58");
    // From 58 the presses give 59, 60 and again 60, so the third one shows that stepping stops at
    // the limit instead of wrapping to 5.
    for (int i = 0; i < 3; ++i) ui::press_key(edit, Qt::Key_Up);
    EXPECT_EQ(p.GetDlgItemText(1148), "60");
    // A click on the lower arrow steps down.
    const QPointF lower(spin->width() / 2.0, spin->height() - 2.0);
    // The point lies midway across and two pixels above the bottom edge, so it falls on the lower
    // arrow. The press alone makes the step; no release is sent.
    QMouseEvent press(QEvent::MouseButtonPress, lower, spin->mapToGlobal(lower), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event before it returns, so the new text can be checked on the next
    // line.
    QApplication::sendEvent(spin, &press);
    EXPECT_EQ(p.GetDlgItemText(1148), "59");
    // Each address's four octet edits stand in one address box, in order.
    for (const auto& ids : {std::array{1132, 1135, 1137, 1139}, std::array{1142, 1143, 1144, 1145},
                            std::array{1150, 1151, 1152, 1153}}) {
      // The cast gives null when the edit's parent is some other kind of widget, which is the case
      // this test guards against.
      auto* box = dynamic_cast<ui::AddressBox*>(p.GetDlgItem(ids[0])->parentWidget());
      ASSERT_NE(box, nullptr) << ids[0];
      std::vector<QWidget*> expected;
      for (int id : ids) expected.push_back(p.GetDlgItem(id));
      EXPECT_EQ(box->fields(), expected);
    }
    // Checks the layout of the whole sheet window; a failure prints the faults found.
    const auto faults = ui::check_layout(s.window());
    EXPECT_TRUE(faults.empty()) << ui::describe(faults);
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_TCPIP, nullptr, nullptr);
  EXPECT_TRUE(errors.empty());
  const Bytes arp = record("QB000340", kRecArpTimeout);
  ASSERT_EQ(arp.size(), 2u);
  // The value reached by stepping, 59, is what gets stored, just like a typed one.
  EXPECT_EQ(arp[0] | arp[1] << 8, 59);
}

TEST_F(TcpipTest, OctetEditMovesOnWithDotAndRefusesValuesAbove255) {
  add("QB000306", "sendra");
  discover();
  DeviceRef r = make_ref("QB000306", "", DM_MODEL_SENDRA);
  record_resets();
  ui::driver().Expect(palvor::kUnixSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& p = *s.GetActivePage();
    p.CheckRadioButton(1191, 1192, 1191);
    p.ClickDlgItem(1191);
    auto* first = p.item<QLineEdit>(1132);
    first->setFocus();
    first->selectAll();
    // The dot is taken as a command to move on and does not enter the text, so "10" remains.
    ui::type_text(first, "10.");
    EXPECT_EQ(first->text(), "10");
    // The dot moved the focus to the next octet, so it is brought back, and the selection makes
    // the new digits replace the 10.
    first->setFocus();
    first->selectAll();
    ui::type_text(first, "30");  // 30 is fine
    // The text would become 300, so this digit is dropped and the earlier 30 stays.
    ui::type_text(first, "0");   // 300 is not
    EXPECT_EQ(first->text(), "30");
    s.PressButton(ui::PSBTN_CANCEL);
  });
  Palvor(&r, PALVOR_TCPIP, nullptr, nullptr);
  // Exactly one message: the rejected digit raised it, while the dot and the value 30 raised none.
  EXPECT_EQ(shown_ids(), std::vector<int>{61634});
}

TEST_F(TcpipTest, WinsServersLearnedFromDhcpAreKeptWhenTheAddressBecomesFixed) {
  auto& m = add("PR000307", "dunmar");
  // WINS resolution through DHCP, which gave three servers; the print
  // server keeps two.
  const uint8_t addresses[3][4] = {{10, 0, 0, 2}, {10, 0, 0, 3}, {10, 0, 0, 4}};
  // The simulated network must offer the servers before the print server is told to use DHCP
  // below.
  for (const auto& a : addresses) m.services().wins_servers.push_back({a[0], a[1], a[2], a[3]});
  discover();
  // The rest makes sense only for a server that reports WINS support.
  ASSERT_NE(DMGetBrellocCaps("PR000307", DMCAP_WINS), 0);
  DMTcpipConfig dhcp{};
  dhcp.size = sizeof dhcp;
  dhcp.methods = DM_IP_DHCP;
  // Address assignment is switched to DHCP first, then the WINS mode, which relies on it.
  ASSERT_EQ(DMConfigTcpip("PR000307", 0, &dhcp), 0);
  DMWinsConfig from_dhcp{};
  from_dhcp.size = sizeof from_dhcp;
  from_dhcp.mode = DM_WINS_DHCP;
  ASSERT_EQ(DMSetWINSConfig("PR000307", &from_dhcp), 0);
  DMWinsStatus status{};
  status.size = sizeof status;
  ASSERT_EQ(DMGetWINSStatus("PR000307", 0, &status), 0);
  ASSERT_EQ(by_value(status.mode), static_cast<uint32_t>(DM_WINS_DHCP));
  // The status lists all three learned servers, although the configuration has room for two.
  ASSERT_EQ(by_value(status.count), 3u);

  DeviceRef r = make_ref("PR000307", "", DM_MODEL_DUNMAR_1PORT);
  record_errors();
  record_resets();
  ui::driver().Expect(palvor::kUnixSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& p = *s.GetActivePage();
    // The page opens on automatic addressing with the DHCP box ticked, as configured above.
    EXPECT_TRUE(p.IsDlgButtonChecked(1192));
    EXPECT_TRUE(p.IsDlgButtonChecked(1127));
    p.CheckRadioButton(1191, 1192, 1191);
    p.ClickDlgItem(1191);
    // The WINS page is never opened in this run; the change of addressing alone must carry the
    // servers over.
    ip(p, 1199)->SetIpAddressString("10.0.0.45");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_TCPIP, nullptr, nullptr);
  EXPECT_TRUE(errors.empty());
  DMWinsConfig wins{};
  wins.size = sizeof wins;
  ASSERT_EQ(DMGetWINSConfig("PR000307", &wins), 0);
  // With DHCP gone the mode has to become manual, or the learned servers would no longer be used.
  // The first two of the three are kept, in their order.
  EXPECT_EQ(by_value(wins.mode), static_cast<uint32_t>(DM_WINS_MANUAL));
  EXPECT_EQ(by_value(wins.count), 2u);
  EXPECT_EQ(std::memcmp(wins.server1, addresses[0], 4), 0);
  EXPECT_EQ(std::memcmp(wins.server2, addresses[1], 4), 0);
}

TEST_F(TcpipTest, WinsPageChecksItsServersAndWritesTheChosenMode) {
  DeviceRef r = start("PR000308", "dunmar", DM_MODEL_DUNMAR_1PORT);
  ui::driver().Expect(palvor::kUnixSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& p = show(s, 226);
    p.CheckRadioButton(1192, 1194, 1194);
    p.ClickDlgItem(1194);
    EXPECT_TRUE(ip(p, 1195)->isEnabled());
    // Leaving the page runs its checks, so a refused page change shows the error without pressing
    // OK.
    EXPECT_FALSE(s.SetActivePage(0));  // no primary server
    ip(p, 1195)->SetIpAddressString("10.0.0.7");
    // The primary address is valid by now, so this refusal must come from the secondary one, which
    // has a single octet filled.
    ip(p, 1196)->field(1)->setText("10");
    EXPECT_FALSE(s.SetActivePage(0));  // a partial secondary
    ip(p, 1196)->SetIpAddressString("10.0.0.8");
    shoot(s, "palvor-tcpip-wins");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_TCPIP, nullptr, nullptr);
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Please enter a valid address for the primary WINS server.",
                        "Please enter a valid address for the secondary WINS server."}));
  DMWinsConfig wins{};
  wins.size = sizeof wins;
  ASSERT_EQ(DMGetWINSConfig("PR000308", &wins), 0);
  EXPECT_EQ(by_value(wins.mode), static_cast<uint32_t>(DM_WINS_MANUAL));
  EXPECT_EQ(by_value(wins.count), 2u);
  EXPECT_EQ(by_value(wins.server2[3]), 8);
}

TEST_F(TcpipTest, SendraLprPageWritesThePortAddresses) {
  DeviceRef r = start("QB000309", "sendra", DM_MODEL_SENDRA);
  ui::driver().Expect(palvor::kUnixSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    // Uses page() and separate ASSERTs instead of show(), so a missing or refused page ends the
    // handler before the pointer is used.
    ui::PropertyPage* lpr = page(s, 106);
    ASSERT_NE(lpr, nullptr);
    ASSERT_TRUE(s.SetActivePage(lpr));
    ASSERT_EQ(s.GetActivePage(), lpr);
    lpr->CheckDlgButton(1171, 1);
    lpr->ClickDlgItem(1171);
    // The click toggles the box, so it may have cleared the tick set before; a second click then
    // restores it and the address fields are enabled.
    if (!lpr->IsDlgButtonChecked(1171)) lpr->ClickDlgItem(1171);
    EXPECT_TRUE(lpr->GetDlgItem(1144)->isEnabled());
    // The four octets of the first parallel port's address on this page. The IP page uses 1144 and
    // 1145 for octets of a different address.
    const int p1[4] = {1144, 1145, 1146, 1147};
    const int values[4] = {10, 0, 0, 50};
    for (int i = 0; i < 4; ++i) lpr->SetDlgItemInt(p1[i], values[i]);
    shoot(s, "palvor-tcpip-sendra-lpr");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_TCPIP, nullptr, nullptr);
  DMSendraLpdConfig lpd{};
  lpd.size = sizeof lpd;
  ASSERT_EQ(DMGetSendraLPDConfig("QB000309", &lpd), 0);
  EXPECT_EQ(by_value(lpd.enable), 1u);
  EXPECT_EQ((std::vector<uint8_t>(lpd.parallel1, lpd.parallel1 + 4)), (std::vector<uint8_t>{10, 0, 0, 50}));
}

TEST_F(TcpipTest, FailedReadOfTheIpPageIsRetriedAtEachActivation) {
  DeviceRef r = start("PR000310", "dunmar", DM_MODEL_DUNMAR_1PORT);
  auto& m = model("PR000310");
  // Counts how often one string was shown, so other messages in the log do not disturb the result.
  auto count = [](int id) {
    const auto ids = shown_ids();
    return std::count(ids.begin(), ids.end(), id);
  };
  // The server goes down before the sheet opens, so the very first read of the IP page fails.
  set_down("PR000310", true);
  ui::driver().Expect(palvor::kUnixSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto* ipp = s.GetActivePage();
    auto* communities = page(s, 153);
    // Leaves the IP page (filled so that it may be left) and comes back.
    auto away_and_back = [&] {
      ip(*ipp, 1199)->SetIpAddressString("10.0.0.46");
      EXPECT_TRUE(s.SetActivePage(communities));
      EXPECT_TRUE(s.SetActivePage(ipp));
    };
    // The count is 1 after opening and 2 after the first return to the page. Once the server is
    // back, two more returns leave it at 2.
    EXPECT_EQ(count(61511), 1);
    away_and_back();
    EXPECT_EQ(count(61511), 2);
    set_down("PR000310", false);
    away_and_back();
    away_and_back();
    s.PressButton(ui::PSBTN_CANCEL);
  });
  Palvor(&r, PALVOR_TCPIP, nullptr, nullptr);
  // Once a read succeeded the page does not read again.
  EXPECT_EQ(count(61511), 2);
  // Cancel must not restart the server.
  EXPECT_EQ(m.resets(), 0u);
}

TEST_F(TcpipTest, HelpOpensTheLibrarysHelpFile) {
  DeviceRef r = start("PR000311", "dunmar", DM_MODEL_DUNMAR_1PORT);
  ui::driver().Expect(palvor::kUnixSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    EXPECT_TRUE(s.PressButton(ui::PSBTN_HELP));
    // Help leaves the sheet open, so it still has to be closed here for the Palvor call to return.
    s.PressButton(ui::PSBTN_CANCEL);
  });
  Palvor(&r, PALVOR_TCPIP, nullptr, nullptr);
  auto log = ui::help().log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].file, "Palvor.hlp>topics");
}

}  // namespace
