#include "side_picture.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <map>
#include <memory>
#include <vector>

#include "quenlin.h"
#include "resources.h"

namespace jastel {

namespace {

constexpr int kSize = 64;

struct Shared {
  std::unique_ptr<QPixmap> pixmap;
  int uses = 0;
};
std::map<int, Shared>& shared() {
  static std::map<int, Shared> pictures;
  return pictures;
}

// The sixteen colours of a 4-bit display.
QVector<QRgb> sixteen_colours() {
  return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
          qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
          qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
          qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// A printer before a sky; on the last page with a tick beside it.
QImage draw(bool last_page) {
  QImage img(kSize, kSize, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, kSize);
  sky.setColorAt(0, QColor(20, 60, 150));
  sky.setColorAt(1, QColor(120, 170, 230));
  p.fillRect(img.rect(), sky);
  p.setPen(QPen(QColor(40, 40, 40), 1.5));
  p.setBrush(QColor(245, 245, 245));
  p.drawRect(QRectF(18, 10, 28, 18));  // paper
  p.setBrush(QColor(190, 190, 195));
  p.drawRoundedRect(QRectF(8, 26, 48, 20), 3, 3);  // body
  p.setBrush(QColor(230, 230, 230));
  p.drawRect(QRectF(16, 42, 32, 12));  // tray
  p.setBrush(QColor(0, 170, 0));
  p.drawEllipse(QRectF(47, 30, 5, 5));  // lamp
  if (last_page) {
    QPainterPath tick;
    tick.moveTo(36, 14);
    tick.lineTo(44, 22);
    tick.lineTo(60, 4);
    p.setPen(QPen(QColor(0, 160, 0), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  }
  p.end();
  return img;
}

QImage make(int id) {
  switch (id) {
    case kPictureStandard: return draw(false);
    case kPictureLastPage: return draw(true);
    case kPictureStandardLow: return draw(false).convertToFormat(QImage::Format_Indexed8, sixteen_colours());
    case kPictureLastPageLow: return draw(true).convertToFormat(QImage::Format_Indexed8, sixteen_colours());
    default: return {};
  }
}

}  // namespace

int side_picture_id(bool last_page, int bits_per_pixel) {
  if (bits_per_pixel >= 8) return last_page ? kPictureLastPage : kPictureStandard;
  return last_page ? kPictureLastPageLow : kPictureStandardLow;
}

int picture_frame_of(int template_id) {
  static const std::map<int, int> frames = {
      {kIntroPage, 1037},      {kPrintModePage, 1038},     {kDiscoveryPage, 1039},
      {kDriverPage, 1031},     {kReplaceDriverPage, 1035}, {kDosPrintingPage, 1025},
      {kPrinterNamePage, 1036}, {kTestPage, 1022},         {kSetupProgramPage, 1026},
  };
  auto it = frames.find(template_id);
  return it == frames.end() ? 0 : it->second;
}

std::optional<int>& display_bits_per_pixel() {
  static std::optional<int> bits;
  return bits;
}

int display_bits() {
  if (!display_bits_per_pixel()) display_bits_per_pixel() = GetDisplayBitsPerPixel();
  return *display_bits_per_pixel();
}

const QPixmap* take_side_picture(int id) {
  Shared& s = shared()[id];
  if (!s.pixmap) {
    const QImage img = make(id);
    if (img.isNull()) return nullptr;
    s.pixmap = std::make_unique<QPixmap>(QPixmap::fromImage(img));
  }
  ++s.uses;
  return s.pixmap.get();
}

void release_side_picture(int id) {
  auto it = shared().find(id);
  if (it == shared().end() || it->second.uses == 0) return;
  if (--it->second.uses == 0) shared().erase(it);
}

int side_picture_uses(int id) {
  auto it = shared().find(id);
  return it == shared().end() ? 0 : it->second.uses;
}

}  // namespace jastel
