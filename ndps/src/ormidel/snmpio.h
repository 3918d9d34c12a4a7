// Scalar reads and writes of the print server's objects (arc.2.4.m.g.c.0),
// one fresh SNMPAccess per request unless the caller keeps one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "rostel.h"

namespace ormidel {

struct Scalar {
  uint32_t column = 0;
  bool text = false;
  uint32_t number = 0;  // integer value (in and out)
  std::string value;    // text value (in and out)
  uint32_t room = 255;  // bytes a text answer may bring
  bool secret = false;  // a password: the request's copies are wiped
};

// One request for `group`.column.index under arc.2.4.m (base = {m, group...});
// a get-next leaves the index of the answer in *answered_index.
unsigned long query_scalars(SNMPAccess& access, SNMP_OPCODE opcode, const GENADDR& peer,
                            const std::string& community, std::initializer_list<uint16_t> base,
                            std::vector<Scalar>& items, unsigned long max_message = 512,
                            uint32_t index = 0, uint32_t* answered_index = nullptr);
unsigned long query_scalars(SNMP_OPCODE opcode, const GENADDR& peer, const std::string& community,
                            std::initializer_list<uint16_t> base, std::vector<Scalar>& items,
                            unsigned long max_message = 512, uint32_t index = 0,
                            uint32_t* answered_index = nullptr);

}  // namespace ormidel
