/*
 * Runs the steps of the print server wizard, from the name to the closing summary, and checks the
 * user's entries before Next may leave a page. The pages share one sheet, from which they read the
 * chosen service, port and device and to which they write choices back. Pages with settings per
 * port load the entry of sheet_->port when they become active and store it when they are left, so
 * the port must not change in between. Next runs a page's own checks, then the base class, which
 * records the path for Back and asks the sheet for the next page; -1 keeps the page.
 */
#include "pages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <cstring>

#include "platform/text.h"
#include "record_fields.h"
#include "resources.h"
#include "sheet.h"
#include "wendral.h"

namespace gorlan {

namespace text = platform::text;

namespace {

void display_error(unsigned code) { UiDisplayError(code, 0); }

// Gives an empty string when the sheet has no name for the port (id 0), so the headings joined
// from it simply end early.
std::string port_name(const CUiPropSheetBaseClass* sheet) {
  const int id = sheet->GetPortNameId();
  return id ? resources().string(id) : std::string();
}

// The slot of a port's entry in the pages' per-port arrays: parallel port
// 1, parallel port 2, serial port; -1 for another port.
int slot_of(int port) {
  // The result indexes arrays of three, so a caller must test for -1 first; share_of and entry_of
  // turn it into a null pointer.
  switch (port) {
    case kPortParallel1: return 0;
    case kPortParallel2: return 1;
    case kPortSerial: return 2;
    default: return -1;
  }
}

using record_fields::field_text;
using record_fields::set_field;

// A mask whose set bits are one run from the top; 0 is no mask.
bool contiguous_mask(uint32_t mask) { return mask != 0 && ((~mask + 1) & ~mask) == 0; }
uint32_t to_u32(const uint8_t (&o)[4]) {
  return uint32_t(o[0]) << 24 | uint32_t(o[1]) << 16 | uint32_t(o[2]) << 8 | o[3];
}

CUiComCtrlWndIpAddress* ip_control(const ui::DialogBase& page, int id) {
  return page.item<CUiComCtrlWndIpAddress>(id);
}

}  // namespace

// --- base ------------------------------------------------------------------------

CUiPropPageBaseClass::CUiPropPageBaseClass(int template_id, CUiPropSheetBaseClass* sheet)
    : ui::PropertyPage(resources(), template_id, IDS_CAPTION), sheet_(sheet) {}

// Another index is ignored, so picture_ stays 0 or 1.
void CUiPropPageBaseClass::SetPictureIndex(int n) {
  if (n == 0 || n == 1) picture_ = n;
}

// Going forward, the page learns its predecessor from the sheet; going back, it gives its own
// predecessor to the sheet again. Take Welcome, Name, Service, then Back to Name: the sheet still
// says Name, and this step sets it to Welcome. Without that, the next click on Next would store
// Name as its own predecessor, and Back would lead from Name to Name.
bool CUiPropPageBaseClass::OnSetActive() {
  if (!ui::PropertyPage::OnSetActive()) return false;
  if (!sheet_) return true;
  sheet_->SetWizardButtons(wizard_buttons());
  if (sheet_->going_back)
    sheet_->previous_page = previous_;
  else
    previous_ = sheet_->previous_page;
  return true;
}

// The order matters: previous_ must take the old value before the sheet's field is overwritten
// with this page's number. Overrides call this last, once their checks have passed, so a refused
// page leaves the path untouched.
int CUiPropPageBaseClass::OnWizardNext() {
  if (!sheet_) return ui::PropertyPage::OnWizardNext();
  previous_ = sheet_->previous_page;
  sheet_->previous_page = page_id();
  sheet_->going_back = false;
  return sheet_->GetNextPage(page_id());
}

// Nothing is checked or stored here; the flag tells the OnSetActive of the page returned to that
// it was reached backwards.
int CUiPropPageBaseClass::OnWizardBack() {
  if (sheet_) sheet_->going_back = true;
  return previous_;
}

// Returns -1 so that a check can end with "return refuse(...)" and the page stays. A control that
// is no line edit, such as an IP address box, gets the focus without a selection.
int CUiPropPageBaseClass::refuse(unsigned code, int id) {
  display_error(code);
  GotoDlgCtrl(id);
  if (auto* e = item<QLineEdit>(id)) e->selectAll();
  return -1;
}

CUiWizWelcomePage::CUiWizWelcomePage(CUiPropSheetBaseClass* sheet)
    : CUiPropPageBaseClass(kPageWelcome, sheet) {}

// --- name ------------------------------------------------------------------------

CUiQbNamePage::CUiQbNamePage(CUiPropSheetBaseClass* sheet, const KnownServerList* known)
    : CUiPropPageBaseClass(kPageName, sheet), known_(known) {}

void CUiQbNamePage::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Control(dx, 1189, edit_);
  ui::DDX_Text(dx, 1189, name);
}

bool CUiQbNamePage::OnInitDialog() {
  CUiPropPageBaseClass::OnInitDialog();
  // Qt sends textEdited for the user's typing but not for text set by the program, so filling the
  // box does not count as an edit. With the edit as context object, the connection ends when the
  // box is destroyed.
  if (auto* e = item<QLineEdit>(1189))
    QObject::connect(e, &QLineEdit::textEdited, e, [this] { edited_ = true; });
  return true;
}

// An empty name or a missing server list passes, since there is nothing to compare. The typed name
// is converted to the encoding of the records first, because their name fields are compared as
// stored.
bool CUiQbNamePage::CheckUnique() {
  UpdateData(true);
  if (name.empty() || !known_) return true;
  ui::WaitCursor wait;
  const std::string stored = text::from_utf8(name);
  for (const DeviceInfoRecord* r : known_->items) {
    if (!r) continue;
    if (!text::equal_nocase(text::field_view(r->name), stored)) continue;
    // The device being configured may be in the list itself; its own entry must not count as a
    // clash, or keeping the present name would be refused.
    if (text::equal_nocase(text::field_view(r->deviceId), sheet_->device_id())) continue;
    refuse(2009, 1189);
    return false;
  }
  return true;
}

int CUiQbNamePage::OnWizardNext() {
  if (!CheckUnique()) return -1;
  // The title and the Chooser names follow the name only after the user has typed in the box.
  // Chooser names are left alone when AppleTalk is already configured, so that names in use are
  // not replaced.
  if (edited_) {
    UpdateData(true);
    if (!sheet_->apple_configured) sheet_->MakeChooserNames();
    sheet_->Retitle(name);
  }
  return CUiPropPageBaseClass::OnWizardNext();
}

// --- service ---------------------------------------------------------------------

CUiServicePage::CUiServicePage(CUiPropSheetBaseClass* sheet)
    : CUiPropPageBaseClass(kPageService, sheet) {
  // The position of a button in this array is the service number stored in the sheet, so 1175
  // stores 2. The same order is used in OnInitDialog and in the template.
  constexpr int kButtons[] = {1173, 1174, 1175, 1176};
  for (int s = 0; s < 4; ++s)
    MapCommand(kButtons[s], ui::Notify::Clicked, [this, s] { sheet_->service = s; });
}

void CUiServicePage::DoDataExchange(ui::DataExchange& dx) { ui::DDX_Radio(dx, 1173, radio_index); }

bool CUiServicePage::OnInitDialog() {
  radio_index = sheet_->service;
  CUiPropPageBaseClass::OnInitDialog();
  // A service whose record could not be read is not offered: its save
  // would send back a zeroed record.
  constexpr int kButtons[] = {1173, 1174, 1175, 1176};
  for (int s = 0; s < 4; ++s) EnableDlgItem(kButtons[s], sheet_->service_offered(s));
  // When the preset service is not offered, the first offered one replaces it in both the sheet
  // and the radio index. If service 0 is unreadable and 1 is not, both become 1 and button 1174 is
  // checked. When none is offered, the preset stays.
  if (!sheet_->service_offered(sheet_->service)) {
    for (int s = 0; s < 4; ++s) {
      if (!sheet_->service_offered(s)) continue;
      sheet_->service = radio_index = s;
      UpdateData(false);
      break;
    }
  }
  return true;
}

// --- Microsoft networking ----------------------------------------------------------

CUiMsDomainPage::CUiMsDomainPage(CUiPropSheetBaseClass* sheet)
    : CUiPropPageBaseClass(kPageMsDomain, sheet) {
  // Choosing a row copies its text into the edit box; a cleared selection (-1) leaves the typed
  // text alone.
  MapCommand(1243, ui::Notify::SelChange, [this] {
    auto* list = GetDlgItem(1243);
    const int sel = ui::GetCurSel(list);
    if (sel < 0) return;
    workgroup = ui::GetItemText(list, sel);
    SetDlgItemText(1244, workgroup);
  });
  MapCommand(1244, ui::Notify::Changed, [this] {
    workgroup = GetDlgItemText(1244);
    select_matching();
  });
}

void CUiMsDomainPage::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Control(dx, 1244, edit_);
  ui::DDX_Control(dx, 1243, list_);
  ui::DDX_Text(dx, 1244, workgroup);
}

// Moves the list to the first row that begins with the typed text, ignoring case, or clears the
// selection when there is none. Every name begins with an empty string, so an empty workgroup is
// excluded, or it would select the first row.
void CUiMsDomainPage::select_matching() {
  auto* list = GetDlgItem(1243);
  const int n = ui::GetCount(list);
  for (int i = 0; i < n; ++i) {
    if (text::starts_with_nocase(ui::GetItemText(list, i), workgroup) && !workgroup.empty()) {
      if (auto* lw = qobject_cast<QListWidget*>(list)) {
        // Without the blocker the new row would raise the selection handler, which writes the
        // whole row into the edit box. Typing "sal" beside a row SALES would then be replaced by
        // SALES in mid-word.
        const QSignalBlocker block(lw);
        lw->setCurrentRow(i);
      }
      return;
    }
  }
  if (auto* lw = qobject_cast<QListWidget*>(list)) {
    const QSignalBlocker block(lw);
    lw->setCurrentRow(-1);
  }
}

bool CUiMsDomainPage::OnInitDialog() {
  CUiPropPageBaseClass::OnInitDialog();
  select_matching();
  return true;
}

int CUiMsDomainPage::OnWizardNext() {
  UpdateData(true);
  if (workgroup.empty()) return refuse(2025, 1244);
  return CUiPropPageBaseClass::OnWizardNext();
}

CUiMsPortNamePage::CUiMsPortNamePage(CUiPropSheetBaseClass* sheet)
    : CUiPropPageBaseClass(kPageMsPortName, sheet),
      edit_(std::make_unique<CUiComCtrlEditMsPortName>()) {}

// The pointer leads into shares, so writing through it changes the stored name of that port, and
// it is valid as long as the page.
std::string* CUiMsPortNamePage::share_of(int port) {
  const int s = slot_of(port);
  return s < 0 ? nullptr : &shares[s];
}

void CUiMsPortNamePage::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Control(dx, 1236, *edit_);
  ui::DDX_Text(dx, 1236, share);
  ui::DDX_Text(dx, 1250, heading);
}

// One edit box serves each port in turn, so the text and the heading are loaded afresh on every
// activation, after the port may have been changed on an earlier page.
bool CUiMsPortNamePage::OnSetActive() {
  if (!CUiPropPageBaseClass::OnSetActive()) return false;
  if (std::string* s = share_of(sheet_->port)) share = *s;
  heading = resources().string(IDS_MS_HEADING) + port_name(sheet_);
  UpdateData(false);
  return true;
}

// The box must be read before the copy, as share otherwise still holds the text from the last
// exchange. This runs for Back as well as Next, so an unfinished name is kept without a check.
bool CUiMsPortNamePage::OnKillActive() {
  UpdateData(true);
  if (std::string* s = share_of(sheet_->port)) *s = share;
  return CUiPropPageBaseClass::OnKillActive();
}

int CUiMsPortNamePage::OnWizardNext() {
  UpdateData(true);
  if (share.empty()) return refuse(2011, 1236);
  // The device's shares are told apart without case, so a share that
  // differs from another port's only in case would clash on the network.
  const std::string stored = text::from_utf8(share);
  // The names compared are those in the sheet's record, one for each port of the device. The port
  // being configured is skipped, or its own present name would clash with itself.
  for (int i = 0; i < sheet_->port_count; ++i) {
    if (sheet_->read_as_type(i) == sheet_->port) continue;
    if (text::equal_nocase(text::field_view(sheet_->smb.port[i].szShare), stored))
      return refuse(2010, 1236);
  }
  return CUiPropPageBaseClass::OnWizardNext();
}

// --- IP address ------------------------------------------------------------------

CUiIpAddressPage::CUiIpAddressPage(CUiPropSheetBaseClass* sheet)
    : CUiPropPageBaseClass(kPageIpAddress, sheet) {
  MapCommand(1192, ui::Notify::Clicked, [this] { choose_fixed(false); });
  MapCommand(1191, ui::Notify::Clicked, [this] { choose_fixed(true); });
}

// Sets the buttons as well as the boxes, so that a click and the first display go through the same
// step and cannot disagree.
void CUiIpAddressPage::choose_fixed(bool fixed) {
  CheckRadioButton(1191, 1192, fixed ? 1191 : 1192);
  for (int id : {1045, 1048, 1050})
    if (auto* c = ip_control(*this, id)) c->Enable(fixed);
}

bool CUiIpAddressPage::OnInitDialog() {
  CUiPropPageBaseClass::OnInitDialog();
  if (auto* c = ip_control(*this, 1045)) c->SetIpType(0);
  if (auto* c = ip_control(*this, 1050)) c->SetIpType(0);
  // The boxes are filled only from a fixed configuration; under another method the stored octets
  // are not shown.
  const bool fixed = uint32_t(tcpip.methods) == DM_IP_FIXED;
  choose_fixed(fixed);
  if (fixed) {
    const struct {
      int id;
      const uint8_t* o;
    } fields[] = {{1045, tcpip.address}, {1048, tcpip.mask}, {1050, tcpip.gateway}};
    for (const auto& f : fields)
      if (auto* c = ip_control(*this, f.id)) c->SetIpAddressValues(f.o[0], f.o[1], f.o[2], f.o[3]);
  }
  return true;
}

int CUiIpAddressPage::OnWizardNext() {
  UpdateData(true);
  const bool fixed = IsDlgButtonChecked(1191) != 0;
  if (fixed) {
    auto* address = ip_control(*this, 1045);
    auto* mask = ip_control(*this, 1048);
    auto* gateway = ip_control(*this, 1050);
    // Without one of the boxes nothing can be checked or read, so the page stays, with no message.
    if (!address || !mask || !gateway) return -1;
    if (address->CheckAllFields() != 2) return refuse(2044, 1045);
    // A fixed address works only with a real mask: every field filled.
    if (mask->CheckAllFields() != 2) return refuse(2045, 1048);
    // The gateway is optional: only the result 1 stops the page, while the address and the mask
    // must both give 2.
    if (gateway->CheckAllFields() == 1) return refuse(2046, 1050);
    uint8_t a[4], m[4], g[4];
    address->GetIpAddressValues(&a[0], &a[1], &a[2], &a[3]);
    mask->GetIpAddressValues(&m[0], &m[1], &m[2], &m[3]);
    gateway->GetIpAddressValues(&g[0], &g[1], &g[2], &g[3]);
    const uint32_t addr = to_u32(a), net_mask = to_u32(m);
    if (!contiguous_mask(net_mask)) return refuse(2045, 1048);
    // Neither the network's own address nor its broadcast address is a host.
    const uint32_t host = addr & ~net_mask;
    if (net_mask != 0xFFFFFFFFu && (host == 0 || host == ~net_mask)) return refuse(2044, 1045);
    tcpip.methods = DM_IP_FIXED;
    std::memcpy(tcpip.address, a, 4);
    std::memcpy(tcpip.mask, m, 4);
    std::memcpy(tcpip.gateway, g, 4);
  } else {
    // Only the address is cleared; the mask and the gateway keep the values the record had.
    tcpip.methods = DM_IP_DHCP;
    std::memset(tcpip.address, 0, 4);
  }
  return CUiPropPageBaseClass::OnWizardNext();
}

// --- AppleTalk -------------------------------------------------------------------

CUiATalkZonePage::CUiATalkZonePage(CUiPropSheetBaseClass* sheet)
    : CUiPropPageBaseClass(kPageAtkZone, sheet),
      combo_(std::make_unique<CUiComCtrlComboBoxAtkZone>()) {}

void CUiATalkZonePage::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Control(dx, 1059, *combo_);
  ui::DDX_CBString(dx, 1059, zone);
  ui::DDX_Text(dx, 1252, instructions);
}

bool CUiATalkZonePage::OnInitDialog() {
  CUiPropPageBaseClass::OnInitDialog();
  constexpr uint32_t kBufferSize = 16384;
  std::vector<uint8_t> buffer(kBufferSize, 0);
  // The call learns the size of the buffer from its first four bytes, so they must be set
  // beforehand. In the reply the count stands at byte 4 and the names follow from byte 8, each
  // ended by a NUL.
  std::memcpy(buffer.data(), &kBufferSize, 4);
  if (DMGetApplePSStatus(sheet_->device_id(), 1, buffer.data()) == 0) {
    uint32_t count = 0;
    std::memcpy(&count, buffer.data() + 4, 4);
    auto* combo = GetDlgItem(1059);
    // The names run to the end of the buffer at most, whatever the count says.
    size_t at = 8;
    for (uint32_t i = 0; i < count && at < kBufferSize; ++i) {
      const auto* start = reinterpret_cast<const char*>(buffer.data() + at);
      const size_t len = strnlen(start, kBufferSize - at);
      // A name with no NUL before the end of the buffer is cut off, so it is dropped and the loop
      // ends. Otherwise the next name starts after the NUL: "Lab" at 8 has length 3, so the next
      // is at 12.
      if (at + len >= kBufferSize) break;
      ui::AddString(combo, text::to_utf8(std::string_view(start, len)));
      at += len + 1;
    }
  }
  // The zone is written to the box again now that the list has its rows.
  UpdateData(false);
  return true;
}

bool CUiATalkZonePage::OnSetActive() {
  if (!CUiPropPageBaseClass::OnSetActive()) return false;
  instructions = resources().string(IDS_ZONE_TEXT);
  if (sheet_->port_count > 1) instructions += resources().string(IDS_ZONE_ALL_PORTS);
  UpdateData(false);
  return true;
}

namespace {
struct FontGroup {
  uint32_t value;
  int string_id;
};
constexpr FontGroup kFontGroups[] = {{0, IDS_FONT_NONE},       {1, IDS_FONT_IBM17},
                                     {2, IDS_FONT_IBM39},      {3, IDS_FONT_STANDARD13},
                                     {4, IDS_FONT_STANDARD35}};
constexpr uint32_t kFontAuto = 5;
}  // namespace

CUiAtkPortPage::CUiAtkPortPage(CUiPropSheetBaseClass* sheet)
    : CUiPropPageBaseClass(kPageAtkPort, sheet),
      type_edit_(std::make_unique<CUiComCtrlEditAtkPrinterType>()),
      chooser_edit_(std::make_unique<CUiComCtrlEditAtkChooserName>()) {}

DMApplePsPort* CUiAtkPortPage::entry_of(int port) {
  const int s = slot_of(port);
  return s < 0 ? nullptr : &entries[s];
}

void CUiAtkPortPage::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Control(dx, 1046, *type_edit_);
  ui::DDX_Control(dx, 1200, *chooser_edit_);
  ui::DDX_Text(dx, 1250, heading);
  ui::DDX_Text(dx, 1200, chooser);
  ui::DDX_Text(dx, 1046, printer_type);
}

// Each row carries its group number as item data, which OnKillActive reads back, so the order of
// the rows can change freely. A group outside the table selects row 0.
void CUiAtkPortPage::fill_fonts(uint32_t group) {
  auto* list = qobject_cast<QComboBox*>(GetDlgItem(1202));
  if (!list) return;
  list->clear();
  // An automatic group gets a list of one row, so the user cannot change it here; the other groups
  // in turn are never offered the automatic setting.
  if (group == kFontAuto) {
    ui::SetItemData(list, ui::AddString(list, resources().string(IDS_FONT_AUTO)), kFontAuto);
    ui::SetCurSel(list, 0);
    return;
  }
  int selected = 0;
  for (const FontGroup& f : kFontGroups) {
    const int i = ui::AddString(list, resources().string(f.string_id));
    ui::SetItemData(list, i, f.value);
    if (f.value == group) selected = i;
  }
  ui::SetCurSel(list, selected);
}

bool CUiAtkPortPage::OnSetActive() {
  if (!CUiPropPageBaseClass::OnSetActive()) return false;
  if (DMApplePsPort* e = entry_of(sheet_->port)) {
    chooser = field_text(e->szChooserName);
    printer_type = field_text(e->szPrinterType);
    fill_fonts(uint32_t(e->fontGroup));
  }
  heading = resources().string(IDS_ATK_HEADING) + port_name(sheet_);
  UpdateData(false);
  return true;
}

// Writes the edits back into the entry of the current port. The font group changes only if the
// chosen row has item data, so an empty list leaves it as it was.
bool CUiAtkPortPage::OnKillActive() {
  UpdateData(true);
  if (DMApplePsPort* e = entry_of(sheet_->port)) {
    set_field(e->szChooserName, chooser);
    set_field(e->szPrinterType, printer_type);
    auto* list = GetDlgItem(1202);
    if (auto v = ui::GetItemData(list, ui::GetCurSel(list))) e->fontGroup = *v;
  }
  return CUiPropPageBaseClass::OnKillActive();
}

int CUiAtkPortPage::OnWizardNext() {
  UpdateData(true);
  if (chooser.empty()) return refuse(2023, 1200);
  // Macintosh clients tell Chooser names apart without case.
  const std::string stored = text::from_utf8(chooser);
  // Only ports with AppleTalk switched on can clash; a name left in the entry of a port that is
  // off does not block this one.
  for (int i = 0; i < sheet_->port_count; ++i) {
    if (sheet_->read_as_type(i) == sheet_->port) continue;
    const DMApplePsPort& e = sheet_->apple.port[i];
    if (uint32_t(e.on) == 1 && text::equal_nocase(text::field_view(e.szChooserName), stored))
      return refuse(2024, 1200);
  }
  return CUiPropPageBaseClass::OnWizardNext();
}

// --- ports -----------------------------------------------------------------------

namespace {
struct PortButton {
  int id;
  int port;
};
constexpr PortButton kPortButtons[] = {
    {1178, kPortParallel1}, {1177, kPortParallel2}, {1176, kPortSerial}};
}  // namespace

CUiPortSelectPage::CUiPortSelectPage(CUiPropSheetBaseClass* sheet)
    : CUiPropPageBaseClass(kPagePortSelect, sheet) {
  for (const PortButton& b : kPortButtons)
    MapCommand(b.id, ui::Notify::Clicked, [this, p = b.port] { sheet_->port = p; });
}

// Buttons are set one by one from sheet_->port on each activation. A click writes the port to the
// sheet at once, and the pages after this one load their entries by it.
bool CUiPortSelectPage::OnSetActive() {
  if (!CUiPropPageBaseClass::OnSetActive()) return false;
  // Only the device's own ports can be configured.
  for (const PortButton& b : kPortButtons) {
    EnableDlgItem(b.id, sheet_->has_port(b.port));
    CheckDlgButton(b.id, sheet_->port == b.port ? 1 : 0);
  }
  return true;
}

namespace {
// Each pair joins a speed code of the device to the index of its radio button, so code 5 is button
// 0 (Ultra) and code 2, the preset, is button 2 (Medium).
const CUiIdMap& speed_map() {
  static constexpr CUiIdPair kPairs[] = {{5, 0}, {3, 1}, {2, 2}, {1, 3}, {4, 4}};
  static const CUiIdMap m(kPairs, 5, 2, 2);
  return m;
}
// The table is built when the library loads.
[[maybe_unused]] const CUiIdMap& kSpeedTable = speed_map();
}  // namespace

CUiLptPortSpeedPage::CUiLptPortSpeedPage(CUiPropSheetBaseClass* sheet)
    : CUiPropPageBaseClass(kPageLptSpeed, sheet) {}

void CUiLptPortSpeedPage::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Text(dx, 1248, instruction);
  // The notes beside the buttons part them in the template, so the group
  // is read button by button, in the order of the speed table.
  static constexpr int kButtons[] = {1179, 1184, 1180, 1181, 1182};
  // Starts from -1, so a group with no checked button is told apart from the first button.
  if (dx.save()) {
    radio_index = -1;
    for (int i = 0; i < 5; ++i)
      if (IsDlgButtonChecked(kButtons[i])) radio_index = i;
    return;
  }
  for (int i = 0; i < 5; ++i) CheckDlgButton(kButtons[i], i == radio_index ? 1 : 0);
}

bool CUiLptPortSpeedPage::OnInitDialog() {
  CUiPropPageBaseClass::OnInitDialog();
  // On a device without this capability both the Ultra button and the note beside it are hidden.
  if (DMGetBrellocCaps(sheet_->device_id(), DMCAP_ULTRA_PARALLEL) == 0) {
    ShowDlgItem(1179, false);
    ShowDlgItem(1047, false);
  }
  return true;
}

bool CUiLptPortSpeedPage::OnSetActive() {
  if (!CUiPropPageBaseClass::OnSetActive()) return false;
  if (sheet_->port == kPortParallel1) radio_index = speed_map().LookupSecond(speed_parallel1);
  if (sheet_->port == kPortParallel2) radio_index = speed_map().LookupSecond(speed_parallel2);
  instruction = resources().string(IDS_SPEED_FOR) + port_name(sheet_) +
                resources().string(IDS_SPEED_END);
  UpdateData(false);
  return true;
}

// Turns the button index back into a speed code and stores it for the port in use only; with the
// serial port both speeds stay as they were.
bool CUiLptPortSpeedPage::OnKillActive() {
  UpdateData(true);
  const int code = speed_map().LookupFirst(radio_index);
  if (sheet_->port == kPortParallel1) speed_parallel1 = code;
  if (sheet_->port == kPortParallel2) speed_parallel2 = code;
  return CUiPropPageBaseClass::OnKillActive();
}

CUiComPortPage::CUiComPortPage(CUiPropSheetBaseClass* sheet)
    : CUiPropPageBaseClass(kPageComPort, sheet) {}

bool CUiComPortPage::OnInitDialog() {
  CUiPropPageBaseClass::OnInitDialog();
  if (auto* c = item<CUiComCtrlWndSerialPort>(1049)) {
    c->SetBaudRate(serial.baud);
    c->SetDataBits(serial.dataBits);
    c->SetStopBits(serial.stopBits);
    c->SetParity(serial.parity);
    // Any nonzero value counts as on when read, but OnWizardNext writes exactly 1 or 0.
    c->SetXonXoff(uint32_t(serial.xonXoff) != 0);
    c->SetHandshake(serial.handshake);
  }
  return true;
}

// The settings are taken from the control only on Next; after Back, serial still has its earlier
// values. Without the control they pass on unchanged.
int CUiComPortPage::OnWizardNext() {
  UpdateData(true);
  if (auto* c = item<CUiComCtrlWndSerialPort>(1049)) {
    serial.baud = c->GetBaudRate();
    serial.dataBits = c->GetDataBits();
    serial.stopBits = c->GetStopBits();
    serial.parity = c->GetParity();
    serial.xonXoff = c->GetXonXoff() ? 1u : 0u;
    serial.handshake = c->GetHandshake();
  }
  return CUiPropPageBaseClass::OnWizardNext();
}

// --- finish ----------------------------------------------------------------------

CUiFinishPage::CUiFinishPage(CUiPropSheetBaseClass* sheet)
    : CUiPropPageBaseClass(kPageFinish, sheet) {
  SetPictureIndex(1);
  MapCommand(1056, ui::Notify::Clicked, [this] { sheet_->finish_choice = kFinishClose; });
  MapCommand(1058, ui::Notify::Clicked, [this] { sheet_->finish_choice = kFinishRunAgain; });
}

void CUiFinishPage::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Radio(dx, 1056, choice_index);
  ui::DDX_Text(dx, 1253, summary);
}

// The summary is built anew on each activation, since the user may have gone back and chosen
// another service or port. A device with one port needs no port name, so that part is left out.
bool CUiFinishPage::OnSetActive() {
  if (!CUiPropPageBaseClass::OnSetActive()) return false;
  const ui::Module& m = resources();
  summary = m.string(IDS_SUMMARY_START);
  switch (sheet_->service) {
    case kServiceMicrosoft: summary += m.string(IDS_SUMMARY_MS); break;
    case kServiceNovell:
      if (sheet_->netware_mode == kModeNds) summary += m.string(IDS_SUMMARY_NDS);
      if (sheet_->netware_mode == kModeBindery) summary += m.string(IDS_SUMMARY_BINDERY);
      break;
    case kServiceAppleTalk: summary += m.string(IDS_SUMMARY_ATK); break;
    case kServiceIp: summary += m.string(IDS_SUMMARY_IP); break;
    default: break;
  }
  if (sheet_->port_count > 1) summary += m.string(IDS_SUMMARY_ON) + port_name(sheet_);
  summary += m.string(IDS_SUMMARY_END);
  // Button 0 closes the wizard and button 1 runs it again; the clicks write finish_choice
  // directly, so this only shows the present choice.
  choice_index = sheet_->finish_choice == kFinishRunAgain ? 1 : 0;
  UpdateData(false);
  return true;
}

}  // namespace gorlan
