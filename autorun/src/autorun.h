// The start screen of the product CD: one dialog with a column of buttons
// that start the CD's installers and open its help file.
#pragma once

#include <filesystem>
#include <string>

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

class CAutorunMenuDlg : public ui::Dialog {
 public:
  // root: the folder the command paths are relative to (the program's own).
  explicit CAutorunMenuDlg(std::filesystem::path root);
  bool OnInitDialog() override;

  // Starts the command line of string id; shows the failure message when
  // it cannot be started. True when it started.
  bool RunProgram(int string_id);
  void OpenHelp();

 private:
  std::filesystem::path root_;
};

// The folder this program was started from.
std::filesystem::path program_folder();

// The start: refuses unsupported Windows versions, brings a running menu to
// the front, else runs the menu. The program's exit code.
int run_autorun(const std::filesystem::path& root);

}  // namespace tolvane
