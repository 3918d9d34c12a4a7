// Control of the stand-in NetWare client's world, for tests and for the
// helper program: load a fixture, read the call log, and the IPX side that
// the helper serves itself.
//
// The world comes from the JSON fixture named by BRELLOC_NETWARE, loaded at
// the first client call (unset: a network without servers). Fixture layout:
//   { "client": {"startup_status": 0, "ipx": true, "unicode": true, "present": true},
//     "call_log": "/path/of/a/log/file",          (optional; one line a call)
//     "attached": ["FS1"], "default_server": "FS1", "preferred_server": "FS1",
//     "file_servers": [ { "name": "FS1", "reachable": true, "version": [4, 11],
//         "tree": "ACME", "user": "SUPERVISOR", "access_level": 51,
//         "objects": [ {"name": "PR1", "type": "0x0700", "id": 16, "password": "",
//                       "properties": [ {"name": "NET_ADDRESS", "hex": "00112233..."},
//                                       {"name": "GROUP_MEMBERS", "members": ["ADMIN"]} ]} ],
//         "print_servers": [ {"name": "PS1", "file_servers": ["FS2"],
//             "attributes": {...}, "printers": [ {"name": "PS1", "number": 0,
//                                                 "attributes": {"26": [{"name": "Q1"}]}} ]} ],
//         "queues": [ {"name": "Q1", "attributes": {"31": ["PS1"]}} ],
//         "directories": ["SYS:PUBLIC"], "directory_rights": 511,
//         "volumes": ["SYS", "VOL1"], "authentication": "directory",
//         "next_id": 16777216 } ],
//     "directory": { "tree": "ACME", "context": "SALES.ACME", "user": "ADMIN.ACME",
//         "authenticated": true, "default_rights": 0,
//         "objects": [ {"name": "ACME", "class": "Organization"},
//                      {"name": "ADMIN.ACME", "class": "User", "password": "pw"},
//                      {"name": "VOL1.ACME", "class": "Volume",
//                       "attributes": {"Host Server": "FS1.ACME"}, "id": 42} ],
//         "rights": [ {"subject": "ADMIN.ACME", "object": "*", "attribute": "[Entry Rights]",
//                      "rights": 31} ],
//         "print_servers": [...], "queues": [...] },
//     "ipx": {"address": "hex of 10 bytes", "packets": [{"socket": 34744, "network": "hex4",
//             "node": "hex6", "data": "hex"}]},
//     "faults": [ {"call": "NWScanObject", "code": "0x89FF", "times": 1, "after": 0} ] }
// Object types and codes may be numbers or "0x" texts. Attribute values by
// type: a text; {"hex": ..} for data; {"kind": 256, "name": ..} for 14;
// {"name": .., "value1": 0, "value2": 0} (or a text) for 22, 23, 26;
// {"number": 0, "text": ..} for 27 and 34. A connection's authentication
// ("none", "bindery", "directory") defaults to directory when the server is
// in the tree the user is logged into, else bindery. A directory object's
// "id" is what NWDSMapNameToID answers; without one the object takes the
// next free id of the file server asked. A bindery object's "id" and a
// server's "next_id" are from 0 to 4294967294: 0xFFFFFFFF is where a bindery
// scan starts, so no object may hold it. A fault makes the named call
// return its code `times` times (-1: always) after `after` calls passed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#define NWWORLD_API __attribute__((visibility("default")))

namespace nwworld {

// Replaces the world with the fixture text (JSON). False, with the world
// emptied, when the text does not parse as a world.
NWWORLD_API bool load_fixture_text(std::string_view json, std::string* error = nullptr);
// Loads the fixture file named by BRELLOC_NETWARE (empty world when unset).
NWWORLD_API bool load_from_environment(std::string* error = nullptr);

// Every call so far, one line each: name(arguments) = result. Passwords
// appear as <password>.
NWWORLD_API std::vector<std::string> call_log();
NWWORLD_API void clear_call_log();
// Adds a fault to the world as it stands, as the fixture's "faults" would:
// the named call returns `code` `times` times (-1: always) once `after`
// calls of it passed.
NWWORLD_API void inject_fault(std::string_view call, int32_t code, int64_t times = 1, int64_t after = 0);
// The print-services store of every file server as JSON text: per server
// {"print_servers": {name: {"file_servers": [...], "printers": [{"name": ..,
// "attrs": {type: value count}}]}}, "queues": {name: count of attribute 31}},
// and the directory's in the same form under "[Directory]" (full names).
NWWORLD_API std::string print_services_snapshot();

// Start-up values the helper reports in its state reply.
NWWORLD_API int32_t ipx_initialize();

// The helper's own IPX requests.
NWWORLD_API int32_t ipx_get_address(uint8_t address[10]);
NWWORLD_API int32_t ipx_open(uint16_t socket);
NWWORLD_API int32_t ipx_send(uint16_t socket, const uint8_t network[4], const uint8_t node[6],
                             const uint8_t* data, uint32_t length);
// The next packet queued for the socket; 0x88FC (none) when there is none.
NWWORLD_API int32_t ipx_receive(uint16_t socket, uint8_t network[4], uint8_t node[6], uint8_t* data,
                                uint32_t capacity, uint32_t* received);

}  // namespace nwworld
