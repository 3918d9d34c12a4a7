// Dravik32, the manager: finds the print servers, lists them in groups with
// their state, refreshes them in the background and runs every device
// command through the configuration entries.
//
//   dravik32 [--screenshot FILE] [--quit-after-start]
//
// --screenshot saves the main window as a PNG once start-up (discovery and
// the first refresh) is done; --quit-after-start ends the program then.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>

#include "mainframe.h"
#include "platform/ui.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  std::string screenshot;
  bool quit = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) screenshot = argv[++i];
    else if (!std::strcmp(argv[i], "--quit-after-start")) quit = true;
    else {
      std::fprintf(stderr, "usage: dravik32 [--screenshot FILE] [--quit-after-start]\n");
      return 2;
    }
  }
  dravik32::CUiManagerApp app;
  if (!app.InitInstance(dravik32::CUiDoc::default_data_dir())) return 1;
  if (!screenshot.empty() || quit) {
    auto* poll = new QTimer(&qapp);
    QObject::connect(poll, &QTimer::timeout, &qapp, [&app, poll, screenshot, quit] {
      if (!app.first_idle_done()) return;
      poll->stop();
      // One refresh round, so the panes show what the print servers say now.
      if (dravik32::CDomain* all = app.doc()->all_group()) app.doc()->RefreshNow(all->members);
      if (!screenshot.empty()) {
        if (platform::ui::save_screenshot(app.frame()->window(), screenshot))
          std::printf("dravik32: main window saved to %s\n", screenshot.c_str());
        else
          std::fprintf(stderr, "dravik32: cannot write %s\n", screenshot.c_str());
      }
      if (quit) app.frame()->Close();
    });
    poll->start(200);
  }
  return app.Run();
}
