/*
 * Shows the network settings of one print server as a property sheet and writes back what the
 * administrator confirms. DoModal picks the pages by device type and capability, and hands each
 * one a pointer to the sheet's failure flag. A page fills its controls from a DM read when it
 * opens, or on first activation for the IP address page. Pages with input to check do so in
 * OnKillActive, and OnOK builds a record from the controls and sends it. A failed write sets the
 * shared flag, which decides what DoModal passes to reset_after_save after OK.
 */
#include "unix_sheet.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

#include "wendral.h"

namespace palvor {

namespace {

constexpr int kDeviceLabel = 1041;

// Error codes of the input checks (shown through the error display).
constexpr unsigned kErrWinsWrite = 2040;
constexpr unsigned kErrWinsRead = 2041;
constexpr unsigned kErrWinsPrimary = 2042;
constexpr unsigned kErrWinsSecondary = 2043;
constexpr unsigned kErrIpAddress = 2044;
constexpr unsigned kErrSubnetMask = 2045;
constexpr unsigned kErrGateway = 2046;
constexpr unsigned kErrNoMethod = 2047;
constexpr unsigned kErrRange = 2000;

// Stands in for a time-out the device reports as 0, and for a field that cannot be read as a
// number on saving. It has to stay between kArpMin and kArpMax, because the page checks the shown
// value against them.
constexpr uint32_t kArpDefault = 30;
constexpr int kArpMin = 5;
constexpr int kArpMax = 60;
constexpr int kArpSpin = 1154;

// A device that has never been configured is a normal case for the pages: they go on with the
// record and show no error message.
bool ok_or_not_configured(int rc) { return rc == 0 || rc == DM_ERR_NOT_CONFIGURED; }
// Families without an operation answer -1 or 1: nothing was there to write.
bool not_available(int rc) { return rc == DM_NOT_AVAILABLE || rc == 1; }

QLineEdit* line(const ui::DialogBase& page, int id) { return page.item<QLineEdit>(id); }
// QLineEdit sets this flag when the user edits and clears it on setText, so text put in by code
// does not count as a change. A control that is not there counts as unmodified.
bool modified(const ui::DialogBase& page, int id) {
  QLineEdit* e = line(page, id);
  return e && e->isModified();
}

// The callers read the result as a state: 2 is a complete address, 1 a partly filled one and 0 a
// blank one. Required addresses are therefore tested with != 2 and optional ones with == 1. A
// control that is not found counts as blank.
int check_fields(const ui::DialogBase& page, int id) {
  auto* c = ip_control(page, id);
  return c ? c->CheckAllFields() : 0;
}

void set_ip_type(const ui::DialogBase& page, int id, int type) {
  if (auto* c = ip_control(page, id)) c->SetIpType(type);
}

void enable_ip(ui::DialogBase& page, int id, bool on) {
  if (auto* c = ip_control(page, id)) c->Enable(on);
}

void show_device(ui::DialogBase& page, const DeviceRef* device) {
  page.SetDlgItemText(kDeviceLabel, display_name(device));
}

// Twelve octet edits in address order.
void set_octets(ui::DialogBase& page, const int (&ids)[4], const uint8_t (&o)[4]) {
  for (int i = 0; i < 4; ++i) page.SetDlgItemInt(ids[i], o[i]);
}

// Reads four octet edits; false (with the message and the focus on the
// field) when one is not a number from 0 to 255.
bool read_octets(ui::DialogBase& page, const int (&ids)[4], uint8_t (&o)[4], bool report) {
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    const int v = page.GetDlgItemInt(ids[i], &ok);
    if (!ok || v < 0 || v > 255) {
      if (report) {
        show_text("Please enter an integer between 0 and 255.", ui::MB_ICONEXCLAMATION);
        page.GotoDlgCtrl(ids[i]);
      }
      return false;
    }
    o[i] = static_cast<uint8_t>(v);
  }
  return true;
}

// Control ids in octet order: entry i belongs to byte i of the address. The ids are not
// consecutive, so they cannot be computed from the first one. Some ids, such as 1144, stand in a
// Sendra table and an Lpd table; that does not clash, because the two sets are used on different
// pages.
constexpr int kSendraAddress[4] = {1132, 1135, 1137, 1139};
constexpr int kSendraMask[4] = {1142, 1143, 1144, 1145};
constexpr int kSendraGateway[4] = {1150, 1151, 1152, 1153};
constexpr int kLpdParallel1[4] = {1144, 1145, 1146, 1147};
constexpr int kLpdParallel2[4] = {1133, 1136, 1138, 1140};
constexpr int kLpdSerial[4] = {1134, 1141, 1142, 1143};

}  // namespace

// The flag belongs to the sheet and is set in adopt; a page that was never adopted has none, hence
// the test. It is only ever raised here, so one failed page marks the whole save as failed,
// whatever the later pages do.
void SheetPage::write_failed() {
  if (failure_flag) *failure_flag = true;
}

// --- octet edit ------------------------------------------------------------------------

bool CEditIpAddr::SubclassWidget(QWidget* w) {
  edit_ = qobject_cast<QLineEdit*>(w);
  if (!edit_) return false;
  // The starting text is the first fallback, in case the very first edit is refused.
  accepted_ = edit_->text();
  edit_->installEventFilter(this);
  QObject::connect(edit_, &QLineEdit::textEdited, this, [this](const QString& t) { on_edited(t); });
  // Text set by code leaves the modified flag clear and becomes the new fallback text. Without
  // this, a refused edit could bring back the text from before the program filled the field.
  QObject::connect(edit_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (edit_ && !edit_->isModified()) accepted_ = t;
  });
  return true;
}

bool CEditIpAddr::eventFilter(QObject* watched, QEvent* event) {
  // The type first: the filter also sees the events of the edit's own
  // destruction, when edit_ still points at it but it is no longer a
  // QLineEdit, so edit_ may be compared only for events of a live edit.
  if (event->type() == QEvent::KeyPress && watched == edit_) {
    auto* key = static_cast<QKeyEvent*>(event);
    // A dot or space moves on to the next control, so an address can be typed straight through the
    // four fields. Returning true consumes the key, which keeps the character out of the edit and
    // away from on_edited.
    if (key->text() == "." || key->text() == " ") {
      ui::focus_next_control(edit_);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

// Runs after each user edit. An empty field is let through so that the user can clear it before
// typing a new number. Anything else must be a whole number from 0 to 255: typing a 6 after 25
// gives 256, which brings the message and puts 25 back.
void CEditIpAddr::on_edited(const QString& text) {
  bool ok = false;
  const int v = text.toInt(&ok);
  if (text.isEmpty() || (ok && v >= 0 && v <= 255)) {
    accepted_ = text;
    return;
  }
  show_string(IDS_OCTET_INVALID, ui::MB_ICONHAND);
  edit_->setText(accepted_);
}

// --- IP address page -----------------------------------------------------------------------

CUiUnixIP::CUiUnixIP(DeviceRef* device) : SheetPage(kPageUnixIP, device) {
  MapCommand(1191, ui::Notify::Clicked, [this] { OnSpecify(); });
  MapCommand(1192, ui::Notify::Clicked, [this] { OnAutomatic(); });
}

bool CUiUnixIP::OnInitDialog() {
  SheetPage::OnInitDialog();
  show_device(*this, device());
  // Reading the device is left to the first OnSetActive, so opening the sheet does not wait for it
  // here.
  loaded_ = false;
  return true;
}

bool CUiUnixIP::OnSetActive() {
  if (!loaded_) Load();
  return SheetPage::OnSetActive();
}

// Any method bit set means the address is obtained automatically, and the address field is then
// left unfilled. The mask and gateway are shown in both cases. OnAutomatic and OnSpecify are
// called to bring the enabled controls in line with the chosen button.
void CUiUnixIP::Load() {
  init_record(record_);
  const int rc = DMGetTcpipConfig(name(), 0, &record_);
  if (!ok_or_not_configured(rc)) {
    show_string(IDS_TCPIP_GET_FAILED, ui::MB_ICONHAND);
    // The failed call may have left the record partly filled, so it is set up afresh before the
    // controls are filled from it.
    init_record(record_);
  }
  set_ip_type(*this, 1199, 0);
  set_ip_type(*this, 1201, 0);
  if (record_.methods != 0) {
    CheckRadioButton(1191, 1192, 1192);
    CheckDlgButton(1125, (record_.methods & DM_IP_RARP) ? 1 : 0);
    CheckDlgButton(1126, (record_.methods & DM_IP_BOOTP) ? 1 : 0);
    CheckDlgButton(1127, (record_.methods & DM_IP_DHCP) ? 1 : 0);
    OnAutomatic();
  } else {
    CheckRadioButton(1191, 1192, 1191);
    set_ip(*this, 1199, record_.address);
    OnSpecify();
  }
  set_ip(*this, 1200, record_.mask);
  set_ip(*this, 1201, record_.gateway);
  // Stays false after a failed read, so the next activation of the page tries again. After a good
  // read, coming back to the page does not overwrite what the user has typed.
  loaded_ = ok_or_not_configured(rc);
}

void CUiUnixIP::OnSpecify() {
  EnableDlgItem(1129, true);
  enable_ip(*this, 1199, true);
  for (int id : {1125, 1126, 1127}) EnableDlgItem(id, false);
}

void CUiUnixIP::OnAutomatic() {
  EnableDlgItem(1129, false);
  enable_ip(*this, 1199, false);
  for (int id : {1125, 1126, 1127}) EnableDlgItem(id, true);
}

// Returning false keeps the user on the page, with the focus on the control to correct. A fixed
// address must be complete, and automatic addressing needs at least one of its three methods. The
// mask and gateway may be blank but not half filled.
bool CUiUnixIP::OnKillActive() {
  const bool fixed = IsDlgButtonChecked(1191) != 0;
  if (fixed && check_fields(*this, 1199) != 2) {
    UiDisplayError(kErrIpAddress, 0);
    GotoDlgCtrl(1199);
    return false;
  }
  if (!fixed && !IsDlgButtonChecked(1125) && !IsDlgButtonChecked(1126) &&
      !IsDlgButtonChecked(1127)) {
    UiDisplayError(kErrNoMethod, 0);
    GotoDlgCtrl(1192);
    return false;
  }
  if (check_fields(*this, 1200) == 1) {
    UiDisplayError(kErrSubnetMask, 0);
    GotoDlgCtrl(1200);
    return false;
  }
  if (check_fields(*this, 1201) == 1) {
    UiDisplayError(kErrGateway, 0);
    GotoDlgCtrl(1201);
    return false;
  }
  return SheetPage::OnKillActive();
}

void CUiUnixIP::OnOK() {
  const bool fixed = IsDlgButtonChecked(1191) != 0;

  // A print server that took its address and its WINS servers from DHCP and
  // now gets a fixed address keeps those servers as a manual setting. The
  // record holds two servers; a status that reports more gives the first two.
  bool carry = false;
  DMWinsConfig wins;
  init_record(wins);
  // record_ still holds the methods as they were loaded, so together with the button it detects
  // the change from DHCP to a fixed address. The WINS status is read before the new settings are
  // written, while the servers from DHCP can still be asked for.
  if ((record_.methods & DM_IP_DHCP) && fixed) {
    DMWinsStatus status;
    init_record(status);
    if (DMGetWINSStatus(name(), 0, &status) == 0 && status.mode == DM_WINS_DHCP &&
        status.count > 0) {
      wins.mode = DM_WINS_MANUAL;
      // A status with three servers gives a count of 2, and both are copied; with one server,
      // server2 keeps its initial value.
      wins.count = std::min<uint32_t>(status.count, 2);
      std::memcpy(wins.server1, status.server[0], 4);
      if (wins.count == 2) std::memcpy(wins.server2, status.server[1], 4);
      carry = true;
    }
  }

  DMTcpipConfig out;
  init_record(out);
  if (fixed) {
    out.methods = DM_IP_FIXED;
    get_ip(*this, 1199, out.address);
  } else {
    // The methods are bits and can be combined: with the boxes 1126 and 1127 on, the value is
    // DM_IP_BOOTP | DM_IP_DHCP.
    out.methods = (IsDlgButtonChecked(1125) ? DM_IP_RARP : 0) |
                  (IsDlgButtonChecked(1126) ? DM_IP_BOOTP : 0) |
                  (IsDlgButtonChecked(1127) ? DM_IP_DHCP : 0);
  }
  get_ip(*this, 1200, out.mask);
  get_ip(*this, 1201, out.gateway);
  // This page has no control for the time-out, so the loaded value is sent back to keep it
  // unchanged.
  out.arpTimeout = record_.arpTimeout;

  if (DMConfigTcpip(name(), 0, &out) != 0) {
    show_string(IDS_TCPIP_SET_FAILED, ui::MB_ICONHAND);
    write_failed();
    // The WINS servers are not written when the address change failed; they are meant to go with
    // the fixed address.
    return;
  }
  if (!carry) return;
  const int rc = DMSetWINSConfig(name(), &wins);
  // A device without the WINS operation has nothing to carry over, so that answer does not count
  // as a failed save.
  if (rc != 0 && !not_available(rc)) {
    show_string(IDS_TCPIP_SET_FAILED, ui::MB_ICONHAND);
    write_failed();
  }
}

// --- first-generation IP page -------------------------------------------------------------------

CUiSendraTcp::CUiSendraTcp(DeviceRef* device) : SheetPage(kPageSendraTcp, device) {
  MapCommand(1191, ui::Notify::Clicked, [this] { EnableOctets(true); });
  MapCommand(1192, ui::Notify::Clicked, [this] { EnableOctets(false); });
}

void CUiSendraTcp::EnableOctets(bool on) {
  for (const auto* ids : {&kSendraAddress, &kSendraMask, &kSendraGateway})
    for (int id : *ids) EnableDlgItem(id, on);
}

bool CUiSendraTcp::OnInitDialog() {
  SheetPage::OnInitDialog();
  int i = 0;
  // One running index covers the three tables, so octets_ needs 3 x 4 = 12 entries. Each wrapper
  // watches one edit for as long as the page lives.
  for (const auto* ids : {&kSendraAddress, &kSendraMask, &kSendraGateway})
    for (int id : *ids) octets_[i++].SubclassDlgItem(id, *this);

  init_record(record_);
  const int rc = DMGetTcpipConfig(name(), 0, &record_);
  if (!ok_or_not_configured(rc)) {
    show_string(IDS_TCPIP_GET_FAILED, ui::MB_ICONHAND);
    init_record(record_);
  }
  const uint8_t zero[4] = {};
  // Unlike the other IP page, this one has no boxes for single methods: whatever is not exactly
  // DM_IP_FIXED is shown as automatic, with zeros in place of the loaded addresses.
  const bool fixed = record_.methods == DM_IP_FIXED;
  CheckRadioButton(1191, 1192, fixed ? 1191 : 1192);
  set_octets(*this, kSendraAddress, fixed ? record_.address : zero);
  set_octets(*this, kSendraMask, fixed ? record_.mask : zero);
  set_octets(*this, kSendraGateway, fixed ? record_.gateway : zero);
  EnableOctets(fixed);
  if (auto* spin = item<ui::UpDown>(kArpSpin)) spin->SetRange(kArpMin, kArpMax);
  // A reported time-out of 0 is shown as 30, which passes the range check; a 0 in the field would
  // keep the user from leaving the page.
  SetDlgItemInt(1148, static_cast<int>(record_.arpTimeout == 0 ? kArpDefault : record_.arpTimeout));
  return true;
}

bool CUiSendraTcp::OnKillActive() {
  // The octets matter only for a fixed address. They are read into a scratch buffer just for the
  // check; OnOK reads them again for the record.
  if (IsDlgButtonChecked(1191)) {
    uint8_t o[4];
    for (const auto* ids : {&kSendraAddress, &kSendraMask, &kSendraGateway})
      if (!read_octets(*this, *ids, o, true)) return false;
  }
  // The print server accepts a time-out of 5 to 60 seconds.
  bool ok = false;
  const int timeout = GetDlgItemInt(1148, &ok);
  if (!ok || timeout < kArpMin || timeout > kArpMax) {
    UiDisplayError(kErrRange, 0, kArpMin, kArpMax);
    GotoDlgCtrl(1148);
    return false;
  }
  return SheetPage::OnKillActive();
}

void CUiSendraTcp::OnOK() {
  // Starting from the loaded record carries over the fields this page does not set. The size is
  // then set again for the structure used here, whatever the read left in it.
  DMTcpipConfig out = record_;
  out.size = sizeof out;
  if (IsDlgButtonChecked(1191)) {
    out.methods = DM_IP_FIXED;
    read_octets(*this, kSendraAddress, out.address, false);
    read_octets(*this, kSendraMask, out.mask, false);
    read_octets(*this, kSendraGateway, out.gateway, false);
  } else {
    out.methods = DM_IP_DHCP;
  }
  bool ok = false;
  const int timeout = GetDlgItemInt(1148, &ok);
  // OnKillActive has already refused values out of range. The clamp makes sure that the record
  // holds 5 to 60 regardless: 90 would become 60, and an unreadable field becomes 30.
  out.arpTimeout = static_cast<uint32_t>(std::clamp(ok ? timeout : static_cast<int>(kArpDefault),
                                                    kArpMin, kArpMax));
  if (DMConfigTcpip(name(), 0, &out) != 0) {
    show_string(IDS_TCPIP_SET_FAILED, ui::MB_ICONHAND);
    write_failed();
  }
}

// --- first-generation LPR page --------------------------------------------------------------

CUiSendraLpd::CUiSendraLpd(DeviceRef* device) : SheetPage(kPageSendraLpd, device) {
  MapCommand(1171, ui::Notify::Clicked, [this] { OnEnable(); });
}

bool CUiSendraLpd::OnInitDialog() {
  SheetPage::OnInitDialog();
  int i = 0;
  for (const auto* ids : {&kLpdParallel1, &kLpdParallel2, &kLpdSerial})
    for (int id : *ids) octets_[i++].SubclassDlgItem(id, *this);

  init_record(record_);
  const int rc = DMGetSendraLPDConfig(name(), &record_);
  if (!ok_or_not_configured(rc)) {
    show_general_result(rc);
    // Without a readable configuration this page takes itself off the sheet, whereas the TCP page
    // goes on with a fresh record.
    GetParentSheet()->RemovePage(this);
    return false;
  }
  const uint8_t zero[4] = {};
  const bool on = record_.enable == 1;
  CheckDlgButton(1171, on ? 1 : 0);
  set_octets(*this, kLpdParallel1, on ? record_.parallel1 : zero);
  set_octets(*this, kLpdParallel2, on ? record_.parallel2 : zero);
  set_octets(*this, kLpdSerial, on ? record_.serial : zero);
  // Must follow CheckDlgButton, because OnEnable takes the state of the octet fields from the box.
  OnEnable();
  return true;
}

void CUiSendraLpd::OnEnable() {
  const bool on = IsDlgButtonChecked(1171) != 0;
  for (const auto* ids : {&kLpdParallel1, &kLpdParallel2, &kLpdSerial})
    for (int id : *ids) EnableDlgItem(id, on);
}

bool CUiSendraLpd::OnKillActive() {
  if (IsDlgButtonChecked(1171)) {
    uint8_t o[4];
    for (const auto* ids : {&kLpdParallel1, &kLpdParallel2, &kLpdSerial})
      if (!read_octets(*this, *ids, o, true)) return false;
  }
  return SheetPage::OnKillActive();
}

void CUiSendraLpd::OnOK() {
  DMSendraLpdConfig out;
  init_record(out);
  out.enable = IsDlgButtonChecked(1171) ? 1 : 0;
  // With the box off, the addresses are left as init_record set them, and what the fields show is
  // not sent.
  if (out.enable == 1) {
    read_octets(*this, kLpdParallel1, out.parallel1, false);
    read_octets(*this, kLpdParallel2, out.parallel2, false);
    read_octets(*this, kLpdSerial, out.serial, false);
  }
  const int rc = DMConfigSendraLPD(name(), &out);
  if (rc != 0) {
    show_general_result(rc);
    write_failed();
  }
}

// --- WINS page ----------------------------------------------------------------------------------

CUiWinsPage::CUiWinsPage(DeviceRef* device) : SheetPage(kPageWins, device) {
  for (int id : {1192, 1193, 1194}) MapCommand(id, ui::Notify::Clicked, [this, id] { Select(id); });
}

// Sets the button and the server fields together, so that the clicks and the loading code give the
// same state. On this page 1192 stands for disabled, 1193 for DHCP and 1194 for manual; the IP
// pages use 1192 differently.
void CUiWinsPage::Select(int radio) {
  CheckRadioButton(1192, 1194, radio);
  const bool manual = radio == 1194;
  for (int id : {1197, 1198}) EnableDlgItem(id, manual);
  enable_ip(*this, 1195, manual);
  enable_ip(*this, 1196, manual);
}

bool CUiWinsPage::OnInitDialog() {
  SheetPage::OnInitDialog();
  show_device(*this, device());
  set_ip_type(*this, 1195, 0);
  set_ip_type(*this, 1196, 0);
  DMWinsConfig config;
  init_record(config);
  const int rc = DMGetWINSConfig(name(), &config);
  if (rc != 0) {
    // A device that is not configured gets the DHCP choice without a message; any other error is
    // reported first and then shown the same way.
    if (rc != DM_ERR_NOT_CONFIGURED) UiDisplayError(kErrWinsRead, 0);
    Select(1193);
    return true;
  }
  // The mode is tested bit by bit and the first match wins, so disabled goes before DHCP and DHCP
  // before manual. A mode with none of these bits falls back to DHCP.
  if (config.mode & DM_WINS_DISABLED) {
    Select(1192);
  } else if (config.mode & DM_WINS_DHCP) {
    Select(1193);
  } else if (config.mode & DM_WINS_MANUAL) {
    set_ip(*this, 1195, config.server1);
    if (config.count == 2) set_ip(*this, 1196, config.server2);
    Select(1194);
  } else {
    Select(1193);
  }
  return true;
}

bool CUiWinsPage::OnKillActive() {
  if (IsDlgButtonChecked(1194)) {
    if (check_fields(*this, 1195) != 2) {
      UiDisplayError(kErrWinsPrimary, 0);
      GotoDlgCtrl(1195);
      return false;
    }
    // The secondary server is optional: blank is accepted, and only a partly filled address is
    // refused.
    if (check_fields(*this, 1196) == 1) {
      UiDisplayError(kErrWinsSecondary, 0);
      GotoDlgCtrl(1196);
      return false;
    }
  }
  return SheetPage::OnKillActive();
}

void CUiWinsPage::OnOK() {
  DMWinsConfig out;
  init_record(out);
  if (IsDlgButtonChecked(1192)) {
    out.mode = DM_WINS_DISABLED;
  } else if (IsDlgButtonChecked(1194)) {
    out.mode = DM_WINS_MANUAL;
    get_ip(*this, 1195, out.server1);
    out.count = 1;
    // The count tells how many servers are valid. A primary server with a blank secondary gives a
    // count of 1, and server2 is not filled in.
    if (check_fields(*this, 1196) != 0) {
      get_ip(*this, 1196, out.server2);
      out.count = 2;
    }
  } else {
    out.mode = DM_WINS_DHCP;
  }
  if (DMSetWINSConfig(name(), &out) != 0) {
    UiDisplayError(kErrWinsWrite, 0);
    write_failed();
  }
}

// --- SNMP communities page --------------------------------------------------------------------

namespace {
constexpr int kCommunityName[2] = {1160, 1163};
constexpr int kCommunityAccess[2] = {1166, 1167};
// These are the positions of the two strings in the access combo boxes. They have to match the
// order in which OnInitDialog adds them.
constexpr int kReadOnly = 0;
constexpr int kReadWrite = 1;

void mask(QLineEdit* e, bool on) {
  if (e) e->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}
}  // namespace

CUiSNMPCmnty::CUiSNMPCmnty(DeviceRef* device) : SheetPage(kPageSNMPCmnty, device) {}

bool CUiSNMPCmnty::OnInitDialog() {
  SheetPage::OnInitDialog();
  show_device(*this, device());
  for (int i = 0; i < 2; ++i) {
    QWidget* combo = GetDlgItem(kCommunityAccess[i]);
    ui::AddString(combo, "Read-Only");
    ui::AddString(combo, "Read-Write");
    ui::SetCurSel(combo, -1);  // nothing chosen until a community is loaded
    if (auto* e = line(*this, kCommunityName[i])) e->setMaxLength(31);
  }
  init_record(record_);
  const int rc = DMGetSnmpCommunityConfig(name(), 0, &record_);
  if (!ok_or_not_configured(rc)) {
    show_string(IDS_COMMUNITY_GET_FAILED, ui::MB_ICONHAND);
    init_record(record_);
  }
  // The page has two rows, so a larger count is cut to 2; this also bounds the index into the
  // community array.
  const uint32_t count = std::min<uint32_t>(record_.count, 2);
  // The library's default community is a well-known name: it is shown as it
  // is, so the administrator sees that it is still in place; every other
  // community is a secret and shown masked.
  const bool factory = count == 1 &&
                       field_text(record_.community[0].szName) == kFactoryCommunity &&
                       record_.community[0].access == DM_SNMP_READ_WRITE;
  for (uint32_t i = 0; i < 2; ++i) {
    mask(line(*this, kCommunityName[i]), !factory);
    if (i >= count) continue;
    SetDlgItemText(kCommunityName[i], field_text(record_.community[i].szName));
    const int access = record_.community[i].access == DM_SNMP_READ_WRITE ? kReadWrite : kReadOnly;
    ui::SetCurSel(GetDlgItem(kCommunityAccess[i]), access);
    // Remembered so that OnOK can tell a changed access right from the loaded one, as a combo box
    // has no modified flag to ask.
    loaded_access_[i] = access;
  }
  return true;
}

void CUiSNMPCmnty::OnOK() {
  bool changed = false;
  for (int i = 0; i < 2; ++i) {
    // One change in either row is enough to send both rows, since the record holds the whole list.
    changed = changed || modified(*this, kCommunityName[i]) ||
              ui::GetCurSel(GetDlgItem(kCommunityAccess[i])) != loaded_access_[i];
  }
  // Communities are secrets: what the administrator did not change is not
  // sent again.
  if (!changed) return;
  const std::string names[2] = {GetDlgItemText(kCommunityName[0]),
                                GetDlgItemText(kCommunityName[1])};
  if (names[0].empty() && names[1].empty()) return;

  DMSnmpCommunityConfig out = record_;
  out.size = sizeof out;
  out.count = 0;
  for (int i = 0; i < 2; ++i) {
    if (names[i].empty()) continue;
    // Rows with a name are packed from the first entry on. If only the second row has one, it goes
    // to community[0] with the access chosen in the second row, and the count is 1.
    DMSnmpCommunity& c = out.community[out.count++];
    // The record started as a copy of the loaded one, so the old name is cleared first; no
    // remainder of a longer name can stay behind a shorter one.
    std::memset(c.szName, 0, sizeof c.szName);
    set_field(c.szName, names[i]);
    c.access = ui::GetCurSel(GetDlgItem(kCommunityAccess[i])) == kReadOnly ? DM_SNMP_READ_ONLY
                                                                           : DM_SNMP_READ_WRITE;
  }
  if (DMConfigSnmpCommunity(name(), 0, &out) != 0) {
    show_string(IDS_SNMP_SET_FAILED, ui::MB_ICONHAND);
    write_failed();
  }
}

// --- SNMP traps page -------------------------------------------------------------------------------

namespace {
constexpr int kTargetAddress[2] = {1200, 1203};
constexpr int kTargetCommunity[2] = {1160, 1163};
constexpr int kTargetLabels[] = {1186, 1187, 1161, 1162};
}  // namespace

CUiSNMPTraps::CUiSNMPTraps(DeviceRef* device) : SheetPage(kPageSNMPTraps, device) {
  MapCommand(1170, ui::Notify::Clicked, [this] { EnableTargets(IsDlgButtonChecked(1170) != 0); });
}

// Covers what depends on the main box 1170: the authentication box, both targets and their labels.
// The contents stay in place, so switching traps off and on again loses nothing.
void CUiSNMPTraps::EnableTargets(bool on) {
  EnableDlgItem(1171, on);
  for (int i = 0; i < 2; ++i) {
    enable_ip(*this, kTargetAddress[i], on);
    EnableDlgItem(kTargetCommunity[i], on);
  }
  for (int id : kTargetLabels) EnableDlgItem(id, on);
}

bool CUiSNMPTraps::OnInitDialog() {
  SheetPage::OnInitDialog();
  show_device(*this, device());
  for (int i = 0; i < 2; ++i) {
    set_ip_type(*this, kTargetAddress[i], 0);
    if (auto* e = line(*this, kTargetCommunity[i])) {
      e->setMaxLength(31);
      mask(e, true);
    }
  }
  DMSnmpTrapsConfig record;
  init_record(record);
  const int rc = DMGetSnmpTrapsConfig(name(), 0, &record);
  if (!ok_or_not_configured(rc)) {
    show_string(IDS_TRAPS_GET_FAILED, ui::MB_ICONHAND);
    init_record(record);
  }
  CheckDlgButton(1170, record.enabled == 1 ? 1 : 0);
  CheckDlgButton(1171, record.authTraps == 1 ? 1 : 0);
  // The loop fills two rows of controls, so the reported count is limited to 2 before it is used
  // as an index.
  const uint32_t count = std::min<uint32_t>(record.count, 2);
  for (uint32_t i = 0; i < count; ++i) {
    set_ip(*this, kTargetAddress[i], record.target[i].address);
    SetDlgItemText(kTargetCommunity[i], field_text(record.target[i].szCommunity));
  }
  EnableTargets(record.enabled == 1);
  return true;
}

bool CUiSNMPTraps::OnKillActive() {
  // Half-filled addresses matter only while traps are on. A blank target is allowed, because OnOK
  // leaves it out.
  if (IsDlgButtonChecked(1170)) {
    for (int id : kTargetAddress) {
      if (check_fields(*this, id) == 1) {
        UiDisplayError(kErrIpAddress, 0);
        GotoDlgCtrl(id);
        return false;
      }
    }
  }
  return SheetPage::OnKillActive();
}

void CUiSNMPTraps::OnOK() {
  DMSnmpTrapsConfig out;
  init_record(out);
  out.enabled = IsDlgButtonChecked(1170) ? 1 : 0;
  out.authTraps = IsDlgButtonChecked(1171) ? 1 : 0;
  // Only targets with an address are targets; they are stored from the first
  // entry on, and the count says how many there are.
  for (int i = 0; i < 2; ++i) {
    // Also drops a half-filled address, which can get this far when traps are off and OnKillActive
    // did not check it. With only the second row complete, that target is stored in target[0] and
    // the count is 1.
    if (check_fields(*this, kTargetAddress[i]) != 2) continue;
    DMSnmpTrapTarget& t = out.target[out.count++];
    t.kind = 1;
    get_ip(*this, kTargetAddress[i], t.address);
    set_field(t.szCommunity, GetDlgItemText(kTargetCommunity[i]));
  }
  if (DMConfigSnmpTraps(name(), 0, &out) != 0) {
    show_string(IDS_TRAPS_SET_FAILED, ui::MB_ICONHAND);
    write_failed();
  }
}

// --- Alerts page ---------------------------------------------------------------------------------------

namespace {
struct TrapEvent {
  uint32_t id;
  int box;
};
// Ties each event id to its check box. Loading and saving both walk this table, so a new row
// serves both. The boxes do not follow the row order: 1201 belongs to the fifth row.
constexpr TrapEvent kTrapEvents[] = {
    {0x2B000001, 1202}, {0x1D000001, 1203}, {0x1D000002, 1204}, {0x1B000001, 1205},
    {0x1B000002, 1201}, {0x1F000003, 1206}, {0x1F000004, 1207},
};
// Number of entries the record can hold. Loading is limited by it; saving writes up to one entry
// for each row of kTrapEvents, so that table must not grow beyond it.
constexpr size_t kEventCapacity = sizeof(DMEventlogNotifyConfig::entry) / sizeof(DMEventlogEntry);
}  // namespace

CUiAlertCfgPage::CUiAlertCfgPage(DeviceRef* device) : SheetPage(kPageAlerts, device) {}

bool CUiAlertCfgPage::OnInitDialog() {
  SheetPage::OnInitDialog();
  auto list = std::make_unique<DMEventlogNotifyConfig>();
  init_record(*list);
  if (DMGetEventlogNotifyConfig(name(), list.get()) != 0) return true;
  const size_t count = std::min<size_t>(list->count, kEventCapacity);
  // Each reported event is looked up in the table. An id without a row there has no box and is
  // passed over.
  for (size_t i = 0; i < count; ++i)
    for (const TrapEvent& e : kTrapEvents)
      if (list->entry[i].eventId == e.id) CheckDlgButton(e.box, 1);
  return true;
}

void CUiAlertCfgPage::OnOK() {
  auto list = std::make_unique<DMEventlogNotifyConfig>();
  init_record(*list);
  for (const TrapEvent& e : kTrapEvents) {
    if (!IsDlgButtonChecked(e.box)) continue;
    // Entries are packed without gaps, counting up from the count that init_record left; three
    // ticked boxes fill entries 0 to 2.
    DMEventlogEntry& entry = list->entry[list->count++];
    entry.eventId = e.id;
    entry.flags = 1;
  }
  const int rc = DMConfigEventlogNotify(name(), list.get());
  if (rc != 0 && !not_available(rc)) {
    show_general_result(rc);
    write_failed();
  }
}

// --- the sheet -----------------------------------------------------------------------------------------------

CUiUnixSheet::CUiUnixSheet(DeviceRef* device)
    : ui::PropertySheet(resources(), kUnixSheetCaption),
      device_(device),
      ip_(device),
      communities_(device),
      traps_(device),
      sendra_tcp_(device),
      sendra_lpd_(device) {}

CUiUnixSheet::~CUiUnixSheet() = default;

// The flag is connected before the page is added, so a page on the sheet can report a failed
// write. The sheet keeps ownership: the page is a member or held by one of its unique_ptrs.
void CUiUnixSheet::adopt(SheetPage& page) {
  page.failure_flag = &failed_;
  AddPage(&page);
}

int CUiUnixSheet::DoModal() {
  SetApplyButton(false);
  SetHelpButton(true);
  // First-generation devices get their own TCP and LPR pages in place of the common IP page. The
  // communities, traps and alerts pages are added for both kinds.
  if (device_->typeCode == DM_MODEL_SENDRA) {
    adopt(sendra_tcp_);
    adopt(sendra_lpd_);
  } else {
    adopt(ip_);
  }
  // The WINS page is created only for devices that report the capability, so wins_ stays empty for
  // the others.
  if (DMGetBrellocCaps(dm_name(device_), DMCAP_WINS) != 0) {
    wins_ = std::make_unique<CUiWinsPage>(device_);
    adopt(*wins_);
  }
  adopt(communities_);
  adopt(traps_);
  alerts_ = std::make_unique<CUiAlertCfgPage>(device_);
  adopt(*alerts_);

  // Cleared just before the sheet runs, so the value read afterwards tells about the writes of
  // this run.
  failed_ = false;
  const int result = ui::PropertySheet::DoModal();
  // Skipped when the sheet is closed without OK. The second argument is true only if no page
  // reported a failed write.
  if (result == ui::IDOK) reset_after_save(device_, !failed_);
  return result;
}

}  // namespace palvor
