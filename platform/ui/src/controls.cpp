// The up-down control and the address box.
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>

#include "platform/ui.h"

namespace platform::ui {

// --- UpDown ------------------------------------------------------------------

UpDown::UpDown(QWidget* parent) : QWidget(parent) {
  // The control takes no focus, so the arrow keys reach it through the event filter on its buddy.
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// low may be greater than high: the limits then swap for clamping, and Step counts the other way.
// Text already in the buddy is not clamped here.
void UpDown::SetRange(int low, int high) {
  low_ = low;
  high_ = high;
}

// The filter must come off the old buddy first, or its arrow keys would go on stepping the new
// one. The size hint follows the buddy's height, hence the geometry update.
void UpDown::SetBuddy(QWidget* buddy) {
  if (buddy_) buddy_->removeEventFilter(this);
  buddy_ = buddy;
  if (buddy_) buddy_->installEventFilter(this);
  updateGeometry();
}

namespace {
QString buddy_text(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  return {};
}
}  // namespace

// No position is stored; the buddy's text is the value. With a range of 0 to 255, "300" reads as
// 255, and an empty or non-numeric text as 0, the lower limit.
int UpDown::GetPos() const {
  const int lo = std::min(low_, high_);
  const int hi = std::max(low_, high_);
  bool ok = false;
  int v = buddy_text(buddy_).trimmed().toInt(&ok);
  if (!ok) return lo;
  return std::clamp(v, lo, hi);
}

void UpDown::SetPos(int pos) {
  const int v = std::clamp(pos, std::min(low_, high_), std::max(low_, high_));
  if (auto* e = qobject_cast<QLineEdit*>(buddy_.data())) e->setText(QString::number(v));
}

void UpDown::Step(int n) {
  if (!isEnabled() || n == 0) return;
  // In a range from 10 down to 0 the up arrow moves towards 0: Step(1) at 4 gives 3.
  const int direction = high_ >= low_ ? 1 : -1;
  const int before = GetPos();
  // SetPos writes through setText, which clears the edit's modified flag, so the flag has to be
  // set after this call and not before.
  SetPos(before + n * direction);
  // A step is the user's change of the edit, as typing would be.
  if (auto* e = qobject_cast<QLineEdit*>(buddy_.data())) e->setModified(true);
}

QSize UpDown::sizeHint() const {
  int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) + 2;
  int h = buddy_ ? buddy_->sizeHint().height() : QLineEdit().sizeHint().height();
  return {w, h};
}

void UpDown::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int half = height() / 2;
  // The lower half takes the odd pixel: a height of 21 gives 10 above and 11 below, so no row is
  // left unpainted.
  const QRect halves[2] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
  const QStyle::PrimitiveElement arrows[2] = {QStyle::PE_IndicatorArrowUp,
                                              QStyle::PE_IndicatorArrowDown};
  for (int i = 0; i < 2; ++i) {
    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = halves[i];
    button.state |= QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &p, this);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = halves[i].adjusted(3, 2, -3, -2);
    style()->drawPrimitive(arrows[i], &arrow, &p, this);
  }
}

void UpDown::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // One press is one step; holding the button down does not repeat it. The focus then goes to the
  // buddy, so typing can go on there.
  Step(e->position().y() < height() / 2.0 ? 1 : -1);
  if (buddy_) buddy_->setFocus(Qt::MouseFocusReason);
}

// Up and Down are consumed even when the value is already at its limit, so the edit does not see
// them; other keys pass through to it.
bool UpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == buddy_ && event->type() == QEvent::KeyPress && isEnabled()) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
      Step(key->key() == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// --- AddressBox ----------------------------------------------------------------

AddressBox::AddressBox(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::IBeamCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The fields become children of the box, which Qt then deletes with it. Their own frames are
// turned off because the box paints one frame around them together.
void AddressBox::SetFields(const std::vector<QWidget*>& fields) {
  fields_ = fields;
  // The empty case is tested apart because size() is unsigned, and 0 - 1 would ask for a huge
  // vector.
  dots_.assign(fields_.empty() ? 0 : fields_.size() - 1, QRect());
  for (QWidget* f : fields_) {
    f->setParent(this);
    if (auto* e = qobject_cast<QLineEdit*>(f)) {
      e->setFrame(false);
      e->setAlignment(Qt::AlignCenter);
    }
    f->installEventFilter(this);
    f->show();
  }
  // The box itself takes no focus; set before the proxy, since a focus
  // policy set on a widget with a proxy passes on to the proxy, and the
  // first field would then take no clicks or tabs.
  setFocusPolicy(Qt::NoFocus);
  if (!fields_.empty()) setFocusProxy(fields_.front());
  apply_colours();
  updateGeometry();
}

// Room for four digits per field, one more than an address part needs, plus the dots and the
// frame. An empty box is measured as if it had one field.
QSize AddressBox::sizeHint() const {
  QFontMetrics fm(font());
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  const int n = std::max<int>(1, static_cast<int>(fields_.size()));
  const int w = n * fm.horizontalAdvance(QStringLiteral("0000")) +
                (n - 1) * fm.horizontalAdvance('.') + 2 * frame;
  const int field_h = fields_.empty() ? fm.height() + 4 : fields_.front()->sizeHint().height();
  return {w, field_h + 2 * frame + 2};
}

QRect AddressBox::inner() const {
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  return rect().adjusted(frame, frame, -frame, -frame);
}

// Fields and dots share the width: f = (W - (n-1)d) / n, each dot d wide between them.
void AddressBox::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (fields_.empty()) return;
  const QRect r = inner();
  const int n = static_cast<int>(fields_.size());
  const int d = QFontMetrics(font()).horizontalAdvance('.');
  // The division drops the remainder: with W = 163, n = 4 and d = 4, f is 151 / 4 = 37 and the
  // step 41, so the last field ends at 160 and 3 pixels stay free at the right.
  const int f = (r.width() - (n - 1) * d) / n;
  const int s = f + d;
  for (int i = 0; i < n; ++i) fields_[i]->setGeometry(r.x() + i * s, r.y(), f, r.height());
  for (int i = 0; i + 1 < n; ++i) dots_[i] = QRect(r.x() + f + i * s, r.y(), d, r.height());
}

// Gives the fields the same background as the box. It is set for the disabled state too, so one
// disabled field among enabled ones does not show as a patch of another colour.
void AddressBox::apply_colours() {
  const bool grey = greyed();
  QPalette p = palette();
  const QColor back = grey ? p.color(QPalette::Active, QPalette::Button)
                           : p.color(QPalette::Active, QPalette::Base);
  for (QWidget* f : fields_) {
    QPalette fp = f->palette();
    fp.setColor(QPalette::Base, back);
    fp.setColor(QPalette::Disabled, QPalette::Base, back);
    f->setPalette(fp);
  }
  update();
}

// One enabled field is enough to keep the box from looking grey. The test for empty matters
// because none_of is true of an empty list.
bool AddressBox::greyed() const {
  if (!isEnabled()) return true;
  return !fields_.empty() && std::none_of(fields_.begin(), fields_.end(),
                                          [](QWidget* f) { return f->isEnabled(); });
}

// Watches the fields for being enabled or disabled one by one, which the box itself gets no event
// for. The event is passed on, not consumed.
bool AddressBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::EnabledChange &&
      std::find(fields_.begin(), fields_.end(), watched) != fields_.end())
    apply_colours();
  return QWidget::eventFilter(watched, event);
}

void AddressBox::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) apply_colours();
}

void AddressBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool grey = greyed();
  p.fillRect(rect(), grey ? palette().color(QPalette::Active, QPalette::Button)
                          : palette().color(QPalette::Active, QPalette::Base));
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  frame.state |= QStyle::State_Sunken;
  style()->drawPrimitive(QStyle::PE_FrameLineEdit, &frame, &p, this);
  // The dots follow a stricter rule than the background: a single disabled field turns them to the
  // disabled text colour, though the box stays white until the last field is disabled.
  bool enabled = isEnabled();
  for (QWidget* f : fields_) enabled = enabled && f->isEnabled();
  p.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  const int descent = QFontMetrics(font()).descent();
  for (const QRect& r : dots_) {
    p.drawText(r.adjusted(0, 0, 0, -descent), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
               QStringLiteral("."));
  }
}

}  // namespace platform::ui
