// The exported entries: one command on one print server, removing one
// printing service, and the operations on a list of print servers.
#include <map>
#include <string>
#include <vector>

#include "keslo.h"
#include "nt_sheet.h"
#include "alert_server.h"
#include "atk_sheet.h"
#include "nw_sheets.h"
#include "protocol_sheets.h"
#include "qbprop.h"
#include "security.h"
#include "shared.h"
#include "unix_sheet.h"
#include "update.h"
#include "platform/file_version.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace palvor {
namespace {

// Ties a service's type number to its bit in the print server's services and to its label. Palvor
// tests the bit and QbUncfg shows the label.
struct ServiceType {
  int type;
  uint32_t bit;
  int label;
};
constexpr ServiceType kServices[] = {
    {PS_TYPE_NDS_PS, DM_PS_NDS_PS, IDS_LABEL_NDS_PS},
    {PS_TYPE_NDS_RP, DM_PS_NDS_RP, IDS_LABEL_NDS_RP},
    {PS_TYPE_BINDERY_PS, DM_PS_BINDERY_PS, IDS_LABEL_BINDERY_PS},
    {PS_TYPE_BINDERY_RP, DM_PS_BINDERY_RP, IDS_LABEL_BINDERY_RP},
    {PS_TYPE_SMB, DM_PS_SMB, IDS_LABEL_SMB},
    {PS_TYPE_TCPIP, DM_PS_TCPIP, IDS_LABEL_TCPIP},
    {PS_TYPE_APPLETALK, DM_PS_APPLETALK, IDS_LABEL_APPLETALK},
};

// Gives null for a type without a row, and a pointer into the constant table otherwise, so the
// caller never frees it.
const ServiceType* service_of(int type) {
  for (const ServiceType& s : kServices)
    if (s.type == type) return &s;
  return nullptr;
}

// Passed to show_general_result like a library result, when the print server's services lack the
// bit of the requested one.
constexpr int kNotSupported = 29;

void command_tcpip(DeviceRef* device) {
  CUiUnixSheet sheet(device);
  sheet.DoModal();
}

// The caller's record is filled only after OK. On Cancel its notSaved keeps the 1 that Palvor
// stored before the call.
void command_device_properties(DeviceRef* device, DeviceInfoRecord* out, KnownServerList* known) {
  CUiQbProp sheet(device, known);
  if (sheet.DoModal() != ui::IDOK || !out) return;
  set_field(out->name, sheet.saved_name());
  set_field(out->deviceId, sheet.saved_id());
  set_field(out->location, sheet.saved_location());
  out->notSaved = sheet.saved_cancelled() ? 1 : 0;
}

// For this command out is a plain text buffer and not a record: the new address is written from
// its first byte, and no field of the record may be touched.
void command_invalid_address(DeviceRef* device, DeviceInfoRecord* out) {
  CUiInvalidAddrDlg dlg(device_id(device));
  if (dlg.DoModal() != ui::IDOK || !out) return;
  // At most 12 characters and the terminator: the caller's buffer may be as
  // small as 16 bytes.
  char* text = reinterpret_cast<char*>(out);
  platform::text::copy_field(text, 13, dlg.new_address());
}

void command_passwords(DeviceRef* device) {
  DMPortList ports;
  init_record(ports);
  const int rc = DMGetPorts(dm_name(device), &ports);
  if (rc != 0) {
    show_general_result(rc);
    return;
  }
  // The sheet gets a pointer to ports, which is declared first and so outlives it.
  CUiSecuritySheet sheet(device, &ports);
  if (sheet.DoModal() != ui::IDOK) return;
  // A result of 0 from Save ends the command without a reset. Otherwise the print server is reset,
  // and the closing dialog is told whether everything was saved.
  if (sheet.Save() == 0) return;
  DMResetBrelloc(dm_name(device));
  CUiResetDlg(sheet.all_saved()).DoModal();
}

void command_smb(DeviceRef* device, DeviceInfoRecord* out) {
  CUiNtSheet sheet(device);
  // A failed load or a Cancel leaves out as Palvor prepared it, with notSaved at 1.
  if (!sheet.Load() || sheet.DoModal() != ui::IDOK) return;
  const bool saved = sheet.Save();
  if (!out) return;
  // The rename happened during OK, whatever the record's write did.
  set_field(out->name, sheet.new_name());
  if (saved) out->notSaved = 0;
}

void command_appletalk(DeviceRef* device) {
  CUiAtkSheet sheet(device);
  sheet.DoModal();
}

void command_ipx_protocols(DeviceRef* device) {
  CUiProSheet sheet(device);
  if (!sheet.Load()) return;
  if (sheet.DoModal() == ui::IDOK) sheet.Save();
}

void command_alert_server(DeviceRef* device) {
  CUiAlertServerDlg dlg(device);
  if (dlg.Load()) dlg.DoModal();
}

void command_protocols(DeviceRef* device) {
  CUiProtocolSheet sheet(device);
  if (sheet.Load()) sheet.DoModal();
}

// Whether an entry may go on: the list must be there and hold print servers.
bool usable(const DeviceRefList* devices) {
  if (!devices || devices->items.empty()) return false;
  for (const DeviceRef* d : devices->items)
    if (!d) return false;
  return true;
}

}  // namespace

// The default update file of a print server's family: its name and its
// extension (which begins with the dot); the library's result.
int default_update_names(const DeviceRef* device, std::string& base, std::string& extension) {
  // Room for 7 and 4 characters plus the zero byte. The last byte of each is set to zero after the
  // call, so that the strings built below end inside the buffers even if the library filled them
  // completely.
  char b[8] = {};
  char e[5] = {};
  const int rc = DMGetDefaultUpdateFileAndExtension(dm_name(device), b, e);
  if (rc != 0) return rc;
  b[sizeof b - 1] = 0;
  e[sizeof e - 1] = 0;
  base = b;
  extension = e;
  return 0;
}

// The path of a device's own update file in dir: dir/name + extension.
std::string default_update_path(const DeviceRef* device, const std::string& dir, int* rc) {
  std::string base, extension;
  *rc = default_update_names(device, base, extension);
  // The extension brings its own dot, so none is added: "abc" and ".upd" in "/u" give
  // "/u/abc.upd". On failure the path is empty and the code is left in *rc.
  return *rc == 0 ? dir + "/" + base + extension : std::string();
}

// The manager's update folder: the files its firmware check lists are the
// ones flashed, and no update file is ever taken from whatever directory the
// process happens to run in.
std::string update_directory() {
  namespace reg = platform::registry;
  std::string folder;
  // A failed read and an empty value are treated alike: both lead to the updates folder under the
  // program's root.
  if (reg::read_string(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral\\Brelloc Manager", "UpdateFolder", &folder) == 0 &&
      !folder.empty())
    return folder;
  return (platform::paths::root() / "updates").string();
}

}  // namespace palvor

using namespace palvor;

extern "C" {

// Runs one command on one print server. The services are read first for every command, since they
// decide whether a service's sheet may open; after that each command loads and saves its own data.
// Nothing is returned: the outcome reaches the caller through out, where the command uses it.
void Palvor(DeviceRef* device, int command, DeviceInfoRecord* out, KnownServerList* known) {
  if (!device || !ui::ensure_application()) return;
  DMPrintServices services;
  init_record(services);
  const int rc = DMGetPrintServers(dm_name(device), &services);
  // Device properties still open on a print server without application code; every other command
  // stops here with the message.
  if (rc == DM_ERR_NO_APP_CODE && command != PALVOR_DEVICE_PROPERTIES) {
    show_general_result(DM_ERR_NO_APP_CODE);
    return;
  }
  // Other failures are not reported here. They count as no services, so the commands in the range
  // below end as not supported, while the rest go on and meet the error in their own calls.
  const uint32_t bits = rc == 0 ? services.services : 0;

  // Set to 1 in advance, so that every early return reports "not saved". Limited to these two
  // commands because the buffer of PALVOR_INVALID_ADDRESS may be too small for the field.
  if ((command == PALVOR_SMB || command == PALVOR_DEVICE_PROPERTIES) && out) out->notSaved = 1;
  if (command >= PALVOR_NDS_PS && command <= PALVOR_APPLETALK) {
    // Command numbers in this range double as service types, so both numberings must agree and
    // each number needs a row in kServices. If the bits lack DM_PS_APPLETALK, for example,
    // PALVOR_APPLETALK ends here with message 29.
    const ServiceType* s = service_of(command);
    if (!(bits & s->bit)) {
      show_general_result(kNotSupported);
      return;
    }
  }

  switch (command) {
    case PALVOR_TCPIP: command_tcpip(device); break;
    case PALVOR_DEVICE_PROPERTIES: command_device_properties(device, out, known); break;
    case PALVOR_INVALID_ADDRESS: command_invalid_address(device, out); break;
    case PALVOR_PASSWORDS: command_passwords(device); break;
    case PALVOR_SMB: command_smb(device, out); break;
    case PALVOR_APPLETALK: command_appletalk(device); break;
    case PALVOR_IPX_PROTOCOLS: command_ipx_protocols(device); break;
    case PALVOR_ALERT_SERVER: command_alert_server(device); break;
    case PALVOR_PROTOCOLS: command_protocols(device); break;
    case PALVOR_NDS_PS:
    case PALVOR_NDS_RP:
    case PALVOR_BINDERY_PS:
    case PALVOR_BINDERY_RP: run_netware_sheet(device, command); break;
    default: show_text("Unknown Command", ui::MB_OK); break;
  }
}

// Removes one service's configuration after the user confirms, then resets the print server. The
// reset comes only after a successful removal; any failure is shown and ends the command.
void QbUncfg(DeviceRef* device, int type) {
  if (!device || !ui::ensure_application()) return;
  const ServiceType* s = service_of(type);
  const std::string label = s ? resources().string(s->label) : std::string();
  if (show_text(ui::format_message(resources().string(IDS_UNCFG_CONFIRM), {label}),
                ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
    return;

  DMPortList ports;
  init_record(ports);
  // A print server that cannot answer this read is given up before anything is removed.
  int rc = DMGetPorts(dm_name(device), &ports);
  if (rc != 0) {
    show_general_result(rc);
    return;
  }

  ui::WaitCursor wait;
  const char* name = dm_name(device);
  switch (type) {
    case PS_TYPE_NDS_PS:
    case PS_TYPE_NDS_RP:
      // Both NDS removals require a directory login, so it is checked before the print server is
      // changed.
      if (NWIsDSAuthenticated() != 1) {
        show_string(IDS_NOT_AUTHENTICATED, ui::MB_OK);
        return;
      }
      rc = type == PS_TYPE_NDS_PS ? DMRemoveNDSPSConfig(name, 0) : DMRemoveNDSRPConfig(name, 0);
      break;
    case PS_TYPE_BINDERY_PS: rc = DMRemoveBinderyPSConfig(name); break;
    case PS_TYPE_BINDERY_RP: rc = DMRemoveBRPConfig(name, 0); break;
    case PS_TYPE_SMB: rc = DMRemoveSMBPSConfig(name, 0); break;
    case PS_TYPE_APPLETALK: rc = DMRemoveApplePSConfig(name); break;
    case PS_TYPE_TCPIP:
      rc = DMRemoveTcpipConfig(name);
      // The trap and community settings go with TCP/IP. Each step runs only if the one before it
      // succeeded, so rc holds the first failure.
      if (rc == 0) rc = DMRemoveSnmpTrapsConfig(name);
      if (rc == 0) rc = DMRemoveSnmpCommunityConfig(name);
      break;
    default: return;
  }
  if (rc != 0) {
    show_general_result(rc);
    return;
  }
  DMResetBrelloc(name);
  CUiResetDlg().DoModal();
}

// Updates the whole list with one file that the user picks. The first print server stands for the
// list: it supplies the suggested name and the filter, and the file is validated against it.
// Returns 1 once the update dialog has run, whatever its outcome, and 0 when it was never opened,
// including a cancelled file choice.
int QbUpdate(DeviceRefList* devices) {
  if (!usable(devices) || !ui::ensure_application()) return 0;
  const DeviceRef* first = devices->items.front();
  std::string base, extension;
  if (default_update_names(first, base, extension) != 0) {
    show_string(IDS_COMM_FAILED, ui::MB_OK);
    return 0;
  }

  ui::FileDialogRequest request;
  request.initial_file = base + extension;
  request.filter = ui::format_message(resources().string(IDS_UPD_FILTER), {extension});
  const auto path = ui::file_dialogs().Run(request);
  if (!path) return 0;

  if (DMValidateUpdateFile(dm_name(first), path->c_str()) != 0) {
    show_string(IDS_UPD_FILE_UNUSABLE, ui::MB_ICONHAND);
    return 0;
  }
  CUiNetUpdateDlg dlg(devices->items, *path, false);
  dlg.DoModal();
  return 1;
}

// Takes the update files from the update folder without asking. All print servers are checked
// before the dialog opens, so one failure means that none is updated. The result follows the same
// rule as in QbUpdate.
int QbUpdateOnTheFly(DeviceRefList* devices) {
  if (!usable(devices) || !ui::ensure_application()) return 0;
  std::vector<DeviceRef*> queue;
  std::string path;
  for (DeviceRef* d : devices->items) {
    const std::string dir = update_directory();
    int rc = 0;
    std::string own = default_update_path(d, dir, &rc);
    if (rc != 0) {
      show_string(IDS_COMM_FAILED, ui::MB_OK);
      return 0;
    }
    if (dir.empty()) return 0;
    path = std::move(own);
    if (DMValidateUpdateFile(dm_name(d), path.c_str()) != 0) {
      show_string(IDS_UPD_FILE_UNUSABLE, ui::MB_ICONHAND);
      return 0;
    }
    queue.push_back(d);
  }
  CUiNetUpdateDlg dlg(queue, path, true);
  dlg.DoModal();
  return 1;
}

// files runs parallel to the device list and must have at least as many entries: files[2] belongs
// to items[2]. One missing, empty or rejected file ends the call before any print server is
// updated.
int QbUpdateFiles(DeviceRefList* devices, const char* const* files) {
  if (!usable(devices) || !files || !ui::ensure_application()) return 0;
  std::vector<DeviceRef*> queue;
  std::map<const DeviceRef*, std::string> chosen;
  for (size_t i = 0; i < devices->items.size(); ++i) {
    DeviceRef* d = devices->items[i];
    if (!files[i] || !*files[i] || DMValidateUpdateFile(dm_name(d), files[i]) != 0) {
      show_string(IDS_UPD_FILE_UNUSABLE, ui::MB_ICONHAND);
      return 0;
    }
    // Keyed by the device pointer, so a device listed twice keeps the later file for both of its
    // places in the queue.
    chosen[d] = files[i];
    queue.push_back(d);
  }
  // The list is known not to be empty, so back() is valid. The map must be read here, before it is
  // moved into the dialog below.
  CUiNetUpdateDlg dlg(queue, chosen[queue.back()], true);
  dlg.SetDeviceFiles(std::move(chosen));
  dlg.DoModal();
  return 1;
}

void QbReset(DeviceRefList* devices) {
  if (!usable(devices) || !ui::ensure_application()) return;
  CUiOpResultsDlg dlg;
  // A failed reset does not stop the loop; each result becomes an entry in the one dialog shown at
  // the end.
  for (DeviceRef* d : devices->items) dlg.AddResult(d, DMResetBrelloc(dm_name(d)));
  dlg.DoModal();
}

void QbFactoryDefaults(DeviceRefList* devices) {
  if (!usable(devices) || !ui::ensure_application()) return;
  CUiOpResultsDlg dlg;
  for (DeviceRef* d : devices->items) {
    const int rc = DMRestoreFactoryDefaults(dm_name(d));
    // The entry records the restore's result. The reset that follows a successful restore is not
    // part of it, so its failure gets a message of its own.
    dlg.AddResult(d, rc);
    if (rc != 0) continue;
    const int reset = DMResetBrelloc(dm_name(d));
    if (reset != 0) show_general_result(reset);
  }
  dlg.DoModal();
}

void PalvorDisplayError(unsigned code, unsigned messageBoxFlags) {
  if (!ui::ensure_application()) return;
  // The code arrives unsigned and is turned back into the signed form of the library's results, so
  // a negative one keeps its value.
  show_general_result(static_cast<int>(code), messageBoxFlags);
}

}  // extern "C"

BRELLOC_DEFINE_FILE_VERSION(Palvor, PALVOR_API)
