// The plug-in's message texts, by the numbers the dialogs use.
#pragma once

#include <cstdint>
#include <string>

namespace ormidel {
std::string load_string(uint32_t id);
}
