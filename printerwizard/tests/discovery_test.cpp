// The print server page: the search, the tree of print servers and ports,
// the selection rules, and what Next makes of a path in either print mode.
#include <sys/socket.h>

#include "discovery_fixture.h"
#include "kestrad.h"
#include "kestrad_records.h"
#include "password_dialog.h"
#include "platform/profile.h"
#include "platform/winver.h"
#include "probes.h"
#include "scripted_server.h"
#include "side_picture.h"

#include <QLabel>
#include <set>

namespace jastel_test {
namespace {

using namespace jastel;

// Each row is parsed on its own and both names are compared, with the id itself as the failure
// text. The key ends at the first colon of a field, so "MDL:A:B" yields the model "A:B", and the
// short and the long spelling of a key fill the same field. A field that is missing leaves its
// name empty instead of failing, which is why the empty id is a valid row.
TEST(DiscoveryHelpers, Ieee1284Ids) {
  struct Case {
    const char* id;
    const char* manufacturer;
    const char* model;
  } cases[] = {
      {"MFG:Acme;MDL:Jet 5;CLS:PRINTER;", "Acme", "Jet 5"},
      {"MANUFACTURER:Acme;MODEL:Jet 5", "Acme", "Jet 5"},
      {" \n\tmfg:Acme;\tmdl:Jet 5;", "Acme", "Jet 5"},    // spaces before the key, any case
      {"MFG:One;MFG:Two;MDL:A:B;", "Two", "A:B"},          // the last wins; the value keeps its colons
      {"MFG;MDL;junk;;", "", ""},                          // fields without a colon are ignored
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const Ieee1284Id got = parse_1284_id(c.id);
    EXPECT_EQ(got.manufacturer, c.manufacturer) << c.id;
    EXPECT_EQ(got.model, c.model) << c.id;
  }
}

// The two leading backslashes are dropped, then the last one that remains parts server from share.
// In the source each backslash is doubled, so the third row is the path \\A\B\C, which gives the
// server "A\B" and the share "C". Without a backslash the whole text is the share and the server
// is empty; with a trailing backslash it is the share that comes out empty.
TEST(DiscoveryHelpers, PathsSplitAtTheLastBackslash) {
  struct Case {
    const char* path;
    const char* server;
    const char* share;
  } cases[] = {
      {"\\\\FRONT\\PR_LPT1", "FRONT", "PR_LPT1"},
      {"\\\\Front Desk\\PR_COM1", "Front Desk", "PR_COM1"},
      {"\\\\A\\B\\C", "A\\B", "C"},
      {"PR_LPT1", "", "PR_LPT1"},
      {"\\\\FRONT\\", "FRONT", ""},
  };
  for (const Case& c : cases) {
    const SplitPath got = split_port_path(c.path);
    EXPECT_EQ(got.server, c.server) << c.path;
    EXPECT_EQ(got.share, c.share) << c.path;
  }
}

// is_host_based takes the names by reference and may rewrite them. For "Jet 5" the section under
// the given names settles the answer: 8 is true on Windows 2000 and false on NT 4.0, and the names
// stay. "Jet 6" has no such value, so "Acme" becomes "ACME Corp", ModelName makes the model "Jet
// Six", and section [ACME Corp-Jet Six] supplies 5, which is 0x1 + 0x4: true on 95 and ME, false
// on 98.
TEST(DiscoveryHelpers, HostBasedByWindowsVersionAndTranslatedNames) {
  // The process id in the folder name keeps two test processes that run at the same time from
  // sharing, or removing, each other's printers.dat.
  const fs::path dir = fs::temp_directory_path() / ("jastel-hb-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "printers.dat").string();
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // is_host_based opens the file.
  std::ofstream(file) << "[Manufacturers]\nacme=ACME Corp\n\n"
                      << "[Acme-Jet 5]\nHostBased=8\n\n"
                      << "[Acme-Jet 6]\nModelName=Jet Six\n\n"
                      << "[ACME Corp-Jet Six]\nHostBased=5\n\n"
                      << "[Acme-Jet 7]\nHostBased=99\n";
  struct Case {
    const char* model;
    platform::WinVer os;
    bool want;
    const char* manufacturer_after;
    const char* model_after;
  } cases[] = {
      {"Jet 5", platform::WinVer::Win2000, true, "Acme", "Jet 5"},
      {"Jet 5", platform::WinVer::NT40, false, "Acme", "Jet 5"},
      {"Jet 6", platform::WinVer::Win95, true, "ACME Corp", "Jet Six"},   // bit 0x1 of 5
      {"Jet 6", platform::WinVer::WinME, true, "ACME Corp", "Jet Six"},   // either 9x bit
      {"Jet 6", platform::WinVer::Win98, false, "ACME Corp", "Jet Six"},
      {"Jet 7", platform::WinVer::Win2000, false, "ACME Corp", "Jet 7"},  // out of range twice
      {"Unknown", platform::WinVer::Win2000, false, "ACME Corp", "Unknown"},
  };
  for (const Case& c : cases) {
    platform::set_winver(c.os);
    // Both names start afresh in each round because the call below may have replaced them;
    // otherwise "ACME Corp" from the third row would be the input of the rows after it.
    std::string manufacturer = "Acme", model = c.model;
    EXPECT_EQ(is_host_based(file, manufacturer, model), c.want) << c.model;
    EXPECT_EQ(manufacturer, c.manufacturer_after) << c.model;
    EXPECT_EQ(model, c.model_after) << c.model;
  }
  // Takes the version override back. The last row leaves it at Windows 2000, which later tests in
  // this process would otherwise inherit.
  platform::set_winver(std::nullopt);
  fs::remove_all(dir);
}

// Four print servers: two with aliases, one without, a Pellant Ostrana
// (never listed) and one at its factory-default address.
class Discovery : public PageTest {
 protected:
  // The device id under "2" is the one that later tests read back through the port PR_LPT1, while
  // PR_LPT2 has none. The empty search handler does nothing to the dialog, so a search runs to its
  // own end. Tests that want to interrupt a search put a one-time Expect in front of this standing
  // handler.
  void SetUp() override {
    PageTest::SetUp();
    add("PR000401", "dunmar", "Front Desk", R"({"device_ids": {"2": "MFG:Acme;MDL:Jet 5;"}})");
    add("PR000402", "peskel");
    add("PR000403", "dunmar", "Back Office");
    add("PR000404", "ostrana", "Ostrana");
    add("PRFFFFFF", "dunmar");
    ui::driver().Always(kSearchDialog, [](ui::ModalWindow&) {});
    // The factory-default print server gets its new address asked for.
    ui::driver().Always(kInvalidAddressDialog, [](ui::ModalWindow& w) { w.EndDialog(ui::IDCANCEL); });
  }
  static constexpr int kInvalidAddressDialog = 1026;
  // Adds 1 for each opened window whose id matches. The record runs on until the driver is reset,
  // so a test interested in one action has to compare the count before and after it.
  int invalid_address_prompts() const {
    int n = 0;
    for (int id : ui::driver().opened()) n += id == kInvalidAddressDialog;
    return n;
  }
};

// Runs the same visit with both values of the mode. What the page shows is copied into locals
// while the wizard is open and checked after on_page has returned. The mode is attached to the
// button check because both rounds share the same lines.
TEST_F(Discovery, PageOrderInBothModesAndTheFirstSearch) {
  for (int automatic : {0, 1}) {
    // Starts the record of opened windows over, so that the counts at the end of the loop cover
    // one mode. The handlers registered in SetUp have to be put back afterwards, the address
    // prompt included, since the search meets the factory-default device again in the second
    // round.
    ui::driver().reset();
    ui::driver().set_active(true);
    ui::driver().Always(kSearchDialog, [](ui::ModalWindow&) {});
    ui::driver().Always(kInvalidAddressDialog, [](ui::ModalWindow& w) { w.EndDialog(ui::IDCANCEL); });
    std::vector<int> order;
    unsigned buttons = 0;
    bool browse_enabled = false;
    std::vector<std::string> tree;
    on_page(automatic, kRadioMonitor, [&](CJastelSheet& s, CUiNolvikDiscoveryPage& page) {
      for (int i = 0; i < s.GetPageCount(); ++i) order.push_back(s.GetPage(i)->template_id());
      buttons = s.GetWizardButtons();
      browse_enabled = page.GetDlgItem(kBrowseButton)->isEnabled();
      tree = labels(page.item<QTreeWidget>(kServerTree));
      if (!automatic) shoot(s, "jastel_discovery");
      // Leaves the page and comes back to it. This second visit is what gives the search count
      // below its meaning: a page that searched each time it was shown would bring the count to 2.
      s.PressButton(ui::PSBTN_BACK);
      EXPECT_EQ(s.GetActivePage()->template_id(), kPrintModePage);
      s.PressButton(ui::PSBTN_NEXT);
      settle();
      EXPECT_EQ(s.GetActivePage()->template_id(), kDiscoveryPage);
    });
    // Guards the iterator arithmetic below, since begin() + 3 needs at least three elements. Just
    // the first three pages are compared, because what follows them is not this test's subject.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 3),
              (std::vector<int>{kIntroPage, kPrintModePage, kDiscoveryPage}));
    // The server item is selected at first: no path, so Back only.
    EXPECT_EQ(buttons, ui::PSWIZB_BACK) << automatic;
    EXPECT_TRUE(browse_enabled);
    // Sorted, under the alias or the ID; no Ostrana, no factory default.
    EXPECT_EQ(tree, (std::vector<std::string>{"Back Office", "Front Desk", "PR000402"}));
    // One search on the first visit only, and one prompt for the new address.
    int searches = 0;
    for (int id : ui::driver().opened()) searches += id == kSearchDialog;
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(invalid_address_prompts(), 1);
  }
}

// Follows one server item through expanding, selecting and a typed path. Ports are read when the
// item is expanded, not during the search. Until then an empty child stands in for them, since a
// tree item without children would show nothing to expand. Next follows the text of the path box,
// so it is enabled by a selected port and by a typed path alike.
TEST_F(Discovery, PortsOfAnExpandedServerAndTheSelectionRules) {
  on_page(0, kRadioMonitor, [&](CJastelSheet& s, CUiNolvikDiscoveryPage& page) {
    auto* tree = page.item<QTreeWidget>(kServerTree);
    QTreeWidgetItem* front = find(tree, "Front Desk");
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(labels(tree, front), std::vector<std::string>{""}) << "a placeholder until expanded";
    front->setExpanded(true);
    EXPECT_EQ(labels(tree, front), (std::vector<std::string>{"PR_LPT1", "PR_LPT2", "PR_COM1"}));
    // Expanding again reads the ports again, without doubles.
    front->setExpanded(false);
    front->setExpanded(true);
    EXPECT_EQ(labels(tree, front).size(), 3u);

    // Child 1 is the second port. The path is built from the alias shown in the tree, not from the
    // device's ID: "Front Desk" and "PR_LPT2" give \\Front Desk\PR_LPT2.
    tree->setCurrentItem(front->child(1));
    EXPECT_EQ(page.GetDlgItemText(kPathEdit), "\\\\Front Desk\\PR_LPT2");
    EXPECT_EQ(s.GetWizardButtons(), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
    shoot(s, "jastel_discovery_ports");
    // Going from the port back to its server must also empty the box. If the old path stayed
    // there, Next would remain enabled with no port selected.
    tree->setCurrentItem(front);
    EXPECT_EQ(page.GetDlgItemText(kPathEdit), "");
    EXPECT_EQ(s.GetWizardButtons(), ui::PSWIZB_BACK);
    // A typed path enables Next.
    page.SetDlgItemText(kPathEdit, "\\\\Front Desk\\PR_LPT1");
    EXPECT_EQ(s.GetWizardButtons(), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);

    // A print server that no longer answers shows no ports.
    sim.set_down("PR000403", true);
    // Back Office is the alias of PR000403. It has not been expanded so far, so its first port
    // read happens now, with the device already down. The item itself is still in the tree because
    // no new search has run.
    QTreeWidgetItem* back = find(tree, "Back Office");
    back->setExpanded(true);
    EXPECT_EQ(labels(tree, back), std::vector<std::string>{""}) << "a failed port read keeps the placeholder";
  });
}

// Three of the five devices from SetUp are in the table at first; the Ostrana and the
// factory-default one are left out. The cancelled search must neither add the sixth device nor
// drop the three, and the next complete search brings the table to 4.
TEST_F(Discovery, EscDuringASearchKeepsWhatEarlierSearchesFound) {
  on_page(0, kRadioMonitor, [&](CJastelSheet&, CUiNolvikDiscoveryPage& page) {
    EXPECT_EQ(page.serverTable.size(), 3u);
    add("PR000405", "dunmar", "Late Comer");
    // This expectation serves one search dialog. The second Refresh further down falls back to the
    // standing handler from SetUp and therefore runs to its end.
    ui::driver().Expect(kSearchDialog, [](ui::ModalWindow& w) {
      shoot(w, "jastel_search");
      ui::press_key(w.window(), Qt::Key_Escape);
    });
    // The first search has already prompted once for PRFFFFFF, so the check is that the number
    // does not grow, not that it is zero.
    const int prompts = invalid_address_prompts();
    page.ClickDlgItem(kRefreshButton);
    settle();
    EXPECT_EQ(page.serverTable.size(), 3u) << "stopped before the first entry";
    EXPECT_EQ(invalid_address_prompts(), prompts) << "a cancelled search skips the address prompt";
    EXPECT_EQ(labels(page.item<QTreeWidget>(kServerTree)),
              (std::vector<std::string>{"Back Office", "Front Desk", "PR000402"}));
    page.ClickDlgItem(kRefreshButton);
    EXPECT_EQ(page.serverTable.size(), 4u);
  });
}

TEST_F(Discovery, NoPrintServerFoundOpensItsHelpTopic) {
  // Takes down the two devices that the tree would leave out as well, so that no device at all
  // answers the search. It must happen before on_page, because the first visit to the page starts
  // the search.
  for (const char* name : {"PR000401", "PR000402", "PR000403", "PR000404", "PRFFFFFF"}) sim.set_down(name, true);
  ui::help().clear();
  on_page(0, kRadioMonitor, [&](CJastelSheet&, CUiNolvikDiscoveryPage& page) {
    EXPECT_TRUE(page.serverTable.empty());
    EXPECT_EQ(page.item<QTreeWidget>(kServerTree)->topLevelItemCount(), 0);
  });
  EXPECT_EQ(help_contexts(), std::vector<uint32_t>{kHelpNoPrintServer});
}

// Sets a print server's printer passwords (parallel 1, parallel 2, serial).
void set_port_passwords(const char* device, const char* lpt1, const char* lpt2, const char* com1) {
  // Zeroed first, so that an empty argument leaves that port with an empty key, which means no
  // password. The device is addressed by its ID, such as PR000401, and not by its alias.
  DMPortSecurityInfo keys{};
  std::strcpy(keys.szKeyParallel1, lpt1);
  std::strcpy(keys.szKeyParallel2, lpt2);
  std::strcpy(keys.szKeySerial, com1);
  // A failure here returns from this helper only; the calling test is marked as failed but goes
  // on.
  ASSERT_EQ(DMSetPortSecurityInfo(device, &keys), 0);
}

// Works one password dialog in check mode: types each entry in turn (kCancel
// presses Cancel) and records what the dialog said after each entry it
// refused.
constexpr const char* kCancel = "(cancel)";
// Filled in by the dialog handler after answer_check_mode has returned, so the object must live
// until the dialog has closed. The tests declare it inside the loop, ahead of the call to
// OnWizardNext that opens the dialog.
struct CheckModeAnswers {
  std::vector<std::string> texts;
  int opened = 0;
};
// The entries are copied into the handler because it runs later, from inside OnWizardNext. With
// {"nope", "", "SeCrEt"} the first two add one text each and the third fills d.password, which
// ends the loop. "(cancel)" is compared as ordinary text, so it cannot itself serve as a password
// in a test.
void answer_check_mode(const std::vector<std::string>& entries, CheckModeAnswers* out) {
  ui::driver().Expect(kPasswordDialog, [entries, out](ui::ModalWindow& w) {
    auto& d = w.as<CUiPrinterPasswordDlg>();
    ++out->opened;
    EXPECT_EQ(d.acceptAny, 0) << "the page checks the password the print server keeps";
    for (const std::string& e : entries) {
      if (e == kCancel) {
        d.ClickDlgItem(ui::IDCANCEL);
        return;
      }
      d.SetDlgItemText(kPasswordEdit, e);
      d.ClickDlgItem(ui::IDOK);
      if (!d.password.empty()) return;  // taken: the dialog closes
      out->texts.push_back(d.GetDlgItemText(kPasswordText));
    }
  });
}

// Next in port-monitor mode: a path, the print server's printer passwords,
// what the user types, and the outcome.
TEST_F(Discovery, NextInPortMonitorModeAsksThePortsPasswordAndChecksItsShare) {
  // Front Desk's first port has the printer password "secret" and takes
  // jobs under "1secret"; its serial port's password has no share (the
  // passwords are set once the search has found the print server).
  shares("Front Desk", {"PR_LPT1", "PR_LPT2", "1secret"});
  // The share has the name of a real port, so the refusal expected for this path comes from the
  // kind of server and not from a missing share.
  shares("PC01", {"PR_LPT1"}, false);  // a computer, not a print server
  // want is what OnWizardNext returns: the id of the next page, or -1 to stay. A password share is
  // the port's number followed by the password, so "secret" on the first port gives "1secret" and
  // "serial9" on the serial port, the third, gives "3serial9". The spelling is the stored one:
  // typing "SeCrEt" still leads to "1secret".
  struct Case {
    const char* what;
    const char* path;
    std::vector<std::string> typed;  // in the one password dialog
    int want;
    std::vector<int> messages;
    std::string password_share;
    int wrong_texts;  // entries the dialog refused, saying so
  } cases[] = {
      {"plain port", "\\\\Front Desk\\PR_LPT2", {}, kDriverPage, {}, "", 0},
      {"protected port, wrong then right in another case", "\\\\Front Desk\\PR_LPT1", {"nope", "", "SeCrEt"},
       kDriverPage, {}, "1secret", 2},
      {"protected port, cancelled", "\\\\Front Desk\\PR_LPT1", {"nope", kCancel}, -1, {}, "", 1},
      {"password share the print server does not offer", "\\\\Front Desk\\PR_COM1", {"serial9"}, -1,
       {IDS_PATH_NOT_FOUND}, "3serial9", 0},
      {"no such share", "\\\\Front Desk\\PR_COM9", {}, -1, {IDS_PATH_NOT_FOUND}, "", 0},
      {"not a print server", "\\\\PC01\\PR_LPT1", {}, -1, {IDS_PATH_NOT_FOUND}, "", 0},
      {"unknown server", "\\\\Nowhere\\PR_LPT1", {}, -1, {IDS_PATH_NOT_FOUND}, "", 0},
      {"no backslashes", "PR_LPT1", {}, -1, {IDS_PATH_NOT_FOUND}, "", 0},
  };
  on_page(0, kRadioMonitor, [&](CJastelSheet&, CUiNolvikDiscoveryPage& page) {
    set_port_passwords("PR000401", "secret", "", "serial9");
    for (const Case& c : cases) {
      ui::messages().clear();
      // Emptied so that the visible port name checked below must come from this round and not from
      // an earlier path that was accepted.
      data.SetDeviceName("");
      data.SetPortName("");
      CheckModeAnswers answers;
      // An expectation is registered just for rows that type something. If the dialog then fails
      // to open, the expectation is left over and the pending() check reports it.
      if (!c.typed.empty()) answer_check_mode(c.typed, &answers);
      page.SetDlgItemText(kPathEdit, c.path);
      // Calling the handler directly returns the next page's id without turning the page, so the
      // rows can run one after another on the same open page.
      EXPECT_EQ(page.OnWizardNext(), c.want) << c.what;
      EXPECT_EQ(message_ids(), c.messages) << c.what;
      // The page's own field is checked after a refusal too: the serial port row stops with
      // "3serial9" in it. The row after it expects an empty text, so each Next has to set the
      // field anew.
      EXPECT_EQ(page.passwordShare, c.password_share) << c.what;
      EXPECT_EQ(answers.opened, c.typed.empty() ? 0 : 1) << c.what;
      EXPECT_EQ(std::count(answers.texts.begin(), answers.texts.end(), resources().string(IDS_WRONG_PASSWORD)),
                c.wrong_texts)
          << c.what;
      EXPECT_EQ(ui::driver().pending(), 0u) << c.what;
      EXPECT_EQ(page.GetDlgItemText(kPathEdit), c.path) << "the path keeps the port's share: " << c.what;
      if (c.want == kDriverPage) {
        // Accepted paths reach the wizard's data as server, hyphen and share: \\Front Desk\PR_LPT1
        // becomes "Front Desk-PR_LPT1".
        const SplitPath p = split_port_path(c.path);
        EXPECT_EQ(data.GetPasswordShare(), c.password_share) << c.what;
        EXPECT_EQ(data.GetVisiblePortName(), p.server + "-" + p.share) << c.what;
      }
    }
  });
}

// The section name in the file is made of the two names in the port's device id: "MFG:Acme;MDL:Jet
// 5;" leads to [Acme-Jet 5]. Cancel in the warning keeps the user on the page, OK goes on to the
// driver page, and the same path serves for both answers.
TEST_F(Discovery, PrinterIdentityGoesToTheEngineAndAHostBasedPrinterIsWarnedOf) {
  shares("Front Desk", {"PR_LPT1", "PR_LPT2"});
  const fs::path dat = root_ / "printers.dat";
  std::ofstream(dat) << "[Acme-Jet 5]\nHostBased=8\n";
  on_page(0, kRadioMonitor, [&](CJastelSheet&, CUiNolvikDiscoveryPage& page) {
    page.printers_file = dat.string();
    page.SetDlgItemText(kPathEdit, "\\\\front desk\\PR_LPT1");  // the alias in another case
    // The answer is queued before Next because the message box opens and closes inside
    // OnWizardNext.
    ui::messages().Script(ui::IDCANCEL);
    EXPECT_EQ(page.OnWizardNext(), -1);
    EXPECT_EQ(message_ids(), std::vector<int>{IDS_HOST_BASED});
    ui::messages().clear();
    ui::messages().Script(ui::IDOK);
    EXPECT_EQ(page.OnWizardNext(), kDriverPage);
    EXPECT_EQ(data.Get1284Manufacturer(), "Acme");
    EXPECT_EQ(data.Get1284Model(), "Jet 5");
    // The second port has no printer id: the identity is emptied.
    ui::messages().clear();
    // Comes after an accepted port with an identity on purpose. If "Acme" and "Jet 5" survived,
    // the driver page would go by the printer on the other port.
    page.SetDlgItemText(kPathEdit, "\\\\Front Desk\\PR_LPT2");
    EXPECT_EQ(page.OnWizardNext(), kDriverPage);
    EXPECT_TRUE(message_ids().empty());
    EXPECT_EQ(data.Get1284Manufacturer(), "");
    EXPECT_EQ(data.Get1284Model(), "");
  });
}

TEST_F(Discovery, NextInLprModeTakesThePrintServersOwnAddress) {
  platform::services::add_service({"LPDSVC", "TCP/IP Print Server", {}, platform::services::kRunning});
  // Back Office answers its TCP/IP status with 127.0.0.93, where an LPD
  // listens; Front Desk has no address.
  // The connection test only connects: a listener is all it meets.
  UniqueFd lpd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a = sockaddr_of(ip("127.0.0.93"), 0);
  ASSERT_EQ(::bind(lpd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Nothing accepts the connections. The system completes them from the listen queue, which at 16
  // has ample room for the few rows that get as far as connecting.
  ASSERT_EQ(::listen(lpd.get(), 16), 0);
  socklen_t len = sizeof a;
  ::getsockname(lpd.get(), reinterpret_cast<sockaddr*>(&a), &len);
  const ProbeSettings saved = probe_settings();
  // The port is in network byte order in the socket address and in host order in the settings,
  // hence ntohs.
  probe_settings().lpd_port = ntohs(a.sin_port);
  on_page(0, kRadioLpr, [&](CJastelSheet&, CUiNolvikDiscoveryPage& page) {
    DMTcpipConfig config{};
    config.size = sizeof config;
    const uint8_t address[4] = {127, 0, 0, 93}, mask[4] = {255, 0, 0, 0};
    std::memcpy(config.address, address, 4);
    std::memcpy(config.mask, mask, 4);
    ASSERT_EQ(DMConfigTcpip("PR000403", 0, &config), 0);
    // Back Office offers no share at all; its second port has a printer
    // password, which the user must type before the port is taken.
    set_port_passwords("PR000403", "", "lprpw", "");
    // The queue follows from the port's name: PR_LPT2 gives LPT2_PASSTHRU and PR_COM1 gives
    // COM1_PASSTHRU, while an unknown share leaves it empty and still goes on. In this mode the
    // password share has more around the password: port 2 with "lprpw" gives "2Plprpw@", again in
    // the stored spelling although "LPRPW" was typed.
    struct Case {
      const char* what;
      const char* path;
      bool down;
      std::vector<std::string> typed;
      int want;
      const char* server;
      const char* queue;
      const char* password_share;
    } cases[] = {
        {"protected second parallel port", "\\\\Back Office\\PR_LPT2", false, {"wrong", "LPRPW"}, kDriverPage,
         "127.0.0.93", "LPT2_PASSTHRU", "2Plprpw@"},
        {"protected port, cancelled", "\\\\Back Office\\PR_LPT2", false, {kCancel}, -1, "", "", ""},
        {"serial port", "\\\\Back Office\\PR_COM1", false, {}, kDriverPage, "127.0.0.93", "COM1_PASSTHRU", ""},
        {"a share the print server does not have", "\\\\Back Office\\OTHER", false, {}, kDriverPage,
         "127.0.0.93", "", ""},
        // No address of its own: nothing to print to, and never 0.0.0.0.
        {"no address", "\\\\Front Desk\\PR_LPT1", false, {}, -1, "", "", ""},
        {"status unreadable", "\\\\Back Office\\PR_LPT1", true, {}, -1, "", "", ""},
    };
    for (const Case& c : cases) {
      ui::messages().clear();
      // Both are emptied in each round, so the empty texts expected of a refused path show that
      // Next wrote nothing, not that an old value happened to match.
      data.SetLPRServerName("");
      data.SetLPRPrinterName("");
      // Set in each round, in both directions, so a row does not depend on the one before it.
      sim.set_down("PR000403", c.down);
      CheckModeAnswers answers;
      if (!c.typed.empty()) answer_check_mode(c.typed, &answers);
      page.SetDlgItemText(kPathEdit, c.path);
      EXPECT_EQ(page.OnWizardNext(), c.want) << c.what;
      EXPECT_EQ(answers.opened, c.typed.empty() ? 0 : 1) << c.what;
      EXPECT_EQ(ui::driver().pending(), 0u) << c.what;
      EXPECT_EQ(data.GetLPRServerName(), c.server) << c.what;
      EXPECT_EQ(data.GetLPRPrinterName(), c.queue) << c.what;
      // Cancelling the password dialog also yields -1, but without the message that the path was
      // not found, so the two kinds of refusal have to be told apart here.
      const bool cancelled = !c.typed.empty() && c.typed.back() == kCancel;
      EXPECT_EQ(message_ids(),
                c.want == kDriverPage || cancelled ? std::vector<int>{} : std::vector<int>{IDS_PATH_NOT_FOUND})
          << c.what;
      if (c.want == kDriverPage) {
        EXPECT_EQ(data.GetPasswordShare(), c.password_share) << c.what;
      }
    }
    // The last row leaves the device down.
    sim.set_down("PR000403", false);
  });
  probe_settings() = saved;
}

// The depth decides at 8 bits: 8 and 32 take the standard picture, 4 the low one, and the last
// page's pair divides the same way with 24 and 1. picture_frame_of gives the control that holds
// the picture, or 0 where there is none, as for the password dialog.
TEST(SidePictures, ByColourDepthAndPage) {
  EXPECT_EQ(side_picture_id(false, 8), kPictureStandard);
  EXPECT_EQ(side_picture_id(false, 32), kPictureStandard);
  EXPECT_EQ(side_picture_id(false, 4), kPictureStandardLow);
  EXPECT_EQ(side_picture_id(true, 24), kPictureLastPage);
  EXPECT_EQ(side_picture_id(true, 1), kPictureLastPageLow);
  EXPECT_EQ(picture_frame_of(kDiscoveryPage), 1039);
  EXPECT_EQ(picture_frame_of(kSetupProgramPage), 1026);
  EXPECT_EQ(picture_frame_of(kPasswordDialog), 0);
}

// Checks three things at each depth: which picture the page chose, that the use count is held
// while the wizard is open and returns to 0 afterwards, and that the pixels really shown match the
// depth.
TEST_F(Discovery, ThePageShowsTheSharedPictureOfTheScreensDepth) {
  for (int bits : {24, 4}) {
    // Overrides the depth before the wizard is built, since the page chooses its picture by it.
    // The reset at the end of the test hands the question back to the real screen.
    display_bits_per_pixel() = bits;
    const int want = bits >= 8 ? kPictureStandard : kPictureStandardLow;
    const int other = bits >= 8 ? kPictureStandardLow : kPictureStandard;
    size_t colours = 0;
    on_page(0, kRadioMonitor, [&](CJastelSheet& s, CUiNolvikDiscoveryPage& page) {
      page.widget()->repaint();
      EXPECT_EQ(page.picture(), want) << bits;
      EXPECT_GE(side_picture_uses(want), 1) << bits;
      EXPECT_EQ(side_picture_uses(other), 0) << bits;
      const QImage shown = page.item<QLabel>(kDiscoveryPicture)->pixmap().toImage();
      std::set<QRgb> seen;
      // Counts the distinct colours pixel by pixel. Four bits can tell 2^4 = 16 colours apart, so
      // the low picture may show at most 16 and the standard one must show more.
      for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) seen.insert(shown.pixel(x, y));
      colours = seen.size();
      if (bits < 8) shoot(s, "jastel_discovery_4bit");
    });
    EXPECT_EQ(side_picture_uses(want), 0) << "released with the last page";
    if (bits >= 8) {
      EXPECT_GT(colours, 16u);
    } else {
      EXPECT_LE(colours, 16u);
    }
  }
  display_bits_per_pixel().reset();
}

}  // namespace
}  // namespace jastel_test
