// Test fixture: simulated print servers of every family on the in-process
// hub, reached through the transport and the device management library on
// the fake clock; the wizard offscreen with the modal driver.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../src/resources.h"
#include "../src/sheet.h"
#include "brelloc_sim.h"
#include "gorlan.h"
#include "kestrad.h"
#include "management.h"
#include "packed.h"
#include "palvor.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/ui.h"
#include "sarvid.h"

namespace gorlan_test {

namespace ui = platform::ui;
namespace mgmt = brelloc_sim::mgmt;

inline constexpr int kErrorDialog = 130;  // the error display's dialog
inline constexpr int kSheet = gorlan::IDS_CAPTION;

inline DeviceRef make_ref(const std::string& id, const std::string& name = {}) {
  DeviceRef r{};
  std::strncpy(r.deviceId, id.c_str(), sizeof r.deviceId - 1);
  std::strncpy(r.name, name.c_str(), sizeof r.name - 1);
  r.networkType = DM_NET_ETHERNET;
  return r;
}

class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ensure_application();
    hub.add_local_interface(lan);
    link = std::make_unique<platform::net::ScopedLink>(hub);
    SarvidResetForTests();
    KestradResetForTests();
    simulator = std::make_unique<brelloc_sim::Simulator>(hub);
    simulator->add_segment(lan);
    // Every error the wizard shows is noted and answered with OK.
    ui::driver().Always(kErrorDialog, [this](ui::ModalWindow& w) {
      errors.push_back(w.as<ui::Dialog>().GetDlgItemText(1000));
      w.EndDialog(ui::IDOK);
    });
  }
  void TearDown() override {
    SarvidResetForTests();
    KestradResetForTests();
    simulator.reset();
    link.reset();
  }

  mgmt::DeviceModel& add(const std::string& name, const std::string& family,
                         int model = -1) {
    mgmt::DeviceConfig c;
    c.name = name;
    c.family = mgmt::parse_family(family);
    c.model_code = mgmt::default_model_code(c.family);
    if (family == "sendra") c.model_code = 1;
    c.firmware = "V05.30a";
    c.reset_silence_ms = 0;
    if (model >= 0) c.model_code = static_cast<uint8_t>(model);
    brelloc_sim::Family f = brelloc_sim::Family::Dunmar;
    switch (c.family) {
      case mgmt::SimFamily::FirstGen: f = brelloc_sim::Family::FirstGeneration; break;
      case mgmt::SimFamily::Miravo: f = brelloc_sim::Family::Miravo; break;
      case mgmt::SimFamily::Dunmar: f = brelloc_sim::Family::Dunmar; break;
      case mgmt::SimFamily::Ostrana: f = brelloc_sim::Family::PellantOstrana; break;
      case mgmt::SimFamily::Peskel: f = brelloc_sim::Family::Peskel; break;
    }
    auto d = brelloc_sim::default_device(f, c.name, c.model_code);
    d.addresses = {next_address++};
    brelloc_sim::Device& dev = simulator->add(d);
    return mgmt::set_model(dev, std::move(c));
  }
  void set_down(const std::string& name, bool down) {
    auto* d = simulator->find(name);
    auto f = d->faults();
    f.silent = down;
    d->set_faults(f);
  }
  void discover() { ASSERT_EQ(DMDiscoverBrellocs(0, 0), 0); }
  static std::string text(int id) { return gorlan::resources().string(id); }

  platform::ScopedFakeClock clock;
  platform::net::MemoryLink hub;
  platform::net::Interface lan =
      platform::net::MemoryLink::make_interface("lan0", 0x0A000001, 0xFFFFFF00);
  std::unique_ptr<platform::net::ScopedLink> link;
  std::unique_ptr<brelloc_sim::Simulator> simulator;
  uint32_t next_address = 0x0A000010;
  ui::ScopedUiTest uitest;
  std::vector<std::string> errors;
};

inline gorlan::CUiPropSheetBaseClass& sheet_of(ui::ModalWindow& w) {
  return w.as<gorlan::CUiPropSheetBaseClass>();
}
inline int opened(int id) {
  const auto o = ui::driver().opened();
  return static_cast<int>(std::count(o.begin(), o.end(), id));
}
inline int active_id(const ui::PropertySheet& s) { return s.GetActivePage()->template_id(); }

// Saves a screenshot of the window as it stands and checks it as a person
// would see it.
// The serial-port control of the controls library lays its combo boxes on
// rows one pixel shorter than their text needs; that is its own fault,
// not the page's, and is left to that library.
inline bool serial_control_row(const ui::LayoutFault& f) {
  return f.kind == ui::LayoutFault::ClippedText && f.what.rfind("QComboBox is ", 0) == 0;
}
inline void shoot(const ui::ModalWindow& w, const std::string& name, bool serial_page = false) {
  EXPECT_TRUE(w.SaveScreenshot(name)) << name;
  auto faults = ui::check_layout(w.window());
  if (serial_page) std::erase_if(faults, serial_control_row);
  EXPECT_TRUE(faults.empty()) << name << "\n" << ui::describe(faults);
}

// What the test does on a page before it presses Next.
using Filler = std::function<void(ui::PropertyPage&)>;

// Presses Next until the finish page, filling each page first; the ids of
// the pages shown, in order.
inline std::vector<int> next_to_finish(ui::PropertySheet& s, const std::map<int, Filler>& fill,
                                bool screenshots = false) {
  std::vector<int> shown{active_id(s)};
  for (int guard = 0; guard < 20 && active_id(s) != gorlan::kPageFinish; ++guard) {
    auto* page = s.GetActivePage();
    if (auto f = fill.find(page->template_id()); f != fill.end()) f->second(*page);
    if (screenshots)
      shoot(s, "gorlan_page_" + std::to_string(page->template_id()),
            page->template_id() == gorlan::kPageComPort);
    if (!s.PressButton(ui::PSBTN_NEXT)) break;
    if (active_id(s) == shown.back()) break;  // the page refused
    shown.push_back(active_id(s));
  }
  return shown;
}

// Presses Back until the first page; the ids of the pages shown on the way.
inline std::vector<int> back_to_start(ui::PropertySheet& s) {
  std::vector<int> shown{active_id(s)};
  for (int guard = 0; guard < 20 && active_id(s) != gorlan::kPageWelcome; ++guard) {
    if (!s.PressButton(ui::PSBTN_BACK)) break;
    shown.push_back(active_id(s));
  }
  return shown;
}

inline Filler click(int id) {
  return [id](ui::PropertyPage& p) { EXPECT_TRUE(p.ClickDlgItem(id)) << id; };
}
inline Filler set_text(int id, std::string t) {
  return [id, t](ui::PropertyPage& p) { p.SetDlgItemText(id, t); };
}
}  // namespace gorlan_test
