#include "autorun.h"

#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/winver.h"

namespace tolvane {

namespace fs = std::filesystem;
namespace process = platform::process;

namespace {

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

std::string with_command(const std::string& text, const std::string& command) {
  std::string out = text;
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, command);
  return out;
}

// A path of the CD relative to its root (".\WINDOWS\SETUP.EXE"), found there
// without regard to case; empty when it would leave the root.
fs::path resolve_on_cd(const fs::path& root, std::string relative) {
  if (relative.rfind(".\\", 0) == 0 || relative.rfind("./", 0) == 0) relative.erase(0, 2);
  if (relative.empty() || relative[0] == '\\' || relative[0] == '/') return {};
  for (size_t start = 0; start <= relative.size();) {
    size_t end = relative.find_first_of("\\/", start);
    if (end == std::string::npos) end = relative.size();
    if (relative.compare(start, end - start, "..") == 0) return {};
    start = end + 1;
  }
  return platform::paths::resolve_nocase(root, relative);
}

}  // namespace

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
  for (std::string a = next(); !a.empty(); a = next()) c.args.push_back(a);
  return c;
}

fs::path program_folder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : self.parent_path();
}

CAutorunMenuDlg::CAutorunMenuDlg(fs::path root) : ui::Dialog(resources(), kMenuDialog), root_(std::move(root)) {
  for (const ButtonAction& b : kButtons) {
    const int command = b.command;
    MapCommand(b.id, ui::Notify::Clicked, [this, command] {
      if (command) RunProgram(command);
      else OpenHelp();
    });
  }
}

bool CAutorunMenuDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  widget()->setProperty(kInstanceProperty, kInstanceMarker);
  SetDlgItemText(kVersionText, GetModule().string(40129) + "V05.50a");
  for (const ButtonAction& b : kButtons) {
    if (QWidget* w = GetDlgItem(b.id)) w->setToolTip(GetModule().qstring(b.tooltip));
    // Enter clicks the button with the focus.
    if (auto* button = item<QPushButton>(b.id)) button->setAutoDefault(true);
  }
  GotoDlgCtrl(kButtonManager);
  return false;
}

bool CAutorunMenuDlg::RunProgram(int string_id) {
  ui::WaitCursor wait;
  const std::string line = GetModule().string(string_id);
  const CommandLine command = split_command(line);
  const fs::path program = resolve_on_cd(root_, command.program);
  process::StartResult r;
  if (program.empty() || !fs::is_regular_file(program)) {
    r.error = process::StartError::kNotFound;
  } else {
    r = process::start({program, command.args, root_});
  }
  if (r.ok()) return true;
  int message = 40152;
  if (r.error == process::StartError::kNotFound)
    message = program.empty() || !fs::is_directory(program.parent_path()) ? 40158 : 40157;
  else if (r.error == process::StartError::kNotExecutable)
    message = 40156;
  ui::messages().Show(with_command(GetModule().string(message), line), GetModule().title(),
                      ui::MB_OK | ui::MB_ICONEXCLAMATION);
  return false;
}

void CAutorunMenuDlg::OpenHelp() {
  ui::WaitCursor wait;
  const fs::path file = resolve_on_cd(root_, GetModule().string(40168));
  ui::help().WinHelp(file.string(), ui::HELP_CONTENTS, 0);
}

int run_autorun(const fs::path& root) {
  if (!ui::ensure_application()) return 1;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->property(kInstanceProperty).toUInt() == kInstanceMarker) {
      w->showNormal();
      w->raise();
      w->activateWindow();
      return 0;
    }
  }
  const platform::WinVer v = platform::winver();
  if (v == platform::WinVer::NT351) {
    ui::messages().Show(resources(), 40171, ui::MB_OK);
    return 0;
  }
  if (v == platform::WinVer::Win32s) return 0;
  CAutorunMenuDlg dialog(root);
  dialog.DoModal();
  return 0;
}

}  // namespace tolvane
