/*
 * Paints the icons of print servers and groups at run time. DevicePicture and GroupPicture reduce
 * a list index to a Family and, for devices, a down flag. icon_of then has draw paint that
 * combination at 16 and at 32 pixels. draw lays the family's shape, the optional stripe and the
 * cross over each other in that order. The shape helpers work in 16-unit coordinates and so depend
 * on the scale that draw sets on the painter. Nothing is cached, so a call paints its pictures
 * anew.
 */
#include "pictures.h"

#include <QPainter>
#include <QPolygonF>
#include <QPixmap>

#include <algorithm>

#include "document.h"

namespace dravik32 {

namespace {

enum class Family { Miravo, Internal, FirstGen, Unknown, Dunmar };

// Drawn on a 16-unit square, scaled to the size asked for.
void draw_box(QPainter& p, QColor body, QColor front) {
  p.setPen(QPen(QColor(40, 40, 40), 0.8));
  // The top and the side of the box, seen from a little above.
  p.setBrush(body.lighter(125));
  p.drawPolygon(QPolygonF({QPointF(2, 7), QPointF(5, 4), QPointF(15, 4), QPointF(12, 7)}));
  p.setBrush(body.darker(130));
  p.drawPolygon(QPolygonF({QPointF(12, 7), QPointF(15, 4), QPointF(15, 10), QPointF(12, 13)}));
  p.setBrush(front);
  p.drawRect(QRectF(2, 7, 10, 6));
}

void draw_lights(QPainter& p, bool down) {
  p.setPen(Qt::NoPen);
  // When down, both lamps get the same grey, so no colour is left to suggest a running device.
  p.setBrush(down ? QColor(90, 90, 90) : QColor(40, 220, 60));
  p.drawRect(QRectF(3.5, 9, 1.6, 1.6));
  p.setBrush(down ? QColor(90, 90, 90) : QColor(250, 190, 40));
  p.drawRect(QRectF(6, 9, 1.6, 1.6));
}

void draw_card(QPainter& p) {
  // A network card: the board, its chips, its edge contacts and bracket.
  p.setPen(QPen(QColor(20, 70, 20), 0.8));
  p.setBrush(QColor(40, 140, 60));
  p.drawRect(QRectF(1.5, 4, 11.5, 8));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 30, 30));
  p.drawRect(QRectF(3, 5.5, 3.5, 3));
  p.drawRect(QRectF(7.5, 5.5, 2.5, 2.5));
  p.setBrush(QColor(220, 180, 40));
  for (int i = 0; i < 5; ++i) p.drawRect(QRectF(3 + i * 2, 12, 1.2, 2));
  p.setPen(QPen(QColor(60, 60, 60), 0.8));
  p.setBrush(QColor(190, 190, 200));
  p.drawRect(QRectF(13, 2.5, 1.8, 11));
}

void draw_question(QPainter& p, int size) {
  p.setPen(QPen(QColor(40, 40, 40), 0.8));
  p.setBrush(QColor(255, 255, 225));
  p.drawEllipse(QRectF(2, 2, 12, 12));
  QFont f = p.font();
  f.setBold(true);
  // The sign is drawn in real pixels, not in the 16-unit square, so its size follows the pixmap:
  // 32 * 10 / 16 = 20 pixels, or 10 at size 16. The save and restore around resetTransform bring
  // the scale back for whatever is painted next.
  f.setPixelSize(std::max(6, size * 10 / 16));
  p.save();
  p.resetTransform();
  p.setFont(f);
  p.setPen(QColor(0, 0, 160));
  p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
  p.restore();
}

void draw_cross(QPainter& p) {
  p.setPen(QPen(QColor(210, 0, 0), 2.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(9, 9), QPointF(14.5, 14.5));
  p.drawLine(QPointF(14.5, 9), QPointF(9, 14.5));
}

// A stripe across a box's front: tells two models of one family apart.
void draw_stripe(QPainter& p, QColor colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  // Fits between the front's upper edge at 7 and the lamps, which begin at 9: the stripe covers
  // 7.6 to 8.7.
  p.drawRect(QRectF(2.5, 7.6, 9, 1.1));
}

QPixmap draw(Family family, bool down, int size, QColor stripe = QColor()) {
  QPixmap pix(size, size);
  // A new pixmap holds undefined pixels, so it is cleared before anything is drawn.
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 16.0, size / 16.0);
  switch (family) {
    case Family::Miravo:  // the external print server: a grey box
      draw_box(p, QColor(150, 155, 165), QColor(185, 190, 200));
      draw_lights(p, down);
      break;
    case Family::FirstGen:  // the first generation's beige box
      draw_box(p, QColor(200, 185, 150), QColor(225, 212, 180));
      draw_lights(p, down);
      break;
    case Family::Dunmar:  // the dark blue box of the wireless models
      draw_box(p, QColor(40, 60, 130), QColor(70, 95, 170));
      p.setPen(QPen(QColor(40, 40, 40), 0.9));
      p.drawLine(QPointF(13.5, 5), QPointF(13.5, 0.8));
      draw_lights(p, down);
      break;
    case Family::Internal:
      draw_card(p);
      break;
    case Family::Unknown:
      draw_question(p, size);
      break;
  }
  // A default QColor is invalid and stands for no stripe.
  if (stripe.isValid()) draw_stripe(p, stripe);
  if (down) draw_cross(p);
  // Painting must end before the pixmap is handed out.
  p.end();
  return pix;
}

QIcon icon_of(Family family, bool down, QColor stripe = QColor()) {
  QIcon icon;
  for (int size : {16, 32}) icon.addPixmap(draw(family, down, size, stripe));
  return icon;
}

}  // namespace

QIcon DevicePicture(int index) {
  // An index out of range is pulled to the nearest end: one above kIconDunmarDown shows the
  // crossed-out Dunmar box.
  const int i = std::clamp(index, 0, static_cast<int>(kIconDunmarDown));
  Family family = Family::Unknown;
  switch (i) {
    case kIconMiravo: case kIconMiravoDown: family = Family::Miravo; break;
    case kIconInternal: case kIconInternalDown: family = Family::Internal; break;
    case kIconFirstGen: case kIconFirstGenDown: family = Family::FirstGen; break;
    case kIconDunmar: case kIconDunmarDown: family = Family::Dunmar; break;
    default: break;
  }
  // An index that falls to Family::Unknown is in none of these cases, so the question mark is
  // never crossed out.
  const bool down = i == kIconMiravoDown || i == kIconInternalDown || i == kIconFirstGenDown ||
                    i == kIconDunmarDown;
  return icon_of(family, down);
}

QIcon GroupPicture(int index) {
  switch (index) {
    case kGroupDunmar: return icon_of(Family::Dunmar, false);
    // Same grey box as kGroupMiravo; the blue stripe is the sole difference. kGroupSendra and
    // kGroupColvy differ in the same way.
    case kGroupMiravo100: return icon_of(Family::Miravo, false, QColor(30, 90, 200));
    case kGroupMiravo: return icon_of(Family::Miravo, false);
    case kGroupInternal: return icon_of(Family::Internal, false);
    case kGroupSendra: return icon_of(Family::FirstGen, false, QColor(150, 60, 40));
    case kGroupColvy: return icon_of(Family::FirstGen, false);
    default: return QIcon();
  }
}

}  // namespace dravik32
