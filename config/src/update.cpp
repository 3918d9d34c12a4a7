/*
 * Runs two dialogs, one that sends a print server a new hardware address and one that updates a
 * queue of print servers one at a time. The update is a loop of posted calls: UpdateNext takes the
 * front device, StartUpdate runs the library call, and Finish logs the result and posts UpdateNext
 * again until the queue is empty. The library call normally blocks a worker thread, whose progress
 * reports are answered on the user-interface thread. Those answers carry the cancel flag back to
 * the library, so the queue and the controls are touched only from the user-interface side.
 */
#include "update.h"

#include <QCoreApplication>
#include <QProgressBar>

#include <cctype>

#include "platform/winver.h"

namespace palvor {

// --- Invalid Network Address ---------------------------------------------------------------

namespace {
constexpr int kAddressEdit = 1186;
constexpr int kAliasLabel = 1189;
constexpr int kNameLabel = 1244;
}  // namespace

// The length test comes first, so "0200C0A1B2" (10 characters) and "02:00:C0:A1:B2:C3" (17) are
// both refused; separators are not stripped.
bool valid_network_address(const std::string& text) {
  if (text.size() != 12) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

CUiInvalidAddrDlg::CUiInvalidAddrDlg(std::string device_id)
    : ui::Dialog(resources(), kInvalidAddrDialog) {
  platform::text::copy_field(name_, platform::text::from_utf8(device_id));
}

bool CUiInvalidAddrDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  SetDlgItemText(kAliasLabel, "");
  SetDlgItemText(kNameLabel, "");
  // Without a name there is no print server to address, so OK stays disabled and both labels stay
  // blank.
  if (name_[0] == 0) {
    EnableDlgItem(ui::IDOK, false);
    return true;
  }
  const std::string id = field_text(name_);
  if (DMIsBrellocAlive(name_) == 0) {
    char alias[100] = {};
    std::string shown;
    if (DMGetBrellocAlias(name_, alias, sizeof alias) == 0) {
      alias[sizeof alias - 1] = 0;
      shown = field_text(alias);
    }
    // A failed alias call and an empty alias both end here, and the id stands in for the alias.
    if (shown.empty()) shown = id;
    SetDlgItemText(kAliasLabel,
                   ui::format_message(resources().string(IDS_SERVER_ALIAS_FMT), {shown}));
    SetDlgItemText(kNameLabel, ui::format_message(resources().string(IDS_SERVER_NAME_FMT), {id}));
  }
  return true;
}

void CUiInvalidAddrDlg::OnOK() {
  const std::string text = platform::text::upper(platform::text::from_utf8(GetDlgItemText(kAddressEdit)));
  // Only a whole address of hexadecimal digits goes to the print server;
  // anything else gets the library's answer to a bad argument.
  const int rc = valid_network_address(text) ? DMSetMACAddress(name_, text.c_str(), 1)
                                             : DM_ERR_BAD_ARG;
  // device_name() reads this array as a C string after the dialog closes, so the terminator is
  // forced whatever the call left there.
  name_[sizeof name_ - 1] = 0;
  if (rc != 0) {
    show_general_result(rc);
    // The dialog stays open on failure so that the address can be corrected; address_ is set only
    // after a success and holds the upper-case form.
    GotoDlgCtrl(kAddressEdit);
    return;
  }
  address_ = text;
  EndDialog(ui::IDOK);
}

// --- Network Update -----------------------------------------------------------------------------

namespace {
constexpr int kName = 1023;
constexpr int kCurrentVersion = 1024;
constexpr int kOperation = 1027;
constexpr int kUpdateVersion = 1028;
constexpr int kProgress = 1020;
constexpr int kPercent = 1030;
constexpr int kList = 1025;
constexpr int kCancel = 1026;
constexpr int kClose = 1029;

uint32_t progress_proc(void* context, uint32_t message, DMUpdateProgress* progress) {
  auto* dlg = static_cast<CUiNetUpdateDlg*>(context);
  // Returning 0 lets the update go on; a message other than ours, or one without a record, has
  // nothing to show.
  if (message != CUiNetUpdateDlg::kProgressMessage || !progress) return 0;
  const DMUpdateProgress copy = *progress;
  // The handler runs on the user-interface thread while this thread waits.
  const auto answer =
      ui::call_on_ui_thread<uint32_t>([&] { return dlg->OnProgress(copy); }, dlg->report_window());
  // If the user-interface thread gives no answer, the update is asked to cancel.
  return answer.value_or(1);
}
}  // namespace

CUiNetUpdateDlg::CUiNetUpdateDlg(const std::vector<DeviceRef*>& queue, std::string path,
                                 bool per_device_file)
    : ui::Dialog(resources(), kNetUpdateDialog),
      queue_(queue.begin(), queue.end()),
      path_(std::move(path)),
      per_device_file_(per_device_file) {
  MapCommand(kCancel, ui::Notify::Clicked, [this] { OnCancelButton(); });
  MapCommand(kClose, ui::Notify::Clicked, [this] {
    // updating() stays true until the worker has been joined, so Close cannot end the dialog under
    // a running update.
    if (!updating()) EndDialog(ui::IDOK);
  });
}

CUiNetUpdateDlg::~CUiNetUpdateDlg() {
  // The worker reports through this dialog and waits for the
  // user-interface thread to answer: keep answering until it has ended.
  cancel_ = true;
  while (worker_busy_) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Joining without the loop above could deadlock, with the worker waiting for an answer from the
  // very thread that waits for it. The flag clears before the thread ends, so the join is still
  // needed.
  if (worker_.joinable()) worker_.join();
}

// A file set for the device wins, then its default file in the update folder; the common path
// serves when the default cannot be determined.
std::string CUiNetUpdateDlg::PathFor(const DeviceRef* device) const {
  if (const auto f = files_.find(device); f != files_.end()) return f->second;
  int rc = 0;
  std::string p = default_update_path(device, update_directory(), &rc);
  return rc == 0 ? p : path_;
}

void CUiNetUpdateDlg::ShowFileVersion(const std::string& path) {
  DMUpdateFileInfo info;
  init_record(info);
  if (DMUpdateFileGetInfo(path.c_str(), &info) == 0) {
    info.szVersion[sizeof info.szVersion - 1] = 0;
    SetDlgItemText(kUpdateVersion, field_text(info.szVersion));
  } else {
    SetDlgItemText(kUpdateVersion, "");
  }
}

bool CUiNetUpdateDlg::OnInitDialog() {
  ui::WaitCursor wait;
  ui::Dialog::OnInitDialog();
  window_ = widget();
  cancel_ = false;
  use_worker_ = !platform::is_win32s();
  current_path_ = path_;
  if (per_device_file_ && !queue_.empty()) current_path_ = PathFor(queue_.front());
  ShowFileVersion(current_path_);
  if (auto* bar = item<QProgressBar>(kProgress)) {
    bar->setRange(0, 100);
    bar->setValue(0);
  }
  SetDlgItemText(kPercent, "0");
  // Posted rather than called, so that initialization returns before the first update begins.
  ui::post_to_ui_thread([this] { UpdateNext(); }, widget());
  return true;
}

// Inserting at index 0 puts the newest result at the top.
void CUiNetUpdateDlg::AddLine(const std::string& line) { ui::InsertString(GetDlgItem(kList), 0, line); }

std::vector<std::string> CUiNetUpdateDlg::lines() const {
  std::vector<std::string> out;
  QWidget* list = GetDlgItem(kList);
  for (int i = 0; i < ui::GetCount(list); ++i) out.push_back(ui::GetItemText(list, i));
  return out;
}

void CUiNetUpdateDlg::UpdateNext() {
  if (queue_.empty()) {
    EnableDlgItem(kClose, true);
    EnableDlgItem(kCancel, false);
    SetDlgItemText(kName, "");
    SetDlgItemText(kCurrentVersion, "");
    SetDlgItemText(kOperation, "");
    finished_ = true;
    return;
  }
  DeviceRef* device = queue_.front();
  DMBrellocStatus status;
  init_record(status);
  if (DMGetBrellocStatus(dm_name(device), &status) != 0) {
    AddLine(ui::format_message(resources().string(IDS_UPD_NO_STATUS), {device_id(device)}));
    // A device that does not answer is dropped with its own line, and the rest of the queue still
    // gets its turn.
    queue_.pop_front();
    ui::post_to_ui_thread([this] { UpdateNext(); }, widget());
    return;
  }
  status.szAppVersion[sizeof status.szAppVersion - 1] = 0;
  SetDlgItemText(kName, device_id(device));
  SetDlgItemText(kCurrentVersion, field_text(status.szAppVersion));
  SetDlgItemText(kOperation, resources().string(IDS_UPD_INITIATING));
  SetDlgItemText(kPercent, "0");
  if (auto* bar = item<QProgressBar>(kProgress)) bar->setValue(0);
  EnableDlgItem(kClose, false);
  EnableDlgItem(kCancel, true);
  // Removed before the update starts, because the next UpdateNext takes whatever is at the front
  // and would otherwise update this device again.
  queue_.pop_front();
  StartUpdate(device);
}

void CUiNetUpdateDlg::StartUpdate(DeviceRef* device) {
  // The first-generation models cannot stop an update once it runs.
  if (device->typeCode == DM_MODEL_COLVY || device->typeCode == DM_MODEL_SENDRA)
    EnableDlgItem(kCancel, false);
  if (per_device_file_) current_path_ = PathFor(device);
  ShowFileVersion(current_path_);

  auto run = [this, device, path = current_path_] {
    DMUpdateProgress progress;
    init_record(progress);
    const int rc = DMUpdateBrelloc(dm_name(device), path.c_str(), progress_proc, this,
                                   kProgressMessage, &progress);
    return std::make_pair(rc, progress);
  };
  // Without a worker the call blocks this thread until the update ends, and Finish follows
  // directly.
  if (!use_worker_) {
    auto [rc, progress] = run();
    Finish(device, rc, progress);
    return;
  }
  worker_busy_ = true;
  worker_ = std::thread([this, device, run, window = window_] {
    // Named copies: the compilers we build with cannot all capture a
    // structured binding.
    const auto result = run();
    const int rc = result.first;
    const DMUpdateProgress progress = result.second;
    worker_busy_ = false;
    ui::post_to_ui_thread(
        [this, device, rc, progress] {
          // The thread must be joined before Finish posts the next round: assigning a new thread
          // to worker_ while it is still joinable would terminate the program.
          if (worker_.joinable()) worker_.join();
          Finish(device, rc, progress);
        },
        window);
  });
}

void CUiNetUpdateDlg::Finish(DeviceRef* device, int rc, const DMUpdateProgress& progress) {
  // The library fills the result field; a failed call never reads as a
  // success, whatever the record says.
  uint32_t result = progress.result;
  if (rc != 0 && result == 0) result = 1;
  AddLine(ui::format_message(resources().string(update_result_string(result)), {device_id(device)}));
  // Cancelling drops the devices still waiting, while the current one has already had its result
  // logged.
  if (cancel_) queue_.clear();
  ui::post_to_ui_thread([this] { UpdateNext(); }, widget());
}

uint32_t CUiNetUpdateDlg::OnProgress(const DMUpdateProgress& p) {
  switch (p.stage) {
    case DM_UPDATE_STAGE_RESTARTING:
      SetDlgItemText(kOperation, resources().string(IDS_UPD_RESETTING));
      break;
    case DM_UPDATE_STAGE_TRANSFERRING: {
      SetDlgItemText(kOperation, resources().string(IDS_UPD_DOWNLOADING));
      const uint64_t total = p.totalBytes;
      // Clamping keeps the bar within 0 to 100: 300 of 1200 bytes gives 25, 1300 of 1200 gives
      // 100, and a total of 0 gives 0 without dividing.
      const uint64_t done = std::min<uint64_t>(p.doneBytes, total);
      const int percent = total == 0 ? 0 : static_cast<int>(done * 100 / total);
      if (auto* bar = item<QProgressBar>(kProgress)) bar->setValue(percent);
      SetDlgItemText(kPercent, std::to_string(percent));
      break;
    }
    case DM_UPDATE_STAGE_PROGRAMMING:
      SetDlgItemText(kOperation, resources().string(IDS_UPD_PROGRAMMING));
      break;
    case DM_UPDATE_STAGE_CONNECTING:
      SetDlgItemText(kOperation, resources().string(IDS_UPD_CONNECTING));
      break;
    default: break;
  }
  // Every stage, even one not shown above, returns the cancel answer.
  return cancel_ ? 1 : 0;
}

void CUiNetUpdateDlg::OnCancelButton() {
  // Only the flag is set here; the library learns of it from the answer to its next progress
  // report.
  if (show_string(IDS_UPD_CANCEL_CONFIRM, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES)
    cancel_ = true;
}

void CUiNetUpdateDlg::OnCancel() {
  // Esc and the close box: while print servers are being updated they ask
  // to cancel as the Cancel button does; the dialog closes only when the
  // queue is done.
  if (!finished_) {
    if (QWidget* cancel = GetDlgItem(kCancel); cancel && cancel->isEnabled()) OnCancelButton();
    return;
  }
  EndDialog(ui::IDOK);
}

}  // namespace palvor
