/*
 * Shows a four-page property sheet for communication settings and moves the values between its
 * controls and the registry. The simple pages are driven by tables that tie a control to a value
 * name and its default, and ReadCommSetting looks up the same tables for other callers. The subnet
 * page keeps its ranges in rows_, which the add, edit, remove and router search handlers change
 * and refill copies to the list. Registry writes wait for each page's OnOK, so edits stay in
 * memory until then. WriteRanges stores the new set of ranges before it deletes the old one.
 */
#include "commsettings.h"

#include <QTreeWidget>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "keslo.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "resources.h"
#include "sarvid.h"

namespace dravik32 {

namespace ui = platform::ui;
namespace reg = platform::registry;

namespace {

// Check boxes of the Protocols and IPX Discovery pages and the value each
// stands for.
struct CheckBinding {
  int control;
  CommSetting setting;
};
// The second member of each setting is the default for a value that is not stored, so these
// protocols show as enabled until someone saves otherwise.
const CheckBinding kProtocolChecks[] = {{2036, {"EnableIpx", 1}},
                                        {2037, {"EnableNbf", 1}},
                                        {2038, {"EnableNbt", 1}},
                                        {2039, {"EnableMtx", 1}}};
const CheckBinding kIpxChecks[] = {{2032, {"EnableSapSearch", 1}}, {2033, {"BroadcastDiscIpx", 1}}};

// An edit field with its spin control; low and high are both inclusive and bound what is shown as
// well as what is saved.
struct NumberBinding {
  int edit;
  int spin;
  CommSetting setting;
  uint32_t low, high;
};
// Controls 2036 and 2037 also occur in kProtocolChecks. The two tables serve different dialog
// templates, and each page looks up ids among its own controls.
const NumberBinding kRetryNumbers[] = {{2034, 2035, {"DefTimeout", 5}, 1, 10},
                                       {2036, 2037, {"DefRetryCount", 3}, 1, 30}};

// Kept out of the check box tables because the discovery page handles this box itself: its state
// also enables or disables other controls.
constexpr CommSetting kSnmpDiscovery{"EnableSnmpDiscovery", 0};

uint32_t read_setting(const CommSetting& s) {
  // The query leaves the stored value, or the default when there is none.
  uint32_t v = s.missing;
  KesloRegQueryDword(kProtocolsKey, s.name, s.missing, &v);
  return v;
}

// A number as typed or pasted: its leading digits, held within the range
// (no digits: the low end).
uint32_t held(const std::string& text, uint32_t low, uint32_t high) {
  uint64_t v = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any = true;
    // The cap at 1000000 is applied after every digit, so a long pasted number cannot overflow and
    // still ends at the high limit. For a range of 1 to 30, "12abc" gives 12, "99" gives 30 and
    // "-5" has no leading digit and gives 1.
    v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(text[i] - '0'), 1000000);
  }
  if (!any) return low;
  return static_cast<uint32_t>(std::clamp<uint64_t>(v, low, high));
}

// A page of check boxes, each one setting.
class CheckPage : public ui::PropertyPage {
 public:
  // N is deduced from the table passed in, so a row added to a table reaches the page without a
  // count to update.
  template <size_t N>
  CheckPage(int template_id, const CheckBinding (&bindings)[N])
      : ui::PropertyPage(resources(), template_id), bindings_(bindings, bindings + N) {}
  bool OnInitDialog() override {
    ui::PropertyPage::OnInitDialog();
    for (const auto& b : bindings_) CheckDlgButton(b.control, read_setting(b.setting) ? 1 : 0);
    return true;
  }
  void OnOK() override {
    // Writes 1 or 0 whatever was stored before: a stored 5 shows as checked and is saved as 1.
    for (const auto& b : bindings_)
      KesloRegWriteDword(kProtocolsKey, b.setting.name, IsDlgButtonChecked(b.control) ? 1 : 0);
  }

 private:
  std::vector<CheckBinding> bindings_;
};

class CUiRetryPage : public ui::PropertyPage {
 public:
  CUiRetryPage() : ui::PropertyPage(resources(), IDD_RETRY) {}
  bool OnInitDialog() override {
    ui::PropertyPage::OnInitDialog();
    for (const auto& n : kRetryNumbers) {
      if (auto* spin = item<ui::UpDown>(n.spin)) spin->SetRange(static_cast<int>(n.low), static_cast<int>(n.high));
      // A stored value outside the range is pulled in before it is shown, so a DefTimeout of 50
      // appears as 10. The registry keeps 50 until OnOK.
      const uint32_t v = std::clamp(read_setting(n.setting), n.low, n.high);
      SetDlgItemText(n.edit, std::to_string(v));
    }
    return true;
  }
  void OnOK() override {
    for (const auto& n : kRetryNumbers) {
      const uint32_t v = held(GetDlgItemText(n.edit), n.low, n.high);
      // Puts the corrected number back in the field, so that the field agrees with what is
      // written.
      SetDlgItemText(n.edit, std::to_string(v));
      KesloRegWriteDword(kProtocolsKey, n.setting.name, v);
    }
  }
};

std::string dotted(const std::array<uint8_t, 4>& a) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
  return buf;
}

std::array<uint8_t, 4> octets(uint32_t host_order) {
  return {static_cast<uint8_t>(host_order >> 24), static_cast<uint8_t>(host_order >> 16),
          static_cast<uint8_t>(host_order >> 8), static_cast<uint8_t>(host_order)};
}

uint32_t number(const std::array<uint8_t, 4>& a) {
  return (uint32_t{a[0]} << 24) | (uint32_t{a[1]} << 16) | (uint32_t{a[2]} << 8) | a[3];
}

// False when the control is missing or its read reports failure. With a missing control, out keeps
// what the caller put there.
bool read_address(ui::DialogBase& dlg, int id, std::array<uint8_t, 4>& out) {
  auto* ip = dlg.item<CUiComCtrlWndIpAddress>(id);
  return ip && ip->GetIpAddressValues(&out[0], &out[1], &out[2], &out[3]) == 0;
}

// "Range" and a decimal index; -1 for any other name.
long range_index(const std::string& name) {
  // The prefix matches in either case, so "range7" gives 7. A bare "Range" is too short and gives
  // -1.
  if (name.size() <= 5 || platform::text::compare_nocase(name.substr(0, 5), "Range") != 0) return -1;
  long v = 0;
  for (size_t i = 5; i < name.size(); ++i) {
    // Testing v before the multiplication bounds the result at 1000000009, which fits even a
    // 32-bit long. Names with larger indexes count as foreign.
    if (name[i] < '0' || name[i] > '9' || v > 100000000) return -1;
    v = v * 10 + (name[i] - '0');
  }
  return v;
}

}  // namespace

// Searching the tables first gives a caller the same default as the pages use. A name found in
// none of them, EnableSnmpDiscovery included, defaults to 0. Names are compared with case.
uint32_t ReadCommSetting(const char* name) {
  for (const auto& b : kProtocolChecks)
    if (!std::strcmp(b.setting.name, name)) return read_setting(b.setting);
  for (const auto& b : kIpxChecks)
    if (!std::strcmp(b.setting.name, name)) return read_setting(b.setting);
  for (const auto& n : kRetryNumbers)
    if (!std::strcmp(n.setting.name, name)) return read_setting(n.setting);
  return read_setting({name, 0});
}

// --- ranges ---------------------------------------------------------------------

uint32_t SnmpRange::first_u32() const { return number(first); }
uint32_t SnmpRange::last_u32() const { return number(last); }
std::string SnmpRange::text() const { return dotted(first) + " - " + dotted(last); }

// Stored layout: first address in bytes 0 to 3, last address in 4 to 7, community from byte 8. The
// community is cut to 31 bytes and the buffer starts zeroed, so the 32-byte field that ReadRanges
// takes keeps a terminating zero. Change both functions together.
std::vector<uint8_t> EncodeRange(const SnmpRange& r) {
  std::vector<uint8_t> v(kRangeValueSize, 0);
  std::copy(r.first.begin(), r.first.end(), v.begin());
  std::copy(r.last.begin(), r.last.end(), v.begin() + 4);
  const std::string c = r.community.substr(0, 31);
  std::copy(c.begin(), c.end(), v.begin() + 8);
  return v;
}

// A missing key gives an empty list. An entry with an overlong name or over 200 bytes of data ends
// the reading and keeps the ranges found so far, while one that is too short is merely skipped.
std::vector<SnmpRange> ReadRanges() {
  std::vector<SnmpRange> out;
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, kSnmpRangesKey, &key) != reg::kSuccess) return out;
  std::vector<reg::Value> values;
  reg::list_values(key, &values);
  reg::RegCloseKey(key);
  for (const reg::Value& v : values) {
    if (v.name.size() >= 40 || v.data.size() > 200) break;
    if (v.data.size() < kRangeValueSize) continue;
    SnmpRange r;
    std::copy(v.data.begin(), v.data.begin() + 4, r.first.begin());
    std::copy(v.data.begin() + 4, v.data.begin() + 8, r.last.begin());
    const auto* c = reinterpret_cast<const char*>(v.data.data() + 8);
    r.community = std::string(platform::text::field_view(c, 32)).substr(0, 31);
    out.push_back(std::move(r));
  }
  return out;
}

namespace {
// Countdown for a simulated failure: with n at 2 the next write goes through, the second returns
// access denied, and the counter is then 0 and inactive.
int g_fail_write = 0;
int32_t set_range_value(reg::HKEY key, const std::string& name, const std::vector<uint8_t>& data) {
  if (g_fail_write > 0 && --g_fail_write == 0) return reg::kAccessDenied;
  return reg::RegSetValueEx(key, name.c_str(), reg::REG_BINARY, data.data(), static_cast<uint32_t>(data.size()));
}
}  // namespace

void FailRangeValueWriteForTests(int n) { g_fail_write = n; }

// The new values are written under unused names before any old one is deleted, so a failed write
// can be undone without touching the old ranges. False can also mean that an old value could not
// be deleted; the new ones are then already in place.
bool WriteRanges(const std::vector<SnmpRange>& ranges) {
  reg::HKEY key = nullptr;
  if (reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, kSnmpRangesKey, &key) != reg::kSuccess) return false;
  std::vector<reg::Value> old;
  reg::list_values(key, &old);
  // New names that none of the old values has: Range0 on, unless those are
  // taken, then on from the highest index in use.
  long base = 0;
  std::set<std::string> old_names;
  long highest = -1;
  for (const auto& v : old) {
    old_names.insert(v.name);
    highest = std::max(highest, range_index(v.name));
  }
  // With Range0 to Range2 stored and two ranges to save, Range0 is taken, so base becomes 3 and
  // Range3 and Range4 are written. The next save of two finds Range0 and Range1 free and starts
  // from 0 again.
  for (size_t i = 0; i < ranges.size(); ++i)
    if (old_names.count("Range" + std::to_string(i))) base = highest + 1;
  std::vector<std::string> written;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const std::string name = "Range" + std::to_string(base + static_cast<long>(i));
    const auto data = EncodeRange(ranges[i]);
    if (set_range_value(key, name, data) != reg::kSuccess) {
      // Take back what was written: the old ranges stay as they were.
      for (const auto& w : written) reg::RegDeleteValue(key, w.c_str());
      reg::RegCloseKey(key);
      return false;
    }
    written.push_back(name);
  }
  bool ok = true;
  // Goes through the list taken before the writes, so the new values are not among those deleted.
  // Every value then under the key goes, not just those named Range.
  for (const auto& v : old)
    if (reg::RegDeleteValue(key, v.name.c_str()) != reg::kSuccess) ok = false;
  reg::RegCloseKey(key);
  return ok;
}

SnmpRange RangeOfInterface(uint32_t a, uint32_t m) {
  SnmpRange r;
  r.first = octets(a & m);
  r.last = octets((a & m) | ~m);
  r.community = kDefaultCommunity;
  return r;
}

// The mask has a fixed width, so it does not show the length of the community. An empty one stays
// blank, which lets the user see that none is set.
std::string MaskedCommunity(const std::string& community) { return community.empty() ? "" : "********"; }

// --- the range dialog -------------------------------------------------------------

CUiRangeDlg::CUiRangeDlg(const SnmpRange* initial, QWidget* parent)
    : ui::Dialog(resources(), IDD_RANGE, parent), editing_(initial != nullptr) {
  // Works on a copy, so the caller's row stays unchanged if the dialog is cancelled.
  if (initial) range_ = *initial;
  else range_.community = kDefaultCommunity;
  community_.SetTextLimit(31);
}

bool CUiRangeDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  community_.SubclassDlgItem(1010, *this);
  for (int id : {2069, 2070})
    if (auto* ip = item<CUiComCtrlWndIpAddress>(id)) ip->SetIpType(0);
  if (editing_) {
    if (auto* ip = item<CUiComCtrlWndIpAddress>(2069))
      ip->SetIpAddressValues(range_.first[0], range_.first[1], range_.first[2], range_.first[3]);
    if (auto* ip = item<CUiComCtrlWndIpAddress>(2070))
      ip->SetIpAddressValues(range_.last[0], range_.last[1], range_.last[2], range_.last[3]);
  }
  // The community is held in the program's own text encoding and converted to UTF-8 for the
  // control; OnOK converts it back.
  SetDlgItemText(1010, platform::text::to_utf8(range_.community));
  return true;
}

void CUiRangeDlg::OnOK() {
  SnmpRange r;
  read_address(*this, 2069, r.first);
  read_address(*this, 2070, r.last);
  // A last address below the first is refused and the dialog stays open. Equal addresses are
  // allowed and make a range of one.
  if (r.last_u32() < r.first_u32()) {
    ui::messages().Show(resources(), 61484, ui::MB_OK | ui::MB_ICONERROR);
    GotoDlgCtrl(2069);
    return;
  }
  if (uint64_t{r.last_u32()} - r.first_u32() + 1 > 255 &&
      ui::messages().Show(resources(), 518, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) {
    GotoDlgCtrl(2069);
    return;
  }
  // Cut after the conversion, so that the limit of 31 counts bytes in the stored form, as
  // EncodeRange does.
  r.community = platform::text::from_utf8(GetDlgItemText(1010)).substr(0, 31);
  range_ = r;
  EndDialog(ui::IDOK);
}

// --- Find Subnets -----------------------------------------------------------------

CUiFindSubnetsDlg::CUiFindSubnetsDlg(std::string router, std::string community, QWidget* parent)
    : ui::Dialog(resources(), IDD_FIND_SUBNETS, parent), router_(std::move(router)),
      community_text_(std::move(community)) {
  community_.SetTextLimit(31);
}

bool CUiFindSubnetsDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  community_.SubclassDlgItem(2070, *this);
  if (auto* ip = item<CUiComCtrlWndIpAddress>(2072)) {
    ip->SetIpType(0);
    if (!router_.empty()) ip->SetIpAddressString(router_.c_str());
  }
  SetDlgItemText(2070, platform::text::to_utf8(community_text_));
  return true;
}

void CUiFindSubnetsDlg::OnOK() {
  std::array<uint8_t, 4> a{};
  read_address(*this, 2072, a);
  const std::string text = dotted(a);
  if (text == "0.0.0.0") {
    ui::messages().Show(resources(), 61485, ui::MB_OK | ui::MB_ICONERROR);
    GotoDlgCtrl(2072);
    return;
  }
  router_ = text;
  community_text_ = platform::text::from_utf8(GetDlgItemText(2070)).substr(0, 31);
  EndDialog(ui::IDOK);
}

// --- the IP Discovery page ---------------------------------------------------------

CUiSnmpDiscoveryPage::CUiSnmpDiscoveryPage() : ui::PropertyPage(resources(), IDD_SNMP_DISCOVERY) {}

bool CUiSnmpDiscoveryPage::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  QWidget* list = GetDlgItem(1007);
  ui::InsertColumn(list, 0, text(61481), 200);
  ui::InsertColumn(list, 1, text(61482), 120);
  // enabled_ mirrors the check box from here on; the click handler updates it, and enable() and
  // OnOK read it instead of the control.
  enabled_ = read_setting(kSnmpDiscovery) ? 1 : 0;
  CheckDlgButton(1012, enabled_);
  // Each stored range goes on top: the list shows them last first.
  for (const SnmpRange& r : ReadRanges()) rows_.insert(rows_.begin(), r);
  refill();
  MapCommand(1012, ui::Notify::Clicked, [this] {
    enabled_ = IsDlgButtonChecked(1012) ? 1 : 0;
    enable();
  });
  MapCommand(1002, ui::Notify::Clicked, [this] { OnAdd(); });
  MapCommand(1003, ui::Notify::Clicked, [this] { OnEdit(); });
  MapCommand(1004, ui::Notify::Clicked, [this] { OnRemove(); });
  MapCommand(1006, ui::Notify::Clicked, [this] { OnFindSubnets(); });
  if (auto* t = qobject_cast<QTreeWidget*>(list)) {
    QObject::connect(t, &QTreeWidget::itemSelectionChanged, t, [this] { enable(); });
    QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, [this] { OnEdit(); });
  }
  enable();
  EnableDlgItem(1003, false);
  EnableDlgItem(1004, false);
  return true;
}

bool CUiSnmpDiscoveryPage::OnSetActive() {
  const bool ok = ui::PropertyPage::OnSetActive();
  EnableDlgItem(1003, false);
  EnableDlgItem(1004, false);
  return ok;
}

// Rebuilds the whole list so that list row i is rows_[i]. The edit and remove handlers use the
// selected row as an index into rows_, so any change to rows_ must be followed by this call.
void CUiSnmpDiscoveryPage::refill() {
  QWidget* list = GetDlgItem(1007);
  ui::DeleteAllItems(list);
  for (size_t i = 0; i < rows_.size(); ++i) {
    ui::InsertItem(list, static_cast<int>(i), rows_[i].text());
    ui::SetItemText(list, static_cast<int>(i), 1, MaskedCommunity(rows_[i].community));
  }
}

// Gives the first selected row, or -1 when nothing is selected.
int CUiSnmpDiscoveryPage::selected() const {
  auto sel = ui::GetSelectedItems(GetDlgItem(1007));
  return sel.empty() ? -1 : sel.front();
}

// Adding, searching and the list itself depend on the check box alone; editing and removing also
// need a selected row.
void CUiSnmpDiscoveryPage::enable() {
  for (int id : {1002, 1006, 1007}) EnableDlgItem(id, enabled_ != 0);
  const bool any = enabled_ != 0 && selected() >= 0;
  EnableDlgItem(1003, any);
  EnableDlgItem(1004, any);
}

// Refuses a range equal to one already in the list. With quiet set it does so without a message,
// so a router search that returns known subnets does not raise a box for each.
bool CUiSnmpDiscoveryPage::AddRange(const SnmpRange& r, bool quiet) {
  if (std::find(rows_.begin(), rows_.end(), r) != rows_.end()) {
    if (!quiet) ui::messages().Show(resources(), 61483, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return false;
  }
  rows_.insert(rows_.begin(), r);
  refill();
  return true;
}

void CUiSnmpDiscoveryPage::OnAdd() {
  CUiRangeDlg dlg(nullptr, widget());
  if (dlg.DoModal() == ui::IDOK) AddRange(dlg.range(), false);
}

void CUiSnmpDiscoveryPage::OnEdit() {
  const int i = selected();
  // A double-click gets here without going through the Edit button, so the selection is checked
  // again before it is used as an index.
  if (i < 0 || static_cast<size_t>(i) >= rows_.size()) return;
  CUiRangeDlg dlg(&rows_[static_cast<size_t>(i)], widget());
  if (dlg.DoModal() == ui::IDOK) {
    // Replaces the row where it stands, so an edited range keeps its position, whereas an added
    // one goes on top.
    rows_[static_cast<size_t>(i)] = dlg.range();
    refill();
  }
  EnableDlgItem(1003, false);
  EnableDlgItem(1004, false);
}

void CUiSnmpDiscoveryPage::OnRemove() {
  const int i = selected();
  if (i < 0 || static_cast<size_t>(i) >= rows_.size()) return;
  rows_.erase(rows_.begin() + i);
  refill();
  EnableDlgItem(1003, false);
  EnableDlgItem(1004, false);
}

bool CUiSnmpDiscoveryPage::ConfirmRouterRange(const SnmpRange& r, uint32_t mask) {
  const bool loopback = r.first[0] == 127;
  const bool wide = (mask & 0xFFFF0000u) != 0xFFFF0000u;
  if (!loopback && !wide) return true;
  const std::string q = "The router lists the subnet " + r.text() +
                        (loopback ? ", a loopback network" : ", larger than 65,536 addresses") +
                        ". Searching it can take very long. Add it all the same?";
  return ui::messages().Show(q, resources().title(), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
}

void CUiSnmpDiscoveryPage::OnFindSubnets() {
  char router[20] = {};
  {
    ui::WaitCursor wait;
    // 1 when a router answered; anything else leaves the address empty.
    if (DiscoverRouter(router) != 1 || router[sizeof router - 1] != '\0') router[0] = '\0';
  }
  CUiFindSubnetsDlg dlg(router, kDefaultCommunity, widget());
  if (dlg.DoModal() != ui::IDOK) return;
  std::vector<tagRouterInterface> found(255);
  unsigned n = 0;
  {
    ui::WaitCursor wait;
    CRouterSnmpQuery query;
    n = query.GetRouterInterfaces(dlg.router().c_str(), dlg.community().c_str(), found.data(), 255);
  }
  // Holds the count to the size of found, whatever the query returned, before it is used as the
  // loop bound.
  n = std::min(n, 255u);
  if (n == 0) {
    ui::messages().Show(resources(), 61486, ui::MB_OK | ui::MB_ICONINFORMATION);
    return;
  }
  for (unsigned i = 0; i < n; ++i) {
    // The query's addresses are in network byte order, while RangeOfInterface and the mask test
    // work in host order.
    const uint32_t a = ntohl(found[i].address), m = ntohl(found[i].netmask);
    const SnmpRange r = RangeOfInterface(a, m);
    // Declining one subnet skips only that one; the rest are still offered.
    if (!ConfirmRouterRange(r, m)) continue;
    AddRange(r, true);
  }
}

// The ranges are saved even with discovery switched off, so switching it on later brings them
// back.
void CUiSnmpDiscoveryPage::OnOK() {
  KesloRegWriteDword(kProtocolsKey, kSnmpDiscovery.name, enabled_ ? 1 : 0);
  WriteRanges(rows_);
}

// --- the sheet ------------------------------------------------------------------------

int RunCommunicationsSheet(QWidget* parent) {
  // The sheet is given pointers to these pages, so they are declared before it and outlive it.
  CheckPage protocols(IDD_COMM_ADV, kProtocolChecks);
  CUiRetryPage retry;
  CheckPage ipx(IDD_QB_COMM, kIpxChecks);
  CUiSnmpDiscoveryPage ip;
  ui::PropertySheet sheet(resources(), IDS_COMM_CAPTION, parent);
  sheet.SetApplyButton(false);
  sheet.AddPage(&protocols);
  sheet.AddPage(&retry);
  sheet.AddPage(&ipx);
  sheet.AddPage(&ip);
  const int rc = sheet.DoModal();
  if (rc == ui::IDOK) ui::messages().Show(resources(), 61475, ui::MB_OK | ui::MB_ICONINFORMATION);
  return rc;
}

}  // namespace dravik32
