/*
 * Gives a standard push button a drawn look while Qt goes on handling its clicks and focus. After
 * SubclassWidget has attached it, an event filter answers paint events with the image from render,
 * which stacks background, state picture and caption. Enter and Leave are reported to the surface,
 * and state reads them back from there, so a single record says which button is under the mouse.
 */
#include "menu_button.h"

#include <QBitmap>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace tolvane {

CMenuBitmapButton::CMenuBitmapButton(MenuSurface& surface, int id, Look look, const PictureSource& pictures)
    : surface_(surface), id_(id), look_(std::move(look)) {
  // A picture the source lacks leaves its slot empty, and pick_state then chooses another state.
  const auto& ids = look_.depth > 7 ? kButtonPicturesDeep : kButtonPicturesShallow;
  for (int s = 0; s < kStates; ++s)
    if (auto p = pictures(ids[s])) pictures_[s] = p->image.convertToFormat(QImage::Format_ARGB32);
}

bool CMenuBitmapButton::SubclassWidget(QWidget* w) {
  auto* b = qobject_cast<QPushButton*>(w);
  // One handle takes one button; a second call is refused while the first button lives.
  if (!b || button_) return false;
  button_ = b;
  b->setFont(look_.font);
  b->setAttribute(Qt::WA_Hover);
  b->installEventFilter(this);
  if (pictures_[kNormal]) b->setFixedSize(pictures_[kNormal]->size());
  return true;
}

QSize CMenuBitmapButton::normal_size() const { return pictures_[kNormal] ? pictures_[kNormal]->size() : QSize(); }

ButtonState CMenuBitmapButton::state() const {
  std::array<bool, kStates> have{};
  for (int s = 0; s < kStates; ++s) have[s] = bool(pictures_[s]);
  const bool over = surface_.active() && surface_.mouse_over() == id_;
  QPushButton* b = push_button();
  if (!b) return kNormal;
  return pick_state(over, b->isDown(), b->hasFocus(), !b->isEnabled(), have);
}

QImage CMenuBitmapButton::render() const {
  QPushButton* b = push_button();
  if (!b) return {};
  const QRect place = b->geometry();
  QImage out(place.size(), QImage::Format_ARGB32);
  out.fill(Qt::transparent);
  QPainter p(&out);
  // The part of the dialog's picture under the button.
  if (const Picture* bg = surface_.background()) p.drawImage(QPoint(0, 0), bg->image, place);
  const ButtonState s = state();
  if (const auto& picture = pictures_[s]) {
    // The picture's pixels of its top left colour let the background through.
    QImage pic = *picture;
    const QRgb key = pic.pixel(0, 0);
    const QImage mask = pic.createMaskFromColor(key, Qt::MaskOutColor);
    pic.setAlphaChannel(mask);
    p.drawImage(QPoint(0, 0), pic);
  }
  p.setFont(look_.font);
  const QFontMetrics fm(look_.font);
  // This is the baseline that centres the text: height 30, ascent 12 and descent 4 give 19, so the
  // text spans 7 to 23.
  QPoint at(look_.text_offset, (place.height() + fm.ascent() - fm.descent()) / 2);
  if (b->isDown()) at += look_.pressed_offset;
  draw_caption(p, b->text(), at, look_.text_colour);
  return out;
}

bool CMenuBitmapButton::eventFilter(QObject* watched, QEvent* event) {
  // The type first: a button being destroyed still sends events.
  const QEvent::Type type = event->type();
  if (type != QEvent::Paint && type != QEvent::Enter && type != QEvent::Leave) return false;
  if (watched != button_.data()) return false;
  if (type == QEvent::Paint) {
    QPainter p(button_.data());
    p.drawImage(QPoint(0, 0), render());
    // True keeps the button from painting itself over the image.
    return true;
  }
  // Leave clears the record only if it still names this button, so it cannot wipe out another
  // button's Enter.
  if (type == QEvent::Enter) surface_.set_mouse_over(id_);
  else if (surface_.mouse_over() == id_) surface_.set_mouse_over(0);
  return false;
}

}  // namespace tolvane
