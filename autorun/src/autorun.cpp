/*
 * Shows a modal start menu whose buttons start programs or open the help file under one root
 * folder. run_autorun first looks for a menu that is already up, in this process and then in
 * another, and builds a dialog only when it finds none. OnInitDialog works in a fixed order: the
 * pictures are sized from the button font, the background is picked by depth, and SetUpButtons
 * needs all of these. Clicks reach RunProgram or OpenHelp through handlers mapped in the
 * constructor. MenuEvents passes window activation back to the dialog, which then repaints the
 * button under the mouse.
 */
#include "autorun.h"

#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QWidget>

#include "single_instance.h"

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/winver.h"

namespace tolvane {

namespace fs = std::filesystem;
namespace process = platform::process;

namespace {

// The constructor maps id to command, and SetUpButtons uses id and tooltip. The last two fields
// are string table ids, not texts.
struct ButtonAction {
  int id;
  int tooltip;
  int command;  // 0: the help file
};

// In the order the column is set up, bottom first.
constexpr ButtonAction kButtons[] = {
    {kButtonInfo, 40161, 0},
    {kButtonWeb, 40163, 40167},
    {kButtonNdps, 40172, 40173},
    {kButtonAddPrinter, 40164, 40166},
    {kButtonManager, 40162, 40165},
};

// Only the first "%s" is replaced, and a text without one comes back unchanged. The command is
// inserted as it is, so percent signs in it have no effect.
std::string with_command(const std::string& text, const std::string& command) {
  std::string out = text;
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, command);
  return out;
}

// A path of the CD relative to its root (".\WINDOWS\SETUP.EXE"), found there
// without regard to case; empty when it would leave the root.
fs::path resolve_on_cd(const fs::path& root, std::string relative) {
  // Only one leading prefix is dropped: ".\WINDOWS\SETUP.EXE" becomes "WINDOWS\SETUP.EXE".
  if (relative.rfind(".\\", 0) == 0 || relative.rfind("./", 0) == 0) relative.erase(0, 2);
  // What still starts with a separator is not relative to the root, and an empty path names no
  // file.
  if (relative.empty() || relative[0] == '\\' || relative[0] == '/') return {};
  // Whole components are compared, split at either separator, so "A\..\B" is refused while
  // "A..B\C" passes.
  for (size_t start = 0; start <= relative.size();) {
    size_t end = relative.find_first_of("\\/", start);
    if (end == std::string::npos) end = relative.size();
    if (relative.compare(start, end - start, "..") == 0) return {};
    start = end + 1;
  }
  return platform::paths::resolve_nocase(root, relative);
}

}  // namespace

// Splits at spaces only; quotes have no special meaning. "SETUP.EXE  /a /b" gives the program
// "SETUP.EXE" and the arguments "/a" and "/b". An empty line gives an empty program, which
// RunProgram reports as not found.
CommandLine split_command(const std::string& line) {
  CommandLine c;
  size_t i = 0;
  auto next = [&]() {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    return line.substr(start, i - start);
  };
  c.program = next();
  // next() skips spaces first, so it returns an empty string only at the end of the line.
  for (std::string a = next(); !a.empty(); a = next()) c.args.push_back(a);
  return c;
}

// The link names the running executable, so the result does not depend on the working directory
// unless the link cannot be read.
fs::path program_folder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : self.parent_path();
}

namespace {

// Follows the menu window's activation and the desktop's palette.
class MenuEvents : public QObject {
 public:
  explicit MenuEvents(CAutorunMenuDlg& menu) : menu_(menu) {}

 protected:
  // Returns false in every case, so the window still handles these events itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::WindowActivate:
        menu_.set_active(true);
        break;
      case QEvent::WindowDeactivate:
        menu_.set_active(false);
        break;
      case QEvent::ApplicationPaletteChange:
      case QEvent::PaletteChange:
        // The filter is installed on the dialog's widget alone, which makes the cast valid. The
        // palette is empty unless display and background are both 8-bit, and then no repaint is
        // needed.
        if (!menu_.palette().empty()) static_cast<QWidget*>(watched)->update();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  CAutorunMenuDlg& menu_;
};

}  // namespace

CAutorunMenuDlg::CAutorunMenuDlg(fs::path root) : ui::Dialog(resources(), kMenuDialog), root_(std::move(root)) {
  for (const ButtonAction& b : kButtons) {
    const int command = b.command;
    // Each handler keeps its own copy of the command id, where 0 leads to the help file.
    MapCommand(b.id, ui::Notify::Clicked, [this, command] {
      if (command) RunProgram(command);
      else OpenHelp();
    });
  }
}

CAutorunMenuDlg::~CAutorunMenuDlg() = default;

bool CAutorunMenuDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  QWidget* w = widget();
  if (auto* icon = item<QLabel>(kPicture)) w->setWindowIcon(QIcon(icon->pixmap()));
  // run_autorun recognises the menu by this property among the top-level windows of its process.
  w->setProperty(kInstanceProperty, kInstanceMarker);
  if (!display_set_) display_ = current_display();
  depth_ = effective_depth(display_.bits_per_pixel, platform::winver());
  // Large fonts take 1.5 points off both fonts in parse_font, so 10 points become 8.5.
  const bool large_fonts = display_.text_height > 16;
  version_font_ = make_font(parse_font(GetModule().string(40149), large_fonts), display_.logical_dpi);
  button_font_ = make_font(parse_font(GetModule().string(40150), large_fonts), display_.logical_dpi);

  if (!pictures_) {
    // Our pictures are drawn for the captions in the button font.
    const std::vector<int> first = parse_numbers(GetModule().string(40143), 4);
    std::vector<QString> captions;
    for (const ButtonAction& b : kButtons) captions.push_back(QString::fromStdString(GetDlgItemText(b.id)));
    // All buttons share one size: at least the last two numbers of string 40143, and wide enough
    // for the longest caption.
    pictures_ = drawn_pictures(button_size_for(button_font_, captions, parse_numbers(GetModule().string(40159), 1)[0],
                                               QSize(first[2], first[3])));
  }
  background_ = load_background(pictures_, depth_);
  if (background_) {
    // The picture is the window: the buttons sit on it where the string
    // table puts them, and the picture and version text are painted.
    delete w->layout();
    // Both controls are only hidden, because OnPaint still reads the version text from its
    // control.
    ShowDlgItem(kPicture, false);
    ShowDlgItem(kVersionText, false);
    w->setFixedSize(background_->image.size());
    palette_ = palette_for(*background_, depth_);
  }
  const std::vector<int> at = parse_numbers(GetModule().string(40131), 2);
  version_at_ = QPoint(at[0], at[1]);
  SetDlgItemText(kVersionText, GetModule().string(40129) + "V05.50a");
  SetUpButtons();

  events_ = std::make_unique<MenuEvents>(*this);
  w->installEventFilter(events_.get());
  // Read directly, since an activation before the filter was installed would have gone unseen.
  active_ = w->isActiveWindow();
  GotoDlgCtrl(kButtonManager);
  return false;
}

// Lays the buttons out upwards from the first place. With a first y of 300 and a step of 40, the
// tops are 300, 260, 220, 180 and 140.
void CAutorunMenuDlg::SetUpButtons() {
  const int step = parse_numbers(GetModule().string(40144), 1)[0];
  const std::vector<int> first = parse_numbers(GetModule().string(40143), 4);
  QPoint place(first[0], first[1]);
  CMenuBitmapButton::Look look;
  look.depth = depth_;
  look.text_offset = parse_numbers(GetModule().string(40159), 1)[0];
  const std::vector<int> pressed = parse_numbers(GetModule().string(40160), 2);
  look.pressed_offset = QPoint(pressed[0], pressed[1]);
  look.font = button_font_;
  for (const ButtonAction& b : kButtons) {
    auto* button = item<QPushButton>(b.id);
    // Skipped before place moves, so a button the dialog lacks leaves no gap in the column.
    if (!button) continue;
    button->setToolTip(GetModule().qstring(b.tooltip));
    button->setToolTipDuration(10000);
    // Enter clicks the button with the focus.
    button->setAutoDefault(true);
    // Without a background the dialog keeps its layout, which then places the buttons.
    if (background_) {
      const QSize size = display_.high_contrast ? button->sizeHint() : QSize(first[2], first[3]);
      button->setGeometry(QRect(place, size));
    }
    place.ry() -= step;
    // In high contrast the button keeps its standard Qt drawing and gets no CMenuBitmapButton, so
    // bitmap_button returns null for it.
    if (display_.high_contrast) {
      button->setFont(button_font_);
      continue;
    }
    auto handle = std::make_unique<CMenuBitmapButton>(*this, b.id, look, pictures_);
    if (handle->SubclassWidget(button)) buttons_.push_back(std::move(handle));
  }
}

CMenuBitmapButton* CAutorunMenuDlg::bitmap_button(int id) const {
  for (const auto& b : buttons_)
    if (b->GetWidget() == GetDlgItem(id)) return b.get();
  return nullptr;
}

// Id 0 stands for no button and is ignored, as is a control that does not exist.
void CAutorunMenuDlg::Redraw(int id) {
  if (QWidget* b = id ? GetDlgItem(id) : nullptr) b->update();
}

// The id is recorded even while the window is inactive, so set_active can bring the highlight back
// later. It must be stored before the repaints, because the buttons read it when they draw.
void CAutorunMenuDlg::set_mouse_over(int id) {
  if (id == mouse_over_) return;
  const int previous = mouse_over_;
  mouse_over_ = id;
  if (!active_) return;
  Redraw(previous);
  Redraw(id);
}

void CAutorunMenuDlg::set_active(bool active) {
  if (active == active_) return;
  active_ = active;
  // Activation changes only the look of the button under the mouse.
  Redraw(mouse_over_);
}

void CAutorunMenuDlg::OnPaint(QPainter& painter) {
  if (!background_) return;
  painter.drawImage(QPoint(0, 0), background_->image);
  painter.setFont(version_font_);
  painter.setPen(Qt::black);
  const QString text = QString::fromStdString(GetDlgItemText(kVersionText));
  const int height = QFontMetrics(version_font_).height();
  // The position is the text's bottom left corner.
  painter.drawText(QRect(version_at_.x(), version_at_.y() - height, widget()->width(), height),
                   Qt::AlignLeft | Qt::AlignBottom, text);
}

bool CAutorunMenuDlg::RunProgram(int string_id) {
  ui::WaitCursor wait;
  const std::string line = GetModule().string(string_id);
  const CommandLine command = split_command(line);
  const fs::path program = resolve_on_cd(root_, command.program);
  process::StartResult r;
  // A refused path and a missing file both count as not found, and process::start is not called
  // for them.
  if (program.empty() || !fs::is_regular_file(program)) {
    r.error = process::StartError::kNotFound;
  } else {
    r = process::start({program, command.args, root_});
  }
  if (r.ok()) return true;
  // 40158 is for a refused path or a missing folder, 40157 for a missing file in an existing
  // folder, 40156 for a file that cannot be executed, and 40152 for other failures.
  int message = 40152;
  if (r.error == process::StartError::kNotFound)
    message = program.empty() || !fs::is_directory(program.parent_path()) ? 40158 : 40157;
  else if (r.error == process::StartError::kNotExecutable)
    message = 40156;
  // The user sees the command line as the string table has it, not the resolved path.
  ui::messages().Show(with_command(GetModule().string(message), line), GetModule().title(),
                      ui::MB_OK | ui::MB_ICONEXCLAMATION);
  return false;
}

void CAutorunMenuDlg::OpenHelp() {
  ui::WaitCursor wait;
  const fs::path file = resolve_on_cd(root_, GetModule().string(40168));
  ui::help().WinHelp(file.string(), ui::HELP_CONTENTS, 0);
}

// Returns 1 only when there is no application object. A menu already running and a refused Windows
// version both give 0.
int run_autorun(const fs::path& root, const QString& instance_name) {
  if (!ui::ensure_application()) return 1;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // A window without the property yields 0, which never equals the marker.
    if (w->property(kInstanceProperty).toUInt() == kInstanceMarker) {
      w->showNormal();
      w->raise();
      w->activateWindow();
      return 0;
    }
  }
  // A menu of another process on this desktop.
  SingleInstance instance(instance_name);
  if (instance.signal_running()) return 0;
  const platform::WinVer v = platform::winver();
  if (v == platform::WinVer::NT351) {
    ui::messages().Show(resources(), 40171, ui::MB_OK);
    return 0;
  }
  if (v == platform::WinVer::Win32s) return 0;
  CAutorunMenuDlg dialog(root);
  // Claimed before DoModal, which blocks until the menu closes. The handler does nothing while the
  // dialog has no window.
  instance.claim([&dialog] {
    if (QWidget* w = dialog.widget()) {
      w->showNormal();
      w->raise();
      w->activateWindow();
    }
  });
  dialog.DoModal();
  return 0;
}

}  // namespace tolvane
