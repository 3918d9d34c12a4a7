// The remote boot load page of the device properties sheet for print
// servers that load their application code over NetBIOS, and the copier
// that makes sure the RBL server holds this model's application-code file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol_texts.h"
#include "unix_sheet.h"

namespace palvor {

// What the three remote boot load pages share: the record they edit, the
// record as read, and which of the other modes this computer can offer.
class RblPage : public SheetPage {
 public:
  RblPage(int template_id, DeviceRef* device, DMRblConfig* record, const DMRblConfig* copy,
          bool nds_allowed, bool netbios_allowed);
  // Set by the sheet: replaces this page by the page of another mode.
  std::function<void(RblPage& self, uint32_t mode)> switch_mode;
  bool nds_allowed() const { return nds_allowed_; }
  bool netbios_allowed() const { return netbios_allowed_; }
  DMRblConfig* record() const { return record_; }
  const DMRblConfig* copy() const { return copy_; }

 protected:
  // Checks own_radio and hides the radios of modes that cannot be offered.
  void InitRadios(int own_radio, bool hide_nds, bool hide_bindery, bool hide_netbios);
  // Writes the record; on success the copier checks the RBL servers.
  void Save();
  DMRblConfig* record_;
  const DMRblConfig* copy_;

 private:
  void OnRadio(int radio, uint32_t mode);
  bool nds_allowed_, netbios_allowed_;
  int own_radio_ = 0;
};

class CUiRblNetbios : public RblPage {
 public:
  CUiRblNetbios(DeviceRef* device, DMRblConfig* record, const DMRblConfig* copy,
                bool nds_allowed = false, bool netbios_allowed = true);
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
};

class CUiRblBnd : public RblPage {
 public:
  CUiRblBnd(DeviceRef* device, DMRblConfig* record, const DMRblConfig* copy, bool nds_allowed,
            bool netbios_allowed);
  bool OnInitDialog() override;
  void OnOK() override;
};

class CUiRblNds : public RblPage {
 public:
  CUiRblNds(DeviceRef* device, DMRblConfig* record, const DMRblConfig* copy, bool nds_allowed,
            bool netbios_allowed);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  void OnOK() override;
  const std::string& tree_name() const { return tree_name_; }

 private:
  void FillTree(int tree, const std::string& context);
  void OnSelect(int tree, int edit);
  void OnOpen(int tree);
  // The texts split into object name and context; false (with the message)
  // when one does not fit the record.
  bool Fits(int edit);
  std::string tree_name_;
};

// The page of a mode (bindery, NDS, NetBIOS); null for another mode.
std::unique_ptr<RblPage> make_rbl_page_of(uint32_t mode, DeviceRef* device, DMRblConfig* record,
                                          const DMRblConfig* copy, bool nds_allowed,
                                          bool netbios_allowed);

// One check of one RBL server (the primary or the alternate) of a record:
// a shared directory (NetBIOS), or the SYS:LOGIN directory of a NetWare
// file server (bindery, or a server object of the directory).
class CUiAppCodeCopier {
 public:
  CUiAppCodeCopier(bool alternate, const DMRblConfig& record, const DeviceRef* device);
  ~CUiAppCodeCopier();
  CUiAppCodeCopier(const CUiAppCodeCopier&) = delete;
  CUiAppCodeCopier& operator=(const CUiAppCodeCopier&) = delete;
  // 1 when the RBL server holds a usable file afterwards (or nothing had to
  // be done), 0 otherwise.
  int CheckAndCopy();
  const std::string& server() const { return server_; }
  const std::string& server_dir() const { return server_dir_; }
  const std::string& server_file() const { return server_file_; }
  const std::string& file_name() const { return file_name_; }

 private:
  bool netware() const { return mode_ != DM_RBL_NETBIOS; }
  bool CopyToServer();
  // Write and create rights in the server's login directory; without them,
  // the user may connect as another user, whose rights are then tried.
  bool HaveRights();
  // The network connection dialog, preset to the server's volume; true
  // when a connection was made with what the user entered.
  bool ConnectAsAnotherUser();
  void CloseConnection();
  uint32_t mode_;
  std::string server_, server_dir_, server_dir2_, file_name_, local_dir_, local_file_,
      server_file_, server_file2_;
  bool dir_ok_ = false;
  int open_result_ = -1;
  uint32_t conn_ = 0;
  std::vector<std::string> connected_;  // folders connected as another user
};

// The remote boot load page of the device properties sheet for the mode the
// print server is configured for, with record read into *record and a copy
// kept in *copy; null when the model has none or the mode's services are not
// available here (with the message).
std::unique_ptr<RblPage> make_rbl_page(DeviceRef* device, DMRblConfig* record, DMRblConfig* copy);

// After a saved change, checks the primary and, when it is another
// server, the alternate RBL server.
void check_rbl_servers(const DMRblConfig& record, const DMRblConfig& copy, const DeviceRef* device);

}  // namespace palvor
