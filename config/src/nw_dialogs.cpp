/*
 * Lets the user browse a NetWare directory tree or the bindery file servers and creates print
 * queues in either. The dialogs fill a Qt tree one level at a time: a double click goes through
 * relist_or_forget to a listing function, which searches the directory and inserts the results as
 * child items. The item data carries an image number that later tells the handlers what kind of
 * object was chosen. On OK the pages rebuild full names from the tree, convert them to
 * Windows-1252 and pass them to the client. Failures go to the reporter in the shared setup, and
 * names of created queues are collected in the sheet's result list.
 */
#include "nw_dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QStyle>
#include <QTreeWidget>

#include <cstring>

namespace palvor {

namespace text = platform::text;
namespace ui = platform::ui;

namespace {

constexpr uint32_t kSupervisorEntryRight = 0x10;
constexpr uint32_t kSearchFilterBuffer = 28;
constexpr uint32_t kAddEntryBuffer = 7;
constexpr uint32_t kSyntaxClassName = 20;
constexpr uint32_t kSyntaxCaseIgnore = 3;
constexpr uint16_t kQueueDirectoryAttr = 27;
constexpr uint16_t kQueueUsersAttr = 34;
constexpr uint16_t kInfoUserId = 6;
constexpr int kNoSuchObject = 0x89FC;
// Treated like success when a connection is opened, except that the caller then leaves the
// connection open.
constexpr int kAlreadyConnected = 0x8800;

bool is_root_name(const std::string& s) { return text::equal_nocase(s, "[Root]"); }

// The client takes names in Windows-1252; the dialogs keep UTF-8.
std::string nw(const std::string& utf8) { return text::from_utf8(utf8); }
// The reverse of nw(): text coming from the client passes through here before it reaches a widget
// or a name list.
std::string ui_text(const char* cp1252) { return text::to_utf8(cp1252); }

QWidget* tree_of(const ui::DialogBase& d, int id) { return d.GetDlgItem(id); }

}  // namespace

// Lists one level below the item with one search per class, so that each class gets its own image.
// A null class stands for all container classes and goes to ListContainers. Search errors are not
// reported here; names found before an error are still inserted.
void ListBelow(QWidget* tree, QTreeWidgetItem* item,
               std::initializer_list<std::pair<const char*, int>> classes, const NwReporter& reporter) {
  DirectoryContext ctx(reporter);
  if (!ctx.ok()) return;
  const std::string context = GetItemFullName(item);
  for (auto [cls, image] : classes) {
    NwNameList names;
    if (cls)
      ListObjectsOfClass(ctx.handle(), names, context, cls);
    else
      ListContainers(ctx.handle(), names, context);
    InsertListedItems(tree, names, image, item);
  }
}

// Decides what a double click does; the return value says whether anything changed. An item
// without children is listed and expanded. One with children and a clear listed flag loses them
// and gets the flag, so the next double click lists it afresh. One with children and the flag set
// is left alone. A context path item, which starts with one child and a clear flag, thus goes:
// children removed, then full list, then no change.
bool relist_or_forget(QTreeWidgetItem* item, const std::function<void()>& list) {
  if (item->childCount() == 0) {
    list();
    item->setExpanded(true);
    return true;
  }
  if (!item_listed(item)) {
    set_item_listed(item, true);
    remove_children(item);
    return true;
  }
  return false;
}

// --- images and tree items -------------------------------------------------------------------

const ui::ImageList& LoadDirectoryImages() {
  // Built on the first call and shared by all trees after that. A QApplication must exist by then,
  // because the icons come from its style.
  static const ui::ImageList images = [] {
    ui::ImageList l(20, 20);
    QStyle* s = QApplication::style();
    // The position in this array is the image number given to insert_item, so a new picture
    // belongs at the end; one put in the middle would shift the icons after it.
    const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_DriveNetIcon,      QStyle::SP_DirHomeIcon,  QStyle::SP_DirIcon,
        QStyle::SP_DirLinkIcon,       QStyle::SP_DirOpenIcon,  QStyle::SP_FileDialogDetailedView,
        QStyle::SP_ComputerIcon,      QStyle::SP_FileIcon,     QStyle::SP_DriveHDIcon,
        QStyle::SP_FileDialogListView, QStyle::SP_TitleBarMenuButton,
    };
    for (auto p : pictures) l.Add(s->standardIcon(p));
    return l;
  }();
  return images;
}

// A null item gives -1, which matches no image number, so callers can test the selection's kind
// without a separate null check.
int item_image(const QTreeWidgetItem* item) {
  return item ? static_cast<int>(ui::GetTreeItemData(item) >> 1) : -1;
}
bool item_listed(const QTreeWidgetItem* item) { return item && (ui::GetTreeItemData(item) & 1); }
// Changes bit 0 only and keeps the image above it: data 6 (image 3, not listed) becomes 7.
void set_item_listed(QTreeWidgetItem* item, bool listed) {
  ui::SetTreeItemData(item, (ui::GetTreeItemData(item) & ~uintptr_t{1}) | (listed ? 1 : 0));
}

// Packs the image number and the listed flag into the item data, as image * 2 + flag. Image 3 with
// the flag set is stored as 7; item_image shifts it back to 3 and item_listed reads the low bit.
// Code that writes the item data directly would break both.
QTreeWidgetItem* insert_item(QWidget* tree, QTreeWidgetItem* parent, const std::string& t,
                             int image, bool listed) {
  QTreeWidgetItem* item = ui::InsertTreeItem(tree, parent, t, image, image);
  ui::SetTreeItemData(item, (static_cast<uintptr_t>(image) << 1) | (listed ? 1 : 0));
  return item;
}

// takeChildren detaches the items first, so the loop does not walk a list that the deletions
// change. Deleting an item also deletes everything below it.
void remove_children(QTreeWidgetItem* item) {
  for (QTreeWidgetItem* c : item->takeChildren()) delete c;
}

// --- directory functions -----------------------------------------------------------------------

DirectoryContext::DirectoryContext(const NwReporter& reporter) : handle_(NWDSCreateContext()) {
  // A failed creation is reported here once, so callers test ok() and return without a report of
  // their own.
  if (!ok()) reporter.Report(NwFailure::ContextNotSet, NWCLIENT_ERR_CONTEXT_CREATION);
}
DirectoryContext::~DirectoryContext() {
  if (ok()) NWDSFreeContext(handle_);
}
// Returns the client's error code and reports nothing; the caller decides which failure to show.
int DirectoryContext::set_name_context(const std::string& context) {
  const std::string c = nw(context);
  return NWDSSetContext(handle_, DCK_NAME_CONTEXT, c.c_str());
}

// True means that a context handle was created. The single reads are not checked, so a value that
// could not be read comes back as an empty string, and callers must expect that.
bool GetCurrentTreeAndContext(std::string& tree, std::string& context, const NwReporter& reporter) {
  tree.clear();
  context.clear();
  DirectoryContext ctx(reporter);
  if (!ctx.ok()) return false;
  uint32_t flags = 0;
  NWDSGetContext(ctx.handle(), DCK_FLAGS, &flags);
  // Set before the name context is read, so that names are handled without their type prefixes, as
  // in SALES.ACME rather than OU=SALES.O=ACME. The tree display splits names at the dots and
  // expects this short form.
  flags |= DCV_TYPELESS_NAMES | DCV_CANONICALIZE_NAMES;
  NWDSSetContext(ctx.handle(), DCK_FLAGS, &flags);
  char t[257] = {}, c[257] = {};
  NWDSGetContext(ctx.handle(), DCK_TREE_NAME, t);
  NWDSGetContext(ctx.handle(), DCK_NAME_CONTEXT, c);
  t[256] = c[256] = 0;
  tree = ui_text(t);
  context = ui_text(c);
  return true;
}

// Tells whether the logged-in user has the supervisor right on the context object itself. Each
// step runs only if the one before returned 0, and the first error is reported as a directory
// error. A missing right is reported separately, with the context's name.
bool CheckContextRights(const std::string& context, const NwReporter& reporter) {
  DirectoryContext ctx(reporter);
  if (!ctx.ok()) return false;
  // The context must exist; the question is then asked from the root, so
  // that both names are whole.
  int rc = ctx.set_name_context(context);
  if (rc == 0) rc = ctx.set_name_context("[Root]");
  char user[514] = {};
  if (rc == 0) rc = NWDSWhoAmI(ctx.handle(), user);
  uint32_t rights = 0;
  if (rc == 0) {
    user[513] = 0;
    const std::string object = nw(context);
    rc = NWDSGetEffectiveRights(ctx.handle(), user, object.c_str(), "[Entry Rights]", &rights);
  }
  if (rc != 0) {
    reporter.Report(NwFailure::DirectoryError, rc);
    return false;
  }
  // Other rights do not count: a mask of 0x1F passes because bit 0x10 is set, while 0x0F is
  // refused.
  if (rights & kSupervisorEntryRight) return true;
  reporter.Report(NwFailure::RightMissing, 0, context);
  return false;
}

// Clears the tree and shows the context as a chain of items under the tree name, returning the
// deepest one so that the caller can list below it. An empty context or [Root] returns the top
// item, and a widget that is not a QTreeWidget returns null. The items start with a clear listed
// flag, because each shows only the next step of the path and not its full contents.
QTreeWidgetItem* InsertContextPath(QWidget* tree, const std::string& tree_name,
                                   const std::string& context) {
  auto* t = qobject_cast<QTreeWidget*>(tree);
  if (!t) return nullptr;
  ui::SetImageList(tree, LoadDirectoryImages());
  t->clear();
  QTreeWidgetItem* item = insert_item(tree, nullptr, tree_name, kImgTree, false);
  if (is_root_name(context) || context.empty()) return item;
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = context.find('.', start);
    parts.push_back(context.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // A directory name runs from the innermost part outwards, so the parts are inserted in reverse.
  // SALES.ACME splits into SALES and ACME; ACME goes below the tree item, SALES below ACME, and
  // the SALES item is returned.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    QTreeWidgetItem* child = insert_item(tree, item, *it, kImgContainer, false);
    item->setExpanded(true);
    item = child;
  }
  return item;
}

// The items get the listed flag at once, so children they receive later are not thrown away by
// relist_or_forget. With a null parent the names become top items in the given order.
void InsertListedItems(QWidget* tree, const NwNameList& names, int image, QTreeWidgetItem* parent) {
  for (const std::string& n : names) insert_item(tree, parent, n, image, true);
  if (parent) {
    // Sorts all children of the parent, including those from earlier calls, so objects of
    // different classes end up mixed by name.
    parent->sortChildren(0, Qt::AscendingOrder);
    parent->setExpanded(true);
  }
}

// The inverse of InsertContextPath: walks from the item towards the top and joins the texts with
// dots. The top item holds the tree name and is left out, so SALES below ACME gives SALES.ACME. A
// null item or the top item itself gives [Root].
std::string GetItemFullName(const QTreeWidgetItem* item) {
  std::string name;
  for (const QTreeWidgetItem* i = item; i && i->parent(); i = i->parent()) {
    if (!name.empty()) name += '.';
    name += i->text(0).toStdString();
  }
  return name.empty() ? std::string("[Root]") : name;
}

// Goes by the image alone. Items drawn with the country or organization image do not count, and
// neither does a null item.
bool IsContainerItem(const QTreeWidgetItem* item) {
  const int image = item_image(item);
  return image == kImgTree || image == kImgContainer;
}

namespace {

// Appends the short names of the objects directly below the context that belong to one of the
// classes. Names found before an error stay in the list, and the error code is returned. The
// handle's name context is left at the searched context, so a caller that reuses the handle must
// set it again if it needs another.
int search_subordinates(NWDSContextHandle ctx, NwNameList& list, const std::string& context,
                        const std::vector<const char*>& classes) {
  // The abbreviated names below are relative to this context: with SALES.ACME set, VOL1.SALES.ACME
  // shortens to VOL1.
  int rc = NWDSSetContext(ctx, DCK_NAME_CONTEXT, nw(context).c_str());
  if (rc != 0) return rc;
  NWDSBufHandle filter = 0;
  if ((rc = NWDSAllocBuf(4096, &filter)) != 0) return rc;
  NWDSFilterCursor cursor = 0;
  rc = NWDSInitBuf(ctx, kSearchFilterBuffer, filter);
  if (rc == 0) rc = NWDSAllocFilter(&cursor);
  // Builds one comparison per class, joined by OR. For two classes the tokens are: name, equals,
  // value, OR, name, equals, value, and then the end token. The OR goes in front of every class
  // but the first, so a single class needs none.
  for (size_t i = 0; rc == 0 && i < classes.size(); ++i) {
    if (i > 0) rc = NWDSAddFilterToken(cursor, FTOK_OR, nullptr, 0);
    if (rc == 0) rc = NWDSAddFilterToken(cursor, FTOK_ANAME, "Object Class", kSyntaxClassName);
    if (rc == 0) rc = NWDSAddFilterToken(cursor, FTOK_EQ, nullptr, 0);
    if (rc == 0) rc = NWDSAddFilterToken(cursor, FTOK_AVAL, classes[i], kSyntaxClassName);
  }
  if (rc == 0) rc = NWDSAddFilterToken(cursor, FTOK_END, nullptr, 0);
  if (rc == 0) rc = NWDSPutFilter(ctx, filter, cursor, 0);
  // Once the expression has been put into the buffer the cursor is no longer this function's to
  // free; only the error path releases it.
  if (rc != 0 && cursor) NWDSFreeFilter(cursor, 0);

  uint32_t saved = 0;
  NWDSBufHandle out = 0;
  if (rc == 0) rc = NWDSGetContext(ctx, DCK_FLAGS, &saved);
  if (rc == 0) {
    // Holds for this search only; the handle belongs to the caller, so its own flags are put back
    // at the end.
    uint32_t flags = (saved | DCV_TYPELESS_NAMES) & ~uint32_t{DCV_CANONICALIZE_NAMES};
    rc = NWDSSetContext(ctx, DCK_FLAGS, &flags);
  }
  if (rc == 0) rc = NWDSAllocBuf(8192, &out);
  const std::string base = is_root_name(context) ? std::string("[Root]") : "." + nw(context);
  // The search returns results in batches. -1 starts a new search, the client changes the value
  // while more batches are waiting, and -1 after a call marks the last one. The value must be
  // carried unchanged from one call to the next.
  int32_t iteration = -1;
  while (rc == 0) {
    uint32_t searched = 0;
    rc = NWDSSearch(ctx, base.c_str(), 1, 0, filter, 0, 0, 0, &iteration, 0, &searched, out);
    uint32_t count = 0;
    if (rc == 0) rc = NWDSGetObjectCount(ctx, out, &count);
    for (uint32_t i = 0; rc == 0 && i < count; ++i) {
      char name[514] = {}, shortName[514] = {};
      uint32_t attrs = 0;
      NWDSObjectInfo info{};
      rc = NWDSGetObjectName(ctx, out, name, &attrs, &info);
      if (rc == 0) rc = NWDSAbbreviateName(ctx, name, shortName);
      shortName[513] = 0;
      if (rc == 0) list.push_back(ui_text(shortName));
    }
    if (iteration == -1) break;
  }
  if (out) NWDSFreeBuf(out);
  NWDSSetContext(ctx, DCK_FLAGS, &saved);
  NWDSFreeBuf(filter);
  return rc;
}

}  // namespace

int ListContainers(NWDSContextHandle ctx, NwNameList& list, const std::string& context) {
  return search_subordinates(ctx, list, context, {"Country", "Organization", "Organizational Unit"});
}

int ListObjectsOfClass(NWDSContextHandle ctx, NwNameList& list, const std::string& context,
                       const std::string& class_name) {
  // The class list holds bare pointers, so the converted string must stay alive until the search
  // has returned.
  const std::string c = nw(class_name);
  return search_subordinates(ctx, list, context, {c.c_str()});
}

// --- context browser ------------------------------------------------------------------------------

CUiNdsContextDlg::CUiNdsContextDlg(QWidget* parent, const NwDialogSetup& setup)
    : ui::Dialog(setup.module(), setup.context_dialog, parent), setup_(setup) {
  // Read before the dialog is shown. If the handle cannot be created both strings stay empty, and
  // the tree then starts at [Root].
  GetCurrentTreeAndContext(tree_name_, current_, *setup_.reporter);
  tree_name_ = text::upper(tree_name_);
  current_ = text::upper(current_);
  MapCommand(1005, ui::Notify::SelChange, [this] { OnSelChange(); });
  MapCommand(1005, ui::Notify::DblClk, [this] { OnDblClk(); });
}

// Searches each container class separately instead of using ListContainers, since OnOK needs the
// country image to recognise a country, and one combined search would not tell the classes apart.
void CUiNdsContextDlg::list_below(QTreeWidgetItem* item, const std::string& context) {
  DirectoryContext ctx(*setup_.reporter);
  if (!ctx.ok()) return;
  QWidget* tree = tree_of(*this, 1005);
  for (auto [cls, image] : {std::pair{"Country", int{kImgCountry}},
                            std::pair{"Organization", int{kImgOrganization}},
                            std::pair{"Organizational Unit", int{kImgContainer}}}) {
    NwNameList names;
    ListObjectsOfClass(ctx.handle(), names, context, cls);
    InsertListedItems(tree, names, image, item);
  }
}

bool CUiNdsContextDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  QTreeWidgetItem* item = InsertContextPath(tree_of(*this, 1005), tree_name_, current_);
  if (item) {
    list_below(item, current_.empty() ? std::string("[Root]") : current_);
    item->setExpanded(true);
  }
  return false;
}

void CUiNdsContextDlg::OnSelChange() {
  SetDlgItemText(1007, GetItemFullName(ui::GetSelectedTreeItem(tree_of(*this, 1005))));
}

void CUiNdsContextDlg::OnDblClk() {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(tree_of(*this, 1005));
  if (!item) return;
  relist_or_forget(item, [&] { list_below(item, GetItemFullName(item)); });
}

// The result is taken from the text field that OnSelChange fills, while the country check looks at
// the selected tree item. A country or [Root] is refused with a report and the dialog stays open.
void CUiNdsContextDlg::OnOK() {
  selected_ = GetDlgItemText(1007);
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(tree_of(*this, 1005));
  if (item && item_image(item) == kImgCountry) {
    setup_.reporter->Report(NwFailure::CountryChosen);
    return;
  }
  if (is_root_name(selected_)) {
    setup_.reporter->Report(NwFailure::RootChosen);
    return;
  }
  EndDialog(ui::IDOK);
}

// --- new directory queue ---------------------------------------------------------------------------

namespace {
constexpr int kNuqName = 1079, kNuqTree = 1080, kNuqContext = 1081;
constexpr int kBrqName = 1089, kBrqTree = 1092, kBrqContext = 1087;

// False also for a page that has no parent sheet.
bool is_active(const ui::PropertyPage& p) {
  return p.GetParentSheet() && p.GetParentSheet()->GetActivePage() == &p;
}
}  // namespace

// Only the visible page creates a queue. The other page answers true, so that its empty fields
// cannot keep the sheet open and one OK does not create two queues. False from Validate is the
// only refusal.
bool NdsQueuePage::OnApply() {
  if (!is_active(*this)) return true;
  if (!Validate()) return false;
  // A failed creation is reported; the sheet still closes, with no result.
  Create();
  return true;
}

CUiNdsNuQ::CUiNdsNuQ(const NwDialogSetup& setup) : NdsQueuePage(setup, setup.nds_queue_page) {
  MapCommand(kNuqTree, ui::Notify::DblClk, [this] { OnDblClk(); });
}

// The null class lists the containers, so the user can go deeper; the volumes beside them are what
// Validate accepts.
void CUiNdsNuQ::list_below(QTreeWidgetItem* item) {
  ListBelow(tree_of(*this, kNuqTree), item, {{nullptr, kImgContainer}, {"Volume", kImgVolume}},
               *setup_.reporter);
}

bool CUiNdsNuQ::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  initialised = true;
  std::string tree, current;
  GetCurrentTreeAndContext(tree, current, *setup_.reporter);
  // A context set by the sheet wins; otherwise the user's current one is used. Create appends this
  // value to the queue name, so it must be settled before then.
  if (context.empty()) context = current;
  SetDlgItemText(kNuqContext, context);
  if (QTreeWidgetItem* item = InsertContextPath(tree_of(*this, kNuqTree), tree, context)) {
    list_below(item);
    item->setExpanded(true);
  }
  GotoDlgCtrl(kNuqName);
  return false;
}

void CUiNdsNuQ::OnDblClk() {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(tree_of(*this, kNuqTree));
  // Volumes have nothing to list below them, so a double click on one does nothing.
  if (!item || !IsContainerItem(item)) return;
  relist_or_forget(item, [&] { list_below(item); });
}

bool CUiNdsNuQ::Validate() {
  if (GetDlgItemText(kNuqName).empty()) {
    setup_.reporter->Report(NwFailure::NoQueueName);
    GotoDlgCtrl(kNuqName);
    return false;
  }
  // Also catches an empty selection, whose image is -1.
  if (item_image(ui::GetSelectedTreeItem(tree_of(*this, kNuqTree))) != kImgVolume) {
    setup_.reporter->Report(NwFailure::NoVolume);
    return false;
  }
  return true;
}

// The queue object goes into the page's context, wherever in the tree the chosen volume lies. The
// name Q1 with context SALES.ACME becomes Q1.SALES.ACME, while the volume keeps its own full name.
void CUiNdsNuQ::Create() {
  const std::string volume = GetItemFullName(ui::GetSelectedTreeItem(tree_of(*this, kNuqTree)));
  const std::string queue = GetDlgItemText(kNuqName) + "." + context;
  DirectoryContext ctx(*setup_.reporter);
  if (!ctx.ok()) return;
  // Both names are written out in full, so they must be resolved from the root and not from the
  // user's current context.
  if (int rc = ctx.set_name_context("[Root]")) {
    setup_.reporter->Report(NwFailure::ContextNotSet, rc);
    return;
  }
  const int rc = NWPSCfgAddPrintQueue(NWPS_DIRECTORY_SERVICE, static_cast<uint32_t>(ctx.handle()),
                                      nw(queue).c_str(), nw(volume).c_str());
  if (rc != 0) {
    setup_.reporter->Report(NwFailure::QueueNotCreated, rc);
    return;
  }
  // Reached only after a successful creation, so the result list holds queues that exist. The name
  // is stored in UTF-8, not in the client's code page.
  if (results) results->push_back(queue);
}

// --- directory queue for a bindery queue --------------------------------------------------------------

CUiNdsBrQ::CUiNdsBrQ(const NwDialogSetup& setup) : NdsQueuePage(setup, setup.bindery_queue_page) {
  MapCommand(kBrqTree, ui::Notify::DblClk, [this] { OnDblClk(); });
}

// Here the file servers are the top items and their queues are read on a double click, so a large
// network is not queried in full when the page opens.
bool CUiNdsBrQ::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  initialised = true;
  QWidget* tree = tree_of(*this, kBrqTree);
  ui::SetImageList(tree, LoadDirectoryImages());
  NwNameList servers;
  ListSupervisorFileServers(servers);
  for (const std::string& s : servers) insert_item(tree, nullptr, s, kImgFileServer, false);
  if (context.empty()) {
    std::string t;
    GetCurrentTreeAndContext(t, context, *setup_.reporter);
  }
  SetDlgItemText(kBrqContext, context);
  GotoDlgCtrl(kBrqName);
  return false;
}

void CUiNdsBrQ::OnDblClk() {
  QWidget* tree = tree_of(*this, kBrqTree);
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(tree);
  if (!item || item_image(item) != kImgFileServer) return;
  relist_or_forget(item, [&] {
    NwNameList queues;
    ListServerQueues(item->text(0).toStdString(), queues);
    InsertListedItems(tree, queues, kImgQueue, item);
  });
}

bool CUiNdsBrQ::Validate() {
  if (GetDlgItemText(kBrqName).empty()) {
    setup_.reporter->Report(NwFailure::NoQueueName);
    GotoDlgCtrl(kBrqName);
    return false;
  }
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(tree_of(*this, kBrqTree));
  // The parent must exist because Create takes the server name from it.
  if (!item || item_image(item) != kImgQueue || !item->parent()) {
    setup_.reporter->Report(NwFailure::NoBinderyQueue);
    return false;
  }
  return true;
}

// Makes a directory object that points to an existing bindery queue. It first reads the queue's
// directory from the file server, then adds an object of class Queue with that directory and the
// host name. Queue Q1 on server FS1 gives the host name FS1\Q1. An error at any stage is reported
// and adds nothing to the results.
void CUiNdsBrQ::Create() {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(tree_of(*this, kBrqTree));
  const std::string queue = nw(item->text(0).toStdString());
  const std::string server = nw(item->parent()->text(0).toStdString());
  const std::string host = server + "\\" + queue;
  const std::string name = GetDlgItemText(kBrqName) + "." + context;

  DirectoryContext ctx(*setup_.reporter);
  if (!ctx.ok()) return;
  int rc = ctx.set_name_context("[Root]");
  if (rc != 0) {
    setup_.reporter->Report(NwFailure::ContextNotSet, rc);
    return;
  }
  NWCONN_HANDLE conn = 0;
  const int open = NWCCOpenConnByName(0, server.c_str(), 2, 1, 0, &conn);
  // A connection that was already there is used as well, but it is not closed further down because
  // this method did not open it.
  if (open != 0 && open != kAlreadyConnected) {
    setup_.reporter->Report(NwFailure::RequesterError, open);
    return;
  }
  alignas(8) uint8_t value[KESLO_PS_ATTR_BUFFER_SIZE] = {};
  NWPSSequence sequence = 0;
  rc = NWPSCfgGetFirstPrintQueueAttr(NWPS_BINDERY_SERVICE, conn, queue.c_str(), kQueueDirectoryAttr,
                                     &sequence, value);
  std::string directory;
  if (rc == 0) {
    NWPSNumberText number;
    // The buffer holds a number and a pointer to text, not the text itself. The string is
    // therefore copied before the sequence is ended and the connection closed.
    std::memcpy(&number, value, sizeof number);
    if (number.text) directory = number.text;
    NWPSCfgEndNextPrintQueueAttr(sequence);
  }
  // Closed before the result is checked, so the error path does not leave the connection open.
  if (open == 0) NWCCCloseConn(conn);
  if (rc != 0) {
    setup_.reporter->Report(NwFailure::RequesterError, rc);
    return;
  }
  NWDSBufHandle buf = 0;
  rc = NWDSAllocBuf(4096, &buf);
  if (rc == 0) rc = NWDSInitBuf(ctx.handle(), kAddEntryBuffer, buf);
  const std::pair<const char*, std::pair<uint32_t, std::string>> attrs[] = {
      {"Object Class", {kSyntaxClassName, "Queue"}},
      {"Queue Directory", {kSyntaxCaseIgnore, directory}},
      {"Host Resource Name", {kSyntaxCaseIgnore, host}},
  };
  // The buffer takes an attribute's name first and then its value, so the two calls must stay in
  // this order. After an error the remaining calls are skipped, and the buffer is still freed
  // below.
  for (const auto& [attr, v] : attrs) {
    if (rc == 0) rc = NWDSPutAttrName(ctx.handle(), buf, attr);
    if (rc == 0) rc = NWDSPutAttrVal(ctx.handle(), buf, v.first, v.second.c_str());
  }
  if (rc == 0) rc = NWDSAddObject(ctx.handle(), nw(name).c_str(), 0, 0, buf);
  if (buf) NWDSFreeBuf(buf);
  if (rc != 0) {
    setup_.reporter->Report(NwFailure::QueueNotCreated, rc);
    return;
  }
  if (results) results->push_back(name);
}

// --- the queue creation sheet -------------------------------------------------------------------------

CUiNdsQCreate::CUiNdsQCreate(int caption_id, QWidget* parent, int initial_page,
                             const NwDialogSetup& setup)
    : ui::PropertySheet(setup.module(), caption_id, parent, initial_page), setup_(setup) {}

CUiNdsQCreate::~CUiNdsQCreate() = default;

// Runs the sheet with the pages that are not hidden. The result code alone does not prove that a
// queue was created, since a failed creation also closes the sheet; callers need to look at the
// result list, which is emptied at each start.
int CUiNdsQCreate::DoModal() {
  results_.clear();
  CUiNdsNuQ nuq(setup_);
  CUiNdsBrQ brq(setup_);
  if (!hide_new_queue_page) {
    nuq.context = context;
    nuq.results = &results_;
    AddPage(&nuq);
  }
  if (!hide_bindery_page) {
    brq.context = context;
    brq.results = &results_;
    AddPage(&brq);
  }
  SetApplyButton(false);
  const int result = ui::PropertySheet::DoModal();
  // The pages are local objects, so they must leave the sheet before this method returns, or the
  // sheet would keep pointers to destroyed pages. A hidden page was never added and is skipped.
  if (GetPageIndex(&nuq) >= 0) RemovePage(&nuq);
  if (GetPageIndex(&brq) >= 0) RemovePage(&brq);
  return result;
}

// --- new bindery queue -------------------------------------------------------------------------------

namespace {
constexpr int kNqServer = 1050, kNqName = 1106;
}

CUiNewQueueDlg::CUiNewQueueDlg(QWidget* parent, const NwDialogSetup& setup)
    : ui::Dialog(setup.module(), setup.new_queue_dialog, parent), setup_(setup) {
  MapCommand(kNqServer, ui::Notify::SelChange, [this] { OnServerChosen(); });
  MapCommand(57670, ui::Notify::Clicked, [this] { OnHelp(); });
}

bool CUiNewQueueDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  NwNameList servers;
  ListSupervisorFileServers(servers);
  for (const std::string& s : servers) ui::AddString(GetDlgItem(kNqServer), s);
  // No server is chosen at the start, so server_ stays empty until the user picks one, and OnOK
  // can insist on a choice.
  ui::SetCurSel(GetDlgItem(kNqServer), -1);
  GotoDlgCtrl(kNqServer);
  return false;
}

void CUiNewQueueDlg::OnServerChosen() {
  QWidget* combo = GetDlgItem(kNqServer);
  server_ = ui::GetItemText(combo, ui::GetCurSel(combo));
  queue_.clear();
  if (auto* e = item<QLineEdit>(kNqName)) e->deselect();
  GotoDlgCtrl(kNqName);
}

// Makes the logged-in user a queue user on servers that have no group EVERYONE. If the lookup
// gives any other answer, nothing is added. A failure here is reported, but the queue remains and
// the dialog still closes with OK.
void CUiNewQueueDlg::add_creator_as_user(NWCONN_HANDLE conn, const std::string& queue) {
  uint32_t everyone = 0;
  if (NWGetObjectID(conn, "EVERYONE", kBinderyGroup, &everyone) != kNoSuchObject) return;
  NWCONN_REF ref = 0;
  uint32_t user_id = 0;
  char user[49] = {};
  uint16_t type = 0;
  int rc = NWCCGetConnRef(conn, &ref);
  // The user is found through the connection: handle to reference, reference to user id, and id to
  // name, which the queue attribute needs.
  if (rc == 0) rc = NWCCGetConnRefInfo(ref, kInfoUserId, 4, &user_id);
  if (rc == 0) rc = NWGetObjectName(conn, user_id, user, &type);
  if (rc == 0) {
    user[48] = 0;
    NWPSNumberText value{kBinderyUser, user};
    rc = NWPSCfgAddPrintQueueAttr(NWPS_BINDERY_SERVICE, conn, queue.c_str(), kQueueUsersAttr, &value);
  }
  if (rc != 0) setup_.reporter->Report(NwFailure::UserNotAdded, rc);
}

// Missing input and a failed creation leave the dialog open with the entries in place, so the user
// can correct them and try again.
void CUiNewQueueDlg::OnOK() {
  queue_ = GetDlgItemText(kNqName);
  if (server_.empty()) {
    setup_.reporter->Report(NwFailure::NoFileServer);
    GotoDlgCtrl(kNqServer);
    return;
  }
  if (queue_.empty()) {
    setup_.reporter->Report(NwFailure::NoNewQueueName);
    GotoDlgCtrl(kNqName);
    return;
  }
  const std::string server = nw(server_);
  const std::string queue = nw(queue_);
  NWCONN_HANDLE conn = 0;
  // A failed open shows as the failure of the creation that follows.
  const int open = NWCCOpenConnByName(0, server.c_str(), 2, 1, 0, &conn);
  const int rc = NWPSCfgAddPrintQueue(NWPS_BINDERY_SERVICE, conn, queue.c_str(), nullptr);
  if (rc != 0) {
    setup_.reporter->Report(NwFailure::RequesterError, rc);
    if (open == 0) NWCCCloseConn(conn);
    return;
  }
  add_creator_as_user(conn, queue);
  // Only a connection this dialog opened is closed: one the user held
  // before stays theirs.
  if (open == 0) NWCCCloseConn(conn);
  EndDialog(ui::IDOK);
}

// --- connect notice ---------------------------------------------------------------------------------------

CUiConnectServersDlg::CUiConnectServersDlg(const NwNameList& servers, QWidget* parent,
                                           const NwDialogSetup& setup)
    : ui::Dialog(setup.module(), setup.connect_dialog, parent), servers_(servers), setup_(setup) {}

// Shows the notice text from the module's string resources and one list entry for each server name
// passed to the constructor.
bool CUiConnectServersDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  SetDlgItemText(1169, setup_.module().string(setup_.connect_text));
  for (const std::string& s : servers_) ui::AddString(GetDlgItem(1170), s);
  return true;
}

}  // namespace palvor
