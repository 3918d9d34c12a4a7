/*
 * Browses the network for domains, servers and shares, and runs the property sheet that edits a
 * print server's name, workgroup, port shares and SMB burst setting. Load has to come first,
 * because it reads the port list and the SMB record and builds the pages that the other methods
 * use. When the name page is applied it calls CollectPorts, which copies the pages' values into
 * record_, and Save later sends that record and resets the device. The name and burst pages send
 * their own settings from OnOK instead. adopt gives the pages a pointer to one failure flag, which
 * Save reads at the end.
 */
#include "nt_sheet.h"

#include <QApplication>
#include <QListWidget>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>

#include "platform/smb.h"

namespace palvor {

namespace smb = platform::smb;

namespace {

constexpr int kDeviceLabel = 1041;
constexpr int kNameEdit = 1124;
constexpr int kDomainEdit = 1241;
constexpr int kDomainList = 1243;
constexpr int kShareEdit = 1236;
constexpr int kDescriptionEdit = 1235;
constexpr int kUseDefaults = 1214;
constexpr int kBurstCombo = 1191;
constexpr int kBurstCheck = 1185;
constexpr int kBurstDefaults = 1179;
// Load and CollectPorts use no more than this many entries of the port list and the record,
// whatever count the device reports.
constexpr uint32_t kMaxPorts = 3;
// Burst counts as on only above this size. OnOK also sends it when the box is clear, so a packet
// size of 1440 read back fails the test 1440 > 1440 and shows as off.
constexpr uint16_t kNoBurstSize = 1440;
// Type codes below this take the other set of default texts in defaults(): 15 does, 16 does not.
constexpr int kFirstGenerationBelow = 16;

// Refused in the name (31 characters) and in share names (the same without
// '$' and the backslash).
constexpr const char* kNameRefused = " \"\\`!#$%&'()*+,./:;<=>?@[]^{}|~";
constexpr const char* kShareRefused = " \"`!#%&'()*+,./:;<=>?@[]^{}|~";

// Ties a packet size to the resource string that shows it. The list entries, the selection in
// SetState and the size sent by OnOK all come from the table of these.
struct BurstSize {
  uint16_t value;
  int text;
};
constexpr BurstSize kBurstSizes[] = {{4096, 61667}, {8192, 61668}, {12288, 61669}, {16384, 61670}};

// Port page template by port type (1 serial, 2 parallel 1, 3 parallel 2, 4 card).
int port_template(uint32_t type) {
  switch (type) {
    case DM_PORT_SERIAL: return kPageNtSerial;
    case DM_PORT_PARALLEL1: return kPageNtParallel1;
    case DM_PORT_PARALLEL2: return kPageNtParallel2;
    case DM_PORT_INTERNAL: return kPageNtInternal;
    // Zero makes Load skip the port, so it gets no page.
    default: return 0;
  }
}

// The sizes are compared first because std::equal with three iterators reads as many characters
// from b as a holds. Case is folded byte by byte, so multi-byte UTF-8 characters are not folded as
// characters.
bool same_ignoring_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values other than EOF, and a plain char of UTF-8
           // text can be negative.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

QIcon browse_icon(QStyle::StandardPixmap p) { return QApplication::style()->standardIcon(p); }

// Built on first use, when the application and its style exist, and then shared by every browse
// tree.
ui::ImageList& browse_images() {
  static ui::ImageList images = [] {
    ui::ImageList l(20, 20);
    // The order must follow BrowseImage, whose values serve as indexes: kImgServer is 2 and finds
    // the third icon. The open and closed forms of domains and servers use the same icon.
    l.Add(browse_icon(QStyle::SP_DriveNetIcon));
    l.Add(browse_icon(QStyle::SP_DriveNetIcon));
    l.Add(browse_icon(QStyle::SP_ComputerIcon));
    l.Add(browse_icon(QStyle::SP_ComputerIcon));
    l.Add(browse_icon(QStyle::SP_DirIcon));
    l.Add(browse_icon(QStyle::SP_FileIcon));
    return l;
  }();
  return images;
}

}  // namespace

// --- network browsing ---------------------------------------------------------------------

std::vector<std::string> network_domains() {
  // The search goes two levels deep: the network containers first, then the domains inside each.
  // If the first call fails the result is empty; if a later one fails, only that container's
  // domains are lost. Names come in the order found and are not checked for duplicates.
  std::vector<std::string> domains;
  std::vector<smb::NetResource> top;
  if (smb::enumerate(smb::RESOURCE_GLOBALNET, smb::RESOURCETYPE_DISK, smb::RESOURCEUSAGE_CONTAINER,
                     nullptr, &top) != smb::kSuccess)
    return domains;
  for (const auto& t : top) {
    if (t.display_type != smb::RESOURCEDISPLAYTYPE_GENERIC &&
        t.display_type != smb::RESOURCEDISPLAYTYPE_NETWORK)
      continue;
    std::vector<smb::NetResource> below;
    if (smb::enumerate(smb::RESOURCE_GLOBALNET, smb::RESOURCETYPE_DISK,
                       smb::RESOURCEUSAGE_CONTAINER, &t, &below) != smb::kSuccess)
      continue;
    for (const auto& d : below) {
      if (d.display_type != smb::RESOURCEDISPLAYTYPE_DOMAIN) continue;
      if (d.remote_name.empty() || d.remote_name[0] == '$') continue;
      domains.push_back(d.remote_name);
    }
  }
  return domains;
}

void set_browse_images(QWidget* tree) { ui::SetImageList(tree, browse_images()); }

void set_browse_image(QTreeWidgetItem* item, int image) {
  if (!item) return;
  // The image number is stored as data too, because fill_browse_tree reads the data, not the icon,
  // to learn what kind of item it has.
  ui::SetTreeItemData(item, static_cast<uintptr_t>(image));
  item->setIcon(0, browse_images().icon(image));
}

// Children already present are not removed first, so filling an item again adds its entries a
// second time unless the caller clears it.
void fill_browse_tree(QWidget* tree, QTreeWidgetItem* item) {
  auto* t = qobject_cast<QTreeWidget*>(tree);
  if (!t) return;
  auto insert = [&](const std::string& text, int image) {
    QTreeWidgetItem* child = ui::InsertTreeItem(tree, item, text, image, image);
    ui::SetTreeItemData(child, static_cast<uintptr_t>(image));
  };
  if (!item) {
    for (const std::string& d : network_domains()) insert(d, kImgDomain);
    t->sortItems(0, Qt::AscendingOrder);
    return;
  }
  const int image = static_cast<int>(ui::GetTreeItemData(item));
  smb::NetResource parent;
  parent.type = smb::RESOURCETYPE_DISK;
  parent.usage = 0x13;
  parent.remote_name = item->text(0).toStdString();
  // The kind of the parent is worked out from its stored image. Anything that is not a server
  // starts as a domain, and the next test sorts out the rest: a share has image 4, becomes a
  // domain here, and then returns before the network is asked.
  parent.display_type = (image == kImgServer || image == kImgServerOpen)
                            ? smb::RESOURCEDISPLAYTYPE_SERVER
                            : smb::RESOURCEDISPLAYTYPE_DOMAIN;
  if (parent.display_type == smb::RESOURCEDISPLAYTYPE_DOMAIN && image != kImgDomain &&
      image != kImgDomainOpen)
    return;  // shares have nothing below them
  std::vector<smb::NetResource> entries;
  if (smb::enumerate(smb::RESOURCE_GLOBALNET, smb::RESOURCETYPE_DISK, 0, &parent, &entries) !=
      smb::kSuccess)
    return;
  for (const auto& e : entries) {
    // Entries that are neither servers nor shares are dropped.
    if (e.display_type == smb::RESOURCEDISPLAYTYPE_SERVER) insert(e.remote_name, kImgServer);
    else if (e.display_type == smb::RESOURCEDISPLAYTYPE_SHARE) insert(e.remote_name, kImgShare);
  }
  item->sortChildren(0, Qt::AscendingOrder);
}

// --- name page ---------------------------------------------------------------------------

CUiNtDomain::CUiNtDomain(DeviceRef* device, CUiNtSheet* sheet, std::string domain)
    : SheetPage(kPageNtName, device), sheet_(sheet), domain_(std::move(domain)) {
  MapCommand(kDomainEdit, ui::Notify::Changed, [this] { OnDomainTyped(); });
  MapCommand(kDomainList, ui::Notify::SelChange, [this] { OnDomainPicked(); });
}

bool CUiNtDomain::OnInitDialog() {
  SheetPage::OnInitDialog();
  name_edit_.SetRefused(kNameRefused);
  name_edit_.SetTextLimit(15);
  name_edit_.SubclassDlgItem(kNameEdit, *this);
  // Kept so that OnOK can tell whether the name was edited.
  loaded_name_ = display_name(device());
  SetDlgItemText(kDeviceLabel, loaded_name_);
  SetDlgItemText(kNameEdit, loaded_name_);
  // filling_ marks changes made by the code. Without it the Changed handler would take this text
  // for typing and search the list.
  filling_ = true;
  SetDlgItemText(kDomainEdit, domain_);
  filling_ = false;
  // The network is browsed once the page shows: it may take a while.
  ui::post_to_ui_thread([this] { FillDomains(); }, widget());
  return true;
}

void CUiNtDomain::FillDomains() {
  ui::WaitCursor wait;
  QWidget* list = GetDlgItem(kDomainList);
  for (const std::string& d : network_domains()) ui::AddString(list, d);
  // Guarantees at least one entry, so that item 0 below exists even when browsing found nothing.
  if (ui::GetCount(list) == 0) ui::AddString(list, resources().string(IDS_NT_WORKGROUP));
  filling_ = true;
  // The edit box leads and the list follows. Text already there, whether loaded or typed before
  // the browse ran, is kept, and only an empty box takes the first domain.
  if (GetDlgItemText(kDomainEdit).empty()) {
    SetDlgItemText(kDomainEdit, ui::GetItemText(list, 0));
    ui::SetCurSel(list, 0);
  } else {
    // A domain the browse did not find gives -1, which leaves the list without a selection and the
    // text as it is.
    ui::SetCurSel(list, ui::FindStringExact(list, GetDlgItemText(kDomainEdit)));
  }
  filling_ = false;
}

// Selects the first domain that starts with the typed text, ignoring case, so "sal" selects
// "SALES". An empty box or a text without a match leaves the selection alone.
void CUiNtDomain::OnDomainTyped() {
  if (filling_) return;
  const std::string typed = GetDlgItemText(kDomainEdit);
  QWidget* list = GetDlgItem(kDomainList);
  for (int i = 0; i < ui::GetCount(list); ++i) {
    const std::string item = ui::GetItemText(list, i);
    if (!typed.empty() && item.size() >= typed.size() &&
        same_ignoring_case(item.substr(0, typed.size()), typed)) {
      filling_ = true;
      ui::SetCurSel(list, i);
      filling_ = false;
      return;
    }
  }
}

void CUiNtDomain::OnDomainPicked() {
  if (filling_) return;
  QWidget* list = GetDlgItem(kDomainList);
  const int sel = ui::GetCurSel(list);
  if (sel < 0) return;
  // Without the guard the new text would be handled as typing. Picking "SALES" while "SALESEAST"
  // stands earlier in the list would then move the selection to "SALESEAST", the first prefix
  // match.
  filling_ = true;
  SetDlgItemText(kDomainEdit, ui::GetItemText(list, sel));
  filling_ = false;
}

// The text is taken into domain_ even when it is blank; the blank is then refused with a message
// and the focus goes back to the box.
bool CUiNtDomain::OnKillActive() {
  domain_ = GetDlgItemText(kDomainEdit);
  if (domain_.empty()) {
    show_string(IDS_NT_BAD_DOMAIN, ui::MB_OK);
    GotoDlgCtrl(kDomainEdit);
    return false;
  }
  return SheetPage::OnKillActive();
}

bool CUiNtDomain::OnApply() {
  // The first page of the sheet: the share names are tested before any page
  // saves, so that a refused OK writes nothing.
  if (!sheet_->CollectPorts()) return false;
  return SheetPage::OnApply();
}

void CUiNtDomain::OnOK() {
  domain_ = GetDlgItemText(kDomainEdit);
  const std::string edited = platform::text::to_utf8(name_edit_.GetValidText());
  // A change of case alone counts as no change, and no alias is written.
  if (same_ignoring_case(edited, loaded_name_)) return;
  const int rc = DMSetBrellocAlias(name(), platform::text::from_utf8(edited).c_str());
  if (rc != 0) {
    show_general_result(rc);
    write_failed();
    return;
  }
  // Reached only when the alias was accepted, so new_name() still gives the name read by Load
  // after a failed or skipped write.
  sheet_->set_new_name(edited);
}

// --- port pages ------------------------------------------------------------------------------

CUiNtPort::CUiNtPort(DeviceRef* device, int template_id, uint32_t port_number, std::string share,
                     std::string description)
    : SheetPage(template_id, device),
      port_(port_number),
      share_(std::move(share)),
      description_(std::move(description)) {
  MapCommand(kUseDefaults, ui::Notify::Clicked, [this] { OnDefaults(); });
}

// The texts depend on the model and the port. A type code of 10 on the serial port gives strings
// 61489 and 61492; a port that is neither serial nor the second parallel one takes the default
// case.
std::pair<std::string, std::string> CUiNtPort::defaults() const {
  const bool first_gen = device()->typeCode < kFirstGenerationBelow;
  int share = 0, description = 0;
  switch (port_) {
    case DM_PORT_SERIAL: share = first_gen ? 61489 : 61483; description = first_gen ? 61492 : 61486; break;
    case DM_PORT_PARALLEL2: share = first_gen ? 61488 : 61482; description = first_gen ? 61491 : 61485; break;
    default: share = first_gen ? 61487 : 61481; description = first_gen ? 61490 : 61484; break;
  }
  return {resources().string(share), resources().string(description)};
}

bool CUiNtPort::OnInitDialog() {
  SheetPage::OnInitDialog();
  share_edit_.SetRefused(kShareRefused);
  share_edit_.SetTextLimit(12);
  share_edit_.SubclassDlgItem(kShareEdit, *this);
  // From here on Collect reads the controls, so this must not be set before the share box is
  // attached.
  displayed_ = true;
  SetDlgItemText(kDeviceLabel, display_name(device()));
  SetDlgItemText(kShareEdit, share_);
  SetDlgItemText(kDescriptionEdit, description_);
  return true;
}

// Only empty boxes are filled, so text the user has entered survives the button.
void CUiNtPort::OnDefaults() {
  const auto [share, description] = defaults();
  if (GetDlgItemText(kShareEdit).empty()) SetDlgItemText(kShareEdit, share);
  if (GetDlgItemText(kDescriptionEdit).empty()) SetDlgItemText(kDescriptionEdit, description);
}

// A displayed page may not be left without a share name. CollectPorts does accept empty names,
// because a page that was never opened can still hold one.
bool CUiNtPort::OnKillActive() {
  if (share_edit_.GetValidText().empty()) {
    show_string(IDS_NT_BAD_PORT, ui::MB_OK);
    GotoDlgCtrl(kShareEdit);
    return false;
  }
  return SheetPage::OnKillActive();
}

void CUiNtPort::Collect() {
  if (!displayed_) return;
  share_ = platform::text::to_utf8(share_edit_.GetValidText());
  description_ = GetDlgItemText(kDescriptionEdit);
}

// CollectPorts may already have read the page. Reading it again is harmless, as this only updates
// the members and sends nothing to the device.
void CUiNtPort::OnOK() { Collect(); }

// --- SMB burst page ----------------------------------------------------------------------------

CUiSMBBurstCfg::CUiSMBBurstCfg(DeviceRef* device) : SheetPage(kPageSmbBurst, device) {
  init_record(record_);
  MapCommand(kBurstCheck, ui::Notify::Clicked,
             [this] { SetState(IsDlgButtonChecked(kBurstCheck) != 0); });
  // The defaults replace the page's record, so that ticking the box again
  // afterwards offers the default maximum.
  MapCommand(kBurstDefaults, ui::Notify::Clicked, [this] {
    const bool ok = DMGetSMBBurstDefaults(name(), &record_) == 0;
    const uint16_t in_use = record_.packetSize;
    // A failed call, or a default of 1440 or less, leaves the box clear.
    SetState(ok && in_use > kNoBurstSize);
  });
}

void CUiSMBBurstCfg::SetState(bool on) {
  QWidget* combo = GetDlgItem(kBurstCombo);
  if (on) {
    const uint16_t max_size = record_.maxPacketSize;
    // Starts as the text of the 4096 entry, so the search below has a listed text to look for: a
    // maximum of 6000 matches no entry and selects 4096.
    int text = 61667;
    for (const BurstSize& b : kBurstSizes)
      if (b.value == max_size) text = b.text;
    ui::SetCurSel(combo, ui::FindStringExact(combo, resources().string(text)));
  } else {
    ui::SetCurSel(combo, -1);
  }
  EnableDlgItem(kBurstCombo, on);
  CheckDlgButton(kBurstCheck, on ? 1 : 0);
}

bool CUiSMBBurstCfg::OnInitDialog() {
  SheetPage::OnInitDialog();
  SetDlgItemText(kDeviceLabel, display_name(device()));
  QWidget* combo = GetDlgItem(kBurstCombo);
  // The list has to be filled before SetState runs, since that finds its entry by text. The size
  // goes along as item data, which is what OnOK sends.
  for (const BurstSize& b : kBurstSizes) {
    const int i = ui::AddString(combo, resources().string(b.text));
    ui::SetItemData(combo, i, b.value);
  }
  if (DMGetSMBBurstConfig(name(), &record_) == 0) {
    const uint16_t in_use = record_.packetSize;
    SetState(in_use > kNoBurstSize);
  } else {
    // Drops whatever the failed read may have left, because ticking the box later makes SetState
    // use this record.
    init_record(record_);
  }
  loaded_ = true;
  return true;
}

void CUiSMBBurstCfg::OnOK() {
  // A page that was never displayed has no controls to read, so the device keeps its burst
  // setting.
  if (!loaded_) return;
  DMSmbBurstConfig out;
  init_record(out);
  uint16_t size = kNoBurstSize;
  const bool on = IsDlgButtonChecked(kBurstCheck) != 0;
  if (on) {
    QWidget* combo = GetDlgItem(kBurstCombo);
    const int sel = ui::GetCurSel(combo);
    if (sel >= 0)
      if (auto v = ui::GetItemData(combo, sel)) size = static_cast<uint16_t>(*v);
  }
  out.packetSize = size;
  // Both sizes are sent alike: choosing the 8192 entry sends 8192 twice, and a clear box sends
  // 1440 twice.
  out.maxPacketSize = size;
  out.burstOn = on ? 1 : 0;
  out.zero = 0;
  const int rc = DMConfigSMBBurst(name(), &out);
  // DM_NOT_AVAILABLE is passed over silently; other errors are shown and recorded as a failed
  // write.
  if (rc != 0 && rc != DM_NOT_AVAILABLE) {
    show_general_result(rc);
    write_failed();
  }
}

// --- the sheet -----------------------------------------------------------------------------------

CUiNtSheet::CUiNtSheet(DeviceRef* device)
    : ui::PropertySheet(resources(), kNtSheetCaption), device_(device) {}

CUiNtSheet::~CUiNtSheet() = default;

void CUiNtSheet::adopt(SheetPage& page) {
  // The page keeps a pointer into this sheet and the sheet keeps a plain pointer to the page. The
  // members of the sheet own the pages, so both stay valid while it runs.
  page.failure_flag = &failed_;
  AddPage(&page);
}

bool CUiNtSheet::Load() {
  const char* name = dm_name(device_);
  init_record(ports_);
  if (DMGetPorts(name, &ports_) != 0) {
    show_string(IDS_NT_GET_FAILED, ui::MB_ICONHAND);
    return false;
  }
  init_record(record_);
  const int rc = DMGetSMBPSConfig(name, 0, &record_);
  if (rc != 0 && rc != DM_ERR_NOT_CONFIGURED) {
    show_string(IDS_NT_GET_FAILED, ui::MB_ICONHAND);
    return false;
  }
  new_name_ = field_text(device_->name);
  // A print server that has no SMB configuration yet is no error: the sheet opens with a blank
  // record, the default workgroup and empty shares.
  const bool fresh = rc == DM_ERR_NOT_CONFIGURED;
  if (fresh) {
    init_record(record_);
    record_.count = ports_.count;
  }
  name_page_ = std::make_unique<CUiNtDomain>(
      device_, this, fresh ? resources().string(IDS_NT_WORKGROUP) : field_text(record_.szWorkgroup));
  adopt(*name_page_);
  // Both counts came from the print server.
  const uint32_t listed = ports_.count;
  // Limits the loop to the entries used here: a listed count of 5 gives at most 3 pages.
  const uint32_t count = std::min(listed, kMaxPorts);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t type = ports_.portType[i];
    const int tmpl = port_template(type);
    if (!tmpl) continue;
    const DMSmbPsPort& entry = record_.port[i];
    auto page = std::make_unique<CUiNtPort>(device_, tmpl, type,
                                            fresh ? std::string() : field_text(entry.szShare),
                                            fresh ? std::string() : field_text(entry.szDescription));
    // The sheet may be given the page before the move, since moving the unique_ptr does not move
    // the page itself.
    adopt(*page);
    port_pages_.push_back(std::move(page));
  }
  ip_ = std::make_unique<CUiUnixIP>(device_);
  adopt(*ip_);
  // This page and the next are added only when the device reports the capability; otherwise their
  // pointers stay null.
  if (DMGetBrellocCaps(name, DMCAP_WINS) != 0) {
    wins_ = std::make_unique<CUiWinsPage>(device_);
    adopt(*wins_);
  }
  if (DMGetBrellocCaps(name, DMCAP_SMB_BURST) != 0) {
    burst_ = std::make_unique<CUiSMBBurstCfg>(device_);
    adopt(*burst_);
  }
  SetApplyButton(false);
  SetHelpButton(true);
  failed_ = false;
  return true;
}

bool CUiNtSheet::CollectPorts() {
  // All pages are read before any names are compared, so each comparison sees the current text of
  // both pages.
  for (auto& p : port_pages_) p->Collect();
  for (size_t i = 0; i < port_pages_.size(); ++i) {
    const std::string& share = port_pages_[i]->share();
    // Unopened pages of an unconfigured print server all have empty names, which must not count as
    // duplicates.
    if (share.empty()) continue;
    for (size_t j = 0; j < port_pages_.size(); ++j) {
      if (j == i || port_pages_[j]->share() != share) continue;
      show_text(resources().string(IDS_NT_SHARE_NOT_UNIQUE_1) + share +
                    resources().string(IDS_NT_SHARE_NOT_UNIQUE_2),
                ui::MB_OK);
      // Returns before record_ is touched, so a refusal leaves the record as it was.
      return false;
    }
  }
  std::memset(record_.szWorkgroup, 0, sizeof record_.szWorkgroup);
  // This runs before the name page's OnOK, so the text is taken straight from the control when the
  // page exists, and from the loaded value when it does not.
  set_field(record_.szWorkgroup, name_page_->is_created()
                                     ? name_page_->GetDlgItemText(1241)
                                     : name_page_->domain());
  for (size_t i = 0; i < port_pages_.size() && i < kMaxPorts; ++i) {
    DMSmbPsPort& entry = record_.port[i];
    // Clearing the whole field first keeps the end of a longer old name from staying behind the
    // new one.
    std::memset(entry.szShare, 0, sizeof entry.szShare);
    std::memset(entry.szDescription, 0, sizeof entry.szDescription);
    set_field(entry.szShare, port_pages_[i]->share());
    set_field(entry.szDescription, port_pages_[i]->description());
    entry.portType = port_pages_[i]->port_number();
  }
  return true;
}

// Sends record_ as CollectPorts left it, so the pages must have been applied before this is
// called.
bool CUiNtSheet::Save() {
  const char* name = dm_name(device_);
  record_.size = sizeof record_;
  // The reset is tried only after the device has accepted the configuration; a failure of either
  // gives the same message.
  if (DMConfigSMBPS(name, 0, &record_) != 0 || DMResetBrelloc(name) != 0) {
    show_string(IDS_NT_SET_FAILED, ui::MB_ICONHAND);
    return false;
  }
  // A page whose own write failed does not change the return value; it only changes what the
  // closing dialog is told.
  CUiResetDlg(!failed_).DoModal();
  return true;
}

}  // namespace palvor
