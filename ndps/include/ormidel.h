// Ormidel: the NDPS gateway's configuration plug-in for the suite's print
// servers. The gateway loads it with dlopen and calls its one entry.
//
// Messages (second argument):
//   800  fourth argument: the gateway's text buffer; receives the plug-in's
//        display name. Result 1.
//   801  fourth argument: the buffer for the gateway command string (at most
//        255 characters and the terminator). Result 1 configured (or
//        configured before), 0 cancelled or failed.
//   802  nothing; result 0.
//   803  fourth to sixth: the NDPS session record, a second session value and
//        the printer-agent value, kept for later calls. Result 1.
//   804  fourth and fifth: two texts; the first is the base of the NetWare
//        queue name. Result 1.
//   other: nothing; result 0.
// The first, third and seventh arguments are not used. The data arguments
// are pointer-sized here, so that buffers and records can travel in them.
#pragma once

#include <stdint.h>

#define ORMIDEL_API __attribute__((visibility("default")))

extern "C" ORMIDEL_API uint32_t DPSConfigurePDSDlg(uint32_t unused1, uint32_t message,
                                                   uint32_t unused3, uintptr_t data4,
                                                   uintptr_t data5, uintptr_t data6,
                                                   uint32_t unused7);
