// The passwords sheet: the administrator password of one print server and a
// printer password per port (or a notice page per port where the model or
// its firmware has no printer passwords).
#pragma once

#include <memory>
#include <string>

#include "unix_sheet.h"

namespace palvor {

class CUiDevPwd : public SheetPage {
 public:
  explicit CUiDevPwd(DeviceRef* device);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  void OnOK() override;
  bool password_changed() const { return changed_; }

 private:
  bool changed_ = false;
  EditWatch watch_;
};

class CUiPortAccessKey : public SheetPage {
 public:
  CUiPortAccessKey(int template_id, DeviceRef* device, std::string key);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  void OnOK() override;
  bool modified() const { return modified_; }
  // The new key, in capitals (Windows-1252).
  const std::string& key() const { return key_; }

 private:
  CUiComCtrlEditPortPassword edit_, confirm_;
  std::string key_;
  bool modified_ = false;
  EditWatch watch_;
};

// A page that only shows its template's notice.
class CUiNoticePage : public SheetPage {
 public:
  CUiNoticePage(int template_id, DeviceRef* device) : SheetPage(template_id, device) {}
};

class CUiSecuritySheet : public ui::PropertySheet {
 public:
  CUiSecuritySheet(DeviceRef* device, const DMPortList* ports);
  ~CUiSecuritySheet() override;
  int DoModal() override;
  // After OK: 1 when something was written and the print server needs a reset.
  int Save();
  // Whether every write of the run succeeded.
  bool all_saved() const { return !failed_; }

  // 0 no printer passwords, 1 firmware too old, 2 printer passwords.
  int password_class() const { return class_; }

 private:
  DeviceRef* device_;
  const DMPortList* ports_;
  bool failed_ = false;
  int class_ = 0;
  std::unique_ptr<CUiDevPwd> admin_;
  std::unique_ptr<CUiPortAccessKey> keys_[3];
  std::unique_ptr<CUiNoticePage> notices_[3];
};

}  // namespace palvor
