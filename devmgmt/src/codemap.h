// The code translation tables of the service operations: device codes to DM
// codes and back. Each is built once, from its (device, DM) pairs; forward()
// takes a device code, reverse() a DM code.
#pragma once

#include "command.h"

namespace kestrad::svc::maps {

const CDMCodeMap& port_code();          // device port code <-> DM port type
const CDMCodeMap& baud();               // baud index <-> DM baud code
const CDMCodeMap& parity();             // device parity <-> DM parity
const CDMCodeMap& handshake();          // byte A | byte B << 8 <-> DM handshake
const CDMCodeMap& parallel_speed();     // first generation and Miravo speed code
const CDMCodeMap& dunmar_speed();       // Dunmar speed value <-> DM speed
const CDMCodeMap& active_service();     // device service code -> DM service
const CDMCodeMap& tcpip_state();        // plain TCP/IP status state
const CDMCodeMap& tcpip_state_ext();    // extended TCP/IP status state
const CDMCodeMap& tcpip_error();        // TCP/IP error code
const CDMCodeMap& lpd_port_state();     // per-port LPD state
const CDMCodeMap& lpd_printer_state();  // per-port printer state
const CDMCodeMap& snmp_access();        // device access <-> DM access
const CDMCodeMap& trap_kind();          // device target kind <-> DM kind
const CDMCodeMap& smb_port_state();     // Microsoft networking port state
const CDMCodeMap& smb_position();       // port position -> port type
const CDMCodeMap& apple_mode();         // AppleTalk mode byte -> DM mode
const CDMCodeMap& apple_state();        // AppleTalk service state
const CDMCodeMap& frame_ethernet();     // device frame code <-> DM frame type
const CDMCodeMap& frame_token_ring();   // device frame code <-> DM frame type
const CDMCodeMap& adapter_code();       // Ethernet adapter bit -> adapter code

// A code that the table does not list.
constexpr int32_t kUnlisted = INT32_MIN;

}  // namespace kestrad::svc::maps
