// The network browse dialog offscreen: its tree filled by its worker from a
// browse list the test holds, the checks of OK, and the worker's end when
// the dialog closes, also while a browse call hangs.
#include <chrono>
#include <thread>

#include "discovery_fixture.h"

namespace jastel_test {
namespace {

using namespace jastel;

class Browse : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    saved_ = CUiNetworkBrowseDlg::enumerator();
    CUiNetworkBrowseDlg::enumerator() = net.enumerator();
    // The worker's own thread gets real time to answer before the fake
    // clock jumps to a wait's end.
    clock->set_grace_ms(2000);
    net.lists[""] = {domain("OFFICE")};
    net.lists["OFFICE"] = {server("FRONT"), server("PC01"), server("FRONT")};
    net.lists["\\\\FRONT"] = {share("FRONT", "PSRVID"), share("FRONT", "PR_LPT1"), share("FRONT", "PR_LPT2"),
                              share("FRONT", "FILES", smb::RESOURCETYPE_DISK)};
    net.lists["\\\\PC01"] = {share("PC01", "Laser")};
  }
  void TearDown() override {
    net.set_open(true);
    CUiNetworkBrowseDlg::enumerator() = saved_;
    PageTest::TearDown();
  }

  FakeNetwork net;
  CUiNetworkBrowseDlg::Enumerator saved_;
};

TEST_F(Browse, TheTreeFillsLevelByLevelAndOnlyAPrintShareEnablesOk) {
  data.SetChoosenPrintMode(kPrintModeMonitor);
  CUiNetworkBrowseDlg dlg(nullptr);
  dlg.data = &data;
  ui::driver().Expect(kBrowseDialog, [&](ui::ModalWindow&) {
    until_idle(dlg);
    EXPECT_EQ(labels(tree(dlg)), std::vector<std::string>{"OFFICE"}) << "the top level fills at once";
    expand(dlg, find(tree(dlg), "OFFICE"));
    QTreeWidgetItem* office = find(tree(dlg), "OFFICE");
    EXPECT_EQ(labels(tree(dlg), office), (std::vector<std::string>{"FRONT", "PC01"})) << "a double entry shows once";
    EXPECT_EQ(dlg.GetDlgItemText(kBrowseCount), "3");
    QTreeWidgetItem* front = find(tree(dlg), "FRONT", office);
    expand(dlg, front);
    EXPECT_EQ(labels(tree(dlg), front), (std::vector<std::string>{"PSRVID", "PR_LPT1", "PR_LPT2", "FILES"}));
    EXPECT_FALSE(dlg.GetDlgItem(kBrowseWorking)->isVisible());
    EXPECT_TRUE(dlg.GetDlgItem(kBrowseRefresh)->isEnabled());

    struct Pick {
      const char* label;
      QTreeWidgetItem* parent;
      std::string path;
    } picks[] = {{"PR_LPT2", front, "\\\\FRONT\\PR_LPT2"}, {"FILES", front, ""}, {"FRONT", office, ""}};
    for (const Pick& p : picks) {
      tree(dlg)->setCurrentItem(find(tree(dlg), p.label, p.parent));
      EXPECT_EQ(dlg.GetDlgItemText(kBrowsePath), p.path) << p.label;
      EXPECT_EQ(dlg.GetDlgItem(ui::IDOK)->isEnabled(), !p.path.empty()) << p.label;
    }
    tree(dlg)->setCurrentItem(find(tree(dlg), "PR_LPT1", front));
    shoot(dlg, "jastel_browse");

    // Collapsing forgets the children; expanding again asks the network again.
    front->setExpanded(false);
    EXPECT_EQ(labels(tree(dlg), front), std::vector<std::string>{""});
    expand(dlg, front);
    EXPECT_EQ(net.calls("\\\\FRONT"), 2);
    EXPECT_EQ(labels(tree(dlg), front).size(), 4u);
    dlg.ClickDlgItem(ui::IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
}

TEST_F(Browse, OkChecksThePortAndAsksForItsPasswordUntilTheShareOpens) {
  // FRONT's first port is protected: its jobs go to the share "1secret".
  shares("FRONT", {"PR_LPT2", "1secret"});
  data.SetChoosenPrintMode(kPrintModeMonitor);
  struct Case {
    const char* port;
    std::vector<std::string> passwords;
    int result;
    std::string password_share;
  } cases[] = {
      {"PR_LPT2", {}, ui::IDOK, ""},
      {"PR_LPT1", {"wrong", "secret"}, ui::IDOK, "1secret"},
      {"PR_LPT1", {"wrong", ""}, ui::IDCANCEL, ""},
  };
  for (const Case& c : cases) {
    data.SetPasswordShareName("");
    CUiNetworkBrowseDlg dlg(nullptr);
    dlg.data = &data;
    std::vector<std::string> texts;
    ui::driver().Expect(kBrowseDialog, [&](ui::ModalWindow&) {
      until_idle(dlg);
      expand(dlg, find(tree(dlg), "OFFICE"));
      QTreeWidgetItem* front = find(tree(dlg), "FRONT", find(tree(dlg), "OFFICE"));
      expand(dlg, front);
      tree(dlg)->setCurrentItem(find(tree(dlg), c.port, front));
      answer_passwords(c.passwords, &texts);
      dlg.ClickDlgItem(ui::IDOK);
      // A refused port keeps the dialog open.
      if (dlg.chosenPath.empty()) dlg.ClickDlgItem(ui::IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), c.result) << c.port;
    EXPECT_EQ(data.GetPasswordShare(), c.password_share) << c.port;
    if (c.result == ui::IDOK) {
      EXPECT_EQ(dlg.chosenPath, std::string("\\\\FRONT\\") + c.port);
      EXPECT_EQ(data.GetVisiblePortName(), std::string("FRONT-") + c.port);
    }
    // The second request says the first password was wrong.
    if (c.passwords.size() > 1) {
      ASSERT_EQ(texts.size(), 2u);
      EXPECT_EQ(texts[1], resources().string(IDS_WRONG_PASSWORD));
    }
  }
}

TEST_F(Browse, BrowseErrorsShowTheirTexts) {
  struct Case {
    int32_t code;
    int message;
  } cases[] = {{1222, IDS_NO_NETWORK},
               {1244, IDS_NOT_AUTHENTICATED},
               {smb::kBadNetPath, IDS_UNKNOWN_ERROR},
               // An extended error whose provider kept no error of its own.
               {smb::kExtendedError, IDS_UNKNOWN_ERROR}};
  for (const Case& c : cases) {
    ui::messages().clear();
    net.errors[""] = c.code;
    CUiNetworkBrowseDlg dlg(nullptr);
    dlg.data = &data;
    ui::driver().Expect(kBrowseDialog, [&](ui::ModalWindow&) {
      until_idle(dlg);
      EXPECT_EQ(tree(dlg)->topLevelItemCount(), 0);
      EXPECT_TRUE(dlg.GetDlgItem(kBrowseRefresh)->isEnabled()) << "the user may try again";
      dlg.ClickDlgItem(ui::IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(message_ids(), std::vector<int>{c.message}) << c.code;
  }
}

// The network provider's own error, raised on the dialog's worker by the
// redirector's browse list, reaches the box with the provider's name.
TEST_F(Browse, AProvidersOwnErrorIsShownWithItsName) {
  CUiNetworkBrowseDlg::enumerator() = saved_;  // the redirector's own browse list
  smb::local_add_domain("OFFICE");
  smb::local_fail_lists("", 1326, "Logon failure: unknown user name or bad password.", 1);
  ui::messages().clear();
  CUiNetworkBrowseDlg dlg(nullptr);
  dlg.data = &data;
  ui::driver().Expect(kBrowseDialog, [&](ui::ModalWindow&) {
    until_idle(dlg);
    EXPECT_EQ(tree(dlg)->topLevelItemCount(), 0);
    // Refresh lists the domains once the provider answers again.
    dlg.ClickDlgItem(kBrowseRefresh);
    until_idle(dlg);
    EXPECT_EQ(labels(tree(dlg)), std::vector<std::string>{"OFFICE"});
    dlg.ClickDlgItem(ui::IDCANCEL);
  });
  dlg.DoModal();
  const auto log = ui::messages().log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text,
            "Logon failure: unknown user name or bad password.\n\nThis error was reported by Microsoft Windows Network");
  EXPECT_EQ(log[0].flags, unsigned(ui::MB_OK));
}

TEST_F(Browse, ClosingTheDialogEndsItsWorkerAndNoWaitIsEndless) {
  // A closed dialog leaves no worker behind.
  {
    CUiNetworkBrowseDlg dlg(nullptr);
    dlg.data = &data;
    EXPECT_EQ(CUiNetworkBrowseDlg::live_workers(), 1);
    ui::driver().Expect(kBrowseDialog, [&](ui::ModalWindow&) {
      until_idle(dlg);
      dlg.ClickDlgItem(ui::IDCANCEL);
    });
    dlg.DoModal();
  }
  EXPECT_EQ(CUiNetworkBrowseDlg::live_workers(), 0);

  // A browse call that never returns: Stop, Cancel and the dialog's end each
  // wait their limit on the clock, then go on.
  clock->set_grace_ms(20);
  net.set_open(false);
  const uint64_t start = clock->now_ms();
  const int calls_before = net.calls("");  // the first dialog's
  {
    CUiNetworkBrowseDlg dlg(nullptr);
    dlg.data = &data;
    ui::driver().Expect(kBrowseDialog, [&](ui::ModalWindow&) {
      // The worker must be inside the hung call before Stop, or it would
      // simply see the stop and end; on a busy machine it starts late.
      for (int i = 0; i < 2000 && net.calls("") == calls_before; ++i) {
        settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_GT(net.calls(""), calls_before) << "the worker reached the hung call";
      EXPECT_TRUE(dlg.enumerating());
      EXPECT_TRUE(dlg.GetDlgItem(kBrowseStop)->isEnabled());
      dlg.ClickDlgItem(kBrowseStop);
      EXPECT_FALSE(dlg.enumerating());
      EXPECT_TRUE(dlg.GetDlgItem(kBrowseRefresh)->isEnabled());
      dlg.ClickDlgItem(ui::IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  }
  EXPECT_GE(clock->now_ms() - start, 2 * CUiNetworkBrowseDlg::stop_wait_ms()) << "the stop and the end each waited";
  EXPECT_EQ(CUiNetworkBrowseDlg::live_workers(), 1) << "still inside the call";
  // The call returns at last: the worker ends by itself and posts nothing.
  net.set_open(true);
  for (int i = 0; i < 400 && CUiNetworkBrowseDlg::live_workers() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(CUiNetworkBrowseDlg::live_workers(), 0);
  settle();
}

TEST_F(Browse, ThePrintServerPageTakesTheBrowsedPathWithoutProbingAgain) {
  clock->set_grace_ms(0);  // the search's own waits pass at once
  shares("FRONT", {"PR_LPT2"});
  add("PR000401", "dunmar", "FRONT");
  ui::driver().Always(kSearchDialog, [](ui::ModalWindow&) {});
  on_page(0, kRadioMonitor, [&](CJastelSheet&, CUiNolvikDiscoveryPage& page) {
    ui::driver().Expect(kBrowseDialog, [&](ui::ModalWindow& w) {
      auto& dlg = w.as<CUiNetworkBrowseDlg>();
      until_idle(dlg);
      expand(dlg, find(tree(dlg), "OFFICE"));
      QTreeWidgetItem* front = find(tree(dlg), "FRONT", find(tree(dlg), "OFFICE"));
      expand(dlg, front);
      tree(dlg)->setCurrentItem(find(tree(dlg), "PR_LPT2", front));
      dlg.ClickDlgItem(ui::IDOK);
    });
    page.ClickDlgItem(kBrowseButton);
    EXPECT_EQ(page.GetDlgItemText(kPathEdit), "\\\\FRONT\\PR_LPT2");
    EXPECT_EQ(data.GetVisiblePortName(), "FRONT-PR_LPT2");
    // The share is gone now, but Next takes what the dialog checked.
    smb::local_reset();
    EXPECT_EQ(page.OnWizardNext(), kDriverPage);
    EXPECT_TRUE(message_ids().empty());
  });
}

}  // namespace
}  // namespace jastel_test
