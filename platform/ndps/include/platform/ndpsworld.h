// Control of the stand-in NDPS world, for tests and the administrator's host
// program: load a fixture, change printers while they are watched, fire
// events, read the call log and what the printers were sent.
//
// Fixture (the "ndps" member of the NetWare fixture, or a text given here):
//   { "search_folders": ["/folder", ...],    the administrator's file search
//     "queue_text": "...",
//     "agent_entries": {"3": [["first", "second", "third"], ...]},   by selector
//     "names": {"<identifier>": "name"},      what identifiers resolve to
//     "printers": [ { "handle": 7,
//         "attributes": {"<identifier>": [value, ...]},    the printer's own
//         "status": {"<identifier>": [value, ...]},        the status list
//         "info": {"name": "PA-DESK", "flags": 0},         the information record
//         "objects": {"<class identifier>": [ {"<identifier>": [value, ...]} ]} } ],
//     "faults": [ {"call": "DPPReadStatus", "code": -1, "times": 1, "after": 0} ] }
// Identifiers are dotted texts; "N." stands for 2.16.840.1.113719.1.4. and
// "D." for 1.0.10175.1.0.0.6. Values: a text, a number (integer), or
// {"kind": k, "text": .., "integer": .., "oid": .., "subkind": .., "time": ..,
//  "number1": .., "number2": .., "texts": [three texts]}.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#define NDPSWORLD_API __attribute__((visibility("default")))

namespace ndpsworld {

NDPSWORLD_API bool load_fixture_text(std::string_view json, std::string* error = nullptr);
// The "ndps" member of the fixture named by BRELLOC_NETWARE (empty world when absent).
NDPSWORLD_API bool load_from_environment(std::string* error = nullptr);
// Merges a printer's members as the fixture gives them ("attributes",
// "status", "info", "objects": each replaces the one held).
NDPSWORLD_API bool update_printer(uint32_t handle, std::string_view json, std::string* error = nullptr);
NDPSWORLD_API void set_search_folders(const std::vector<std::string>& folders);

// One line a call: name(arguments) = result.
NDPSWORLD_API std::vector<std::string> call_log();
NDPSWORLD_API void clear_call_log();
NDPSWORLD_API void inject_fault(std::string_view call, int32_t code, int64_t times = 1, int64_t after = 0);

// Operations the printer was sent, as dotted identifiers in order.
NDPSWORLD_API std::vector<std::string> operations(uint32_t printer);
// Profiles added and not yet released.
NDPSWORLD_API int live_profiles();
// Calls the callback of every active profile of the printer from a thread
// of the event service, as an event of the printer does; the callbacks run.
NDPSWORLD_API int fire_event(uint32_t printer);

}  // namespace ndpsworld
