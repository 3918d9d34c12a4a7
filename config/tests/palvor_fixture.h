// Test fixture: simulated print servers on the in-process hub, reached
// through the transport and the device management library, on the fake
// clock; the user interface offscreen with the modal driver and the
// recorded services.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "management.h"
#include "packed.h"
#include "../src/resources.h"
#include "brelloc_sim.h"
#include "kestrad.h"
#include "palvor.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/ui.h"
#include "sarvid.h"

namespace palvor_test {

namespace ui = platform::ui;
namespace mgmt = brelloc_sim::mgmt;

// A DeviceRef as the manager builds it from its device record.
inline DeviceRef make_ref(const std::string& id, const std::string& name = {}, int type = 0) {
  DeviceRef r{};
  std::strncpy(r.deviceId, id.c_str(), sizeof r.deviceId - 1);
  std::strncpy(r.name, name.c_str(), sizeof r.name - 1);
  r.typeCode = type;
  r.networkType = DM_NET_ETHERNET;
  return r;
}

class PalvorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ensure_application();
    hub.add_local_interface(lan);
    link = std::make_unique<platform::net::ScopedLink>(hub);
    SarvidResetForTests();
    KestradResetForTests();
    simulator = std::make_unique<brelloc_sim::Simulator>(hub);
    simulator->add_segment(lan);
  }
  void TearDown() override {
    SarvidResetForTests();
    KestradResetForTests();
    simulator.reset();
    link.reset();
  }

  // A print server of the family ("sendra", "colvy", "miravo", "dunmar",
  // "ostrana", "peskel"), with a name of the family's form.
  mgmt::DeviceModel& add(const std::string& name, const std::string& family, int model = -1,
                         const std::string& firmware = "V05.30a") {
    mgmt::DeviceConfig c;
    c.name = name;
    c.family = mgmt::parse_family(family);
    c.model_code = model >= 0 ? static_cast<uint8_t>(model) : mgmt::default_model_code(c.family);
    if (family == "sendra" && model < 0) c.model_code = 1;
    c.firmware = firmware;
    c.reset_silence_ms = 0;
    return add(std::move(c));
  }
  mgmt::DeviceModel& add(mgmt::DeviceConfig c) {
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
  mgmt::DeviceModel& model(const std::string& name) {
    return mgmt::model_of(*simulator->find(name));
  }
  void set_down(const std::string& name, bool down) {
    auto* d = simulator->find(name);
    auto f = d->faults();
    f.silent = down;
    d->set_faults(f);
  }
  void discover() { ASSERT_EQ(DMDiscoverBrellocs(0, 0), 0); }


  // The string of the library's table.
  static std::string text(int id) { return palvor::resources().string(id); }
  // The messages shown so far.
  static std::vector<ui::MessageRecord> shown() { return ui::messages().log(); }
  static std::vector<int> shown_ids() {
    std::vector<int> ids;
    for (const auto& m : shown()) ids.push_back(m.string_id);
    return ids;
  }
  int opened(int id) const {
    const auto o = ui::driver().opened();
    return static_cast<int>(std::count(o.begin(), o.end(), id));
  }

  platform::ScopedFakeClock clock;
  platform::net::MemoryLink hub;
  platform::net::Interface lan = platform::net::MemoryLink::make_interface("lan0", 0x0A000001, 0xFFFFFF00);
  std::unique_ptr<platform::net::ScopedLink> link;
  std::unique_ptr<brelloc_sim::Simulator> simulator;
  uint32_t next_address = 0x0A000010;
  ui::ScopedUiTest uitest;
};

// Saves a screenshot of a window as it stands and checks it as a person
// would see it: nothing outside its place, overlapping or cut off.
inline void shoot(const ui::ModalWindow& w, const std::string& name) {
  EXPECT_TRUE(w.SaveScreenshot(name)) << name;
  const auto faults = ui::check_layout(w.window());
  EXPECT_TRUE(faults.empty()) << name << "\n" << ui::describe(faults);
}

// Types text into a control of a page as the user would.
inline void type_into(ui::DialogBase& page, int id, const std::string& text) {
  QWidget* w = page.GetDlgItem(id);
  ASSERT_NE(w, nullptr) << id;
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setFocus();
    e->selectAll();
  }
  ui::type_text(w, text);
}

}  // namespace palvor_test
