/*
 * Keeps one process-wide hold on the resource library and serves strings, dialog templates and
 * bitmaps from it. load_resource_library fills the hold; until then, or after a failure, res()
 * falls back to an empty module, so callers need not check whether loading worked.
 */
#include "resources.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>

#include "fennick.h"
#include "platform/ndpsclient.h"

namespace tobrin {

namespace ui = platform::ui;

namespace {

struct Library {
  void* handle = nullptr;
  ui::Module* module = nullptr;
  FennickBitmapFn bitmap = nullptr;
};

Library& library() {
  static Library l;
  return l;
}

ui::Module& empty_module() {
  static ui::Module m("tobrin", {});
  return m;
}

}  // namespace

ui::Module& res() { return library().module ? *library().module : empty_module(); }

std::string load_string(int id) { return res().string(id); }

QImage load_bitmap(int id) {
  QImage image;
  if (library().bitmap && library().bitmap(id, &image)) return image;
  return {};
}

void* resource_handle() { return library().handle; }

void load_resource_library() {
  // Dropping the old hold first means a failed reload leaves the empty module in use, not the
  // earlier one.
  unload_resource_library();
  char folder[260] = {};
  if (SnapinFindFile("Fennick.dll", folder, sizeof folder) != 0) {
    ui::messages().Show("Cannot find Fennikc.DLL under SYS:\\PUBLIC\\WIN32 sub-directories", "DLL ERROR",
                        ui::MB_OK | ui::MB_ICONWARNING);
    return;
  }
  // The length is bounded, so a folder that fills the buffer without a terminator is not read past
  // its end.
  const std::string path = std::string(folder, strnlen(folder, sizeof folder - 1)) + "/Fennick.dll";
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto get = h ? reinterpret_cast<FennickResourcesFn>(::dlsym(h, "FennickResources")) : nullptr;
  ui::Module* m = get ? get() : nullptr;
  if (!m) {
    if (h) ::dlclose(h);
    ui::messages().Show("Cannot Load Fennikc.DLL", "DLL ERROR", ui::MB_OK | ui::MB_ICONWARNING);
    return;
  }
  // FennickBitmap may be missing: the pointer is then null and load_bitmap returns null images,
  // while the texts still work.
  library() = {h, m, reinterpret_cast<FennickBitmapFn>(::dlsym(h, "FennickBitmap"))};
}

void unload_resource_library() {
  Library& l = library();
  // The module is Fennick's: it stays loaded for the process, since widgets
  // and dialogs built from it may still name it. Only our hold is dropped.
  l = {};
}

}  // namespace tobrin
