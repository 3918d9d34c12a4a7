// The print server page and the browse dialog against real peers started
// on loopback: smbd for the print shares and the password shares, and
// brelloc-sim's FTP and LPD services for the LPR ports and queues.
#include <cstdlib>

#include "discovery_fixture.h"
#include "kestrad.h"
#include "kestrad_records.h"
#include "probes.h"
#include "scripted_server.h"
#include "sim_process.h"
#include "smbd_peer.h"

namespace jastel_test {
namespace {

using namespace jastel;

class PagePeers : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    saved_enumerator_ = CUiNetworkBrowseDlg::enumerator();
    saved_probes_ = probe_settings();
    clock->set_grace_ms(2000);
  }
  void TearDown() override {
    CUiNetworkBrowseDlg::enumerator() = saved_enumerator_;
    probe_settings() = saved_probes_;
    smb::use_local_network(true);  // drops the libsmbclient context before smbd goes
    PageTest::TearDown();
  }
  // smbd on 127.0.0.1 through libsmbclient, as the wizard meets a print
  // server: the identity share, a plain port and the password share
  // "2secret" of the protected second port (whose plain share it refuses).
  bool start_smbd() {
    if (!brelloc_test::SmbdPeer::available()) return false;
    smbd_ = std::make_unique<brelloc_test::SmbdPeer>(std::vector<std::string>{"PSRVID", "PR_LPT1", "2secret"});
    if (!smbd_->running()) return false;
    ::setenv("BRELLOC_SMB_PORT", std::to_string(smbd_->port()).c_str(), 1);
    smb::use_local_network(false);
    return true;
  }

  CUiNetworkBrowseDlg::Enumerator saved_enumerator_;
  ProbeSettings saved_probes_;
  std::unique_ptr<brelloc_test::SmbdPeer> smbd_;
};

TEST_F(PagePeers, SmbdThePagesPasswordCheckOpensThePasswordShare) {
  if (!brelloc_test::SmbdPeer::available()) GTEST_SKIP() << "smbd is not installed (Debian package samba)";
  clock->set_grace_ms(0);  // the search's own waits pass at once
  // The print server the search finds under the name smbd answers to; its
  // second port keeps the printer password "secret".
  add("PR000501", "dunmar", "127.0.0.1");
  ui::driver().Always(kSearchDialog, [](ui::ModalWindow&) {});
  on_page(0, kRadioMonitor, [&](CJastelSheet&, CUiNolvikDiscoveryPage& page) {
    DMPortSecurityInfo keys{};
    std::strcpy(keys.szKeyParallel2, "secret");
    ASSERT_EQ(DMSetPortSecurityInfo("PR000501", &keys), 0);
    ASSERT_TRUE(start_smbd()) << (smbd_ ? smbd_->log() : "");
    struct Case {
      const char* path;
      std::vector<std::string> passwords;  // one dialog each
      int want;
      std::string password_share;
    } cases[] = {
        {"\\\\127.0.0.1\\PR_LPT1", {}, kDriverPage, ""},
        {"\\\\127.0.0.1\\PR_LPT2", {"secret"}, kDriverPage, "2secret"},
        {"\\\\127.0.0.1\\PR_LPT2", {""}, -1, ""},
    };
    for (const Case& c : cases) {
      std::vector<std::string> texts;
      answer_passwords(c.passwords, &texts);
      page.SetDlgItemText(kPathEdit, c.path);
      EXPECT_EQ(page.OnWizardNext(), c.want) << c.path;
      EXPECT_EQ(page.passwordShare, c.password_share) << c.path;
      EXPECT_EQ(ui::driver().pending(), 0u) << c.path;
      if (c.want == kDriverPage) {
        EXPECT_EQ(data.GetPasswordShare(), c.password_share) << c.path;
      }
    }
    // Only opened: nothing was printed on any share.
    for (const char* share : {"PSRVID", "PR_LPT1", "2secret"}) {
      EXPECT_TRUE(fs::is_empty(smbd_->out_dir(share))) << share;
    }
  });
}

TEST_F(PagePeers, SmbdBrowsesToTheServersSharesAndOkChecksThePort) {
  if (!start_smbd()) GTEST_SKIP() << "smbd is not installed (Debian package samba)";
  // smbd runs without NetBIOS, so it has no browse list of domains: the
  // levels above it are the test's, the server's shares are smbd's own.
  CUiNetworkBrowseDlg::enumerator() = [](uint32_t scope, const smb::NetResource* parent,
                                         std::vector<smb::NetResource>* out) {
    if (!parent) {
      *out = {domain("BRELLOCTEST")};
      return int32_t(smb::kSuccess);
    }
    if (parent->display_type == smb::RESOURCEDISPLAYTYPE_DOMAIN) {
      *out = {server("127.0.0.1")};
      return int32_t(smb::kSuccess);
    }
    return smb::enumerate(scope, smb::RESOURCETYPE_ANY, 0, parent, out);
  };
  data.SetChoosenPrintMode(kPrintModeMonitor);
  CUiNetworkBrowseDlg dlg(nullptr);
  dlg.data = &data;
  ui::driver().Expect(kBrowseDialog, [&](ui::ModalWindow&) {
    until_idle(dlg);
    expand(dlg, find(tree(dlg), "BRELLOCTEST"));
    QTreeWidgetItem* host = find(tree(dlg), "127.0.0.1", find(tree(dlg), "BRELLOCTEST"));
    expand(dlg, host);
    EXPECT_EQ(labels(tree(dlg), host), (std::vector<std::string>{"PSRVID", "PR_LPT1", "2secret"}));
    tree(dlg)->setCurrentItem(find(tree(dlg), "PR_LPT1", host));
    dlg.ClickDlgItem(ui::IDOK);
    if (dlg.chosenPath.empty()) dlg.ClickDlgItem(ui::IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.chosenPath, "\\\\127.0.0.1\\PR_LPT1");
  EXPECT_EQ(data.GetVisiblePortName(), "127.0.0.1-PR_LPT1");
  EXPECT_EQ(data.GetPasswordShare(), "");
}

// brelloc-sim's Dunmar on 127.0.0.61: its FTP service lists three ports, its
// LPD takes the first port's passthrough queue and the second port's
// password queue only.
class LprPeers : public PagePeers {
 protected:
  static void SetUpTestSuite() {
    brelloc_test::use_loopback_ports();
    ftp_ = free_port();
    lpd_ = free_port();
    dir_ = fs::temp_directory_path() / ("jastel-lpr-sim-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "sim.json") << R"({"tcp": {"ftp": )" << ftp_ << R"(, "lpd": )" << lpd_ << R"(},
 "devices": [{"name": "PR000601", "family": "dunmar", "addresses": ["127.0.0.61"],
              "lpd": {"passwords": {"LPT2": "secret"}}}]})";
    sim_ = new brelloc_test::SimProcess;
    std::string error;
    started_ = sim_->start(BRELLOC_SIM_PATH, (dir_ / "sim.json").string(), &error);
    error_ = error;
  }
  static void TearDownTestSuite() {
    delete sim_;
    fs::remove_all(dir_);
  }
  static uint16_t free_port() {
    UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F00003D);
    ::bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
  }
  void SetUp() override {
    PagePeers::SetUp();
    ASSERT_TRUE(started_) << error_;
    probe_settings().ftp_port = ftp_;
    probe_settings().lpd_port = lpd_;
    // The print server's identity share, where the browse meets it.
    shares("127.0.0.61", {});
    CUiNetworkBrowseDlg::enumerator() = [](uint32_t, const smb::NetResource* parent,
                                           std::vector<smb::NetResource>* out) {
      *out = parent ? std::vector<smb::NetResource>{server("127.0.0.61")}
                    : std::vector<smb::NetResource>{domain("OFFICE")};
      return int32_t(smb::kSuccess);
    };
  }
  static inline uint16_t ftp_ = 0, lpd_ = 0;
  static inline fs::path dir_;
  static inline brelloc_test::SimProcess* sim_ = nullptr;
  static inline bool started_ = false;
  static inline std::string error_;
};

TEST_F(LprPeers, ThePrintServersFtpPortsAndItsQueuesPasswordInLprMode) {
  data.SetChoosenPrintMode(kPrintModeLpr);
  struct Case {
    const char* port;
    std::vector<std::string> passwords;
    int result;
    const char* queue;
    const char* password_share;
    int retry_texts;
  } cases[] = {
      {"PR_LPT1", {}, ui::IDOK, "LPT1_PASSTHRU", "LPT1_PASSTHRU", 0},
      {"PR_LPT2", {"wrong", "secret"}, ui::IDOK, "LPT2_PASSTHRU", "2Psecret@", 1},
      {"PR_LPT2", {""}, ui::IDCANCEL, "", "", 0},
  };
  for (const Case& c : cases) {
    data.SetLPRServerName("");
    data.SetLPRPrinterName("");
    data.SetPasswordShareName("");
    CUiNetworkBrowseDlg dlg(nullptr);
    dlg.data = &data;
    std::vector<std::string> ports, texts;
    ui::driver().Expect(kBrowseDialog, [&](ui::ModalWindow&) {
      until_idle(dlg);
      expand(dlg, find(tree(dlg), "OFFICE"));
      QTreeWidgetItem* host = find(tree(dlg), "127.0.0.61", find(tree(dlg), "OFFICE"));
      expand(dlg, host);
      ports = labels(tree(dlg), host);
      tree(dlg)->setCurrentItem(find(tree(dlg), c.port, host));
      answer_passwords(c.passwords, &texts);
      dlg.ClickDlgItem(ui::IDOK);
      if (dlg.chosenPath.empty()) dlg.ClickDlgItem(ui::IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), c.result) << c.port;
    EXPECT_EQ(ports, (std::vector<std::string>{"PR_LPT1", "PR_LPT2", "PR_COM1"})) << "the FTP service's ports";
    EXPECT_EQ(data.GetLPRServerName(), c.result == ui::IDOK ? "127.0.0.61" : "") << c.port;
    EXPECT_EQ(data.GetLPRPrinterName(), c.queue) << c.port;
    EXPECT_EQ(data.GetPasswordShare(), c.password_share) << c.port;
    EXPECT_EQ(std::count(texts.begin(), texts.end(), resources().string(IDS_WRONG_PASSWORD)), c.retry_texts)
        << c.port;
  }
}

}  // namespace
}  // namespace jastel_test
