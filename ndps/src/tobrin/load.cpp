// Built into the snap-in only (not its test objects): the application
// starts when the administrator loads the library and ends when it unloads it.
#include "app.h"

namespace {
struct Startup {
  Startup() { tobrin::app().InitInstance(); }
  ~Startup() { tobrin::app().ExitInstance(); }
} g_startup;
}  // namespace
