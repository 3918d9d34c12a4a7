// brelloc-setup: the steps of the suite's own setup that leave settings in
// a system root, run by the install once the files are in place:
//
//   brelloc-setup PROGRAM-FOLDER [--port-monitor]
//
// It records the program folder as the manager's install directory, which
// the snap-in reads to start the manager, and with --port-monitor installs
// the network port monitor through its own installer (the monitor files
// into the system folder, the monitor registered with the spooler), as the
// unattended printer installer does. The system root is $BRELLOC_ROOT.
// Nothing is shown: a message the port-monitor installer has for the user
// goes to standard error. Exits 0 when all went well.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;
namespace ui = platform::ui;

constexpr const char* kManagerKey = "SOFTWARE\\Vextral\\Brelloc Manager";

void said() {
  for (const auto& m : ui::messages().log()) std::fprintf(stderr, "brelloc-setup: %s\n", m.text.c_str());
  ui::messages().clear();
}

int install_port_monitor(const fs::path& program) {
  const auto feskol = platform::paths::find_nocase(program / "PortMon", "Feskol.dll");
  void* lib = feskol ? ::dlopen(feskol->c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!lib) {
    std::fprintf(stderr, "brelloc-setup: the port-monitor installer does not load from %s: %s\n",
                 (program / "PortMon").c_str(), feskol ? ::dlerror() : "no Feskol.dll there");
    return 1;
  }
  auto* install = reinterpret_cast<int32_t (*)(int32_t)>(::dlsym(lib, "FeskolInstall"));
  const int32_t rc = install ? install(1) : -1;
  said();
  ::dlclose(lib);
  // 1: installed, files replaced at the next start of the system.
  if (rc != 0 && rc != 1) {
    std::fprintf(stderr, "brelloc-setup: the port monitor was not installed (%d)\n", static_cast<int>(rc));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--port-monitor")) {
    std::fprintf(stderr, "usage: brelloc-setup PROGRAM-FOLDER [--port-monitor]\n");
    return 2;
  }
  std::error_code ec;
  const fs::path program = fs::canonical(argv[1], ec);
  if (ec || !fs::is_directory(program)) {
    std::fprintf(stderr, "brelloc-setup: %s is not a folder\n", argv[1]);
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ui::ensure_application();
  ui::messages().set_recording(true);

  if (reg::write_string(reg::HKEY_LOCAL_MACHINE, kManagerKey, "InstallDir", program.string()) != reg::kSuccess) {
    std::fprintf(stderr, "brelloc-setup: cannot write the install directory: %s\n", reg::registry_error().c_str());
    return 1;
  }
  if (argc == 3) return install_port_monitor(program);
  return 0;
}
