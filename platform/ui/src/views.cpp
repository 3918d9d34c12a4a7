// The list helpers on list boxes, combo boxes and list views, report-mode
// list views, tree views and image lists.
#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPainter>
#include <QTreeWidget>

#include "platform/ui.h"
#include "properties.h"

namespace platform::ui {

namespace {

// Caller data and the two image indexes sit in roles of their own, so setting one leaves the
// others and the item's text alone.
constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;
constexpr const char* kColumnsProperty = "brelloc_columns";  // columns given so far

bool sorted(QWidget* w) { return w && w->property(kSortedProperty).toBool(); }

// The gate for the list helpers: a tree widget counts as a list only with its report property set.
// For a plain tree view, another widget or null this gives null, and the callers answer with their
// failure value.
QTreeWidget* report(QWidget* w) {
  auto* t = qobject_cast<QTreeWidget*>(w);
  return t && t->property(kReportProperty).toBool() ? t : nullptr;
}

QTreeWidgetItem* row_item(QWidget* w, int index) {
  QTreeWidget* t = report(w);
  if (!t || index < 0 || index >= t->topLevelItemCount()) return nullptr;
  return t->topLevelItem(index);
}

// Equal texts are passed over, so a new entry lands after its equals: "APPLE" put into "Apple",
// "pear" gives 1. The items must already be in this order.
int sorted_position(const QStringList& items, const QString& text) {
  int i = 0;
  while (i < items.size() && QString::compare(items[i], text, Qt::CaseInsensitive) <= 0) ++i;
  return i;
}

QStringList items_of(QWidget* w) {
  QStringList out;
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  } else if (auto* l = qobject_cast<QListWidget*>(w)) {
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
  } else if (auto* t = report(w)) {
    for (int i = 0; i < t->topLevelItemCount(); ++i) out << t->topLevelItem(i)->text(0);
  }
  return out;
}

// Rows of a report list compare as a person reads them: numbers by value,
// text without case.
class ReportItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    QString a = text(column);
    QString b = other.text(column);
    bool na = false;
    bool nb = false;
    double x = a.toDouble(&na);
    double y = b.toDouble(&nb);
    // Both cells must be numbers to compare by value: "9" then comes before "10", where text order
    // would reverse them.
    if (na && nb) return x < y;
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  }
};

// The images a view draws from, kept on the view.
class ImageHolder : public QObject {
 public:
  explicit ImageHolder(QObject* parent, const ImageList& images)
      : QObject(parent), images(images) {
    // The name is how images_of and SetImageList find the holder. Being a child of the view, it is
    // deleted along with it.
    setObjectName(QStringLiteral("brelloc_images"));
  }
  ImageList images;
};

const ImageList* images_of(QWidget* view) {
  if (!view) return nullptr;
  auto* h = view->findChild<ImageHolder*>(QStringLiteral("brelloc_images"), Qt::FindDirectChildrenOnly);
  return h ? &h->images : nullptr;
}

void show_image(QTreeWidgetItem* item) {
  QTreeWidget* v = item->treeWidget();
  const ImageList* images = images_of(v);
  QVariant normal = item->data(0, kImageRole);
  // Without an image list, or with an index missing or negative, the icon is cleared. The index
  // stays on the item, so a list set later can still bring the image up.
  if (!images || !normal.isValid() || normal.toInt() < 0) {
    item->setIcon(0, QIcon());
    return;
  }
  QIcon icon;
  QIcon n = images->icon(normal.toInt());
  // The pixmaps are copied size by size into a new icon, so that the selected image can be added
  // as another mode without altering the icon in the list.
  for (const QSize& s : n.availableSizes()) icon.addPixmap(n.pixmap(s), QIcon::Normal);
  QVariant sel = item->data(0, kSelectedImageRole);
  if (sel.isValid() && sel.toInt() >= 0) {
    QIcon si = images->icon(sel.toInt());
    for (const QSize& s : si.availableSizes()) icon.addPixmap(si.pixmap(s), QIcon::Selected);
  }
  item->setIcon(0, icon);
}

void refresh_images(QTreeWidgetItem* item) {
  show_image(item);
  for (int i = 0; i < item->childCount(); ++i) refresh_images(item->child(i));
}

// The editable property is read when an item is made, so changing it on the view later does not
// alter the flags of existing items.
Qt::ItemFlags item_flags(QTreeWidget* v) {
  Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  if (v->property(kEditableProperty).toBool()) f |= Qt::ItemIsEditable;
  return f;
}

}  // namespace

// --- list helpers ----------------------------------------------------------

int InsertString(QWidget* w, int index, const std::string& text) {
  // A report list is handed to InsertItem. Elsewhere an index out of range appends, and a widget
  // that is no list returns -1.
  if (report(w)) return InsertItem(w, index, text);
  QString s = QString::fromStdString(text);
  int n = GetCount(w);
  if (n < 0) return -1;
  if (index < 0 || index > n) index = n;
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    c->insertItem(index, s);
    return index;
  }
  if (auto* l = qobject_cast<QListWidget*>(w)) {
    l->insertItem(index, s);
    return index;
  }
  return -1;
}

int AddString(QWidget* w, const std::string& text) {
  // Sorting is honoured here alone; InsertString puts the text where it is told, even in a sorted
  // list.
  int index = sorted(w) ? sorted_position(items_of(w), QString::fromStdString(text)) : GetCount(w);
  return InsertString(w, index, text);
}

int FindStringExact(QWidget* w, const std::string& text) {
  QStringList items = items_of(w);
  QString s = QString::fromStdString(text);
  for (int i = 0; i < items.size(); ++i) {
    if (QString::compare(items[i], s, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

namespace {

bool set_data(QWidget* w, int index, const QVariant& v) {
  // GetCount is -1 for a widget that is no list, so this test turns away each index for it as
  // well. get_data has no such test and relies on its callers to check first.
  if (index < 0 || index >= GetCount(w)) return false;
  if (auto* c = qobject_cast<QComboBox*>(w)) c->setItemData(index, v);
  else if (auto* l = qobject_cast<QListWidget*>(w)) l->item(index)->setData(kDataRole, v);
  else if (QTreeWidgetItem* it = row_item(w, index)) it->setData(0, kDataRole, v);
  else return false;
  return true;
}

QVariant get_data(QWidget* w, int index) {
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->itemData(index);
  if (auto* l = qobject_cast<QListWidget*>(w)) return l->item(index)->data(kDataRole);
  if (QTreeWidgetItem* it = row_item(w, index)) return it->data(0, kDataRole);
  return {};
}

}  // namespace

bool SetItemData(QWidget* w, int index, uint32_t data) {
  // Numbers and pointers are stored as the same type, but GetItemData returns 32 bits, so a
  // pointer must be read back with GetItemDataPtr to be whole where pointers are wider.
  return set_data(w, index, QVariant::fromValue<quintptr>(data));
}

std::optional<uint32_t> GetItemData(QWidget* w, int index) {
  if (index < 0 || index >= GetCount(w)) return std::nullopt;
  QVariant v = get_data(w, index);
  // An item without data reads as 0, while a bad index gives no value, so callers can tell the two
  // apart.
  return v.isValid() ? static_cast<uint32_t>(v.value<quintptr>()) : 0u;
}

bool SetItemDataPtr(QWidget* w, int index, void* data) {
  return set_data(w, index, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(data)));
}

void* GetItemDataPtr(QWidget* w, int index) {
  if (index < 0 || index >= GetCount(w)) return nullptr;
  QVariant v = get_data(w, index);
  return v.isValid() ? reinterpret_cast<void*>(v.value<quintptr>()) : nullptr;
}

int GetCount(QWidget* w) {
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->count();
  if (auto* l = qobject_cast<QListWidget*>(w)) return l->count();
  if (auto* t = report(w)) return t->topLevelItemCount();
  return -1;
}

int GetCurSel(QWidget* w) {
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentIndex();
  if (auto* l = qobject_cast<QListWidget*>(w)) return l->currentRow();
  if (auto* t = report(w)) {
    QTreeWidgetItem* it = t->currentItem();
    // The current row of a tree widget can be unselected, for instance after clearSelection, so
    // both are required.
    return it && it->isSelected() ? t->indexOfTopLevelItem(it) : -1;
  }
  return -1;
}

bool SetCurSel(QWidget* w, int index) {
  int n = GetCount(w);
  if (n < 0 || index >= n) return false;
  if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentIndex(index < 0 ? -1 : index);
  else if (auto* l = qobject_cast<QListWidget*>(w)) l->setCurrentRow(index < 0 ? -1 : index);
  else if (auto* t = report(w)) {
    t->clearSelection();
    if (index >= 0) t->setCurrentItem(t->topLevelItem(index));
  }
  // A negative index clears the selection and still returns false, the same answer as for an index
  // too large, which changes nothing.
  return index >= 0;
}

std::string GetItemText(QWidget* w, int index) {
  QStringList items = items_of(w);
  if (index < 0 || index >= items.size()) return {};
  return items[index].toStdString();
}

// --- report-mode list views -------------------------------------------------

int InsertColumn(QWidget* w, int column, const std::string& heading, int width_px) {
  QTreeWidget* t = report(w);
  if (!t) return -1;
  // A QTreeWidget has one column from the start, so its own count cannot tell no columns from one.
  // The property counts those given here, and the first call therefore names the existing column.
  const int n = t->property(kColumnsProperty).toInt();
  if (column < 0 || column > n) column = n;
  QStringList labels;
  for (int i = 0; i < n; ++i) labels << t->headerItem()->text(i);
  labels.insert(column, QString::fromStdString(heading));
  const int count = static_cast<int>(labels.size());
  t->setColumnCount(count);
  t->setHeaderLabels(labels);
  t->setHeaderHidden(false);
  t->setProperty(kColumnsProperty, count);
  // Rows keep their cells: the ones right of the new column move along.
  if (n > 0) {
    for (int r = 0; r < t->topLevelItemCount(); ++r) {
      QTreeWidgetItem* it = t->topLevelItem(r);
      // Cells move from the right so that none is overwritten before it is read. With four columns
      // and the new one at 1, cell 2 goes to 3, cell 1 to 2, and cell 1 is blanked.
      for (int c = count - 1; c > column; --c) it->setText(c, it->text(c - 1));
      it->setText(column, QString());
    }
  }
  // A width of zero or less means fit the heading: the width of its text plus 24.
  int width = width_px > 0 ? width_px
                           : t->fontMetrics().horizontalAdvance(QString::fromStdString(heading)) + 24;
  t->header()->resizeSection(column, width);
  return column;
}

int InsertItem(QWidget* w, int index, const std::string& text, int image) {
  QTreeWidget* t = report(w);
  if (!t) return -1;
  int n = t->topLevelItemCount();
  if (index < 0 || index > n) index = n;
  auto* it = new ReportItem;
  it->setFlags(item_flags(t));
  it->setText(0, QString::fromStdString(text));
  it->setData(0, kImageRole, image);
  t->insertTopLevelItem(index, it);
  // The image comes from the view, so the item must already be in it. The row is then looked up
  // again, since a list with sorting on may have placed it elsewhere than index.
  show_image(it);
  return t->indexOfTopLevelItem(it);
}

bool SetItemText(QWidget* w, int index, int column, const std::string& text) {
  QTreeWidgetItem* it = row_item(w, index);
  if (!it || column < 0 || column >= it->treeWidget()->columnCount()) return false;
  it->setText(column, QString::fromStdString(text));
  return true;
}

std::string GetItemText(QWidget* w, int index, int column) {
  QTreeWidgetItem* it = row_item(w, index);
  if (!it || column < 0) return {};
  return it->text(column).toStdString();
}

bool SetItemImage(QWidget* w, int index, int image) {
  QTreeWidgetItem* it = row_item(w, index);
  if (!it) return false;
  it->setData(0, kImageRole, image);
  show_image(it);
  return true;
}

bool DeleteItem(QWidget* w, int index) {
  QTreeWidgetItem* it = row_item(w, index);
  if (!it) return false;
  // Deleting a tree widget item also takes it out of its view, so the rows below move up by one.
  delete it;
  return true;
}

void DeleteAllItems(QWidget* w) {
  if (auto* t = qobject_cast<QTreeWidget*>(w)) t->clear();
}

std::vector<int> GetSelectedItems(QWidget* w) {
  std::vector<int> out;
  QTreeWidget* t = report(w);
  if (!t) return out;
  for (int i = 0; i < t->topLevelItemCount(); ++i)
    if (t->topLevelItem(i)->isSelected()) out.push_back(i);
  return out;
}

bool SetItemSelected(QWidget* w, int index, bool selected) {
  QTreeWidgetItem* it = row_item(w, index);
  if (!it) return false;
  it->setSelected(selected);
  return true;
}

bool EditLabel(QWidget* w, int index) {
  auto* t = qobject_cast<QTreeWidget*>(w);
  QTreeWidgetItem* it = report(w) ? row_item(w, index) : nullptr;
  // Starting the editor needs a report list, a valid row and the editable property; failing one of
  // these, the current row is left as it was.
  if (!t || !it || !t->property(kEditableProperty).toBool()) return false;
  t->setCurrentItem(it);
  t->editItem(it, 0);
  return true;
}

// --- tree views --------------------------------------------------------------

QTreeWidgetItem* InsertTreeItem(QWidget* w, QTreeWidgetItem* parent, const std::string& text,
                                int image, int selected_image) {
  auto* t = qobject_cast<QTreeWidget*>(w);
  // Report lists are refused, as their rows must come from InsertItem to get ReportItem's
  // ordering. A null parent makes a top-level item.
  if (!t || report(w)) return nullptr;
  auto* it = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(t);
  it->setFlags(item_flags(t));
  it->setText(0, QString::fromStdString(text));
  it->setData(0, kImageRole, image);
  it->setData(0, kSelectedImageRole, selected_image);
  show_image(it);
  return it;
}

void SetTreeItemData(QTreeWidgetItem* item, uintptr_t data) {
  if (item) item->setData(0, kDataRole, QVariant::fromValue<quintptr>(data));
}

uintptr_t GetTreeItemData(const QTreeWidgetItem* item) {
  return item ? item->data(0, kDataRole).value<quintptr>() : 0;
}

QTreeWidgetItem* GetSelectedTreeItem(QWidget* w) {
  auto* t = qobject_cast<QTreeWidget*>(w);
  if (!t) return nullptr;
  auto selected = t->selectedItems();
  return selected.isEmpty() ? nullptr : selected.first();
}

// --- image lists ---------------------------------------------------------------

int ImageList::Add(const QPixmap& bitmap, const QColor& mask) {
  if (bitmap.isNull() || size_.width() <= 0) return -1;
  QPixmap masked = bitmap;
  // Pixels of the mask colour become transparent in the whole strip before it is cut up.
  masked.setMask(bitmap.createMaskFromColor(mask, Qt::MaskInColor));
  int first = GetImageCount();
  // The strip is cut into whole images: 50 wide at size 16 gives three and the last 2 columns are
  // dropped. One narrower than an image still gives one. The index of the first is returned.
  int count = std::max(1, bitmap.width() / size_.width());
  for (int i = 0; i < count; ++i)
    images_.emplace_back(masked.copy(i * size_.width(), 0, size_.width(), size_.height()));
  return first;
}

int ImageList::Add(const QIcon& icon) {
  if (icon.isNull()) return -1;
  images_.emplace_back(icon.pixmap(size_));
  return GetImageCount() - 1;
}

QIcon ImageList::icon(int index) const {
  if (index < 0 || index >= GetImageCount()) return {};
  return images_[index];
}

void SetImageList(QWidget* view, const ImageList& images) {
  auto* t = qobject_cast<QTreeWidget*>(view);
  if (!t) return;
  // The old holder goes first, so that one at most is found under the name; deleting null when
  // there was none is harmless.
  delete view->findChild<ImageHolder*>(QStringLiteral("brelloc_images"), Qt::FindDirectChildrenOnly);
  new ImageHolder(view, images);
  t->setIconSize(images.size());
  // Items keep their image indexes, so those already in the view, children included, are redrawn
  // from the new list.
  for (int i = 0; i < t->topLevelItemCount(); ++i) refresh_images(t->topLevelItem(i));
}

}  // namespace platform::ui
