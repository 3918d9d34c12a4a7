/*
 * Builds and runs the property sheet of one print server. CUiQbProp::DoModal reads the port list
 * and port configuration, makes the pages that fit the ports and capabilities, and runs the sheet.
 * Port pages only collect values in their members; after OK their WriteBack methods fill one port
 * record, which is sent in a single call and followed by a reset. The general, token-ring and
 * diagnostics pages send their own settings from OnOK. Every page added through adopt shares the
 * sheet's failed_ flag, which decides what the closing reset dialog is told.
 */
#include "qbprop.h"

#include "rbl_pages.h"

#include <QLineEdit>

#include <cctype>
#include <cstdio>

#include "wendral.h"

namespace palvor {

namespace {

// The control that shows the print server's name: 1244 on the general, parallel and serial pages,
// 1041 on the internal card and diagnostics pages.
constexpr int kLabel1244 = 1244;
constexpr int kLabel1041 = 1041;

// The characters a print-server name cannot hold.
constexpr const char kNameRefused[] = " \"`@!#$%&'()*+,./:;<=>?[]^{}|~\\";
// sizeof counts the terminating zero, hence the minus 1. The check turns a slip in the escaped
// quote or backslash into a build error.
static_assert(sizeof kNameRefused - 1 == 31);
// The characters the address edit refuses as they are typed (the address
// is checked whole when the page is left).
constexpr const char kLaaRefused[] =
    "GHIJKLMNOPQRSTUVWXYZghijklmnopqrstuvwxyz`@~!#$%^&*()_+-={}[]|\\:',.<>?/";

// For reads only: a print server without a stored configuration is no error, and the page then
// opens on the empty values set before the call.
bool ok_or_not_configured(int rc) { return rc == 0 || rc == DM_ERR_NOT_CONFIGURED; }
QLineEdit* line(const ui::DialogBase& page, int id) { return page.item<QLineEdit>(id); }

// Parallel speed codes and their radios, in the order OK tests them.
struct Speed {
  // The value kept in the port entry's speed field.
  uint32_t code;
  int radio;
};
constexpr Speed kSpeeds[] = {{4, 1182}, {1, 1181}, {2, 1180}, {3, 1184}, {5, 1179}};
// At this speed the parallel page clears ECP and disables its check box.
constexpr uint32_t kSoftwareControlled = 4;

// {code, string} of the baud rates, in code order.
constexpr CUiIdPair kBaud[] = {{1, 59170}, {2, 59171}, {4, 59172},  {5, 59173}, {6, 59174},
                               {7, 59175}, {9, 59176}, {11, 59177}, {12, 59178}};
// Built once, on the first call. The 9 is the number of pairs in kBaud and must follow it when a
// rate is added or removed.
const CUiIdMap& baud_map() {
  static const CUiIdMap m(kBaud, 9, IDS_BAUD_9600, 7);
  return m;
}

}  // namespace

// --- general page ------------------------------------------------------------------------

CUiDevInfo::CUiDevInfo(DeviceRef* device, KnownServerList* known)
    : SheetPage(kPageDevInfo, device), known_(known) {}

// Fills the page from the print server. A failed read of the alias, location or contact raises no
// message; the field falls back to the device id or to empty text. The name edit gets its refused
// characters and its limit of 15 before it is attached to control 1124.
bool CUiDevInfo::OnInitDialog() {
  name_edit_.SetRefused(kNameRefused);
  name_edit_.SetTextLimit(15);
  name_edit_.SubclassDlgItem(1124, *this);
  SheetPage::OnInitDialog();

  char alias[98] = {};
  std::string name;
  if (DMGetBrellocAlias(this->name(), alias, sizeof alias) == 0) {
    // Ends the text inside the buffer even if the call filled all 98 bytes; the two 258-byte
    // buffers below get the same treatment.
    alias[sizeof alias - 1] = 0;
    name = field_text(alias);
  }
  // Without an alias the device id is shown as the name. OnOK relies on this when it treats the
  // id, typed as a name, as no alias.
  if (name.empty()) name = device_id(device());
  name_ = name;
  SetDlgItemText(1124, name);
  SetDlgItemText(kLabel1244, name);

  char location[258] = {};
  char contact[258] = {};
  if (DMGetBrellocLocation(this->name(), location, sizeof location) != 0) location[0] = 0;
  if (DMGetBrellocContact(this->name(), contact, sizeof contact) != 0) contact[0] = 0;
  location[sizeof location - 1] = contact[sizeof contact - 1] = 0;
  location_ = field_text(location);
  SetDlgItemText(1125, location_);
  SetDlgItemText(1126, field_text(contact));
  // Watching starts after the fields are filled, so that the text put in here is the starting
  // point and OnOK writes only what the user changed.
  for (int id : {1124, 1125, 1126}) watch_.watch(*this, id);

  has_recovery_ = DMGetBrellocCaps(this->name(), DMCAP_AUTO_RECOVERY) != 0;
  if (has_recovery_) {
    uint32_t value = 0;
    // A failed read is taken as switched on. OnOK compares against this value, so leaving the box
    // ticked then writes nothing.
    if (DMGetAutoRecovery(this->name(), &value) != 0) value = 1;
    recovery_ = value;
    CheckDlgButton(1202, value ? 1 : 0);
  } else {
    ShowDlgItem(1202, false);
  }
  return true;
}

// Tells whether another known print server already has this name. The name is converted to the
// encoding of the records first, and case is ignored, so "LAB1" clashes with "lab1". Without a
// known-server list nothing can clash.
bool CUiDevInfo::NameInUse(const std::string& name) const {
  if (!known_) return false;
  ui::WaitCursor wait;
  const std::string cp = platform::text::from_utf8(name);
  for (const DeviceInfoRecord* r : known_->items) {
    if (!r) continue;
    const auto id = platform::text::field_view(r->deviceId);
    const auto other = platform::text::field_view(r->name);
    // The list can hold this print server too; its own record is skipped by device id, or keeping
    // the present name would count as a clash.
    if (platform::text::equal_nocase(id, platform::text::field_view(device()->deviceId))) continue;
    if (platform::text::equal_nocase(other, cp)) return true;
  }
  return false;
}

// Returning false keeps the user on the page, with the name selected for retyping. An empty name
// passes, since OnOK takes it as a request to remove the alias.
bool CUiDevInfo::OnKillActive() {
  const std::string name = platform::text::to_utf8(name_edit_.GetValidText());
  if (!name.empty() && NameInUse(name)) {
    show_string(IDS_NAME_IN_USE, ui::MB_OK);
    GotoDlgCtrl(1124);
    if (QLineEdit* e = line(*this, 1124)) e->selectAll();
    return false;
  }
  return SheetPage::OnKillActive();
}

// Writes each edited field by a separate call. A failure is shown and noted through write_failed,
// but the remaining fields are still tried, so one refused value does not hold back the others.
void CUiDevInfo::OnOK() {
  const std::string name = platform::text::to_utf8(name_edit_.GetValidText());
  name_ = name;
  if (watch_.edited(*this, 1124)) {
    const std::string cp = platform::text::from_utf8(name);
    // An empty name or the device's own id both mean no alias, and a null pointer is passed in
    // place of text.
    const bool clear = cp.empty() || platform::text::equal_nocase(cp, platform::text::field_view(
                                                                          device()->deviceId));
    const int rc = DMSetBrellocAlias(this->name(), clear ? nullptr : cp.c_str());
    if (rc == 0) {
      // The device record follows only after the print server accepted the name, so a failed write
      // leaves the old name there.
      set_field(device()->name, clear ? std::string() : name);
    } else {
      show_general_result(rc);
      write_failed();
    }
  }
  const std::string location = GetDlgItemText(1125);
  // Kept whether or not it was edited, because DoModal hands it on after the sheet closes.
  location_ = location;
  if (watch_.edited(*this, 1125)) {
    const int rc = DMSetBrellocLocation(this->name(), platform::text::from_utf8(location).c_str());
    if (rc != 0) {
      show_general_result(rc);
      write_failed();
    }
  }
  if (watch_.edited(*this, 1126)) {
    const int rc =
        DMSetBrellocContact(this->name(), platform::text::from_utf8(GetDlgItemText(1126)).c_str());
    if (rc != 0) {
      show_general_result(rc);
      write_failed();
    }
  }
  if (has_recovery_) {
    const uint32_t value = IsDlgButtonChecked(1202) ? 1 : 0;
    // Written only when it differs from the value read when the page opened.
    if (value != recovery_) {
      const int rc = DMSetAutoRecovery(this->name(), value);
      if (rc != 0) {
        show_general_result(rc);
        write_failed();
      }
    }
  }
}

// --- parallel port page ----------------------------------------------------------------------

CUiParPrt::CUiParPrt(DeviceRef* device, const DMPortEntry& entry, bool ecp_offered)
    : SheetPage(kPageParallel, device),
      speed_(entry.speed),
      auto_lf_(entry.parallel.autoLineFeed),
      bidi_(entry.parallel.bidirectional),
      ecp_(ecp_offered ? entry.parallel.ecp : 0),
      ecp_offered_(ecp_offered) {
  // The warning appears only when the click leaves the box ticked; clearing it is silent.
  MapCommand(1113, ui::Notify::Clicked, [this] {
    if (IsDlgButtonChecked(1113)) show_string(IDS_ECP_WARNING, ui::MB_OK);
  });
}

// Shows the values the constructor copied from the port entry; nothing is read from the print
// server here except its capabilities. ECP is hidden when not offered.
bool CUiParPrt::OnInitDialog() {
  SheetPage::OnInitDialog();
  SetDlgItemText(kLabel1244, display_name(device()));
  if (ecp_offered_) {
    if (speed_ == kSoftwareControlled) {
      // Cleared before the box is set below, so an entry that holds both speed 4 and ECP opens
      // with the box empty and disabled.
      ecp_ = 0;
      EnableDlgItem(1113, false);
    }
    CheckDlgButton(1113, ecp_ ? 1 : 0);
  } else {
    ShowDlgItem(1113, false);
  }
  // Without this capability the radio for speed code 5 and its companion control 1047 are hidden.
  if (DMGetBrellocCaps(name(), DMCAP_ULTRA_PARALLEL) == 0) {
    ShowDlgItem(1179, false);
    ShowDlgItem(1047, false);
  }
  int radio = 1180;  // Medium, also for a code 0
  for (const Speed& s : kSpeeds)
    if (s.code == speed_) radio = s.radio;
  // Sets every radio explicitly, so exactly one ends up checked. Speed code 3, for example, gives
  // radio 1184, and a code missing from the table leaves 1180.
  for (const Speed& s : kSpeeds) CheckDlgButton(s.radio, s.radio == radio ? 1 : 0);
  CheckDlgButton(1111, auto_lf_ ? 1 : 0);
  CheckDlgButton(1112, bidi_ ? 1 : 0);
  return true;
}

// Moves the controls into the members only; DoModal sends them later through WriteBack. With no
// radio checked, speed_ keeps its earlier value.
void CUiParPrt::OnOK() {
  for (const Speed& s : kSpeeds) {
    if (IsDlgButtonChecked(s.radio)) {
      speed_ = s.code;
      break;
    }
  }
  auto_lf_ = IsDlgButtonChecked(1111) ? 1 : 0;
  bidi_ = IsDlgButtonChecked(1112) ? 1 : 0;
  if (ecp_offered_) ecp_ = IsDlgButtonChecked(1113) ? 1 : 0;
}

// Fills only the speed and the parallel settings; the port type is set by DoModal. Because the
// members start as copies of the entry, values the user never touched go back as they came. ECP is
// written as 0 where it is not offered.
void CUiParPrt::WriteBack(DMPortEntry& entry) const {
  entry.speed = speed_;
  entry.parallel.autoLineFeed = auto_lf_;
  entry.parallel.bidirectional = bidi_;
  entry.parallel.ecp = ecp_offered_ ? ecp_ : 0;
}

// --- serial port page ------------------------------------------------------------------------

CUiSerialPort::CUiSerialPort(DeviceRef* device, const DMPortEntry& entry)
    : SheetPage(kPageSerial, device),
      baud_(entry.speed),
      parity_(entry.serial.parity),
      handshake_(entry.serial.handshake),
      data_bits_(entry.serial.dataBits),
      stop_bits_(entry.serial.stopBits),
      xon_(entry.serial.xonXoff) {}

namespace {
// A value of the port entry paired with the string that shows it in a combo box.
struct Coded {
  uint32_t code;
  int string;
};
// Inserted at the top one after the other, so they list in reverse.
constexpr Coded kParity[] = {{1, IDS_PARITY_NONE}, {3, IDS_PARITY_EVEN}, {2, IDS_PARITY_ODD}};
// The combo therefore lists codes 4, 3, 2, 1 from the top.
constexpr Coded kHandshake[] = {{1, IDS_HS_DTR}, {2, IDS_HS_RTS}, {3, IDS_HS_DTR_RTS}, {4, IDS_HS_NONE}};

// Fills a combo box and selects the item for the given code. The item data goes to index 0 because
// the string was just inserted there. Selection waits for a second pass and searches by text,
// since each insertion moves the earlier items down. A code missing from the table makes no
// selection.
template <size_t N>
void fill_top(QWidget* combo, const Coded (&items)[N], uint32_t selected) {
  for (const Coded& c : items) {
    ui::InsertString(combo, 0, resources().string(c.string));
    ui::SetItemData(combo, 0, c.code);
  }
  for (const Coded& c : items)
    if (c.code == selected) ui::SetCurSel(combo, ui::FindStringExact(combo, resources().string(c.string)));
}

// Gives the code stored with the selected item, or the fallback when nothing is selected or the
// item carries no data.
uint32_t selected_code(QWidget* combo, uint32_t fallback) {
  const int sel = ui::GetCurSel(combo);
  if (sel < 0) return fallback;
  return ui::GetItemData(combo, sel).value_or(fallback);
}
}  // namespace

bool CUiSerialPort::OnInitDialog() {
  SheetPage::OnInitDialog();
  SetDlgItemText(kLabel1244, display_name(device()));
  QWidget* baud = GetDlgItem(1118);
  for (const CUiIdPair& p : kBaud) {
    const int i = ui::AddString(baud, resources().string(p.second));
    ui::SetItemData(baud, i, static_cast<uint32_t>(p.first));
  }
  // The mask drops the top bit, so the unsigned value always fits a non-negative int.
  const int baud_string = baud_map().LookupSecond(static_cast<int>(baud_ & 0x7FFFFFFF));
  ui::SetCurSel(baud, ui::FindStringExact(baud, resources().string(baud_string)));
  fill_top(GetDlgItem(1103), kParity, parity_);
  fill_top(GetDlgItem(1122), kHandshake, handshake_);
  // Only 1 picks the first button; any other value shows the second. An entry holding 0 therefore
  // comes back from OnOK as 2. The stop bits below work alike.
  CheckRadioButton(1115, 1116, data_bits_ == 1 ? 1115 : 1116);
  CheckRadioButton(1119, 1120, stop_bits_ == 1 ? 1119 : 1120);
  CheckDlgButton(1123, xon_ ? 1 : 0);
  return true;
}

// Collects the controls for WriteBack. With no selection the baud rate becomes code 7, while
// parity and handshake keep the value they had.
void CUiSerialPort::OnOK() {
  baud_ = selected_code(GetDlgItem(1118), 7);
  parity_ = static_cast<uint8_t>(selected_code(GetDlgItem(1103), parity_));
  handshake_ = static_cast<uint8_t>(selected_code(GetDlgItem(1122), handshake_));
  data_bits_ = IsDlgButtonChecked(1116) ? 2 : 1;
  stop_bits_ = IsDlgButtonChecked(1120) ? 2 : 1;
  xon_ = IsDlgButtonChecked(1123) ? 1 : 0;
}

// Leaves the entry's port type alone; DoModal sets it just before this call.
void CUiSerialPort::WriteBack(DMPortEntry& entry) const {
  entry.speed = baud_;
  entry.serial.parity = parity_;
  entry.serial.handshake = handshake_;
  entry.serial.xonXoff = xon_;
  entry.serial.dataBits = data_bits_;
  entry.serial.stopBits = stop_bits_;
}

// --- internal card page --------------------------------------------------------------------------

CUiMioPrt::CUiMioPrt(DeviceRef* device, const DMPortEntry& entry)
    : SheetPage(kPageMio, device), bidi_(entry.speed) {}

// An internal port keeps its one switch in the entry's speed field, which is where the constructor
// took bidi_ from.
bool CUiMioPrt::OnInitDialog() {
  SheetPage::OnInitDialog();
  SetDlgItemText(kLabel1041, display_name(device()));
  CheckDlgButton(1082, bidi_ ? 1 : 0);
  return true;
}

// Reduces the switch to 0 or 1 and leaves the sending to DoModal.
void CUiMioPrt::OnOK() { bidi_ = IsDlgButtonChecked(1082) ? 1 : 0; }

// --- token-ring page ------------------------------------------------------------------------------

namespace {
// Values of the record's further field, one for each routing radio: 192 for 1160, 224 for 1161 and
// 128 for 1162. SetRoutes turns them into a checked radio and OnOK turns the radio back.
constexpr uint32_t kRouteAllRoutes = 192;
constexpr uint32_t kRouteNonBroadcast = 224;
constexpr uint32_t kRouteAllBroadcast = 128;

// Turns exactly 12 hex digits into six bytes, without separators. "400012345678" gives 0x40 first
// and passes, while "800000000000" gives 0x80 and is refused. A refusal over the first byte still
// leaves all six written to out, so callers that need a valid address must look at the result.
bool parse_laa(const std::string& text, uint8_t (&out)[6]) {
  if (text.size() != 12) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  // Every character is known to be a hex digit by now, so stoi cannot throw on a pair.
  for (int i = 0; i < 6; ++i)
    out[i] = static_cast<uint8_t>(std::stoi(text.substr(static_cast<size_t>(i) * 2, 2), nullptr, 16));
  // A locally administered individual address: the two top bits 01.
  return out[0] >= 0x40 && out[0] <= 0x7F;
}
}  // namespace

CUiTokenRing::CUiTokenRing(DeviceRef* device) : SheetPage(kPageTokenRing, device) {
  // The 0 matches no route value, so a click changes only whether the radios are enabled and keeps
  // the one already checked.
  MapCommand(1163, ui::Notify::Clicked, [this] { SetRoutes(0); });
  MapCommand(1157, ui::Notify::Clicked, [this] { EnableDlgItem(1156, IsDlgButtonChecked(1157) != 0); });
}

bool CUiTokenRing::OnInitDialog() {
  laa_edit_.SetRefused(kLaaRefused);
  laa_edit_.SetTextLimit(12);
  laa_edit_.SubclassDlgItem(1156, *this);
  SheetPage::OnInitDialog();
  // Prepared before the call, so that a print server that is not configured yet shows an empty
  // record.
  init_record(record_);
  const int rc = DMGetTokenRingConfig(name(), &record_);
  if (!ok_or_not_configured(rc)) {
    show_general_result(rc);
    // The page takes itself off the sheet when its settings cannot be read. The object stays
    // alive, as the sheet's pages_ still owns it. The diagnostics page does the same.
    GetParentSheet()->RemovePage(this);
    return false;
  }
  CheckDlgButton(1163, record_.sourceRouting == 1 ? 1 : 0);
  CheckDlgButton(1158, record_.earlyTokenRelease == 1 ? 1 : 0);
  CheckDlgButton(1157, record_.laaInUse == 1 ? 1 : 0);
  if (record_.laaInUse == 1) {
    // Twelve digits and the terminating zero.
    char text[13];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", record_.address[0],
                  record_.address[1], record_.address[2], record_.address[3], record_.address[4],
                  record_.address[5]);
    SetDlgItemText(1156, text);
  }
  EnableDlgItem(1156, record_.laaInUse == 1);
  // Has to come after box 1163 is set, because SetRoutes reads that box to decide whether the
  // radios are enabled.
  SetRoutes(record_.further);
  return true;
}

// Enables the three routing radios only with source routing ticked, and never on the two models
// named here. When they are disabled it returns before touching which one is checked.
void CUiTokenRing::SetRoutes(uint32_t option) {
  const bool on = IsDlgButtonChecked(1163) != 0 && device()->typeCode != DM_MODEL_COLVY &&
                  device()->typeCode != DM_MODEL_SENDRA;
  for (int id : {1160, 1161, 1162}) EnableDlgItem(id, on);
  if (!on) return;
  if (option == kRouteAllBroadcast) CheckRadioButton(1160, 1162, 1162);
  if (option == kRouteAllRoutes) CheckRadioButton(1160, 1162, 1160);
  if (option == kRouteNonBroadcast) CheckRadioButton(1160, 1162, 1161);
}

// Checks the address only if its use is ticked, so leftover text in the disabled edit does not
// trap the user on the page. The parsed bytes are dropped; OnOK parses again.
bool CUiTokenRing::OnKillActive() {
  if (IsDlgButtonChecked(1157)) {
    uint8_t address[6];
    if (!parse_laa(GetDlgItemText(1156), address)) {
      show_string(IDS_LAA_INVALID, ui::MB_ICONHAND);
      GotoDlgCtrl(1156);
      return false;
    }
  }
  return SheetPage::OnKillActive();
}

// Builds a fresh record from the controls and sends it whole, whether or not anything changed.
void CUiTokenRing::OnOK() {
  DMTokenRingConfig out;
  init_record(out);
  out.sourceRouting = IsDlgButtonChecked(1163) ? 1 : 0;
  out.earlyTokenRelease = IsDlgButtonChecked(1158) ? 1 : 0;
  out.laaInUse = IsDlgButtonChecked(1157) ? 1 : 0;
  if (out.laaInUse) parse_laa(GetDlgItemText(1156), out.address);
  // Without source routing the further field keeps the value init_record gave it. With it, 128 is
  // sent for radio 1162 and also when none of the three is checked.
  if (out.sourceRouting) {
    out.further = IsDlgButtonChecked(1160)   ? kRouteAllRoutes
                  : IsDlgButtonChecked(1161) ? kRouteNonBroadcast
                                             : kRouteAllBroadcast;
  }
  const int rc = DMConfigTokenRing(name(), &out);
  if (rc != 0) {
    show_general_result(rc);
    write_failed();
  }
}

// --- diagnostics page -------------------------------------------------------------------------------

CUiDiagPage::CUiDiagPage(DeviceRef* device) : SheetPage(kPageDiag, device) {
  MapCommand(1166, ui::Notify::Clicked, [this] { EnableDlgItem(1167, IsDlgButtonChecked(1166) != 0); });
  MapCommand(1168, ui::Notify::Clicked, [this] { OnPrint(); });
}

// Offers the print server's own ports as targets and selects the configured one. The page removes
// itself if either the ports or the settings cannot be read.
bool CUiDiagPage::OnInitDialog() {
  SheetPage::OnInitDialog();
  ui::WaitCursor wait;
  SetDlgItemText(kLabel1041, display_name(device()));
  DMPortList ports;
  init_record(ports);
  if (DMGetPorts(name(), &ports) != 0) {
    show_string(IDS_DIAG_NO_PORTS, ui::MB_ICONHAND);
    GetParentSheet()->RemovePage(this);
    return false;
  }
  uint32_t enabled = 0;
  uint32_t port = 0;
  const int rc = DMGetDiagPageConfig(name(), &enabled, &port);
  if (!ok_or_not_configured(rc)) {
    show_general_result(rc);
    GetParentSheet()->RemovePage(this);
    return false;
  }
  QWidget* combo = GetDlgItem(1167);
  // At most three ports are taken, the same limit DoModal applies.
  const uint32_t count = std::min<uint32_t>(ports.count, 3);
  for (uint32_t i = 0; i < count; ++i) {
    const int label = port_label_string(ports.portType[i]);
    // A port type without a label string is left out, so combo positions can differ from port
    // positions. The type is stored with each item for SelectedPort to read back.
    if (label == 0) continue;
    const int at = ui::AddString(combo, resources().string(label));
    ui::SetItemData(combo, at, ports.portType[i]);
  }
  // A port that has no label or is not in the list falls back to the first item.
  const int configured = port_label_string(port);
  int sel = configured ? ui::FindStringExact(combo, resources().string(configured)) : -1;
  ui::SetCurSel(combo, sel < 0 ? 0 : sel);
  CheckDlgButton(1166, enabled ? 1 : 0);
  EnableDlgItem(1167, enabled != 0);
  return true;
}

// Returns the port type stored with the selected item, or 0 when there is none.
uint32_t CUiDiagPage::SelectedPort() const {
  QWidget* combo = GetDlgItem(1167);
  const int sel = ui::GetCurSel(combo);
  return sel < 0 ? 0 : ui::GetItemData(combo, sel).value_or(0);
}

// Prints on the port now selected, even if it has not been saved yet. A failure is only shown: it
// does not count as a failed write.
void CUiDiagPage::OnPrint() {
  ui::WaitCursor wait;
  const int rc = DMPrintDiagPage(name(), SelectedPort());
  if (rc != 0) show_general_result(rc);
}

// Sends the port along with the switch even when the switch is off.
void CUiDiagPage::OnOK() {
  ui::WaitCursor wait;
  const int rc = DMConfigDiagPage(name(), IsDlgButtonChecked(1166) ? 1 : 0, SelectedPort());
  if (rc != 0) {
    show_general_result(rc);
    write_failed();
  }
}

// --- the sheet ----------------------------------------------------------------------------------------

CUiQbProp::CUiQbProp(DeviceRef* device, KnownServerList* known)
    : ui::PropertySheet(resources(), kQbPropCaption), device_(device), known_(known) {}

CUiQbProp::~CUiQbProp() = default;

// Ties the page's failure flag to the sheet before adding it, so that a failed write on the page
// reaches DoModal. Ownership stays with general_ or pages_, which must outlive the sheet's run.
void CUiQbProp::adopt(SheetPage& page) {
  page.failure_flag = &failed_;
  AddPage(&page);
}

// Exchanges the remote boot page for the one of another mode while the sheet is open. The new page
// takes over the old one's record, copy and permissions. If none can be made for the mode, the old
// page stays in place.
void CUiQbProp::switch_rbl_page(RblPage& old, uint32_t mode) {
  auto next = make_rbl_page_of(mode, device_, old.record(), old.copy(), old.nds_allowed(),
                               old.netbios_allowed());
  if (!next) return;
  next->switch_mode = old.switch_mode;
  next->failure_flag = &failed_;
  QWidget* w = window();
  // Painting is held back so that the exchange and the activation show as one step.
  if (w) w->setUpdatesEnabled(false);
  ReplacePage(&old, next.get());
  SetActivePage(next.get());
  if (w) w->setUpdatesEnabled(true);
  for (auto& p : pages_)
    if (p.get() == &old) {
      // The switch runs through a callback stored in the old page, so destroying the page here
      // would destroy the function being executed. It is parked in retired_, and the new page
      // takes its slot in pages_.
      retired_.push_back(std::move(p));
      p = std::move(next);
      break;
    }
}

// Returns 0 without showing anything if the ports or the configuration cannot be read. Otherwise
// it returns the sheet's result, which stays IDOK even if a later write fails.
int CUiQbProp::DoModal() {
  SetApplyButton(false);
  SetHelpButton(true);
  const char* name = dm_name(device_);
  {
    ui::WaitCursor wait;
    init_record(ports_);
    init_record(config_);
    if (DMGetPorts(name, &ports_) != 0) return 0;
    // A print server that holds no port configuration yet (13) gets one
    // from its port list, made of each type's empty settings.
    const int rc = DMGetPortConfig(name, &config_);
    if (rc == DM_ERR_NOT_CONFIGURED) init_record(config_);
    else if (rc != 0) return 0;

    general_ = std::make_unique<CUiDevInfo>(device_, known_);
    adopt(*general_);

    // One page per port of the port list. A port the configuration record
    // does not cover starts from empty settings of its type, so that the
    // record written back always matches the port list.
    // The count is copied out of the packed record first: std::min binds
    // its arguments to references, and a packed field may be misaligned.
    const uint32_t listed = ports_.count;
    const uint32_t count = std::min<uint32_t>(listed, 3);
    for (uint32_t i = 0; i < count; ++i) {
      // With two ports listed and one configured, entry 0 is used as read, while entry 1 is zeroed
      // and given its type from the port list.
      if (i >= config_.count) {
        std::memset(&config_.entry[i], 0, sizeof config_.entry[i]);
        config_.entry[i].portType = ports_.portType[i];
      }
      const DMPortEntry& entry = config_.entry[i];
      std::unique_ptr<SheetPage> page;
      switch (ports_.portType[i]) {
        case DM_PORT_SERIAL: page = std::make_unique<CUiSerialPort>(device_, entry); break;
        // Both parallel types share one page class. ECP is offered unless the print server reports
        // the capability that rules it out.
        case DM_PORT_PARALLEL1:
        case DM_PORT_PARALLEL2:
          page = std::make_unique<CUiParPrt>(device_, entry,
                                             DMGetBrellocCaps(name, DMCAP_NO_ECP) == 0);
          break;
        case DM_PORT_INTERNAL: page = std::make_unique<CUiMioPrt>(device_, entry); break;
        // An unknown type gets no page, but its entry stays in config_ and is written back
        // unchanged.
        default: continue;
      }
      adopt(*page);
      SetPageTitle(page.get(), resources().string(port_label_string(ports_.portType[i])));
      // The entry index is kept because skipped types make page positions differ from entry
      // positions. The raw pointer stays valid after the move below, since only ownership changes
      // hands.
      port_pages_.push_back({i, ports_.portType[i], page.get()});
      pages_.push_back(std::move(page));
    }
    if (DMGetBrellocCaps(name, DMCAP_NETWORK_TYPE) == DM_NET_TOKEN_RING) {
      pages_.push_back(std::make_unique<CUiTokenRing>(device_));
      adopt(*pages_.back());
    }
    if (DMGetBrellocCaps(name, DMCAP_DIAG_PAGE) != 0) {
      pages_.push_back(std::make_unique<CUiDiagPage>(device_));
      adopt(*pages_.back());
    }
    if (auto rbl = make_rbl_page(device_, &rbl_, &rbl_read_)) {
      // The page asks for a mode change through this callback, and switch_rbl_page passes it on to
      // each successor.
      rbl->switch_mode = [this](RblPage& old, uint32_t mode) { switch_rbl_page(old, mode); };
      pages_.push_back(std::move(rbl));
      adopt(*pages_.back());
    }
  }

  // Cleared before the sheet runs, as the pages' OnOK calls may set it.
  failed_ = false;
  const int result = ui::PropertySheet::DoModal();
  if (result == ui::IDOK) {
    DMPortConfig out = config_;
    out.size = sizeof out;
    // The count comes from the port list, not from the configuration read, which may have covered
    // fewer ports.
    out.count = static_cast<uint32_t>(std::min<size_t>(ports_.count, 3));
    for (const PortPage& pp : port_pages_) {
      DMPortEntry& entry = out.entry[pp.index];
      entry.portType = pp.type;
      // Only the cast that matches the page's class succeeds, so each entry is filled by one
      // WriteBack.
      if (auto* p = dynamic_cast<CUiParPrt*>(pp.page)) p->WriteBack(entry);
      if (auto* s = dynamic_cast<CUiSerialPort*>(pp.page)) s->WriteBack(entry);
      if (auto* m = dynamic_cast<CUiMioPrt*>(pp.page)) m->WriteBack(entry);
    }
    const int rc = DMSetPortConfig(name, &out);
    if (rc != 0) {
      show_general_result(rc);
    } else {
      // The reset follows only a successful write of the ports. The dialog is also told whether
      // the pages' own writes went through.
      DMResetBrelloc(name);
      CUiResetDlg(!failed_).DoModal();
    }
  }
  // Results for the caller, set after a cancel as well; only the two early returns above leave
  // them untouched.
  name_ = general_->name_text();
  id_ = device_id(device_);
  location_ = general_->location_text();
  cancelled_ = general_->cancelled() || result != ui::IDOK;
  return result;
}

}  // namespace palvor
