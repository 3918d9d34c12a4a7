// The device properties and passwords sheets against simulated print
// servers.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

#include <tuple>

#include "../src/qbprop.h"
#include "../src/security.h"
#include "kestrad_records.h"
#include "netware_binding.h"
#include "palvor_fixture.h"

namespace {

using namespace palvor_test;

// Runs the properties and passwords sheets, and the removal of a service, end to end against
// simulated print servers. A test adds a server, discovers it, queues a handler with the modal
// driver for the sheet's caption and then calls the entry point, which opens the sheet and lets
// the handler type and press buttons in it. The handler has to be queued before that call, and it
// captures the test's locals by reference, so they must outlive it. Results are then read from
// outside the sheet: the library's getters, the simulated server's record store and reset count,
// and the log of messages shown.
class PropertiesTest : public PalvorTest {
 protected:
  // The sheets ask whether a NetWare client is there (a bindery-mode remote
  // boot load page needs one). Left to the default binding, the answer would
  // hang on whether a client helper happens to start in time; the stand-in
  // bound in process makes it always yes.
  void SetUp() override {
    brelloc_test::bind_netware_client_in_process();
    PalvorTest::SetUp();
  }
  // Titles come in page order, so comparing the whole vector checks the order of the tabs as well
  // as their presence.
  static std::vector<std::string> tabs(ui::PropertySheet& s) {
    std::vector<std::string> t;
    for (int i = 0; i < s.GetPageCount(); ++i) t.push_back(s.GetPageTitle(s.GetPage(i)));
    return t;
  }
  static std::vector<int> templates(ui::PropertySheet& s) {
    std::vector<int> t;
    for (int i = 0; i < s.GetPageCount(); ++i) t.push_back(s.GetPage(i)->template_id());
    return t;
  }
  // Answers the reset dialog with OK however often it opens. Tests that expect no reset, such as
  // the one pressing OK without changes, leave this out and count the openings instead.
  void record_resets() {
    ui::driver().Always(palvor::kResetDialog, [](ui::ModalWindow& w) { w.EndDialog(ui::IDOK); });
  }
  // An unset alias comes back as an empty string. Any other error also returns an empty string but
  // has already failed the test, so a caller comparing with "" can't pass on a broken read.
  std::string alias(const char* name) {
    char buffer[100] = {};
    const int rc = DMGetBrellocAlias(name, buffer, sizeof buffer);
    EXPECT_TRUE(rc == 0 || rc == DM_ERR_NOT_CONFIGURED) << rc;
    return rc == 0 ? buffer : "";
  }
  // Discovers the print servers, reads each one's status as the manager's
  // refresh does, and gives each a port configuration of its port types.
  void discover_all() {
    discover();
    for (auto* d : simulator->devices()) {
      DMBrellocStatus status{};
      // The library's structures carry their own size, which is filled in before each call here.
      status.size = sizeof status;
      DMGetBrellocStatus(d->name().c_str(), &status);
      DMPortList ports{};
      ports.size = sizeof ports;
      DMPortConfig config{};
      config.size = sizeof config;
      // A server whose port list can't be read is skipped, and on the next line one that already
      // has a configuration keeps it.
      if (DMGetPorts(d->name().c_str(), &ports) != 0) continue;
      if (DMGetPortConfig(d->name().c_str(), &config) == 0) continue;
      // Drops anything the failed read may have left behind. This wipes the size too, so it is set
      // again on the next line.
      std::memset(&config, 0, sizeof config);
      config.size = sizeof config;
      config.count = ports.count;
      // At most three entries are filled.
      for (uint32_t i = 0; i < ports.count && i < 3; ++i) {
        config.entry[i].portType = ports.portType[i];
        if (ports.portType[i] == DM_PORT_SERIAL) {
          // 7 is the speed that the serial page shows and saves as 9600, as the baud test below
          // relies on.
          config.entry[i].speed = 7;
          config.entry[i].serial.parity = 1;
          config.entry[i].serial.handshake = 4;
          config.entry[i].serial.dataBits = 2;
          config.entry[i].serial.stopBits = 1;
        } else {
          // 2 is the speed the parallel page shows as Medium. Every port type other than serial
          // gets it.
          config.entry[i].speed = 2;
        }
      }
      EXPECT_EQ(DMSetPortConfig(d->name().c_str(), &config), 0) << d->name();
    }
  }
  // A known-server list as the manager builds it.
  struct Known {
    // The list handed out holds pointers into this vector, so a Known object must live until the
    // call using the list has returned.
    std::vector<DeviceInfoRecord> records;
    KnownServerList list;
    void add(const char* id, const char* name) {
      DeviceInfoRecord r{};
      std::strncpy(r.deviceId, id, sizeof r.deviceId - 1);
      std::strncpy(r.name, name, sizeof r.name - 1);
      records.push_back(r);
    }
    // Rebuilds the pointers on each call because adding a record can move the vector's storage.
    // Call it after the last add(); a later add() may leave the list pointing at freed records.
    KnownServerList* get() {
      list.items.clear();
      for (auto& r : records) list.items.push_back(&r);
      return &list;
    }
  };
};

// The list holds the server itself, with no name, and a second server called FRONTDESK. Typing
// "frontdesk" is turned into capitals, clashes with that entry and is refused with message 4821;
// "reception" then goes through.
TEST_F(PropertiesTest, RenameIsCheckedAgainstTheKnownServers) {
  auto& m = add("PR000401", "dunmar");
  discover_all();
  DeviceRef r = make_ref("PR000401", "", DM_MODEL_DUNMAR_1PORT);
  Known known;
  known.add("PR000401", "");
  known.add("pr000402", "FRONTDESK");
  DeviceInfoRecord out{};
  // A marker value: if the call left the record alone, the later comparison with RECEPTION would
  // fail.
  std::strcpy(out.name, "unchanged");
  record_resets();
  ui::driver().Expect(palvor::kQbPropCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& g = *s.GetActivePage();
    EXPECT_EQ(g.template_id(), palvor::kPageDevInfo);
    EXPECT_EQ(g.GetDlgItemText(1124), "PR000401");  // no alias: the ID
    type_into(g, 1124, "frontdesk");
    EXPECT_EQ(g.GetDlgItemText(1124), "FRONTDESK");
    // This OK must be refused and leave the sheet open, so that the same handler can correct the
    // name and press OK again.
    s.PressButton(ui::PSBTN_OK);
    EXPECT_TRUE(s.is_running());
    type_into(g, 1124, "reception");
    type_into(g, 1125, "Second floor");
    shoot(s, "palvor-device-properties");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_DEVICE_PROPERTIES, &out, known.get());
  // One message in all: the refused name gave it, and the accepted one added none.
  EXPECT_EQ(shown_ids(), std::vector<int>{4821});
  EXPECT_EQ(alias("PR000401"), "RECEPTION");
  EXPECT_STREQ(out.name, "RECEPTION");
  EXPECT_STREQ(out.deviceId, "PR000401");
  EXPECT_STREQ(out.location, "Second floor");
  EXPECT_EQ(by_value(out.notSaved), 0);
  // The caller's reference is updated along with the output record, so both carry the new name.
  EXPECT_STREQ(r.name, "RECEPTION");
  // Name and location are saved together under a single reset, and the refused attempt caused
  // none.
  EXPECT_EQ(m.resets(), 1u);
}

// A server without an alias shows its ID as its name, so entering the ID means having no alias.
// The ID is typed in small letters to show that case doesn't matter: "pr000403" still counts as
// PR000403 and isn't stored as an alias.
TEST_F(PropertiesTest, RenamingToTheOwnIdClearsTheAlias) {
  add("PR000403", "dunmar");
  discover_all();
  ASSERT_EQ(DMSetBrellocAlias("PR000403", "OLDNAME"), 0);
  DeviceRef r = make_ref("PR000403", "OLDNAME", DM_MODEL_DUNMAR_1PORT);
  DeviceInfoRecord out{};
  record_resets();
  ui::driver().Expect(palvor::kQbPropCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    EXPECT_EQ(s.GetActivePage()->GetDlgItemText(1124), "OLDNAME");
    type_into(*s.GetActivePage(), 1124, "pr000403");
    s.PressButton(ui::PSBTN_OK);
  });
  // With no known-server list there is nothing to compare the name with, and the rename still
  // works.
  Palvor(&r, PALVOR_DEVICE_PROPERTIES, &out, nullptr);
  EXPECT_EQ(alias("PR000403"), "");
  EXPECT_STREQ(r.name, "");
}

// Pasting brings in the whole text at once rather than key by key, so it needs its own check. The
// test leaves open what exactly becomes of "BAD NAME/1" and only demands that neither the blank
// nor the slash is saved.
TEST_F(PropertiesTest, PastedRefusedCharactersNeverReachTheServer) {
  add("PR000404", "dunmar");
  discover_all();
  DeviceRef r = make_ref("PR000404", "", DM_MODEL_DUNMAR_1PORT);
  record_resets();
  ui::driver().Expect(palvor::kQbPropCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto* e = s.GetActivePage()->item<QLineEdit>(1124);
    e->setFocus();
    e->selectAll();
    QApplication::clipboard()->setText("BAD NAME/1");
    // Goes through the edit's own paste shortcut; setting the text directly would not take the
    // path a user takes.
    ui::press_key(e, Qt::Key_V, Qt::ControlModifier);
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_DEVICE_PROPERTIES, nullptr, nullptr);
  const std::string saved = alias("PR000404");
  EXPECT_EQ(saved.find_first_of(" /"), std::string::npos) << saved;
  // Needed because the search above also finds nothing in an empty string, so a paste that was
  // lost altogether would otherwise pass.
  EXPECT_FALSE(saved.empty());
}

// A changed name followed by Cancel must leave no trace: no alias, no reset and no reset dialog.
TEST_F(PropertiesTest, CancelLeavesTheRecordAndTheServerAlone) {
  auto& m = add("PR000405", "dunmar");
  discover_all();
  DeviceRef r = make_ref("PR000405", "", DM_MODEL_DUNMAR_1PORT);
  DeviceInfoRecord out{};
  std::strcpy(out.name, "unchanged");
  ui::driver().Expect(palvor::kQbPropCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    type_into(*s.GetActivePage(), 1124, "OTHER");
    s.PressButton(ui::PSBTN_CANCEL);
  });
  Palvor(&r, PALVOR_DEVICE_PROPERTIES, &out, nullptr);
  EXPECT_STREQ(out.name, "unchanged");
  // The one field that does change. It started at zero, so the 1 was set by the call and tells the
  // caller that nothing was saved.
  EXPECT_EQ(by_value(out.notSaved), 1);
  EXPECT_EQ(m.resets(), 0u);
  EXPECT_EQ(opened(palvor::kResetDialog), 0);
  EXPECT_EQ(alias("PR000405"), "");
}

// The expected tabs are built from what the library reports for each server, not from a fixed
// list, so the test holds for whatever ports the simulated models have.
TEST_F(PropertiesTest, OnePagePerPortInTheServersOrder) {
  add("QB000406", "sendra");
  add("PR000407", "dunmar");
  discover_all();
  struct Case {
    DeviceRef ref;
  } cases[] = {{make_ref("QB000406", "", DM_MODEL_SENDRA)},
               {make_ref("PR000407", "", DM_MODEL_DUNMAR_1PORT)}};
  std::vector<std::vector<std::string>> seen;
  for (Case& c : cases) {
    DMPortList ports{};
    ports.size = sizeof ports;
    ASSERT_EQ(DMGetPorts(c.ref.deviceId, &ports), 0);
    std::vector<std::string> expected = {"General"};
    // Indexed by port type, with a blank for the unused 0. A port list of types 2 and 1, for
    // example, would give General, Parallel Port 1, Serial Port, in the list's order and not
    // sorted by type.
    const char* names[] = {"", "Serial Port", "Parallel Port 1", "Parallel Port 2", "Internal Card"};
    for (uint32_t i = 0; i < ports.count; ++i) expected.push_back(names[ports.portType[i]]);
    // The optional pages follow the ports in a fixed order, diagnostics before remote boot load.
    if (DMGetBrellocCaps(c.ref.deviceId, DMCAP_DIAG_PAGE)) expected.push_back("Diagnostics");
    // A first-generation model ends with its remote boot load page.
    if (DMGetBrellocCaps(c.ref.deviceId, DMCAP_RBL)) expected.push_back("RBL Page");
    ui::driver().Expect(palvor::kQbPropCaption, [&](ui::ModalWindow& w) {
      auto& s = w.as<ui::PropertySheet>();
      EXPECT_EQ(tabs(s), expected) << c.ref.deviceId;
      s.PressButton(ui::PSBTN_CANCEL);
    });
    // Opens the sheet class directly rather than through Palvor(), which makes the result of the
    // modal loop available to check.
    palvor::CUiQbProp sheet(&c.ref, nullptr);
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
  }
}

// Stores speed 3, which the page has no entry for. The page falls back to 9600, and pressing OK
// without touching anything replaces the stored 3 with 7.
TEST_F(PropertiesTest, SerialBaudOutsideTheTableShows9600AndOkWritesIt) {
  add("QB000408", "sendra");
  discover_all();
  DMPortList ports{};
  ports.size = sizeof ports;
  ASSERT_EQ(DMGetPorts("QB000408", &ports), 0);
  int serial = -1;
  for (uint32_t i = 0; i < ports.count; ++i)
    if (ports.portType[i] == DM_PORT_SERIAL) serial = static_cast<int>(i);
  // The index is used below both for the configuration entry and for the page, so a model without
  // a serial port has to stop the test here.
  ASSERT_GE(serial, 0);
  DMPortConfig config{};
  config.size = sizeof config;
  ASSERT_EQ(DMGetPortConfig("QB000408", &config), 0);
  // Only the speed is changed; the rest of the entry keeps what discover_all() wrote.
  config.entry[serial].speed = 3;
  ASSERT_EQ(DMSetPortConfig("QB000408", &config), 0);

  DeviceRef r = make_ref("QB000408", "", DM_MODEL_SENDRA);
  record_resets();
  std::string shown_baud;
  std::vector<std::string> parity;
  ui::driver().Expect(palvor::kQbPropCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    // Page 0 is General, so the port at index i has its page at i + 1.
    ASSERT_TRUE(s.SetActivePage(serial + 1));
    auto& p = *s.GetActivePage();
    EXPECT_EQ(p.template_id(), palvor::kPageSerial);
    shown_baud = ui::GetItemText(p.GetDlgItem(1118), ui::GetCurSel(p.GetDlgItem(1118)));
    for (int i = 0; i < ui::GetCount(p.GetDlgItem(1103)); ++i)
      parity.push_back(ui::GetItemText(p.GetDlgItem(1103), i));
    shoot(s, "palvor-device-properties-serial");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_DEVICE_PROPERTIES, nullptr, nullptr);
  EXPECT_EQ(shown_baud, "9600");
  EXPECT_EQ(parity, (std::vector<std::string>{"Odd", "Even", "None"}));
  DMPortConfig after{};
  after.size = sizeof after;
  ASSERT_EQ(DMGetPortConfig("QB000408", &after), 0);
  EXPECT_EQ(by_value(after.entry[serial].speed), 7u);
}

// An address must have exactly twelve hexadecimal digits and lie from 400000000000 to
// 7FFFFFFFFFFF. A bad one is caught when the page is left, which is why the handler keeps trying
// to switch to page 0.
TEST_F(PropertiesTest, LocallyAdministeredAddressIsTwelveDigitsInItsRange) {
  mgmt::DeviceConfig c;
  c.name = "PR000409";
  c.family = mgmt::SimFamily::Miravo;
  c.model_code = mgmt::default_model_code(c.family);
  c.interface_code = 4;  // token ring
  c.reset_silence_ms = 0;
  add(std::move(c));
  discover_all();
  // Confirms that the simulated interface is reported as token ring before the handler goes
  // looking for the token-ring page.
  ASSERT_EQ(DMGetBrellocCaps("PR000409", DMCAP_NETWORK_TYPE), DM_NET_TOKEN_RING);
  DeviceRef r = make_ref("PR000409", "", DM_MODEL_MIRAVO_3PORT);
  record_resets();
  ui::driver().Expect(palvor::kQbPropCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    ui::PropertyPage* tr = nullptr;
    for (int i = 0; i < s.GetPageCount(); ++i)
      if (s.GetPage(i)->template_id() == palvor::kPageTokenRing) tr = s.GetPage(i);
    ASSERT_NE(tr, nullptr);
    ASSERT_TRUE(s.SetActivePage(tr));
    // Setting the tick and then clicking runs the page's click handling but may toggle the tick
    // off again: 1, then 0 after the click. The check two lines down clicks once more in that
    // case, so the box ends up ticked.
    tr->CheckDlgButton(1157, 1);
    tr->ClickDlgItem(1157);
    if (!tr->IsDlgButtonChecked(1157)) tr->ClickDlgItem(1157);
    // In turn: eleven digits, one below the lowest address, one above the highest, and twelve
    // characters of which the last is no digit.
    for (const char* bad : {"40000000000", "3FFFFFFFFFFF", "800000000000", "40000000000\""}) {
      tr->SetDlgItemText(1156, bad);
      EXPECT_FALSE(s.SetActivePage(0)) << bad;
    }
    // The highest allowed address is accepted, so the limit itself belongs to the range.
    tr->SetDlgItemText(1156, "7FFFFFFFFFFF");
    EXPECT_TRUE(s.SetActivePage(0));
    ASSERT_TRUE(s.SetActivePage(tr));
    tr->SetDlgItemText(1156, "400000000001");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_DEVICE_PROPERTIES, nullptr, nullptr);
  // One message for each of the four bad addresses, and none for the two good ones.
  EXPECT_EQ(shown_ids(), (std::vector<int>{61630, 61630, 61630, 61630}));
  // The token-ring record: flags, then the address the adapter takes at
  // its next start.
  const auto* rec = model("PR000409").store().find(0x50, 0x0A00);
  ASSERT_NE(rec, nullptr);
  ASSERT_GE(rec->size(), 10u);
  // The address takes bytes 4 to 9, one byte for two digits: "400000000001" becomes 40 00 00 00 00
  // 01.
  EXPECT_EQ((std::vector<uint8_t>(rec->begin() + 4, rec->begin() + 10)),
            (std::vector<uint8_t>{0x40, 0, 0, 0, 0, 0x01}));
  EXPECT_EQ(model("PR000409").resets(), 1u);
}

// --- passwords ---------------------------------------------------------------------------------

TEST_F(PropertiesTest, PasswordPagesFollowTheModelAndFirmware) {
  add("PR000410", "dunmar", -1, "V05.30a");
  add("PR000411", "dunmar", -1, "V05.20a");
  add("PR000412", "miravo");
  discover_all();
  struct Case {
    const char* id;
    int key_or_notice;  // the template of a port page of this class, per port type
  };
  // Builds the expected templates: the administrator page first, then one page per port in the
  // server's order. A port of type 2, for instance, gives 1029 for class 2, 1032 for class 1 and
  // 1031 for class 0.
  auto port_pages = [&](const char* id, int cls) {
    DMPortList ports{};
    ports.size = sizeof ports;
    EXPECT_EQ(DMGetPorts(id, &ports), 0);
    std::vector<int> t = {palvor::kPageDevPwd};
    for (uint32_t i = 0; i < ports.count; ++i) {
      switch (ports.portType[i]) {
        case 1: t.push_back(cls == 2 ? 1028 : cls == 1 ? 1034 : 1037); break;
        case 2: t.push_back(cls == 2 ? 1029 : cls == 1 ? 1032 : 1031); break;
        case 3: t.push_back(cls == 2 ? 1027 : cls == 1 ? 1033 : 1036); break;
        case 4: t.push_back(cls == 2 ? 1030 : cls == 1 ? 1035 : 1038); break;
      }
    }
    return t;
  };
  const std::pair<const char*, int> cases[] = {{"PR000410", 2}, {"PR000411", 1}, {"PR000412", 0}};
  for (auto [id, cls] : cases) {
    DeviceRef r = make_ref(id);
    std::vector<int> seen;
    ui::driver().Expect(palvor::kSecurityCaption, [&](ui::ModalWindow& w) {
      auto& s = w.as<ui::PropertySheet>();
      seen = templates(s);
      if (cls != 2) {
        s.SetActivePage(1);
        shoot(s, std::string("palvor-passwords-notice-") + id);
      }
      s.PressButton(ui::PSBTN_CANCEL);
    });
    Palvor(&r, PALVOR_PASSWORDS, nullptr, nullptr);
    EXPECT_EQ(seen, port_pages(id, cls)) << id;
  }
}

// The two entries differ only in case and are still accepted as equal, because printer passwords
// are compared and stored in capitals. The administrator password below does distinguish case.
TEST_F(PropertiesTest, PrinterPasswordsAreWrittenInCapitalsAndResetOnce) {
  auto& m = add("PR000413", "dunmar", -1, "V05.30a");
  discover_all();
  DeviceRef r = make_ref("PR000413");
  record_resets();
  ui::driver().Expect(palvor::kSecurityCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    ASSERT_GE(s.GetPageCount(), 2);
    // Page 0 is the administrator's, so page 1 belongs to the first port, here Parallel Port 1.
    ASSERT_TRUE(s.SetActivePage(1));
    auto& k = *s.GetActivePage();
    type_into(k, 1130, "abc");
    type_into(k, 1131, "ABC");
    shoot(s, "palvor-passwords-printer");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_PASSWORDS, nullptr, nullptr);
  DMPortSecurityInfo info{};
  ASSERT_EQ(DMGetPortSecurityInfo("PR000413", &info), 0);
  EXPECT_STREQ(info.szKeyParallel1, "ABC");
  EXPECT_EQ(m.resets(), 1u);
  EXPECT_EQ(opened(palvor::kResetDialog), 1);
}

// Capitals must reach beyond ASCII: the accented letter is C3 A9 as typed and C3 89 once in
// capitals.
TEST_F(PropertiesTest, LeavingAPrinterPasswordPageShowsBothTextsInCapitals) {
  auto& m = add("PR000440", "dunmar", -1, "V05.30a");
  discover_all();
  DeviceRef r = make_ref("PR000440");
  record_resets();
  ui::driver().Expect(palvor::kSecurityCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    ASSERT_GE(s.GetPageCount(), 2);
    ASSERT_TRUE(s.SetActivePage(1));
    auto& k = *s.GetActivePage();
    type_into(k, 1130, "abc\xc3\xa9");  // abc with e acute
    type_into(k, 1131, "AbC\xc3\xa9");
    // Leaving the page is what rewrites both edits. The page object stays valid while another page
    // is active, so its texts can still be read.
    ASSERT_TRUE(s.SetActivePage(0));
    EXPECT_EQ(k.GetDlgItemText(1130), "ABC\xc3\x89");
    EXPECT_EQ(k.GetDlgItemText(1131), "ABC\xc3\x89");
    // Still the administrator's change: going back and pressing OK writes it.
    ASSERT_TRUE(s.SetActivePage(1));
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_PASSWORDS, nullptr, nullptr);
  DMPortSecurityInfo info{};
  ASSERT_EQ(DMGetPortSecurityInfo("PR000440", &info), 0);
  // The edits hold the capital letter as two UTF-8 bytes, but the library returns it as the single
  // byte C9.
  EXPECT_STREQ(info.szKeyParallel1, "ABC\xc9");
  EXPECT_EQ(m.resets(), 1u);
}

// Visits the printer page and comes back first, so that both opening and leaving a page are shown
// not to count as a change.
TEST_F(PropertiesTest, OkWithoutChangesWritesNothingAndDoesNotReset) {
  auto& m = add("PR000414", "dunmar", -1, "V05.30a");
  discover_all();
  DeviceRef r = make_ref("PR000414");
  ui::driver().Expect(palvor::kSecurityCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    s.SetActivePage(1);
    s.SetActivePage(0);
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_PASSWORDS, nullptr, nullptr);
  EXPECT_EQ(m.resets(), 0u);
  EXPECT_EQ(opened(palvor::kResetDialog), 0);
  // 2 means no password is set; the next test gets 0 once there is one.
  EXPECT_EQ(DMHasPassword("PR000414"), 2);  // still none
}

// Case counts here: "Secret1" confirmed by "secret1" is refused with message 61627 and the sheet
// stays open.
TEST_F(PropertiesTest, AdministratorPasswordMustBeConfirmed) {
  auto& m = add("PR000415", "dunmar", -1, "V05.30a");
  discover_all();
  DeviceRef r = make_ref("PR000415");
  record_resets();
  ui::driver().Expect(palvor::kSecurityCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& p = *s.GetActivePage();
    EXPECT_EQ(p.template_id(), palvor::kPageDevPwd);
    type_into(p, 1130, "Secret1");
    type_into(p, 1131, "secret1");
    s.PressButton(ui::PSBTN_OK);
    EXPECT_TRUE(s.is_running());
    // Only the confirmation is typed again, so the first edit must have kept its text through the
    // refusal.
    type_into(p, 1131, "Secret1");
    shoot(s, "palvor-passwords-administrator");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_PASSWORDS, nullptr, nullptr);
  EXPECT_EQ(shown_ids(), std::vector<int>{61627});
  EXPECT_EQ(DMHasPassword("PR000415"), 0);
  EXPECT_EQ(DMValidatePassword("PR000415", "Secret1"), 0);
  EXPECT_EQ(m.resets(), 1u);

  // The password is never read back: the edits show a placeholder, and an
  // untouched placeholder writes nothing.
  ui::messages().clear();
  // Opens the sheet a second time, now with a password stored, and presses OK without typing.
  ui::driver().Expect(palvor::kSecurityCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& p = *s.GetActivePage();
    EXPECT_NE(p.GetDlgItemText(1130), "Secret1");
    EXPECT_FALSE(p.GetDlgItemText(1130).empty());
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_PASSWORDS, nullptr, nullptr);
  EXPECT_EQ(DMValidatePassword("PR000415", "Secret1"), 0);
  // Still the one reset from the first sheet; the count runs over the whole test.
  EXPECT_EQ(m.resets(), 1u);
}

// --- removing a service -------------------------------------------------------------------

TEST_F(PropertiesTest, UncfgTcpipRemovesInOrderAndStopsAtTheFirstFailure) {
  auto& m = add("PR000416", "dunmar");
  discover_all();
  DeviceRef r = make_ref("PR000416");
  // Communities and traps on the print server.
  DMSnmpCommunityConfig comm{};
  comm.size = sizeof comm;
  comm.count = 1;
  std::strcpy(comm.community[0].szName, "ops");
  comm.community[0].access = DM_SNMP_READ_ONLY;
  ASSERT_EQ(DMConfigSnmpCommunity("PR000416", 0, &comm), 0);
  DMSnmpTrapsConfig traps{};
  traps.size = sizeof traps;
  traps.enabled = 1;
  ASSERT_EQ(DMConfigSnmpTraps("PR000416", 0, &traps), 0);
  // Makes the server refuse to delete record 0x0F02. As 0x0F01 is still there afterwards, 0x0F02
  // must come first in the order, and its failure ends the removal.
  m.store().refuse(0x50, 0x0F02, 2, mgmt::RecordStore::kDelete);
  record_resets();

  // Answers the confirmation with Yes. It has to be queued before the call that asks.
  ui::messages().Script(ui::IDYES);
  QbUncfg(&r, PS_TYPE_TCPIP);
  // The confirmation and at least one report of the failure.
  ASSERT_GE(shown().size(), 2u);
  EXPECT_NE(m.store().find(0x50, 0x0F01), nullptr);  // the communities stay
  EXPECT_EQ(m.resets(), 0u);

  m.store().clear_refusals();
  ui::messages().clear();
  ui::messages().Script(ui::IDYES);
  QbUncfg(&r, PS_TYPE_TCPIP);
  EXPECT_EQ(shown().size(), 1u);  // only the confirmation
  EXPECT_EQ(m.store().find(0x50, 0x0F01), nullptr);
  EXPECT_EQ(m.store().find(0x50, 0x0F02), nullptr);
  // The total for both runs, so the one that failed didn't reset the server.
  EXPECT_EQ(m.resets(), 1u);
  EXPECT_EQ(opened(palvor::kResetDialog), 1);
}

// Nobody has logged in to a directory here. The confirmation, logged with ID 0, still comes first,
// and only after the Yes does message 61592 end the attempt without a reset.
TEST_F(PropertiesTest, UncfgDirectoryServicesNeedsADirectoryLogin) {
  auto& m = add("PR000417", "dunmar");
  discover_all();
  DeviceRef r = make_ref("PR000417");
  ui::messages().Script(ui::IDYES);
  QbUncfg(&r, PS_TYPE_NDS_PS);
  EXPECT_EQ(shown_ids(), (std::vector<int>{0, 61592}));
  EXPECT_EQ(m.resets(), 0u);
}

// Changes speed, line feed and ECP in one go and checks that all three reach the server with one
// reset.
TEST_F(PropertiesTest, ParallelPortSettingsAndTheEcpWarning) {
  auto& m = add("PR000418", "dunmar");
  discover_all();
  DeviceRef r = make_ref("PR000418", "", DM_MODEL_DUNMAR_1PORT);
  ASSERT_EQ(DMGetBrellocCaps("PR000418", DMCAP_NO_ECP), 0);  // ECP offered
  DMPortConfig before{};
  before.size = sizeof before;
  ASSERT_EQ(DMGetPortConfig("PR000418", &before), 0);
  // Sets a known starting point, so that the ticks seen on the page and the values saved later can
  // only come from this test.
  before.entry[0].speed = 2;
  before.entry[0].parallel.ecp = 0;
  ASSERT_EQ(DMSetPortConfig("PR000418", &before), 0);
  record_resets();
  ui::driver().Expect(palvor::kQbPropCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    ASSERT_TRUE(s.SetActivePage(1));
    auto& p = *s.GetActivePage();
    ASSERT_EQ(p.template_id(), palvor::kPageParallel);
    EXPECT_TRUE(p.IsDlgButtonChecked(1180));  // Medium
    EXPECT_TRUE(p.GetDlgItem(1113)->isEnabled());
    // The radio buttons' IDs don't follow the stored speeds: 1180 is speed 2, 1184 is speed 3 and
    // 1182, in the next test, is speed 4.
    p.CheckRadioButton(1179, 1184, 1184);     // High
    p.CheckDlgButton(1111, 1);
    // A real click rather than a set tick, since the warning, message 59198, comes from the page's
    // click handling. The tick stays on after it.
    p.ClickDlgItem(1113);  // ticking ECP warns
    EXPECT_TRUE(p.IsDlgButtonChecked(1113));
    shoot(s, "palvor-device-properties-parallel");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_DEVICE_PROPERTIES, nullptr, nullptr);
  EXPECT_EQ(shown_ids(), std::vector<int>{59198});
  DMPortConfig after{};
  after.size = sizeof after;
  ASSERT_EQ(DMGetPortConfig("PR000418", &after), 0);
  EXPECT_EQ(by_value(after.entry[0].speed), 3u);
  EXPECT_EQ(by_value(after.entry[0].parallel.autoLineFeed), 1u);
  EXPECT_EQ(by_value(after.entry[0].parallel.ecp), 1u);
  EXPECT_EQ(m.resets(), 1u);
}

// The stored entry combines speed 4 with ECP on. The page must show ECP unticked and greyed out
// all the same, so the stored flag alone doesn't decide what appears.
TEST_F(PropertiesTest, SoftwareControlledPortOpensWithEcpOff) {
  add("PR000420", "dunmar");
  discover_all();
  DMPortConfig before{};
  before.size = sizeof before;
  ASSERT_EQ(DMGetPortConfig("PR000420", &before), 0);
  before.entry[0].speed = 4;
  before.entry[0].parallel.ecp = 1;
  ASSERT_EQ(DMSetPortConfig("PR000420", &before), 0);
  DeviceRef r = make_ref("PR000420", "", DM_MODEL_DUNMAR_1PORT);
  ui::driver().Expect(palvor::kQbPropCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    ASSERT_TRUE(s.SetActivePage(1));
    auto& p = *s.GetActivePage();
    EXPECT_TRUE(p.IsDlgButtonChecked(1182));
    EXPECT_FALSE(p.IsDlgButtonChecked(1113));
    EXPECT_FALSE(p.GetDlgItem(1113)->isEnabled());
    s.PressButton(ui::PSBTN_CANCEL);
  });
  Palvor(&r, PALVOR_DEVICE_PROPERTIES, nullptr, nullptr);
  // The checks on the page sit inside the handler, so this makes sure the sheet really opened and
  // they were run.
  EXPECT_EQ(opened(palvor::kQbPropCaption), 1);
}

// The model has a single port, so the list offers one entry, and that port's type is what gets
// saved with the switch.
TEST_F(PropertiesTest, DiagnosticsPagePrintsOnTheChosenPort) {
  add("PR000419", "dunmar");
  discover_all();
  DeviceRef r = make_ref("PR000419", "", DM_MODEL_DUNMAR_1PORT);
  record_resets();
  std::vector<std::string> ports;
  ui::driver().Expect(palvor::kQbPropCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    ui::PropertyPage* diag = nullptr;
    for (int i = 0; i < s.GetPageCount(); ++i)
      if (s.GetPage(i)->template_id() == palvor::kPageDiag) diag = s.GetPage(i);
    ASSERT_NE(diag, nullptr);
    ASSERT_TRUE(s.SetActivePage(diag));
    for (int i = 0; i < ui::GetCount(diag->GetDlgItem(1167)); ++i)
      ports.push_back(ui::GetItemText(diag->GetDlgItem(1167), i));
    diag->CheckDlgButton(1166, 1);
    diag->ClickDlgItem(1168);
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_DEVICE_PROPERTIES, nullptr, nullptr);
  EXPECT_EQ(ports, std::vector<std::string>{"Parallel Port 1"});
  EXPECT_TRUE(shown().empty());
  uint32_t on = 0, port = 0;
  ASSERT_EQ(DMGetDiagPageConfig("PR000419", &on, &port), 0);
  EXPECT_EQ(on, 1u);
  EXPECT_EQ(port, static_cast<uint32_t>(DM_PORT_PARALLEL1));
}

// Calls discover() and not discover_all(), which would write a port configuration and remove the
// very case under test.
TEST_F(PropertiesTest, ServerWithoutPortConfigurationGetsOneFromItsPortList) {
  auto& m = add("QB000421", "sendra");
  discover();
  DMPortConfig none{};
  none.size = sizeof none;
  ASSERT_EQ(DMGetPortConfig("QB000421", &none), DM_ERR_NOT_CONFIGURED);
  DMPortList ports{};
  ports.size = sizeof ports;
  ASSERT_EQ(DMGetPorts("QB000421", &ports), 0);
  DeviceRef r = make_ref("QB000421", "", DM_MODEL_SENDRA);
  record_resets();
  int pages = 0;
  ui::driver().Expect(palvor::kQbPropCaption, [&](ui::ModalWindow& w) {
    pages = w.as<ui::PropertySheet>().GetPageCount();
    // OK with nothing edited still writes here, because the server has no configuration yet: one
    // is made from its port list, and that costs a reset.
    w.as<ui::PropertySheet>().PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_DEVICE_PROPERTIES, nullptr, nullptr);
  // A lower bound, as optional pages may follow General and the port pages.
  EXPECT_GE(pages, 1 + static_cast<int>(ports.count));
  DMPortConfig after{};
  after.size = sizeof after;
  ASSERT_EQ(DMGetPortConfig("QB000421", &after), 0);
  ASSERT_EQ(by_value(after.count), by_value(ports.count));
  for (uint32_t i = 0; i < ports.count; ++i) EXPECT_EQ(by_value(after.entry[i].portType), by_value(ports.portType[i]));
  EXPECT_EQ(m.resets(), 1u);
}

// The server is silenced only after discovery, so it is known but can no longer be read. No sheet
// and no message may appear, and the caller learns of it through notSaved alone.
TEST_F(PropertiesTest, UnreadablePortListOpensNothing) {
  auto& m = add("PR000422", "dunmar");
  discover();
  set_down("PR000422", true);
  DeviceRef r = make_ref("PR000422", "", DM_MODEL_DUNMAR_1PORT);
  DeviceInfoRecord out{};
  Palvor(&r, PALVOR_DEVICE_PROPERTIES, &out, nullptr);
  EXPECT_EQ(opened(palvor::kQbPropCaption), 0);
  EXPECT_TRUE(shown().empty());
  EXPECT_EQ(by_value(out.notSaved), 1);
  EXPECT_EQ(m.resets(), 0u);
}

// Puts two token-ring servers through the same steps. With source routing ticked, control 1160
// must stay disabled on the first-generation one and become enabled on the other.
TEST_F(PropertiesTest, FirstGenerationTokenRingHasNoRouteChoice) {
  for (auto [name, family, type] : {std::tuple{"QB000423", "colvy", DM_MODEL_COLVY},
                                    std::tuple{"PR000424", "miravo", DM_MODEL_MIRAVO_3PORT}}) {
    mgmt::DeviceConfig c;
    c.name = name;
    c.family = mgmt::parse_family(family);
    c.model_code = std::string(family) == "colvy" ? 2 : mgmt::default_model_code(c.family);
    c.interface_code = 4;  // token ring
    c.reset_silence_ms = 0;
    add(std::move(c));
  }
  discover_all();
  record_resets();
  for (auto [name, type, routes] : {std::tuple{"QB000423", DM_MODEL_COLVY, false},
                                    std::tuple{"PR000424", DM_MODEL_MIRAVO_3PORT, true}}) {
    DeviceRef r = make_ref(name, "", type);
    // Starts as the opposite of the expected value, so the test fails if the handler never gets as
    // far as reading the control.
    bool enabled = !routes;
    ui::driver().Expect(palvor::kQbPropCaption, [&](ui::ModalWindow& w) {
      auto& s = w.as<ui::PropertySheet>();
      ui::PropertyPage* tr = nullptr;
      for (int i = 0; i < s.GetPageCount(); ++i)
        if (s.GetPage(i)->template_id() == palvor::kPageTokenRing) tr = s.GetPage(i);
      ASSERT_NE(tr, nullptr) << name;
      ASSERT_TRUE(s.SetActivePage(tr));
      tr->CheckDlgButton(1163, 1);  // source routing
      // Tells the page of the click directly. Clicking the box would also toggle the tick that was
      // just set.
      tr->OnCommand(1163, ui::Notify::Clicked);
      enabled = tr->GetDlgItem(1160)->isEnabled();
      s.PressButton(ui::PSBTN_CANCEL);
    });
    Palvor(&r, PALVOR_DEVICE_PROPERTIES, nullptr, nullptr);
    EXPECT_EQ(enabled, routes) << name;
  }
}

}  // namespace
