/*
 * Runs the property sheets for a bindery print server and a bindery remote printer, together with
 * the queue, notification and advanced pages. DoModal of either sheet checks the operating mode,
 * loads the ports and the record, builds the pages from them and, after OK, saves the pages'
 * values back through the same record. The chosen file server is kept in the sheet: the device
 * page changes it and the port pages ask for it through a callback. Queue and notification lists
 * are edited in memory and reach the device only in Save.
 */
#include "nw_bindery_sheets.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

#include <algorithm>
#include <optional>

namespace palvor {

namespace text = platform::text;

namespace {

constexpr size_t kMaxQueues = kNwMaxQueues;
constexpr uint32_t kKindUser = kNwKindUser;
constexpr uint32_t kKindGroup = kNwKindGroup;
constexpr uint32_t kModeNds = 2;

QTreeWidget* view(const ui::DialogBase& d, int id) { return qobject_cast<QTreeWidget*>(d.GetDlgItem(id)); }

void two_columns(QWidget* list, int first, int second) {
  // Each column gets half the width less 2, so a list 200 wide has columns of 98. For a width of
  // 20 or less, -1 is passed instead of a size.
  const int half = list->width() > 20 ? list->width() / 2 - 2 : -1;
  ui::InsertColumn(list, 0, resources().string(first), half);
  ui::InsertColumn(list, 1, resources().string(second), half);
  ui::SetImageList(list, LoadDirectoryImages());
}


}  // namespace

// --- printer page --------------------------------------------------------------------------------------

CUiBndPrn::CUiBndPrn() : ui::PropertyPage(resources(), kPageBndPrinter) {}

bool CUiBndPrn::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  SetDlgItemText(1094, printer_name);
  return true;
}

// --- notification page ---------------------------------------------------------------------------------

namespace {
constexpr int kNfyTree = 1095, kNfyList = 1096, kNfyAdd = 1098, kNfyRemove = 1097;
}

CUiBndNfy::CUiBndNfy() : ui::PropertyPage(resources(), kPageBndNotify) {
  MapCommand(kNfyTree, ui::Notify::DblClk, [this] { OnDblClk(); });
  MapCommand(kNfyAdd, ui::Notify::Clicked, [this] { OnAdd(); });
  MapCommand(kNfyRemove, ui::Notify::Clicked, [this] { OnRemove(); });
  MapCommand(kNfyList, ui::Notify::DblClk, [this] {
    // A double click that selects no row is ignored here, because OnRemove would answer it with
    // its "nothing selected" message.
    if (!ui::GetSelectedItems(GetDlgItem(kNfyList)).empty()) OnRemove();
  });
}

void CUiBndNfy::add_row(const CUiBndNotifyUser& u) {
  QWidget* list = GetDlgItem(kNfyList);
  const int row = ui::InsertItem(list, ui::GetCount(list), u.name, u.kind == kKindUser ? kImgUser : kImgGroup);
  ui::SetItemText(list, row, 1, u.server);
  // The row shows the kind only as an icon, so the value is stored as row data for OnOK to read
  // back.
  ui::SetItemData(list, row, u.kind);
}

bool CUiBndNfy::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  QWidget* tree = GetDlgItem(kNfyTree);
  ui::SetImageList(tree, LoadDirectoryImages());
  NwNameList servers;
  ListSupervisorFileServers(servers);
  // Only the servers are listed at first. Their users and groups are fetched when a server is
  // double-clicked, which saves a scan of every server on opening.
  for (const std::string& s : servers) insert_item(tree, nullptr, s, kImgFileServer, false);
  two_columns(GetDlgItem(kNfyList), 110, 109);
  for (const CUiBndNotifyUser& u : users) add_row(u);
  CheckDlgButton(1053, notify_error ? 1 : 0);
  CheckDlgButton(1055, notify_form ? 1 : 0);
  return true;
}

void CUiBndNfy::OnDblClk() {
  QWidget* tree = GetDlgItem(kNfyTree);
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(tree);
  if (!item) return;
  // A double click on anything but a server is taken as a wish to add it.
  if (item_image(item) != kImgFileServer) {
    OnAdd();
    return;
  }
  relist_or_forget(item, [&] {
    const std::string server = item->text(0).toStdString();
    NwNameList users_found, groups;
    ListServerUsers(server, users_found);
    ListServerGroups(server, groups);
    // Users and groups become children of the server item, and OnAdd relies on this when it takes
    // the server name from the parent.
    InsertListedItems(tree, users_found, kImgUser, item);
    InsertListedItems(tree, groups, kImgGroup, item);
  });
}

void CUiBndNfy::OnAdd() {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(kNfyTree));
  const int image = item_image(item);
  if ((image != kImgUser && image != kImgGroup) || !item->parent()) {
    show_string(61567, ui::MB_ICONEXCLAMATION);
    return;
  }
  const std::string name = item->text(0).toStdString();
  const std::string server = item->parent()->text(0).toStdString();
  QWidget* list = GetDlgItem(kNfyList);
  // The name is compared without regard to case, the server exactly: "guest" is a duplicate of
  // "GUEST" on the same server, but the same name on another server gets its own row.
  for (int r = 0; r < ui::GetCount(list); ++r)
    if (text::equal_nocase(ui::GetItemText(list, r, 0), name) && ui::GetItemText(list, r, 1) == server)
      return;
  add_row({image == kImgUser ? kKindUser : kKindGroup, name, server});
  SetModified();
}

void CUiBndNfy::OnRemove() {
  QWidget* list = GetDlgItem(kNfyList);
  std::vector<int> rows = ui::GetSelectedItems(list);
  if (rows.empty()) {
    show_string(61570, ui::MB_ICONEXCLAMATION);
    return;
  }
  // Rows are deleted from the highest down. With rows 1 and 4 selected, deleting 1 first would
  // turn row 4 into row 3 and the wrong row would go.
  std::sort(rows.rbegin(), rows.rend());
  for (int r : rows) ui::DeleteItem(list, r);
  SetModified();
}

void CUiBndNfy::OnOK() {
  QWidget* list = GetDlgItem(kNfyList);
  users.clear();
  // The rows are read from the bottom up, so rows A, B, C are stored as C, B, A. A row without
  // data counts as a user.
  for (int r = ui::GetCount(list) - 1; r >= 0; --r)
    users.push_back({ui::GetItemData(list, r).value_or(kKindUser), ui::GetItemText(list, r, 0),
                     ui::GetItemText(list, r, 1)});
  notify_error = IsDlgButtonChecked(1053) != 0;
  notify_form = IsDlgButtonChecked(1055) != 0;
  SetModified(false);
}

// --- advanced sheet ------------------------------------------------------------------------------------

CUiBndAdv::CUiBndAdv(QWidget* parent) : ui::PropertySheet(resources(), kBinderyAdvCaption, parent) {}

// The pages exist only during this call. Values are copied in before the run and copied back only
// after OK, so Cancel changes nothing. The pages are removed before returning, because the sheet
// outlives them and would otherwise keep pointers to destroyed objects.
int CUiBndAdv::DoModal() {
  CUiBndPrn printer;
  CUiBndNfy notify;
  if (show_printer_page) {
    printer.printer_name = printer_name;
    AddPage(&printer);
  }
  if (show_notify_page) {
    notify.users = users;
    notify.notify_error = notify_error;
    notify.notify_form = notify_form;
    AddPage(&notify);
  }
  SetApplyButton(false);
  const int result = ui::PropertySheet::DoModal();
  if (result == ui::IDOK) {
    if (show_notify_page) {
      notify_error = notify.notify_error;
      notify_form = notify.notify_form;
      users = notify.users;
    }
    if (show_printer_page) printer_name = printer.printer_name;
  }
  while (GetPageCount() > 0) RemovePage(0);
  return result;
}

// --- port page --------------------------------------------------------------------------------------------

namespace {
constexpr int kPortTree = 1003, kPortList = 1006, kPortAdd = 1043, kPortRemove = 1046,
              kPortNewQueue = 1020, kPortAdvanced = 1033;
}

CUiBndPSPort::CUiBndPSPort(uint32_t port_type, const DeviceRef* device, bool single_server,
                           std::function<std::string()> sheet_server)
    : ui::PropertyPage(resources(), kPageBndPort, port_label_string(port_type)),
      port_type_(port_type),
      device_(device),
      single_server_(single_server),
      sheet_server_(std::move(sheet_server)) {
  MapCommand(kPortTree, ui::Notify::SelChange, [this] { OnTreeSel(); });
  MapCommand(kPortTree, ui::Notify::DblClk, [this] { OnTreeDblClk(); });
  MapCommand(kPortList, ui::Notify::SelChange, [this] { OnListSel(); });
  MapCommand(kPortList, ui::Notify::DblClk, [this] { OnListDblClk(); });
  MapCommand(kPortAdd, ui::Notify::Clicked, [this] { OnAdd(); });
  MapCommand(kPortRemove, ui::Notify::Clicked, [this] { OnRemove(); });
  MapCommand(kPortNewQueue, ui::Notify::Clicked, [this] { OnNewQueue(); });
  MapCommand(kPortAdvanced, ui::Notify::Clicked, [this] {
    // The pointer is not owned here; BuildPortPages sets it, and the sheet keeps the object.
    if (advanced) advanced->DoModal();
  });
}

bool CUiBndPSPort::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  if (!advanced_available) EnableDlgItem(kPortAdvanced, false);
  // The columns are made once and before Build, which puts text into column 1 and can run again
  // later.
  two_columns(GetDlgItem(kPortList), 108, 109);
  Build();
  return true;
}

// Serves both as the first fill and as a refresh: it clears the tree and the list and fills them
// again from the members, so queues already chosen are not lost.
void CUiBndPSPort::Build() {
  NwNameList roots;
  // Remembered so that OnSetActive can tell when the tree belongs to a server that is no longer
  // chosen.
  built_for_ = sheet_server_();
  if (single_server_) {
    if (!built_for_.empty()) roots.push_back(built_for_);
  } else {
    ListSupervisorFileServers(roots);
  }
  QTreeWidget* tree = view(*this, kPortTree);
  ui::SetImageList(tree, LoadDirectoryImages());
  tree->clear();
  for (const std::string& s : roots) insert_item(tree, nullptr, s, kImgFileServer, false);
  SetDlgItemText(1041, device_id(device_));
  QWidget* list = GetDlgItem(kPortList);
  ui::DeleteAllItems(list);
  // queues and servers are parallel: index k in both describes one queue, so they must grow and
  // shrink together.
  for (size_t k = 0; k < queues.size(); ++k) {
    const int row = ui::InsertItem(list, static_cast<int>(k), queues[k], kImgQueue);
    ui::SetItemText(list, row, 1, servers[k]);
  }
  // A rebuilt page has nothing selected, so there is nothing to add or remove.
  enable_add_remove(false, false);
}

bool CUiBndPSPort::OnSetActive() {
  // The file server of the remote printer may have changed on the device page.
  if (single_server_ && is_created() && sheet_server_() != built_for_) Build();
  return ui::PropertyPage::OnSetActive();
}

void CUiBndPSPort::enable_add_remove(bool add, bool remove) {
  EnableDlgItem(kPortAdd, add);
  EnableDlgItem(kPortRemove, remove);
}

void CUiBndPSPort::OnTreeSel() {
  // At most one of the two buttons is on: Add follows a queue selected in the tree, Remove a row
  // selected in the list.
  enable_add_remove(item_image(ui::GetSelectedTreeItem(GetDlgItem(kPortTree))) == kImgQueue, false);
}

void CUiBndPSPort::OnListSel() {
  // Losing the selection is ignored, so that a list becoming unselected does not switch off Add
  // for a queue just picked in the tree.
  if (!ui::GetSelectedItems(GetDlgItem(kPortList)).empty()) enable_add_remove(false, true);
}

void CUiBndPSPort::OnTreeDblClk() {
  QWidget* tree = GetDlgItem(kPortTree);
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(tree);
  if (!item) return;
  if (item_image(item) != kImgFileServer) {
    OnAdd();
    // OnAdd ends by switching both buttons off, although the item is still selected in the tree,
    // so Add is turned on again.
    EnableDlgItem(kPortAdd, true);
    return;
  }
  // A server itself cannot be added as a queue.
  EnableDlgItem(kPortAdd, false);
  relist_or_forget(item, [&] {
    NwNameList found;
    ListServerQueues(item->text(0).toStdString(), found);
    InsertListedItems(tree, found, kImgQueue, item);
  });
}

void CUiBndPSPort::OnListDblClk() {
  if (!ui::GetSelectedItems(GetDlgItem(kPortList)).empty()) OnRemove();
}

// Keeps the two vectors and the visible list in step. It does not test the limit; both callers
// compare the count with kMaxQueues first.
void CUiBndPSPort::append(const std::string& queue, const std::string& server) {
  queues.push_back(queue);
  servers.push_back(server);
  QWidget* list = GetDlgItem(kPortList);
  const int row = ui::InsertItem(list, ui::GetCount(list), queue, kImgQueue);
  ui::SetItemText(list, row, 1, server);
}

void CUiBndPSPort::OnAdd() {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(kPortTree));
  if (item_image(item) != kImgQueue || !item->parent()) {
    show_string(61568, ui::MB_ICONEXCLAMATION);
    return;
  }
  const std::string queue = item->text(0).toStdString();
  const std::string server = item->parent()->text(0).toStdString();
  bool present = false;
  for (size_t k = 0; k < queues.size(); ++k)
    if (text::equal_nocase(queues[k], queue) && servers[k] == server) present = true;
  // A queue already in the list is passed over without a message, even when the list is full; the
  // limit is reported only for a new one.
  if (!present) {
    if (queues.size() >= kMaxQueues)
      show_string(61633, ui::MB_ICONWARNING);
    else
      append(queue, server);
  }
  enable_add_remove(false, false);
}

void CUiBndPSPort::OnRemove() {
  QWidget* list = GetDlgItem(kPortList);
  std::vector<int> rows = ui::GetSelectedItems(list);
  if (rows.empty()) {
    show_string(61569, ui::MB_ICONEXCLAMATION);
    return;
  }
  // Descending order keeps the row numbers still to be deleted valid.
  std::sort(rows.rbegin(), rows.rend());
  for (int r : rows) {
    const std::string q = ui::GetItemText(list, r, 0), s = ui::GetItemText(list, r, 1);
    // The entry is found by its texts rather than by row number, and erased from both vectors at
    // the same index. The search then stops, so one row takes out just one entry.
    for (size_t k = 0; k < queues.size(); ++k)
      if (queues[k] == q && servers[k] == s) {
        queues.erase(queues.begin() + static_cast<long>(k));
        servers.erase(servers.begin() + static_cast<long>(k));
        break;
      }
    ui::DeleteItem(list, r);
  }
  enable_add_remove(false, false);
}

void CUiBndPSPort::OnNewQueue() {
  // The limit is tested before the dialog opens, so that the user does not fill it in for a queue
  // the port has no room for.
  if (queues.size() >= kMaxQueues) {
    show_string(61633, ui::MB_ICONWARNING);
    return;
  }
  CUiNewQueueDlg dlg(widget());
  if (dlg.DoModal() != ui::IDOK) return;
  const std::string server = dlg.file_server();
  // With a single server, a queue on any other server is not added to this port.
  if (single_server_ && !text::equal_nocase(server, built_for_)) return;
  append(dlg.queue_name(), server);
  QTreeWidget* tree = view(*this, kPortTree);
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = tree->topLevelItem(i);
    // Only the server that holds the new queue is listed again; its old children go first so that
    // no queue appears twice.
    if (root->text(0).toStdString() != server) continue;
    remove_children(root);
    NwNameList found;
    ListServerQueues(server, found);
    InsertListedItems(tree, found, kImgQueue, root);
    break;
  }
}

// --- what both sheets share ---------------------------------------------------------------------------------

BinderySheetBase::BinderySheetBase(int caption, DeviceRef* device) : NetWareSheet(caption, device) {}

BinderySheetBase::~BinderySheetBase() = default;

// Serves both record types, which use the same field names. The counts come from the device, so
// each is limited to its table before it is used as a loop bound.
template <class R>
void BinderySheetBase::BuildPortPages(const R& record, bool single_server, bool advanced_available) {
  const uint32_t n = std::min<uint32_t>(uint32_t(ports_.count), 3);
  const uint32_t queue_count = std::min<uint32_t>(uint32_t(record.queueCount), kMaxQueues);
  const uint32_t notify_count = std::min<uint32_t>(uint32_t(record.notifyCount), kMaxQueues);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t t = ports_.portType[i];
    // A port type without a label gets no page. Its slot in port_pages_ and advanced_ stays null,
    // and the later ports keep their own index.
    if (port_label_string(t) == 0) continue;
    // The callback reads file_server_ each time it is called, so the page sees a server chosen
    // after it was built.
    auto page = std::make_unique<CUiBndPSPort>(t, device_, single_server, [this] { return file_server_; });
    for (uint32_t k = 0; k < queue_count; ++k) {
      // The record holds the queues of all ports in one table, sorted out here by port type: with
      // types 1, 2, 1, the page for type 1 gets entries 0 and 2.
      if (record.queues[k].portType != t) continue;
      page->queues.push_back(field_text(record.queues[k].queue));
      page->servers.push_back(field_text(record.queues[k].fileServer));
    }
    auto adv = std::make_unique<CUiBndAdv>();
    adv->show_printer_page = false;
    adv->show_notify_page = true;
    adv->notify_error = record.ports[i].notifyError != 0;
    adv->notify_form = record.ports[i].notifyForm != 0;
    for (uint32_t k = 0; k < notify_count; ++k) {
      const auto& e = record.notify[k];
      if (e.portType != t) continue;
      adv->users.push_back({uint32_t(e.objectKind), field_text(e.name), field_text(e.fileServer)});
    }
    // This plain pointer stays good after the move below, because moving a unique_ptr leaves the
    // object where it is.
    page->advanced = adv.get();
    page->advanced_available = advanced_available;
    AddPage(page.get());
    port_pages_[i] = std::move(page);
    advanced_[i] = std::move(adv);
  }
}

// The reverse of BuildPortPages: the counts start at zero and the tables are filled again from the
// pages, so removed queues and users are no longer counted.
template <class R>
void BinderySheetBase::SavePorts(R& record) const {
  record.queueCount = 0;
  record.portCount = 0;
  record.notifyCount = 0;
  uint32_t positions = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    const CUiBndPSPort* page = port_pages_[i].get();
    if (!page) continue;
    const uint32_t t = page->port_type();
    // The table is shared by all ports, so the limit applies to the running total and not to this
    // page alone.
    for (size_t k = 0; k < page->queues.size() && record.queueCount < kMaxQueues; ++k) {
      auto& q = record.queues[record.queueCount];
      record.queueCount = record.queueCount + 1;
      // The entry may still hold an older queue, so it is cleared before the new texts go in.
      std::memset(&q, 0, sizeof q);
      q.portType = t;
      set_field(q.fileServer, page->servers[k]);
      set_field(q.queue, page->queues[k]);
    }
    const CUiBndAdv& adv = *advanced_[i];
    // Written at the port's own index, where BuildPortPages read it. With pages for ports 0 and 2
    // only, entry 1 is left alone and portCount becomes 3.
    record.ports[i].portType = t;
    record.ports[i].notifyError = adv.notify_error ? 1 : 0;
    record.ports[i].notifyForm = adv.notify_form ? 1 : 0;
    // The count covers every position written, so a reader that trusts it
    // sees each port's entry where it stands.
    positions = i + 1;
    for (const CUiBndNotifyUser& u : adv.users) {
      // The notification table is likewise shared by all ports, and filling stops when it is full.
      if (record.notifyCount >= kMaxQueues) break;
      auto& e = record.notify[record.notifyCount];
      record.notifyCount = record.notifyCount + 1;
      std::memset(&e, 0, sizeof e);
      e.portType = t;
      e.objectKind = u.kind;
      set_field(e.fileServer, u.server);
      set_field(e.name, u.name);
    }
  }
  record.portCount = positions;
}

// Each page limits only its own queues, while the record has one table for all of them, so the sum
// over the pages has to be judged before saving.
bool BinderySheetBase::QueueCountAcceptable() const {
  size_t total = 0;
  for (const auto& p : port_pages_)
    if (p) total += p->queues.size();
  return nw_queue_total_acceptable(total);
}

// --- bindery print server --------------------------------------------------------------------------------------

namespace {
constexpr int kPsServer = 1026;
}

CUiBndPSDevice::CUiBndPSDevice(CUiBndPSPropertySheet& sheet)
    : ui::PropertyPage(resources(), kPageBndPsDevice), sheet_(sheet) {
  MapCommand(kPsServer, ui::Notify::SelChange,
             [this] { sheet_.primary() = combo_choice(GetDlgItem(kPsServer)); });
}

bool CUiBndPSDevice::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  SetDlgItemText(1041, display_name);
  QWidget* combo = GetDlgItem(kPsServer);
  NwNameList servers;
  ListSupervisorFileServers(servers);
  for (const std::string& s : servers) ui::AddString(combo, s);
  const std::string primary = sheet_.primary();
  if (!primary.empty()) {
    // A stored server that is not among those the user may configure brings a warning and no
    // selection, but its name stays in the sheet until another is chosen.
    const int at = ui::FindStringExact(combo, primary);
    if (at < 0)
      show_string(61580, ui::MB_ICONEXCLAMATION);
    else
      ui::SetCurSel(combo, at);
  }
  fields.Init(*this, password_set, interval);
  return true;
}

bool CUiBndPSDevice::OnKillActive() {
  if (sheet_.primary().empty()) {
    show_string(61572, ui::MB_ICONHAND);
    return false;
  }
  return ui::PropertyPage::OnKillActive();
}

bool CUiBndPSDevice::OnApply() {
  // The checks come before the fields are read, so a refused OK leaves interval unchanged.
  if (!sheet_.OkCheck()) return false;
  fields.Read(*this, interval);
  return true;
}

CUiBndPSPropertySheet::CUiBndPSPropertySheet(DeviceRef* device)
    : BinderySheetBase(kBinderyPsCaption, device) {}

// Besides the queue total, at least one port must have a queue on the primary file server. The
// names are compared exactly, and one match on any page is enough.
bool CUiBndPSPropertySheet::OkCheck() {
  if (!QueueCountAcceptable()) return false;
  for (const auto& p : port_pages_)
    if (p && list_holds(p->servers, file_server_)) return true;
  show_text(resources().string(61596) + file_server_, ui::MB_ICONHAND);
  return false;
}

bool CUiBndPSPropertySheet::Load() {
  if (!LoadPorts()) return false;
  record_ = std::make_unique<DMBinderyPsConfig>();
  init_record(*record_);
  const int rc = CallUnderWait([&] { return DMGetBinderyPSConfig(dm_name(device_), record_.get()); });
  if (nw_read_usable(rc)) return true;
  // The device could not reach a file server. Its status lists the servers concerned, and those
  // the user is not attached to are offered in a dialog.
  if (rc == DM_ERR_FS_NOT_CONNECTED || rc == DM_ERR_FS_UNREACHABLE) {
    NwNameList attached;
    ListSupervisorFileServers(attached);
    auto status = std::make_unique<DMBpsStatus1>();
    init_record(*status);
    const int s = DMGetBinderyPSStatus(dm_name(device_), 1, status.get());
    if (s != 0) {
      show_general_result(s);
      return false;
    }
    NwNameList missing;
    // The count comes from the device and is limited to 32 before it indexes the entries.
    const uint32_t count = std::min<uint32_t>(uint32_t(status->count), 32);
    for (uint32_t k = 0; k < count; ++k) {
      const std::string name = field_text(status->entry[k].name);
      if (!list_holds(attached, name)) missing.push_back(name);
    }
    if (!missing.empty()) CUiConnectServersDlg(missing).DoModal();
    // The record was not read, so the sheet does not open even after the dialog; the next attempt
    // starts with a new read.
    return false;
  }
  show_general_result(rc);
  return false;
}

// The order matters: the mode is checked before anything is read, and the record must be loaded
// before the pages take their values from it. A failure in either step gives the same result as
// Cancel.
int CUiBndPSPropertySheet::DoModal() {
  if (!Checks({&DMGetNWPSOperatingMode, kModeNds, 61585, false, &supervisor_})) return ui::IDCANCEL;
  if (!Load()) return ui::IDCANCEL;
  device_page_ = std::make_unique<CUiBndPSDevice>(*this);
  device_page_->display_name = display_name(device_);
  device_page_->interval = record_->scanInterval;
  device_page_->password_set = record_->passwordSet == 1;
  // Set before the sheet runs, because the device page and the port pages' callback read it as
  // soon as they are shown.
  file_server_ = field_text(record_->primaryFileServer);
  AddPage(device_page_.get());
  // The tree offers all servers the user may configure, and the Advanced button is available.
  BuildPortPages(*record_, false, true);
  SetApplyButton(false);
  const int result = ui::PropertySheet::DoModal();
  if (result == ui::IDOK) Save();
  return result;
}

void CUiBndPSPropertySheet::Save() {
  DMBinderyPsConfig& r = *record_;
  // Store works on a local copy of the flag, which is then put back into the record.
  uint32_t password_set = r.passwordSet;
  device_page_->fields.Store(r.password, password_set);
  r.passwordSet = password_set;
  r.scanInterval = device_page_->interval;
  set_field(r.primaryFileServer, file_server_);
  SavePorts(r);
  WriteAndReset([&] { return DMConfigBinderyPS(dm_name(device_), &r); });
  // The record lives as long as the sheet, so the password is wiped from it once the write has
  // been tried.
  std::memset(r.password, 0, sizeof r.password);
}

// --- bindery remote printer ---------------------------------------------------------------------------------

namespace {
constexpr int kRpServer = 1026, kRpPrintServer = 1049;
}

CUiBndRPDevice::CUiBndRPDevice(CUiBndRPPropertySheet& sheet)
    : ui::PropertyPage(resources(), kPageBndRpDevice), sheet_(sheet) {
  MapCommand(kRpServer, ui::Notify::SelChange, [this] { OnServerChosen(); });
  MapCommand(kRpPrintServer, ui::Notify::SelChange,
             [this] { print_server = combo_choice(GetDlgItem(kRpPrintServer)); });
}

// Adds to whatever the box holds, so a caller changing servers must clear it first. Nothing is
// selected afterwards; the caller restores a choice if there is one.
void CUiBndRPDevice::fill_print_servers() {
  NwNameList found;
  ListServerPrintServers(sheet_.file_server(), found);
  for (const std::string& s : found) ui::AddString(GetDlgItem(kRpPrintServer), s);
  ui::SetCurSel(GetDlgItem(kRpPrintServer), -1);
}

bool CUiBndRPDevice::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  SetDlgItemText(1041, display_name);
  QWidget* combo = GetDlgItem(kRpServer);
  NwNameList servers;
  ListSupervisorFileServers(servers);
  const std::string server = sheet_.file_server();
  for (const std::string& s : servers) ui::AddString(combo, s);
  ui::SetCurSel(combo, -1);
  // Without a stored server there is nothing to look up, and the print server box stays empty
  // until one is chosen.
  if (server.empty()) return true;
  const int at = ui::FindStringExact(combo, server);
  // A print server means nothing without its file server, so both names are cleared when the
  // stored server is not offered. This is the only path that returns false, and the only one that
  // sets the focus itself.
  if (at < 0) {
    show_string(61580, ui::MB_ICONEXCLAMATION);
    sheet_.file_server().clear();
    print_server.clear();
    GotoDlgCtrl(kRpServer);
    return false;
  }
  ui::SetCurSel(combo, at);
  // The box must be filled before the stored print server can be looked up in it.
  fill_print_servers();
  if (print_server.empty()) return true;
  const int ps = ui::FindStringExact(GetDlgItem(kRpPrintServer), print_server);
  if (ps < 0) {
    show_string(61581, ui::MB_ICONEXCLAMATION);
    // An unknown name is dropped, so that OnKillActive insists on a new choice instead of letting
    // the old one through.
    print_server.clear();
  } else {
    ui::SetCurSel(GetDlgItem(kRpPrintServer), ps);
  }
  return true;
}

void CUiBndRPDevice::OnServerChosen() {
  const std::string chosen = combo_choice(GetDlgItem(kRpServer));
  if (chosen.empty()) {
    print_server.clear();
    return;
  }
  // Choosing the same server again keeps the print server already selected.
  if (text::equal_nocase(chosen, sheet_.file_server())) return;
  // A print server chosen on the old file server is no choice on the new one.
  sheet_.file_server() = chosen;
  clear_combo(GetDlgItem(kRpPrintServer));
  print_server.clear();
  fill_print_servers();
}

bool CUiBndRPDevice::OnKillActive() {
  // Both names are required, and the file server is tested first because the print server list
  // depends on it.
  if (sheet_.file_server().empty()) {
    show_string(61572, ui::MB_ICONHAND);
    return false;
  }
  if (print_server.empty()) {
    show_string(61584, ui::MB_ICONHAND);
    return false;
  }
  return ui::PropertyPage::OnKillActive();
}

bool CUiBndRPDevice::OnApply() { return sheet_.OkCheck(); }

CUiBndRPPropertySheet::CUiBndRPPropertySheet(DeviceRef* device)
    : BinderySheetBase(kBinderyRpCaption, device) {}

bool CUiBndRPPropertySheet::Load() {
  if (!LoadPorts()) return false;
  record_ = std::make_unique<DMBrpConfig>();
  init_record(*record_);
  const int rc = CallUnderWait([&] { return DMGetBRPConfig(dm_name(device_), record_.get()); });
  if (nw_read_usable(rc)) return true;
  // Unlike the print server sheet, this one still opens. The message names the servers the user is
  // not attached to, taken from the record that was passed to the failed call, and the user can
  // then choose others.
  if (rc == DM_ERR_FS_NOT_CONNECTED || rc == DM_ERR_FS_UNREACHABLE) {
    NwNameList attached;
    ListSupervisorFileServers(attached);
    std::string message = resources().string(61589);
    const std::string server = field_text(record_->fileServer);
    if (!list_holds(attached, server)) message += server;
    const uint32_t count = std::min<uint32_t>(uint32_t(record_->queueCount), kMaxQueues);
    for (uint32_t k = 0; k < count; ++k) {
      const std::string s = field_text(record_->queues[k].fileServer);
      if (!list_holds(attached, s)) message += " " + s;
    }
    show_text(message, ui::MB_OK);
    return true;
  }
  show_general_result(rc);
  return false;
}

int CUiBndRPPropertySheet::DoModal() {
  if (!Checks({&DMGetNWRPOperatingMode, kModeNds, 61588, false, &supervisor_})) return ui::IDCANCEL;
  if (!Load()) return ui::IDCANCEL;
  device_page_ = std::make_unique<CUiBndRPDevice>(*this);
  device_page_->display_name = display_name(device_);
  device_page_->print_server = field_text(record_->printServer);
  // Set before the run, because the device page selects this server and the port pages build their
  // trees from it.
  file_server_ = field_text(record_->fileServer);
  AddPage(device_page_.get());
  // The trees show only the chosen file server, and the Advanced button is disabled.
  BuildPortPages(*record_, true, false);
  SetApplyButton(false);
  const int result = ui::PropertySheet::DoModal();
  if (result == ui::IDOK) Save();
  return result;
}

// The page and file server values go into the loaded record, so fields that this sheet does not
// edit are sent back as they were read.
void CUiBndRPPropertySheet::Save() {
  DMBrpConfig& r = *record_;
  set_field(r.fileServer, file_server_);
  set_field(r.printServer, device_page_->print_server);
  SavePorts(r);
  WriteAndReset([&] { return DMConfigBRP(dm_name(device_), &r); });
}

}  // namespace palvor
