/*
 * Edits which alerts a print server sends and whether it sends them. Load reads the configuration
 * and settles on a server, OnInitDialog fills the controls from the result, and OnSave and
 * OnRemove each act on the print server at once, without waiting for the dialog to close. Load
 * must return true before the dialog is run. The server is displayed but not editable here, so a
 * save writes the one Load chose.
 */
#include "alert_server.h"

#include "platform/profile.h"

namespace palvor {

namespace {

struct AlertBox {
  int box;
  uint32_t bit;
};
// One row per alert box and its bit in kinds, shared by loading, saving and enabling. Kinds 0x14
// checks box 1222 (0x04) and box 1225 (0x10).
constexpr AlertBox kAlertBoxes[] = {
    {1222, 0x04}, {1224, 0x08}, {1225, 0x10}, {1226, 0x20}, {1227, 0x40},
};
constexpr int kEnable = 1229;
constexpr int kGroup = 1228;
constexpr int kServerText = 1232;
constexpr int kRemove = 1046;
constexpr int kSave = 1221;

}  // namespace

std::string ini_alert_server() {
  const std::string& file = resources().string(IDS_ALERT_INI_FILE);
  return platform::profile::get_string(file, resources().string(IDS_ALERT_INI_SECTION),
                                       resources().string(IDS_ALERT_INI_KEY));
}

CUiAlertServerDlg::CUiAlertServerDlg(DeviceRef* device)
    : ui::Dialog(resources(), kAlertServerDialog), device_(device) {
  MapCommand(kEnable, ui::Notify::Clicked, [this] { OnEnable(); });
  MapCommand(kSave, ui::Notify::Clicked, [this] { OnSave(); });
  MapCommand(kRemove, ui::Notify::Clicked, [this] { OnRemove(); });
}

bool CUiAlertServerDlg::Load() {
  server_.clear();
  init_record(record_);
  const int rc = DMGetTrelsaConfig(dm_name(device_), &record_);
  if (rc != 0 && rc != DM_ERR_NOT_CONFIGURED) {
    show_general_result(rc);
    return false;
  }
  // An unconfigured print server starts from a fresh record, whatever the call left in this one.
  if (rc != 0) init_record(record_);
  if (rc == 0) server_ = field_text(record_.szServer);
  if (server_.empty()) {
    server_ = ini_alert_server();
    // With no server from either source the dialog still opens; OnInitDialog then disables its
    // boxes and the remove button.
    if (server_.empty()) show_string(IDS_ALERT_NO_INI, ui::MB_ICONEXCLAMATION);
  } else if (ini_alert_server().empty()) {
    if (show_string(IDS_ALERT_CONTINUE, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
      return false;
  }
  return true;
}

void CUiAlertServerDlg::EnableAlerts(bool on) {
  for (const AlertBox& a : kAlertBoxes) EnableDlgItem(a.box, on);
  EnableDlgItem(kGroup, on);
}

bool CUiAlertServerDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  SetDlgItemText(1041, display_name(device_));
  const uint32_t on = record_.on;
  const uint32_t kinds = record_.kinds;
  CheckDlgButton(kEnable, on == 1 ? 1 : 0);
  for (const AlertBox& a : kAlertBoxes) CheckDlgButton(a.box, (kinds & a.bit) ? 1 : 0);
  EnableAlerts(on == 1);
  const bool have = !server_.empty();
  SetDlgItemText(kServerText, have ? server_ : resources().string(IDS_ALERT_NO_SERVER));
  EnableDlgItem(kRemove, have);
  EnableDlgItem(kEnable, have);
  // Must follow the call above, which enables the boxes of a record that is on but names no
  // server.
  if (!have) EnableAlerts(false);
  return true;
}

void CUiAlertServerDlg::OnEnable() { EnableAlerts(IsDlgButtonChecked(kEnable) != 0); }

void CUiAlertServerDlg::OnSave() {
  DMTrelsaConfig out;
  init_record(out);
  set_field(out.szServer, server_);
  out.on = IsDlgButtonChecked(kEnable) ? 1 : 0;
  uint32_t kinds = 0;
  // When alerts are off, kinds stays 0 even if boxes are still checked.
  if (out.on == 1)
    for (const AlertBox& a : kAlertBoxes)
      if (IsDlgButtonChecked(a.box)) kinds |= a.bit;
  out.kinds = kinds;
  const int rc = DMConfigTrelsa(dm_name(device_), &out);
  if (rc != 0) {
    show_general_result(rc);
    return;
  }
  show_string(IDS_ALERT_SAVED, ui::MB_ICONINFORMATION);
}

void CUiAlertServerDlg::OnRemove() {
  if (show_string(IDS_ALERT_REMOVE_CONFIRM, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
    return;
  const int rc = DMRemoveTrelsaConfig(dm_name(device_));
  // Nothing configured counts as removed. server_ is kept, so a later save can configure it again.
  if (rc != 0 && rc != DM_ERR_NOT_CONFIGURED) {
    show_general_result(rc);
    return;
  }
  CheckDlgButton(kEnable, 0);
  EnableAlerts(false);
  show_string(IDS_ALERT_REMOVED, ui::MB_ICONINFORMATION);
}

}  // namespace palvor
