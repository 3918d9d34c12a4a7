// The SNMP PDU and message calls of libsnmp (CMU interface) that the
// transport library makes, over net-snmp's library.
//
// Used without sessions and without MIB files: identifiers are read and
// printed numerically (".1.3.6.1.2.1.1.5.0"), values print without a type
// label. Messages are SNMPv1 with a community. net-snmp's own calls differ
// where a message is encoded or decoded and where an identifier or a value
// is printed; these calls keep the CMU names and adapt them:
//
// - snmp_msg_Encode builds into the caller's buffer of the given capacity and
//   never beyond it; the message starts at the start of the buffer.
// - snmp_msg_Decode takes any datagram: a malformed one is a failure, never
//   a crash, and the community is copied bounded and terminated.
// - sprint_objid and sprint_valueQuiet write at most `size` bytes, always
//   terminated; a string value prints as its characters (no quotes, no hex).
//
// Every call is safe from any thread (net-snmp is entered under one lock).
// Nothing here logs; net-snmp's own log output is switched off.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/api.h"

namespace platform PLATFORM_API { namespace snmp {

using oid = uint32_t;
// The most sub-identifiers an identifier can have here.
constexpr size_t kMaxOidLen = 128;

// PDU types (the context tags of the PDU).
enum : int {
  kPduGet = 0xA0,
  kPduGetNext = 0xA1,
  kPduResponse = 0xA2,
  kPduSet = 0xA3,
};

// Message version numbers as carried on the wire.
enum : long { kVersion1 = 0, kVersion2c = 1 };

// Value types (the tags of the values of variable bindings).
enum : uint8_t {
  kAsnInteger = 0x02,
  kAsnOctetString = 0x04,
  kAsnNull = 0x05,
  kAsnObjectId = 0x06,
  kAsnIpAddress = 0x40,
  kAsnCounter = 0x41,
  kAsnGauge = 0x42,
  kAsnTimeTicks = 0x43,
  kAsnOpaque = 0x44,
  kAsnCounter64 = 0x46,
};

// One variable binding of a PDU. Owned by the PDU; valid until it is freed.
struct Variable {
  Variable* next_variable = nullptr;
  const oid* name = nullptr;
  size_t name_length = 0;
  uint8_t type = kAsnNull;
  // The value, by its type: integer class (INTEGER, Counter, Gauge,
  // TimeTicks) in `integer`; OCTET STRING, IpAddress and Opaque bytes in
  // `string`; OBJECT IDENTIFIER sub-identifiers in `objid`.
  long integer = 0;
  const uint8_t* string = nullptr;
  size_t string_length = 0;
  const oid* objid = nullptr;
  size_t objid_length = 0;
};

struct Pdu {
  int command = 0;
  // The request id: a fresh one is given at creation; a decoded message
  // leaves the one it carried.
  long reqid = 0;
  long errstat = 0;
  long errindex = 0;
  Variable* variables = nullptr;

  struct Impl;
  Impl* impl = nullptr;
};

// A new PDU of the given type (kPduGet, kPduGetNext, or 0 for a PDU to
// decode into); null when out of memory. Free with snmp_free_pdu.
Pdu* snmp_pdu_create(int type);

// Parses a dotted identifier (".1.3.6.1.2.1.1.5.0"; the leading dot may be
// left out) into `identifier`; *length holds the room in sub-identifiers on
// entry and the count on return. Non-zero on success; 0 for text that is not
// a numeric identifier or does not fit.
int read_objid(const char* text, oid* identifier, size_t* length);

// Appends a binding with a NULL value; null when it cannot be added.
Variable* snmp_add_null_var(Pdu* pdu, const oid* identifier, size_t length);

// Encodes the PDU as a message of the given version (kVersion1) with the
// community. *length is the buffer's capacity on entry and the message's
// size on return. Returns `buffer` on success, null when the message does not
// fit or cannot be built (the buffer's content is then unspecified).
uint8_t* snmp_msg_Encode(uint8_t* buffer, size_t* length, const uint8_t* community,
                         size_t community_length, long version, Pdu* pdu);

// Decodes the message of *length bytes at `buffer` into `pdu` (created with
// type 0). The community is copied into `community`, whose size
// *community_length gives on entry, cut to fit and NUL-terminated; on return
// *community_length holds the bytes copied. Returns `buffer` on success, null
// for anything that is not a well-formed SNMPv1 or SNMPv2c message.
uint8_t* snmp_msg_Decode(uint8_t* buffer, size_t* length, uint8_t* community,
                         size_t* community_length, long* version, Pdu* pdu);

// Both free a PDU and its bindings (null is allowed).
void snmp_free_pdu(Pdu* pdu);
void snmp_pdu_free(Pdu* pdu);

// The identifier as dotted text with a leading dot, into text[size]. Returns
// text (empty text when size is too small for the whole identifier).
char* sprint_objid(char* text, size_t size, const oid* identifier, size_t length);

// The binding's value as text without a type label: an identifier with a
// leading dot, an IpAddress as a dotted address, a string as its characters
// (cut to fit), a number in decimal. Returns text.
char* sprint_valueQuiet(char* text, size_t size, const oid* identifier, size_t length,
                        const Variable* binding);

}  // namespace snmp
}  // namespace platform
