// The bindery and directory remote boot load pages, the switch between the
// three pages, and the application-code copier on NetWare file servers:
// simulated print servers, the stand-in NetWare world, and the file
// servers' SYS volumes as local shares of the redirector.
#include <filesystem>
#include <fstream>

#include "file_bytes.h"
#include "kestrad_records.h"
#include "platform/paths.h"
#include "platform/smb.h"

#include "../src/app_code.h"
#include "../src/rbl_pages.h"
#include "nw_fixture.h"

namespace {

using namespace palvor_test;
namespace smb = platform::smb;
namespace fs = std::filesystem;

// Builds a fake code file: kAppCodeHeader filler bytes, a version field cleared to zeros, then the
// body. The second replace swaps as many characters as it writes, so the header keeps its length;
// "V05.60a" takes 7 places and the rest of the field stays zero. Different bodies let a test tell
// which copy lies on a server.
std::string app_code(const std::string& version, const std::string& body = "code") {
  std::string h(palvor::kAppCodeHeader, '\x5A');
  h.replace(palvor::kAppCodeVersionAt, palvor::kAppCodeVersionMax, palvor::kAppCodeVersionMax, '\0');
  h.replace(palvor::kAppCodeVersionAt, version.size(), version);
  return h + body;
}

// FS1 gives write and create rights in SYS:LOGIN, FS2 only read and scan;
// the directory holds FS1 and FS2 as server objects.
std::string rbl_world() {
  std::string w = kNwWorld;
  // Each piece is inserted right behind the first place where its anchor text occurs in kNwWorld,
  // so the anchors must match that text exactly, comma included. A missing anchor fails the
  // expectation.
  auto put = [&w](const std::string& at, const std::string& what) {
    const size_t p = w.find(at);
    EXPECT_NE(p, std::string::npos) << at;
    w.insert(p + at.size(), what);
  };
  put(R"({"name": "FS1", "access_level": 51,)",
      R"( "directories": ["SYS:LOGIN"], "directory_rights": 11,)");
  put(R"({"name": "FS2", "access_level": 68,)",
      R"( "directories": ["SYS:LOGIN"], "directory_rights": 5,)");
  put(R"("objects": [{"name": "US", "class": "Country"},)",
      R"( {"name": "FS1.SALES.ACME", "class": "NCP Server"},)"
      R"( {"name": "FS2.EAST.SALES.ACME", "class": "NCP Server"},)");
  return w;
}

// Sets up two views of the same file servers: the NetWare world answers for names, rights and
// directory objects, while the redirector serves \\FS1\SYS and \\FS2\SYS from directories under
// root. A page test goes through start() and with_page(), then reads the saved record with rbl().
// The copier tests run a CUiAppCodeCopier on a record and look at the share directories and
// messages afterwards.
class RblNetWareTest : public NetWareUiTest {
 protected:
  void SetUp() override {
    NetWareUiTest::SetUp();
    world(rbl_world());
    std::string tmpl = (fs::temp_directory_path() / "palvor-rblnw-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it gets the string's own buffer;
    // root may be set only after that.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    platform::paths::set_root(root / "system");
    fs::create_directories(platform::paths::program_dir());
    smb::use_local_network(true);
    smb::local_reset();
    smb::local_add_domain("NW");
    for (const char* server : {"FS1", "FS2"}) {
      smb::local_add_server("NW", server);
      // \\FS1\SYS\LOGIN is thereby the directory root/FS1/LOGIN, where server_file() and
      // on_server() work directly, past the NetWare rights.
      smb::local_add_share(server, "SYS", smb::RESOURCETYPE_DISK, root / server);
      fs::create_directories(root / server / "LOGIN");
    }
    ui::driver().Always(palvor::kResetDialog, [](ui::ModalWindow& w) { w.EndDialog(ui::IDOK); });
  }
  void TearDown() override {
    smb::local_reset();
    platform::paths::set_root({});
    fs::remove_all(root);
    NetWareUiTest::TearDown();
  }
  // A print server of the family whose record is set by fill (before the
  // sheet reads it); firmware V05.70a offers the directory mode.
  DeviceRef start(const std::string& name, const std::function<void(DMRblConfig&)>& fill,
                  const std::string& family = "sendra", const std::string& firmware = "V05.70a") {
    add(name, family, -1, firmware);
    discover();
    DMRblConfig c{};
    c.size = sizeof c;
    fill(c);
    EXPECT_EQ(DMConfigRBL(name.c_str(), &c), 0);
    // Cancel tests compare whole records by memcmp. The reference copy is therefore read back from
    // the server and not taken from c, so both sides come out of the same read.
    read_back = rbl(name);
    return make_ref(name, "", family == "colvy" ? DM_MODEL_COLVY : DM_MODEL_SENDRA);
  }
  static void bindery(DMRblConfig& c, const char* primary, const char* alternate) {
    c.primary.mode = c.alternate.mode = DM_RBL_BINDERY;
    std::strcpy(c.primary.szFileServer, primary);
    std::strcpy(c.alternate.szFileServer, alternate);
  }
  static void nds(DMRblConfig& c) {
    c.primary.mode = c.alternate.mode = DM_RBL_NDS;
    std::strcpy(c.primary.nds.szTree, "ACME_TREE");
    std::strcpy(c.alternate.nds.szTree, "ACME_TREE");
  }
  static DMRblConfig rbl(const std::string& name) {
    DMRblConfig c{};
    c.size = sizeof c;
    EXPECT_EQ(DMGetRBLConfig(name.c_str(), &c), 0);
    return c;
  }
  // Finds whichever of the three pages is in the sheet. A click on a radio puts another page in
  // its place, so the pointer has to be fetched again after a switch.
  static ui::PropertyPage* rbl_page(ui::PropertySheet& s) {
    for (int i = 0; i < s.GetPageCount(); ++i) {
      const int t = s.GetPage(i)->template_id();
      if (t == palvor::kPageRblNetbios || t == palvor::kPageRblBindery || t == palvor::kPageRblNds)
        return s.GetPage(i);
    }
    return nullptr;
  }
  // Opens the device properties sheet at the remote boot load page and lets
  // fn work it; OK at the end unless fn ended the sheet.
  void with_page(DeviceRef& r, const std::function<void(ui::PropertySheet&, ui::PropertyPage&)>& fn) {
    ui::driver().Expect(palvor::kQbPropCaption, closing([&](ui::ModalWindow& w) {
      auto& s = w.as<ui::PropertySheet>();
      ui::PropertyPage* page = rbl_page(s);
      ASSERT_NE(page, nullptr);
      s.SetActivePage(page);
      // Reset for each sheet, as a test may open more than one:
      // SwitchingPagesKeepsTheRecordUntilOK cancels the first and saves the second.
      cancelled = false;
      fn(s, *s.GetActivePage());
      if (!cancelled) s.PressButton(ui::PSBTN_OK);
    }));
    DeviceInfoRecord out{};
    Palvor(&r, PALVOR_DEVICE_PROPERTIES, &out, nullptr);
    // fn holds expectations that would be skipped if the sheet never opened; a leftover step shows
    // that.
    EXPECT_EQ(ui::driver().pending(), 0u);
  }
  void local_file(const std::string& content, const std::string& file = "EN.QBX") {
    std::ofstream(platform::paths::program_dir() / file, std::ios::binary) << content;
  }
  void server_file(const std::string& server, const std::string& content) {
    std::ofstream(root / server / "LOGIN" / "EN.QBX", std::ios::binary) << content;
  }
  std::string on_server(const std::string& server) const {
    // An absent file gives an empty string, so comparing with "" means nothing was copied.
    const fs::path p = root / server / "LOGIN" / "EN.QBX";
    return fs::exists(p) ? brelloc_test::slurp(p) : std::string();
  }
  static std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& m : shown()) out.push_back(m.text);
    return out;
  }
  static void click(ui::PropertyPage& p, int radio) {
    ASSERT_TRUE(p.GetDlgItem(radio)->isVisible()) << radio;
    // Checking a radio does not notify the page, so the click is sent by hand. The command may
    // replace the page, so callers take the new one from GetActivePage() instead of using p again.
    p.CheckRadioButton(1117, 1119, radio);
    p.OnCommand(radio, ui::Notify::Clicked);
  }
  // Ends the sheet with Cancel, as the user does.
  void cancel(ui::PropertySheet& s) {
    // Set before the button is pressed, so with_page() sees it and does not press OK on a sheet
    // that has ended.
    cancelled = true;
    s.PressButton(ui::PSBTN_CANCEL);
  }
  fs::path root;
  DMRblConfig read_back{};
  bool cancelled = false;
};

TEST_F(RblNetWareTest, ThePageFollowsTheModeAndTheRadiosWhatTheModelOffers) {
  struct Case {
    const char* family;
    const char* firmware;
    uint32_t mode;
    int page;
    bool nds, bindery, netbios;  // radios shown
  };
  const Case cases[] = {
      {"sendra", "V05.70a", DM_RBL_BINDERY, palvor::kPageRblBindery, true, true, true},
      {"sendra", "V05.70a", DM_RBL_NDS, palvor::kPageRblNds, true, true, true},
      {"sendra", "V05.70a", DM_RBL_NETBIOS, palvor::kPageRblNetbios, true, true, true},
      // No directory mode on this firmware: its radio goes, unless the
      // record already uses it.
      {"sendra", "V05.30a", DM_RBL_BINDERY, palvor::kPageRblBindery, false, true, true},
      {"sendra", "V05.30a", DM_RBL_NETBIOS, palvor::kPageRblNetbios, false, true, true},
      // A Colvy has no NetBIOS; on this firmware bindery is its only mode.
      {"colvy", "V05.70a", DM_RBL_BINDERY, palvor::kPageRblBindery, true, true, false},
      {"colvy", "V05.30a", DM_RBL_BINDERY, palvor::kPageRblBindery, false, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + c.firmware + " mode " + std::to_string(c.mode));
    // n gives each case its own server, QB001640 to QB001646, so no record is carried from one
    // case to the next.
    const std::string name = "QB0016" + std::to_string(40 + n++);
    DeviceRef r = start(name, [&](DMRblConfig& rc) {
      rc.primary.mode = rc.alternate.mode = c.mode;
      if (c.mode == DM_RBL_NETBIOS) {
        std::strcpy(rc.primary.netbios.szMachine, "FS1");
        std::strcpy(rc.primary.netbios.szShare, "SYS");
        std::strcpy(rc.primary.netbios.szUser, "boot");
      }
    }, c.family, c.firmware);
    ui::messages().clear();
    with_page(r, [&](ui::PropertySheet& s, ui::PropertyPage& p) {
      EXPECT_EQ(p.template_id(), c.page);
      // The remote boot load page comes last, once.
      EXPECT_EQ(s.GetPage(s.GetPageCount() - 1), rbl_page(s));
      EXPECT_EQ(p.GetDlgItem(1117)->isVisible(), c.nds);
      EXPECT_EQ(p.GetDlgItem(1118)->isVisible(), c.bindery);
      EXPECT_EQ(p.GetDlgItem(1119)->isVisible(), c.netbios);
      cancel(s);
    });
    const DMRblConfig after = rbl(name);
    EXPECT_EQ(std::memcmp(&after, &read_back, sizeof after), 0) << "cancel wrote the record";
  }
}

TEST_F(RblNetWareTest, TheBinderyPageSavesTheChosenServersAndInstallsTheCode) {
  // The primary is stored in lower case and the alternate is unknown to the bindery, which shows
  // how the lists are matched: "fs1" selects FS1 and is saved in the bindery's spelling, while
  // NOSUCH becomes a third entry.
  DeviceRef r = start("QB001650", [](DMRblConfig& c) { bindery(c, "fs1", "NOSUCH"); });
  local_file(app_code("V05.60a", "the code"));
  ui::messages().Script(ui::IDYES);  // install on FS1
  ui::messages().Script(ui::IDYES);  // and on FS2
  // Offered to connect to FS2 as another user: cancelled.
  ui::driver().Expect(ui::kConnectionDialog, [](ui::ModalWindow& w) { w.EndDialog(ui::IDCANCEL); });
  with_page(r, [&](ui::PropertySheet& s, ui::PropertyPage& p) {
    QWidget* primary = p.GetDlgItem(1040);
    QWidget* alternate = p.GetDlgItem(1036);
    EXPECT_EQ(ui::GetCount(primary), 2);  // FS1 and FS2 from the bindery
    EXPECT_EQ(ui::GetItemText(primary, ui::GetCurSel(primary)), "FS1");  // case ignored
    // A name the bindery does not know is added and selected.
    EXPECT_EQ(ui::GetCount(alternate), 3);
    EXPECT_EQ(ui::GetItemText(alternate, ui::GetCurSel(alternate)), "NOSUCH");
    shoot(s, "palvor-rbl-bindery");
    ui::SetCurSel(alternate, ui::FindStringExact(alternate, "FS2"));
  });
  const DMRblConfig c = rbl("QB001650");
  EXPECT_EQ(uint32_t(c.primary.mode), uint32_t(DM_RBL_BINDERY));
  EXPECT_EQ(uint32_t(c.alternate.mode), uint32_t(DM_RBL_BINDERY));
  EXPECT_STREQ(c.primary.szFileServer, "FS1");
  EXPECT_STREQ(c.alternate.szFileServer, "FS2");
  EXPECT_EQ(on_server("FS1"), app_code("V05.60a", "the code"));
  // FS2 only grants read and scan rights: nothing is copied there.
  EXPECT_EQ(on_server("FS2"), "");
  const auto t = texts();
  // Two messages belong to FS1, the question and the success, and three to FS2: the question, the
  // missing rights and the failed copy. The count is asserted before the entries are indexed.
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0],
            "The Application Code file EN.QBX, expected in the RBL server directory "
            "\\\\FS1\\SYS\\LOGIN, is missing. Do you want to install it now?");
  EXPECT_EQ(t[1],
            "The Application Code file EN.QBX, has been installed on the RBL server in "
            "\\\\FS1\\SYS\\LOGIN.");
  EXPECT_NE(t[2].find("\\\\FS2\\SYS\\LOGIN"), std::string::npos);
  EXPECT_EQ(t[3], "You do not have supervisor rights in \\\\FS2\\SYS\\LOGIN to update EN.QBX.");
  EXPECT_EQ(t[4], "Application Code file EN.QBX, was not copied to the RBL directory \\\\FS2\\SYS\\LOGIN.");
  // Each check closed the connection it opened.
  EXPECT_EQ(calls("NWCCOpenConnByName").size() + calls("NWCCOpenConnByRef").size(),
            calls("NWCCCloseConn").size());
  EXPECT_EQ(calls("NWCCOpenConnByName").size(), 2u);  // FS1, then FS2
}

TEST_F(RblNetWareTest, WithoutRightsTheCopyIsRefusedUnlessTheUserConnectsAsAnother) {
  // Without write and create rights the network connection dialog opens,
  // preset to the server's volume; the local network takes any user.
  DeviceRef r = start("QB001651", [](DMRblConfig& c) { bindery(c, "FS1", "FS1"); });
  local_file(app_code("V05.60a"));
  // The cancelled case runs first and leaves FS2 without a file. The file is removed all the same,
  // so the second case does not depend on the first.
  for (const bool connect : {false, true}) {
    SCOPED_TRACE(connect ? "connected as another user" : "dialog cancelled");
    fs::remove(root / "FS2" / "LOGIN" / "EN.QBX");
    ui::messages().clear();
    ui::messages().Script(ui::IDYES);
    std::string preset;
    ui::driver().Expect(ui::kConnectionDialog, [&](ui::ModalWindow& w) {
      auto& d = w.as<ui::Dialog>();
      preset = d.GetDlgItemText(1001);
      if (!connect) {
        d.ClickDlgItem(ui::IDCANCEL);
        return;
      }
      d.SetDlgItemText(1003, "ADMIN");
      d.SetDlgItemText(1005, "secret");
      d.ClickDlgItem(ui::IDOK);
    });
    DMRblConfig record = rbl("QB001651");
    // The copier works on the record it is given, not on the stored one, so pointing it at FS2
    // needs no save to the print server. Both slots name FS2, yet the three messages expected
    // below are those of a single check.
    bindery(record, "FS2", "FS2");
    palvor::CUiAppCodeCopier copier(false, record, &r);
    EXPECT_EQ(copier.CheckAndCopy(), connect ? 1 : 0);
    EXPECT_EQ(ui::driver().pending(), 0u);
    EXPECT_EQ(preset, "\\\\FS2\\SYS");
    const auto t = texts();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1], "You do not have supervisor rights in \\\\FS2\\SYS\\LOGIN to update EN.QBX.");
    if (connect) {
      EXPECT_EQ(on_server("FS2"), app_code("V05.60a"));
      EXPECT_EQ(t[2], "The Application Code file EN.QBX, has been installed on the RBL server in "
                      "\\\\FS2\\SYS\\LOGIN.");
    } else {
      EXPECT_EQ(on_server("FS2"), "");
      EXPECT_EQ(t[2],
                "Application Code file EN.QBX, was not copied to the RBL directory \\\\FS2\\SYS\\LOGIN.");
    }
  }
}

TEST_F(RblNetWareTest, TheCopierOnNetWareServers) {
  // The result is 1 when the server ends with a code file, even an older one the user chose to
  // keep, or when no server is named. It is 0 when the named server is left without one. A
  // question comes only if the local copy is newer or the server has none.
  struct Case {
    const char* what;
    const char* server;
    const char* server_version;  // null: no file there
    const char* local_version;
    int answer;                  // to the question, when one is asked
    int result;
    bool asked;
    const char* after;           // the version on the server afterwards (null: none)
  };
  const Case cases[] = {
      {"same version", "FS1", "V05.60a", "V05.60a", ui::IDYES, 1, false, "V05.60a"},
      {"older on the server", "FS1", "V05.50b", "V05.60a", ui::IDYES, 1, true, "V05.60a"},
      {"older, update refused", "FS1", "V05.50b", "V05.60a", ui::IDNO, 1, true, "V05.50b"},
      {"newer on the server", "FS1", "V05.60a", "V05.50b", ui::IDYES, 1, false, "V05.60a"},
      {"only on the server", "FS1", "V05.60a", nullptr, ui::IDYES, 1, false, "V05.60a"},
      {"install refused", "FS1", nullptr, "V05.60a", ui::IDNO, 0, true, nullptr},
      {"unknown server", "FS9", nullptr, "V05.60a", ui::IDYES, 0, false, nullptr},
      {"a name that reaches elsewhere", "FS1\\SYS\\..", nullptr, "V05.60a", ui::IDYES, 0, false,
       nullptr},
      {"no server named", "", nullptr, "V05.60a", ui::IDYES, 1, false, nullptr},
  };
  DeviceRef r = start("QB001652", [](DMRblConfig& c) { bindery(c, "FS1", "FS1"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root / "FS1" / "LOGIN" / "EN.QBX");
    fs::remove(platform::paths::program_dir() / "EN.QBX");
    if (c.server_version) server_file("FS1", app_code(c.server_version, "server"));
    if (c.local_version) local_file(app_code(c.local_version, "local"));
    ui::messages().clear();
    // Queued in each case, also where no question is expected; asked is worked out below from the
    // messages shown, not from whether this answer was used.
    ui::messages().Script(c.answer);
    // The open and close counts at the end are per case, which needs an empty log.
    nwworld::clear_call_log();
    DMRblConfig record{};
    record.size = sizeof record;
    bindery(record, "", "");
    // The record is zeroed, and copying at most one character less than the field holds leaves the
    // ending zero in place.
    std::strncpy(record.primary.szFileServer, c.server, sizeof record.primary.szFileServer - 1);
    palvor::CUiAppCodeCopier copier(false, record, &r);
    EXPECT_EQ(copier.CheckAndCopy(), c.result);
    bool asked = false;
    for (const auto& m : shown()) asked = asked || (m.flags & ui::MB_YESNO);
    EXPECT_EQ(asked, c.asked);
    // FS1 is looked at even when the case names another server. For the name "FS1\SYS\.." this
    // shows that no file landed in FS1's LOGIN directory by way of that path.
    const std::string now = on_server("FS1");
    if (c.after)
      EXPECT_EQ(palvor::app_code_version(reinterpret_cast<const uint8_t*>(now.data()), now.size()),
                std::optional<std::string>(c.after));
    else
      EXPECT_EQ(now, "");
    if (c.result == 0) {
      ASSERT_FALSE(shown().empty());
      const std::string last = shown().back().text;
      EXPECT_TRUE(last.find("was not copied") != std::string::npos ||
                  last == "Unable to connect to the RBL server FS9.")
          << last;
    }
    // Only a server named by a plain name is connected to, and a
    // connection opened is closed by the same check.
    const bool plain = c.server == std::string("FS1") || c.server == std::string("FS9");
    EXPECT_EQ(calls("NWCCOpenConnByName").size(), plain ? 1u : 0u);
    EXPECT_EQ(calls("NWCCCloseConn").size(), c.server == std::string("FS1") ? 1u : 0u);
  }
}

TEST_F(RblNetWareTest, AFailedConnectionIsReportedAndNothingIsCopied) {
  DeviceRef r = start("QB001653", [](DMRblConfig& c) { bindery(c, "FS1", "FS1"); });
  local_file(app_code("V05.60a"));
  DMRblConfig record = rbl("QB001653");
  // The fault hits the open itself, before the file on the server can be examined, so the install
  // question is never asked and there is no connection to close.
  nwworld::inject_fault("NWCCOpenConnByName", 0x8801, 1);
  palvor::CUiAppCodeCopier copier(false, record, &r);
  EXPECT_EQ(copier.CheckAndCopy(), 0);
  EXPECT_EQ(texts(), std::vector<std::string>{"Unable to connect to the RBL server FS1."});
  EXPECT_TRUE(calls("NWCCCloseConn").empty());
  EXPECT_EQ(on_server("FS1"), "");
}

TEST_F(RblNetWareTest, AFailedCopyToTheFirstPathTriesTheSecondAndIsReported) {
  DeviceRef r = start("QB001654", [](DMRblConfig& c) { bindery(c, "FS1", "FS1"); });
  local_file(app_code("V05.60a"));
  DMRblConfig record = rbl("QB001654");
  // Here the NetWare rights are sufficient and the question is answered Yes; the failure comes
  // from the file side, when the target is opened. It ends in the same "was not copied" message
  // and result 0.
  smb::local_fail_opens("\\\\FS1\\SYS\\LOGIN\\EN.QBX", smb::kAccessDenied, 10);
  ui::messages().Script(ui::IDYES);
  palvor::CUiAppCodeCopier copier(false, record, &r);
  EXPECT_EQ(copier.CheckAndCopy(), 0);
  ASSERT_EQ(shown().size(), 2u);
  EXPECT_EQ(shown()[1].text,
            "Application Code file EN.QBX, was not copied to the RBL directory \\\\FS1\\SYS\\LOGIN.");
  EXPECT_EQ(on_server("FS1"), "");
}

TEST_F(RblNetWareTest, TheDirectoryPageBrowsesServerObjectsAndSavesThem) {
  // The alternate has a tree but no server, so its edit starts empty. On saving it takes over the
  // primary's choice, which is why both blocks are compared with FS1 below.
  DeviceRef r = start("QB001655", [](DMRblConfig& c) {
    nds(c);
    std::strcpy(c.primary.nds.szServer, "FS2");
    std::strcpy(c.primary.nds.szContext, "EAST.SALES.ACME");
  });
  local_file(app_code("V05.60a"));
  // With the same version in place the copier has nothing to ask, which keeps this test free of
  // scripted answers.
  server_file("FS1", app_code("V05.60a"));
  with_page(r, [&](ui::PropertySheet& s, ui::PropertyPage& p) {
    // The edit joins server and context with a dot: FS2 and EAST.SALES.ACME. Saving splits it
    // again at the first dot, so FS1.SALES.ACME becomes server FS1 in context SALES.ACME.
    EXPECT_EQ(p.GetDlgItemText(1086), "FS2.EAST.SALES.ACME");
    EXPECT_EQ(p.GetDlgItemText(1087), "");
    QTreeWidget* t = tree(p, 1083);
    ASSERT_NE(t, nullptr);
    QTreeWidgetItem* sales = find(t, "SALES");
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(children(sales), (std::vector<std::string>{"EAST", "FS1"}));
    QTreeWidgetItem* east = find(t, "EAST");
    double_click(t, east);
    EXPECT_EQ(children(east), std::vector<std::string>{"FS2"});
    shoot(s, "palvor-rbl-nds");
    // Choosing a server object fills the edit with its full name.
    select(t, find(t, "FS1"));
    EXPECT_EQ(p.GetDlgItemText(1086), "FS1.SALES.ACME");
    // A container is not a server: the edit keeps its text.
    select(t, sales);
    EXPECT_EQ(p.GetDlgItemText(1086), "FS1.SALES.ACME");
  });
  const DMRblConfig c = rbl("QB001655");
  for (const DMRblServer* srv : {&c.primary, &c.alternate}) {
    EXPECT_EQ(uint32_t(srv->mode), uint32_t(DM_RBL_NDS));
    EXPECT_STREQ(srv->nds.szTree, "ACME_TREE");
    EXPECT_STREQ(srv->nds.szServer, "FS1");
    EXPECT_STREQ(srv->nds.szContext, "SALES.ACME");
  }
  // The same version is on FS1 already: no question, and the alternate is
  // the same server, so it is not checked again.
  EXPECT_TRUE(shown().empty());
  EXPECT_EQ(calls("NWCCOpenConnByName").size(), 1u);
}

TEST_F(RblNetWareTest, DirectoryTextsAreSplitAtTheFirstDot) {
  // object and context hold the expected values of the primary and the alternate block, in that
  // order. An empty text is filled from the other one, in either direction: in the second case the
  // primary takes FS2 in EAST.SALES.ACME from the alternate, in the third the alternate takes
  // SALES from the primary.
  struct Case {
    const char* primary;
    const char* alternate;
    const char* object[2];
    const char* context[2];
  };
  const Case cases[] = {
      {"FS1.SALES.ACME", "FS2.EAST.SALES.ACME", {"FS1", "FS2"}, {"SALES.ACME", "EAST.SALES.ACME"}},
      {"", "FS2.EAST.SALES.ACME", {"FS2", "FS2"}, {"EAST.SALES.ACME", "EAST.SALES.ACME"}},
      // Without a dot the whole text is the context: nothing typed is lost.
      {"SALES", "", {"", ""}, {"SALES", "SALES"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.primary);
    const std::string name = "QB00166" + std::to_string(n++);
    DeviceRef r = start(name, [](DMRblConfig& rc) { nds(rc); });
    ui::messages().clear();
    ui::messages().Script(ui::IDNO);
    ui::messages().Script(ui::IDNO);
    with_page(r, [&](ui::PropertySheet&, ui::PropertyPage& p) {
      p.SetDlgItemText(1086, c.primary);
      p.SetDlgItemText(1087, c.alternate);
    });
    const DMRblConfig rc = rbl(name);
    const DMRblServer* blocks[2] = {&rc.primary, &rc.alternate};
    for (int i = 0; i < 2; ++i) {
      EXPECT_STREQ(blocks[i]->nds.szServer, c.object[i]);
      EXPECT_STREQ(blocks[i]->nds.szContext, c.context[i]);
      EXPECT_STREQ(blocks[i]->nds.szTree, "ACME_TREE");
    }
  }
}

TEST_F(RblNetWareTest, AnOverLongDirectoryNameIsRefusedNotCut) {
  DeviceRef r = start("QB001670", [](DMRblConfig& c) { nds(c); });
  with_page(r, [&](ui::PropertySheet& s, ui::PropertyPage& p) {
    // The object part alone is 120 characters, longer than the page accepts. The page refuses to
    // be left, so the sheet is ended with Cancel, and the record must be unchanged to the last
    // byte.
    p.SetDlgItemText(1086, std::string(120, 'S') + ".SALES.ACME");
    EXPECT_FALSE(s.SetActivePage(0));
    cancel(s);
  });
  EXPECT_EQ(shown_ids(), std::vector<int>{61303});
  const DMRblConfig after = rbl("QB001670");
  EXPECT_EQ(std::memcmp(&after, &read_back, sizeof after), 0);
}

TEST_F(RblNetWareTest, ARecordOnAnotherTreeKeepsItsTreeName) {
  DeviceRef r = start("QB001671", [](DMRblConfig& c) {
    c.primary.mode = c.alternate.mode = DM_RBL_NDS;
    std::strcpy(c.primary.nds.szTree, "OTHER_TREE");
    std::strcpy(c.primary.nds.szServer, "FSX");
    std::strcpy(c.primary.nds.szContext, "OU");
  });
  with_page(r, [&](ui::PropertySheet& s, ui::PropertyPage& p) {
    // Nothing is listed for the other tree, yet the page has to keep the name from the record, or
    // a save would lose it.
    EXPECT_EQ(tree(p, 1083)->topLevelItemCount(), 0);
    // The cast relies on the record being in directory mode, for which with_page() hands over the
    // directory page.
    EXPECT_EQ(static_cast<palvor::CUiRblNds&>(p).tree_name(), "OTHER_TREE");
    cancel(s);
  });
  // The general result message of the other tree, and nothing else.
  ASSERT_EQ(shown().size(), 1u);
  // 61303 is the message for an over-long name in the test before; here the one message has to be
  // another.
  EXPECT_NE(shown()[0].string_id, 61303);
}

TEST_F(RblNetWareTest, SwitchingPagesKeepsTheRecordUntilOK) {
  DeviceRef r = start("QB001672", [](DMRblConfig& c) { bindery(c, "FS1", "FS1"); });
  with_page(r, [&](ui::PropertySheet& s, ui::PropertyPage& p) {
    click(p, 1119);
    ui::PropertyPage* netbios = s.GetActivePage();
    ASSERT_EQ(netbios->template_id(), palvor::kPageRblNetbios);
    EXPECT_EQ(rbl_page(s), netbios);
    EXPECT_TRUE(netbios->IsDlgButtonChecked(1119));
    EXPECT_EQ(netbios->GetDlgItemText(1086), "");  // the record is not in NetBIOS mode
    click(*netbios, 1117);
    ui::PropertyPage* nds = s.GetActivePage();
    ASSERT_EQ(nds->template_id(), palvor::kPageRblNds);
    shoot(s, "palvor-rbl-nds-switched");
    click(*nds, 1118);
    ui::PropertyPage* back = s.GetActivePage();
    ASSERT_EQ(back->template_id(), palvor::kPageRblBindery);
    // Read from the print server while the sheet is still open: three switches have been made and
    // the stored record must not have changed.
    const DMRblConfig now = rbl("QB001672");
    EXPECT_EQ(std::memcmp(&now, &read_back, sizeof now), 0);
    cancel(s);
  });
  const DMRblConfig after = rbl("QB001672");
  EXPECT_EQ(std::memcmp(&after, &read_back, sizeof after), 0);
  // Switched to NetBIOS and saved there: the NetBIOS page writes.
  ui::messages().Script(ui::IDNO);
  with_page(r, [&](ui::PropertySheet& s, ui::PropertyPage& p) {
    click(p, 1119);
    ui::PropertyPage* netbios = s.GetActivePage();
    // The path is split on saving into machine FS1 and share SYS. Nothing is typed for the
    // alternate, yet its block must hold the share SYS too.
    netbios->SetDlgItemText(1086, "\\\\FS1\\SYS");
    netbios->SetDlgItemText(1098, "boot");
  });
  const DMRblConfig saved = rbl("QB001672");
  EXPECT_EQ(uint32_t(saved.primary.mode), uint32_t(DM_RBL_NETBIOS));
  EXPECT_STREQ(saved.primary.netbios.szMachine, "FS1");
  EXPECT_STREQ(saved.alternate.netbios.szShare, "SYS");
}

TEST_F(RblNetWareTest, AFailedSaveOfTheBinderyPageIsReported) {
  DeviceRef r = start("QB001673", [](DMRblConfig& c) { bindery(c, "FS1", "FS1"); });
  local_file(app_code("V05.60a"));
  // The writes are refused only after start() has stored the record; refused earlier, the setup
  // itself would fail.
  model("QB001673").store().refuse(0x50, 0x0b00, 2, mgmt::RecordStore::kWrite);
  model("QB001673").store().refuse(0x50, 0x2001, 2, mgmt::RecordStore::kWrite);
  with_page(r, [&](ui::PropertySheet&, ui::PropertyPage& p) {
    // FS2 differs from the stored FS1, so a copier run on the new choice would show up as a
    // connection to FS2 or as a file there.
    ui::SetCurSel(p.GetDlgItem(1040), ui::FindStringExact(p.GetDlgItem(1040), "FS2"));
  });
  EXPECT_EQ(shown_ids(), std::vector<int>{61613});
  // The copier did not run: no connection to FS2.
  for (const std::string& line : calls("NWCCOpenConnByName"))
    EXPECT_EQ(line.find("FS2"), std::string::npos) << line;
  EXPECT_EQ(on_server("FS2"), "");
}

}  // namespace
