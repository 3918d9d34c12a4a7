// Vosket: tells a setup program whether TCP/IP is installed and usable and
// whether the socket layer grants version 2.0.
#pragma once

#include <cstdint>

#define VOSKET_API __attribute__((visibility("default")))

// The library's module object: the socket layer start-up (version 1.1) made
// when the library is loaded, undone when it is unloaded.
class VOSKET_API CLibrary {
 public:
  CLibrary();
  ~CLibrary();
  CLibrary(const CLibrary&) = delete;
  CLibrary& operator=(const CLibrary&) = delete;

  bool started = false;       // the start-up succeeded
  uint16_t version = 0;       // granted: low byte major, high byte minor
  uint16_t high_version = 0;  // the highest the layer offers
};

extern "C" {
VOSKET_API extern CLibrary theApp;
// 1 when TCP/IP is installed and usable, else 0.
VOSKET_API int IsTcpIpInstalled(void);
// 1 when the socket layer grants exactly version 2.0, else 0.
VOSKET_API int IsWinsockVersionAcceptable(void);
}
