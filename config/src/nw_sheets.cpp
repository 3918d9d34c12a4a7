/*
 * Turns a NetWare command into one modal sheet, built on the stack for the device and gone once
 * closed; an unknown command only shows general result 29.
 */
#include "nw_sheets.h"

#include "nw_bindery_sheets.h"
#include "nw_nds_sheets.h"

namespace palvor {

void run_netware_sheet(DeviceRef* device, int command) {
  switch (command) {
    case PALVOR_NDS_PS: CUiNdsPSPropertySheet(device).DoModal(); break;
    case PALVOR_NDS_RP: CUiNdsRPPropertySheet(device).DoModal(); break;
    case PALVOR_BINDERY_PS: CUiBndPSPropertySheet(device).DoModal(); break;
    case PALVOR_BINDERY_RP: CUiBndRPPropertySheet(device).DoModal(); break;
    default: show_general_result(29); break;
  }
}

}  // namespace palvor
