// Built into the plug-in only (not its test objects): when the gateway loads
// the library, the settings are read once, writing the default of every
// value that is missing, and the help file is looked for where the
// administrator's file search finds it.
#include "resources.h"
#include "settings.h"

namespace {
struct Startup {
  Startup() {
    ormidel::settings().load();
    ormidel::resources().set_help_file(ormidel::admin_file_path("Ormidel.hlp"));
  }
} g_startup;
}  // namespace
