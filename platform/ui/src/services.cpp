// Message boxes, help, file dialogs, the wait cursor and the beep; the modal
// driver; calls from worker threads; screenshots.
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <filesystem>

#include "layout_check.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "platform/ui_frame.h"

namespace platform::ui {

// --- message boxes ---------------------------------------------------------

int default_answer(unsigned flags) {
  // The index is the MB_ type itself, from MB_OK at 0 to MB_RETRYCANCEL at 5; an unknown type
  // counts as MB_OK. The button table in Show has to keep the same order.
  static const std::vector<int> sets[] = {
      {IDOK}, {IDOK, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO}, {IDRETRY, IDCANCEL},
  };
  unsigned type = flags & MB_TYPEMASK;
  const std::vector<int>& set = type < 6 ? sets[type] : sets[0];
  // The default button's number sits in bits 8 and up: MB_YESNO with MB_DEFBUTTON2 gives index 1,
  // IDNO. A number past the last button falls back to the first.
  size_t def = (flags & MB_DEFMASK) >> 8;
  return set[def < set.size() ? def : 0];
}

// Answers from Script are used up in order; after that each box gets its default button. A
// scripted answer is not checked against the buttons the box would have. One lock covers the queue
// and the log, so both keep the same order.
int MessageService::record(MessageRecord r) {
  std::lock_guard lock(mu_);
  if (!answers_.empty()) {
    r.answer = answers_.front();
    answers_.pop_front();
  } else {
    r.answer = default_answer(r.flags);
  }
  log_.push_back(r);
  return r.answer;
}

int MessageService::Show(const std::string& text, const std::string& caption, unsigned flags,
                         uint32_t help_id) {
  // Checked before the application and the thread, so a recorded box answers a worker directly.
  // Further down, a result of 0 means that no box could be shown.
  if (recording()) return record({text, caption, flags, help_id, 0, 0});
  if (!ensure_application()) return 0;
  if (!is_ui_thread()) {
    return call_on_ui_thread<int>([&] { return Show(text, caption, flags, help_id); }).value_or(0);
  }
  QMessageBox box;
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(QString::fromStdString(text));
  switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
  }
  struct B {
    int id;
    QMessageBox::StandardButton b;
  };
  static const std::vector<B> sets[] = {
      {{IDOK, QMessageBox::Ok}},
      {{IDOK, QMessageBox::Ok}, {IDCANCEL, QMessageBox::Cancel}},
      {{IDABORT, QMessageBox::Abort}, {IDRETRY, QMessageBox::Retry}, {IDIGNORE, QMessageBox::Ignore}},
      {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}, {IDCANCEL, QMessageBox::Cancel}},
      {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}},
      {{IDRETRY, QMessageBox::Retry}, {IDCANCEL, QMessageBox::Cancel}},
  };
  unsigned type = flags & MB_TYPEMASK;
  const auto& set = type < 6 ? sets[type] : sets[0];
  for (const auto& b : set) box.addButton(b.b);
  int def = default_answer(flags);
  for (const auto& b : set) {
    if (b.id == def) box.setDefaultButton(b.b);
  }
  int pressed = box.exec();
  for (const auto& b : set) {
    if (b.b == pressed) return b.id;
  }
  // Reached when the result matches no button in the table. Cancel is the last entry in each set
  // that has it, so looking at the back is enough; without one, the default button's id is
  // returned.
  return set.back().id == IDCANCEL ? IDCANCEL : def;
}

int MessageService::Show(const Module& module, int string_id, unsigned flags, uint32_t help_id) {
  std::string text = module.string(string_id);
  // Recorded here and not through the other overload, which would log 0 in place of the string id.
  if (recording()) return record({text, module.title(), flags, help_id, string_id, 0});
  return Show(text, module.title(), flags, help_id);
}

void MessageService::set_recording(bool on) {
  std::lock_guard lock(mu_);
  recording_ = on;
}

bool MessageService::recording() const {
  std::lock_guard lock(mu_);
  return recording_;
}

void MessageService::Script(int answer) {
  std::lock_guard lock(mu_);
  answers_.push_back(answer);
}

std::vector<MessageRecord> MessageService::log() const {
  std::lock_guard lock(mu_);
  return log_;
}

void MessageService::clear() {
  std::lock_guard lock(mu_);
  log_.clear();
  answers_.clear();
}

MessageService& messages() {
  static MessageService s;
  return s;
}

// --- help ------------------------------------------------------------------

bool HelpService::WinHelp(const std::string& file, unsigned command, uint32_t data) {
  {
    std::lock_guard lock(mu_);
    if (recording_) {
      log_.push_back({file, command, data});
      return true;
    }
  }
  if (command == HELP_QUIT) return true;
  // "Name.hlp>window": the window part names where WinHelp showed it.
  std::string name = file.substr(0, file.find('>'));
  // "Setup.hlp>main" is cut to "Setup.hlp", and its stem gives the page "Setup.html" in the help
  // directory.
  std::filesystem::path stem = std::filesystem::path(name).stem();
  if (stem.empty()) return false;
  auto dir = platform::paths::program_dir() / "help";
  auto page = platform::paths::find_nocase(dir, stem.string() + ".html");
  if (!page) return false;
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(page->string()));
  // HELP_CONTEXT with 120 opens the page at "#120"; the other commands that get this far open it
  // at the top.
  if (command == HELP_CONTEXT) url.setFragment(QString::number(data));
  return QDesktopServices::openUrl(url);
}

void HelpService::set_recording(bool on) {
  std::lock_guard lock(mu_);
  recording_ = on;
}

std::vector<HelpRecord> HelpService::log() const {
  std::lock_guard lock(mu_);
  return log_;
}

void HelpService::clear() {
  std::lock_guard lock(mu_);
  log_.clear();
}

HelpService& help() {
  static HelpService s;
  return s;
}

// --- file dialogs ----------------------------------------------------------

QString qt_file_filter(const std::string& filter) {
  // Labels and patterns alternate: "Text (*.txt)|*.txt|All|*.*||" becomes "Text (*.txt);;All (*)".
  // An empty label ends the list, and a label without a pattern after it is left out.
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString label = parts[i];
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    // Taken as a wildcard, "*.*" asks for a dot in the name, so files without an extension would
    // be missing.
    patterns.replace("*.*", "*");
    // The label usually shows the patterns already; Qt reads them from it.
    if (label.contains('(')) {
      label = label.left(label.indexOf('(')).trimmed();
    }
    out << QStringLiteral("%1 (%2)").arg(label, patterns);
  }
  return out.join(";;");
}

std::optional<std::string> FileDialogService::Run(const FileDialogRequest& request) {
  {
    // The lock must be gone before the call moves to the user-interface thread: Run locks again
    // there while the worker sleeps, and would never get it.
    std::lock_guard lock(mu_);
    if (recording_) {
      log_.push_back(request);
      // With no answer left, a recorded dialog counts as cancelled, as it does with a scripted
      // nullopt.
      if (answers_.empty()) return std::nullopt;
      auto a = answers_.front();
      answers_.pop_front();
      return a;
    }
  }
  if (!ensure_application()) return std::nullopt;
  if (!is_ui_thread()) {
    return call_on_ui_thread<std::optional<std::string>>([&] { return Run(request); })
        .value_or(std::nullopt);
  }
  QString dir = QString::fromStdString(request.initial_dir);
  if (!request.initial_file.empty()) dir = QDir(dir).filePath(QString::fromStdString(request.initial_file));
  QString filter = qt_file_filter(request.filter);
  QString title = QString::fromStdString(request.title);
  QString path = request.save ? QFileDialog::getSaveFileName(request.parent, title, dir, filter)
                              : QFileDialog::getOpenFileName(request.parent, title, dir, filter);
  if (path.isEmpty()) return std::nullopt;
  // "report" with the extension "txt" becomes "report.txt", while "report.v2" stays as it is,
  // since "v2" counts as its suffix.
  if (request.save && !request.default_ext.empty() && QFileInfo(path).suffix().isEmpty())
    path += "." + QString::fromStdString(request.default_ext);
  return path.toStdString();
}

void FileDialogService::set_recording(bool on) {
  std::lock_guard lock(mu_);
  recording_ = on;
}

void FileDialogService::Script(std::optional<std::string> answer) {
  std::lock_guard lock(mu_);
  answers_.push_back(std::move(answer));
}

std::vector<FileDialogRequest> FileDialogService::log() const {
  std::lock_guard lock(mu_);
  return log_;
}

void FileDialogService::clear() {
  std::lock_guard lock(mu_);
  log_.clear();
  answers_.clear();
}

FileDialogService& file_dialogs() {
  static FileDialogService s;
  return s;
}

// --- wait cursor and beep --------------------------------------------------

namespace {
// Atomic because a WaitCursor may be made on a worker thread, where it is counted but shows
// nothing.
std::atomic<int> g_wait_depth{0};
std::atomic<int> g_wait_count{0};
std::mutex g_beep_mu;
std::vector<unsigned> g_beeps;
bool g_beep_recording = false;
}  // namespace

WaitCursor::WaitCursor() {
  ++g_wait_depth;
  ++g_wait_count;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) && is_ui_thread())
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

// Qt keeps override cursors on a stack, so nested objects unwind one by one. The test must come
// out as it did in the constructor: an object made on the user-interface thread has to end there,
// or its cursor stays on.
WaitCursor::~WaitCursor() {
  --g_wait_depth;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) && is_ui_thread())
    QApplication::restoreOverrideCursor();
}

int WaitCursor::depth() { return g_wait_depth; }
int WaitCursor::shown_count() { return g_wait_count; }
void WaitCursor::reset_count() { g_wait_count = 0; }

void MessageBeep(unsigned type) {
  {
    std::lock_guard lock(g_beep_mu);
    if (g_beep_recording) {
      g_beeps.push_back(type);
      return;
    }
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

std::vector<unsigned> beeps() {
  std::lock_guard lock(g_beep_mu);
  return g_beeps;
}

void clear_beeps() {
  std::lock_guard lock(g_beep_mu);
  g_beeps.clear();
}

// --- the modal driver ------------------------------------------------------

void ModalDriver::Expect(int id, Handler handler) { once_[id].push_back(std::move(handler)); }

// One handler for each id, and a later call replaces it. It is copied when used, so it can serve
// many windows; handlers from Expect are used once and go first.
void ModalDriver::Always(int id, Handler handler) { always_[id] = std::move(handler); }

void ModalDriver::set_active(bool on) { active_ = on; }

size_t ModalDriver::pending() const {
  size_t n = 0;
  for (const auto& [id, q] : once_) n += q.size();
  return n;
}

void ModalDriver::reset() {
  once_.clear();
  always_.clear();
  opened_.clear();
  unexpected_.clear();
}

// With the driver off, windows open as usual and nothing is recorded. Otherwise a window needs a
// handler: without one its id goes into the unexpected list and it is ended with IDCANCEL, so a
// test does not hang in a modal loop nobody answers. False says that the window was ended.
bool ModalDriver::on_open(ModalWindow& w) {
  if (!active_) return true;
  int id = w.modal_id();
  opened_.push_back(id);
  Handler h;
  if (auto it = once_.find(id); it != once_.end() && !it->second.empty()) {
    // Taken out of the queue before it runs, so that if it opens another window with the same id,
    // that one gets the next handler.
    h = std::move(it->second.front());
    it->second.pop_front();
  } else if (auto a = always_.find(id); a != always_.end()) {
    h = a->second;
  }
  if (!h) {
    unexpected_.push_back(id);
    w.EndDialog(IDCANCEL);
    return false;
  }
  // The handler runs once the window's modal loop is running, as the user
  // would act on it. The window is the context: if it is gone, nothing runs.
  QTimer::singleShot(0, w.window(), [h = std::move(h), &w] {
    // A window that has just opened is the active one, as on a desktop.
    if (QWidget* top = w.window()) {
      top->activateWindow();
      // activateWindow is a request that the window system may leave unanswered, as without a
      // display; this sets Qt's own idea of the active window.
      if (!top->isActiveWindow()) QApplication::setActiveWindow(top);
    }
    h(w);
  });
  return true;
}

ModalDriver& driver() {
  static ModalDriver d;
  return d;
}

// Old logs and scripts are cleared before recording starts, so a test sees just its own. The
// driver and the services are shared objects with a plain on/off switch, so these objects must not
// be nested: the end of the inner one would turn recording off for the outer one.
ScopedUiTest::ScopedUiTest() {
  ensure_application();
  ui::driver().reset();
  ui::driver().set_active(true);
  messages().clear();
  messages().set_recording(true);
  help().clear();
  help().set_recording(true);
  file_dialogs().clear();
  file_dialogs().set_recording(true);
  print_dialogs().clear();
  print_dialogs().set_recording(true);
  font_dialogs().clear();
  font_dialogs().set_recording(true);
  clear_beeps();
  {
    std::lock_guard lock(g_beep_mu);
    g_beep_recording = true;
  }
  WaitCursor::reset_count();
}

// The logs go too, so a test has to read them before this object ends.
ScopedUiTest::~ScopedUiTest() {
  ui::driver().set_active(false);
  ui::driver().reset();
  messages().set_recording(false);
  messages().clear();
  help().set_recording(false);
  help().clear();
  file_dialogs().set_recording(false);
  file_dialogs().clear();
  print_dialogs().set_recording(false);
  print_dialogs().clear();
  font_dialogs().set_recording(false);
  font_dialogs().clear();
  {
    std::lock_guard lock(g_beep_mu);
    g_beep_recording = false;
    g_beeps.clear();
  }
}

// --- typing ----------------------------------------------------------------

namespace {

QWidget* target_of(QWidget* w) {
  if (w) return w;
  return QApplication::focusWidget();
}

// Qt's codes for letters are those of the capitals, so 'a' and 'A' both give 0x41; ASCII digits
// and signs keep their own code. Other characters get Key_unknown, and a text field takes them
// from the event's text.
int key_of(QChar c) {
  if (c == ' ') return Qt::Key_Space;
  if (c.isLetter() && c.unicode() < 128) return c.toUpper().unicode();
  if (c.unicode() >= 0x20 && c.unicode() < 0x7F) return c.unicode();
  return Qt::Key_unknown;
}

}  // namespace

void type_text(QWidget* w, std::string_view utf8) {
  QString s = QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
  for (QChar c : s) {
    // Looked up for each character: without a given widget, typing follows the focus if a key
    // moves it.
    QWidget* t = target_of(w);
    if (!t) return;
    QKeyEvent press(QEvent::KeyPress, key_of(c), Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(t, &press);
    QKeyEvent release(QEvent::KeyRelease, key_of(c), Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(t, &release);
  }
}

void press_key(QWidget* w, int qt_key, Qt::KeyboardModifiers mods) {
  QWidget* t = target_of(w);
  if (!t) return;
  QString text;
  // Backspace, Return, Enter and Escape carry the control characters of a real keyboard. Other
  // keys get no text, so letters meant for a field should go through type_text.
  if (qt_key == Qt::Key_Backspace) text = QString(QChar(8));
  else if (qt_key == Qt::Key_Return || qt_key == Qt::Key_Enter) text = QString(QChar(13));
  else if (qt_key == Qt::Key_Escape) text = QString(QChar(27));
  QKeyEvent press(QEvent::KeyPress, qt_key, mods, text);
  QCoreApplication::sendEvent(t, &press);
  QKeyEvent release(QEvent::KeyRelease, qt_key, mods, text);
  QCoreApplication::sendEvent(t, &release);
}

// --- worker threads --------------------------------------------------------

bool run_on_ui_thread(const std::function<void()>& fn, QObject* context) {
  // The queued call runs on the thread that context belongs to, so a context has to live on the
  // user-interface thread. False means that fn did not run.
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  // A blocking queued call to one's own thread would wait for itself forever, so fn runs directly.
  if (is_ui_thread()) {
    fn();
    return true;
  }
  bool ran = false;
  // A blocking queued call: the worker sleeps until the user-interface thread
  // has run fn. If the context goes away first, the queued call is dropped
  // and the worker is released without a result.
  QMetaObject::invokeMethod(
      context ? context : app,
      [&] {
        fn();
        ran = true;
      },
      Qt::BlockingQueuedConnection);
  return ran;
}

// Returns at once; fn runs later from the event loop, even when posted from the user-interface
// thread itself. It must own what it uses, as the caller's locals may be gone by then. If context
// is destroyed first, fn is dropped.
void post_to_ui_thread(std::function<void()> fn, QObject* context) {
  auto* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(context ? context : app, std::move(fn), Qt::QueuedConnection);
}

// --- screenshots -----------------------------------------------------------

std::string screenshot_dir() {
  if (const char* d = std::getenv("BRELLOC_SCREENSHOT_DIR"); d && *d) return d;
  return (platform::paths::root() / "screenshots").string();
}

bool save_screenshot(const QWidget* w, const std::string& name) {
  if (!w) return false;
  std::filesystem::path p(name);
  // Appended, not replaced: "page.v2" becomes "page.v2.png".
  if (p.extension() != ".png") p += ".png";
  if (p.is_relative()) p = std::filesystem::path(screenshot_dir()) / p;
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  // The window as the user sees it: the layouts its last changes asked for
  // are done before the event loop paints, so before the grab as well.
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QPixmap pix = const_cast<QWidget*>(w)->grab();
  const bool saved = !pix.isNull() && pix.save(QString::fromStdString(p.string()), "PNG");
  check_screenshot(const_cast<QWidget*>(w)->window(), p.stem().string());
  return saved;
}

bool ModalWindow::SaveScreenshot(const std::string& name) const {
  return save_screenshot(window(), name);
}

// A program started with BRELLOC_DEMO_SCREENSHOT=FILE (scripts/demo without
// a display) saves its front window to FILE once a window has been showing
// for BRELLOC_DEMO_SCREENSHOT_DELAY milliseconds (default 1500), and ends.
// The front window is the modal one (a message box over a wizard), else
// the active one, else the last one shown. Armed when the application
// object is made, so every program of the suite has it.
namespace {

QWidget* front_window() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  QWidget* last = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !w->isMinimized() && w->width() > 1 && w->height() > 1) last = w;
  return last;
}

void arm_demo_screenshot() {
  const char* file = std::getenv("BRELLOC_DEMO_SCREENSHOT");
  if (!file || !*file || !QCoreApplication::instance()) return;
  const char* delay = std::getenv("BRELLOC_DEMO_SCREENSHOT_DELAY");
  // atoi reads text that is not a number as 0, so the first tick that finds a window then saves
  // it.
  const int wait_ms = delay && *delay ? std::max(0, std::atoi(delay)) : 1500;
  const std::string target = file;
  auto* timer = new QTimer(QCoreApplication::instance());
  // Counts only the ticks that find a window: 1500 milliseconds take 15 of them. It is shared
  // because the handler outlives this function.
  auto shown_for = std::make_shared<int>(0);
  constexpr int kTick = 100;
  QObject::connect(timer, &QTimer::timeout, [timer, shown_for, wait_ms, target] {
    // Made while the application object is still being built: a program
    // without windows (a core application) is left alone.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QWidget* w = front_window();
    if (!w) return;
    *shown_for += kTick;
    if (*shown_for < wait_ms) return;
    timer->stop();
    const bool saved = save_screenshot(w, target);
    std::fprintf(saved ? stdout : stderr, saved ? "screenshot: %s\n" : "screenshot: cannot write %s\n", target.c_str());
    // _Exit does not flush the streams, so the message could be lost without this.
    std::fflush(stdout);
    std::fflush(stderr);
    // The program may be deep in a modal loop or waiting for a worker: the
    // demo ends it where it stands.
    std::_Exit(saved ? 0 : 1);
  });
  timer->start(kTick);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(arm_demo_screenshot)

}  // namespace platform::ui
