/*
 * Supplies the steps the NetWare sheets share: the checks that can refuse a sheet, the port query,
 * the write followed by a print server reset, and the password and interval fields. Checks,
 * LoadPorts and WriteAndReset show their own failures, so callers need not show them again. For
 * the password and interval, Init has to run before Read, because it starts the watch that Read
 * asks about edits.
 */
#include "nw_sheet_base.h"

#include <QComboBox>
#include <QLineEdit>

#include <optional>

namespace palvor {

namespace {

// The sheets tell a failure in a message box with the sheets' own strings.
class SheetReporter : public NwReporter {
 public:
  // Only RightMissing uses the detail, and only the directory and requester failures use the code;
  // the rest have a fixed text.
  void Report(NwFailure f, int code, const std::string& detail) const override {
    switch (f) {
      case NwFailure::CountryChosen: show_string(61602, ui::MB_ICONHAND); break;
      case NwFailure::RootChosen: show_string(61601, ui::MB_ICONHAND); break;
      case NwFailure::RightMissing:
        show_text(ui::format_message(resources().string(61628), {detail}), ui::MB_ICONHAND);
        break;
      case NwFailure::NoQueueName: show_string(61551, ui::MB_ICONHAND); break;
      case NwFailure::NoNewQueueName: show_string(61559, ui::MB_ICONHAND); break;
      case NwFailure::NoVolume: show_string(61550, ui::MB_ICONHAND); break;
      case NwFailure::NoBinderyQueue: show_string(61597, ui::MB_ICONHAND); break;
      case NwFailure::NoFileServer: show_string(61566, ui::MB_ICONHAND); break;
      case NwFailure::UserNotAdded: show_string(61664, ui::MB_ICONINFORMATION); break;
      case NwFailure::ContextNotSet:
      case NwFailure::QueueNotCreated:
      case NwFailure::DirectoryError: show_directory_result(code); break;
      case NwFailure::RequesterError: show_requester_result(code); break;
    }
  }
};

}  // namespace

// The setup keeps a pointer to the reporter, so both are static and the returned reference stays
// valid after the call.
const NwDialogSetup& sheet_dialogs() {
  static const SheetReporter reporter;
  static const NwDialogSetup setup{&resources, kNdsContextDialog, kNdsQueuePage, kBinderyQueuePage,
                                   kNewQueueDialog,  kConnectDialog, 61608, &reporter};
  return setup;
}


namespace {
constexpr int kPassword = 1037, kInterval = 1033, kSpin = 1067;
constexpr uint32_t kDefaultInterval = 4;
}  // namespace

// A device that is not configured or cannot reach its file server still counts as readable.
bool nw_read_usable(int rc) { return rc == 0 || rc == DM_ERR_NOT_CONFIGURED || rc == DM_ERR_FS_CONNECT; }

bool nw_queue_total_acceptable(size_t total) {
  if (total >= 1 && total <= kNwMaxQueues) return true;
  show_string(61594, ui::MB_ICONHAND);
  return false;
}

// With nothing selected the index is negative and the result is an empty string.
std::string combo_choice(QWidget* combo) {
  const int sel = ui::GetCurSel(combo);
  return sel < 0 ? std::string() : ui::GetItemText(combo, sel);
}

void clear_combo(QWidget* combo) {
  if (auto* c = qobject_cast<QComboBox*>(combo)) c->clear();
}

// The checks run from requester to supervisor list, and the first failure ends them with one
// message.
bool NetWareSheet::Checks(const Refusal& r) {
  std::optional<ui::WaitCursor> wait(std::in_place);
  auto refuse = [&](auto&& show) {
    // Drops the wait cursor before the message box, which would otherwise keep it until closed.
    wait.reset();
    show();
    return false;
  };
  if (NWCallsInit(nullptr, nullptr) != 0) return refuse([] { show_string(61591, ui::MB_ICONHAND); });
  if (r.needs_directory && NWIsDSAuthenticated() != 1)
    return refuse([] { show_string(IDS_NOT_AUTHENTICATED, ui::MB_ICONHAND); });
  uint32_t mode = 0;
  if (const int rc = r.mode_query(dm_name(device_), &mode)) return refuse([rc] { show_general_result(rc); });
  if (mode == r.refused_mode) return refuse([&] { show_string(r.refusal_string, ui::MB_ICONHAND); });
  // Runs only when the caller passed a list to fill.
  if (r.supervisor && ListSupervisorFileServers(*r.supervisor) == kNwNoObjects)
    return refuse([] { show_string(112, ui::MB_ICONHAND); });
  return true;
}

bool NetWareSheet::LoadPorts() {
  init_record(ports_);
  const int rc = DMGetPorts(dm_name(device_), &ports_);
  if (rc != 0) show_general_result(rc);
  return rc == 0;
}

int NetWareSheet::CallUnderWait(const std::function<int()>& call) {
  ui::WaitCursor wait;
  return call();
}

void NetWareSheet::WriteAndReset(const std::function<int()>& write) {
  // The wait cursor ends with this call, before any message or the reset dialog appears.
  const int rc = CallUnderWait(write);
  if (rc != 0) {
    show_general_result(rc);
    return;
  }
  // Reached only after a successful write, so a failed one does not reset the print server.
  DMResetBrelloc(dm_name(device_));
  CUiResetDlg().DoModal();
}

void PasswordAndInterval::Init(ui::DialogBase& page, bool password_set, uint32_t& interval) {
  // Corrects the caller's value too: 0 or 75 becomes 4, while 60 stays.
  if (interval == 0 || interval > 60) interval = kDefaultInterval;
  if (auto* spin = page.item<ui::UpDown>(kSpin)) {
    spin->SetRange(1, 60);
    spin->SetPos(static_cast<int>(interval));
  } else {
    page.SetDlgItemInt(kInterval, static_cast<int>(interval));
  }
  if (auto* e = page.item<QLineEdit>(kPassword)) e->setMaxLength(kNwPasswordMax);
  if (password_set) page.SetDlgItemText(kPassword, kNwPasswordPlaceholder);
  // Watching starts once the placeholder is in place, so filling it in is not itself watched.
  watch_.watch(page, kPassword);
}

void PasswordAndInterval::Read(ui::DialogBase& page, uint32_t& interval) {
  bool ok = false;
  const int v = page.GetDlgItemInt(kInterval, &ok);
  // An unreadable or out-of-range number leaves the caller's interval as it was.
  if (ok && v >= 1 && v <= 60) interval = static_cast<uint32_t>(v);
  changed_ = watch_.edited(page, kPassword);
  // An untouched field leaves password_ alone, so the placeholder is not taken for a password.
  if (changed_) password_ = platform::text::upper(page.GetDlgItemText(kPassword));
}

}  // namespace palvor
