// The bindery print server sheet and the bindery remote printer sheet, with
// the port page and the advanced sheet that both use. Each reads one record,
// edits it on a device page and one page per port, writes it back with one
// DM call after OK and resets the print server.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nw_sheet_base.h"

namespace palvor {

struct CUiBndNotifyUser {
  uint32_t kind;  // 256 user, 512 group
  std::string name;
  std::string server;
};
using BndUsers = std::vector<CUiBndNotifyUser>;

class CUiBndPrn : public ui::PropertyPage {
 public:
  CUiBndPrn();
  bool OnInitDialog() override;
  std::string printer_name;
};

class CUiBndNfy : public ui::PropertyPage {
 public:
  CUiBndNfy();
  bool OnInitDialog() override;
  void OnOK() override;
  BndUsers users;
  bool notify_error = false;
  bool notify_form = false;

 private:
  void OnDblClk();
  void OnAdd();
  void OnRemove();
  void add_row(const CUiBndNotifyUser& u);
};

class CUiBndAdv : public ui::PropertySheet {
 public:
  explicit CUiBndAdv(QWidget* parent = nullptr);
  int DoModal() override;
  bool show_printer_page = false;
  bool show_notify_page = true;
  bool notify_error = false;
  bool notify_form = false;
  BndUsers users;
  std::string printer_name;
};

class CUiBndPSPort : public ui::PropertyPage {
 public:
  // sheet_server: the file server of the parent sheet (single-server mode).
  CUiBndPSPort(uint32_t port_type, const DeviceRef* device, bool single_server,
               std::function<std::string()> sheet_server);
  bool OnInitDialog() override;
  bool OnSetActive() override;
  // Parallel lists: queue k is on server k.
  std::vector<std::string> queues, servers;
  CUiBndAdv* advanced = nullptr;
  bool advanced_available = false;
  uint32_t port_type() const { return port_type_; }

 private:
  void Build();
  void OnTreeSel();
  void OnListSel();
  void OnTreeDblClk();
  void OnListDblClk();
  void OnAdd();
  void OnRemove();
  void OnNewQueue();
  void append(const std::string& queue, const std::string& server);
  void enable_add_remove(bool add, bool remove);
  uint32_t port_type_;
  const DeviceRef* device_;
  bool single_server_;
  std::function<std::string()> sheet_server_;
  std::string built_for_;
};

// What both bindery sheets share: ports, their pages and advanced sheets.
class BinderySheetBase : public NetWareSheet {
 public:
  BinderySheetBase(int caption, DeviceRef* device);
  ~BinderySheetBase() override;

 protected:
  template <class R>
  void BuildPortPages(const R& record, bool single_server, bool advanced_available);
  template <class R>
  void SavePorts(R& record) const;
  // Total queues over the ports: 1 to 32, else false (reported).
  bool QueueCountAcceptable() const;

  NwNameList supervisor_;
  std::unique_ptr<CUiBndPSPort> port_pages_[3];
  std::unique_ptr<CUiBndAdv> advanced_[3];
  std::string file_server_;  // the device page's (primary) file server
};

class CUiBndPSPropertySheet;

class CUiBndPSDevice : public ui::PropertyPage {
 public:
  explicit CUiBndPSDevice(CUiBndPSPropertySheet& sheet);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  bool OnApply() override;
  std::string display_name;
  uint32_t interval = 0;
  bool password_set = false;
  PasswordAndInterval fields;

 private:
  CUiBndPSPropertySheet& sheet_;
};

class CUiBndPSPropertySheet : public BinderySheetBase {
 public:
  explicit CUiBndPSPropertySheet(DeviceRef* device);
  int DoModal() override;
  // The OK checks over all pages; false keeps the sheet open.
  bool OkCheck();
  std::string& primary() { return file_server_; }
  const DMBinderyPsConfig& record() const { return *record_; }

 private:
  bool Load();
  void Save();
  std::unique_ptr<DMBinderyPsConfig> record_;
  std::unique_ptr<CUiBndPSDevice> device_page_;
};

class CUiBndRPPropertySheet;

class CUiBndRPDevice : public ui::PropertyPage {
 public:
  explicit CUiBndRPDevice(CUiBndRPPropertySheet& sheet);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  bool OnApply() override;
  std::string display_name, print_server;

 private:
  void OnServerChosen();
  void fill_print_servers();
  CUiBndRPPropertySheet& sheet_;
};

class CUiBndRPPropertySheet : public BinderySheetBase {
 public:
  explicit CUiBndRPPropertySheet(DeviceRef* device);
  int DoModal() override;
  bool OkCheck() const { return QueueCountAcceptable(); }
  std::string& file_server() { return file_server_; }
  const NwNameList& supervisor() const { return supervisor_; }

 private:
  bool Load();
  void Save();
  std::unique_ptr<DMBrpConfig> record_;
  std::unique_ptr<CUiBndRPDevice> device_page_;
};

}  // namespace palvor
