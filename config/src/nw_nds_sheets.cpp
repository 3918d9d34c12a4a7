/*
 * Property sheets that edit a device's NetWare directory settings, as a print server or as a
 * remote printer. Each of the two loads the ports and the device record, builds a device page plus
 * a queue page and an advanced sheet per labelled port, and after OK packs the result into the
 * same record and writes it. Pages work on copies of the record's values, so Cancel leaves the
 * record as read. port_pages_ and advanced_ share one index, the port's position, and are filled
 * together. Loading must come before the pages are built, and the pages must outlive the modal run
 * because Save reads them.
 */
#include "nw_nds_sheets.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

#include <algorithm>
#include <optional>

namespace palvor {

namespace text = platform::text;

namespace {

// One limit for two things: the queues on a single port page, and the queue and notify entries of
// a whole record.
constexpr size_t kMaxQueues = kNwMaxQueues;
constexpr uint32_t kKindUser = kNwKindUser;
constexpr uint32_t kKindGroup = kNwKindGroup;
constexpr uint32_t kModeBindery = 1;
bool is_root_name(const std::string& s) { return text::equal_nocase(s, "[Root]"); }


// A row of a list with its directory image; a sorted list keeps its order.
int add_row(QWidget* list, const std::string& name, int image, bool sorted = false) {
  auto* l = qobject_cast<QListWidget*>(list);
  // A widget that is not a QListWidget yields -1 instead of a row.
  if (!l) return -1;
  auto* item = new QListWidgetItem(LoadDirectoryImages().icon(image), QString::fromStdString(name));
  l->addItem(item);
  if (sorted) l->sortItems();
  // The row is asked for only after sorting, which may have moved the item: "A" added to a list
  // holding "B" ends in row 0, not in row 1.
  return l->row(item);
}

// Case does not count, so "SALES.ACME" and "sales.acme" are the same entry.
bool list_has(QWidget* list, const std::string& name) {
  for (int r = 0; r < ui::GetCount(list); ++r)
    if (text::equal_nocase(ui::GetItemText(list, r), name)) return true;
  return false;
}

// Runs the context browser and checks the rights on its choice; the context
// chosen, or nothing.
std::optional<std::string> choose_context(QWidget* parent) {
  CUiNdsContextDlg dlg(parent);
  if (dlg.DoModal() != ui::IDOK) return std::nullopt;
  if (!CheckContextRights(dlg.selected_context())) return std::nullopt;
  return dlg.selected_context();
}

}  // namespace

// --- printer page ----------------------------------------------------------------------------------

CUiNdsPrn::CUiNdsPrn() : ui::PropertyPage(resources(), kPageNdsPrinter) {
  MapCommand(1047, ui::Notify::Clicked, [this] { OnContext(); });
}

bool CUiNdsPrn::OnInitDialog() {
  edit_.SetRefused("/\\:;,.*?");
  edit_.SetTextLimit(513);
  edit_.SubclassDlgItem(1045, *this);
  ui::PropertyPage::OnInitDialog();
  // A page opened without a context starts in the current one; the tree name is only needed to
  // make the call.
  if (context.empty()) {
    std::string tree;
    GetCurrentTreeAndContext(tree, context);
  }
  SetDlgItemText(1045, name);
  SetDlgItemText(1046, context);
  if (auto* e = item<QLineEdit>(1045)) e->setReadOnly(!edit_permission);
  return true;
}

void CUiNdsPrn::OnContext() {
  if (auto chosen = choose_context(widget())) {
    context = *chosen;
    SetDlgItemText(1046, context);
  }
}

void CUiNdsPrn::OnOK() {
  // OnContext has already stored the context, so the edit field is all that is left to read.
  // Without edit permission the name goes back as it came in.
  if (edit_permission) name = text::to_utf8(edit_.GetValidText());
}

// --- notification page ------------------------------------------------------------------------------

namespace {
constexpr int kNfyTree = 1039, kNfyList = 1043, kNfyAdd = 1041, kNfyRemove = 1042;
}

CUiNdsNfy::CUiNdsNfy() : ui::PropertyPage(resources(), kPageNdsNotify) {
  MapCommand(kNfyTree, ui::Notify::DblClk, [this] { OnDblClk(); });
  MapCommand(kNfyAdd, ui::Notify::Clicked, [this] { OnAdd(); });
  MapCommand(kNfyRemove, ui::Notify::Clicked, [this] { OnRemove(); });
  MapCommand(kNfyList, ui::Notify::DblClk, [this] {
    // With no row selected OnRemove would show its message, which a double-click beside the rows
    // should not bring up.
    if (ui::GetCurSel(GetDlgItem(kNfyList)) >= 0) OnRemove();
  });
}

void CUiNdsNfy::add_row(const std::string& n, uint32_t kind) {
  QWidget* list = GetDlgItem(kNfyList);
  // The qualification is needed: inside this class a bare add_row finds the member, which hides
  // the free function.
  const int row = palvor::add_row(list, n, kind == kKindUser ? kImgUser : kImgGroup);
  // The kind travels as item data, because the row shows only the name; OnOK reads it back from
  // there.
  ui::SetItemData(list, row, kind);
}

bool CUiNdsNfy::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  std::string tree, current;
  GetCurrentTreeAndContext(tree, current);
  if (context.empty()) context = current;
  QWidget* t = GetDlgItem(kNfyTree);
  // The item returned is the one for the context itself. It is listed and opened at once, so that
  // the user starts there and not at the tree root.
  if (QTreeWidgetItem* item = InsertContextPath(t, tree, context)) {
    ListBelow(t, item, {{nullptr, kImgContainer}, {"User", kImgUser}}, *sheet_dialogs().reporter);
    item->setExpanded(true);
  }
  for (const CUiNdsNotifyUser& u : users) add_row(u.name, u.kind);
  CheckDlgButton(1053, notify_error ? 1 : 0);
  CheckDlgButton(1055, notify_form ? 1 : 0);
  return true;
}

void CUiNdsNfy::OnDblClk() {
  QWidget* t = GetDlgItem(kNfyTree);
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(t);
  if (!item) return;
  // A double-click on an object that is not a container means Add; on a container it lists or
  // folds up what lies below.
  if (!IsContainerItem(item)) {
    OnAdd();
    return;
  }
  relist_or_forget(item, [&] {
    ListBelow(t, item, {{"User", kImgUser}, {nullptr, kImgContainer}}, *sheet_dialogs().reporter);
  });
}

void CUiNdsNfy::OnAdd() {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(kNfyTree));
  const int image = item_image(item);
  if (image != kImgUser && image != kImgGroup) {
    show_string(61567, ui::MB_ICONEXCLAMATION);
    return;
  }
  const std::string n = GetItemFullName(item);
  // A name already in the list is passed over without a message, and the page is not marked as
  // modified.
  if (list_has(GetDlgItem(kNfyList), n)) return;
  add_row(n, image == kImgUser ? kKindUser : kKindGroup);
  SetModified();
}

void CUiNdsNfy::OnRemove() {
  auto* l = qobject_cast<QListWidget*>(GetDlgItem(kNfyList));
  if (!l || l->selectedItems().isEmpty()) {
    show_string(61570, ui::MB_ICONEXCLAMATION);
    return;
  }
  // selectedItems() returns its own list of pointers, so deleting while looping is sound. Deleting
  // a QListWidgetItem also takes its row out of the widget.
  for (QListWidgetItem* i : l->selectedItems()) delete i;
  SetModified();
}

void CUiNdsNfy::OnOK() {
  QWidget* list = GetDlgItem(kNfyList);
  users.clear();
  // Rows are read from the last to the first, so users ends up in the reverse of the order shown:
  // rows A, B, C are stored as C, B, A. A row without item data counts as a user.
  for (int r = ui::GetCount(list) - 1; r >= 0; --r)
    users.push_back({ui::GetItemData(list, r).value_or(kKindUser), ui::GetItemText(list, r)});
  notify_error = IsDlgButtonChecked(1053) != 0;
  notify_form = IsDlgButtonChecked(1055) != 0;
  SetModified(false);
}

// --- advanced sheet -------------------------------------------------------------------------------------

CUiNdsAdv::CUiNdsAdv(QWidget* parent) : ui::PropertySheet(resources(), kNdsAdvCaption, parent) {}

int CUiNdsAdv::DoModal() {
  std::string logged_tree, current;
  GetCurrentTreeAndContext(logged_tree, current);
  // These two defaults are stored in the sheet itself, so they stay filled even when the user
  // cancels.
  if (tree.empty()) tree = logged_tree;
  if (container_context.empty()) container_context = current;
  // Both pages are locals and the sheet is given only their addresses. That is why all pages are
  // removed before returning: this object can be run again from the port page, and would otherwise
  // still hold pages that no longer exist.
  CUiNdsPrn printer;
  CUiNdsNfy notify;
  if (show_printer_page) {
    // The printer's own context wins; the container's context stands in only when there is none.
    printer.context = printer_context.empty() ? container_context : printer_context;
    printer.name = printer_name;
    printer.edit_permission = edit_permission;
    AddPage(&printer);
  }
  if (show_notify_page) {
    notify.context = container_context;
    notify.users = users;
    notify.notify_error = notify_error;
    notify.notify_form = notify_form;
    AddPage(&notify);
  }
  SetApplyButton(false);
  const int result = ui::PropertySheet::DoModal();
  if (result == ui::IDOK) {
    // Only a page that was shown is copied back. A hidden page was never filled, so its empty
    // values would wipe out the users or the printer name held here.
    if (show_notify_page) {
      notify_error = notify.notify_error;
      notify_form = notify.notify_form;
      users = notify.users;
    }
    if (show_printer_page) {
      printer_name = printer.name;
      printer_context = printer.context;
    }
  }
  while (GetPageCount() > 0) RemovePage(0);
  return result;
}

// --- port page --------------------------------------------------------------------------------------------

namespace {
constexpr int kPortTree = 1003, kPortList = 1006, kPortAdd = 1043, kPortRemove = 1046,
              kPortNewQueue = 1093, kPortAdvanced = 1033;
}

// The label of the port type becomes the page's title. BuildPortPages skips types whose label id
// is 0, so a page is made there only for a type with a label.
CUiNdsPSPort::CUiNdsPSPort(uint32_t port_type, std::string display_name)
    : ui::PropertyPage(resources(), kPageNdsPort, port_label_string(port_type)),
      port_type_(port_type),
      display_name_(std::move(display_name)) {
  MapCommand(kPortTree, ui::Notify::SelChange, [this] { OnTreeSel(); });
  MapCommand(kPortTree, ui::Notify::DblClk, [this] { OnTreeDblClk(); });
  MapCommand(kPortList, ui::Notify::SelChange, [this] { OnListSel(); });
  MapCommand(kPortList, ui::Notify::DblClk, [this] {
    // The same guard as on the notification page: without a selected row OnRemove would only show
    // its message.
    if (ui::GetCurSel(GetDlgItem(kPortList)) >= 0) OnRemove();
  });
  MapCommand(kPortAdd, ui::Notify::Clicked, [this] { OnAdd(); });
  MapCommand(kPortRemove, ui::Notify::Clicked, [this] { OnRemove(); });
  MapCommand(kPortNewQueue, ui::Notify::Clicked, [this] { OnNewQueue(); });
  MapCommand(kPortAdvanced, ui::Notify::Clicked, [this] {
    if (advanced) advanced->DoModal();
  });
}

void CUiNdsPSPort::list_container(QTreeWidgetItem* item) {
  ListBelow(GetDlgItem(kPortTree), item, {{"Queue", kImgQueue}, {nullptr, kImgContainer}},
            *sheet_dialogs().reporter);
}

bool CUiNdsPSPort::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  if (!advanced_available) EnableDlgItem(kPortAdvanced, false);
  SetDlgItemText(1041, display_name_);
  std::string tree, current;
  GetCurrentTreeAndContext(tree, current);
  current = text::upper(current);
  QWidget* t = GetDlgItem(kPortTree);
  if (QTreeWidgetItem* item = InsertContextPath(t, tree, current)) {
    ListBelow(t, item, {{nullptr, kImgContainer}, {"Queue", kImgQueue}}, *sheet_dialogs().reporter);
    item->setExpanded(true);
  }
  enable_add_remove(false, false);
  EnableDlgItem(kPortNewQueue, true);
  // The rows are sorted for display, while queues keeps its own order; that order is the one Save
  // writes.
  for (const std::string& q : queues) add_row(GetDlgItem(kPortList), q, kImgQueue, true);
  return true;
}

// The callers pass true for one button at most, as Add belongs to a selection in the tree and
// Remove to one in the list.
void CUiNdsPSPort::enable_add_remove(bool add, bool remove) {
  EnableDlgItem(kPortAdd, add);
  EnableDlgItem(kPortRemove, remove);
}

void CUiNdsPSPort::OnTreeSel() {
  enable_add_remove(item_image(ui::GetSelectedTreeItem(GetDlgItem(kPortTree))) == kImgQueue, false);
}

void CUiNdsPSPort::OnListSel() {
  if (ui::GetCurSel(GetDlgItem(kPortList)) >= 0) enable_add_remove(false, true);
}

void CUiNdsPSPort::OnTreeDblClk() {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(kPortTree));
  if (!item) return;
  if (!IsContainerItem(item)) {
    OnAdd();
    // OnAdd has just turned both buttons off, but the tree item is still selected and no selection
    // change will follow to turn Add on again.
    EnableDlgItem(kPortAdd, true);
    return;
  }
  EnableDlgItem(kPortAdd, false);
  EnableDlgItem(kPortNewQueue, true);
  relist_or_forget(item, [&] { list_container(item); });
}

// Keeps the vector and the visible list in step. It checks neither the limit nor duplicates;
// callers look at the limit first.
void CUiNdsPSPort::append(const std::string& queue) {
  queues.push_back(queue);
  add_row(GetDlgItem(kPortList), queue, kImgQueue, true);
}

void CUiNdsPSPort::OnAdd() {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(kPortTree));
  if (item_image(item) != kImgQueue) {
    show_string(61568, ui::MB_ICONEXCLAMATION);
    return;
  }
  const std::string name = GetItemFullName(item);
  if (!list_has(GetDlgItem(kPortList), name)) {
    // This limit holds for one port. The sum over all ports is tested by QueueCountAcceptable when
    // the sheet is accepted.
    if (queues.size() >= kMaxQueues)
      show_string(61633, ui::MB_ICONWARNING);
    else
      append(name);
  }
  enable_add_remove(false, false);
}

void CUiNdsPSPort::OnRemove() {
  auto* l = qobject_cast<QListWidget*>(GetDlgItem(kPortList));
  if (!l || l->selectedItems().isEmpty()) {
    show_string(61569, ui::MB_ICONEXCLAMATION);
    return;
  }
  for (QListWidgetItem* i : l->selectedItems()) {
    // The text is copied before the item is deleted. Each row takes one matching entry out of
    // queues, so two equal names would need both their rows removed.
    const std::string name = i->text().toStdString();
    auto it = std::find(queues.begin(), queues.end(), name);
    if (it != queues.end()) queues.erase(it);
    delete i;
  }
  enable_add_remove(false, false);
}

void CUiNdsPSPort::OnNewQueue() {
  // Tested before the dialog opens, since the dialog makes a real queue in the directory that
  // could then not be added to this port.
  if (queues.size() >= kMaxQueues) {
    show_string(61633, ui::MB_ICONWARNING);
    return;
  }
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(kPortTree));
  // The root item has no parent and names no context in which a queue could be made, so the button
  // does nothing there.
  if (!item || !item->parent()) return;
  const int image = item_image(item);
  // With a queue selected, the new queue goes beside it: for a queue below SALES.ACME the item
  // becomes SALES and the context "SALES.ACME".
  if (image != kImgOrganization && image != kImgContainer) item = item->parent();
  const std::string container = GetItemFullName(item);
  if (!CheckContextRights(container)) return;
  CUiNdsQCreate create(kNewNdsQueueCaption, widget());
  create.context = container;
  if (create.DoModal() != ui::IDOK) return;
  // results() is empty when the creation failed after OK; then nothing is added, but the tree is
  // still read again.
  for (const std::string& q : create.results()) append(q);
  // The old children go first, so that the new listing replaces them. By now item is the container
  // and not the selected queue, so it survives the removal.
  remove_children(item);
  list_container(item);
  item->setExpanded(true);
}

// --- what both sheets share -----------------------------------------------------------------------------

NdsSheetBase::NdsSheetBase(int caption, DeviceRef* device) : NetWareSheet(caption, device) {}

NdsSheetBase::~NdsSheetBase() = default;

// Compares the tree stored in a record with the one logged in to. Both Load methods return this
// result, so false keeps the sheet from opening.
bool NdsSheetBase::TreeCheck(const std::string& record_tree) {
  DirectoryContext ctx(*sheet_dialogs().reporter);
  if (!ctx.ok()) return false;
  char logged[260] = {};
  const int rc = NWDSGetContext(ctx.handle(), DCK_TREE_NAME, logged);
  if (rc != 0) {
    show_directory_result(rc);
    return false;
  }
  // Ends the text within the buffer, whatever the client has written into the last byte.
  logged[259] = 0;
  // A record that names no tree yet fits any tree, otherwise a device without stored settings
  // could not be set up.
  if (record_tree.empty() || text::equal_nocase(record_tree, text::to_utf8(logged))) return true;
  const std::string connect = resources().string(61608);
  show_text(resources().string(61623) + connect + record_tree + connect, ui::MB_ICONHAND);
  return false;
}

// Only advanced sheets still without a real printer context follow the device's context. Once
// filled, a value counts as chosen: an empty one becomes "SALES.ACME" on the first call, and a
// later call with "HR.ACME" leaves it alone.
void NdsSheetBase::UpdatePrinterContexts(const std::string& context) {
  for (auto& a : advanced_)
    if (a && (a->printer_context.empty() || is_root_name(a->printer_context))) a->printer_context = context;
}

template <class R>
void NdsSheetBase::BuildPortPages(const R& record, bool remote) {
  // Three is the number of port slots the sheets loop over. The counts read from the record are
  // capped as well, so that a too large value cannot drive the loops below beyond the limits.
  const uint32_t n = std::min<uint32_t>(uint32_t(ports_.count), 3);
  const uint32_t queue_count = std::min<uint32_t>(uint32_t(record.queueCount), kMaxQueues);
  const uint32_t notify_count = std::min<uint32_t>(uint32_t(record.notifyCount), kMaxQueues);
  // A remote printer does not ask the device: the capability is 0, so the printer name is
  // read-only on its advanced sheets.
  const int capability = remote ? 0 : DMGetBrellocCaps(dm_name(device_), DMCAP_NDS_PRINTER_NAME);
  const std::string record_context = field_text(record.context);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t t = ports_.portType[i];
    // The slot of a type without a label stays null, so code that walks port_pages_ has to test
    // each entry before using it.
    if (port_label_string(t) == 0) continue;
    auto page = std::make_unique<CUiNdsPSPort>(t, display_name(device_));
    for (uint32_t k = 0; k < queue_count; ++k)
      if (record.queues[k].portType == t) page->queues.push_back(field_text(record.queues[k].queue));
    auto adv = std::make_unique<CUiNdsAdv>();
    adv->show_printer_page = true;
    adv->show_notify_page = !remote;
    adv->edit_permission = capability != 0;
    adv->tree = field_text(record.tree);
    adv->container_context = record_context;
    // Printers are matched by port type and not by position, because append_printer packs them: if
    // the first port was left out on saving, the second port's printer is in entry 0.
    for (uint32_t k = 0; k < n; ++k) {
      if (record.printers[k].portType != t) continue;
      adv->printer_name = field_text(record.printers[k].name);
      adv->printer_context = field_text(record.printers[k].context);
    }
    // Context and name get their defaults separately, so a stored name without a context is kept
    // and placed in the record's context.
    if (adv->printer_context.empty()) adv->printer_context = record_context;
    if (adv->printer_name.empty()) adv->printer_name = port_object_name(device_, t, remote);
    // The notify flags are found by the port's position, the slot write_port_entry uses, unlike
    // queues, printers and users, which are found by type.
    adv->notify_error = record.ports[i].notifyError != 0;
    adv->notify_form = record.ports[i].notifyForm != 0;
    for (uint32_t k = 0; k < notify_count; ++k)
      if (record.notify[k].portType == t)
        adv->users.push_back({uint32_t(record.notify[k].objectKind), field_text(record.notify[k].name)});
    // The page only borrows the pointer; advanced_ owns the sheet. Moving the unique_ptr below
    // does not move the object, so the pointer stays good.
    page->advanced = adv.get();
    page->advanced_available = true;
    AddPage(page.get());
    port_pages_[i] = std::move(page);
    advanced_[i] = std::move(adv);
  }
}

// All ports share the one queue array of the record, so three pages that each keep to their own
// limit can still be too many together.
bool NdsSheetBase::QueueCountAcceptable() const {
  size_t total = 0;
  for (const auto& p : port_pages_)
    if (p) total += p->queues.size();
  return nw_queue_total_acceptable(total);
}

namespace {

template <class R>
void append_queues(R& record, uint32_t type, const std::vector<std::string>& queues) {
  for (const std::string& q : queues) {
    // Runs across ports, since queueCount goes on from the previous call. Both sheets test the
    // total in OkCheck, before Save gets here.
    if (record.queueCount >= kMaxQueues) break;
    auto& e = record.queues[record.queueCount];
    record.queueCount = record.queueCount + 1;
    // Clears the whole entry first, so that nothing of a longer name from the record as read stays
    // behind the new one.
    std::memset(&e, 0, sizeof e);
    e.portType = type;
    set_field(e.queue, q);
  }
}

template <class R>
void append_printer(R& record, uint32_t type, const CUiNdsAdv& adv) {
  // One printer per port, hence three at most; the entries are packed and carry their port type to
  // be found again.
  if (record.printerCount >= 3) return;
  auto& p = record.printers[record.printerCount];
  record.printerCount = record.printerCount + 1;
  std::memset(&p, 0, sizeof p);
  p.portType = type;
  set_field(p.name, adv.printer_name);
  set_field(p.context, adv.printer_context);
}

template <class R>
void append_users(R& record, uint32_t type, const CUiNdsAdv& adv) {
  for (const CUiNdsNotifyUser& u : adv.users) {
    if (record.notifyCount >= kMaxQueues) break;
    auto& e = record.notify[record.notifyCount];
    record.notifyCount = record.notifyCount + 1;
    std::memset(&e, 0, sizeof e);
    e.portType = type;
    e.objectKind = u.kind;
    set_field(e.name, u.name);
  }
}

// Writes to the slot of the port's position, where BuildPortPages looks for it. The entry is not
// counted here; portCount is the caller's business.
template <class R>
void write_port_entry(R& record, uint32_t i, uint32_t type, const CUiNdsAdv& adv) {
  record.ports[i].portType = type;
  record.ports[i].notifyError = adv.notify_error ? 1 : 0;
  record.ports[i].notifyForm = adv.notify_form ? 1 : 0;
}

}  // namespace

// --- NDS print server ---------------------------------------------------------------------------------------

CUiNdsPSDevice::CUiNdsPSDevice(CUiNdsPSPropertySheet& sheet)
    : ui::PropertyPage(resources(), kPageNdsPsDevice), sheet_(sheet) {
  MapCommand(1060, ui::Notify::Clicked, [this] { OnContext(); });
}

bool CUiNdsPSDevice::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  std::string logged, current;
  GetCurrentTreeAndContext(logged, current);
  if (tree.empty()) tree = logged;
  if (context.empty()) context = current;
  // Passes on a context that may only just have been filled in, so that advanced sheets without a
  // printer context do not stay empty.
  sheet_.UpdatePrinterContexts(context);
  SetDlgItemText(1041, display_name);
  SetDlgItemText(1061, context);
  fields.Init(*this, password_set, interval);
  return true;
}

void CUiNdsPSDevice::OnContext() {
  if (auto chosen = choose_context(widget())) {
    context = *chosen;
    SetDlgItemText(1061, context);
    sheet_.UpdatePrinterContexts(context);
  }
}

bool CUiNdsPSDevice::OnKillActive() {
  if (!ui::PropertyPage::OnKillActive()) return false;
  if (context.empty()) {
    show_string(61583, ui::MB_ICONHAND);
    return false;
  }
  // CheckContextRights reports a refusal itself, so no message is needed here; false keeps the
  // user on this page.
  return CheckContextRights(context);
}

bool CUiNdsPSDevice::OnApply() {
  // The password and interval fields are read only after the whole sheet has been accepted; false
  // leaves it open for corrections.
  if (!sheet_.OkCheck()) return false;
  fields.Read(*this, interval);
  return true;
}

CUiNdsPSPropertySheet::CUiNdsPSPropertySheet(DeviceRef* device) : NdsSheetBase(kNdsPsCaption, device) {}

bool CUiNdsPSPropertySheet::OkCheck() const {
  if (!QueueCountAcceptable()) return false;
  // A port without a queue saves nothing, its users to notify included:
  // say so rather than lose them unseen.
  for (uint32_t i = 0; i < 3; ++i) {
    // The order of the tests matters: an empty slot must be skipped before its page is looked at,
    // and where there is a page there is also an advanced sheet. A port with no queue and two
    // users to notify brings up the question; with no users it passes in silence.
    if (!port_pages_[i] || !port_pages_[i]->queues.empty() || advanced_[i]->users.empty()) continue;
    const std::string port = resources().string(port_label_string(port_pages_[i]->port_type()));
    if (show_text(ui::format_message(resources().string(IDS_NOTIFY_DROPPED), {port}),
                  ui::MB_YESNO | ui::MB_ICONWARNING) != ui::IDYES)
      return false;
  }
  return true;
}

bool CUiNdsPSPropertySheet::Load() {
  // The ports come first, as BuildPortPages takes the number and types of the pages from them.
  if (!LoadPorts()) return false;
  record_ = std::make_unique<DMNdsPsConfig>();
  init_record(*record_);
  const int rc = CallUnderWait([&] { return DMGetNDSPSConfig(dm_name(device_), record_.get()); });
  if (!nw_read_usable(rc)) {
    show_general_result(rc);
    return false;
  }
  return TreeCheck(field_text(record_->tree));
}

int CUiNdsPSPropertySheet::DoModal() {
  if (!Checks({&DMGetNWPSOperatingMode, kModeBindery, 61586, true, nullptr})) return ui::IDCANCEL;
  if (!Load()) return ui::IDCANCEL;
  device_page_ = std::make_unique<CUiNdsPSDevice>(*this);
  device_page_->display_name = display_name(device_);
  device_page_->tree = field_text(record_->tree);
  device_page_->context = field_text(record_->context);
  device_page_->interval = record_->scanInterval;
  device_page_->password_set = record_->passwordSet == 1;
  AddPage(device_page_.get());
  BuildPortPages(*record_, false);
  SetApplyButton(false);
  const int result = ui::PropertySheet::DoModal();
  // Pages and advanced sheets are members, so their values are still there once the modal run has
  // ended.
  if (result == ui::IDOK) Save();
  return result;
}

// Writes into the record that was read, so a field not set here goes back to the device unchanged.
// The queue, printer and user lists are rebuilt from zero, which drops what the user removed.
void CUiNdsPSPropertySheet::Save() {
  DMNdsPsConfig& r = *record_;
  set_field(r.tree, device_page_->tree);
  set_field(r.context, device_page_->context);
  uint32_t password_set = r.passwordSet;
  device_page_->fields.Store(r.password, password_set);
  r.passwordSet = password_set;
  r.scanInterval = device_page_->interval;
  r.queueCount = 0;
  r.printerCount = 0;
  r.portCount = 0;
  r.notifyCount = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    const CUiNdsPSPort* page = port_pages_[i].get();
    // A port without queues leaves nothing in the record, not even its printer; OkCheck has
    // already asked about users lost that way.
    if (!page || page->queues.empty()) continue;
    const uint32_t t = page->port_type();
    const CUiNdsAdv& adv = *advanced_[i];
    append_queues(r, t, page->queues);
    append_printer(r, t, adv);
    if (!adv.users.empty()) {
      write_port_entry(r, i, t, adv);
      r.portCount = r.portCount + 1;
    }
    append_users(r, t, adv);
  }
  WriteAndReset([&] { return DMConfigNDSPS(dm_name(device_), &r); });
  // Must follow the write, which passes this same record to the device; cleared earlier, the
  // password would be sent empty.
  std::memset(r.password, 0, sizeof r.password);
}

// --- NDS remote printer -----------------------------------------------------------------------------------

CUiNdsRPDevice::CUiNdsRPDevice(CUiNdsRPPropertySheet& sheet)
    : ui::PropertyPage(resources(), kPageNdsRpDevice), sheet_(sheet) {
  MapCommand(1060, ui::Notify::Clicked, [this] { OnContext(); });
  MapCommand(1049, ui::Notify::SelChange, [this] {
    print_server = combo_choice(GetDlgItem(1049));
  });
}

void CUiNdsRPDevice::fill_print_servers() {
  DirectoryContext ctx(*sheet_dialogs().reporter);
  if (!ctx.ok()) return;
  clear_combo(GetDlgItem(1049));
  NwNameList found;
  ListObjectsOfClass(ctx.handle(), found, context, "Print Server");
  for (const std::string& s : found) ui::AddString(GetDlgItem(1049), s);
  // Leaves nothing selected, so a caller with a stored print server has to select it afterwards.
  ui::SetCurSel(GetDlgItem(1049), -1);
}

bool CUiNdsRPDevice::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  // If either is missing both are replaced, so that the context belongs to the tree it is stored
  // with.
  if (tree.empty() || context.empty()) {
    GetCurrentTreeAndContext(tree, context);
    tree = text::upper(tree);
    context = text::upper(context);
  }
  sheet_.UpdatePrinterContexts(context);
  SetDlgItemText(1041, display_name);
  SetDlgItemText(1061, context);
  if (context.empty()) return true;
  fill_print_servers();
  if (print_server.empty()) return true;
  const int at = ui::FindStringExact(GetDlgItem(1049), print_server);
  // A stored print server that the context does not list is reported and dropped, so OnKillActive
  // will insist on a new choice.
  if (at < 0) {
    show_string(61582, ui::MB_ICONEXCLAMATION);
    print_server.clear();
  } else {
    ui::SetCurSel(GetDlgItem(1049), at);
  }
  return true;
}

void CUiNdsRPDevice::OnContext() {
  auto chosen = choose_context(widget());
  if (!chosen) return;
  context = *chosen;
  SetDlgItemText(1061, context);
  sheet_.UpdatePrinterContexts(context);
  // A print server chosen in the old context is not one of the new context.
  print_server.clear();
  fill_print_servers();
}

bool CUiNdsRPDevice::OnKillActive() {
  if (context.empty()) {
    show_string(61583, ui::MB_ICONHAND);
    return false;
  }
  if (!CheckContextRights(context)) return false;
  // Tested after the context and the rights, because the choice of print servers depends on the
  // context.
  if (print_server.empty()) {
    show_string(61584, ui::MB_ICONHAND);
    return false;
  }
  return ui::PropertyPage::OnKillActive();
}

// There is nothing to read from the controls: context and print_server are kept up to date by
// their handlers.
bool CUiNdsRPDevice::OnApply() { return sheet_.OkCheck(); }

CUiNdsRPPropertySheet::CUiNdsRPPropertySheet(DeviceRef* device) : NdsSheetBase(kNdsRpCaption, device) {}

bool CUiNdsRPPropertySheet::Load() {
  if (!LoadPorts()) return false;
  record_ = std::make_unique<DMNdsRpConfig>();
  init_record(*record_);
  const int rc = CallUnderWait([&] { return DMGetNDSRPConfig(dm_name(device_), record_.get()); });
  if (!nw_read_usable(rc)) {
    show_general_result(rc);
    return false;
  }
  return TreeCheck(field_text(record_->tree));
}

int CUiNdsRPPropertySheet::DoModal() {
  if (!Checks({&DMGetNWRPOperatingMode, kModeBindery, 61587, true, nullptr})) return ui::IDCANCEL;
  if (!Load()) return ui::IDCANCEL;
  device_page_ = std::make_unique<CUiNdsRPDevice>(*this);
  device_page_->display_name = display_name(device_);
  device_page_->tree = field_text(record_->tree);
  device_page_->context = field_text(record_->context);
  device_page_->print_server = field_text(record_->printServer);
  AddPage(device_page_.get());
  // As a remote printer the ports get no notification page, and the default printer name is asked
  // for in its remote form.
  BuildPortPages(*record_, true);
  SetApplyButton(false);
  const int result = ui::PropertySheet::DoModal();
  if (result == ui::IDOK) Save();
  return result;
}

void CUiNdsRPPropertySheet::Save() {
  DMNdsRpConfig& r = *record_;
  set_field(r.tree, device_page_->tree);
  set_field(r.context, device_page_->context);
  set_field(r.printServer, device_page_->print_server);
  r.queueCount = 0;
  r.printerCount = 0;
  r.portCount = 0;
  r.notifyCount = 0;
  uint32_t positions = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    const CUiNdsPSPort* page = port_pages_[i].get();
    // Only a missing page is skipped. Unlike in the print server's Save, a port without queues
    // still stores its printer, flags and users.
    if (!page) continue;
    const uint32_t t = page->port_type();
    const CUiNdsAdv& adv = *advanced_[i];
    append_queues(r, t, page->queues);
    append_printer(r, t, adv);
    write_port_entry(r, i, t, adv);
    // The count covers every position written.
    positions = i + 1;
    append_users(r, t, adv);
  }
  // The count reaches up to the last slot written and is not the number of pages: with pages at 0
  // and 2 it is 3, whereas 2 would cut off the entry in slot 2.
  r.portCount = positions;
  WriteAndReset([&] { return DMConfigNDSRP(dm_name(device_), &r); });
}

}  // namespace palvor
