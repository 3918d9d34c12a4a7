// The manager against brelloc-sim as a process of its own, over the UDP
// carriages on loopback, with the print servers of scripts/demo: start-up
// with discovery, the names the panes show, a refresh, the TCP/IP sheet saved
// and the print server reset, and the new state read back by a refresh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mainframe.h"
#include "packed.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "resources.h"
#include "sarvid.h"
#include "sibrel.h"
#include "sim_process.h"
#include "snmp_agent.h"
#include "snmpd_peer.h"
#include "private_network.h"
#include "commsettings.h"
#include "platform/registry.h"

namespace {

namespace ui = platform::ui;
namespace d32 = dravik32;
namespace fs = std::filesystem;

constexpr int kTcpipSheet = 61499;     // the configuration library's TCP/IP and SNMP sheet
constexpr int kTcpipAddressPage = 152;  // its IP address page
constexpr int kResetDialog = 227;       // its Resetting progress
constexpr int kErrorDialog = 130;       // the error display

// The demo's print servers, each restarting at once after a reset (the demo's
// own take the ten seconds of a real one).
std::string demo_config(const fs::path& dir) {
  std::ifstream in(BRELLOC_DEMO_SERVERS);
  nlohmann::json j = nlohmann::json::parse(in);
  for (auto& d : j["devices"]) d["reset_silence_ms"] = 0;
  const fs::path out = dir / "servers.json";
  std::ofstream(out) << j.dump();
  return out.string();
}

ui::PropertyPage* page_of(ui::PropertySheet& s, int template_id) {
  for (int i = 0; i < s.GetPageCount(); ++i)
    if (s.GetPage(i)->template_id() == template_id) return s.GetPage(i);
  return nullptr;
}

class ManagerPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ensure_application();
    dir = fs::temp_directory_path() / ("dravik32-peer-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    brelloc_test::use_loopback_ports();
    std::string error;
    ASSERT_TRUE(sim.start(BRELLOC_SIM_PATH, demo_config(dir), &error)) << error;
    // Waits advance the fake clock once the receive thread had its chance.
    clock->set_grace_ms(50);
    SarvidResetForTests();
  }
  void TearDown() override {
    app.reset();
    SarvidResetForTests();
    fs::remove_all(dir);
  }
  void start() {
    app = std::make_unique<d32::CUiManagerApp>();
    ASSERT_TRUE(app->InitInstance(dir / "data"));
    QApplication::setActiveWindow(app->frame()->window());
    ui::driver().Always(d32::IDD_DISCOVER, [](ui::ModalWindow&) {});
    app->DrainIdle();
    ASSERT_TRUE(app->first_idle_done());
  }
  // The pane's rows as shown: device ID to the name column.
  std::map<std::string, std::string> names_shown() {
    std::map<std::string, std::string> out;
    QTreeWidget* t = app->frame()->servers.tree();
    for (int i = 0; i < t->topLevelItemCount(); ++i)
      out[t->topLevelItem(i)->text(1).toStdString()] = t->topLevelItem(i)->text(0).toStdString();
    return out;
  }

  fs::path dir;
  brelloc_test::SimProcess sim;
  platform::ScopedFakeClock clock;
  ui::ScopedUiTest uitest;
  std::unique_ptr<d32::CUiManagerApp> app;
};

TEST_F(ManagerPeer, DiscoverRefreshConfigureResetAndSeeTheNewState) {
  start();
  d32::CUiDoc& doc = *app->doc();
  ASSERT_EQ(doc.records().size(), 4u);
  // Each print server shows under its own name; one without a name under
  // its device ID.
  EXPECT_EQ(names_shown(), (std::map<std::string, std::string>{{"PR000101", "Front desk"},
                                                                 {"PR000102", "Print room"},
                                                                 {"PR000103", "Lab"},
                                                                 {"QB000104", "QB000104"}}));
  d32::CDeviceRecord* r = doc.find("PR000101");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->location_text(), "Ground floor, reception");
  EXPECT_EQ(r->version(), "V05.50a");

  // Refresh of the selected print server.
  app->frame()->servers.Select({r});
  r->lastRefresh = 0;
  ASSERT_TRUE(ui::driver().Command(*app->frame(), d32::ID_REFRESH));
  EXPECT_NE(r->lastRefresh, 0u);
  EXPECT_EQ(r->reachable, 1);
  const uint32_t uptime_before = by_value(r->status.upTime);
  EXPECT_GE(uptime_before, 86400u);

  // The TCP/IP sheet: a new address saved, then the print server is reset.
  std::vector<std::string> errors;
  int resets = 0;
  ui::driver().Always(kErrorDialog, [&](ui::ModalWindow& w) {
    errors.push_back(w.as<ui::Dialog>().GetDlgItemText(1000));
    w.EndDialog(ui::IDOK);
  });
  ui::driver().Always(kResetDialog, [&](ui::ModalWindow& w) {
    ++resets;
    w.EndDialog(ui::IDOK);
  });
  ui::driver().Expect(kTcpipSheet, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    ui::PropertyPage* p = page_of(s, kTcpipAddressPage);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(s.SetActivePage(p));
    p->CheckRadioButton(1191, 1192, 1191);
    p->ClickDlgItem(1191);
    auto* address = p->item<CUiComCtrlWndIpAddress>(1199);
    auto* mask = p->item<CUiComCtrlWndIpAddress>(1200);
    ASSERT_TRUE(address && mask);
    address->SetIpAddressString("10.1.2.42");
    mask->SetIpAddressString("255.255.255.0");
    s.PressButton(ui::PSBTN_OK);
  });
  ASSERT_TRUE(ui::driver().Command(*app->frame(), 32776));
  EXPECT_EQ(ui::driver().pending(), 0u);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(resets, 1);

  // The next refresh reads the restarted print server.
  r->lastRefresh = 0;
  ASSERT_TRUE(ui::driver().Command(*app->frame(), d32::ID_REFRESH));
  EXPECT_NE(r->lastRefresh, 0u);
  EXPECT_EQ(r->reachable, 1);
  EXPECT_LT(by_value(r->status.upTime), uptime_before);
  DMTcpipConfig tcp{};
  tcp.size = sizeof tcp;
  ASSERT_EQ(DMGetTcpipConfig("PR000101", 0, &tcp), 0);
  EXPECT_EQ((std::vector<int>{tcp.address[0], tcp.address[1], tcp.address[2], tcp.address[3]}),
            (std::vector<int>{10, 1, 2, 42}));
  app->frame()->window()->resize(app->frame()->window()->width(), 420);  // as wide as it opened
  QApplication::processEvents();
  EXPECT_TRUE(ui::save_screenshot(app->frame()->window(), "manager_peer"));
}


// Find Subnets against net-snmp's snmpd on loopback: the interfaces it lists
// become ranges of their whole networks with the print servers' default
// community; loopback and networks wider than /16 only when confirmed.
namespace find_subnets {

namespace reg = platform::registry;

class FindSubnetsPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!brelloc_test::SnmpdPeer::available()) GTEST_SKIP() << "snmpd is not installed";
    ui::ensure_application();
    snmpd = std::make_unique<brelloc_test::SnmpdPeer>("rocommunity public 127.0.0.1\nsysName ROUTER1\n");
    ASSERT_TRUE(snmpd->running()) << "snmpd did not start";
    port = std::make_unique<brelloc_test::ScopedSnmpPort>(snmpd->port());
    clock->set_grace_ms(50);
    reg::use_memory_hives(true);
  }
  void TearDown() override { reg::use_memory_hives(false); }

  // Runs Find Subnets on the IP Discovery page with the router and community
  // typed, answering every question with answer; the page's rows after.
  // router: the address typed, or null to keep the one router discovery
  // found (kept in found_router).
  std::vector<d32::SnmpRange> find(const std::string& community, int answer, const char* router = "127.0.0.1") {
    std::vector<d32::SnmpRange> rows;
    for (int i = 0; i < 16; ++i) ui::messages().Script(answer);
    ui::driver().Expect(d32::IDD_FIND_SUBNETS, [&](ui::ModalWindow& w) {
      auto& dlg = w.as<d32::CUiFindSubnetsDlg>();
      EXPECT_EQ(dlg.GetDlgItemText(2070), "mardok");
      char shown[16] = {};
      dlg.item<CUiComCtrlWndIpAddress>(2072)->GetIpAddressString(shown, sizeof shown);
      found_router = shown;
      if (router) dlg.item<CUiComCtrlWndIpAddress>(2072)->SetIpAddressString(router);
      dlg.SetDlgItemText(2070, community);
      shots += w.SaveScreenshot(router ? "manager_find_subnets" : "manager_find_subnets_discovered") ? 1 : 0;
      // Nothing discovered: OK would refuse the empty address and wait.
      if (!router && found_router == "0.0.0.0") dlg.EndDialog(ui::IDCANCEL);
      else dlg.OnOK();
    });
    ui::driver().Expect(d32::IDS_COMM_CAPTION, [&](ui::ModalWindow& w) {
      auto& s = w.as<ui::PropertySheet>();
      auto* page = static_cast<d32::CUiSnmpDiscoveryPage*>(s.GetPage(3));
      EXPECT_TRUE(s.SetActivePage(3));
      page->CheckDlgButton(1012, 1);
      page->OnFindSubnets();
      rows = page->rows();
      s.PressButton(ui::PSBTN_CANCEL);
    });
    d32::RunCommunicationsSheet(nullptr);
    return rows;
  }

  std::unique_ptr<brelloc_test::SnmpdPeer> snmpd;
  std::unique_ptr<brelloc_test::ScopedSnmpPort> port;
  platform::ScopedFakeClock clock;
  ui::ScopedUiTest uitest;
  int shots = 0;
  std::string found_router;
};

TEST_F(FindSubnetsPeer, RouterInterfacesBecomeRangesLoopbackOnlyWhenConfirmed) {
  const auto loopback = [](const d32::SnmpRange& r) { return r.first[0] == 127; };
  const auto declined = find("public", ui::IDNO);
  EXPECT_TRUE(std::none_of(declined.begin(), declined.end(), loopback));
  // The loopback interface asked its question.
  bool asked = false;
  for (const auto& m : ui::messages().log()) asked |= m.text.find("127.0.0.0 - 127.255.255.255") != std::string::npos;
  EXPECT_TRUE(asked);

  ui::messages().clear();
  const auto confirmed = find("public", ui::IDYES);
  const d32::SnmpRange whole_loopback{{127, 0, 0, 0}, {127, 255, 255, 255}, "mardok"};
  EXPECT_NE(std::find(confirmed.begin(), confirmed.end(), whole_loopback), confirmed.end());
  for (const auto& r : confirmed) EXPECT_EQ(r.community, "mardok") << r.text();
  EXPECT_EQ(confirmed.size(), declined.size() + 1);

  // A community the router does not know: nothing found, and it says so.
  ui::messages().clear();
  EXPECT_TRUE(find("wrong", ui::IDYES).empty());
  ASSERT_FALSE(ui::messages().log().empty());
  EXPECT_EQ(ui::messages().log().back().string_id, 61486);
  EXPECT_GE(shots, 1);
}

// Find Subnets from router discovery alone: the probe to the all-routers
// group is answered by a router's echo on loopback, in a network of the
// test's own, and the router found is asked by snmpd for its interfaces.
// Runs as a ctest entry of its own, as the process stays in that network.
class FindSubnetsRouterPeer : public FindSubnetsPeer {
 protected:
  void SetUp() override {
    if (!brelloc_test::SnmpdPeer::available()) GTEST_SKIP() << "snmpd is not installed";
    if (!brelloc_test::enter_private_network()) GTEST_SKIP() << "no network namespace (not privileged)";
    FindSubnetsPeer::SetUp();
  }
};

TEST_F(FindSubnetsRouterPeer, TheRouterDiscoveredIsAskedForItsSubnets) {
  {
    // No router answers: the address stays empty, and OK refuses it.
    ui::messages().clear();
    ui::messages().Script(ui::IDOK);
    ui::driver().Expect(d32::IDD_FIND_SUBNETS, [&](ui::ModalWindow& w) {
      auto& dlg = w.as<d32::CUiFindSubnetsDlg>();
      char shown[16] = {};
      dlg.item<CUiComCtrlWndIpAddress>(2072)->GetIpAddressString(shown, sizeof shown);
      found_router = shown;
      dlg.OnOK();
      dlg.EndDialog(ui::IDCANCEL);
    });
    ui::driver().Expect(d32::IDS_COMM_CAPTION, [&](ui::ModalWindow& w) {
      auto& s = w.as<ui::PropertySheet>();
      auto* page = static_cast<d32::CUiSnmpDiscoveryPage*>(s.GetPage(3));
      EXPECT_TRUE(s.SetActivePage(3));
      page->CheckDlgButton(1012, 1);
      page->OnFindSubnets();
      EXPECT_TRUE(page->rows().empty());
      s.PressButton(ui::PSBTN_CANCEL);
    });
    d32::RunCommunicationsSheet(nullptr);
    EXPECT_EQ(found_router, "0.0.0.0");
    ASSERT_FALSE(ui::messages().log().empty());
    EXPECT_EQ(ui::messages().log().back().string_id, 61485);
  }

  brelloc_test::EchoRouter router;
  ASSERT_TRUE(router.ok());
  ui::messages().clear();
  const auto rows = find("public", ui::IDYES, nullptr);
  EXPECT_EQ(router.received(), 32);
  EXPECT_EQ(found_router, "127.0.0.1");
  // The namespace has loopback alone: its whole network, confirmed, with the
  // print servers' community.
  const d32::SnmpRange whole_loopback{{127, 0, 0, 0}, {127, 255, 255, 255}, "mardok"};
  EXPECT_EQ(rows, std::vector<d32::SnmpRange>{whole_loopback});
}

}  // namespace find_subnets

}  // namespace
