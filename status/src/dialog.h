// The status window: categories on the left, the chosen category's tree on
// the right; refresh, print and copy one or every category.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "render.h"
#include "snapshot.h"

class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform::ui {
class PrintContext;
}

namespace hemvik {

// One flattened line of the tree, for printing and copying.
struct StatusPrintLine {
  std::string text;
  int depth = 1;  // 1 for the children of the category root
  bool hasChildren = false;
};

class CUiStatusDlg : public platform::ui::Dialog {
 public:
  explicit CUiStatusDlg(const char* deviceId, QWidget* parent = nullptr);
  ~CUiStatusDlg() override;

  bool OnInitDialog() override;
  bool OnCommand(int id, platform::ui::Notify code) override;

  // 1 when the first collection succeeded, else 0.
  int entry_result() const { return entry_result_; }
  unsigned current_category() const { return current_; }
  const std::string& category_title() const { return title_; }
  CStatusSnapshot& snapshot() { return *snapshot_; }

  // Shows a category's tree.
  void Render(unsigned bit);
  // Makes the list item at index the current one, as a click on it does.
  void ChooseItem(int index);
  // Moves to the item before (-1) or after (+1) the current one, as the
  // arrow keys do.
  void StepItem(int direction);

  // The text the copy commands put on the clipboard.
  std::string CurrentText();
  std::string AllText();

  void OnRefresh();
  void OnPrint(bool all);
  void OnCopy(bool all);
  void OnExpand();
  void OnCollapse();
  // Runs the context menu's popup at a screen position.
  void OnContextMenu(const QPoint& global);

 private:
  QListWidget* list() const;
  QTreeWidget* tree() const;
  int current_index() const;
  void set_state(int index, int state);
  void flatten(QTreeWidgetItem* parent, int depth);
  std::string text_of_current();
  bool print_lines(platform::ui::PrintContext& dc, const std::string& heading, size_t from);
  void start_page(platform::ui::PrintContext& dc);

  std::string device_id_;
  std::unique_ptr<CStatusSnapshot> snapshot_;
  unsigned current_ = kCatGeneral;
  std::string title_;
  int entry_result_ = 0;
  std::vector<StatusPrintLine> lines_;
  // Print job in progress.
  int page_ = 1;
  int line_ = 0;
  int lines_per_page_ = 1;
  int text_height_ = 1;
  bool in_page_ = false;
  QObject* filter_ = nullptr;
};

}  // namespace hemvik
