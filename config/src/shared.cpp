/*
 * Turns result codes into message boxes, gives the pages helpers for addresses, edits and port
 * names, and runs two shared dialogs. A code goes through a static CUiIdMap to a string number,
 * and show_from_table() shows that string or, for an unlisted code, the table's default formatted
 * with the code. EditWatch records typing per control id from watch() on, for pages to query
 * before they write. reset_after_save() requests the reset first and opens CUiResetDlg only if the
 * request succeeded.
 */
#include "shared.h"

#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>

#include "wendral.h"

namespace palvor {

namespace {

// {string id, code}
constexpr CUiIdPair kGeneralPairs[] = {
    {61609, 13},   {61640, 16},   {61643, 21},   {61641, 28},   {4819, 29},    {61555, 1000},
    {61555, 1001}, {61555, 1002}, {61557, 1003}, {4812, 1004},  {4813, 1005},  {61580, 1006},
    {4814, 1008},  {4815, 1009},  {4816, 1010},  {4817, 1011},  {4818, 1015},  {61642, 1016},
};
constexpr int kGeneralDefault = 61556;

constexpr CUiIdPair kRequesterPairs[] = {
    {61651, 0x8801}, {61652, 0x8811}, {61653, 0x8808}, {61654, 0x8847}, {61655, 0x8848},
    {61656, 0x897C}, {61657, 0x897D}, {61658, 0x8981}, {61659, 0x89EE}, {61660, 0x89F5},
    {61661, 0x89F2}, {61662, 0x89FC}, {61663, 0x89FE},
};
constexpr int kRequesterDefault = 61560;

constexpr CUiIdPair kDirectoryPairs[] = {
    {61553, -606}, {61635, -625}, {61636, -601}, {61637, -616}, {61645, -124},
};
constexpr int kDirectoryDefault = 61552;

// {result, string id}
constexpr CUiIdPair kUpdatePairs[] = {
    {0, 61531}, {1, 61532}, {2, 61534},  {3, 61536},  {4, 61535},  {5, 61537},
    {9, 61547}, {10, 61541}, {11, 61603}, {12, 61604}, {13, 61605},
};
// Also the string of result 1, so 1 and an unlisted result such as 7 read the same.
constexpr int kUpdateDefault = 61532;

template <size_t N>
int count_of(const CUiIdPair (&)[N]) {
  return static_cast<int>(N);
}

// Built when the library loads, read-only after.
const CUiIdMap& general_map() {
  // The lookup goes from code to string here, with the fallback string as the last argument.
  // update_map() is searched the other way, from its first number to its second, and passes its
  // fallback one place earlier.
  static const CUiIdMap m(kGeneralPairs, count_of(kGeneralPairs), 0, kGeneralDefault);
  return m;
}
const CUiIdMap& requester_map() {
  static const CUiIdMap m(kRequesterPairs, count_of(kRequesterPairs), 0, kRequesterDefault);
  return m;
}
const CUiIdMap& directory_map() {
  static const CUiIdMap m(kDirectoryPairs, count_of(kDirectoryPairs), 0, kDirectoryDefault);
  return m;
}
const CUiIdMap& update_map() {
  static const CUiIdMap m(kUpdatePairs, count_of(kUpdatePairs), kUpdateDefault, 0);
  return m;
}

// A listed code shows its own string: general code 16 gives 61640. An unlisted one such as 500
// arrives as default_id, whose text takes the code in hexadecimal: "Unknown application error:
// [0x1f4]". That box gets no help number, since show_text() takes none.
int show_from_table(int id, int default_id, int code, unsigned flags, uint32_t help) {
  if (id != default_id) return ui::messages().Show(resources(), id, flags, help);
  return show_text(ui::format_message(resources().string(id), {ui::farg(code)}), flags);
}

}  // namespace

int general_result_string(int code) { return general_map().LookupFirst(code); }
int requester_string(int code) { return requester_map().LookupFirst(code); }
int directory_string(int code) { return directory_map().LookupFirst(code); }
int update_result_string(uint32_t result) {
  // The map works on int, and a larger value would turn negative in the cast.
  if (result > 0x7FFFFFFF) return kUpdateDefault;
  return update_map().LookupSecond(static_cast<int>(result));
}

int show_general_result(int code, unsigned flags, uint32_t help) {
  return show_from_table(general_result_string(code), kGeneralDefault, code, flags, help);
}
int show_requester_result(int code, unsigned flags, uint32_t help) {
  return show_from_table(requester_string(code), kRequesterDefault, code, flags, help);
}
int show_directory_result(int code, unsigned flags, uint32_t help) {
  return show_from_table(directory_string(code), kDirectoryDefault, code, flags, help);
}

int show_string(int id, unsigned flags) { return ui::messages().Show(resources(), id, flags); }
int show_text(const std::string& text, unsigned flags) {
  return ui::messages().Show(text, resources().title(), flags);
}

int port_label_string(uint32_t port_type) {
  switch (port_type) {
    case DM_PORT_SERIAL: return IDS_PORT_SERIAL;
    case DM_PORT_PARALLEL1: return IDS_PORT_PARALLEL1;
    case DM_PORT_PARALLEL2: return IDS_PORT_PARALLEL2;
    case DM_PORT_INTERNAL: return IDS_PORT_INTERNAL;
    default: return 0;
  }
}

// Gives "PS1-LPT2" for parallel port 2 of a device shown as PS1, and "PS1-RLPT2" when remote. The
// internal card shares LPT1 with parallel port 1, an unlisted type gives the bare name, and a null
// device gives an empty text.
std::string port_object_name(const DeviceRef* device, uint32_t port_type, bool remote) {
  if (!device) return {};
  std::string name = display_name(device);
  const char* suffix = nullptr;
  switch (port_type) {
    case DM_PORT_SERIAL: suffix = "COM1"; break;
    case DM_PORT_PARALLEL1:
    case DM_PORT_INTERNAL: suffix = "LPT1"; break;
    case DM_PORT_PARALLEL2: suffix = "LPT2"; break;
    default: return name;
  }
  return name + (remote ? "-R" : "-") + suffix;
}

std::string device_id(const DeviceRef* device) { return field_text(device->deviceId); }
std::string display_name(const DeviceRef* device) {
  std::string name = field_text(device->name);
  return name.empty() ? device_id(device) : name;
}

CUiComCtrlWndIpAddress* ip_control(const ui::DialogBase& page, int id) {
  return page.item<CUiComCtrlWndIpAddress>(id);
}
void set_ip(const ui::DialogBase& page, int id, const uint8_t (&o)[4]) {
  if (auto* c = ip_control(page, id)) c->SetIpAddressValues(o[0], o[1], o[2], o[3]);
}
void get_ip(const ui::DialogBase& page, int id, uint8_t (&o)[4]) {
  o[0] = o[1] = o[2] = o[3] = 0;
  if (auto* c = ip_control(page, id)) c->GetIpAddressValues(&o[0], &o[1], &o[2], &o[3]);
}

// Starts or restarts the record of one edit. Qt emits textEdited for the user's changes but not
// for setText(), so program texts do not count. The connection ends with the edit but holds this
// object's address, so the EditWatch must stay in place while the edit can still signal.
void EditWatch::watch(const ui::DialogBase& page, int id) {
  auto* e = page.item<QLineEdit>(id);
  if (!e) return;
  edited_.erase(id);
  QObject::connect(e, &QLineEdit::textEdited, e, [this, id] { edited_.insert(id); });
}

bool EditWatch::edited(const ui::DialogBase& page, int id) const {
  if (edited_.count(id)) return true;
  auto* e = page.item<QLineEdit>(id);
  return e && e->isModified();
}

// --- Resetting dialog ----------------------------------------------------------------

namespace {
constexpr int kResetTimer = 1;
constexpr int kResetProgress = 1055;
constexpr int kResetClose = 1246;
constexpr int kResetText = 1247;
}  // namespace

CUiResetDlg::CUiResetDlg(bool saved) : ui::Dialog(resources(), kResetDialog), saved_(saved) {
  MapCommand(kResetClose, ui::Notify::Clicked, [this] { OnClose(); });
}

bool CUiResetDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  // The template's text already says that the changes were saved, so it is replaced only after a
  // failed write.
  if (!saved_)
    SetDlgItemText(kResetText,
                   "Resetting the Tarlinq print server.  You cannot access this print server "
                   "until the reset is complete.");
  if (auto* bar = item<QProgressBar>(kResetProgress)) {
    bar->setRange(0, kSteps);
    bar->setValue(0);
  }
  // One tick per 1000 ms and 45 steps fill the bar in about 45 seconds. The dialog only counts
  // time; it does not ask the device whether the reset is done.
  SetTimer(kResetTimer, 1000);
  return true;
}

void CUiResetDlg::OnTimer(int id) {
  if (id != kResetTimer) return;
  ++steps_;
  if (auto* bar = item<QProgressBar>(kResetProgress)) bar->setValue(steps_);
  if (steps_ >= kSteps) {
    KillTimer(kResetTimer);
    EndDialog(ui::IDOK);
  }
}

// Ends the wait, not the reset, which was requested before the dialog opened.
void CUiResetDlg::OnClose() {
  KillTimer(kResetTimer);
  EndDialog(ui::IDCANCEL);
}

void reset_after_save(const DeviceRef* device, bool all_saved) {
  const int rc = DMResetBrelloc(dm_name(device));
  if (rc != 0) {
    show_general_result(rc);
    return;
  }
  CUiResetDlg(all_saved).DoModal();
}

// --- Operation results dialog ----------------------------------------------------------

namespace {
constexpr int kResultsList = 1031;
constexpr int kResultsClose = 1032;
}  // namespace

CUiOpResultsDlg::CUiOpResultsDlg() : ui::Dialog(resources(), kOpResultsDialog) {
  MapCommand(kResultsClose, ui::Notify::Clicked, [this] { EndDialog(ui::IDOK); });
}

// Keeps the pointer, so the device must outlive the dialog. Results have to be added before
// OnInitDialog(), which fills the list once.
void CUiOpResultsDlg::AddResult(const DeviceRef* device, int result) {
  pairs_.push_back({device, result});
}

bool CUiOpResultsDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  QWidget* list = GetDlgItem(kResultsList);
  for (const Pair& p : pairs_) {
    const int id = p.result != 0 ? IDS_OP_FAILED : IDS_OP_SUCCESSFUL;
    // Inserting at position 0 pushes the earlier lines down: results added for A, B and C are
    // listed C, B, A.
    ui::InsertString(list, 0,
                     ui::format_message(resources().string(id), {device_id(p.device)}));
  }
  return true;
}

}  // namespace palvor
