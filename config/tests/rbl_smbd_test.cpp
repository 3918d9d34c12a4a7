// The application-code copier on a NetWare file server whose volume a real
// smbd on loopback serves: the user the copier starts as (guest) may read
// the login directory but not write it, so the copy needs the network
// connection dialog and a user who may.
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "file_bytes.h"
#include "platform/paths.h"
#include "platform/smb.h"
#include "smbd_peer.h"

#include "../src/app_code.h"
#include "../src/rbl_pages.h"
#include "nw_fixture.h"

namespace {

using namespace palvor_test;
namespace smb = platform::smb;
namespace fs = std::filesystem;

// The smbd's address is the file server's name; it grants read and scan
// rights in SYS:LOGIN only.
constexpr const char* kWorld = R"({"attached": ["127.0.0.1"],
  "file_servers": [{"name": "127.0.0.1", "access_level": 68,
                    "directories": ["SYS:LOGIN"], "directory_rights": 5}]})";

std::string app_code(const std::string& version) {
  std::string h(palvor::kAppCodeHeader, '\x5A');
  h.replace(palvor::kAppCodeVersionAt, palvor::kAppCodeVersionMax, palvor::kAppCodeVersionMax, '\0');
  h.replace(palvor::kAppCodeVersionAt, version.size(), version);
  return h + "the application code";
}

class RblSmbdTest : public NetWareUiTest {
 protected:
  void SetUp() override {
    NetWareUiTest::SetUp();
    if (!brelloc_test::SmbdPeer::available())
      GTEST_SKIP() << "smbd is not installed (Debian package samba)";
    world(kWorld);
    peer = std::make_unique<brelloc_test::SmbdPeer>(std::vector<std::string>{},
                                                    std::vector<std::string>{}, false,
                                                    std::vector<std::string>{"SYS"});
    ASSERT_TRUE(peer->running()) << "smbd did not start:\n" << peer->log();
    fs::create_directories(login());
    ::setenv("BRELLOC_SMB_PORT", std::to_string(peer->port()).c_str(), 1);
    smb::use_local_network(false);
    std::string tmpl = (fs::temp_directory_path() / "palvor-rblsmbd-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    platform::paths::set_root(root);
    fs::create_directories(platform::paths::program_dir());
    std::ofstream(platform::paths::program_dir() / "EN.QBX", std::ios::binary) << app_code("V05.60a");
    ref = make_ref("QB001660", "", DM_MODEL_SENDRA);
  }
  void TearDown() override {
    smb::use_local_network(true);  // drops the libsmbclient context before smbd goes
    peer.reset();
    platform::paths::set_root({});
    if (!root.empty()) fs::remove_all(root);
    NetWareUiTest::TearDown();
  }
  fs::path login() const { return peer->disk_dir("SYS") / "LOGIN"; }
  // The copier's check of the file server, with the install question
  // answered Yes and the connection dialog worked by fill.
  int check(const std::function<void(ui::Dialog&)>& fill) {
    ui::messages().Script(ui::IDYES);
    ui::driver().Expect(ui::kConnectionDialog, [&](ui::ModalWindow& w) { fill(w.as<ui::Dialog>()); });
    DMRblConfig record{};
    record.size = sizeof record;
    record.primary.mode = record.alternate.mode = DM_RBL_BINDERY;
    std::strcpy(record.primary.szFileServer, "127.0.0.1");
    palvor::CUiAppCodeCopier copier(false, record, &ref);
    const int result = copier.CheckAndCopy();
    EXPECT_EQ(ui::driver().pending(), 0u);
    return result;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& m : shown()) out.push_back(m.text);
    return out;
  }
  std::unique_ptr<brelloc_test::SmbdPeer> peer;
  fs::path root;
  DeviceRef ref{};
};

TEST_F(RblSmbdTest, TheCopySucceedsAsTheUserEnteredInTheConnectionDialog) {
  bool wrong_password_told = false;
  const int result = check([&](ui::Dialog& d) {
    EXPECT_EQ(d.GetDlgItemText(1001), "\\\\127.0.0.1\\SYS");
    // A wrong password is told, and the dialog stays for another try.
    d.SetDlgItemText(1003, brelloc_test::SmbdPeer::user());
    d.SetDlgItemText(1005, "not the password");
    d.ClickDlgItem(ui::IDOK);
    const auto shown_now = shown();
    wrong_password_told = !shown_now.empty() &&
                          shown_now.back().text == "Logon failure: unknown user name or bad password.";
    EXPECT_EQ(d.GetDlgItemText(1005), "") << "the password stays in the edit";
    d.SetDlgItemText(1005, brelloc_test::SmbdPeer::password());
    shoot(d, "palvor-connect-network-folder");
    d.ClickDlgItem(ui::IDOK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(wrong_password_told);
  EXPECT_EQ(brelloc_test::slurp(login() / "EN.QBX"), app_code("V05.60a"));
  const auto t = texts();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[1], "You do not have supervisor rights in \\\\127.0.0.1\\SYS\\LOGIN to update EN.QBX.");
  EXPECT_EQ(t[3], "The Application Code file EN.QBX, has been installed on the RBL server in "
                  "\\\\127.0.0.1\\SYS\\LOGIN.");
  // The user is forgotten with the copy: the redirector is the guest again.
  EXPECT_EQ(smb::check_write_access("\\\\127.0.0.1\\SYS\\LOGIN"), smb::kAccessDenied);
  // Nothing of the probe of the rights is left behind.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(login())) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"EN.QBX"});
  EXPECT_EQ(peer->log().find(brelloc_test::SmbdPeer::password()), std::string::npos);
}

TEST_F(RblSmbdTest, TheCopyIsRefusedWhenTheDialogIsCancelledOrTheUserMayNotWrite) {
  struct Case {
    const char* what;
    const char* user;  // null: the dialog is cancelled
  };
  const Case cases[] = {
      {"cancelled", nullptr},
      // An unknown user is the guest on this server, who may only read.
      {"a user without rights", "nosuchuser"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::messages().clear();
    const int result = check([&](ui::Dialog& d) {
      if (!c.user) {
        d.ClickDlgItem(ui::IDCANCEL);
        return;
      }
      d.SetDlgItemText(1003, c.user);
      d.SetDlgItemText(1005, "whatever");
      d.ClickDlgItem(ui::IDOK);
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(fs::exists(login() / "EN.QBX"));
    const auto t = texts();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[2], "Application Code file EN.QBX, was not copied to the RBL directory \\\\127.0.0.1\\SYS\\LOGIN.");
  }
}

}  // namespace
