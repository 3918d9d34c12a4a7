// The NetWare queue dialogs: the directory context browser, the sheet that
// makes a directory queue (a new one on a volume, or one that stands for a
// bindery queue), the dialog that makes a bindery queue, and the notice that
// lists the file servers to attach to; with the directory tree functions
// that fill their trees.
//
// The same classes serve more than one program: what differs between their
// builds (the module and the template ids, and how a failure is told to the
// user) is one NwDialogSetup, given at construction.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "keslo.h"
#include "nw_bindery.h"
#include "nw_resources.h"
#include "platform/text.h"
#include "platform/ui.h"

class QTreeWidgetItem;

namespace palvor {

namespace ui = platform::ui;

// What can go wrong in these dialogs; `code` carries the NetWare or
// directory code where there is one, `detail` the context of a rights check.
enum class NwFailure {
  CountryChosen,     // the context browser's choice is a Country
  RootChosen,        // ... or [Root]
  RightMissing,      // no Supervisor entry right on the context
  NoQueueName,       // directory queue pages
  NoNewQueueName,    // the bindery New Queue dialog
  NoVolume,
  NoBinderyQueue,
  NoFileServer,
  UserNotAdded,      // the new bindery queue has no user (not fatal)
  ContextNotSet,     // a directory context could not be made or set (code)
  QueueNotCreated,   // the client refused the directory queue (code)
  DirectoryError,    // any other directory code
  RequesterError,    // a NetWare requester code (bindery calls)
};

class NwReporter {
 public:
  virtual ~NwReporter() = default;
  virtual void Report(NwFailure failure, int code = 0, const std::string& detail = {}) const = 0;
};

struct NwDialogSetup {
  ui::Module& (*module)();
  int context_dialog;
  int nds_queue_page;
  int bindery_queue_page;
  int new_queue_dialog;
  int connect_dialog;
  int connect_text;  // the string the connect notice shows
  const NwReporter* reporter;
};

// The configuration sheets' build: their templates, failures in message
// boxes. It lives with the sheets; other builds bring their own setup.
const NwDialogSetup& sheet_dialogs();

// --- directory images and tree functions ---------------------------------------------

enum NwImage {
  kImgTree = 0,
  kImgOrganization = 1,
  kImgContainer = 2,
  kImgQueue = 5,
  kImgFileServer = 6,
  kImgUser = 7,
  kImgVolume = 8,
  kImgGroup = 9,
  kImgCountry = 10,
};

// The images every NetWare tree and list of the sheets draws by index.
const ui::ImageList& LoadDirectoryImages();

// A tree item's image and listed flag, kept in its item data.
int item_image(const QTreeWidgetItem* item);
bool item_listed(const QTreeWidgetItem* item);
void set_item_listed(QTreeWidgetItem* item, bool listed);
QTreeWidgetItem* insert_item(QWidget* tree, QTreeWidgetItem* parent, const std::string& text,
                             int image, bool listed);
void remove_children(QTreeWidgetItem* item);

// The logged-in tree and the current name context; false (reported) when
// no directory context can be made.
bool GetCurrentTreeAndContext(std::string& tree, std::string& context,
                              const NwReporter& reporter = *sheet_dialogs().reporter);
// Whether the logged-in user holds the Supervisor entry right on the
// context object itself; a refusal or a NetWare error is reported.
bool CheckContextRights(const std::string& context,
                        const NwReporter& reporter = *sheet_dialogs().reporter);
// Fills tree with the tree name as root and the path of context below it;
// the context's item (the root for [Root]).
QTreeWidgetItem* InsertContextPath(QWidget* tree, const std::string& tree_name,
                                   const std::string& context);
void InsertListedItems(QWidget* tree, const NwNameList& names, int image, QTreeWidgetItem* parent);
// The dotted name of an item below the root ("SALES.ACME"); "[Root]" for the root.
std::string GetItemFullName(const QTreeWidgetItem* item);
bool IsContainerItem(const QTreeWidgetItem* item);
// The subordinates of context (containers, or objects of one class), as
// names relative to it, in the order found; the first error ends the search
// (its code is returned).
int ListContainers(NWDSContextHandle ctx, NwNameList& list, const std::string& context);
int ListObjectsOfClass(NWDSContextHandle ctx, NwNameList& list, const std::string& context,
                       const std::string& class_name);

// Lists below a container item, for each (class, image), the objects of
// that class in the item's context (class null: the containers).
void ListBelow(QWidget* tree, QTreeWidgetItem* item,
               std::initializer_list<std::pair<const char*, int>> classes, const NwReporter& reporter);
// The rule of every NetWare tree: an item never listed is listed (by list)
// on a double-click; an item whose children only show a path loses them, so
// that the next double-click lists it whole. False when the item was neither.
bool relist_or_forget(QTreeWidgetItem* item, const std::function<void()>& list);

// A directory context for the duration of a scope; reported once when it
// cannot be made.
class DirectoryContext {
 public:
  explicit DirectoryContext(const NwReporter& reporter);
  ~DirectoryContext();
  DirectoryContext(const DirectoryContext&) = delete;
  DirectoryContext& operator=(const DirectoryContext&) = delete;
  bool ok() const { return handle_ != NWCLIENT_ERR_CONTEXT_CREATION; }
  NWDSContextHandle handle() const { return handle_; }
  // Sets the name context; the client's code.
  int set_name_context(const std::string& context);

 private:
  NWDSContextHandle handle_;
};

// --- dialogs ---------------------------------------------------------------------------

class CUiNdsContextDlg : public ui::Dialog {
 public:
  explicit CUiNdsContextDlg(QWidget* parent = nullptr, const NwDialogSetup& setup = sheet_dialogs());
  bool OnInitDialog() override;
  void OnOK() override;
  const std::string& selected_context() const { return selected_; }

 private:
  void OnSelChange();
  void OnDblClk();
  void list_below(QTreeWidgetItem* item, const std::string& context);
  const NwDialogSetup& setup_;
  std::string tree_name_, current_, selected_;
};

// A page of the queue creation sheet: on OK, only the active page checks
// its input and makes its queue.
class NdsQueuePage : public ui::PropertyPage {
 public:
  NdsQueuePage(const NwDialogSetup& setup, int template_id)
      : ui::PropertyPage(setup.module(), template_id), setup_(setup) {}
  bool OnApply() override;
  std::string context;
  std::vector<std::string>* results = nullptr;
  bool initialised = false;

 protected:
  virtual bool Validate() = 0;
  virtual void Create() = 0;
  const NwDialogSetup& setup_;
};

class CUiNdsNuQ : public NdsQueuePage {
 public:
  explicit CUiNdsNuQ(const NwDialogSetup& setup);
  bool OnInitDialog() override;

 private:
  bool Validate() override;
  void Create() override;
  void OnDblClk();
  void list_below(QTreeWidgetItem* item);
};

class CUiNdsBrQ : public NdsQueuePage {
 public:
  explicit CUiNdsBrQ(const NwDialogSetup& setup);
  bool OnInitDialog() override;

 private:
  bool Validate() override;
  void Create() override;
  void OnDblClk();
};

// Makes a directory queue in `context`: a new one on a volume, or one that
// stands for a bindery queue. After OK, results() holds the full name of
// the queue made, or nothing when the creation failed.
class CUiNdsQCreate : public ui::PropertySheet {
 public:
  CUiNdsQCreate(int caption_id, QWidget* parent = nullptr, int initial_page = 0,
                const NwDialogSetup& setup = sheet_dialogs());
  ~CUiNdsQCreate() override;
  int DoModal() override;
  std::string context;
  bool hide_bindery_page = false;
  bool hide_new_queue_page = false;
  const std::vector<std::string>& results() const { return results_; }

 private:
  const NwDialogSetup& setup_;
  std::vector<std::string> results_;
};

// Makes a bindery queue on a file server the user supervises.
class CUiNewQueueDlg : public ui::Dialog {
 public:
  explicit CUiNewQueueDlg(QWidget* parent = nullptr, const NwDialogSetup& setup = sheet_dialogs());
  bool OnInitDialog() override;
  void OnOK() override;
  const std::string& file_server() const { return server_; }
  const std::string& queue_name() const { return queue_; }

 private:
  void OnServerChosen();
  void add_creator_as_user(NWCONN_HANDLE conn, const std::string& queue);
  const NwDialogSetup& setup_;
  std::string server_, queue_;
};

// Tells the user which file servers to attach to.
class CUiConnectServersDlg : public ui::Dialog {
 public:
  CUiConnectServersDlg(const NwNameList& servers, QWidget* parent = nullptr,
                       const NwDialogSetup& setup = sheet_dialogs());
  bool OnInitDialog() override;

 private:
  const NwNameList& servers_;
  const NwDialogSetup& setup_;
};

}  // namespace palvor
