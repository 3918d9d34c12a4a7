// The DM API: the fixed order of argument checks, the lookup and the dispatch
// to the device object's operation.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "device.h"
#include "firmware_device.h"
#include "kestrad.h"
#include "registry.h"
#include "transport.h"
#include "platform/file_version.h"

using namespace kestrad;

namespace {

constexpr int kUnknown = DM_ERR_UNKNOWN_BRELLOC;
constexpr int kUnknownAsGeneral = DM_ERR_GENERAL;


CDMBrelloc* lookup(const char* name) { return manager().registry().find(name, true); }

template <class Op>
int dispatch(const char* name, int unknown, Op&& op) {
  CDMBrelloc* device = lookup(name);
  if (!device) return unknown;
  return op(*device);
}

bool is_hex(const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (std::tolower(static_cast<unsigned char>(c)) - 'a') + 10;
}


}  // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Discovery and the device list.

int DMDiscoverBrellocs(int flags, int reserved) {
  int known = transport().discover(flags, reserved) & 0xFFFF;
  if (known == 0) return 0;
  manager().registry().add_discovered(transport().list(static_cast<uint16_t>(known)));
  return 0;
}

int DMGetNumBrellocs(void) { return static_cast<int>(manager().registry().count()); }

int DMGetNumBrellocsEx(uint32_t mask, int reserved1, int reserved2) {
  if (reserved1 != 0 || reserved2 != 0 || (mask & DM_FAMILY_ALL) == 0) return DM_ERR_BAD_ARG;
  return static_cast<int>(manager().registry().count(mask));
}

int DMGetBrellocList(DMBrellocListEntry* buffer, uint32_t count) {
  if (!buffer) return DM_ERR_GENERAL;
  manager().registry().fill(buffer, count);
  return 0;
}

int DMGetBrellocListEx(uint32_t mask, int r1, int r2, int r3, DMBrellocListEntry* buffer,
                       uint32_t bytes) {
  if (!buffer || r1 != 0 || r2 != 0 || r3 != 0 || bytes == 0 || (mask & DM_FAMILY_ALL) == 0)
    return DM_ERR_BAD_ARG;
  // Only matching entries are written, and never past the caller's bytes.
  return static_cast<int>(
      manager().registry().fill(mask, buffer, bytes / sizeof(DMBrellocListEntry)));
}

// ---------------------------------------------------------------------------
// Capabilities and reachability.

int DMGetBrellocCaps(const char* name, uint32_t id) {
  // The answer is a capability value, so a name that is not known answers 0
  // ("has nothing") rather than a status a caller would take for a value.
  if (!name) return 0;
  return dispatch(name, 0, [&](CDMBrelloc& d) { return d.capability(id); });
}

int DMIsBrellocAlive(const char* name) {
  if (!name) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknown, [](CDMBrelloc& d) { return d.is_alive(); });
}

// ---------------------------------------------------------------------------
// Status, identity, passwords, reset.

int DMGetBrellocStatus(const char* name, DMBrellocStatus* status) {
  if (!name || !status) return DM_ERR_BAD_ARG;
  if (status->size != sizeof(DMBrellocStatus)) return DM_ERR_STRUCT_SIZE;
  return dispatch(name, kUnknown, [&](CDMBrelloc& d) { return d.get_status(status); });
}

int DMResetBrelloc(const char* name) {
  if (!name) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknown, [](CDMBrelloc& d) { return d.reset(2); });
}

int DMRestoreFactoryDefaults(const char* name) {
  if (!name) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknown, [](CDMBrelloc& d) { return d.factory_defaults(); });
}

int DMGetBrellocAlias(const char* name, char* buffer, uint32_t size) {
  if (!name || !buffer || size == 0) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknown, [&](CDMBrelloc& d) { return d.get_alias(buffer, size); });
}

int DMSetBrellocAlias(const char* name, const char* text) {
  if (!name) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknown, [&](CDMBrelloc& d) { return d.write_alias(text); });
}

int DMGetBrellocLocation(const char* name, char* buffer, uint32_t size) {
  if (!name || !buffer || size == 0) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknown, [&](CDMBrelloc& d) { return d.get_location(buffer, size); });
}

int DMSetBrellocLocation(const char* name, const char* text) {
  if (!name) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknown, [&](CDMBrelloc& d) { return d.write_location(text); });
}

int DMGetBrellocContact(const char* name, char* buffer, uint32_t size) {
  if (!name || !buffer || size == 0) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknown, [&](CDMBrelloc& d) { return d.get_contact(buffer, size); });
}

int DMSetBrellocContact(const char* name, const char* text) {
  if (!name || !text) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknown, [&](CDMBrelloc& d) { return d.set_contact(text); });
}

int DMHasPassword(const char* name) {
  if (!name) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknown, [](CDMBrelloc& d) { return d.has_password(); });
}

int DMValidatePassword(const char* name, const char* password) {
  if (!name || !password) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknown, [&](CDMBrelloc& d) { return d.validate_password(password); });
}

int DMSetPassword(const char* name, const char* password) {
  if (!name || !password) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknown, [&](CDMBrelloc& d) { return d.set_password(password); });
}

int DMGetMACAddress(const char* name, char* out) {
  if (!name || !out) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknownAsGeneral, [&](CDMBrelloc& d) { return d.get_mac(out); });
}

int DMSetMACAddress(char* name, const char* hex, int reset_and_rename) {
  if (!name || !hex) return DM_ERR_BAD_ARG;
  if (std::strlen(hex) != 12 || !is_hex(hex, 12)) return DM_ERR_BAD_ARG;
  CDMBrelloc* device = lookup(name);
  if (!device) return kUnknownAsGeneral;
  uint8_t address[6];
  for (int i = 0; i < 6; ++i)
    address[i] = static_cast<uint8_t>(hex_value(hex[2 * i]) << 4 | hex_value(hex[2 * i + 1]));
  if (!family_has(OpGroup::IpxFamily, device->family_mask()))
    return lacking_result(OpGroup::IpxFamily);
  const std::string new_name = "PR" + std::string(hex + 6, 6);
  // The name the address gives must not be another registered device's: the
  // rename could not follow, so nothing is written or reset.
  if (reset_and_rename && new_name != device->name() &&
      manager().registry().find(new_name.c_str(), false))
    return DM_ERR_GENERAL;
  int written = device->write_mac(address);
  if (!reset_and_rename) return written;
  std::string old_name = device->name();
  // The new address takes effect at the restart, whatever the write gave.
  device->reset(2);
  if (written == 0) {
    manager().registry().rename(old_name, new_name);
    // The transport's session follows, so the device stays reachable.
    transport().remap(old_name.c_str(), new_name.c_str());
    // The device ID field is 20 bytes: the copy is bounded and terminated.
    std::strncpy(name, new_name.c_str(), 19);
    name[std::min<size_t>(new_name.size(), 19)] = '\0';
  }
  return written;
}

int DMGetAutoRecovery(const char* name, uint32_t* value) {
  if (!name || !value) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknown, [&](CDMBrelloc& d) { return d.get_auto_recovery(value); });
}

int DMSetAutoRecovery(const char* name, uint32_t value) {
  if (!name) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknown, [&](CDMBrelloc& d) { return d.set_auto_recovery(value); });
}

int DMGetPrintServers(const char* name, DMPrintServices* services) {
  if (!name || !services) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknownAsGeneral,
                  [&](CDMBrelloc& d) { return d.get_print_servers(services); });
}

int DMGetConfiguredPrintServers(const char* name, DMPrintServices* services) {
  if (!name || !services) return DM_ERR_BAD_ARG;
  if (services->size != sizeof(DMPrintServices)) return DM_ERR_STRUCT_SIZE;
  return dispatch(name, kUnknownAsGeneral,
                  [&](CDMBrelloc& d) { return d.get_configured_print_servers(services); });
}

// Low-level device operations: lowlevel.cpp.

// ---------------------------------------------------------------------------
// Firmware update.

int DMUpdateBrelloc(const char* name, const char* file, DMUpdateProgressProc proc, void* context,
                    uint32_t message, DMUpdateProgress* progress) {
  if (!name || !file || !progress) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknown, [&](CDMBrelloc& d) {
    return firmware::update_brelloc(d, file, proc, context, message, progress);
  });
}

int DMValidateUpdateFile(const char* name, const char* file) {
  if (!name || !file) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknown,
                  [&](CDMBrelloc& d) { return firmware::validate_update_file(d, file); });
}

int DMUpdateFileGetInfo(const char* file, DMUpdateFileInfo* info) {
  if (!file || !info) return DM_ERR_BAD_ARG;
  return firmware::update_file_get_info(file, info);
}

int DMGetDefaultUpdateFileAndExtension(const char* name, char* base, char* extension) {
  if (!name || !base || !extension) return DM_ERR_BAD_ARG;
  return dispatch(name, kUnknown,
                  [&](CDMBrelloc& d) { return d.default_update_file(base, extension); });
}

// ---------------------------------------------------------------------------
// The service operations.

// Ports and port access keys: svc_ports.cpp.

// TCP/IP, WINS, LPD: svc_tcpip.cpp.

// SNMP: svc_snmp.cpp.

// Microsoft networking: svc_smb.cpp.

// AppleTalk: svc_appletalk.cpp.

// IPX, SPX, LIP, NCP burst, tasks: svc_ipx.cpp.

// Network adapter, token ring, printer status: svc_nic.cpp. Remote boot
// load: svc_rbl.cpp. Alerts and the diagnostic page: svc_alerts.cpp.

// NetWare operating modes and the four print-service roles: svc_netware.cpp.

void KestradResetForTests(void) { manager().registry().clear(); }

}  // extern "C"

BRELLOC_DEFINE_FILE_VERSION(Kestrad, KESTRAD_API)
