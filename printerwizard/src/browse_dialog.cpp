/*
 * Lets the user pick a shared printer from a network tree that a worker thread fills. The dialog
 * leaves a request in a structure both share under one mutex; the worker calls the enumerator
 * without the lock and posts what it finds to the user-interface thread. Each request and each
 * stop raises a generation number, and posts with an older number are dropped. Entries are added
 * under the current item, so selecting, expanding or collapsing stops a running enumeration first.
 * OK tests the chosen share by LPR or through the port monitor, asks for a password if refused,
 * and stores the result in data.
 */
#include "browse_dialog.h"

#include <QTreeWidget>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "discovery_page.h"
#include "password_dialog.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "probes.h"
#include "quenlin.h"
#include "resources.h"

namespace jastel {

namespace ui = platform::ui;
namespace smb = platform::smb;
namespace text = platform::text;

namespace {

// One slot holds the newest command, so a later one replaces one not yet taken. Stop has no work
// of its own: it is there to be seen by a running enumeration, which then breaks off.
enum : int { kCommandNone = 0, kCommandStop = 1, kCommandEnumerate = 2, kCommandQuit = 3 };

// Network errors of the browse list that have texts of their own.
constexpr int32_t kErrorNoNetwork = 1222;
constexpr int32_t kErrorNotAuthenticated = 1244;

std::atomic<int> g_live_workers{0};

// The calling thread's network provider error as the message box shows it:
// its description and the provider's name; empty when there is none.
std::string provider_error_text() {
  int32_t code = 0;
  std::string description, provider;
  if (smb::get_last_error(&code, &description, &provider) != smb::kSuccess || description.empty()) return {};
  return ui::format_message("%s\n\nThis error was reported by %s", {description, provider});
}

struct Split {
  std::string server;
  std::string share;
};

// \\SERVER\SHARE: the server up to the next backslash, the share after it;
// a name without the leading pair is all server.
Split split_remote(const std::string& remote) {
  Split s;
  if (remote.size() < 2 || remote.compare(0, 2, "\\\\") != 0) {
    s.server = remote;
    return s;
  }
  // For \\DEV1\PR_LPT1 the search from index 2 finds the backslash at 6: server DEV1, share
  // PR_LPT1. Without that backslash the share stays empty.
  const size_t slash = remote.find('\\', 2);
  s.server = remote.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
  if (slash != std::string::npos) s.share = remote.substr(slash + 1);
  return s;
}

// Takes null, so the result of record() can be passed straight in; an item without a record is no
// print share.
bool is_print_share(const smb::NetResource* r) {
  return r && r->display_type == smb::RESOURCEDISPLAYTYPE_SHARE && r->type == smb::RESOURCETYPE_PRINT &&
         (r->usage & smb::RESOURCEUSAGE_CONNECTABLE);
}

bool is_connectable_share(const smb::NetResource& r) {
  return r.display_type == smb::RESOURCEDISPLAYTYPE_SHARE && (r.usage & smb::RESOURCEUSAGE_CONNECTABLE);
}

int bitmap_of(const smb::NetResource& r) {
  switch (r.display_type) {
    case 1: return kBitmapDomain;
    case 2: return kBitmapNetServer;
    case 3:
      if (is_print_share(&r)) return kBitmapPort;
      return r.type == smb::RESOURCETYPE_DISK ? kBitmapFolder : kBitmapOther;
    case 4: case 9: case 11: return kBitmapFolder;
    case 5: return kBitmapGroup;
    case 6: return kBitmapNetwork;
    case 7: return kBitmapRoot;
    case 10: return kBitmapTree;
    default: return kBitmapOther;
  }
}

}  // namespace

// What the dialog and its worker share. The worker holds it too, so a
// worker still inside a slow network call when the dialog goes finds it
// alive; it then posts nothing, since the dialog's window is gone.
struct BrowseWorker {
  std::mutex mu;
  std::condition_variable cv;
  int command = kCommandNone;
  // True from taking an enumerate command until the loop comes round again; stop_enumeration waits
  // for it to fall.
  bool busy = false;
  bool ended = false;
  uint32_t scope = smb::RESOURCE_CONTEXT;
  std::optional<smb::NetResource> parent;
  uint64_t generation = 0;
  CUiNetworkBrowseDlg::Enumerator enumerate;
  QObject* context = nullptr;  // the dialog's window while it is shown
  CUiNetworkBrowseDlg* dialog = nullptr;

  // Under mu: runs fn on the user-interface thread while the window exists.
  void post(std::function<void(CUiNetworkBrowseDlg&)> fn) {
    if (!context || !dialog) return;
    CUiNetworkBrowseDlg* d = dialog;
    ui::post_to_ui_thread([d, fn = std::move(fn)] { fn(*d); }, context);
  }

  // Holds mu except while it waits for a command, during the network call and for a moment between
  // entries. Every continue leads to the top of the loop, where busy falls and a waiting
  // stop_enumeration is woken.
  static void run(std::shared_ptr<BrowseWorker> w) {
    std::unique_lock lock(w->mu);
    for (;;) {
      w->busy = false;
      w->cv.notify_all();
      w->cv.wait(lock, [&] { return w->command != kCommandNone; });
      const int command = w->command;
      // Emptied before the work starts, so a command found after the call is a newer one and makes
      // these results out of date.
      w->command = kCommandNone;
      if (command == kCommandQuit) break;
      if (command != kCommandEnumerate) continue;
      w->busy = true;
      // Copied under the lock, since the dialog may write a new request while the call runs
      // without it.
      const uint32_t scope = w->scope;
      const std::optional<smb::NetResource> parent = w->parent;
      const uint64_t generation = w->generation;
      const CUiNetworkBrowseDlg::Enumerator enumerate = w->enumerate;
      lock.unlock();
      std::vector<smb::NetResource> found;
      const int32_t rc = enumerate ? enumerate(scope, parent ? &*parent : nullptr, &found) : smb::kNotSupported;
      lock.lock();
      if (w->command != kCommandNone) continue;  // stopped or ended during the call
      if (rc != smb::kSuccess) {
        // The provider keeps its own error per thread: read here, on the
        // thread whose call failed, it travels with the message.
        const std::string text = rc == smb::kExtendedError ? provider_error_text() : std::string();
        w->post([generation, rc, text](CUiNetworkBrowseDlg& d) { d.on_error(generation, rc, text); });
        continue;
      }
      for (smb::NetResource& r : found) {
        w->post([generation, r = std::move(r)](CUiNetworkBrowseDlg& d) { d.on_entry(generation, r); });
        // The lock is given up after each entry: the posted handler needs mu for its generation
        // check, and a Stop can then cut a long list short.
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
        if (w->command != kCommandNone) break;
      }
      if (w->command == kCommandNone)
        w->post([generation](CUiNetworkBrowseDlg& d) { d.on_finished(generation); });
    }
    w->ended = true;
    w->cv.notify_all();
    --g_live_workers;
  }
};

// Returned by reference so the source of entries can be replaced; open_and_start copies it into
// each request, so a change takes effect at the next one.
CUiNetworkBrowseDlg::Enumerator& CUiNetworkBrowseDlg::enumerator() {
  static Enumerator e = [](uint32_t scope, const smb::NetResource* parent, std::vector<smb::NetResource>* out) {
    return smb::enumerate(scope, smb::RESOURCETYPE_ANY, 0, parent, out);
  };
  return e;
}

// The limit, 20 seconds by default, for both waits on a worker: after a stop and in the
// destructor.
uint64_t& CUiNetworkBrowseDlg::stop_wait_ms() {
  static uint64_t ms = 20000;
  return ms;
}

int CUiNetworkBrowseDlg::live_workers() { return g_live_workers.load(); }

CUiNetworkBrowseDlg::CUiNetworkBrowseDlg(QWidget* parent)
    : ui::Dialog(resources(), kBrowseDialog, parent), worker_(std::make_shared<BrowseWorker>()) {
  worker_->dialog = this;
  ++g_live_workers;
  std::thread(&BrowseWorker::run, worker_).detach();
}

CUiNetworkBrowseDlg::~CUiNetworkBrowseDlg() {
  std::unique_lock lock(worker_->mu);
  worker_->context = nullptr;
  worker_->dialog = nullptr;
  worker_->command = kCommandQuit;
  worker_->cv.notify_all();
  // A worker held up in a network call ends on its own once the call
  // returns; the dialog does not wait for it longer than this.
  platform::clock().wait_for(lock, worker_->cv, stop_wait_ms(), [this] { return worker_->ended; });
}

const smb::NetResource* CUiNetworkBrowseDlg::record(const QTreeWidgetItem* item) const {
  auto it = records_.find(item);
  return it == records_.end() ? nullptr : &it->second;
}

bool CUiNetworkBrowseDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  auto* tree = item<QTreeWidget>(kBrowseTree);
  ui::SetImageList(tree, tree_images());
  QObject::connect(tree, &QTreeWidget::itemExpanded, widget(), [this](QTreeWidgetItem* i) { on_expanded(i); });
  QObject::connect(tree, &QTreeWidget::itemCollapsed, widget(), [this](QTreeWidgetItem* i) { on_collapsed(i); });
  MapCommand(kBrowseTree, ui::Notify::SelChange, [this] { on_selection(); });
  MapCommand(kBrowseTree, ui::Notify::DblClk, [this] { on_double_click(); });
  MapCommand(kBrowseStop, ui::Notify::Clicked, [this] { on_stop(); });
  MapCommand(kBrowseRefresh, ui::Notify::Clicked, [this] { on_refresh(); });
  MapCommand(kBrowseHelp, ui::Notify::Clicked, [this] { OnHelp(); });
  {
    std::lock_guard lock(worker_->mu);
    // Has to be set before the first request below; post() drops entries while there is no window.
    worker_->context = widget();
  }
  show_count();
  ui::WaitCursor wait;
  open_and_start(nullptr);
  return true;
}

// Starts at the network's context without a parent, or below the given container. Entries go under
// currentItem_, so the caller sets that first and has stopped an earlier run.
void CUiNetworkBrowseDlg::open_and_start(const smb::NetResource* parent) {
  {
    std::lock_guard lock(worker_->mu);
    worker_->scope = parent ? smb::RESOURCE_GLOBALNET : smb::RESOURCE_CONTEXT;
    worker_->parent = parent ? std::optional<smb::NetResource>(*parent) : std::nullopt;
    worker_->enumerate = enumerator();
    ++worker_->generation;
    worker_->command = kCommandEnumerate;
    worker_->cv.notify_all();
  }
  running_ = true;
  EnableDlgItem(kBrowseRefresh, false);
  ShowDlgItem(kBrowseWorking, true);
  EnableDlgItem(kBrowseStop, true);
}

void CUiNetworkBrowseDlg::stop_enumeration() {
  EnableDlgItem(kBrowseStop, false);
  {
    std::unique_lock lock(worker_->mu);
    worker_->command = kCommandStop;
    ++worker_->generation;  // what the stopped run still posts is dropped
    worker_->cv.notify_all();
    // The wait releases mu so that the worker can go on. If the call outlasts the limit, the
    // dialog continues anyway; on its return the worker finds Stop, or the next request, in the
    // command slot and throws the old results away.
    if (worker_->busy)
      platform::clock().wait_for(lock, worker_->cv, stop_wait_ms(), [this] { return !worker_->busy; });
  }
  enumeration_ended();
}

void CUiNetworkBrowseDlg::enumeration_ended() {
  running_ = false;
  EnableDlgItem(kBrowseStop, false);
  ShowDlgItem(kBrowseWorking, false);
  EnableDlgItem(kBrowseRefresh, true);
}

// Takes mu, which is not recursive, so a caller must not hold it already.
bool generation_is(BrowseWorker& w, uint64_t generation) {
  std::lock_guard lock(w.mu);
  return w.generation == generation;
}

void CUiNetworkBrowseDlg::on_finished(uint64_t generation) {
  if (generation_is(*worker_, generation)) enumeration_ended();
}

void CUiNetworkBrowseDlg::on_error(uint64_t generation, int32_t code, const std::string& provider_text) {
  if (!generation_is(*worker_, generation)) return;
  // The buttons are put right before the message box opens, as it holds this handler until it is
  // answered.
  enumeration_ended();
  if (code == smb::kExtendedError && !provider_text.empty()) {
    ui::messages().Show(provider_text, resources().title(), ui::MB_OK);
    return;
  }
  const int id = code == kErrorNoNetwork ? IDS_NO_NETWORK
                 : code == kErrorNotAuthenticated ? IDS_NOT_AUTHENTICATED
                                                  : IDS_UNKNOWN_ERROR;
  ui::messages().Show(resources(), id, ui::MB_OK);
}

// The record is copied into records_ under the item's address. An empty child serves as
// placeholder: it makes the item expandable before its contents are known, and having no record it
// can be told from a real entry.
QTreeWidgetItem* CUiNetworkBrowseDlg::insert(QTreeWidgetItem* parent, const std::string& label, int bitmap,
                                             const smb::NetResource* r, bool placeholder) {
  QWidget* tree = GetDlgItem(kBrowseTree);
  QTreeWidgetItem* item = ui::InsertTreeItem(tree, parent, text::to_utf8(label), image_index(bitmap),
                                             image_index(bitmap));
  if (!item) return nullptr;
  if (r) records_[item] = *r;
  if (placeholder)
    ui::InsertTreeItem(tree, item, "", image_index(kBitmapPlaceholder), image_index(kBitmapPlaceholder));
  return item;
}

void CUiNetworkBrowseDlg::on_entry(uint64_t generation, const smb::NetResource& r) {
  if (!generation_is(*worker_, generation)) return;
  auto* tree = item<QTreeWidget>(kBrowseTree);
  std::string label;
  if (!r.remote_name.empty()) {
    const Split s = split_remote(r.remote_name);
    label = is_connectable_share(r) ? s.share : s.server;
  } else {
    label = r.comment;
  }
  const QString q = QString::fromStdString(text::to_utf8(label));
  const int siblings = currentItem_ ? currentItem_->childCount() : tree->topLevelItemCount();
  // Entries are compared by label with the siblings at the place of insertion, so one that is
  // already there is not added twice.
  bool exists = false;
  for (int i = 0; i < siblings && !exists; ++i)
    exists = (currentItem_ ? currentItem_->child(i) : tree->topLevelItem(i))->text(0) == q;
  if (!exists) {
    // Inserting can move the tree's selection. While this is set on_selection ignores the change,
    // which would otherwise stop the running enumeration.
    adding_ = true;
    insert(currentItem_, label, bitmap_of(r), &r, !is_connectable_share(r));
    adding_ = false;
  }
  ++count;
  show_count();
  if (currentItem_) {
    std::lock_guard lock(worker_->mu);
    // setExpanded calls on_expanded directly. The flag makes that return at once; without it
    // on_expanded would stop this enumeration and wait for mu, which is held here.
    expandingByProgram = 1;
    currentItem_->setExpanded(true);
    expandingByProgram = 0;
  }
}

void CUiNetworkBrowseDlg::show_count() {
  countText = ui::format_message(resources().string(IDS_COUNT), {ui::farg(count)});
  SetDlgItemText(kBrowseCount, countText);
}

void CUiNetworkBrowseDlg::on_selection() {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(kBrowseTree));
  if (!item || adding_) return;
  // Has to come before currentItem_ changes, or entries of the old run would land under the newly
  // selected item.
  if (running_) stop_enumeration();
  currentItem_ = item;
  const smb::NetResource* r = record(item);
  path = is_print_share(r) ? r->remote_name : std::string();
  SetDlgItemText(kBrowsePath, text::to_utf8(path));
  EnableDlgItem(ui::IDOK, !path.empty());
}

// Works from the leaves up and takes the record out before the item is deleted; a record left
// behind could be found again under a new item at the same address.
void CUiNetworkBrowseDlg::delete_children(QTreeWidgetItem* item) {
  for (QTreeWidgetItem* c : item->takeChildren()) {
    delete_children(c);
    records_.erase(c);
    delete c;
  }
}

// True means that the server was dealt with here, even if only by the error message, and
// on_expanded lists nothing more. False sends it on to the normal enumeration.
bool CUiNetworkBrowseDlg::add_family_ports(QTreeWidgetItem* item, const smb::NetResource& server) {
  std::string name = server.remote_name;
  if (name.compare(0, 2, "\\\\") != 0) name = "\\\\" + name;
  const std::optional<std::string> identity = identity_path(name + "\\");
  if (!identity || !monitor_port_access(*identity, widget())) return false;
  // One of the family's print servers: its ports come from its FTP service.
  PortFlags flags;
  ui::WaitCursor wait;
  if (ftp_port_probe(name.substr(2), &flags) != kProbeDone) {
    ui::messages().Show(resources(), IDS_ENABLE_TCPIP, ui::MB_OK | ui::MB_ICONERROR);
    return true;
  }
  const std::pair<int, const char*> ports[] = {{flags.lpt1, "PR_LPT1"}, {flags.lpt2, "PR_LPT2"},
                                               {flags.com1, "PR_COM1"}};
  for (const auto& [found, label] : ports) {
    if (!found) continue;
    smb::NetResource r;
    r.scope = smb::RESOURCE_GLOBALNET;
    r.type = smb::RESOURCETYPE_PRINT;
    r.display_type = smb::RESOURCEDISPLAYTYPE_SHARE;
    r.usage = smb::RESOURCEUSAGE_CONNECTABLE;
    r.remote_name = server.remote_name + "\\" + label;
    insert(item, label, kBitmapPort, &r, false);
  }
  return true;
}

void CUiNetworkBrowseDlg::on_expanded(QTreeWidgetItem* item) {
  if (expandingByProgram || !item) return;
  if (running_) stop_enumeration();
  currentItem_ = item;
  item->treeWidget()->setCurrentItem(item);
  path.clear();
  SetDlgItemText(kBrowsePath, "");
  EnableDlgItem(ui::IDOK, false);
  // A first child without a record is the placeholder, and it makes way for the real entries.
  if (item->childCount() > 0 && !record(item->child(0))) delete item->takeChild(0);
  const smb::NetResource* r = record(item);
  if (!r) return;
  const smb::NetResource server = *r;
  if (server.display_type == smb::RESOURCEDISPLAYTYPE_SERVER && (server.usage & smb::RESOURCEUSAGE_CONTAINER) &&
      data && data->GetChoosenPrintMode() == kPrintModeLpr && add_family_ports(item, server))
    return;
  count = 0;
  show_count();
  open_and_start(&server);
}

// The children are thrown away and the placeholder put back, so the next expansion asks the
// network again.
void CUiNetworkBrowseDlg::on_collapsed(QTreeWidgetItem* item) {
  if (!item) return;
  if (running_) stop_enumeration();
  if (item->childCount() > 0) {
    delete_children(item);
    ui::InsertTreeItem(GetDlgItem(kBrowseTree), item, "", image_index(kBitmapPlaceholder),
                       image_index(kBitmapPlaceholder));
  }
  currentItem_ = item;
  auto* tree = qobject_cast<QTreeWidget*>(GetDlgItem(kBrowseTree));
  if (QTreeWidgetItem* parent = item->parent()) {
    count = parent->childCount();
  } else {
    count = tree->topLevelItemCount() > 0 ? tree->topLevelItem(0)->childCount() : 0;
  }
  show_count();
}

void CUiNetworkBrowseDlg::on_double_click() {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(kBrowseTree));
  if (item && is_print_share(record(item))) OnOK();
}

void CUiNetworkBrowseDlg::on_refresh() {
  ui::WaitCursor wait;
  count = 0;
  auto* tree = item<QTreeWidget>(kBrowseTree);
  tree->setUpdatesEnabled(false);
  // Below the top level the current item's children are fetched again; a top-level item, or none
  // at all, means the whole tree.
  if (currentItem_ && currentItem_->parent()) {
    delete_children(currentItem_);
  } else {
    tree->clear();
    records_.clear();
    currentItem_ = nullptr;
  }
  tree->setUpdatesEnabled(true);
  show_count();
  const smb::NetResource* r = currentItem_ ? record(currentItem_) : nullptr;
  const std::optional<smb::NetResource> parent = r ? std::optional<smb::NetResource>(*r) : std::nullopt;
  open_and_start(parent ? &*parent : nullptr);
  // open_and_start has disabled the Refresh button, so the focus moves to Stop; on_stop does the
  // reverse.
  GotoDlgCtrl(kBrowseStop);
}

void CUiNetworkBrowseDlg::on_stop() {
  ui::WaitCursor wait;
  stop_enumeration();
  GotoDlgCtrl(kBrowseRefresh);
}

// Returns 0 when the queue answers and its data is stored, 2 when a name, the address or the
// connection fails, and 100 when the password dialog is cancelled.
int CUiNetworkBrowseDlg::accept_lpr(const std::string& server, const std::string& share) {
  if (server.empty() || share.empty()) return 2;
  const std::optional<std::string> address = resolve_name(server);
  if (!address) return 2;
  if (!lpr_connection_test(*address)) return 2;
  static const std::pair<const char*, std::pair<const char*, const char*>> kQueues[] = {
      {"PR_LPT1", {"LPT1_PASSTHRU", "1"}}, {"PR_LPT2", {"LPT2_PASSTHRU", "2"}}, {"PR_COM1", {"COM1_PASSTHRU", "3"}}};
  // A share outside the table leaves the queue name empty and the digit 0.
  std::string queue, digit = "0";
  for (const auto& [name, q] : kQueues) {
    if (share == name) {
      queue = q.first;
      digit = q.second;
    }
  }
  std::string ask = queue;
  for (int retry = 0;; retry = 1) {
    const int rc = lpr_queue_probe(*address, ask);
    if (rc == kProbeDone) break;
    if (rc == kProbeNoConnection) return 2;
    CUiPrinterPasswordDlg dlg(widget());
    dlg.acceptAny = 1;
    dlg.isRetry = retry;
    if (dlg.DoModal() != ui::IDOK) return 100;
    // For PR_COM1 and the password abc this gives 3Pabc@, which the next probe asks for in place
    // of COM1_PASSTHRU.
    ask = ui::format_message("%sP%s@", {digit, dlg.password});
  }
  data->SetLPRServerName(*address);
  data->SetLPRPrinterName(queue);
  data->SetPasswordShareName(ask);
  return 0;
}

int CUiNetworkBrowseDlg::accept_monitor(const std::string& server, const std::string& share) {
  std::string test = port_unc(server, share);
  std::string password_share;
  // The first test uses the share itself; after a refusal the share becomes the port digit and the
  // password, until one is accepted or the dialog is cancelled. password_share stays empty if the
  // first test passes.
  for (int retry = 0; !monitor_port_access(test, widget()); retry = 1) {
    CUiPrinterPasswordDlg dlg(widget());
    dlg.acceptAny = 1;
    dlg.isRetry = retry;
    if (dlg.DoModal() != ui::IDOK) return 100;
    password_share = share_digit(share) + dlg.password;
    test = port_unc(server, password_share);
  }
  data->SetDeviceName(server);
  data->SetPortName(share);
  data->SetPasswordShareName(password_share);
  return 0;
}

void CUiNetworkBrowseDlg::OnOK() {
  int result = 2;
  {
    ui::WaitCursor wait;
    path = text::from_utf8(GetDlgItemText(kBrowsePath));
    if (running_) stop_enumeration();
    const Split s = split_remote(path);
    if (!data) return;
    result = data->GetChoosenPrintMode() == kPrintModeLpr ? accept_lpr(s.server, s.share)
                                                          : accept_monitor(s.server, s.share);
  }
  if (result != 0) return;
  chosenPath = path;
  EndDialog(ui::IDOK);
}

void CUiNetworkBrowseDlg::OnCancel() {
  if (running_) stop_enumeration();
  EndDialog(ui::IDCANCEL);
}

void CUiNetworkBrowseDlg::OnDestroyWindow() {
  if (running_) stop_enumeration();
  {
    std::lock_guard lock(worker_->mu);
    // From here on the worker posts nothing, though it lives on until the destructor tells it to
    // quit.
    worker_->context = nullptr;
  }
  if (auto* tree = item<QTreeWidget>(kBrowseTree)) tree->clear();
  records_.clear();
  currentItem_ = nullptr;
}

}  // namespace jastel
