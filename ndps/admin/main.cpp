// tobrin-host: the directory administrator's part, for trying the snap-in.
//   tobrin-host [--plugin PATH] --printer N --text "PRINTER TEXT"
// The NDPS world and the NetWare directory come from the fixture named by
// BRELLOC_NETWARE (its "ndps" member). Shows the printer's page until the
// window is closed.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "admin_host.h"

int main(int argc, char** argv) {
  std::string plugin = TOBRIN_DEFAULT_PLUGIN, text;
  uint32_t printer = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--plugin") plugin = value();
    else if (a == "--printer") printer = static_cast<uint32_t>(std::strtoul(value().c_str(), nullptr, 10));
    else if (a == "--text") text = value();
    else {
      std::fprintf(stderr, "tobrin-host: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  // Qt reads no argument of ours (it would take --plugin for its own).
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  tobrin_host::AdminHost host;
  if (!host.Load(plugin)) {
    std::fprintf(stderr, "tobrin-host: %s\n", host.error().c_str());
    return 1;
  }
  static NDPSSession session{1, 1, 0};
  if (host.Prepare(text, printer, &session) != 1) {
    std::fprintf(stderr, "tobrin-host: the printer is not one of the suite's\n");
    return 3;
  }
  if (host.OpenPage() != 1) {
    std::fprintf(stderr, "tobrin-host: the page could not be built\n");
    return 4;
  }
  QObject::connect(&app, &QApplication::lastWindowClosed, [&] { host.ClosePage(); });
  return app.exec();
}
