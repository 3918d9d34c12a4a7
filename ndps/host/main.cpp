// ormidel-host: the NDPS gateway's part, for trying the gateway plug-in.
//   ormidel-host [--plugin PATH] [--queue-base TEXT] [--printer-agent N] [--choose N]
//                [--password TEXT] [--queue-name TEXT] [--object-password TEXT]
//                [--screenshots PREFIX]
// Without --choose the dialog is shown to the person at the screen; with it
// the dialogs are worked offscreen. Prints the display name, the result of
// the configuration and the command string.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gateway_host.h"

int main(int argc, char** argv) {
  ormidel_host::HostOptions o;
  o.plugin = ORMIDEL_DEFAULT_PLUGIN;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--plugin") o.plugin = value();
    else if (a == "--queue-base") o.queue_base = value();
    else if (a == "--printer-agent")
      o.printer_agent = static_cast<uint32_t>(std::strtoul(value().c_str(), nullptr, 10));
    else if (a == "--choose") o.choose = std::atoi(value().c_str());
    else if (a == "--password") o.password = value();
    else if (a == "--queue-name") o.queue_name = value();
    else if (a == "--object-password") o.object_password = value();
    else if (a == "--screenshots") o.screenshot_prefix = value();
    else {
      std::fprintf(stderr, "ormidel-host: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  // Qt reads no argument of ours (it would take --plugin for its own).
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  const ormidel_host::HostResult r = ormidel_host::run_gateway(o);
  if (!r.loaded) {
    std::fprintf(stderr, "ormidel-host: %s\n", r.error.c_str());
    return 1;
  }
  std::printf("plug-in: %s\n", r.display_name.c_str());
  for (const auto& l : r.listed) std::printf("port: %s\n", l.c_str());
  for (const auto& m : r.messages) std::printf("message: %s\n", m.c_str());
  std::printf("configure: %u\n", r.result);
  if (!r.command.empty()) std::printf("command: %s\n", r.command.c_str());
  return r.result == 1 ? 0 : 3;
}
