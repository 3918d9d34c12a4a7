// Records of the DM API's service operations: ports, TCP/IP, WINS, LPD, SNMP,
// Microsoft networking, AppleTalk, IPX, the network adapter, token ring,
// printer status, remote boot load, alerts and the low-level device records.
//
// Part of the interface of kestrad.h, which includes it. Every record is
// packed and little-endian; those that start with a u32 size carry their own
// size there, and the caller sets it before the call.
#pragma once

#include <stddef.h>
#include <stdint.h>

#pragma pack(push, 1)

// Port types of the DM API.
enum {
  DM_PORT_SERIAL = 1,
  DM_PORT_PARALLEL1 = 2,
  DM_PORT_PARALLEL2 = 3,
  DM_PORT_INTERNAL = 4,
};

// ---------------------------------------------------------------------------
// Ports.

struct DMPortList {
  uint32_t size;  // 20
  uint32_t count;
  uint32_t portType[3];  // in device order
};

// Serial settings of a port entry (from +8 of the entry).
typedef struct DMPortSerial {
  uint8_t parity;     // 1 none, 2 odd, 3 even
  uint8_t handshake;  // 1 DTR, 2 RTS, 3 DTR and RTS, 4 none
  uint32_t xonXoff;   // 1 on (unaligned)
  uint8_t dataBits;   // 1 seven, 2 eight
  uint8_t stopBits;   // 1 one, 2 two
} DMPortSerial;

// Parallel settings of a port entry (from +8 of the entry).
typedef struct DMPortParallel {
  uint32_t autoLineFeed;   // 1 on
  uint32_t bidirectional;  // 1 on
  uint8_t ecp;             // 1 on (Dunmar families)
  uint8_t pjl;             // non-zero on (Dunmar families)
} DMPortParallel;

typedef struct DMPortEntry {
  uint32_t portType;
  // Serial: baud code (1 300 ... 12 57600); parallel: speed code (1 low,
  // 2 medium, 3 high, 4 software controlled, 5 ultra); internal card: flag.
  uint32_t speed;
  union {
    DMPortSerial serial;
    DMPortParallel parallel;
  };
  uint8_t unused[18];
} DMPortEntry;

struct DMPortConfig {
  uint32_t size;  // 144
  uint32_t count;
  DMPortEntry entry[3];
  uint8_t unused[28];
};

// Port status, kind 1 of DMGetPortStatus (kind 0 answers a DMPortConfig).
typedef struct DMPortStatusEntry {
  uint32_t portType;
  uint32_t zero1;
  uint32_t counter1;
  uint32_t zero2;
  uint32_t counter2;
  uint32_t printerStatus;  // DM_PRINTER_* bits
  uint32_t notWritten;
  uint32_t activeService;  // 0 unknown, 1 none, 2 NetWare, 3 Windows, 4 AppleTalk, 5 TCP/IP, 6 bidirectional
  uint32_t zero3;
} DMPortStatusEntry;

typedef struct DMPortStatus {
  uint32_t size;  // 116
  uint32_t count;
  DMPortStatusEntry entry[3];
} DMPortStatus;

enum {
  DM_PRINTER_ONLINE = 1,
  DM_PRINTER_ERROR = 2,
  DM_PRINTER_OFFLINE = 4,
  DM_PRINTER_BUSY = 8,
  DM_PRINTER_PAPER_OUT = 32,
  DM_PRINTER_NOT_CONNECTED = 64,
  DM_PRINTER_STATE_128 = 128,
};

typedef struct DMDeviceIdEntry {
  uint32_t portType;
  uint32_t present;  // 1 when the id was read
  char text[2048];   // as the printer sent it, the rest zero
} DMDeviceIdEntry;

struct DMDeviceIds {
  uint32_t size;  // 6176
  uint32_t count;
  DMDeviceIdEntry entry[3];
};

// Printer-port access keys; no size field.
struct DMPortSecurityInfo {
  uint8_t unused[8];
  char szKeyParallel1[12];  // parallel port 1 or the internal card
  char szKeyParallel2[12];
  char szKeySerial[12];
};

// ---------------------------------------------------------------------------
// TCP/IP, WINS, LPD.

enum {
  DM_IP_FIXED = 0,
  DM_IP_RARP = 1,
  DM_IP_BOOTP = 2,
  DM_IP_DHCP = 4,
};

struct DMTcpipConfig {
  uint32_t size;     // 24
  uint32_t methods;  // 0 fixed address, else DM_IP_* bits
  uint8_t address[4];
  uint8_t mask[4];
  uint8_t gateway[4];
  uint32_t arpTimeout;  // seconds (first generation)
};

// DMGetTcpipStatus index 0.
typedef struct DMTcpipStatus {
  uint32_t size;   // 56
  int32_t state;   // 0 running ... 6 lease lost, -1 unknown
  uint8_t address[4];
  uint8_t mask[4];
  uint8_t gateway[4];
  uint32_t error;  // Dunmar families: 12289 bad address, 12290 duplicate
  uint8_t zero[32];
} DMTcpipStatus;

// DMGetTcpipStatus index 1: per-port LPD status.
typedef struct DMTcpipPortEntry {
  uint32_t portType;
  uint32_t portState;     // 0 unknown, 1 not configured, 2 printing, 4 error, 5 waiting
  uint32_t printerState;  // 0 invalid, 1 online, 2 error, 4 offline
  uint32_t jobs;
  uint32_t bytes;
  uint8_t notWritten[16];
} DMTcpipPortEntry;

typedef struct DMTcpipPortStatus {
  uint32_t size;  // 116
  uint32_t count;
  DMTcpipPortEntry entry[3];
} DMTcpipPortStatus;

// DMGetTcpipStatus index 2: address methods.
typedef struct DMTcpipMethodStatus {
  uint32_t size;        // 16
  uint32_t configured;  // DM_IP_* bits
  uint32_t inUse;       // 0x10000000 fixed, 0x20000000 RARP, 0x40000000 BOOTP, 0x80000000 DHCP
  uint32_t zero;
} DMTcpipMethodStatus;

enum { DM_WINS_DISABLED = 1, DM_WINS_DHCP = 2, DM_WINS_MANUAL = 4 };

struct DMWinsConfig {
  uint32_t size;  // at least 28
  uint32_t mode;
  uint32_t count;  // 0 to 2
  uint8_t server1[4];
  uint8_t server2[4];
  uint8_t zero[8];
};

struct DMWinsStatus {
  uint32_t size;
  uint32_t mode;
  uint32_t count;
  uint8_t server[16][4];
};

struct DMSendraLpdConfig {
  uint32_t size;    // at least 20
  uint32_t enable;  // 1 on; a write of anything else removes the configuration
  uint8_t parallel1[4];
  uint8_t parallel2[4];
  uint8_t serial[4];
};

// ---------------------------------------------------------------------------
// SNMP.

enum { DM_SNMP_READ_WRITE = 1, DM_SNMP_READ_ONLY = 2 };

typedef struct DMSnmpCommunity {
  char szName[64];
  uint32_t access;
} DMSnmpCommunity;

struct DMSnmpCommunityConfig {
  uint32_t size;  // 144
  uint32_t count;
  DMSnmpCommunity community[2];
};

typedef struct DMSnmpTrapTarget {
  uint8_t kind;  // 1 or 2
  uint8_t address[4];
  uint8_t unused[8];
  char szCommunity[64];
} DMSnmpTrapTarget;

struct DMSnmpTrapsConfig {
  uint32_t size;  // 170
  uint32_t enabled;
  uint32_t authTraps;
  uint32_t count;
  DMSnmpTrapTarget target[2];
};

// ---------------------------------------------------------------------------
// Microsoft networking.

typedef struct DMSmbPsPort {
  uint32_t portType;
  uint32_t zero;
  char szWorkgroup[48];
  char szShare[26];
  char szDescription[96];
} DMSmbPsPort;

struct DMSmbPsConfig {
  uint32_t size;  // 590; also DMGetSMBPSStatus index 0
  uint32_t count;
  char szWorkgroup[48];
  DMSmbPsPort port[3];
};

typedef struct DMSmbPsStatusEntry {
  uint32_t portType;
  uint32_t portState;  // 0 unknown, 2 printing, 3 waiting for the port, 5 waiting for a job
  uint32_t printerStatus;
  uint32_t flag;
  uint32_t jobs;
  uint32_t bytes;
  uint32_t zero;
} DMSmbPsStatusEntry;

// DMGetSMBPSStatus index 1.
typedef struct DMSmbPsStatus {
  uint32_t size;  // 92
  uint32_t count;
  DMSmbPsStatusEntry entry[3];
} DMSmbPsStatus;

struct DMSmbBurstConfig {
  uint32_t size;  // not checked
  uint16_t packetSize;
  uint16_t maxPacketSize;
  uint8_t burstOn;
  uint8_t zero;
};

// ---------------------------------------------------------------------------
// AppleTalk.

typedef struct DMApplePsPort {
  uint32_t portType;
  uint32_t on;
  char szChooserName[65];
  char szPrinterType[65];
  uint32_t fontGroup;  // 0 none, 1 IBM 17, 2 IBM 39, 3 Standard 13, 4 Standard 35, 5 by the printer
  uint32_t mode;
} DMApplePsPort;

struct DMApplePsConfig {
  uint32_t size;  // at least 511
  char szZone[65];
  uint32_t count;
  DMApplePsPort port[3];
};

// DMGetApplePSStatus index 0. Index 1 fills {u32 size, u32 count, names...}.
typedef struct DMApplePsStatus {
  uint32_t size;
  uint32_t state;
  char szZone[65];
  uint8_t network[4];
  uint8_t node[6];
} DMApplePsStatus;

// ---------------------------------------------------------------------------
// IPX, SPX, NCP burst.

struct DMIpxProtocolConfig {
  uint32_t size;  // 36
  uint32_t sapOn;
  uint32_t sapInterval;
  uint32_t ncpRetries;
  uint32_t ncpTimeout;
  uint32_t ipxRetries;
  uint32_t ipxTimeout;
  uint8_t unused[8];
};

enum {
  DM_FRAME_8023 = 1,
  DM_FRAME_8022 = 2,
  DM_FRAME_ETHERNET_II = 3,
  DM_FRAME_SNAP = 4,
  DM_FRAME_TOKEN_RING_SNAP = 5,
  DM_FRAME_TOKEN_RING = 6,
  DM_FRAME_AUTO = 7,
};

struct DMIpxStatus {
  uint32_t size;  // 144
  uint32_t state;
  uint32_t autoSense;
  uint32_t frameType;
  char szServer[98];
  uint8_t network[4];
  uint8_t node[6];
  uint32_t value;
  uint8_t unused[16];
};

struct DMNcpBurstConfig {
  uint32_t size;  // not checked
  uint8_t on;
  uint8_t readWindow;
  uint8_t reserved;
  uint32_t gap;  // units of 100 microseconds (unaligned)
};

enum {
  DM_TASK_NETWARE = 1,
  DM_TASK_APPLETALK = 2,
  DM_TASK_SMB = 4,
  DM_TASK_TCPIP = 8,
};

// ---------------------------------------------------------------------------
// Network adapter, token ring, printer status.

typedef struct DMEthernetStatus {
  uint32_t networkType;  // 2 or 4
  uint32_t speed;        // Mbit/s
  uint32_t adapter;
  uint32_t zero1;
  uint32_t received;
  uint32_t zero2;
  uint32_t transmitted;
  uint32_t counter[5];
} DMEthernetStatus;

typedef struct DMTokenRingStatus {
  uint32_t ringSpeed;  // 4 or 16
  uint32_t sourceRouting;
  uint32_t further;
  uint32_t earlyTokenRelease;
  uint32_t locallyAdministered;
  uint8_t address[6];
  uint8_t address2[6];
  uint32_t zero1;
  uint32_t received;
  uint32_t zero2;
  uint32_t transmitted;
} DMTokenRingStatus;

struct DMNetworkAdapterStatus {
  uint32_t size;  // at least 52
  union {
    DMEthernetStatus ethernet;    // kind 0
    DMTokenRingStatus tokenRing;  // kind 1
  };
};

struct DMTokenRingConfig {
  uint32_t size;  // at least 44
  uint32_t sourceRouting;
  uint32_t earlyTokenRelease;
  uint32_t laaInUse;
  uint8_t address[6];
  uint32_t further;
  uint8_t zero[18];
};

typedef struct DMPrinterInfo {
  uint32_t portType;
  uint32_t present;
  uint32_t memory;
  uint32_t further;
  uint32_t inputCount;
  char szInput[5][42];
  uint32_t outputCount;
  char szOutput[5][42];
  uint32_t interpreterCount;
  char szInterpreter[5][22];
  char szSerialNumber[42];
  char szProduct[82];
  uint32_t zero1;
  uint32_t zero2;
  uint32_t xResolution;
  uint32_t yResolution;
  uint32_t flag357;
  uint32_t flag355;
} DMPrinterInfo;

// DMGetPrinterStatus index 0.
struct DMPrinterStatus {
  uint32_t size;  // 2126
  uint32_t count;
  DMPrinterInfo entry[3];
};

typedef struct DMPrinterPanel {
  uint32_t portType;
  char szMessage[162];
  uint32_t busy;
  uint32_t online;
  uint32_t pages;
} DMPrinterPanel;

// DMGetPrinterStatus index 1.
typedef struct DMPrinterPanelStatus {
  uint32_t size;  // 542
  uint32_t count;
  DMPrinterPanel entry[3];
} DMPrinterPanelStatus;

// ---------------------------------------------------------------------------
// Remote boot load.

enum { DM_RBL_BINDERY = 1, DM_RBL_NDS = 2, DM_RBL_NETBIOS = 4 };

typedef struct DMRblNds {
  char szTree[66];
  char szContext[514];
  char szServer[98];
} DMRblNds;

typedef struct DMRblNetbios {
  char szMachine[16];
  char szShare[26];
  char szUser[24];
} DMRblNetbios;

typedef struct DMRblServer {
  uint32_t mode;
  union {
    char szFileServer[66];  // bindery
    DMRblNds nds;
    DMRblNetbios netbios;
  };
} DMRblServer;

struct DMRblConfig {
  uint32_t size;  // 1368
  DMRblServer primary;
  DMRblServer alternate;
};

struct DMRblStatus {
  uint32_t size;  // 690
  uint32_t loadState;  // 2 loading, 3 done
  uint32_t mode;
  char szServer[580];     // bindery and NetBIOS
  char szNdsServer[98];   // NDS
};

// ---------------------------------------------------------------------------
// Alerts.

struct DMTrelsaConfig {
  uint32_t size;  // 122
  char szServer[98];
  uint32_t on;
  uint32_t kinds;
  uint32_t retries;   // 3
  uint32_t interval;  // 60
  uint8_t zero[4];
};

typedef struct DMEventlogEntry {
  uint32_t eventId;
  uint32_t flags;  // bit 0 on
  uint8_t unused[16];
} DMEventlogEntry;

struct DMEventlogNotifyConfig {
  uint32_t size;  // 6152
  uint32_t count;
  DMEventlogEntry entry[256];
};

// ---------------------------------------------------------------------------
// Low-level device records.

struct DMRmaCounter {
  uint32_t size;  // 6
  uint16_t counter;
};

// The PJL record, passed through unchanged; no size field.
typedef struct DMPjlConfig {
  uint8_t data[12];
} DMPjlConfig;

// No size field.
struct DMManufacturingInfo {
  char text1[7];
  char text2[4];
  char text3[8];
};

typedef struct DMConfigurationPort {
  uint8_t unused1[8];
  uint32_t portType;
  uint32_t byteValue;
  uint32_t value;
  uint8_t unused2[56];
} DMConfigurationPort;

struct DMConfigurationInfo {
  uint32_t size;  // 312
  uint32_t count;
  uint8_t unused1[4];
  uint32_t byteValue;
  uint32_t value;
  uint8_t unused2[56];
  DMConfigurationPort port[3];
  uint8_t unused3[8];
};


// NetWare bindery print server (DMGetBinderyPSConfig, DMConfigBinderyPS).
typedef struct DMBpsPrinterName {
  uint32_t portType;
  char name[98];  // printer object of that port; empty: print server name + port suffix
} DMBpsPrinterName;

typedef struct DMBpsQueue {
  uint32_t portType;
  char fileServer[98];
  char queue[98];
} DMBpsQueue;

typedef struct DMBpsPort {
  uint32_t portType;
  uint32_t notifyError;  // 1 yes, 0 no
  uint32_t notifyForm;   // 1 yes, 0 no
  uint8_t unused[16];
} DMBpsPort;

typedef struct DMBpsNotify {
  uint32_t portType;
  uint32_t objectKind;  // 256 user, 512 group
  char fileServer[98];
  char name[98];
} DMBpsNotify;

// The password is never read back: a read leaves `password` empty and sets
// `passwordSet` to 1 when the device holds one. A configuration with an
// empty password and `passwordSet` 1 keeps the stored password; with
// `passwordSet` 0 it stores none.
struct DMBinderyPsConfig {
  uint32_t size;  // 13578
  uint32_t passwordSet;
  uint8_t unused1[94];
  uint32_t printerCount;  // 0 to 3
  DMBpsPrinterName printers[3];
  uint32_t scanInterval;
  char primaryFileServer[98];
  char password[24];  // at most 20 characters
  uint32_t queueCount;  // 0 to 32
  DMBpsQueue queues[32];
  uint32_t portCount;
  DMBpsPort ports[3];
  uint32_t notifyCount;  // 0 to 32
  DMBpsNotify notify[32];
  uint8_t unused2[16];
};

// DMGetBinderyPSStatus, index 0 to 3.
typedef struct DMBpsStatus0 {
  uint32_t size;  // 118
  uint32_t state;
  uint32_t detail;
  char printServer[98];
  uint32_t scanInterval;
  uint8_t unused[4];
} DMBpsStatus0;

typedef struct DMBpsFileServerEntry {
  char name[98];
  uint32_t raw;
  uint32_t detail;
  uint8_t zero[8];
} DMBpsFileServerEntry;

typedef struct DMBpsStatus1 {
  uint32_t size;  // at least 3656
  uint32_t count;
  DMBpsFileServerEntry entry[32];
} DMBpsStatus1;

typedef struct DMBpsQueueEntry {
  char queue[98];
  char fileServer[98];
  uint32_t portType;
  uint32_t raw;
} DMBpsQueueEntry;

typedef struct DMBpsStatus2 {
  uint32_t size;  // at least 6536
  uint32_t count;
  DMBpsQueueEntry entry[32];
} DMBpsStatus2;

typedef struct DMBpsPrinterEntry {
  char name[98];
  uint32_t portType;
  uint32_t state;
  uint8_t notifyError;
  uint8_t notifySecond;
  uint8_t jobActive;
  uint32_t jobNumber;
  char queue[98];
  char fileServer[98];
  uint32_t deviceValue;
  uint32_t jobBytes;
  uint32_t totalJobs;
  uint32_t totalBytes;
  uint16_t mountedForm;
  uint16_t requiredForm;
} DMBpsPrinterEntry;

typedef struct DMBpsStatus3 {
  uint32_t size;  // at least 995
  uint32_t count;
  DMBpsPrinterEntry entry[3];
} DMBpsStatus3;


// NetWare bindery remote printer (DMGetBRPConfig, DMConfigBRP).
struct DMBrpConfig {
  uint32_t size;  // 13228
  char printServer[98];  // the print server that hosts the remote printers
  char fileServer[98];   // the file server it is defined on
  uint8_t unused[4];
  uint32_t queueCount;  // 0 to 32
  DMBpsQueue queues[32];
  uint32_t portCount;  // not used by the library
  DMBpsPort ports[3];
  uint32_t notifyCount;  // not used by the library
  DMBpsNotify notify[32];
};

typedef struct DMBrpStatus {
  uint32_t size;  // at least 110
  uint32_t detail;
  uint32_t state;
  char printServer[98];
} DMBrpStatus;


// NetWare NDS print server (DMGetNDSPSConfig, DMConfigNDSPS).
typedef struct DMNdsQueue {
  uint32_t portType;
  char queue[514];  // full directory name
} DMNdsQueue;

typedef struct DMNdsPrinter {
  uint32_t portType;
  char name[514];  // empty: print server name + port suffix
  char context[514];
} DMNdsPrinter;

typedef struct DMNdsNotify {
  uint32_t portType;
  uint32_t objectKind;  // 256 user, 512 group
  char name[514];       // full directory name
} DMNdsNotify;

// As with the bindery print server, the password is never read back: a
// read sets `passwordSet`, and an empty password with `passwordSet` 1
// keeps the stored one.
struct DMNdsPsConfig {
  uint32_t size;  // 37618
  uint32_t passwordSet;
  uint8_t unused1[510];
  uint32_t scanInterval;
  char context[514];
  char tree[66];
  char password[24];
  uint32_t queueCount;
  DMNdsQueue queues[32];
  uint32_t printerCount;
  DMNdsPrinter printers[3];
  uint32_t portCount;
  DMBpsPort ports[3];
  uint32_t notifyCount;
  DMNdsNotify notify[32];
  uint8_t unused2[16];
};


// NetWare NDS remote printer (DMGetNDSRPConfig, DMConfigNDSRP).
struct DMNdsRpConfig {
  uint32_t size;  // 37578
  char printServer[514];
  char context[514];  // of the print server
  char tree[66];
  uint8_t unused[4];
  uint32_t queueCount;
  DMNdsQueue queues[32];
  uint32_t printerCount;  // not written by the library
  DMNdsPrinter printers[3];  // slots: parallel port 1, parallel port 2, serial port
  uint32_t portCount;  // not used by the library
  DMBpsPort ports[3];
  uint32_t notifyCount;  // not used by the library
  DMNdsNotify notify[32];
};

typedef struct DMNdsRpStatus {
  uint32_t size;  // at least 1138
  uint32_t detail;
  uint32_t state;
  char tree[514];
  char printServer[98];
  char context[514];
} DMNdsRpStatus;

#pragma pack(pop)

#ifdef __cplusplus
#define KESTRAD_LAYOUT(T, size_) static_assert(sizeof(T) == size_, #T)
#define KESTRAD_AT(T, field, offset) static_assert(offsetof(T, field) == offset, #T "." #field)
KESTRAD_LAYOUT(DMPortList, 20);
KESTRAD_LAYOUT(DMPortEntry, 36);
KESTRAD_AT(DMPortEntry, speed, 4);
KESTRAD_AT(DMPortEntry, serial.parity, 8);
KESTRAD_AT(DMPortEntry, serial.handshake, 9);
KESTRAD_AT(DMPortEntry, serial.xonXoff, 10);
KESTRAD_AT(DMPortEntry, serial.dataBits, 14);
KESTRAD_AT(DMPortEntry, serial.stopBits, 15);
KESTRAD_AT(DMPortEntry, parallel.autoLineFeed, 8);
KESTRAD_AT(DMPortEntry, parallel.bidirectional, 12);
KESTRAD_AT(DMPortEntry, parallel.ecp, 16);
KESTRAD_AT(DMPortEntry, parallel.pjl, 17);
KESTRAD_LAYOUT(DMPortConfig, 144);
KESTRAD_AT(DMPortConfig, entry, 8);
KESTRAD_AT(DMPortConfig, unused, 116);
KESTRAD_LAYOUT(DMPortStatusEntry, 36);
KESTRAD_AT(DMPortStatusEntry, counter1, 8);
KESTRAD_AT(DMPortStatusEntry, counter2, 16);
KESTRAD_AT(DMPortStatusEntry, printerStatus, 20);
KESTRAD_AT(DMPortStatusEntry, activeService, 28);
KESTRAD_LAYOUT(DMPortStatus, 116);
KESTRAD_LAYOUT(DMDeviceIdEntry, 2056);
KESTRAD_LAYOUT(DMDeviceIds, 6176);
KESTRAD_LAYOUT(DMPortSecurityInfo, 44);
KESTRAD_AT(DMPortSecurityInfo, szKeyParallel1, 8);
KESTRAD_AT(DMPortSecurityInfo, szKeyParallel2, 20);
KESTRAD_AT(DMPortSecurityInfo, szKeySerial, 32);
KESTRAD_LAYOUT(DMTcpipConfig, 24);
KESTRAD_AT(DMTcpipConfig, address, 8);
KESTRAD_AT(DMTcpipConfig, mask, 12);
KESTRAD_AT(DMTcpipConfig, gateway, 16);
KESTRAD_AT(DMTcpipConfig, arpTimeout, 20);
KESTRAD_LAYOUT(DMTcpipStatus, 56);
KESTRAD_AT(DMTcpipStatus, error, 20);
KESTRAD_AT(DMTcpipStatus, zero, 24);
KESTRAD_LAYOUT(DMTcpipPortEntry, 36);
KESTRAD_LAYOUT(DMTcpipPortStatus, 116);
KESTRAD_LAYOUT(DMTcpipMethodStatus, 16);
KESTRAD_LAYOUT(DMWinsConfig, 28);
KESTRAD_AT(DMWinsConfig, server1, 12);
KESTRAD_AT(DMWinsConfig, server2, 16);
KESTRAD_LAYOUT(DMWinsStatus, 76);
KESTRAD_AT(DMWinsStatus, server, 12);
KESTRAD_LAYOUT(DMSendraLpdConfig, 20);
KESTRAD_AT(DMSendraLpdConfig, parallel1, 8);
KESTRAD_AT(DMSendraLpdConfig, serial, 16);
KESTRAD_LAYOUT(DMSnmpCommunity, 68);
KESTRAD_LAYOUT(DMSnmpCommunityConfig, 144);
KESTRAD_AT(DMSnmpCommunityConfig, community, 8);
KESTRAD_LAYOUT(DMSnmpTrapTarget, 77);
KESTRAD_AT(DMSnmpTrapTarget, szCommunity, 13);
KESTRAD_LAYOUT(DMSnmpTrapsConfig, 170);
KESTRAD_AT(DMSnmpTrapsConfig, target, 16);
KESTRAD_LAYOUT(DMSmbPsPort, 178);
KESTRAD_AT(DMSmbPsPort, szWorkgroup, 8);
KESTRAD_AT(DMSmbPsPort, szShare, 56);
KESTRAD_AT(DMSmbPsPort, szDescription, 82);
KESTRAD_LAYOUT(DMSmbPsConfig, 590);
KESTRAD_AT(DMSmbPsConfig, szWorkgroup, 8);
KESTRAD_AT(DMSmbPsConfig, port, 56);
KESTRAD_LAYOUT(DMSmbPsStatusEntry, 28);
KESTRAD_LAYOUT(DMSmbPsStatus, 92);
KESTRAD_LAYOUT(DMSmbBurstConfig, 10);
KESTRAD_AT(DMSmbBurstConfig, burstOn, 8);
KESTRAD_LAYOUT(DMApplePsPort, 146);
KESTRAD_AT(DMApplePsPort, szChooserName, 8);
KESTRAD_AT(DMApplePsPort, szPrinterType, 73);
KESTRAD_AT(DMApplePsPort, fontGroup, 138);
KESTRAD_AT(DMApplePsPort, mode, 142);
KESTRAD_LAYOUT(DMApplePsConfig, 511);
KESTRAD_AT(DMApplePsConfig, count, 69);
KESTRAD_AT(DMApplePsConfig, port, 73);
KESTRAD_LAYOUT(DMApplePsStatus, 83);
KESTRAD_AT(DMApplePsStatus, network, 73);
KESTRAD_AT(DMApplePsStatus, node, 77);
KESTRAD_LAYOUT(DMIpxProtocolConfig, 36);
KESTRAD_AT(DMIpxProtocolConfig, ipxTimeout, 24);
KESTRAD_LAYOUT(DMIpxStatus, 144);
KESTRAD_AT(DMIpxStatus, szServer, 16);
KESTRAD_AT(DMIpxStatus, network, 114);
KESTRAD_AT(DMIpxStatus, node, 118);
KESTRAD_AT(DMIpxStatus, value, 124);
KESTRAD_LAYOUT(DMNcpBurstConfig, 11);
KESTRAD_AT(DMNcpBurstConfig, gap, 7);
KESTRAD_LAYOUT(DMNetworkAdapterStatus, 52);
KESTRAD_AT(DMNetworkAdapterStatus, ethernet.adapter, 12);
KESTRAD_AT(DMNetworkAdapterStatus, ethernet.received, 20);
KESTRAD_AT(DMNetworkAdapterStatus, ethernet.transmitted, 28);
KESTRAD_AT(DMNetworkAdapterStatus, ethernet.counter, 32);
KESTRAD_AT(DMNetworkAdapterStatus, tokenRing.earlyTokenRelease, 16);
KESTRAD_AT(DMNetworkAdapterStatus, tokenRing.address, 24);
KESTRAD_AT(DMNetworkAdapterStatus, tokenRing.address2, 30);
KESTRAD_AT(DMNetworkAdapterStatus, tokenRing.received, 40);
KESTRAD_AT(DMNetworkAdapterStatus, tokenRing.transmitted, 48);
KESTRAD_LAYOUT(DMTokenRingConfig, 44);
KESTRAD_AT(DMTokenRingConfig, address, 16);
KESTRAD_AT(DMTokenRingConfig, further, 22);
KESTRAD_AT(DMTokenRingConfig, zero, 26);
KESTRAD_LAYOUT(DMPrinterInfo, 706);
KESTRAD_AT(DMPrinterInfo, szInput, 20);
KESTRAD_AT(DMPrinterInfo, outputCount, 230);
KESTRAD_AT(DMPrinterInfo, szOutput, 234);
KESTRAD_AT(DMPrinterInfo, interpreterCount, 444);
KESTRAD_AT(DMPrinterInfo, szInterpreter, 448);
KESTRAD_AT(DMPrinterInfo, szSerialNumber, 558);
KESTRAD_AT(DMPrinterInfo, szProduct, 600);
KESTRAD_AT(DMPrinterInfo, xResolution, 690);
KESTRAD_AT(DMPrinterInfo, flag355, 702);
KESTRAD_LAYOUT(DMPrinterStatus, 2126);
KESTRAD_LAYOUT(DMPrinterPanel, 178);
KESTRAD_AT(DMPrinterPanel, busy, 166);
KESTRAD_AT(DMPrinterPanel, pages, 174);
KESTRAD_LAYOUT(DMPrinterPanelStatus, 542);
KESTRAD_LAYOUT(DMRblServer, 682);
KESTRAD_AT(DMRblServer, netbios.szShare, 20);
KESTRAD_AT(DMRblServer, netbios.szUser, 46);
KESTRAD_AT(DMRblServer, nds.szContext, 70);
KESTRAD_AT(DMRblServer, nds.szServer, 584);
KESTRAD_LAYOUT(DMRblConfig, 1368);
KESTRAD_AT(DMRblConfig, alternate, 686);
KESTRAD_LAYOUT(DMRblStatus, 690);
KESTRAD_AT(DMRblStatus, szServer, 12);
KESTRAD_AT(DMRblStatus, szNdsServer, 592);
KESTRAD_LAYOUT(DMTrelsaConfig, 122);
KESTRAD_AT(DMTrelsaConfig, on, 102);
KESTRAD_AT(DMTrelsaConfig, kinds, 106);
KESTRAD_AT(DMTrelsaConfig, retries, 110);
KESTRAD_AT(DMTrelsaConfig, interval, 114);
KESTRAD_LAYOUT(DMEventlogEntry, 24);
KESTRAD_LAYOUT(DMEventlogNotifyConfig, 6152);
KESTRAD_LAYOUT(DMRmaCounter, 6);
KESTRAD_LAYOUT(DMPjlConfig, 12);
KESTRAD_LAYOUT(DMManufacturingInfo, 19);
KESTRAD_AT(DMManufacturingInfo, text2, 7);
KESTRAD_AT(DMManufacturingInfo, text3, 11);
KESTRAD_LAYOUT(DMConfigurationPort, 76);
KESTRAD_AT(DMConfigurationPort, portType, 8);
KESTRAD_LAYOUT(DMConfigurationInfo, 312);
KESTRAD_AT(DMConfigurationInfo, byteValue, 12);
KESTRAD_AT(DMConfigurationInfo, value, 16);
KESTRAD_AT(DMConfigurationInfo, port, 76);
KESTRAD_LAYOUT(DMBpsPrinterName, 102);
KESTRAD_LAYOUT(DMBpsQueue, 200);
KESTRAD_LAYOUT(DMBpsPort, 28);
KESTRAD_LAYOUT(DMBpsNotify, 204);
KESTRAD_LAYOUT(DMBinderyPsConfig, 13578);
KESTRAD_AT(DMBinderyPsConfig, printerCount, 102);
KESTRAD_AT(DMBinderyPsConfig, scanInterval, 412);
KESTRAD_AT(DMBinderyPsConfig, primaryFileServer, 416);
KESTRAD_AT(DMBinderyPsConfig, password, 514);
KESTRAD_AT(DMBinderyPsConfig, queueCount, 538);
KESTRAD_AT(DMBinderyPsConfig, portCount, 6942);
KESTRAD_AT(DMBinderyPsConfig, notifyCount, 7030);
KESTRAD_AT(DMBinderyPsConfig, unused2, 13562);
KESTRAD_LAYOUT(DMBpsStatus0, 118);
KESTRAD_LAYOUT(DMBpsFileServerEntry, 114);
KESTRAD_LAYOUT(DMBpsStatus1, 3656);
KESTRAD_LAYOUT(DMBpsQueueEntry, 204);
KESTRAD_LAYOUT(DMBpsStatus2, 6536);
KESTRAD_LAYOUT(DMBpsPrinterEntry, 329);
KESTRAD_AT(DMBpsPrinterEntry, jobNumber, 109);
KESTRAD_AT(DMBpsPrinterEntry, fileServer, 211);
KESTRAD_AT(DMBpsPrinterEntry, totalJobs, 317);
KESTRAD_AT(DMBpsPrinterEntry, requiredForm, 327);
KESTRAD_LAYOUT(DMBpsStatus3, 995);
KESTRAD_LAYOUT(DMBrpConfig, 13228);
KESTRAD_AT(DMBrpConfig, fileServer, 102);
KESTRAD_AT(DMBrpConfig, queueCount, 204);
KESTRAD_AT(DMBrpConfig, portCount, 6608);
KESTRAD_AT(DMBrpConfig, notifyCount, 6696);
KESTRAD_LAYOUT(DMBrpStatus, 110);
KESTRAD_LAYOUT(DMNdsQueue, 518);
KESTRAD_LAYOUT(DMNdsPrinter, 1032);
KESTRAD_LAYOUT(DMNdsNotify, 522);
KESTRAD_LAYOUT(DMNdsPsConfig, 37618);
KESTRAD_AT(DMNdsPsConfig, scanInterval, 518);
KESTRAD_AT(DMNdsPsConfig, context, 522);
KESTRAD_AT(DMNdsPsConfig, tree, 1036);
KESTRAD_AT(DMNdsPsConfig, password, 1102);
KESTRAD_AT(DMNdsPsConfig, queueCount, 1126);
KESTRAD_AT(DMNdsPsConfig, printerCount, 17706);
KESTRAD_AT(DMNdsPsConfig, portCount, 20806);
KESTRAD_AT(DMNdsPsConfig, notifyCount, 20894);
KESTRAD_LAYOUT(DMNdsRpConfig, 37578);
KESTRAD_AT(DMNdsRpConfig, tree, 1032);
KESTRAD_AT(DMNdsRpConfig, queueCount, 1102);
KESTRAD_AT(DMNdsRpConfig, printerCount, 17682);
KESTRAD_AT(DMNdsRpConfig, portCount, 20782);
KESTRAD_AT(DMNdsRpConfig, notifyCount, 20870);
KESTRAD_LAYOUT(DMNdsRpStatus, 1138);
KESTRAD_AT(DMNdsRpStatus, printServer, 526);
KESTRAD_AT(DMNdsRpStatus, context, 624);
#undef KESTRAD_LAYOUT
#undef KESTRAD_AT
#endif
