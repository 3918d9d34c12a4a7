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

}  // namespace
