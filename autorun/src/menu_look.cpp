/*
 * Decides how the menu looks: it reads the display, parses font and number strings, picks pictures
 * by depth and state, and draws the built-in ones. A PictureSource turns a picture id into an
 * optional Picture, so callers treat drawn and supplied pictures alike. Font and captions give the
 * button size, the size gives the drawn pictures, and the depth selects the background and its
 * palette. The functions keep no state between calls; what they need comes in as arguments or from
 * the desktop.
 */
#include "menu_look.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>

namespace tolvane {

namespace {

// The casts matter because isspace is undefined for negative char values.
std::string trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

bool equal_nocase(const std::string& a, const char* b) {
  const std::string_view bv(b);
  if (a.size() != bv.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(bv[i])))
      return false;
  return true;
}

// The desktop's high-contrast setting as the common Linux desktops show it:
// a high-contrast theme by name.
bool high_contrast_theme() {
  // Either variable is enough. The value is lowercased and searched, so "HighContrast" matches,
  // and so does a longer name that contains it.
  for (const char* var : {"GTK_THEME", "QT_STYLE_OVERRIDE"}) {
    const char* v = std::getenv(var);
    if (!v) continue;
    std::string s(v);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    if (s.find("highcontrast") != std::string::npos || s.find("high-contrast") != std::string::npos)
      return true;
  }
  return false;
}

// --- the drawn pictures ------------------------------------------------------

// The colour of a button picture's corners: the pixels that stay transparent.
const QColor kKey(255, 0, 255);

// The 16 colours of a 4-bit display.
QList<QRgb> sixteen_colours() {
  return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
          qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
          qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
          qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// Low depths are stored as 8-bit indexed images too; only the bits field says 4. Threshold
// dithering takes the nearest colour, and the key colour is one of the sixteen, so button corners
// stay exactly the key. The diffuse branch serves only the background here, which has no key to
// preserve.
Picture as_depth(const QImage& art, int bits) {
  if (bits <= 4) return {art.convertToFormat(QImage::Format_Indexed8, sixteen_colours(), Qt::ThresholdDither), 4};
  return {art.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither), 8};
}

// The picture grows with the button: a button of 200 by 30 gives 378 by 440.
QImage draw_background(QSize button) {
  const int w = 154 + button.width() + 24;
  const int h = 390 + button.height() + 20;
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, QColor(236, 243, 250));
  sky.setColorAt(0.3, QColor(206, 224, 242));
  sky.setColorAt(1, QColor(28, 62, 112));
  p.fillRect(img.rect(), sky);
  // A print server on a network line, at the left of the button column.
  const int cx = 72;
  p.setPen(QPen(QColor(60, 90, 140), 3));
  p.drawLine(cx, 170, cx, h - 20);
  for (int y = 250; y < h - 20; y += 39) p.drawLine(cx, y, cx + 40, y);
  p.setPen(QPen(QColor(30, 40, 60), 2));
  p.setBrush(QColor(70, 80, 96));
  p.drawRoundedRect(QRectF(cx - 48, 110, 96, 60), 8, 8);
  p.setBrush(QColor(120, 200, 110));
  for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(cx - 28 + i * 16, 156), 4, 4);
  p.setBrush(QColor(250, 250, 245));
  p.drawRect(QRectF(cx - 30, 82, 60, 34));
  p.setPen(QPen(QColor(150, 150, 150), 1));
  for (int y = 90; y < 112; y += 6) p.drawLine(cx - 22, y, cx + 22, y);
  // The title band, above which the version text sits.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(28, 62, 112));
  p.drawRect(QRectF(0, 0, w, 36));
  QFont title = QApplication::font();
  title.setBold(true);
  title.setPixelSize(18);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(12, 0, w - 24, 36), Qt::AlignVCenter | Qt::AlignLeft, "Print Server Software");
  return img;
}

QImage draw_button(QSize size, ButtonState state) {
  QImage img(size, QImage::Format_RGB32);
  // Pixel (0, 0) lies outside the rounded corner and keeps the key, which is where
  // CMenuBitmapButton::render picks it up.
  img.fill(kKey);
  QPainter p(&img);
  // No smoothing: the edge pixels must be either the key or the button.
  QColor face(38, 92, 168), edge(14, 40, 86);
  switch (state) {
    case kMouseOver: face = QColor(64, 132, 214); break;
    case kPressed: face = QColor(20, 58, 118); break;
    case kFocused: face = QColor(38, 92, 168); edge = QColor(250, 250, 250); break;
    case kFocusedMouseOver: face = QColor(64, 132, 214); edge = QColor(250, 250, 250); break;
    case kDisabled: face = QColor(128, 128, 128); edge = QColor(96, 96, 96); break;
    default: break;
  }
  QPainterPath shape;
  // The half-pixel inset centres the one-pixel outline on the border pixels, so none of it falls
  // outside the image.
  shape.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 6, 6);
  p.setPen(QPen(edge, 1));
  p.setBrush(face);
  p.drawPath(shape);
  // A small printer mark where the text starts.
  p.setPen(Qt::NoPen);
  p.setBrush(state == kDisabled ? QColor(170, 170, 170) : QColor(240, 240, 240));
  // The mark covers x 8 to 19, so the caption's offset has to lie beyond that.
  const int m = size.height() / 2;
  p.drawRect(QRect(8, m - 4, 12, 7));
  p.drawRect(QRect(10, m - 7, 8, 3));
  return img;
}

}  // namespace

DisplayInfo current_display() {
  DisplayInfo d;
  // Without a screen, depth and dpi keep the defaults of DisplayInfo.
  if (QScreen* s = QApplication::primaryScreen()) {
    d.bits_per_pixel = s->depth();
    d.logical_dpi = std::max(1, int(std::lround(s->logicalDotsPerInchY())));
  }
  d.text_height = QFontMetrics(QApplication::font()).height();
  d.high_contrast = high_contrast_theme();
  return d;
}

// Turning 8 into 4 on NT351 selects the shallow pictures and leaves the palette empty. Other
// depths pass unchanged.
int effective_depth(int bits_per_pixel, platform::WinVer v) {
  if (v == platform::WinVer::NT351 && bits_per_pixel == 8) return 4;
  return bits_per_pixel;
}

// Reads "face, points, bold": "Arial, 10, Bold" gives Arial at 10 points in bold. Missing points
// count as 0, and a third item other than "bold" in any case means not bold.
FontSpec parse_font(const std::string& text, bool large_fonts) {
  FontSpec f;
  if (!text.empty()) {
    std::vector<std::string> items;
    for (size_t start = 0;;) {
      const size_t comma = text.find(',', start);
      items.push_back(trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    f.face = items[0];
    f.points = items.size() > 1 ? std::atof(items[1].c_str()) : 0;
    f.bold = items.size() > 2 && equal_nocase(items[2], "bold");
  }
  // This can take the points below zero; make_font raises the result to one pixel.
  if (large_fonts) f.points -= 1.5;
  return f;
}

// At 96 dpi, 10 points are 13.33 and become 13 pixels, and 8.5 points become 11.
QFont make_font(const FontSpec& spec, int logical_dpi) {
  QFont font(QString::fromStdString(spec.face));
  // Points to pixels as the screen's logical inch gives them; never below one.
  font.setPixelSize(std::max(1, int(std::lround(spec.points * logical_dpi / 72.0))));
  font.setBold(spec.bold);
  font.setStyleStrategy(QFont::PreferQuality);
  return font;
}

// The result has exactly count entries, so callers index it without checking. Missing or
// unreadable items stay 0: "10, x, 30" with a count of 4 gives 10, 0, 30, 0.
std::vector<int> parse_numbers(const std::string& text, size_t count) {
  std::vector<int> out(count, 0);
  size_t start = 0;
  for (size_t i = 0; i < count && start <= text.size(); ++i) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = trim(text.substr(start, comma - start));
    int v = 0;
    // Reading stops at the first character that is not part of the number, so "12px" counts as 12.
    // A number too large for int is an error and leaves 0.
    if (std::from_chars(item.data(), item.data() + item.size(), v).ec == std::errc{}) out[i] = v;
    // After the last item start is one past the size, which ends the loop.
    start = comma + 1;
  }
  return out;
}

// The other depth's picture is better than none. The result is empty only when the source has
// neither, and the dialog then keeps its plain layout.
std::optional<Picture> load_background(const PictureSource& source, int depth) {
  const int first = depth > 7 ? kBackgroundDeep : kBackgroundShallow;
  const int second = depth > 7 ? kBackgroundShallow : kBackgroundDeep;
  if (auto p = source(first)) return p;
  return source(second);
}

// Other combinations give an empty palette, which also tells MenuEvents to skip the repaint on
// palette changes.
std::vector<QRgb> palette_for(const Picture& background, int depth) {
  if (depth != 8 || background.bits != 8) return {};
  const QList<QRgb> table = background.image.colorTable();
  return {table.begin(), table.end()};
}

// The order of the tests is the priority: pressed, focused, disabled, mouse over. A state without
// a picture falls through to the next test, so a pressed and focused button with no pressed
// picture shows the focused one. kNormal is returned without asking whether it has a picture.
ButtonState pick_state(bool mouse_over, bool pressed, bool focused, bool disabled,
                       const std::array<bool, kStates>& have) {
  if (pressed && have[kPressed]) return kPressed;
  if (focused && have[kFocused]) return mouse_over && have[kFocusedMouseOver] ? kFocusedMouseOver : kFocused;
  if (disabled && have[kDisabled]) return kDisabled;
  return mouse_over && have[kMouseOver] ? kMouseOver : kNormal;
}

// The returned function holds its own copy of the size and draws anew at each call. Ids it does
// not know give nullopt. Deep button pictures stay at 24 bits, even for an 8-bit display.
PictureSource drawn_pictures(QSize button) {
  return [button](int id) -> std::optional<Picture> {
    const bool deep_bg = id == kBackgroundDeep, shallow_bg = id == kBackgroundShallow;
    if (deep_bg || shallow_bg) return as_depth(draw_background(button), deep_bg ? 8 : 4);
    for (int s = 0; s < kStates; ++s) {
      if (kButtonPicturesDeep[s] == id) return Picture{draw_button(button, ButtonState(s)), 24};
      if (kButtonPicturesShallow[s] == id) return as_depth(draw_button(button, ButtonState(s)), 4);
    }
    return std::nullopt;
  };
}

// With an offset of 28, a widest caption of 150, a font height of 17 and a minimum of 180 by 26,
// the size is 190 by 26. Captions are taken by value because remove changes them.
QSize button_size_for(const QFont& font, const std::vector<QString>& captions, int text_offset, QSize minimum) {
  const QFontMetrics fm(font);
  int widest = 0;
  for (QString c : captions) widest = std::max(widest, fm.horizontalAdvance(c.remove('&')));
  return {std::max(minimum.width(), text_offset + widest + 12), std::max(minimum.height(), fm.height() + 8)};
}

// pos is the left end of the baseline. Once the first ampersand is removed, its index is that of
// the character to underline: "Open &Help" gives 5, the H.
void draw_caption(QPainter& p, const QString& caption, QPoint pos, const QColor& colour) {
  const QFontMetrics fm(p.font());
  const qsizetype amp = caption.indexOf('&');
  QString shown = caption;
  if (amp >= 0) shown.remove(amp, 1);
  p.setPen(colour);
  p.drawText(pos, shown);
  // No ampersand, or one at the very end, leaves no character to underline.
  if (amp < 0 || amp >= shown.size()) return;
  const int left = pos.x() + fm.horizontalAdvance(shown.left(amp));
  int width = fm.horizontalAdvance(shown.at(amp));
  int x = left;
  // A thin character still gets a visible line.
  if (width < 3) {
    x -= 1;
    width += 2;
  }
  const int y = pos.y() + 1;
  p.fillRect(QRect(x, y, width, 1), colour);
}

}  // namespace tolvane
