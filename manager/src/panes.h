// The two panes of the main window: the groups on the left, the print
// servers of the current group on the right, with every device command.
// Both read what they show from the document.
#pragma once

#include <string>
#include <vector>

#include "device_refs.h"
#include "document.h"
#include "platform/ui_frame.h"

class QIcon;
class QTreeWidget;

namespace dravik32 {

class CMainFrame;

// A picture of the group image list (the document's group icon index).
QIcon GroupIcon(int index);
// The model name of a type code (column Type).
std::string ModelName(int type_code);
// The boot moment as column Up Since shows it; empty when never read.
std::string UpSinceText(const CDeviceRecord& r);
// The update family of a type code: 1 first generation, 2 Miravo, 3 Dunmar
// and Peskel, 0 none.
int UpdateFamily(int type_code);

class CUiBrellocListView : public platform::ui::View {
 public:
  CUiBrellocListView();
  QWidget* CreateWidget(QWidget* parent) override;
  void OnInitialUpdate() override;
  void OnUpdate(platform::ui::View* sender, long hint) override;
  void OnContextMenu(QPoint global) override;

  CUiDoc& doc() const { return *static_cast<CUiDoc*>(GetDocument()); }
  QTreeWidget* tree() const { return tree_; }
  // Rows as shown, top down.
  std::vector<CDeviceRecord*> rows() const;
  std::vector<CDeviceRecord*> selected_rows() const;
  // Selects exactly these rows (tests and the keyboard).
  void Select(const std::vector<CDeviceRecord*>& records);
  int selected_count() const { return selected_; }
  const DeviceRef& current_ref() const { return ref_; }
  void SortBy(int column);
  int sort_column() const { return sort_column_; }

  // Rows of these device IDs (compared without case), or of these records,
  // show "Updating..." in their Version column.
  void MarkUpdating(const std::vector<std::string>& ids);
  void MarkUpdating(const std::vector<CDeviceRecord*>& rows);

  // The access gate of every command on one print server: 1 when it may go on.
  int CheckDeviceAccess(CDeviceRecord& r);

  // The Configure toolbar button: held down while its menu (the main menu's
  // Configure menu) shows below it; a press while it is held lets it go.
  void OnConfigure();

  // The printed report of the current group (report.cpp).
  bool OnPreparePrinting(platform::ui::PrintInfo& info) override;
  void OnBeginPrinting(platform::ui::PrintContext& dc, platform::ui::PrintInfo& info) override;
  void OnPrint(platform::ui::PrintContext& dc, platform::ui::PrintInfo& info) override;
  // Printer Font: the font dialog; Cancel brings the default fonts back.
  void OnPrinterFont();
  // Courier, 100 device units high; the header bold.
  void MakeDefaultFonts();
  int rows_per_page() const { return rows_per_page_; }
  const platform::ui::FontSpec& body_font() const { return body_font_; }
  const platform::ui::FontSpec& header_font() const { return header_font_; }

 private:
  void OnItemChanged();
  bool one() const { return selected_ == 1 && current_ != nullptr; }
  void multi(int confirm_one, int confirm_several, unsigned confirm_flags, int answer,
             void (*entry)(DeviceRefList*), int refused_message);
  void update_firmware();
  CMainFrame* frame() const;

  void print_header(platform::ui::PrintContext& dc, const platform::ui::PrintInfo& info);

  QTreeWidget* tree_ = nullptr;
  // Print state.
  std::string title_;
  size_t next_row_ = 0;
  int rows_per_page_ = 1;
  int body_line_ = 1;
  int header_line_ = 1;
  int margin_x_ = 0;
  int margin_y_ = 0;
  int page_width_ = 0;
  int page_height_ = 0;
  platform::ui::FontSpec header_font_;
  platform::ui::FontSpec body_font_;
  platform::ui::FontChoice body_choice_;
  int sort_column_ = 0;
  bool dropdown_ = false;
  bool configure_menu_open_ = false;
  int selected_ = 0;
  CDeviceRecord* current_ = nullptr;
  DeviceRef ref_{};
  bool filling_ = false;
};

class CUiDomainListView : public platform::ui::View {
 public:
  CUiDomainListView();
  QWidget* CreateWidget(QWidget* parent) override;
  void OnInitialUpdate() override;
  void OnUpdate(platform::ui::View* sender, long hint) override;
  void OnContextMenu(QPoint global) override;

  CUiDoc& doc() const { return *static_cast<CUiDoc*>(GetDocument()); }
  QTreeWidget* tree() const { return tree_; }
  // Groups as shown, top down.
  std::vector<CDomain*> rows() const;
  CDomain* selected_group() const;
  void SelectGroup(CDomain* g);
  // A finished label edit: true when the new name was taken.
  bool Rename(CDomain* g, const std::string& name);

 private:
  void group_command(int confirm, void (*entry)(DeviceRefList*), int refused_message);
  CMainFrame* frame() const;
  QTreeWidget* tree_ = nullptr;
  int sort_ = 1;
  bool filling_ = false;
};

// Runs the Find Print Servers command from either pane.
void FindPrintServers(CUiDoc& doc, QWidget* parent);

}  // namespace dravik32
