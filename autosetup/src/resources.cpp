/*
 * Supplies the installer's texts, dialog layout and pictures from code, with the pictures painted
 * at run time rather than loaded from files. resources() builds one module on first use, registers
 * the animation control's class along with it and returns that same module afterwards; str() reads
 * its texts from there. The test-page bitmap is drawn once and kept, both as an image and as
 * packed bytes, while the clip is drawn anew for each load_clip call.
 */
#include "resources.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "animate_control.h"

namespace twarnel {

namespace ui = platform::ui;

namespace {

// Callers pass these numbers as literals, so an entry cannot be renumbered alone. Placeholders
// come in two forms: a plain %s for a single value, as in 10 and 12, and the numbered %1!s! and
// %2!s! in 13, 24 and 25, whose order must match the argument lists in StatusText.
constexpr ui::StringEntry kStrings[] = {
    {1, "You need to reboot the machine before the printer can be used. Do you want to reboot now?"},
    {2, "%s\\MassInst.Mwi"},
    {5, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\%s"},
    {6, "You need to reboot the machine before the printer can be used. Please reboot your machine."},
    {7, "The printer install could not be completed successfully because the Vextral Network Port monitor could "
        "not be added to your system. Please restart your system and retry this operation."},
    {8, "An unknown error occured. Please restart Windows and try this operation again."},
    {9, "Tarlinq\xE2\x84\xA2\nPrint Server Test Page"},
    {10, "Installing %s to your system. Please be patient."},
    {11, "The printer driver necessary for this printer installation is not present on this computer. Please contact "
         "your network administrator."},
    {12, "The %s printer was installed to your system successfully."},
    {13, "The Vextral Network Port %1!s! could not be added to your system.\n\n%2!s!"},
    {24, "The Vextral Automatic Printer Setup could not install the driver %1!s! to your system.\n%2!s!"},
    {25, "The Vextral Automatic Printer Setup could not add the printer %1!s! to your system successfully.\n%2!s!"},
    {26, "This Vextral Automatic Printer Setup executable cannot be run on this operating system. Please contact your "
         "network administrator"},
    {27, "Usage: \t Printer-Executable-Name [/Q] [/F]\n/Q - \t Quiet Mode; add the printer without prompting the user "
         "for any choices.\n/F - \t Force Reboot Mode; reboot the target machine if required, without asking the "
         "user."},
    {28, "Attention: The TCP/IP printing service is not running on your system."},
    {29, "TCP/IP protocol is either not installed or not running on your machine. Setup cannot install LPR printer. "
         "Press OK for Help"},
};

// OK and the choices start hidden: OnStatus shows OK with a result that has a text, but the group
// box and its two check boxes only after kStatusInstalled.
ui::DialogTemplate progress_template() {
  using ui::Kind;
  return {kDlgProgress,
          "Vextral Automatic Printer Setup",
          262,
          110,
          {
              {.id = kCtlText, .kind = Kind::Static, .text = "Installing a printer to your system. Please be patient."},
              {.id = kCtlAnimation, .kind = Kind::Custom, .window_class = kAnimateClass},
              {.id = kCtlChoices, .kind = Kind::GroupBox, .hidden = true},
              {.id = kCtlDefaultPrinter,
               .kind = Kind::CheckBox,
               .text = "I would like to make this the default printer.",
               .group = kCtlChoices,
               .hidden = true},
              {.id = kCtlTestPage,
               .kind = Kind::CheckBox,
               .text = "I would like to print a test page.",
               .group = kCtlChoices,
               .hidden = true},
              {.id = kCtlOk,
               .kind = Kind::Button,
               .text = "OK",
               .style = ui::BS_DEFPUSHBUTTON,
               .place = ui::Place::ButtonRow,
               .hidden = true},
          }};
}

// The print server with its printer, as the test page shows it.
BitmapResource draw_test_page_bitmap() {
  BitmapResource b;
  QImage img(128, 96, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    // The enclosing block ends the painter before the pixels are read for the packed form.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The printer: body, paper tray and a printed sheet coming out.
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(190, 190, 196));
    p.drawRoundedRect(QRectF(8, 30, 80, 36), 4, 4);
    p.setBrush(QColor(150, 150, 158));
    p.drawRect(QRectF(16, 66, 64, 10));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(22, 6, 52, 28));
    p.setPen(QPen(QColor(30, 60, 160), 2));
    for (int y = 12; y <= 26; y += 7) p.drawLine(QPointF(28, y), QPointF(68, y));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 170, 60));
    p.drawEllipse(QPointF(78, 40), 3, 3);
    // The print server beside it, joined by the printer cable.
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(30, 60, 160));
    p.drawRoundedRect(QRectF(98, 52, 24, 30), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 200, 0));
    p.drawEllipse(QPointF(110, 60), 2.5, 2.5);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(Qt::NoBrush);
    QPainterPath cable(QPointF(88, 56));
    cable.cubicTo(QPointF(94, 56), QPointF(94, 70), QPointF(98, 70));
    p.drawPath(cable);
  }
  // The packed form: a 40-byte header, then 24-bit rows bottom-up, each
  // padded to 4 bytes.
  const uint32_t w = static_cast<uint32_t>(img.width()), h = static_cast<uint32_t>(img.height());
  // Rounds the row up to a multiple of 4: a width of 128 gives 384 bytes, already a multiple,
  // while 127 would give 381 and be rounded to 384.
  const uint32_t row = (w * 3 + 3) & ~3u;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.packed_dib.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](uint16_t v) {
    b.packed_dib.push_back(static_cast<uint8_t>(v));
    b.packed_dib.push_back(static_cast<uint8_t>(v >> 8));
  };
  // The fields follow the order of BITMAPINFOHEADER: size, width, height, planes, bits per pixel,
  // compression, image size, resolution in both directions and two colour counts. The positive
  // height is what marks the rows as bottom-up.
  put32(40);
  put32(w);
  put32(h);
  put16(1);
  put16(24);
  put32(0);
  put32(row * h);
  put32(3780);
  put32(3780);
  put32(0);
  put32(0);
  // Tests y before decreasing it, so the unsigned counter gives the body 95 down to 0 and never a
  // wrapped value.
  for (uint32_t y = h; y-- > 0;) {
    const size_t start = b.packed_dib.size();
    for (uint32_t x = 0; x < w; ++x) {
      const QRgb c = img.pixel(static_cast<int>(x), static_cast<int>(y));
      b.packed_dib.push_back(static_cast<uint8_t>(qBlue(c)));
      b.packed_dib.push_back(static_cast<uint8_t>(qGreen(c)));
      b.packed_dib.push_back(static_cast<uint8_t>(qRed(c)));
    }
    // Fills the row with zeros up to its padded length; at 128 pixels there is nothing to add.
    b.packed_dib.resize(start + row, 0);
  }
  b.image = std::move(img);
  return b;
}

// A sheet travelling from the computer to the printer, one step a frame.
std::vector<QImage> draw_progress_clip() {
  constexpr int kFrames = 12, kWidth = 240, kHeight = 56;
  std::vector<QImage> frames;
  for (int f = 0; f < kFrames; ++f) {
    QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    // The computer: screen and stand.
    p.setBrush(QColor(200, 200, 206));
    p.drawRoundedRect(QRectF(8, 8, 44, 32), 3, 3);
    p.setBrush(QColor(30, 60, 160));
    p.drawRect(QRectF(13, 13, 34, 22));
    p.setBrush(QColor(200, 200, 206));
    p.drawRect(QRectF(20, 42, 20, 6));
    // The printer.
    p.drawRoundedRect(QRectF(182, 20, 50, 26), 3, 3);
    p.setBrush(QColor(150, 150, 158));
    p.drawRect(QRectF(190, 46, 34, 6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(194, 10, 26, 12));
    // The sheet on its way.
    const double x = 60 + (170.0 - 60) * f / (kFrames - 1) - 8;
    // An arc that is 0 in the first and last frame and highest in the middle: frames 5 and 6 both
    // give about 9.1, as no frame falls on the exact midpoint.
    const double lift = 10 * (1 - std::abs(2.0 * f / (kFrames - 1) - 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(x, 14 - lift, 16, 20));
    p.setPen(QPen(QColor(30, 60, 160), 1));
    for (int l = 0; l < 3; ++l) p.drawLine(QPointF(x + 3, 19 - lift + 5 * l), QPointF(x + 13, 19 - lift + 5 * l));
    frames.push_back(std::move(img));
  }
  return frames;
}

}  // namespace

// The static is initialised once, even when several threads make the first call together. The
// control class is registered in the same step, so it is known before a dialog is built from this
// module's template, which names it.
ui::Module& resources() {
  static ui::Module m = [] {
    ui::register_window_class(kAnimateClass, [](QWidget* parent, const ui::ControlSpec&) -> QWidget* {
      return new AnimateControl(parent);
    });
    std::vector<ui::StringEntry> strings(std::begin(kStrings), std::end(kStrings));
    ui::Module mod{"Twarnel", strings, {progress_template()}, ""};
    mod.set_title("Vextral Automatic Printer Setup");
    return mod;
  }();
  return m;
}

std::string str(int id) { return resources().string(id); }

const BitmapResource* find_bitmap(int id) {
  if (id != kBitmapTestPage) return nullptr;
  // Drawn on the first request and kept until the program ends, so the pointer stays valid and
  // later calls return the same one.
  static const BitmapResource bitmap = draw_test_page_bitmap();
  return &bitmap;
}

std::vector<QImage> load_clip(int id) {
  if (id != kClipProgress) return {};
  return draw_progress_clip();
}

}  // namespace twarnel
