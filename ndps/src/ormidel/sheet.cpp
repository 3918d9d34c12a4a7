/*
 * Lets the administrator edit the stored discovery settings on two pages of one sheet and writes
 * them back through the DiscoverySettings object both pages share. Each page fills its controls
 * from that object in OnInitDialog and works on the controls alone until OnOK, or OnApply on the
 * default page, stores them. The rows of the subnet list are the working copy of the subnets:
 * adding and removing change the rows, and OnOK turns them back into text. Failed writes reach the
 * user through report_write_failure.
 */
#include "sheet.h"

#include <QLineEdit>
#include <algorithm>

#include "resources.h"

namespace ormidel {
namespace ui = platform::ui;

namespace {

int warn(int string_id) {
  return ui::messages().Show(resources(), string_id, ui::MB_OK | ui::MB_ICONWARNING);
}

// Anything outside 1 to 255 becomes 0 instead of being cut to a byte: 300 gives 0, not 44.
void read_octets(const ui::DialogBase& d, const int parts[4], uint8_t out[4]) {
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    const int v = d.GetDlgItemInt(parts[i], &ok);
    // A blank field counts as 0.
    out[i] = static_cast<uint8_t>(ok && v > 0 && v <= 255 ? v : 0);
  }
}

}  // namespace

void report_write_failure(int32_t code) {
  if (code == 0) return;
  ui::messages().Show("ERROR CODE: " + std::to_string(code), load_string(57371),
                      ui::MB_OK | ui::MB_ICONWARNING);
}

CSubnetEntryDlg::CSubnetEntryDlg(QWidget* parent) : ui::Dialog(resources(), kSubnetEntryDialog, parent) {}

void CSubnetEntryDlg::OnOK() {
  read_octets(*this, kNetworkParts, network);
  read_octets(*this, kMaskParts, mask);
  for (int i = 0; i < 4; ++i) network[i] &= mask[i];
  EndDialog(ui::IDOK);
}

CDefaultSettingPage::CDefaultSettingPage(DiscoverySettings& settings)
    : ui::PropertyPage(resources(), kDefaultSettingPage), settings_(settings) {}

bool CDefaultSettingPage::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  SetDlgItemText(kReadCommunityEdit, settings_.get_string(kReadCommunity));
  SetDlgItemText(kWriteCommunityEdit, settings_.get_string(kWriteCommunity));
  SetDlgItemText(kHopCountEdit, std::to_string(settings_.get_number(kMaxHopCount)));
  CheckDlgButton(kIpDiscoveryCheck, settings_.get_number(kIpDiscovery) ? 1 : 0);
  CheckDlgButton(kIpxDiscoveryCheck, settings_.get_number(kIpxDiscovery) ? 1 : 0);
  // The write community lets anyone change the print servers: not shown.
  if (auto* e = item<QLineEdit>(kWriteCommunityEdit)) e->setEchoMode(QLineEdit::Password);
  // The fields are filled before the handlers below are mapped, so filling them does not mark the
  // page as changed.
  SetModified(false);
  for (int id : {kReadCommunityEdit, kWriteCommunityEdit, kHopCountEdit})
    MapCommand(id, ui::Notify::Changed, [this] { SetModified(true); });
  for (int id : {kIpDiscoveryCheck, kIpxDiscoveryCheck})
    MapCommand(id, ui::Notify::Clicked, [this] { SetModified(true); });
  return true;
}

bool CDefaultSettingPage::read_hops(uint32_t* hops) {
  std::string t = GetDlgItemText(kHopCountEdit);
  while (!t.empty() && t.front() == ' ') t.erase(0, 1);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // Two digits at most keep std::stoi within range; "-1", "100" and an empty field are refused
  // here, while "11" passes and fails the range check below.
  bool digits = !t.empty() && t.size() <= 2;
  for (char c : t) digits = digits && c >= '0' && c <= '9';
  if (!digits) {
    warn(2008);
    GotoDlgCtrl(kHopCountEdit);
    return false;
  }
  const int v = std::stoi(t);
  if (v < kMinHops || v > kMaxHops) {
    ui::messages().Show(ui::format_message(load_string(57359), {kMinHops, kMaxHops}),
                        load_string(57371), ui::MB_OK | ui::MB_ICONWARNING);
    GotoDlgCtrl(kHopCountEdit);
    return false;
  }
  *hops = static_cast<uint32_t>(v);
  return true;
}

// Only checks the hop count; the number is dropped and save reads the field again.
bool CDefaultSettingPage::OnKillActive() {
  uint32_t hops = 0;
  return read_hops(&hops);
}

// The hop count is read first, so a bad one leaves every setting unwritten.
void CDefaultSettingPage::save() {
  uint32_t hops = 0;
  if (!read_hops(&hops)) return;
  int32_t failed = 0;
  // A failed write does not stop the later ones; the first nonzero code is kept, so results 0, 5,
  // 0, 2, 0 are reported once as 5.
  auto keep = [&](int32_t rc) {
    if (rc && !failed) failed = rc;
  };
  keep(settings_.set_string(kReadCommunity, GetDlgItemText(kReadCommunityEdit)));
  keep(settings_.set_string(kWriteCommunity, GetDlgItemText(kWriteCommunityEdit)));
  keep(settings_.set_number(kMaxHopCount, hops));
  keep(settings_.set_number(kIpDiscovery, IsDlgButtonChecked(kIpDiscoveryCheck) ? 1 : 0));
  keep(settings_.set_number(kIpxDiscovery, IsDlgButtonChecked(kIpxDiscoveryCheck) ? 1 : 0));
  report_write_failure(failed);
}

void CDefaultSettingPage::OnOK() { save(); }

// Writes only after a handler has marked the page as changed, whereas OnOK writes each time.
bool CDefaultSettingPage::OnApply() {
  if (IsModified()) {
    save();
    SetModified(false);
  }
  return true;
}

CIPDiscoveryPage::CIPDiscoveryPage(DiscoverySettings& settings)
    : ui::PropertyPage(resources(), kIpDiscoveryPage), settings_(settings) {}

// Clears the selection first, so the new row is the only one selected and on_remove would take it
// next. Since rows go in at the top, a stored "A;B;" is shown with B above A.
void CIPDiscoveryPage::insert_top(const std::string& network, const std::string& mask) {
  QWidget* list = GetDlgItem(kSubnetList);
  for (int i = 0; i < ui::GetCount(list); ++i) ui::SetItemSelected(list, i, false);
  const int n = ui::InsertItem(list, 0, network);
  ui::SetItemText(list, n, 1, mask);
  ui::SetItemSelected(list, n, true);
}

bool CIPDiscoveryPage::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  QWidget* list = GetDlgItem(kSubnetList);
  const int half = std::max(list->sizeHint().width(), 300) / 2;
  ui::InsertColumn(list, 0, load_string(2006), half);
  ui::InsertColumn(list, 1, load_string(2007), half);
  for (const ConfiguredSubnet& s : parse_subnet_info(settings_.get_string(kSubnetInfo)))
    insert_top(dotted_quad(s.network), dotted_quad(s.mask));
  MapCommand(kSubnetAdd, ui::Notify::Clicked, [this] { on_add(); });
  MapCommand(kSubnetRemove, ui::Notify::Clicked, [this] { on_remove(); });
  return true;
}

void CIPDiscoveryPage::on_add() {
  CSubnetEntryDlg entry(widget());
  if (entry.DoModal() != ui::IDOK) return;
  const std::string network = dotted_quad(entry.network);
  QWidget* list = GetDlgItem(kSubnetList);
  for (int i = 0; i < ui::GetCount(list); ++i) {
    if (ui::GetItemText(list, i, 0) == network) {
      ui::messages().Show(ui::format_message(load_string(57363), {network}), load_string(57371),
                          ui::MB_OK | ui::MB_ICONWARNING);
      return;
    }
  }
  // parse_subnet_info keeps at most this many pairs, so a further row would be lost when the text
  // is read back.
  if (ui::GetCount(list) >= static_cast<int>(kMaxConfiguredSubnets)) {
    warn(57372);
    return;
  }
  insert_top(network, dotted_quad(entry.mask));
}

void CIPDiscoveryPage::on_remove() {
  QWidget* list = GetDlgItem(kSubnetList);
  const std::vector<int> sel = ui::GetSelectedItems(list);
  if (!sel.empty()) ui::DeleteItem(list, sel.front());
}

void CIPDiscoveryPage::OnOK() {
  QWidget* list = GetDlgItem(kSubnetList);
  std::string info;
  for (int i = 0; i < ui::GetCount(list); ++i)
    info += ui::GetItemText(list, i, 0) + "," + ui::GetItemText(list, i, 1) + ";";
  report_write_failure(settings_.set_string(kSubnetInfo, info));
}

CAdvancedPropertySheet::CAdvancedPropertySheet(DiscoverySettings& settings, QWidget* parent)
    : ui::PropertySheet(resources(), kAdvancedSheetCaption, parent), defaults_(settings), subnets_(settings) {
  AddPage(&defaults_);
  AddPage(&subnets_);
  SetApplyButton(true);
}

int CAdvancedPropertySheet::DoModal() { return ui::PropertySheet::DoModal(); }

}  // namespace ormidel
