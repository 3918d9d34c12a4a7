// The main configuration dialog and the one-line entry dialog.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "command.h"
#include "discovery.h"
#include "platform/ui.h"

namespace ormidel {

// The entry's purpose, set before the dialog is made: 0 the port's LPR
// queue name, 1 the device password, 2 a directory object's password.
extern int g_name_entry_mode;

class CNameEntryDlg : public platform::ui::Dialog {
 public:
  explicit CNameEntryDlg(QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;
  std::string text;
};

// A new password typed twice; OK only when both entries are the same.
class CPasswordConfirmDlg : public platform::ui::Dialog {
 public:
  explicit CPasswordConfirmDlg(QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;
  std::string password;
};

// Shown, without an owner and without a modal loop, while the print server
// is configured and restarted.
class CRestartWaitDlg : public platform::ui::Dialog {
 public:
  CRestartWaitDlg();
};

class CQueueModeSetup;

class CPrintServerListDlg : public platform::ui::Dialog {
 public:
  explicit CPrintServerListDlg(DiscoverySettings& settings, QWidget* parent = nullptr);
  ~CPrintServerListDlg() override;

  bool OnInitDialog() override;
  bool OnCommand(int id, platform::ui::Notify code) override;
  void OnCancel() override;
  void OnOK() override {}  // Enter is Configure, never a silent close
  void OnHelp() override;

  // 0 nothing chosen, 1 confirmed, 2 cancelled.
  int result_flag() const { return result_flag_; }
  Configuration configuration() const;
  // Until the worker has ended and its rows reached the list.
  bool discovering() const { return state_.busy.load() || listing_pending_; }
  const PortTable& table() const { return state_.table; }

 private:
  void start_discovery();
  void stop_discovery();
  void discovery_done();  // on the user-interface thread
  void on_configure();
  void on_refresh();
  void on_add();
  // Reads the device password; when there is one, asks for it and compares.
  // False (after its message) when it cannot be read, the entry is wrong or
  // the administrator cancelled.
  bool confirm_device_password(const PrintServerPortRow& row);
  // Lists table row i at the end of the list, keyed by its row.
  void list_row(size_t i);
  int warn(int string_id, unsigned buttons = platform::ui::MB_OK);
  // The table row of the list's first selected item (by its key), or -1.
  int selected_row() const;

  DiscoverySettings& settings_;
  int result_flag_ = 0;
  std::string read_community_, write_community_;
  std::string port_text_;
  int32_t mode_ = kModeUnknown;
  std::string address_, lpr_queue_, device_password_;
  PrintServerPortRow chosen_;
  std::string context_name_;
  std::string last_server_;
  bool listing_pending_ = false;
  bool lpr_checked_ = false, netware_checked_ = false, password_confirmed_ = false;
  DiscoveryState state_;
  std::thread worker_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace ormidel
