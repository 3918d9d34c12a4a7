// Fennick: the snap-in's resource library ("Fennick.dll"), loaded at run time
// by the snap-in and read by the administrator for the page template. It
// holds the string table, dialog templates and menus (a ui Module) and the
// bitmaps, all by the numbers the snap-in names them by.
#pragma once

#include <stdint.h>

class QImage;
namespace platform { namespace ui { class Module; } }

#define FENNICK_API __attribute__((visibility("default")))

extern "C" {
// The module with strings, templates and menus.
FENNICK_API platform::ui::Module* FennickResources();
// The template id of a template named as the host names pages; 0 when none.
FENNICK_API int FennickTemplateId(const char* name);
// Bitmap id into *image; false when the library has none of that number.
FENNICK_API bool FennickBitmap(int id, QImage* image);
}

using FennickResourcesFn = platform::ui::Module* (*)();
using FennickTemplateIdFn = int (*)(const char*);
using FennickBitmapFn = bool (*)(int, QImage*);
