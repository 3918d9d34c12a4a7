// Wendral's string table and its Error dialog template.
#pragma once

#include "platform/ui.h"

namespace wendral {

inline constexpr int kErrorDialog = 130;
inline constexpr int kMessageText = 1000;

platform::ui::Module& resources();

}  // namespace wendral
