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
constexpr size_t kFirstGenLimits = 28;  // 1009 to 1036

int limit(uint32_t id, size_t rows, int access_key_maxlen) {
  for (size_t i = 0; i < rows; ++i)
    if (kLimits[i].id == id) return id == DMCAP_ACCESS_KEY_MAXLEN ? access_key_maxlen : kLimits[i].value;
  return 0;
}

struct FirmwareRow {
  uint32_t id;
  uint32_t major, minor;
};

constexpr FirmwareRow kMiravoFirmware[] = {
    {25001, 4, 40}, {25002, 4, 40}, {25005, 4, 40}, {25006, 4, 40}, {25008, 4, 40},
    {25009, 4, 40}, {25010, 4, 40}, {25011, 4, 41}, {25007, 0, 0},  {25012, 0, 0},
};

constexpr FirmwareRow kDunmarFirmware[] = {
    {25001, 0, 0}, {25002, 0, 0}, {25003, 0, 0}, {25005, 0, 0}, {25006, 0, 0},
    {25007, 0, 0}, {25008, 0, 0}, {25009, 0, 0}, {25010, 0, 0}, {25011, 0, 0},
    {25012, 0, 0}, {25013, 0, 0}, {25014, 0, 0}, {25015, 0, 0}, {25016, 0, 0},
    {25017, 0, 0}, {25018, 0, 0}, {25020, 0, 0}, {25021, 5, 30}, {25022, 5, 30},
    {25023, 5, 30},
};

int firmware(std::span<const FirmwareRow> table, uint32_t id, const Version& v) {
  for (const FirmwareRow& row : table) {
    if (row.id != id) continue;
    if (v.major != row.major) return v.major > row.major ? 1 : 0;
    return v.minor >= row.minor ? 1 : 0;
  }
  return 0;
}

}  // namespace

int CDMFirstGenBrelloc::rbl_modes() {
  int result = read_full_status();
  if (result != 0) return result;
  const Version& v = app_version();
  int modes = 1;  // bindery
  if (v.major > 1 && (v.major == 3 || v.minor >= 70)) modes += 2;  // NDS
  if (v.major > 2 && model_bit() == DM_MODEL_SENDRA) modes += 4;   // NetBIOS
  return modes;
}

int CDMFirstGenBrelloc::capability(uint32_t id) {
  if (id < 1000) {
    switch (id) {
      case DMCAP_SENDRA_LPD: return 1;
      case DMCAP_PORT_COUNT: return static_cast<int>(port_count());
      case DMCAP_RBL: return 1;
      case DMCAP_NETWORK_TYPE: return static_cast<int>(network_type());
      case DMCAP_RBL_MODES: return rbl_modes();
      case DMCAP_NO_ECP: return capability8();
      case 9: return capability9();
      default: return 0;
    }
  }
  if (id < 25000) return limit(id, kFirstGenLimits, 0);
  return 0;
}

int CDMMiravoBrelloc::capability(uint32_t id) {
  if (id < 1000) {
    switch (id) {
      case DMCAP_PORT_COUNT: return static_cast<int>(port_count());
      case DMCAP_NETWORK_TYPE: return static_cast<int>(network_type());
      case DMCAP_DIAG_PAGE: return 1;
      case DMCAP_NO_ECP: return capability8();
      case 9: return capability9();
      default: return 0;
    }
  }
  if (id < 25000) return limit(id, std::size(kLimits), 4);
  return firmware(kMiravoFirmware, id, app_version());
}

int CDMDunmarBrelloc::capability(uint32_t id) {
  if (id < 1000) {
    switch (id) {
      case DMCAP_PORT_COUNT: return static_cast<int>(port_count());
      case DMCAP_NETWORK_TYPE: return static_cast<int>(network_type());
      case DMCAP_DIAG_PAGE: return 1;
      default: return 0;
    }
  }
  if (id < 25000) return limit(id, std::size(kLimits), 11);
  return firmware(kDunmarFirmware, id, app_version());
}

}  // namespace kestrad
