// The print server page: the print servers the device management library
// finds, their ports in a tree, a typed or browsed path, and the checks of
// the chosen port before the driver page.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "discovery_resources.h"
#include "kestrad.h"
#include "kestrad_records.h"
#include "platform/ui.h"
#include "wizard.h"

class QTreeWidgetItem;

namespace jastel {

// One print server as the device list gave it (device ID, alias, family).
struct DiscoveredServer {
  DMBrellocListEntry entry{};
  std::string id() const;
  std::string alias() const;
};
using ServerTable = std::map<std::string, DiscoveredServer>;

// The port digit, LPR queue and security slot of a DMPortList port type;
// null for a type the wizard does not know.
struct PortKind {
  uint32_t type;
  const char* digit;
  const char* lpr_queue;
  // The port's printer password in the print server's port access keys.
  char (DMPortSecurityInfo::*key)[12];
};
const PortKind* port_kind(uint32_t port_type);
// The digit of a port share name ("PR_LPT1" 1, "PR_LPT2" 2, "PR_COM1" 3);
// empty for any other name.
std::string share_digit(std::string_view share);

// The manufacturer and model of an IEEE 1284 device-id string: fields split
// at ';', keys before the first ':', MFG/MANUFACTURER and MDL/MODEL in any
// case; the last occurrence wins.
struct Ieee1284Id {
  std::string manufacturer;
  std::string model;
};
Ieee1284Id parse_1284_id(std::string_view id);

// \\SERVER\SHARE of a server and a share.
std::string port_unc(const std::string& server, const std::string& share);

// \\SERVER\SHARE split at the last backslash: the server lies between the
// two leading backslashes and the last backslash.
struct SplitPath {
  std::string server;
  std::string share;
};
SplitPath split_port_path(std::string_view path);

// Whether a printer is host-based on the running Windows by the printer
// capability file (printers.dat); the names may be translated through the
// file's ModelName and Manufacturers entries.
bool is_host_based(const std::string& file, std::string& manufacturer, std::string& model);

// The search dialog: discovery over NetBIOS, the entries read one by one
// into the page's table, Cancel or Esc between two entries.
class CUiSearchServersDlg : public platform::ui::Dialog {
 public:
  CUiSearchServersDlg(ServerTable* table, QWidget* parent);
  bool OnInitDialog() override;
  void OnCancel() override;
  int cancelFlag = 0;
  // Whether the factory-default print server was met in the last search.
  bool saw_factory_default() const { return factory_default_; }

 private:
  void discover();
  ServerTable* table_;
  bool factory_default_ = false;
};

class CUiNolvikDiscoveryPage : public CUiBasePage {
 public:
  explicit CUiNolvikDiscoveryPage(CJastelSheet& sheet);
  ~CUiNolvikDiscoveryPage() override;

  std::string serverName;
  std::string portShare;
  std::string lprAddress;
  std::string lprQueue;
  int firstActivation = 1;
  std::string browsedPath;
  std::string pathText;
  ServerTable serverTable;
  uint32_t portType = 0;
  std::string passwordShare;

  // The printer capability file; the engine's by default.
  std::string printers_file;

  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;
  int OnWizardBack() override { return 0; }

  void Refresh();
  void Browse();

 private:
  void rebuild_tree();
  void on_expanding(QTreeWidgetItem* item);
  void on_selection();
  void on_double_click();
  void on_path_changed();
  void post_path_buttons();
  const DiscoveredServer* find_server(std::string_view label, bool ignore_case) const;
  // The password share of the port (its digit and printer password) when
  // the print server keeps a printer password for the port: the user must
  // type that password. False when the user cancelled.
  bool ask_port_password(const std::string& device_id);
  int next_lpr(const SplitPath& path);
  int next_monitor(const SplitPath& path);
  void path_unreachable();
};

}  // namespace jastel
