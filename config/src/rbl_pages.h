// The remote boot load page of the device properties sheet for print
// servers that load their application code over NetBIOS, and the copier
// that makes sure the RBL server holds this model's application-code file.
#pragma once

#include <memory>
#include <string>

#include "protocol_texts.h"
#include "unix_sheet.h"

namespace palvor {

class CUiRblNetbios : public SheetPage {
 public:
  // record is the sheet's current record, copy the record as read.
  CUiRblNetbios(DeviceRef* device, DMRblConfig* record, const DMRblConfig* copy);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  void OnOK() override;

 private:
  struct Target {
    std::string computer, path, user;
  };
  // A path "\\computer\share\dir" and its user, checked against the
  // record's fields; false (with the message and the focus) when refused.
  bool Take(int path_edit, int user_edit, Target* out);
  void OnSelect(int tree, int edit);
  void OnOpen(int tree);
  DMRblConfig* record_;
  const DMRblConfig* copy_;
};

// One check of one RBL server (the primary or the alternate) of a record
// in NetBIOS mode.
class CUiAppCodeCopier {
 public:
  CUiAppCodeCopier(bool alternate, const DMRblConfig& record, const DeviceRef* device);
  // 1 when the RBL server holds a usable file afterwards (or nothing had to
  // be done), 0 otherwise.
  int CheckAndCopy();
  const std::string& server_dir() const { return server_dir_; }
  const std::string& file_name() const { return file_name_; }

 private:
  bool CopyToServer();
  std::string server_, server_dir_, file_name_, local_dir_, local_file_, server_file_;
  bool dir_ok_ = false;
};

// The remote boot load page of the device properties sheet for the mode the
// print server is configured for, with record read into *record and a copy
// kept in *copy; null when the model has none or the mode's services are not
// available here (with the message).
std::unique_ptr<SheetPage> make_rbl_page(DeviceRef* device, DMRblConfig* record, DMRblConfig* copy);

// After a saved change, checks the primary and, when it is another
// computer, the alternate RBL server.
void check_rbl_servers(const DMRblConfig& record, const DMRblConfig& copy, const DeviceRef* device);

}  // namespace palvor
