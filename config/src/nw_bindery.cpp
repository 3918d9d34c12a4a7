/*
 * Lists bindery objects by opening a connection to a file server, scanning it by object type and
 * closing the connection again. The per-server functions share list_of_type, which replaces the
 * caller's list, while ListNetworkFileServers adds to it. Names are converted to UTF-8 on the way
 * out, and server names back to the client's encoding on the way in.
 */
#include "nw_bindery.h"

#include <algorithm>

#include "keslo.h"
#include "platform/text.h"

namespace palvor {

namespace text = platform::text;

namespace {

constexpr size_t kMaxConnRefs = 32;
constexpr uint16_t kInfoServerName = 7;
constexpr uint16_t kNameFormatBindery = 2;
constexpr uint16_t kOpenPrivate = 1;
constexpr uint16_t kAlreadyConnected = 0x8800;
// Supervisor-equivalent: read and write access at supervisor level.
constexpr uint8_t kSupervisorBits = 0x33;

void put_front(NwNameList& list, const char* cp1252) {
  list.insert(list.begin(), text::to_utf8(cp1252));
}

// Scans every object of the type; the code of the call that ended the scan.
uint16_t scan(NWCONN_HANDLE conn, uint16_t type, NwNameList& list) {
  // All ones starts the scan from the beginning; each call then stores the ID of the object found,
  // from which the next one goes on.
  uint32_t id = 0xFFFFFFFF;
  for (;;) {
    char name[49] = {};
    uint16_t found_type = 0;
    uint8_t has_properties = 0, flags = 0, security = 0;
    const NWCCODE rc =
        NWScanObject(conn, "*", type, &id, name, &found_type, &has_properties, &flags, &security);
    // The loop ends only here, so the normal end of the objects also comes back as a nonzero code.
    if (rc != 0) return static_cast<uint16_t>(rc);
    name[48] = 0;
    put_front(list, name);
  }
}

uint16_t list_of_type(const std::string& server, uint16_t type, NwNameList& list) {
  const std::string name = text::from_utf8(server);
  NWCONN_HANDLE opened = 0;
  const NWCCODE open = NWCCOpenConnByName(0, name.c_str(), kNameFormatBindery, kOpenPrivate, 0, &opened);
  NWCONN_HANDLE conn = 0;
  // A server that is already connected is usable too, so its existing handle is looked up.
  if (open == 0 || static_cast<uint16_t>(open) == kAlreadyConnected) {
    uint16_t scope = 0;
    if (NWGetConnectionHandle(name.c_str(), 0, &conn, &scope) != 0) conn = 0;
  }
  list.clear();
  const uint16_t rc = scan(conn, type, list);
  // Only the connection this call opened is ours to close.
  if (open == 0) NWCCCloseConn(opened);
  return rc;
}

}  // namespace

bool list_holds(const NwNameList& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

uint16_t ListSupervisorFileServers(NwNameList& list) {
  list.clear();
  std::vector<NWCONN_REF> refs;
  uint32_t iterator = 0;
  NWCONN_REF ref = 0;
  while (refs.size() < kMaxConnRefs && NWCCScanConnRefs(&iterator, &ref) == 0) refs.push_back(ref);
  for (NWCONN_REF r : refs) {
    char server[49] = {};
    // A connection that gives no name, cannot be opened or does not tell its access level is
    // skipped, and the others are still tried.
    if (NWCCGetConnRefInfo(r, kInfoServerName, sizeof server, server) != 0) continue;
    server[48] = 0;
    NWCONN_HANDLE conn = 0;
    if (NWCCOpenConnByName(0, server, kNameFormatBindery, kOpenPrivate, 0, &conn) != 0) continue;
    uint8_t level = 0;
    uint32_t object = 0;
    // Every bit of the mask must be set: level 0x33 passes, while 0x31 gives 0x31 and fails. The
    // name is compared in UTF-8, as the list stores it, so a server with two connections appears
    // once.
    if (NWGetBinderyAccessLevel(conn, &level, &object) == 0 &&
        (level & kSupervisorBits) == kSupervisorBits && !list_holds(list, text::to_utf8(server)))
      put_front(list, server);
    NWCCCloseConn(conn);
  }
  return list.empty() ? kNwNoObjects : 0;
}

int ListNetworkFileServers(NwNameList& list) {
  uint32_t iterator = 0;
  NWCONN_REF ref = 0;
  // Only the first connection is asked, as it can name the other servers it knows.
  if (NWCCScanConnRefs(&iterator, &ref) != 0) return 0;
  NWCONN_HANDLE conn = 0;
  if (NWCCOpenConnByRef(ref, kOpenPrivate, 0, &conn) != 0) return 0;
  scan(conn, kBinderyFileServer, list);
  NWCCCloseConn(conn);
  return 1;
}

uint16_t ListServerQueues(const std::string& server, NwNameList& list) {
  return list_of_type(server, kBinderyQueue, list);
}
uint16_t ListServerUsers(const std::string& server, NwNameList& list) {
  // The scan's code is dropped and the result is 0 in every case, so callers can judge only by the
  // list.
  list_of_type(server, kBinderyUser, list);
  return 0;
}
uint16_t ListServerGroups(const std::string& server, NwNameList& list) {
  list_of_type(server, kBinderyGroup, list);
  return 0;
}
uint16_t ListServerPrintServers(const std::string& server, NwNameList& list) {
  return list_of_type(server, kBinderyPrintServer, list);
}

}  // namespace palvor
