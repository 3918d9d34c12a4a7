// The Microsoft networking sheet against simulated print servers, browsing
// the smb layer's local network.
#include <QApplication>
#include <QListWidget>
#include <QTreeWidget>

#include "kestrad_records.h"
#include "service_sim.h"
#include "platform/smb.h"

#include "../src/nt_sheet.h"
#include "packed.h"
#include "palvor_fixture.h"

namespace {

using namespace palvor_test;
namespace smb = platform::smb;

// The record the failure test has the store refuse.
constexpr uint16_t kRecSmb = 0x2002;

// Joins a simulated print server to the smb layer's local network, whose domains, servers and
// shares the tests add themselves. A test opens the sheet through Palvor and afterwards checks the
// record, the messages, the resets and the caller's out record.
class NtTest : public PalvorTest {
 protected:
  void SetUp() override {
    PalvorTest::SetUp();
    // The local network belongs to the smb layer, not to the fixture, so it is switched on and
    // emptied before each test and emptied again after it.
    smb::use_local_network(true);
    smb::local_reset();
  }
  void TearDown() override {
    smb::local_reset();
    PalvorTest::TearDown();
  }
  // The model code, family and type must describe the same device; the defaults are a three-port
  // one. Tests for other models pass all of them, such as 1, "sendra" and DM_MODEL_SENDRA.
  DeviceRef start(const std::string& name, int model = 8, const std::string& family = "dunmar",
                  int type = DM_MODEL_DUNMAR_3PORT) {
    add(name, family, model);
    discover();
    ui::driver().Always(palvor::kResetDialog, [this](ui::ModalWindow& w) {
      // The text is taken before the dialog closes; the number of entries also serves as the count
      // of dialogs shown.
      reset_texts.push_back(w.as<ui::Dialog>().GetDlgItemText(1247));
      w.EndDialog(ui::IDOK);
    });
    return make_ref(name, "", type);
  }
  static std::vector<int> page_ids(const ui::PropertySheet& s) {
    std::vector<int> ids;
    for (int i = 0; i < s.GetPageCount(); ++i) ids.push_back(s.GetPage(i)->template_id());
    return ids;
  }
  // Unlike a checked read, this passes the result code back if asked, because a missing record is
  // a valid answer in some tests. A caller that leaves rc out gets the structure whatever the
  // result.
  static DMSmbPsConfig smbps(const std::string& name, int* rc = nullptr) {
    DMSmbPsConfig c{};
    c.size = sizeof c;
    const int r = DMGetSMBPSConfig(name.c_str(), 0, &c);
    if (rc) *rc = r;
    return c;
  }
  static std::vector<std::string> list_items(QWidget* list) {
    std::vector<std::string> items;
    for (int i = 0; i < ui::GetCount(list); ++i) items.push_back(ui::GetItemText(list, i));
    return items;
  }
  // Stands for the caller's record; its notSaved field is 1 until a session has been saved.
  DeviceInfoRecord out{};
  std::vector<std::string> reset_texts;
};

// Follows a first configuration from start to end: the suggested workgroup, the domain list, the
// share name button, the refusal of an empty share name, and the record written at OK.
TEST_F(NtTest, ANewConfigurationGetsTheWorkgroupAndEveryPortAShareName) {
  // The first generation keeps no defaults: a print server never configured
  // for Microsoft printing answers that it has no record.
  DeviceRef r = start("QB000501", 1, "sendra", DM_MODEL_SENDRA);
  auto& m = model("QB000501");
  int rc = 0;
  smbps("QB000501", &rc);
  // Makes sure that the device really starts without a record, on which the rest of the test
  // depends.
  ASSERT_EQ(rc, DM_ERR_NOT_CONFIGURED);
  smb::local_add_domain("SALES");
  // A name starting with a dollar sign must not be offered.
  smb::local_add_domain("$HIDDEN");
  smb::local_add_domain("ENGINEERING");
  ui::driver().Expect(palvor::kNtSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    EXPECT_EQ(page_ids(s), (std::vector<int>{171, 167, 169, 168, 152}));
    auto& name = *s.GetActivePage();
    QApplication::processEvents();  // the domain list fills once the page shows
    // The list is sorted: ENGINEERING was added last but comes first.
    EXPECT_EQ(list_items(name.GetDlgItem(1243)), (std::vector<std::string>{"ENGINEERING", "SALES"}));
    EXPECT_EQ(name.GetDlgItemText(1241), "WORKGROUP");
    // Index 1 of the sorted list is SALES; choosing it must copy the name into the workgroup
    // field.
    ui::SetCurSel(name.GetDlgItem(1243), 1);
    EXPECT_EQ(name.GetDlgItemText(1241), "SALES");
    shoot(s, "palvor-microsoft-name");
    s.SetActivePage(1);
    auto& lpt1 = *s.GetActivePage();
    EXPECT_EQ(lpt1.GetDlgItemText(1236), "");
    // The refused page change leaves this page active, so lpt1 can go on being edited.
    EXPECT_FALSE(s.SetActivePage(0));  // 61477: no share name
    // Filled before the defaults button is pressed, to show that the button fills only what is
    // empty.
    lpt1.SetDlgItemText(1235, "Front desk");
    lpt1.ClickDlgItem(1214);
    EXPECT_EQ(lpt1.GetDlgItemText(1236), "QB_LPT1");
    EXPECT_EQ(lpt1.GetDlgItemText(1235), "Front desk");  // filled fields stay
    shoot(s, "palvor-microsoft-port");
    s.PressButton(ui::PSBTN_OK);
  });
  // Neither 0 nor 1, so the 0 found at the end must have been written by the call.
  out.notSaved = 7;
  Palvor(&r, PALVOR_SMB, &out, nullptr);
  // Only the refused page change produced a message; the final OK went through, although the other
  // port pages have no share name.
  EXPECT_EQ(shown_ids(), std::vector<int>{61477});
  const DMSmbPsConfig c = smbps("QB000501", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(std::string(c.szWorkgroup), "SALES");
  EXPECT_EQ(std::string(c.port[0].szShare), "QB_LPT1");
  EXPECT_EQ(std::string(c.port[0].szDescription), "Front desk");
  // Pages never shown are written as they were read: a print server that
  // had no record has no share names for them.
  EXPECT_EQ(std::string(c.port[1].szShare), "");
  EXPECT_EQ(std::string(c.port[2].szShare), "");
  EXPECT_EQ(std::string(c.port[2].szDescription), "");
  EXPECT_EQ(m.resets(), 1u);
  ASSERT_EQ(reset_texts.size(), 1u);
  // A match at position 0 means that the text starts with these words; what follows them is left
  // open.
  EXPECT_EQ(reset_texts[0].rfind("Changes saved.", 0), 0u);
  EXPECT_EQ(by_value(out.notSaved), 0);
}

// No domain is added here, so the list must fall back to the single entry WORKGROUP rather than
// stay empty.
TEST_F(NtTest, ANetworkWithoutDomainsOffersTheWorkgroup) {
  DeviceRef r = start("PR000502", 6, "dunmar", DM_MODEL_DUNMAR_1PORT);
  ui::driver().Expect(palvor::kNtSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    // The list is filled from the event loop after the page appears, so events have to run before
    // it is read.
    QApplication::processEvents();
    EXPECT_EQ(list_items(s.GetActivePage()->GetDlgItem(1243)),
              std::vector<std::string>{"WORKGROUP"});
    s.PressButton(ui::PSBTN_CANCEL);
  });
  // Taken before the sheet opens, as the yardstick for Cancel having written nothing.
  const auto before = model("PR000502").store().size();
  out.notSaved = 0;
  Palvor(&r, PALVOR_SMB, &out, nullptr);
  // Cancel writes nothing and leaves the caller's record not saved.
  EXPECT_EQ(model("PR000502").store().size(), before);
  EXPECT_EQ(model("PR000502").resets(), 0u);
  EXPECT_EQ(by_value(out.notSaved), 1);
}

// Each page alone accepts the name; the clash between two ports is found at OK, which then leaves
// the sheet open.
TEST_F(NtTest, ShareNamesMustBeUniqueExactlyAsTyped) {
  DeviceRef r = start("PR000503");
  ui::driver().Expect(palvor::kNtSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    s.SetActivePage(1);
    s.GetActivePage()->SetDlgItemText(1236, "PR_LPT1");
    s.SetActivePage(2);
    s.GetActivePage()->SetDlgItemText(1236, "PR_LPT1");
    s.PressButton(ui::PSBTN_OK);
    EXPECT_TRUE(s.is_running());
    // Selects the page afresh, so the edit does not depend on which page the refused OK left
    // active.
    s.SetActivePage(2);
    s.GetActivePage()->SetDlgItemText(1236, "pr_lpt1");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_SMB, &out, nullptr);
  ASSERT_FALSE(shown().empty());
  EXPECT_EQ(shown()[0].text, "Share name \"PR_LPT1\" is not unique.");
  // Exactly one message: the second OK passes, as "pr_lpt1" differs from "PR_LPT1" in letter case.
  EXPECT_EQ(shown().size(), 1u);
  const DMSmbPsConfig c = smbps("PR000503");
  EXPECT_EQ(std::string(c.port[0].szShare), "PR_LPT1");
  EXPECT_EQ(std::string(c.port[1].szShare), "pr_lpt1");
  EXPECT_EQ(model("PR000503").resets(), 1u);
}

// Two sessions on one device. The first changes only the letter case and must leave the alias
// alone; the second gives a new name that must reach both the device and the caller.
TEST_F(NtTest, RenamingChangesTheAliasButALetterCaseChangeWritesNothing) {
  DeviceRef r = start("PR000504");
  ASSERT_EQ(DMSetBrellocAlias("PR000504", "LOBBY"), 0);
  // The reference must carry the alias too, since make_ref was given an empty name.
  std::strcpy(r.name, "LOBBY");
  ui::driver().Expect(palvor::kNtSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    auto& p = *s.GetActivePage();
    EXPECT_EQ(p.GetDlgItemText(1124), "LOBBY");
    p.SetDlgItemText(1124, "lobby");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_SMB, &out, nullptr);
  char alias[100] = {};
  ASSERT_EQ(DMGetBrellocAlias("PR000504", alias, sizeof alias), 0);
  EXPECT_STREQ(alias, "LOBBY");

  ui::driver().Expect(palvor::kNtSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    // Goes in through the field's typing filter, which drops the space and the exclamation mark
    // and turns letters to capitals: "hall 2!" becomes "HALL2".
    type_into(*s.GetActivePage(), 1124, "hall 2!");
    EXPECT_EQ(s.GetActivePage()->GetDlgItemText(1124), "HALL2");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_SMB, &out, nullptr);
  ASSERT_EQ(DMGetBrellocAlias("PR000504", alias, sizeof alias), 0);
  EXPECT_STREQ(alias, "HALL2");
  EXPECT_STREQ(out.name, "HALL2");
}

// Starts with burst on at 8192, clears the box and checks that 1440 is written as both the size in
// use and the maximum.
TEST_F(NtTest, SmbBurstAtOrBelow1440IsOffAndOffWrites1440) {
  DeviceRef r = start("PR000505");
  DMSmbBurstConfig b{};
  b.size = sizeof b;
  b.packetSize = 8192;
  b.maxPacketSize = 8192;
  b.burstOn = 1;
  ASSERT_EQ(DMConfigSMBBurst("PR000505", &b), 0);
  ui::driver().Expect(palvor::kNtSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    // The burst page is the last one, however many port pages the model has.
    s.SetActivePage(s.GetPageCount() - 1);
    auto& p = *s.GetActivePage();
    EXPECT_EQ(p.IsDlgButtonChecked(1185), 1);
    EXPECT_EQ(ui::GetItemText(p.GetDlgItem(1191), ui::GetCurSel(p.GetDlgItem(1191))), "8192");
    shoot(s, "palvor-microsoft-smb-burst");
    p.ClickDlgItem(1185);
    // With the box cleared there is no size to choose, so the list is disabled.
    EXPECT_FALSE(p.GetDlgItem(1191)->isEnabled());
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_SMB, &out, nullptr);
  DMSmbBurstConfig after{};
  after.size = sizeof after;
  ASSERT_EQ(DMGetSMBBurstConfig("PR000505", &after), 0);
  EXPECT_EQ(uint16_t(after.packetSize), 1440u);
  EXPECT_EQ(uint16_t(after.maxPacketSize), 1440u);
  EXPECT_EQ(after.burstOn, 0);
}

// Only the first port's page is opened. The workgroup, a configured second port and a third port
// with no share name must all come through the write unchanged.
TEST_F(NtTest, PortPagesNeverShownKeepWhatWasRead) {
  DeviceRef r = start("PR000508");
  DMSmbPsConfig before = smbps("PR000508");
  std::strcpy(before.szWorkgroup, "SALES");
  std::strcpy(before.port[1].szShare, "BACKROOM");
  std::strcpy(before.port[1].szDescription, "Back room plotter");
  // An empty share beside a description, to see that no default name is slipped in for it.
  std::strcpy(before.port[2].szShare, "");
  std::strcpy(before.port[2].szDescription, "No share yet");
  ASSERT_EQ(DMConfigSMBPS("PR000508", 0, &before), 0);
  ui::driver().Expect(palvor::kNtSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    // Page 0 is the name page, so page 1 belongs to port[0].
    s.SetActivePage(1);
    s.GetActivePage()->SetDlgItemText(1236, "FRONT");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_SMB, &out, nullptr);
  // The empty share name of the third port raises no message, because its page was never shown.
  EXPECT_TRUE(shown_ids().empty());
  const DMSmbPsConfig c = smbps("PR000508");
  EXPECT_EQ(std::string(c.szWorkgroup), "SALES");
  EXPECT_EQ(std::string(c.port[0].szShare), "FRONT");
  EXPECT_EQ(std::string(c.port[1].szShare), "BACKROOM");
  EXPECT_EQ(std::string(c.port[1].szDescription), "Back room plotter");
  // Not a default name either, where the record had none.
  EXPECT_EQ(std::string(c.port[2].szShare), "");
  EXPECT_EQ(std::string(c.port[2].szDescription), "No share yet");
}

// The size offered after ticking comes from the record's maximum, not from the size in use.
// Pressing the defaults button replaces that maximum with the device's default one.
TEST_F(NtTest, TickingSmbBurstAgainOffersTheRecordsMaximum) {
  struct Case {
    const char* what;
    // A size in use of 1440 makes the box start out cleared; larger ones make it start ticked.
    uint16_t in_use, max;
    bool defaults;        // "Use Defaults" pressed first
    const char* offered;  // after the box is cleared and ticked again
  };
  // A maximum of 5000 is not in the list, and 4096 is offered for it. In the last row the device's
  // default of 8192 must win over the 16384 in the record.
  const Case cases[] = {
      {"burst on", 8192, 12288, false, "12288"},
      {"burst off, a maximum kept", 1440, 16384, false, "16384"},
      {"a maximum the list does not offer", 1440, 5000, false, "4096"},
      {"after the defaults", 8192, 16384, true, "8192"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Gives PR000520 to PR000523, a fresh device for each row, so no row sees another's record.
    const std::string name = "PR00052" + std::to_string(n++);
    DeviceRef r = start(name);
    DMSmbBurstConfig b{};
    b.size = sizeof b;
    b.packetSize = c.in_use;
    b.maxPacketSize = c.max;
    ASSERT_EQ(DMConfigSMBBurst(name.c_str(), &b), 0);
    // The device's defaults: 4096 in use, 8192 at most.
    std::vector<uint8_t> defaults(18);
    // Two sizes, low byte first: 00 10 at offset 6 is 0x1000, or 4096, and 00 20 at offset 8 is
    // 0x2000, or 8192.
    defaults[6] = 0x00, defaults[7] = 0x10, defaults[8] = 0x00, defaults[9] = 0x20;
    model(name).services().set_status(53, 3, 0, defaults);
    ui::driver().Expect(palvor::kNtSheetCaption, [&](ui::ModalWindow& w) {
      auto& s = w.as<ui::PropertySheet>();
      s.SetActivePage(s.GetPageCount() - 1);
      auto& p = *s.GetActivePage();
      QWidget* combo = p.GetDlgItem(1191);
      if (c.defaults) p.ClickDlgItem(1179);
      // Some rows start with the box already cleared, so it is clicked only if ticked; every row
      // then reaches the same cleared state before the second click.
      if (p.IsDlgButtonChecked(1185)) p.ClickDlgItem(1185);
      EXPECT_EQ(ui::GetCurSel(combo), -1);
      p.ClickDlgItem(1185);
      ASSERT_EQ(p.IsDlgButtonChecked(1185), 1);
      EXPECT_TRUE(combo->isEnabled());
      EXPECT_EQ(ui::GetItemText(combo, ui::GetCurSel(combo)), c.offered);
      s.PressButton(ui::PSBTN_CANCEL);
    });
    Palvor(&r, PALVOR_SMB, &out, nullptr);
  }
}

// Refuses the record first for writing, then for reading, and checks that each failure has its own
// message.
TEST_F(NtTest, AFailedRecordWriteIsReportedAndSkipsTheReset) {
  DeviceRef r = start("PR000506");
  auto& m = model("PR000506");
  m.store().refuse(0x50, kRecSmb, 2, mgmt::RecordStore::kWrite);
  ui::driver().Expect(palvor::kNtSheetCaption, [&](ui::ModalWindow& w) {
    w.as<ui::PropertySheet>().PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_SMB, &out, nullptr);
  EXPECT_EQ(shown_ids(), std::vector<int>{61508});
  EXPECT_EQ(m.resets(), 0u);
  EXPECT_TRUE(reset_texts.empty());
  // A failed write counts as not saved, just as a cancel does.
  EXPECT_EQ(by_value(out.notSaved), 1);

  ui::messages().clear();
  m.store().refuse(0x50, kRecSmb, 2, mgmt::RecordStore::kRead);
  Palvor(&r, PALVOR_SMB, &out, nullptr);
  EXPECT_EQ(shown_ids(), std::vector<int>{61515});
  // The count stays at 1, so the failed read kept the second sheet from opening.
  EXPECT_EQ(opened(palvor::kNtSheetCaption), 1);
}

// The prefix follows the model, QB_ for the Sendra and Colvy rows and PR_ for the others, and the
// rest follows the port. The internal port is named LPT1 like a first parallel port.
TEST_F(NtTest, DefaultShareNamesFollowTheModelGeneration) {
  struct Case {
    int type;
    int tmpl;
    uint32_t port;
    const char* share;
  };
  const Case cases[] = {
      {DM_MODEL_SENDRA, palvor::kPageNtParallel2, DM_PORT_PARALLEL2, "QB_LPT2"},
      {DM_MODEL_COLVY, palvor::kPageNtSerial, DM_PORT_SERIAL, "QB_COM1"},
      {DM_MODEL_DUNMAR_3PORT, palvor::kPageNtParallel2, DM_PORT_PARALLEL2, "PR_LPT2"},
      {DM_MODEL_MIRAVO_INTERNAL, palvor::kPageNtInternal, DM_PORT_INTERNAL, "PR_LPT1"},
      {DM_MODEL_SENDRA, palvor::kPageNtInternal, DM_PORT_INTERNAL, "QB_LPT1"},
  };
  for (const Case& c : cases) {
    DeviceRef r = make_ref("PR000507", "", c.type);
    // The page is made on its own, without a sheet or a simulated device, as the default name
    // needs only the type and the port.
    palvor::CUiNtPort page(&r, c.tmpl, c.port, "", "");
    EXPECT_EQ(page.defaults().first, c.share) << c.type << " " << c.port;
  }
}

// The tree is filled one level per call: a null item gives the domains, a domain its servers, and
// a server its disk shares.
TEST_F(NtTest, TheBrowseTreeListsDomainsThenServersAndDiskShares) {
  smb::local_add_domain("SALES");
  // Left out of the tree, so SALES must be the only top-level item.
  smb::local_add_domain("$ADMIN");
  smb::local_add_server("SALES", "FILES1");
  const auto dir = std::filesystem::temp_directory_path() / "palvor-browse";
  smb::local_add_share("FILES1", "RBL", smb::RESOURCETYPE_DISK, dir / "rbl");
  // A printer share beside the disk share, to show that it is left out.
  smb::local_add_share("FILES1", "LASER", smb::RESOURCETYPE_PRINT, dir / "laser");
  QTreeWidget tree;
  palvor::set_browse_images(&tree);
  palvor::fill_browse_tree(&tree, nullptr);
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  QTreeWidgetItem* domain = tree.topLevelItem(0);
  EXPECT_EQ(domain->text(0).toStdString(), "SALES");
  palvor::fill_browse_tree(&tree, domain);
  ASSERT_EQ(domain->childCount(), 1);
  QTreeWidgetItem* server = domain->child(0);
  EXPECT_EQ(server->text(0).toStdString(), "\\\\FILES1");
  // The item's data holds its kind, which tells a server from a share.
  EXPECT_EQ(ui::GetTreeItemData(server), uintptr_t(palvor::kImgServer));
  palvor::fill_browse_tree(&tree, server);
  ASSERT_EQ(server->childCount(), 1);
  EXPECT_EQ(server->child(0)->text(0).toStdString(), "\\\\FILES1\\RBL");
  EXPECT_EQ(ui::GetTreeItemData(server->child(0)), uintptr_t(palvor::kImgShare));
  std::filesystem::remove_all(dir);
}

}  // namespace
