// The installer's resources: its string table, the progress dialog's
// template, the animation clip played while it works and the picture of
// its test page.
#pragma once

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace twarnel {

// The progress dialog and its controls.
enum : int {
  kDlgProgress = 106,
  kCtlAnimation = 104,
  kCtlText = 1001,
  kCtlOk = 1009,
  kCtlDefaultPrinter = 1011,
  kCtlTestPage = 1012,
  kCtlChoices = 1013,
};

// The animation clip and the test-page picture.
enum : int { kClipProgress = 104, kBitmapTestPage = 109 };

// The window class of the animation control in dialog templates.
inline constexpr const char* kAnimateClass = "SysAnimate32";

platform::ui::Module& resources();

// The program's messages, by their numbers.
std::string str(int id);

// A picture resource: the image and its packed device-independent bitmap
// (header, bits), as loading and locking the resource gives them.
struct BitmapResource {
  QImage image;
  std::vector<uint8_t> packed_dib;
};
// The bitmap with that number; null when the program has none.
const BitmapResource* find_bitmap(int id);

// The frames of the animation clip with that number; empty when none.
std::vector<QImage> load_clip(int id);

}  // namespace twarnel
