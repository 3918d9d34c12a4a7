// The capability query: feature flags below 1000, limits from 1000 and
// firmware-gated features from 25000, per family.
#include <span>

#include "device.h"

namespace kestrad {
namespace {

struct Limit {
  uint32_t id;
  int value;
};

constexpr Limit kLimits[] = {
    {1009, 1},    {1010, 3},    {1011, 10},   {1012, 1},   {1013, 5},   {1014, 30},
    {1015, 1},    {1016, 1},    {1017, 30},   {1018, 1},   {1019, 10},  {1020, 10},
    {1021, 1},    {1022, 2},    {1023, 30},   {1024, 1},   {1025, 10},  {1026, 15},
    {1027, 1},    {1028, 1},    {1029, 6},    {1030, 1},   {1031, 4},   {1032, 60},
    {1033, 512},  {1034, 1400}, {1035, 1400}, {1036, 21},
    // The first generation's table ends here.
    {1037, 0},    {1038, 10},   {1039, 3},    {1040, 0},   {1041, 0},   {1042, 0},
    {1043, 1},    {1044, 3000}, {1045, 0},
};

// The break relies on the table being in ascending id order. With last_id 1036, a query for 1038
// stops at the 1037 row and returns 0, although the table holds 10 for it. The access key length
// is the one value taken from the caller instead of the table.
int limit(uint32_t id, uint32_t last_id, int access_key_maxlen) {
  for (const Limit& l : kLimits) {
    if (l.id > last_id) break;
    if (l.id == id) return id == DMCAP_ACCESS_KEY_MAXLEN ? access_key_maxlen : l.value;
  }
  return 0;
}

// The first row with the id decides, so a second row for the same id is never reached. Minor
// counts only when the majors are equal: a gate of 2.70 passes 3.5 and refuses 2.69.
int firmware_gate(std::span<const FirmwareGate> table, uint32_t id, const Version& v) {
  for (const FirmwareGate& row : table) {
    if (row.id != id) continue;
    if (v.major != row.major) return v.major > row.major ? 1 : 0;
    return v.minor >= row.minor ? 1 : 0;
  }
  return 0;
}

}  // namespace

// The modes add up as bits: version 2.69 gives 1, 2.70 gives 3, and major 3 on a DM_MODEL_SENDRA
// device gives 7.
int CDMBrelloc::rbl_modes() {
  int result = read_full_status();
  if (result != 0) return result;
  const Version& v = app_version();
  int modes = 1;  // bindery
  if (v.major > 1 && (v.major == 3 || v.minor >= 70)) modes += 2;  // NDS
  if (v.major > 2 && model_bit() == DM_MODEL_SENDRA) modes += 4;   // NetBIOS
  return modes;
}

int CDMBrelloc::capability(uint32_t id) {
  const FamilyTraits& t = traits();
  if (t.layout == Layout::None) return 0;
  if (id < 1000) {
    // The remote boot load and the first generation's LPD come together.
    const bool rbl = t.has(OpGroup::RemoteBootLoad);
    switch (id) {
      case DMCAP_SENDRA_LPD: return rbl ? 1 : 0;
      case DMCAP_PORT_COUNT: return static_cast<int>(port_count());
      case DMCAP_RBL: return rbl ? 1 : 0;
      case DMCAP_NETWORK_TYPE: return static_cast<int>(network_type());
      case DMCAP_RBL_MODES: return rbl ? rbl_modes() : 0;
      case DMCAP_DIAG_PAGE: return t.has(OpGroup::DiagPage) ? 1 : 0;
      case DMCAP_NO_ECP: return capability8();
      case 9: return capability9();
      default: return 0;
    }
  }
  // Ids from 1000 to 24999 without a table row, such as 1000 itself, come back as 0.
  if (id < 25000) return limit(id, t.last_limit, t.access_key_maxlen);
  return firmware_gate(t.firmware, id, app_version());
}

}  // namespace kestrad
