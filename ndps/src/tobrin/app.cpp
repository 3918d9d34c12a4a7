/*
 * Serves one printer page to the host through the single entry NDPSSnapinProc, which keeps what
 * the host hands over in one shared SnapinState. Session, printer, printer text and callback
 * arrive as separate messages and have to come before kTobrinOpen, because open_page passes on
 * their current values. The event target and the polling thread come back through the same entry
 * as kTobrinEvent and kTobrinRefresh. Closing takes the page's parts down in a fixed order.
 */
#include "app.h"

#include <QWidget>

#include <cstring>

#include "platform/text.h"
#include "platform/ui.h"
#include "resources.h"

namespace tobrin {

namespace ui = platform::ui;

namespace {

std::string find_folder(const char* file) {
  char folder[260] = {};
  // The library's answer is read no further than the buffer it was given.
  return SnapinFindFile(file, folder, sizeof folder) == 0 ? std::string(folder, strnlen(folder, sizeof folder - 1))
                                                          : std::string();
}

constexpr uint32_t kHelpContext = 210504;

}  // namespace

// The static object is created on first use, so the library's start-up object can call this
// whatever the order of static initialisation. As its construction finishes first, it is also
// still alive when that object calls ExitInstance.
CTobrinApp& app() {
  static CTobrinApp a;
  return a;
}

SnapinState& state() {
  static SnapinState s;
  return s;
}

bool CTobrinApp::InitInstance() {
  settings_folder_ = find_folder("Tobrin.INI");
  const std::string help = find_folder("Ormidel.HLP");
  help_file_ = help.empty() ? std::string() : help + "/Ormidel.HLP";
  return true;
}

void CTobrinApp::ExitInstance() { unload_resource_library(); }

// Expects upper-case text and takes the first mark in table order: "VEXTRAL BRELLOC12 PORT:LPT2"
// returns 12 and sets port to 2. The port may be set even when no model matches and 0 is returned.
int recognise_printer(const std::string& t, int& port) {
  static constexpr std::pair<const char*, int> kModels[] = {
      {"VEXTRAL BRELLOC11", 11}, {"VEXTRAL BRELLOC12", 12}, {"VEXTRAL BRELLOC13", 13}, {"VEXTRAL BRELLOC14", 14}};
  static constexpr std::pair<const char*, int> kPorts[] = {{"PORT:LPT1", 1}, {"PORT:LPT2", 2}, {"PORT:COM", 3}};
  int model = 0;
  for (const auto& [mark, id] : kModels)
    if (t.find(mark) != std::string::npos) {
      model = id;
      break;
    }
  for (const auto& [mark, id] : kPorts)
    if (t.find(mark) != std::string::npos) {
      port = id;
      break;
    }
  return model;
}

namespace {

// The picture folder: "Wesbitmap" beside the snap-in's own file.
std::string picture_folder() {
  // Without Tobrin.pc2 the folder of Tobrin.INI, found by InitInstance, is used.
  const std::string f = find_folder("Tobrin.pc2");
  return (f.empty() ? app().settings_folder() : f) + "/Wesbitmap";
}

void close_page();

int open_page(QWidget* page) {
  SnapinState& s = state();
  // A page opened again without closing: the old one goes first.
  if (s.panel || s.polling) close_page();
  s.event_result = s.events.Register(s.session, s.printer);
  PanelSetup setup{s.session, s.printer, s.model, s.port, s.callback, s.printer_text, app().settings_folder(),
                   picture_folder()};
  s.panel = CPrinterStatusPanel::Create(page, setup, s.interval_ms);
  if (!s.panel) {
    // The registration was made before the panel, so it is given back when there is no panel to
    // serve.
    s.events.release();
    return 0;
  }
  s.events.set_target(s.panel.get(), [] { NDPSSnapinProc(nullptr, kTobrinEvent, 0, 0); });
  s.polling = std::make_unique<PollingThread>([] { NDPSSnapinProc(nullptr, kTobrinRefresh, 0, 0); },
                                              s.panel.get(), s.interval_ms);
  s.polling->start();
  return 1;
}

void close_page() {
  SnapinState& s = state();
  // The thread is stopped and joined before the panel it refreshes goes.
  if (s.polling) s.polling->stop();
  // The target holds a raw pointer to the panel, so it is cleared before the panel is destroyed.
  s.events.set_target(nullptr, nullptr);
  s.events.release();
  s.panel.reset();
  s.polling.reset();
}

}  // namespace

}  // namespace tobrin

extern "C" int NDPSSnapinProc(void* window, uint32_t message, uintptr_t, uintptr_t value) {
  using namespace tobrin;
  SnapinState& s = state();
  switch (message) {
    case kTobrinClose:
      close_page();
      return 1;
    case kTobrinOpen:
      if (!ui::ensure_application()) return 0;
      return open_page(static_cast<QWidget*>(window));
    case kTobrinPrinterText: {
      const char* t = reinterpret_cast<const char*>(value);
      // Reads at most 1024 bytes; null clears the text, and then no model is found.
      s.printer_text = t ? platform::text::upper(std::string_view(t, strnlen(t, 1024))) : std::string();
      s.model = recognise_printer(s.printer_text, s.port);
      return s.model != 0 ? 1 : 0;
    }
    case kTobrinTemplateName:
      // The copy includes the ending NUL, so the host's buffer needs 13 bytes.
      if (value) std::memcpy(reinterpret_cast<char*>(value), "SNAPINDIALOG", sizeof "SNAPINDIALOG");
      return 1;
    case kTobrinResourceHandle:
      if (value) *reinterpret_cast<void**>(value) = resource_handle();
      return 1;
    case kTobrinHostCallback:
      s.callback = reinterpret_cast<TobrinHostCallback>(value);
      return 1;
    // This and the next two messages store their value and still answer 0, the same as an unknown
    // message.
    case kTobrinHostValue:
      s.host_value = value;
      return 0;
    case kTobrinPrinter:
      s.printer = static_cast<uint32_t>(value);
      return 0;
    case kTobrinSession:
      s.session = reinterpret_cast<const NDPSSession*>(value);
      return 0;
    case kTobrinLoadResources:
      load_resource_library();
      return 1;
    case kTobrinEvent:
      ++s.event_notifications;
      return 1;
    case kTobrinRefresh:
      ++s.refreshes;
      if (s.panel) s.panel->Refresh();
      return 1;
    case kTobrinCanClose:
      // The page can always close; the host asks before it does, and is told so.
      ui::messages().Show("Received the NWA_WM_CANCLOSE message", "Snapin", ui::MB_OK);
      return 1;
    case kTobrinHelp:
      ui::help().WinHelp(app().help_file(), ui::HELP_CONTEXT, kHelpContext);
      return 1;
    default:
      return 0;
  }
}
