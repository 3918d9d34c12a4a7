/*
 * Lists the print server ports found and turns the administrator's choice into a Configuration.
 * OnInitDialog gets the name context and starts a worker thread, which posts discovery_done back
 * to the dialog's thread to fill the list. on_configure checks the chosen device over SNMP, asks
 * for its password or queue name where it has one, and ends the dialog, after which
 * configuration() holds the result. List items carry indices into state_.table, so its rows must
 * not move while they are listed. The entry dialog is shared, with g_name_entry_mode choosing its
 * form.
 */
#include "dialogs.h"

#include <algorithm>

#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>

#include "platform/ndpsclient.h"
#include "platform/nwclient.h"
#include "platform/text.h"
#include "queue_setup.h"
#include "resources.h"
#include "add_dialog.h"
#include "sheet.h"
#include "snmpio.h"

namespace ormidel {
namespace ui = platform::ui;

// Chooses the form of CNameEntryDlg: 0 is a visible name of up to 12 characters, 1 and 2 are
// passwords of up to 19 and 47. The dialog reads it both on opening and in OnOK, so it must be set
// before DoModal and stay unchanged until that returns.
int g_name_entry_mode = 0;

CNameEntryDlg::CNameEntryDlg(QWidget* parent) : ui::Dialog(resources(), kNameEntryDialog, parent) {}

bool CNameEntryDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  int limit = 0;
  switch (g_name_entry_mode) {
    case 0:
      limit = 12;
      break;
    case 1:
    case 2:
      limit = g_name_entry_mode == 1 ? 19 : 47;
      widget()->setWindowTitle(QString::fromStdString(load_string(g_name_entry_mode == 1 ? 57347 : 57354)));
      SetDlgItemText(kEntryPrompt, load_string(g_name_entry_mode == 1 ? 57348 : 57355));
      break;
    default:
      break;
  }
  if (auto* e = item<QLineEdit>(kEntryEdit)) {
    if (limit) e->setMaxLength(limit);
    // A password is never shown in the clear.
    if (g_name_entry_mode == 1 || g_name_entry_mode == 2) e->setEchoMode(QLineEdit::Password);
  }
  GotoDlgCtrl(kEntryEdit);
  return false;
}

void CNameEntryDlg::OnOK() {
  // The text now holds the password as well, so the caller has to wipe it after use.
  text = GetDlgItemText(kEntryEdit);
  // A password leaves the field once taken.
  if (g_name_entry_mode == 1 || g_name_entry_mode == 2)
    if (auto* e = item<QLineEdit>(kEntryEdit)) e->clear();
  EndDialog(ui::IDOK);
}

CPasswordConfirmDlg::CPasswordConfirmDlg(QWidget* parent)
    : ui::Dialog(resources(), kPasswordConfirmDialog, parent) {}

bool CPasswordConfirmDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  for (int id : {kEntryEdit, kConfirmEdit}) {
    if (auto* e = item<QLineEdit>(id)) {
      e->setMaxLength(47);
      e->setEchoMode(QLineEdit::Password);
    }
  }
  GotoDlgCtrl(kEntryEdit);
  return false;
}

// Ends the dialog only when both entries agree; two empty ones do, and give an empty password.
// Otherwise both fields are emptied and the dialog stays open for another try.
void CPasswordConfirmDlg::OnOK() {
  const std::string first = GetDlgItemText(kEntryEdit);
  if (first == GetDlgItemText(kConfirmEdit)) {
    password = first;
    EndDialog(ui::IDOK);
    return;
  }
  ui::messages().Show(resources(), 162, ui::MB_OK | ui::MB_ICONWARNING);
  SetDlgItemText(kEntryEdit, "");
  SetDlgItemText(kConfirmEdit, "");
  GotoDlgCtrl(kEntryEdit);
}

CRestartWaitDlg::CRestartWaitDlg() : ui::Dialog(resources(), kRestartWaitDialog, nullptr) {}

CPrintServerListDlg::CPrintServerListDlg(DiscoverySettings& settings, QWidget* parent)
    : ui::Dialog(resources(), kMainDialog, parent),
      settings_(settings),
      read_community_(settings.get_string(kReadCommunity)),
      write_community_(settings.get_string(kWriteCommunity)),
      state_(settings) {}

// The worker uses state_, so it has to be joined before the members go. Destroying a std::thread
// that is still joinable would also end the program.
CPrintServerListDlg::~CPrintServerListDlg() {
  stop_discovery();
  wipe(device_password_);
}

int CPrintServerListDlg::warn(int string_id, unsigned buttons) {
  return ui::messages().Show(resources(), string_id, buttons | ui::MB_ICONWARNING);
}

bool CPrintServerListDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  EnableDlgItem(kAdd, false);
  EnableDlgItem(kAdvanced, true);
  EnableDlgItem(kRefresh, false);
  QWidget* list = GetDlgItem(kPortList);
  // on_refresh runs OnInitDialog again on the same list; the property keeps the columns from being
  // inserted twice.
  if (list && list->property("ormidel_columns").isNull()) {
    // Half the list each: the list spans the dialog, laid out only later.
    const int half = std::max(list->sizeHint().width(), list->window()->sizeHint().width() - 24) / 2;
    ui::InsertColumn(list, 0, load_string(2001), half);
    ui::InsertColumn(list, 1, load_string(2004), half);
    list->setProperty("ormidel_columns", true);
  }
  // The administrator's name context: that of the directory context of the
  // gateway's session (the gateway's, so it is never freed here). The
  // client's texts come in the local character set already.
  const auto* session = reinterpret_cast<const NDPSSession*>(plugin_state().session);
  int32_t ctx = 0;
  char name[257] = {};
  if (!session || DPLGetDirectoryContext(session, &ctx) != NDPS_OK ||
      NWDSGetContext(ctx, DCK_NAME_CONTEXT, name) != 0) {
    ui::messages().Show("Error resolve NDS Context Name.", "", ui::MB_OK);
    // Discovery does not start without a name context, so Add and Refresh stay disabled as set
    // above.
    return true;
  }
  name[256] = 0;
  context_name_ = name;
  SetDlgItemText(kStatusLine, load_string(57349));
  start_discovery();
  return true;
}

// The earlier worker is joined first: assigning to a joinable std::thread ends the program, and
// clearing cancel too early could let the old worker run on. The flags are set before the thread
// starts, so on_add and on_refresh find busy set at once.
void CPrintServerListDlg::start_discovery() {
  stop_discovery();
  state_.cancel = false;
  state_.busy = true;
  listing_pending_ = true;
  QPointer<QWidget> w = widget();
  std::weak_ptr<int> alive = alive_;
  worker_ = std::thread([this, w, alive] {
    DiscoveryThreadProc(&state_);
    // The list is the dialog's: the result is shown on its thread.
    if (!w) return;
    // The call is queued into the event loop of the widget's thread. The dialog may be gone by the
    // time it runs, so alive is tested there and not in the worker.
    QMetaObject::invokeMethod(
        w.data(),
        [this, alive] {
          if (!alive.expired()) discovery_done();
        },
        Qt::QueuedConnection);
  });
}

// Blocks until the worker has returned. cancel stays true until the next start_discovery, so a
// result already queued is dropped by discovery_done.
void CPrintServerListDlg::stop_discovery() {
  state_.cancel = true;
  if (worker_.joinable()) worker_.join();
  listing_pending_ = false;
}

void CPrintServerListDlg::discovery_done() {
  if (state_.cancel.load() || !is_created()) return;
  listing_pending_ = false;
  QWidget* list = GetDlgItem(kPortList);
  ui::DeleteAllItems(list);
  // The count comes from items but list_row reads state_.table, so an index has to mean the same
  // entry in both.
  for (size_t i = 0; i < state_.items.size(); ++i) list_row(i);
  // Items come in selected and focused one after the other: in a list of
  // single selection the last stays selected.
  if (!state_.items.empty()) ui::SetItemSelected(list, static_cast<int>(state_.items.size()) - 1, true);
  SetDlgItemText(kStatusLine, "");
  // The stored message is shown only when nothing was found; with items in the list it is passed
  // over.
  if (state_.items.empty() && state_.message) warn(static_cast<int>(state_.message));
  EnableDlgItem(kAdd, true);
  EnableDlgItem(kRefresh, true);
}

void CPrintServerListDlg::list_row(size_t i) {
  QWidget* list = GetDlgItem(kPortList);
  const PrintServerPortRow& row = state_.table[i];
  // n is the position the item was given, and the text and key below must go to that one, not to
  // i.
  const int n = ui::InsertItem(list, ui::GetCount(list), port_column_text(row));
  ui::SetItemText(list, n, 1, address_column_text(row));
  // The item carries its row's key, so a sorted list still finds its row.
  ui::SetItemData(list, n, static_cast<uint32_t>(i));
}

void CPrintServerListDlg::on_add() {
  // The worker fills the same state, so nothing is added while it runs.
  if (state_.busy.load()) return;
  // The dialog returns IDOK without adding rows too, so only the count tells. With 5 rows before
  // and 7 after, rows 5 and 6 are the new ones.
  const size_t before = state_.table.size();
  CAddPrintServerDlg dlg(state_, read_community_, widget());
  if (dlg.DoModal() != ui::IDOK) return;
  const auto& rows = state_.table.rows();
  if (rows.size() > before) {
    // A print server already listed under another name gives no new items;
    // its rows stay behind the listed ones, found by no item.
    for (size_t i = 0; i < before; ++i)
      if (same_print_server(rows[i].peer, rows[before].peer)) return;
    QWidget* list = GetDlgItem(kPortList);
    for (size_t i = before; i < rows.size(); ++i) list_row(i);
    for (int i = 0; i < ui::GetCount(list); ++i) ui::SetItemSelected(list, i, i == ui::GetCount(list) - 1);
    return;
  }
  // No row was added: the message depends on whether the address is already in the table.
  warn(state_.table.has_address(dlg.peer()) ? 118 : 57351);
}

// Gives the table index of the first selected item, or -1 when nothing is selected, the item has
// no key or its key lies past the table's end.
int CPrintServerListDlg::selected_row() const {
  QWidget* list = GetDlgItem(kPortList);
  const std::vector<int> sel = ui::GetSelectedItems(list);
  if (sel.empty()) return -1;
  auto key = ui::GetItemData(list, sel.front());
  if (!key || *key >= state_.table.size()) return -1;
  return static_cast<int>(*key);
}

bool CPrintServerListDlg::OnCommand(int id, ui::Notify code) {
  if (code == ui::Notify::Clicked) {
    switch (id) {
      case kConfigure:
        on_configure();
        return true;
      case kCancel:
        OnCancel();
        return true;
      case kRefresh:
        on_refresh();
        return true;
      case kAdd:
        on_add();
        return true;
      case kAdvanced: {
        CAdvancedPropertySheet sheet(settings_, widget());
        if (sheet.DoModal() == ui::IDOK) {
          // The communities are copies made when the dialog was built, so they are read again once
          // the sheet has changed the settings.
          read_community_ = settings_.get_string(kReadCommunity);
          write_community_ = settings_.get_string(kWriteCommunity);
        }
        return true;
      }
      case kHelp:
        OnHelp();
        return true;
      default:
        break;
    }
  }
  return ui::Dialog::OnCommand(id, code);
}

void CPrintServerListDlg::OnCancel() {
  stop_discovery();
  // The flag is 2 for a cancelled dialog and 1 for a confirmed configuration.
  result_flag_ = 2;
  EndDialog(ui::IDCANCEL);
}

void CPrintServerListDlg::OnHelp() {
  ui::help().WinHelp(resources().help_file(), ui::HELP_CONTEXT, kMainHelpContext);
}

void CPrintServerListDlg::on_refresh() {
  // Clearing the table while the worker fills it would be a race, so a refresh during discovery
  // does nothing.
  if (state_.busy.load()) return;
  ui::DeleteAllItems(GetDlgItem(kPortList));
  state_.table.clear();
  password_confirmed_ = false;
  g_name_entry_mode = 0;
  SetDlgItemText(kStatusLine, load_string(57349));
  settings_.reload();
  read_community_ = settings_.get_string(kReadCommunity);
  write_community_ = settings_.get_string(kWriteCommunity);
  // Running the initialization again disables Add and Refresh, fetches the name context anew and
  // starts another discovery.
  OnInitDialog();
}

// Works in stages: find the chosen row, check that the device's printing mode is on, confirm its
// password, settle the LPR queue or prepare the NetWare queue setup, then ask for a last
// confirmation. A return on the way leaves the dialog open for another try.
void CPrintServerListDlg::on_configure() {
  const int r = selected_row();
  if (r < 0) {
    if (ui::GetCount(GetDlgItem(kPortList)) > 0) {
      warn(149);
    } else {
      // The stopped discovery will not reach discovery_done, so the buttons and the status line it
      // would have set are set here.
      stop_discovery();
      warn(57346);
      EnableDlgItem(kAdd, true);
      EnableDlgItem(kRefresh, true);
      SetDlgItemText(kStatusLine, "");
    }
    return;
  }
  // A copy, so the choice does not depend on the table while the dialogs below run.
  const PrintServerPortRow row = state_.table[static_cast<size_t>(r)];
  // Checks and a password belong to one print server; choosing another must not carry them over,
  // or its writes would use the wrong community.
  if (row.name != last_server_) {
    last_server_ = row.name;
    lpr_checked_ = netware_checked_ = password_confirmed_ = false;
    wipe(device_password_);
  }
  const GENADDR& peer = row.peer.address;
  const uint8_t m = row.model;
  const bool ip = peer.kind == GENADDR_UDP;
  const bool ipx = peer.kind == GENADDR_IPX;
  // The device must have the printing of the transport's mode switched on.
  if ((ip && !lpr_checked_) || (ipx && !netware_checked_)) {
    std::vector<Scalar> on(1);
    on[0].column = ip ? 1 : 3;
    const unsigned long rc = query_scalars(SNMP_OP_GET, peer, read_community_, {m, uint16_t(ip ? 5 : 6)}, on);
    // The flag is set on this failing path, so the administrator is warned once, and the next
    // Configure on the same server goes on without the check. Choosing another server clears it.
    if (rc != SNMP_SUCCESS || on[0].number != 1) {
      (ip ? lpr_checked_ : netware_checked_) = true;
      warn(rc == SNMP_NO_ANSWER ? 57352 : (ip ? 57356 : 57357));
      return;
    }
  }
  if (!ip && !ipx) {
    mode_ = kModeUnknown;
    ui::messages().Show("Unknown type for this print server.", "", ui::MB_OK);
    return;
  }
  mode_ = ip ? kModeLpr : kModeQueue;
  chosen_ = row;
  address_ = address_column_text(row);
  port_text_ = port_text(row.kind, row.port_number);
  // A password confirmed for this server is not asked for again until another server is chosen or
  // the list is refreshed.
  if (!password_confirmed_ && !confirm_device_password(row)) return;
  bool ends_after_confirmation = false;
  if (mode_ == kModeLpr) {
    lpr_queue_.clear();
    const uint16_t n = row.overall_port;
    if (n < 1 || n > 3) {
      // The device names queues for its first three ports only.
      lpr_queue_ = lpr_queue_text(n, "", row.kind, row.port_number);
    } else {
      std::vector<Scalar> q(1);
      // Ports 1 to 3 have their queue names in columns 16 to 18, so port 2 reads column 17.
      q[0].column = static_cast<uint32_t>(15 + n);
      q[0].text = true;
      const unsigned long rc = query_scalars(SNMP_OP_GET, peer, read_community_, {m, 1}, q);
      if (rc == SNMP_SUCCESS && !q[0].value.empty()) {
        // The device names a queue for this port, so the administrator must type that name. The
        // entry is put in upper case before it is compared; a wrong one ends the attempt.
        g_name_entry_mode = 0;
        CNameEntryDlg entry(widget());
        if (entry.DoModal() != ui::IDOK) return;
        if (platform::text::upper(entry.text) != q[0].value) {
          warn(57350);
          return;
        }
        lpr_queue_ = lpr_queue_text(n, q[0].value, row.kind, row.port_number);
        ends_after_confirmation = true;
      } else if (rc == SNMP_SUCCESS) {
        lpr_queue_ = lpr_queue_text(n, "", row.kind, row.port_number);
      } else if (rc != 2) {
        warn(57352);
      }
    }
  }
  if (mode_ == kModeQueue) {
    // The setup is only prepared here and left in the plug-in's state. For the display name "PS1"
    // on LPT1 the printer is named "PS1-LPT1".
    CQueueModeSetup::Params p;
    p.context_name = context_name_;
    p.display_name = row.display_name;
    p.printer_name = row.display_name + "-" + port_text_;
    p.queue_base = plugin_state().queue_base;
    p.volume_name = find_volume();
    p.write_community = write_community_;
    p.device_password = device_password_;
    p.peer = row.peer;
    p.model = m;
    p.port_kind = row.kind;
    p.port_number = row.port_number;
    plugin_state().queue_setup = std::make_shared<CQueueModeSetup>(p);
    // The local parameters held the password too, so it is wiped before they go out of scope.
    wipe(p.device_password);
  }
  if (warn(8883, ui::MB_OKCANCEL) == ui::IDOK) {
    result_flag_ = 1;
    EndDialog(ui::IDOK);
  } else if (ends_after_confirmation) {
    // Once a queue name was confirmed, declining the last question still closes the dialog with
    // IDOK, but result_flag_ is not set to 1.
    stop_discovery();
    EndDialog(ui::IDOK);
  }
}

// Reads the device's password and lets the administrator go on only with the same entry. True
// means a right entry or no password at all. Every path after the read that leaves with a value
// wipes it, and device_password_ is filled only on success.
bool CPrintServerListDlg::confirm_device_password(const PrintServerPortRow& row) {
  wipe(device_password_);
  std::vector<Scalar> password(1);
  password[0].column = 4;
  password[0].text = true;
  password[0].room = 23;
  password[0].secret = true;
  if (query_scalars(SNMP_OP_GET, row.peer.address, read_community_, {row.model, 1}, password) != SNMP_SUCCESS) {
    wipe(password[0].value);
    warn(57352);
    return false;
  }
  // No password: nothing to ask, and it is read again next time.
  if (password[0].value.empty()) return true;
  g_name_entry_mode = 1;
  CNameEntryDlg entry(widget());
  const int rc = entry.DoModal();
  // Set back as soon as the dialog closes, so a later entry of a queue name is not hidden as a
  // password.
  g_name_entry_mode = 0;
  // The device keeps its password in upper case; the entry is held for the
  // comparison only.
  std::string typed = rc == ui::IDOK ? platform::text::upper(entry.text) : std::string();
  wipe(entry.text);
  const bool right = rc == ui::IDOK && typed == password[0].value;
  wipe(typed);
  if (!right) {
    wipe(password[0].value);
    // A cancelled entry gets no message, only a wrong one does.
    if (rc == ui::IDOK) warn(57350);
    return false;
  }
  // The community of the device's writes that follow.
  device_password_ = password[0].value;
  wipe(password[0].value);
  password_confirmed_ = true;
  return true;
}

// Collects what on_configure stored, so it is meaningful only after a confirmed choice. queue_id
// keeps its default of 0 here. The result carries a copy of the device password, which the
// receiver has to wipe.
Configuration CPrintServerListDlg::configuration() const {
  Configuration c;
  c.mode = mode_;
  c.read_community = read_community_;
  c.write_community = write_community_;
  c.address = address_;
  c.lpr_queue = lpr_queue_;
  c.port = port_text_;
  c.device_password = device_password_;
  c.row = chosen_;
  return c;
}

}  // namespace ormidel
