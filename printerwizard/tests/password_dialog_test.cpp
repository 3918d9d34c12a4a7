// The printer-password dialog offscreen, filled and closed as a user does.
#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <string>

#include "password_dialog.h"
#include "platform/ui.h"
#include "resources.h"

namespace jastel_test {
namespace {

namespace ui = platform::ui;
using namespace jastel;

// The three texts the static can show here, compared in full, so a changed word or full stop in
// the dialog fails the test.
const std::string kTemplateText = "The port you have selected is protected by a password. Enter the printer password.";
const std::string kWrong =
    "The printer password you have entered is incorrect. Please enter the correct printer password for this port.";
const std::string kCharacters = "Please enter only alphanumeric characters for the printer password.";

// Notes the end of the dialog as soon as the code asks for it.
struct EndNoted : CUiPrinterPasswordDlg {
  // Zero means still open, which works because the results used here, IDOK and IDCANCEL, are not
  // zero.
  int ended = 0;
  // The result is stored before the base class acts on it, so a handler can tell right after a
  // click whether that click closed the dialog.
  void EndDialog(int result) override {
    ended = result;
    CUiPrinterPasswordDlg::EndDialog(result);
  }
};

class PasswordDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ensure_application();
    ui_ = std::make_unique<ui::ScopedUiTest>();
  }
  // The driver is read before ui_ is released. A pending count of zero proves that each dialog a
  // test expected did open.
  void TearDown() override {
    EXPECT_EQ(ui::driver().pending(), 0u);
    EXPECT_TRUE(ui::driver().unexpected().empty());
    ui_.reset();
  }
  // Static, so that a handler which captures nothing can call it.
  static void shoot(const ui::ModalWindow& w, const std::string& name) {
    EXPECT_TRUE(w.SaveScreenshot(name)) << name;
    const auto faults = ui::check_layout(w.window());
    EXPECT_TRUE(faults.empty()) << name << "\n" << ui::describe(faults);
  }
  std::unique_ptr<ui::ScopedUiTest> ui_;
};

// Each row: the mode, what is typed in turn (OK after each), and what the
// static shows after each OK that keeps the dialog open.
TEST_F(PasswordDialog, ChecksOrAcceptsTheEntry) {
  struct Case {
    const char* what;
    int accept_any, is_retry;
    // Only the last entry is accepted, so shown holds one text fewer than typed. In the first row
    // "" and "nope" each leave kWrong, then "SECRET" matches "secret" regardless of case and is
    // returned as typed.
    std::vector<std::string> typed;
    std::vector<std::string> shown;  // after each refused entry
    std::string password;            // on OK
  } cases[] = {
      {"check: empty, wrong, then right in another case", 0, 0, {"", "nope", "SECRET"}, {kWrong, kWrong}, "SECRET"},
      {"check: a hyphen is refused before the comparison", 0, 0, {"sec-ret", "secret"}, {kCharacters}, "secret"},
      {"accept: anything well formed", 1, 0, {"abc123"}, {}, "abc123"},
      {"accept: a space is refused", 1, 1, {"a b", ""}, {kCharacters}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> shown;
    std::string initial;
    // Set up before DoModal, which does not return until the handler has closed the dialog.
    ui::driver().Expect(kPasswordDialog, [&](ui::ModalWindow& w) {
      // The cast holds because the dialog run below is an EndNoted.
      auto& d = w.as<EndNoted>();
      initial = d.GetDlgItemText(kPasswordText);
      for (size_t i = 0; i < c.typed.size(); ++i) {
        d.SetDlgItemText(kPasswordEdit, c.typed[i]);
        d.ClickDlgItem(ui::IDOK);
        if (d.ended) return;
        shown.push_back(d.GetDlgItemText(kPasswordText));
      }
      // Reached only if every entry was refused; cancelling lets DoModal return, and the IDOK
      // check then fails instead of the test hanging.
      d.ClickDlgItem(ui::IDCANCEL);
    });
    EndNoted dlg;
    dlg.expectedPassword = "secret";
    dlg.acceptAny = c.accept_any;
    dlg.isRetry = c.is_retry;
    EXPECT_EQ(dlg.DoModal(), ui::IDOK) << c.what;
    EXPECT_EQ(dlg.password, c.password) << c.what;
    EXPECT_EQ(shown, c.shown) << c.what;
    // Only the last row sets both flags and so opens with kWrong; a retry text needs no earlier
    // entry in this dialog.
    EXPECT_EQ(initial, c.accept_any && c.is_retry ? kWrong : kTemplateText) << c.what;
  }
}

TEST_F(PasswordDialog, TwelfthCharacterCannotBeTypedAndCancelCloses) {
  ui::driver().Expect(kPasswordDialog, [](ui::ModalWindow& w) {
    auto& d = w.as<CUiPrinterPasswordDlg>();
    auto* edit = d.item<QLineEdit>(kPasswordEdit);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    edit->setFocus();
    // Twelve letters are typed and the final "l" is dropped, leaving eleven.
    ui::type_text(edit, "abcdefghijkl");
    EXPECT_EQ(d.GetDlgItemText(kPasswordEdit), "abcdefghijk");
    shoot(w, "jastel_password_retry");
    d.ClickDlgItem(ui::IDCANCEL);
  });
  CUiPrinterPasswordDlg dlg;
  dlg.acceptAny = 1;
  dlg.isRetry = 1;
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  // Cancel leaves the password empty although the edit still held eleven letters.
  EXPECT_EQ(dlg.password, "");
}

}  // namespace
}  // namespace jastel_test
