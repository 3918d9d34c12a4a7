/*
 * Fills the printer information tree and the details box when they open. The tree dialog takes all
 * its data from CNdpsPrinter, reading the object lists and device record before it touches the
 * control, then adds a root, three groups and a series of single items. Labels come from the
 * resource library by number, and both dialogs answer the Help button with the same box.
 */
#include "tree.h"

#include <QPixmap>
#include <QTreeWidget>

#include "platform/text.h"
#include "readers.h"
#include "resources.h"

namespace tobrin {

namespace ui = platform::ui;

namespace {

constexpr int kRootImage = 0, kGroupImage = 1, kItemImage = 2;

// Joins label, count, second label and value: the count n stands between strings a and b, and the
// value follows directly.
std::string numbered(int a, int n, int b, const std::string& value) {
  return load_string(a) + std::to_string(n) + load_string(b) + value;
}

// The text of a number by its table; string 2052 for any other number.
std::string by_table(uint32_t value, const int (&ids)[6]) {
  // Values count from 1 and the table from 0, so 3 picks ids[2]; 0 and 7 both give string 2052.
  return value >= 1 && value <= 6 ? load_string(ids[value - 1]) : load_string(2052);
}

bool help_box(int id) {
  if (id != ui::IDHELP) return false;
  ui::messages().Show(res(), 2034, ui::MB_OK);
  return true;
}

}  // namespace

CPrinterInfoTreeDlg::CPrinterInfoTreeDlg(const NDPSSession* session, uint32_t printer, QWidget* parent)
    : ui::Dialog(res(), kTreeDialog, parent), session_(session), printer_(printer) {}

bool CPrinterInfoTreeDlg::OnInitDialog() {
  const auto list_b = CNdpsPrinter(session_, printer_).ReadObjectList(ObjectList::B);
  const auto list_a = CNdpsPrinter(session_, printer_).ReadObjectList(ObjectList::A);
  const auto list_c = CNdpsPrinter(session_, printer_).ReadObjectList(ObjectList::C);
  DeviceRecord record;
  // The result can be ignored: a failed read leaves the record zeroed, so details_present is 0 and
  // the tree shows only string 2030.
  CNdpsPrinter(session_, printer_).ReadDeviceRecord(record);

  QWidget* tree = GetDlgItem(kTreeControl);
  if (auto* t = qobject_cast<QTreeWidget*>(tree)) t->clear();
  ui::ImageList images(18, 18);
  // The order must match kRootImage, kGroupImage and kItemImage, which are used as positions in
  // this list.
  for (int id : {2137, 2138, 2139}) images.Add(QPixmap::fromImage(load_bitmap(id)), Qt::white);
  ui::SetImageList(tree, images);
  QTreeWidgetItem* root = ui::InsertTreeItem(tree, nullptr, load_string(2029), kRootImage, kRootImage);
  if (!root) return ui::Dialog::OnInitDialog();
  auto item = [&](QTreeWidgetItem* parent, const std::string& text) {
    ui::InsertTreeItem(tree, parent, text, kItemImage, kItemImage);
  };
  if (record.details_present == 0) {
    item(root, load_string(2030));
  } else {
    auto group = [&](int title, const std::vector<ObjectRecord>& records, int a, int b, size_t field) {
      QTreeWidgetItem* g = ui::InsertTreeItem(tree, root, load_string(title), kGroupImage, kGroupImage);
      int n = 0;
      for (const auto& r : records)
        if (r.unit == 1) item(g, numbered(a, ++n, b, r.text[field]));
      g->setExpanded(true);
    };
    // The last argument is the text field shown: 5 for list B, 1 for lists A and C. Each must be a
    // row of that list's table in list_spec, or the values stay empty.
    group(2031, list_b, 2036, 2037, 5);
    group(2033, list_a, 2038, 2039, 1);
    group(2032, list_c, 2040, 2039, 1);
    namespace text = platform::text;
    item(root, load_string(2041) + text::to_utf8(text::field_view(record.text_b)));
    item(root, load_string(2042) + text::to_utf8(text::field_view(record.text_c)));
    item(root, load_string(2043) + std::to_string(record.number_a) + load_string(2044));
    item(root, load_string(2045) + text::to_utf8(text::field_view(record.text_a)));
    const auto panel = CNdpsPrinter(session_, printer_).ReadFrontPanel();
    // Only the first line read is shown; without one the label stands alone.
    item(root, load_string(2046) + (panel.empty() ? std::string() : panel.front().text));
    item(root, load_string(2047) + by_table(record.number_b, {2028, 2053, 2027, 2054, 2055, 2056}));
    item(root, load_string(2048) + by_table(record.number_c, {2021, 2022, 2023, 2024, 2025, 2026}));
    item(root, load_string(2051) + std::to_string(record.number_d));
  }
  root->setExpanded(true);
  return ui::Dialog::OnInitDialog();
}

bool CPrinterInfoTreeDlg::OnCommand(int id, ui::Notify code) {
  // A handled Help button ends here and does not reach the base dialog.
  return help_box(id) || ui::Dialog::OnCommand(id, code);
}

CPrinterDetailsDlg::CPrinterDetailsDlg(std::string description, QWidget* parent)
    : ui::Dialog(res(), kDetailsDialog, parent), description_(std::move(description)) {}

bool CPrinterDetailsDlg::OnInitDialog() {
  SetDlgItemText(kDetailsText, description_);
  return ui::Dialog::OnInitDialog();
}

bool CPrinterDetailsDlg::OnCommand(int id, ui::Notify code) {
  return help_box(id) || ui::Dialog::OnCommand(id, code);
}

}  // namespace tobrin
