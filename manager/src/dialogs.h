// The manager's own dialogs: the print-server password, the refused servers
// of a multi-server command, Manage Groups and the discovery progress.
#pragma once

#include <QPointer>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document.h"
#include "platform/ui.h"

namespace dravik32 {

// Asks for a print server's password and checks it with the print server.
class CUiPasswordDlg : public platform::ui::Dialog {
 public:
  CUiPasswordDlg(const CDeviceRecord& record, QWidget* parent);
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  const CDeviceRecord& record_;
};

// The print servers a multi-server command left out: those with a password,
// and those that did not answer, each with why.
class CUiPasswordListDlg : public platform::ui::Dialog {
 public:
  CUiPasswordListDlg(const std::vector<CDeviceRecord*>& refused, int message_id, QWidget* parent);
  bool OnInitDialog() override;

 private:
  void fill();
  std::vector<CDeviceRecord*> refused_;
  int message_id_;
  int sort_column_ = 0;
};

// Creates a user group, or changes the members of one.
class CUiManageGroupsDlg : public platform::ui::Dialog {
 public:
  CUiManageGroupsDlg(QWidget* parent, CUiDoc& doc, CDomain* group);
  bool OnInitDialog() override;
  void OnOK() override;

  // The member and available lists as shown (tests).
  std::vector<CDeviceRecord*> members() const;
  std::vector<CDeviceRecord*> available() const;
  // Both lists without a selection, Add and Remove greyed.
  void Deselect();

 private:
  void move_selected(int from, int to);
  void add_row(int list, CDeviceRecord* r);
  void sort(int list, int column);
  std::vector<CDeviceRecord*> rows(int list) const;

  CUiDoc& doc_;
  CDomain* group_;
};

// One discovery: the device library is asked on a worker thread, which reads
// every print server's state and stops at the next entry once Cancel is
// pressed; the document is changed only on the user-interface thread after
// the dialog has closed.
class CUiDiscoverDlg : public platform::ui::Dialog {
 public:
  CUiDiscoverDlg(CUiDoc& doc, bool refresh_all, QWidget* parent);
  ~CUiDiscoverDlg() override;
  bool OnInitDialog() override;
  void OnCancel() override;
  // Runs the dialog and merges what the discovery found; the count merged.
  int Run();

  struct Found {
    DMBrellocListEntry entry{};
    DMBrellocStatus status{};
    bool status_ok = false;
    char location[258]{};
    uint32_t time = 0;
    // False for a print server already known that is not rebuilt: nothing
    // was read from it.
    bool read = false;
  };

 private:
  bool work();  // false when cancelled before the last entry
  void merge(Found& f);

  CUiDoc& doc_;
  bool refresh_all_;
  // The type code of every record known when the discovery starts, taken on
  // the user-interface thread for the worker (the document is not its to read).
  std::map<std::string, int> known_types_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> completed_{false};
  std::thread worker_;
  // Made on the user-interface thread, read there only; the worker passes
  // copies along.
  std::shared_ptr<QPointer<QWidget>> guard_;
  std::vector<Found> found_;
  bool factory_default_seen_ = false;
};

}  // namespace dravik32
