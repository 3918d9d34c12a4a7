/*
 * Loads the AppleTalk configuration into one record, lets the pages change it and writes it back
 * as a whole. Each port page holds a pointer to its own entry in that record and stores its
 * controls there whenever it is about to lose the focus, which lets it compare its name with the
 * other ports' entries. The zone takes another path: the zone page keeps its own copy, filled by
 * SetZone before the sheet runs and updated in OnOK, and DoModal copies it into the record before
 * writing.
 */
#include "atk_sheet.h"

#include <QComboBox>

#include <new>

#include "zone_list.h"

namespace palvor {

namespace {

constexpr int kDeviceLabel = 1041;
constexpr int kZoneCombo = 1155;
constexpr int kEnable = 1165;
constexpr int kChooser = 1200;
constexpr int kPrinterType = 1201;
constexpr int kFontGroup = 1202;
constexpr size_t kZoneBuffer = 16384;
constexpr uint32_t kMaxPorts = 3;
constexpr uint32_t kFontAuto = 5;
constexpr uint32_t kPortMode = 3;

struct FontGroup {
  uint32_t value;
  int text;
};
constexpr FontGroup kFontGroups[] = {
    {0, 61450}, {1, 61448}, {2, 61449}, {3, 61447}, {4, 61446},
};

}  // namespace

// --- zone page -------------------------------------------------------------------------

CUiAtkDevice::CUiAtkDevice(DeviceRef* device) : SheetPage(kPageAtkDevice, device) {}

bool CUiAtkDevice::OnInitDialog() {
  SheetPage::OnInitDialog();
  SetDlgItemText(kDeviceLabel, display_name(device()));
  combo_ = std::make_unique<CUiComCtrlComboBoxAtkZone>();
  combo_->SubclassDlgItem(kZoneCombo, *this);
  QWidget* combo = GetDlgItem(kZoneCombo);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kZoneBuffer]);
  if (!buffer) {
    show_string(IDS_ATK_NO_MEMORY, ui::MB_ICONHAND);
  } else {
    std::memset(buffer.get(), 0, kZoneBuffer);
    const uint32_t size = kZoneBuffer;
    // The call gets no length argument, so the buffer's first four bytes carry its size, 16384.
    // They must be set after the clearing above and before the read.
    std::memcpy(buffer.get(), &size, sizeof size);
    // A failed read leaves the list empty: the administrator types the zone.
    if (DMGetApplePSStatus(name(), 1, buffer.get()) == 0)
      for (const std::string& zone : parse_zone_list(buffer.get(), kZoneBuffer))
        ui::AddString(combo, platform::text::to_utf8(zone));
  }
  // Set after the list is filled, so that adding zones cannot replace the configured zone in the
  // edit field. It also shows a zone that the list does not contain.
  if (auto* cb = qobject_cast<QComboBox*>(combo)) cb->setEditText(QString::fromStdString(zone_));
  return true;
}

void CUiAtkDevice::OnOK() {
  // combo_ exists only once OnInitDialog has run. Without it, zone_ keeps the value from SetZone
  // and the sheet writes the loaded zone back unchanged.
  if (combo_) zone_ = platform::text::to_utf8(combo_->edit().GetValidText());
}

// --- port page ----------------------------------------------------------------------------

CUiAtkPortPg::CUiAtkPortPg(DeviceRef* device, DMApplePsPort* entry, DMApplePsConfig* record)
    : SheetPage(kPageAtkPort, device), entry_(entry), record_(record) {
  MapCommand(kEnable, ui::Notify::Clicked, [this] { OnEnable(); });
}

bool CUiAtkPortPg::OnInitDialog() {
  SheetPage::OnInitDialog();
  SetDlgItemText(kDeviceLabel, display_name(device()));
  chooser_.SetRefused("@:=*;");
  chooser_.SetTextLimit(32);
  printer_type_.SetTextLimit(32);
  chooser_.SubclassDlgItem(kChooser, *this);
  printer_type_.SubclassDlgItem(kPrinterType, *this);
  CheckDlgButton(kEnable, entry_->on == 1 ? 1 : 0);
  SetDlgItemText(kChooser, field_text(entry_->szChooserName));
  SetDlgItemText(kPrinterType, field_text(entry_->szPrinterType));
  QWidget* combo = GetDlgItem(kFontGroup);
  const uint32_t font = entry_->fontGroup;
  // An automatic font group is offered as the sole choice, so it cannot be changed here. The other
  // values get the list of five, which has no automatic entry.
  if (font == kFontAuto) {
    const int i = ui::AddString(combo, resources().string(IDS_ATK_FONT_AUTO));
    ui::SetItemData(combo, i, kFontAuto);
    ui::SetCurSel(combo, i);
  } else {
    // A value missing from the table falls back to the first item. Font group 2 selects the item
    // for text 61449, while 7 matches nothing and leaves index 0.
    int selected = 0;
    for (const FontGroup& f : kFontGroups) {
      const int i = ui::AddString(combo, resources().string(f.text));
      ui::SetItemData(combo, i, f.value);
      if (f.value == font) selected = i;
    }
    ui::SetCurSel(combo, selected);
  }
  // Brings the fields in line with the check box set above.
  OnEnable();
  return true;
}

void CUiAtkPortPg::OnEnable() {
  const bool on = IsDlgButtonChecked(kEnable) != 0;
  for (int id : {kChooser, kPrinterType, kFontGroup}) EnableDlgItem(id, on);
}

void CUiAtkPortPg::WriteEntry() {
  entry_->on = IsDlgButtonChecked(kEnable) ? 1 : 0;
  // Both fields are cleared in full first, so that no bytes of a longer earlier name remain behind
  // a shorter new one.
  std::memset(entry_->szChooserName, 0, sizeof entry_->szChooserName);
  std::memset(entry_->szPrinterType, 0, sizeof entry_->szPrinterType);
  platform::text::copy_field(entry_->szChooserName, chooser_.GetValidText());
  platform::text::copy_field(entry_->szPrinterType, printer_type_.GetValidText());
  QWidget* combo = GetDlgItem(kFontGroup);
  const int sel = ui::GetCurSel(combo);
  // Without a selection or item data the entry keeps its font group.
  if (sel >= 0)
    if (auto v = ui::GetItemData(combo, sel)) entry_->fontGroup = *v;
  entry_->mode = kPortMode;
}

bool CUiAtkPortPg::OnKillActive() {
  // The entry keeps what the page shows even when the page stays active, so
  // that the other pages' Chooser test sees it.
  WriteEntry();
  // A port that is switched off may have an empty or duplicate name. Two ports that are both on
  // may not share one: if port 0 is on as "Lab", port 1 is refused with "Lab" until either
  // changes.
  if (entry_->on == 1) {
    const std::string chooser = field_text(entry_->szChooserName);
    if (chooser.empty()) {
      show_string(IDS_ATK_NO_CHOOSER, ui::MB_ICONHAND);
      GotoDlgCtrl(kChooser);
      return false;
    }
    const uint32_t listed = record_->count;
    const uint32_t count = std::min(listed, kMaxPorts);
    for (uint32_t i = 0; i < count; ++i) {
      const DMApplePsPort& other = record_->port[i];
      // The address comparison recognises this page's own entry, which works because entry_ points
      // into the same record.
      if (&other == entry_ || other.on != 1) continue;
      if (field_text(other.szChooserName) == chooser) {
        show_string(IDS_ATK_CHOOSER_IN_USE, ui::MB_ICONHAND);
        GotoDlgCtrl(kChooser);
        return false;
      }
    }
  }
  return SheetPage::OnKillActive();
}

// --- the sheet -------------------------------------------------------------------------------

CUiAtkSheet::CUiAtkSheet(DeviceRef* device)
    : ui::PropertySheet(resources(), kAtkSheetCaption), device_(device), zone_page_(device) {}

CUiAtkSheet::~CUiAtkSheet() = default;

int CUiAtkSheet::DoModal() {
  SetApplyButton(false);
  SetHelpButton(true);
  const char* name = dm_name(device_);
  init_record(record_);
  const int rc = DMGetApplePSConfig(name, 0, &record_);
  // A print server without AppleTalk settings is not an error; the sheet opens on whatever the
  // record then holds.
  if (rc != 0 && rc != DM_ERR_NOT_CONFIGURED) {
    show_string(IDS_ATK_GET_FAILED, ui::MB_ICONHAND);
    return ui::IDCANCEL;
  }
  zone_page_.SetZone(field_text(record_.szZone));
  AddPage(&zone_page_);
  DMPortList ports;
  init_record(ports);
  if (DMGetPorts(name, &ports) != 0) {
    show_string(IDS_ATK_GET_FAILED, ui::MB_ICONHAND);
    return ui::IDCANCEL;
  }
  // The count came from the print server: never more entries than the
  // record holds.
  const uint32_t listed = record_.count;
  const uint32_t count = std::min(listed, kMaxPorts);
  for (uint32_t i = 0; i < count; ++i) {
    // The page edits this entry in place, so record_ must stay where it is while the pages exist.
    DMApplePsPort& entry = record_.port[i];
    const int title = port_label_string(entry.portType);
    auto page = std::make_unique<CUiAtkPortPg>(device_, &entry, &record_);
    AddPage(page.get());
    if (title) SetPageTitle(page.get(), resources().string(title));
    ports_.push_back(std::move(page));
  }

  const int result = ui::PropertySheet::DoModal();
  if (result == ui::IDOK) {
    std::memset(record_.szZone, 0, sizeof record_.szZone);
    set_field(record_.szZone, zone_page_.zone());
    // The size is stated again before writing, since the record has been through the read.
    record_.size = sizeof record_;
    if (DMConfigApplePS(name, 0, &record_) != 0) {
      show_string(IDS_ATK_SET_FAILED, ui::MB_ICONHAND);
    } else {
      DMResetBrelloc(name);
      CUiResetDlg().DoModal();
    }
  }
  // The sheet holds plain pointers to these pages, so they are taken out before clear() destroys
  // them.
  for (auto& p : ports_) RemovePage(p.get());
  ports_.clear();
  return result;
}

}  // namespace palvor
