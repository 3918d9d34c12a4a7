// The simulator library's headers open their namespace as
// `namespace brelloc_sim BRELLOC_SIM_API {`: what they declare there is the
// library's interface, and everything else stays inside it.
#pragma once

#include "platform/api.h"

#define BRELLOC_SIM_API PLATFORM_API
