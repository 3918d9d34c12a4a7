// Twarnel: the unattended printer installer, started by the stub in the
// package's work folder with the stub's own arguments.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "installer.h"
#include "platform/ui.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const twarnel::CommandLine c = twarnel::parse_command_line(args);
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  twarnel::CMIPrinterInstall run;
  run.SetProgramFolder(ec ? std::filesystem::current_path() : self.parent_path());
  if (c.help) {
    platform::ui::ensure_application();
    platform::ui::messages().Show(twarnel::str(27), "Vextral Automatic Printer Setup", platform::ui::MB_OK);
    run.CleanUp();
    return 0;
  }
  if (!c.quiet) platform::ui::ensure_application();
  run.SetSwitches(c);
  run.Run();
  return 0;
}
