// The start screen of the product CD: one dialog with a column of buttons
// that start the CD's installers and open its help file.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "menu_button.h"
#include "menu_look.h"
#include "platform/ui.h"

namespace tolvane {

namespace ui = platform::ui;

inline constexpr int kMenuDialog = 102;
inline constexpr int kButtonWeb = 1000;
inline constexpr int kButtonInfo = 1001;
inline constexpr int kButtonManager = 1002;
inline constexpr int kButtonAddPrinter = 1003;
inline constexpr int kButtonNdps = 1006;
inline constexpr int kVersionText = 1010;
inline constexpr int kPicture = 1011;

// The marker the running menu's window carries, by which another start
// finds it.
inline constexpr const char* kInstanceProperty = "_VEXTRAL_TOLVANE_APP";
inline constexpr unsigned kInstanceMarker = 0x544F4C56;  // "TOLV"

ui::Module& resources();

// A command line of the string table split into the program (relative to
// the CD's root) and its arguments.
struct CommandLine {
  std::string program;
  std::vector<std::string> args;
};
CommandLine split_command(const std::string& line);

class CAutorunMenuDlg : public ui::Dialog, public MenuSurface {
 public:
  // root: the folder the command paths are relative to (the program's own).
  explicit CAutorunMenuDlg(std::filesystem::path root);
  ~CAutorunMenuDlg() override;

  // What the menu is shown on and its pictures; set before it runs (the
  // defaults are this display and the menu's own pictures).
  void SetDisplay(const DisplayInfo& d) {
    display_ = d;
    display_set_ = true;
  }
  void SetPictures(PictureSource source) { pictures_ = std::move(source); }

  bool OnInitDialog() override;
  void OnPaint(QPainter& painter) override;

  // Starts the command line of string id; shows the failure message when
  // it cannot be started. True when it started.
  bool RunProgram(int string_id);
  void OpenHelp();

  // What the menu chose for its display.
  int depth() const { return depth_; }
  bool high_contrast() const { return display_.high_contrast; }
  const std::vector<QRgb>& palette() const { return palette_; }
  const QFont& version_font() const { return version_font_; }
  const QFont& button_font() const { return button_font_; }
  QPoint version_position() const { return version_at_; }
  CMenuBitmapButton* bitmap_button(int id) const;

  const Picture* background() const override { return background_ ? &*background_ : nullptr; }
  bool active() const override { return active_; }
  int mouse_over() const override { return mouse_over_; }
  void set_mouse_over(int id) override;
  void set_active(bool active);

 private:
  void SetUpButtons();
  void Redraw(int id);

  std::filesystem::path root_;
  DisplayInfo display_;
  PictureSource pictures_;
  int depth_ = 24;
  std::optional<Picture> background_;
  std::vector<QRgb> palette_;
  QFont version_font_, button_font_;
  QPoint version_at_;
  std::vector<std::unique_ptr<CMenuBitmapButton>> buttons_;
  std::unique_ptr<QObject> events_;
  int mouse_over_ = 0;
  bool active_ = false;
  bool display_set_ = false;
};

// The folder this program was started from.
std::filesystem::path program_folder();

// The start: refuses unsupported Windows versions, brings a running menu to
// the front, else runs the menu. The program's exit code.
// instance_name: the name the running menu is found by (empty: this user's
// and display's).
int run_autorun(const std::filesystem::path& root, const QString& instance_name = {});

}  // namespace tolvane
