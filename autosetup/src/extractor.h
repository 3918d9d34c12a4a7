// The self-extracting stub's work: a fresh work folder, the package's
// cabinet checked and unpacked into it, the monitor files put where the
// port-monitor installer looks for them, and the installer started there
// with the stub's own arguments. A package that cannot be unpacked is said
// so in a warning box (unless the setup runs quiet).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "package_reader.h"
#include "platform/ui.h"

namespace pelrane {

namespace fs = std::filesystem;

// The stub's messages.
enum : int { IDS_DISK_SPACE = 7, IDS_CORRUPTED = 8 };
std::string message_text(int id);
// The stub's string table, shown in its warning box.
platform::ui::Module& resources();
// Whether the command line carries the installer's quiet switch.
bool is_quiet(const std::vector<std::string>& args);

struct Unpacked {
  PackageError error = PackageError::kNone;
  int message = 0;          // string shown for the failure, 0 none
  fs::path work;            // the work folder, empty when none was made
  fs::path installer;       // the entry marked to run, empty when none
  std::vector<fs::path> files;  // what was extracted, in cabinet order
};

class CPackageExtractor {
 public:
  // package: the stub's own file; args: its command line after the name.
  CPackageExtractor(fs::path package, std::vector<std::string> args);

  // 1 when the installer was started and waited for, else 0.
  int Run();

  // The steps, for the tests: work folder, check and extraction.
  Unpacked Unpack();
  // The monitor files into the subfolder the port-monitor installer reads.
  static void CopyMonitorFiles(const fs::path& work);
  // Starts the installer in the work folder and waits for it: 1, or 0.
  int StartInstaller(const Unpacked& u);

  int shown_message() const { return shown_; }

 private:
  fs::path package_;
  std::vector<std::string> args_;
  int shown_ = 0;
};

}  // namespace pelrane
