// The per-family record and status tables, addressed by a small index.
#pragma once

#include <span>

#include "command.h"
#include "family.h"

namespace kestrad {

// The tables of a record layout; none for the generic object.
std::span<const RecordRow> record_table(Layout l);
std::span<const StatusRow> status_table(Layout l);

// Record indexes shared by every family's table.
enum RecordIndex : unsigned {
  kRecBinderyPs = 0,
  kRecNwPassword = 1,
  kRecAlias = 3,
  kRecLocation = 4,
  kRecDevicePassword = 5,
  kRecPortConfig = 6,
  kRecHardwareAddress = 30,
  kRecContact = 43,
  // Dunmar table only.
  kRecRepairCounter = 54,
  kRecConfigurationInfo = 55,
  kRecAutoRecovery = 56,
  kRecPortSecurity = 57,
  kRecDeviceValue = 58,
};

// Record rows whose write accessor appends the text's terminating NUL.
bool is_text_row(unsigned index);

}  // namespace kestrad
