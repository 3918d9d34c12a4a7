/*
 * Puts net-snmp's PDU, message and printing calls behind the caller's own types. Each Pdu pairs a
 * net-snmp PDU, which holds the real bindings, with a copy that the caller reads through
 * `variables`; rebuild() renews the copy after a binding is added or a message decoded. A request
 * runs through snmp_pdu_create, snmp_add_null_var and snmp_msg_Encode; a reply is read by
 * snmp_msg_Decode and its bindings are printed by the sprint calls. Code that needs the library
 * first calls enter(), which sets it up once and returns the held lock.
 */
#include "platform/snmp.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/paths.h"

// net-snmp's headers come last: they define macros (ASN_INTEGER, SNMP_MSG_GET
// ...) that must not reach our own header.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace platform::snmp {

struct Pdu::Impl {
  netsnmp_pdu* pdu = nullptr;
  // Our view of net-snmp's bindings, rebuilt whenever the list changes.
  std::vector<Variable> vars;
  // These three run parallel to vars: entry i holds the storage that the pointers of vars[i] refer
  // to.
  std::vector<std::vector<oid>> names;
  std::vector<std::vector<oid>> objids;
  std::vector<std::vector<uint8_t>> strings;
};

namespace {

// net-snmp keeps process-wide state (statistics, the identifier tree, the
// default store); every call into it is made under this lock.
std::mutex& lib_mutex() {
  static std::mutex mu;
  return mu;
}

void init_library() {
  static std::once_flag once;
  // Runs outside lib_mutex; threads arriving meanwhile wait in call_once until the set-up is
  // complete.
  std::call_once(once, [] {
    // No MIB files: identifiers are numeric throughout. The MIB folders
    // are set through the default store (an empty list: no module can be
    // found), never the environment: other threads may be reading it.
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIBDIRS, "");
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_ERRORS, 0);
    netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG);
    // This and the other options have to be set before init_snmp below, which would otherwise read
    // configuration files.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_NO_TOKEN_WARNINGS, 1);
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_OID_OUTPUT_FORMAT,
                       NETSNMP_OID_OUTPUT_NUMERIC);
    // Quick print leaves out the type label, so an integer prints as "5" and not "INTEGER: 5".
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_QUICK_PRINT, 1);
    // Time ticks print as the plain count instead of days, hours and minutes.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_NUMERIC_TIMETICKS, 1);
    // The library still makes its persistent folder at start-up; keep it
    // under the system root rather than in /var/lib/snmp.
    static std::string persistent = (paths::temp_dir() / "snmp").string();
    paths::ensure_dir(persistent);
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR,
                          persistent.c_str());
    init_snmp("brelloc");
  });
}

// The returned lock lasts as long as the caller keeps it. The mutex is not recursive, so code that
// runs with it held, such as rebuild(), must not call enter() again.
std::unique_lock<std::mutex> enter() {
  init_library();
  return std::unique_lock<std::mutex>(lib_mutex());
}

// Converts element by element, since ::oid can be wider than our 32-bit oid and a pointer cast
// would misread the array. A null identifier with length 0 gives an empty vector.
std::vector<::oid> to_netsnmp(const oid* identifier, size_t length) {
  return std::vector<::oid>(identifier, identifier + length);
}

// Rebuilds the caller-visible bindings from net-snmp's list.
void rebuild(Pdu* pdu) {
  Pdu::Impl& im = *pdu->impl;
  // The lists are refilled from scratch, so Variable pointers taken before this call must be
  // fetched again.
  im.vars.clear();
  im.names.clear();
  im.objids.clear();
  im.strings.clear();
  netsnmp_pdu* np = im.pdu;
  if (!np) {
    pdu->variables = nullptr;
    return;
  }
  for (netsnmp_variable_list* v = np->variables; v; v = v->next_variable) {
    Variable out;
    im.names.emplace_back(v->name, v->name + v->name_length);
    out.type = v->type;
    switch (v->type) {
      case ASN_INTEGER:
      case ASN_COUNTER:
      case ASN_GAUGE:
      case ASN_TIMETICKS:
        if (v->val.integer) out.integer = *v->val.integer;
        // Every case adds one entry to objids and one to strings, empty if unused; otherwise index
        // i would no longer mean the same binding in all lists.
        im.objids.emplace_back();
        im.strings.emplace_back();
        break;
      case ASN_COUNTER64:
        // Joins the two halves: high 1 and low 5 give 4294967301. From 2^63 up the signed field
        // turns negative, but the bits are kept and sprint_valueQuiet splits them again.
        if (v->val.counter64)
          out.integer = static_cast<long>((static_cast<uint64_t>(v->val.counter64->high) << 32) |
                                          (v->val.counter64->low & 0xFFFFFFFFu));
        im.objids.emplace_back();
        im.strings.emplace_back();
        break;
      case ASN_OBJECT_ID: {
        // val_len counts bytes, not sub-identifiers: with an 8-byte ::oid, 80 bytes are 10 of
        // them.
        size_t n = v->val_len / sizeof(::oid);
        im.objids.emplace_back(v->val.objid, v->val.objid + (v->val.objid ? n : 0));
        im.strings.emplace_back();
        break;
      }
      case ASN_OCTET_STR:
      case ASN_IPADDRESS:
      case ASN_OPAQUE:
        im.objids.emplace_back();
        im.strings.emplace_back(v->val.string, v->val.string + (v->val.string ? v->val_len : 0));
        break;
      default:
        im.objids.emplace_back();
        im.strings.emplace_back();
        break;
    }
    im.vars.push_back(out);
  }
  // Pointers are set only now that the lists have stopped growing; a link to vars[i + 1] taken in
  // the first loop would dangle once push_back moved the elements.
  for (size_t i = 0; i < im.vars.size(); ++i) {
    Variable& out = im.vars[i];
    out.name = im.names[i].data();
    out.name_length = im.names[i].size();
    out.objid = im.objids[i].data();
    out.objid_length = im.objids[i].size();
    out.string = im.strings[i].data();
    out.string_length = im.strings[i].size();
    out.next_variable = i + 1 < im.vars.size() ? &im.vars[i + 1] : nullptr;
  }
  pdu->variables = im.vars.empty() ? nullptr : im.vars.data();
}

void free_pdu(Pdu* pdu) {
  if (!pdu) return;
  {
    // The lock covers only net-snmp's part; our own structures are deleted after it is released.
    auto lock = enter();
    if (pdu->impl && pdu->impl->pdu) ::snmp_free_pdu(pdu->impl->pdu);
  }
  delete pdu->impl;
  delete pdu;
}

void set_text(char* text, size_t size, const char* src, size_t n) {
  if (!text || size == 0) return;
  // Keeps one byte for the terminator: with size 4, "abcdef" becomes "abc".
  if (n > size - 1) n = size - 1;
  // An empty value (an OCTET STRING of length 0) comes with no bytes at all.
  if (n) std::memcpy(text, src, n);
  text[n] = '\0';
}

}  // namespace

Pdu* snmp_pdu_create(int type) {
  auto* pdu = new (std::nothrow) Pdu;
  if (!pdu) return nullptr;
  pdu->impl = new (std::nothrow) Pdu::Impl;
  if (!pdu->impl) {
    delete pdu;
    return nullptr;
  }
  auto lock = enter();
  pdu->impl->pdu = ::snmp_pdu_create(type);
  if (!pdu->impl->pdu) {
    lock.unlock();
    delete pdu->impl;
    delete pdu;
    return nullptr;
  }
  pdu->command = type;
  // The id net-snmp chose. snmp_msg_Encode copies the field back, so a caller may change it before
  // encoding.
  pdu->reqid = pdu->impl->pdu->reqid;
  return pdu;
}

int read_objid(const char* text, oid* identifier, size_t* length) {
  if (!text || !identifier || !length || *length == 0) return 0;
  // Only numeric identifiers: without MIB files a name could not resolve,
  // and net-snmp would otherwise try to look it up.
  for (const char* p = text; *p; ++p)
    if (!(*p == '.' || (*p >= '0' && *p <= '9'))) return 0;
  // Room for at most kMaxOidLen sub-identifiers, even if the caller offers more; n carries the
  // room in and the count out.
  std::vector<::oid> buf(std::min(*length, kMaxOidLen));
  size_t n = buf.size();
  {
    auto lock = enter();
    if (!::read_objid(text, buf.data(), &n)) return 0;
  }
  for (size_t i = 0; i < n; ++i) {
    // A number beyond 32 bits is refused, not cut. `identifier` may be partly filled by then, but
    // *length is unchanged.
    if (buf[i] > 0xFFFFFFFFu) return 0;
    identifier[i] = static_cast<oid>(buf[i]);
  }
  *length = n;
  return 1;
}

Variable* snmp_add_null_var(Pdu* pdu, const oid* identifier, size_t length) {
  if (!pdu || !pdu->impl || !pdu->impl->pdu || !identifier || length == 0 ||
      length > kMaxOidLen)
    return nullptr;
  auto name = to_netsnmp(identifier, length);
  auto lock = enter();
  if (!::snmp_add_null_var(pdu->impl->pdu, name.data(), name.size())) return nullptr;
  rebuild(pdu);
  // net-snmp appends at the end of its list, so the last entry is the new binding.
  return pdu->impl->vars.empty() ? nullptr : &pdu->impl->vars.back();
}

uint8_t* snmp_msg_Encode(uint8_t* buffer, size_t* length, const uint8_t* community,
                         size_t community_length, long version, Pdu* pdu) {
  if (!buffer || !length || *length == 0 || !pdu || !pdu->impl || !pdu->impl->pdu) return nullptr;
  // A null community is accepted only as an empty one.
  if (!community && community_length) return nullptr;
  if (version != kVersion1 && version != kVersion2c) return nullptr;
  const size_t capacity = *length;
  auto lock = enter();
  netsnmp_pdu* np = pdu->impl->pdu;
  np->version = version;
  np->securityModel = version == kVersion1 ? SNMP_SEC_MODEL_SNMPv1 : SNMP_SEC_MODEL_SNMPv2c;
  // Of the caller-visible fields only reqid and the bindings' net-snmp originals go into the
  // message; command was fixed at creation.
  np->reqid = pdu->reqid;
  // Frees the community of an earlier encode, so one PDU can be encoded repeatedly. malloc and
  // free are used because net-snmp frees the last one with the PDU.
  free(np->community);
  // At least one byte, as malloc(0) may return null and an empty community would then look like
  // lack of memory.
  np->community = static_cast<u_char*>(malloc(community_length ? community_length : 1));
  if (!np->community) {
    np->community_len = 0;
    return nullptr;
  }
  if (community_length) std::memcpy(np->community, community, community_length);
  np->community_len = community_length;

  netsnmp_session session;
  // Only fills in the structure with defaults; no session is opened.
  snmp_sess_init(&session);
  session.version = version;
  // snmp_build may grow its buffer with realloc and encodes from the end
  // backwards, so it gets a heap buffer of its own and the message is copied
  // to the front of the caller's.
  size_t pkt_len = capacity;
  auto* pkt = static_cast<u_char*>(malloc(pkt_len));
  if (!pkt) return nullptr;
  size_t offset = 0;
  int rc = snmp_build(&pkt, &pkt_len, &offset, &session, np);
  uint8_t* result = nullptr;
  // offset is the number of bytes written. A buffer that grew can hold a message larger than the
  // caller's, so it is checked against the capacity as well.
  if (rc == SNMPERR_SUCCESS && offset > 0 && offset <= capacity && offset <= pkt_len) {
    // The message sits at the end of the buffer: with pkt_len 1500 and offset 40 it is bytes 1460
    // to 1499.
    std::memcpy(buffer, pkt + pkt_len - offset, offset);
    *length = offset;
    result = buffer;
  }
  free(pkt);
  return result;
}

uint8_t* snmp_msg_Decode(uint8_t* buffer, size_t* length, uint8_t* community,
                         size_t* community_length, long* version, Pdu* pdu) {
  if (!buffer || !length || *length == 0 || !pdu || !pdu->impl) return nullptr;
  auto lock = enter();
  // A fresh PDU for every decode, so nothing of an earlier message remains.
  if (pdu->impl->pdu) ::snmp_free_pdu(pdu->impl->pdu);
  pdu->impl->pdu = ::snmp_pdu_create(0);
  if (!pdu->impl->pdu) {
    // With no net-snmp PDU left this empties the bindings, so the caller does not see those of the
    // earlier message.
    rebuild(pdu);
    return nullptr;
  }
  netsnmp_session session;
  snmp_sess_init(&session);
  netsnmp_pdu* np = pdu->impl->pdu;
  int rc = snmp_parse(nullptr, &session, np, buffer, *length);
  // Parsing alone is not enough: a message of another version is refused too.
  bool ok = rc == SNMPERR_SUCCESS &&
            (np->version == SNMP_VERSION_1 || np->version == SNMP_VERSION_2c);
  if (!ok) {
    ::snmp_free_pdu(np);
    // An empty PDU replaces the half-filled one, so `pdu` can be used for another decode. Its
    // command, reqid and error fields keep their former values.
    pdu->impl->pdu = ::snmp_pdu_create(0);
    rebuild(pdu);
    return nullptr;
  }
  rebuild(pdu);
  pdu->command = np->command;
  pdu->reqid = np->reqid;
  pdu->errstat = np->errstat;
  pdu->errindex = np->errindex;
  if (version) *version = np->version;
  if (community && community_length && *community_length > 0) {
    // One byte is kept for the terminator: a size of 8 takes 7 bytes of a 10-byte community.
    size_t n = std::min(np->community_len, *community_length - 1);
    if (n) std::memcpy(community, np->community, n);
    community[n] = 0;
    *community_length = n;
  }
  return buffer;
}

void snmp_free_pdu(Pdu* pdu) { free_pdu(pdu); }
void snmp_pdu_free(Pdu* pdu) { free_pdu(pdu); }

char* sprint_objid(char* text, size_t size, const oid* identifier, size_t length) {
  if (!text || size == 0) return text;
  text[0] = '\0';
  if (!identifier || length == 0 || length > kMaxOidLen) return text;
  auto name = to_netsnmp(identifier, length);
  auto lock = enter();
  // A negative result means the text did not fit. It is emptied because a cut identifier would
  // read as a different, valid one.
  if (snprint_objid(text, size, name.data(), name.size()) < 0) text[0] = '\0';
  return text;
}

char* sprint_valueQuiet(char* text, size_t size, const oid* identifier, size_t length,
                        const Variable* binding) {
  if (!text || size == 0) return text;
  text[0] = '\0';
  if (!binding) return text;
  // A string is its characters: net-snmp would quote it, or print hex when
  // it holds a byte it thinks unprintable.
  if (binding->type == kAsnOctetString) {
    set_text(text, size, reinterpret_cast<const char*>(binding->string),
             binding->string ? binding->string_length : 0);
    return text;
  }
  netsnmp_variable_list v;
  // Zeroed so that snmp_free_var_internals below finds no stray pointers, even if setting the
  // value fails.
  std::memset(&v, 0, sizeof v);
  std::vector<::oid> objid;
  struct counter64 c64 {};
  long number = binding->integer;
  auto lock = enter();
  int rc = 0;
  switch (binding->type) {
    case kAsnInteger:
    case kAsnCounter:
    case kAsnGauge:
    case kAsnTimeTicks:
      rc = snmp_set_var_typed_value(&v, binding->type, &number, sizeof number);
      break;
    case kAsnCounter64:
      // Undoes the joining in rebuild(): 4294967301 becomes high 1 and low 5.
      c64.high = static_cast<uint64_t>(binding->integer) >> 32;
      c64.low = static_cast<uint64_t>(binding->integer) & 0xFFFFFFFFu;
      rc = snmp_set_var_typed_value(&v, binding->type, &c64, sizeof c64);
      break;
    case kAsnObjectId:
      objid = to_netsnmp(binding->objid, binding->objid ? binding->objid_length : 0);
      rc = snmp_set_var_typed_value(&v, binding->type, objid.data(),
                                    objid.size() * sizeof(::oid));
      break;
    case kAsnIpAddress:
    case kAsnOpaque:
      rc = snmp_set_var_typed_value(&v, binding->type, binding->string,
                                    binding->string ? binding->string_length : 0);
      break;
    default:
      rc = snmp_set_var_typed_value(&v, binding->type, nullptr, 0);
      break;
  }
  if (rc == 0) {
    auto name = to_netsnmp(identifier, identifier ? length : 0);
    // As with identifiers, a value that does not fit gives empty text, not a shortened number.
    if (snprint_value(text, size, name.data(), name.size(), &v) < 0) text[0] = '\0';
  }
  // Releases what net-snmp allocated for the value; the structure itself is on the stack. It runs
  // after failures too, still under the lock.
  snmp_free_var_internals(&v);
  return text;
}

}  // namespace platform::snmp
