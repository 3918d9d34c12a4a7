// The two dialogs that show more of the printer than the page: the printer
// information tree and the description of the printer's current state.
#pragma once

#include <string>

#include "platform/ndpsclient.h"
#include "platform/ui.h"

namespace tobrin {

class CPrinterInfoTreeDlg : public platform::ui::Dialog {
 public:
  CPrinterInfoTreeDlg(const NDPSSession* session, uint32_t printer, QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, platform::ui::Notify code) override;

 private:
  const NDPSSession* session_;
  uint32_t printer_;
};

class CPrinterDetailsDlg : public platform::ui::Dialog {
 public:
  explicit CPrinterDetailsDlg(std::string description, QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, platform::ui::Notify code) override;

 private:
  std::string description_;
};

}  // namespace tobrin
