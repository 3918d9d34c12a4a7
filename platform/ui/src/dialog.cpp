// Dialog templates built into widgets, dialogs, data exchange and the list
// helpers.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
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
#include <QVBoxLayout>

#include <algorithm>

#include "host_dialog.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace platform::ui {

namespace {

constexpr const char* kIdProperty = "brelloc_ctrl_id";
constexpr const char* kSortedProperty = "brelloc_sorted";

// Label texts lose their mnemonic marks where no buddy takes them.
QString strip_mnemonic(const QString& s) {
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
  const char c = platform::text::from_unicode(ch.unicode(), '\0');
  if (c == '\0') return ch.toUpper();
  return QChar(static_cast<char16_t>(platform::text::to_unicode(static_cast<uint8_t>(platform::text::to_upper(c)))));
}

bool is_input(Kind k) { return k != Kind::Static && k != Kind::GroupBox && k != Kind::Icon; }

}  // namespace

// Builds one template into a widget with automatic layouts: the controls
// stand in rows in table order (Place::Beside joins the previous row),
// group boxes hold the controls that name them, and OK, Cancel and Help
// stand in a button row at the bottom.
class TemplateBuilder {
 public:
  TemplateBuilder(DialogBase& d, QWidget* w) : d_(d), w_(w) {}

  bool build(const DialogTemplate& t) {
    QFontMetrics fm(w_->font());
    base_x_ = std::max(1, fm.averageCharWidth());
    base_y_ = std::max(1, fm.height());
    auto* root = new QVBoxLayout(w_);
    containers_[0] = Container{root, nullptr, w_};
    buttons_ = new QHBoxLayout;
    buttons_->addStretch(1);
    if (!t.caption.empty()) w_->setWindowTitle(QString::fromStdString(t.caption));
    for (size_t i = 0; i < t.controls.size(); ++i) {
      const ControlSpec& c = t.controls[i];
      bool next_beside = i + 1 < t.controls.size() && t.controls[i + 1].place == Place::Beside;
      if (!add(c, next_beside)) {
        delete buttons_;  // not yet in a layout: nobody else frees it
        buttons_ = nullptr;
        return false;
      }
    }
    root->addStretch(1);
    if (buttons_->count() > 1) root->addLayout(buttons_);
    else delete buttons_;
    if (t.width > 0 || t.height > 0) w_->setMinimumSize(px(t.width), py(t.height));
    return true;
  }

 private:
  struct Container {
    QVBoxLayout* layout;
    QHBoxLayout* row;
    QWidget* widget;
  };

  int px(int du) const { return du * base_x_ / 4; }
  int py(int du) const { return du * base_y_ / 8; }

  bool add(const ControlSpec& c, bool next_beside) {
    Container& box = containers_.count(c.group) ? containers_[c.group] : containers_[0];
    // A label standing beside the control after it names that control.
    QLabel* label_before = pending_buddy_;
    pending_buddy_ = nullptr;
    QWidget* parent = box.widget;
    QString text = QString::fromStdString(c.text);
    QWidget* w = nullptr;
    if (c.kind != Kind::Radio) radio_group_ = nullptr;
    switch (c.kind) {
      case Kind::Static: {
        auto* l = new QLabel(parent);
        bool alone = c.place != Place::Beside && !next_beside;
        l->setWordWrap(alone);
        l->setText(next_beside ? text : strip_mnemonic(text));
        if (c.style & SS_CENTER) l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        else if (c.style & SS_RIGHT) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (next_beside) pending_buddy_ = l;
        w = l;
        break;
      }
      case Kind::Edit: {
        if (c.style & ES_MULTILINE) {
          auto* e = new QPlainTextEdit(parent);
          e->setPlainText(text);
          e->setReadOnly(c.style & ES_READONLY);
          QObject::connect(e, &QPlainTextEdit::textChanged,
                           [d = &d_, id = c.id] { d->dispatch(id, Notify::Changed); });
          w = e;
          break;
        }
        auto* e = new QLineEdit(parent);
        e->setText(text);
        if (c.limit > 0) e->setMaxLength(c.limit);
        if (c.style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
        if (c.style & ES_READONLY) e->setReadOnly(true);
        if (c.style & ES_CENTER) e->setAlignment(Qt::AlignHCenter);
        if (c.style & ES_NUMBER)
          e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
        if (c.style & ES_UPPERCASE) {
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
                         [d = &d_, id = c.id] { d->dispatch(id, Notify::Changed); });
        w = e;
        break;
      }
      case Kind::Button: {
        auto* b = new QPushButton(text, parent);
        b->setAutoDefault(false);
        if (c.style & BS_DEFPUSHBUTTON) b->setDefault(true);
        QObject::connect(b, &QPushButton::clicked,
                         [d = &d_, id = c.id] { d->dispatch(id, Notify::Clicked); });
        w = b;
        break;
      }
      case Kind::CheckBox: {
        auto* b = new QCheckBox(text, parent);
        QObject::connect(b, &QCheckBox::clicked,
                         [d = &d_, id = c.id] { d->dispatch(id, Notify::Clicked); });
        w = b;
        break;
      }
      case Kind::Radio: {
        auto* b = new QRadioButton(text, parent);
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
        auto* inner = new QVBoxLayout(g);
        if (c.id != 0) containers_[c.id] = Container{inner, nullptr, g};
        w = g;
        break;
      }
      case Kind::ComboBox:
      case Kind::ComboList: {
        auto* cb = new QComboBox(parent);
        cb->setEditable(c.kind == Kind::ComboBox);
        cb->setInsertPolicy(QComboBox::NoInsert);
        if (c.style & CBS_SORT) cb->setProperty(kSortedProperty, true);
        if (auto* le = cb->lineEdit()) {
          le->setProperty(kIdProperty, 1001);
          if (c.limit > 0) le->setMaxLength(c.limit);
          QObject::connect(cb, &QComboBox::editTextChanged,
                           [d = &d_, id = c.id] { d->dispatch(id, Notify::EditChange); });
        }
        QObject::connect(cb, &QComboBox::activated,
                         [d = &d_, id = c.id] { d->dispatch(id, Notify::SelChange); });
        w = cb;
        break;
      }
      case Kind::ListBox:
      case Kind::ListView: {
        auto* l = new QListWidget(parent);
        if (c.style & LBS_SORT) l->setProperty(kSortedProperty, true);
        QObject::connect(l, &QListWidget::currentRowChanged,
                         [d = &d_, id = c.id] { d->dispatch(id, Notify::SelChange); });
        QObject::connect(l, &QListWidget::itemDoubleClicked,
                         [d = &d_, id = c.id] { d->dispatch(id, Notify::DblClk); });
        w = l;
        break;
      }
      case Kind::Progress: {
        auto* p = new QProgressBar(parent);
        p->setRange(0, 100);
        p->setValue(0);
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
      case Kind::Custom: {
        w = create_window(c.window_class, parent, c);
        if (!w) return false;
        break;
      }
    }
    if (label_before && is_input(c.kind)) label_before->setBuddy(w);
    w->setProperty(kIdProperty, c.id);
    w->setObjectName(QStringLiteral("ctl_%1").arg(c.id));
    if (c.style & WS_DISABLED) w->setEnabled(false);
    if (c.width > 0) w->setMinimumWidth(px(c.width));
    if (c.height > 0) w->setMinimumHeight(py(c.height));
    place(box, c, w);
    if (c.hidden) w->hide();
    if (c.id != 0 && c.id != -1 && !d_.items_.count(c.id)) d_.items_[c.id] = w;
    return true;
  }

  void place(Container& box, const ControlSpec& c, QWidget* w) {
    bool to_buttons = c.place == Place::ButtonRow ||
                      (c.kind == Kind::Button && c.group == 0 && c.place == Place::Below &&
                       (c.id == IDOK || c.id == IDCANCEL || c.id == IDHELP));
    if (to_buttons) {
      buttons_->addWidget(w);
      return;
    }
    if (c.place != Place::Beside || !box.row) {
      box.row = new QHBoxLayout;
      box.layout->addLayout(box.row);
    }
    int stretch = (c.kind == Kind::Edit || c.kind == Kind::ComboBox || c.kind == Kind::ComboList ||
                   c.kind == Kind::ListBox || c.kind == Kind::ListView ||
                   c.kind == Kind::GroupBox || c.kind == Kind::Progress ||
                   c.kind == Kind::Custom || (c.kind == Kind::Static && c.place == Place::Beside))
                      ? 1
                      : 0;
    box.row->addWidget(w, stretch);
  }

  DialogBase& d_;
  QWidget* w_;
  int base_x_ = 6;
  int base_y_ = 13;
  std::map<int, Container> containers_;
  QHBoxLayout* buttons_ = nullptr;
  QButtonGroup* radio_group_ = nullptr;
  QLabel* pending_buddy_ = nullptr;
};

// --- DialogBase ------------------------------------------------------------

DialogBase::DialogBase(Module& module, int template_id)
    : module_(module), template_id_(template_id), alive_(std::make_shared<int>(0)) {}

DialogBase::~DialogBase() {
  alive_.reset();
  timers_.reset();
  if (widget_) delete widget_.data();
}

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
    if (c->isEditable()) c->setEditText(s);
    else c->setCurrentIndex(c->findText(s, Qt::MatchFixedString));
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(s);
  else if (w) w->setWindowTitle(s);
}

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
    cb->setTristate(true);
    cb->setCheckState(Qt::PartiallyChecked);
    return;
  }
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

bool DialogBase::ClickDlgItem(int id) {
  auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id));
  if (!b || !b->isEnabled() || b->isHidden()) return false;
  b->click();
  return true;
}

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
  std::vector<std::function<void()>> run;
  for (auto it = range.first; it != range.second; ++it) run.push_back(it->second);
  for (auto& fn : run) fn();
  return true;
}

void DialogBase::MapCommand(int id, Notify code, std::function<void()> handler) {
  handlers_.emplace(std::make_pair(id, code), std::move(handler));
}

void DialogBase::dispatch(int id, Notify code) { OnCommand(id, code); }

void DialogBase::SetTimer(int id, unsigned period_ms) {
  // As window timers: a shorter period (0 included) is raised to the 10 ms
  // minimum and stays periodic rather than firing once.
  constexpr unsigned kMinimumPeriodMs = 10;
  period_ms = std::max(period_ms, kMinimumPeriodMs);
  if (!timers_) timers_ = std::make_unique<platform::TimerQueue>(platform::clock());
  KillTimer(id);
  std::weak_ptr<int> alive = alive_;
  auto key = std::make_shared<uint64_t>(0);
  uint64_t tid = timers_->schedule(
      period_ms,
      [this, alive, id, key] {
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

void DialogBase::KillTimer(int id) {
  auto it = timer_ids_.find(id);
  if (it == timer_ids_.end()) return;
  if (timers_) timers_->cancel(it->second);
  timer_ids_.erase(it);
}

// --- data exchange ---------------------------------------------------------

void DataExchange::Fail(int id) {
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
  if (dx.save() || control.GetWidget()) return;
  control.SubclassDlgItem(id, dx.dialog());
}

ControlHandle::~ControlHandle() = default;

bool ControlHandle::SubclassDlgItem(int id, DialogBase& parent) {
  QWidget* w = parent.GetDlgItem(id);
  return w && SubclassWidget(w);
}

// --- Dialog ----------------------------------------------------------------

Dialog::Dialog(Module& module, int template_id, QWidget* parent)
    : DialogBase(module, template_id), parent_(parent) {}

Dialog::~Dialog() = default;

int Dialog::DoModal() {
  if (running_ || !ensure_application()) return -1;
  auto* dlg = new HostDialog(parent_);
  if (!Build(dlg)) {
    delete dlg;
    return -1;
  }
  dlg->on_reject = [this] { OnCancel(); };
  running_ = true;
  end_requested_ = false;
  result_ = IDCANCEL;
  OnInitDialog();
  if (!end_requested_) driver().on_open(*this);
  if (!end_requested_) dlg->exec();
  running_ = false;
  DestroyWindow();
  return result_;
}

void Dialog::EndDialog(int result) {
  result_ = result;
  end_requested_ = true;
  if (auto* d = qobject_cast<QDialog*>(widget())) d->done(result);
}

void Dialog::OnOK() {
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::OnHelp() {
  help().WinHelp(GetModule().help_file(), HELP_CONTEXT,
                 HID_BASE_RESOURCE + static_cast<uint32_t>(template_id()));
}

bool Dialog::OnCommand(int id, Notify code) {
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
  for (int guard = 0; guard < 10000; ++guard) {
    c = previous ? c->previousInFocusChain() : c->nextInFocusChain();
    if (!c || c == w) return;
    if (w->isAncestorOf(c)) continue;
    if (c->window() != w->window()) continue;
    if (!c->isEnabled() || !c->isVisibleTo(w->window())) continue;
    if (!(c->focusPolicy() & Qt::TabFocus)) continue;
    // A composite takes the focus on its own (its proxy or first field).
    c->setFocus(previous ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    if (auto* e = qobject_cast<QLineEdit*>(c)) e->selectAll();
    return;
  }
}

// --- list helpers ----------------------------------------------------------

namespace {

bool sorted(QWidget* w) { return w && w->property(kSortedProperty).toBool(); }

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
  }
  return out;
}

}  // namespace

int InsertString(QWidget* w, int index, const std::string& text) {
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

bool SetItemData(QWidget* w, int index, uint32_t data) {
  if (index < 0 || index >= GetCount(w)) return false;
  if (auto* c = qobject_cast<QComboBox*>(w)) c->setItemData(index, data);
  else if (auto* l = qobject_cast<QListWidget*>(w)) l->item(index)->setData(Qt::UserRole, data);
  return true;
}

std::optional<uint32_t> GetItemData(QWidget* w, int index) {
  if (index < 0 || index >= GetCount(w)) return std::nullopt;
  QVariant v;
  if (auto* c = qobject_cast<QComboBox*>(w)) v = c->itemData(index);
  else if (auto* l = qobject_cast<QListWidget*>(w)) v = l->item(index)->data(Qt::UserRole);
  return v.isValid() ? v.toUInt() : 0u;
}

int GetCount(QWidget* w) {
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->count();
  if (auto* l = qobject_cast<QListWidget*>(w)) return l->count();
  return -1;
}

int GetCurSel(QWidget* w) {
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentIndex();
  if (auto* l = qobject_cast<QListWidget*>(w)) return l->currentRow();
  return -1;
}

bool SetCurSel(QWidget* w, int index) {
  int n = GetCount(w);
  if (n < 0 || index >= n) return false;
  if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentIndex(index < 0 ? -1 : index);
  else if (auto* l = qobject_cast<QListWidget*>(w)) l->setCurrentRow(index < 0 ? -1 : index);
  return index >= 0;
}

std::string GetItemText(QWidget* w, int index) {
  QStringList items = items_of(w);
  if (index < 0 || index >= items.size()) return {};
  return items[index].toStdString();
}

}  // namespace platform::ui
