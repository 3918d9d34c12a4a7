/*
 * Looks up message texts by number in a fixed table.
 */
#include "texts.h"

#include <map>

namespace ormidel {

// The table is built on the first call and kept. An unknown id gives an empty string rather than
// an error, so a caller has to check for that itself if it matters.
std::string load_string(uint32_t id) {
  static const std::map<uint32_t, const char*> kStrings = {
      {1, "The NetWare queue setup is missing; configure the print server again."},
      {133, "Ormidel"},
      {151, "The NetWare queue values could not be written to the print server."},
      {161, "The print server could not be restarted."},
      {8883, "Configure the NDPS printer agent for the selected port?"},
      {8884, "Tarlinq Print Server Gateway"},
      {57345, "Both IP and IPX discovery are switched off. Switch one on in the advanced settings."},
      {57346, "No print server was found."},
      {57349, "Searching for print servers..."},
      {57371, "Tarlinq Print Server Gateway"},
  };
  auto it = kStrings.find(id);
  return it == kStrings.end() ? std::string() : it->second;
}

}  // namespace ormidel
