// keslo: the NetWare client interface layer.
//
// Offers the NetWare client functions under the client's own names and binds
// them once per process, when the library is loaded, to one of:
//  - the helper program `tremsa` (helper binding, the default), reached over a
//    UNIX-domain socket with one fixed-size request and reply record per call;
//  - the NetWare client library loaded in-process (direct binding);
//  - nothing (no binding): every client function returns -1.
// The value "Client Access" under HKLM "SOFTWARE\Vextral\Brelloc Manager\KESLO"
// chooses on Windows NT (0 helper, 1 direct, 2 none).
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

#ifdef __cplusplus
extern "C" {
#endif

#define KESLO_API __attribute__((visibility("default")))

typedef int32_t NWCCODE;            // result of the bindery, connection, queue and print-services calls
typedef int32_t NWDSCCODE;          // result of the directory calls
typedef uint32_t NWCONN_HANDLE;     // a connection to a file server
typedef uint32_t NWCONN_REF;        // a connection reference
typedef int32_t NWDSContextHandle;  // a directory context (NWDSCreateContext returns -328 on failure)
typedef uint32_t NWDSBufHandle;     // a directory request or result buffer
typedef uint32_t NWDSFilterCursor;  // a search filter under construction
typedef uint32_t NWPSSequence;      // a print-services enumeration

// Result codes the layer itself gives.
#define KESLO_ERR_NOT_BOUND (-1)
#define KESLO_ERR_NO_ANSWER 0x8801
#define KESLO_ERR_ATTR_NOT_CARRIED 0x8811
#define KESLO_ERR_TOO_LONG 0x880E
#define KESLO_ERR_CONTEXT_CREATION (-328)

// Print-services service types: 0 bindery (handle = connection), 1 directory
// (handle = directory context).
#define NWPS_BINDERY_SERVICE 0
#define NWPS_DIRECTORY_SERVICE 1

// ---------------------------------------------------------------------------
// Print-services attribute values (NWPSCfg*Attr). What `value` points at, by
// attribute type:
//  text (0, 2, 4-8, 16, 18, 19, 28-31, 33, 35, 36): the text itself (at most
//      256 characters);
//  data (3, 24, 25): NWPSDataValue (at most 1072 bytes of data);
//  14: NWPSNotifyValue;  22, 23, 26: NWPSNameValue;  27, 34: NWPSNumberText.
// Other types cannot be carried (0x8811).
// A get writes the structure at the start of the caller's buffer and the data
// it points at behind it in the same buffer, which must hold
// KESLO_PS_ATTR_BUFFER_SIZE bytes.
typedef struct NWPSDataValue {
  uint32_t length;
  const uint8_t* data;
} NWPSDataValue;

typedef struct NWPSNameValue {
  const char* name;
  uint32_t value1;
  uint32_t value2;
} NWPSNameValue;

typedef struct NWPSNotifyValue {
  uint16_t objectKind;  // 256 user, 512 group
  const NWPSNameValue* entry;
} NWPSNotifyValue;

typedef struct NWPSNumberText {
  uint16_t number;
  const char* text;
} NWPSNumberText;

#define KESLO_PS_ATTR_BUFFER_SIZE 1104

// ---------------------------------------------------------------------------
// Directory attribute values (NWDSPutAttrVal, NWDSAddFilterToken), by syntax:
//  1-5, 10, 20: the text itself;  7: one byte;  8, 22, 24, 27: uint32_t;
//  9, 21: NWDSOctetString;  12: NWDSNetAddress;  14: NWDSEMailAddress;
//  15: NWDSPath;  17: NWDSObjectACL;  19: NWDSTimeStamp;  23: NWDSBackLink;
//  25: NWDSTypedName;  26: NWDSHold.
typedef struct NWDSOctetString {
  uint32_t length;
  const uint8_t* data;
} NWDSOctetString;

typedef struct NWDSNetAddress {
  uint32_t addressType;
  uint32_t length;
  const uint8_t* address;
} NWDSNetAddress;

typedef struct NWDSEMailAddress {
  uint32_t type;
  const char* address;
} NWDSEMailAddress;

typedef struct NWDSPath {
  uint32_t nameSpaceType;
  const char* volumeName;
  const char* path;
} NWDSPath;

typedef struct NWDSObjectACL {
  const char* protectedAttrName;
  const char* subjectName;
  uint32_t privileges;
} NWDSObjectACL;

typedef struct NWDSTimeStamp {
  uint32_t wholeSeconds;
  uint32_t eventID;
} NWDSTimeStamp;

typedef struct NWDSBackLink {
  uint32_t remoteID;
  const char* objectName;
} NWDSBackLink;

typedef struct NWDSTypedName {
  const char* objectName;
  uint32_t level;
  uint32_t interval;
} NWDSTypedName;

typedef struct NWDSHold {
  const char* objectName;
  uint32_t amount;
} NWDSHold;

// Object information of NWDSGetObjectName and NWDSReadObjectInfo.
typedef struct NWDSObjectInfo {
  uint32_t objectFlags;
  uint32_t subordinateCount;
  uint32_t modificationTime;
  char baseClass[33];
} NWDSObjectInfo;

// Schema definitions of NWDSDefineAttr and NWDSDefineClass.
typedef struct NWDSAttrInfo {
  uint32_t attrFlags;
  uint32_t attrSyntaxID;
  uint32_t attrLower;
  uint32_t attrUpper;
  uint32_t asn1Length;
  char asn1Data[32];
} NWDSAttrInfo;

typedef struct NWDSClassInfo {
  uint32_t classFlags;
  uint32_t asn1Length;
  char asn1Data[32];
} NWDSClassInfo;

// Directory context keys (NWDSGetContext / NWDSSetContext).
#define DCK_FLAGS 1
#define DCK_CONFIDENCE 2
#define DCK_NAME_CONTEXT 3
#define DCK_TRANSPORT_TYPE 4  // two 32-bit words
#define DCK_REFERRAL_SCOPE 5
#define DCK_TREE_NAME 11
// Context flags.
#define DCV_TYPELESS_NAMES 0x04
#define DCV_CANONICALIZE_NAMES 0x10

// Search filter tokens.
#define FTOK_END 0
#define FTOK_OR 1
#define FTOK_AND 2
#define FTOK_NOT 3
#define FTOK_LPAREN 4
#define FTOK_RPAREN 5
#define FTOK_AVAL 6
#define FTOK_EQ 7
#define FTOK_ANAME 14
#define FTOK_PRESENT 15

// The locale record of NWLlocaleconv.
typedef struct NWLConv {
  char decimal_point[4];      // 0
  char thousands_sep[4];      // 4
  char grouping[4];           // 8
  char currency_symbol[8];    // 12
  char mon_decimal_point[4];  // 20
  char mon_thousands_sep[4];  // 24
  char mon_grouping[4];       // 28
  char int_curr_symbol[8];    // 32
  char positive_sign[4];      // 40
  char negative_sign[4];      // 44
  char int_frac_digits;       // 48
  char frac_digits;
  char p_cs_precedes;
  char p_sep_by_space;
  char n_cs_precedes;
  char n_sep_by_space;
  char p_sign_posn;
  char n_sign_posn;           // 55
  int32_t code_page;          // 56
  int32_t country_id;         // 60
  int16_t date_format;        // 64
  int16_t time_format;        // 66
  int16_t currency_format;    // 68
  char time_24h;              // 70
  char reserved71;
  char date_separator[4];     // 72
  char am_text[5];            // 76
  char pm_text[5];            // 81
} NWLConv;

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

// ---------------------------------------------------------------------------
// Initialisation and local answers.
KESLO_API NWCCODE NWCallsInit(void* reserved1, void* reserved2);
KESLO_API NWCCODE NWInitUnicodeTables(int32_t countryCode, int32_t codePage);
KESLO_API NWCCODE NWFreeUnicodeTables(void);
KESLO_API int32_t IPXInitialize(uint32_t* taskId, uint16_t maxEcbs, uint16_t maxPacketSize);
KESLO_API NWLConv* NWLlocaleconv(NWLConv* record);

// Bindery.
KESLO_API NWCCODE NWScanObject(NWCONN_HANDLE conn, const char* searchName, uint16_t searchType,
                               uint32_t* objectId, char* objectName /* 48 */, uint16_t* objectType,
                               uint8_t* hasProperties, uint8_t* objectFlags, uint8_t* objectSecurity);
KESLO_API NWCCODE NWReadPropertyValue(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType,
                                      const char* propertyName, uint8_t segment,
                                      uint8_t* value /* 128 */, uint8_t* moreSegments,
                                      uint8_t* propertyFlags);
KESLO_API NWCCODE NWCreateProperty(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType,
                                   const char* propertyName, uint8_t propertyFlags,
                                   uint8_t propertySecurity);
KESLO_API NWCCODE NWScanProperty(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType,
                                 const char* searchPropertyName, uint32_t* iterHandle,
                                 char* propertyName /* 16 */, uint8_t* propertyFlags,
                                 uint8_t* propertySecurity, uint8_t* valueAvailable,
                                 uint8_t* moreProperties);
KESLO_API NWCCODE NWCreateObject(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType,
                                 uint8_t objectFlags, uint8_t objectSecurity);
KESLO_API NWCCODE NWDeleteObject(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType);
KESLO_API NWCCODE NWRenameObject(NWCONN_HANDLE conn, const char* oldName, const char* newName,
                                 uint16_t objectType);
KESLO_API NWCCODE NWGetObjectID(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType,
                                uint32_t* objectId);
KESLO_API NWCCODE NWGetObjectName(NWCONN_HANDLE conn, uint32_t objectId, char* objectName /* 48 */,
                                  uint16_t* objectType);
KESLO_API NWCCODE NWAddObjectToSet(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType,
                                   const char* propertyName, const char* memberName,
                                   uint16_t memberType);
KESLO_API NWCCODE NWDeleteObjectFromSet(NWCONN_HANDLE conn, const char* objectName,
                                        uint16_t objectType, const char* propertyName,
                                        const char* memberName, uint16_t memberType);
KESLO_API NWCCODE NWChangeObjectPassword(NWCONN_HANDLE conn, const char* objectName,
                                         uint16_t objectType, const char* oldPassword,
                                         const char* newPassword);
KESLO_API NWCCODE NWGetBinderyAccessLevel(NWCONN_HANDLE conn, uint8_t* accessLevel,
                                          uint32_t* objectId);

// Connections.
KESLO_API NWCCODE NWCCOpenConnByName(NWCONN_HANDLE startConn, const char* name, uint16_t nameFormat,
                                     uint16_t openState, uint16_t transportType,
                                     NWCONN_HANDLE* conn);
KESLO_API NWCCODE NWCCOpenConnByRef(NWCONN_REF connRef, uint16_t openState, uint16_t reserved,
                                    NWCONN_HANDLE* conn);
KESLO_API NWCCODE NWCCCloseConn(NWCONN_HANDLE conn);
KESLO_API NWCCODE NWCCScanConnRefs(uint32_t* scanIterator, NWCONN_REF* connRef);
KESLO_API NWCCODE NWCCGetConnRefInfo(NWCONN_REF connRef, uint16_t infoType, uint16_t length,
                                     void* buffer);
KESLO_API NWCCODE NWCCGetConnRef(NWCONN_HANDLE conn, NWCONN_REF* connRef);
KESLO_API NWCCODE NWGetConnectionHandle(const char* serverName, uint16_t mode, NWCONN_HANDLE* conn,
                                        uint16_t* scope);
KESLO_API NWCCODE NWGetDefaultConnectionID(NWCONN_HANDLE* conn);
KESLO_API NWCCODE NWAttachToFileServer(const char* serverName, uint16_t scopeFlag,
                                       NWCONN_HANDLE* newConn);
KESLO_API NWCCODE NWDetachFromFileServer(NWCONN_HANDLE conn);
KESLO_API NWCCODE NWGetConnectionInformation(NWCONN_HANDLE conn, uint16_t connNumber,
                                             char* objectName /* 48 */, uint16_t* objectType,
                                             uint32_t* objectId, uint8_t* loginTime /* 7 */);
KESLO_API NWCCODE NWGetConnectionList(uint16_t mode, NWCONN_HANDLE* connList, uint16_t connListSize,
                                      uint16_t* connCount);

// Queues, directories and rights on a file server.
KESLO_API NWCCODE NWCreateQueue(NWCONN_HANDLE conn, const char* queueName, uint16_t queueType,
                                uint8_t dirHandle, const char* path, uint32_t* queueId);
KESLO_API NWCCODE NWDestroyQueue(NWCONN_HANDLE conn, uint32_t queueId);
KESLO_API NWCCODE NWAddTrusteeToDirectory(NWCONN_HANDLE conn, uint8_t dirHandle, const char* path,
                                          uint32_t trusteeId, uint8_t rightsMask);
KESLO_API NWCCODE NWAllocTemporaryDirectoryHandle(NWCONN_HANDLE conn, uint8_t dirHandle,
                                                  const char* path, uint8_t* newDirHandle,
                                                  uint8_t* rightsMask);
KESLO_API NWCCODE NWCreateDirectory(NWCONN_HANDLE conn, uint8_t dirHandle, const char* path,
                                    uint8_t accessMask);
KESLO_API NWCCODE NWDeallocateDirectoryHandle(NWCONN_HANDLE conn, uint8_t dirHandle);
KESLO_API NWCCODE NWGetEffectiveRights(NWCONN_HANDLE conn, uint8_t dirHandle, const char* path,
                                       uint16_t* rights);

// Print-services configuration (serviceType NWPS_*_SERVICE, handle per type).
KESLO_API NWCCODE NWPSCfgAddNServer(uint16_t serviceType, uint32_t handle, const char* printServer,
                                    const char* fileServer);
KESLO_API NWCCODE NWPSCfgAddPrinter(uint16_t serviceType, uint32_t handle, const char* printServer,
                                    const char* printer, uint32_t* printerNumber);
KESLO_API NWCCODE NWPSCfgAddPrinterAttr(uint16_t serviceType, uint32_t handle,
                                        const char* printServer, const char* printer,
                                        uint16_t attrType, const void* value);
KESLO_API NWCCODE NWPSCfgAddPrintQueue(uint16_t serviceType, uint32_t handle, const char* queue,
                                       const char* volume);
KESLO_API NWCCODE NWPSCfgAddPrintQueueAttr(uint16_t serviceType, uint32_t handle, const char* queue,
                                           uint16_t attrType, const void* value);
KESLO_API NWCCODE NWPSCfgAddPrintServer(uint16_t serviceType, uint32_t handle,
                                        const char* printServer);
KESLO_API NWCCODE NWPSCfgAddPrintServerAttr(uint16_t serviceType, uint32_t handle,
                                            const char* printServer, uint16_t attrType,
                                            const void* value);
KESLO_API NWCCODE NWPSCfgGetFirstNServer(uint16_t serviceType, uint32_t handle,
                                         const char* printServer, NWPSSequence* sequence,
                                         char* fileServer /* 48 */);
KESLO_API NWCCODE NWPSCfgGetNextNServer(NWPSSequence sequence, char* fileServer /* 48 */);
KESLO_API NWCCODE NWPSCfgEndNextNServer(NWPSSequence sequence);
// printServer may be null or empty (every print server); when not null it
// receives the print server of the printer found (257 bytes).
KESLO_API NWCCODE NWPSCfgGetFirstPrinter(uint16_t serviceType, uint32_t handle,
                                         NWPSSequence* sequence, char* printServer,
                                         char* printer /* 257 */);
KESLO_API NWCCODE NWPSCfgGetNextPrinter(NWPSSequence sequence, char* printServer /* 257 or null */,
                                        char* printer /* 257 */);
KESLO_API NWCCODE NWPSCfgEndNextPrinter(NWPSSequence sequence);
KESLO_API NWCCODE NWPSCfgGetFirstPrinterAttr(uint16_t serviceType, uint32_t handle,
                                             const char* printServer, const char* printer,
                                             uint16_t attrType, NWPSSequence* sequence,
                                             void* value);
KESLO_API NWCCODE QBNWPSCfgGetNextPrinterAttr(NWPSSequence sequence, const char* printer,
                                              void* value, uint16_t attrType);
KESLO_API NWCCODE NWPSCfgEndNextPrinterAttr(NWPSSequence sequence);
KESLO_API NWCCODE NWPSCfgGetFirstPrintQueueAttr(uint16_t serviceType, uint32_t handle,
                                                const char* queue, uint16_t attrType,
                                                NWPSSequence* sequence, void* value);
KESLO_API NWCCODE QBNWPSCfgGetNextPrintQueueAttr(NWPSSequence sequence, const char* queue,
                                                 void* value, uint16_t attrType);
KESLO_API NWCCODE NWPSCfgEndNextPrintQueueAttr(NWPSSequence sequence);
KESLO_API NWCCODE NWPSCfgGetFirstPrintServerAttr(uint16_t serviceType, uint32_t handle,
                                                 const char* printServer, uint16_t attrType,
                                                 NWPSSequence* sequence, void* value);
KESLO_API NWCCODE QBNWPSCfgGetNextPrintServerAttr(NWPSSequence sequence, const char* printServer,
                                                  void* value, uint16_t attrType);
KESLO_API NWCCODE NWPSCfgEndNextPrintServerAttr(NWPSSequence sequence);
KESLO_API NWCCODE NWPSCfgDeleteNServer(uint16_t serviceType, uint32_t handle,
                                       const char* printServer, const char* fileServer);
KESLO_API NWCCODE NWPSCfgDeletePrintQueue(uint16_t serviceType, uint32_t handle, const char* queue);
KESLO_API NWCCODE NWPSCfgDeletePrintQueueAttr(uint16_t serviceType, uint32_t handle,
                                              const char* queue, uint16_t attrType,
                                              const void* value);
KESLO_API NWCCODE NWPSCfgDeletePrintServer(uint16_t serviceType, uint32_t handle,
                                           const char* printServer);
KESLO_API NWCCODE NWPSCfgDeletePrintServerAttr(uint16_t serviceType, uint32_t handle,
                                               const char* printServer, uint16_t attrType,
                                               const void* value);
KESLO_API NWCCODE NWPSCfgDeletePrinter(uint16_t serviceType, uint32_t handle,
                                       const char* printServer, const char* printer);
KESLO_API NWCCODE NWPSCfgDeletePrinterAttr(uint16_t serviceType, uint32_t handle,
                                           const char* printServer, const char* printer,
                                           uint16_t attrType, const void* value);
KESLO_API NWCCODE NWPSCfgVerifyPrintQueue(uint16_t serviceType, uint32_t handle, const char* queue);
KESLO_API NWCCODE NWPSCfgModifyPrinterAttr(uint16_t serviceType, uint32_t handle,
                                           const char* printServer, const char* printer,
                                           uint16_t attrType, const void* oldValue,
                                           const void* newValue);
KESLO_API NWCCODE NWPSCfgModifyPrintQueueAttr(uint16_t serviceType, uint32_t handle,
                                              const char* queue, uint16_t attrType,
                                              const void* oldValue, const void* newValue);
KESLO_API NWCCODE NWPSCfgModifyPrintServerAttr(uint16_t serviceType, uint32_t handle,
                                               const char* printServer, uint16_t attrType,
                                               const void* oldValue, const void* newValue);

// Directory (NDS).
KESLO_API NWDSContextHandle NWDSCreateContext(void);
KESLO_API NWDSCCODE NWDSFreeContext(NWDSContextHandle context);
KESLO_API NWDSCCODE NWDSGetContext(NWDSContextHandle context, int32_t key, void* value);
KESLO_API NWDSCCODE NWDSSetContext(NWDSContextHandle context, int32_t key, const void* value);
KESLO_API NWDSCCODE NWDSWhoAmI(NWDSContextHandle context, char* objectName /* 514 */);
KESLO_API NWDSCCODE NWDSAllocBuf(uint16_t size, NWDSBufHandle* buffer);
KESLO_API NWDSCCODE NWDSInitBuf(NWDSContextHandle context, uint32_t operation, NWDSBufHandle buffer);
KESLO_API NWDSCCODE NWDSFreeBuf(NWDSBufHandle buffer);
KESLO_API NWDSCCODE NWDSAllocFilter(NWDSFilterCursor* cursor);
KESLO_API NWDSCCODE NWDSAddFilterToken(NWDSFilterCursor cursor, uint16_t token, const void* value,
                                       uint32_t syntax);
KESLO_API NWDSCCODE NWDSPutFilter(NWDSContextHandle context, NWDSBufHandle buffer,
                                  NWDSFilterCursor cursor, uint32_t freeValue);
KESLO_API NWDSCCODE NWDSFreeFilter(NWDSFilterCursor cursor, uint32_t freeValue);
KESLO_API NWDSCCODE NWDSSearch(NWDSContextHandle context, const char* baseObjectName, uint32_t scope,
                               uint8_t searchAliases, NWDSBufHandle filter, uint32_t infoType,
                               uint8_t allAttrs, NWDSBufHandle attrNames, int32_t* iterationHandle,
                               uint32_t countObjectsToSearch, uint32_t* countObjectsSearched,
                               NWDSBufHandle objectInfo);
KESLO_API NWDSCCODE NWDSGetObjectCount(NWDSContextHandle context, NWDSBufHandle buffer,
                                       uint32_t* objectCount);
KESLO_API NWDSCCODE NWDSGetObjectName(NWDSContextHandle context, NWDSBufHandle buffer,
                                      char* objectName /* 514 */, uint32_t* attrCount,
                                      NWDSObjectInfo* objectInfo);
KESLO_API NWDSCCODE NWDSCanonicalizeName(NWDSContextHandle context, const char* objectName,
                                         char* canonicalName /* 514 */);
KESLO_API NWDSCCODE NWDSAbbreviateName(NWDSContextHandle context, const char* objectName,
                                       char* abbreviatedName /* 514 */);
KESLO_API NWDSCCODE NWDSLogin(NWDSContextHandle context, uint32_t optionsFlag,
                              const char* objectName, const char* password,
                              uint32_t validityPeriod);
KESLO_API NWDSCCODE NWDSGetEffectiveRights(NWDSContextHandle context, const char* subjectName,
                                           const char* objectName, const char* attrName,
                                           uint32_t* privileges);
KESLO_API NWDSCCODE NWDSPutAttrName(NWDSContextHandle context, NWDSBufHandle buffer,
                                    const char* attrName);
KESLO_API NWDSCCODE NWDSPutAttrVal(NWDSContextHandle context, NWDSBufHandle buffer, uint32_t syntax,
                                   const void* value);
KESLO_API NWDSCCODE NWDSAddObject(NWDSContextHandle context, const char* objectName,
                                  uint32_t iterationHandle, uint8_t more, NWDSBufHandle objectInfo);
KESLO_API NWDSCCODE NWDSRemoveObject(NWDSContextHandle context, const char* objectName);
KESLO_API NWDSCCODE NWDSMoveObject(NWDSContextHandle context, const char* objectName,
                                   const char* destParentName, const char* destRDN);
KESLO_API NWDSCCODE NWDSReadObjectInfo(NWDSContextHandle context, const char* objectName,
                                       char* distinguishedName /* 514 */,
                                       NWDSObjectInfo* objectInfo);
KESLO_API NWDSCCODE NWDSDefineAttr(NWDSContextHandle context, const char* attrName,
                                   const NWDSAttrInfo* attrDef);
KESLO_API NWDSCCODE NWDSBeginClassItem(NWDSContextHandle context, NWDSBufHandle buffer);
KESLO_API NWDSCCODE NWDSPutClassItem(NWDSContextHandle context, NWDSBufHandle buffer,
                                     const char* itemName);
KESLO_API NWDSCCODE NWDSDefineClass(NWDSContextHandle context, const char* className,
                                    const NWDSClassInfo* classInfo, NWDSBufHandle classItems);
KESLO_API NWDSCCODE NWDSChangeObjectPassword(NWDSContextHandle context, uint32_t optionsFlag,
                                             const char* objectName, const char* oldPassword,
                                             const char* newPassword);
KESLO_API NWCCODE NWGetPreferredConnName(char* preferredName /* 514 */, uint8_t* preferredType);
KESLO_API NWCCODE NWSetPreferredDSTree(uint16_t length, const char* treeName);
KESLO_API NWCCODE NWGetDefaultNameContext(uint16_t length, char* context);
KESLO_API NWCCODE NWSetDefaultNameContext(uint16_t length, const char* context);
KESLO_API NWDSCCODE NWIsDSServer(NWCONN_HANDLE conn, char* treeName /* 33 */);
KESLO_API NWCCODE NWIsDSAuthenticated(void);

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

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(KesloClientInfo) == 26);
static_assert(offsetof(KesloClientInfo, clientPresent) == 4);
static_assert(offsetof(KesloClientInfo, ipxAvailable) == 8);
static_assert(offsetof(KesloClientInfo, directMarker) == 12);
static_assert(offsetof(KesloClientInfo, binding) == 14);
static_assert(offsetof(KesloClientInfo, startupStatus) == 16);
static_assert(offsetof(KesloClientInfo, zero) == 20);
static_assert(offsetof(NWLConv, currency_symbol) == 12);
static_assert(offsetof(NWLConv, int_curr_symbol) == 32);
static_assert(offsetof(NWLConv, int_frac_digits) == 48);
static_assert(offsetof(NWLConv, code_page) == 56);
static_assert(offsetof(NWLConv, date_format) == 64);
static_assert(offsetof(NWLConv, currency_format) == 68);
static_assert(offsetof(NWLConv, time_24h) == 70);
static_assert(offsetof(NWLConv, date_separator) == 72);
static_assert(offsetof(NWLConv, am_text) == 76);
static_assert(offsetof(NWLConv, pm_text) == 81);
#endif
