// The quick setup wizard against simulated print servers: the path of
// pages for each service and port and Back along it, the records each
// service saves, the reset after a save, running again, and the checks of
// the pages.
#include <QLineEdit>

#include <map>

#include "service_sim.h"
#include "wizard_fixture.h"

namespace {

using namespace gorlan_test;
using namespace gorlan;

// The fillers that take each service's path with a given port button
// (0: the port page is not expected).
std::map<int, Filler> path(int service_button, int port_button) {
  // The fillers are keyed by page, so entries for pages that a route does not visit do no harm. On
  // the address page 1192 picks DHCP, which needs no further input; 1191 is the choice for a fixed
  // address.
  std::map<int, Filler> f{{kPageService, click(service_button)},
                          {kPageIpAddress, click(1192)},
                          {kPageAtkPort, set_text(1200, "CHOOSER-T")}};
  // Without an entry here the port page, if it does appear, is left with whatever choice it opened
  // with.
  if (port_button) f[kPagePortSelect] = click(port_button);
  return f;
}

// Lists the port types in the device's own order. Other tests use the position in this list as the
// index into the port arrays of the SMB and AppleTalk records. At most three entries are read,
// whatever count the device reports.
std::vector<uint32_t> port_types(const char* id) {
  DMPortList l{};
  l.size = sizeof l;
  EXPECT_EQ(DMGetPorts(id, &l), 0);
  std::vector<uint32_t> t;
  for (uint32_t i = 0; i < std::min<uint32_t>(l.count, 3); ++i) t.push_back(l.portType[i]);
  return t;
}

// The cancelled answer alone would not show that the sheet stayed closed, so the list of opened
// windows is checked as well.
TEST_F(WizardTest, NullDeviceIsCancelledWithoutAnyWindow) {
  EXPECT_EQ(StartSetupWizard(nullptr, nullptr, nullptr), SETUP_WIZARD_CANCELLED);
  EXPECT_TRUE(ui::driver().opened().empty());
}

TEST_F(WizardTest, SilentDeviceShowsTheCommunicationErrorAndFails) {
  add("PR000301", "dunmar");
  discover();
  // The device goes silent only after discovery, so it is already known to the library and the
  // failure comes from the wizard's own attempt to reach it.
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
  // One route: the buttons to press on the service and port pages, and the pages expected from the
  // first to the last.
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
  // With a single port the port page would be skipped and the expected lists below, which all
  // contain kPagePortSelect, could not match.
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
    // The handler is registered before the wizard starts because StartSetupWizard does not return
    // until the sheet has closed. That is also why it may capture locals by reference.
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
    // Both lists include the page they start on, so they mirror each other exactly. The Microsoft
    // route has eight pages: forward runs from kPageWelcome to kPageFinish, and back starts with
    // kPageFinish and ends with kPageWelcome.
    EXPECT_EQ(back, std::vector<int>(forward.rbegin(), forward.rend()));
  }
  // Three runs were made on this one device and all were cancelled, so its reset count must still
  // be zero.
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
      // next_to_finish takes its pictures before each press of Next and stops on reaching the
      // finish page, so that last page needs its own picture.
      shoot(s, "gorlan_page_" + std::to_string(active_id(s)));
      EXPECT_EQ(pages.back(), kPageFinish);
      s.PressButton(ui::PSBTN_CANCEL);
    });
    DeviceRef r = make_ref("PR000304");
    StartSetupWizard(&r, nullptr, nullptr);
  };
  // Between them the three runs cover the Microsoft, AppleTalk and IP pages, with both the
  // parallel and the serial settings page. In the last run 1176 is passed twice: the same number
  // is the IP button on the service page and the serial port button on the port page.
  shots(1173, 1178);
  shots(1175, 1176);
  shots(1176, 1176);
  EXPECT_TRUE(errors.empty()) << errors.front();
}


// This reader and the two after it set the size member before the call and start from a zeroed
// record, so a field that the library does not fill reads as zero.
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
// Stops at the first zero byte or after n bytes, so a name that fills its whole array without a
// terminator is still read within bounds.
std::string field(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }

// Maps a port type to its button on the port page. Types 2 and 4 both fall to the default, 1178,
// which is why read_as treats them as one.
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
  // A model of -1 makes the fixture keep the model code it picks for the family; other values
  // replace it.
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
  // All devices are added before the single discovery, and the pointers are kept so that each
  // one's reset count can be read around every save.
  for (const Family& f : families) models[f.id] = &add(f.id, f.family, f.model);
  discover();
  ui::driver().Always(kResetDialog, [](ui::ModalWindow& w) { w.EndDialog(ui::IDOK); });
  int saved = 0;
  for (const Family& f : families) {
    const auto types = port_types(f.id);
    ASSERT_FALSE(types.empty()) << f.id;
    for (size_t index = 0; index < types.size(); ++index) {
      const int port = read_as(types[index]);
      // Skips a port if an earlier one reads as the same type, because both share one button. With
      // types 2 and 4, index 1 reads as 2, index 0 already did, and so index 1 is passed over.
      if (std::count_if(types.begin(), types.begin() + index,
                        [&](uint32_t t) { return read_as(t) == port; }))
        continue;  // the first port of each read-as type is the one configured
      for (int service : {kServiceMicrosoft, kServiceAppleTalk, kServiceIp}) {
        SCOPED_TRACE(std::string(f.id) + " port " + std::to_string(port) + " service " +
                     std::to_string(service));
        const std::string share = "SH_" + std::to_string(port);
        const std::string chooser = std::string(f.id) + "-C" + std::to_string(port);
        // Taken again before every run, since earlier runs in these loops have already saved
        // shares on this device.
        const auto smb_before = read_smb(f.id);
        // Adds 0, 2 or 3 to the first service button, giving 1173 for Microsoft, 1175 for
        // AppleTalk and 1176 for IP. A device with one port passes 0 because its route has no port
        // page.
        auto fill = path(1173 + (service == kServiceMicrosoft ? 0 : service == kServiceAppleTalk ? 2 : 3),
                         types.size() > 1 ? port_button(types[index]) : 0);
        fill[kPageMsDomain] = set_text(1244, "ACCTG");
        fill[kPageMsPortName] = set_text(1236, share);
        fill[kPageAtkZone] = set_text(1059, "ZONE-A");
        fill[kPageAtkPort] = set_text(1200, chooser);
        fill[kPageLptSpeed] = click(1184);  // High
        // Set inside the handler and read after the wizard returns. Not every family offers every
        // service, and a service that is missing is cancelled and expected to answer so, rather
        // than counted as an error.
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
        // Compared with the count taken just before this run, because the same device is reset
        // once for every earlier save.
        EXPECT_EQ(models[f.id]->resets(), resets_before + 1);
        // No filler types a name, so the name reported back must still be the one the device was
        // added with, which is its id.
        EXPECT_EQ(field(out.name, sizeof out.name), f.id);
        if (service == kServiceMicrosoft) {
          const auto after = read_smb(f.id);
          EXPECT_EQ(field(after.szWorkgroup, sizeof after.szWorkgroup), "ACCTG");
          // The port chosen by its button must land in the slot with the same index as in the port
          // list, not merely in some slot.
          EXPECT_EQ(field(after.port[index].szShare, sizeof after.port[index].szShare), share);
          // The other ports' shares stay as they were.
          for (size_t o = 0; o < types.size(); ++o) {
            // The port just configured is expected to differ, and with an earlier count of 0 there
            // were no stored ports to compare with.
            if (o == index || uint32_t(smb_before.count) == 0) continue;
            EXPECT_EQ(std::memcmp(&after.port[o].szShare, &smb_before.port[o].szShare, 26), 0);
          }
        }
        if (service == kServiceAppleTalk) {
          const auto after = read_apple(f.id);
          EXPECT_EQ(field(after.szZone, sizeof after.szZone), "ZONE-A");
          // Giving a port a Chooser name must also switch that port on.
          EXPECT_EQ(uint32_t(after.port[index].on), 1u);
          EXPECT_EQ(field(after.port[index].szChooserName, 65), chooser);
        }
        if (service == kServiceIp) {
          const auto after = read_tcpip(f.id);
          EXPECT_EQ(uint32_t(after.methods), uint32_t(DM_IP_DHCP));
          // The four bytes are joined with OR, so the result is zero only if each of them is.
          // Choosing DHCP must leave no fixed address in the record.
          EXPECT_EQ(after.address[0] | after.address[1] | after.address[2] | after.address[3], 0);
        }
      }
    }
  }
  // Runs for services that are not offered pass without saving, so this keeps the test from
  // succeeding when hardly anything was saved.
  EXPECT_GT(saved, 10);
  EXPECT_TRUE(errors.empty()) << errors.front();
}


// Runs the wizard once through the Microsoft printing path on parallel
// port 1, typing name as the new name, and finishes with the given choice.
void finish_microsoft(ui::ModalWindow& w, const std::string& name, int finish_button) {
  auto& s = sheet_of(w);
  auto fill = path(1173, 1178);
  // An empty name leaves the name page as it opened, so the run keeps the current name.
  if (!name.empty())
    fill[kPageName] = [name](ui::PropertyPage& p) {
      auto* e = p.item<QLineEdit>(1189);
      e->setFocus();
      // Typed keys go in at the cursor, so the old text is selected first and the new name
      // replaces it instead of being added to it.
      e->selectAll();
      ui::type_text(e, name);
    };
  fill[kPageFinish] = click(finish_button);
  const auto pages = next_to_finish(s, fill);
  ASSERT_EQ(pages.back(), kPageFinish);
  // next_to_finish stops on the finish page without running that page's filler, so the finishing
  // choice has to be clicked here before Finish is pressed.
  fill[kPageFinish](*s.GetActivePage());
  s.PressButton(ui::PSBTN_FINISH);
}

// Button 1058 on the finish page asks for another run. The handlers are queued for one saved run,
// its reset dialog and a second sheet, which reads the name and title and then cancels.
TEST_F(WizardTest, RunAgainStartsOverWithTheSavedName) {
  auto& dev = add("PR000321", "dunmar", 8);
  discover();
  std::string name_shown, title;
  ui::driver().Expect(kSheet, [](ui::ModalWindow& w) { finish_microsoft(w, "LOBBY", 1058); });
  ui::driver().Expect(kResetDialog, [](ui::ModalWindow& w) { w.EndDialog(ui::IDOK); });
  ui::driver().Expect(kSheet, [&](ui::ModalWindow& w) {
    auto& s = sheet_of(w);
    s.PressButton(ui::PSBTN_NEXT);
    name_shown = s.GetActivePage()->GetDlgItemText(1189);
    title = s.GetTitle();
    s.PressButton(ui::PSBTN_CANCEL);
  });
  DeviceRef r = make_ref("PR000321");
  DeviceInfoRecord out{};
  // The second run was cancelled, yet the answer is that of the run which saved.
  EXPECT_EQ(StartSetupWizard(&r, &out, nullptr), SETUP_WIZARD_SAVED);
  EXPECT_EQ(name_shown, "LOBBY");
  EXPECT_EQ(title, "Configure Tarlinq(TM) Print Server - LOBBY");
  // The new name must reach the caller's own reference as well as the output record.
  EXPECT_EQ(field(r.name, sizeof r.name), "LOBBY");
  EXPECT_EQ(field(out.name, sizeof out.name), "LOBBY");
  // One save gives one reset; the cancelled second run adds none.
  EXPECT_EQ(dev.resets(), 1u);
  EXPECT_EQ(opened(kResetDialog), 1);
  // Zero handlers left over means that both sheets and the reset dialog really opened.
  EXPECT_EQ(ui::driver().pending(), 0u);
}

// The finish choice is 1058 again, so a second sheet would follow if the reset dialog ended with
// OK. Leaving it by kResetClose must stop that, hence the single opened sheet.
TEST_F(WizardTest, ClosingTheResettingDialogEndsTheRepetition) {
  add("PR000322", "dunmar");
  discover();
  ui::driver().Expect(kSheet, [](ui::ModalWindow& w) { finish_microsoft(w, "", 1058); });
  ui::driver().Expect(kResetDialog, [](ui::ModalWindow& w) {
    EXPECT_TRUE(w.as<ui::Dialog>().ClickDlgItem(kResetClose));
  });
  DeviceRef r = make_ref("PR000322");
  EXPECT_EQ(StartSetupWizard(&r, nullptr, nullptr), SETUP_WIZARD_SAVED);
  EXPECT_EQ(opened(kSheet), 1);
}

// A run that saved keeps its answer when the next run cannot start.
TEST_F(WizardTest, ALaterFailedRunStillAnswersSaved) {
  add("PR000323", "dunmar");
  discover();
  ui::driver().Expect(kSheet, [](ui::ModalWindow& w) { finish_microsoft(w, "", 1058); });
  ui::driver().Expect(kResetDialog, [this](ui::ModalWindow& w) {
    // The device goes silent while the reset dialog is up, after the first save and before the
    // second run begins, so only the second run fails.
    set_down("PR000323", true);
    w.EndDialog(ui::IDOK);
  });
  DeviceRef r = make_ref("PR000323");
  DeviceInfoRecord out{};
  EXPECT_EQ(StartSetupWizard(&r, &out, nullptr), SETUP_WIZARD_SAVED);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Communication with this Tarlinq Print server failed"),
            std::string::npos);
}

TEST_F(WizardTest, ANameEqualToTheIdClearsTheAlias) {
  add("PR000324", "dunmar");
  discover();
  // The device needs an alias to begin with, or its absence at the end would prove nothing.
  ASSERT_EQ(DMSetBrellocAlias("PR000324", "OLDNAME"), 0);
  ui::driver().Always(kResetDialog, [](ui::ModalWindow& w) { w.EndDialog(ui::IDOK); });
  // The id is typed in lower case, so it must be recognised without regard to case, and the name
  // reported afterwards must be the id in its own spelling.
  ui::driver().Expect(kSheet, [](ui::ModalWindow& w) { finish_microsoft(w, "pr000324", 1056); });
  DeviceRef r = make_ref("PR000324", "OLDNAME");
  DeviceInfoRecord out{};
  EXPECT_EQ(StartSetupWizard(&r, &out, nullptr), SETUP_WIZARD_SAVED);
  EXPECT_EQ(field(out.name, sizeof out.name), "PR000324");
  char alias[100] = {};
  const int rc = DMGetBrellocAlias("PR000324", alias, sizeof alias);
  // Two answers count as having no alias: return code 13, or success with an empty string.
  EXPECT_TRUE(rc == 13 || (rc == 0 && alias[0] == 0)) << rc << " " << alias;
}

TEST_F(WizardTest, ANameOfAnotherKnownPrintServerIsRefused) {
  add("PR000325", "dunmar");
  discover();
  DeviceInfoRecord mine{}, other{};
  std::strcpy(mine.deviceId, "PR000325");
  std::strcpy(mine.name, "FRONT");
  std::strcpy(other.deviceId, "PR000399");
  std::strcpy(other.name, "Lobby");
  // The empty slot in the middle is deliberate: the search has to step over a null entry and still
  // find the clash in the one after it.
  KnownServerList known{{&mine, nullptr, &other}};
  int stayed_on = 0, accepted_own = 0;
  ui::driver().Expect(kSheet, [&](ui::ModalWindow& w) {
    auto& s = sheet_of(w);
    s.PressButton(ui::PSBTN_NEXT);
    // Differs from the other server's "Lobby" only in case and must be refused. The later "front"
    // matches an entry too, but that entry carries this device's own id, so it is accepted.
    s.GetActivePage()->SetDlgItemText(1189, "LOBBY");
    s.PressButton(ui::PSBTN_NEXT);
    stayed_on = active_id(s);
    s.GetActivePage()->SetDlgItemText(1189, "front");
    s.PressButton(ui::PSBTN_NEXT);
    accepted_own = active_id(s);
    s.PressButton(ui::PSBTN_CANCEL);
  });
  DeviceRef r = make_ref("PR000325", "FRONT");
  EXPECT_EQ(StartSetupWizard(&r, nullptr, &known), SETUP_WIZARD_CANCELLED);
  EXPECT_EQ(stayed_on, kPageName);
  EXPECT_EQ(accepted_own, kPageService);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("currently in use"), std::string::npos);
}

// A fixed address needs a contiguous mask and a host address of its network.
TEST_F(WizardTest, AFixedAddressIsCheckedBeforeItCanBeSaved) {
  add("PR000326", "dunmar");
  discover();
  struct Case {
    const char* address;
    const char* mask;
    const char* refusal;  // null: accepted
  };
  const Case cases[] = {
      {"10.0.0.20", "255.255.255.0", nullptr},
      {"10.0.0.21", "255.255.255.252", nullptr},
      {"10.0.0.20", "255.255.255.252", "Please enter a valid IP address."},
      {"10.0.0.20", "", "Please enter a valid subnet mask."},
      {"10.0.0.20", "255.0.255.0", "Please enter a valid subnet mask."},
      {"10.0.0.0", "255.255.255.0", "Please enter a valid IP address."},
      {"10.0.0.255", "255.255.255.0", "Please enter a valid IP address."},
      {"", "255.255.255.0", "Please enter a valid IP address."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " / " + c.mask);
    // The fixture collects errors for the whole test, so each case starts with an empty list for
    // its exact count to hold.
    errors.clear();
    int page_after = 0;
    ui::driver().Expect(kSheet, [&](ui::ModalWindow& w) {
      auto& s = sheet_of(w);
      auto fill = path(1176, 0);
      // The shared path would pick DHCP on this page; here the fixed address is entered by hand
      // below.
      fill.erase(kPageIpAddress);
      // Three presses go from the welcome page through name and service to the address page.
      for (int i = 0; i < 3; ++i) {
        if (auto f = fill.find(active_id(s)); f != fill.end()) f->second(*s.GetActivePage());
        s.PressButton(ui::PSBTN_NEXT);
      }
      auto* page = s.GetActivePage();
      ASSERT_EQ(page->template_id(), kPageIpAddress);
      page->ClickDlgItem(1191);
      auto* a = page->item<CUiComCtrlWndIpAddress>(1045);
      auto* m = page->item<CUiComCtrlWndIpAddress>(1048);
      // Both fields are emptied first, so a case with an empty string tests a blank field and not
      // a value the page had filled in.
      for (auto* ctl : {a, m}) ctl->SetIpAddressString("");
      if (*c.address) a->SetIpAddressString(c.address);
      if (*c.mask) m->SetIpAddressString(c.mask);
      s.PressButton(ui::PSBTN_NEXT);
      page_after = active_id(s);
      s.PressButton(ui::PSBTN_CANCEL);
    });
    DeviceRef r = make_ref("PR000326");
    StartSetupWizard(&r, nullptr, nullptr);
    if (c.refusal) {
      EXPECT_EQ(page_after, kPageIpAddress);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], c.refusal);
    } else {
      // Only leaving the address page matters here; which page comes next depends on the device's
      // ports.
      EXPECT_NE(page_after, kPageIpAddress);
      EXPECT_TRUE(errors.empty());
    }
  }
}

// Share and Chooser names of the device's other ports are told apart
// without case, as the network's clients tell them apart.
TEST_F(WizardTest, SharesAndChooserNamesOfOtherPortsAreComparedWithoutCase) {
  add("PR000327", "dunmar", 8);
  discover();
  const auto types = port_types("PR000327");
  ASSERT_EQ(types.size(), 3u);
  DMSmbPsConfig smb{};
  smb.size = sizeof smb;
  smb.count = 3;
  std::strcpy(smb.szWorkgroup, "ACCTG");
  // Each entry in the record is given the type found at the same index in the port list, so the
  // stored names belong to the device's real ports.
  for (int i = 0; i < 3; ++i) smb.port[i].portType = types[i];
  // Only the first port gets a share, and below only the first gets a Chooser name. The wizard is
  // then sent to another port, where the same name in lower case must be refused.
  std::strcpy(smb.port[0].szShare, "SALES");
  ASSERT_EQ(DMConfigSMBPS("PR000327", 0, &smb), 0);
  DMApplePsConfig apple{};
  apple.size = sizeof apple;
  apple.count = 3;
  std::strcpy(apple.szZone, "ZONE-A");
  for (int i = 0; i < 3; ++i) apple.port[i].portType = types[i];
  apple.port[0].on = 1;
  std::strcpy(apple.port[0].szChooserName, "FRONT");
  ASSERT_EQ(DMConfigApplePS("PR000327", 0, &apple), 0);

  struct Case {
    int service_button;
    int page;
    int edit;
    const char* text;
    const char* refusal;
  };
  const Case cases[] = {
      {1173, kPageMsPortName, 1236, "sales", "That share name is already being used"},
      {1175, kPageAtkPort, 1200, "front", "The Chooser name for this port is already in use"},
  };
  for (const Case& c : cases) {
    errors.clear();
    int page_after = 0;
    ui::driver().Expect(kSheet, [&](ui::ModalWindow& w) {
      auto& s = sheet_of(w);
      auto fill = path(c.service_button, 1177);
      fill[c.page] = set_text(c.edit, c.text);
      const auto pages = next_to_finish(s, fill);
      // When a page refuses Next, next_to_finish stops without adding it again, so the last entry
      // is the page that refused.
      page_after = pages.back();
      s.PressButton(ui::PSBTN_CANCEL);
    });
    DeviceRef r = make_ref("PR000327");
    StartSetupWizard(&r, nullptr, nullptr);
    EXPECT_EQ(page_after, c.page) << c.text;
    ASSERT_EQ(errors.size(), 1u) << c.text;
    EXPECT_NE(errors[0].find(c.refusal), std::string::npos) << errors[0];
  }
}

// Only the device's own ports can be chosen.
TEST_F(WizardTest, OnlyTheDevicesOwnPortsAreOffered) {
  add("QB000328", "colvy");
  discover();
  // The button checks below rest on this list: types 2 and 3 belong to buttons 1178 and 1177,
  // while type 1, button 1176, is absent.
  ASSERT_EQ(port_types("QB000328"), (std::vector<uint32_t>{2, 3}));
  std::map<int, bool> enabled;
  ui::driver().Expect(kSheet, [&](ui::ModalWindow& w) {
    auto& s = sheet_of(w);
    auto fill = path(1173, 0);
    // Four presses are just enough: welcome, name, service and domain each need one before the
    // port page shows.
    for (int i = 0; i < 4 && active_id(s) != kPagePortSelect; ++i) {
      if (auto f = fill.find(active_id(s)); f != fill.end()) f->second(*s.GetActivePage());
      s.PressButton(ui::PSBTN_NEXT);
    }
    ASSERT_EQ(active_id(s), kPagePortSelect);
    for (int id : {1178, 1177, 1176}) enabled[id] = s.GetActivePage()->GetDlgItem(id)->isEnabled();
    s.PressButton(ui::PSBTN_CANCEL);
  });
  DeviceRef r = make_ref("QB000328");
  StartSetupWizard(&r, nullptr, nullptr);
  EXPECT_TRUE(enabled[1178]);
  EXPECT_TRUE(enabled[1177]);
  EXPECT_FALSE(enabled[1176]);
}


// Leaving DHCP for a fixed address keeps the WINS servers DHCP gave as
// manual ones; a device that was on a fixed address keeps its WINS setting.
TEST_F(WizardTest, WinsServersFromDhcpBecomeManualWhenTheAddressBecomesFixed) {
  const uint8_t addresses[3][4] = {{10, 0, 0, 2}, {10, 0, 0, 3}, {10, 0, 0, 4}};
  // Each pass adds a device of its own, so what the first pass saves cannot affect the second.
  for (bool was_dhcp : {true, false}) {
    SCOPED_TRACE(was_dhcp ? "from DHCP" : "from a fixed address");
    const std::string id = was_dhcp ? "PR000331" : "PR000332";
    auto& m = add(id, "dunmar");
    // These are the WINS servers that the simulated DHCP service hands out. Three are given, but
    // the record checks below cover two, server1 and server2.
    for (const auto& a : addresses) m.services().wins_servers.push_back({a[0], a[1], a[2], a[3]});
    discover();
    DMTcpipConfig start{};
    start.size = sizeof start;
    start.methods = was_dhcp ? DM_IP_DHCP : DM_IP_FIXED;
    if (!was_dhcp) {
      const uint8_t a[4] = {10, 0, 0, 9}, k[4] = {255, 255, 255, 0};
      std::memcpy(start.address, a, 4);
      std::memcpy(start.mask, k, 4);
    }
    ASSERT_EQ(DMConfigTcpip(id.c_str(), 0, &start), 0);
    // Both devices start with WINS set to DHCP, so the way they got their address is the only
    // difference between the passes.
    DMWinsConfig from_dhcp{};
    from_dhcp.size = sizeof from_dhcp;
    from_dhcp.mode = DM_WINS_DHCP;
    ASSERT_EQ(DMSetWINSConfig(id.c_str(), &from_dhcp), 0);

    ui::driver().Expect(kResetDialog, [](ui::ModalWindow& w) { w.EndDialog(ui::IDOK); });
    ui::driver().Expect(kSheet, [&](ui::ModalWindow& w) {
      auto& s = sheet_of(w);
      auto fill = path(1176, 0);
      fill[kPageIpAddress] = [](ui::PropertyPage& p) {
        p.ClickDlgItem(1191);
        p.item<CUiComCtrlWndIpAddress>(1045)->SetIpAddressString("10.0.0.30");
        p.item<CUiComCtrlWndIpAddress>(1048)->SetIpAddressString("255.255.255.0");
      };
      ASSERT_EQ(next_to_finish(s, fill).back(), kPageFinish);
      s.PressButton(ui::PSBTN_FINISH);
    });
    DeviceRef r = make_ref(id);
    EXPECT_EQ(StartSetupWizard(&r, nullptr, nullptr), SETUP_WIZARD_SAVED);
    const auto ip = read_tcpip(id.c_str());
    EXPECT_EQ(uint32_t(ip.methods), uint32_t(DM_IP_FIXED));
    EXPECT_EQ(ip.address[3], 30);
    DMWinsConfig wins{};
    wins.size = sizeof wins;
    ASSERT_EQ(DMGetWINSConfig(id.c_str(), &wins), 0);
    if (was_dhcp) {
      EXPECT_EQ(uint32_t(wins.mode), uint32_t(DM_WINS_MANUAL));
      EXPECT_EQ(std::memcmp(wins.server1, addresses[0], 4), 0);
      EXPECT_EQ(std::memcmp(wins.server2, addresses[1], 4), 0);
    } else {
      EXPECT_EQ(uint32_t(wins.mode), uint32_t(DM_WINS_DHCP));
    }
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}


// These constants pick the records whose reads or writes the simulated device is told to refuse in
// the tests below.
constexpr uint8_t kRecordClass = 0x50;
constexpr uint16_t kRecSmb = 0x2002;
constexpr uint16_t kRecApplePorts = 0x0d02;

// A record that could not be read is never written back: its service is
// not offered.
TEST_F(WizardTest, AServiceWhoseRecordCannotBeReadIsNotOffered) {
  auto& m = add("PR000341", "dunmar");
  discover();
  // The refusals are set after discovery, so they first take effect when the wizard reads the
  // records.
  m.store().refuse(kRecordClass, kRecSmb, 2, mgmt::RecordStore::kRead);
  m.store().refuse(kRecordClass, kRecApplePorts, 2, mgmt::RecordStore::kRead);
  std::map<int, bool> enabled;
  bool service_chosen = false;
  ui::driver().Expect(kSheet, [&](ui::ModalWindow& w) {
    auto& s = sheet_of(w);
    // Two presses lead from the welcome page over the name page to the service page, where the
    // buttons are inspected.
    s.PressButton(ui::PSBTN_NEXT);
    s.PressButton(ui::PSBTN_NEXT);
    for (int id : {1173, 1174, 1175, 1176}) enabled[id] = s.GetActivePage()->GetDlgItem(id)->isEnabled();
    // The NetWare records are read only when that service is chosen.
    service_chosen = s.GetActivePage()->IsDlgButtonChecked(1174) != 0;
    s.PressButton(ui::PSBTN_CANCEL);
  });
  DeviceRef r = make_ref("PR000341");
  EXPECT_EQ(StartSetupWizard(&r, nullptr, nullptr), SETUP_WIZARD_CANCELLED);
  EXPECT_FALSE(enabled[1173]);
  EXPECT_TRUE(enabled[1174]);
  EXPECT_FALSE(enabled[1175]);
  EXPECT_TRUE(enabled[1176]);
  EXPECT_TRUE(service_chosen);  // the first service offered
  // One message for each unreadable record, Microsoft before AppleTalk; the sheet still opens
  // afterwards with the remaining services.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("Microsoft Windows Network print server configuration could not be"),
            std::string::npos);
  EXPECT_NE(errors[1].find("AppleTalk configuration of the Tarlinq print server could not be"),
            std::string::npos);
}

// A save that fails ends the run with failure and leaves the device unreset.
TEST_F(WizardTest, AFailedSaveFailsWithoutAReset) {
  auto& m = add("PR000342", "dunmar");
  discover();
  // Only writing is refused. The record can still be read, so the service is offered and the run
  // gets as far as Finish before it fails.
  m.store().refuse(kRecordClass, kRecSmb, 2, mgmt::RecordStore::kWrite);
  ui::driver().Expect(kSheet, [](ui::ModalWindow& w) { finish_microsoft(w, "", 1056); });
  DeviceRef r = make_ref("PR000342");
  DeviceInfoRecord out{};
  EXPECT_EQ(StartSetupWizard(&r, &out, nullptr), SETUP_WIZARD_FAILED);
  EXPECT_EQ(m.resets(), 0u);
  EXPECT_EQ(opened(kResetDialog), 0);
  ASSERT_FALSE(errors.empty());
  // Checks the last message shown, so other errors may come before it without failing the test.
  EXPECT_NE(errors.back().find("could not be configured for Microsoft Windows Network printing"),
            std::string::npos);
}

}  // namespace
