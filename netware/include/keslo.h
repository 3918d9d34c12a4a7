// keslo: the NetWare client interface layer.
//
// Offers the NetWare client functions under the client's own names and binds
// them once per process, at the first client call, to one of:
//  - the helper program `tremsa` (helper binding, the default), reached over a
//    UNIX-domain socket with one fixed-size request and reply record per call;
//  - the NetWare client library loaded in-process (direct binding);
//  - nothing (no binding): every client function returns -1, NWCallsInit too.
// The value "Client Access" (REG_DWORD) under HKLM
// "SOFTWARE\Vextral\Brelloc Manager\KESLO" chooses on Windows NT (0 helper,
// 1 direct, 2 none); a helper that cannot be started, or another value, leaves
// the layer answering as with no binding. The settings store never binds.
//
// It also carries the suite's small settings store (KesloReg*) and reports how
// it is bound (KesloGetClientInfo).
//
// Handles (connections, connection references, directory contexts, buffers,
// filter cursors, iteration handles, print-configuration sequence values) are
// opaque 32-bit values: pass back what a call returned, unchanged.
//
// Results: 0 success; -1 not bound; 0x8801 the helper could not be reached or
// gave no answer, or all 20 request slots were busy; 0x8811 a print-services
// attribute type that cannot be carried; 0x880E a text, data or length larger
// than its field in the helper's records; any other value is the client's own
// code. 16-bit client codes from 0xF000 to 0xFFFF arrive sign-extended
// (0xFFFF is -1), others zero-extended (0x89FC is 35324).
#pragma once

#include <stddef.h>
#include <stdint.h>

// The client's types and functions; the layer exports the same names.
#define NWCLIENT_LAYER
#include <platform/nwclient.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KESLO_API __attribute__((visibility("default")))

// Result codes the layer itself gives.
#define KESLO_ERR_NOT_BOUND (-1)
#define KESLO_ERR_NO_ANSWER 0x8801
#define KESLO_ERR_ATTR_NOT_CARRIED 0x8811
#define KESLO_ERR_TOO_LONG 0x880E
#define KESLO_ERR_CONTEXT_CREATION (-328)

// The three print-services enumerators that take, as a fourth argument, the
// attribute type of the value being enumerated (the helper needs it to lay
// the value out).
KESLO_API NWCCODE QBNWPSCfgGetNextPrinterAttr(NWPSSequence sequence, const char* printer,
                                              void* value, uint16_t attrType);
KESLO_API NWCCODE QBNWPSCfgGetNextPrintQueueAttr(NWPSSequence sequence, const char* queue,
                                                 void* value, uint16_t attrType);
KESLO_API NWCCODE QBNWPSCfgGetNextPrintServerAttr(NWPSSequence sequence, const char* printServer,
                                                  void* value, uint16_t attrType);

// ---------------------------------------------------------------------------
// The record KesloGetClientInfo fills (26 bytes, little-endian).
#pragma pack(push, 1)
typedef struct KesloClientInfo {
  uint32_t reserved;        // 0
  uint32_t clientPresent;   // 1 in helper or direct binding
  uint32_t ipxAvailable;    // helper binding: 1 when the helper's client initialised IPX
  uint16_t directMarker;    // 3 in direct binding, else 0
  uint16_t binding;         // 1 helper, 2 direct, 0 none
  int32_t startupStatus;    // what NWCallsInit returns (0 with no binding)
  uint8_t zero[6];
} KesloClientInfo;
#pragma pack(pop)

// The layer's own IPX functions (they always go through the helper).
KESLO_API NWCCODE KesloIPXInit(uint16_t socket);
KESLO_API NWCCODE KesloIPXSendPacket(uint16_t socket, const uint8_t* network /* 4 */,
                                     const uint8_t* node /* 6 */, const void* data,
                                     uint32_t length /* at most 512 */);
KESLO_API NWCCODE KesloIPXReceivePacket(uint16_t socket, uint8_t* network /* 4 */,
                                        uint8_t* node /* 6 */, void* data, uint32_t capacity,
                                        uint32_t* received);
KESLO_API NWCCODE KesloIPXDeInit(uint16_t socket);
KESLO_API NWCCODE KesloIPXGetInternetAddress(uint32_t ignored, uint8_t* address /* 10 */);

// Settings store: one value under HKLM (the INI file "DRAVIK32.INI" on
// Win32s for the three mapped keys). Queries return 1 when the value was found
// and always leave the stored value or the default in the output; the string
// query always terminates the buffer within bufferSize. Writes return the
// registry's code (0 success); on Win32s 1 when written, 0 for an unmapped key.
KESLO_API int KesloRegQueryDword(const char* subKey, const char* valueName, uint32_t defaultValue,
                                 uint32_t* value);
KESLO_API int KesloRegQueryString(const char* subKey, const char* valueName,
                                  const char* defaultValue, char* buffer, int bufferSize);
KESLO_API int KesloRegWriteDword(const char* subKey, const char* valueName, uint32_t value);
KESLO_API int KesloRegWriteString(const char* subKey, const char* valueName, const char* text,
                                  int byteCount);
KESLO_API int KesloGetClientInfo(KesloClientInfo* info);

// The library's file version: four 16-bit parts, most significant first.
KESLO_API const uint16_t* KesloFileVersion(void);

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(KesloClientInfo) == 26);
static_assert(offsetof(KesloClientInfo, clientPresent) == 4);
static_assert(offsetof(KesloClientInfo, ipxAvailable) == 8);
static_assert(offsetof(KesloClientInfo, directMarker) == 12);
static_assert(offsetof(KesloClientInfo, binding) == 14);
static_assert(offsetof(KesloClientInfo, startupStatus) == 16);
static_assert(offsetof(KesloClientInfo, zero) == 20);
#endif
