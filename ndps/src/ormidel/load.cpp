// Built into the plug-in only (not its test objects): when the gateway loads
// the library, the settings are read once, writing the default of every
// value that is missing.
#include "settings.h"

namespace {
struct Startup {
  Startup() { ormidel::settings().load(); }
} g_startup;
}  // namespace
