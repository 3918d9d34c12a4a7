/*
 * Runs two property sheets for a print server: one that switches protocol tasks, one that edits
 * the Novell protocol settings. Load builds the pages and has to succeed before the sheet is
 * shown. The IPX, SAP and NCP pages edit one record and frame type owned by the sheet, which Save
 * sends together. The SPX, LIP and burst pages read and write the device themselves. Number edits
 * take their bounds from device capabilities and are brought into range when stored, and a failed
 * write is noted through write_failed.
 */
#include "protocol_sheets.h"

#include <algorithm>

#include "wendral.h"

namespace palvor {

namespace {

constexpr int kDeviceLabel = 1041;
constexpr unsigned kErrRange = 2000;

// Task switches: check box and task bit.
struct TaskBox {
  int box;
  uint32_t bit;
};
// Used in both directions: a set bit ticks its box on opening, and a clear box contributes its bit
// to the disable mask on OK. A new task needs an entry here and a check box in the page template.
constexpr TaskBox kTaskBoxes[] = {
    {1184, DM_TASK_NETWARE},
    {1186, DM_TASK_APPLETALK},
    {1185, DM_TASK_SMB},
    {1187, DM_TASK_TCPIP},
};

struct Frame {
  uint32_t value;
  int text;
};
// Gives the combo its texts and finds the text of the stored frame type again. A value added to a
// network list below also needs a row here, or its string id comes back as 0.
constexpr Frame kFrames[] = {
    {DM_FRAME_8023, 61520}, {DM_FRAME_8022, 61519},           {DM_FRAME_ETHERNET_II, 61518},
    {DM_FRAME_SNAP, 61521}, {DM_FRAME_TOKEN_RING_SNAP, 61523}, {DM_FRAME_TOKEN_RING, 61522},
    {DM_FRAME_AUTO, 61517},
};
// The order in this list is not the order on screen, because the combo's template sorts its
// entries.
constexpr uint32_t kTokenRingFrames[] = {DM_FRAME_TOKEN_RING_SNAP, DM_FRAME_TOKEN_RING,
                                         DM_FRAME_AUTO};
constexpr uint32_t kEthernetFrames[] = {DM_FRAME_8023, DM_FRAME_8022, DM_FRAME_ETHERNET_II,
                                        DM_FRAME_AUTO, DM_FRAME_SNAP};

// The NCP burst limits that the print server accepts whatever its
// capabilities say.
constexpr NumberRange kBurstWindow{3, 10};
constexpr NumberRange kBurstGap{0, 3000};

void show_device(ui::DialogBase& page, const DeviceRef* device) {
  page.SetDlgItemText(kDeviceLabel, display_name(device));
}

int caps(const SheetPage& page, int id) { return DMGetBrellocCaps(page.name(), id); }

// Low capability first, then high; each is queried separately, so nothing here guarantees low <=
// high, and clamp and check_range sort the two themselves.
NumberRange range_of(const SheetPage& page, int low_cap, int high_cap) {
  return {caps(page, low_cap), caps(page, high_cap)};
}

// Gives the up-down control its range and the edit its number as given.
void set_number(ui::DialogBase& page, int edit, int updown, const NumberRange& r, int value) {
  // The value is shown as stored, even outside the range. With a range of 1 to 30 and a stored 50,
  // the edit shows 50 and number_in_range turns it into 30 on OK.
  if (auto* u = page.item<ui::UpDown>(updown)) u->SetRange(r.low, r.high);
  page.SetDlgItemInt(edit, value);
}

// The edit's number brought into the range (the low bound when it is none).
uint32_t number_in_range(const ui::DialogBase& page, int edit, const NumberRange& r) {
  bool ok = false;
  const int v = page.GetDlgItemInt(edit, &ok);
  // For the range 3 to 10, an entry of 12 gives 10, 1 gives 3, and an empty edit gives 3. The user
  // gets no message, so pages that should refuse a value call check_range first.
  return static_cast<uint32_t>(r.clamp(ok ? v : r.low));
}

// Whether the edit holds a number of the range; shows the range and puts the
// focus on the edit when not.
bool check_range(ui::DialogBase& page, int edit, const NumberRange& r) {
  bool ok = false;
  const int v = page.GetDlgItemInt(edit, &ok);
  if (ok && v >= std::min(r.low, r.high) && v <= std::max(r.low, r.high)) return true;
  UiDisplayError(kErrRange, 0, std::min(r.low, r.high), std::max(r.low, r.high));
  page.GotoDlgCtrl(edit);
  return false;
}

void enable_number(ui::DialogBase& page, int edit, int updown, bool on) {
  page.EnableDlgItem(edit, on);
  // An updown of 0 stands for an edit without arrows.
  if (updown) page.EnableDlgItem(updown, on);
}

}  // namespace

int NumberRange::clamp(int v) const {
  // std::clamp is undefined when its low bound exceeds its high one, so the two are sorted first:
  // {10, 3} clamps 12 to 10 just as {3, 10} does.
  const int lo = std::min(low, high), hi = std::max(low, high);
  return std::clamp(v, lo, hi);
}

int frame_type_string(uint32_t frame) {
  for (const Frame& f : kFrames)
    if (f.value == frame) return f.text;
  return 0;
}

// --- protocol task switches -------------------------------------------------------

CProtocolEnablePage::CProtocolEnablePage(DeviceRef* device)
    : SheetPage(kPageProtocolEnable, device) {}

bool CProtocolEnablePage::OnInitDialog() {
  SheetPage::OnInitDialog();
  show_device(*this, device());
  uint32_t tasks = 0;
  if (DMGetAllEnabledTasks(name(), &tasks) != 0) tasks = 0;
  for (const TaskBox& t : kTaskBoxes) CheckDlgButton(t.box, (tasks & t.bit) ? 1 : 0);
  return true;
}

bool CProtocolEnablePage::OnKillActive() {
  // The manager itself speaks IPX and NetBIOS to the print servers.
  if (!IsDlgButtonChecked(1184) || !IsDlgButtonChecked(1185)) {
    // Anything but OK in the warning returns false, which keeps the page active and lets the user
    // tick the boxes again.
    if (show_string(IDS_TASKS_WARNING, ui::MB_OKCANCEL | ui::MB_ICONEXCLAMATION) != ui::IDOK)
      return false;
  }
  return SheetPage::OnKillActive();
}

// The device call takes the tasks to switch off, so the mask collects the boxes left clear. With
// only SMB and TCP/IP unticked it is DM_TASK_SMB | DM_TASK_TCPIP; with all four ticked it is 0.
void CProtocolEnablePage::OnOK() {
  uint32_t disable = 0;
  for (const TaskBox& t : kTaskBoxes)
    if (!IsDlgButtonChecked(t.box)) disable |= t.bit;
  if (DMDisableTasks(name(), disable) != 0) {
    show_string(IDS_TASKS_SET_FAILED, ui::MB_ICONHAND);
    // The early return keeps the print server from being reset after a write that did not succeed.
    write_failed();
    return;
  }
  if (DMResetBrelloc(name()) == 0) CUiResetDlg().DoModal();
}

CUiProtocolSheet::CUiProtocolSheet(DeviceRef* device)
    : ui::PropertySheet(resources(), kProtocolSheetCaption), device_(device) {}

CUiProtocolSheet::~CUiProtocolSheet() = default;

bool CUiProtocolSheet::Load() {
  if (DMGetBrellocCaps(dm_name(device_), DMCAP_TASKS) == 0) return false;
  // The sheet owns the page while AddPage gets a bare pointer, so page_ has to stay alive as long
  // as the sheet uses it. The failure flag points into this object too, which therefore must not
  // move.
  page_ = std::make_unique<CProtocolEnablePage>(device_);
  page_->failure_flag = &failed_;
  AddPage(page_.get());
  SetApplyButton(false);
  SetHelpButton(true);
  return true;
}

// --- IPX page ----------------------------------------------------------------------------

CUiProIPX::CUiProIPX(DeviceRef* device, DMIpxProtocolConfig* record, uint32_t* frame)
    : SheetPage(kPageProIPX, device), record_(record), frame_(frame) {}

bool CUiProIPX::OnInitDialog() {
  SheetPage::OnInitDialog();
  show_device(*this, device());
  timeout_ = range_of(*this, DMCAP_IPX_TIMEOUT_MIN, DMCAP_IPX_TIMEOUT_MAX);
  retry_ = range_of(*this, DMCAP_IPX_RETRY_MIN, DMCAP_IPX_RETRY_MAX);
  QWidget* combo = GetDlgItem(1217);
  auto add = [&](const auto& values) {
    for (uint32_t v : values) {
      // The combo sorts, so a new entry can land anywhere; the index AddString returns is the one
      // that ties the frame value to its text.
      const int i = ui::AddString(combo, resources().string(frame_type_string(v)));
      ui::SetItemData(combo, i, v);
    }
  };
  switch (device()->networkType) {
    case DM_NET_TOKEN_RING: add(kTokenRingFrames); break;
    case DM_NET_ETHERNET:
    case DM_NET_FAST_ETHERNET: add(kEthernetFrames); break;
    // Other network types leave the list empty. Nothing can then be selected, and OnOK leaves the
    // frame type as it was read.
    default: break;
  }
  set_number(*this, 1011, 1004, timeout_, static_cast<int>(record_->ipxTimeout));
  set_number(*this, 1012, 1002, retry_, static_cast<int>(record_->ipxRetries));
  const int text = frame_type_string(*frame_);
  // The exact search matters because "Token-Ring" is also the start of "Token-Ring SNAP". A frame
  // type outside the table, or one not offered for this network, leaves the combo without a
  // selection.
  ui::SetCurSel(combo, text ? ui::FindStringExact(combo, resources().string(text)) : -1);
  return true;
}

// Only the sheet's record and frame type change here; CUiProSheet::Save sends them to the device.
void CUiProIPX::OnOK() {
  record_->ipxTimeout = number_in_range(*this, 1011, timeout_);
  record_->ipxRetries = number_in_range(*this, 1012, retry_);
  QWidget* combo = GetDlgItem(1217);
  const int sel = ui::GetCurSel(combo);
  // Without a selection the stored frame type is kept, so opening the sheet does not change a
  // value the list cannot show.
  if (sel < 0) return;
  if (auto v = ui::GetItemData(combo, sel)) *frame_ = *v;
}

// --- SAP page ----------------------------------------------------------------------------

CUiProSAP::CUiProSAP(DeviceRef* device, DMIpxProtocolConfig* record)
    : SheetPage(kPageProSAP, device), record_(record) {
  MapCommand(1218, ui::Notify::Clicked, [this] { OnEnable(); });
  MapCommand(1018, ui::Notify::Clicked, [this] { OnDefaults(); });
}

void CUiProSAP::EnableInterval(bool on) { enable_number(*this, 1220, 1019, on); }

bool CUiProSAP::OnInitDialog() {
  SheetPage::OnInitDialog();
  show_device(*this, device());
  interval_ = range_of(*this, DMCAP_SAP_INTERVAL_MIN, DMCAP_SAP_INTERVAL_MAX);
  const bool on = record_->sapOn != 0;
  CheckDlgButton(1218, on ? 1 : 0);
  set_number(*this, 1220, 1019, interval_, static_cast<int>(record_->sapInterval));
  // Runs after the number is set, so a switched-off SAP still shows its stored interval, only
  // greyed.
  EnableInterval(on);
  return true;
}

void CUiProSAP::OnEnable() {
  const bool on = IsDlgButtonChecked(1218) != 0;
  EnableInterval(on);
  if (!on) return;
  bool ok = false;
  const int v = GetDlgItemInt(1220, &ok);
  // A number that clamp would change lies outside the range. This covers the 0 that OnOK stores
  // while SAP is off: if the minimum is above 0, ticking the box replaces it with the default,
  // while a valid entry survives switching off and on again.
  if (!ok || interval_.clamp(v) != v)
    SetDlgItemInt(1220, caps(*this, DMCAP_SAP_INTERVAL_DEFAULT));
}

void CUiProSAP::OnDefaults() {
  EnableInterval(true);
  CheckDlgButton(1218, 1);
  SetDlgItemInt(1220, caps(*this, DMCAP_SAP_INTERVAL_DEFAULT));
}

void CUiProSAP::OnOK() {
  const bool on = IsDlgButtonChecked(1218) != 0;
  record_->sapOn = on ? 1 : 0;
  // Off is stored as interval 0 as well as sapOn 0, so the former interval is not kept in the
  // record.
  record_->sapInterval = on ? number_in_range(*this, 1220, interval_) : 0;
}

// --- NCP page ----------------------------------------------------------------------------

CUiProNCP::CUiProNCP(DeviceRef* device, DMIpxProtocolConfig* record)
    : SheetPage(kPageProNCP, device), record_(record) {
  // Fills the edits only; the record changes in OnOK, so cancelling the sheet drops the defaults
  // again.
  MapCommand(1013, ui::Notify::Clicked, [this] {
    SetDlgItemInt(1009, caps(*this, DMCAP_NCP_RETRY_DEFAULT));
    SetDlgItemInt(1010, caps(*this, DMCAP_NCP_TIMEOUT_DEFAULT));
  });
}

bool CUiProNCP::OnInitDialog() {
  SheetPage::OnInitDialog();
  show_device(*this, device());
  timeout_ = range_of(*this, DMCAP_NCP_TIMEOUT_MIN, DMCAP_NCP_TIMEOUT_MAX);
  retry_ = range_of(*this, DMCAP_NCP_RETRY_MIN, DMCAP_NCP_RETRY_MAX);
  set_number(*this, 1010, 1006, timeout_, static_cast<int>(record_->ncpTimeout));
  set_number(*this, 1009, 1008, retry_, static_cast<int>(record_->ncpRetries));
  return true;
}

void CUiProNCP::OnOK() {
  record_->ncpRetries = number_in_range(*this, 1009, retry_);
  record_->ncpTimeout = number_in_range(*this, 1010, timeout_);
}

// --- SPX page ----------------------------------------------------------------------------

CUiProRP::CUiProRP(DeviceRef* device) : SheetPage(kPageProSPX, device) {
  MapCommand(1014, ui::Notify::Clicked, [this] {
    SetDlgItemInt(1212, caps(*this, DMCAP_SPX_TIMEOUT_DEFAULT));
    SetDlgItemInt(1215, caps(*this, DMCAP_SPX_RETRY_DEFAULT));
  });
}

bool CUiProRP::OnInitDialog() {
  SheetPage::OnInitDialog();
  show_device(*this, device());
  uint32_t retries = 0, timeout = 0;
  const int rc = DMGetSPXProtocolConfig(name(), &retries, &timeout);
  // A device that is not configured yet is no failure: both numbers stay 0 as initialised and are
  // raised to their minimum on OK if that is higher.
  if (rc != 0 && rc != DM_ERR_NOT_CONFIGURED) {
    // Models without SPX settings lose the page; the sheet goes on.
    show_string(IDS_PRO_SPX_FAILED, ui::MB_ICONHAND);
    GetParentSheet()->RemovePage(this);
    return false;
  }
  timeout_ = range_of(*this, DMCAP_SPX_TIMEOUT_MIN, DMCAP_SPX_TIMEOUT_MAX);
  retry_ = range_of(*this, DMCAP_SPX_RETRY_MIN, DMCAP_SPX_RETRY_MAX);
  set_number(*this, 1212, 1017, timeout_, static_cast<int>(timeout));
  set_number(*this, 1215, 1016, retry_, static_cast<int>(retries));
  return true;
}

void CUiProRP::OnOK() {
  // Retries come before the timeout, as in the read call; both are uint32_t, so swapping them
  // would compile unnoticed.
  const int rc = DMConfigSPXProtocol(name(), number_in_range(*this, 1215, retry_),
                                     number_in_range(*this, 1212, timeout_));
  if (rc != 0) {
    show_general_result(rc);
    write_failed();
  }
}

// --- large internet packets ---------------------------------------------------------

CUiProLip::CUiProLip(DeviceRef* device) : SheetPage(kPageProLIP, device) {
  MapCommand(1135, ui::Notify::Clicked, [this] { OnEnable(); });
  MapCommand(1134, ui::Notify::Clicked, [this] {
    // The box is ticked before OnEnable runs, because OnEnable reads the box to decide whether the
    // edit is usable.
    CheckDlgButton(1135, 1);
    SetDlgItemInt(1132, caps(*this, DMCAP_LIP_SIZE_DEFAULT));
    OnEnable();
  });
}

void CUiProLip::OnEnable() { enable_number(*this, 1132, 1133, IsDlgButtonChecked(1135) != 0); }

bool CUiProLip::OnInitDialog() {
  SheetPage::OnInitDialog();
  show_device(*this, device());
  size_ = range_of(*this, DMCAP_LIP_SIZE_MIN, DMCAP_LIP_SIZE_MAX);
  uint32_t enabled = 0, size = 0;
  const int rc = DMGetLIPConfig(name(), &enabled, &size);
  if (rc != 0) {
    show_general_result(rc);
    enabled = 0;
    size = 0;
  }
  CheckDlgButton(1135, enabled != 0 ? 1 : 0);
  set_number(*this, 1132, 1133, size_, static_cast<int>(size));
  OnEnable();
  return true;
}

bool CUiProLip::OnKillActive() {
  // The size is checked whether LIP is on or off: it is written either way.
  if (!check_range(*this, 1132, size_)) return false;
  return SheetPage::OnKillActive();
}

void CUiProLip::OnOK() {
  const int rc = DMConfigLIP(name(), IsDlgButtonChecked(1135) ? 1 : 0,
                             number_in_range(*this, 1132, size_));
  if (rc != 0) {
    show_general_result(rc);
    write_failed();
  }
}

// --- NCP burst -----------------------------------------------------------------------------

CUiNCPBurstCfg::CUiNCPBurstCfg(DeviceRef* device) : SheetPage(kPageNcpBurst, device) {
  MapCommand(1172, ui::Notify::Clicked, [this] { OnEnable(); });
  MapCommand(1013, ui::Notify::Clicked, [this] {
    DMNcpBurstConfig defaults;
    init_record(defaults);
    // When the defaults cannot be read, the page keeps what the user entered.
    if (DMGetNcpBurstDefaults(name(), &defaults) == 0) Show(defaults);
  });
}

void CUiNCPBurstCfg::OnEnable() {
  // The up-down controls stay enabled; the edits follow the box.
  const bool on = IsDlgButtonChecked(1172) != 0;
  EnableDlgItem(1175, on);
  EnableDlgItem(1176, on);
}

void CUiNCPBurstCfg::Show(const DMNcpBurstConfig& record) {
  const uint32_t gap = record.gap;
  CheckDlgButton(1172, record.on ? 1 : 0);
  SetDlgItemInt(1175, record.readWindow);
  SetDlgItemInt(1176, static_cast<int>(gap));
  OnEnable();
}

bool CUiNCPBurstCfg::OnInitDialog() {
  SheetPage::OnInitDialog();
  show_device(*this, device());
  // The arrows follow the device's capabilities, while typed numbers are checked against
  // kBurstWindow and kBurstGap. The two ranges may differ, and the fixed one decides what is
  // accepted.
  if (auto* u = item<ui::UpDown>(1178))
    u->SetRange(caps(*this, DMCAP_NCPBURST_WINDOW_MIN), caps(*this, DMCAP_NCPBURST_WINDOW_MAX));
  if (auto* u = item<ui::UpDown>(1177))
    u->SetRange(caps(*this, DMCAP_NCPBURST_GAP_MIN), caps(*this, DMCAP_NCPBURST_GAP_MAX));
  DMNcpBurstConfig record;
  init_record(record);
  // A failed read shows everything off and zero.
  if (DMGetNCPBurstConfig(name(), &record) != 0) init_record(record);
  Show(record);
  loaded_ = true;
  return true;
}

bool CUiNCPBurstCfg::OnKillActive() {
  if (!check_range(*this, 1175, kBurstWindow)) return false;
  if (!check_range(*this, 1176, kBurstGap)) return false;
  return SheetPage::OnKillActive();
}

void CUiNCPBurstCfg::OnOK() {
  // Without OnInitDialog there are no loaded values in the controls, and writing would replace the
  // device's burst settings with made-up ones.
  if (!loaded_) return;
  DMNcpBurstConfig out;
  init_record(out);
  out.on = IsDlgButtonChecked(1172) ? 1 : 0;
  // kBurstWindow ends at 10, so the narrowing to a byte loses nothing; a wider range would have to
  // stay within 255.
  out.readWindow = static_cast<uint8_t>(number_in_range(*this, 1175, kBurstWindow));
  out.reserved = 0;
  out.gap = number_in_range(*this, 1176, kBurstGap);
  const int rc = DMConfigNCPBurst(name(), &out);
  // DM_NOT_AVAILABLE is accepted silently: it neither shows a message nor marks the sheet as
  // failed.
  if (rc != 0 && rc != DM_NOT_AVAILABLE) {
    show_general_result(rc);
    write_failed();
  }
}

// --- the sheet ----------------------------------------------------------------------------------

CUiProSheet::CUiProSheet(DeviceRef* device)
    : ui::PropertySheet(resources(), kProSheetCaption), device_(device) {}

CUiProSheet::~CUiProSheet() = default;

// Each page reports its write failures into the sheet's one failed_ flag, which Save reads later.
void CUiProSheet::adopt(SheetPage& page) {
  page.failure_flag = &failed_;
  AddPage(&page);
}

bool CUiProSheet::Load() {
  const char* name = dm_name(device_);
  loaded_ = false;
  init_record(record_);
  // Both reads come before any page exists, so a failure leaves the sheet without pages and the
  // caller gets false after the message.
  if (DMGetIPXProtocolConfig(name, 0, &record_) != 0) {
    show_string(IDS_PRO_GET_FAILED, ui::MB_ICONHAND);
    return false;
  }
  if (DMGetIPXFrameTypeConfig(name, &frame_) != 0) {
    show_string(IDS_PRO_FRAME_FAILED, ui::MB_ICONHAND);
    return false;
  }
  // These three pages keep pointers into this sheet's members and edit them in place. The sheet
  // must therefore stay at one address and outlive its pages.
  ipx_ = std::make_unique<CUiProIPX>(device_, &record_, &frame_);
  sap_ = std::make_unique<CUiProSAP>(device_, &record_);
  ncp_ = std::make_unique<CUiProNCP>(device_, &record_);
  spx_ = std::make_unique<CUiProRP>(device_);
  lip_ = std::make_unique<CUiProLip>(device_);
  // The casts give the braced list a single element type, since the pointers are of different
  // classes. The order here is the order in which the pages are added.
  for (SheetPage* p : {static_cast<SheetPage*>(ipx_.get()), static_cast<SheetPage*>(sap_.get()),
                       static_cast<SheetPage*>(ncp_.get()), static_cast<SheetPage*>(spx_.get()),
                       static_cast<SheetPage*>(lip_.get())})
    adopt(*p);
  // The burst page exists only on models that report the capability; elsewhere burst_ stays null.
  if (DMGetBrellocCaps(name, DMCAP_NCP_BURST) != 0) {
    burst_ = std::make_unique<CUiNCPBurstCfg>(device_);
    adopt(*burst_);
  }
  SetApplyButton(false);
  SetHelpButton(true);
  failed_ = false;
  loaded_ = true;
  return true;
}

bool CUiProSheet::Save() {
  const char* name = dm_name(device_);
  record_.size = sizeof record_;
  int rc = DMConfigIPXProtocol(name, 0, &record_);
  // The frame type is sent only after the record was accepted. If this second write fails, the
  // record is already on the device, but no reset follows.
  if (rc == 0) rc = DMConfigIPXFrameType(name, frame_);
  if (rc != 0) {
    show_string(IDS_PRO_SET_FAILED, ui::MB_ICONHAND);
    return false;
  }
  // The reset comes after both writes. The dialog is told whether the pages that write for
  // themselves succeeded, while the return value covers the record and frame type alone.
  if (DMResetBrelloc(name) == 0) CUiResetDlg(!failed_).DoModal();
  return true;
}

}  // namespace palvor
