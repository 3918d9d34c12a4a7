// Programs on the user-interface layer: the application object, a document
// with its views, the main window (menus, toolbars, status bar, a splitter of
// views), pop-up menus, accelerators, command routing with update handlers,
// the idle handler, window timers, the About box, printing and print preview.
//
// - Commands are numbers. A menu item, a toolbar button and an accelerator
//   that carry the same id run the same command. The main window routes a
//   command to the active view, the view's document, the frame itself and the
//   application, in that order; the first that has a handler for the id runs
//   it.
// - Update handlers decide how a command shows (enabled, checked, text). They
//   are routed as commands are; a command nobody handles shows disabled.
//   Menus ask just before they open, toolbars and status bar panes when the
//   program goes idle.
// - Menus, toolbars and accelerator tables are resources of the program's
//   Module, by resource id, written as tables as dialog templates are.
// - The idle handler runs when the event queue has emptied, with a count that
//   starts at 0 after every message (input, a command, a timer tick) and
//   grows with every idle call, until the handler asks for no more.
// - Window timers run on platform::clock's timer queue, so a fake clock drives
//   them in tests; their ticks arrive on the user-interface thread.
// - Printing goes through QPrinter (PDF files in tests): a PrintContext draws
//   in device pixels as the suite's printing code expects, and a View prints
//   page by page with the framework's OnPreparePrinting / OnBeginPrinting /
//   OnPrint / OnEndPrinting steps, or shows the same pages in print preview.
#pragma once

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QImage>
#include <QMainWindow>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"

class QMenu;
class QMenuBar;
class QAction;
class QToolBar;
class QToolButton;
class QStatusBar;
class QLabel;
class QSplitter;
class QPainter;
class QPrinter;
class QFont;
class QImage;

namespace platform PLATFORM_API {
class TimerQueue;
class Clock;
}

namespace platform PLATFORM_API { namespace ui {

// ---------------------------------------------------------------------------
// Command ids of the framework's own commands (the suite's menus use them).

inline constexpr int ID_SEPARATOR = 0;
inline constexpr int ID_FILE_PRINT_SETUP = 57606;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_FILE_PRINT_DIRECT = 57608;
inline constexpr int ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_HELP_FINDER = 57667;
inline constexpr int ID_CONTEXT_HELP = 57669;
inline constexpr int ID_HELP = 57670;
inline constexpr int ID_DEFAULT_HELP = 57671;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;
inline constexpr int ID_INDICATOR_CAPS = 59137;
inline constexpr int ID_INDICATOR_NUM = 59138;
inline constexpr int ID_INDICATOR_SCRL = 59139;
inline constexpr int ID_VIEW_TOOLBAR = 59392;
// Help contexts of commands, and help shown as a pop-up.
inline constexpr uint32_t HID_BASE_COMMAND = 0x10000;
inline constexpr unsigned HELP_CONTEXTPOPUP = 0x8;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;
// Commands of the print preview's own bar.
inline constexpr int AFX_ID_PREVIEW_CLOSE = 58880;
inline constexpr int AFX_ID_PREVIEW_NEXT = 58881;
inline constexpr int AFX_ID_PREVIEW_PREV = 58882;
inline constexpr int AFX_ID_PREVIEW_PRINT = 58883;

// ---------------------------------------------------------------------------
// Menus, toolbars and accelerators as resources.

// One menu item: a command (id and text), a pop-up (text and items) or a
// separator ({} : no id, no text, no items). Texts mark the mnemonic with
// '&'; "\t" puts the accelerator's name on the right ("&Print\tCtrl+P").
struct MenuItem {
  int id = 0;
  std::string text{};
  std::vector<MenuItem> items{};
  bool is_separator() const { return id == 0 && text.empty() && items.empty(); }
  bool is_popup() const { return !items.empty(); }
};

// A menu bar (its items are the pop-ups along the bar), or a set of pop-ups
// of which a context menu shows one.
struct MenuTemplate {
  int id = 0;
  std::vector<MenuItem> items{};
};

enum class ButtonStyle {
  Button,
  Check,     // stays down while checked
  DropDown,  // a drop-down arrow beside the button: the pop-up `menu` (a menu id), item `popup`
};

// A toolbar button. Its tool tip and fly-by status text come from the
// module's string of the command id, "fly-by text\ntool tip". id 0 is a
// separator.
struct ToolButtonSpec {
  int id = 0;
  std::string text{};     // text under the picture (large buttons); empty: none
  std::string picture{};  // a picture name (see ToolBar), empty: the text's first letter
  ButtonStyle style = ButtonStyle::Button;
  int menu = 0;           // DropDown: menu resource id
  int popup = 0;          // DropDown: index of the pop-up in that menu
};

struct ToolBarTemplate {
  int id = 0;
  int image_size = 16;  // pixels, square
  std::vector<ToolButtonSpec> buttons{};
};

// An accelerator: a key sequence as Qt writes it ("Ctrl+P", "F6",
// "Shift+F1") and the command it sends.
struct Accelerator {
  std::string keys;
  int id;
};

struct AcceleratorTable {
  int id = 0;
  std::vector<Accelerator> entries{};
};

// Resources are kept per module; a program adds them once at start.
void add_menu(Module& module, MenuTemplate menu);
const MenuTemplate* find_menu(const Module& module, int id);
void add_toolbar(Module& module, ToolBarTemplate toolbar);
const ToolBarTemplate* find_toolbar(const Module& module, int id);
void add_accelerators(Module& module, AcceleratorTable table);
const AcceleratorTable* find_accelerators(const Module& module, int id);

// ---------------------------------------------------------------------------
// Command routing.

// How a command shows: what an update handler sets. A handler that sets
// nothing leaves the command enabled.
class CmdUI {
 public:
  explicit CmdUI(int id) : id_(id) {}
  int id() const { return id_; }
  void Enable(bool on = true) { enabled_ = on; }
  // 0 unchecked, 1 checked, 2 indeterminate (shown checked).
  void SetCheck(int check = 1) { checked_ = check; }
  void SetText(std::string text) { text_ = std::move(text); }

  bool enabled() const { return enabled_; }
  std::optional<int> checked() const { return checked_; }
  const std::optional<std::string>& text() const { return text_; }

 private:
  int id_;
  bool enabled_ = true;
  std::optional<int> checked_;
  std::optional<std::string> text_;
};

// What a command looks like to the user, read back from the menu item,
// toolbar button or pane that shows it.
struct CommandState {
  bool present = false;  // a menu item or button with that id exists
  bool enabled = false;
  bool checked = false;
  std::string text{};    // the item's text as shown ("&" marks kept)
  bool operator==(const CommandState&) const = default;
};

// Anything that handles commands: tables of command and update handlers by
// id. Routing passes a command on along the chain (RouteCommand); the
// default chain is this object alone.
class CommandTarget {
 public:
  CommandTarget() = default;
  virtual ~CommandTarget() = default;
  CommandTarget(const CommandTarget&) = delete;
  CommandTarget& operator=(const CommandTarget&) = delete;

  void OnCommandId(int id, std::function<void()> handler);
  void OnCommandRange(int first, int last, std::function<void(int id)> handler);
  void OnUpdateId(int id, std::function<void(CmdUI&)> handler);
  void OnUpdateRange(int first, int last, std::function<void(CmdUI&)> handler);

  // Runs the command here or further along the chain; false when no target
  // handles it.
  virtual bool RouteCommand(int id);
  // Runs the update handler here or further along; false when no target
  // has one. has_handler is set when a target handles the command itself.
  virtual bool RouteUpdate(CmdUI& ui, bool& has_handler);

  // How a command shows from this target: the first update handler along
  // the chain decides; with none, it is enabled when someone handles it.
  CmdUI QueryCommand(int id);

 protected:
  // This target's own tables.
  bool HandleCommand(int id);
  bool HandleUpdate(CmdUI& ui, bool& has_handler);

 private:
  struct Range {
    int first, last;
    std::function<void(int)> fn;
  };
  struct UpdateRange {
    int first, last;
    std::function<void(CmdUI&)> fn;
  };
  std::map<int, std::function<void()>> commands_;
  std::vector<Range> command_ranges_;
  std::map<int, std::function<void(CmdUI&)>> updates_;
  std::vector<UpdateRange> update_ranges_;
};

class FrameWindow;
class Document;
class View;
class PrintContext;
struct PrintInfo;

// ---------------------------------------------------------------------------
// The application.

class Application : public CommandTarget {
 public:
  explicit Application(Module& module);
  ~Application() override;
  // The one application of the process (null when none is made).
  static Application* instance();

  Module& GetModule() const { return module_; }
  FrameWindow* GetMainFrame() const { return main_frame_; }
  void SetMainFrame(FrameWindow* frame) { main_frame_ = frame; }

  // Idle processing: called with a count from 0 once the event queue has
  // emptied after a message; return true to be called again with the next
  // count. The default updates the main frame's toolbars and panes at count
  // 0 and asks for more only there. Not called while a modal dialog or menu
  // is open. The first 16384 calls of a quiet stretch follow each other as
  // fast as the event queue allows; later ones come in batches every 50 ms.
  virtual bool OnIdle(long count);
  // A message arrived: the idle count starts again at 0 once the queue is
  // empty. Input events, commands and timer ticks call it themselves.
  void NoteMessage();
  long idle_count() const { return idle_count_; }
  bool idle_pending() const { return idle_wanted_; }
  // Runs the event queue and the idle calls until the idle handler asks for
  // no more (tests; bounded, returns false when it never settled).
  bool DrainIdle(int max_rounds = 1000000);

  // The program's run: the event loop until the main window closes; returns
  // the exit code after ExitInstance.
  int Run();
  virtual int ExitInstance() { return 0; }

  // The About box: command ID_APP_ABOUT runs the dialog of this template.
  void SetAboutTemplate(int template_id) { about_template_ = template_id; }
  virtual void OnAppAbout();

  // The printer that printing starts from (Print Setup changes it).
  const std::string& printer_name() const { return printer_name_; }
  void set_printer_name(std::string name) { printer_name_ = std::move(name); }
  virtual void OnFilePrintSetup();

 private:
  void run_idle_batch();

  Module& module_;
  FrameWindow* main_frame_ = nullptr;
  long idle_count_ = 0;
  bool idle_wanted_ = false;
  bool in_idle_ = false;
  int about_template_ = 0;
  std::string printer_name_;
  struct Pump;
  std::unique_ptr<Pump> pump_;
};

// ---------------------------------------------------------------------------
// Document and views.

class Document : public CommandTarget {
 public:
  Document() = default;
  ~Document() override;

  const std::vector<View*>& views() const { return views_; }
  void AddView(View* view);
  void RemoveView(View* view);
  // Tells every view but sender of a change (OnUpdate).
  void UpdateAllViews(View* sender, long hint = 0);
  // The main window the document is shown in (null before it is made).
  FrameWindow* frame() const { return frame_; }

 private:
  friend class FrameWindow;
  std::vector<View*> views_;
  FrameWindow* frame_ = nullptr;
};

// A pane of the main window over the document. The view makes its widget
// in CreateWidget; the frame places it, tracks which view is active (the one
// with the focus) and routes commands to it.
class View : public CommandTarget {
 public:
  View() = default;
  ~View() override;

  virtual QWidget* CreateWidget(QWidget* parent) = 0;
  QWidget* widget() const { return widget_; }
  Document* GetDocument() const { return document_; }
  FrameWindow* GetParentFrame() const { return frame_; }

  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0); }
  virtual void OnUpdate(View* /*sender*/, long /*hint*/) {}
  virtual void OnActivateView(bool /*active*/) {}
  // The user asked for a context menu at global (right button, menu key).
  virtual void OnContextMenu(QPoint /*global*/) {}

  // The view's commands first, then its document's.
  bool RouteCommand(int id) override;
  bool RouteUpdate(CmdUI& ui, bool& has_handler) override;

  // Printing, page by page. OnPreparePrinting shows the print dialog
  // (DoPreparePrinting) and may refuse; OnBeginPrinting measures and sets
  // the page count; OnPrint draws one page (info.current_page).
  virtual bool OnPreparePrinting(PrintInfo& info);
  virtual void OnBeginPrinting(PrintContext& /*dc*/, PrintInfo& /*info*/) {}
  virtual void OnPrint(PrintContext& /*dc*/, PrintInfo& /*info*/) {}
  virtual void OnEndPrinting(PrintContext& /*dc*/, PrintInfo& /*info*/) {}
  // The print dialog, unless printing direct or previewing; false when
  // cancelled. Fills info's printer.
  bool DoPreparePrinting(PrintInfo& info);
  // Print (ID_FILE_PRINT), print direct and print preview, as the framework's
  // commands run them; a view maps them to these.
  bool OnFilePrint(bool direct = false);
  bool OnFilePrintPreview();

 private:
  friend class FrameWindow;
  friend class Document;
  QPointer<QWidget> widget_;
  Document* document_ = nullptr;
  FrameWindow* frame_ = nullptr;
};

// ---------------------------------------------------------------------------
// Toolbars and the status bar.

class ToolBar {
 public:
  int id() const { return id_; }
  QToolBar* widget() const { return bar_; }
  bool IsVisible() const;
  // A button's text under its picture; the buttons show text under the
  // picture once any has one.
  void SetButtonText(int id, const std::string& text);
  std::string GetButtonText(int id) const;
  // Holds a button down (a drop-down's "pressed" look) or lets it go.
  void PressButton(int id, bool down);
  bool IsButtonPressed(int id) const;
  // The button's rectangle in global coordinates (empty when absent).
  QRect GetButtonRect(int id) const;
  // Sizes every button alike (pixels) and the pictures.
  void SetSizes(QSize button, QSize image);
  QToolButton* button(int id) const;
  CommandState state(int id) const;

 private:
  friend class FrameWindow;
  int id_ = 0;
  QToolBar* bar_ = nullptr;
  std::map<int, QAction*> actions_;
};

class StatusBar {
 public:
  QStatusBar* widget() const { return bar_; }
  int GetCount() const { return static_cast<int>(panes_.size()); }
  // Pane 0 (ID_SEPARATOR) is the message pane: it stretches and shows the
  // idle text, fly-by texts and SetPaneText. The others are fixed panes.
  bool SetPaneText(int index, const std::string& text);
  std::string GetPaneText(int index) const;
  // A pane's id and width in pixels (0 leaves the message pane stretching).
  bool SetPaneInfo(int index, int id, int width);
  int GetPaneWidth(int index) const;
  int GetPaneId(int index) const;
  int CommandToIndex(int id) const;  // -1 when absent
  // Width in pixels of text in the bar's font.
  int TextWidth(const std::string& text) const;
  bool IsVisible() const;

 private:
  friend class FrameWindow;
  struct Pane {
    int id;
    QLabel* label;
    QString text;  // shown while its update handler enables it
  };
  QStatusBar* bar_ = nullptr;
  std::vector<Pane> panes_;
};

// ---------------------------------------------------------------------------
// Pop-up menus.

// One pop-up of a menu resource, shown at a point. Items can be greyed or
// checked before it shows; update handlers of a target run too. Runs through
// the modal driver as a modal window whose id is the menu resource id, so a
// test chooses an item (Choose) or lets it close.
class PopupMenu : public ModalWindow {
 public:
  PopupMenu(const Module& module, int menu_id, int popup_index = 0);
  ~PopupMenu() override;
  bool valid() const;
  void EnableMenuItem(int id, bool enable);
  void CheckMenuItem(int id, bool check);
  // Shows the menu at global and returns the command chosen, 0 when none.
  // With update_from, every item's state is asked of that target first.
  int Track(QPoint global, QWidget* parent, CommandTarget* update_from = nullptr);
  // Track, then routes the chosen command to target.
  int TrackAndRoute(QPoint global, QWidget* parent, CommandTarget& target);

  // While it shows (tests, the driver): items as the user sees them.
  CommandState state(int id) const;
  std::vector<int> item_ids() const;
  // Picks an item as a click would; false when absent or greyed.
  bool Choose(int id);

  int modal_id() const override { return menu_id_; }
  QWidget* window() const override;
  void EndDialog(int result) override;

 private:
  int menu_id_;
  std::unique_ptr<QMenu> menu_;
  int chosen_ = 0;
};

// ---------------------------------------------------------------------------
// Window timers for any window of a program (a main window, a splash
// window, a panel): each id ticks every period until killed, a shorter period
// raised to 10 ms, on platform::clock's timer queue (a fake clock drives them
// in tests). Ticks arrive as messages on the user-interface thread and call
// on_tick; a tick that was queued before its timer was killed or set anew
// does not arrive. The queue follows the clock installed when a timer is set.
class WindowTimers {
 public:
  explicit WindowTimers(std::function<void(int id)> on_tick);
  ~WindowTimers();
  WindowTimers(const WindowTimers&) = delete;
  WindowTimers& operator=(const WindowTimers&) = delete;

  bool SetTimer(int id, unsigned period_ms);
  bool KillTimer(int id);  // false when the id has no timer
  void KillAll();
  bool HasTimer(int id) const { return ids_.count(id) != 0; }

 private:
  void tick(int id, uint64_t key);
  std::function<void(int)> on_tick_;
  std::unique_ptr<platform::TimerQueue> queue_;
  platform::Clock* clock_ = nullptr;
  std::map<int, uint64_t> ids_;
  std::shared_ptr<int> alive_;
};

// ---------------------------------------------------------------------------
// The main window.

// A frame: QMainWindow with a menu bar, toolbars, a status bar and a
// splitter of views over one document. Commands from its menus, toolbars,
// accelerators and pop-up menus route through it.
class FrameWindow : public CommandTarget {
 public:
  explicit FrameWindow(Module& module);
  ~FrameWindow() override;

  Module& GetModule() const { return module_; }
  QMainWindow* window() const { return window_; }

  // Makes the window: menu bar and accelerators of resource_id (when the
  // module has them), the title, then OnCreate and OnCreateClient. False
  // when either fails; the window is then gone.
  bool Create(int resource_id, const std::string& title, Document* document);
  virtual bool OnCreate() { return true; }
  virtual bool OnCreateClient() { return true; }
  void Show();
  void Close();  // as the close box: OnClose, then the window goes
  virtual bool OnClose() { return true; }  // false keeps the window

  // Menus.
  QMenuBar* menu_bar() const;
  // The n-th pop-up of the menu bar.
  QMenu* GetSubMenu(int index) const;

  // Toolbars from toolbar resources, docked at the top; buttons with the
  // resource's tool tips and fly-by texts.
  ToolBar* CreateToolBar(int toolbar_id);
  ToolBar* GetToolBar(int toolbar_id) const;
  void ShowControlBar(ToolBar* bar, bool show);

  // The status bar with panes of these ids (ID_SEPARATOR first, the
  // indicators, panes of the program's own).
  StatusBar* CreateStatusBar(const std::vector<int>& indicators);
  StatusBar* GetStatusBar() const { return status_.get(); }
  void ShowStatusBar(bool show);
  // The idle text of the message pane ("Ready").
  void SetIdleMessage(std::string text);

  // Views: one view fills the window, or several sit side by side (or one
  // above the other) in a splitter with initial sizes in pixels.
  bool SetView(View* view);
  bool CreateSplitter(Qt::Orientation orientation, const std::vector<View*>& views,
                      const std::vector<int>& sizes = {});
  QSplitter* splitter() const { return splitter_; }
  View* GetActiveView() const { return active_view_; }
  void SetActiveView(View* view);
  Document* GetActiveDocument() const { return document_; }

  // Commands. SendCommand routes one at once, as the program sends it;
  // UserCommand acts as the user does: only when the command shows enabled.
  bool SendCommand(int id);
  void PostCommand(int id);
  bool UserCommand(int id);
  // Updates every toolbar button and status pane from the update handlers
  // (done when the program goes idle).
  void UpdateCommandUI();
  // The active view, the document, the frame, the application.
  bool RouteCommand(int id) override;
  bool RouteUpdate(CmdUI& ui, bool& has_handler) override;

  // As the user sees it: a menu item after its menu was opened, a toolbar
  // button after the last update.
  CommandState MenuState(int id);
  CommandState ToolState(int id) const;
  // The accelerator table in use (from Create's resource id).
  const AcceleratorTable* accelerators() const { return accelerators_; }

  // A pop-up of a menu resource at global; commands go through this frame.
  int TrackPopupMenu(int menu_id, int popup_index, QPoint global);

  // Help: ID_HELP asks for the frame's topic (HID_BASE_RESOURCE + its
  // resource id), ID_HELP_FINDER for the help finder, ID_DEFAULT_HELP for
  // the index. ID_CONTEXT_HELP (Shift+F1) waits for a click: on a toolbar
  // button it asks for the command's topic (HID_BASE_COMMAND + id),
  // elsewhere for the frame's; Escape leaves the mode. Every request goes
  // through WinHelp, which opens the module's help file.
  virtual void WinHelp(uint32_t data, unsigned command = HELP_CONTEXT);
  bool InContextHelpMode() const { return context_help_; }

  // Window timers: OnTimer(id) every period until killed; a shorter period
  // is raised to 10 ms. On platform::clock's timer queue.
  bool SetTimer(int id, unsigned period_ms) { return timers_.SetTimer(id, period_ms); }
  bool KillTimer(int id) { return timers_.KillTimer(id); }
  bool HasTimer(int id) const { return timers_.HasTimer(id); }
  virtual void OnTimer(int /*id*/) {}
  // A modal dialog, message box or menu of the program is open.
  bool InModalState() const;

  // Print preview: the view's pages replace the views until it is closed.
  // The frame's toolbars and status bar hide meanwhile (OnSetPreviewMode).
  bool InPreview() const { return preview_ != nullptr; }
  virtual void OnSetPreviewMode(bool preview);
  // The preview while it shows (tests).
  class Preview;
  Preview* preview() const { return preview_.get(); }

 private:
  friend class View;
  friend class PopupMenu;
  friend class Application;
  struct Filter;
  QMenu* build_menu(QMenu* menu, const std::vector<MenuItem>& items);
  void update_menu(QMenu* menu);
  QAction* find_menu_action(int id, QMenu** owner) const;
  void track_focus(QWidget* now);
  bool accelerator(int key_and_mods);
  bool context_help_click(QObject* watched, QEvent* e);
  void start_preview(View* view, std::unique_ptr<PrintInfo> info);
  void end_preview();

  Module& module_;
  QPointer<QMainWindow> window_;
  Document* document_ = nullptr;
  std::vector<View*> views_;
  View* active_view_ = nullptr;
  QSplitter* splitter_ = nullptr;
  std::vector<std::unique_ptr<ToolBar>> toolbars_;
  std::unique_ptr<StatusBar> status_;
  QLabel* message_pane_ = nullptr;
  std::string idle_message_ = "Ready";
  const AcceleratorTable* accelerators_ = nullptr;
  std::unique_ptr<Filter> filter_;
  WindowTimers timers_;
  std::shared_ptr<int> alive_;
  std::unique_ptr<Preview> preview_;
  std::map<const ToolBar*, bool> preview_bars_;
  bool preview_status_ = false;
  QWidget* preview_saved_central_ = nullptr;
  int resource_id_ = 0;
  bool context_help_ = false;
};

// ---------------------------------------------------------------------------
// Printing.

// Print dialog flags the suite passes.
inline constexpr uint32_t PD_NOSELECTION = 0x4;
inline constexpr uint32_t PD_NOPAGENUMS = 0x8;
inline constexpr uint32_t PD_HIDEPRINTTOFILE = 0x100000;

// Where a print job goes: a printer by name, or a PDF file.
struct PrinterChoice {
  std::string printer_name{};
  std::string output_file{};  // non-empty: a PDF file
  int copies = 1;
};

struct PrintDialogRequest {
  uint32_t flags = 0;
  int min_page = 1;
  int max_page = 0xFFFF;
  std::string printer_name{};  // the printer to start from
  QWidget* parent = nullptr;
  bool setup = false;          // Print Setup rather than Print
};

// A common dialog that tests record: while recording, each Run is logged
// and answered from the script (no answer left: Cancel) instead of shown.
template <class Request, class Answer>
class RecordedDialog {
 public:
  void set_recording(bool on) {
    std::lock_guard lock(mu_);
    recording_ = on;
  }
  // The next recorded dialog's answer; nullopt answers Cancel.
  void Script(std::optional<Answer> answer) {
    std::lock_guard lock(mu_);
    answers_.push_back(std::move(answer));
  }
  std::vector<Request> log() const {
    std::lock_guard lock(mu_);
    return log_;
  }
  void clear() {
    std::lock_guard lock(mu_);
    log_.clear();
    answers_.clear();
  }

 protected:
  // True while recording, with the scripted answer in answer.
  bool answer_recorded(const Request& request, std::optional<Answer>& answer) {
    std::lock_guard lock(mu_);
    if (!recording_) return false;
    log_.push_back(request);
    answer.reset();
    if (!answers_.empty()) {
      answer = std::move(answers_.front());
      answers_.pop_front();
    }
    return true;
  }

 private:
  mutable std::mutex mu_;
  bool recording_ = false;
  std::deque<std::optional<Answer>> answers_;
  std::vector<Request> log_;
};

// The print dialog (Print Setup with request.setup).
class PrintDialogService : public RecordedDialog<PrintDialogRequest, PrinterChoice> {
 public:
  std::optional<PrinterChoice> Run(const PrintDialogRequest& request);
};
PrintDialogService& print_dialogs();

// The font dialog: a face, a size in tenths of a point and the effects
// (italic, underline, strike-out), which the dialog always offers.
struct FontChoice {
  std::string face = "Courier";
  int point_size_tenths = 100;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
};

struct FontDialogRequest {
  FontChoice initial{};
  bool size_choice = true;    // false: the size is not chosen here
  int max_size_points = 0;    // 0: no limit
  QWidget* parent = nullptr;
};

class FontDialogService : public RecordedDialog<FontDialogRequest, FontChoice> {
 public:
  std::optional<FontChoice> Run(const FontDialogRequest& request);
};
FontDialogService& font_dialogs();

// A font as the printing code describes it: height in device units
// (negative: character height without the internal leading, as a positive
// one is the cell height), weight 400 normal and 700 bold.
struct FontSpec {
  std::string face = "Courier";
  int height = 0;  // 0: 12 points at the device's resolution
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
};

// DrawText formats.
inline constexpr unsigned DT_LEFT = 0x0;
inline constexpr unsigned DT_CENTER = 0x1;
inline constexpr unsigned DT_RIGHT = 0x2;
inline constexpr unsigned DT_VCENTER = 0x4;
inline constexpr unsigned DT_BOTTOM = 0x8;
inline constexpr unsigned DT_SINGLELINE = 0x20;
inline constexpr unsigned DT_NOCLIP = 0x100;
// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// A print job's device context: one unit a device pixel, origin at the top
// left of the printable area, text placed by the top of its cell.
class PrintContext {
 public:
  // A job to the chosen printer or PDF file at dpi dots per inch; the pages
  // are drawn between StartDoc and EndDoc.
  explicit PrintContext(const PrinterChoice& choice, int dpi = 600);
  // A preview page: draws into image as the printer of choice would print,
  // scaled down to the image's size.
  PrintContext(QImage* image, const PrinterChoice& choice, int dpi = 600);
  ~PrintContext();
  PrintContext(const PrintContext&) = delete;
  PrintContext& operator=(const PrintContext&) = delete;

  bool StartDoc(const std::string& document_name);
  bool StartPage();
  bool EndPage();
  bool EndDoc();
  void AbortDoc();
  bool is_preview() const { return image_ != nullptr; }
  int pages_started() const { return pages_; }

  // The printable area: (0, 0, horizontal resolution, vertical resolution).
  QRect GetClipBox() const;
  int horz_res() const;
  int vert_res() const;
  int pixels_per_inch_x() const;
  int pixels_per_inch_y() const;

  void SelectFont(const FontSpec& font);
  const FontSpec& current_font() const { return font_; }
  // The current font's text height (the cell) and a text's width.
  int text_height() const;
  int text_width(const std::string& text) const;
  void SetTextColor(QColor c) { text_color_ = c; }
  void SetBkColor(QColor c) { bk_color_ = c; }
  QColor GetBkColor() const { return bk_color_; }
  void SetBkMode(int mode) { bk_mode_ = mode; }
  int GetBkMode() const { return bk_mode_; }

  void TextOut(int x, int y, const std::string& text);
  void DrawText(const std::string& text, QRect rect, unsigned format);
  void FillRect(QRect rect, QColor color);
  // A frame of width by height inside rect.
  void FrameRect(QRect rect, QColor color, int width, int height);
  QPainter* painter() const { return painter_.get(); }
  QPrinter* printer() const { return printer_.get(); }

 private:
  QFont qfont() const;
  std::unique_ptr<QPrinter> printer_;
  QImage* image_ = nullptr;
  std::unique_ptr<QPainter> painter_;
  QSize page_{};  // device pixels
  int dpi_ = 600;
  bool in_page_ = false;
  bool started_ = false;
  int pages_ = 0;
  FontSpec font_;
  QColor text_color_ = Qt::black;
  QColor bk_color_ = Qt::white;
  int bk_mode_ = OPAQUE;
};

// The framework's print information handed to a view's print steps.
struct PrintInfo {
  int min_page = 1;
  int max_page = 0xFFFF;  // OnBeginPrinting sets the page count
  int current_page = 1;
  bool preview = false;
  bool direct = false;
  bool continue_printing = true;  // OnPrint may stop the job early
  std::string document_name{};
  // "Page %u\nPages %u-%u\n": how the preview names one page and several.
  std::string page_description = "Page %u\nPages %u-%u\n";
  PrinterChoice printer{};
  QRect draw_rect{};  // the page's printable area
  void SetMaxPage(int n) { max_page = n; }
  void SetMinPage(int n) { min_page = n; }
};

// The print preview in a frame: one page at a time, with a bar of Print,
// Next Page, Prev Page and Close.
class FrameWindow::Preview {
 public:
  int page() const { return page_; }
  int page_count() const { return count_; }
  // The preview's text of the page shown ("Page 2").
  std::string page_text() const;
  bool NextPage();
  bool PrevPage();
  QWidget* widget() const;
  // The page shown, as drawn.
  QImage page_image() const;

 private:
  friend class FrameWindow;
  void render();
  View* view_ = nullptr;
  std::unique_ptr<PrintInfo> info_;
  QWidget* host_ = nullptr;
  QLabel* page_label_ = nullptr;
  QLabel* picture_ = nullptr;
  QImage image_;
  std::map<int, QAction*> actions_;
  int page_ = 1;
  int count_ = 1;
};

}  // namespace ui
}  // namespace platform
