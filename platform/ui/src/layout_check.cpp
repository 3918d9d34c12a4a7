// The layout check: what a person would see wrong in a window, found from
// the widgets' places and texts.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTreeView>

#include <cstdio>
#include <mutex>

#include "layout_check.h"
#include "platform/ui.h"
#include "properties.h"

namespace platform::ui {

namespace {

// Drops the mnemonic marker as a button shows it: "&Open" gives "Open" and "A && B" gives "A & B",
// because the character after an '&' is copied unseen. A lone '&' at the very end has nothing
// after it and stays.
QString plain(const QString& s) {
  QString out;
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

// Names a widget for a report: its object name, or its class name when it has none, then at most
// 40 characters of its text. A button without an object name and with the text "&OK" reads
// QPushButton "OK".
std::string name_of(const QWidget* w) {
  QString n = w->objectName();
  if (n.isEmpty()) n = QString::fromLatin1(w->metaObject()->className());
  QString text;
  if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
  else if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
  else if (auto* g = qobject_cast<const QGroupBox*>(w)) text = g->title();
  if (!text.isEmpty()) n += QStringLiteral(" \"%1\"").arg(plain(text).left(40));
  return n.toStdString();
}

std::string rect_text(const QRect& r) {
  return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
         std::to_string(r.width()) + "x" + std::to_string(r.height()) + ")";
}

// Widgets whose children are their own parts (a combo box's edit, a list's
// viewport): checked as one control, not looked into.
bool is_control(const QWidget* w) {
  // Lists and trees match through QAbstractScrollArea. A group box does not match, so
  // check_children goes on into it.
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QLabel*>(w) ||
         qobject_cast<const QProgressBar*>(w) || qobject_cast<const QTabBar*>(w);
}

// An empty plain widget painted under others (a backdrop) hides nothing.
bool is_backdrop(const QWidget* w) {
  // The meta-object comparison takes QWidget itself and subclasses without Q_OBJECT, so an empty
  // HostWidget counts as a backdrop too.
  return w->metaObject() == &QWidget::staticMetaObject && !w->layout() &&
         w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

// Asks the style where it draws the title, in the group box's own coordinates. The option is
// filled by hand because QGroupBox::initStyleOption is protected. Without a title the result is a
// null rectangle, which callers test with isEmpty().
QRect group_title(const QGroupBox* g) {
  if (g->title().isEmpty()) return {};
  QStyleOptionGroupBox opt;
  opt.initFrom(g);
  opt.text = g->title();
  opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
  // The check box takes room beside the label, so leaving it out would give the label the wrong
  // place.
  if (g->isCheckable()) opt.subControls |= QStyle::SC_GroupBoxCheckBox;
  opt.lineWidth = 1;
  opt.textAlignment = g->alignment();
  return g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
}

// A list or tree: its column titles and the texts of its rows in view
// must fit their columns (the view elides them), the columns must lie
// within the list, and a list shows no title Qt made up ("1").
void check_view(const QAbstractItemView* v, std::vector<LayoutFault>& out) {
  const QAbstractItemModel* model = v->model();
  if (!model) return;
  const QRect port = v->viewport()->rect();
  const auto* tree = qobject_cast<const QTreeView*>(v);
  if (tree && !tree->header()->isHidden()) {
    const QHeaderView* h = tree->header();
    const QFontMetrics hfm(h->font());
    const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    for (int i = 0; i < h->count(); ++i) {
      if (h->isSectionHidden(i)) continue;
      const QString title = model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
      // Qt's default headerData numbers sections from 1, so a model that sets no titles yields "1"
      // for column 0 and "2" for column 1.
      if (title == QString::number(i + 1)) {
        out.push_back({LayoutFault::ClippedText,
                       name_of(v) + " shows a made-up column title \"" + title.toStdString() + "\""});
        continue;
      }
      const int size = h->sectionSize(i);
      if (size == 0) continue;
      // The header pads the title on both sides: a 50 px title with a margin of 4 in a 50 px
      // section lacks 50 + 8 - 50 = 8 px.
      const int missing = hfm.horizontalAdvance(title) + 2 * margin - size;
      if (!title.isEmpty() && missing > 0)
        out.push_back({LayoutFault::ClippedText, name_of(v) + " cuts its column title \"" +
                                                     title.toStdString() + "\" (" +
                                                     std::to_string(missing) + " px missing)"});
      // A section at 150, 80 px wide, in a 200 px viewport ends 30 px past the edge. Columns that
      // start left of the viewport are let through, as is the last one when the header stretches
      // it. logicalIndex is needed because i is a logical index, while "last" is a matter of
      // visual order.
      const int past = h->sectionViewportPosition(i) + size - port.width();
      if (past > 0 && h->sectionViewportPosition(i) >= 0 &&
          (i != h->logicalIndex(h->count() - 1) || !h->stretchLastSection()))
        out.push_back({LayoutFault::ClippedText, name_of(v) + " column \"" + title.toStdString() +
                                                     "\" ends past the list's edge (" +
                                                     std::to_string(past) + " px missing)"});
    }
  }
  const auto* list = qobject_cast<const QListView*>(v);
  if (list && list->viewMode() == QListView::IconMode) return;  // icon labels wrap
  // The rows in view, top to bottom.
  QModelIndex row = v->indexAt(QPoint(1, 1));
  // The point (1,1) may hit no item; the walk then starts at the model's first row.
  if (!row.isValid() && model->rowCount() > 0) row = model->index(0, 0);
  // The cap of 200 rows bounds the work; the walk normally ends at the bottom of the viewport or
  // after the last row.
  for (int n = 0; row.isValid() && n < 200; ++n) {
    const QRect line = v->visualRect(row);
    if (line.top() > port.bottom()) break;
    for (int c = 0; c < model->columnCount(row.parent()); ++c) {
      if (tree && tree->isColumnHidden(c)) continue;
      const QModelIndex cell = row.sibling(row.row(), c);
      const QString text = cell.data(Qt::DisplayRole).toString();
      if (text.isEmpty()) continue;
      const QRect r = v->visualRect(cell);
      if (r.width() <= 0) continue;
      // right() is inclusive, hence the + 1: a cell from 0 to 79 has 80 px. The viewport's edge
      // also limits the room, so a cell that runs past it counts as cut.
      const int room = std::min(r.right(), port.right()) - r.left() + 1;
      // The size hint comes from the item delegate, so it can count icon and padding as well as
      // the text.
      const int missing = v->sizeHintForIndex(cell).width() - room;
      if (missing > 0) {
        out.push_back({LayoutFault::ClippedText, name_of(v) + " cuts \"" +
                                                     text.left(40).toStdString() + "\" (" +
                                                     std::to_string(missing) + " px missing)"});
        return;  // one cut row names the fault
      }
    }
    // indexBelow steps into expanded children and on to the next parent, which a plain sibling
    // step would miss. Past the last row both give an invalid index, and that ends the loop.
    row = tree ? tree->indexBelow(row) : row.sibling(row.row() + 1, 0);
  }
}

// Picks the measure that suits the widget's type. Most branches return, but combo boxes and
// read-only line edits run on to the height test at the end, so one such widget can yield two
// faults.
void check_text(const QWidget* w, std::vector<LayoutFault>& out) {
  auto clipped = [&](const std::string& how) {
    out.push_back({LayoutFault::ClippedText, name_of(w) + " " + how});
  };
  const QFontMetrics fm(w->font());
  if (auto* l = qobject_cast<const QLabel*>(w)) {
    if (l->text().isEmpty() || !l->pixmap().isNull()) return;
    const QRect r = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    // A label treats '&' as a mnemonic marker only when it has a buddy; otherwise the '&' is drawn
    // and must be measured.
    const QString text = l->buddy() ? plain(l->text()) : l->text();
    if (l->wordWrap()) {
      const int need = l->heightForWidth(l->width());
      if (need > l->height())
        clipped("needs " + std::to_string(need) + " px of height, has " +
                std::to_string(l->height()));
      // Wrapping breaks between words, so a label can be high enough and still cut a single long
      // word. The first such word is enough for the report.
      for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
        if (fm.horizontalAdvance(word) > r.width()) {
          clipped("cannot hold the word \"" + word.toStdString() + "\"");
          break;
        }
      }
      return;
    }
    // With no flags set, line breaks count, so a text of two lines needs the height of two.
    const QSize need = fm.size(0, text);
    if (need.width() > r.width() || need.height() > r.height())
      clipped("needs " + std::to_string(need.width()) + "x" + std::to_string(need.height()) +
              ", has " + std::to_string(r.width()) + "x" + std::to_string(r.height()));
    return;
  }
  if (auto* b = qobject_cast<const QPushButton*>(w)) {
    if (b->text().isEmpty()) return;
    const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
    const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    const QSize need = fm.size(Qt::TextShowMnemonic, b->text());
    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    // Text of 60 px, no icon, a button margin of 6 and a frame of 2 need 70 px, so a button 64 px
    // wide lacks 6. When just the height is short, this value may be negative; the message then
    // shows 0.
    const int missing = need.width() + icon + margin + 2 * frame - b->width();
    if (missing > 0 || need.height() > b->height())
      clipped("text " + std::to_string(need.width()) + " px wide does not fit " +
              std::to_string(b->width()) + " (" + std::to_string(std::max(0, missing)) +
              " px missing)");
    return;
  }
  if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
    // The size hint covers the indicator and its spacing as well as the text.
    const QSize need = w->sizeHint();
    if (need.width() > w->width() || need.height() > w->height())
      clipped("needs " + std::to_string(need.width()) + "x" + std::to_string(need.height()) +
              ", has " + std::to_string(w->width()) + "x" + std::to_string(w->height()));
    return;
  }
  if (auto* g = qobject_cast<const QGroupBox*>(w)) {
    const QRect t = group_title(g);
    if (!t.isEmpty() && (t.right() > g->rect().right() || t.bottom() > g->rect().bottom()))
      clipped("title does not fit the frame");
    return;
  }
  if (auto* v = qobject_cast<const QAbstractItemView*>(w)) {
    check_view(v, out);
    return;
  }
  if (auto* c = qobject_cast<const QComboBox*>(w); c && !c->currentText().isEmpty()) {
    // A combo box shows its choice cut at the end of its field.
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    // The edit field leaves out the arrow button, so the text is measured against the room it
    // really has.
    const QRect field =
        c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    const int icon = c->itemIcon(c->currentIndex()).isNull() ? 0 : c->iconSize().width() + 4;
    const int missing = fm.horizontalAdvance(c->currentText()) + icon + 2 - field.width();
    if (missing > 0)
      clipped("cuts its text \"" + c->currentText().left(40).toStdString() + "\" (" +
              std::to_string(missing) + " px missing)");
  }
  if (auto* e = qobject_cast<const QLineEdit*>(w); e && e->isReadOnly() && !e->text().isEmpty()) {
    // A read-only field shows a value the user cannot scroll to with a caret.
    const QMargins m = e->textMargins();
    // A field 100 px wide with a frame of 2 and no text margins has 100 - 4 - 4 = 92 px for its
    // text.
    const int room = e->width() - 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) -
                     m.left() - m.right() - 4;
    const int missing = fm.horizontalAdvance(e->text()) - room;
    if (missing > 0)
      clipped("cuts its text \"" + e->text().left(40).toStdString() + "\" (" +
              std::to_string(missing) + " px missing)");
  }
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
      qobject_cast<const QAbstractSpinBox*>(w)) {
    // Text fields scroll sideways, but one lower than a line of text cuts it.
    auto* e = qobject_cast<const QLineEdit*>(w);
    // A line edit without a frame needs just the font's height; the minimum size hint would also
    // ask for padding around it.
    const int need = e && !e->hasFrame() ? fm.height() : w->minimumSizeHint().height();
    if (w->height() < need)
      clipped("is " + std::to_string(w->height()) + " px high, its text needs " +
              std::to_string(need));
  }
}

// Checks one level of the widget tree, then calls itself for children that are not controls.
// Geometry is relative to the direct parent, so places are compared among siblings and with that
// parent, not across levels.
void check_children(const QWidget* parent, std::vector<LayoutFault>& out) {
  std::vector<const QWidget*> kids;
  for (QWidget* c : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // isHidden() is true for a child hidden explicitly, not for one whose window is yet to be
    // shown, so a window can be checked before it appears. Child windows have their own place on
    // the screen and are left out.
    if (c->isWindow() || c->isHidden()) continue;
    kids.push_back(c);
  }
  QRect inside = parent->rect();
  QRect title;
  if (auto* g = qobject_cast<const QGroupBox*>(parent)) title = group_title(g);
  for (const QWidget* c : kids) {
    const QRect r = c->geometry();
    // A widget without area gets this one report; its text and place would just repeat the same
    // fault. An empty backdrop is allowed.
    if (r.isEmpty() && !is_backdrop(c)) {
      out.push_back({LayoutFault::ClippedText, name_of(c) + " has no room " + rect_text(r)});
      continue;
    }
    if (!inside.contains(r)) {
      out.push_back({LayoutFault::OutsideParent, name_of(c) + " " + rect_text(r) +
                                                     " lies outside " + name_of(parent) + " " +
                                                     rect_text(inside)});
    } else if (!title.isEmpty() && r.intersects(title)) {
      out.push_back({LayoutFault::OutsideParent, name_of(c) + " " + rect_text(r) +
                                                     " lies over the title of " + name_of(parent)});
    }
    check_text(c, out);
  }
  for (size_t i = 0; i < kids.size(); ++i) {
    if (is_backdrop(kids[i])) continue;
    // Starting at i + 1 reports each pair once. Widgets that merely touch do not intersect: one at
    // x 0 with width 50 ends at pixel 49, and its neighbour may start at 50.
    for (size_t j = i + 1; j < kids.size(); ++j) {
      if (is_backdrop(kids[j])) continue;
      const QRect a = kids[i]->geometry();
      const QRect b = kids[j]->geometry();
      if (a.intersects(b))
        out.push_back({LayoutFault::Overlap, name_of(kids[i]) + " " + rect_text(a) + " overlaps " +
                                                 name_of(kids[j]) + " " + rect_text(b)});
    }
  }
  for (const QWidget* c : kids)
    if (!is_control(c)) check_children(c, out);
}

}  // namespace

// Settles the layout first, then gathers faults in a fixed order: caption, size changes, then the
// widgets from the top down. A null window gives an empty list.
std::vector<LayoutFault> check_layout(QWidget* window) {
  std::vector<LayoutFault> out;
  if (!window) return out;
  // Layouts settle when their events run; the check sees what is shown.
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (QLayout* l = window->layout()) l->activate();
  // Only a window with a title bar shows a caption (not a menu or a splash).
  const bool titled = window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip &&
                      window->windowType() != Qt::SplashScreen &&
                      !(window->windowFlags() & Qt::FramelessWindowHint);
  if (titled && window->windowTitle().isEmpty())
    out.push_back({LayoutFault::NoCaption, name_of(window) + " has no caption"});
  // HostDialog::resizeEvent adds to this list when keeps_size is set. Reading does not clear it,
  // so a change shows up again in later checks of the same window.
  for (const QString& change : window->property(kResizedProperty).toStringList())
    out.push_back({LayoutFault::Resized, "the window changed size from " + change.toStdString()});
  check_children(window, out);
  return out;
}

std::string describe(const std::vector<LayoutFault>& faults) {
  // Indexed by LayoutFault's kind, so the order and number of these names must follow that enum; a
  // new kind needs a name here.
  static const char* const kNames[] = {"outside its parent", "overlap", "clipped text",
                                       "no caption", "resized"};
  std::string s;
  for (const LayoutFault& f : faults) {
    s += std::string(kNames[f.kind]) + ": " + f.what + "\n";
  }
  return s;
}

namespace {

std::mutex reporter_mutex;
// Built on first use, so a reporter can be set during static initialisation. Hold reporter_mutex
// while using the reference.
LayoutReporter& reporter() {
  static LayoutReporter r;
  return r;
}

}  // namespace

// Returns the previous reporter so that the caller can put it back. An empty one sends reports to
// stderr.
LayoutReporter set_layout_reporter(LayoutReporter r) {
  std::lock_guard lock(reporter_mutex);
  std::swap(reporter(), r);
  return r;
}

// The live check behind every screenshot: short lines, each naming the
// window (its caption) and the screenshot.
void check_screenshot(QWidget* window, const std::string& name) {
  // A null window yields no faults, so the return below comes before window is used.
  const auto faults = check_layout(window);
  if (faults.empty()) return;
  const std::string where = "layout of \"" + window->windowTitle().toStdString() + "\" (" + name + "): ";
  std::string report;
  // Describing the faults one at a time puts the caption and screenshot name in front of each.
  for (const LayoutFault& f : faults) report += where + describe({f});
  LayoutReporter r;
  {
    // The reporter is copied under the lock and called after it is released. The mutex is not
    // recursive, so a reporter that calls set_layout_reporter would otherwise deadlock.
    std::lock_guard lock(reporter_mutex);
    r = reporter();
  }
  if (r) r(report);
  else std::fputs(report.c_str(), stderr);
}

}  // namespace platform::ui
