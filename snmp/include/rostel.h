// Rostel: SNMP version 1 get, get-next and set requests over UDP and over
// IPX, with the library's own message coder.
//
// An SNMPAccess object either runs an exchange with one agent (SNMPQuery:
// request, retries, answer checked and stored) or sends one request to an
// address, normally a broadcast, and hands every valid answer to a callback
// (SNMPCollect, SNMPCollectGetNext).
//
// What to query or set is a query list: index components, which make the
// index part of every request OID, and groups, one variable binding each.
// Values travel through the cells the entries point at, in both
// directions: a set reads them, a get or get-next writes the answer into
// them, and a get-next also writes the next row's index back into the index
// components.
//
// Every request operation returns one of the result codes below; nothing is
// thrown, shown or logged.
#pragma once

#define ROSTEL_API __attribute__((visibility("default")))

#include <cstddef>
#include <cstdint>
#include <memory>

// The request kind; the PDU tag is 0xA0 plus the value.
enum SNMP_OPCODE : uint32_t {
  SNMP_OP_GET = 0,
  SNMP_OP_GETNEXT = 1,
  SNMP_OP_SET = 3,
};

enum : uint32_t { GENADDR_IPX = 1, GENADDR_UDP = 2 };

// The address of an agent.
struct GENADDR {
  uint32_t kind = GENADDR_UDP;  // GENADDR_IPX or GENADDR_UDP
  union {
    uint32_t ip;  // UDP: the IPv4 address, network byte order
    struct {
      uint8_t network[4];  // IPX: network number, wire order
      uint8_t node[6];     // IPX: node number, wire order
    } ipx;
  };
  GENADDR() : ip(0) {}
};
static_assert(offsetof(GENADDR, kind) == 0);
static_assert(offsetof(GENADDR, ip) == 4);

// One entry of a query list.
//
// Index components (type and cells; column unused):
//   6 (OBJECT IDENTIFIER): value -> 32-bit count, data -> 16-bit sub-ids;
//     appended as the count, then the sub-identifiers;
//   4 (OCTET STRING), 68 (Opaque): value -> 32-bit byte count, data -> bytes;
//     appended as the count, then each byte;
//   64 (IpAddress): value -> 32-bit byte count, data -> bytes; each byte,
//     no count;
//   any other type: value -> 32-bit value; its low 16 bits.
// A get-next writes the next row's index back through the same cells; a
// string or OID index then needs a data buffer of 255 elements.
//
// Groups (column, type and cells), one variable binding each, whose OID is
// the base OID, the column, then the index:
//   2, 65, 66, 67 (integer class): value -> the 32-bit value;
//   4, 64, 68 (string class): value -> length cell, data -> bytes;
//   6 (object-identifier class): value -> length cell, data -> 16-bit sub-ids.
// For set the library reads the value (the length cell giving the number of
// bytes or sub-identifiers); for get and get-next it writes the answer: a
// 32-bit value, or at most as many bytes or sub-identifiers as the length
// cell holds, with the number copied left in the cell (no terminator).
// A group with column 0 ends the list, as does the end of the array.
struct SNMPListEntry {
  uint32_t column = 0;
  uint32_t type = 0;
  uint32_t* value = nullptr;
  void* data = nullptr;
};

struct SNMPQueryList {
  const SNMPListEntry* index = nullptr;
  unsigned long indexCount = 0;
  const SNMPListEntry* groups = nullptr;
  unsigned long groupCount = 0;
};

// Result codes of the request operations.
inline constexpr unsigned long SNMP_SUCCESS = 0;
// 1 to 5: the agent's error-status as it came (1 tooBig, 2 noSuchName,
// 3 badValue, 4 readOnly, 5 genErr). 2 also: an answer binding outside the
// group's column; 5 also: fewer bindings than asked, and in the collect
// calls no buffer, a wrong opcode or a bad group type.
inline constexpr unsigned long SNMP_NO_ANSWER = 27;         // no accepted answer in time; the end of a collection
inline constexpr unsigned long SNMP_NO_SOCKET = 28;
inline constexpr unsigned long SNMP_SEND_FAILED = 29;
inline constexpr unsigned long SNMP_SHORT_SEND = 30;
inline constexpr unsigned long SNMP_RECEIVE_FAILED = 31;    // also: a peer kind neither IPX nor UDP
inline constexpr unsigned long SNMP_SETUP_FAILED = 32;      // also: an opcode other than get, get-next, set
inline constexpr unsigned long SNMP_NO_BUFFER = 33;
inline constexpr unsigned long SNMP_BAD_GROUP_TYPE = 34;
inline constexpr unsigned long SNMP_NOTHING_FITS = 35;      // no group, or not even one binding fits a message
inline constexpr unsigned long SNMP_BAD_MESSAGE = 36;
inline constexpr unsigned long SNMP_NOT_SEQUENCE = 37;
inline constexpr unsigned long SNMP_BAD_VERSION = 38;
inline constexpr unsigned long SNMP_BAD_PDU = 39;
inline constexpr unsigned long SNMP_BAD_REQUEST_ID = 40;
inline constexpr unsigned long SNMP_BAD_ERROR_STATUS = 41;    // also: an error-status outside 0 to 5
inline constexpr unsigned long SNMP_BAD_ERROR_INDEX = 42;
inline constexpr unsigned long SNMP_BAD_BINDING_LIST = 43;
inline constexpr unsigned long SNMP_BAD_BINDING = 44;
inline constexpr unsigned long SNMP_BAD_VALUE_TYPE = 45;

// The cell is one 32-bit cell per collection, 0 at its start; the library
// does not use it. The OID (count first) lives until the callback returns.
typedef int (*SNMPCollectCallback)(const void* user, GENADDR* sender, unsigned int* cell);
typedef int (*SNMPGetNextCallback)(const void* user, GENADDR* sender, unsigned int* cell,
                                   unsigned short* oid);

namespace rostel {
struct Connection;
}

class ROSTEL_API SNMPAccess {
 private:
  // Internal steps of an exchange, in this order.
  virtual unsigned int OpenUDPPort();
  virtual unsigned int CloseUDPPort();
  virtual unsigned int OpenIPXPort(const GENADDR& peer);
  virtual unsigned int CloseIPXPort();
  virtual unsigned int SetupSNMPConnection(const GENADDR& peer, unsigned char* unused1,
                                           unsigned long unused2);
  virtual unsigned int CloseSNMPConnection(const GENADDR& peer);
  virtual unsigned long SNMPSendAndReceive(const GENADDR& peer, const unsigned char* request,
                                           unsigned long* requestLength, unsigned char* reply,
                                           unsigned long* replyLength);
  virtual unsigned long SNMPDiscoveryAndCallback(void* callback, const void* user,
                                                 const GENADDR& peer,
                                                 const unsigned char* request,
                                                 unsigned long requestLength,
                                                 unsigned char* reply,
                                                 unsigned long replyCapacity,
                                                 unsigned long getNext);

 public:
  // A message buffer of 512 bytes (or `size`); 3 tries, 2 seconds each.
  SNMPAccess();
  explicit SNMPAccess(unsigned long size);
  // A copy has buffers of its own and no open connection.
  SNMPAccess(const SNMPAccess& other);
  SNMPAccess& operator=(const SNMPAccess& other);
  virtual ~SNMPAccess();

  // One exchange or several with one agent: the groups are split over as
  // many messages as the message limit needs (maxMessage, or 512 over IPX
  // and 1450 over UDP when 0; never more than the buffer), each with the
  // next request id; the answers are stored through the list. baseOid is
  // count first (at most 255 sub-identifiers).
  virtual unsigned long SNMPQuery(SNMP_OPCODE opcode, const GENADDR& peer, const char* community,
                                  unsigned long maxMessage, const unsigned short* baseOid,
                                  const SNMPQueryList& list);
  // One get-next for oid.0 (oid count first) to the address; the OID of
  // every valid answer goes to the callback. opcode must be get-next.
  virtual unsigned long SNMPCollectGetNext(SNMPGetNextCallback callback, const void* user,
                                           SNMP_OPCODE opcode, const GENADDR& peer,
                                           const char* community, unsigned long maxMessage,
                                           const unsigned short* oid);
  // One request to the address; every valid answer is stored through the
  // list and then handed to the callback. The list must stay valid while
  // answers are checked (also by a later SNMPParseData).
  virtual unsigned long SNMPCollect(SNMPCollectCallback callback, const void* user,
                                    SNMP_OPCODE opcode, const GENADDR& peer,
                                    const char* community, unsigned long maxMessage,
                                    const unsigned short* baseOid, const SNMPQueryList& list);
  // Checks one answer against the pending collect request and stores it.
  virtual unsigned long SNMPParseData(unsigned char* message, int length);
  // Checks one answer against the pending get-next collection; on success
  // *oid is a new array (count first, free with delete[]).
  virtual unsigned long SNMPParseGetNextCollect(unsigned char* message, int length,
                                                unsigned short** oid);
  // The error-status of a GetResponse; 5 when the message is not one.
  unsigned long GetErrorCode(unsigned char* message, int length);

 private:
  struct Group;
  unsigned long BuildRequest(size_t first, size_t* placed, bool collect);
  unsigned long CheckAnswer(const unsigned char* message, size_t length, uint32_t requestId,
                            size_t first, size_t count, uint32_t room);
  unsigned long WriteBackIndex();
  unsigned long Prepare(SNMP_OPCODE opcode, const GENADDR& peer, const char* community,
                        unsigned long maxMessage, const unsigned short* baseOid,
                        const SNMPQueryList& list, bool collect);

  uint32_t pendingRequestId_ = 0;
  SNMP_OPCODE opcode_ = SNMP_OP_GET;
  size_t listPosition_ = 0;   // first group of the current request
  uint32_t bindingCount_ = 0; // bindings in the current request
  uint16_t answerOid_[129] = {};
  uint32_t answerOidCount_ = 0;
  uint16_t lastAnswerOid_[258] = {};  // the last binding of the last answer
  uint32_t lastAnswerOidCount_ = 0;
  uint16_t baseOid_[256] = {};  // count first
  unsigned long messageLimit_ = 0;
  bool continuation_ = false;   // a group did not fit the collect request
  SNMPQueryList list_{};
  size_t groupCount_ = 0;       // groups up to the first column of 0
  uint16_t index_[256] = {};    // the index sub-identifiers of every request OID
  size_t indexCount_ = 0;
  bool indexTooLong_ = false;
  const char* community_ = nullptr;
  size_t communityLength_ = 0;
  size_t requestStart_ = 0, requestLength_ = 0;
  std::unique_ptr<unsigned char[]> request_;  // the request being sent
  std::unique_ptr<unsigned char[]> reply_;    // each datagram received
  unsigned long bufferSize_ = 0;
  std::unique_ptr<rostel::Connection> connection_;
  const uint32_t tries_ = 3;
  const uint32_t waitSeconds_ = 2;
};

// Start and stop of the socket layer; always paired, counted per process.
ROSTEL_API int SNMPWSockInit();
ROSTEL_API int SNMPWSockClose();
