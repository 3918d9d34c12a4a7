// The application object, documents and views, the main window with its
// menus, toolbars, status bar and splitter, pop-up menus, accelerators,
// command routing and update handlers, idle processing and window timers.
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <mutex>

#include "platform/clock.h"
#include "platform/ui_frame.h"

namespace platform::ui {

// --- resources -------------------------------------------------------------

namespace {

// The templates one module has registered, by their own ids. Map nodes stay where they are when
// others are added, so a pointer from a find function remains good; registering the same id again
// assigns over the object in place, and holders of such a pointer then see the new contents.
struct ProgramResources {
  std::map<int, MenuTemplate> menus;
  std::map<int, ToolBarTemplate> toolbars;
  std::map<int, AcceleratorTable> accelerators;
};

// Guards the map behind resources() while something is added or looked up. The pointers the find
// functions return are read after it has been released.
std::mutex g_resources_mu;

// Modules live as long as the process (function-local statics), so their
// address is a stable key.
std::map<const Module*, ProgramResources>& resources() {
  static std::map<const Module*, ProgramResources> r;
  return r;
}

template <class T>
const T* find_in(const std::map<int, T>& m, int id) {
  // An unknown id gives null; operator[] here would add an empty template for it.
  auto it = m.find(id);
  return it == m.end() ? nullptr : &it->second;
}

}  // namespace

void add_menu(Module& module, MenuTemplate menu) {
  std::lock_guard lock(g_resources_mu);
  int id = menu.id;
  // A menu registered under an id already in use replaces the earlier one.
  resources()[&module].menus[id] = std::move(menu);
}

const MenuTemplate* find_menu(const Module& module, int id) {
  std::lock_guard lock(g_resources_mu);
  // Indexing by module creates an empty entry for a module that has registered nothing, so the
  // result is simply null. It also means that a lookup can change the map and needs the lock as
  // much as an addition does.
  return find_in(resources()[&module].menus, id);
}

void add_toolbar(Module& module, ToolBarTemplate toolbar) {
  std::lock_guard lock(g_resources_mu);
  int id = toolbar.id;
  resources()[&module].toolbars[id] = std::move(toolbar);
}

const ToolBarTemplate* find_toolbar(const Module& module, int id) {
  std::lock_guard lock(g_resources_mu);
  return find_in(resources()[&module].toolbars, id);
}

void add_accelerators(Module& module, AcceleratorTable table) {
  std::lock_guard lock(g_resources_mu);
  int id = table.id;
  resources()[&module].accelerators[id] = std::move(table);
}

const AcceleratorTable* find_accelerators(const Module& module, int id) {
  std::lock_guard lock(g_resources_mu);
  return find_in(resources()[&module].accelerators, id);
}

// --- command targets -------------------------------------------------------

void CommandTarget::OnCommandId(int id, std::function<void()> handler) {
  // The last handler set for an id wins, so a later registration takes the place of one made in a
  // base class constructor, such as those of FrameWindow and Application.
  commands_[id] = std::move(handler);
}

void CommandTarget::OnCommandRange(int first, int last, std::function<void(int)> handler) {
  // Both ends belong to the range. Ranges are tried in the order they were added, so of two that
  // overlap the earlier one wins, the reverse of what holds for single ids.
  command_ranges_.push_back({first, last, std::move(handler)});
}

void CommandTarget::OnUpdateId(int id, std::function<void(CmdUI&)> handler) {
  updates_[id] = std::move(handler);
}

void CommandTarget::OnUpdateRange(int first, int last, std::function<void(CmdUI&)> handler) {
  update_ranges_.push_back({first, last, std::move(handler)});
}

// Looks in this target alone, single ids before ranges. True means that a handler ran, not that it
// achieved anything, and it stops the route there.
bool CommandTarget::HandleCommand(int id) {
  if (auto it = commands_.find(id); it != commands_.end()) {
    auto fn = it->second;  // the handler may replace its own entry
    fn();
    return true;
  }
  for (const auto& r : command_ranges_) {
    if (id >= r.first && id <= r.last) {
      // Copied for the same reason as above: a handler that registers another range may make the
      // vector move its elements while the function is still running.
      auto fn = r.fn;
      fn(id);
      return true;
    }
  }
  return false;
}

// Returns true once an update handler has set the state. Otherwise it reports through has_handler
// whether this target could run the command; it sets the flag but does not clear it, so what an
// earlier target on the route found is kept.
bool CommandTarget::HandleUpdate(CmdUI& ui, bool& has_handler) {
  int id = ui.id();
  if (auto it = updates_.find(id); it != updates_.end()) {
    it->second(ui);
    return true;
  }
  for (const auto& r : update_ranges_) {
    if (id >= r.first && id <= r.last) {
      r.fn(ui);
      return true;
    }
  }
  if (commands_.count(id)) has_handler = true;
  for (const auto& r : command_ranges_) {
    if (id >= r.first && id <= r.last) has_handler = true;
  }
  return false;
}

// The plain route is the target itself. View and FrameWindow have their own versions, which go on
// to further targets.
bool CommandTarget::RouteCommand(int id) { return HandleCommand(id); }

bool CommandTarget::RouteUpdate(CmdUI& ui, bool& has_handler) {
  return HandleUpdate(ui, has_handler);
}

// Works out the state a command has now. An update handler on the route decides it; without one
// the command is enabled exactly when some target on the route would run it. ID_APP_EXIT, for
// example, has a command handler in Application but no update handler there, so it shows enabled,
// while an id that nobody handles shows disabled.
CmdUI CommandTarget::QueryCommand(int id) {
  CmdUI ui(id);
  bool has_handler = false;
  if (!RouteUpdate(ui, has_handler)) ui.Enable(has_handler);
  return ui;
}

// --- the application -------------------------------------------------------

namespace {
// The application constructed last; frames and window timers reach it through instance() and have
// to cope with null.
Application* g_app = nullptr;

// The events that count as messages and so start the idle calls afresh. Mouse moves, paints and
// timer events are not among them; WindowTimers::tick reports its own ticks through NoteMessage
// instead.
bool is_message(QEvent::Type t) {
  switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}
}  // namespace

// Watches the events of the whole program for messages (which restart the
// idle count) and runs the idle calls from a zero-time timer, which fires
// once the queued events have been delivered.
struct Application::Pump : QObject {
  explicit Pump(Application& a) : app(a) {
    idle.setInterval(0);
    QObject::connect(&idle, &QTimer::timeout, [this] { app.run_idle_batch(); });
    // A filter on the application object sees the events of every widget before the widget does,
    // which both the accelerators and the context help depend on.
    qApp->installEventFilter(this);
  }
  ~Pump() override {
    // The application object may already be gone when this runs.
    if (qApp) qApp->removeEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Context help comes before the accelerators: while that mode is on, Escape has to end it,
    // even if the key also stands in the accelerator table. Returning true keeps the event from
    // its widget.
    if (FrameWindow* f = app.GetMainFrame(); f && f->context_help_click(watched, e)) {
      app.NoteMessage();
      return true;
    }
    if (e->type() == QEvent::KeyPress && watched->isWidgetType()) {
      // Accelerators come first, as the framework translates them before
      // the focus control sees the key.
      auto* ke = static_cast<QKeyEvent*>(e);
      if (FrameWindow* f = app.GetMainFrame()) {
        QWidget* w = static_cast<QWidget*>(watched);
        // Keys pressed in a dialog or another top-level window are left alone. Auto-repeats are
        // skipped too, so holding a key down runs its command once.
        if (f->window() && w->window() == f->window() && !ke->isAutoRepeat() &&
            f->accelerator(ke->key() | static_cast<int>(ke->modifiers()))) {
          app.NoteMessage();
          return true;
        }
      }
    }
    // A window that goes away (a dialog closing) ends a modal stretch.
    bool window_gone = e->type() == QEvent::Hide && watched->isWidgetType() &&
                       static_cast<QWidget*>(watched)->isWindow();
    // run_idle_batch stops its timer while a modal window or menu is up. Without the window_gone
    // case the idle calls would stay off after such a window closed until the user did something.
    if (is_message(e->type()) || window_gone) app.NoteMessage();
    return false;
  }
  Application& app;
  QTimer idle;
};

Application::Application(Module& module) : module_(module) {
  // This has to come before the Pump, whose constructor installs its filter on qApp.
  ensure_application();
  g_app = this;
  pump_ = std::make_unique<Pump>(*this);
  OnCommandId(ID_APP_ABOUT, [this] { OnAppAbout(); });
  OnCommandId(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
  OnCommandId(ID_APP_EXIT, [this] {
    // Goes through the window's close event, so OnClose can still refuse to let the program end.
    if (main_frame_) main_frame_->Close();
  });
  NoteMessage();
}

Application::~Application() {
  // The event filter and the idle timer both call back into this object, so they go first.
  pump_.reset();
  if (g_app == this) g_app = nullptr;
}

Application* Application::instance() { return g_app; }

// The default idle work is one refresh of toolbars and status bar per message. Call 0 updates and
// asks for more, call 1 returns false, and run_idle_batch then stops the timer until the next
// message.
bool Application::OnIdle(long count) {
  if (count <= 0) {
    if (main_frame_) main_frame_->UpdateCommandUI();
    return true;
  }
  return false;
}

// Starts a new quiet stretch: the count goes back to 0 and idle calls are wanted again. The timer
// is restarted when it is stopped or has slowed to its long interval; a zero-time timer that is
// already running is left as it is.
void Application::NoteMessage() {
  idle_count_ = 0;
  idle_wanted_ = true;
  if (pump_ && (!pump_->idle.isActive() || pump_->idle.interval() != 0)) pump_->idle.start(0);
}

void Application::run_idle_batch() {
  // The program's idle handler does not run inside a modal dialog or menu
  // (nor inside itself, when it opens one): idle starts again with the
  // message that follows.
  if (in_idle_ || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
    // idle_wanted_ stays true here, so DrainIdle does not take the program for idle while the
    // modal window is up.
    pump_->idle.stop();
    return;
  }
  // A batch of idle calls, then back to the event loop so that events that
  // arrived meanwhile are handled before the next batch.
  constexpr int kBatch = 256;
  in_idle_ = true;
  for (int i = 0; i < kBatch && idle_wanted_; ++i) {
    // The count moves on before the call, so that a NoteMessage made inside OnIdle, which sets it
    // to 0, is not overwritten afterwards.
    long count = idle_count_++;
    if (!OnIdle(count)) idle_wanted_ = false;
  }
  in_idle_ = false;
  if (!idle_wanted_) {
    pump_->idle.stop();
    return;
  }
  // The first calls of a quiet stretch come as fast as the event queue
  // allows; a handler that keeps asking for more after that gets a batch
  // every 50 ms, so that it does not keep the processor busy.
  constexpr long kQuickCalls = 16384;
  constexpr int kSlowIntervalMs = 50;
  // The change comes after 64 full batches, as 64 * 256 = 16384. From then on 256 calls every 50
  // ms make at most about 5120 a second, until a message sets the count back to 0.
  int interval = idle_count_ < kQuickCalls ? 0 : kSlowIntervalMs;
  if (!pump_->idle.isActive() || pump_->idle.interval() != interval) pump_->idle.start(interval);
}

// Handles events until the idle calls have run out, for callers that need a settled user
// interface. False means that max_rounds rounds were not enough, which a handler that keeps asking
// for more idle time will bring about.
bool Application::DrainIdle(int max_rounds) {
  for (int i = 0; i < max_rounds; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!idle_wanted_) {
      // The last idle calls may have queued events of their own. They are handled here, and if
      // they turn out to be messages the idle calls are wanted again and the rounds go on.
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      if (!idle_wanted_) return true;
    }
  }
  return false;
}

// Without a main window the event loop is not entered, but ExitInstance is still called. A code
// from the loop other than 0 takes precedence: 0 from the loop and 3 from ExitInstance give 3,
// while 2 and 3 give 2.
int Application::Run() {
  int code = 0;
  if (main_frame_ && main_frame_->window()) code = QApplication::exec();
  int exit = ExitInstance();
  return code ? code : exit;
}

void Application::OnAppAbout() {
  // Without a template the command does nothing, though it still counts as handled and shows
  // enabled.
  if (!about_template_) return;
  Dialog about(module_, about_template_, main_frame_ ? main_frame_->window() : nullptr);
  about.DoModal();
}

void Application::OnFilePrintSetup() {
  PrintDialogRequest r;
  r.setup = true;
  r.printer_name = printer_name_;
  r.parent = main_frame_ ? main_frame_->window() : nullptr;
  // A dialog that returns no choice leaves the printer as it was. The name is kept so that the
  // next dialog opens with it.
  if (auto choice = print_dialogs().Run(r)) printer_name_ = choice->printer_name;
}

// --- documents and views ---------------------------------------------------

Document::~Document() {
  // The document does not own its views. Clearing their pointers keeps a view that lives longer
  // from calling RemoveView on a destroyed document.
  for (View* v : views_) v->document_ = nullptr;
}

void Document::AddView(View* view) {
  // Null and a view already in the list are ignored, so a view stands in the list once and gets
  // one OnUpdate for each change.
  if (!view || std::find(views_.begin(), views_.end(), view) != views_.end()) return;
  views_.push_back(view);
  view->document_ = this;
}

void Document::RemoveView(View* view) {
  auto it = std::find(views_.begin(), views_.end(), view);
  if (it == views_.end()) return;
  views_.erase(it);
  view->document_ = nullptr;
}

// Tells the views about a change, except the one that made it, which is expected to show it
// already. With a null sender every view is told.
void Document::UpdateAllViews(View* sender, long hint) {
  // Walks over a copy, because an OnUpdate that adds or removes a view would invalidate the
  // iterators of the list itself.
  auto views = views_;
  for (View* v : views) {
    if (v != sender) v->OnUpdate(sender, hint);
  }
}

// Takes the view out of its document and its frame, so that neither routes a command or an update
// to it any more. FrameWindow's destructor clears frame_ in turn, so the view and the frame can be
// destroyed in either order.
View::~View() {
  if (document_) document_->RemoveView(this);
  if (frame_) {
    if (frame_->active_view_ == this) frame_->active_view_ = nullptr;
    auto& v = frame_->views_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
}

// The view comes before its document, so a view can handle a command its own way even where the
// document has a handler for it.
bool View::RouteCommand(int id) {
  if (HandleCommand(id)) return true;
  return document_ && document_->RouteCommand(id);
}

bool View::RouteUpdate(CmdUI& ui, bool& has_handler) {
  if (HandleUpdate(ui, has_handler)) return true;
  return document_ && document_->RouteUpdate(ui, has_handler);
}

// --- toolbars --------------------------------------------------------------

bool ToolBar::IsVisible() const { return bar_ && !bar_->isHidden(); }

QToolButton* ToolBar::button(int id) const {
  auto it = actions_.find(id);
  if (it == actions_.end() || !bar_) return nullptr;
  // A separator or an id the bar does not have gives null, and the callers treat that as nothing
  // to do.
  return qobject_cast<QToolButton*>(bar_->widgetForAction(it->second));
}

void ToolBar::SetButtonText(int id, const std::string& text) {
  auto it = actions_.find(id);
  if (it == actions_.end()) return;
  it->second->setIconText(QString::fromStdString(text));
  // Text under the icon is a setting of the whole bar, so giving one button a text shows the texts
  // of the others too.
  bar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

std::string ToolBar::GetButtonText(int id) const {
  auto it = actions_.find(id);
  // While the bar shows icons alone no text is visible, so an empty string is returned even if the
  // action has one.
  if (it == actions_.end() || bar_->toolButtonStyle() == Qt::ToolButtonIconOnly) return {};
  return it->second->iconText().toStdString();
}

// Changes how the button looks; setDown does not click it, so no command runs.
void ToolBar::PressButton(int id, bool down) {
  if (QToolButton* b = button(id)) b->setDown(down);
}

bool ToolBar::IsButtonPressed(int id) const {
  QToolButton* b = button(id);
  return b && b->isDown();
}

QRect ToolBar::GetButtonRect(int id) const {
  QToolButton* b = button(id);
  if (!b) return {};
  // Screen coordinates, as PopupMenu::Track expects them, so a menu can be opened right below the
  // button.
  return QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
}

void ToolBar::SetSizes(QSize button_size, QSize image) {
  if (!bar_) return;
  bar_->setIconSize(image);
  for (auto& [id, a] : actions_) {
    // A minimum, so that a button whose text needs more room can still grow.
    if (QWidget* w = bar_->widgetForAction(a)) w->setMinimumSize(button_size);
  }
}

CommandState ToolBar::state(int id) const {
  auto it = actions_.find(id);
  if (it == actions_.end()) return {};
  QAction* a = it->second;
  QToolButton* b = button(id);
  // A button counts as checked when its action is checked or when PressButton holds it down, as
  // both look pressed to the user.
  return {true, a->isEnabled(), a->isChecked() || (b && b->isDown()), a->iconText().toStdString()};
}

// --- status bar ------------------------------------------------------------

bool StatusBar::SetPaneText(int index, const std::string& text) {
  if (index < 0 || index >= GetCount()) return false;
  // The text is kept beside the label because UpdateCommandUI blanks the label of a disabled pane
  // and needs the text again once the pane is enabled.
  panes_[index].text = QString::fromStdString(text);
  panes_[index].label->setText(panes_[index].text);
  return true;
}

std::string StatusBar::GetPaneText(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  // Reads what the label shows at the moment. A pane holding "NUM" that its update handler has
  // disabled gives an empty string here, though the stored text is still "NUM".
  return panes_[index].label->text().toStdString();
}

bool StatusBar::SetPaneInfo(int index, int id, int width) {
  if (index < 0 || index >= GetCount()) return false;
  panes_[index].id = id;
  // Pane 0 stretches over the space that is left, so a width of 0 leaves it stretching. Any other
  // pane takes the width as given.
  if (index > 0 || width > 0) panes_[index].label->setFixedWidth(width);
  return true;
}

int StatusBar::GetPaneWidth(int index) const {
  if (index < 0 || index >= GetCount()) return 0;
  return panes_[index].label->width();
}

int StatusBar::GetPaneId(int index) const {
  if (index < 0 || index >= GetCount()) return -1;
  return panes_[index].id;
}

// If two panes share an id the first is found; -1 means there is none.
int StatusBar::CommandToIndex(int id) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (panes_[i].id == id) return i;
  }
  return -1;
}

// The width a pane needs for this text in the bar's font: a text 24 pixels wide gives 24 + 8 = 32.
int StatusBar::TextWidth(const std::string& text) const {
  // The pane's frame and margins come on top of the text itself.
  constexpr int kPaneMargins = 8;
  return QFontMetrics(bar_->font()).horizontalAdvance(QString::fromStdString(text)) +
         kPaneMargins;
}

// Asks whether the bar itself was hidden, not whether it is on the screen. A bar in a main window
// that has not been shown yet therefore counts as visible, and its state is already kept up to
// date.
bool StatusBar::IsVisible() const { return bar_ && !bar_->isHidden(); }

// --- menus -----------------------------------------------------------------

namespace {

// The dynamic property that ties an action or a status label to its command id. Menus, toolbars
// and context help read it through command_of.
constexpr const char* kCommandProperty = "brellocCommand";

// An action that was not marked gives 0, so 0 cannot serve as a command id; the callers take it as
// no command.
int command_of(const QAction* a) {
  QVariant v = a->property(kCommandProperty);
  return v.isValid() ? v.toInt() : 0;
}

QString menu_text(const std::string& text) {
  // "&Print\tCtrl+P": Qt shows what follows the tab on the right, as the
  // framework does.
  return QString::fromStdString(text);
}

// Builds items into menu; commands are marked on each action.
void fill_menu(QMenu* menu, const std::vector<MenuItem>& items) {
  for (const auto& it : items) {
    if (it.is_separator()) {
      menu->addSeparator();
    } else if (it.is_popup()) {
      QMenu* sub = menu->addMenu(menu_text(it.text));
      fill_menu(sub, it.items);
    } else {
      QAction* a = menu->addAction(menu_text(it.text));
      a->setProperty(kCommandProperty, it.id);
    }
  }
}

// Shows a command's state on a menu item. The action is reused from one opening to the next, so a
// check mark left from before is cleared when the handler sets none. A text, on the other hand,
// stays until a handler gives a new one.
void apply(QAction* a, const CmdUI& ui) {
  a->setEnabled(ui.enabled());
  if (ui.checked()) {
    a->setCheckable(true);
    a->setChecked(*ui.checked() != 0);
  } else if (a->isCheckable()) {
    a->setChecked(false);
  }
  if (ui.text()) a->setText(QString::fromStdString(*ui.text()));
}

// Searches depth first in the order shown and returns the first match. An item that opens a pop-up
// has no command and is searched, not compared.
QAction* find_action(QMenu* menu, int id) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      if (QAction* f = find_action(a->menu(), id)) return f;
    } else if (!a->isSeparator() && command_of(a) == id) {
      return a;
    }
  }
  return nullptr;
}

// The ids come in the order shown, with pop-ups expanded in place. A command that has two items is
// listed twice.
void collect_ids(QMenu* menu, std::vector<int>& out) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) collect_ids(a->menu(), out);
    else if (!a->isSeparator()) out.push_back(command_of(a));
  }
}

// Every item of menu and its pop-ups takes the state its command has now,
// each of several items of one command too.
void update_items(QMenu* menu, CommandTarget& target) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) update_items(a->menu(), target);
    else if (!a->isSeparator()) apply(a, target.QueryCommand(command_of(a)));
  }
}

// Every item of menu (and its pop-ups) runs its command through run.
void connect_commands(QMenu* menu, QObject* context, const std::function<void(int)>& run) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      connect_commands(a->menu(), context, run);
    } else if (!a->isSeparator()) {
      // run is copied into each connection, since the connections outlast this call, and they end
      // when context is destroyed. The id is read at the moment of the click, so an unmarked item
      // does nothing.
      QObject::connect(a, &QAction::triggered, context, [a, run] {
        if (int id = command_of(a)) run(id);
      });
    }
  }
}

CommandState state_of(const QAction* a) {
  if (!a) return {};
  return {true, a->isEnabled(), a->isChecked(), a->text().toStdString()};
}

}  // namespace

// --- pop-up menus ----------------------------------------------------------

PopupMenu::PopupMenu(const Module& module, int menu_id, int popup_index) : menu_id_(menu_id) {
  const MenuTemplate* t = find_menu(module, menu_id);
  // On an unknown menu or an index outside it menu_ stays null. valid() then reports false and the
  // other methods do nothing or return empty results.
  if (!t || popup_index < 0 || popup_index >= static_cast<int>(t->items.size())) return;
  const MenuItem& popup = t->items[popup_index];
  menu_ = std::make_unique<QMenu>();
  menu_->setTitle(menu_text(popup.text));
  // A top-level item that opens no pop-up is a command itself and becomes a menu of one item.
  fill_menu(menu_.get(), popup.is_popup() ? popup.items : std::vector<MenuItem>{popup});
}

PopupMenu::~PopupMenu() = default;

bool PopupMenu::valid() const { return menu_ != nullptr; }

void PopupMenu::EnableMenuItem(int id, bool enable) {
  if (!menu_) return;
  if (QAction* a = find_action(menu_.get(), id)) a->setEnabled(enable);
}

void PopupMenu::CheckMenuItem(int id, bool check) {
  if (!menu_) return;
  if (QAction* a = find_action(menu_.get(), id)) {
    a->setCheckable(true);
    a->setChecked(check);
  }
}

CommandState PopupMenu::state(int id) const {
  return menu_ ? state_of(find_action(menu_.get(), id)) : CommandState{};
}

std::vector<int> PopupMenu::item_ids() const {
  std::vector<int> ids;
  if (menu_) collect_ids(menu_.get(), ids);
  return ids;
}

// Picks an item as the user would, which is why a disabled one is refused. The id is stored before
// the close because closing ends the loop in Track, which then returns chosen_.
bool PopupMenu::Choose(int id) {
  if (!menu_) return false;
  QAction* a = find_action(menu_.get(), id);
  if (!a || !a->isEnabled()) return false;
  chosen_ = id;
  menu_->close();
  return true;
}

QWidget* PopupMenu::window() const { return menu_.get(); }

void PopupMenu::EndDialog(int /*result*/) {
  // Closing a menu chooses nothing, whatever the closer's code.
  if (menu_) menu_->close();
}

// Shows the menu, waits until it has closed and returns the chosen command, or 0 when nothing was
// chosen. It does not run the command; that is up to the caller.
int PopupMenu::Track(QPoint global, QWidget* parent, CommandTarget* update_from) {
  if (!menu_ || !ensure_application()) return 0;
  chosen_ = 0;
  // Pop-ups inside the menu are updated now as well, as no aboutToShow handler is attached here to
  // refresh them later.
  if (update_from) update_items(menu_.get(), *update_from);
  // The window flags are passed along because setParent without them would make the menu an
  // ordinary child widget inside the parent.
  if (parent) menu_->setParent(parent, menu_->windowFlags());
  if (driver().active()) {
    // The driver's handler runs once the menu shows; a menu nobody expected
    // is closed at once.
    menu_->popup(global);
    if (!driver().on_open(*this)) menu_->close();
    QEventLoop loop;
    QObject::connect(menu_.get(), &QMenu::aboutToHide, &loop, &QEventLoop::quit);
    // popup() returns at once, so this loop does the waiting. If on_open has already chosen or
    // closed, aboutToHide was sent before the connection was made and the loop would not end;
    // hence the check.
    if (menu_->isVisible()) loop.exec();
  } else {
    QAction* a = menu_->exec(global);
    if (a) chosen_ = command_of(a);
  }
  // menu_ owns the menu. Left with a parent, it would also be deleted by the parent.
  if (parent) menu_->setParent(nullptr);
  return chosen_;
}

int PopupMenu::TrackAndRoute(QPoint global, QWidget* parent, CommandTarget& target) {
  int id = Track(global, parent, &target);
  if (id) target.RouteCommand(id);
  return id;
}

// --- the main window -------------------------------------------------------

namespace {

// The desktop's icon theme; where the desktop names none (offscreen, a
// bare X server) the Tango theme the suite installs with it.
QIcon theme_icon(const std::vector<const char*>& names) {
  // A static initializer, so the search paths and the theme are set up once, when the first icon
  // is asked for.
  static const bool themed = [] {
    // Without a desktop Qt looks only in its resources: the folders of the
    // freedesktop icon themes come first.
    QStringList paths = QIcon::themeSearchPaths();
    const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
    const QStringList data = dirs.isEmpty() ? QStringList{"/usr/local/share", "/usr/share"}
                                            : QString::fromLocal8Bit(dirs).split(':', Qt::SkipEmptyParts);
    for (const QString& d : data)
      if (!paths.contains(d + "/icons")) paths.prepend(d + "/icons");
    QIcon::setThemeSearchPaths(paths);
    // A theme that has no "view-refresh" is taken as unusable, even if the desktop names it.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor") ||
        !QIcon::hasThemeIcon(QStringLiteral("view-refresh")))
      QIcon::setThemeName(QStringLiteral("Tango"));
    QIcon::setFallbackThemeName(QStringLiteral("Tango"));
    return true;
  }();
  (void)themed;
  // The names are in order of preference. If the theme has none of them the icon is null, and
  // button_picture goes on to its next choice.
  for (const char* n : names) {
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(n));
    if (!icon.isNull()) return icon;
  }
  return {};
}

// What's This: the mouse pointer with a question mark beside it (the
// themes have no picture of it).
QIcon whats_this_picture(int size) {
  QPixmap pix(size, size);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  // The shapes below are drawn on a grid of 16 by 16 units. At a size of 32 the scale is 2, and
  // the arrow's tip at (2, 1) lands on pixel (4, 2).
  p.scale(size / 16.0, size / 16.0);
  const QPolygonF arrow({QPointF(2, 1), QPointF(2, 13), QPointF(5, 10), QPointF(7.5, 15),
                         QPointF(9.5, 14), QPointF(7, 9), QPointF(11, 9)});
  p.setPen(QPen(Qt::black, 0.9));
  p.setBrush(Qt::white);
  p.drawPolygon(arrow);
  p.setPen(QPen(QColor(0, 60, 170), 1.6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  QPainterPath mark;
  mark.moveTo(10.5, 3.5);
  mark.cubicTo(10.5, 0.8, 15, 0.8, 15, 3.5);
  mark.cubicTo(15, 5.3, 12.8, 5.3, 12.8, 7.2);
  p.drawPath(mark);
  p.drawPoint(QPointF(12.8, 9.2));
  p.end();
  return QIcon(pix);
}

// A picture for a toolbar button: the theme's picture of its command, a
// standard icon of the style, or the first letter of the button's text on
// a tile.
QIcon button_picture(const ToolButtonSpec& b, int size, QStyle* style) {
  static const std::map<std::string, std::vector<const char*>> themed = {
      {"configure", {"document-properties", "preferences-system"}},
      {"reload", {"system-reboot", "system-restart", "system-shutdown"}},
      {"reset", {"system-reboot", "system-restart", "system-shutdown"}},
      {"info", {"dialog-information"}},
      {"download", {"system-software-update", "software-update-available", "go-down"}},
      {"refresh", {"view-refresh"}},
      {"find", {"system-search", "edit-find"}},
      {"network", {"internet-web-browser", "web-browser", "network-server"}},
      {"help", {"help-browser", "help-contents"}},
      {"context-help", {"help-contextual", "help-whatsthis", "dialog-question", "help-faq"}},
      {"open", {"document-open"}},
  };
  // A known picture name is not enough: if the theme lacks all its icons the search goes on below.
  if (auto it = themed.find(b.picture); it != themed.end()) {
    QIcon icon = theme_icon(it->second);
    if (!icon.isNull()) return icon;
  }
  if (b.picture == "context-help") return whats_this_picture(size);
  static const std::map<std::string, QStyle::StandardPixmap> named = {
      {"refresh", QStyle::SP_BrowserReload},
      {"help", QStyle::SP_DialogHelpButton},  {"find", QStyle::SP_FileDialogContentsView},
      {"info", QStyle::SP_MessageBoxInformation}, {"reset", QStyle::SP_DialogResetButton},
      {"open", QStyle::SP_DialogOpenButton},  {"network", QStyle::SP_DriveNetIcon},
  };
  if (auto it = named.find(b.picture); it != named.end()) return style->standardIcon(it->second);
  // The last resort, for a picture that neither the theme nor the style has.
  QPixmap pix(size, size);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0, 0, 128));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 6.0, size / 6.0);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(size * 2 / 3);
  p.setFont(f);
  // The mark of the access key is dropped first, so "&Print" gives "P". A button without text uses
  // the name of its picture.
  QString letter = QString::fromStdString(b.text.empty() ? b.picture : b.text).remove('&').left(1);
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, letter);
  return QIcon(pix);
}

}  // namespace

struct FrameWindow::Filter : QObject {
  explicit Filter(FrameWindow& f) : frame(f) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    // The type first: the filter also sees the events of the window's own
    // destruction, when window_ may no longer be compared as a QMainWindow.
    if (e->type() == QEvent::Close && watched == frame.window_) {
      // When OnClose refuses, the event is both ignored and kept from the window, which stays
      // open. When it agrees, Qt closes the window in the usual way.
      if (!frame.OnClose()) {
        e->ignore();
        return true;
      }
    }
    return false;
  }
  FrameWindow& frame;
};

FrameWindow::FrameWindow(Module& module)
    : module_(module), timers_([this](int id) { OnTimer(id); }), alive_(std::make_shared<int>(0)) {
  OnCommandId(ID_VIEW_TOOLBAR, [this] {
    for (auto& t : toolbars_) ShowControlBar(t.get(), !t->IsVisible());
  });
  OnUpdateId(ID_VIEW_TOOLBAR, [this](CmdUI& ui) {
    bool any = false;
    for (auto& t : toolbars_) any = any || t->IsVisible();
    ui.Enable(!toolbars_.empty());
    ui.SetCheck(any);
  });
  OnCommandId(ID_VIEW_STATUS_BAR, [this] {
    if (status_) ShowStatusBar(!status_->IsVisible());
  });
  OnUpdateId(ID_VIEW_STATUS_BAR, [this](CmdUI& ui) {
    ui.Enable(status_ != nullptr);
    ui.SetCheck(status_ && status_->IsVisible());
  });
  // Moves to the next or previous view and wraps around at both ends. A remainder in C++ takes the
  // sign of the dividend, so n is added: with three views, from index 0 and step -1, (-1 % 3 + 3)
  // % 3 = 2. An active view that is not in the list counts as index 0.
  auto next_pane = [this](int step) {
    if (views_.size() < 2) return;
    auto it = std::find(views_.begin(), views_.end(), active_view_);
    int i = it == views_.end() ? 0 : static_cast<int>(it - views_.begin());
    int n = static_cast<int>(views_.size());
    SetActiveView(views_[static_cast<size_t>(((i + step) % n + n) % n)]);
  };
  OnCommandId(ID_NEXT_PANE, [next_pane] { next_pane(1); });
  OnCommandId(ID_PREV_PANE, [next_pane] { next_pane(-1); });
  // The lock-key indicators show blank: the keyboard's lock state is not
  // something the window system tells a program here.
  OnUpdateRange(ID_INDICATOR_CAPS, ID_INDICATOR_SCRL, [](CmdUI& ui) { ui.Enable(false); });
  OnCommandId(ID_HELP, [this] { WinHelp(HID_BASE_RESOURCE + static_cast<uint32_t>(resource_id_)); });
  OnCommandId(ID_HELP_FINDER, [this] { WinHelp(0, HELP_FINDER); });
  OnCommandId(ID_DEFAULT_HELP, [this] { WinHelp(0, HELP_INDEX); });
  OnCommandId(ID_CONTEXT_HELP, [this] {
    // The mode lasts until a mouse press or Escape in the main window, which context_help_click
    // takes for itself. It restores the cursor then, and the destructor does so if the frame goes
    // away first.
    context_help_ = true;
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
  });
  OnCommandId(AFX_ID_PREVIEW_CLOSE, [this] { end_preview(); });
  OnUpdateId(AFX_ID_PREVIEW_CLOSE, [this](CmdUI& ui) { ui.Enable(InPreview()); });
}

FrameWindow::~FrameWindow() {
  if (context_help_) QApplication::restoreOverrideCursor();
  // Commands posted by PostCommand may still be waiting in the event queue. They hold a weak
  // pointer to this and do nothing once it is gone.
  alive_.reset();
  timers_.KillAll();
  preview_.reset();
  if (Application* app = Application::instance(); app && app->GetMainFrame() == this)
    app->SetMainFrame(nullptr);
  // The views and the document may live longer than the frame, so their pointers back to it are
  // cleared. One that has since been given to another frame keeps its new pointer.
  for (View* v : views_) {
    if (v->frame_ == this) v->frame_ = nullptr;
  }
  if (document_ && document_->frame_ == this) document_->frame_ = nullptr;
  if (window_) delete window_.data();
}

bool FrameWindow::Create(int resource_id, const std::string& title, Document* document) {
  // A frame has one window, so a second call while it exists is refused.
  if (window_ || !ensure_application()) return false;
  window_ = new QMainWindow;
  // Closing just hides the window. The frame deletes it in its destructor, so code that runs after
  // the close can still use it.
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  window_->setWindowTitle(QString::fromStdString(title));
  filter_ = std::make_unique<Filter>(*this);
  window_->installEventFilter(filter_.get());
  document_ = document;
  resource_id_ = resource_id;
  if (document_) document_->frame_ = this;
  if (const MenuTemplate* m = find_menu(module_, resource_id)) {
    QMenuBar* bar = window_->menuBar();
    for (const auto& top : m->items) {
      if (top.is_popup()) {
        QMenu* menu = bar->addMenu(menu_text(top.text));
        fill_menu(menu, top.items);
      } else if (!top.is_separator()) {
        QAction* a = bar->addAction(menu_text(top.text));
        a->setProperty(kCommandProperty, top.id);
      }
    }
    // Every menu asks its items' update handlers just before it opens, and
    // a click routes the item's command through the frame.
    std::function<void(QMenu*)> hook = [&](QMenu* menu) {
      QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] { update_menu(menu); });
      for (QAction* a : menu->actions()) {
        if (a->menu()) hook(a->menu());
      }
    };
    for (QAction* a : bar->actions()) {
      if (a->menu()) hook(a->menu());
    }
    for (QAction* a : bar->actions()) {
      if (a->menu()) {
        connect_commands(a->menu(), window_, [this](int id) { SendCommand(id); });
      } else if (command_of(a)) {
        // An entry on the menu bar that opens no menu is a command itself and runs at the click.
        QObject::connect(a, &QAction::triggered, window_, [this, a] { SendCommand(command_of(a)); });
      }
    }
  }
  accelerators_ = find_accelerators(module_, resource_id);
  // With window_ as its context the connection ends together with the window.
  QObject::connect(qApp, &QApplication::focusChanged, window_,
                   [this](QWidget*, QWidget* now) { track_focus(now); });
  // OnCreate runs before OnCreateClient, so bars made in the first already exist when the views
  // are made in the second.
  if (!OnCreate() || !OnCreateClient()) {
    // The toolbar and status bar objects point at widgets that the window owns, so they are
    // dropped before it is deleted.
    toolbars_.clear();
    status_.reset();
    message_pane_ = nullptr;
    delete window_.data();
    return false;
  }
  // The first frame created becomes the main frame; one created later does not displace it.
  if (Application* app = Application::instance(); app && !app->GetMainFrame())
    app->SetMainFrame(this);
  return true;
}

void FrameWindow::Show() {
  if (!window_) return;
  window_->show();
  if (active_view_ && active_view_->widget()) active_view_->widget()->setFocus();
  // Brings the bars up to date at once instead of leaving them in their initial state until the
  // first idle call.
  UpdateCommandUI();
}

void FrameWindow::Close() {
  if (window_) window_->close();
}

QMenuBar* FrameWindow::menu_bar() const { return window_ ? window_->menuBar() : nullptr; }

QMenu* FrameWindow::GetSubMenu(int index) const {
  if (!window_) return nullptr;
  auto actions = window_->menuBar()->actions();
  // The index counts the entries of the bar. One that is a plain command, not a menu, gives null
  // as well.
  if (index < 0 || index >= actions.size()) return nullptr;
  return actions[index]->menu();
}

void FrameWindow::update_menu(QMenu* menu) {
  for (QAction* a : menu->actions()) {
    // Pop-ups within this menu are left out, since each updates itself just before it opens.
    if (a->menu() || a->isSeparator()) continue;
    if (int id = command_of(a)) apply(a, QueryCommand(id));
  }
}

// Finds the item of a command in the menus of the bar. owner receives the menu that holds it
// directly, so that MenuState can refresh just that menu.
QAction* FrameWindow::find_menu_action(int id, QMenu** owner) const {
  if (!window_) return nullptr;
  std::function<QAction*(QMenu*)> find = [&](QMenu* m) -> QAction* {
    for (QAction* a : m->actions()) {
      if (a->menu()) {
        if (QAction* f = find(a->menu())) return f;
      } else if (!a->isSeparator() && command_of(a) == id) {
        if (owner) *owner = m;
        return a;
      }
    }
    return nullptr;
  };
  for (QAction* a : window_->menuBar()->actions()) {
    if (a->menu()) {
      if (QAction* f = find(a->menu())) return f;
    }
  }
  return nullptr;
}

ToolBar* FrameWindow::CreateToolBar(int toolbar_id) {
  const ToolBarTemplate* t = find_toolbar(module_, toolbar_id);
  if (!t || !window_) return nullptr;
  auto tb = std::make_unique<ToolBar>();
  tb->id_ = toolbar_id;
  tb->bar_ = new QToolBar(window_);
  tb->bar_->setObjectName(QStringLiteral("toolbar%1").arg(toolbar_id));
  tb->bar_->setIconSize(QSize(t->image_size, t->image_size));
  tb->bar_->setMovable(true);
  window_->addToolBar(Qt::TopToolBarArea, tb->bar_);
  bool any_text = false;
  for (const auto& b : t->buttons) {
    // An id of 0 marks a separator, which gets no action and no entry in actions_.
    if (b.id == 0) {
      tb->bar_->addSeparator();
      continue;
    }
    // "fly-by text\ntool tip" from the string of the command.
    QString s = module_.qstring(b.id);
    // For the string "Print the document\nPrint" the status bar shows the first part and the tool
    // tip the second. Without a line break the whole string is the fly-by text, and the tool tip
    // falls back to the button's text.
    QString flyby = s.section('\n', 0, 0);
    QString tip = s.contains('\n') ? s.section('\n', 1, 1) : QString();
    QAction* a = new QAction(button_picture(b, t->image_size, window_->style()),
                             QString::fromStdString(b.text), tb->bar_);
    a->setProperty(kCommandProperty, b.id);
    a->setIconText(QString::fromStdString(b.text));
    a->setToolTip(tip.isEmpty() ? QString::fromStdString(b.text).remove('&') : tip);
    a->setStatusTip(flyby);
    if (b.style == ButtonStyle::Check) a->setCheckable(true);
    tb->bar_->addAction(a);
    int id = b.id;
    QObject::connect(a, &QAction::triggered, window_, [this, id] { SendCommand(id); });
    if (b.style == ButtonStyle::DropDown) {
      const MenuTemplate* mt = find_menu(module_, b.menu);
      // If the menu or the pop-up index is unknown, the button stays an ordinary one that runs its
      // own command.
      if (mt && b.popup >= 0 && b.popup < static_cast<int>(mt->items.size())) {
        auto* m = new QMenu(tb->bar_);
        fill_menu(m, mt->items[b.popup].items);
        // The drop-down's items show and run as the frame's commands.
        QObject::connect(m, &QMenu::aboutToShow, m, [this, m] { update_menu(m); });
        connect_commands(m, window_, [this](int cid) { SendCommand(cid); });
        if (auto* btn = qobject_cast<QToolButton*>(tb->bar_->widgetForAction(a))) {
          btn->setMenu(m);
          // The button keeps its own command and gets a separate arrow that opens the menu.
          btn->setPopupMode(QToolButton::MenuButtonPopup);
        }
      }
    }
    tb->actions_[id] = a;
    any_text = any_text || !b.text.empty();
  }
  // One button with a text is enough to show texts under the whole bar.
  tb->bar_->setToolButtonStyle(any_text ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
  ToolBar* raw = tb.get();
  toolbars_.push_back(std::move(tb));
  return raw;
}

ToolBar* FrameWindow::GetToolBar(int toolbar_id) const {
  for (const auto& t : toolbars_) {
    if (t->id() == toolbar_id) return t.get();
  }
  return nullptr;
}

void FrameWindow::ShowControlBar(ToolBar* bar, bool show) {
  if (bar && bar->bar_) bar->bar_->setVisible(show);
}

// Makes one pane for each id, in the order given, and that position is the index the StatusBar
// methods take. The first is the message pane; the others stand at the right end.
StatusBar* FrameWindow::CreateStatusBar(const std::vector<int>& indicators) {
  if (!window_) return nullptr;
  status_ = std::make_unique<StatusBar>();
  status_->bar_ = window_->statusBar();
  static const std::map<int, const char*> indicator_texts = {
      {ID_INDICATOR_CAPS, "CAP"}, {ID_INDICATOR_NUM, "NUM"}, {ID_INDICATOR_SCRL, "SCRL"}};
  for (int id : indicators) {
    auto* label = new QLabel(status_->bar_);
    label->setProperty(kCommandProperty, id);
    if (status_->panes_.empty()) {
      // The message pane stretches; fly-by texts cover it while they show.
      label->setText(QString::fromStdString(idle_message_));
      status_->bar_->addWidget(label, 1);
      message_pane_ = label;
    } else {
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      label->setAlignment(Qt::AlignCenter);
      auto it = indicator_texts.find(id);
      QString text = it != indicator_texts.end() ? QString::fromLatin1(it->second)
                                                 : module_.qstring(id);
      label->setText(text);
      // A minimum, so a longer text set later can still widen the pane; SetPaneInfo is what fixes
      // the width.
      label->setMinimumWidth(status_->TextWidth(text.toStdString()));
      status_->bar_->addPermanentWidget(label);
    }
    status_->panes_.push_back({id, label, label->text()});
  }
  return status_.get();
}

void FrameWindow::ShowStatusBar(bool show) {
  if (status_) status_->bar_->setVisible(show);
}

void FrameWindow::SetIdleMessage(std::string text) {
  idle_message_ = std::move(text);
  // Before there is a status bar the text is just stored, and CreateStatusBar puts it into the
  // message pane.
  if (message_pane_) message_pane_->setText(QString::fromStdString(idle_message_));
}

bool FrameWindow::SetView(View* view) { return CreateSplitter(Qt::Horizontal, {view}); }

// Creates the views' widgets and fills the window with them. A single view becomes the central
// widget itself; several go into a splitter in the order given. The widgets belong to the window,
// the view objects to the caller.
bool FrameWindow::CreateSplitter(Qt::Orientation orientation, const std::vector<View*>& views,
                                 const std::vector<int>& sizes) {
  if (!window_ || views.empty()) return false;
  QWidget* parent = window_;
  splitter_ = nullptr;
  if (views.size() > 1) {
    splitter_ = new QSplitter(orientation, window_);
    parent = splitter_;
  }
  for (View* v : views) {
    if (!v) return false;
    QWidget* w = v->CreateWidget(parent);
    if (!w) return false;
    v->widget_ = w;
    v->frame_ = this;
    if (document_) document_->AddView(v);
    if (splitter_) splitter_->addWidget(w);
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(w, &QWidget::customContextMenuRequested, w, [v, w](const QPoint& p) {
      v->OnContextMenu(w->mapToGlobal(p));
    });
    views_.push_back(v);
  }
  if (splitter_) {
    QList<int> s;
    for (int px : sizes) s << px;
    // The last pane takes what the others leave.
    if (!s.isEmpty() && s.size() < static_cast<int>(views.size())) s << 10000;
    if (!s.isEmpty()) splitter_->setSizes(s);
    // When the window grows, the last pane takes the extra space and the others keep their size:
    // three panes get the factors 0, 0 and 1.
    for (int i = 0; i < splitter_->count(); ++i) splitter_->setStretchFactor(i, i + 1 == splitter_->count() ? 1 : 0);
    window_->setCentralWidget(splitter_);
  } else {
    window_->setCentralWidget(views.front()->widget());
  }
  // Done after all the widgets exist and are in the window, so a view's first update can already
  // reach the other views.
  for (View* v : views) v->OnInitialUpdate();
  return true;
}

void FrameWindow::SetActiveView(View* view) {
  // Also ends the recursion: setFocus below makes Qt report a focus change, track_focus calls back
  // here with the same view, and this line returns.
  if (view == active_view_) return;
  View* old = active_view_;
  // Set before either view is told, so that a command or query made from OnActivateView is already
  // routed to the new view.
  active_view_ = view;
  if (old) old->OnActivateView(false);
  if (view) {
    view->OnActivateView(true);
    if (view->widget() && !view->widget()->hasFocus()) view->widget()->setFocus(Qt::OtherFocusReason);
  }
}

// Makes the view that holds the focused widget active. It climbs through the parents because the
// focus is often in a control inside the view. If no view is found, as when the focus leaves the
// program, the active view stays, and commands still go to it.
void FrameWindow::track_focus(QWidget* now) {
  for (QWidget* w = now; w; w = w->parentWidget()) {
    for (View* v : views_) {
      if (v->widget() == w) {
        SetActiveView(v);
        return;
      }
    }
  }
}

// The order is the active view with its document, then this frame, then the application, and the
// first that has a handler ends the search. The document is asked directly just when no view is
// active, since the view's route includes it.
bool FrameWindow::RouteCommand(int id) {
  if (active_view_ && active_view_->RouteCommand(id)) return true;
  if (!active_view_ && document_ && document_->RouteCommand(id)) return true;
  if (HandleCommand(id)) return true;
  Application* app = Application::instance();
  return app && app->RouteCommand(id);
}

// Must follow the same order as RouteCommand, or an item would show the state of a handler other
// than the one its command runs. has_handler collects what the targets report along the way.
bool FrameWindow::RouteUpdate(CmdUI& ui, bool& has_handler) {
  if (active_view_ && active_view_->RouteUpdate(ui, has_handler)) return true;
  if (!active_view_ && document_ && document_->RouteUpdate(ui, has_handler)) return true;
  if (HandleUpdate(ui, has_handler)) return true;
  Application* app = Application::instance();
  return app && app->RouteUpdate(ui, has_handler);
}

// Runs the command without asking whether it is enabled; UserCommand does ask. NoteMessage comes
// first, so the bars are refreshed at the next idle time and show what the command changed.
bool FrameWindow::SendCommand(int id) {
  if (Application* app = Application::instance()) app->NoteMessage();
  return RouteCommand(id);
}

void FrameWindow::PostCommand(int id) {
  // The frame may be destroyed before the event loop gets to the command. The lambda looks at this
  // pointer first and touches the frame only if it is still there.
  std::weak_ptr<int> alive = alive_;
  QMetaObject::invokeMethod(
      qApp,
      [this, alive, id] {
        if (alive.lock()) SendCommand(id);
      },
      Qt::QueuedConnection);
}

bool FrameWindow::UserCommand(int id) {
  if (!QueryCommand(id).enabled()) return false;
  return SendCommand(id);
}

bool FrameWindow::accelerator(int key_and_mods) {
  if (!accelerators_ || InModalState()) return false;
  // Keys on the numeric keypad carry a modifier of their own, which is removed so that they match
  // the same entry as the main keys.
  QKeySequence pressed(QKeyCombination::fromCombined(key_and_mods & ~Qt::KeypadModifier));
  for (const auto& e : accelerators_->entries) {
    if (QKeySequence(QString::fromStdString(e.keys)) == pressed) {
      // A key for a command that shows disabled does nothing, as its menu
      // item would.
      if (QueryCommand(e.id).enabled()) SendCommand(e.id);
      // True for a disabled command too: the key is used up and does not reach the control with
      // the focus. The first matching entry decides.
      return true;
    }
  }
  return false;
}

void FrameWindow::UpdateCommandUI() {
  for (auto& t : toolbars_) {
    // A hidden bar costs nothing here. One shown by a command is caught up at the next idle time,
    // as SendCommand restarts the idle calls.
    if (!t->IsVisible()) continue;
    for (auto& [id, a] : t->actions_) {
      CmdUI ui = QueryCommand(id);
      a->setEnabled(ui.enabled());
      // Unlike a menu item in apply, a button whose handler sets no check keeps the check state it
      // has.
      if (ui.checked()) {
        a->setCheckable(true);
        a->setChecked(*ui.checked() != 0);
      }
      // A button keeps its own text: update texts are for menu items.
    }
  }
  if (status_ && status_->IsVisible()) {
    // Starts at 1 because pane 0 shows the idle message and has no update handler of its own.
    for (size_t i = 1; i < status_->panes_.size(); ++i) {
      auto& p = status_->panes_[i];
      CmdUI ui(p.id);
      bool has = false;
      if (!RouteUpdate(ui, has)) continue;  // a pane without a handler keeps its text
      // A disabled pane shows blank, as the lock indicators do when off.
      QString text = ui.text() ? QString::fromStdString(*ui.text()) : p.text;
      p.label->setText(ui.enabled() ? text : QString());
    }
  }
}

CommandState FrameWindow::MenuState(int id) {
  QMenu* owner = nullptr;
  QAction* a = find_menu_action(id, &owner);
  if (!a) return {};
  update_menu(owner);  // as when the user opens that menu
  return state_of(a);
}

// Reports the first toolbar that has the command, as it stands. It does not ask the update
// handlers, so the callers run UpdateCommandUI first.
CommandState FrameWindow::ToolState(int id) const {
  for (const auto& t : toolbars_) {
    if (t->actions_.count(id)) return t->state(id);
  }
  return {};
}

void FrameWindow::WinHelp(uint32_t data, unsigned command) {
  help().WinHelp(module_.help_file(), command, data);
}

bool FrameWindow::context_help_click(QObject* watched, QEvent* e) {
  if (!context_help_ || !watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  // A click in another window is let through, and the mode stays on.
  if (!window_ || w->window() != window_) return false;
  bool escape = e->type() == QEvent::KeyPress &&
                static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape;
  if (e->type() != QEvent::MouseButtonPress && !escape) return false;
  context_help_ = false;
  QApplication::restoreOverrideCursor();
  if (escape) return true;
  // The topic of the command under the click, else the frame's.
  uint32_t topic = HID_BASE_RESOURCE + static_cast<uint32_t>(resource_id_);
  // A click on anything but a toolbar button with a command of its own asks for the frame's topic.
  if (auto* b = qobject_cast<QToolButton*>(w); b && b->defaultAction()) {
    if (int id = command_of(b->defaultAction())) topic = HID_BASE_COMMAND + static_cast<uint32_t>(id);
  }
  WinHelp(topic, HELP_CONTEXT);
  return true;  // the click asked for help; it does not press anything
}

int FrameWindow::TrackPopupMenu(int menu_id, int popup_index, QPoint global) {
  PopupMenu menu(module_, menu_id, popup_index);
  if (!menu.valid()) return 0;
  // The frame serves as the source of the items' states, and SendCommand uses the same route, so
  // an item runs the handler whose state it showed. The command runs after the menu has closed.
  int id = menu.Track(global, window_, this);
  if (id) SendCommand(id);
  return id;
}

WindowTimers::WindowTimers(std::function<void(int)> on_tick)
    : on_tick_(std::move(on_tick)), alive_(std::make_shared<int>(0)) {}

WindowTimers::~WindowTimers() {
  // Cleared before the queue, so that a tick already posted to the event loop finds it gone and
  // leaves this object alone.
  alive_.reset();
  queue_.reset();
}

bool WindowTimers::SetTimer(int id, unsigned period_ms) {
  constexpr unsigned kMinimumPeriodMs = 10;
  // A period below 10 ms, 0 included, is raised to 10, so a timer cannot flood the event loop.
  period_ms = std::max(period_ms, kMinimumPeriodMs);
  // The queue is bound to the clock it was made with. If the platform's clock has been replaced
  // since, the old queue and its timers are dropped and a new one is made.
  if (!queue_ || clock_ != &platform::clock()) {
    queue_.reset();
    ids_.clear();
    clock_ = &platform::clock();
    queue_ = std::make_unique<platform::TimerQueue>(*clock_);
  }
  // Setting a timer that is already running replaces it and starts its period anew.
  KillTimer(id);
  std::weak_ptr<int> alive = alive_;
  // The callback has to know the number that schedule returns, which does not exist yet when the
  // callback is made. This shared cell is filled afterwards and read in the posted call.
  auto key = std::make_shared<uint64_t>(0);
  uint64_t tid = queue_->schedule(
      period_ms,
      [this, alive, id, key] {
        // The tick goes through the event loop, so the handler runs there and not inside the
        // queue's own callback.
        QMetaObject::invokeMethod(
            qApp,
            [this, alive, id, key] {
              if (alive.lock()) tick(id, *key);
            },
            Qt::QueuedConnection);
      },
      period_ms);
  *key = tid;
  ids_[id] = tid;
  return true;
}

void WindowTimers::tick(int id, uint64_t key) {
  auto it = ids_.find(id);
  // A tick can still be waiting when its timer is killed or set again. If timer 1 had number 7 and
  // now has 8, the late tick carrying 7 is dropped.
  if (it == ids_.end() || it->second != key) return;  // killed or set anew meanwhile
  // A tick counts as a message, so the bars are refreshed after the handler has changed something.
  if (Application* app = Application::instance()) app->NoteMessage();
  if (on_tick_) on_tick_(id);
}

bool WindowTimers::KillTimer(int id) {
  auto it = ids_.find(id);
  if (it == ids_.end()) return false;
  if (queue_) queue_->cancel(it->second);
  ids_.erase(it);
  return true;
}

void WindowTimers::KillAll() {
  if (queue_) queue_->cancel_all();
  // Ticks already posted find no entry here and are dropped by tick().
  ids_.clear();
}

bool FrameWindow::InModalState() const {
  // An open menu counts as well as a dialog, so accelerators rest while either is up.
  return QApplication::activeModalWidget() != nullptr ||
         QApplication::activePopupWidget() != nullptr;
}

// --- the modal driver on main windows --------------------------------------

bool ModalDriver::Command(FrameWindow& frame, int id) {
  // The user reaches a command through its menu item, else its button, else
  // its key; each shows its state at that moment.
  CommandState menu = frame.MenuState(id);
  // The first place that has the command decides. If its menu item is disabled the answer is
  // false, and neither the button nor the key is tried.
  if (menu.present) return menu.enabled && frame.SendCommand(id);
  // ToolState reads the buttons as they are, so they are brought up to date first.
  frame.UpdateCommandUI();
  CommandState tool = frame.ToolState(id);
  if (tool.present) return tool.enabled && frame.SendCommand(id);
  return frame.UserCommand(id);
}

CommandState ModalDriver::MenuState(FrameWindow& frame, int id) { return frame.MenuState(id); }

CommandState ModalDriver::ToolState(FrameWindow& frame, int id) {
  frame.UpdateCommandUI();
  return frame.ToolState(id);
}

}  // namespace platform::ui
