// The directory (NDS) print server sheet and the NDS remote printer sheet,
// with the port page and the advanced sheet (printer and notification pages)
// that both use. Each reads one record, edits it on a device page and one
// page per port, writes it back with one DM call after OK and resets the
// print server.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nw_sheet_base.h"

namespace palvor {

struct CUiNdsNotifyUser {
  uint32_t kind;  // 256 user, 512 group
  std::string name;
};
using NdsUsers = std::vector<CUiNdsNotifyUser>;

class CUiNdsPrn : public ui::PropertyPage {
 public:
  CUiNdsPrn();
  bool OnInitDialog() override;
  void OnOK() override;
  std::string name, context;
  bool edit_permission = false;

 private:
  void OnContext();
  CEditWithValidate edit_;
};

class CUiNdsNfy : public ui::PropertyPage {
 public:
  CUiNdsNfy();
  bool OnInitDialog() override;
  void OnOK() override;
  std::string context;
  NdsUsers users;
  bool notify_error = false;
  bool notify_form = false;

 private:
  void OnDblClk();
  void OnAdd();
  void OnRemove();
  void add_row(const std::string& name, uint32_t kind);
};

class CUiNdsAdv : public ui::PropertySheet {
 public:
  explicit CUiNdsAdv(QWidget* parent = nullptr);
  int DoModal() override;
  bool show_printer_page = true;
  bool show_notify_page = true;
  std::string container_context, tree;
  bool notify_error = false;
  bool notify_form = false;
  NdsUsers users;
  std::string printer_name, printer_context;
  bool edit_permission = false;
};

class CUiNdsPSPort : public ui::PropertyPage {
 public:
  CUiNdsPSPort(uint32_t port_type, std::string display_name);
  bool OnInitDialog() override;
  std::vector<std::string> queues;
  CUiNdsAdv* advanced = nullptr;
  bool advanced_available = false;
  uint32_t port_type() const { return port_type_; }

 private:
  void OnTreeSel();
  void OnListSel();
  void OnTreeDblClk();
  void OnAdd();
  void OnRemove();
  void OnNewQueue();
  void append(const std::string& queue);
  void list_container(QTreeWidgetItem* item);
  void enable_add_remove(bool add, bool remove);
  uint32_t port_type_;
  std::string display_name_;
};

// What both directory sheets share.
class NdsSheetBase : public NetWareSheet {
 public:
  NdsSheetBase(int caption, DeviceRef* device);
  ~NdsSheetBase() override;
  // Every port's printer context that is empty or [Root] takes context.
  void UpdatePrinterContexts(const std::string& context);

 protected:
  // The record's tree must be empty or the logged-in one.
  bool TreeCheck(const std::string& record_tree);
  template <class R>
  void BuildPortPages(const R& record, bool remote);
  bool QueueCountAcceptable() const;

  std::unique_ptr<CUiNdsPSPort> port_pages_[3];
  std::unique_ptr<CUiNdsAdv> advanced_[3];
};

class CUiNdsPSPropertySheet;

class CUiNdsPSDevice : public ui::PropertyPage {
 public:
  explicit CUiNdsPSDevice(CUiNdsPSPropertySheet& sheet);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  bool OnApply() override;
  std::string display_name, tree, context;
  uint32_t interval = 0;
  bool password_set = false;
  PasswordAndInterval fields;

 private:
  void OnContext();
  CUiNdsPSPropertySheet& sheet_;
};

class CUiNdsPSPropertySheet : public NdsSheetBase {
 public:
  explicit CUiNdsPSPropertySheet(DeviceRef* device);
  int DoModal() override;
  bool OkCheck() const;

 private:
  bool Load();
  void Save();
  std::unique_ptr<DMNdsPsConfig> record_;
  std::unique_ptr<CUiNdsPSDevice> device_page_;
};

class CUiNdsRPPropertySheet;

class CUiNdsRPDevice : public ui::PropertyPage {
 public:
  explicit CUiNdsRPDevice(CUiNdsRPPropertySheet& sheet);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  bool OnApply() override;
  std::string display_name, tree, context, print_server;

 private:
  void OnContext();
  void fill_print_servers();
  CUiNdsRPPropertySheet& sheet_;
};

class CUiNdsRPPropertySheet : public NdsSheetBase {
 public:
  explicit CUiNdsRPPropertySheet(DeviceRef* device);
  int DoModal() override;
  bool OkCheck() const { return QueueCountAcceptable(); }

 private:
  bool Load();
  void Save();
  std::unique_ptr<DMNdsRpConfig> record_;
  std::unique_ptr<CUiNdsRPDevice> device_page_;
};

}  // namespace palvor
