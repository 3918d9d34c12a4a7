// Sibrel's string table.
#pragma once

#include "platform/ui.h"

namespace sibrel {

platform::ui::Module& resources();

}  // namespace sibrel
