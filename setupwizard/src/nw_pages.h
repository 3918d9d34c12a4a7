// The NetWare pages of the wizard: the choice between a directory and a
// bindery print server, the directory context and queue pages, and the
// primary file server and bindery queue pages; with the wizard's setup of
// the NetWare queue dialogs that the configuration sheets share.
#pragma once

#include <string>
#include <vector>

#include "nw_dialogs.h"
#include "pages.h"

namespace gorlan {

// The queue dialogs as the wizard builds them: its own templates, failures
// told through the error display by code.
const palvor::NwDialogSetup& wizard_dialogs();
// The same reports for the wizard's own directory calls, which also tell a
// directory context that cannot be made.
const palvor::NwReporter& wizard_reporter();

// The most queues a print server services.
inline constexpr size_t kMaxNwQueues = 32;

class CUiNovellTypePage : public CUiPropPageBaseClass {
 public:
  explicit CUiNovellTypePage(CUiPropSheetBaseClass* sheet);
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnInitDialog() override;
  int OnWizardNext() override;
  int radio_index = 0;
  bool bindery_read = false;
  bool nds_read = false;
};

class CUiNDSContextPage : public CUiPropPageBaseClass {
 public:
  explicit CUiNDSContextPage(CUiPropSheetBaseClass* sheet);
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnInitDialog() override;
  std::string context;
  std::string tree_name;

 private:
  void OnChangeContext();
};

class CUiNDSQueuePage : public CUiPropPageBaseClass {
 public:
  explicit CUiNDSQueuePage(CUiPropSheetBaseClass* sheet);
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;
  std::string heading;

 private:
  void OnTreeSel();
  void OnListSel();
  void OnAdd();
  void OnRemove();
  void OnTreeDblClk();
  void OnNewQueue();
  void list_container(QTreeWidgetItem* item);
  std::vector<std::string>* queues_ = nullptr;
};

class CUiBinderyFSPage : public CUiPropPageBaseClass {
 public:
  explicit CUiBinderyFSPage(CUiPropSheetBaseClass* sheet);
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnInitDialog() override;
  int OnWizardNext() override;
  std::string primary;
};

class CUiBinderyQueuePage : public CUiPropPageBaseClass {
 public:
  explicit CUiBinderyQueuePage(CUiPropSheetBaseClass* sheet);
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;
  std::string heading;

 private:
  void OnTreeSel();
  void OnListSel();
  void OnAdd();
  void OnRemove();
  void OnTreeDblClk();
  void OnNewQueue();
  void add_row(const std::string& queue, const std::string& server);
  void list_queues(QTreeWidgetItem* server);
  std::vector<std::string>* queues_ = nullptr;
  std::vector<std::string>* servers_ = nullptr;
};

}  // namespace gorlan
