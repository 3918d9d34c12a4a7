// Tobrin: the directory administrator's snap-in for the NDPS printers of
// the suite's print servers. The administrator loads the library and asks
// everything through NDPSSnapinProc.
#pragma once

#include <stdint.h>

#define TOBRIN_API __attribute__((visibility("default")))

// The messages of NDPSSnapinProc.
enum TobrinMessage : uint32_t {
  kTobrinClose = 2,
  kTobrinOpen = 272,
  kTobrinPrinterText = 300,
  kTobrinTemplateName = 301,
  kTobrinResourceHandle = 302,
  kTobrinHostCallback = 303,
  kTobrinHostValue = 304,
  kTobrinPrinter = 305,
  kTobrinSession = 306,
  kTobrinLoadResources = 308,
  kTobrinEvent = 1025,
  kTobrinRefresh = 1026,
  kTobrinCanClose = 1313,
  kTobrinHelp = 1337,
};

// The host's callback: (page window, action 200 to 203, 0, 0, 0).
typedef int (*TobrinHostCallback)(void* page, int action, int, int, int);

// window: the page (a QWidget) for 272, 2 and 1337; value as each message says.
extern "C" TOBRIN_API int NDPSSnapinProc(void* window, uint32_t message, uintptr_t unused,
                                         uintptr_t value);
