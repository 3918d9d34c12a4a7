// The manager started as the user starts it, over simulated print servers
// on the in-process hub: its main window, panes and document, and helpers to
// select rows, see what opened and what was shown.
#pragma once

#include <QApplication>
#include <QTreeWidget>

#include <algorithm>
#include <map>

#include "dialogs.h"
#include "mainframe.h"
#include "manager_fixture.h"
#include "platform/registry.h"
#include "resources.h"

namespace dravik32_test {

using dravik32::CDeviceRecord;
using dravik32::CDomain;
namespace d32 = dravik32;

constexpr int kResultsDialog = 173;     // the configuration library's results dialog
constexpr int kTcpipSheet = 61499;      // its TCP/IP and SNMP sheet
constexpr int kStatusDialog = 2034;     // the status display's window
constexpr int kNetUpdateDialog = 166;   // its Network Update dialog
constexpr int kWizardSheet = 1;         // the quick setup wizard's sheet (its caption string)

inline void shoot(QWidget* w, const std::string& name) {
  EXPECT_TRUE(ui::save_screenshot(w, name)) << name;
  const auto faults = ui::check_layout(w);
  EXPECT_TRUE(faults.empty()) << name << "\n" << ui::describe(faults);
}

class FrameTest : public ManagerTest {
 protected:
  void SetUp() override {
    // The manager's settings of this test only: the hive files are shared
    // by every test process of the run.
    platform::registry::use_memory_hives(true);
    ManagerTest::SetUp();
    for (const auto& [id, family] : std::vector<std::pair<std::string, std::string>>{
             {"PR000001", "dunmar"}, {"PR000002", "dunmar"}, {"PR000003", "miravo"}, {"QB000004", "sendra"}})
      models[id] = &add(id, family);
  }
  std::map<std::string, mgmt::DeviceModel*> models;
  void TearDown() override {
    app.reset();
    ManagerTest::TearDown();
    platform::registry::use_memory_hives(false);
  }
  // Starts the manager as the user does, through its first idle moment.
  void start() {
    app = std::make_unique<d32::CUiManagerApp>();
    ASSERT_TRUE(app->InitInstance(dir));
    frame().open_url = [this](const QUrl& u) { urls.push_back(u.toString().toStdString()); };
    QApplication::setActiveWindow(frame().window());
    ui::driver().Always(d32::IDD_DISCOVER, [](ui::ModalWindow&) {});
    app->DrainIdle();
    ASSERT_TRUE(app->first_idle_done());
  }
  void set_sim_firmware(const std::string& id, const std::string& v) { models.at(id)->set_firmware(v); }
  std::string sim_firmware(const std::string& id) { return models.at(id)->config().firmware; }
  d32::CMainFrame& frame() { return *app->frame(); }
  d32::CUiDoc& doc() { return *app->doc(); }
  d32::CUiBrellocListView& pane() { return frame().servers; }
  CDeviceRecord* rec(const std::string& id) { return doc().find(id); }
  void select(std::vector<std::string> ids) {
    std::vector<CDeviceRecord*> r;
    for (auto& id : ids) r.push_back(rec(id));
    pane().Select(r);
  }
  int opened(int id) {
    auto o = ui::driver().opened();
    return static_cast<int>(std::count(o.begin(), o.end(), id));
  }
  std::vector<int> shown_ids() {
    std::vector<int> ids;
    for (const auto& m : ui::messages().log()) ids.push_back(m.string_id);
    return ids;
  }

  std::unique_ptr<d32::CUiManagerApp> app;
  std::vector<std::string> urls;
};

}  // namespace dravik32_test
