// The user-interface layer: dialogs, property sheets and wizards on Qt 6
// Widgets, in the shape the suite's dialog code expects of an application
// framework.
//
// - A deliverable keeps its resources in one Module: its string table (texts
//   by number), its dialog templates and its help file. Every call that loads a
//   string, builds a dialog or opens help names the module, so texts and
//   templates always come from the deliverable that owns them.
// - A dialog template is a table: template id, caption, and controls with
//   id, kind, text, style and text limit. It is built into widgets with
//   automatic layouts (labels and their fields in aligned columns, group
//   boxes around their controls, wrapped labels as tall as their text, a
//   button row), so it renders as the dialog it describes at any font
//   size; every control is found by its id (GetDlgItem). check_layout finds
//   what a person would see wrong in a built window.
// - Dialog runs modally (DoModal returns IDOK, IDCANCEL or the EndDialog
//   code); PropertySheet and Wizard keep the framework's page rules.
// - Message boxes, help, file dialogs, the wait cursor and the beep go
//   through services that tests record and script; the modal driver fills
//   and closes dialogs by template id when they open, so dialogs opened deep
//   inside the code run headless under QT_QPA_PLATFORM=offscreen.
//
// Texts crossing this layer are UTF-8 (std::string) or QString; records keep
// Windows-1252, converted with platform::text at the record's edge.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/api.h"

class QDialog;
class QPushButton;
class QTabBar;
class QStackedWidget;
class QPainter;
class QTreeWidgetItem;
class QPixmap;
class QColor;
class QMouseEvent;
class QResizeEvent;

namespace platform PLATFORM_API {
class TimerQueue;
}

namespace platform PLATFORM_API { namespace ui {

// ---------------------------------------------------------------------------
// Numbers the dialog code compares against.

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDHELP = 9;
inline constexpr int ID_WIZBACK = 12323;
inline constexpr int ID_WIZNEXT = 12324;
inline constexpr int ID_WIZFINISH = 12325;

// Message box buttons, icons and default button.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONERROR = MB_ICONHAND;
inline constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFMASK = 0xF00;
inline constexpr unsigned MB_SIMPLE_BEEP = 0xFFFFFFFF;  // MessageBeep(-1)

// Wizard buttons (SetWizardButtons).
inline constexpr unsigned PSWIZB_BACK = 0x1;
inline constexpr unsigned PSWIZB_NEXT = 0x2;
inline constexpr unsigned PSWIZB_FINISH = 0x4;
inline constexpr unsigned PSWIZB_DISABLEDFINISH = 0x8;

// Sheet buttons (PressButton).
inline constexpr int PSBTN_BACK = 0;
inline constexpr int PSBTN_NEXT = 1;
inline constexpr int PSBTN_FINISH = 2;
inline constexpr int PSBTN_OK = 3;
inline constexpr int PSBTN_APPLYNOW = 4;
inline constexpr int PSBTN_CANCEL = 5;
inline constexpr int PSBTN_HELP = 6;

// Help commands and the base of the help contexts of dialog templates.
inline constexpr unsigned HELP_CONTEXT = 0x1;
inline constexpr unsigned HELP_QUIT = 0x2;
inline constexpr unsigned HELP_INDEX = 0x3;
inline constexpr unsigned HELP_CONTENTS = 0x3;
inline constexpr unsigned HELP_FINDER = 0xB;
inline constexpr uint32_t HID_BASE_RESOURCE = 0x20000;

// Control styles the template builder honours (the framework's values).
inline constexpr uint32_t WS_TABSTOP = 0x00010000;
inline constexpr uint32_t WS_GROUP = 0x00020000;
inline constexpr uint32_t WS_VSCROLL = 0x00200000;
inline constexpr uint32_t WS_DISABLED = 0x08000000;
inline constexpr uint32_t ES_CENTER = 0x0001;
inline constexpr uint32_t ES_RIGHT = 0x0002;
inline constexpr uint32_t ES_MULTILINE = 0x0004;
inline constexpr uint32_t ES_UPPERCASE = 0x0008;
inline constexpr uint32_t ES_PASSWORD = 0x0020;
inline constexpr uint32_t ES_READONLY = 0x0800;
inline constexpr uint32_t ES_NUMBER = 0x2000;
inline constexpr uint32_t BS_DEFPUSHBUTTON = 0x0001;
inline constexpr uint32_t SS_CENTER = 0x0001;
inline constexpr uint32_t SS_RIGHT = 0x0002;
inline constexpr uint32_t LBS_SORT = 0x0002;
inline constexpr uint32_t CBS_SORT = 0x0100;
inline constexpr uint32_t LVS_REPORT = 0x0001;       // list view with columns and a header
inline constexpr uint32_t LVS_SINGLESEL = 0x0004;    // one item at a time (else several)
inline constexpr uint32_t LVS_SHOWSELALWAYS = 0x0008;
inline constexpr uint32_t LVS_EDITLABELS = 0x0200;   // the first column can be renamed in place
inline constexpr uint32_t LVS_NOSORTHEADER = 0x8000; // header clicks do not sort
inline constexpr uint32_t TVS_HASBUTTONS = 0x0001;
inline constexpr uint32_t TVS_HASLINES = 0x0002;
inline constexpr uint32_t TVS_LINESATROOT = 0x0004;
inline constexpr uint32_t TVS_EDITLABELS = 0x0008;
inline constexpr uint32_t TVS_SHOWSELALWAYS = 0x0020;

// ---------------------------------------------------------------------------
// Dialog templates.

enum class Kind {
  Static,     // text label
  Edit,       // one-line edit (ES_MULTILINE: several lines)
  Button,     // push button; BS_DEFPUSHBUTTON makes it the default
  CheckBox,
  Radio,      // radio buttons form one group from a WS_GROUP one to the next
  GroupBox,   // frame; controls name it in `group` to sit inside
  ComboBox,   // drop-down with an edit part (control id 1001 inside it)
  ComboList,  // drop-down list without an edit part
  ListBox,
  ListView,   // list view in list mode
  Progress,
  Icon,       // system icon named by text: "hand", "question", "exclamation", "asterisk"
  Custom,     // a registered window class, named by window_class
  Spin,       // up-down control bound to its buddy edit: `buddy`, else the control before it
  Address,    // four number parts with dots between them in one frame; `parts` names the
              // ids of the four part edits (each an edit of its own)
  TreeView,
  Picture,    // a picture named by text: a standard picture ("computer", "printer",
              // "network", "folder", "information" ...) or an SVG/PNG file or resource path
};

enum class Place {
  Below,      // a new row under the previous control (default)
  Beside,     // on the row of the previous control
  ButtonRow,  // the button row at the bottom (IDOK, IDCANCEL and IDHELP go there unasked)
};

// Written with designated initializers, in this order:
// {.id = 1000, .kind = Kind::Edit, .limit = 15, .place = Place::Beside}
struct ControlSpec {
  int id = 0;
  Kind kind = Kind::Static;
  std::string text{};
  uint32_t style = 0;
  int limit = 0;                 // text limit of an edit; 0 leaves the widget's own
  std::string window_class{};    // Kind::Custom
  int group = 0;                 // id of the group box that holds the control; 0 none
  Place place = Place::Below;
  int width = 0;                 // dialog units; 0 takes the natural size
  int height = 0;
  bool hidden = false;
  int buddy = 0;                 // Kind::Spin: id of its edit; 0 the control before it
  std::vector<int> parts{};      // Kind::Address: ids of the four part edits
};

struct DialogTemplate {
  int id = 0;
  std::string caption{};
  int width = 0;   // dialog units (minimum size); 0 takes the natural size
  int height = 0;
  std::vector<ControlSpec> controls{};
};

struct StringEntry {
  int id;
  const char* text;  // UTF-8
};

// A deliverable's resources: string table, dialog templates, help file.
// Build it once (a function-local static) and keep it read-only after.
// Every module alive in the process is listed by modules(), so checks that
// cover every dialog (the layout check) find the templates by themselves.
class Module {
 public:
  Module(std::string name, std::vector<StringEntry> strings,
         std::vector<DialogTemplate> templates = {}, std::string help_file = {});
  Module(const Module& other);
  Module& operator=(const Module& other) = default;
  ~Module();

  const std::string& name() const { return name_; }
  // The string with that number; empty when the table has none.
  std::string string(int id) const;
  QString qstring(int id) const;
  bool has_string(int id) const;
  const DialogTemplate* find_template(int id) const;
  void add_template(DialogTemplate t);
  // Template ids in ascending order.
  std::vector<int> template_ids() const;
  // The help file that Help buttons and WinHelp calls of this module open.
  const std::string& help_file() const { return help_file_; }
  void set_help_file(std::string f) { help_file_ = std::move(f); }
  // Caption of this module's message boxes (the application's name).
  const std::string& title() const { return title_; }
  void set_title(std::string t) { title_ = std::move(t); }
  // Bitmap resources: packed device-independent bitmaps (header, colour
  // table, bits) by number; null when the module has none of that number.
  void add_bitmap(int id, std::vector<uint8_t> packed_dib);
  const std::vector<uint8_t>* bitmap(int id) const;

 private:
  std::string name_;
  std::map<int, std::string> strings_;
  std::map<int, DialogTemplate> templates_;
  std::map<int, std::vector<uint8_t>> bitmaps_;
  std::string help_file_;
  std::string title_;
};

// The modules of the process: those built so far, after the getters that
// libraries registered (ModuleRegistrar) have built theirs.
std::vector<Module*> modules();

// Registers a deliverable's resource getter when its library loads, so that
// its module is listed even before the deliverable first uses it:
//   static const platform::ui::ModuleRegistrar registered(&resources);
class ModuleRegistrar {
 public:
  explicit ModuleRegistrar(Module& (*getter)());
};

// Window classes that templates name as custom controls ("BrellocIpAddr").
// Names compare without case. The factory gets the parent and the spec (its
// id, text, style, size) and returns the new widget, or null to refuse.
using ControlFactory = std::function<QWidget*(QWidget* parent, const ControlSpec& spec)>;
bool register_window_class(const std::string& name, ControlFactory factory);
bool unregister_window_class(const std::string& name);
bool is_window_class_registered(const std::string& name);
// Creates a widget of a registered class; null when the class is unknown.
QWidget* create_window(const std::string& name, QWidget* parent, const ControlSpec& spec);

// Text formatting for the suite's message formats.
// - printf-style inserts, taken in order: %d %i %u %x %X %o %s %c %f %e %g
//   and %%, with the flags - + space # 0, a width and a precision (%-12s,
//   %02d, %.3f, %5.1f); length modifiers (l, h, ll, I64) are accepted and
//   ignored, since the arguments are typed.
// - numbered inserts as the system's message tables write them: %1 to %99,
//   a string unless a printf format follows between exclamation marks
//   (%1!s!, %2!u!, %1!x!, %3!-10s!, %1!.2f!); %0 ends the text.
// Arguments are typed, so an insert that does not match its argument, or a
// number beyond the arguments given, prints "?" instead of reading memory;
// text that is no conversion (%q) stays as written. %u and %x of a negative
// number print its 32-bit two's complement. %f takes a double or an integer.
using FormatArg = std::variant<long long, std::string, double>;
std::string format_message(std::string_view fmt, std::initializer_list<FormatArg> args);
inline FormatArg farg(long long v) { return v; }

// Creates the QApplication when the process has none (libraries called from
// a host without one). Without a display, Qt's offscreen platform is used.
// False when the process has a non-widget Qt application.
bool ensure_application();
bool is_ui_thread();

// ---------------------------------------------------------------------------
// Dialogs and pages.

class DialogBase;

enum class Notify { Clicked, Changed, EditChange, SelChange, DblClk, EndLabelEdit };

// Handles attached to a template control after construction (the
// validating edits, the domain list box ...).
class ControlHandle {
 public:
  virtual ~ControlHandle();  // out of line: its vtable lives in this layer alone
  virtual bool SubclassWidget(QWidget* w) = 0;
  virtual QWidget* GetWidget() const = 0;
  bool SubclassDlgItem(int id, DialogBase& parent);
};

// Moves data between a dialog's controls and its members (UpdateData).
class DataExchange {
 public:
  DataExchange(DialogBase& dlg, bool save) : dlg_(dlg), save_(save) {}
  bool save() const { return save_; }
  DialogBase& dialog() { return dlg_; }
  bool failed() const { return failed_; }
  // Marks the exchange failed and puts the focus on control id.
  void Fail(int id);

 private:
  DialogBase& dlg_;
  bool save_;
  bool failed_ = false;
};

void DDX_Text(DataExchange& dx, int id, std::string& value);
void DDX_Text(DataExchange& dx, int id, int& value);  // refuses text that is not a number
void DDX_Check(DataExchange& dx, int id, int& value);
void DDX_Radio(DataExchange& dx, int first_id, int& index);  // -1 when none is checked
void DDX_CBIndex(DataExchange& dx, int id, int& index);
void DDX_CBString(DataExchange& dx, int id, std::string& value);
void DDX_LBIndex(DataExchange& dx, int id, int& index);
void DDX_Control(DataExchange& dx, int id, ControlHandle& control);

// What dialogs and pages share: the widgets built from a template, controls
// by id, notifications, data exchange and window timers.
class DialogBase {
 public:
  DialogBase(Module& module, int template_id);
  virtual ~DialogBase();
  DialogBase(const DialogBase&) = delete;
  DialogBase& operator=(const DialogBase&) = delete;

  // Named so that a deliverable's own module() stays in sight inside its
  // dialog classes.
  Module& GetModule() const { return module_; }
  int template_id() const { return template_id_; }
  // The built window, null before it is created and after it is destroyed.
  QWidget* widget() const { return widget_; }
  bool is_created() const { return widget_ != nullptr; }

  QWidget* GetDlgItem(int id) const;
  template <class T>
  T* item(int id) const { return dynamic_cast<T*>(GetDlgItem(id)); }
  std::string GetDlgItemText(int id) const;
  void SetDlgItemText(int id, std::string_view text);
  int GetDlgItemInt(int id, bool* ok = nullptr) const;
  void SetDlgItemInt(int id, int value);
  void CheckDlgButton(int id, int check);
  int IsDlgButtonChecked(int id) const;
  void CheckRadioButton(int first_id, int last_id, int check_id);
  int GetCheckedRadioButton(int first_id, int last_id) const;  // 0 when none
  void EnableDlgItem(int id, bool enable);
  void ShowDlgItem(int id, bool show);
  void GotoDlgCtrl(int id);
  // Clicks a button as the user would (nothing when it is disabled or hidden).
  bool ClickDlgItem(int id);

  bool UpdateData(bool save = true);
  virtual void DoDataExchange(DataExchange& /*dx*/) {}
  // Default: UpdateData(false); true.
  virtual bool OnInitDialog();
  // A control's notification; default runs what MapCommand registered.
  virtual bool OnCommand(int id, Notify code);
  void MapCommand(int id, Notify code, std::function<void()> handler);

  // Window timers, run on the user-interface thread; they go through
  // platform::clock, so a fake clock drives them in tests.
  void SetTimer(int id, unsigned period_ms);
  void KillTimer(int id);
  virtual void OnTimer(int /*id*/) {}

  // Painting over the window's own background (pictures, frames), called
  // with a painter on the built window each time it paints.
  virtual void OnPaint(QPainter& /*painter*/) {}

  // A label renamed in place in list or tree view id (item: the row of a
  // list, -1 in a tree): false refuses the new text and the old one stays;
  // text may be changed. Default: accepted. Notify::EndLabelEdit follows an
  // accepted edit.
  virtual bool OnEndLabelEdit(int /*id*/, int /*item*/, std::string& /*text*/) { return true; }

  // Builds the widgets into parent (or as a top-level window) without
  // running a modal loop; false when the template or a window class is
  // missing. OnInitDialog runs unless told not to.
  bool Create(QWidget* parent = nullptr, bool init = true);
  void DestroyWindow();

 protected:
  // Builds the template into w; the Dialog and PropertyPage classes call it.
  bool Build(QWidget* w);
  void SetWidget(QWidget* w) { widget_ = w; }
  void dispatch(int id, Notify code);
  virtual void OnDestroyWindow() {}

 private:
  friend class TemplateBuilder;
  friend class PropertySheet;
  Module& module_;
  int template_id_;
  QPointer<QWidget> widget_;
  std::map<int, QWidget*> items_;
  std::multimap<std::pair<int, Notify>, std::function<void()>> handlers_;
  std::unique_ptr<platform::TimerQueue> timers_;
  std::map<int, uint64_t> timer_ids_;
  std::shared_ptr<int> alive_;
};

// The common face of what runs modally, handed to the modal driver.
class ModalWindow {
 public:
  virtual ~ModalWindow() = default;
  // The key the modal driver knows it by: a dialog's template id, a sheet's id.
  virtual int modal_id() const = 0;
  virtual QWidget* window() const = 0;
  virtual void EndDialog(int result) = 0;
  template <class T>
  T& as() { return dynamic_cast<T&>(*this); }
  // Saves the window as a PNG (see save_screenshot).
  bool SaveScreenshot(const std::string& name) const;
};

// A modal dialog built from a template.
class Dialog : public DialogBase, public ModalWindow {
 public:
  Dialog(Module& module, int template_id, QWidget* parent = nullptr);
  ~Dialog() override;

  // Builds the dialog, runs OnInitDialog and the modal loop; returns the
  // EndDialog code, -1 when the dialog cannot be built.
  virtual int DoModal();
  void EndDialog(int result) override;
  int modal_id() const override { return template_id(); }
  QWidget* window() const override { return widget(); }
  bool is_running() const { return running_; }

  // Default: UpdateData(true), then EndDialog(IDOK).
  virtual void OnOK();
  virtual void OnCancel();  // EndDialog(IDCANCEL)
  virtual void OnHelp();    // the module's help file, context HID_BASE_RESOURCE + template id
  bool OnCommand(int id, Notify code) override;

 private:
  friend class DialogWindow;
  QWidget* parent_;
  bool running_ = false;
  bool end_requested_ = false;
  int result_ = IDCANCEL;
};

class PropertySheet;

class PropertyPage : public DialogBase {
 public:
  // caption_id: string of the tab title; 0 takes the template's caption.
  PropertyPage(Module& module, int template_id, int caption_id = 0);
  ~PropertyPage() override;

  virtual bool OnSetActive();   // false refuses: the sheet moves on in the direction of travel
  virtual bool OnKillActive();  // false keeps the page (default: UpdateData(true))
  virtual void OnOK() {}
  virtual void OnCancel() {}
  virtual bool OnApply();       // default: OnOK(), true
  virtual void OnReset();       // default: OnCancel()
  virtual bool OnQueryCancel() { return true; }
  // 0 goes to the next (previous) page in order, -1 stays, any other value is
  // the template id of the page to go to.
  virtual int OnWizardBack() { return 0; }
  virtual int OnWizardNext() { return 0; }
  virtual bool OnWizardFinish() { return true; }
  void SetModified(bool changed = true);
  bool IsModified() const { return modified_; }

  PropertySheet* GetParentSheet() const { return sheet_; }
  // The tab title the page was given (caption id or template caption).
  std::string GetTitle() const;
  // Help context of the page's Help button (a page may name its own).
  virtual uint32_t help_context() const { return HID_BASE_RESOURCE + static_cast<uint32_t>(template_id()); }
  // Whether the page's window was created (displayed at least once) in the current run.
  bool was_displayed() const { return is_created(); }

 private:
  friend class PropertySheet;
  int caption_id_;
  PropertySheet* sheet_ = nullptr;
  bool modified_ = false;
};

// A property sheet with the framework's rules: pages are created and
// initialised when first displayed; a page can refuse to be left; OK checks
// the active page, then runs OK on the pages that were displayed, in page
// order; pages can be added, removed and replaced while the sheet runs; no
// Apply button unless asked for. Pages are not owned.
class PropertySheet : public ModalWindow {
  friend class PropertyPage;

 public:
  PropertySheet(Module& module, int caption_id, QWidget* parent = nullptr, int select_page = 0);
  PropertySheet(Module& module, std::string caption, QWidget* parent = nullptr,
                int select_page = 0);
  ~PropertySheet() override;
  PropertySheet(const PropertySheet&) = delete;
  PropertySheet& operator=(const PropertySheet&) = delete;

  Module& GetModule() const { return module_; }
  void AddPage(PropertyPage* page);
  void InsertPage(int index, PropertyPage* page);
  void RemovePage(PropertyPage* page);
  void RemovePage(int index);
  // Puts new_page in old_page's place; old_page is removed.
  bool ReplacePage(PropertyPage* old_page, PropertyPage* new_page);
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  PropertyPage* GetPage(int index) const;
  int GetPageIndex(const PropertyPage* page) const;  // -1 when absent
  PropertyPage* GetActivePage() const;
  int GetActiveIndex() const;
  // Moves to a page as a click on its tab does (the active page may refuse).
  bool SetActivePage(int index);
  bool SetActivePage(PropertyPage* page);

  // Window title; while it runs also shown at once.
  void SetTitle(const std::string& title);
  std::string GetTitle() const { return title_; }
  // A page's tab title (the title above the page in a wizard).
  void SetPageTitle(PropertyPage* page, const std::string& title);
  std::string GetPageTitle(const PropertyPage* page) const;

  void SetWizardMode();
  bool IsWizardMode() const { return wizard_; }
  void SetWizardButtons(unsigned flags);
  unsigned GetWizardButtons() const { return wizard_buttons_; }
  void SetApplyButton(bool show) { show_apply_ = show; }
  void SetHelpButton(bool show) { show_help_ = show; }
  // Whether a sheet button is there and enabled (tests and the driver).
  bool IsButtonEnabled(int psbtn) const;

  // Runs the sheet: IDOK or IDCANCEL; ID_WIZFINISH or IDCANCEL in wizard mode.
  virtual int DoModal();
  virtual bool OnInitDialog() { return true; }
  // Presses a sheet button as the user would; false when it is absent or disabled.
  bool PressButton(int psbtn);
  void EndDialog(int result) override;
  int modal_id() const override { return id_; }
  // The key of this sheet in the modal driver (default: its caption id).
  void set_modal_id(int id) { id_ = id; }
  QWidget* window() const override;
  bool is_running() const { return running_; }

 private:
  struct Entry {
    PropertyPage* page;
    std::string title;
    QWidget* holder;
  };
  int index_of(const PropertyPage* p) const;
  int index_of_template(int template_id) const;
  bool activate(int index, int direction);
  bool switch_to(int index, int direction);
  void show(PropertyPage* page);
  void detach(int index);
  void update_buttons();
  bool apply_displayed();
  void on_ok();
  void on_apply();
  void on_cancel();
  void on_back();
  void on_next();
  void on_finish();
  void on_help();
  void on_tab(int index);
  void build();
  QWidget* make_holder() const;
  static QSize laid_out_size(const PropertyPage& page, QWidget* dlg);
  void fit();

  Module& module_;
  QWidget* parent_;
  int id_;
  std::string title_;
  std::vector<Entry> pages_;
  PropertyPage* active_ = nullptr;
  int select_page_;
  bool wizard_ = false;
  unsigned wizard_buttons_ = PSWIZB_BACK | PSWIZB_NEXT;
  bool show_apply_ = false;
  bool show_help_ = false;
  bool running_ = false;
  bool end_requested_ = false;
  int result_ = IDCANCEL;
  bool in_tab_change_ = false;
  QPointer<QDialog> dlg_;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  int activating_ = 0;
  std::map<int, QPushButton*> buttons_;
};

// A property sheet in wizard mode: Back, Next and Finish set by the pages.
class Wizard : public PropertySheet {
 public:
  Wizard(Module& module, int caption_id, QWidget* parent = nullptr, int select_page = 0);
  Wizard(Module& module, std::string caption, QWidget* parent = nullptr, int select_page = 0);
};

// Moves the focus to the control after (or before) w in its window's tab
// order, skipping w's own children (the framework's WM_NEXTDLGCTL).
void focus_next_control(QWidget* w, bool previous = false);

// List helpers with the framework's semantics: AddString honours a sorted
// style; item data is a 32-bit value; FindStringExact ignores case; -1 when
// nothing matches.
int AddString(QWidget* list_or_combo, const std::string& text);
int InsertString(QWidget* list_or_combo, int index, const std::string& text);
int FindStringExact(QWidget* list_or_combo, const std::string& text);
bool SetItemData(QWidget* list_or_combo, int index, uint32_t data);
std::optional<uint32_t> GetItemData(QWidget* list_or_combo, int index);
int GetCount(QWidget* list_or_combo);
int GetCurSel(QWidget* list_or_combo);
bool SetCurSel(QWidget* list_or_combo, int index);  // -1 clears
std::string GetItemText(QWidget* list_or_combo, int index);

// Item data that holds a pointer (list boxes, combo boxes, list views).
bool SetItemDataPtr(QWidget* list, int index, void* data);
void* GetItemDataPtr(QWidget* list, int index);  // null when there is none

// --- control kinds ---------------------------------------------------------

// An up-down control: two arrows beside its buddy edit that step the number
// in the edit through a range. The arrow keys in the buddy step it too. A
// number outside the range is brought into it by the next step.
class UpDown : public QWidget {
 public:
  explicit UpDown(QWidget* parent = nullptr);
  // Either order of the bounds (low above high steps downwards on Up).
  void SetRange(int low, int high);
  std::pair<int, int> GetRange() const { return {low_, high_}; }
  // Sets the buddy's number (brought into the range).
  void SetPos(int pos);
  // The buddy's number; the nearer bound when it is not a number in range.
  int GetPos() const;
  void SetBuddy(QWidget* buddy);
  QWidget* GetBuddy() const { return buddy_; }
  // Steps as n clicks on the up (n > 0) or down arrow do.
  void Step(int n);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> buddy_;
  int low_ = 0;
  int high_ = 100;
};

// The look of an address: number fields in one edit frame with dots between
// them. The fields are children of the box, frameless and centred; the box
// places and paints around them. The IP address control and the address
// rows of dialog templates are both drawn by it.
class AddressBox : public QWidget {
 public:
  explicit AddressBox(QWidget* parent = nullptr);
  // Takes the fields (usually four) in order.
  void SetFields(const std::vector<QWidget*>& fields);
  const std::vector<QWidget*>& fields() const { return fields_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // Whether the fields show as greyed: the box or every field disabled.
  virtual bool greyed() const;
  // Puts the field background to match greyed(); call after it changes.
  void apply_colours();
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRect inner() const;
  std::vector<QWidget*> fields_;
  std::vector<QRect> dots_;
};

// Pictures of one size that tree and list views draw by index.
class ImageList {
 public:
  explicit ImageList(int width = 16, int height = 16) : size_(width, height) {}
  // Adds a bitmap; a strip as wide as several images adds each. Pixels of
  // mask colour are transparent. Returns the index of the first, -1 when empty.
  int Add(const QPixmap& bitmap, const QColor& mask);
  int Add(const QIcon& icon);
  int GetImageCount() const { return static_cast<int>(images_.size()); }
  QIcon icon(int index) const;
  QSize size() const { return size_; }

 private:
  QSize size_;
  std::vector<QIcon> images_;
};

// Gives a list view or tree view its images (copied).
void SetImageList(QWidget* view, const ImageList& images);

// Report-mode list views (LVS_REPORT): columns with a header that sorts on
// a click (unless LVS_NOSORTHEADER), small images, several selected items
// (unless LVS_SINGLESEL) and, with LVS_EDITLABELS, labels renamed in place.
// Items are addressed by their row as shown. The list helpers above
// (InsertString, GetCount, GetCurSel, SetItemData ...) work on them too.
int InsertColumn(QWidget* list, int column, const std::string& heading, int width_px = -1);
int InsertItem(QWidget* list, int index, const std::string& text, int image = -1);
bool SetItemText(QWidget* list, int index, int column, const std::string& text);
std::string GetItemText(QWidget* list, int index, int column);
bool SetItemImage(QWidget* list, int index, int image);
bool DeleteItem(QWidget* list, int index);
void DeleteAllItems(QWidget* list);
std::vector<int> GetSelectedItems(QWidget* list);
bool SetItemSelected(QWidget* list, int index, bool selected);
// Opens the in-place editor on the item's label; false without LVS_EDITLABELS.
bool EditLabel(QWidget* list, int index);

// Tree views: items are QTreeWidgetItem; null parent is the root.
QTreeWidgetItem* InsertTreeItem(QWidget* tree, QTreeWidgetItem* parent, const std::string& text,
                                int image = -1, int selected_image = -1);
void SetTreeItemData(QTreeWidgetItem* item, uintptr_t data);
uintptr_t GetTreeItemData(const QTreeWidgetItem* item);
QTreeWidgetItem* GetSelectedTreeItem(QWidget* tree);

// --- the layout check ------------------------------------------------------

// What a person would see wrong in a window.
struct LayoutFault {
  enum Kind {
    OutsideParent,  // a control lies (partly) outside its parent or over a group's title
    Overlap,        // two sibling controls overlap
    ClippedText,    // a label's, button's or title's text does not fit its widget
    NoCaption,      // the window has no caption
    Resized,        // a sheet or wizard changed its size between pages
  };
  Kind kind;
  std::string what;  // the controls named by id ("ctl_1148") or class, and how
};
// Checks a shown, laid-out window (a dialog, a sheet or a page) and every
// control in it; empty when nothing is wrong.
std::vector<LayoutFault> check_layout(QWidget* window);
std::string describe(const std::vector<LayoutFault>& faults);

// Every screenshot is also a layout check of the live window it shows (its
// texts as set at that moment): save_screenshot hands the faults it finds,
// one short line each naming the window, to the reporter. By default they
// go to standard error; the gui tests set one that fails the running test.
// Returns the reporter it replaces.
using LayoutReporter = std::function<void(const std::string& report)>;
LayoutReporter set_layout_reporter(LayoutReporter reporter);

// ---------------------------------------------------------------------------
// Services that tests record and script.

struct MessageRecord {
  std::string text{};
  std::string caption{};
  unsigned flags;
  uint32_t help_id;
  int string_id;  // 0 when the box was given its text
  int answer;
};

class MessageService {
 public:
  // Shows a message box; returns the button pressed (IDOK, IDYES ...).
  int Show(const std::string& text, const std::string& caption, unsigned flags,
           uint32_t help_id = 0);
  // The text of string id of module, captioned with the module's title.
  int Show(const Module& module, int string_id, unsigned flags, uint32_t help_id = 0);

  // Recording: boxes are logged and answered from the script instead of
  // shown; with no scripted answer the default button answers.
  void set_recording(bool on);
  bool recording() const;
  void Script(int answer);
  std::vector<MessageRecord> log() const;
  void clear();

 private:
  int record(MessageRecord r);
  mutable std::mutex mu_;
  bool recording_ = false;
  std::deque<int> answers_;
  std::vector<MessageRecord> log_;
};
MessageService& messages();
// The answer of the default button of a set of message box flags.
int default_answer(unsigned flags);

struct HelpRecord {
  std::string file;
  unsigned command;
  uint32_t data;
};

class HelpService {
 public:
  // Opens help: the file's topic for data under HELP_CONTEXT. Help files are
  // looked for as HTML (help/<name>.html in the program folder); true when
  // opened or recorded.
  bool WinHelp(const std::string& file, unsigned command, uint32_t data);
  void set_recording(bool on);
  std::vector<HelpRecord> log() const;
  void clear();

 private:
  mutable std::mutex mu_;
  bool recording_ = false;
  std::vector<HelpRecord> log_;
};
HelpService& help();

struct FileDialogRequest {
  bool save = false;          // Save As rather than Open
  std::string title;
  std::string filter;         // "Update Files (*.bin)|*.bin|All Files (*.*)|*.*||"
  std::string initial_dir;
  std::string initial_file;
  std::string default_ext;
  QWidget* parent = nullptr;
};

class FileDialogService {
 public:
  // The chosen path, nullopt when cancelled.
  std::optional<std::string> Run(const FileDialogRequest& request);
  void set_recording(bool on);
  // Next answer of a recorded dialog; nullopt answers Cancel.
  void Script(std::optional<std::string> answer);
  std::vector<FileDialogRequest> log() const;
  void clear();

 private:
  mutable std::mutex mu_;
  bool recording_ = false;
  std::deque<std::optional<std::string>> answers_;
  std::vector<FileDialogRequest> log_;
};
FileDialogService& file_dialogs();
// "A (*.x)|*.x|B (*.*)|*.*||" in Qt's form "A (*.x);;B (*)".
QString qt_file_filter(const std::string& filter);

// The hourglass while something long runs on the user-interface thread.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  static int depth();       // wait cursors now shown
  static int shown_count();  // times one was shown since the last reset
  static void reset_count();
};

void MessageBeep(unsigned type);
std::vector<unsigned> beeps();  // beeps since the last clear_beeps
void clear_beeps();

// The system's network connection dialog for disk resources: a folder
// (\\server\share) and, to connect as another user, that user's name and
// password. OK hands what was entered to connect (the redirector's
// connection call), which answers a Windows error number; on an error its
// text is shown and the dialog stays open for another try. The password is
// wiped from the entry and cleared from its edit after every try; it is
// never logged. IDOK once connected, IDCANCEL when cancelled, -1 when the
// dialog cannot be shown. Its template is kConnectionDialog of
// connection_module(); folder, user and password are its edits 1001, 1003
// and 1005.
struct NetworkConnectionEntry {
  std::string folder;
  std::string user;
  std::string password;
};
inline constexpr int kConnectionDialog = 32040;
Module& connection_module();
int ConnectionDialog(QWidget* owner, const std::string& folder,
                     const std::function<int32_t(const NetworkConnectionEntry&)>& connect);

// ---------------------------------------------------------------------------
// The modal driver: when a modal window opens whose id a test named, the
// test's function runs on it (fills it, presses a button). With the driver
// on, a modal window that nobody expected is closed with IDCANCEL and noted.

class FrameWindow;
struct CommandState;

class ModalDriver {
 public:
  using Handler = std::function<void(ModalWindow&)>;
  // Runs once, for the next window with this id (several queue in order).
  void Expect(int id, Handler handler);
  // Runs for every window with this id that no Expect claims.
  void Always(int id, Handler handler);
  void set_active(bool on);
  bool active() const { return active_; }
  // Ids of the modal windows opened, in order.
  std::vector<int> opened() const { return opened_; }
  // Ids of windows closed because nobody expected them.
  std::vector<int> unexpected() const { return unexpected_; }
  // Expectations not yet met.
  size_t pending() const;
  void reset();

  // A main window (ui_frame.h) as the user works it: a command by id as a
  // click on its menu item or button, run only when it shows enabled; and
  // the state of a menu item (after its menu opened) or toolbar button.
  bool Command(FrameWindow& frame, int id);
  CommandState MenuState(FrameWindow& frame, int id);
  CommandState ToolState(FrameWindow& frame, int id);

  // Called by the modal windows as they open: schedules the handler or
  // ends the window. Returns false when the window was ended at once.
  bool on_open(ModalWindow& w);

 private:
  bool active_ = false;
  std::map<int, std::deque<Handler>> once_;
  std::map<int, Handler> always_;
  std::vector<int> opened_;
  std::vector<int> unexpected_;
};
ModalDriver& driver();

// Turns the driver and every service's recording on for a test, and off
// (and cleared) again at the end.
class ScopedUiTest {
 public:
  ScopedUiTest();
  ~ScopedUiTest();
  ModalDriver& driver() { return ui::driver(); }
};

// Key presses as the user types them, sent to w (the focus widget of w's
// window when w is null).
void type_text(QWidget* w, std::string_view utf8);
void press_key(QWidget* w, int qt_key, Qt::KeyboardModifiers mods = Qt::NoModifier);

// ---------------------------------------------------------------------------
// Worker threads.

// Runs fn on the user-interface thread and waits for it to finish (at once
// when called there). context, when given, must live on that thread; if it
// is destroyed before the call runs, fn does not run. False when fn did not
// run. The user-interface thread must be running its event loop and must not
// be waiting for the caller.
bool run_on_ui_thread(const std::function<void()>& fn, QObject* context = nullptr);

// Each library that calls it keeps its own instances (none exports them).
template <class R>
[[gnu::visibility("hidden")]] std::optional<R> call_on_ui_thread(const std::function<R()>& fn, QObject* context = nullptr) {
  std::optional<R> result;
  run_on_ui_thread([&] { result = fn(); }, context);
  return result;
}

// Queues fn to run on the user-interface thread and returns at once.
void post_to_ui_thread(std::function<void()> fn, QObject* context = nullptr);

// ---------------------------------------------------------------------------
// Screenshots for people to look at what tests built.

// The folder screenshots go to: $BRELLOC_SCREENSHOT_DIR, else
// <system root>/screenshots.
std::string screenshot_dir();
// Saves w as PNG; a relative name goes into screenshot_dir() (".png" added
// when missing), and checks the layout of w's window (set_layout_reporter).
// False when it could not be written.
bool save_screenshot(const QWidget* w, const std::string& name);

}  // namespace ui
}  // namespace platform
