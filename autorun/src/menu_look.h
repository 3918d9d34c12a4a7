// What the menu's look depends on: the display (colour depth, high
// contrast, large fonts), the fonts of the string table, and the pictures
// of the background and the buttons.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/winver.h"

namespace tolvane {

struct DisplayInfo {
  int bits_per_pixel = 24;
  bool high_contrast = false;
  int text_height = 13;  // pixels of the desktop's text; above 16 is "large fonts"
  int logical_dpi = 96;
};

// The display this process shows on.
DisplayInfo current_display();

// The depth the pictures are chosen for: Windows NT 3.x shows 256 colours
// with the 16-colour pictures.
int effective_depth(int bits_per_pixel, platform::WinVer v);

struct FontSpec {
  std::string face = "Courier";
  double points = 10;
  bool bold = false;
};

// "Face,size[,bold]" from the string table; an empty text keeps
// "Courier,10". Large fonts make the size 1.5 points smaller.
FontSpec parse_font(const std::string& text, bool large_fonts);
QFont make_font(const FontSpec& spec, int logical_dpi);

// Numbers separated by commas ("154,390,144,25"); missing or malformed
// items are 0.
std::vector<int> parse_numbers(const std::string& text, size_t count);

// A picture of the menu and the bits per pixel it was made for.
struct Picture {
  QImage image;
  int bits = 0;
};

// Finds a picture by its resource id; nothing when it cannot be loaded.
using PictureSource = std::function<std::optional<Picture>(int id)>;

inline constexpr int kBackgroundDeep = 129;     // more than 7 bits per pixel
inline constexpr int kBackgroundShallow = 141;  // fewer

// The button pictures by state, in the order of ButtonState.
enum ButtonState { kNormal, kMouseOver, kPressed, kFocused, kFocusedMouseOver, kDisabled, kStates };
inline constexpr std::array<int, kStates> kButtonPicturesDeep = {139, 140, 136, 137, 138, 135};
inline constexpr std::array<int, kStates> kButtonPicturesShallow = {133, 134, 130, 131, 132, 142};

// The background for a display depth, falling back to the other one.
std::optional<Picture> load_background(const PictureSource& source, int depth);

// The colour table of the palette that an 8-bit display needs for an 8-bit
// picture; empty otherwise.
std::vector<QRgb> palette_for(const Picture& background, int depth);

// Which picture a button shows; have[i] tells whether state i has one.
ButtonState pick_state(bool mouse_over, bool pressed, bool focused, bool disabled,
                       const std::array<bool, kStates>& have);

// The menu's own pictures, drawn for buttons of the given size (wide enough
// for the longest caption in the button font).
PictureSource drawn_pictures(QSize button);

// The button size that holds every caption at the text offset.
QSize button_size_for(const QFont& font, const std::vector<QString>& captions, int text_offset,
                      QSize minimum);

// Writes a caption as a button shows it: the first '&' is not drawn, the
// character after it is underlined. pos: left end of the base line.
void draw_caption(QPainter& p, const QString& caption, QPoint pos, const QColor& colour);

}  // namespace tolvane
