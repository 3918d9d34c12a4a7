// The snap-in's resources: the resource library Fennick, found by the
// administrator's file search and loaded at run time. Without it every text
// is empty, no dialog opens and no bitmap draws.
#pragma once

#include <QImage>
#include <string>

#include "platform/ui.h"

namespace tobrin {

// Fennick's module, or an empty module while none is loaded.
platform::ui::Module& res();
std::string load_string(int id);
// The bitmap of that number; a null image when there is none.
QImage load_bitmap(int id);
// Looks for "Fennick.dll" and loads it; warns once when it cannot.
void load_resource_library();
void unload_resource_library();
// The library's handle as the host gets it (message 302); null when none.
void* resource_handle();

// The numbers of the templates, controls, menus, bitmaps and strings.
inline constexpr int kTreeDialog = 2134, kDetailsDialog = 201, kIntervalDialog = 2148;
inline constexpr int kStatePicture = 2141, kPanelMessage = 1016, kModelPicture = 1015;
inline constexpr int kTreeControl = 2146, kDetailsText = 1090, kIntervalText = 2180, kIntervalSpin = 2177;
inline constexpr int kButtonDetails = 1003, kButtonInterval = 1004, kButtonPause = 2004, kButtonSpooling = 2005;

}  // namespace tobrin
