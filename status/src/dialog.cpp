// The status window and its commands.
#include "dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTreeWidget>

#include <cstring>

#include "platform/text.h"
#include "platform/ui_frame.h"
#include "resources.h"

namespace hemvik {

namespace ui = platform::ui;

namespace {

// Each list row carries its category bit here, which is what Render takes.
constexpr int kBitRole = Qt::UserRole;
// Holds 2 for the row whose category is shown and 1 for the others. set_state writes it and
// current_index searches for it.
constexpr int kStateRole = Qt::UserRole + 1;

// --- pictures -------------------------------------------------------------

QPixmap page_picture(bool with_text, bool crossed) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(90, 90, 90));
  p.setBrush(Qt::white);
  p.drawRect(3, 1, 10, 13);
  if (with_text) {
    p.setPen(QColor(60, 60, 160));
    for (int y = 4; y <= 11; y += 2) p.drawLine(5, y, 11, y);
  }
  if (crossed) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(210, 0, 0), 2));
    p.drawLine(4, 3, 12, 13);
    p.drawLine(12, 3, 4, 13);
  }
  return pm;
}

QPixmap connector_picture(QColor body, int pins) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shell;
  shell.moveTo(1, 4);
  shell.lineTo(15, 4);
  shell.lineTo(13, 12);
  shell.lineTo(3, 12);
  shell.closeSubpath();
  p.setPen(QColor(40, 40, 40));
  p.setBrush(body);
  p.drawPath(shell);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(250, 230, 120));
  // The pins spread over 9 pixels from x 3.5: five stand 2.25 apart, three 4.5 apart. The max
  // keeps a single pin from dividing by zero.
  for (int i = 0; i < pins; ++i) p.drawEllipse(QPointF(3.5 + i * (9.0 / std::max(1, pins - 1)), 7), 1, 1);
  return pm;
}

QPixmap printer_picture() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(40, 40, 40));
  p.setBrush(Qt::white);
  p.drawRect(4, 1, 8, 5);
  p.setBrush(QColor(120, 120, 130));
  p.drawRect(1, 6, 14, 6);
  p.setBrush(Qt::white);
  p.drawRect(4, 11, 8, 4);
  p.setPen(QColor(0, 170, 0));
  p.drawPoint(12, 8);
  return pm;
}

QPixmap box_picture() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(40, 40, 40));
  p.setBrush(QColor(170, 175, 190));
  p.drawRect(1, 5, 14, 7);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 190, 0));
  p.drawRect(11, 7, 2, 2);
  p.setBrush(QColor(60, 60, 60));
  p.drawRect(3, 7, 6, 1);
  p.drawRect(3, 9, 6, 1);
  return pm;
}

QPixmap bulb_picture() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(120, 100, 0));
  p.setBrush(QColor(255, 225, 60));
  p.drawEllipse(QRectF(3, 1, 10, 10));
  p.setBrush(QColor(150, 150, 150));
  p.drawRect(QRectF(5.5, 10.5, 5, 4));
  return pm;
}

// The tree's pictures, in the order of the Image roles.
ui::ImageList tree_images() {
  // Positions count from 0 in the order added, so the parallel port is 0 and the category root 7.
  // insert casts a node's image role straight to this position, so both orders must change
  // together.
  ui::ImageList images(16, 16);
  images.Add(QIcon(connector_picture(QColor(70, 110, 200), 5)));  // parallel port
  images.Add(QIcon(connector_picture(QColor(60, 160, 90), 3)));   // serial port
  images.Add(QIcon(box_picture()));                                 // group heading
  images.Add(QIcon(page_picture(false, false)));                    // not configured
  images.Add(QIcon(printer_picture()));                             // printer
  images.Add(QIcon(page_picture(true, false)));                     // value
  images.Add(QIcon(page_picture(true, true)));                      // error
  images.Add(QIcon(bulb_picture()));                                // category root
  return images;
}

QIcon state_icon(int state) {
  return QApplication::style()->standardIcon(state == 2 ? QStyle::SP_DirOpenIcon
                                                         : QStyle::SP_DirClosedIcon);
}

// Adds the node first and then its children below the new item, depth first. A null parent makes a
// top-level line.
void insert(QWidget* tree, QTreeWidgetItem* parent, const StatusNode& node) {
  const int image = static_cast<int>(node.image);
  QTreeWidgetItem* it = ui::InsertTreeItem(tree, parent, node.text, image, image);
  for (const auto& child : node.children) insert(tree, it, *child);
}

}  // namespace

// The category list takes only the left button and the arrow keys itself.
class CStatusCategoryList : public QObject {
 public:
  // The list is the parent and deletes this filter. Mouse presses arrive at the viewport and keys
  // at the list, so both are watched. The viewport pointer is stored so that late events need no
  // call on a half-destroyed list.
  CStatusCategoryList(CUiStatusDlg& dlg, QListWidget* list)
      : QObject(list), dlg_(dlg), list_(list), viewport_(list->viewport()) {
    list->installEventFilter(this);
    viewport_->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only the event type and the pointers are looked at first: the list
    // sends its last events here while it is being destroyed.
    if (event->type() == QEvent::MouseButtonPress && watched == viewport_) {
      auto* m = static_cast<QMouseEvent*>(event);
      if (m->button() != Qt::LeftButton) return false;
      QListWidgetItem* it = list_->itemAt(m->position().toPoint());
      // A press below the last row is left to the list's own handling.
      if (!it) return false;
      dlg_.ChooseItem(list_->row(it));
      // With the focus here, arrow keys pressed after the click reach this filter.
      list_->setFocus();
      return true;
    }
    if (event->type() == QEvent::KeyPress && watched == list_) {
      auto* k = static_cast<QKeyEvent*>(event);
      // Up and Down are consumed even at the ends of the list; otherwise its own current row could
      // drift from the category shown.
      if (k->key() == Qt::Key_Up) {
        dlg_.StepItem(-1);
        return true;
      }
      if (k->key() == Qt::Key_Down) {
        dlg_.StepItem(+1);
        return true;
      }
    }
    return false;
  }

 private:
  CUiStatusDlg& dlg_;
  QListWidget* list_;
  QWidget* viewport_;
};

// Copies the ID through a view limited to 19 characters, so the caller's string is not needed
// later. A null pointer gives an empty ID.
CUiStatusDlg::CUiStatusDlg(const char* deviceId, QWidget* parent)
    : ui::Dialog(resources(), kStatusDialog, parent),
      device_id_(deviceId ? std::string(platform::text::field_view(deviceId, 19)) : std::string()),
      snapshot_(std::make_unique<CStatusSnapshot>()) {}

CUiStatusDlg::~CUiStatusDlg() = default;

QListWidget* CUiStatusDlg::list() const { return item<QListWidget>(kCategoryList); }
QTreeWidget* CUiStatusDlg::tree() const { return item<QTreeWidget>(kStatusTree); }

// Collects first and fills the controls only when the print server answered. entry_result_ records
// the outcome, 0 or 1.
bool CUiStatusDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  if (snapshot_->CollectStatus(device_id_.c_str()) == 0) {
    entry_result_ = 0;
    // Posted rather than called directly, so that the dialog ends only after its initialisation
    // has returned.
    ui::post_to_ui_thread([this] { EndDialog(ui::IDCANCEL); }, widget());
    return true;
  }
  QListWidget* l = list();
  QTreeWidget* t = tree();
  ui::SetImageList(t, tree_images());
  // Long lines scroll sideways rather than being cut short.
  t->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  // A stretched last section would override the resize mode set above, and this column is the last
  // one.
  t->header()->setStretchLastSection(false);
  widget()->setWindowTitle(QString::fromStdString(ui::format_message(text(IDS_CAPTION), {device_id_})));
  l->setToolTip(resources().qstring(IDS_LIST_COLUMN));
  // Owned by the list through its QObject parent, so it must not be deleted here.
  filter_ = new CStatusCategoryList(*this, l);
  for (unsigned bit : BuildCategoryList(*snapshot_)) {
    auto* it = new QListWidgetItem(resources().qstring(CategoryTitle(bit)), l);
    it->setData(kBitRole, bit);
    // Constructing the item with the list as parent has already added it, so its row is known by
    // now.
    set_state(l->row(it), 1);
  }
  if (l->count() > 0) {
    // Exactly one row may be in state 2. Without it ChooseItem and StepItem would return without
    // doing anything.
    set_state(0, 2);
    l->setCurrentRow(0);
  }
  // Makes Qt emit the signal connected below instead of handling the menu itself. The position is
  // mapped because OnContextMenu needs screen coordinates.
  widget()->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(widget(), &QWidget::customContextMenuRequested,
                   [this](const QPoint& at) { OnContextMenu(widget()->mapToGlobal(at)); });
  // Row 0 was marked as open above, so list and tree agree as long as BuildCategoryList puts
  // kCatGeneral first.
  Render(kCatGeneral);
  ShowDlgItem(kCmdHelp, true);
  entry_result_ = 1;
  return true;
}

// Buttons and context menu entries both end up here. Notifications other than a click, and unknown
// ids, go on to the base class.
bool CUiStatusDlg::OnCommand(int id, ui::Notify code) {
  if (code == ui::Notify::Clicked) {
    switch (id) {
      case kCmdClose: EndDialog(ui::IDOK); return true;
      case kCmdPrint: OnPrint(false); return true;
      case kCmdPrintAll: OnPrint(true); return true;
      case kCmdCopy: OnCopy(false); return true;
      case kCmdCopyAll: OnCopy(true); return true;
      case kCmdRefresh: OnRefresh(); return true;
      case kCmdExpand: OnExpand(); return true;
      case kCmdCollapse: OnCollapse(); return true;
      case kCmdHelp: ui::help().WinHelp(text(IDS_HELP_FILE), ui::HELP_CONTEXT,
                                        ui::HID_BASE_RESOURCE + kStatusDialog);
        return true;
      default: break;
    }
  }
  return ui::Dialog::OnCommand(id, code);
}

// Changes state and icon together so they cannot disagree. A row that does not exist is ignored.
void CUiStatusDlg::set_state(int index, int state) {
  QListWidgetItem* it = list()->item(index);
  if (!it) return;
  it->setData(kStateRole, state);
  it->setIcon(state_icon(state));
}

// Goes by the stored state and not by Qt's current row. Returns -1 when no row is open, as in an
// empty list.
int CUiStatusDlg::current_index() const {
  QListWidget* l = list();
  for (int i = 0; i < l->count(); ++i)
    if (l->item(i)->data(kStateRole).toInt() == 2) return i;
  return -1;
}

// Replaces the tree with one category from the snapshot, without asking the print server. It
// leaves the list's states alone, which lets AllText and OnPrint run it over every category and
// then restore the one shown.
void CUiStatusDlg::Render(unsigned bit) {
  ui::WaitCursor wait;
  QTreeWidget* t = tree();
  t->setUpdatesEnabled(false);
  t->clear();
  if (auto root = RenderCategory(bit, *snapshot_)) {
    // Copying and printing use this as their heading. It keeps its old value when the category
    // yields no root.
    title_ = root->text;
    insert(t, nullptr, *root);
  }
  current_ = bit;
  for (int id : {kCmdRefresh, kCmdPrint, kCmdExpand, kCmdCopy, kCmdCollapse}) EnableDlgItem(id, true);
  // Comes before the column is sized, because lines inside collapsed branches do not count towards
  // its width.
  OnExpand();
  t->resizeColumnToContents(0);
  t->setUpdatesEnabled(true);
}

void CUiStatusDlg::ChooseItem(int index) {
  QListWidget* l = list();
  const int current = current_index();
  // Choosing the open row again is ignored, so a repeated click does not rebuild the tree and undo
  // what the user collapsed.
  if (index < 0 || index >= l->count() || index == current || current < 0) return;
  // The old row is closed before the new one opens, so current_index never finds two. Going from
  // row 1 to 3 sets row 1 to state 1, then row 3 to state 2.
  set_state(current, 1);
  l->item(current)->setSelected(false);
  set_state(index, 2);
  l->setCurrentRow(index);
  l->item(index)->setSelected(true);
  Render(l->item(index)->data(kBitRole).toUInt());
}

void CUiStatusDlg::StepItem(int direction) {
  const int current = current_index();
  if (current < 0) return;
  const int next = current + direction;
  // Stops at both ends and does not wrap round.
  if (next < 0 || next >= list()->count()) return;
  ChooseItem(next);
}

void CUiStatusDlg::OnExpand() {
  QTreeWidget* t = tree();
  t->expandAll();
  if (t->topLevelItemCount() > 0) t->scrollToItem(t->topLevelItem(0), QAbstractItemView::PositionAtTop);
}

void CUiStatusDlg::OnCollapse() {
  QTreeWidget* t = tree();
  t->collapseAll();
  if (t->topLevelItemCount() == 0) return;
  QTreeWidgetItem* root = t->topLevelItem(0);
  // The root stays open so that the first level below it can still be seen.
  root->setExpanded(true);
  t->scrollToItem(root, QAbstractItemView::PositionAtTop);
}

void CUiStatusDlg::OnRefresh() {
  // Takes no ID and so relies on the collection made when the dialog opened. When the print server
  // no longer answers, the dialog closes, again by a posted call.
  if (snapshot_->Collect() == 0) {
    ui::post_to_ui_thread([this] { EndDialog(ui::IDCANCEL); }, widget());
    return;
  }
  // Rebuilds the same category from the new data, which also expands every branch again.
  Render(current_);
}

// Appends the lines under parent in pre-order: each line, then its children.
void CUiStatusDlg::flatten(QTreeWidgetItem* parent, int depth) {
  for (int i = 0; i < parent->childCount(); ++i) {
    QTreeWidgetItem* item = parent->child(i);
    // Depth is 1 for lines right under the root. It becomes the number of tabs in copied text and
    // the indent in print, where lines with children are also set bold and italic.
    lines_.push_back({item->text(0).toStdString(), depth, item->childCount() > 0});
    flatten(item, depth + 1);
  }
}

// Returns the title without a tab, then each line with one tab per level: a line at depth 2
// becomes two tabs, its text and CR LF. A category without lines gives just its title.
std::string CUiStatusDlg::text_of_current() {
  std::string out = title_ + "\r\n";
  QTreeWidget* t = tree();
  QTreeWidgetItem* root = t->topLevelItemCount() ? t->topLevelItem(0) : nullptr;
  if (!root || root->childCount() == 0) return out;
  // lines_ is shared with printing, so it is emptied before and after use.
  lines_.clear();
  flatten(root, 1);
  for (const StatusPrintLine& l : lines_) out += std::string(l.depth, '\t') + l.text + "\r\n";
  out += "\r\n";
  lines_.clear();
  return out;
}

std::string CUiStatusDlg::CurrentText() { return text_of_current(); }

std::string CUiStatusDlg::AllText() {
  // Render overwrites current_, so it is saved before the loop and shown again at the end. That
  // last Render also leaves the tree fully expanded.
  const unsigned remembered = current_;
  std::string out;
  QListWidget* l = list();
  for (int i = 0; i < l->count(); ++i) {
    Render(l->item(i)->data(kBitRole).toUInt());
    out += text_of_current();
  }
  Render(remembered);
  return out;
}

void CUiStatusDlg::OnCopy(bool all) {
  const std::string text = all ? AllText() : CurrentText();
  if (QClipboard* c = QGuiApplication::clipboard()) c->setText(QString::fromStdString(text));
}

// Opens a page and draws banner and page number, leaving font and background as it found them. It
// does not touch line_; print_lines puts that back to 0 when it ends a page.
void CUiStatusDlg::start_page(ui::PrintContext& dc) {
  dc.StartPage();
  in_page_ = true;
  const QRect clip = dc.GetClipBox();
  const ui::FontSpec normal = dc.current_font();
  ui::FontSpec bold = normal;
  bold.weight = 700;
  // Ends at 600, above the first text line at 700.
  const QRect banner(QPoint(200, 200), QPoint(clip.right() - 200, 600));
  dc.FillRect(banner, QColor(192, 192, 192));
  dc.FrameRect(banner, Qt::black, 10, 10);
  const QColor bk = dc.GetBkColor();
  const int mode = dc.GetBkMode();
  dc.SelectFont(bold);
  dc.SetBkColor(QColor(192, 192, 192));
  dc.SetBkMode(ui::OPAQUE);
  dc.DrawText(ui::format_message(text(IDS_CAPTION), {device_id_}), banner,
              ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
  dc.SetBkColor(bk);
  dc.SetBkMode(mode);
  dc.SelectFont(normal);
  // Prints the current number and then raises it, so the first page shows 1. The strip lies
  // between 300 and 200 units above the bottom.
  dc.DrawText(ui::format_message(text(IDS_PAGE_NUMBER), {ui::farg(page_++)}),
              QRect(QPoint(clip.left(), clip.bottom() - 300), QPoint(clip.right(), clip.bottom() - 200)),
              ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
}

// Prints the heading and the lines from `from` on; false when the job failed.
bool CUiStatusDlg::print_lines(ui::PrintContext& dc, const std::string& heading, size_t from) {
  const ui::FontSpec normal = dc.current_font();
  auto advance = [&](int n) {
    line_ += n;
    if (line_ > lines_per_page_) {
      dc.EndPage();
      in_page_ = false;
      line_ = 0;
    }
  };
  auto y = [&] { return 700 + line_ * text_height_; };
  if (!heading.empty()) {
    if (!in_page_) start_page(dc);
    ui::FontSpec f = normal;
    f.weight = 700;
    f.underline = true;
    dc.SelectFont(f);
    dc.TextOut(200, y(), heading);
    dc.SelectFont(normal);
    // The heading takes two line heights, its own and a gap below it.
    advance(2);
  }
  for (size_t i = from; i < lines_.size(); ++i) {
    if (!in_page_) start_page(dc);
    const StatusPrintLine& l = lines_[i];
    ui::FontSpec f = normal;
    if (l.hasChildren) {
      f.weight = 700;
      f.italic = true;
    }
    dc.SelectFont(f);
    // Each level moves the text 100 units to the right: depth 1 starts at 300, depth 2 at 400.
    dc.TextOut(l.depth * 100 + 200, y(), l.text);
    dc.SelectFont(normal);
    advance(1);
  }
  return true;
}

void CUiStatusDlg::OnPrint(bool all) {
  ui::PrintDialogRequest request;
  request.flags = ui::PD_NOSELECTION | ui::PD_NOPAGENUMS | ui::PD_HIDEPRINTTOFILE;
  request.parent = widget();
  auto choice = ui::print_dialogs().Run(request);
  // A cancelled print dialog gives no choice, and nothing has been changed yet.
  if (!choice) return;
  ui::PrintContext dc(*choice);
  text_height_ = dc.text_height();
  // A font without height would put every line on one spot and the page
  // count out of reach.
  if (text_height_ <= 0) return;
  // Sets 1600 units aside for banner, page number and margins: a height of 9600 with text 200 high
  // gives 40. The max keeps a very small page from giving zero or a negative count.
  lines_per_page_ = std::max(1, (dc.GetClipBox().height() - 1600) / text_height_);
  if (!dc.StartDoc(text(IDS_DOCUMENT))) return;
  page_ = 1;
  line_ = 0;
  in_page_ = false;
  lines_.clear();
  QTreeWidget* t = tree();
  // Appends the lines of the tree now shown without clearing lines_, so the caller has to note
  // where they begin.
  auto flatten_current = [&] {
    QTreeWidgetItem* root = t->topLevelItemCount() ? t->topLevelItem(0) : nullptr;
    if (root && root->childCount() > 0) flatten(root, 1);
  };
  if (!all) {
    flatten_current();
    print_lines(dc, title_, 0);
  } else {
    const unsigned remembered = current_;
    QListWidget* l = list();
    for (int i = 0; i < l->count(); ++i) {
      Render(l->item(i)->data(kBitRole).toUInt());
      // Earlier categories stay in lines_. If the first gave 12 lines, the second prints from
      // position 12 and repeats nothing.
      const size_t from = lines_.size();
      flatten_current();
      print_lines(dc, title_, from);
      // At 0 the page has just ended, and a gap would only push the next heading down from the top
      // of the new page.
      if (line_ > 0) {
        line_ += 1;  // an empty line between categories
        if (line_ > lines_per_page_) {
          dc.EndPage();
          in_page_ = false;
          line_ = 0;
        }
      }
    }
    Render(remembered);
  }
  // The last page may already have been ended by a full count, so it is closed only when still
  // open.
  if (in_page_) dc.EndPage();
  dc.EndDoc();
  lines_.clear();
}

void CUiStatusDlg::OnContextMenu(const QPoint& global) {
  QMenu menu(widget());
  struct Item {
    int id;
    const char* text;
  };
  // A null text marks a separator; its id is not used.
  static constexpr Item kItems[] = {
      {kCmdPrint, "Print Current Status"}, {kCmdPrintAll, "Print All Status"}, {0, nullptr},
      {kCmdCopy, "Copy Current Status"},   {kCmdCopyAll, "Copy All Status"},   {0, nullptr},
      {kCmdExpand, "Expand The Tree"},     {kCmdCollapse, "Collapse The Tree"}, {0, nullptr},
      {kCmdRefresh, "Refresh Information"},
  };
  for (const Item& i : kItems) {
    if (!i.text) {
      menu.addSeparator();
      continue;
    }
    QAction* a = menu.addAction(QString::fromUtf8(i.text));
    // The value -1, converted to unsigned, stands for no category shown, and then every entry is
    // greyed out.
    a->setEnabled(current_ != static_cast<unsigned>(-1));
    // The id is captured by value because the loop variable is gone when the action fires. Going
    // through OnCommand makes an entry act just like its button.
    QObject::connect(a, &QAction::triggered, [this, id = i.id] { OnCommand(id, ui::Notify::Clicked); });
  }
  // Blocks until the menu closes, so the menu can live on the stack.
  menu.exec(global);
}

}  // namespace hemvik
