#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QWidget>

#include "command.h"
#include "dialogs.h"
#include "ormidel.h"
#include "settings.h"
#include "resources.h"
#include "compat_check.h"
#include "queue_setup.h"

namespace {

// Texts of 804 are kept within the room the gateway's records give them.
std::string bounded(uintptr_t text, size_t room) {
  if (!text) return {};
  const char* s = reinterpret_cast<const char*>(text);
  return std::string(s, strnlen(s, room - 1));
}

}  // namespace

namespace ormidel {

namespace {

void warn_text(const std::string& text) {
  platform::ui::messages().Show(text, load_string(57371), platform::ui::MB_OK | platform::ui::MB_ICONWARNING);
}

void warn_setup(const CQueueModeSetup& setup) {
  char code[16];
  std::snprintf(code, sizeof code, "%d", setup.error_code());
  warn_text(load_string(setup.message()) + "." + load_string(133) + ":" + code);
}

}  // namespace

// NetWare queue mode after the main dialog: the directory objects, the
// queue's id, and the print server's values and restart. Any failure fails
// the configuration: the gateway gets no command string for a queue or a
// device that is not ready.
bool run_queue_setup(Configuration& c) {
  namespace ui = platform::ui;
  std::shared_ptr<CQueueModeSetup> setup = std::move(plugin_state().queue_setup);
  if (!setup) {
    ui::messages().Show(resources(), 1, ui::MB_OK | ui::MB_ICONWARNING);
    return false;
  }
  setup->PrintServerAndPrinterStep();
  if (setup->failed()) {
    warn_setup(*setup);
    return false;
  }
  setup->QueueStep();
  if (setup->failed() || setup->queue_id() == 0) {
    warn_setup(*setup);
    return false;
  }
  CRestartWaitDlg wait;
  if (wait.Create(nullptr) && wait.widget()) {
    wait.widget()->show();
    // Painted before the device requests hold this thread.
    QCoreApplication::processEvents();
  }
  bool ready = false;
  if (setup->DeviceStep() != SNMP_SUCCESS) {
    ui::messages().Show(resources(), 151, ui::MB_OK | ui::MB_ICONWARNING);
  } else if (setup->Restart() != SNMP_SUCCESS) {
    ui::messages().Show(resources(), 161, ui::MB_OK | ui::MB_ICONWARNING);
  } else {
    ready = true;
  }
  wait.DestroyWindow();
  c.queue_id = setup->queue_id();
  return ready;
}

// The main dialog, run modally without an owner; a configuration only when
// the administrator confirmed it and, in queue mode, the queue is ready.
std::optional<Configuration> run_main_dialog() {
  namespace ui = platform::ui;
  if (!ui::ensure_application()) return std::nullopt;
  plugin_state().queue_setup.reset();
  CPrintServerListDlg dlg(settings());
  const int rc = dlg.DoModal();
  if (rc != ui::IDOK || dlg.result_flag() != 1) {
    plugin_state().queue_setup.reset();
    return std::nullopt;
  }
  Configuration c = dlg.configuration();
  CPrinterCompatibilityCheck check(c.read_community, c.write_community);
  check.Run(c.row, c.device_password);
  const bool ready = c.mode != kModeQueue || run_queue_setup(c);
  // The device's writes are done: its password is no longer needed.
  wipe(c.device_password);
  if (!ready) return std::nullopt;
  return c;
}

}  // namespace ormidel

extern "C" uint32_t DPSConfigurePDSDlg(uint32_t, uint32_t message, uint32_t, uintptr_t data4,
                                       uintptr_t data5, uintptr_t data6, uint32_t) {
  ormidel::PluginState& st = ormidel::plugin_state();
  switch (message) {
    case 800: {
      if (!data4) return 1;
      const std::string name = ormidel::load_string(8884);
      std::memcpy(reinterpret_cast<char*>(data4), name.c_str(), name.size() + 1);
      return 1;
    }
    case 801:
      if (!ormidel::has_configure_runner()) ormidel::set_configure_runner(ormidel::run_main_dialog);
      return ormidel::configure(reinterpret_cast<char*>(data4));
    case 803:
      st.session = data4;
      st.session2 = data5;
      st.printer_agent = data6;
      return 1;
    case 804:
      st.queue_base = bounded(data4, 88);
      st.second_text = bounded(data5, 64);
      return 1;
    default:
      return 0;
  }
}
