// The Microsoft networking sheet: the print server's name and workgroup,
// a share name and description per port, the IP address and WINS pages and
// the SMB burst page; and the network browse tree that fills a tree control
// with the network's domains, servers and shares.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "protocol_texts.h"
#include "unix_sheet.h"

class QTreeWidgetItem;

namespace palvor {

// Browse-tree images: 0 domain, 1 open domain, 2 server, 3 open server,
// 4 share, 5 other. Gives the tree its image list.
enum BrowseImage { kImgDomain, kImgDomainOpen, kImgServer, kImgServerOpen, kImgShare, kImgOther };
void set_browse_images(QWidget* tree);
// The root (null item): the network's domains. Any other item: its servers
// and disk shares. Items come in sorted; each keeps its image as item data.
void fill_browse_tree(QWidget* tree, QTreeWidgetItem* item);
// Shows another image on a browse-tree item (and keeps it as its data).
void set_browse_image(QTreeWidgetItem* item, int image);
// The domains and workgroups the network shows, "$" names left out.
std::vector<std::string> network_domains();

class CUiNtSheet;

class CUiNtDomain : public SheetPage {
 public:
  CUiNtDomain(DeviceRef* device, CUiNtSheet* sheet, std::string domain);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  bool OnApply() override;
  void OnOK() override;
  const std::string& domain() const { return domain_; }

 private:
  void FillDomains();
  void OnDomainTyped();
  void OnDomainPicked();
  CUiNtSheet* sheet_;
  std::string loaded_name_, domain_;
  CEditWithValidate name_edit_;
  bool filling_ = false;
};

class CUiNtPort : public SheetPage {
 public:
  CUiNtPort(DeviceRef* device, int template_id, uint32_t port_number, std::string share,
            std::string description);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  void OnOK() override;
  // Reads the page when it was displayed; a page never displayed keeps the
  // share name and description read at load.
  void Collect();
  uint32_t port_number() const { return port_; }
  const std::string& share() const { return share_; }
  const std::string& description() const { return description_; }
  bool displayed() const { return displayed_; }
  // The default share name and description of this port on this model.
  std::pair<std::string, std::string> defaults() const;

 private:
  void OnDefaults();
  uint32_t port_;
  std::string share_, description_;
  bool displayed_ = false;
  CEditWithValidate share_edit_;
};

class CUiSMBBurstCfg : public SheetPage {
 public:
  explicit CUiSMBBurstCfg(DeviceRef* device);
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  // On: the record's maximum packet size selected (4096 for a size the
  // list does not offer); off: none selected, the list disabled.
  void SetState(bool on);
  DMSmbBurstConfig record_;
  bool loaded_ = false;
};

class CUiNtSheet : public ui::PropertySheet {
 public:
  explicit CUiNtSheet(DeviceRef* device);
  ~CUiNtSheet() override;
  bool Load();
  // Writes the record and resets the print server; false when that failed.
  bool Save();
  const std::string& new_name() const { return new_name_; }
  void set_new_name(std::string n) { new_name_ = std::move(n); }
  // The share names are unique (message shown when not); the record then
  // takes the pages' values.
  bool CollectPorts();
  const DMSmbPsConfig& record() const { return record_; }

 private:
  void adopt(SheetPage& page);
  DeviceRef* device_;
  DMPortList ports_{};
  DMSmbPsConfig record_{};
  std::string new_name_;
  bool failed_ = false;
  std::unique_ptr<CUiNtDomain> name_page_;
  std::vector<std::unique_ptr<CUiNtPort>> port_pages_;
  std::unique_ptr<CUiUnixIP> ip_;
  std::unique_ptr<CUiWinsPage> wins_;
  std::unique_ptr<CUiSMBBurstCfg> burst_;
};

}  // namespace palvor
