// Test fixture: simulated print servers on the in-process hub reached through
// the real transport and device management library, on the fake clock, with
// the user interface offscreen under the modal driver; the manager's files in
// a folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "brelloc_sim.h"
#include "document.h"
#include "kestrad.h"
#include "management.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/ui.h"
#include "sarvid.h"

namespace dravik32_test {

namespace ui = platform::ui;
namespace mgmt = brelloc_sim::mgmt;
namespace fs = std::filesystem;

// The process ID keeps test programs running side by side apart, and the counter separates two
// calls with the same name within one process.
inline fs::path fresh_dir(const std::string& name) {
  static int n = 0;
  fs::path d = fs::temp_directory_path() /
               ("dravik32-" + std::to_string(::getpid()) + "-" + name + "-" + std::to_string(++n));
  // Process IDs come round again, so a folder of this name may remain from an earlier run; its
  // files would otherwise show up in this test. A missing folder is no error here.
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ensure_application();
    hub.add_local_interface(lan);
    link = std::make_unique<platform::net::ScopedLink>(hub);
    SarvidResetForTests();
    KestradResetForTests();
    simulator = std::make_unique<brelloc_sim::Simulator>(hub);
    simulator->add_segment(lan);
    dir = fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    // The libraries are reset while the simulator and the link still exist; those two then go in
    // the reverse of the order in which SetUp made them.
    SarvidResetForTests();
    KestradResetForTests();
    simulator.reset();
    link.reset();
  }

  // A print server of the family ("sendra", "colvy", "miravo", "dunmar", "peskel").
  mgmt::DeviceModel& add(const std::string& name, const std::string& family) {
    mgmt::DeviceConfig c;
    c.name = name;
    c.family = mgmt::parse_family(family);
    c.model_code = mgmt::default_model_code(c.family);
    // Replaces the default model code just set, for this one family name.
    if (family == "sendra") c.model_code = 1;
    c.firmware = "V05.30a";
    c.reset_silence_ms = 0;
    brelloc_sim::Family f = brelloc_sim::Family::Dunmar;
    switch (c.family) {
      case mgmt::SimFamily::FirstGen: f = brelloc_sim::Family::FirstGeneration; break;
      case mgmt::SimFamily::Miravo: f = brelloc_sim::Family::Miravo; break;
      case mgmt::SimFamily::Dunmar: f = brelloc_sim::Family::Dunmar; break;
      case mgmt::SimFamily::Ostrana: f = brelloc_sim::Family::PellantOstrana; break;
      case mgmt::SimFamily::Peskel: f = brelloc_sim::Family::Peskel; break;
    }
    auto d = brelloc_sim::default_device(f, name, c.model_code);
    d.addresses = {next_address++};
    brelloc_sim::Device& dev = simulator->add(d);
    // The move comes last because the device above is built from c.model_code.
    return mgmt::set_model(dev, std::move(c));
  }
  void set_down(const std::string& name, bool down) {
    // The name must be one already given to add(), as the result is used without a check.
    auto* d = simulator->find(name);
    // Changing a copy of the present faults leaves the others as they were set.
    auto f = d->faults();
    f.silent = down;
    d->set_faults(f);
  }
  // A failed ASSERT leaves only this helper; the calling test runs on unless it checks
  // HasFatalFailure().
  void discover() { ASSERT_EQ(DMDiscoverBrellocs(0, 0), 0); }

  // A record as discovery leaves it, status read from the print server.
  dravik32::CDeviceRecord* take(dravik32::CUiDoc& doc, const std::string& id) {
    DMBrellocListEntry e{};
    // The entry starts zeroed and its last byte is never written, so a longer ID is cut but still
    // terminated.
    std::strncpy(e.szName, id.c_str(), sizeof e.szName - 1);
    DMBrellocStatus s{};
    s.size = sizeof s;
    auto r = std::make_unique<dravik32::CDeviceRecord>(e, s, "", 0);
    dravik32::CDeviceRecord* raw = doc.add_record(std::move(r));
    doc.RefreshDevice(raw);
    doc.AddToModelGroups(raw);
    return raw;
  }

  // Members are destroyed in reverse order, so the clock outlasts the rest, and the hub outlasts
  // the link and simulator built on it.
  platform::ScopedFakeClock clock;
  platform::net::MemoryLink hub;
  platform::net::Interface lan = platform::net::MemoryLink::make_interface("lan0", 0x0A000001, 0xFFFFFF00);
  std::unique_ptr<platform::net::ScopedLink> link;
  std::unique_ptr<brelloc_sim::Simulator> simulator;
  uint32_t next_address = 0x0A000010;
  ui::ScopedUiTest uitest;
  fs::path dir;
};

}  // namespace dravik32_test
