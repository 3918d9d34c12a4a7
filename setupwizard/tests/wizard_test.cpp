// The quick setup wizard against simulated print servers: the path of
// pages for each service and port and Back along it, the records each
// service saves, the reset after a save, running again, and the checks of
// the pages.
#include <QLineEdit>

#include <map>

#include "wizard_fixture.h"

namespace {

using namespace gorlan_test;
using namespace gorlan;

// What the test does on a page before it presses Next.
using Filler = std::function<void(ui::PropertyPage&)>;

// Presses Next until the finish page, filling each page first; the ids of
// the pages shown, in order.
std::vector<int> next_to_finish(ui::PropertySheet& s, const std::map<int, Filler>& fill,
                                bool screenshots = false) {
  std::vector<int> shown{active_id(s)};
  for (int guard = 0; guard < 20 && active_id(s) != kPageFinish; ++guard) {
    auto* page = s.GetActivePage();
    if (auto f = fill.find(page->template_id()); f != fill.end()) f->second(*page);
    if (screenshots)
      shoot(s, "gorlan_page_" + std::to_string(page->template_id()),
            page->template_id() == kPageComPort);
    if (!s.PressButton(ui::PSBTN_NEXT)) break;
    if (active_id(s) == shown.back()) break;  // the page refused
    shown.push_back(active_id(s));
  }
  return shown;
}

// Presses Back until the first page; the ids of the pages shown on the way.
std::vector<int> back_to_start(ui::PropertySheet& s) {
  std::vector<int> shown{active_id(s)};
  for (int guard = 0; guard < 20 && active_id(s) != kPageWelcome; ++guard) {
    if (!s.PressButton(ui::PSBTN_BACK)) break;
    shown.push_back(active_id(s));
  }
  return shown;
}

Filler click(int id) {
  return [id](ui::PropertyPage& p) { EXPECT_TRUE(p.ClickDlgItem(id)) << id; };
}
Filler set_text(int id, std::string t) {
  return [id, t](ui::PropertyPage& p) { p.SetDlgItemText(id, t); };
}
Filler both(Filler a, Filler b) {
  return [a, b](ui::PropertyPage& p) {
    a(p);
    b(p);
  };
}

// The fillers that take each service's path with a given port button
// (0: the port page is not expected).
std::map<int, Filler> path(int service_button, int port_button) {
  std::map<int, Filler> f{{kPageService, click(service_button)},
                          {kPageIpAddress, click(1192)},
                          {kPageAtkPort, set_text(1200, "CHOOSER-T")}};
  if (port_button) f[kPagePortSelect] = click(port_button);
  return f;
}

std::vector<uint32_t> port_types(const char* id) {
  DMPortList l{};
  l.size = sizeof l;
  EXPECT_EQ(DMGetPorts(id, &l), 0);
  std::vector<uint32_t> t;
  for (uint32_t i = 0; i < std::min<uint32_t>(l.count, 3); ++i) t.push_back(l.portType[i]);
  return t;
}

TEST_F(WizardTest, NullDeviceIsCancelledWithoutAnyWindow) {
  EXPECT_EQ(StartSetupWizard(nullptr, nullptr, nullptr), SETUP_WIZARD_CANCELLED);
  EXPECT_TRUE(ui::driver().opened().empty());
}

TEST_F(WizardTest, SilentDeviceShowsTheCommunicationErrorAndFails) {
  add("PR000301", "dunmar");
  discover();
  set_down("PR000301", true);
  DeviceRef r = make_ref("PR000301");
  DeviceInfoRecord out{};
  EXPECT_EQ(StartSetupWizard(&r, &out, nullptr), SETUP_WIZARD_FAILED);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Communication with this Tarlinq Print server failed"),
            std::string::npos);
  EXPECT_EQ(opened(kSheet), 0);
}

// The pages of each service and port, Next along them and Back exactly
// through the pages shown; a cancel resets nothing.
TEST_F(WizardTest, NextFollowsTheRouteAndBackRetracesIt) {
  struct Case {
    const char* family;
    const char* id;
    int service_button;
    int port_button;
    std::vector<int> pages;
  };
  const std::vector<int> head{kPageWelcome, kPageName, kPageService};
  auto with_head = [&](std::vector<int> tail) {
    std::vector<int> p = head;
    p.insert(p.end(), tail.begin(), tail.end());
    return p;
  };
  auto& dunmar = add("PR000302", "dunmar", 8);
  add("QB000303", "sendra");
  discover();
  const auto dunmar_ports = port_types("PR000302");
  ASSERT_GE(dunmar_ports.size(), 2u) << "a multi-port device is needed";
  (void)dunmar;
  const Case cases[] = {
      {"dunmar", "PR000302", 1173, 1178,
       with_head({kPageMsDomain, kPagePortSelect, kPageMsPortName, kPageLptSpeed, kPageFinish})},
      {"dunmar", "PR000302", 1176, 1178,
       with_head({kPageIpAddress, kPagePortSelect, kPageLptSpeed, kPageFinish})},
      {"dunmar", "PR000302", 1175, 1178,
       with_head({kPageAtkZone, kPagePortSelect, kPageAtkPort, kPageLptSpeed, kPageFinish})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.service_button));
    std::vector<int> forward, back;
    ui::driver().Expect(kSheet, [&](ui::ModalWindow& w) {
      auto& s = sheet_of(w);
      forward = next_to_finish(s, path(c.service_button, c.port_button));
      back = back_to_start(s);
      s.PressButton(ui::PSBTN_CANCEL);
    });
    DeviceRef r = make_ref(c.id);
    DeviceInfoRecord out{};
    EXPECT_EQ(StartSetupWizard(&r, &out, nullptr), SETUP_WIZARD_CANCELLED);
    EXPECT_EQ(forward, c.pages);
    EXPECT_EQ(back, std::vector<int>(forward.rbegin(), forward.rend()));
  }
  EXPECT_EQ(dunmar.resets(), 0u);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Every page a person meets, as a picture.
TEST_F(WizardTest, PagesAsTheUserSeesThem) {
  add("PR000304", "dunmar", 8);
  discover();
  auto shots = [&](int service_button, int port_button) {
    ui::driver().Expect(kSheet, [&](ui::ModalWindow& w) {
      auto& s = sheet_of(w);
      const auto pages = next_to_finish(s, path(service_button, port_button), true);
      shoot(s, "gorlan_page_" + std::to_string(active_id(s)));
      EXPECT_EQ(pages.back(), kPageFinish);
      s.PressButton(ui::PSBTN_CANCEL);
    });
    DeviceRef r = make_ref("PR000304");
    StartSetupWizard(&r, nullptr, nullptr);
  };
  shots(1173, 1178);
  shots(1175, 1176);
  shots(1176, 1176);
  EXPECT_TRUE(errors.empty()) << errors.front();
}


DMSmbPsConfig read_smb(const char* id) {
  DMSmbPsConfig c{};
  c.size = sizeof c;
  DMGetSMBPSConfig(id, 0, &c);
  return c;
}
DMApplePsConfig read_apple(const char* id) {
  DMApplePsConfig c{};
  c.size = sizeof c;
  DMGetApplePSConfig(id, 0, &c);
  return c;
}
DMTcpipConfig read_tcpip(const char* id) {
  DMTcpipConfig c{};
  c.size = sizeof c;
  DMGetTcpipConfig(id, 0, &c);
  return c;
}
DMPortConfig read_port_config(const char* id) {
  DMPortConfig c{};
  c.size = sizeof c;
  DMGetPortConfig(id, &c);
  return c;
}
std::string field(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }

int port_button(uint32_t type) {
  switch (type) {
    case 1: return 1176;
    case 3: return 1177;
    default: return 1178;
  }
}
int read_as(uint32_t type) { return type == 4 ? 2 : static_cast<int>(type); }

// Each printing service on each port of every family that offers it: the
// record the device holds afterwards, and one reset per save.
TEST_F(WizardTest, SavesEachServiceOnEachPortOfEveryFamily) {
  struct Family {
    const char* family;
    const char* id;
    int model;
  };
  const Family families[] = {{"sendra", "QB000311", -1}, {"colvy", "QB000312", -1},
                             {"miravo", "PR000313", -1}, {"miravo", "PR000314", 3},
                             {"dunmar", "PR000315", 8},  {"dunmar", "PR000316", -1},
                             {"ostrana", "PR000317", -1}, {"peskel", "PR000318", -1}};
  std::map<std::string, mgmt::DeviceModel*> models;
  for (const Family& f : families) models[f.id] = &add(f.id, f.family, f.model);
  discover();
  ui::driver().Always(kResetDialog, [](ui::ModalWindow& w) { w.EndDialog(ui::IDOK); });
  int saved = 0;
  for (const Family& f : families) {
    const auto types = port_types(f.id);
    ASSERT_FALSE(types.empty()) << f.id;
    for (size_t index = 0; index < types.size(); ++index) {
      const int port = read_as(types[index]);
      if (std::count_if(types.begin(), types.begin() + index,
                        [&](uint32_t t) { return read_as(t) == port; }))
        continue;  // the first port of each read-as type is the one configured
      for (int service : {kServiceMicrosoft, kServiceAppleTalk, kServiceIp}) {
        SCOPED_TRACE(std::string(f.id) + " port " + std::to_string(port) + " service " +
                     std::to_string(service));
        const std::string share = "SH_" + std::to_string(port);
        const std::string chooser = std::string(f.id) + "-C" + std::to_string(port);
        const auto smb_before = read_smb(f.id);
        auto fill = path(1173 + (service == kServiceMicrosoft ? 0 : service == kServiceAppleTalk ? 2 : 3),
                         types.size() > 1 ? port_button(types[index]) : 0);
        fill[kPageMsDomain] = set_text(1244, "ACCTG");
        fill[kPageMsPortName] = set_text(1236, share);
        fill[kPageAtkZone] = set_text(1059, "ZONE-A");
        fill[kPageAtkPort] = set_text(1200, chooser);
        fill[kPageLptSpeed] = click(1184);  // High
        bool offered = true;
        const uint32_t resets_before = models[f.id]->resets();
        ui::driver().Expect(kSheet, [&](ui::ModalWindow& w) {
          auto& s = sheet_of(w);
          offered = s.service_offered(service);
          if (!offered) {
            s.PressButton(ui::PSBTN_CANCEL);
            return;
          }
          const auto pages = next_to_finish(s, fill);
          ASSERT_EQ(pages.back(), kPageFinish);
          s.PressButton(ui::PSBTN_FINISH);
        });
        DeviceRef r = make_ref(f.id);
        DeviceInfoRecord out{};
        const unsigned result = StartSetupWizard(&r, &out, nullptr);
        if (!offered) {
          EXPECT_EQ(result, SETUP_WIZARD_CANCELLED);
          continue;
        }
        ++saved;
        EXPECT_EQ(result, SETUP_WIZARD_SAVED);
        EXPECT_EQ(models[f.id]->resets(), resets_before + 1);
        EXPECT_EQ(field(out.name, sizeof out.name), f.id);
        if (service == kServiceMicrosoft) {
          const auto after = read_smb(f.id);
          EXPECT_EQ(field(after.szWorkgroup, sizeof after.szWorkgroup), "ACCTG");
          EXPECT_EQ(field(after.port[index].szShare, sizeof after.port[index].szShare), share);
          for (size_t o = 0; o < types.size(); ++o)
            if (o != index && smb_before.size != 0 && uint32_t(smb_before.count) > 0)
              EXPECT_EQ(std::memcmp(&after.port[o].szShare, &smb_before.port[o].szShare, 26), 0);
        }
        if (service == kServiceAppleTalk) {
          const auto after = read_apple(f.id);
          EXPECT_EQ(field(after.szZone, sizeof after.szZone), "ZONE-A");
          EXPECT_EQ(uint32_t(after.port[index].on), 1u);
          EXPECT_EQ(field(after.port[index].szChooserName, 65), chooser);
        }
        if (service == kServiceIp) {
          const auto after = read_tcpip(f.id);
          EXPECT_EQ(uint32_t(after.methods), uint32_t(DM_IP_DHCP));
          EXPECT_EQ(after.address[0] | after.address[1] | after.address[2] | after.address[3], 0);
        }
      }
    }
  }
  EXPECT_GT(saved, 10);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
