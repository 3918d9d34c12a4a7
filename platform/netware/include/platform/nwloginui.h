// The login interface library of the stand-in NetWare client ("lgnwnt32" for
// the Windows NT client, "LGNW9532" for the Windows 9x one), loaded by name.
// Its one function shows the client's login dialog; the blocks keep the
// client's field order, with pointers at their natural width.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NWLoginListNode {
  char* buffer;                  // 65 bytes of zeros
  struct NWLoginListNode* next;  // null in the last
  uint32_t size;                 // 65
} NWLoginListNode;

typedef struct NWLoginRequest {
  uint16_t version;  // 1
  uint8_t reserved2;
  uint8_t kind;      // 7
  uint8_t reserved4[8];
  uint32_t flags;    // 1
  uint32_t name_size;  // 33
  char* name;          // the name to log in as
  uint32_t context_size;  // 33
  char* context;
  uint32_t script_size;  // 512
  char* script;
  uint32_t server_size;  // 128
  char* server;
  uint32_t profile_size;  // 512
  char* profile;
  NWLoginListNode* variables;  // a chain of 4 nodes
} NWLoginRequest;

typedef struct NWLoginReply {
  uint8_t bytes[80];
} NWLoginReply;

typedef int32_t (*NWLoginUIFn)(void* parent, NWLoginRequest* request, NWLoginReply* reply);

// 0 when the login went through; 0x8836 for a malformed request.
__attribute__((visibility("default"))) int32_t NWLoginUI(void* parent, NWLoginRequest* request,
                                                         NWLoginReply* reply);

#ifdef __cplusplus
}
#endif
