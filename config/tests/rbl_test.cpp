// The remote boot load page of the device properties sheet and the
// application-code copier, against simulated print servers and the smb
// layer's local network; the copier's decisions as tables.
#include <filesystem>
#include <fstream>

#include "file_bytes.h"
#include "kestrad_records.h"
#include "platform/paths.h"
#include "platform/smb.h"

#include "../src/app_code.h"
#include "../src/rbl_pages.h"
#include "palvor_fixture.h"

namespace {

using namespace palvor_test;
namespace smb = platform::smb;
namespace fs = std::filesystem;
using palvor::compare_app_code_versions;

// An application-code file: 90 header bytes with the version text at 62,
// then the code.
std::string app_code(const std::string& version, const std::string& body = "code") {
  // The filler is a non-zero byte, so a reader that runs past the version field picks up visible
  // characters instead of stopping at a stray zero.
  std::string h(palvor::kAppCodeHeader, '\x5A');
  // The field is zeroed before the text goes in, which leaves a shorter version such as V05.60a
  // followed by its terminator. Without this the filler would run on directly after the version.
  h.replace(palvor::kAppCodeVersionAt, palvor::kAppCodeVersionMax, palvor::kAppCodeVersionMax, '\0');
  h.replace(palvor::kAppCodeVersionAt, version.size(), version);
  return h + body;
}

// Each row is compared in the order server, local. A negative result is the only one that leads to
// an offer to update, so unreadable text has to sort lowest on whichever side it stands: as the
// server file it gives -1, as the local file 1.
TEST(AppCode, VersionsCompareAsVersions) {
  struct Case {
    const char* server;
    const char* local;
    int sign;  // -1: the local file is offered as an update
  };
  const Case cases[] = {
      {"V05.60a", "V05.60a", 0},
      {"V05.50b", "V05.60a", -1},
      {"V05.60a", "V05.50b", 1},  // never a downgrade
      {"V05.60a", "V05.60b", -1},
      {"V05.9a", "V05.10a", -1},  // 10 after 9
      {"V06.00a", "V05.99z", 1},
      {"V05.60a", "T05.60a", -1},  // only the first letter differs
      {"V05.60a", "X05.60a", 1},
      {"T05.60a", "V05.60a", 1},  // the same order the other way round
      {"v05.60a", "V05.60a", 0},
      {"garbage", "V05.60a", -1},  // a server file we do not know is replaced
      {"V05.60a", "garbage", 1},   // a local file we do not know is never pushed
      {"V05.60a", "", 1},
  };
  for (const Case& c : cases) {
    const int r = compare_app_code_versions(c.server, c.local);
    // Reduces the result to -1, 0 or 1, so the comparison may return any magnitude: 5 becomes 1 -
    // 0 = 1, and -3 becomes 0 - 1 = -1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.server << " / " << c.local;
  }
}

TEST(AppCode, TheHeaderIsReadFromTheBytesActuallyRead) {
  const std::string full = app_code("V05.60a");
  // Forty characters at offset 62 run past the 90-byte header, so the string grows to hold them.
  // Cut back to 90 bytes it ends after 28 of them with no zero, and the reader has to stop at the
  // end of the header.
  const std::string long_text = app_code(std::string(40, 'V'));
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::string> version;
  };
  const std::vector<Case> cases = {
      {"whole header", full, "V05.60a"},
      {"header only", full.substr(0, 90), "V05.60a"},
      {"one byte short", full.substr(0, 89), std::nullopt},
      {"empty file", "", std::nullopt},
      {"text without its zero", long_text.substr(0, 90), std::string(28, 'V')},
      {"empty text", app_code(""), std::nullopt},
  };
  for (const Case& c : cases) {
    // The copy is exactly as long as the case's bytes, so a read beyond the given size leaves the
    // buffer and a memory checker can see it. The empty case also passes a size of 0, where data()
    // may be null.
    std::vector<uint8_t> exact(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(palvor::app_code_version(exact.data(), exact.size()), c.version) << c.what;
  }
}

// The two fields are joined as \\computer\path only when both are usable. An empty part, a parent
// step, a leading, doubled or trailing backslash, a drive letter or a forward slash refuses the
// whole directory; nothing is repaired. The last row is one character over the 15 that a NetBIOS
// computer name allows.
TEST(AppCode, ServerDirectoriesFromDeviceFieldsAreChecked) {
  struct Case {
    const char* computer;
    const char* path;
    std::optional<std::string> dir;
  };
  const Case cases[] = {
      {"FILES1", "RBL", "\\\\FILES1\\RBL"},
      {"FILES1", "RBL\\CODE", "\\\\FILES1\\RBL\\CODE"},
      {"FILES1", "", std::nullopt},
      {"", "RBL", std::nullopt},
      {"FILES1", "RBL\\..\\WINDOWS", std::nullopt},
      {"FILES1", "..", std::nullopt},
      {"FILES1", "\\RBL", std::nullopt},
      {"FILES1", "RBL\\\\CODE", std::nullopt},
      {"FILES1", "RBL\\", std::nullopt},
      {"FILES1", "C:\\RBL", std::nullopt},
      {"FILES1", "RBL/../x", std::nullopt},
      {"FIL\\ES1", "RBL", std::nullopt},
      {"..", "RBL", std::nullopt},
      {"ABCDEFGHIJKLMNOP", "RBL", std::nullopt},  // 16 characters
  };
  for (const Case& c : cases)
    EXPECT_EQ(palvor::rbl_server_dir(c.computer, c.path), c.dir) << c.computer << " " << c.path;
}

// Model and network both take part in the choice, so all four combinations are listed; swapping
// either one alone gives another file.
TEST(AppCode, FileNamesFollowTheModelAndNetwork) {
  EXPECT_EQ(palvor::resources().string(palvor::app_code_file_string(DM_MODEL_COLVY, DM_NET_TOKEN_RING)), "TNL.QBX");
  EXPECT_EQ(palvor::resources().string(palvor::app_code_file_string(DM_MODEL_COLVY, DM_NET_ETHERNET)), "ENL.QBX");
  EXPECT_EQ(palvor::resources().string(palvor::app_code_file_string(DM_MODEL_SENDRA, DM_NET_ETHERNET)), "EN.QBX");
  EXPECT_EQ(palvor::resources().string(palvor::app_code_file_string(DM_MODEL_SENDRA, DM_NET_TOKEN_RING)), "TN.QBX");
}

// Gives each test its own temporary tree: root/system is the program's side, root/share stands
// behind FILES1\RBL and root/share2 behind FILES2\BOOT. Tests put files straight into these
// directories and look there for what the copier did.
class RblTest : public PalvorTest {
 protected:
  void SetUp() override {
    PalvorTest::SetUp();
    // mkdtemp writes the final name over the X characters in place, so it needs a writable string,
    // and root is taken from it only after the call succeeded.
    std::string tmpl = (fs::temp_directory_path() / "palvor-rbl-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    // Set before program_dir() is asked for, so that the local EN.QBX lands in the temporary tree.
    platform::paths::set_root(root / "system");
    fs::create_directories(platform::paths::program_dir());
    smb::use_local_network(true);
    smb::local_reset();
    smb::local_add_domain("SALES");
    smb::local_add_server("SALES", "FILES1");
    smb::local_add_share("FILES1", "RBL", smb::RESOURCETYPE_DISK, root / "share");
    smb::local_add_server("SALES", "FILES2");
    smb::local_add_share("FILES2", "BOOT", smb::RESOURCETYPE_DISK, root / "share2");
    ui::driver().Always(palvor::kResetDialog, [](ui::ModalWindow& w) { w.EndDialog(ui::IDOK); });
  }
  // The share table and the path root are process-wide, so they are reset here before the
  // directories they point to are deleted; otherwise the next test would inherit them.
  void TearDown() override {
    smb::local_reset();
    platform::paths::set_root({});
    fs::remove_all(root);
    PalvorTest::TearDown();
  }
  // A Sendra whose remote boot load is NetBIOS, primary on FILES1\RBL.
  DeviceRef start(const std::string& name, const char* share = "RBL") {
    add(name, "sendra");
    discover();
    DMRblConfig c{};
    c.size = sizeof c;
    // Both servers get the same values, so a test that changes one side can tell from the stored
    // record whether the other followed.
    for (DMRblServer* s : {&c.primary, &c.alternate}) {
      s->mode = DM_RBL_NETBIOS;
      std::strcpy(s->netbios.szMachine, "FILES1");
      std::strcpy(s->netbios.szShare, share);
      std::strcpy(s->netbios.szUser, "boot");
    }
    EXPECT_EQ(DMConfigRBL(name.c_str(), &c), 0);
    return make_ref(name, "", DM_MODEL_SENDRA);
  }
  // Reads the configuration back through the device call, so tests compare what was stored and not
  // what the page displays.
  static DMRblConfig rbl(const std::string& name) {
    DMRblConfig c{};
    c.size = sizeof c;
    EXPECT_EQ(DMGetRBLConfig(name.c_str(), &c), 0);
    return c;
  }
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the copier looks at it. Binary mode keeps the header offsets exact.
  void local_file(const std::string& content) {
    std::ofstream(platform::paths::program_dir() / "EN.QBX", std::ios::binary) << content;
  }
  void server_file(const std::string& content) {
    fs::create_directories(root / "share");
    std::ofstream(root / "share" / "EN.QBX", std::ios::binary) << content;
  }
  std::string on_server() const { return brelloc_test::slurp(root / "share" / "EN.QBX"); }
  // Opens the device properties sheet at the remote boot load page and lets
  // fn work it; OK at the end.
  void with_page(DeviceRef& r, const std::function<void(ui::PropertySheet&, ui::PropertyPage&)>& fn) {
    // Registered before Palvor() is called, because the sheet is worked from inside that call and
    // control returns only when it has closed.
    ui::driver().Expect(palvor::kQbPropCaption, [&](ui::ModalWindow& w) {
      auto& s = w.as<ui::PropertySheet>();
      ui::PropertyPage* page = nullptr;
      // The page is found by its template, so the test does not depend on its position in the
      // sheet.
      for (int i = 0; i < s.GetPageCount(); ++i)
        if (s.GetPage(i)->template_id() == palvor::kPageRblNetbios) page = s.GetPage(i);
      ASSERT_NE(page, nullptr);
      s.SetActivePage(page);
      fn(s, *page);
      // fn may have closed the sheet itself, in which case there is no button left to press.
      if (s.is_running()) s.PressButton(ui::PSBTN_OK);
    });
    DeviceInfoRecord out{};
    Palvor(&r, PALVOR_DEVICE_PROPERTIES, &out, nullptr);
    // Proves the sheet really opened; otherwise the checks inside fn would be skipped unnoticed.
    EXPECT_EQ(ui::driver().pending(), 0u);
  }
  fs::path root;
};

TEST_F(RblTest, OnlyTheAlternatePathFillsBothServersAndTheCodeIsInstalled) {
  DeviceRef r = start("QB001601");
  local_file(app_code("V05.60a", "the code"));
  // The answer has to be queued first, since the question comes up while with_page is still
  // running.
  ui::messages().Script(ui::IDYES);  // install it now
  with_page(r, [&](ui::PropertySheet& s, ui::PropertyPage& p) {
    EXPECT_EQ(p.GetDlgItemText(1086), "\\\\FILES1\\RBL");
    EXPECT_EQ(p.GetDlgItemText(1098), "boot");
    EXPECT_FALSE(p.GetDlgItem(1117)->isVisible());
    shoot(s, "palvor-rbl-netbios");
    p.SetDlgItemText(1086, "");
    p.SetDlgItemText(1087, "\\\\FILES1\\RBL");
    p.SetDlgItemText(1097, "loader");
  });
  // With the primary path empty, the alternate's path and user go to both records: the primary
  // ends up with FILES1, RBL and loader, although edit 1098 still held boot.
  const DMRblConfig c = rbl("QB001601");
  for (const DMRblServer* srv : {&c.primary, &c.alternate}) {
    EXPECT_EQ(uint32_t(srv->mode), uint32_t(DM_RBL_NETBIOS));
    EXPECT_STREQ(srv->netbios.szMachine, "FILES1");
    EXPECT_STREQ(srv->netbios.szShare, "RBL");
    EXPECT_STREQ(srv->netbios.szUser, "loader");
  }
  // Both messages are recorded with id 0, so only their texts tell them apart.
  EXPECT_EQ(shown_ids(), (std::vector<int>{0, 0}));
  ASSERT_EQ(shown().size(), 2u);
  EXPECT_EQ(shown()[0].text,
            "The Application Code file EN.QBX, expected in the RBL server directory "
            "\\\\FILES1\\RBL, is missing. Do you want to install it now?");
  EXPECT_EQ(shown()[1].text,
            "The Application Code file EN.QBX, has been installed on the RBL server in "
            "\\\\FILES1\\RBL.");
  EXPECT_EQ(on_server(), app_code("V05.60a", "the code"));
}

TEST_F(RblTest, ANewerServerFileIsKeptAndAnOlderOneUpdatedOnRequest) {
  struct Case {
    const char* server;
    const char* local;
    bool asked;
  };
  const Case cases[] = {
      {"V05.60a", "V05.60a", false},
      {"V05.60a", "V05.50b", false},  // no downgrade offered
      {"V05.50b", "V05.60a", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new device for each case, QB001610 to QB001612, so that every one starts from the
    // configuration start() writes.
    const std::string name = "QB00161" + std::to_string(n++);
    DeviceRef r = start(name);
    local_file(app_code(c.local, "local"));
    server_file(app_code(c.server, "server"));
    ui::messages().clear();
    ui::messages().Script(ui::IDYES);
    // A changed user name makes the configuration differ from what was read.
    with_page(r, [&](ui::PropertySheet&, ui::PropertyPage& p) { p.SetDlgItemText(1098, "other"); });
    EXPECT_EQ(!shown().empty(), c.asked) << c.server << " " << c.local;
    // The bodies differ as well as the versions, so a needless copy between equal versions would
    // show: the first case must still end in "server", the third in "local".
    EXPECT_EQ(on_server(), app_code(c.asked ? c.local : c.server, c.asked ? "local" : "server"));
  }
}

// The share holds no EN.QBX and a local one is ready, so a copier that ran would have asked to
// install it. Silence therefore means it was not started.
TEST_F(RblTest, AnUnchangedConfigurationIsWrittenWithoutACopierCheck) {
  DeviceRef r = start("QB001620");
  local_file(app_code("V05.60a"));
  with_page(r, [&](ui::PropertySheet&, ui::PropertyPage&) {});
  EXPECT_TRUE(shown().empty());
  EXPECT_FALSE(fs::exists(root / "share" / "EN.QBX"));
}

TEST_F(RblTest, PathsAndUserNamesAreCheckedBeforeTheyAreSaved) {
  DeviceRef r = start("QB001621");
  with_page(r, [&](ui::PropertySheet& s, ui::PropertyPage& p) {
    p.SetDlgItemText(1098, "");
    // Trying to switch to another page triggers the check; false means the page refused to be
    // left. The bad value stays in its edit, so each step must correct it before testing the next.
    EXPECT_FALSE(s.SetActivePage(0));  // 61644: no user name
    p.SetDlgItemText(1098, "boot");
    p.SetDlgItemText(1086, "\\\\FILES1\\RBL\\..\\WINDOWS");
    EXPECT_FALSE(s.SetActivePage(0));  // 61301
    p.SetDlgItemText(1086, "\\\\FILES1");
    EXPECT_FALSE(s.SetActivePage(0));  // 61301: no share
    p.SetDlgItemText(1086, "\\\\FILES1\\" + std::string(30, 'D'));
    EXPECT_FALSE(s.SetActivePage(0));  // 61302: longer than the record holds, not cut
    p.SetDlgItemText(1086, "\\\\FILES2\\BOOT");
    EXPECT_TRUE(s.SetActivePage(0));
  });
  ASSERT_GE(shown().size(), 4u);  // four refusals, then what the copier says
  EXPECT_EQ(shown()[0].string_id, 61644);
  EXPECT_NE(shown()[1].text.find("cannot be used"), std::string::npos);
  EXPECT_NE(shown()[2].text.find("cannot be used"), std::string::npos);
  EXPECT_EQ(shown()[3].string_id, 61302);
  EXPECT_STREQ(rbl("QB001621").primary.netbios.szShare, "BOOT");
  EXPECT_STREQ(rbl("QB001621").primary.netbios.szMachine, "FILES2");
}

TEST_F(RblTest, ARecordThatPointsOutsideAShareIsNotCopiedTo) {
  DeviceRef r = start("QB001622");
  local_file(app_code("V05.60a"));
  DMRblConfig c = rbl("QB001622");
  std::strcpy(c.primary.netbios.szShare, "RBL\\..\\..");
  // The copier is built directly from the record, because the page would refuse such a path before
  // it could be saved.
  palvor::CUiAppCodeCopier copier(false, c, &r);
  EXPECT_EQ(copier.CheckAndCopy(), 0);
  EXPECT_EQ(shown().size(), 2u);
  EXPECT_NE(shown()[0].text.find("cannot be used"), std::string::npos);
  EXPECT_NE(shown()[1].text.find("was not copied"), std::string::npos);
  EXPECT_FALSE(fs::exists(root / "EN.QBX"));
}

TEST_F(RblTest, AFailedSaveIsReportedAndSkipsTheCopier) {
  DeviceRef r = start("QB001623");
  local_file(app_code("V05.60a"));
  // Set only after start(), whose own write of the configuration has to succeed.
  model("QB001623").store().refuse(0x50, 0x0b00, 2, mgmt::RecordStore::kWrite);
  model("QB001623").store().refuse(0x50, 0x2001, 2, mgmt::RecordStore::kWrite);
  // The user name is changed so that an unchanged configuration cannot be the reason the copier
  // stays silent.
  with_page(r, [&](ui::PropertySheet&, ui::PropertyPage& p) { p.SetDlgItemText(1098, "other"); });
  EXPECT_EQ(shown_ids(), std::vector<int>{61613});
  EXPECT_FALSE(fs::exists(root / "share" / "EN.QBX"));
}

}  // namespace
