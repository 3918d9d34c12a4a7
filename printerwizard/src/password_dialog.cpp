/*
 * Asks for a printer password and ends with IDOK only when the entry passes. OnOK first checks its
 * length and characters in both modes; with acceptAny at 0 the entry must also equal
 * expectedPassword, letter case aside. A failed entry leaves the dialog open with a message, and
 * password is set only on success.
 */
#include "password_dialog.h"

#include <algorithm>

#include "platform/text.h"
#include "resources.h"

namespace jastel {

namespace ui = platform::ui;

namespace {
constexpr size_t kMaxPrinterPassword = 11;
}  // namespace

// An empty password passes here, so accept mode can return one.
bool is_valid_printer_password(const std::string& password) {
  if (password.size() > kMaxPrinterPassword) return false;
  return std::all_of(password.begin(), password.end(), [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

CUiPrinterPasswordDlg::CUiPrinterPasswordDlg(QWidget* parent) : ui::Dialog(resources(), kPasswordDialog, parent) {}

bool CUiPrinterPasswordDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  if (acceptAny && isRetry) SetDlgItemText(kPasswordText, resources().string(IDS_WRONG_PASSWORD));
  GotoDlgCtrl(kPasswordEdit);
  return false;
}

void CUiPrinterPasswordDlg::OnOK() {
  const std::string entry = GetDlgItemText(kPasswordEdit);
  // The password becomes part of a share name and a command: only letters
  // and digits travel, whichever mode the dialog is in.
  if (!is_valid_printer_password(entry)) {
    SetDlgItemText(kPasswordText, resources().string(IDS_PASSWORD_CHARACTERS));
    GotoDlgCtrl(kPasswordEdit);
    return;
  }
  // In check mode an empty entry fails even when expectedPassword is empty too.
  if (!acceptAny && (entry.empty() || !platform::text::equal_nocase(entry, expectedPassword))) {
    SetDlgItemText(kPasswordText, resources().string(IDS_WRONG_PASSWORD));
    GotoDlgCtrl(kPasswordEdit);
    return;
  }
  password = entry;
  EndDialog(ui::IDOK);
}

}  // namespace jastel
