// The splash window shown while the manager starts, the About box, and the
// picture both show (drawn here, so the program carries no image files).
#pragma once

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

#include "platform/ui.h"
#include "platform/ui_frame.h"

namespace dravik32 {

inline constexpr const char* kProgramVersion = "V05.50a";
inline constexpr int kSplashTimer = 1;

// The program's picture: a print server on its network, size pixels.
QPixmap BrandPicture(QSize size);
// "Version V05.50a".
std::string VersionText();
// A point "x,y" (or a rectangle "x,y,w,h") of the string table; missing or
// malformed parts read as 0.
QPoint TextPoint(int string_id);
QRect TextRect(int string_id);
// The face and size of a "Face,size" string; the size is lowered by 1.5
// points on a desktop with large fonts (text taller than 16 pixels).
QFont TextFont(int string_id, bool bold);

class CUiSplashWnd {
 public:
  CUiSplashWnd();
  ~CUiSplashWnd();
  // Prepares the window to stay display_ms once shown; false when no
  // picture could be made (then nothing is shown).
  bool Create(unsigned display_ms);
  void Show();
  bool IsVisible() const;
  // Its display time has passed since it was shown.
  bool Expired() const;
  QWidget* window() const { return window_; }

 private:
  void OnTimer(int id);
  QPointer<QWidget> window_;
  QPixmap picture_;
  unsigned display_ms_ = 0;
  uint64_t shown_ms_ = 0;
  platform::ui::WindowTimers timers_;
};

class CUiAboutDlg : public platform::ui::Dialog {
 public:
  explicit CUiAboutDlg(QWidget* parent);
  bool OnInitDialog() override;
};

}  // namespace dravik32
