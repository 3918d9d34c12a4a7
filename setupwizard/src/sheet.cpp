/*
 * Runs the setup wizard for one device: DoModal loads the device's settings into records and
 * pages, shows the sheet, and on Finish writes the name, the port settings and the one chosen
 * service before resetting the device. The records filled while reading are kept until saving, so
 * a save changes the edited fields and sends the rest back as they were read. The port list has to
 * be read first, since the other readers walk it. A service whose settings could not be read is
 * not marked as offered, and saving it is refused. The reset dialog at the end is a plain timed
 * progress bar that does not query the device.
 */
#include "sheet.h"

#include <cstring>

#include "platform/text.h"
#include "record_fields.h"
#include "resources.h"
#include "wendral.h"

namespace gorlan {

namespace text = platform::text;

namespace {

// The answer of a device that has no settings for a service yet. The readers treat it as a normal
// start with defaults, not as an error.
constexpr int kNotConfigured = 13;
// DMWinsConfig is filled through two separate fields, server1 and server2, so no more than two
// addresses are carried over.
constexpr uint32_t kWinsServersHeld = 2;

using record_fields::field_text;
using record_fields::init_record;
using record_fields::set_field;

void display_error(unsigned code) { UiDisplayError(code, 0); }

// The bytes 4 to 15 of a port entry: the serial settings.
uint8_t* serial_bytes(DMPortEntry& e) { return reinterpret_cast<uint8_t*>(&e) + 4; }

// The default share names, by port type.
int default_share_string(int port) {
  // Returns 0 for an unknown type; read_smb passes just the three known ones.
  switch (port) {
    case kPortSerial: return IDS_SHARE_COM1;
    case kPortParallel1: return IDS_SHARE_LPT1;
    case kPortParallel2: return IDS_SHARE_LPT2;
    default: return 0;
  }
}

// Returns 0 for a type without a suffix, which makes MakeChooserNames skip that port.
int chooser_suffix_string(int port) {
  switch (port) {
    case kPortSerial: return IDS_CHOOSER_S1;
    case kPortParallel1: return IDS_CHOOSER_P1;
    case kPortParallel2: return IDS_CHOOSER_P2;
    default: return 0;
  }
}

}  // namespace

// The pointers are stored and used later by DoModal and the save steps, so what they point to must
// outlive the run. A null device makes DoModal fail, and a null result means the caller doesn't
// want the stored name back.
CUiPropSheetBaseClass::CUiPropSheetBaseClass(int caption_id, DeviceRef* device,
                                             DeviceInfoRecord* result,
                                             const KnownServerList* known, QWidget* parent,
                                             int first_page)
    : ui::PropertySheet(resources(), caption_id, parent, first_page),
      device_(device),
      result_(result),
      known_(known),
      caption_id_(caption_id) {
  SetWizardMode();
}

CUiPropSheetBaseClass::~CUiPropSheetBaseClass() = default;

// The bound is fixed at 0 to 2 and does not depend on port_count. Outside it the result is 0,
// which matches no Port value.
int CUiPropSheetBaseClass::read_as_type(int index) const {
  if (index < 0 || index > 2) return 0;
  return port_types[index];
}

bool CUiPropSheetBaseClass::has_port(int p) const {
  for (int i = 0; i < port_count; ++i)
    if (port_types[i] == p) return true;
  return false;
}

// The last match wins, and 0 is returned when nothing matches. With port_types 2, 1, 2 and port 2
// this gives 2, while first_chosen_index gives 0.
int CUiPropSheetBaseClass::chosen_port_index() const {
  int found = 0;
  for (int i = 0; i < port_count; ++i)
    if (port_types[i] == port) found = i;
  return found;
}

// Returns -1 when the device lacks the chosen port, so that the save steps can refuse instead of
// writing into entry 0.
int CUiPropSheetBaseClass::first_chosen_index() const {
  for (int i = 0; i < port_count; ++i)
    if (port_types[i] == port) return i;
  return -1;
}

// The answer depends on the choices made so far: leaving kPageMsDomain leads straight to
// kPageMsPortName on a one-port device, but to kPagePortSelect when port_count is 2.
int CUiPropSheetBaseClass::GetNextPage(int page_id) const { return NextPage(page_id, route()); }

int CUiPropSheetBaseClass::GetPortNameId() const {
  switch (port) {
    case kPortSerial: return IDS_THE_SERIAL_PORT;
    case kPortParallel1: return port_count > 1 ? IDS_PARALLEL_PORT_1 : IDS_THE_PARALLEL_PORT;
    case kPortParallel2: return IDS_PARALLEL_PORT_2;
    default: return 0;
  }
}

// The members own the pages, and each page gets a pointer back to this sheet. They must exist
// before read_configuration, which stores the loaded values directly in them.
void CUiPropSheetBaseClass::create_pages() {
  welcome_ = std::make_unique<CUiWizWelcomePage>(this);
  name_ = std::make_unique<CUiQbNamePage>(this, known_);
  service_page_ = std::make_unique<CUiServicePage>(this);
  domain_ = std::make_unique<CUiMsDomainPage>(this);
  novell_type_ = std::make_unique<CUiNovellTypePage>(this);
  zone_ = std::make_unique<CUiATalkZonePage>(this);
  ip_ = std::make_unique<CUiIpAddressPage>(this);
  nds_context_ = std::make_unique<CUiNDSContextPage>(this);
  bindery_fs_ = std::make_unique<CUiBinderyFSPage>(this);
  port_page_ = std::make_unique<CUiPortSelectPage>(this);
  share_ = std::make_unique<CUiMsPortNamePage>(this);
  nds_queue_ = std::make_unique<CUiNDSQueuePage>(this);
  bindery_queue_ = std::make_unique<CUiBinderyQueuePage>(this);
  atk_port_ = std::make_unique<CUiAtkPortPage>(this);
  speed_ = std::make_unique<CUiLptPortSpeedPage>(this);
  serial_ = std::make_unique<CUiComPortPage>(this);
  finish_ = std::make_unique<CUiFinishPage>(this);
  for (ui::PropertyPage* p : std::initializer_list<ui::PropertyPage*>{
           welcome_.get(), name_.get(), service_page_.get(), domain_.get(), novell_type_.get(),
           zone_.get(), ip_.get(), nds_context_.get(), bindery_fs_.get(), port_page_.get(),
           share_.get(), nds_queue_.get(), bindery_queue_.get(), atk_port_.get(), speed_.get(),
           serial_.get(), finish_.get()})
    AddPage(p);
}

// Returns kRunFailed for a missing or unreachable device and for a failed save or reset,
// kRunCancelled when the sheet closes other than by Finish, and otherwise one of the two saved
// codes.
int CUiPropSheetBaseClass::DoModal() {
  std::memset(device_id_, 0, sizeof device_id_);
  std::memset(device_name_, 0, sizeof device_name_);
  if (!device_) return kRunFailed;
  // Despite the name, a nonzero answer is the failure case here.
  if (DMIsBrellocAlive(device_->deviceId) != 0) {
    display_error(16);
    return kRunFailed;
  }
  text::copy_field(device_id_, text::field_view(device_->deviceId));
  text::copy_field(device_name_, text::field_view(device_->name));
  create_pages();
  read_configuration();
  SetHelpButton(true);
  if (ui::PropertySheet::DoModal() != ui::ID_WIZFINISH) return kRunCancelled;
  if (!save()) return kRunFailed;
  // The settings are already written at this point, so a kRunFailed from here does not mean the
  // device is unchanged.
  const int rc = DMResetBrelloc(device_->deviceId);
  if (rc != 0) {
    display_error(static_cast<unsigned>(rc));
    return kRunFailed;
  }
  return finish_choice == kFinishClose ? kRunSavedClose : kRunSavedAgain;
}

bool CUiPropSheetBaseClass::OnInitDialog() {
  ui::PropertySheet::OnInitDialog();
  Retitle(field_text(device_name_));
  return true;
}

// An empty name falls back to the device id. The title is set on each page as well as on the
// sheet, so both show the same text.
void CUiPropSheetBaseClass::Retitle(const std::string& name) {
  const std::string shown = name.empty() ? field_text(device_id_) : name;
  const std::string title =
      resources().string(caption_id_) + resources().string(IDS_TITLE_SEPARATOR) + shown;
  for (int i = 0; i < GetPageCount(); ++i) SetPageTitle(GetPage(i), title);
  SetTitle(title);
}

// --- reading -------------------------------------------------------------------

void CUiPropSheetBaseClass::read_configuration() {
  // Must come first: the SMB and AppleTalk readers use port_count and port_list to build default
  // entries.
  read_ports();
  read_smb();
  read_tcpip();
  read_apple();
  // The NetWare configurations are read when the type page is left.
  offered_[kServiceNovell] = true;
  name_->name = device_display_name();
}

void CUiPropSheetBaseClass::read_ports() {
  init_record(port_list);
  int rc = DMGetPorts(device_id_, &port_list);
  if (rc != 0) {
    display_error(static_cast<unsigned>(rc));
    return;
  }
  // Never more ports than the list holds, whatever the device answered.
  port_count = static_cast<int>(std::min<uint32_t>(port_list.count, 3));
  for (int i = 0; i < port_count; ++i) {
    // port_types holds the type the wizard works with, where an internal port counts as parallel
    // port 1. port_list keeps the device's own code, which is what the default records are filled
    // with.
    const uint32_t t = port_list.portType[i];
    port_types[i] = t == DM_PORT_INTERNAL ? kPortParallel1 : static_cast<int>(t);
  }
  // Only the device's own ports are offered: a device without parallel
  // port 1 starts on its first port.
  if (port_count > 0 && !has_port(port)) port = port_types[0];

  init_record(port_config);
  rc = DMGetPortConfig(device_->deviceId, &port_config);
  if (rc == kNotConfigured) {
    // Not set yet: the device's defaults, one entry per port.
    port_config.count = static_cast<uint32_t>(port_count);
    for (int i = 0; i < port_count; ++i) port_config.entry[i].portType = port_list.portType[i];
    // The defaults count as read, so save_port_settings will write them with the user's choice
    // filled in.
    port_config_read_ = true;
    return;
  }
  if (rc != 0) {
    display_error(static_cast<unsigned>(rc));
    return;
  }
  port_config_read_ = true;
  // Entries are paired with the port list by position, not by the portType stored in the entry.
  for (int i = 0; i < port_count; ++i) {
    DMPortEntry& e = port_config.entry[i];
    switch (port_list.portType[i]) {
      // Twelve bytes are bytes 4 to 15 of the entry; the save step copies the same range back.
      case kPortSerial: std::memcpy(&serial_->serial, serial_bytes(e), 12); break;
      case kPortParallel1: speed_->speed_parallel1 = static_cast<int>(uint32_t(e.speed)); break;
      case kPortParallel2: speed_->speed_parallel2 = static_cast<int>(uint32_t(e.speed)); break;
      default: break;
    }
  }
}

void CUiPropSheetBaseClass::read_smb() {
  init_record(smb);
  const int rc = DMGetSMBPSConfig(device_id_, 0, &smb);
  if (rc == kNotConfigured) {
    smb.count = static_cast<uint32_t>(port_count);
    for (int i = 0; i < port_count; ++i) {
      smb.port[i].portType = port_list.portType[i];
      smb.port[i].szShare[0] = 0;
      smb.port[i].szDescription[0] = 0;
    }
    domain_->workgroup = resources().string(IDS_WORKGROUP);
    // All three shares get a default name, even for ports this device lacks, so the share page has
    // a name whichever port is chosen.
    for (int p : {kPortSerial, kPortParallel1, kPortParallel2})
      *share_->share_of(p) = resources().string(default_share_string(p));
    offered_[kServiceMicrosoft] = true;
    return;
  }
  // Returning before offered_ is set keeps save_service from overwriting a configuration that
  // could not be read.
  if (rc != 0) {
    display_error(2003);
    return;
  }
  offered_[kServiceMicrosoft] = true;
  domain_->workgroup = field_text(smb.szWorkgroup);
  // Matched by the type in each entry, not by position; a type for which share_of gives null is
  // skipped.
  for (int i = 0; i < port_count; ++i)
    if (std::string* s = share_->share_of(static_cast<int>(uint32_t(smb.port[i].portType))))
      *s = field_text(smb.port[i].szShare);
}

void CUiPropSheetBaseClass::read_tcpip() {
  init_record(tcpip);
  const int rc = DMGetTcpipConfig(device_id_, 0, &tcpip);
  if (rc == 0) {
    ip_->tcpip = tcpip;
    // Remembered because the page may change the methods, and keep_dhcp_wins_servers needs to know
    // what the device used before.
    methods_at_load = static_cast<int>(uint32_t(tcpip.methods));
    offered_[kServiceIp] = true;
    return;
  }
  // -1 marks the earlier methods as unknown, which turns off the WINS carry-over after saving.
  methods_at_load = -1;
  if (rc == kNotConfigured) {
    ip_->tcpip = tcpip;
    offered_[kServiceIp] = true;
    return;
  }
  display_error(2001);
}

void CUiPropSheetBaseClass::read_apple() {
  init_record(apple);
  const int rc = DMGetApplePSConfig(device_id_, 0, &apple);
  if (rc != 0 && rc != kNotConfigured) {
    display_error(2020);
    return;
  }
  offered_[kServiceAppleTalk] = true;
  apple_configured = rc == 0;
  if (rc == kNotConfigured) {
    // A device without the service answers no port entries: give each of
    // its ports its own entry, not enabled.
    apple.count = static_cast<uint32_t>(port_count);
    for (int i = 0; i < port_count; ++i) {
      apple.port[i].portType = port_list.portType[i];
      apple.port[i].on = 0;
    }
  }
  // Runs for a configured device and for one given default entries. The page gets its own copies,
  // and save_apple takes back the one for the chosen port.
  zone_->zone = field_text(apple.szZone);
  for (int i = 0; i < port_count; ++i)
    if (DMApplePsPort* e = atk_port_->entry_of(port_types[i])) *e = apple.port[i];
}

// Builds each name from the entered printer name, or the device id if that is empty, plus the
// port's suffix. Record and page copy are both updated so they stay in step.
void CUiPropSheetBaseClass::MakeChooserNames() {
  std::string base = name_->name;
  if (base.empty()) base = field_text(device_id_);
  for (int i = 0; i < port_count; ++i) {
    const int suffix = chooser_suffix_string(port_types[i]);
    if (suffix == 0) continue;
    set_field(apple.port[i].szChooserName, base + resources().string(suffix));
    if (DMApplePsPort* e = atk_port_->entry_of(port_types[i])) *e = apple.port[i];
  }
}

// --- saving --------------------------------------------------------------------

bool CUiPropSheetBaseClass::save() {
  ui::WaitCursor wait;
  // A failure to store the name or port settings is shown to the user but does not stop the run;
  // the result comes from save_service alone.
  save_name();
  save_port_settings();
  return save_service();
}

void CUiPropSheetBaseClass::save_name() {
  const std::string name = name_->name;
  // A name equal to the device id, ignoring case, is not an alias. For the id ABC, entering abc or
  // nothing passes null to DMSetBrellocAlias, while Office is stored as the alias.
  const bool alias = !name.empty() && !text::equal_nocase(name, field_text(device_id_));
  const std::string stored = text::from_utf8(name);
  if (DMSetBrellocAlias(device_id_, alias ? stored.c_str() : nullptr) != 0) {
    display_error(2005);
    return;
  }
  // Reached only after the device accepted the name, so the caller's record never shows a name
  // that was refused.
  if (!result_) return;
  std::memset(result_->name, 0, sizeof result_->name);
  text::copy_field(result_->name, alias ? std::string_view(stored)
                                        : text::field_view(device_id_));
}

void CUiPropSheetBaseClass::save_port_settings() {
  // Settings that were never read are not written back as zeros.
  if (!port_config_read_) return;
  // Only entries of the chosen port are changed, but the whole record is sent, so the other ports
  // keep the values that were read.
  for (int i = 0; i < port_count; ++i) {
    if (static_cast<int>(port_list.portType[i]) != port) continue;
    DMPortEntry& e = port_config.entry[i];
    switch (port) {
      case kPortSerial: std::memcpy(serial_bytes(e), &serial_->serial, 12); break;
      case kPortParallel1: e.speed = static_cast<uint32_t>(speed_->speed_parallel1); break;
      case kPortParallel2: e.speed = static_cast<uint32_t>(speed_->speed_parallel2); break;
      default: break;
    }
  }
  port_config.size = sizeof port_config;
  const int rc = DMSetPortConfig(device_id_, &port_config);
  if (rc != 0) display_error(static_cast<unsigned>(rc));
}

bool CUiPropSheetBaseClass::save_service() {
  // The range check must come before offered_ is indexed. A service that is not offered fails
  // without a message here, as its reader has already shown one.
  if (service < 0 || service > kServiceIp || !offered_[service]) return false;
  switch (service) {
    case kServiceMicrosoft: return save_smb();
    case kServiceAppleTalk: return save_apple();
    case kServiceIp: return save_tcpip();
    case kServiceNovell:
      if (netware_mode == kModeNds) return SaveNds();
      if (netware_mode == kModeBindery) return SaveBindery();
      return false;
    default: return false;
  }
}

bool CUiPropSheetBaseClass::save_smb() {
  const int index = first_chosen_index();
  if (index < 0) {
    // The chosen port is not on the device: nothing would be configured.
    display_error(2004);
    return false;
  }
  set_field(smb.szWorkgroup, domain_->workgroup);
  // Just the chosen port's share goes into the record; edits to other share names stay in the
  // page.
  set_field(smb.port[index].szShare, *share_->share_of(port));
  if (DMConfigSMBPS(device_id_, 0, &smb) != 0) {
    display_error(2004);
    return false;
  }
  return true;
}

bool CUiPropSheetBaseClass::save_apple() {
  const int index = first_chosen_index();
  if (index < 0) {
    display_error(2021);
    return false;
  }
  set_field(apple.szZone, zone_->zone);
  // The page's entry replaces the record's entry, so the port is enabled afterwards. Other ports
  // keep their own on value.
  apple.port[index] = *atk_port_->entry_of(port);
  apple.port[index].on = 1;
  if (DMConfigApplePS(device_id_, 0, &apple) != 0) {
    display_error(2021);
    return false;
  }
  return true;
}

bool CUiPropSheetBaseClass::save_tcpip() {
  tcpip = ip_->tcpip;
  // Set after the assignment, which has just overwritten the size with the page's copy.
  tcpip.size = sizeof tcpip;
  if (DMConfigTcpip(device_id_, 0, &tcpip) != 0) {
    display_error(2002);
    return false;
  }
  // Runs once the new address settings are accepted; its outcome does not affect the result of the
  // save.
  keep_dhcp_wins_servers();
  return true;
}

// A device that leaves DHCP for a fixed address keeps the WINS servers DHCP
// gave it, as manual ones. Only when the device was known to use DHCP.
void CUiPropSheetBaseClass::keep_dhcp_wins_servers() {
  // The sign test is needed because -1 has all its bits set, so the mask alone would take an
  // unknown state for DHCP.
  if (methods_at_load < 0 || (methods_at_load & DM_IP_DHCP) == 0) return;
  if (uint32_t(tcpip.methods) != DM_IP_FIXED) return;
  DMWinsStatus status{};
  status.size = sizeof status;
  if (DMGetWINSStatus(device_id_, 0, &status) != 0) return;
  // Servers that did not come from DHCP, or an empty list, leave the WINS configuration alone.
  if (uint32_t(status.mode) != DM_WINS_DHCP || uint32_t(status.count) == 0) return;
  DMWinsConfig wins{};
  wins.size = sizeof wins;
  wins.mode = DM_WINS_MANUAL;
  // With three servers reported, n is 2: both fields are filled and count says 2. With one,
  // server2 stays zero from the initialisation.
  const uint32_t n = std::min<uint32_t>({uint32_t(status.count), kWinsServersHeld, 16});
  if (n > 0) std::memcpy(wins.server1, status.server[0], 4);
  if (n > 1) std::memcpy(wins.server2, status.server[1], 4);
  wins.count = n;
  DMSetWINSConfig(device_id_, &wins);
}

// --- resetting -----------------------------------------------------------------

namespace {
constexpr int kResetTimer = 1;
}

// Closing early ends the dialog with IDCANCEL, and the timer is stopped first so that no later
// tick counts on.
CUiResetDlg::CUiResetDlg() : ui::Dialog(resources(), kResetDialog) {
  MapCommand(kResetClose, ui::Notify::Clicked, [this] {
    KillTimer(kResetTimer);
    EndDialog(ui::IDCANCEL);
  });
}

bool CUiResetDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  if (auto* bar = GetDlgItem(kResetProgress)) bar->setProperty("maximum", kSteps);
  // Each tick moves the bar by one step, so the bar shows elapsed time and not the device's real
  // progress.
  SetTimer(kResetTimer, 1000);
  return true;
}

void CUiResetDlg::OnTimer(int id) {
  if (id != kResetTimer) return;
  ++steps_;
  if (auto* bar = GetDlgItem(kResetProgress)) bar->setProperty("value", steps_);
  // Reaching kSteps ends the dialog with IDOK, which lets the caller tell a full wait from an
  // early close.
  if (steps_ >= kSteps) {
    KillTimer(kResetTimer);
    EndDialog(ui::IDOK);
  }
}

}  // namespace gorlan
