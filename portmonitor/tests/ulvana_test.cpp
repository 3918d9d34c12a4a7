// The monitor's dialogs offscreen, driven as a user works them: the Add Port
// dialog and its checks, the browse wizard over the local network, the
// printer-password dialog; and a port added, configured and deleted through
// the spooler, the monitor and its dialogs.
#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../src/ulvana_resources.h"
#include "monitor_fixture.h"
#include "platform/ui.h"
#include "ulvana.h"

namespace portmon_test {
namespace {

namespace ui = platform::ui;
using namespace ulvana;

void shoot(const ui::ModalWindow& w, const std::string& name) {
  EXPECT_TRUE(w.SaveScreenshot(name)) << name;
  const auto faults = ui::check_layout(w.window());
  EXPECT_TRUE(faults.empty()) << name << "\n" << ui::describe(faults);
}

// Lets posted results reach the dialog before a test reads it. Twenty short rounds are run instead
// of one, so that events posted by a worker or another handler during one round are taken up in a
// later one.
void settle() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The log grows during the test, so a comparison with the whole result names the messages so far
// in order, and back() gives the latest.
std::vector<int> message_ids() {
  std::vector<int> out;
  for (const auto& m : ui::messages().log()) out.push_back(m.string_id);
  return out;
}

// Reads the first column of the top-level rows. A missing tree gives an empty list, so the
// comparison in the test fails instead of the program crashing.
std::vector<std::string> tree_items(ui::DialogBase& page, int id) {
  std::vector<std::string> out;
  auto* tree = page.item<QTreeWidget>(id);
  if (!tree) return out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) out.push_back(tree->topLevelItem(i)->text(0).toStdString());
  return out;
}

// ASSERT_NE leaves this helper, not the test that called it. A name that is not in the tree leaves
// the selection as it was, which the caller's next check has to show.
void select(ui::DialogBase& page, int id, const std::string& name) {
  auto* tree = page.item<QTreeWidget>(id);
  ASSERT_NE(tree, nullptr);
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    if (tree->topLevelItem(i)->text(0).toStdString() == name) tree->setCurrentItem(tree->topLevelItem(i));
  }
}

class Ulvana : public MonitorFixture {
 protected:
  // The network is built before a dialog can list it: DEV1 gets the identity share by which the
  // wizard tells a print server, OTHER has a printer but not that share. The test scope for
  // dialogs and messages starts last and ends first.
  void SetUp() override {
    ui::ensure_application();
    MonitorFixture::SetUp();
    use_local_network();
    smb::local_add_domain("$HIDDEN");
    smb::local_add_server("WORKGROUP", "OTHER");
    smb::local_add_share("OTHER", "PR_LPT1", smb::RESOURCETYPE_PRINT, dir_ / "OTHER");
    smb::local_add_share("DEV1", portmon_identity(), smb::RESOURCETYPE_PRINT, dir_ / "DEV1" / "id");
    add_monitor(NOLVIK_PATH);
    ui_ = std::make_unique<ui::ScopedUiTest>();
  }
  void TearDown() override {
    // Both checks come before the scope is dropped. A handler still pending means that a dialog a
    // test waited for did not open; an unexpected one opened without a handler.
    EXPECT_EQ(ui::driver().pending(), 0u);
    EXPECT_TRUE(ui::driver().unexpected().empty());
    ui_.reset();
    MonitorFixture::TearDown();
  }
  static const char* portmon_identity() { return "PSRVID"; }
  // Types into the Add Port dialog's path and presses OK.
  static void enter_path(ui::Dialog& d, const std::string& path) {
    d.SetDlgItemText(kPathEdit, path);
    d.ClickDlgItem(ui::IDOK);
  }
  std::unique_ptr<ui::ScopedUiTest> ui_;
};

TEST_F(Ulvana, TheAddPortDialogChecksThePathBeforeItCloses) {
  ASSERT_TRUE(add_port("\\\\DEV1\\PR_LPT1"));
  // The dialog is modal and UlvanaAddPort returns when it closes, so the handler that works it has
  // to be queued before the call.
  ui::driver().Expect(kAddPortDialog, [](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    shoot(w, "ulvana-add-port");
    enter_path(d, "");
    enter_path(d, "\\\\DEV1\\NOPE");
    enter_path(d, "DEV1\\PR_LPT2");
    enter_path(d, "\\\\dev1\\pr_lpt1");  // exists, in other letter case
    EXPECT_TRUE(d.is_running());
    EXPECT_EQ(message_ids(), (std::vector<int>{IDS_PATH_EMPTY, IDS_PRINTER_NOT_FOUND, IDS_PRINTER_NOT_FOUND,
                                               IDS_PORT_EXISTS}));
    enter_path(d, "\\\\DEV1\\PR_LPT2");
  });
  // 33 units hold a path of 32 characters and its terminator. The size passed along is in bytes,
  // here 66.
  char16_t buffer[33];
  ASSERT_EQ(UlvanaAddPort(nullptr, buffer, sizeof buffer), kUlvanaPathReturned);
  EXPECT_EQ(std::u16string(buffer), u"\\\\DEV1\\PR_LPT2");

  ui::driver().Expect(kAddPortDialog, [](ui::ModalWindow& w) { w.as<ui::Dialog>().ClickDlgItem(ui::IDCANCEL); });
  EXPECT_EQ(UlvanaAddPort(nullptr, buffer, sizeof buffer), kUlvanaCancelled);
  // A path that does not fit the caller's buffer.
  ui::driver().Expect(kAddPortDialog, [](ui::ModalWindow& w) { enter_path(w.as<ui::Dialog>(), "\\\\DEV1\\PR_COM1"); });
  // \\DEV1\PR_COM1 is 14 characters and needs 30 bytes with its terminator; 28 are one character
  // short.
  EXPECT_EQ(UlvanaAddPort(nullptr, buffer, 28), kUlvanaPathTooLong);
  ui::driver().Expect(kAddPortDialog, [](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    d.ClickDlgItem(kAddPortHelp);
    d.ClickDlgItem(ui::IDCANCEL);
  });
  UlvanaAddPort(nullptr, buffer, sizeof buffer);
  ASSERT_EQ(ui::help().log().size(), 1u);
  EXPECT_EQ(ui::help().log()[0].file, "ULVANA.HLP>CUE");
  EXPECT_EQ(ui::help().log()[0].data, kAddPortTopic);
}

TEST_F(Ulvana, TheBrowseWizardListsDomainsServersAndEveryShare) {
  // With the 4 shares DEV1 already has, these make the 44 counted on the last page.
  for (int i = 0; i < 40; ++i)
    smb::local_add_share("DEV1", "Q" + std::to_string(100 + i), smb::RESOURCETYPE_PRINT, dir_ / "q");
  ui::driver().Expect(kAddPortDialog, [](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    // The click opens the wizard and returns when it closes, so the handler queued below runs
    // inside it, and the path chosen there is in the field on the next line.
    d.ClickDlgItem(kBrowseButton);
    EXPECT_EQ(d.GetDlgItemText(kPathEdit), "\\\\DEV1\\PR_LPT2");
    d.ClickDlgItem(ui::IDOK);
  });
  ui::driver().Expect(kBrowseWizard, [](ui::ModalWindow& w) {
    auto& sheet = w.as<ui::PropertySheet>();
    settle();
    ui::PropertyPage* page = sheet.GetActivePage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->template_id(), kPageSelectDomain);
    EXPECT_EQ(tree_items(*page, kDomainTree), (std::vector<std::string>{"WORKGROUP"}));
    EXPECT_FALSE(sheet.IsButtonEnabled(ui::PSBTN_BACK));
    shoot(w, "ulvana-browse-domain");
    sheet.PressButton(ui::PSBTN_NEXT);  // nothing chosen
    EXPECT_EQ(message_ids(), (std::vector<int>{IDS_NO_DOMAIN_SELECTED}));
    select(*page, kDomainTree, "WORKGROUP");
    sheet.PressButton(ui::PSBTN_NEXT);
    settle();
    page = sheet.GetActivePage();
    EXPECT_EQ(page->template_id(), kPageSelectDevice);
    EXPECT_EQ(tree_items(*page, kDeviceTree), (std::vector<std::string>{"DEV1", "OTHER"}));
    shoot(w, "ulvana-browse-device");
    select(*page, kDeviceTree, "OTHER");  // no identity share: not one of ours
    sheet.PressButton(ui::PSBTN_NEXT);
    EXPECT_EQ(sheet.GetActivePage()->template_id(), kPageSelectDevice);
    EXPECT_EQ(message_ids().back(), IDS_NOT_A_PRINT_SERVER);
    select(*page, kDeviceTree, "DEV1");
    sheet.PressButton(ui::PSBTN_NEXT);
    settle();
    page = sheet.GetActivePage();
    EXPECT_EQ(page->template_id(), kPageSelectPort);
    const auto shares = tree_items(*page, kPortTree);
    EXPECT_EQ(shares.size(), 44u);  // the whole list, however long
    EXPECT_EQ(shares[0], "PR_LPT1");
    shoot(w, "ulvana-browse-port");
    // Finish without a choice reports a message and leaves the wizard running; the second Finish,
    // after a share is selected, closes it.
    sheet.PressButton(ui::PSBTN_FINISH);
    EXPECT_EQ(message_ids().back(), IDS_NO_PORT_SELECTED);
    EXPECT_TRUE(sheet.is_running());
    select(*page, kPortTree, "PR_LPT2");
    sheet.PressButton(ui::PSBTN_FINISH);
  });
  char16_t buffer[33];
  EXPECT_EQ(UlvanaAddPort(nullptr, buffer, sizeof buffer), kUlvanaPathReturned);
  EXPECT_EQ(std::u16string(buffer), u"\\\\DEV1\\PR_LPT2");
}

TEST_F(Ulvana, GoingBackToTheSameDomainKeepsTheServerList) {
  ui::driver().Expect(kAddPortDialog, [](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    d.ClickDlgItem(kBrowseButton);
    d.ClickDlgItem(ui::IDCANCEL);
  });
  ui::driver().Expect(kBrowseWizard, [](ui::ModalWindow& w) {
    auto& sheet = w.as<ui::PropertySheet>();
    settle();
    select(*sheet.GetActivePage(), kDomainTree, "WORKGROUP");
    sheet.PressButton(ui::PSBTN_NEXT);
    settle();
    // A server that appears now shows only when the list is built again.
    smb::local_add_server("WORKGROUP", "LATE");
    sheet.PressButton(ui::PSBTN_BACK);
    sheet.PressButton(ui::PSBTN_NEXT);
    settle();
    // LATE is missing because the same domain was chosen again, which shows that Next reused the
    // old list.
    EXPECT_EQ(tree_items(*sheet.GetActivePage(), kDeviceTree), (std::vector<std::string>{"DEV1", "OTHER"}));
    sheet.PressButton(ui::PSBTN_CANCEL);
  });
  char16_t buffer[33];
  EXPECT_EQ(UlvanaAddPort(nullptr, buffer, sizeof buffer), kUlvanaCancelled);
}

// ---- the printer password ----------------------------------------------------

class UlvanaPassword : public Ulvana {
 protected:
  // A PortConfigBuffer for the port, and its key marked protected.
  void prepare(const std::string& port, const std::string& destination, bool protect) {
    write_port_key(port, destination, true);
    if (protect) reg::write_dword(reg::HKEY_LOCAL_MACHINE, std::string(kMonitorKey) + "\\" + port, "PortPassword", 1);
    std::memset(buffer_, 0, sizeof buffer_);
    put(0, port);
    put(128, destination);
  }
  // Writes the low byte of each two-byte character. The high bytes and the terminator are the
  // zeros that prepare put there, so the buffer has to be cleared first.
  void put(size_t offset, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) buffer_[offset + 2 * i] = static_cast<uint8_t>(s[i]);
  }
  std::string destination() const {
    std::string s;
    for (size_t i = 128; i < 384 && buffer_[i]; i += 2) s.push_back(static_cast<char>(buffer_[i]));
    return s;
  }
  static void answer(ui::Dialog& d, const std::string& first, const std::string& second) {
    d.SetDlgItemText(kPasswordEdit, first);
    d.SetDlgItemText(kConfirmEdit, second);
    d.ClickDlgItem(ui::IDOK);
  }
  uint8_t buffer_[384];
};

// The share name is a port digit followed by the password: for PR_LPT2 with 2oldpass the entry
// newpass7 must give 2newpass7. The first three answers are refused for a hyphen, a space and a
// difference, and the dialog stays open for the next.
TEST_F(UlvanaPassword, AChangedPasswordKeepsThePortDigit) {
  prepare("DEV1-PR_LPT2", "\\\\DEV1\\2oldpass", true);
  ui::driver().Expect(kPasswordDialog, [](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    // The entries mask what is typed and take eleven characters.
    auto* edit = d.item<QLineEdit>(kPasswordEdit);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    edit->setFocus();
    ui::type_text(edit, "abcdefghijkl");
    EXPECT_EQ(d.GetDlgItemText(kPasswordEdit), "abcdefghijk");
    shoot(w, "ulvana-printer-password");
    answer(d, "new-pass", "new-pass");
    answer(d, "has space", "has space");
    answer(d, "One", "two");
    EXPECT_EQ(message_ids(), (std::vector<int>{IDS_PASSWORD_CHARACTERS, IDS_PASSWORD_CHARACTERS,
                                               IDS_PASSWORDS_DIFFER}));
    answer(d, "NewPass7", "newpass7");  // letter case does not count
  });
  EXPECT_EQ(UlvanaConfigurePort(nullptr, buffer_), 0);
  EXPECT_EQ(destination(), "\\\\DEV1\\2newpass7");
  EXPECT_EQ(port_value("DEV1-PR_LPT2", "PortPassword").type, reg::REG_DWORD);
}

TEST_F(UlvanaPassword, ABlankPasswordRemovesItAfterAYes) {
  prepare("DEV1-PR_COM1", "\\\\DEV1\\3secret", true);
  ui::driver().Expect(kPasswordDialog, [](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    // The answer to the coming question is laid down before the OK that raises it. No leaves the
    // dialog open; Yes closes it with the password removed.
    ui::messages().Script(ui::IDNO);
    answer(d, "", "");
    EXPECT_TRUE(d.is_running());
    ui::messages().Script(ui::IDYES);
    answer(d, "", "");
  });
  EXPECT_EQ(UlvanaConfigurePort(nullptr, buffer_), 0);
  EXPECT_EQ(message_ids(), (std::vector<int>{IDS_REMOVE_PASSWORD, IDS_REMOVE_PASSWORD}));
  // Without a password the destination goes back from the share 3secret to the port's own share,
  // and the mark is deleted from the key, which REG_NONE shows.
  EXPECT_EQ(destination(), "\\\\DEV1\\PR_COM1");
  EXPECT_EQ(port_value("DEV1-PR_COM1", "PortPassword").type, reg::REG_NONE);
}

// No handler is queued, so a password dialog opening here would be caught in TearDown. The call
// still returns 0, as after a change, and the caller finds its buffer untouched.
TEST_F(UlvanaPassword, APortWithoutPasswordHasNothingToConfigure) {
  prepare("DEV1-PR_LPT1", "\\\\DEV1\\PR_LPT1", false);
  uint8_t before[384];
  std::memcpy(before, buffer_, sizeof before);
  EXPECT_EQ(UlvanaConfigurePort(nullptr, buffer_), 0);
  ASSERT_EQ(ui::messages().log().size(), 1u);
  EXPECT_EQ(ui::messages().log()[0].text, "There is nothing to configure on this port.");
  EXPECT_EQ(ui::messages().log()[0].caption, "Vextral Port Monitor");
  EXPECT_EQ(ui::messages().log()[0].flags & ui::MB_ICONMASK, ui::MB_ICONINFORMATION);
  EXPECT_EQ(std::memcmp(before, buffer_, sizeof before), 0);
}

// ---- through the spooler ------------------------------------------------------------

TEST_F(UlvanaPassword, APortIsAddedConfiguredAndDeletedThroughTheSpoolerAndTheDialogs) {
  ui::driver().Expect(kAddPortDialog, [](ui::ModalWindow& w) { enter_path(w.as<ui::Dialog>(), "\\\\DEV1\\PR_COM1"); });
  ASSERT_TRUE(sp::AddPort(nullptr, reinterpret_cast<sp::HWND>(1), kMonitorName)) << sp::GetLastError();
  EXPECT_EQ(port_names(), (std::vector<std::string>{"DEV1-PR_COM1"}));
  // The add-printer engine makes it a protected port.
  EXPECT_FALSE(add_port("\\\\DEV1\\PR_COM1@3first"));
  // Without this mark ConfigurePort would report that there is nothing to configure, and the
  // password dialog expected next would not open.
  reg::write_dword(reg::HKEY_LOCAL_MACHINE, std::string(kMonitorKey) + "\\DEV1-PR_COM1", "PortPassword", 1);
  ui::driver().Expect(kPasswordDialog, [](ui::ModalWindow& w) { answer(w.as<ui::Dialog>(), "second", "second"); });
  ASSERT_TRUE(sp::ConfigurePort(nullptr, reinterpret_cast<sp::HWND>(1), "DEV1-PR_COM1"));
  std::vector<uint8_t> want;
  // The stored form: a zero byte after each character and no terminator, 28 bytes for the 14
  // characters of \\DEV1\3second.
  for (char c : std::string("\\\\DEV1\\3second")) want.insert(want.end(), {static_cast<uint8_t>(c), 0});
  EXPECT_EQ(port_value("DEV1-PR_COM1", "Destination").data, want);
  // A job goes to the password share.
  sp::HANDLE printer = add_printer("Office", "DEV1-PR_COM1");
  // The share appears only now, after the port was configured, so setting a password does not need
  // the share to exist. The text printed there shows that the job followed the new destination
  // rather than PR_COM1.
  smb::local_add_share("DEV1", "3second", smb::RESOURCETYPE_PRINT, dir_ / "DEV1" / "3second");
  const uint32_t job = spool(printer, "protected");
  ASSERT_TRUE(sp::PrintJob(printer, job)) << sp::GetLastError();
  EXPECT_EQ(printed("3second"), "protected");
  sp::ClosePrinter(printer);
  ASSERT_TRUE(sp::DeletePort(nullptr, nullptr, "DEV1-PR_COM1"));
  EXPECT_TRUE(port_names().empty());
}

}  // namespace
}  // namespace portmon_test
