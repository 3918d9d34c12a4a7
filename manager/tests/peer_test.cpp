// The manager against brelloc-sim as a process of its own, over the UDP
// carriages on loopback, with the print servers of scripts/demo: start-up
// with discovery, the names the panes show, a refresh, the TCP/IP sheet saved
// and the print server reset, and the new state read back by a refresh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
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
  app->frame()->window()->resize(1000, 420);
  QApplication::processEvents();
  EXPECT_TRUE(ui::save_screenshot(app->frame()->window(), "manager_peer"));
}

}  // namespace
