// The bindery lists of the NetWare pages and dialogs: the file servers the
// user may configure, the file servers known to the network, and the
// queues, users, groups and print servers of one file server. They show no
// message; callers decide what an empty list means.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace palvor {

// Names as the user interface shows them (UTF-8). Each name found goes to
// the front, so a list holds the names in the reverse order of the scan.
using NwNameList = std::vector<std::string>;

// The client's "no such object" code: the result of an empty supervisor list.
inline constexpr uint16_t kNwNoObjects = 0x89FF;

// Bindery object types in the client's byte order.
inline constexpr uint16_t kBinderyUser = 0x0100;
inline constexpr uint16_t kBinderyGroup = 0x0200;
inline constexpr uint16_t kBinderyQueue = 0x0300;
inline constexpr uint16_t kBinderyFileServer = 0x0400;
inline constexpr uint16_t kBinderyPrintServer = 0x0700;

// Attached file servers on which the user has supervisor-equivalent access;
// 0, or kNwNoObjects when there is none.
uint16_t ListSupervisorFileServers(NwNameList& list);
// Adds the file servers the first attached server knows; 1 when scanned, 0
// when there is no attached connection or it cannot be opened.
int ListNetworkFileServers(NwNameList& list);
// The objects of one type on a file server; the code of the scan's last call.
uint16_t ListServerQueues(const std::string& server, NwNameList& list);
uint16_t ListServerUsers(const std::string& server, NwNameList& list);
uint16_t ListServerGroups(const std::string& server, NwNameList& list);
uint16_t ListServerPrintServers(const std::string& server, NwNameList& list);

// Whether list holds name (exact comparison).
bool list_holds(const NwNameList& list, const std::string& name);

}  // namespace palvor
