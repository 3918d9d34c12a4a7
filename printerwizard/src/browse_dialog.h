// The network browse dialog: the network as a tree that one worker thread
// of the dialog fills through the redirector's browse list, a print share
// picked from it and checked before the dialog closes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "discovery_resources.h"
#include "platform/smb.h"
#include "platform/ui.h"

class CAddPrinterData;
class QTreeWidgetItem;

namespace jastel {

struct BrowseWorker;

class CUiNetworkBrowseDlg : public platform::ui::Dialog {
 public:
  // Starts the dialog's worker thread at once.
  explicit CUiNetworkBrowseDlg(QWidget* parent);
  // Ends the worker, waiting for it at most stop_wait_ms().
  ~CUiNetworkBrowseDlg() override;

  CAddPrinterData* data = nullptr;
  std::string path;
  std::string countText;
  std::string chosenPath;
  int count = 0;
  int expandingByProgram = 0;

  // The browse list below a resource (null: the top); tests replace it.
  using Enumerator = std::function<int32_t(uint32_t scope, const platform::smb::NetResource* parent,
                                           std::vector<platform::smb::NetResource>* out)>;
  static Enumerator& enumerator();
  // How long the dialog waits for its worker to stop, on the suite's clock.
  static uint64_t& stop_wait_ms();
  // Worker threads of browse dialogs that have not ended yet.
  static int live_workers();

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  // The record of a tree item; null for a placeholder.
  const platform::smb::NetResource* record(const QTreeWidgetItem* item) const;
  QTreeWidgetItem* current_item() const { return currentItem_; }
  bool enumerating() const { return running_; }

 protected:
  void OnDestroyWindow() override;

 private:
  friend struct BrowseWorker;
  void open_and_start(const platform::smb::NetResource* parent);
  void stop_enumeration();
  void enumeration_ended();
  void on_entry(uint64_t generation, const platform::smb::NetResource& r);
  // provider_text: for kExtendedError, the provider's own error as the
  // worker read it right after the failed call (empty when it had none).
  void on_error(uint64_t generation, int32_t code, const std::string& provider_text);
  void on_finished(uint64_t generation);
  void on_selection();
  void on_expanded(QTreeWidgetItem* item);
  void on_collapsed(QTreeWidgetItem* item);
  void on_double_click();
  void on_refresh();
  void on_stop();
  bool add_family_ports(QTreeWidgetItem* item, const platform::smb::NetResource& server);
  QTreeWidgetItem* insert(QTreeWidgetItem* parent, const std::string& label, int bitmap,
                          const platform::smb::NetResource* r, bool placeholder);
  void delete_children(QTreeWidgetItem* item);
  void show_count();
  int accept_lpr(const std::string& server, const std::string& share);
  int accept_monitor(const std::string& server, const std::string& share);

  std::shared_ptr<BrowseWorker> worker_;
  std::unordered_map<const QTreeWidgetItem*, platform::smb::NetResource> records_;
  QTreeWidgetItem* currentItem_ = nullptr;
  bool running_ = false;
  bool adding_ = false;
};

}  // namespace jastel
