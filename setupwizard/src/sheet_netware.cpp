// The sheet's NetWare part: the checks and reads run when the print server
// type page is left, and the saves of the directory and the bindery print
// server.
#include <algorithm>
#include <cstring>

#include "keslo.h"
#include "platform/text.h"
#include "record_fields.h"
#include "resources.h"
#include "sheet.h"
#include "wendral.h"

namespace gorlan {

namespace text = platform::text;

namespace {

constexpr int kNotConfigured = 13;
constexpr int kReadPartial = 26;
constexpr int kFileServerUnreachable = 12;
constexpr int kFileServerNotConnected = 1006;
// Each Prepare method refuses only the opposite mode, so any other answer, such as that of a print
// server without a mode yet, goes on to the read.
constexpr uint32_t kModeIsBindery = 1;
constexpr uint32_t kModeIsDirectory = 2;
constexpr uint32_t kDefaultScanInterval = 4;
// Bounds the queue arrays of both records when reading and when saving, and the entries of the
// bindery status.
constexpr uint32_t kMaxQueueEntries = 32;

void display_error(int code) { UiDisplayError(static_cast<unsigned>(code), 0); }

using record_fields::field_text;
using record_fields::init_record;

// Clears the whole field first: nothing of the name it held before stays
// behind the new one.
template <size_t N>
void set_field(char (&field)[N], const std::string& utf8) {
  std::memset(field, 0, N);
  record_fields::set_field(field, utf8);
}

// A print server that is not configured yet (13) or was read only in part (26) still counts as
// usable: the wizard goes on, and the fill methods supply defaults for what the directory record
// lacks.
bool read_usable(int rc) { return rc == 0 || rc == kNotConfigured || rc == kReadPartial; }

// The internal card shares the LPT1 name, in line with the sheet reading it as parallel port 1. A
// result of 0 means the printer name gets no suffix.
int printer_suffix_string(uint32_t port_type) {
  switch (port_type) {
    case DM_PORT_SERIAL: return IDS_PRINTER_COM1;
    case DM_PORT_PARALLEL2: return IDS_PRINTER_LPT2;
    case DM_PORT_PARALLEL1:
    case DM_PORT_INTERNAL: return IDS_PRINTER_LPT1;
    default: return 0;
  }
}

}  // namespace

// The records are searched and written with this type, while the read-as type only decides which
// port the user chose. That way an internal card keeps its own type in the saved record.
uint32_t CUiPropSheetBaseClass::own_type(int index) const {
  if (index < 0 || index >= port_count) return 0;
  return port_list.portType[index];
}

// The id stands in for an empty name, so that a default printer name has more in it than the port
// suffix.
std::string CUiPropSheetBaseClass::device_display_name() const {
  const std::string name = field_text(device_name_);
  return name.empty() ? field_text(device_id_) : name;
}

// --- directory print server ------------------------------------------------------

bool CUiPropSheetBaseClass::PrepareNds() {
  // The checks run from the workstation to the device: client, directory login, operating mode,
  // then the record. The lists are filled last, so a refusal leaves them as they were; a pass
  // replaces them, including queues picked earlier in the run.
  ui::WaitCursor wait;
  if (NWCallsInit(nullptr, nullptr) != 0) {
    display_error(2006);
    return false;
  }
  if (NWIsDSAuthenticated() != 1) {
    display_error(2007);
    return false;
  }
  uint32_t mode = 0;
  if (const int rc = DMGetNWPSOperatingMode(device_id_, &mode); rc != 0) {
    display_error(rc);
    return false;
  }
  if (mode == kModeIsBindery) {
    display_error(2008);
    return false;
  }
  if (!read_nds()) return false;
  fill_nds_lists();
  return true;
}

bool CUiPropSheetBaseClass::read_nds() {
  init_record(nds);
  int rc = DMGetNDSPSConfig(device_id_, &nds);
  if (!read_usable(rc)) {
    display_error(rc);
    return false;
  }
  // This context serves only to ask for the workstation's tree name. It is freed before the result
  // is tested, so the error path releases it too.
  const NWDSContextHandle ctx = NWDSCreateContext();
  if (ctx == NWCLIENT_ERR_CONTEXT_CREATION) {
    display_error(1000);
    return false;
  }
  char tree[257] = {};
  rc = NWDSGetContext(ctx, DCK_TREE_NAME, tree);
  NWDSFreeContext(ctx);
  if (rc != 0) {
    display_error(rc);
    return false;
  }
  tree[256] = 0;
  // The print server's objects live in one tree: the user must be in it.
  const std::string device_tree = field_text(nds.tree);
  // An empty tree in the record accepts whatever tree the user is in. Case is ignored: ACME_TREE
  // in the record matches acme_tree on the workstation.
  if (!device_tree.empty() && !text::equal_nocase(device_tree, text::to_utf8(tree))) {
    display_error(1015);
    return false;
  }
  return true;
}

void CUiPropSheetBaseClass::fill_nds_lists() {
  nds_context_->tree_name = field_text(nds.tree);
  nds_context_->context = field_text(nds.context);
  // The counts come from the device and are capped before they index the arrays: a count of 40
  // would be read as 32.
  const uint32_t queues = std::min(uint32_t(nds.queueCount), kMaxQueueEntries);
  const uint32_t printers = std::min(uint32_t(nds.printerCount), 3u);
  for (int i = 0; i < port_count; ++i) {
    const int as = read_as_type(i);
    if (as < kPortSerial || as > kPortParallel2) continue;
    const uint32_t own = own_type(i);
    nds_queues[i].clear();
    nds_loaded[i].clear();
    for (uint32_t q = 0; q < queues; ++q) {
      // Entries are matched by the port's own type. The working list and the loaded list start out
      // equal, and only the working one is changed by the pages.
      if (nds.queues[q].portType != own) continue;
      nds_queues[i].push_back(field_text(nds.queues[q].queue));
      nds_loaded[i].push_back(nds_queues[i].back());
    }
    nds_printer[i].clear();
    nds_printer_context[i].clear();
    // If two entries carry the same port type, the later one wins.
    for (uint32_t p = 0; p < printers && p < static_cast<uint32_t>(port_count); ++p) {
      if (nds.printers[p].portType != own) continue;
      nds_printer[i] = field_text(nds.printers[p].name);
      nds_printer_context[i] = field_text(nds.printers[p].context);
    }
    // The context falls back in steps: the printer's own, then the print server's, then the
    // workstation's current one. The tree returned by the last step is not used.
    if (nds_printer_context[i].empty()) nds_printer_context[i] = field_text(nds.context);
    if (nds_printer_context[i].empty()) {
      std::string tree;
      palvor::GetCurrentTreeAndContext(tree, nds_printer_context[i], wizard_reporter());
    }
    // The default joins the display name and the port suffix: NDSHOST on parallel port 1 becomes
    // NDSHOST-LPT1.
    if (nds_printer[i].empty()) {
      const int suffix = printer_suffix_string(own);
      nds_printer[i] = device_display_name() + (suffix ? resources().string(suffix) : std::string());
    }
  }
}

bool CUiPropSheetBaseClass::SaveNds() {
  ui::WaitCursor wait;
  set_field(nds.tree, nds_context_->tree_name);
  set_field(nds.context, nds_context_->context);
  // Only a zero interval is replaced; one the device already had is kept.
  if (nds.scanInterval == 0) nds.scanInterval = kDefaultScanInterval;
  // Queues and printers are rebuilt from the lists by appending from zero, while the rest of the
  // record stays as read_nds left it.
  nds.queueCount = 0;
  nds.printerCount = 0;
  // The users to notify and the ports' notify flags are not shown by the
  // wizard: they go back as they were read.
  for (int i = 0; i < port_count; ++i) {
    // The chosen port takes the list the pages changed, the others the list as read. The
    // comparison uses the read-as type, so choosing parallel port 1 also selects an internal card.
    const auto& list = read_as_type(i) == port ? nds_queues[i] : nds_loaded[i];
    // A port without queues gets no printer entry either.
    if (list.empty()) continue;
    const uint32_t own = own_type(i);
    for (const std::string& name : list) {
      // The count runs over all ports together and is tested before a slot is taken, so it cannot
      // pass 32.
      if (nds.queueCount >= kMaxQueueEntries) break;
      DMNdsQueue& q = nds.queues[nds.queueCount];
      nds.queueCount = nds.queueCount + 1;
      q.portType = own;
      set_field(q.queue, name);
    }
    if (nds.printerCount >= 3) continue;
    DMNdsPrinter& p = nds.printers[nds.printerCount];
    nds.printerCount = nds.printerCount + 1;
    p.portType = own;
    set_field(p.name, nds_printer[i]);
    set_field(p.context, nds_printer_context[i]);
  }
  nds.size = sizeof nds;
  if (const int rc = DMConfigNDSPS(device_id_, &nds); rc != 0) {
    display_error(rc);
    return false;
  }
  return true;
}

// --- bindery print server --------------------------------------------------------

bool CUiPropSheetBaseClass::PrepareBindery() {
  // Unlike the directory path this asks for no directory login, but needs at least one file server
  // the user supervises. The list fetched here serves only that check; read_bindery fetches its
  // own.
  ui::WaitCursor wait;
  if (NWCallsInit(nullptr, nullptr) != 0) {
    display_error(2006);
    return false;
  }
  uint32_t mode = 0;
  if (const int rc = DMGetNWPSOperatingMode(device_id_, &mode); rc != 0) {
    display_error(rc);
    return false;
  }
  if (mode == kModeIsDirectory) {
    display_error(2026);
    return false;
  }
  palvor::NwNameList attached;
  if (palvor::ListSupervisorFileServers(attached) == palvor::kNwNoObjects) {
    display_error(2027);
    return false;
  }
  if (!read_bindery()) return false;
  fill_bindery_lists();
  return true;
}

bool CUiPropSheetBaseClass::read_bindery() {
  init_record(bindery);
  const int rc = DMGetBinderyPSConfig(device_id_, &bindery);
  if (read_usable(rc)) return true;
  // Only these two codes lead on to the search for missing file servers; other failures are shown
  // as they are.
  if (rc != kFileServerUnreachable && rc != kFileServerNotConnected) {
    display_error(rc);
    return false;
  }
  // A file server of the configuration is out of this workstation's reach:
  // tell the user which ones to attach to.
  palvor::NwNameList attached;
  palvor::ListSupervisorFileServers(attached);
  DMBpsStatus1 status{};
  status.size = sizeof status;
  if (const int s = DMGetBinderyPSStatus(device_id_, 1, &status); s != 0) {
    display_error(s);
    return false;
  }
  palvor::NwNameList missing;
  const uint32_t count = std::min(uint32_t(status.count), kMaxQueueEntries);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string name = field_text(status.entry[i].name);
    // Blank names, servers already attached and repeats are left out: with FS1 attached, the
    // entries FS1, FS3, FS3 leave just FS3.
    if (name.empty() || palvor::list_holds(attached, name) || palvor::list_holds(missing, name)) continue;
    missing.push_back(name);
  }
  if (!missing.empty()) palvor::CUiConnectServersDlg(missing, nullptr, wizard_dialogs()).DoModal();
  // The answer is false even after the dialog was shown, because the record has not been read. The
  // user stays on the type page, and the next Next runs every check again.
  return false;
}

void CUiPropSheetBaseClass::fill_bindery_lists() {
  bindery_fs_->primary = field_text(bindery.primaryFileServer);
  const uint32_t queues = std::min(uint32_t(bindery.queueCount), kMaxQueueEntries);
  for (int i = 0; i < port_count; ++i) {
    const int as = read_as_type(i);
    if (as < kPortSerial || as > kPortParallel2) continue;
    const uint32_t own = own_type(i);
    bnd_queues[i].clear();
    bnd_loaded[i].clear();
    bnd_servers[i].clear();
    bnd_loaded_servers[i].clear();
    for (uint32_t q = 0; q < queues; ++q) {
      const DMBpsQueue& e = bindery.queues[q];
      if (e.portType != own) continue;
      // Queue and file server are pushed in step, so the same index in both lists describes one
      // queue. SaveBindery relies on this pairing, and whatever changes one list must change the
      // other.
      bnd_queues[i].push_back(field_text(e.queue));
      bnd_loaded[i].push_back(bnd_queues[i].back());
      bnd_servers[i].push_back(field_text(e.fileServer));
      bnd_loaded_servers[i].push_back(bnd_servers[i].back());
    }
  }
}

bool CUiPropSheetBaseClass::SaveBindery() {
  if (bindery.scanInterval == 0) bindery.scanInterval = kDefaultScanInterval;
  set_field(bindery.primaryFileServer, bindery_fs_->primary);
  bindery.queueCount = 0;
  // The users to notify and each port's notify flags were read from the
  // device and are not shown here: they are written back as read.
  for (int i = 0; i < port_count; ++i) {
    const bool chosen = read_as_type(i) == port;
    // Both lists must come from the same choice, working or loaded; mixing them would pair queues
    // with the wrong file servers.
    const auto& queues = chosen ? bnd_queues[i] : bnd_loaded[i];
    const auto& servers = chosen ? bnd_servers[i] : bnd_loaded_servers[i];
    const uint32_t own = own_type(i);
    for (size_t k = 0; k < queues.size() && k < servers.size(); ++k) {
      // This leaves only the inner loop, so the ports that follow still get their slot below when
      // the queue array is full.
      if (bindery.queueCount >= kMaxQueueEntries) break;
      DMBpsQueue& q = bindery.queues[bindery.queueCount];
      bindery.queueCount = bindery.queueCount + 1;
      q.portType = own;
      set_field(q.fileServer, servers[k]);
      set_field(q.queue, queues[k]);
    }
    // Only the type is set, also for a port without queues; the notify flags in the slot remain as
    // read.
    bindery.ports[i].portType = own;
  }
  // Every port's slot is written, so the count covers them all: a reader
  // that trusts it finds each port's flags where they stand.
  bindery.portCount = static_cast<uint32_t>(port_count);
  bindery.size = sizeof bindery;
  ui::WaitCursor wait;
  if (const int rc = DMConfigBinderyPS(device_id_, &bindery); rc != 0) {
    display_error(rc);
    return false;
  }
  return true;
}

}  // namespace gorlan
