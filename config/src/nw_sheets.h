// The entry to the four NetWare sheets.
#pragma once

#include "palvor.h"

namespace palvor {

// Runs the sheet of a NetWare command (PALVOR_NDS_PS to PALVOR_BINDERY_RP).
void run_netware_sheet(DeviceRef* device, int command);

}  // namespace palvor
