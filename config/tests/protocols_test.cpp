// The protocol task switches, the Novell communications sheet and the alert
// dialog against simulated print servers: what each page writes, cancel,
// refusals and failed writes.
#include <unistd.h>

#include <QLineEdit>

#include <fstream>

#include "kestrad_records.h"
#include "platform/paths.h"

#include "../src/protocol_sheets.h"
#include "palvor_fixture.h"

namespace {

using namespace palvor_test;
using palvor::kPageProIPX;

// Device records of the family tables (class 0x50).
constexpr uint16_t kRecIpx = 0x1201;
// The failure tests pass these ids to the record store's refuse(), so they must be the records the
// library really reads and writes. A wrong id would refuse nothing, and the save would simply
// succeed.
constexpr uint16_t kRecSpx = 0x060c;
constexpr uint16_t kRecTasks = 0x0207;

// Common ground of the protocol tests and, through AlertTest, of the alert tests. A test calls
// start(), queues its steps with Expect, then calls Palvor, which runs those steps while the
// dialog is open. Results are read back from the simulated print server through the DM functions.
// Standing handlers answer the dialogs that appear along the way and leave their texts in
// reset_texts and errors.
class ProtocolsTest : public PalvorTest {
 protected:
  // The network type goes only into the returned reference, not to the simulated server, so a test
  // can show the sheet a Token-Ring device without another server family.
  DeviceRef start(const std::string& name, const std::string& family, int type,
                  int network = DM_NET_ETHERNET) {
    add(name, family);
    discover();
    // Answering OK lets Palvor return. The text of control 1247 is kept because it tells a full
    // save from a partly failed one: only the first starts with "Changes saved."
    ui::driver().Always(palvor::kResetDialog, [this](ui::ModalWindow& w) {
      reset_texts.push_back(w.as<ui::Dialog>().GetDlgItemText(1247));
      w.EndDialog(ui::IDOK);
    });
    ui::driver().Always(130, [this](ui::ModalWindow& w) {
      errors.push_back(w.as<ui::Dialog>().GetDlgItemText(1000));
      w.EndDialog(ui::IDOK);
    });
    DeviceRef r = make_ref(name, "", type);
    r.networkType = network;
    return r;
  }
  static std::vector<int> page_ids(const ui::PropertySheet& s) {
    std::vector<int> ids;
    for (int i = 0; i < s.GetPageCount(); ++i) ids.push_back(s.GetPage(i)->template_id());
    return ids;
  }
  // Looks a page up by template id because its index shifts when a model lacks a page. If the
  // current page refuses to be left, the expectation here fails. For an id that is not in the
  // sheet the test is marked failed, and the active page is returned just so the reference stays
  // valid.
  static ui::PropertyPage& show(ui::PropertySheet& s, int template_id) {
    for (int i = 0; i < s.GetPageCount(); ++i) {
      if (s.GetPage(i)->template_id() != template_id) continue;
      EXPECT_TRUE(s.SetActivePage(i)) << template_id;
      return *s.GetPage(i);
    }
    ADD_FAILURE() << "no page " << template_id;
    return *s.GetActivePage();
  }
  static DMIpxProtocolConfig ipx(const std::string& name) {
    DMIpxProtocolConfig c{};
    c.size = sizeof c;
    EXPECT_EQ(DMGetIPXProtocolConfig(name.c_str(), 0, &c), 0);
    return c;
  }
  std::vector<std::string> reset_texts, errors;
};

// --- protocol task switches -----------------------------------------------------------

TEST_F(ProtocolsTest, TaskSwitchesShowNothingOnModelsWithoutThem) {
  for (auto [name, family] : {std::pair{"PR001201", "miravo"}, std::pair{"QB001202", "sendra"}}) {
    add(name, family);
  }
  discover();
  for (const char* name : {"PR001201", "QB001202"}) {
    DeviceRef r = make_ref(name);
    Palvor(&r, PALVOR_PROTOCOLS, nullptr, nullptr);
  }
  EXPECT_TRUE(ui::driver().opened().empty());
  EXPECT_TRUE(shown().empty());
}

TEST_F(ProtocolsTest, UncheckedTasksAreDisabledAndOnlyNetbiosOrIpxWarn) {
  DeviceRef r = start("PR001203", "dunmar", DM_MODEL_DUNMAR_1PORT);
  auto& m = model("PR001203");
  ui::driver().Expect(palvor::kProtocolSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& p = *s.GetActivePage();
    EXPECT_EQ(p.GetDlgItemText(1041), "PR001203");
    for (int box : {1184, 1185, 1186, 1187}) EXPECT_EQ(p.IsDlgButtonChecked(box), 1) << box;
    shoot(s, "palvor-protocol-enable");
    // TCP/IP and AppleTalk go without a word.
    p.CheckDlgButton(1187, 0);
    p.CheckDlgButton(1186, 0);
    EXPECT_TRUE(p.OnKillActive());
    EXPECT_TRUE(shown().empty());
    // Microsoft printing warns; Cancel keeps the sheet open.
    p.CheckDlgButton(1185, 0);
    // Queued before OK is pressed, because the warning appears and is answered inside PressButton.
    ui::messages().Script(ui::IDCANCEL);
    s.PressButton(ui::PSBTN_OK);
    EXPECT_TRUE(s.is_running());
    ASSERT_EQ(shown_ids(), std::vector<int>{61675});
    // With the box checked again the second OK has nothing to warn about and ends the sheet. Boxes
    // 1186 and 1187 stay off, which leaves the NetWare and SMB bits expected below.
    p.CheckDlgButton(1185, 1);
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_PROTOCOLS, nullptr, nullptr);
  uint32_t tasks = 0;
  ASSERT_EQ(DMGetAllEnabledTasks("PR001203", &tasks), 0);
  EXPECT_EQ(tasks & 0xF, uint32_t(DM_TASK_NETWARE | DM_TASK_SMB));
  EXPECT_EQ(m.resets(), 1u);
  EXPECT_EQ(reset_texts.size(), 1u);
}

TEST_F(ProtocolsTest, TaskSwitchesCancelWritesNothingAndAFailedWriteSkipsTheReset) {
  DeviceRef r = start("PR001204", "dunmar", DM_MODEL_DUNMAR_1PORT);
  auto& m = model("PR001204");
  ui::driver().Expect(palvor::kProtocolSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    s.GetActivePage()->CheckDlgButton(1187, 0);
    s.PressButton(ui::PSBTN_CANCEL);
  });
  Palvor(&r, PALVOR_PROTOCOLS, nullptr, nullptr);
  // Null also shows that merely opening the sheet stores no record.
  EXPECT_EQ(m.store().find(0x50, kRecTasks), nullptr);
  EXPECT_EQ(m.resets(), 0u);

  m.store().refuse(0x50, kRecTasks, 2, mgmt::RecordStore::kWrite);
  ui::driver().Expect(palvor::kProtocolSheetCaption, [&](ui::ModalWindow& w) {
    // No box is touched, yet message 61631 below proves the write was tried: OK saves the tasks
    // even when they are unchanged.
    w.as<ui::PropertySheet>().PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_PROTOCOLS, nullptr, nullptr);
  EXPECT_EQ(shown_ids(), std::vector<int>{61631});
  EXPECT_EQ(m.resets(), 0u);
  // The failed write ends the save early, so neither the reset dialog nor a reset follows when
  // nothing was stored.
  EXPECT_TRUE(reset_texts.empty());
}

// --- Novell communications sheet ---------------------------------------------------------

TEST_F(ProtocolsTest, NovellPagesFollowTheModel) {
  struct Case {
    const char* name;
    const char* family;
    int type;
    std::vector<int> pages;
  };
  const Case cases[] = {
      {"PR001205", "dunmar", DM_MODEL_DUNMAR_1PORT, {161, 162, 163, 164, 209, 1023}},
      {"PR001206", "miravo", DM_MODEL_MIRAVO_3PORT, {161, 162, 163, 164, 209}},
  };
  for (const Case& c : cases) add(c.name, c.family);
  discover();
  for (const Case& c : cases) {
    DeviceRef r = make_ref(c.name, "", c.type);
    ui::driver().Expect(palvor::kProSheetCaption, [&](ui::ModalWindow& w) {
      auto& s = w.as<ui::PropertySheet>();
      EXPECT_EQ(page_ids(s), c.pages) << c.name;
      s.PressButton(ui::PSBTN_CANCEL);
    });
    Palvor(&r, PALVOR_IPX_PROTOCOLS, nullptr, nullptr);
  }
  // The page lists are compared inside the Expect steps. If a sheet never opened, its step would
  // not run and nothing would fail, so the count of unused steps has to be zero.
  EXPECT_EQ(ui::driver().pending(), 0u);
}

TEST_F(ProtocolsTest, NumbersAreBroughtIntoRangeAndSapOffWritesNoInterval) {
  DeviceRef r = start("PR001207", "dunmar", DM_MODEL_DUNMAR_1PORT);
  auto& m = model("PR001207");
  const DMIpxProtocolConfig before = ipx("PR001207");
  ui::driver().Expect(palvor::kProSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& p = show(s, kPageProIPX);
    EXPECT_EQ(p.GetDlgItemInt(1011), int(before.ipxTimeout));
    // Ethernet: the four Ethernet types and Auto-sense, sorted.
    QWidget* frames = p.GetDlgItem(1217);
    std::vector<std::string> items;
    for (int i = 0; i < ui::GetCount(frames); ++i) items.push_back(ui::GetItemText(frames, i));
    EXPECT_EQ(items, (std::vector<std::string>{"Auto-sense", "Ethernet 802.2", "Ethernet 802.3",
                                               "Ethernet II", "Ethernet SNAP"}));
    // Both numbers are out of range: 99 ends as 30 and 0 as 1. The page corrects them without a
    // word, unlike the LIP size, which is refused; show() below also checks that the page lets
    // itself be left.
    p.SetDlgItemText(1011, "99");
    p.SetDlgItemText(1012, "0");
    ui::SetCurSel(frames, ui::FindStringExact(frames, "Ethernet II"));
    shoot(s, "palvor-ipx-ipx");
    auto& sap = show(s, 162);
    // A click flips the box and runs the page's handler. SAP was on, so one click turns it off,
    // and the saved interval must then read back as 0.
    sap.ClickDlgItem(1218);  // SAP off
    EXPECT_EQ(sap.IsDlgButtonChecked(1218), 0);
    shoot(s, "palvor-ipx-sap");
    auto& ncp = show(s, 163);
    ncp.ClickDlgItem(1013);
    shoot(s, "palvor-ipx-ncp");
    // The comma expression makes the page active first and then yields the file name; arguments
    // are evaluated before shoot() runs, so the picture shows that page.
    shoot(s, (show(s, 164), "palvor-ipx-spx"));
    shoot(s, (show(s, 209), "palvor-ipx-lip"));
    shoot(s, (show(s, 1023), "palvor-ipx-ncp-burst"));
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_IPX_PROTOCOLS, nullptr, nullptr);
  EXPECT_TRUE(errors.empty());
  const DMIpxProtocolConfig after = ipx("PR001207");
  EXPECT_EQ(after.ipxTimeout, 30u);  // the capability maximum
  EXPECT_EQ(after.ipxRetries, 1u);   // the minimum
  EXPECT_EQ(after.sapOn, 0u);
  EXPECT_EQ(after.sapInterval, 0u);
  EXPECT_EQ(after.ncpRetries, 10u);  // the defaults
  EXPECT_EQ(after.ncpTimeout, 1u);
  uint32_t frame = 0;
  ASSERT_EQ(DMGetIPXFrameTypeConfig("PR001207", &frame), 0);
  EXPECT_EQ(frame, uint32_t(DM_FRAME_ETHERNET_II));
  EXPECT_EQ(m.resets(), 1u);
  ASSERT_EQ(reset_texts.size(), 1u);
  // rfind with start 0 can match only at the beginning, so this tests a prefix; the rest of the
  // text may differ.
  EXPECT_EQ(reset_texts[0].rfind("Changes saved.", 0), 0u);
}

// Only the reference says Token-Ring. The list follows that network type, so the server's stored
// Ethernet type has no entry, and OK with nothing selected must leave it alone.
TEST_F(ProtocolsTest, TokenRingFramesAndAnUnknownStoredFrameIsKept) {
  DeviceRef r = start("PR001208", "dunmar", DM_MODEL_DUNMAR_1PORT, DM_NET_TOKEN_RING);
  ui::driver().Expect(palvor::kProSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    QWidget* frames = s.GetActivePage()->GetDlgItem(1217);
    std::vector<std::string> items;
    for (int i = 0; i < ui::GetCount(frames); ++i) items.push_back(ui::GetItemText(frames, i));
    EXPECT_EQ(items, (std::vector<std::string>{"Auto-sense", "Token-Ring", "Token-Ring SNAP"}));
    // The print server's Ethernet frame type is not offered: nothing selected.
    EXPECT_EQ(ui::GetCurSel(frames), -1);
    s.PressButton(ui::PSBTN_OK);
  });
  uint32_t stored = 0;
  // This runs before the steps above, which wait until Palvor opens the sheet. The value is then
  // read back, so the final comparison uses what the server reports.
  ASSERT_EQ(DMConfigIPXFrameType("PR001208", DM_FRAME_8022), 0);
  ASSERT_EQ(DMGetIPXFrameTypeConfig("PR001208", &stored), 0);
  Palvor(&r, PALVOR_IPX_PROTOCOLS, nullptr, nullptr);
  uint32_t frame = 0;
  ASSERT_EQ(DMGetIPXFrameTypeConfig("PR001208", &frame), 0);
  EXPECT_EQ(frame, stored);
}

// The size is checked even though the LIP box is off: 100 is below 512, so the page refuses to be
// left and dialog 130 opens once. 1400 is the upper limit itself and passes. The size is stored
// although LIP is off, whereas the SAP interval reads back as 0.
TEST_F(ProtocolsTest, LipSizeOutsideItsRangeBlocksLeavingThePageEvenWithLipOff) {
  DeviceRef r = start("PR001209", "dunmar", DM_MODEL_DUNMAR_1PORT);
  ui::driver().Expect(palvor::kProSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& lip = show(s, 209);
    lip.CheckDlgButton(1135, 0);
    lip.SetDlgItemText(1132, "100");
    EXPECT_FALSE(s.SetActivePage(0));
    EXPECT_EQ(s.GetActivePage(), &lip);
    lip.SetDlgItemText(1132, "1400");
    EXPECT_TRUE(s.SetActivePage(0));
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_IPX_PROTOCOLS, nullptr, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Please specify a value from 512 to 1400 for this field.");
  uint32_t on = 9, size = 0;
  ASSERT_EQ(DMGetLIPConfig("PR001209", &on, &size), 0);
  EXPECT_EQ(on, 0u);
  EXPECT_EQ(size, 1400u);
}

TEST_F(ProtocolsTest, APrintServerWithoutIpxSettingsGetsTheMessageAndNoSheet) {
  // The first generation keeps no IPX settings record (the library answers -1).
  DeviceRef r = start("QB001210", "sendra", DM_MODEL_SENDRA);
  Palvor(&r, PALVOR_IPX_PROTOCOLS, nullptr, nullptr);
  EXPECT_EQ(shown_ids(), std::vector<int>{61516});
  EXPECT_EQ(opened(palvor::kProSheetCaption), 0);
}

TEST_F(ProtocolsTest, AnSpxPageThatCannotReadLeavesTheSheet) {
  DeviceRef r = start("PR001213", "dunmar", DM_MODEL_DUNMAR_1PORT);
  model("PR001213").store().refuse(0x50, kRecSpx, 2, mgmt::RecordStore::kRead);
  ui::driver().Expect(palvor::kProSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    // Index 3 is page 164 in the full list 161, 162, 163, 164, 209, 1023. Activating it meets the
    // refused read, and the page is taken out, so the pages behind it move down by one.
    s.SetActivePage(3);
    EXPECT_EQ(page_ids(s), (std::vector<int>{161, 162, 163, 209, 1023}));
    s.SetActivePage(0);
    s.GetActivePage()->SetDlgItemText(1011, "7");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_IPX_PROTOCOLS, nullptr, nullptr);
  EXPECT_EQ(shown_ids(), std::vector<int>{61526});
  EXPECT_EQ(ipx("PR001213").ipxTimeout, 7u);
}

TEST_F(ProtocolsTest, FailedWritesAreReported) {
  DeviceRef r = start("PR001211", "dunmar", DM_MODEL_DUNMAR_1PORT);
  auto& m = model("PR001211");
  // An SPX write that fails: the sheet still saves and resets, but does not
  // claim the changes were saved.
  m.store().refuse(0x50, kRecSpx, 2, mgmt::RecordStore::kWrite);
  ui::driver().Expect(palvor::kProSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    // The SPX page is visited before OK; its failed write costs one message but not the reset.
    show(s, 164);
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_IPX_PROTOCOLS, nullptr, nullptr);
  EXPECT_EQ(m.resets(), 1u);
  ASSERT_EQ(reset_texts.size(), 1u);
  EXPECT_EQ(reset_texts[0].find("Changes saved."), std::string::npos);
  EXPECT_EQ(shown().size(), 1u);

  // The IPX record itself: 61524 and no reset.
  ui::messages().clear();
  m.store().clear_refusals();
  m.store().refuse(0x50, kRecIpx, 2, mgmt::RecordStore::kWrite);
  ui::driver().Expect(palvor::kProSheetCaption, [&](ui::ModalWindow& w) {
    w.as<ui::PropertySheet>().PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_IPX_PROTOCOLS, nullptr, nullptr);
  EXPECT_EQ(shown_ids(), std::vector<int>{61524});
  EXPECT_EQ(m.resets(), 1u);

  // Cancel writes nothing.
  m.store().clear_refusals();
  const auto before = m.store().size();
  ui::driver().Expect(palvor::kProSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    s.GetActivePage()->SetDlgItemText(1011, "9");
    s.PressButton(ui::PSBTN_CANCEL);
  });
  Palvor(&r, PALVOR_IPX_PROTOCOLS, nullptr, nullptr);
  EXPECT_EQ(m.store().size(), before);
  EXPECT_EQ(m.resets(), 1u);
}

TEST_F(ProtocolsTest, NcpBurstPageWritesItsRecordWithinTheLimits) {
  DeviceRef r = start("PR001212", "dunmar", DM_MODEL_DUNMAR_1PORT);
  ui::driver().Expect(palvor::kProSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& b = show(s, 1023);
    // The box ends checked with the handler run: it is set to 1, the click flips it to 0, and the
    // second click brings it back to 1. Setting a box by CheckDlgButton alone sends no click.
    b.CheckDlgButton(1172, 1);
    b.ClickDlgItem(1172);
    if (!b.IsDlgButtonChecked(1172)) b.ClickDlgItem(1172);
    // 11 is over the page's limit, so leaving is refused and one error is recorded. 6 and the gap
    // 2500 are accepted, which is why errors holds just one entry at the end.
    b.SetDlgItemText(1175, "11");
    EXPECT_FALSE(s.SetActivePage(0));
    b.SetDlgItemText(1175, "6");
    b.SetDlgItemText(1176, "2500");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_IPX_PROTOCOLS, nullptr, nullptr);
  DMNcpBurstConfig c{};
  c.size = sizeof c;
  ASSERT_EQ(DMGetNCPBurstConfig("PR001212", &c), 0);
  EXPECT_EQ(c.on, 1);
  EXPECT_EQ(c.readWindow, 6);
  EXPECT_EQ(uint32_t(c.gap), 2500u);
  EXPECT_EQ(errors.size(), 1u);
}

// --- alert dialog ----------------------------------------------------------------------------------

class AlertTest : public ProtocolsTest {
 protected:
  // The root is set before the base class starts and before windows_dir() is asked, as the path of
  // the ini file is derived from it. A directory left by an earlier process with the same id is
  // removed first, so a test begins with no server named in an ini file.
  void SetUp() override {
    // A system root of this process's own: the tests of this suite run side
    // by side, and each writes or removes the one VELMORA.INI.
    root = std::filesystem::temp_directory_path() / ("palvor-alert-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    platform::paths::set_root(root);
    ProtocolsTest::SetUp();
    ini = platform::paths::windows_dir() / "VELMORA.INI";
    std::filesystem::create_directories(ini.parent_path());
    std::filesystem::remove(ini);
  }
  void TearDown() override {
    std::filesystem::remove(ini);
    ProtocolsTest::TearDown();
    platform::paths::set_root({});
    std::filesystem::remove_all(root);
  }
  std::filesystem::path root;
  void write_ini(const std::string& server) {
    std::ofstream(ini) << "[VELMORA]\nSERVER=" << server << "\n";
  }
  // Makes no expectation about the result: the last test wants the error code, which it receives
  // through rc.
  DMTrelsaConfig trelsa(const std::string& name, int* rc = nullptr) {
    DMTrelsaConfig c{};
    c.size = sizeof c;
    const int r = DMGetTrelsaConfig(name.c_str(), &c);
    if (rc) *rc = r;
    return c;
  }
  std::filesystem::path ini;
};

TEST_F(AlertTest, NoServerAnywhereWarnsAndOpensWithEverythingDisabled) {
  DeviceRef r = start("PR001220", "dunmar", DM_MODEL_DUNMAR_1PORT);
  DMRemoveTrelsaConfig("PR001220");
  ui::driver().Expect(palvor::kAlertServerDialog, [&](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    EXPECT_EQ(d.GetDlgItemText(1232), "No Velmora Server Configured");
    for (int id : {1046, 1229, 1222, 1224, 1225, 1226, 1227})
      EXPECT_FALSE(d.GetDlgItem(id)->isEnabled()) << id;
    shoot(w, "palvor-alert-server-none");
    w.EndDialog(ui::IDCANCEL);
  });
  Palvor(&r, PALVOR_ALERT_SERVER, nullptr, nullptr);
  EXPECT_EQ(shown_ids(), std::vector<int>{61465});
  EXPECT_EQ(opened(palvor::kAlertServerDialog), 1);
}

TEST_F(AlertTest, TheIniServerIsSavedWithTheCheckedAlertsOnly) {
  DeviceRef r = start("PR001221", "dunmar", DM_MODEL_DUNMAR_1PORT);
  DMRemoveTrelsaConfig("PR001221");
  write_ini("VELSRV01");
  ui::driver().Expect(palvor::kAlertServerDialog, [&](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    EXPECT_EQ(d.GetDlgItemText(1232), "VELSRV01");
    d.ClickDlgItem(1229);
    EXPECT_TRUE(d.GetDlgItem(1222)->isEnabled());
    d.ClickDlgItem(1222);
    d.ClickDlgItem(1227);
    shoot(w, "palvor-alert-server");
    d.ClickDlgItem(1221);
    // Alerts off: enable 0 and no kinds, whatever the boxes show.
    d.ClickDlgItem(1229);
    d.ClickDlgItem(1221);
    d.ClickDlgItem(1229);
    // This last save must give the two kinds again without another click on them, so switching
    // alerts off does not clear their boxes. Three saves give three messages 61467.
    d.ClickDlgItem(1221);
    w.EndDialog(ui::IDCANCEL);
  });
  Palvor(&r, PALVOR_ALERT_SERVER, nullptr, nullptr);
  EXPECT_EQ(shown_ids(), (std::vector<int>{61467, 61467, 61467}));
  const DMTrelsaConfig c = trelsa("PR001221");
  EXPECT_EQ(std::string(c.szServer), "VELSRV01");
  EXPECT_EQ(uint32_t(c.on), 1u);
  EXPECT_EQ(uint32_t(c.kinds), 0x44u);
  EXPECT_EQ(model("PR001221").resets(), 0u);  // alerts need no reset
}

TEST_F(AlertTest, AlertsOffWriteNoKinds) {
  DeviceRef r = start("PR001222", "dunmar", DM_MODEL_DUNMAR_1PORT);
  write_ini("VELSRV02");
  ui::driver().Expect(palvor::kAlertServerDialog, [&](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    // The boxes are set without a click; 1224 stays checked while alerts are off, and the save
    // must still write 0 for the kinds.
    d.CheckDlgButton(1229, 0);
    d.CheckDlgButton(1224, 1);
    d.ClickDlgItem(1221);
    w.EndDialog(ui::IDCANCEL);
  });
  Palvor(&r, PALVOR_ALERT_SERVER, nullptr, nullptr);
  const DMTrelsaConfig c = trelsa("PR001222");
  EXPECT_EQ(uint32_t(c.on), 0u);
  EXPECT_EQ(uint32_t(c.kinds), 0u);
}

TEST_F(AlertTest, AServerOnlyOnThePrintServerAsksAndNoOpensNothing) {
  DeviceRef r = start("PR001223", "dunmar", DM_MODEL_DUNMAR_1PORT);
  DMTrelsaConfig c{};
  c.size = sizeof c;
  std::strcpy(c.szServer, "OLDSRV");
  c.on = 1;
  ASSERT_EQ(DMConfigTrelsa("PR001223", &c), 0);
  ui::messages().Script(ui::IDNO);
  Palvor(&r, PALVOR_ALERT_SERVER, nullptr, nullptr);
  EXPECT_EQ(shown_ids(), std::vector<int>{61466});
  EXPECT_EQ(opened(palvor::kAlertServerDialog), 0);

  // Yes opens it with that server; Remove then clears it.
  ui::messages().clear();
  ui::messages().Script(ui::IDYES);
  // The first Yes answers question 61466, the second the removal question 61468; message 61473
  // then follows.
  ui::messages().Script(ui::IDYES);
  ui::driver().Expect(palvor::kAlertServerDialog, [&](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    EXPECT_EQ(d.GetDlgItemText(1232), "OLDSRV");
    d.ClickDlgItem(1046);
    EXPECT_EQ(d.IsDlgButtonChecked(1229), 0);
    w.EndDialog(ui::IDCANCEL);
  });
  Palvor(&r, PALVOR_ALERT_SERVER, nullptr, nullptr);
  EXPECT_EQ(shown_ids(), (std::vector<int>{61466, 61468, 61473}));
  int rc = 0;
  trelsa("PR001223", &rc);
  EXPECT_EQ(rc, DM_ERR_NOT_CONFIGURED);
}

}  // namespace
