// The dialog that points a print server's alerts at the management suite's
// server: the server comes from the print server's configuration or, when it
// has none, from the suite's INI file on this workstation.
#pragma once

#include <string>

#include "protocol_texts.h"
#include "shared.h"

namespace palvor {

class CUiAlertServerDlg : public ui::Dialog {
 public:
  explicit CUiAlertServerDlg(DeviceRef* device);
  // Whether the dialog is to be shown (messages already given).
  bool Load();
  bool OnInitDialog() override;
  const std::string& server() const { return server_; }

 private:
  void OnEnable();
  void OnSave();
  void OnRemove();
  void EnableAlerts(bool on);
  DeviceRef* device_;
  DMTrelsaConfig record_{};
  std::string server_;
};

// The suite's server named in its INI file on this workstation; empty when none.
std::string ini_alert_server();

}  // namespace palvor
