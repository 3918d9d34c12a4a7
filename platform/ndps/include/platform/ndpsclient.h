// The NDPS client libraries and the directory administrator's library of the
// stand-in NetWare world (libndpsclient): printer-agent attribute reads,
// attribute lists and object identifiers, printer calls, the event service
// and the administrator's file search, over an in-memory world of printers
// loaded from the "ndps" member of the NetWare fixture (BRELLOC_NETWARE) or
// from a fixture given by a test (ndpsworld.h).
//
// Every call returns 0 on success or an NDPS error code, and is logged.
// Object identifiers travel as their BER encoding (tag 6, length, contents);
// texts of values are UTF-16 code units.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NDPSCLIENT_API __attribute__((visibility("default")))

// Result codes of the stand-in.
#define NDPS_OK 0
#define NDPS_ERR_BAD_PARAMETER (-330)
#define NDPS_ERR_NO_SUCH_PRINTER (-331)
#define NDPS_ERR_NO_SUCH_ATTRIBUTE (-332)
#define NDPS_ERR_NO_SUCH_PROFILE (-333)
#define NDPS_ERR_CONVERSION (-334)
#define NDPS_ERR_NOT_FOUND (-335)
#define NDPS_ERR_BUFFER_TOO_SMALL (-336)

// Kinds of attribute values.
#define NDPS_KIND_TEXT 1
#define NDPS_KIND_SERVER_TEXT 6
#define NDPS_KIND_INTEGER 11
#define NDPS_KIND_CARDINAL 13
#define NDPS_KIND_OID 36
#define NDPS_KIND_NAME 38
#define NDPS_KIND_AGENT_TEXT 56
#define NDPS_KIND_ENUMERATION 95
#define NDPS_KIND_TEXT_TRIPLE 99

// An object identifier: the length of the whole encoding and the encoding.
typedef struct NDPSOid {
  uint32_t length;
  const uint8_t* ber;
} NDPSOid;

// One attribute value. text and integer by kind; a name (38) of sub-kind 1
// and an identifier (36) carry the identifier's encoding in oid; the values
// of the printer's status carry a time stamp, two numbers and a text beside
// their identifier; a value of three texts (99) carries them in texts.
typedef struct NDPSValue {
  uint32_t kind;
  uint32_t subkind;
  int32_t integer;
  uint32_t text_length;  // code units, no terminator counted
  const uint16_t* text;  // terminated
  NDPSOid oid;
  uint32_t time;
  uint32_t number1;
  uint32_t number2;
  const uint16_t* texts[3];  // terminated
  uint32_t text_lengths[3];
} NDPSValue;

// The session the host hands to its plug-ins: its number, the handle of the
// text conversion between UTF-16 and the local code page (0: none), and its
// directory context.
typedef struct NDPSSession {
  uint32_t id;
  uint32_t conversion;
  int32_t directory_context;
} NDPSSession;

typedef uint32_t NDPSList;  // an attribute list (0: none)

// The printer information record: the agent's name (UTF-16, terminated) at
// the start; a 32-bit value at byte 644 (0 when the printer agent offers the
// extra actions).
#define NDPS_PRINTER_INFO_SIZE 648
#define NDPS_PRINTER_INFO_FLAGS 644

// --- printer calls ---------------------------------------------------------

// The printer's attributes asked for, one value per identifier in that order
// (kind 0 where the printer has none); *count 0 when it has none of them.
// The values are freed with DPAFreeValues.
NDPSCLIENT_API int32_t DPPReadAttributes(const NDPSSession* session, uint32_t printer,
                                         const NDPSOid* object_class, const NDPSOid* attributes,
                                         uint32_t attribute_count, uint32_t* count,
                                         NDPSValue** values);
NDPSCLIENT_API int32_t DPPReadPrinterInfo(const NDPSSession* session, uint32_t printer,
                                          uint8_t record[NDPS_PRINTER_INFO_SIZE]);
// The printer's status attributes as a list (freed with DPAFreeList).
NDPSCLIENT_API int32_t DPPReadStatus(const NDPSSession* session, uint32_t printer, NDPSList* list);
// Calls back once per object of the class: (its attributes, context, objects
// before it, its running number from 1, null); then once with both counters
// equal to the number of objects and no list, which carries no object. A
// callback that returns nonzero ends the enumeration with that result.
typedef int32_t (*NDPSObjectCallback)(NDPSList list, void* context, uint32_t before,
                                      uint32_t number, const NDPSValue* reference);
NDPSCLIENT_API int32_t DPPEnumerateObjects(const NDPSSession* session, uint32_t printer,
                                           const NDPSOid* object_class, uint32_t reserved1,
                                           uint32_t reserved2, NDPSObjectCallback callback,
                                           void* context);
// Pause, resume, disable or enable spooling, named by the operation's identifier.
NDPSCLIENT_API int32_t DPPPrinterOperation(const NDPSSession* session, uint32_t printer,
                                           const NDPSOid* operation);
// Writes the attributes of the list to the printer agent; mode 2 replaces
// the values the agent holds, any other mode adds to them.
NDPSCLIENT_API int32_t DPPWriteAttributes(const NDPSSession* session, uint32_t printer, NDPSList list,
                                          uint32_t mode);

// --- attribute lists -------------------------------------------------------

NDPSCLIENT_API int32_t DPACreateList(NDPSList* list);
// Appends an attribute (no values yet) / a value to the last attribute.
NDPSCLIENT_API int32_t DPAAddAttribute(NDPSList list, const NDPSOid* attribute);
NDPSCLIENT_API int32_t DPAAddValue(NDPSList list, const NDPSValue* value);
// The first value of the attribute; 0 when found. The value lives as long as the list.
NDPSCLIENT_API int32_t DPALookupAttribute(NDPSList list, const NDPSValue** value,
                                          const NDPSOid* attribute);
// Calls back for each value of the attribute until the callback returns nonzero.
typedef int32_t (*NDPSValueCallback)(const NDPSValue* value, void* context);
NDPSCLIENT_API int32_t DPAWalkValues(NDPSList list, const NDPSOid* attribute,
                                     NDPSValueCallback callback, void* context);
// 0 when the two identifiers are equal.
NDPSCLIENT_API int32_t DPACompareOid(const NDPSOid* a, const NDPSOid* b);
// The name of the object an identifier stands for, UTF-16 and terminated,
// in at most capacity code units.
NDPSCLIENT_API int32_t DPAOidToName(const NDPSSession* session, const NDPSOid* oid, uint16_t* name,
                                    uint32_t capacity);
NDPSCLIENT_API int32_t DPAFreeList(NDPSList list);
NDPSCLIENT_API int32_t DPAFreeValues(NDPSValue* values);

// --- text conversion with the session's handle ---------------------------

// UTF-16 to Windows-1252 (unmapped characters become '?'); at most capacity
// bytes with the terminator; *length the bytes written without it.
NDPSCLIENT_API int32_t LOCUnicodeToLocal(uint32_t conversion, char* dest, uint32_t capacity,
                                         const uint16_t* src, uint32_t* length);
NDPSCLIENT_API int32_t LOCLocalToUnicode(uint32_t conversion, uint16_t* dest, uint32_t capacity,
                                         const char* src, uint32_t* length);

// --- printer agents ---------------------------------------------------------

// The printer agent's entries of a kind (selector), three texts each; the
// callback's nonzero result ends the read with that result.
typedef int32_t (*NDPSAgentEntryCallback)(const uint16_t* const texts[3], const uint32_t lengths[3],
                                          void* context);
NDPSCLIENT_API int32_t DPSReadAgentEntries(const NDPSSession* session, uint32_t selector,
                                           NDPSAgentEntryCallback callback, void* context);

// --- the event service -----------------------------------------------------

typedef int32_t (*NDPSEventCallback)(uint32_t, uint32_t, uint32_t, uint32_t);

// A notification profile: its owner (UTF-16 and its length in characters),
// the event's identifier (its encoding, with its length plus 2), and the
// service's constants.
typedef struct NDPSEventProfile {
  uint16_t owner[33];
  uint32_t owner_length;
  uint32_t event_length;
  const uint8_t* event;
  uint32_t delivery;
  uint32_t persistence;
  uint32_t language;
  uint32_t consumer;
  uint32_t method;
} NDPSEventProfile;

NDPSCLIENT_API int32_t DPSAddEventProfile(const NDPSSession* session, uint32_t printer,
                                          const NDPSEventProfile* profile, uint32_t* profile_id);
NDPSCLIENT_API int32_t DPSAddEventList(const NDPSSession* session, uint32_t profile_id,
                                       const NDPSOid* object_class);
NDPSCLIENT_API int32_t DPSSetEventCallback(const NDPSSession* session, uint32_t profile_id,
                                           NDPSEventCallback callback);
NDPSCLIENT_API int32_t DPSActivateProfile(const NDPSSession* session, uint32_t profile_id);
NDPSCLIENT_API int32_t DPSReleaseProfile(const NDPSSession* session, uint32_t profile_id);

// --- the session and the administrator's library ---------------------------

NDPSCLIENT_API int32_t DPLGetDirectoryContext(const NDPSSession* session, int32_t* context);
// The administrator's file search: 0 and the folder (no trailing separator)
// in which it found the file, looked for without case in the host's folders.
NDPSCLIENT_API int32_t SnapinFindFile(const char* file, char* folder, uint32_t capacity);
// The text that a plug-in writes to the print server in NetWare queue mode.
NDPSCLIENT_API int32_t SnapinGetQueueText(char* text, uint32_t capacity);

#ifdef __cplusplus
}
#endif
