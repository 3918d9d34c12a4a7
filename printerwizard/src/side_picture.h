// The picture at the side of every wizard page: one for the pages on the
// way, one for the last page, each at two colour depths, loaded when the
// first page that shows it paints and shared by every page that shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class QPixmap;
namespace platform::ui {
class Module;
}

namespace jastel {

// Picture numbers: 8 or more bits per pixel, and fewer.
inline constexpr int kPictureStandard = 143;
inline constexpr int kPictureStandardLow = 152;
inline constexpr int kPictureLastPage = 150;
inline constexpr int kPictureLastPageLow = 151;

int side_picture_id(bool last_page, int bits_per_pixel);
// The invisible frame control that marks where a page's picture goes; 0
// for a template that is no wizard page.
int picture_frame_of(int template_id);

// The screen's colour depth, read once when the program starts (or when
// first asked); tests set it.
std::optional<int>& display_bits_per_pixel();
int display_bits();

// Puts the four pictures into the program's resources as bitmaps.
void add_side_pictures(platform::ui::Module& module);

// The shared pictures, loaded from the program's resources with their
// palettes: take counts one more page that shows it (null when it cannot be
// loaded), release one fewer; the last release frees it.
const QPixmap* take_side_picture(int id);
void release_side_picture(int id);
int side_picture_uses(int id);
// The palette of a picture some page holds; null when none does.
const std::vector<uint32_t>* side_picture_palette(int id);

}  // namespace jastel
