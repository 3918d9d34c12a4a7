/*
 * Draws the wizard's side pictures in code, packs them as bitmaps for the resource module, and
 * lends them to pages by use count. The bitmaps are made while the module is built; a pixmap is
 * loaded from them only when a page first takes it. Pixmap, palette and count sit in one map entry
 * per picture number, which disappears with the last release. Nothing locks that map, so take and
 * release belong on the GUI thread.
 */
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

#include "platform/bytes.h"
#include "quenlin.h"
#include "resources.h"

namespace jastel {

namespace {

constexpr int kSize = 64;

// A null pixmap means the picture is not loaded yet; uses counts the takes not yet released.
struct Shared {
  std::unique_ptr<QPixmap> pixmap;
  std::vector<uint32_t> palette;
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
  // Drawn in 32-bit colour because QPainter cannot paint on an indexed image; make() reduces the
  // colours afterwards.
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
  // Painting must end before the image is returned, or the painter would still be active on it.
  p.end();
  return img;
}

// An indexed picture as a packed device-independent bitmap of `bits` bits
// per pixel (4 or 8): header, colour table, rows bottom up.
std::vector<uint8_t> packed_dib(const QImage& img, int bits) {
  const int w = img.width(), h = img.height();
  // Bitmap rows are padded to whole 4-byte units. At 64 pixels, 4 bits give 32 bytes and 8 bits
  // give 64; a width of 10 at 4 bits needs 40 bits and takes 8 bytes.
  const int row_bytes = ((w * bits + 31) / 32) * 4;
  const QVector<QRgb> table = img.colorTable();
  platform::ByteWriter out;
  // The 40-byte header comes first. A positive height announces rows stored bottom up, which the
  // loop below must match.
  out.u32le(40).u32le(static_cast<uint32_t>(w)).u32le(static_cast<uint32_t>(h)).u16le(1);
  out.u16le(static_cast<uint16_t>(bits)).u32le(0).u32le(static_cast<uint32_t>(row_bytes * h));
  // The number of colours is written out because an 8-bit picture may have fewer than 256, and a
  // reader finds the first row by it.
  out.u32le(2835).u32le(2835).u32le(static_cast<uint32_t>(table.size())).u32le(0);
  for (QRgb c : table) out.u8(static_cast<uint8_t>(qBlue(c))).u8(static_cast<uint8_t>(qGreen(c))).u8(static_cast<uint8_t>(qRed(c))).u8(0);
  for (int y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(static_cast<size_t>(row_bytes), 0);
    const uchar* line = img.constScanLine(y);
    for (int x = 0; x < w; ++x) {
      // At 4 bits two pixels share a byte, the left one in the high half: x = 5 lands in the low
      // half of byte 2.
      if (bits == 8) row[static_cast<size_t>(x)] = line[x];
      else row[static_cast<size_t>(x / 2)] |= static_cast<uint8_t>((line[x] & 0x0F) << (x % 2 ? 0 : 4));
    }
    out.bytes(row.data(), row.size());
  }
  return out.take();
}

// The 8-bit pictures get a colour table chosen by Qt from the drawing; the low-colour ones are
// fitted to the fixed sixteen, so their indexes fit in 4 bits.
std::vector<uint8_t> make(int id) {
  const bool last = id == kPictureLastPage || id == kPictureLastPageLow;
  const QImage drawn = draw(last);
  if (id == kPictureStandard || id == kPictureLastPage)
    return packed_dib(drawn.convertToFormat(QImage::Format_Indexed8), 8);
  return packed_dib(drawn.convertToFormat(QImage::Format_Indexed8, sixteen_colours()), 4);
}

}  // namespace

void add_side_pictures(platform::ui::Module& module) {
  for (int id : {kPictureStandard, kPictureLastPage, kPictureStandardLow, kPictureLastPageLow})
    module.add_bitmap(id, make(id));
}

int side_picture_id(bool last_page, int bits_per_pixel) {
  if (bits_per_pixel >= 8) return last_page ? kPictureLastPage : kPictureStandard;
  return last_page ? kPictureLastPageLow : kPictureStandardLow;
}

// These numbers must match the frame controls in the page templates, and a new wizard page needs
// an entry here to get its picture.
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

// The pointer stays good until the last release of the same number, so each successful take needs
// exactly one release.
const QPixmap* take_side_picture(int id) {
  Shared& s = shared()[id];
  if (!s.pixmap) {
    QPixmap loaded = LoadResourceBitmap(resources(), id, s.palette);
    if (loaded.isNull()) {
      // The lookup above has already created an entry; it is removed so that a failed load leaves
      // no empty palette behind and a later take tries again.
      shared().erase(id);
      return nullptr;
    }
    s.pixmap = std::make_unique<QPixmap>(std::move(loaded));
  }
  ++s.uses;
  return s.pixmap.get();
}

// A release without a matching take is ignored, so the count cannot fall below zero.
void release_side_picture(int id) {
  auto it = shared().find(id);
  if (it == shared().end() || it->second.uses == 0) return;
  if (--it->second.uses == 0) shared().erase(it);
}

// The pointer leads into the shared entry and dies with it on the last release.
const std::vector<uint32_t>* side_picture_palette(int id) {
  auto it = shared().find(id);
  return it == shared().end() ? nullptr : &it->second.palette;
}

int side_picture_uses(int id) {
  auto it = shared().find(id);
  return it == shared().end() ? 0 : it->second.uses;
}

}  // namespace jastel
