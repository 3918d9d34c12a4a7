/*
 * Keeps one constant row per print server family and answers lookups from it: the row for a mask,
 * whether a family has an operation group, and the result to give when it does not. The group
 * masks, firmware gates and model codes are compile-time arrays that the rows refer to through
 * spans. Nothing changes at run time, so a returned row stays valid for the life of the program.
 * DMSetMACAddress shows the usual order: family_has first, then lacking_result if the group is
 * absent.
 */
#include "family.h"

#include <initializer_list>

#include "services.h"

namespace kestrad {
namespace {

using firmware::Format;

// Each group's bit is its position in OpGroup, so Common, IpxFamily and DiagPage give 1 + 4 + 8 =
// 13. The result has 32 bits, which caps the number of groups.
constexpr uint32_t bits(std::initializer_list<OpGroup> groups) {
  uint32_t b = 0;
  for (OpGroup g : groups) b |= group_bit(g);
  return b;
}

// What a family that lacks a group answers.
struct Lacking {
  OpGroup group;
  int result;
};
// Every OpGroup value has an entry, and the results are not uniform: some groups answer 1, so
// callers must take the value from here instead of assuming DM_NOT_AVAILABLE.
constexpr Lacking kLacking[] = {
    {OpGroup::Common, DM_NOT_AVAILABLE},   {OpGroup::AutoRecovery, DM_NOT_AVAILABLE},
    {OpGroup::IpxFamily, DM_NOT_AVAILABLE}, {OpGroup::DiagPage, 1},
    {OpGroup::RemoteBootLoad, 1},          {OpGroup::DunmarOnly, 1},
    {OpGroup::ConfigurationInfo, 1},       {OpGroup::DeviceValue, DM_NOT_AVAILABLE},
};

// Each entry is id, major, minor: 25011 asks for 4.41 where its neighbours ask for 4.40. A pair of
// zeros sets no minimum.
constexpr FirmwareGate kMiravoFirmware[] = {
    {25001, 4, 40}, {25002, 4, 40}, {25005, 4, 40}, {25006, 4, 40}, {25008, 4, 40},
    {25009, 4, 40}, {25010, 4, 40}, {25011, 4, 41}, {25007, 0, 0},  {25012, 0, 0},
};

constexpr FirmwareGate kDunmarFirmware[] = {
    {25001, 0, 0}, {25002, 0, 0}, {25003, 0, 0}, {25005, 0, 0}, {25006, 0, 0},
    {25007, 0, 0}, {25008, 0, 0}, {25009, 0, 0}, {25010, 0, 0}, {25011, 0, 0},
    {25012, 0, 0}, {25013, 0, 0}, {25014, 0, 0}, {25015, 0, 0}, {25016, 0, 0},
    {25017, 0, 0}, {25018, 0, 0}, {25020, 0, 0}, {25021, 5, 30}, {25022, 5, 30},
    {25023, 5, 30},
};

constexpr ModelCode kGenericModels[] = {{9, 0, DM_MODEL_OSTRANA}};
constexpr ModelCode kFirstGenModels[] = {{1, 0, DM_MODEL_SENDRA}, {2, 0, DM_MODEL_COLVY}};
// Model code 4 is the Miravo/100 on Fast Ethernet (interface 16), else the
// three-port Miravo.
constexpr ModelCode kMiravoModels[] = {{3, 0, DM_MODEL_MIRAVO_INTERNAL},
                                       {4, 16, DM_MODEL_MIRAVO100_3PORT},
                                       {4, 0, DM_MODEL_MIRAVO_3PORT},
                                       {5, 0, DM_MODEL_MIRAVO100_1PORT}};
constexpr ModelCode kDunmarModels[] = {{6, 0, DM_MODEL_DUNMAR_1PORT},
                                       {8, 0, DM_MODEL_DUNMAR_3PORT}};
constexpr ModelCode kOstranaModels[] = {{9, 0, DM_MODEL_OSTRANA}};

constexpr uint32_t kFirstGenGroups = bits({OpGroup::Common, OpGroup::RemoteBootLoad});
constexpr uint32_t kMiravoGroups = bits({OpGroup::Common, OpGroup::IpxFamily, OpGroup::DiagPage});
// Built on the Miravo mask, so a group added there also reaches the Dunmar, Ostrana and Peskel
// rows.
constexpr uint32_t kDunmarGroups =
    kMiravoGroups | bits({OpGroup::AutoRecovery, OpGroup::DunmarOnly, OpGroup::DeviceValue});
constexpr uint32_t kOstranaGroups = kDunmarGroups | bits({OpGroup::ConfigurationInfo});

// The Dunmar layout, shared by the Dunmar, Pellant Ostrana and Peskel
// families, which differ in their operation groups, models and update files.
constexpr FamilyTraits dunmar_layout(uint32_t mask, uint32_t groups,
                                     std::span<const ModelCode> models, const char* base,
                                     const char* extension, Format format) {
  // Only the pointers and spans are stored, so the arguments must outlive the table; string
  // literals and the static arrays above do.
  return {.mask = mask,
          .layout = Layout::Dunmar,
          .groups = groups,
          .network_type = DM_NET_FAST_ETHERNET,
          .last_limit = 1045,
          .access_key_maxlen = 11,
          .firmware = kDunmarFirmware,
          .models = models,
          .update_base = base,
          .update_extension = extension,
          .update_format = format,
          .port_entry = 32,
          .port_record = 98,
          .port_mode_bits = true,
          .tcpip_error = true,
          .tcpip_ext_status = svc::st::kDunmarTcpipExt,
          .lpd_ext_status = svc::st::kDunmarLpdPortExt};
}

// The header writes these two defaults as plain numbers. If the service constants change, the
// build stops here instead of rows that rely on the defaults going stale.
static_assert(FamilyTraits{}.internal_card_code == svc::kCodeParallel1);
static_assert(FamilyTraits{}.trelsa_name_row == svc::rec::kTrelsaName);

// The generic row must stay first, because family_traits falls back to index 0. Fields a row omits
// take the defaults in FamilyTraits.
constexpr FamilyTraits kFamilies[] = {
    // The generic object: no operations; it only learns its model.
    {.models = kGenericModels},
    {.mask = DM_FAMILY_FIRST_GEN,
     .layout = Layout::FirstGen,
     .groups = kFirstGenGroups,
     .no_ecp = true,
     .last_limit = 1036,
     .models = kFirstGenModels,
     .update_base = "BFLASH",
     .update_extension = ".BRL",
     .update_format = Format::FirstGeneration,
     .password_may_fill_record = false,
     .internal_card_code = svc::kCodeInternal,
     .internal_card_kind = 189,
     .token_ring_further = false,
     .ip_methods = IpMethods::DhcpOrFixed,
     .smb_defaults = false,
     .trelsa_name_row = svc::rec::kFirstGenTrelsaName,
     .trelsa_name_terminated = false},
    {.mask = DM_FAMILY_MIRAVO,
     .layout = Layout::Miravo,
     .groups = kMiravoGroups,
     .no_ecp = true,
     .last_limit = 1045,
     .access_key_maxlen = 4,
     .firmware = kMiravoFirmware,
     .models = kMiravoModels,
     .update_base = "QBMRV",
     .update_extension = ".UPD",
     .update_format = Format::Miravo,
     .internal_card_speed = true,
     .tcpip_ext_status = svc::st::kMiravoTcpipExt,
     .lpd_ext_status = svc::st::kMiravoLpdPortExt},
    dunmar_layout(DM_FAMILY_DUNMAR, kDunmarGroups, kDunmarModels, "BRELLOC", ".FW", Format::Dunmar),
    dunmar_layout(DM_FAMILY_OSTRANA, kOstranaGroups, kOstranaModels, "UPDATE", ".ZUL",
                  Format::Ostrana),
    // The Peskel objects are always created as their exact model.
    dunmar_layout(DM_FAMILY_PESKEL, kDunmarGroups, {}, "BRELLOC", ".FW", Format::Dunmar),
};

}  // namespace

const FamilyTraits& family_traits(uint32_t family_mask) {
  // The match is exact: a mask combining two families finds no row and gets the generic one.
  for (const FamilyTraits& f : kFamilies)
    if (f.mask == family_mask) return f;
  return kFamilies[0];
}

int lacking_result(OpGroup g) {
  for (const Lacking& l : kLacking)
    if (l.group == g) return l.result;
  return DM_NOT_AVAILABLE;
}

bool family_has(OpGroup g, uint32_t family_mask) {
  // Overlap is enough here, unlike in family_traits. A mask of 0 overlaps nothing, so the generic
  // object has no group, not even Common.
  for (const FamilyTraits& f : kFamilies)
    if ((f.mask & family_mask) != 0 && f.has(g)) return true;
  return false;
}

}  // namespace kestrad
