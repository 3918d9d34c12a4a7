/*
 * Runs the NetWare steps of the wizard: the user chooses directory or bindery mode, then a context
 * or a primary file server, and then the queues the chosen port services. The pages share their
 * state through the sheet; the queue pages point into its per-port vectors when they become
 * active, so an edit changes the list on screen and the sheet together. What was first read from
 * the print server stays in separate loaded vectors, which supply the queues of the other ports
 * when Next checks the totals. Browsing, rights checks and the dialogs for new queues come from
 * palvor, which reports failures through the reporter defined here. A page refuses to move on by
 * returning -1 from OnWizardNext.
 */
#include "nw_pages.h"

#include <QTreeWidget>

#include <algorithm>

#include "platform/text.h"
#include "resources.h"
#include "sheet.h"
#include "wendral.h"

namespace gorlan {

namespace text = platform::text;
using palvor::NwFailure;

namespace {

void display_error(unsigned code) { UiDisplayError(code, 0); }

// The wizard tells every failure by its code. The queue dialogs keep quiet
// when no directory context can be made; the wizard's own calls say so.
class WizardReporter : public palvor::NwReporter {
 public:
  explicit WizardReporter(bool quiet_without_context) : quiet_(quiet_without_context) {}
  void Report(NwFailure f, int code, const std::string&) const override {
    // There is no default case, so a new kind of failure shows nothing until it is given a case
    // here. The text passed along with the failure is not used.
    switch (f) {
      case NwFailure::CountryChosen: display_error(2013); break;
      case NwFailure::RootChosen: display_error(2014); break;
      case NwFailure::RightMissing: display_error(2012); break;
      case NwFailure::NoQueueName:
      case NwFailure::NoNewQueueName: display_error(2031); break;
      case NwFailure::NoVolume:
      case NwFailure::NoBinderyQueue: display_error(2034); break;
      case NwFailure::NoFileServer: display_error(2030); break;
      case NwFailure::UserNotAdded: display_error(2032); break;
      case NwFailure::ContextNotSet:
        // Only a failure to create the context can be silenced, and it is shown under its own
        // code. Any other reason for an unset context is shown as 1001, even by the quiet
        // reporter.
        if (code == NWCLIENT_ERR_CONTEXT_CREATION) {
          if (!quiet_) display_error(static_cast<unsigned>(code));
        } else {
          display_error(1001);
        }
        break;
      case NwFailure::QueueNotCreated: display_error(1010); break;
      case NwFailure::DirectoryError:
      // These codes are shown as they come. The cast wraps a negative one, so -1 reaches
      // UiDisplayError as 4294967295.
      case NwFailure::RequesterError: display_error(static_cast<unsigned>(code)); break;
    }
  }

 private:
  bool quiet_;
};

// A name id of 0 means the port has no name; the heading built from it then ends without one.
std::string port_name(const CUiPropSheetBaseClass* sheet) {
  const int id = sheet->GetPortNameId();
  return id ? resources().string(id) : std::string();
}

// Gives null when the control is missing or is not a tree widget, so callers test the result
// before using it.
QTreeWidget* tree_view(const ui::DialogBase& d, int id) {
  return qobject_cast<QTreeWidget*>(d.GetDlgItem(id));
}

// A list of names in one column, as wide as the list, without a header.
void single_column(const ui::DialogBase& d, int id) {
  QWidget* list = d.GetDlgItem(id);
  if (!list) return;
  ui::InsertColumn(list, 0, {}, list->contentsRect().width());
  if (auto* view = qobject_cast<QTreeWidget*>(list)) view->setHeaderHidden(true);
}

// Both queue pages use the same control ids for the tree, the list, Add, Remove and the heading,
// which lets the helpers below serve either page. Only the New Queue button differs. The file
// server page uses kList too.
constexpr int kTree = 1051, kList = 1053, kAdd = 1043, kRemove = 1062;
constexpr int kNdsNewQueue = 1063, kBndNewQueue = 1054;
constexpr int kHeading = 1247;

// Both queue pages: a selection in the chosen list offers Remove only.
void offer_remove_on_selection(ui::DialogBase& page) {
  // With nothing selected, both buttons keep the state they had.
  if (ui::GetSelectedItems(page.GetDlgItem(kList)).empty()) return;
  page.EnableDlgItem(kAdd, false);
  page.EnableDlgItem(kRemove, true);
}

// True (shown) when rows queues are already listed and no more may be added.
bool queue_list_full(int rows) {
  // Call this before adding: a list that already holds kMaxNwQueues rows is full, while one row
  // fewer still leaves room for one.
  if (static_cast<size_t>(rows) < kMaxNwQueues) return false;
  display_error(2018);
  return true;
}

// The chosen port's queues are those listed on the page; every other port
// keeps what was read. False (shown) unless the print server then services
// at least one queue and no more than it can.
bool queue_total_fits(const ui::DialogBase& page, const CUiPropSheetBaseClass& sheet,
                      const std::vector<std::string> (&loaded)[3]) {
  // Counts the rows on the page for the chosen port and the loaded queues for the others. With 2
  // rows listed and two other ports loaded with 3 and 0 queues, the total is 5. The chosen port's
  // loaded queues are skipped, or a removed queue would still count. The loaded array has three
  // entries, so port_count must not exceed 3.
  size_t total = static_cast<size_t>(ui::GetCount(page.GetDlgItem(kList)));
  for (int i = 0; i < sheet.port_count; ++i)
    if (sheet.read_as_type(i) != sheet.port) total += loaded[i].size();
  if (total >= 1 && total <= kMaxNwQueues) return true;
  display_error(2019);
  return false;
}

}  // namespace

// The palvor dialogs get the quiet reporter. Both objects are built on the first call and last
// until the program ends. The reporter comes first because the setup keeps its address.
const palvor::NwDialogSetup& wizard_dialogs() {
  static const WizardReporter reporter(true);
  static const palvor::NwDialogSetup setup{
      &resources,     kNdsContextDlg, kNdsNewQueuePage, kNdsNewQueuePage,
      kNewBndQueueDlg, kConnectDlg,    IDS_CONNECT_TEXT, &reporter};
  return setup;
}

// For calls the pages make themselves; unlike the dialogs' reporter, this one also shows a failure
// to create the context.
const palvor::NwReporter& wizard_reporter() {
  static const WizardReporter reporter(false);
  return reporter;
}

// --- print server type -------------------------------------------------------------

CUiNovellTypePage::CUiNovellTypePage(CUiPropSheetBaseClass* sheet)
    : CUiPropPageBaseClass(kPageNovellType, sheet) {
  // A click writes the mode straight into the sheet, so OnWizardNext can test it without first
  // reading the radio buttons back.
  MapCommand(1117, ui::Notify::Clicked, [this] { sheet_->netware_mode = kModeNds; });
  MapCommand(1118, ui::Notify::Clicked, [this] { sheet_->netware_mode = kModeBindery; });
}

void CUiNovellTypePage::DoDataExchange(ui::DataExchange& dx) { ui::DDX_Radio(dx, 1117, radio_index); }

bool CUiNovellTypePage::OnInitDialog() {
  // Index 0 is button 1117 for the directory and 1 is button 1118 for the bindery. Any mode other
  // than bindery shows the first button.
  radio_index = sheet_->netware_mode == kModeBindery ? 1 : 0;
  return CUiPropPageBaseClass::OnInitDialog();
}

// Prepares each mode at most once with success: going back and choosing the other mode prepares
// that one, and returning to the first does not repeat its work. The flag is set only after
// success, so a failed attempt keeps the user on the page and the next click on Next tries again.
int CUiNovellTypePage::OnWizardNext() {
  if (sheet_->netware_mode == kModeNds) {
    if (!nds_read) {
      if (!sheet_->PrepareNds()) return -1;
      nds_read = true;
    }
  } else if (sheet_->netware_mode == kModeBindery) {
    if (!bindery_read) {
      if (!sheet_->PrepareBindery()) return -1;
      bindery_read = true;
    }
  } else {
    return -1;
  }
  return CUiPropPageBaseClass::OnWizardNext();
}

// --- directory context -------------------------------------------------------------

CUiNDSContextPage::CUiNDSContextPage(CUiPropSheetBaseClass* sheet)
    : CUiPropPageBaseClass(kPageNdsContext, sheet) {
  MapCommand(1052, ui::Notify::Clicked, [this] { OnChangeContext(); });
}

void CUiNDSContextPage::DoDataExchange(ui::DataExchange& dx) { ui::DDX_Text(dx, 1191, context); }

bool CUiNDSContextPage::OnInitDialog() {
  CUiPropPageBaseClass::OnInitDialog();
  std::string tree, current;
  palvor::GetCurrentTreeAndContext(tree, current, wizard_reporter());
  // The current tree and context are only defaults: values the page already holds are kept.
  if (tree_name.empty()) tree_name = tree;
  if (context.empty()) context = current;
  // The fields changed after the base class set up the page, so they are copied to the controls
  // here.
  UpdateData(false);
  return true;
}

// The context changes only after OK in the dialog and a passed rights check; otherwise the old one
// stays. The member and the control are set together so that they agree.
void CUiNDSContextPage::OnChangeContext() {
  palvor::CUiNdsContextDlg dlg(nullptr, wizard_dialogs());
  if (dlg.DoModal() != ui::IDOK) return;
  // The print server's objects are made in the container: the user must
  // hold the Supervisor right there.
  if (!palvor::CheckContextRights(dlg.selected_context(), wizard_reporter())) return;
  context = dlg.selected_context();
  SetDlgItemText(1191, context);
}

// --- directory queues --------------------------------------------------------------

CUiNDSQueuePage::CUiNDSQueuePage(CUiPropSheetBaseClass* sheet)
    : CUiPropPageBaseClass(kPageNdsQueue, sheet) {
  MapCommand(kTree, ui::Notify::SelChange, [this] { OnTreeSel(); });
  MapCommand(kTree, ui::Notify::DblClk, [this] { OnTreeDblClk(); });
  MapCommand(kList, ui::Notify::SelChange, [this] { OnListSel(); });
  MapCommand(kList, ui::Notify::DblClk, [this] { OnRemove(); });
  MapCommand(kAdd, ui::Notify::Clicked, [this] { OnAdd(); });
  MapCommand(kRemove, ui::Notify::Clicked, [this] { OnRemove(); });
  MapCommand(kNdsNewQueue, ui::Notify::Clicked, [this] { OnNewQueue(); });
}

void CUiNDSQueuePage::DoDataExchange(ui::DataExchange& dx) { ui::DDX_Text(dx, kHeading, heading); }

void CUiNDSQueuePage::list_container(QTreeWidgetItem* item) {
  palvor::ListBelow(GetDlgItem(kTree), item,
                    {{"Queue", palvor::kImgQueue}, {nullptr, palvor::kImgContainer}},
                    wizard_reporter());
}

bool CUiNDSQueuePage::OnInitDialog() {
  CUiPropPageBaseClass::OnInitDialog();
  std::string tree, current;
  palvor::GetCurrentTreeAndContext(tree, current, wizard_reporter());
  current = text::upper(current);
  QWidget* t = GetDlgItem(kTree);
  // Builds the tree down to the current context and lists what lies below its last item. If no
  // item comes back, the tree is not filled further but the page still opens.
  if (QTreeWidgetItem* item = palvor::InsertContextPath(t, tree, current)) {
    palvor::ListBelow(t, item, {{nullptr, palvor::kImgContainer}, {"Queue", palvor::kImgQueue}},
                      wizard_reporter());
    // Brings the top of the tree back into view, since the listing may lie far below it.
    if (auto* view = tree_view(*this, kTree); view && view->topLevelItemCount() > 0)
      view->scrollToItem(view->topLevelItem(0));
  }
  single_column(*this, kList);
  EnableDlgItem(kAdd, false);
  EnableDlgItem(kNdsNewQueue, true);
  EnableDlgItem(kRemove, false);
  return true;
}

// The list is rebuilt on each activation because the user may have gone back and chosen another
// port.
bool CUiNDSQueuePage::OnSetActive() {
  if (!CUiPropPageBaseClass::OnSetActive()) return false;
  heading = resources().string(IDS_NDS_HEADING) + port_name(sheet_);
  int index = 0;
  // Finds the entry that was read as the chosen port's type: if the second of three matches, index
  // becomes 1. Without a match it stays 0.
  for (int i = 0; i < sheet_->port_count; ++i) {
    if (sheet_->read_as_type(i) == sheet_->port) {
      index = i;
      break;
    }
  }
  // A pointer into the sheet, not a copy: Add, Remove and New Queue change the sheet at once, and
  // nothing has to be copied back on Next.
  queues_ = &sheet_->nds_queues[index];
  QWidget* list = GetDlgItem(kList);
  ui::DeleteAllItems(list);
  ui::SetImageList(list, palvor::LoadDirectoryImages());
  for (const std::string& q : *queues_) ui::InsertItem(list, ui::GetCount(list), q, palvor::kImgQueue);
  UpdateData(false);
  return true;
}

// The item's picture tells its kind. Containers turn Add off and queues turn it on; for other
// pictures Add keeps its state.
void CUiNDSQueuePage::OnTreeSel() {
  EnableDlgItem(kRemove, false);
  const int image = palvor::item_image(ui::GetSelectedTreeItem(GetDlgItem(kTree)));
  if (image == palvor::kImgOrganization || image == palvor::kImgContainer) EnableDlgItem(kAdd, false);
  if (image == palvor::kImgQueue) EnableDlgItem(kAdd, true);
}

void CUiNDSQueuePage::OnListSel() { offer_remove_on_selection(*this); }

void CUiNDSQueuePage::OnAdd() {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(kTree));
  if (!item || palvor::item_image(item) != palvor::kImgQueue) {
    display_error(2016);
    return;
  }
  const std::string name = palvor::GetItemFullName(item);
  QWidget* list = GetDlgItem(kList);
  const int rows = ui::GetCount(list);
  bool listed = false;
  // Names are compared without case, so a queue already listed in other letters is not added
  // again. This runs before the limit is tested, so adding a listed queue again to a full list
  // shows no error.
  for (int r = 0; r < rows && !listed; ++r) listed = text::equal_nocase(ui::GetItemText(list, r, 0), name);
  if (!listed) {
    if (queue_list_full(rows)) return;
    if (queues_) queues_->push_back(name);
    ui::InsertItem(list, rows, name, palvor::kImgQueue);
  }
  EnableDlgItem(kNdsNewQueue, true);
  // Add stays off until the tree selection changes, as the selected queue is now in the list.
  EnableDlgItem(kAdd, false);
  EnableDlgItem(kRemove, false);
}

void CUiNDSQueuePage::OnRemove() {
  QWidget* list = GetDlgItem(kList);
  std::vector<int> rows = ui::GetSelectedItems(list);
  if (rows.empty()) {
    display_error(2017);
    return;
  }
  // Rows are deleted from the highest down so that the remaining numbers stay right. With rows 1
  // and 3 selected, deleting 1 first would move the old row 3 to 2.
  std::sort(rows.rbegin(), rows.rend());
  for (int r : rows) {
    const std::string name = ui::GetItemText(list, r, 0);
    if (queues_) {
      // The sheet's entry is found by its exact name, not by row number, and only the first match
      // goes, as one row stands for one entry.
      if (auto it = std::find(queues_->begin(), queues_->end(), name); it != queues_->end())
        queues_->erase(it);
    }
    ui::DeleteItem(list, r);
  }
  EnableDlgItem(kAdd, false);
  EnableDlgItem(kRemove, false);
}

void CUiNDSQueuePage::OnTreeDblClk() {
  ui::WaitCursor wait;
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(kTree));
  if (!item) return;
  if (palvor::item_image(item) == palvor::kImgQueue) {
    OnAdd();
    // OnAdd has just turned Add off, but the queue is still selected in the tree, so it is offered
    // again.
    EnableDlgItem(kAdd, true);
    return;
  }
  if (!palvor::IsContainerItem(item)) return;
  EnableDlgItem(kAdd, false);
  EnableDlgItem(kNdsNewQueue, true);
  palvor::relist_or_forget(item, [&] { list_container(item); });
}

void CUiNDSQueuePage::OnNewQueue() {
  // Tested before the dialog opens, so the user does not create a queue that cannot be listed.
  if (queue_list_full(ui::GetCount(GetDlgItem(kList)))) return;
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(kTree));
  // The top item of the tree has no parent and cannot hold a queue, so it is refused just like an
  // empty selection.
  if (!item || !item->parent()) {
    display_error(2014);
    return;
  }
  const int image = palvor::item_image(item);
  // With a queue selected, the new one goes into the container that holds it. From here on item is
  // that container, which stays in place when its children are removed below.
  if (image != palvor::kImgOrganization && image != palvor::kImgContainer) item = item->parent();
  const std::string container = palvor::GetItemFullName(item);
  if (!palvor::CheckContextRights(container, wizard_reporter())) return;
  palvor::CUiNdsQCreate create(IDS_NEW_NDS_QUEUE, widget(), 0, wizard_dialogs());
  create.context = container;
  // The wizard makes queues on a volume only.
  create.hide_bindery_page = true;
  if (create.DoModal() != ui::IDOK || create.results().empty()) return;
  QWidget* list = GetDlgItem(kList);
  // The dialog can return several queues while the limit was tested only once beforehand;
  // OnWizardNext checks the total again.
  for (const std::string& q : create.results()) {
    if (queues_) queues_->push_back(q);
    ui::InsertItem(list, ui::GetCount(list), q, palvor::kImgQueue);
  }
  // The container is listed afresh so that the new queues show in the tree. The old children go
  // first, or they would appear twice.
  palvor::remove_children(item);
  list_container(item);
  item->setExpanded(true);
}

int CUiNDSQueuePage::OnWizardNext() {
  if (!queue_total_fits(*this, *sheet_, sheet_->nds_loaded)) return -1;
  return CUiPropPageBaseClass::OnWizardNext();
}

// --- primary file server -----------------------------------------------------------

CUiBinderyFSPage::CUiBinderyFSPage(CUiPropSheetBaseClass* sheet)
    : CUiPropPageBaseClass(kPageBinderyFs, sheet) {
  MapCommand(kList, ui::Notify::SelChange, [this] {
    QWidget* list = GetDlgItem(kList);
    const int at = ui::GetCurSel(list);
    // Losing the selection keeps the server chosen last.
    if (at < 0) return;
    primary = ui::GetItemText(list, at, 0);
    SetDlgItemText(1057, primary);
  });
}

void CUiBinderyFSPage::DoDataExchange(ui::DataExchange& dx) { ui::DDX_Text(dx, 1057, primary); }

bool CUiBinderyFSPage::OnInitDialog() {
  CUiPropPageBaseClass::OnInitDialog();
  ui::WaitCursor wait;
  palvor::NwNameList servers;
  palvor::ListSupervisorFileServers(servers);
  QWidget* list = GetDlgItem(kList);
  ui::SetImageList(list, palvor::LoadDirectoryImages());
  single_column(*this, kList);
  for (const std::string& s : servers) ui::InsertItem(list, ui::GetCount(list), s, palvor::kImgFileServer);
  return true;
}

int CUiBinderyFSPage::OnWizardNext() {
  // Takes the name from the control, so the test covers what the field shows now. The bindery
  // queue page later reads this same member to check that the primary server is serviced.
  UpdateData(true);
  if (primary.empty()) {
    display_error(2028);
    return -1;
  }
  return CUiPropPageBaseClass::OnWizardNext();
}

// --- bindery queues ----------------------------------------------------------------

CUiBinderyQueuePage::CUiBinderyQueuePage(CUiPropSheetBaseClass* sheet)
    : CUiPropPageBaseClass(kPageBinderyQueue, sheet) {
  MapCommand(kTree, ui::Notify::SelChange, [this] { OnTreeSel(); });
  MapCommand(kTree, ui::Notify::DblClk, [this] { OnTreeDblClk(); });
  MapCommand(kList, ui::Notify::SelChange, [this] { OnListSel(); });
  MapCommand(kList, ui::Notify::DblClk, [this] { OnRemove(); });
  MapCommand(kAdd, ui::Notify::Clicked, [this] { OnAdd(); });
  MapCommand(kRemove, ui::Notify::Clicked, [this] { OnRemove(); });
  MapCommand(kBndNewQueue, ui::Notify::Clicked, [this] { OnNewQueue(); });
}

void CUiBinderyQueuePage::DoDataExchange(ui::DataExchange& dx) { ui::DDX_Text(dx, kHeading, heading); }

bool CUiBinderyQueuePage::OnInitDialog() {
  CUiPropPageBaseClass::OnInitDialog();
  ui::WaitCursor wait;
  palvor::NwNameList servers;
  palvor::ListSupervisorFileServers(servers);
  QWidget* t = GetDlgItem(kTree);
  ui::SetImageList(t, palvor::LoadDirectoryImages());
  if (auto* view = tree_view(*this, kTree)) view->clear();
  // Only the file servers are inserted here; the queues of a server are fetched when it is
  // double-clicked.
  for (const std::string& s : servers) palvor::insert_item(t, nullptr, s, palvor::kImgFileServer, false);
  QWidget* list = GetDlgItem(kList);
  ui::DeleteAllItems(list);
  ui::SetImageList(list, palvor::LoadDirectoryImages());
  // Each column takes half of the width, rounded down: 301 gives 150. Without a list the width is
  // -1.
  const int half = list ? list->contentsRect().width() / 2 : -1;
  ui::InsertColumn(list, 0, resources().string(IDS_COLUMN_QUEUE), half);
  ui::InsertColumn(list, 1, resources().string(IDS_COLUMN_SERVER), half);
  EnableDlgItem(kAdd, false);
  EnableDlgItem(kRemove, false);
  return true;
}

void CUiBinderyQueuePage::add_row(const std::string& queue, const std::string& server) {
  QWidget* list = GetDlgItem(kList);
  // The second column is set on the row InsertItem returns, so the server always lands beside its
  // own queue.
  const int r = ui::InsertItem(list, ui::GetCount(list), queue, palvor::kImgQueue);
  ui::SetItemText(list, r, 1, server);
}

bool CUiBinderyQueuePage::OnSetActive() {
  if (!CUiPropPageBaseClass::OnSetActive()) return false;
  heading = resources().string(IDS_BINDERY_HEADING) + port_name(sheet_);
  const int index = sheet_->chosen_port_index();
  // The two vectors run in parallel: entry k of one names the queue and entry k of the other its
  // file server. Every change must touch both at the same place, or queues end up with the wrong
  // servers.
  queues_ = &sheet_->bnd_queues[index];
  servers_ = &sheet_->bnd_servers[index];
  ui::DeleteAllItems(GetDlgItem(kList));
  // Stops at the shorter vector, so an entry without its partner is not shown.
  for (size_t k = 0; k < queues_->size() && k < servers_->size(); ++k)
    add_row((*queues_)[k], (*servers_)[k]);
  UpdateData(false);
  return true;
}

void CUiBinderyQueuePage::OnTreeSel() {
  EnableDlgItem(kRemove, false);
  // Add follows the selection strictly here: anything but a queue turns it off.
  EnableDlgItem(kAdd, palvor::item_image(ui::GetSelectedTreeItem(GetDlgItem(kTree))) == palvor::kImgQueue);
}

void CUiBinderyQueuePage::OnListSel() { offer_remove_on_selection(*this); }

void CUiBinderyQueuePage::OnAdd() {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(kTree));
  // The server's name is read from the parent item, so a queue item without a parent is refused
  // before that parent is used.
  if (!item || !item->parent() || palvor::item_image(item) != palvor::kImgQueue) {
    display_error(2016);
    return;
  }
  const std::string queue = item->text(0).toStdString();
  const std::string server = item->parent()->text(0).toStdString();
  QWidget* list = GetDlgItem(kList);
  const int rows = ui::GetCount(list);
  // With PRINTQ on FS1 listed, printq on FS1 is a duplicate, but PRINTQ on FS2 is a new entry.
  bool listed = false;
  // Queue names are told apart without case, file server names exactly.
  for (int r = 0; r < rows && !listed; ++r)
    listed = text::equal_nocase(ui::GetItemText(list, r, 0), queue) && ui::GetItemText(list, r, 1) == server;
  if (!listed) {
    if (queue_list_full(rows)) return;
    queues_->push_back(queue);
    servers_->push_back(server);
    add_row(queue, server);
  }
  EnableDlgItem(kAdd, false);
  EnableDlgItem(kRemove, false);
}

void CUiBinderyQueuePage::OnRemove() {
  QWidget* list = GetDlgItem(kList);
  std::vector<int> rows = ui::GetSelectedItems(list);
  if (rows.empty()) {
    display_error(2017);
    return;
  }
  // Highest row first, so that each deletion leaves the rows still to be handled where they were.
  std::sort(rows.rbegin(), rows.rend());
  for (int r : rows) {
    const std::string queue = ui::GetItemText(list, r, 0), server = ui::GetItemText(list, r, 1);
    for (size_t k = 0; k < queues_->size() && k < servers_->size(); ++k) {
      // Both names must match, because two file servers may have queues of the same name. The pair
      // is erased from both vectors at one index, and the search ends there since the later
      // entries have moved.
      if ((*queues_)[k] == queue && (*servers_)[k] == server) {
        queues_->erase(queues_->begin() + static_cast<std::ptrdiff_t>(k));
        servers_->erase(servers_->begin() + static_cast<std::ptrdiff_t>(k));
        break;
      }
    }
    ui::DeleteItem(list, r);
  }
  EnableDlgItem(kAdd, false);
  EnableDlgItem(kRemove, false);
}

// Fetches the queues of the server named by the item's text, puts them below it and opens it. Both
// a double click and a newly made queue lead here.
void CUiBinderyQueuePage::list_queues(QTreeWidgetItem* server) {
  palvor::NwNameList found;
  palvor::ListServerQueues(server->text(0).toStdString(), found);
  palvor::InsertListedItems(GetDlgItem(kTree), found, palvor::kImgQueue, server);
  server->setExpanded(true);
}

void CUiBinderyQueuePage::OnTreeDblClk() {
  ui::WaitCursor wait;
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(kTree));
  if (!item) return;
  const int image = palvor::item_image(item);
  if (image == palvor::kImgQueue) {
    OnAdd();
    // OnAdd turned the button off, but the queue is still selected.
    EnableDlgItem(kAdd, true);
    return;
  }
  if (image != palvor::kImgFileServer) return;
  if (item->childCount() == 0) EnableDlgItem(kAdd, false);
  palvor::relist_or_forget(item, [&] { list_queues(item); });
}

void CUiBinderyQueuePage::OnNewQueue() {
  if (queue_list_full(ui::GetCount(GetDlgItem(kList)))) return;
  palvor::CUiNewQueueDlg dlg(nullptr, wizard_dialogs());
  if (dlg.DoModal() != ui::IDOK) return;
  // The new queue goes into both vectors and the list before the tree is touched, so it is kept
  // even when its server is not in the tree.
  queues_->push_back(dlg.queue_name());
  servers_->push_back(dlg.file_server());
  add_row(dlg.queue_name(), dlg.file_server());
  auto* view = tree_view(*this, kTree);
  if (!view) return;
  for (int i = 0; i < view->topLevelItemCount(); ++i) {
    QTreeWidgetItem* server = view->topLevelItem(i);
    // Only the server that received the queue is listed again. Its name must match exactly, and
    // its old children are removed first so that none appears twice.
    if (server->text(0).toStdString() != dlg.file_server()) continue;
    palvor::remove_children(server);
    list_queues(server);
    break;
  }
}

int CUiBinderyQueuePage::OnWizardNext() {
  // The total is checked first, so a print server left without queues gets that error instead of
  // the message about the primary server.
  if (!queue_total_fits(*this, *sheet_, sheet_->bnd_loaded)) return -1;
  // The print server logs into its primary file server: some port must
  // service a queue there.
  const std::string primary = sheet_->bindery_fs_page()->primary;
  bool served = false;
  for (int i = 0; i < sheet_->port_count && !served; ++i) {
    // The chosen port counts with its edited servers, the others with what was read. If the
    // primary is FS1 and the chosen port lists only queues on FS2, the page still passes when
    // another port was loaded with a queue on FS1. The comparison is exact, including case.
    const auto& servers = sheet_->read_as_type(i) == sheet_->port ? sheet_->bnd_servers[i]
                                                                   : sheet_->bnd_loaded_servers[i];
    served = std::find(servers.begin(), servers.end(), primary) != servers.end();
  }
  if (!served) {
    ui::messages().Show(resources().string(IDS_PRIMARY_UNSERVED) + primary, resources().title(),
                        ui::MB_ICONEXCLAMATION);
    return -1;
  }
  return CUiPropPageBaseClass::OnWizardNext();
}

}  // namespace gorlan
