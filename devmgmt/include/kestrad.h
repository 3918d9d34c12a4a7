// Kestrad: the device management library (the DM API).
//
// Every program that manages a print server goes through these functions:
// discovery into the device registry, status, identity, passwords, reset and
// factory defaults, the configuration records of every printing service,
// diagnostics and firmware update.
//
// Conventions shared by every export that addresses one print server:
// - the first argument is the device name (NUL-terminated, at most 19
//   characters, compared with case);
// - arguments are checked in one fixed order: a null name or record 6,
//   reserved arguments not 0 6, the record's size field 5, then the lookup
//   (4, or 2 for the few exports that say so), then the device operation;
// - a model that lacks an operation answers -1 (older operations) or 1
//   (newer ones) without contacting the print server.
// Records that cross this interface are packed, little-endian, and carry
// their size in their first 32-bit field where the layout says so.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KESTRAD_API __attribute__((visibility("default")))

// ---------------------------------------------------------------------------
// Result codes (DMResult).
enum {
  DM_NOT_AVAILABLE = -1,
  DM_OK = 0,
  DM_ERR_GENERAL = 2,
  DM_ERR_UNKNOWN_BRELLOC = 4,
  DM_ERR_STRUCT_SIZE = 5,
  DM_ERR_BAD_ARG = 6,
  DM_ERR_FS_UNREACHABLE = 12,
  DM_ERR_NOT_CONFIGURED = 13,
  DM_ERR_COMM = 16,
  DM_ERR_BAD_PORT_TYPE = 17,
  DM_ERR_BUFFER_SMALL = 18,
  DM_ERR_UPDATE_FILE = 22,
  DM_ERR_FS_CONNECT = 26,
  DM_ERR_RP_MODE = 27,
  DM_ERR_NO_APP_CODE = 28,
  DM_ERR_NDS_CONTEXT = 1000,
  DM_ERR_NDS_ROOT = 1001,
  DM_ERR_NW_DEL_PRINTER = 1004,
  DM_ERR_FS_NOT_CONNECTED = 1006,
  DM_ERR_NW_ADD_PS = 1008,
  DM_ERR_NW_ADD_PRINTER = 1009,
  DM_ERR_NW_PRINTER_CONFIG = 1012,
  DM_ERR_NW_ADD_QUEUE = 1013,
  DM_ERR_NW_ADD_NOTIFY = 1014,
  DM_ERR_NDS_OTHER_TREE = 1015,
  DM_ERR_NW_PASSWORD = 1016,
  // A printer given a temporary name during a read could not get its own
  // name back.
  DM_ERR_NW_RESTORE_NAMES = 1020,
  // A step failed after objects were already deleted or changed: the file
  // servers hold part of the configuration.
  DM_ERR_NW_PARTIAL = 1021,
};

// Model families (DMFamilyMask): the bits of the device list and its filters.
enum {
  DM_FAMILY_FIRST_GEN = 0x02,
  DM_FAMILY_MIRAVO = 0x04,
  DM_FAMILY_DUNMAR = 0x08,
  DM_FAMILY_OSTRANA = 0x10,
  DM_FAMILY_PESKEL = 0x20,
  DM_FAMILY_ALL = 0x3F,
};

// Exact models (DMModelType) of the status record.
enum {
  DM_MODEL_COLVY = 4,
  DM_MODEL_SENDRA = 8,
  DM_MODEL_MIRAVO_3PORT = 16,
  DM_MODEL_MIRAVO_INTERNAL = 32,
  DM_MODEL_MIRAVO100_3PORT = 64,
  DM_MODEL_RESERVED_128 = 128,
  DM_MODEL_MIRAVO100_1PORT = 256,
  DM_MODEL_DUNMAR_1PORT = 512,
  DM_MODEL_DUNMAR_3PORT = 1024,
  DM_MODEL_OSTRANA = 2048,
  DM_MODEL_PESKEL_1PORT = 4096,
  DM_MODEL_PESKEL_3PORT = 8192,
};

// Network types (DMNetworkType).
enum {
  DM_NET_UNKNOWN = 0,
  DM_NET_TOKEN_RING = 1,
  DM_NET_ETHERNET = 2,
  DM_NET_FAST_ETHERNET = 4,
};

// Capability ids (DMCapabilityId) of DMGetBrellocCaps.
enum {
  DMCAP_SENDRA_LPD = 1,
  DMCAP_PORT_COUNT = 2,
  DMCAP_RBL = 3,
  DMCAP_NETWORK_TYPE = 4,
  DMCAP_RBL_MODES = 5,
  DMCAP_DIAG_PAGE = 6,
  DMCAP_NO_ECP = 8,
  DMCAP_IPX_RETRY_MIN = 1009,
  DMCAP_IPX_RETRY_DEFAULT = 1010,
  DMCAP_IPX_RETRY_MAX = 1011,
  DMCAP_IPX_TIMEOUT_MIN = 1012,
  DMCAP_IPX_TIMEOUT_DEFAULT = 1013,
  DMCAP_IPX_TIMEOUT_MAX = 1014,
  DMCAP_NCP_TIMEOUT_MIN = 1015,
  DMCAP_NCP_TIMEOUT_DEFAULT = 1016,
  DMCAP_NCP_TIMEOUT_MAX = 1017,
  DMCAP_NCP_RETRY_MIN = 1018,
  DMCAP_NCP_RETRY_DEFAULT = 1019,
  DMCAP_NCP_RETRY_MAX = 1020,
  DMCAP_SPX_TIMEOUT_MIN = 1021,
  DMCAP_SPX_TIMEOUT_DEFAULT = 1022,
  DMCAP_SPX_TIMEOUT_MAX = 1023,
  DMCAP_SPX_RETRY_MIN = 1024,
  DMCAP_SPX_RETRY_DEFAULT = 1025,
  DMCAP_SPX_RETRY_MAX = 1026,
  DMCAP_SAP_INTERVAL_MIN = 1027,
  DMCAP_SAP_INTERVAL_DEFAULT = 1028,
  DMCAP_SAP_INTERVAL_MAX = 1029,
  DMCAP_LIP_SIZE_MIN = 1033,
  DMCAP_LIP_SIZE_DEFAULT = 1034,
  DMCAP_LIP_SIZE_MAX = 1035,
  DMCAP_PASSWORD_MAXLEN = 1036,
  DMCAP_ACCESS_KEY_MAXLEN = 1037,
  DMCAP_NCPBURST_WINDOW_MAX = 1038,
  DMCAP_NCPBURST_WINDOW_MIN = 1039,
  DMCAP_NCPBURST_GAP_MAX = 1044,
  DMCAP_NCPBURST_GAP_MIN = 1045,
  DMCAP_WINS = 25003,
  DMCAP_NDS_PRINTER_NAME = 25005,
  DMCAP_ATALK_PER_PORT = 25006,
  DMCAP_ATALK_PORT_STATUS = 25007,
  DMCAP_DHCP = 25010,
  DMCAP_TCPIP_STATUS_EXT = 25011,
  DMCAP_SMB_BURST = 25013,
  DMCAP_NCP_BURST = 25014,
  DMCAP_EVENTLOG_NOTIFY = 25016,
  DMCAP_ULTRA_PARALLEL = 25017,
  DMCAP_TASKS = 25018,
  DMCAP_PORT_SECURITY = 25020,
  DMCAP_PORT_SECURITY_FW = 25021,
  DMCAP_AUTO_RECOVERY = 25022,
};

// Print service bits of DMPrintServices.
enum {
  DM_PS_BINDERY_PS = 0x01,
  DM_PS_NDS_PS = 0x02,
  DM_PS_BINDERY_RP = 0x04,
  DM_PS_NDS_RP = 0x08,
  DM_PS_SMB = 0x10,
  DM_PS_APPLETALK = 0x20,
  DM_PS_TCPIP = 0x40,
};

// Device states of DMBrellocStatus.state.
enum {
  DM_STATE_UNKNOWN = 0,
  DM_STATE_RUNNING = 1,
  DM_STATE_STATE2 = 2,
  DM_STATE_STATE0 = 3,
};

// ---------------------------------------------------------------------------
// Records of this interface.

#pragma pack(push, 1)

// One entry of the device list; no size field.
typedef struct DMBrellocListEntry {
  char szName[20];
  char szAlias[100];
  uint32_t familyMask;
  uint8_t reserved[12];  // not written
} DMBrellocListEntry;

// The status of one print server, as DMGetBrellocStatus fills it.
typedef struct DMBrellocStatus {
  uint32_t size;  // 150
  uint32_t modelType;
  uint32_t bootTime;  // seconds since 1970
  uint32_t upTime;    // seconds
  uint32_t networkType;
  uint32_t appMajor;
  uint32_t appMinor;
  uint32_t appLetter;
  char szAppVersion[20];
  uint32_t bootMajor;
  uint32_t bootMinor;
  uint32_t bootLetter;
  char szBootVersion[20];
  uint32_t state;
  uint8_t zero[8];
  char szSerialNumber[18];
  char szManufacturing[36];
} DMBrellocStatus;

// Supported (or configured) print services.
typedef struct DMPrintServices {
  uint32_t size;  // 8
  uint32_t services;
} DMPrintServices;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(DMBrellocListEntry) == 136, "DMBrellocListEntry");
static_assert(offsetof(DMBrellocListEntry, szAlias) == 20, "DMBrellocListEntry.szAlias");
static_assert(offsetof(DMBrellocListEntry, familyMask) == 120, "DMBrellocListEntry.familyMask");
static_assert(offsetof(DMBrellocListEntry, reserved) == 124, "DMBrellocListEntry.reserved");
static_assert(sizeof(DMBrellocStatus) == 150, "DMBrellocStatus");
static_assert(offsetof(DMBrellocStatus, modelType) == 4, "DMBrellocStatus.modelType");
static_assert(offsetof(DMBrellocStatus, bootTime) == 8, "DMBrellocStatus.bootTime");
static_assert(offsetof(DMBrellocStatus, upTime) == 12, "DMBrellocStatus.upTime");
static_assert(offsetof(DMBrellocStatus, networkType) == 16, "DMBrellocStatus.networkType");
static_assert(offsetof(DMBrellocStatus, appMajor) == 20, "DMBrellocStatus.appMajor");
static_assert(offsetof(DMBrellocStatus, appMinor) == 24, "DMBrellocStatus.appMinor");
static_assert(offsetof(DMBrellocStatus, appLetter) == 28, "DMBrellocStatus.appLetter");
static_assert(offsetof(DMBrellocStatus, szAppVersion) == 32, "DMBrellocStatus.szAppVersion");
static_assert(offsetof(DMBrellocStatus, bootMajor) == 52, "DMBrellocStatus.bootMajor");
static_assert(offsetof(DMBrellocStatus, bootMinor) == 56, "DMBrellocStatus.bootMinor");
static_assert(offsetof(DMBrellocStatus, bootLetter) == 60, "DMBrellocStatus.bootLetter");
static_assert(offsetof(DMBrellocStatus, szBootVersion) == 64, "DMBrellocStatus.szBootVersion");
static_assert(offsetof(DMBrellocStatus, state) == 84, "DMBrellocStatus.state");
static_assert(offsetof(DMBrellocStatus, zero) == 88, "DMBrellocStatus.zero");
static_assert(offsetof(DMBrellocStatus, szSerialNumber) == 96, "DMBrellocStatus.szSerialNumber");
static_assert(offsetof(DMBrellocStatus, szManufacturing) == 114, "DMBrellocStatus.szManufacturing");
static_assert(sizeof(DMPrintServices) == 8, "DMPrintServices");
static_assert(offsetof(DMPrintServices, services) == 4, "DMPrintServices.services");
#endif

// Records of the service operations. Their layouts belong to the services
// that use them; the exports check the size field where the frame says so.
typedef struct DMPortList DMPortList;                           // 20 bytes
typedef struct DMPortConfig DMPortConfig;                       // 144 bytes
typedef struct DMDeviceIds DMDeviceIds;                         // 6176 bytes
typedef struct DMPortSecurityInfo DMPortSecurityInfo;
typedef struct DMTcpipConfig DMTcpipConfig;                     // 24 bytes
typedef struct DMWinsConfig DMWinsConfig;
typedef struct DMWinsStatus DMWinsStatus;
typedef struct DMSendraLpdConfig DMSendraLpdConfig;
typedef struct DMSnmpTrapsConfig DMSnmpTrapsConfig;             // 170 bytes
typedef struct DMSnmpCommunityConfig DMSnmpCommunityConfig;     // 144 bytes
typedef struct DMSmbPsConfig DMSmbPsConfig;                     // 590 bytes
typedef struct DMSmbBurstConfig DMSmbBurstConfig;
typedef struct DMApplePsConfig DMApplePsConfig;
typedef struct DMIpxProtocolConfig DMIpxProtocolConfig;         // 36 bytes
typedef struct DMIpxStatus DMIpxStatus;
typedef struct DMNcpBurstConfig DMNcpBurstConfig;
typedef struct DMNetworkAdapterStatus DMNetworkAdapterStatus;
typedef struct DMTokenRingConfig DMTokenRingConfig;
typedef struct DMPrinterStatus DMPrinterStatus;
typedef struct DMRblConfig DMRblConfig;
typedef struct DMRblStatus DMRblStatus;
typedef struct DMTrelsaConfig DMTrelsaConfig;
typedef struct DMEventlogNotifyConfig DMEventlogNotifyConfig;
typedef struct DMBinderyPsConfig DMBinderyPsConfig;
typedef struct DMBrpConfig DMBrpConfig;                         // 13228 bytes
typedef struct DMNdsPsConfig DMNdsPsConfig;                     // 37618 bytes
typedef struct DMNdsRpConfig DMNdsRpConfig;                     // 37578 bytes
typedef struct DMRmaCounter DMRmaCounter;                       // 6 bytes
typedef struct DMManufacturingInfo DMManufacturingInfo;
typedef struct DMConfigurationInfo DMConfigurationInfo;         // 312 bytes

// ---------------------------------------------------------------------------
// Discovery and the device list.
KESTRAD_API int DMDiscoverBrellocs(int flags, int reserved);
KESTRAD_API int DMGetNumBrellocs(void);
KESTRAD_API int DMGetNumBrellocsEx(uint32_t familyMask, int reserved1, int reserved2);
KESTRAD_API int DMGetBrellocList(DMBrellocListEntry* buffer, uint32_t count);
KESTRAD_API int DMGetBrellocListEx(uint32_t familyMask, int r1, int r2, int r3,
                                   DMBrellocListEntry* buffer, uint32_t bufferBytes);

// Capabilities (the value asked for, not a status) and reachability.
KESTRAD_API int DMGetBrellocCaps(const char* name, uint32_t id);
KESTRAD_API int DMIsBrellocAlive(const char* name);

// Status, identity, passwords, reset.
KESTRAD_API int DMGetBrellocStatus(const char* name, DMBrellocStatus* status);
KESTRAD_API int DMResetBrelloc(const char* name);
KESTRAD_API int DMRestoreFactoryDefaults(const char* name);
KESTRAD_API int DMGetBrellocAlias(const char* name, char* buffer, uint32_t size);
KESTRAD_API int DMSetBrellocAlias(const char* name, const char* text);
KESTRAD_API int DMGetBrellocLocation(const char* name, char* buffer, uint32_t size);
KESTRAD_API int DMSetBrellocLocation(const char* name, const char* text);
KESTRAD_API int DMGetBrellocContact(const char* name, char* buffer, uint32_t size);
KESTRAD_API int DMSetBrellocContact(const char* name, const char* text);
KESTRAD_API int DMHasPassword(const char* name);
KESTRAD_API int DMValidatePassword(const char* name, const char* password);
KESTRAD_API int DMSetPassword(const char* name, const char* password);
KESTRAD_API int DMGetMACAddress(const char* name, char* out /* 13 bytes */);
// name: the caller's buffer of the device name; with resetAndRename it
// receives the new name (at most 19 characters and a NUL).
KESTRAD_API int DMSetMACAddress(char* name, const char* hexText, int resetAndRename);
KESTRAD_API int DMGetAutoRecovery(const char* name, uint32_t* value);
KESTRAD_API int DMSetAutoRecovery(const char* name, uint32_t value);
KESTRAD_API int DMGetPrintServers(const char* name, DMPrintServices* services);
KESTRAD_API int DMGetConfiguredPrintServers(const char* name, DMPrintServices* services);

// Low-level device operations.
KESTRAD_API int DMPrintToPort(const char* name, const void* data, uint32_t length,
                              uint32_t portType);
KESTRAD_API int DMReadMemory(const char* name, uint32_t address, uint32_t length, void* buffer);
KESTRAD_API int DMReadFlashRaw(const char* name, uint32_t* type, void* buffer, uint16_t maxLength,
                               uint8_t flag, uint32_t* handle);
KESTRAD_API int DMReadFlashRawEx(const char* name, uint32_t* type, uint32_t flag,
                                 uint32_t* handle, void* buffer, uint32_t* length);
KESTRAD_API int DMSetNICSpeed(const char* name, uint32_t code);
KESTRAD_API int DMSetNICConnector(const char* name, uint32_t code);
KESTRAD_API int DMGetRMACounter(const char* name, DMRmaCounter* counter);
KESTRAD_API int DMSetRMACounter(const char* name, DMRmaCounter* counter);
KESTRAD_API int DMGetPJLConfig(const char* name, void* buffer);
KESTRAD_API int DMSetPJLConfig(const char* name, const void* buffer);
KESTRAD_API int DMRemovePJLConfig(const char* name);
KESTRAD_API int DMGetManufacturingInfo(const char* name, DMManufacturingInfo* info);
KESTRAD_API int DMSetManufacturingInfo(const char* name, DMManufacturingInfo* info);
KESTRAD_API int DMGetConfigurationInfo(const char* name, DMConfigurationInfo* info);
KESTRAD_API int DMSetConfigurationInfo(const char* name, DMConfigurationInfo* info);
KESTRAD_API int DMGetLastKnownDeviceIds(const char* name, DMDeviceIds* ids);
KESTRAD_API int DMSetLastKnownDeviceIds(const char* name, DMDeviceIds* ids);
KESTRAD_API int DMGetInstalledDeviceIds(const char* name, DMDeviceIds* ids);
KESTRAD_API int DMSetInstalledDeviceIds(const char* name, DMDeviceIds* ids);

// Firmware update.
#pragma pack(push, 1)

// Progress of a firmware update (DMUpdateBrelloc).
typedef struct DMUpdateProgress {
  uint32_t size;  // 24; the caller sets it, the library does not check it
  uint32_t stage;  // DM_UPDATE_STAGE_*
  uint32_t totalBytes;  // the update file's size
  uint32_t doneBytes;
  uint32_t zero;
  uint32_t result;  // DM_UPDATE_*
} DMUpdateProgress;

// The firmware version an update file carries (DMUpdateFileGetInfo).
typedef struct DMUpdateFileInfo {
  uint32_t size;  // 36; the caller sets it, the library does not check it
  uint32_t major;
  uint32_t minor;
  uint32_t letter;
  char szVersion[20];
} DMUpdateFileInfo;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(DMUpdateProgress) == 24, "DMUpdateProgress");
static_assert(offsetof(DMUpdateProgress, stage) == 4, "DMUpdateProgress.stage");
static_assert(offsetof(DMUpdateProgress, totalBytes) == 8, "DMUpdateProgress.totalBytes");
static_assert(offsetof(DMUpdateProgress, doneBytes) == 12, "DMUpdateProgress.doneBytes");
static_assert(offsetof(DMUpdateProgress, zero) == 16, "DMUpdateProgress.zero");
static_assert(offsetof(DMUpdateProgress, result) == 20, "DMUpdateProgress.result");
static_assert(sizeof(DMUpdateFileInfo) == 36, "DMUpdateFileInfo");
static_assert(offsetof(DMUpdateFileInfo, major) == 4, "DMUpdateFileInfo.major");
static_assert(offsetof(DMUpdateFileInfo, minor) == 8, "DMUpdateFileInfo.minor");
static_assert(offsetof(DMUpdateFileInfo, letter) == 12, "DMUpdateFileInfo.letter");
static_assert(offsetof(DMUpdateFileInfo, szVersion) == 16, "DMUpdateFileInfo.szVersion");
#endif

// Stages of DMUpdateProgress.stage.
enum {
  DM_UPDATE_STAGE_HEADER = 1,
  DM_UPDATE_STAGE_RESTARTING = 2,
  DM_UPDATE_STAGE_TRANSFERRING = 3,
  DM_UPDATE_STAGE_PROGRAMMING = 4,
  DM_UPDATE_STAGE_STARTING = 6,
  DM_UPDATE_STAGE_CONNECTING = 7,
};

// Results of DMUpdateProgress.result; any other value is the print server's
// own code of a Dunmar-family transfer (2 checksum, 10 to 13 a minimum
// firmware version).
enum {
  DM_UPDATE_OK = 0,
  DM_UPDATE_REFUSED = 1,
  DM_UPDATE_FILE_READ = 3,
  DM_UPDATE_COMMAND = 4,
  DM_UPDATE_CANCELLED = 5,
  DM_UPDATE_FILE_UNUSABLE = 6,
  DM_UPDATE_DEVICE_LISTS = 7,
  DM_UPDATE_NO_ANSWER = 8,
  DM_UPDATE_BEGIN_REFUSED = 9,
};

// The progress report of DMUpdateBrelloc, in place of the synchronous window
// message (the configuration sheets use message 1050). It is called on the
// updating thread with the procedure's own progress record and the message
// number, and the update waits until it returns; an answer of 1 asks to
// cancel, which the Miravo and Dunmar-family transfers do at their next block
// (a first-generation transfer cannot be stopped). A null callback gets no
// reports.
typedef uint32_t (*DMUpdateProgressProc)(void* context, uint32_t message,
                                         DMUpdateProgress* progress);

// Updates the print server from the update file of its family: 0 success, 2
// failure (the reason in progress->result), 22 an unusable file; progress
// reports go to proc (may be null) with context and message.
KESTRAD_API int DMUpdateBrelloc(const char* name, const char* file, DMUpdateProgressProc proc,
                                void* context, uint32_t message, DMUpdateProgress* progress);
KESTRAD_API int DMValidateUpdateFile(const char* name, const char* file);
KESTRAD_API int DMUpdateFileGetInfo(const char* file, DMUpdateFileInfo* info);
KESTRAD_API int DMGetDefaultUpdateFileAndExtension(const char* name, char* base /* 8 */,
                                                   char* extension /* 5 */);

// Ports and port access keys.
KESTRAD_API int DMGetPorts(const char* name, DMPortList* ports);
KESTRAD_API int DMGetPortConfig(const char* name, DMPortConfig* config);
KESTRAD_API int DMSetPortConfig(const char* name, DMPortConfig* config);
KESTRAD_API int DMGetPortStatus(const char* name, uint32_t kind, void* buffer);
KESTRAD_API int DMGet1284DeviceIds(const char* name, DMDeviceIds* ids);
KESTRAD_API int DMGetPortSecurityInfo(const char* name, DMPortSecurityInfo* info);
KESTRAD_API int DMSetPortSecurityInfo(const char* name, DMPortSecurityInfo* info);

// TCP/IP, WINS, LPD.
KESTRAD_API int DMConfigTcpip(const char* name, int reserved, DMTcpipConfig* config);
KESTRAD_API int DMGetTcpipConfig(const char* name, int reserved, DMTcpipConfig* config);
KESTRAD_API int DMRemoveTcpipConfig(const char* name);
KESTRAD_API int DMGetTcpipStatus(const char* name, uint32_t index, void* buffer);
KESTRAD_API int DMGetWINSConfig(const char* name, DMWinsConfig* config);
KESTRAD_API int DMSetWINSConfig(const char* name, DMWinsConfig* config);
KESTRAD_API int DMRemoveWINSConfig(const char* name);
KESTRAD_API int DMGetWINSStatus(const char* name, uint32_t index, DMWinsStatus* status);
KESTRAD_API int DMConfigSendraLPD(const char* name, DMSendraLpdConfig* config);
KESTRAD_API int DMGetSendraLPDConfig(const char* name, DMSendraLpdConfig* config);

// SNMP.
KESTRAD_API int DMConfigSnmpTraps(const char* name, int reserved, DMSnmpTrapsConfig* config);
KESTRAD_API int DMGetSnmpTrapsConfig(const char* name, int reserved, DMSnmpTrapsConfig* config);
KESTRAD_API int DMRemoveSnmpTrapsConfig(const char* name);
KESTRAD_API int DMConfigSnmpCommunity(const char* name, int reserved,
                                      DMSnmpCommunityConfig* config);
KESTRAD_API int DMGetSnmpCommunityConfig(const char* name, int reserved,
                                         DMSnmpCommunityConfig* config);
KESTRAD_API int DMRemoveSnmpCommunityConfig(const char* name);

// Microsoft networking.
KESTRAD_API int DMConfigSMBPS(const char* name, int reserved, DMSmbPsConfig* config);
KESTRAD_API int DMGetSMBPSConfig(const char* name, int reserved, DMSmbPsConfig* config);
KESTRAD_API int DMRemoveSMBPSConfig(const char* name, int reserved);
KESTRAD_API int DMGetSMBPSStatus(const char* name, uint32_t index, void* buffer);
KESTRAD_API int DMGetSMBBurstConfig(const char* name, DMSmbBurstConfig* config);
KESTRAD_API int DMConfigSMBBurst(const char* name, DMSmbBurstConfig* config);
KESTRAD_API int DMRemoveSMBBurstConfig(const char* name);
KESTRAD_API int DMGetSMBBurstDefaults(const char* name, DMSmbBurstConfig* config);

// AppleTalk (the second argument is reserved and not looked at).
KESTRAD_API int DMConfigApplePS(const char* name, int reserved, DMApplePsConfig* config);
KESTRAD_API int DMGetApplePSConfig(const char* name, int reserved, DMApplePsConfig* config);
KESTRAD_API int DMGetApplePSStatus(const char* name, uint32_t index, void* buffer);
KESTRAD_API int DMRemoveApplePSConfig(const char* name);

// IPX, SPX, LIP, NCP burst, protocol tasks.
KESTRAD_API int DMGetIPXProtocolConfig(const char* name, int reserved,
                                       DMIpxProtocolConfig* config);
KESTRAD_API int DMConfigIPXProtocol(const char* name, int reserved, DMIpxProtocolConfig* config);
KESTRAD_API int DMConfigIPXFrameType(const char* name, uint32_t frameType);
KESTRAD_API int DMGetIPXFrameTypeConfig(const char* name, uint32_t* frameType);
KESTRAD_API int DMGetLIPConfig(const char* name, uint32_t* enabled, uint32_t* size);
KESTRAD_API int DMConfigLIP(const char* name, uint32_t enabled, uint32_t size);
KESTRAD_API int DMGetIPXStatus(const char* name, uint32_t index, DMIpxStatus* status);
KESTRAD_API int DMGetSPXProtocolConfig(const char* name, uint32_t* retries, uint32_t* timeout);
KESTRAD_API int DMConfigSPXProtocol(const char* name, uint32_t retries, uint32_t timeout);
KESTRAD_API int DMGetNCPBurstConfig(const char* name, DMNcpBurstConfig* config);
KESTRAD_API int DMConfigNCPBurst(const char* name, DMNcpBurstConfig* config);
KESTRAD_API int DMRemoveNCPBurstConfig(const char* name);
KESTRAD_API int DMGetNcpBurstDefaults(const char* name, DMNcpBurstConfig* config);
KESTRAD_API int DMEnableAllTasks(const char* name);
KESTRAD_API int DMGetAllEnabledTasks(const char* name, uint32_t* tasks);
KESTRAD_API int DMDisableTasks(const char* name, uint32_t tasks);
KESTRAD_API int DMIsTaskEnabled(const char* name, uint32_t task);

// Network adapter, token ring, printer status.
KESTRAD_API int DMGetNetworkAdapterStatus(const char* name, uint32_t kind,
                                          DMNetworkAdapterStatus* status);
KESTRAD_API int DMConfigTokenRing(const char* name, DMTokenRingConfig* config);
KESTRAD_API int DMGetTokenRingConfig(const char* name, DMTokenRingConfig* config);
KESTRAD_API int DMGetPrinterStatus(const char* name, uint32_t index, DMPrinterStatus* status);

// Remote boot load.
KESTRAD_API int DMGetRBLConfig(const char* name, DMRblConfig* config);
KESTRAD_API int DMConfigRBL(const char* name, DMRblConfig* config);
KESTRAD_API int DMGetRBLStatus(const char* name, DMRblStatus* status);

// Alerts and the diagnostic page.
KESTRAD_API int DMGetTrelsaConfig(const char* name, DMTrelsaConfig* config);
KESTRAD_API int DMConfigTrelsa(const char* name, DMTrelsaConfig* config);
KESTRAD_API int DMRemoveTrelsaConfig(const char* name);
KESTRAD_API int DMConfigEventlogNotify(const char* name, DMEventlogNotifyConfig* config);
KESTRAD_API int DMGetEventlogNotifyConfig(const char* name, DMEventlogNotifyConfig* config);
KESTRAD_API int DMRemoveEventlogNotifyConfig(const char* name);
KESTRAD_API int DMGetDiagPageConfig(const char* name, uint32_t* enabled, uint32_t* portType);
KESTRAD_API int DMConfigDiagPage(const char* name, uint32_t enabled, uint32_t portType);
KESTRAD_API int DMPrintDiagPage(const char* name, uint32_t portType);

// NetWare operating modes and print services.
KESTRAD_API int DMGetNWPSOperatingMode(const char* name, uint32_t* mode);
KESTRAD_API int DMGetNWRPOperatingMode(const char* name, uint32_t* mode);
KESTRAD_API int DMConfigBinderyPS(const char* name, DMBinderyPsConfig* config);
KESTRAD_API int DMGetBinderyPSConfig(const char* name, DMBinderyPsConfig* config);
KESTRAD_API int DMGetBinderyPSStatus(const char* name, uint32_t index, void* buffer);
KESTRAD_API int DMRemoveBinderyPSConfig(const char* name);
KESTRAD_API int DMConfigBRP(const char* name, DMBrpConfig* config);
KESTRAD_API int DMGetBRPConfig(const char* name, DMBrpConfig* config);
KESTRAD_API int DMGetBRPStatus(const char* name, uint32_t index, void* buffer);
KESTRAD_API int DMRemoveBRPConfig(const char* name, uint32_t flag);
KESTRAD_API int DMConfigNDSPS(const char* name, DMNdsPsConfig* config);
KESTRAD_API int DMGetNDSPSConfig(const char* name, DMNdsPsConfig* config);
KESTRAD_API int DMGetNDSPSStatus(const char* name, uint32_t index, void* buffer);
KESTRAD_API int DMRemoveNDSPSConfig(const char* name, uint32_t flag);
KESTRAD_API int DMConfigNDSRP(const char* name, DMNdsRpConfig* config);
KESTRAD_API int DMGetNDSRPConfig(const char* name, DMNdsRpConfig* config);
KESTRAD_API int DMGetNDSRPStatus(const char* name, uint32_t index, void* buffer);
KESTRAD_API int DMRemoveNDSRPConfig(const char* name, uint32_t flag);

// The library's file version: four 16-bit parts, most significant first.
KESTRAD_API const uint16_t* KestradFileVersion(void);

// Test support, not part of the DM API: forgets every device object, so that
// a test finds only the print servers it discovers itself and reads nothing
// that an earlier test of the same process left cached.
KESTRAD_API void KestradResetForTests(void);

#ifdef __cplusplus
}
#endif

// The layouts of the service records declared above.
#include "kestrad_records.h"
