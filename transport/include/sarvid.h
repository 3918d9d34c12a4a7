// Sarvid: the device transport and discovery library.
//
// It finds the print servers on the network (NetBIOS and IPX broadcast
// queries, the NetWare bindery), keeps one session per device under the
// device's name, and carries request/response commands to the devices over
// the transport on which each was found, with tries and time-outs.
//
// Every function is safe to call from any thread: exchanges with one device
// are serialised by its session, exchanges with different devices may run
// at once. No function throws; every failure is a result value.
#pragma once

#include <stdint.h>

#define SARVID_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// The device type of a discovery entry, from which the device management
// library picks the device's class.
typedef int16_t BrellocType;
enum {
  BRELLOC_TYPE_UNDETERMINED = 0,  // the device's status decides
  BRELLOC_TYPE_FIRST_GENERATION = 1,
  BRELLOC_TYPE_MIRAVO = 2,
  BRELLOC_TYPE_DUNMAR_ONE_PORT = 3,
  BRELLOC_TYPE_DUNMAR_THREE_PORTS = 5,
  BRELLOC_TYPE_PELLANT_OSTRANA = 6,
  BRELLOC_TYPE_PESKEL_ONE_PORT = 7,
  BRELLOC_TYPE_PESKEL_THREE_PORTS = 8,
};

#pragma pack(push, 1)
// One entry of QBCGetBrellocList, 28 bytes. szName holds at most the first
// 9 characters of the device name; a 9-character name's terminator is the
// first byte of szAddress, which is always empty.
typedef struct QBCBrellocListEntry {
  char szName[9];
  char szAddress[17];
  BrellocType nType;  // little-endian
} QBCBrellocListEntry;
#pragma pack(pop)

// Flags of the first QBCDiscoverBrellocs call (0 keeps the settings).
enum {
  QBC_DISCOVER_IPX = 0x1,
  QBC_DISCOVER_NBF = 0x2,
  QBC_DISCOVER_NBT = 0x4,
  QBC_DISCOVER_SNMP = 0x8,
};

// Results of the two send functions.
enum {
  QBC_OK = 0,
  QBC_NO_REPLY = 1,        // no (matching) reply after all tries; QBCSendCommand: also an unknown name or a reply too long
  QBC_REPLY_TOO_LONG = 2,  // extended exchange: the reply's data is longer than the buffer
  QBC_BAD_ARGUMENT = 3,    // QBCSendCommandEx
  QBC_UNKNOWN_NAME = 4,    // QBCSendCommandEx
};

// Runs one discovery run (builds the transports on the first call, searches
// the bindery, broadcasts the queries and collects answers for
// BroadcastDiscTimeout milliseconds) and returns the number of known devices.
SARVID_API int QBCDiscoverBrellocs(int flags, int reserved);
// Fills at most count entries, one per known device.
SARVID_API void QBCGetBrellocList(QBCBrellocListEntry* entries, uint16_t count);

// One request/response exchange with the named device, with the session's
// tries and time-out. *replyLength is the reply buffer's capacity on entry
// and the number of reply data bytes on return.
SARVID_API uint16_t QBCSendCommand(const char* name, uint16_t command, unsigned char commandClass,
                        const void* request, uint16_t requestLength, void* reply,
                        uint16_t* replyLength);
// The same with the caller's time-out (seconds per try) and tries; the two
// reserved arguments must be 0.
SARVID_API uint16_t QBCSendCommandEx(const char* name, uint16_t command, unsigned char commandClass,
                          const void* request, uint16_t requestLength, void* reply,
                          uint16_t* replyLength, uint32_t timeoutSeconds, uint32_t tries,
                          uint32_t reserved1, uint32_t reserved2);
// Files the session known as oldName under newName (after the device's
// name changed). 1 when it did, 0 when nothing changed (oldName unknown, or
// newName already known).
SARVID_API int QBCRemapNameToBrelloc(const char* oldName, const char* newName);
// The name under which QBCGetBrellocList lists the device known by `name`
// (its full name or its listed one): a name longer than szName is listed
// shortened. 1 and the name in listedName (size bytes, terminated) when the
// device is known; 0 otherwise.
SARVID_API int QBCGetBrellocListName(const char* name, char* listedName, uint16_t size);

// Exports without callers: they do nothing and return 1.
SARVID_API int QBCDiscoverBrellocsAsync(void);
SARVID_API int QBCReceive(void);
SARVID_API int QBCSendCommandAsync(void);

// TCP/IP presence check: 1 when TCP/IP is there and a TCP socket opens.
SARVID_API int IsTcpIpInstalled(void);
// The IPv4 addresses of this computer's host name, 4 bytes each in network
// byte order. 0 all copied with room left (or none), 1 host lookup failed,
// 2 no TCP/IP, 3 null buffer, 4 the buffer is full.
SARVID_API int GetLocalIpAddresses(uint32_t* addresses, int bytes, int reserved);

// Router discovery: sends to the all-routers group (224.0.0.2, echo port)
// and waits up to 2000 ms. 1 and the first answerer's dotted address in
// `address` (the caller gives 16 bytes) when a router answered; 0 otherwise,
// the buffer untouched.
SARVID_API int DiscoverRouter(char* address);

// Test support, not part of the transport API: forgets every session and
// transport, so that the next call builds them again on the clock, network
// link and settings in place then. Call it after installing a fake clock or
// an in-process link and again before removing them.
SARVID_API void SarvidResetForTests(void);

// The library's file version: four 16-bit parts, most significant first.
SARVID_API const uint16_t* SarvidFileVersion(void);

#ifdef __cplusplus
}  // extern "C"

#pragma pack(push, 1)
// One router interface, 8 bytes.
struct tagRouterInterface {
  uint32_t address;  // interface IPv4 address, network byte order
  uint32_t netmask;  // network mask, network byte order
};
#pragma pack(pop)
static_assert(sizeof(tagRouterInterface) == 8);
static_assert(__builtin_offsetof(tagRouterInterface, netmask) == 4);

// Lists a router's interfaces by walking the ipAdEntNetMask column of its
// IP address table over SNMP, each request waiting up to 2000 ms.
class SARVID_API CRouterSnmpQuery {
 public:
  CRouterSnmpQuery();
  CRouterSnmpQuery(const CRouterSnmpQuery&);
  virtual ~CRouterSnmpQuery();
  CRouterSnmpQuery& operator=(const CRouterSnmpQuery&);  // copies nothing

  // The number of entries written to interfaces, at most maxInterfaces.
  unsigned GetRouterInterfaces(const char* routerAddress, const char* community,
                               tagRouterInterface* interfaces, unsigned maxInterfaces);
  // One request to host (dotted address) and its answer: 1 and the first
  // binding's identifier and value as text when an answer from host with
  // the request's id decoded. Each text buffer must hold kTextSize bytes.
  // The community is carried by the request already.
  int Transact(const char* host, const char* community, unsigned char* request, int requestLength,
               char* identifierText, char* valueText);
  static constexpr unsigned kTextSize = 256;
};

static_assert(sizeof(QBCBrellocListEntry) == 28);
static_assert(__builtin_offsetof(QBCBrellocListEntry, szAddress) == 9);
static_assert(__builtin_offsetof(QBCBrellocListEntry, nType) == 26);
#endif
