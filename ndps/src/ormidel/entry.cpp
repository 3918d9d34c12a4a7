#include <cstring>

#include "command.h"
#include "dialogs.h"
#include "ormidel.h"
#include "settings.h"
#include "resources.h"

namespace {

// Texts of 804 are kept within the room the gateway's records give them.
std::string bounded(uintptr_t text, size_t room) {
  if (!text) return {};
  const char* s = reinterpret_cast<const char*>(text);
  return std::string(s, strnlen(s, room - 1));
}

}  // namespace

namespace ormidel {

// The main dialog, run modally without an owner; a configuration only when
// the administrator confirmed it.
std::optional<Configuration> run_main_dialog() {
  namespace ui = platform::ui;
  if (!ui::ensure_application()) return std::nullopt;
  CPrintServerListDlg dlg(settings());
  const int rc = dlg.DoModal();
  if (rc != ui::IDOK || dlg.result_flag() != 1) return std::nullopt;
  Configuration c = dlg.configuration();
  if (c.mode == kModeQueue) {
    // The NetWare queue setup is not part of this build: nothing is handed
    // to the gateway for a print server found over IPX.
    ui::messages().Show(resources(), 1, ui::MB_OK | ui::MB_ICONWARNING);
    return std::nullopt;
  }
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
