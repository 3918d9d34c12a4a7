// The one dialog that asks for a port's printer password. In check mode it
// compares the entry with the password it was given; in accept mode it
// hands any well-formed entry back for the caller to try.
#pragma once

#include <string>

#include "platform/ui.h"

class QWidget;

namespace jastel {

class CUiPrinterPasswordDlg : public platform::ui::Dialog {
 public:
  explicit CUiPrinterPasswordDlg(QWidget* parent = nullptr);

  std::string password;
  std::string expectedPassword;
  int acceptAny = 0;
  int isRetry = 0;

  bool OnInitDialog() override;
  void OnOK() override;
};

// Whether a typed printer password may be used: at most 11 letters or digits.
bool is_valid_printer_password(const std::string& password);

}  // namespace jastel
