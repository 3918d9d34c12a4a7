// The NetWare directory print server's status layouts, which the device
// management library fills by offset into a caller's buffer and does not
// name in its header. Packed, with one check per offset the status display
// reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kestrad.h"
#include "kestrad_records.h"

namespace hemvik {

#pragma pack(push, 1)

// Index 0: the print server itself (1048 bytes).
struct NdsPsStatus0 {
  uint32_t size;  // 1048
  char context[514];
  char tree[514];
  uint32_t state;
  uint32_t attaching;
  uint32_t scanInterval;
  uint32_t further;
};

// Index 1: the file servers (16968 bytes); never read by the display.
struct NdsPsStatus1 {
  uint32_t size;  // 16968
  uint8_t data[16964];
};

struct NdsPsQueueEntry {
  char queue[514];
  uint32_t portType;
  uint32_t raw;
  uint32_t further;
};

// Index 2: the queues serviced (16840 bytes).
struct NdsPsStatus2 {
  uint32_t size;  // 16840
  uint32_t count;
  NdsPsQueueEntry entry[32];
};

struct NdsPsPrinterEntry {
  char name[514];
  uint32_t portType;
  uint32_t state;
  uint8_t notifyError;
  uint8_t notifySecond;
  uint8_t jobActive;
  uint32_t jobId;
  char queue[514];
  uint32_t jobSize;
  uint32_t jobBytes;
  uint32_t totalJobs;
  uint32_t totalBytes;
  uint32_t further;
  uint16_t mountedForm;
  uint16_t requiredForm;
};

// Index 3: the printers (34152 bytes).
struct NdsPsStatus3 {
  uint32_t size;  // 34152
  uint32_t count;
  NdsPsPrinterEntry entry[32];
};

#pragma pack(pop)

static_assert(sizeof(NdsPsStatus0) == 1048);
static_assert(offsetof(NdsPsStatus0, context) == 4);
static_assert(offsetof(NdsPsStatus0, state) == 1032);
static_assert(offsetof(NdsPsStatus0, attaching) == 1036);
static_assert(offsetof(NdsPsStatus0, scanInterval) == 1040);
static_assert(sizeof(NdsPsStatus1) == 16968);
static_assert(sizeof(NdsPsQueueEntry) == 526);
static_assert(offsetof(NdsPsQueueEntry, portType) == 514);
static_assert(sizeof(NdsPsStatus2) == 16840);
static_assert(offsetof(NdsPsStatus2, entry) == 8);
static_assert(sizeof(NdsPsPrinterEntry) == 1067);
static_assert(offsetof(NdsPsPrinterEntry, portType) == 514);
static_assert(offsetof(NdsPsPrinterEntry, state) == 518);
static_assert(offsetof(NdsPsPrinterEntry, notifyError) == 522);
static_assert(offsetof(NdsPsPrinterEntry, jobActive) == 524);
static_assert(offsetof(NdsPsPrinterEntry, jobId) == 525);
static_assert(offsetof(NdsPsPrinterEntry, queue) == 529);
static_assert(offsetof(NdsPsPrinterEntry, jobSize) == 1043);
static_assert(offsetof(NdsPsPrinterEntry, jobBytes) == 1047);
static_assert(offsetof(NdsPsPrinterEntry, totalJobs) == 1051);
static_assert(offsetof(NdsPsPrinterEntry, totalBytes) == 1055);
static_assert(offsetof(NdsPsPrinterEntry, mountedForm) == 1063);
static_assert(offsetof(NdsPsPrinterEntry, requiredForm) == 1065);
static_assert(sizeof(NdsPsStatus3) == 34152);

}  // namespace hemvik
