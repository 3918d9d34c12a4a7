// The wizard's NetWare paths against simulated print servers and the
// stand-in NetWare world bound in process: Next and Back along the
// directory and bindery routes, the records and objects each save makes,
// what the save keeps of the device's record, the rights check of a chosen
// context, the refusals of the type page, and no reset after a cancel.
#include <QTreeWidget>

#include "netware_binding.h"
#include "keslo.h"
#include "nw_bindery.h"
#include "platform/nwworld.h"
#include "platform/registry.h"
#include "wizard_fixture.h"

namespace {

using namespace gorlan_test;
using namespace gorlan;

// FS1 is supervised, FS2 only read. ADMIN.ACME holds every right on its
// own object and on SALES and WEST, but none worth having on EAST.
constexpr const char* kWorld = R"({"attached": ["FS1", "FS2"],
  "file_servers": [
    {"name": "FS1", "access_level": 51, "tree": "ACME_TREE",
     "queues": [{"name": "Q1"}, {"name": "Q3"}],
     "objects": [{"name": "SUPERVISOR", "type": "0x0100"}, {"name": "JOE", "type": "0x0100"},
                 {"name": "FS1", "type": "0x0400"}, {"name": "FS2", "type": "0x0400"}]},
    {"name": "FS2", "access_level": 68, "queues": [{"name": "Q1"}]}],
  "directory": {"tree": "ACME_TREE", "context": "SALES.ACME", "user": "ADMIN.ACME",
    "authenticated": true,
    "objects": [{"name": "ACME", "class": "Organization"},
                {"name": "SALES.ACME", "class": "Organizational Unit"},
                {"name": "EAST.SALES.ACME", "class": "Organizational Unit"},
                {"name": "WEST.SALES.ACME", "class": "Organizational Unit"},
                {"name": "ADMIN.ACME", "class": "User"},
                {"name": "ANN.SALES.ACME", "class": "User"},
                {"name": "SYS.SALES.ACME", "class": "Volume"},
                {"name": "QA.SALES.ACME", "class": "Queue"}],
    "queues": [{"name": "QA.SALES.ACME", "attributes": {"8": "FS1\\Q1"}}],
    "rights": [{"subject": "ADMIN.ACME", "object": "ADMIN.ACME", "rights": 31},
               {"subject": "ADMIN.ACME", "object": "SALES.ACME", "rights": 31},
               {"subject": "ADMIN.ACME", "object": "WEST.SALES.ACME", "rights": 31},
               {"subject": "ADMIN.ACME", "object": "EAST.SALES.ACME", "rights": 1}]}})";

template <class T>
T sized() {
  T t;
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  t.size = sizeof t;
  return t;
}

class NetWareWizardTest : public WizardTest {
 protected:
  void SetUp() override {
    brelloc_test::bind_netware_client_in_process();
    WizardTest::SetUp();
    world(kWorld);
    ui::driver().Always(kResetDialog, [this](ui::ModalWindow& w) {
      ++resets;
      w.EndDialog(ui::IDOK);
    });
  }
  void world(const std::string& text) {
    std::string error;
    ASSERT_TRUE(nwworld::load_fixture_text(text, &error)) << error;
  }
  // A three-port print server of its own for each test: the library keeps
  // what it read of a device for the whole process.
  std::string start(const std::string& name = {}) {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    device = "PR07" + std::to_string(1000 + std::hash<std::string>{}(test) % 9000) +
             std::to_string(started++);
    model = &add(device, "dunmar", 8);
    discover();
    ref = make_ref(device, name);
    return device;
  }
  int run() { return StartSetupWizard(&ref, nullptr, nullptr); }
  static QTreeWidget* tree(ui::DialogBase& d, int id) {
    return qobject_cast<QTreeWidget*>(d.GetDlgItem(id));
  }
  static QTreeWidgetItem* find(QTreeWidget* t, const std::string& text) {
    auto found = t->findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }
  static void select(QTreeWidget* t, QTreeWidgetItem* item) {
    ASSERT_NE(item, nullptr);
    t->setCurrentItem(item);
    item->setSelected(true);
  }
  static void double_click(QTreeWidget* t, QTreeWidgetItem* item) {
    select(t, item);
    emit t->itemDoubleClicked(item, 0);
  }
  static std::vector<std::string> rows(ui::DialogBase& d, int column) {
    std::vector<std::string> out;
    QWidget* list = d.GetDlgItem(1053);
    for (int r = 0; r < ui::GetCount(list); ++r) out.push_back(ui::GetItemText(list, r, column));
    return out;
  }
  // The fillers of the NetWare route: the mode button and the port.
  static std::map<int, Filler> route(int mode_button) {
    return {{kPageService, click(1174)}, {kPageNovellType, click(mode_button)},
            {kPagePortSelect, click(1178)}};
  }
  // Fills the directory queue page with QA, once although asked twice.
  static void assign_nds(ui::PropertyPage& p) {
    QTreeWidget* t = tree(p, 1051);
    select(t, find(t, "QA"));
    EXPECT_TRUE(p.ClickDlgItem(1043));
    double_click(t, find(t, "QA"));
  }
  // The primary file server FS1, and on the queue page Q1 and Q3 of FS1.
  static void choose_primary(ui::PropertyPage& p) {
    QWidget* list = p.GetDlgItem(1053);
    ASSERT_EQ(ui::GetCount(list), 1);  // FS2 is not supervised
    ui::SetCurSel(list, 0);
    p.OnCommand(1053, ui::Notify::SelChange);
    EXPECT_EQ(p.GetDlgItemText(1057), "FS1");
  }
  // Q1 and Q3 of FS1; Q1 asked twice, the second time by a double click.
  static void assign_bindery(ui::PropertyPage& p) {
    QTreeWidget* t = tree(p, 1051);
    QTreeWidgetItem* fs1 = find(t, "FS1");
    ASSERT_NE(fs1, nullptr);
    if (fs1->childCount() == 0) double_click(t, fs1);
    select(t, find(t, "Q1"));
    EXPECT_TRUE(p.ClickDlgItem(1043));
    double_click(t, find(t, "Q1"));
    select(t, find(t, "Q3"));
    EXPECT_TRUE(p.ClickDlgItem(1043));
  }

  std::string device;
  mgmt::DeviceModel* model = nullptr;
  DeviceRef ref{};
  int resets = 0;
  int started = 0;
};

// Next along each NetWare route and Back along it again, then the save:
// the record written, the objects made, and the reset.
TEST_F(NetWareWizardTest, DirectoryRouteSavesTheRecordAndMakesTheObjects) {
  const std::string id = start("NDSHOST");
  std::vector<int> forward, backward, again;
  ui::driver().Expect(kSheet, [&](ui::ModalWindow& w) {
    auto& s = sheet_of(w);
    auto fill = route(1117);
    fill[kPageNdsQueue] = assign_nds;
    forward = next_to_finish(s, fill, true);
    backward = back_to_start(s);
    again = next_to_finish(s, fill);
    s.PressButton(ui::PSBTN_FINISH);
  });
  EXPECT_EQ(run(), SETUP_WIZARD_SAVED);
  const std::vector<int> expected{kPageWelcome, kPageName,       kPageService,  kPageNovellType,
                                  kPageNdsContext, kPagePortSelect, kPageNdsQueue, kPageLptSpeed,
                                  kPageFinish};
  EXPECT_EQ(forward, expected);
  EXPECT_EQ(backward, std::vector<int>(expected.rbegin(), expected.rend()));
  EXPECT_EQ(again, expected);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(model->resets(), 1u);

  auto r = sized<DMNdsPsConfig>();
  ASSERT_EQ(DMGetNDSPSConfig(id.c_str(), &r), 0);
  EXPECT_STREQ(r.tree, "ACME_TREE");
  EXPECT_STREQ(r.context, "SALES.ACME");
  EXPECT_EQ(by_value(r.scanInterval), 4u);
  ASSERT_EQ(by_value(r.queueCount), 1u);
  EXPECT_EQ(by_value(r.queues[0].portType), uint32_t(DM_PORT_PARALLEL1));
  EXPECT_STREQ(r.queues[0].queue, "QA.SALES.ACME");
  ASSERT_EQ(by_value(r.printerCount), 1u);
  EXPECT_STREQ(r.printers[0].name, "NDSHOST-LPT1");
  EXPECT_STREQ(r.printers[0].context, "SALES.ACME");
  NWDSContextHandle c = NWDSCreateContext();
  NWDSSetContext(c, DCK_NAME_CONTEXT, "[Root]");
  char dn[514] = {};
  NWDSObjectInfo info{};
  EXPECT_EQ(NWDSReadObjectInfo(c, "NDSHOST.SALES.ACME", dn, &info), 0);
  EXPECT_STREQ(info.baseClass, "Print Server");
  EXPECT_EQ(NWDSReadObjectInfo(c, "NDSHOST-LPT1.SALES.ACME", dn, &info), 0);
  EXPECT_STREQ(info.baseClass, "Printer");
  NWDSFreeContext(c);
}

TEST_F(NetWareWizardTest, BinderyRouteSavesTheRecordAndMakesThePrintServer) {
  const std::string id = start();
  std::vector<int> forward, backward;
  std::vector<std::string> queues, servers;
  ui::driver().Expect(kSheet, [&](ui::ModalWindow& w) {
    auto& s = sheet_of(w);
    auto fill = route(1118);
    fill[kPageBinderyFs] = choose_primary;
    fill[kPageBinderyQueue] = [&](ui::PropertyPage& p) {
      assign_bindery(p);
      queues = rows(p, 0);
      servers = rows(p, 1);
    };
    forward = next_to_finish(s, fill, true);
    backward = back_to_start(s);
    next_to_finish(s, fill);
    s.PressButton(ui::PSBTN_FINISH);
  });
  EXPECT_EQ(run(), SETUP_WIZARD_SAVED);
  const std::vector<int> expected{kPageWelcome,   kPageName,         kPageService,
                                  kPageNovellType, kPageBinderyFs,    kPagePortSelect,
                                  kPageBinderyQueue, kPageLptSpeed,   kPageFinish};
  EXPECT_EQ(forward, expected);
  EXPECT_EQ(backward, std::vector<int>(expected.rbegin(), expected.rend()));
  // Q1 once although asked twice.
  EXPECT_EQ(queues, (std::vector<std::string>{"Q1", "Q3"}));
  EXPECT_EQ(servers, (std::vector<std::string>{"FS1", "FS1"}));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(resets, 1);

  auto r = sized<DMBinderyPsConfig>();
  ASSERT_EQ(DMGetBinderyPSConfig(id.c_str(), &r), 0);
  EXPECT_STREQ(r.primaryFileServer, "FS1");
  EXPECT_EQ(by_value(r.scanInterval), 4u);
  ASSERT_EQ(by_value(r.queueCount), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(by_value(r.queues[i].portType), uint32_t(DM_PORT_PARALLEL1));
    EXPECT_STREQ(r.queues[i].fileServer, "FS1");
  }
  const std::string snap = nwworld::print_services_snapshot();
  EXPECT_NE(snap.find("\"" + id + "\""), std::string::npos) << snap;
}

// The wizard shows neither the users to notify nor the ports' notify flags:
// a save writes back what the device held.
TEST_F(NetWareWizardTest, SavesKeepTheNotifyUsersAndFlagsOfTheDevice) {
  struct Case {
    int mode_button;
  };
  for (const Case c : {Case{1117}, Case{1118}}) {
    SCOPED_TRACE(c.mode_button);
    const std::string id = start();
    if (c.mode_button == 1117) {
      auto n = sized<DMNdsPsConfig>();
      std::strcpy(n.tree, "ACME_TREE");
      std::strcpy(n.context, "SALES.ACME");
      std::strcpy(n.password, "pw");
      n.queueCount = 1;
      n.queues[0].portType = DM_PORT_PARALLEL2;
      std::strcpy(n.queues[0].queue, "QA.SALES.ACME");
      n.printerCount = 1;
      n.printers[0].portType = DM_PORT_PARALLEL2;
      std::strcpy(n.printers[0].context, "SALES.ACME");
      n.notifyCount = 1;
      n.notify[0].portType = DM_PORT_PARALLEL2;
      n.notify[0].objectKind = 256;
      std::strcpy(n.notify[0].name, "ANN.SALES.ACME");
      n.portCount = 3;
      n.ports[1] = {DM_PORT_PARALLEL2, 1, 1, {}};
      ASSERT_EQ(DMConfigNDSPS(id.c_str(), &n), 0);
    } else {
      auto b = sized<DMBinderyPsConfig>();
      std::strcpy(b.primaryFileServer, "FS1");
      std::strcpy(b.password, "Secret");
      b.queueCount = 1;
      b.queues[0] = {DM_PORT_PARALLEL2, "FS1", "Q1"};
      b.notifyCount = 1;
      b.notify[0] = {DM_PORT_PARALLEL2, 256, "FS1", "JOE"};
      b.portCount = 3;
      b.ports[1] = {DM_PORT_PARALLEL2, 1, 1, {}};
      ASSERT_EQ(DMConfigBinderyPS(id.c_str(), &b), 0);
    }
    ui::driver().Expect(kSheet, [&](ui::ModalWindow& w) {
      auto& s = sheet_of(w);
      auto fill = route(c.mode_button);
      fill[kPagePortSelect] = click(1177);  // the port that has the queue
      const auto pages = next_to_finish(s, fill);
      EXPECT_EQ(pages.back(), kPageFinish);
      if (pages.back() != kPageFinish) {
        s.PressButton(ui::PSBTN_CANCEL);
        return;
      }
      s.PressButton(ui::PSBTN_FINISH);
    });
    EXPECT_EQ(run(), SETUP_WIZARD_SAVED);
    for (auto& e : errors) ADD_FAILURE() << e;
    if (c.mode_button == 1117) {
      auto r = sized<DMNdsPsConfig>();
      ASSERT_EQ(DMGetNDSPSConfig(id.c_str(), &r), 0);
      ASSERT_EQ(by_value(r.notifyCount), 1u);
      EXPECT_STREQ(r.notify[0].name, "ANN.SALES.ACME");
      EXPECT_EQ(by_value(r.ports[1].notifyError), 1u);
      EXPECT_EQ(by_value(r.ports[1].notifyForm), 1u);
      EXPECT_EQ(by_value(r.passwordSet), 1u);  // and the password stays
    } else {
      auto r = sized<DMBinderyPsConfig>();
      ASSERT_EQ(DMGetBinderyPSConfig(id.c_str(), &r), 0);
      ASSERT_EQ(by_value(r.notifyCount), 1u);
      EXPECT_STREQ(r.notify[0].name, "JOE");
      EXPECT_EQ(by_value(r.ports[1].notifyError), 1u);
      EXPECT_EQ(by_value(r.ports[1].notifyForm), 1u);
      EXPECT_EQ(by_value(r.passwordSet), 1u);
    }
    errors.clear();
  }
}

// The print server's objects are made in the chosen container: the right
// asked is the user's on that container, whatever it holds on itself.
// Cancel afterwards writes nothing and resets nothing.
TEST_F(NetWareWizardTest, ChosenContextNeedsTheSupervisorRightOnItAndCancelWritesNothing) {
  const std::string id = start();
  std::vector<std::string> shown;
  auto choose = [&](const char* unit) {
    ui::driver().Expect(kNdsContextDlg, [unit](ui::ModalWindow& w) {
      auto& d = w.as<ui::Dialog>();
      QTreeWidget* t = tree(d, 1005);
      if (std::string(unit) == "EAST") shoot(w, "gorlan_nds_context_dialog");
      select(t, find(t, unit));
      d.ClickDlgItem(ui::IDOK);
      if (::testing::Test::HasFatalFailure()) d.EndDialog(ui::IDCANCEL);
    });
  };
  ui::driver().Expect(kSheet, [&](ui::ModalWindow& w) {
    auto& s = sheet_of(w);
    auto fill = route(1117);
    for (int guard = 0; guard < 10 && active_id(s) != kPageNdsContext; ++guard) {
      if (auto f = fill.find(active_id(s)); f != fill.end()) f->second(*s.GetActivePage());
      s.PressButton(ui::PSBTN_NEXT);
    }
    ASSERT_EQ(active_id(s), kPageNdsContext);
    auto& page = *s.GetActivePage();
    shown.push_back(page.GetDlgItemText(1191));
    choose("EAST");
    EXPECT_TRUE(page.ClickDlgItem(1052));
    shown.push_back(page.GetDlgItemText(1191));
    choose("WEST");
    page.ClickDlgItem(1052);
    shown.push_back(page.GetDlgItemText(1191));
    s.PressButton(ui::PSBTN_CANCEL);
  });
  EXPECT_EQ(run(), SETUP_WIZARD_CANCELLED);
  EXPECT_EQ(shown, (std::vector<std::string>{"SALES.ACME", "SALES.ACME", "WEST.SALES.ACME"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("You do not have sufficient rights to configure objects in this context"),
            std::string::npos) << errors[0];
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(model->resets(), 0u);
  auto r = sized<DMNdsPsConfig>();
  EXPECT_EQ(DMGetNDSPSConfig(id.c_str(), &r), 13);  // still not configured
}

// Leaving the type page runs the mode's checks; a refusal keeps the user there.
TEST_F(NetWareWizardTest, TypePageRefusesAModeTheDeviceOrWorkstationCannotTake) {
  const std::string id = start();
  auto b = sized<DMBinderyPsConfig>();
  std::strcpy(b.primaryFileServer, "FS1");
  b.queueCount = 1;
  b.queues[0] = {DM_PORT_PARALLEL1, "FS1", "Q1"};
  ASSERT_EQ(DMConfigBinderyPS(id.c_str(), &b), 0);
  std::vector<int> after;
  ui::driver().Expect(kSheet, [&](ui::ModalWindow& w) {
    auto& s = sheet_of(w);
    auto fill = route(1117);
    for (int guard = 0; guard < 10 && active_id(s) != kPageNovellType; ++guard) {
      if (auto f = fill.find(active_id(s)); f != fill.end()) f->second(*s.GetActivePage());
      s.PressButton(ui::PSBTN_NEXT);
    }
    ASSERT_EQ(active_id(s), kPageNovellType);
    shoot(w, "gorlan_page_1033_type");
    s.GetActivePage()->ClickDlgItem(1117);
    s.PressButton(ui::PSBTN_NEXT);  // a bindery print server is not made NDS
    after.push_back(active_id(s));
    s.PressButton(ui::PSBTN_NEXT);  // the check runs again
    after.push_back(active_id(s));
    s.GetActivePage()->ClickDlgItem(1118);
    s.PressButton(ui::PSBTN_NEXT);
    after.push_back(active_id(s));
    s.PressButton(ui::PSBTN_CANCEL);
  });
  EXPECT_EQ(run(), SETUP_WIZARD_CANCELLED);
  EXPECT_EQ(after, (std::vector<int>{kPageNovellType, kPageNovellType, kPageBinderyFs}));
  ASSERT_EQ(errors.size(), 2u);
  for (const std::string& e : errors)
    EXPECT_NE(e.find("already configured for bindery mode operation"), std::string::npos) << e;
}

}  // namespace
