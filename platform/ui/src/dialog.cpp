// Dialog templates built into widgets, dialogs, data exchange and the list
// helpers.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "host_dialog.h"
#include "properties.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace platform::ui {

namespace {


// Label texts lose their mnemonic marks where no buddy takes them.
QString strip_mnemonic(const QString& s) {
  // "&User name:" becomes "User name:" and "A && B" becomes "A & B", since the character after a
  // mark is copied without being tested. A mark at the very end has nothing to announce and is
  // kept.
  QString out;
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) {
      ++i;
    }
    out += s[i];
  }
  return out;
}

QStyle::StandardPixmap icon_for(const std::string& name) {
  if (name == "question") return QStyle::SP_MessageBoxQuestion;
  if (name == "exclamation" || name == "warning") return QStyle::SP_MessageBoxWarning;
  if (name == "asterisk" || name == "information") return QStyle::SP_MessageBoxInformation;
  return QStyle::SP_MessageBoxCritical;  // "hand", "error"
}

// Upper case as the records' code page has it: a letter whose Unicode upper
// case lies outside Windows-1252 (the micro sign's is Greek capital mu)
// keeps its own form, so the text still converts without loss.
QChar upper_case(QChar ch) {
  // The '\0' given as the fallback marks a character with no place in the code page; such a
  // character takes Qt's upper case instead.
  const char c = platform::text::from_unicode(ch.unicode(), '\0');
  if (c == '\0') return ch.toUpper();
  return QChar(static_cast<char16_t>(platform::text::to_unicode(static_cast<uint8_t>(platform::text::to_upper(c)))));
}

// The kinds a label can name, that is, hand its mnemonic to. An up-down control is left out
// because the keyboard reaches it through its buddy.
bool is_input(Kind k) {
  return k != Kind::Static && k != Kind::GroupBox && k != Kind::Icon && k != Kind::Picture &&
         k != Kind::Spin && k != Kind::Progress;
}

// A name outside the table is passed to QIcon as a file name, so a template can also name an image
// file or resource.
QIcon picture(QWidget* w, const std::string& name) {
  static const std::pair<const char*, QStyle::StandardPixmap> kNamed[] = {
      {"computer", QStyle::SP_ComputerIcon},   {"network", QStyle::SP_DriveNetIcon},
      {"printer", QStyle::SP_DriveNetIcon},    {"folder", QStyle::SP_DirIcon},
      {"file", QStyle::SP_FileIcon},           {"information", QStyle::SP_MessageBoxInformation},
      {"warning", QStyle::SP_MessageBoxWarning}, {"question", QStyle::SP_MessageBoxQuestion},
      {"error", QStyle::SP_MessageBoxCritical}, {"drive", QStyle::SP_DriveHDIcon},
  };
  for (const auto& [n, sp] : kNamed)
    if (name == n) return w->style()->standardIcon(sp);
  return QIcon(QString::fromStdString(name));
}

// A label that wraps: never narrower than its wrap width (or its text, when
// shorter), and never shorter than its text needs at that width, so a
// layout cannot cut its lines off.
class WrapLabel : public QLabel {
 public:
  WrapLabel(QWidget* parent, int wrap_width) : QLabel(parent), wrap_(std::max(40, wrap_width)) {
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  QSize minimumSizeHint() const override {
    int w = std::min(wrap_, natural_width());
    return {w, std::max(heightForWidth(w), fontMetrics().height())};
  }
  QSize sizeHint() const override { return minimumSizeHint(); }

 private:
  int natural_width() const {
    QMargins m = contentsMargins();
    // The text is measured without wrapping, so a short label stays as wide as its text, while a
    // long one is cut back to wrap_ in minimumSizeHint.
    int text = fontMetrics().size(Qt::TextShowMnemonic, QLabel::text()).width();
    return std::max(1, text + m.left() + m.right() + 2 * margin() + 1);
  }
  int wrap_;
};

// The in-place editor of list and tree labels: only the first column, and
// the dialog may refuse or change the new text before it is taken.
class LabelEditDelegate : public QStyledItemDelegate {
 public:
  LabelEditDelegate(QObject* parent, DialogBase* d, int id, bool list)
      : QStyledItemDelegate(parent), d_(d), id_(id), list_(list) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    if (index.column() != 0) return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    auto* e = qobject_cast<QLineEdit*>(editor);
    if (!e) return;
    std::string text = e->text().toStdString();
    // A list reports the row of the edited item. A tree reports -1, since a row number there
    // counts only among siblings and would not identify the item.
    int item = list_ && !index.parent().isValid() ? index.row() : -1;
    // A refusal leaves the model as it was. When the text is taken, it is stored before
    // EndLabelEdit is sent, so a handler that reads the item finds the new text.
    if (!d_->OnEndLabelEdit(id_, item, text)) return;
    model->setData(index, QString::fromStdString(text), Qt::EditRole);
    d_->OnCommand(id_, Notify::EndLabelEdit);
  }

 private:
  DialogBase* d_;
  int id_;
  bool list_;
};

}  // namespace

// Builds one template into a widget. The controls stand in rows in table
// order (Place::Beside joins the previous row of the same container). Each
// container (the window, every group box) lays its rows on a two-column
// grid: a row that starts with a label puts the label in the first column
// and its fields in the second, so the labels and their fields of a dialog
// line up; any other row spans both columns. Group boxes hold the controls
// that name them inside their frame's margins; a label alone on its row
// wraps, and is always as tall as its text needs at its width; OK, Cancel
// and Help stand in a button row at the bottom.
class TemplateBuilder {
 public:
  TemplateBuilder(DialogBase& d, QWidget* w) : d_(d), w_(w) {}

  bool build(const DialogTemplate& t) {
    QFontMetrics fm(w_->font());
    // Template sizes are in dialog units, a quarter of the average character width across and an
    // eighth of the character height down. Both bases are kept at 1 or more so that sizes do not
    // collapse to 0.
    base_x_ = std::max(1, fm.averageCharWidth());
    base_y_ = std::max(1, fm.height());
    // With a base width of 6, a template width of 300 wraps at 450 - 24 = 426 pixels, and one of 0
    // at 200 units, or 300 pixels. A very narrow template still gets 60 units.
    wrap_width_ = t.width > 0 ? std::max(px(t.width) - 24, px(60)) : px(kDefaultWrapDu);
    // Key 0 stands for the window itself, so a group box needs an id other than 0 to hold
    // controls.
    containers_[0] = Container{w_, {}, 0};
    if (!t.caption.empty()) w_->setWindowTitle(QString::fromStdString(t.caption));
    for (const ControlSpec& c : t.controls) {
      if (!add(c)) {
        // On failure nothing is laid out. The controls made so far are children of w_ and go when
        // the caller deletes it, as Create and DoModal both do.
        for (auto& [id, box] : containers_) box.rows.clear();
        return false;
      }
    }
    auto* root = new QVBoxLayout(w_);
    bool grows = lay_out(containers_[0], root);
    // Without a row that takes the spare height, a stretch takes it, so the rows stay together at
    // the top and the buttons at the bottom.
    if (!grows) root->addStretch(1);
    if (!buttons_.empty()) {
      auto* row = new QHBoxLayout;
      row->addStretch(1);
      for (QWidget* b : buttons_) row->addWidget(b);
      root->addLayout(row);
    }
    for (auto& [id, box] : containers_) {
      if (id == 0) continue;
      auto* inner = new QVBoxLayout(box.widget);
      if (!lay_out(box, inner)) inner->addStretch(1);
    }
    if (t.width > 0 || t.height > 0) w_->setMinimumSize(px(t.width), py(t.height));
    return true;
  }

 private:
  // Width at which a label alone on its row wraps when the template gives
  // no width of its own.
  static constexpr int kDefaultWrapDu = 200;

  // Points into the template's control table, so the table must not change or move while the
  // builder works.
  struct Item {
    const ControlSpec* spec;
    QWidget* w;
  };
  struct Container {
    QWidget* widget;
    std::vector<std::vector<Item>> rows;
    int depth;  // group boxes around it
  };

  // Divides after multiplying, to lose no more than the last fraction: 140 units at a base of 6
  // are 840 / 4 = 210 pixels.
  int px(int du) const { return du * base_x_ / 4; }
  int py(int du) const { return du * base_y_ / 8; }

  // The kinds that gain from extra height; a row holding one of them gets the vertical stretch.
  static bool tall(Kind k, uint32_t style) {
    return k == Kind::ListBox || k == Kind::ListView || k == Kind::TreeView ||
           (k == Kind::Edit && (style & ES_MULTILINE));
  }

  // Whether a control takes the width its row offers.
  bool grows(const Item& it, bool alone_in_field) const {
    const ControlSpec& c = *it.spec;
    switch (c.kind) {
      case Kind::Edit:
        if (c.style & ES_MULTILINE) return true;
        // A given width keeps a single-line edit from growing, and so does a short limit: an edit
        // for 3 characters gets its fixed width in add().
        return c.width == 0 && !(c.limit > 0 && c.limit <= kNarrowEdit);
      case Kind::ListBox:
      case Kind::ListView:
      case Kind::TreeView:
      case Kind::GroupBox:
      case Kind::Progress:
        return true;
      case Kind::Static:
        return alone_in_field;
      case Kind::Custom:
        // A custom control decides for itself, through the size policy its class has set.
        return it.w->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
      default:
        return false;
    }
  }
  static constexpr int kNarrowEdit = 10;

  // Lays the container's rows on its grid; true when a row takes the
  // height left over (a list, a tree, a group holding one).
  bool lay_out(Container& box, QVBoxLayout* outer) {
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid, 0);
    bool any_tall = false;
    int r = 0;
    for (size_t ri = 0; ri < box.rows.size(); ++ri) {
      auto& row = box.rows[ri];
      // Two template rows can become one grid row here, which is why ri and r are counted apart:
      // the second ++ri skips the row of fields just placed under their labels.
      if (ri + 1 < box.rows.size() && titles_row(row, box.rows[ri + 1])) {
        const bool tall_pair = place_titled(grid, r, row, box.rows[ri + 1]);
        if (tall_pair) grid->setRowStretch(r, 1);
        any_tall = any_tall || tall_pair;
        ++r;
        ++ri;
        continue;
      }
      bool row_tall = false;
      for (auto& it : row) row_tall = row_tall || tall(it.spec->kind, it.spec->style);
      const ControlSpec& first = *row[0].spec;
      if (first.kind == Kind::Static && row.size() > 1) {
        // The label names the first field of its row: its mnemonic goes there.
        auto* label = qobject_cast<QLabel*>(row[0].w);
        // Static controls are built as QLabel or as WrapLabel, which derives from it, so the cast
        // finds a label here.
        label->setAlignment((row_tall ? Qt::AlignTop : Qt::AlignVCenter) | Qt::AlignLeft);
        for (size_t i = 1; i < row.size(); ++i) {
          if (is_input(row[i].spec->kind)) {
            // add() had stripped the marks. The template's own text goes back in now that there is
            // a buddy: "&Folder:" then underlines the F, and Alt+F moves to the field.
            label->setText(QString::fromStdString(first.text));
            label->setBuddy(row[i].w);
            break;
          }
        }
        grid->addWidget(row[0].w, r, 0);
        place_field(grid, r, 1, 1, {row.begin() + 1, row.end()});
      } else if (names_field(row)) {
        // A choice that names the field beside it stands where labels do,
        // so its field lines up with the fields of the labelled rows.
        grid->addWidget(row[0].w, r, 0);
        place_field(grid, r, 1, 1, {row.begin() + 1, row.end()});
      } else {
        place_field(grid, r, 0, 2, row);
      }
      if (row_tall) grid->setRowStretch(r, 1);
      any_tall = any_tall || row_tall;
      ++r;
    }
    // The grid was added with stretch 0; without this its stretched rows would have no spare
    // height to share.
    if (any_tall) outer->setStretchFactor(grid, 1);
    return any_tall;
  }

  // A radio button followed by the field it chooses ("IP address: [...]").
  static bool names_field(const std::vector<Item>& row) {
    if (row.size() < 2 || row[0].spec->kind != Kind::Radio) return false;
    const Kind k = row[1].spec->kind;
    return k == Kind::Edit || k == Kind::ComboBox || k == Kind::Address || k == Kind::Custom;
  }

  // A row of labels only, over a row of as many controls and no label:
  // each label names the control below it.
  static bool titles_row(const std::vector<Item>& labels, const std::vector<Item>& fields) {
    // A single label over a single field is not taken as a pair of titles; each then gets a row of
    // its own.
    if (labels.size() < 2 || labels.size() != fields.size()) return false;
    for (const Item& it : labels)
      if (it.spec->kind != Kind::Static) return false;
    for (const Item& it : fields)
      if (it.spec->kind == Kind::Static || it.spec->kind == Kind::Spin) return false;
    return true;
  }

  // Lays each label above its control, side by side; a control the
  // template gives a width keeps it while the others take the room left.
  // True when the controls take the height left over.
  bool place_titled(QGridLayout* grid, int r, const std::vector<Item>& labels,
                    const std::vector<Item>& fields) {
    auto* pair = new QGridLayout;
    bool row_tall = false;
    bool any_free = false;
    // Tells whether some control can take the free width. If so, those with a width of their own
    // stay at it; if not, the ones that can grow share the width although they have one.
    for (const Item& it : fields) any_free = any_free || (grows(it, true) && it.spec->width == 0);
    for (size_t i = 0; i < labels.size(); ++i) {
      auto* label = qobject_cast<QLabel*>(labels[i].w);
      if (label && is_input(fields[i].spec->kind)) {
        label->setText(QString::fromStdString(labels[i].spec->text));
        label->setBuddy(fields[i].w);
      }
      const int col = static_cast<int>(i);
      pair->addWidget(labels[i].w, 0, col, Qt::AlignLeft | Qt::AlignBottom);
      const bool g = grows(fields[i], true);
      // An empty alignment lets the control fill its cell; with an alignment set it would stay at
      // its size hint.
      pair->addWidget(fields[i].w, 1, col, g ? Qt::Alignment() : Qt::AlignLeft | Qt::AlignTop);
      pair->setColumnStretch(col, g && (fields[i].spec->width == 0 || !any_free) ? 1 : 0);
      row_tall = row_tall || tall(fields[i].spec->kind, fields[i].spec->style);
    }
    if (row_tall) pair->setRowStretch(1, 1);
    grid->addLayout(pair, r, 0, 1, 2);
    return row_tall;
  }

  void place_field(QGridLayout* grid, int r, int col, int span, std::vector<Item> items) {
    // A lone control goes straight into the grid, where its alignment decides whether it fills the
    // cell. Several need a row layout of their own.
    if (items.size() == 1) {
      const Item& it = items[0];
      Qt::Alignment a = grows(it, true) ? Qt::Alignment() : Qt::AlignLeft;
      if (it.spec->kind == Kind::Icon || it.spec->kind == Kind::Picture) a |= Qt::AlignTop;
      grid->addWidget(it.w, r, col, 1, span, a);
      return;
    }
    auto* h = new QHBoxLayout;
    bool any_grows = false;
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& it = items[i];
      // An up-down control sits against its buddy, as one control.
      if (i + 1 < items.size() && items[i + 1].spec->kind == Kind::Spin) {
        // The pair has its own layout because the row's spacing would part the two. The extra ++i
        // steps over the up-down control, which has been placed here.
        auto* pair = new QHBoxLayout;
        pair->setSpacing(0);
        pair->addWidget(it.w, grows(it, false) ? 1 : 0);
        pair->addWidget(items[i + 1].w);
        h->addLayout(pair, grows(it, false) ? 1 : 0);
        any_grows = any_grows || grows(it, false);
        ++i;
        continue;
      }
      bool g = grows(it, false);
      any_grows = any_grows || g;
      Qt::Alignment a;
      if (it.spec->kind == Kind::Icon || it.spec->kind == Kind::Picture) a = Qt::AlignTop;
      h->addWidget(it.w, g ? 1 : 0, a);
    }
    // When nothing in the row grows, the stretch takes the spare width and keeps the controls
    // together at the left.
    if (!any_grows) h->addStretch(1);
    grid->addLayout(h, r, col, 1, span);
  }

  bool add(const ControlSpec& c) {
    // A group id not yet known falls back to the window, so a group box must stand before its
    // controls in the table.
    int gid = containers_.count(c.group) ? c.group : 0;
    // This reference is still used by place() after a group box has added its own entry; a
    // std::map does not move its elements on insertion, so it stays valid.
    Container& box = containers_[gid];
    QWidget* parent = box.widget;
    QString text = QString::fromStdString(c.text);
    QWidget* w = nullptr;
    // Radio buttons that follow one another form one group. Another kind of control between them
    // ends it, and so does WS_GROUP on a radio button, which starts the next.
    if (c.kind != Kind::Radio) radio_group_ = nullptr;
    switch (c.kind) {
      case Kind::Static: {
        bool alone = c.place != Place::Beside;
        // Inside a group box the label wraps earlier, by 12 units per level: at a base of 6, 300
        // pixels become 282 in the first box.
        QLabel* l = alone ? new WrapLabel(parent, wrap_width_ - box.depth * px(12)) : new QLabel(parent);
        l->setText(strip_mnemonic(text));
        if (c.style & SS_CENTER) l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        else if (c.style & SS_RIGHT) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        w = l;
        break;
      }
      case Kind::Edit: {
        if (c.style & ES_MULTILINE) {
          auto* e = new QPlainTextEdit(parent);
          e->setPlainText(text);
          e->setReadOnly(c.style & ES_READONLY);
          // The lambda takes the dialog's address and the id, not the builder, which is gone once
          // Build returns while the signals go on for the life of the control.
          QObject::connect(e, &QPlainTextEdit::textChanged,
                           [d = &d_, id = c.id] { d->dispatch(id, Notify::Changed); });
          w = e;
          break;
        }
        auto* e = make_edit(parent, c.id, c.style, c.limit);
        // With a text given, this already sends Changed, before the control is entered in items_.
        // A handler mapped by then cannot yet count on finding it by its id.
        e->setText(text);
        if (c.width == 0 && c.limit > 0 && c.limit <= kNarrowEdit) {
          QFontMetrics fm(e->font());
          // The width is one character more than the limit and at least 3: a limit of 3 gives four
          // zeros plus 16 pixels, a limit of 1 gives three.
          int chars = std::max(c.limit + 1, 3);
          e->setFixedWidth(fm.horizontalAdvance(QString(chars, QChar('0'))) + 16);
        }
        w = e;
        break;
      }
      case Kind::Button: {
        auto* b = new QPushButton(text, parent);
        // In a QDialog a push button is auto-default unless told otherwise and would take the
        // Enter key when focused; here Enter stays with the button marked BS_DEFPUSHBUTTON.
        b->setAutoDefault(false);
        if (c.style & BS_DEFPUSHBUTTON) b->setDefault(true);
        QObject::connect(b, &QPushButton::clicked,
                         [d = &d_, id = c.id] { d->dispatch(id, Notify::Clicked); });
        w = b;
        break;
      }
      case Kind::CheckBox: {
        auto* b = new QCheckBox(text, parent);
        // clicked is sent for a click and not for setChecked, so loading the dialog's data does
        // not run the handlers. The edits differ: textChanged also follows a change made by code.
        QObject::connect(b, &QCheckBox::clicked,
                         [d = &d_, id = c.id] { d->dispatch(id, Notify::Clicked); });
        w = b;
        break;
      }
      case Kind::Radio: {
        auto* b = new QRadioButton(text, parent);
        // Qt would otherwise make all radio buttons with the same parent exclude one another; here
        // the button group decides, so one container can hold several independent choices.
        b->setAutoExclusive(false);
        if (!radio_group_ || (c.style & WS_GROUP)) {
          radio_group_ = new QButtonGroup(w_);
          radio_group_->setExclusive(true);
        }
        radio_group_->addButton(b);
        QObject::connect(b, &QRadioButton::clicked,
                         [d = &d_, id = c.id] { d->dispatch(id, Notify::Clicked); });
        w = b;
        break;
      }
      case Kind::GroupBox: {
        auto* g = new QGroupBox(strip_mnemonic(text), parent);
        // From here on later controls can name this box as their group. The depth counts the boxes
        // around them and narrows their labels.
        if (c.id != 0) containers_[c.id] = Container{g, {}, box.depth + 1};
        w = g;
        break;
      }
      case Kind::ComboBox:
      case Kind::ComboList: {
        auto* cb = new QComboBox(parent);
        cb->setEditable(c.kind == Kind::ComboBox);
        // Without this, pressing Enter in an editable box would add the typed text to its list.
        cb->setInsertPolicy(QComboBox::NoInsert);
        cb->setMinimumContentsLength(kComboChars);
        if (c.style & CBS_SORT) cb->setProperty(kSortedProperty, true);
        // lineEdit() is null for a box that is not editable, so the limit and EditChange apply to
        // Kind::ComboBox alone.
        if (auto* le = cb->lineEdit()) {
          le->setProperty(kIdProperty, 1001);
          if (c.limit > 0) le->setMaxLength(c.limit);
          QObject::connect(cb, &QComboBox::editTextChanged,
                           [d = &d_, id = c.id] { d->dispatch(id, Notify::EditChange); });
        }
        // activated is sent for the user's choice, not for a selection made by code. The list box
        // below uses currentRowChanged, which is sent for both.
        QObject::connect(cb, &QComboBox::activated,
                         [d = &d_, id = c.id] { d->dispatch(id, Notify::SelChange); });
        w = cb;
        break;
      }
      case Kind::ListView:
        // A report list needs columns and becomes a tree widget; the other list views are treated
        // as plain list boxes.
        if (c.style & LVS_REPORT) {
          w = make_report_list(parent, c);
          break;
        }
        [[fallthrough]];
      case Kind::ListBox: {
        auto* l = new QListWidget(parent);
        if (c.style & LBS_SORT) l->setProperty(kSortedProperty, true);
        QObject::connect(l, &QListWidget::currentRowChanged,
                         [d = &d_, id = c.id] { d->dispatch(id, Notify::SelChange); });
        QObject::connect(l, &QListWidget::itemDoubleClicked,
                         [d = &d_, id = c.id] { d->dispatch(id, Notify::DblClk); });
        w = l;
        break;
      }
      case Kind::TreeView:
        w = make_tree(parent, c);
        break;
      case Kind::Progress: {
        // The dialogs that show a percentage show it in a label of their own.
        auto* p = new QProgressBar(parent);
        p->setRange(0, 100);
        p->setValue(0);
        p->setTextVisible(false);
        w = p;
        break;
      }
      case Kind::Icon: {
        auto* l = new QLabel(parent);
        QIcon icon = parent->style()->standardIcon(icon_for(c.text));
        l->setPixmap(icon.pixmap(32, 32));
        l->setAlignment(Qt::AlignTop);
        w = l;
        break;
      }
      case Kind::Picture: {
        auto* l = new QLabel(parent);
        // A side the template leaves at 0 becomes 32 pixels. The scaling below keeps the picture's
        // proportions, so one of its sides may end up shorter than asked.
        QSize size(c.width > 0 ? px(c.width) : 32, c.height > 0 ? py(c.height) : 32);
        QPixmap pix = picture(parent, c.text).pixmap(size);
        // Icons stop at their largest drawn size; the template's size counts.
        if (!pix.isNull() && pix.deviceIndependentSize().toSize() != size)
          pix = pix.scaled(size * pix.devicePixelRatio(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        l->setPixmap(pix);
        l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        w = l;
        break;
      }
      case Kind::Spin: {
        auto* u = new UpDown(parent);
        // A buddy id of 0 means the control built just before this one. A buddy named by id is
        // looked up among those built so far, so it has to stand earlier in the table.
        QWidget* buddy = c.buddy != 0 ? d_.GetDlgItem(c.buddy) : last_;
        u->SetBuddy(buddy);
        w = u;
        break;
      }
      case Kind::Address: {
        // An address has exactly four parts; another number makes the whole build fail, and the
        // dialog does not open.
        if (c.parts.size() != 4) return false;
        auto* a = new AddressBox(parent);
        std::vector<QWidget*> fields;
        for (int part : c.parts) {
          QLineEdit* e = make_edit(a, part, ES_NUMBER | ES_CENTER, 3);
          e->setFrame(false);
          e->setObjectName(QStringLiteral("ctl_%1").arg(part));
          // The fields are entered under their own ids, so the dialog can read and set each part
          // alone, while the id of the control finds the box around them.
          if (part != 0 && part != -1 && !d_.items_.count(part)) d_.items_[part] = e;
          fields.push_back(e);
        }
        a->SetFields(fields);
        w = a;
        break;
      }
      case Kind::Custom: {
        w = create_window(c.window_class, parent, c);
        if (!w) return false;
        break;
      }
    }
    w->setProperty(kIdProperty, c.id);
    w->setObjectName(QStringLiteral("ctl_%1").arg(c.id));
    if (c.style & WS_DISABLED) w->setEnabled(false);
    if (c.width > 0) w->setMinimumWidth(px(c.width));
    if (c.height > 0) w->setMinimumHeight(py(c.height));
    place(box, c, w);
    // An explicit hide is remembered by Qt, so showing the window later does not bring the control
    // up with the others.
    if (c.hidden) w->hide();
    // The ids 0 and -1 mark controls nobody looks up, such as plain texts. When an id comes twice,
    // the first control keeps it.
    if (c.id != 0 && c.id != -1 && !d_.items_.count(c.id)) d_.items_[c.id] = w;
    last_ = w;
    return true;
  }

  QLineEdit* make_edit(QWidget* parent, int id, uint32_t style, int limit) {
    auto* e = new QLineEdit(parent);
    if (limit > 0) e->setMaxLength(limit);
    if (style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
    if (style & ES_READONLY) e->setReadOnly(true);
    if (style & ES_CENTER) e->setAlignment(Qt::AlignHCenter);
    // The pattern also accepts an empty text, so the field can be cleared. The validator holds
    // back typed and pasted input; setText from code does not pass through it.
    if (style & ES_NUMBER)
      e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
    // setText sends textChanged again from inside this handler; the nested call finds nothing to
    // change, which ends it. As this is connected before the dispatch below, a typed "a" is
    // already "A" when Changed goes out, though it goes out twice. The cursor is put back because
    // setText moves it to the end.
    if (style & ES_UPPERCASE) {
      QObject::connect(e, &QLineEdit::textChanged, e, [e](const QString& s) {
        QString up = s;
        for (auto& ch : up) ch = upper_case(ch);
        if (up != s) {
          int pos = e->cursorPosition();
          e->setText(up);
          e->setCursorPosition(pos);
        }
      });
    }
    QObject::connect(e, &QLineEdit::textChanged,
                     [d = &d_, id] { d->dispatch(id, Notify::Changed); });
    return e;
  }

  QTreeWidget* make_report_list(QWidget* parent, const ControlSpec& c) {
    auto* l = new QTreeWidget(parent);
    // Marks this tree widget as a list in report form, since its class alone does not tell it from
    // a tree view.
    l->setProperty(kReportProperty, true);
    l->setRootIsDecorated(false);
    l->setUniformRowHeights(true);
    l->setAllColumnsShowFocus(true);
    // No header until the list has its first column (Qt would title it "1").
    l->setHeaderHidden(true);
    l->setSelectionMode((c.style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                  : QAbstractItemView::ExtendedSelection);
    if (!(c.style & LVS_NOSORTHEADER)) {
      QHeaderView* h = l->header();
      h->setSectionsClickable(true);
      // A click sorts by the column, a second click on it the other way
      // round; the view keeps the order it was given until then.
      QObject::connect(h, &QHeaderView::sectionClicked, l, [l](int column) {
        // No stored column means no sort yet. Three clicks on one column give ascending,
        // descending and ascending again, while a click on another column starts with ascending.
        const bool again = l->property(kSortColumnProperty).isValid() &&
                           l->property(kSortColumnProperty).toInt() == column;
        const Qt::SortOrder order =
            again && l->property(kSortOrderProperty).toInt() == Qt::AscendingOrder
                ? Qt::DescendingOrder
                : Qt::AscendingOrder;
        l->setProperty(kSortColumnProperty, column);
        l->setProperty(kSortOrderProperty, static_cast<int>(order));
        l->header()->setSortIndicatorShown(true);
        l->header()->setSortIndicator(column, order);
        l->sortItems(column, order);
      });
    }
    wire_view(l, c, (c.style & LVS_EDITLABELS) != 0, true);
    return l;
  }

  QTreeWidget* make_tree(QWidget* parent, const ControlSpec& c) {
    auto* t = new QTreeWidget(parent);
    t->setHeaderHidden(true);
    t->setColumnCount(1);
    // The expand marks of the top-level items need room at the left, which either style asks for.
    t->setRootIsDecorated((c.style & (TVS_HASBUTTONS | TVS_LINESATROOT)) != 0);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    wire_view(t, c, (c.style & TVS_EDITLABELS) != 0, false);
    return t;
  }

  void wire_view(QTreeWidget* v, const ControlSpec& c, bool editable, bool list) {
    v->setProperty(kEditableProperty, editable);
    if (editable) {
      v->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
      // The view does not take ownership of a delegate set on it, so it is made the delegate's
      // parent as well.
      v->setItemDelegate(new LabelEditDelegate(v, &d_, c.id, list));
    } else {
      v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    QObject::connect(v, &QTreeWidget::itemSelectionChanged,
                     [d = &d_, id = c.id] { d->dispatch(id, Notify::SelChange); });
    QObject::connect(v, &QTreeWidget::itemDoubleClicked,
                     [d = &d_, id = c.id] { d->dispatch(id, Notify::DblClk); });
  }

  void place(Container& box, const ControlSpec& c, QWidget* w) {
    // OK, Cancel and Help go to the button row by their id even if the template does not say so,
    // unless they are in a group box or placed beside another control.
    bool to_buttons = c.place == Place::ButtonRow ||
                      (c.kind == Kind::Button && c.group == 0 && c.place == Place::Below &&
                       (c.id == IDOK || c.id == IDCANCEL || c.id == IDHELP));
    if (to_buttons) {
      buttons_.push_back(w);
      return;
    }
    // Place::Beside as the first control of a container has no row to join and starts one.
    if (c.place != Place::Beside || box.rows.empty()) box.rows.emplace_back();
    box.rows.back().push_back(Item{&c, w});
  }

  static constexpr int kComboChars = 8;

  DialogBase& d_;
  QWidget* w_;
  int base_x_ = 6;
  int base_y_ = 13;
  int wrap_width_ = 300;
  std::map<int, Container> containers_;
  std::vector<QWidget*> buttons_;
  QButtonGroup* radio_group_ = nullptr;
  QWidget* last_ = nullptr;
};

// --- DialogBase ------------------------------------------------------------

DialogBase::DialogBase(Module& module, int template_id)
    : module_(module), template_id_(template_id), alive_(std::make_shared<int>(0)) {}

// alive_ goes first: timer calls still waiting in Qt's event queue hold a weak pointer to it and
// return without touching the dialog once it has expired. widget_ may already be null after
// DestroyWindow.
DialogBase::~DialogBase() {
  alive_.reset();
  timers_.reset();
  if (widget_) delete widget_.data();
}

// Fills items_ from the module's template. widget_ is set at the end, so after a failure the
// dialog has no window and no items, and w is still the caller's to delete.
bool DialogBase::Build(QWidget* w) {
  const DialogTemplate* t = module_.find_template(template_id_);
  if (!t) return false;
  items_.clear();
  TemplateBuilder b(*this, w);
  if (!b.build(*t)) {
    items_.clear();
    return false;
  }
  widget_ = w;
  if (auto* p = dynamic_cast<Paintable*>(w)) p->on_paint = [this](QPainter& painter) { OnPaint(painter); };
  return true;
}

// Calling it again with a window present succeeds without building or initialising anew. With init
// false the caller has to run OnInitDialog itself.
bool DialogBase::Create(QWidget* parent, bool init) {
  if (!ensure_application()) return false;
  if (widget_) return true;
  auto* w = new HostWidget(parent);
  if (!Build(w)) {
    delete w;
    return false;
  }
  if (parent && parent->layout()) parent->layout()->addWidget(w);
  if (init) OnInitDialog();
  return true;
}

// The timers, items and widget_ are cleared before the delete, so a handler that runs while the
// controls go down finds no window and no half-deleted control. OnDestroyWindow is called even
// when there was no window.
void DialogBase::DestroyWindow() {
  if (timers_) timers_->cancel_all();
  timer_ids_.clear();
  items_.clear();
  if (widget_) {
    QWidget* w = widget_;
    widget_ = nullptr;
    delete w;
  }
  OnDestroyWindow();
}

// Null for an unknown id. The text, check and enable methods below rest on that and do nothing, or
// return an empty value, when the control does not exist.
QWidget* DialogBase::GetDlgItem(int id) const {
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second;
}

std::string DialogBase::GetDlgItemText(int id) const {
  QWidget* w = GetDlgItem(id);
  QString s;
  if (auto* e = qobject_cast<QLineEdit*>(w)) s = e->text();
  else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) s = p->toPlainText();
  else if (auto* l = qobject_cast<QLabel*>(w)) s = l->text();
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) s = b->text();
  else if (auto* c = qobject_cast<QComboBox*>(w)) s = c->currentText();
  else if (auto* g = qobject_cast<QGroupBox*>(w)) s = g->title();
  else if (w) s = w->windowTitle();
  return s.toStdString();
}

void DialogBase::SetDlgItemText(int id, std::string_view text) {
  QWidget* w = GetDlgItem(id);
  QString s = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(s);
  else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setPlainText(s);
  else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(s);
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(s);
  else if (auto* c = qobject_cast<QComboBox*>(w)) {
    // A box with a fixed list can show only what it holds: the entry is sought without regard to
    // case, and when there is none, index -1 clears the selection.
    if (c->isEditable()) c->setEditText(s);
    else c->setCurrentIndex(c->findText(s, Qt::MatchFixedString));
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(s);
  else if (w) w->setWindowTitle(s);
}

// Spaces around the number are allowed, so " 12 " gives 12. An empty or unreadable text gives 0,
// which ok alone tells from a real 0.
int DialogBase::GetDlgItemInt(int id, bool* ok) const {
  bool good = false;
  int v = QString::fromStdString(GetDlgItemText(id)).trimmed().toInt(&good);
  if (ok) *ok = good;
  return good ? v : 0;
}

void DialogBase::SetDlgItemInt(int id, int value) { SetDlgItemText(id, std::to_string(value)); }

void DialogBase::CheckDlgButton(int id, int check) {
  auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id));
  if (!b) return;
  if (auto* cb = qobject_cast<QCheckBox*>(b); cb && check == 2) {
    // A check box is given its third state when it is first set to 2; from then on the user's
    // clicks pass through that state too.
    cb->setTristate(true);
    cb->setCheckState(Qt::PartiallyChecked);
    return;
  }
  // An exclusive group refuses to uncheck its checked button, so the rule is lifted for the moment
  // and put back. This is how a group comes to have none chosen.
  QButtonGroup* g = b->group();
  if (!check && g && g->exclusive()) {
    g->setExclusive(false);
    b->setChecked(false);
    g->setExclusive(true);
    return;
  }
  b->setChecked(check != 0);
}

int DialogBase::IsDlgButtonChecked(int id) const {
  auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id));
  if (!b) return 0;
  if (auto* cb = qobject_cast<QCheckBox*>(b); cb && cb->checkState() == Qt::PartiallyChecked)
    return 2;
  return b->isChecked() ? 1 : 0;
}

// The others are cleared before the chosen one is set, so the result is right even when the
// buttons do not share one group. Ids in the range without a button are passed over.
void DialogBase::CheckRadioButton(int first_id, int last_id, int check_id) {
  for (int id = first_id; id <= last_id; ++id) {
    if (id != check_id) CheckDlgButton(id, 0);
  }
  CheckDlgButton(check_id, 1);
}

int DialogBase::GetCheckedRadioButton(int first_id, int last_id) const {
  for (int id = first_id; id <= last_id; ++id) {
    if (IsDlgButtonChecked(id)) return id;
  }
  return 0;
}

void DialogBase::EnableDlgItem(int id, bool enable) {
  if (QWidget* w = GetDlgItem(id)) w->setEnabled(enable);
}

void DialogBase::ShowDlgItem(int id, bool show) {
  if (QWidget* w = GetDlgItem(id)) w->setVisible(show);
}

void DialogBase::GotoDlgCtrl(int id) {
  if (QWidget* w = GetDlgItem(id)) {
    w->setFocus(Qt::OtherFocusReason);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
  }
}

// Fails for what the user could not click either. isHidden tells whether the button itself was
// hidden, so this also works before the window is shown. click() runs the handlers before it
// returns.
bool DialogBase::ClickDlgItem(int id) {
  auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id));
  if (!b || !b->isEnabled() || b->isHidden()) return false;
  b->click();
  return true;
}

// The same DoDataExchange serves both directions: true moves the controls' values into the
// members, false the members into the controls. After a failure the remaining DDX calls do
// nothing, so later members keep their old values.
bool DialogBase::UpdateData(bool save) {
  DataExchange dx(*this, save);
  DoDataExchange(dx);
  return !dx.failed();
}

bool DialogBase::OnInitDialog() {
  UpdateData(false);
  return true;
}

bool DialogBase::OnCommand(int id, Notify code) {
  auto range = handlers_.equal_range({id, code});
  if (range.first == range.second) return false;
  // The handlers are copied before they run, so one that maps a further command cannot disturb the
  // loop.
  std::vector<std::function<void()>> run;
  for (auto it = range.first; it != range.second; ++it) run.push_back(it->second);
  for (auto& fn : run) fn();
  return true;
}

void DialogBase::MapCommand(int id, Notify code, std::function<void()> handler) {
  handlers_.emplace(std::make_pair(id, code), std::move(handler));
}

// The controls' signals come in here and go through the virtual OnCommand, so a derived class sees
// them before the mapped handlers if it overrides it.
void DialogBase::dispatch(int id, Notify code) { OnCommand(id, code); }

void DialogBase::SetTimer(int id, unsigned period_ms) {
  // As window timers: a shorter period (0 included) is raised to the 10 ms
  // minimum and stays periodic rather than firing once.
  constexpr unsigned kMinimumPeriodMs = 10;
  period_ms = std::max(period_ms, kMinimumPeriodMs);
  if (!timers_) timers_ = std::make_unique<platform::TimerQueue>(platform::clock());
  // One timer per id: setting it again replaces the one that is running.
  KillTimer(id);
  std::weak_ptr<int> alive = alive_;
  // The callback needs the queue's number for this timer, which is known only when schedule
  // returns. Both share this cell, which is filled right after.
  auto key = std::make_shared<uint64_t>(0);
  uint64_t tid = timers_->schedule(
      period_ms,
      [this, alive, id, key] {
        // The tick is posted to the application object, so OnTimer runs from its event loop. By
        // then the timer may have been stopped or set anew: the dialog must still exist, and the
        // number under this id must still be the one that posted the tick.
        QMetaObject::invokeMethod(
            qApp,
            [this, alive, id, key] {
              if (!alive.lock()) return;
              auto it = timer_ids_.find(id);
              if (it == timer_ids_.end() || it->second != *key) return;
              OnTimer(id);
            },
            Qt::QueuedConnection);
      },
      period_ms);
  *key = tid;
  timer_ids_[id] = tid;
}

// Erasing the entry also silences a tick already waiting in the event queue, which cancel alone
// could not call back.
void DialogBase::KillTimer(int id) {
  auto it = timer_ids_.find(id);
  if (it == timer_ids_.end()) return;
  if (timers_) timers_->cancel(it->second);
  timer_ids_.erase(it);
}

// --- data exchange ---------------------------------------------------------

void DataExchange::Fail(int id) {
  // Puts the user on the control to correct and makes the DDX calls that follow return at once, so
  // a single message is shown for each attempt.
  failed_ = true;
  dlg_.GotoDlgCtrl(id);
}

void DDX_Text(DataExchange& dx, int id, std::string& value) {
  if (dx.failed()) return;
  if (dx.save()) value = dx.dialog().GetDlgItemText(id);
  else dx.dialog().SetDlgItemText(id, value);
}

void DDX_Text(DataExchange& dx, int id, int& value) {
  if (dx.failed()) return;
  if (!dx.save()) {
    dx.dialog().SetDlgItemInt(id, value);
    return;
  }
  // value is written only after the text has been read as a number, so the member keeps its old
  // value on a bad entry. The message comes first, then Fail moves the focus to the edit.
  bool ok = false;
  int v = dx.dialog().GetDlgItemInt(id, &ok);
  if (!ok) {
    messages().Show("Please enter an integer.", dx.dialog().GetModule().title(),
                    MB_OK | MB_ICONEXCLAMATION);
    dx.Fail(id);
    return;
  }
  value = v;
}

void DDX_Check(DataExchange& dx, int id, int& value) {
  if (dx.failed()) return;
  if (dx.save()) value = dx.dialog().IsDlgButtonChecked(id);
  else dx.dialog().CheckDlgButton(id, value);
}

// index counts the buttons of the group that first_id belongs to, from 0 in the order they were
// added: with the second of three chosen it is 1, and -1 when none is.
void DDX_Radio(DataExchange& dx, int first_id, int& index) {
  if (dx.failed()) return;
  auto* first = qobject_cast<QAbstractButton*>(dx.dialog().GetDlgItem(first_id));
  if (!first || !first->group()) return;
  QList<QAbstractButton*> buttons = first->group()->buttons();
  if (dx.save()) {
    index = -1;
    for (int i = 0; i < buttons.size(); ++i) {
      if (buttons[i]->isChecked()) index = i;
    }
    return;
  }
  QButtonGroup* g = first->group();
  // With the group exclusive, the last checked button could not be cleared, and an index of -1
  // would leave the old choice standing.
  g->setExclusive(false);
  for (int i = 0; i < buttons.size(); ++i) buttons[i]->setChecked(i == index);
  g->setExclusive(true);
}

void DDX_CBIndex(DataExchange& dx, int id, int& index) {
  if (dx.failed()) return;
  QWidget* w = dx.dialog().GetDlgItem(id);
  if (dx.save()) index = GetCurSel(w);
  else SetCurSel(w, index);
}

void DDX_CBString(DataExchange& dx, int id, std::string& value) {
  if (dx.failed()) return;
  auto* c = qobject_cast<QComboBox*>(dx.dialog().GetDlgItem(id));
  if (!c) return;
  if (dx.save()) {
    value = c->currentText().toStdString();
    return;
  }
  QString s = QString::fromStdString(value);
  if (c->isEditable()) {
    c->setEditText(s);
    return;
  }
  // For a fixed list the whole entry is tried first, without regard to case, then one that begins
  // with the value: "Com" finds "Computer". No match clears the selection.
  int i = c->findText(s, Qt::MatchFixedString);
  if (i < 0) i = c->findText(s, Qt::MatchStartsWith);
  c->setCurrentIndex(i);
}

void DDX_LBIndex(DataExchange& dx, int id, int& index) {
  if (dx.failed()) return;
  QWidget* w = dx.dialog().GetDlgItem(id);
  if (dx.save()) index = GetCurSel(w);
  else SetCurSel(w, index);
}

void DDX_Control(DataExchange& dx, int id, ControlHandle& control) {
  // Attaches the handle on the first load and leaves it alone on later exchanges, so UpdateData
  // can be called repeatedly.
  if (dx.save() || control.GetWidget()) return;
  control.SubclassDlgItem(id, dx.dialog());
}

ControlHandle::~ControlHandle() = default;

// False when the dialog has no such control or the handle does not accept its widget.
bool ControlHandle::SubclassDlgItem(int id, DialogBase& parent) {
  QWidget* w = parent.GetDlgItem(id);
  return w && SubclassWidget(w);
}

// --- Dialog ----------------------------------------------------------------

Dialog::Dialog(Module& module, int template_id, QWidget* parent)
    : DialogBase(module, template_id), parent_(parent) {}

Dialog::~Dialog() = default;

int Dialog::DoModal() {
  // A second call while the dialog is open returns -1, as does a missing application or template,
  // so callers can tell "not shown" from the answers IDOK and IDCANCEL.
  if (running_ || !ensure_application()) return -1;
  auto* dlg = new HostDialog(parent_);
  if (!Build(dlg)) {
    delete dlg;
    return -1;
  }
  // Closing the window by other means than the Cancel button takes the same path as the button, so
  // an overridden OnCancel is run for both.
  dlg->on_reject = [this] { OnCancel(); };
  running_ = true;
  // Set before OnInitDialog, which may itself call EndDialog. The flag then keeps exec from
  // starting, as a done() that came before it would not end it.
  end_requested_ = false;
  result_ = IDCANCEL;
  OnInitDialog();
  if (!end_requested_) driver().on_open(*this);
  if (!end_requested_) dlg->exec();
  running_ = false;
  // Deletes the host dialog through widget_. The answer is in result_, a member, so it outlives
  // the window, and DoModal can be called again.
  DestroyWindow();
  return result_;
}

// Stores the answer before done(), which makes exec return into DoModal. Without a window the
// answer is simply kept.
void Dialog::EndDialog(int result) {
  result_ = result;
  end_requested_ = true;
  if (auto* d = qobject_cast<QDialog*>(widget())) d->done(result);
}

void Dialog::OnOK() {
  // A failed exchange has shown its message and set the focus; the dialog stays open.
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::OnHelp() {
  help().WinHelp(GetModule().help_file(), HELP_CONTEXT,
                 HID_BASE_RESOURCE + static_cast<uint32_t>(template_id()));
}

bool Dialog::OnCommand(int id, Notify code) {
  // Mapped handlers come first: one mapped to a click on IDOK replaces OnOK, and must then end the
  // dialog itself if it should close.
  if (DialogBase::OnCommand(id, code)) return true;
  if (code != Notify::Clicked) return false;
  switch (id) {
    case IDOK:
      OnOK();
      return true;
    case IDCANCEL:
      OnCancel();
      return true;
    case IDHELP:
      OnHelp();
      return true;
  }
  return false;
}

// --- focus -----------------------------------------------------------------

void focus_next_control(QWidget* w, bool previous) {
  if (!w) return;
  QWidget* c = w;
  // The chain is a ring, so the walk ends on coming back to w. The bound ends it too should w not
  // be met again.
  for (int guard = 0; guard < 10000; ++guard) {
    c = previous ? c->previousInFocusChain() : c->nextInFocusChain();
    if (!c || c == w) return;
    // The inner widgets of w are skipped, or leaving an address box would land in its own next
    // field.
    if (w->isAncestorOf(c)) continue;
    if (c->window() != w->window()) continue;
    // isVisibleTo asks whether the control would show along with its window, so the search works
    // before the window is on screen.
    if (!c->isEnabled() || !c->isVisibleTo(w->window())) continue;
    if (!(c->focusPolicy() & Qt::TabFocus)) continue;
    // A composite takes the focus on its own (its proxy or first field).
    c->setFocus(previous ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    if (auto* e = qobject_cast<QLineEdit*>(c)) e->selectAll();
    return;
  }
}

}  // namespace platform::ui
