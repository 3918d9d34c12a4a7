// The wizard's print server page and browse dialog offscreen: simulated
// print servers on the in-process hub reached through the real transport
// and device management library on the fake clock, their print shares on
// the redirector's local network, and the modal driver working the windows.
#pragma once

#include <QApplication>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "browse_dialog.h"
#include "discovery_page.h"
#include "management.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/smb.h"
#include "platform/ui.h"
#include "resources.h"
#include "sim_hub.h"
#include "wizard.h"

namespace jastel_test {

namespace ui = platform::ui;
namespace smb = platform::smb;
namespace fs = std::filesystem;
namespace mgmt = brelloc_sim::mgmt;

inline smb::NetResource resource(uint32_t display, uint32_t usage, std::string remote, uint32_t type = 0) {
  smb::NetResource r;
  r.display_type = display;
  r.usage = usage;
  r.type = type;
  r.remote_name = std::move(remote);
  return r;
}
inline smb::NetResource domain(const std::string& name) {
  return resource(smb::RESOURCEDISPLAYTYPE_DOMAIN, smb::RESOURCEUSAGE_CONTAINER, name);
}
inline smb::NetResource server(const std::string& name) {
  return resource(smb::RESOURCEDISPLAYTYPE_SERVER, smb::RESOURCEUSAGE_CONTAINER, "\\\\" + name);
}
inline smb::NetResource share(const std::string& server, const std::string& name, uint32_t type = smb::RESOURCETYPE_PRINT) {
  return resource(smb::RESOURCEDISPLAYTYPE_SHARE, smb::RESOURCEUSAGE_CONNECTABLE, "\\\\" + server + "\\" + name,
                  type);
}

// A browse list by parent remote name ("" the top), with calls counted and
// a gate that holds every call while it is closed.
class FakeNetwork {
 public:
  std::map<std::string, std::vector<smb::NetResource>> lists;
  std::map<std::string, int32_t> errors;

  jastel::CUiNetworkBrowseDlg::Enumerator enumerator() {
    return [this](uint32_t, const smb::NetResource* parent, std::vector<smb::NetResource>* out) {
      const std::string key = parent ? parent->remote_name : "";
      std::unique_lock lock(mu_);
      ++calls_[key];
      cv_.wait(lock, [&] { return open_; });
      if (auto e = errors.find(key); e != errors.end()) return e->second;
      auto it = lists.find(key);
      if (it == lists.end()) return int32_t(smb::kBadNetPath);
      *out = it->second;
      return int32_t(smb::kSuccess);
    };
  }
  void set_open(bool open) {
    std::lock_guard lock(mu_);
    open_ = open;
    cv_.notify_all();
  }
  int calls(const std::string& key) {
    std::lock_guard lock(mu_);
    return calls_[key];
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = true;
  std::map<std::string, int> calls_;
};


// Lets a browse dialog's worker deliver what it finds: its own thread, so
// this waits (a little real time at most) until the dialog has heard the end.
inline void until_idle(jastel::CUiNetworkBrowseDlg& d) {
  for (int i = 0; i < 2000 && d.enumerating(); ++i) {
    QCoreApplication::processEvents();
    if (d.enumerating()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
inline QTreeWidget* tree(jastel::CUiNetworkBrowseDlg& d) { return d.item<QTreeWidget>(jastel::kBrowseTree); }
inline void expand(jastel::CUiNetworkBrowseDlg& d, QTreeWidgetItem* item) {
  ASSERT_NE(item, nullptr);
  item->setExpanded(true);
  until_idle(d);
}

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ensure_application();
    root_ = fs::temp_directory_path() / ("jastel-disc-" + std::to_string(::getpid()) + "-" + std::to_string(n_++));
    fs::create_directories(root_);
    platform::paths::set_root(root_);
    sim.start();
    smb::use_local_network(true);
    smb::local_reset();
    ui_ = std::make_unique<ui::ScopedUiTest>();
  }
  void TearDown() override {
    EXPECT_EQ(ui::driver().pending(), 0u);
    EXPECT_TRUE(ui::driver().unexpected().empty());
    ui_.reset();
    sim.stop();
    smb::local_reset();
    fs::remove_all(root_);
  }

  mgmt::DeviceModel& add(const std::string& name, const std::string& family, const std::string& alias = {},
                         const std::string& services = {}) {
    mgmt::DeviceConfig c;
    c.name = name;
    c.family = mgmt::parse_family(family);
    // The Dunmar 3-Port: two parallel ports and a serial one.
    c.model_code = family == "dunmar" ? 8 : mgmt::default_model_code(c.family);
    c.alias = alias;
    // The name the print server goes by is its alias record.
    if (!alias.empty()) {
      std::vector<uint8_t> text(alias.begin(), alias.end());
      text.push_back(0);
      c.records.push_back({0x50, 0x0200, text});
    }
    c.reset_silence_ms = 0;
    c.services = services;
    return sim.add(std::move(c));
  }
  // A print server's shares on the local network: the identity share and
  // each name given.
  void shares(const std::string& server, const std::vector<std::string>& names, bool identity = true) {
    smb::local_add_server("OFFICE", server);
    std::vector<std::string> all = names;
    if (identity) all.insert(all.begin(), "PSRVID");
    for (const auto& s : all) smb::local_add_share(server, s, smb::RESOURCETYPE_PRINT, root_ / "shares" / server / s);
  }

  static void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  static void shoot(const ui::ModalWindow& w, const std::string& name) {
    EXPECT_TRUE(w.SaveScreenshot(name)) << name;
    const auto faults = ui::check_layout(w.window());
    EXPECT_TRUE(faults.empty()) << name << "\n" << ui::describe(faults);
  }
  static std::vector<int> message_ids() {
    std::vector<int> out;
    for (const auto& m : ui::messages().log()) out.push_back(m.string_id);
    return out;
  }
  static std::vector<uint32_t> help_contexts() {
    std::vector<uint32_t> out;
    for (const auto& h : ui::help().log()) out.push_back(h.data);
    return out;
  }
  static std::vector<std::string> labels(QTreeWidget* tree, QTreeWidgetItem* parent = nullptr) {
    std::vector<std::string> out;
    const int n = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < n; ++i) out.push_back((parent ? parent->child(i) : tree->topLevelItem(i))->text(0).toStdString());
    return out;
  }
  static QTreeWidgetItem* find(QTreeWidget* tree, const std::string& label, QTreeWidgetItem* parent = nullptr) {
    const int n = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
      QTreeWidgetItem* it = parent ? parent->child(i) : tree->topLevelItem(i);
      if (it->text(0).toStdString() == label) return it;
    }
    return nullptr;
  }
  // Answers the password dialog with each entry in turn (empty: Cancel);
  // records the text above the edit each time.
  void answer_passwords(const std::vector<std::string>& entries, std::vector<std::string>* texts) {
    for (const std::string& e : entries) {
      ui::driver().Expect(jastel::kPasswordDialog, [e, texts](ui::ModalWindow& w) {
        auto& d = w.as<ui::Dialog>();
        if (texts) texts->push_back(d.GetDlgItemText(jastel::kPasswordText));
        if (e.empty()) {
          d.ClickDlgItem(ui::IDCANCEL);
          return;
        }
        d.SetDlgItemText(jastel::kPasswordEdit, e);
        d.ClickDlgItem(ui::IDOK);
      });
    }
  }

  // Opens the wizard in the mode, walks to the print server page with the
  // print mode radio, lets its first search run and hands the page to body.
  void on_page(int automatic, int radio, const std::function<void(jastel::CJastelSheet&, jastel::CUiNolvikDiscoveryPage&)>& body) {
    const int title = automatic ? jastel::IDS_TITLE_AUTOMATIC : jastel::IDS_TITLE;
    jastel::CJastelSheet sheet(title, &data, automatic);
    sheet.local_addresses = [](uint32_t* out, int) {
      out[0] = inet_addr("192.168.1.20");
      return 0;
    };
    bool reached = false;
    ui::driver().Expect(title, [&](ui::ModalWindow& w) {
      auto& s = w.as<jastel::CJastelSheet>();
      s.PressButton(ui::PSBTN_NEXT);
      s.GetActivePage()->ClickDlgItem(radio);
      s.PressButton(ui::PSBTN_NEXT);
      settle();
      auto* page = dynamic_cast<jastel::CUiNolvikDiscoveryPage*>(s.GetActivePage());
      reached = page != nullptr;
      if (page) body(s, *page);
      s.PressButton(ui::PSBTN_CANCEL);
    });
    sheet.DoModal();
    EXPECT_TRUE(reached);
  }

  CAddPrinterData data;
  platform::ScopedFakeClock clock;
  brelloc_test::SimHub sim;
  fs::path root_;

 private:
  std::unique_ptr<ui::ScopedUiTest> ui_;
  static inline int n_ = 0;
};

}  // namespace jastel_test
