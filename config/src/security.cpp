/*
 * Runs the passwords sheet and writes what was changed. DoModal() reads the stored port passwords,
 * picks a password or notice page for up to three ports from kPortPages, and shows the sheet. A
 * password page compares its two edits in OnKillActive() and acts in OnOK(): the administrator
 * page writes to the device at once, while a port page only keeps its new key. Save() then merges
 * the changed keys into a freshly read record and writes that once. It needs a prior DoModal(),
 * which creates the pages and sets class_.
 */
#include "security.h"

#include <QLineEdit>

#include <algorithm>

namespace palvor {

namespace {

// Shown in place of a password the print server holds (it is never read
// back); it is written only when the administrator changes the edit.
constexpr const char kPlaceholder[] = "XXXXXXXX";
// The device's password record holds 20 characters and its terminator.
constexpr int kPasswordMax = 20;
// A printer password slot holds 11 characters and its terminator.
constexpr int kKeyMax = 11;

constexpr int kEdit = 1130;
constexpr int kConfirm = 1131;

QLineEdit* line(const ui::DialogBase& page, int id) { return page.item<QLineEdit>(id); }

// Asks the device for a length limit and keeps it within most, the record's own room: with most
// 11, an answer of 8 gives 8 and 14 gives 11. Zero or a negative answer falls back to most.
int limit_from_caps(const char* name, uint32_t cap, int most) {
  const int caps = DMGetBrellocCaps(name, cap);
  return caps > 0 ? std::min(caps, most) : most;
}

// Ties a port type to its three page templates and to the place of its password in
// DMPortSecurityInfo, kept as a byte offset so that slot() can choose it at run time.
struct PortPages {
  uint32_t type;
  int key_page;
  int old_firmware;
  int unsupported;
  size_t slot_offset;
};
constexpr PortPages kPortPages[] = {
    {DM_PORT_SERIAL, kPageKeySerial, kPageOldFwSerial, kPageUnsupSerial,
     offsetof(DMPortSecurityInfo, szKeySerial)},
    {DM_PORT_PARALLEL1, kPageKeyParallel1, kPageOldFwParallel1, kPageUnsupParallel1,
     offsetof(DMPortSecurityInfo, szKeyParallel1)},
    {DM_PORT_PARALLEL2, kPageKeyParallel2, kPageOldFwParallel2, kPageUnsupParallel2,
     offsetof(DMPortSecurityInfo, szKeyParallel2)},
    {DM_PORT_INTERNAL, kPageKeyInternal, kPageOldFwInternal, kPageUnsupInternal,
     offsetof(DMPortSecurityInfo, szKeyParallel1)},
};
// One password slot in bytes: kKeyMax characters and the NUL, 11 + 1. It bounds both the read in
// DoModal() and the copy in Save().
constexpr size_t kSlotSize = 12;

const PortPages* pages_for(uint32_t type) {
  for (const PortPages& p : kPortPages)
    if (p.type == type) return &p;
  return nullptr;
}

char* slot(DMPortSecurityInfo& info, const PortPages& p) {
  return reinterpret_cast<char*>(&info) + p.slot_offset;
}

}  // namespace

// --- administrator password -------------------------------------------------------------------

CUiDevPwd::CUiDevPwd(DeviceRef* device) : SheetPage(kPageDevPwd, device) {}

bool CUiDevPwd::OnInitDialog() {
  SheetPage::OnInitDialog();
  const int limit = limit_from_caps(name(), DMCAP_PASSWORD_MAXLEN, kPasswordMax);
  for (int id : {kEdit, kConfirm})
    if (QLineEdit* e = line(*this, id)) e->setMaxLength(limit);
  // Zero is the answer for a device that has a password. The placeholder goes in before the edits
  // are watched, so it does not count as a change.
  if (DMHasPassword(name()) == 0) {
    SetDlgItemText(kEdit, kPlaceholder);
    SetDlgItemText(kConfirm, kPlaceholder);
  }
  watch_.watch(*this, kEdit);
  watch_.watch(*this, kConfirm);
  return true;
}

bool CUiDevPwd::OnKillActive() {
  // With a password set, typing only in the first edit leaves XXXXXXXX in the second, so the two
  // differ and the page stays active.
  if ((watch_.edited(*this, kEdit) || watch_.edited(*this, kConfirm)) &&
      GetDlgItemText(kEdit) != GetDlgItemText(kConfirm)) {
    show_string(IDS_PWD_MISMATCH, ui::MB_ICONHAND);
    GotoDlgCtrl(kEdit);
    return false;
  }
  return SheetPage::OnKillActive();
}

void CUiDevPwd::OnOK() {
  // A change to the confirmation alone writes nothing. Clearing the password edit does count as a
  // change, so an empty text is sent.
  if (!watch_.edited(*this, kEdit)) return;
  // Set before the write: a password that may or may not have reached the
  // print server still calls for the reset.
  changed_ = true;
  const int rc = DMSetPassword(name(), platform::text::from_utf8(GetDlgItemText(kEdit)).c_str());
  if (rc != 0) {
    show_general_result(rc);
    write_failed();
  }
}

// --- printer password ----------------------------------------------------------------------------------

CUiPortAccessKey::CUiPortAccessKey(int template_id, DeviceRef* device, std::string key)
    : SheetPage(template_id, device), key_(std::move(key)) {}

bool CUiPortAccessKey::OnInitDialog() {
  const int limit = limit_from_caps(name(), DMCAP_ACCESS_KEY_MAXLEN, kKeyMax);
  edit_.SetTextLimit(limit);
  confirm_.SetTextLimit(limit);
  edit_.SubclassDlgItem(kEdit, *this);
  confirm_.SubclassDlgItem(kConfirm, *this);
  SheetPage::OnInitDialog();
  if (!key_.empty()) {
    SetDlgItemText(kEdit, kPlaceholder);
    SetDlgItemText(kConfirm, kPlaceholder);
  }
  watch_.watch(*this, kEdit);
  watch_.watch(*this, kConfirm);
  return true;
}

bool CUiPortAccessKey::OnKillActive() {
  // Printer passwords are kept in capitals: the edits show them so.
  const std::string a = platform::text::upper(edit_.GetValidText());
  const std::string b = platform::text::upper(confirm_.GetValidText());
  // The capitals go back into an edit only where its text differs. That clears the edit's own
  // modified flag, but watch_ remembers the typing, so the test below still sees the change.
  for (auto [id, text] : {std::pair{kEdit, &a}, std::pair{kConfirm, &b}}) {
    const std::string shown = platform::text::to_utf8(*text);
    if (GetDlgItemText(id) != shown) SetDlgItemText(id, shown);
  }
  // Both texts are in capitals by now, so "abc" and "ABC" agree.
  if ((watch_.edited(*this, kEdit) || watch_.edited(*this, kConfirm)) && a != b) {
    show_string(IDS_PWD_MISMATCH, ui::MB_ICONHAND);
    GotoDlgCtrl(kEdit);
    return false;
  }
  return SheetPage::OnKillActive();
}

void CUiPortAccessKey::OnOK() {
  if (!watch_.edited(*this, kEdit)) return;
  modified_ = true;
  key_ = platform::text::upper(edit_.GetValidText());
}

// --- the sheet ------------------------------------------------------------------------------------------

CUiSecuritySheet::CUiSecuritySheet(DeviceRef* device, const DMPortList* ports)
    : ui::PropertySheet(resources(), kSecurityCaption), device_(device), ports_(ports) {}

CUiSecuritySheet::~CUiSecuritySheet() = default;

int CUiSecuritySheet::DoModal() {
  SetApplyButton(false);
  SetHelpButton(true);
  const char* name = dm_name(device_);
  admin_ = std::make_unique<CUiDevPwd>(device_);
  admin_->failure_flag = &failed_;
  AddPage(admin_.get());

  DMPortSecurityInfo info;
  init_record(info);
  DMGetPortSecurityInfo(name, &info);  // a failure leaves every slot empty

  if (DMGetBrellocCaps(name, DMCAP_PORT_SECURITY) == 0)
    class_ = 0;
  else if (DMGetBrellocCaps(name, DMCAP_PORT_SECURITY_FW) == 0)
    class_ = 1;
  else
    class_ = 2;

  const uint32_t count = std::min<uint32_t>(ports_->count, 3);
  for (uint32_t i = 0; i < count; ++i) {
    const PortPages* p = pages_for(ports_->portType[i]);
    if (!p) continue;
    if (class_ == 2) {
      const char* s = slot(info, *p);
      // keys_ is indexed by the port's place in ports_, not by its type. Save() uses the same
      // index, so the list must not change in between.
      keys_[i] = std::make_unique<CUiPortAccessKey>(
          p->key_page, device_, std::string(platform::text::field_view(s, kSlotSize)));
      keys_[i]->failure_flag = &failed_;
      AddPage(keys_[i].get());
    } else {
      notices_[i] = std::make_unique<CUiNoticePage>(class_ == 1 ? p->old_firmware : p->unsupported,
                                                    device_);
      AddPage(notices_[i].get());
    }
  }
  return ui::PropertySheet::DoModal();
}

int CUiSecuritySheet::Save() {
  int result = 0;
  if (class_ == 2) {
    DMPortSecurityInfo info;
    init_record(info);
    DMGetPortSecurityInfo(dm_name(device_), &info);  // unchanged ports keep what they hold
    bool any = false;
    const uint32_t count = std::min<uint32_t>(ports_->count, 3);
    for (uint32_t i = 0; i < count; ++i) {
      if (!keys_[i] || !keys_[i]->modified()) continue;
      const PortPages* p = pages_for(ports_->portType[i]);
      platform::text::copy_field(slot(info, *p), kSlotSize, keys_[i]->key());
      any = true;
    }
    if (any) {
      if (DMSetPortSecurityInfo(dm_name(device_), &info) != 0) {
        show_string(IDS_SECURITY_SET_FAILED, ui::MB_ICONHAND);
        failed_ = true;
      } else {
        result = 1;
      }
    }
  }
  // The administrator page has already sent its password, so only the need for a reset is reported
  // here. If the port write above failed, the result is then 1 while all_saved() is false.
  if (admin_->password_changed()) result = 1;
  return result;
}

}  // namespace palvor
