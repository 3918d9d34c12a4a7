// The NetWare client API of the stand-in client (libnwclient), over an
// in-memory NetWare world loaded from the JSON fixture named by
// BRELLOC_NETWARE (no fixture: a client that sees no servers).
//
// The functions keep the client's names and argument order; handles are
// opaque 32-bit values. keslo loads this library with dlopen (direct binding)
// and the helper program tremsa links it (helper binding).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// With default visibility these names are exported even when the library is built with hidden
// visibility, and extern "C" keeps them unmangled. Both are needed for direct binding, since dlsym
// looks each function up by its plain name.
#define NWCLIENT_API __attribute__((visibility("default")))

// Signed and 32 bits wide because both kinds of code pass through it: the NWPSCfg calls return
// positive values such as 0x89FC as well as directory codes such as -601. In 16 signed bits 0x89FC
// would become -30212, and in 16 unsigned bits -601 would become 64935, so keep results in 32 bits
// and test for nonzero, not for negative.
typedef int32_t NWCCODE;            // result of the bindery, connection, queue and print-services calls
typedef int32_t NWDSCCODE;          // result of the directory calls
typedef uint32_t NWCONN_HANDLE;     // a connection to a file server
typedef uint32_t NWCONN_REF;        // a connection reference
// Signed, unlike the other handles, because the failure code comes back in place of the handle.
// Compare with NWCLIENT_ERR_CONTEXT_CREATION; a test against zero does not detect the failure.
typedef int32_t NWDSContextHandle;  // a directory context (NWDSCreateContext returns -328 on failure)
typedef uint32_t NWDSBufHandle;     // a directory request or result buffer
// Only a stage in building a filter: NWDSPutFilter turns it into the contents of an NWDSBufHandle,
// and that buffer is what NWDSSearch takes.
typedef uint32_t NWDSFilterCursor;  // a search filter under construction
typedef uint32_t NWPSSequence;      // a print-services enumeration

#define NWCLIENT_ERR_CONTEXT_CREATION (-328)

// Print-services service types: 0 bindery (handle = connection), 1 directory
// (handle = directory context).
#define NWPS_BINDERY_SERVICE 0
// Connections and directory contexts reach the NWPSCfg calls through the same uint32_t parameter,
// so the compiler cannot catch a mix-up. The caller must pass the service type that belongs to the
// handle.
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
  // Number of bytes at data, at most 1072. The data is binary and may contain zero bytes, so its
  // end cannot be found by looking for a terminator.
  uint32_t length;
  const uint8_t* data;
} NWPSDataValue;

// After a get, name points into the caller's buffer behind this structure. Copying only the
// structure leaves the copy pointing at the old buffer, so copy the text too before the buffer is
// reused or freed.
typedef struct NWPSNameValue {
  const char* name;
  uint32_t value1;
  uint32_t value2;
} NWPSNameValue;

typedef struct NWPSNotifyValue {
  // These values are the bindery types 1 and 2 with their two bytes swapped: 256 is 0x0100 and 512
  // is 0x0200. Comparing with plain 1 or 2 fails.
  uint16_t objectKind;  // 256 user, 512 group
  // A second level of indirection: the value leads to this structure, entry to an NWPSNameValue,
  // and that to its name. A deep copy has to follow all three, and a caller passing a value in has
  // to keep all three alive during the call.
  const NWPSNameValue* entry;
} NWPSNotifyValue;

// The compiler aligns the pointer, so padding follows number. A buffer that receives this or
// another of the value structures needs pointer alignment, which a plain char array does not
// guarantee.
typedef struct NWPSNumberText {
  uint16_t number;
  const char* text;
} NWPSNumberText;

// Sized by the largest value. With 64-bit pointers NWPSDataValue takes 16 bytes, and 16 + 1072 =
// 1088 fits with 16 to spare; a text needs 256 characters plus its terminator. Raising the data
// limit means raising this as well.
#define KESLO_PS_ATTR_BUFFER_SIZE 1104

// ---------------------------------------------------------------------------
// Directory attribute values (NWDSPutAttrVal, NWDSAddFilterToken), by syntax:
//  1-5, 10, 20: the text itself;  7: one byte;  8, 22, 24, 27: uint32_t;
//  9, 21: NWDSOctetString;  12: NWDSNetAddress;  14: NWDSEMailAddress;
//  15: NWDSPath;  17: NWDSObjectACL;  19: NWDSTimeStamp;  23: NWDSBackLink;
//  25: NWDSTypedName;  26: NWDSHold.
typedef struct NWDSOctetString {
  // Counts the bytes at data. An octet string may contain zeros, so string functions would cut it
  // short.
  uint32_t length;
  const uint8_t* data;
} NWDSOctetString;

// The address is raw bytes whose form depends on addressType. An IPX address, for example, is 4
// network, 6 node and 2 socket bytes, and any of them can be zero, so only length tells where it
// ends.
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

// One access control entry: it grants subjectName the rights set as bits in privileges, on the
// attribute named by protectedAttrName. The object that carries the entry is not named here,
// because the entry is a value of that object's own attribute.
typedef struct NWDSObjectACL {
  const char* protectedAttrName;
  const char* subjectName;
  uint32_t privileges;
} NWDSObjectACL;

// Seconds alone do not order directory events, since several can fall within one second. Compare
// wholeSeconds first and then eventID.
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
  // Room for 32 characters and the terminator, the same size as the attribute name buffer of
  // NWDSGetAttrName.
  char baseClass[33];
} NWDSObjectInfo;

// Schema definitions of NWDSDefineAttr and NWDSDefineClass.
typedef struct NWDSAttrInfo {
  uint32_t attrFlags;
  uint32_t attrSyntaxID;
  uint32_t attrLower;
  uint32_t attrUpper;
  // Number of bytes used in asn1Data. The array is inline, so the length must not exceed 32, and
  // the identifier is binary, not text.
  uint32_t asn1Length;
  char asn1Data[32];
} NWDSAttrInfo;

// Holds only the flags and the identifier. The names that make up a class travel separately, in
// the classItems buffer of NWDSDefineClass.
typedef struct NWDSClassInfo {
  uint32_t classFlags;
  uint32_t asn1Length;
  char asn1Data[32];
} NWDSClassInfo;

// Directory context keys (NWDSGetContext / NWDSSetContext).
#define DCK_FLAGS 1
#define DCK_CONFIDENCE 2
#define DCK_NAME_CONTEXT 3
// A get writes 8 bytes, so passing the address of a single uint32_t, as is right for keys 1, 2 and
// 5, would overwrite the 4 bytes behind it.
#define DCK_TRANSPORT_TYPE 4  // two 32-bit words
#define DCK_REFERRAL_SCOPE 5
#define DCK_TREE_NAME 11
// Context flags.
#define DCV_TYPELESS_NAMES 0x04
// The flags are bits of the one word under DCK_FLAGS. To change one, read the word, alter the bit
// and write the whole word back: 0x04 and 0x10 together are 0x14, and clearing the typeless bit
// leaves 0x10. Writing a single flag directly would drop the others.
#define DCV_CANONICALIZE_NAMES 0x10

// Search filter tokens.
#define FTOK_END 0
// Tokens are added in reading order. The test "attribute equals value" is FTOK_ANAME, FTOK_EQ,
// FTOK_AVAL and then FTOK_END, that is 14, 7, 6, 0. FTOK_OR and FTOK_AND join such tests and the
// parentheses group them.
#define FTOK_OR 1
#define FTOK_AND 2
#define FTOK_NOT 3
#define FTOK_LPAREN 4
#define FTOK_RPAREN 5
// Needs a value and its syntax number, since NWDSAddFilterToken gets an untyped pointer and can
// tell its form only from the syntax. Operators such as FTOK_EQ carry no value.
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
  // The eight single-byte fields from here fill offsets 48 to 55 exactly, so code_page lands on 56
  // without padding. Adding or removing one moves every later field or opens a gap.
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
  // Keeps date_separator at 72. Character arrays need no alignment, so without this byte the
  // compiler would place it at 71 and shift am_text and pm_text as well.
  char reserved71;
  char date_separator[4];     // 72
  char am_text[5];            // 76
  // Starts at 76 + 5 = 81, an odd offset that works only because the field is a character array.
  // It ends at 86, and the 4-byte alignment of the record rounds its size up to 88.
  char pm_text[5];            // 81
} NWLConv;

// ---------------------------------------------------------------------------
// Initialisation and local answers.
NWCLIENT_API NWCCODE NWCallsInit(void* reserved1, void* reserved2);
// Sets up the conversion between local text and the Unicode used by the directory, so it comes
// before directory work. The two arguments have the same types as country_id and code_page in the
// record of NWLlocaleconv. NWFreeUnicodeTables ends the use of the tables.
NWCLIENT_API NWCCODE NWInitUnicodeTables(int32_t countryCode, int32_t codePage);
NWCLIENT_API NWCCODE NWFreeUnicodeTables(void);
NWCLIENT_API int32_t IPXInitialize(uint32_t* taskId, uint16_t maxEcbs, uint16_t maxPacketSize);
// The caller supplies the record, which must be a full NWLConv. Its layout differs from the struct
// lconv of the C library, so the two cannot be exchanged.
NWCLIENT_API NWLConv* NWLlocaleconv(NWLConv* record);

// Bindery.
NWCLIENT_API NWCCODE NWScanObject(NWCONN_HANDLE conn, const char* searchName, uint16_t searchType,
                               uint32_t* objectId, char* objectName /* 48 */, uint16_t* objectType,
                               uint8_t* hasProperties, uint8_t* objectFlags, uint8_t* objectSecurity);
// Returns one 128-byte segment per call. By bindery convention segments count from 1, and the
// caller goes on while moreSegments is nonzero: a value of 300 bytes takes segments 1, 2 and 3.
// The 8-bit number limits a value to 255 segments. A set property holds 4-byte object ids, 32 to a
// segment.
NWCLIENT_API NWCCODE NWReadPropertyValue(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType,
                                      const char* propertyName, uint8_t segment,
                                      uint8_t* value /* 128 */, uint8_t* moreSegments,
                                      uint8_t* propertyFlags);
// In a bindery security byte the low four bits give the level needed to read and the high four
// bits the level needed to write. For example, 0x31 lets any logged-in object read (1) but only a
// supervisor write (3).
NWCLIENT_API NWCCODE NWCreateProperty(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType,
                                   const char* propertyName, uint8_t propertyFlags,
                                   uint8_t propertySecurity);
// Returns one property per call. The caller keeps iterHandle unchanged between calls, since it
// carries the position, and stops when moreProperties is zero. By client convention the first call
// starts with all bits set (-1).
NWCLIENT_API NWCCODE NWScanProperty(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType,
                                 const char* searchPropertyName, uint32_t* iterHandle,
                                 char* propertyName /* 16 */, uint8_t* propertyFlags,
                                 uint8_t* propertySecurity, uint8_t* valueAvailable,
                                 uint8_t* moreProperties);
// Name and type together identify a bindery object, so a user and a group may share a name. For
// that reason the calls that take an object name also take its type.
NWCLIENT_API NWCCODE NWCreateObject(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType,
                                 uint8_t objectFlags, uint8_t objectSecurity);
NWCLIENT_API NWCCODE NWDeleteObject(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType);
NWCLIENT_API NWCCODE NWRenameObject(NWCONN_HANDLE conn, const char* oldName, const char* newName,
                                 uint16_t objectType);
// The id found here is what NWAddTrusteeToDirectory takes as trusteeId. NWGetObjectName goes the
// other way, from id to name and type.
NWCLIENT_API NWCCODE NWGetObjectID(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType,
                                uint32_t* objectId);
NWCLIENT_API NWCCODE NWGetObjectName(NWCONN_HANDLE conn, uint32_t objectId, char* objectName /* 48 */,
                                  uint16_t* objectType);
// Works on a property of the set kind, whose value is a list of object ids. The member is given by
// name and type here, but NWReadPropertyValue shows it as an id.
NWCLIENT_API NWCCODE NWAddObjectToSet(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType,
                                   const char* propertyName, const char* memberName,
                                   uint16_t memberType);
NWCLIENT_API NWCCODE NWDeleteObjectFromSet(NWCONN_HANDLE conn, const char* objectName,
                                        uint16_t objectType, const char* propertyName,
                                        const char* memberName, uint16_t memberType);
NWCLIENT_API NWCCODE NWChangeObjectPassword(NWCONN_HANDLE conn, const char* objectName,
                                         uint16_t objectType, const char* oldPassword,
                                         const char* newPassword);
// The level is a pair of four-bit values like the security bytes: low for reading, high for
// writing, so a supervisor has 0x33. Split the byte before comparing it with a single level.
NWCLIENT_API NWCCODE NWGetBinderyAccessLevel(NWCONN_HANDLE conn, uint8_t* accessLevel,
                                          uint32_t* objectId);

// Connections.
NWCLIENT_API NWCCODE NWCCOpenConnByName(NWCONN_HANDLE startConn, const char* name, uint16_t nameFormat,
                                     uint16_t openState, uint16_t transportType,
                                     NWCONN_HANDLE* conn);
// Turns a reference from NWCCScanConnRefs into a handle that other calls accept. A reference only
// names a connection; the handle opened here must be given back with NWCCCloseConn.
NWCLIENT_API NWCCODE NWCCOpenConnByRef(NWCONN_REF connRef, uint16_t openState, uint16_t reserved,
                                    NWCONN_HANDLE* conn);
NWCLIENT_API NWCCODE NWCCCloseConn(NWCONN_HANDLE conn);
// The iterator carries the scan position and starts at 0 by client convention. Pass the same
// variable to each call until the result is nonzero.
NWCLIENT_API NWCCODE NWCCScanConnRefs(uint32_t* scanIterator, NWCONN_REF* connRef);
// infoType 1 authentication state, 2 the 140-byte information record
// (authentication state at 0, server name at 56, major version at 124),
// 3 reference, 4 tree, 5 connection number, 6 user id, 7 server name, 12 version.
NWCLIENT_API NWCCODE NWCCGetConnRefInfo(NWCONN_REF connRef, uint16_t infoType, uint16_t length,
                                     void* buffer);
// Goes from an open handle back to its reference, which is the form NWCCGetConnRefInfo needs.
NWCLIENT_API NWCCODE NWCCGetConnRef(NWCONN_HANDLE conn, NWCONN_REF* connRef);
NWCLIENT_API NWCCODE NWGetConnectionHandle(const char* serverName, uint16_t mode, NWCONN_HANDLE* conn,
                                        uint16_t* scope);
NWCLIENT_API NWCCODE NWGetDefaultConnectionID(NWCONN_HANDLE* conn);
NWCLIENT_API NWCCODE NWAttachToFileServer(const char* serverName, uint16_t scopeFlag,
                                       NWCONN_HANDLE* newConn);
NWCLIENT_API NWCCODE NWDetachFromFileServer(NWCONN_HANDLE conn);
// connNumber is the number of a session on the server, not a handle; conn only says which server
// to ask. The 7 login time bytes are year, month, day, hour, minute, second and weekday.
NWCLIENT_API NWCCODE NWGetConnectionInformation(NWCONN_HANDLE conn, uint16_t connNumber,
                                             char* objectName /* 48 */, uint16_t* objectType,
                                             uint32_t* objectId, uint8_t* loginTime /* 7 */);
// The name of a volume by number (at most 16 characters; a 17-byte buffer).
NWCLIENT_API NWCCODE NWGetVolumeName(NWCONN_HANDLE conn, uint16_t volNumber, char* volName);
// connListSize counts handles, not bytes: an array of 50 handles is passed as 50, although it
// takes 200 bytes.
NWCLIENT_API NWCCODE NWGetConnectionList(uint16_t mode, NWCONN_HANDLE* connList, uint16_t connListSize,
                                      uint16_t* connCount);

// Queues, directories and rights on a file server.
NWCLIENT_API NWCCODE NWCreateQueue(NWCONN_HANDLE conn, const char* queueName, uint16_t queueType,
                                uint8_t dirHandle, const char* path, uint32_t* queueId);
// Takes the id that NWCreateQueue stored in queueId, not the queue's name.
NWCLIENT_API NWCCODE NWDestroyQueue(NWCONN_HANDLE conn, uint32_t queueId);
// The path is taken relative to dirHandle. By NetWare convention handle 0 stands for no directory,
// and the path must then start with its volume, as in SYS:PUBLIC.
NWCLIENT_API NWCCODE NWAddTrusteeToDirectory(NWCONN_HANDLE conn, uint8_t dirHandle, const char* path,
                                          uint32_t trusteeId, uint8_t rightsMask);
// The new handle is a single byte, so a connection has few of them. Return each one with
// NWDeallocateDirectoryHandle on the same connection, on error paths too.
NWCLIENT_API NWCCODE NWAllocTemporaryDirectoryHandle(NWCONN_HANDLE conn, uint8_t dirHandle,
                                                  const char* path, uint8_t* newDirHandle,
                                                  uint8_t* rightsMask);
NWCLIENT_API NWCCODE NWCreateDirectory(NWCONN_HANDLE conn, uint8_t dirHandle, const char* path,
                                    uint8_t accessMask);
NWCLIENT_API NWCCODE NWDeallocateDirectoryHandle(NWCONN_HANDLE conn, uint8_t dirHandle);
// Writes 16 bits, while the masks of the neighbouring calls have 8. Passing the address of a
// uint8_t variable would overwrite the byte next to it.
NWCLIENT_API NWCCODE NWGetEffectiveRights(NWCONN_HANDLE conn, uint8_t dirHandle, const char* path,
                                       uint16_t* rights);

// Print-services configuration (serviceType NWPS_*_SERVICE, handle per type).
NWCLIENT_API NWCCODE NWPSCfgAddNServer(uint16_t serviceType, uint32_t handle, const char* printServer,
                                    const char* fileServer);
NWCLIENT_API NWCCODE NWPSCfgAddPrinter(uint16_t serviceType, uint32_t handle, const char* printServer,
                                    const char* printer, uint32_t* printerNumber);
// Nothing in the call describes value except attrType, so the two must match: type 3 needs an
// NWPSDataValue, type 4 the text itself. The same holds for the other calls with an attribute
// type.
NWCLIENT_API NWCCODE NWPSCfgAddPrinterAttr(uint16_t serviceType, uint32_t handle,
                                        const char* printServer, const char* printer,
                                        uint16_t attrType, const void* value);
NWCLIENT_API NWCCODE NWPSCfgAddPrintQueue(uint16_t serviceType, uint32_t handle, const char* queue,
                                       const char* volume);
NWCLIENT_API NWCCODE NWPSCfgAddPrintQueueAttr(uint16_t serviceType, uint32_t handle, const char* queue,
                                           uint16_t attrType, const void* value);
NWCLIENT_API NWCCODE NWPSCfgAddPrintServer(uint16_t serviceType, uint32_t handle,
                                        const char* printServer);
NWCLIENT_API NWCCODE NWPSCfgAddPrintServerAttr(uint16_t serviceType, uint32_t handle,
                                            const char* printServer, uint16_t attrType,
                                            const void* value);
NWCLIENT_API NWCCODE NWPSCfgGetFirstNServer(uint16_t serviceType, uint32_t handle,
                                         const char* printServer, NWPSSequence* sequence,
                                         char* fileServer /* 48 */);
// Continues what NWPSCfgGetFirstNServer started: call it until the result is nonzero, then release
// the sequence with NWPSCfgEndNextNServer. A caller that stops early still has to make the end
// call.
NWCLIENT_API NWCCODE NWPSCfgGetNextNServer(NWPSSequence sequence, char* fileServer /* 48 */);
NWCLIENT_API NWCCODE NWPSCfgEndNextNServer(NWPSSequence sequence);
// printServer may be null or empty (every print server); when not null it
// receives the print server of the printer found (257 bytes).
NWCLIENT_API NWCCODE NWPSCfgGetFirstPrinter(uint16_t serviceType, uint32_t handle,
                                         NWPSSequence* sequence, char* printServer,
                                         char* printer /* 257 */);
// The sequence alone carries the search, so printServer is purely an output here. In the first
// call it is input and output at once: the name in it is overwritten, so copy the name into a
// 257-byte buffer and never pass a literal.
NWCLIENT_API NWCCODE NWPSCfgGetNextPrinter(NWPSSequence sequence, char* printServer /* 257 or null */,
                                        char* printer /* 257 */);
NWCLIENT_API NWCCODE NWPSCfgEndNextPrinter(NWPSSequence sequence);
NWCLIENT_API NWCCODE NWPSCfgGetFirstPrinterAttr(uint16_t serviceType, uint32_t handle,
                                             const char* printServer, const char* printer,
                                             uint16_t attrType, NWPSSequence* sequence,
                                             void* value);
#ifndef NWCLIENT_LAYER
// No attrType is passed: the sequence continues with the type given to the first call, so value
// has the same form and again needs KESLO_PS_ATTR_BUFFER_SIZE bytes. With NWCLIENT_LAYER defined
// this is not declared, and the same goes for the queue and print server versions. An extern "C"
// name cannot be declared twice with different parameters.
NWCLIENT_API NWCCODE NWPSCfgGetNextPrinterAttr(NWPSSequence sequence, const char* printer,
                                              void* value);
#endif
// Stays declared under NWCLIENT_LAYER, as the first call does, so a sequence can be opened and
// released there as well.
NWCLIENT_API NWCCODE NWPSCfgEndNextPrinterAttr(NWPSSequence sequence);
NWCLIENT_API NWCCODE NWPSCfgGetFirstPrintQueueAttr(uint16_t serviceType, uint32_t handle,
                                                const char* queue, uint16_t attrType,
                                                NWPSSequence* sequence, void* value);
#ifndef NWCLIENT_LAYER
NWCLIENT_API NWCCODE NWPSCfgGetNextPrintQueueAttr(NWPSSequence sequence, const char* queue,
                                                 void* value);
#endif
NWCLIENT_API NWCCODE NWPSCfgEndNextPrintQueueAttr(NWPSSequence sequence);
NWCLIENT_API NWCCODE NWPSCfgGetFirstPrintServerAttr(uint16_t serviceType, uint32_t handle,
                                                 const char* printServer, uint16_t attrType,
                                                 NWPSSequence* sequence, void* value);
#ifndef NWCLIENT_LAYER
NWCLIENT_API NWCCODE NWPSCfgGetNextPrintServerAttr(NWPSSequence sequence, const char* printServer,
                                                  void* value);
#endif
NWCLIENT_API NWCCODE NWPSCfgEndNextPrintServerAttr(NWPSSequence sequence);
NWCLIENT_API NWCCODE NWPSCfgDeleteNServer(uint16_t serviceType, uint32_t handle,
                                       const char* printServer, const char* fileServer);
NWCLIENT_API NWCCODE NWPSCfgDeletePrintQueue(uint16_t serviceType, uint32_t handle, const char* queue);
// An attribute can have several values, so the value to remove is passed along with the type.
NWCLIENT_API NWCCODE NWPSCfgDeletePrintQueueAttr(uint16_t serviceType, uint32_t handle,
                                              const char* queue, uint16_t attrType,
                                              const void* value);
NWCLIENT_API NWCCODE NWPSCfgDeletePrintServer(uint16_t serviceType, uint32_t handle,
                                           const char* printServer);
NWCLIENT_API NWCCODE NWPSCfgDeletePrintServerAttr(uint16_t serviceType, uint32_t handle,
                                               const char* printServer, uint16_t attrType,
                                               const void* value);
NWCLIENT_API NWCCODE NWPSCfgDeletePrinter(uint16_t serviceType, uint32_t handle,
                                       const char* printServer, const char* printer);
NWCLIENT_API NWCCODE NWPSCfgDeletePrinterAttr(uint16_t serviceType, uint32_t handle,
                                           const char* printServer, const char* printer,
                                           uint16_t attrType, const void* value);
// 0 when the queue exists; in the directory 0x7761 when there is none.
NWCLIENT_API NWCCODE NWPSCfgVerifyPrintQueue(uint16_t serviceType, uint32_t handle, const char* queue);
// 0 when the print server (printer) exists, else the domain's "no such
// object" code (0x89FC bindery, -601 directory; 0x7764 for a printer whose
// print server is unknown).
NWCLIENT_API NWCCODE NWPSCfgVerifyPrintServer(uint16_t serviceType, uint32_t handle, const char* printServer);
// Two different codes mean "not found": in the directory -601 says that the printer is missing,
// 0x7764 that its print server is. A test for -601 alone would take the second for some other
// failure.
NWCLIENT_API NWCCODE NWPSCfgVerifyPrinter(uint16_t serviceType, uint32_t handle, const char* printServer,
                                       const char* printer);
// Both values must have the form that attrType calls for. When oldValue comes from a get, it
// points into the buffer of that get, so use another buffer for anything read before this call.
NWCLIENT_API NWCCODE NWPSCfgModifyPrinterAttr(uint16_t serviceType, uint32_t handle,
                                           const char* printServer, const char* printer,
                                           uint16_t attrType, const void* oldValue,
                                           const void* newValue);
NWCLIENT_API NWCCODE NWPSCfgModifyPrintQueueAttr(uint16_t serviceType, uint32_t handle,
                                              const char* queue, uint16_t attrType,
                                              const void* oldValue, const void* newValue);
NWCLIENT_API NWCCODE NWPSCfgModifyPrintServerAttr(uint16_t serviceType, uint32_t handle,
                                               const char* printServer, uint16_t attrType,
                                               const void* oldValue, const void* newValue);

// Directory (NDS).
NWCLIENT_API NWDSContextHandle NWDSCreateContext(void);
NWCLIENT_API NWDSCCODE NWDSFreeContext(NWDSContextHandle context);
// Keys 1, 2, 5: one 32-bit word; 4: two; 3 and 11: a text of at most 256
// characters (a buffer of 257 bytes).
NWCLIENT_API NWDSCCODE NWDSGetContext(NWDSContextHandle context, int32_t key, void* value);
// Takes the same value forms as NWDSGetContext. The name context set here is the base for
// completing and shortening names, so changing it alters what a relative name means in later calls
// with this context.
NWCLIENT_API NWDSCCODE NWDSSetContext(NWDSContextHandle context, int32_t key, const void* value);
NWCLIENT_API NWDSCCODE NWDSWhoAmI(NWDSContextHandle context, char* objectName /* 514 */);
// The size has 16 bits. A computed size of 65536 would arrive as 0 without an error, so keep it at
// 65535 or below.
NWCLIENT_API NWDSCCODE NWDSAllocBuf(uint16_t size, NWDSBufHandle* buffer);
// Prepares a request buffer for one operation, which has to be the one the buffer is then used
// for. It comes before the first NWDSPutAttrName, NWDSPutFilter or NWDSBeginClassItem.
NWCLIENT_API NWDSCCODE NWDSInitBuf(NWDSContextHandle context, uint32_t operation, NWDSBufHandle buffer);
NWCLIENT_API NWDSCCODE NWDSFreeBuf(NWDSBufHandle buffer);
NWCLIENT_API NWDSCCODE NWDSAllocFilter(NWDSFilterCursor* cursor);
NWCLIENT_API NWDSCCODE NWDSAddFilterToken(NWDSFilterCursor cursor, uint16_t token, const void* value,
                                       uint32_t syntax);
NWCLIENT_API NWDSCCODE NWDSPutFilter(NWDSContextHandle context, NWDSBufHandle buffer,
                                  NWDSFilterCursor cursor, uint32_t freeValue);
NWCLIENT_API NWDSCCODE NWDSFreeFilter(NWDSFilterCursor cursor, uint32_t freeValue);
// Uses up to three buffers: filter and attrNames are input, objectInfo receives the result. By
// client convention iterationHandle starts at -1 and is -1 again after the last part, so the
// caller repeats the call until then and empties objectInfo each time.
NWCLIENT_API NWDSCCODE NWDSSearch(NWDSContextHandle context, const char* baseObjectName, uint32_t scope,
                               uint8_t searchAliases, NWDSBufHandle filter, uint32_t infoType,
                               uint8_t allAttrs, NWDSBufHandle attrNames, int32_t* iterationHandle,
                               uint32_t countObjectsToSearch, uint32_t* countObjectsSearched,
                               NWDSBufHandle objectInfo);
NWCLIENT_API NWDSCCODE NWDSGetObjectCount(NWDSContextHandle context, NWDSBufHandle buffer,
                                       uint32_t* objectCount);
// Reading the result moves a position through the buffer, so the order is fixed: the object count,
// then for each object this call, and for each of its attrCount attributes the name and all its
// values. Two objects with one attribute of three values each take 2 object names, 2 attribute
// names and 6 values. Skipping a value puts the following reads out of step.
NWCLIENT_API NWDSCCODE NWDSGetObjectName(NWDSContextHandle context, NWDSBufHandle buffer,
                                      char* objectName /* 514 */, uint32_t* attrCount,
                                      NWDSObjectInfo* objectInfo);
// Completes a relative name from the name context. In the context OU=Print.O=Org, CN=Laser becomes
// CN=Laser.OU=Print.O=Org. NWDSAbbreviateName does the reverse.
NWCLIENT_API NWDSCCODE NWDSCanonicalizeName(NWDSContextHandle context, const char* objectName,
                                         char* canonicalName /* 514 */);
NWCLIENT_API NWDSCCODE NWDSAbbreviateName(NWDSContextHandle context, const char* objectName,
                                       char* abbreviatedName /* 514 */);
NWCLIENT_API NWDSCCODE NWDSLogin(NWDSContextHandle context, uint32_t optionsFlag,
                              const char* objectName, const char* password,
                              uint32_t validityPeriod);
// Checks the password without logging in, so the identity that NWDSWhoAmI reports stays as it was.
NWCLIENT_API NWDSCCODE NWDSVerifyObjectPassword(NWDSContextHandle context, uint32_t optionsFlag,
                                              const char* objectName, const char* password);
NWCLIENT_API NWDSCCODE NWDSGetEffectiveRights(NWDSContextHandle context, const char* subjectName,
                                           const char* objectName, const char* attrName,
                                           uint32_t* privileges);
NWCLIENT_API NWDSCCODE NWDSPutAttrName(NWDSContextHandle context, NWDSBufHandle buffer,
                                    const char* attrName);
// Adds a value to the attribute last named with NWDSPutAttrName, so the name goes first and its
// values follow directly. The syntax decides how value is read: a uint32_t for 8, an NWDSPath for
// 15.
NWCLIENT_API NWDSCCODE NWDSPutAttrVal(NWDSContextHandle context, NWDSBufHandle buffer, uint32_t syntax,
                                   const void* value);
// Here objectInfo is input, filled by NWDSPutAttrName and NWDSPutAttrVal, whereas in NWDSSearch
// and NWDSRead it is output. iterationHandle is passed by value, so nothing comes back through it.
NWCLIENT_API NWDSCCODE NWDSAddObject(NWDSContextHandle context, const char* objectName,
                                  uint32_t iterationHandle, uint8_t more, NWDSBufHandle objectInfo);
NWCLIENT_API NWDSCCODE NWDSRemoveObject(NWDSContextHandle context, const char* objectName);
// The new parent and the new relative name are separate arguments, so one call can both move and
// rename. To move only, repeat the present relative name as destRDN.
NWCLIENT_API NWDSCCODE NWDSMoveObject(NWDSContextHandle context, const char* objectName,
                                   const char* destParentName, const char* destRDN);
NWCLIENT_API NWDSCCODE NWDSReadObjectInfo(NWDSContextHandle context, const char* objectName,
                                       char* distinguishedName /* 514 */,
                                       NWDSObjectInfo* objectInfo);
NWCLIENT_API NWDSCCODE NWDSDefineAttr(NWDSContextHandle context, const char* attrName,
                                   const NWDSAttrInfo* attrDef);
// Opens the next list of names in the buffer. A class definition has five in fixed order: super
// classes, containment classes, naming, mandatory and optional attributes. Begin each one even
// when it is empty, or the later lists would be taken for the wrong kind.
NWCLIENT_API NWDSCCODE NWDSBeginClassItem(NWDSContextHandle context, NWDSBufHandle buffer);
NWCLIENT_API NWDSCCODE NWDSPutClassItem(NWDSContextHandle context, NWDSBufHandle buffer,
                                     const char* itemName);
// Attributes listed in classItems must already exist in the schema, so NWDSDefineAttr comes first.
NWCLIENT_API NWDSCCODE NWDSDefineClass(NWDSContextHandle context, const char* className,
                                    const NWDSClassInfo* classInfo, NWDSBufHandle classItems);
NWCLIENT_API NWDSCCODE NWDSChangeObjectPassword(NWDSContextHandle context, uint32_t optionsFlag,
                                             const char* objectName, const char* oldPassword,
                                             const char* newPassword);
// Reads attributes of an object into objectInfo: every attribute when
// allAttrs is nonzero, else those named in attrNames (NWDSPutAttrName).
// Attributes without values are left out. infoType 1: names and values.
NWCLIENT_API NWDSCCODE NWDSRead(NWDSContextHandle context, const char* objectName, uint32_t infoType,
                             uint8_t allAttrs, NWDSBufHandle attrNames, int32_t* iterationHandle,
                             NWDSBufHandle objectInfo);
// Walks what NWDSRead put into a buffer: the attribute count, then for each
// attribute its name (33 bytes), value count and syntax, then its values
// (texts of at most 513 characters, a 514-byte buffer).
NWCLIENT_API NWDSCCODE NWDSGetAttrCount(NWDSContextHandle context, NWDSBufHandle buffer, uint32_t* attrCount);
// Must come before the values: attrValCount says how many NWDSGetAttrVal calls follow, and
// syntaxID is the syntax to pass to them.
NWCLIENT_API NWDSCCODE NWDSGetAttrName(NWDSContextHandle context, NWDSBufHandle buffer, char* attrName /* 33 */,
                                    uint32_t* attrValCount, uint32_t* syntaxID);
// Call it once for each value counted by NWDSGetAttrName. What lands in value depends on the
// syntax, so interpret the buffer by syntaxID and align it for the structures that contain
// pointers.
NWCLIENT_API NWDSCCODE NWDSGetAttrVal(NWDSContextHandle context, NWDSBufHandle buffer, uint32_t syntaxID,
                                   void* value /* 514 */);
// The object id of a directory object on a file server's connection (a
// queue's id on its host server). -601 when there is no such object.
NWCLIENT_API NWDSCCODE NWDSMapNameToID(NWDSContextHandle context, NWCONN_HANDLE conn, const char* objectName,
                                    uint32_t* objectID);
// Nonzero when a NetWare client is installed (the fixture's client
// "present", true unless set false).
NWCLIENT_API int32_t NWIsClientPresent(void);
NWCLIENT_API NWCCODE NWGetPreferredConnName(char* preferredName /* 514 */, uint8_t* preferredType);
NWCLIENT_API NWCCODE NWSetPreferredDSTree(uint16_t length, const char* treeName);
// Here length is the room in the caller's buffer, while in NWSetDefaultNameContext it describes
// the text passed in.
NWCLIENT_API NWCCODE NWGetDefaultNameContext(uint16_t length, char* context);
NWCLIENT_API NWCCODE NWSetDefaultNameContext(uint16_t length, const char* context);
// In the NetWare client this answers a question and does not report success: nonzero means that
// the server belongs to a directory tree. Testing for zero as with the other calls would reverse
// the answer.
NWCLIENT_API NWDSCCODE NWIsDSServer(NWCONN_HANDLE conn, char* treeName /* 33 */);
NWCLIENT_API NWCCODE NWIsDSAuthenticated(void);

#ifdef __cplusplus
}  // extern "C"

// Checked only when C++ includes this header; a C compiler skips the block. The asserts pin the
// offsets noted in NWLConv, so a changed field size stops the build instead of shifting data for
// programs that read the record by offset.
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
