/*
 * Builds the main window around a splitter of group and print-server panes, runs start-up and
 * drives the background refresh. InitInstance loads the settings, makes the document and then the
 * frame, which reads both; discovery and file loading wait for OnFirstIdle. From then on OnIdle
 * arms a one-shot timer, whose tick in CMainFrame::OnTimer works off the document's refresh queue,
 * so printing servers are queried on the same thread as the windows. Menu toggles change the
 * Settings object that the application and the frame share, and ExitInstance writes it back.
 */
#include "mainframe.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QMainWindow>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

#include "commsettings.h"
#include "dialogs.h"
#include "reflash.h"
#include "keslo.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resources.h"

namespace dravik32 {

namespace ui = platform::ui;

namespace {
constexpr const char* kKey = "SOFTWARE\\Vextral\\Brelloc Manager";

// v starts at 1, so a call that leaves it untouched still gives 1: a setting that was never stored
// counts as switched on.
uint32_t query(const char* name) {
  uint32_t v = 1;
  KesloRegQueryDword(kKey, name, 1, &v);
  return v;
}

// Opens the window wide enough for every column of the print-server pane,
// as far as the screen has room; the group pane keeps its width.
void fit_columns(QMainWindow* window, QSplitter* splitter, int first) {
  // The print-server list must be the splitter's second widget; with any other layout the window
  // stays as it is.
  if (!window || !splitter || splitter->count() < 2) return;
  auto* list = qobject_cast<QTreeView*>(splitter->widget(1));
  if (!list) return;
  const int pane = list->header()->length() + 2 * list->frameWidth() +
                   list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
  // With first 200, a handle of 5 and a pane of 918, wanted is 1123. A window 1000 wide grows to
  // 1123 and the pane gets its 918; on a screen 1024 wide the window stops at 1024 and the pane
  // gets 819.
  const int wanted = first + splitter->handleWidth() + pane;
  int width = std::max(window->width(), wanted);
  if (QScreen* screen = window->screen()) width = std::min(width, screen->availableGeometry().width());
  window->resize(width, window->height());
  splitter->setSizes({first, width - first - splitter->handleWidth()});
}
}  // namespace

// --- settings ---------------------------------------------------------------------

void Settings::Load() {
  ShowUpdateDialog = query("ShowUpdateDialog");
  RefreshAllAtStartup = query("RefreshAllAtStartup");
  ShowStatusBar = query("ShowStatusBar");
  ShowToolBar = query("ShowToolBar");
  LargeIconView = query("LargeIconView");
  SaveSettingsOnExit = query("SaveSettingsOnExit");
}

// The values are written only when SaveSettingsOnExit is exactly 1, but that switch itself is
// always written. Otherwise turning it off would be forgotten and the next start would read the
// old 1 again.
void Settings::SaveOnExit() const {
  if (SaveSettingsOnExit == 1) {
    KesloRegWriteDword(kKey, "LargeIconView", LargeIconView);
    KesloRegWriteDword(kKey, "ShowToolBar", ShowToolBar);
    KesloRegWriteDword(kKey, "ShowStatusBar", ShowStatusBar);
    KesloRegWriteDword(kKey, "ShowUpdateDialog", ShowUpdateDialog);
    KesloRegWriteDword(kKey, "RefreshAllAtStartup", RefreshAllAtStartup);
  }
  KesloRegWriteDword(kKey, "SaveSettingsOnExit", SaveSettingsOnExit);
}

// --- Browse To ------------------------------------------------------------------

QUrl DeviceWebAddress(const std::string& device_id) {
  // The ID is the print server's host name; anything but letters and digits
  // could change what the address names.
  const std::string host = device_id.substr(0, 9);
  // Only the first nine characters are checked and used, so ABCDEFGHIJKL gives the host ABCDEFGHI;
  // a shorter ID is taken whole. An empty ID or a refused character gives an empty QUrl, on which
  // BrowseTo does nothing.
  if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      }))
    return {};
  QUrl url;
  url.setScheme("http");
  url.setHost(QString::fromLatin1(host.c_str()));
  url.setPath("/");
  return url.isValid() ? url : QUrl();
}

// --- the main frame ---------------------------------------------------------------

CMainFrame::CMainFrame(Settings& settings) : ui::FrameWindow(resources()), settings_(settings) {
  // BrowseTo opens addresses only through this member, so another handler can take the place of
  // the desktop's browser.
  open_url = [](const QUrl& u) { QDesktopServices::openUrl(u); };
  // The two tool bars count as one for the user: either being visible means "shown". The state is
  // read before show_toolbars changes it, and the setting then takes the opposite.
  OnCommandId(ui::ID_VIEW_TOOLBAR, [this] {
    ui::ToolBar* small = GetToolBar(IDR_MAINFRAME);
    ui::ToolBar* large = GetToolBar(IDR_LARGE_TOOLBAR);
    const bool visible = small->IsVisible() || large->IsVisible();
    show_toolbars(!visible);
    settings_.ShowToolBar = visible ? 0 : 1;
  });
  OnUpdateId(ui::ID_VIEW_TOOLBAR, [this](ui::CmdUI& c) {
    c.SetCheck(GetToolBar(IDR_MAINFRAME)->IsVisible() || GetToolBar(IDR_LARGE_TOOLBAR)->IsVisible());
  });
  OnCommandId(ui::ID_VIEW_STATUS_BAR, [this] {
    settings_.ShowStatusBar = settings_.ShowStatusBar ? 0 : 1;
    ShowStatusBar(settings_.ShowStatusBar != 0);
  });
  OnUpdateId(ui::ID_VIEW_STATUS_BAR, [this](ui::CmdUI& c) { c.SetCheck(GetStatusBar()->IsVisible()); });
  // Flipping the setting first makes show_toolbars swap one bar for the other. The update handler
  // below greys the command while both are hidden, since running it would bring a bar back.
  OnCommandId(ID_LARGE_ICONS, [this] {
    settings_.LargeIconView = settings_.LargeIconView ? 0 : 1;
    show_toolbars(true);
  });
  OnUpdateId(ID_LARGE_ICONS, [this](ui::CmdUI& c) {
    c.Enable(GetToolBar(IDR_MAINFRAME)->IsVisible() || GetToolBar(IDR_LARGE_TOOLBAR)->IsVisible());
    c.SetCheck(settings_.LargeIconView != 0);
  });
  // The inner lambdas copy the member pointer because they outlive this call. Any nonzero value
  // turns to 0 and 0 turns to 1, so SaveOnExit's test for exactly 1 holds after a toggle.
  auto toggle = [this](int id, uint32_t Settings::*field) {
    OnCommandId(id, [this, field] { settings_.*field = settings_.*field ? 0 : 1; });
    OnUpdateId(id, [this, field](ui::CmdUI& c) { c.SetCheck(settings_.*field != 0); });
  };
  toggle(ID_SAVE_SETTINGS, &Settings::SaveSettingsOnExit);
  toggle(ID_REFRESH_STARTUP, &Settings::RefreshAllAtStartup);
  toggle(ID_SHOW_UPDATE, &Settings::ShowUpdateDialog);
  OnCommandId(ID_GROUP_NEW, [this] { groups.RouteCommand(ID_GROUP_NEW); });
  // Configure belongs to the print-server pane; while another pane is
  // active the button shows greyed and is never left held down.
  OnUpdateId(ID_CONFIGURE, [this](ui::CmdUI& c) {
    c.Enable(false);
    if (ui::ToolBar* bar = ToolBarInUse()) bar->PressButton(ID_CONFIGURE, false);
  });
  // From the group pane, printing is the print-server pane's.
  for (int id : {ui::ID_FILE_PRINT, ui::ID_FILE_PRINT_DIRECT, ui::ID_FILE_PRINT_PREVIEW, int{ID_PRINTER_FONT}}) {
    OnCommandId(id, [this, id] { servers.RouteCommand(id); });
    // The pane's whole answer replaces c, so the item looks the same whichever pane is active.
    OnUpdateId(id, [this, id](ui::CmdUI& c) { c = servers.QueryCommand(id); });
  }
  OnCommandId(ID_BROWSE, [this] { BrowseTo(); });
  OnCommandId(ID_BROWSE_ONE, [this] { BrowseTo(); });
  OnCommandId(ID_COMM_SETTINGS, [this] { RunCommunicationsSheet(window()); });
  // The maker's update information, a topic of the help file.
  OnCommandId(ID_SOFTWARE_UPDATES, [this] { ShowHelp(text(61492), ui::HELP_CONTEXT, 262160); });
}

void CMainFrame::WinHelp(uint32_t data, unsigned command) {
  ShowHelp(GetModule().help_file(), command, data);
}

// Shows a message when the help cannot be opened. A window name after '>' is cut off for it:
// guide.hlp>main is reported as guide.hlp and looked for as guide.html. Without a '>' the find
// gives npos and the whole name stays.
void CMainFrame::ShowHelp(const std::string& file, unsigned command, uint32_t data) {
  if (ui::help().WinHelp(file, command, data)) return;
  const std::string name = file.substr(0, file.find('>'));
  const std::string where = (platform::paths::program_dir() / "help").string();
  ui::messages().Show("The help file " + name + " is not installed (looked for " +
                          std::filesystem::path(name).stem().string() + ".html in " + where + ").",
                      resources().title(), ui::MB_OK | ui::MB_ICONINFORMATION);
}

// Goes by the icon-size setting and not by visibility, so the bar returned may be hidden at the
// time.
ui::ToolBar* CMainFrame::ToolBarInUse() const {
  return GetToolBar(settings_.LargeIconView ? IDR_LARGE_TOOLBAR : IDR_MAINFRAME);
}

// Both bars are set on each call, so at most one is visible; with false both are hidden.
void CMainFrame::show_toolbars(bool visible) {
  ShowControlBar(GetToolBar(IDR_MAINFRAME), visible && settings_.LargeIconView == 0);
  ShowControlBar(GetToolBar(IDR_LARGE_TOOLBAR), visible && settings_.LargeIconView != 0);
}

bool CMainFrame::OnCreate() {
  // Both bars are made up front, because show_toolbars and the update handlers look up both
  // whichever size is in use.
  if (!CreateToolBar(IDR_MAINFRAME) || !CreateToolBar(IDR_LARGE_TOOLBAR)) return false;
  show_toolbars(settings_.ShowToolBar != 0);
  CreateStatusBar({ui::ID_SEPARATOR, ui::ID_INDICATOR_CAPS, ui::ID_INDICATOR_NUM, ui::ID_INDICATOR_SCRL,
                   ID_COUNT_PANE});
  // Index 4 is the count pane, the fifth in the list above; adding a pane before it means changing
  // this number.
  GetStatusBar()->SetPaneInfo(4, ID_COUNT_PANE, 135);
  ShowStatusBar(settings_.ShowStatusBar != 0);
  window()->resize(1000, 560);
  return true;
}

bool CMainFrame::OnCreateClient() {
  constexpr int kGroupPane = 200;
  // The sizes add up to the 1000 that OnCreate gave the window; fit_columns then widens it for the
  // list's columns.
  if (!CreateSplitter(Qt::Horizontal, {&groups, &servers}, {kGroupPane, 800})) return false;
  SetActiveView(&servers);
  fit_columns(window(), splitter(), kGroupPane);
  return true;
}

// Restarts the wait if the timer is already running. The period is remembered only when the timer
// really started, for RearmLostTick to use again.
void CMainFrame::ArmRefresh(unsigned ms) {
  KillTimer(IDT_REFRESH);
  if (SetTimer(IDT_REFRESH, ms)) armed_ms_ = ms;
}

void CMainFrame::OnTimer(int id) {
  if (id != IDT_REFRESH) return;
  // Each arming gives one tick: the timer stops here, and OnIdle or RearmLostTick has to start it
  // again.
  KillTimer(IDT_REFRESH);
  if (InModalState()) {
    // The request stays queued; the tick comes again once the modal window
    // has closed (RearmLostTick), so a forced refresh is not lost.
    tick_lost_ = true;
    return;
  }
  ui::WaitCursor wait;
  auto* doc = static_cast<CUiDoc*>(GetActiveDocument());
  if (!doc) return;
  if (doc->forced_refresh() || !doc->refresh_queue().empty()) doc->ProcessRefreshQueue();
  // Cleared only after the queue has been processed; while the flag is set, OnIdle does not arm
  // the timer.
  doc->clear_forced_refresh();
}

// Called from each OnIdle after start-up, and does nothing until a tick was lost and no modal
// window is left. If no period was ever remembered, the normal one is used.
void CMainFrame::RearmLostTick() {
  if (!tick_lost_ || InModalState()) return;
  tick_lost_ = false;
  ArmRefresh(armed_ms_ ? armed_ms_ : kRefreshPeriodMs);
}

bool CMainFrame::OnClose() {
  // The cast relies on InitInstance creating the frame with a CUiDoc as its document.
  if (auto* doc = static_cast<CUiDoc*>(GetActiveDocument())) doc->SaveAll();
  return true;
}

void CMainFrame::BrowseTo() {
  auto* doc = static_cast<CUiDoc*>(GetActiveDocument());
  if (!doc || !doc->current_device()) return;
  QUrl url = DeviceWebAddress(doc->current_device()->id());
  if (url.isEmpty()) return;
  open_url(url);
}

// --- the application ---------------------------------------------------------------

CUiManagerApp::CUiManagerApp() : ui::Application(resources()) {}

CUiManagerApp::~CUiManagerApp() {
  // The frame goes first, since its panes and handlers still refer to the document. Destroying the
  // document can save its files if nobody has done so.
  frame_.reset();
  // No window is left to tell the user from: what the last save says goes to
  // standard error only.
  if (doc_) doc_->set_notifier(nullptr);
  doc_.reset();
}

bool CUiManagerApp::InitInstance(const std::filesystem::path& data_dir) {
  settings.Load();
  // The notifier is set before anything is loaded, so that the first failed read already reaches
  // the user.
  doc_ = std::make_unique<CUiDoc>(data_dir);
  // A groups file or device cache that cannot be read or saved is for the
  // user to know: their groups and print servers are at stake.
  doc_->set_notifier([](const std::string& text) {
    ui::messages().Show(text, resources().title(), ui::MB_OK | ui::MB_ICONEXCLAMATION);
  });
  doc_->OnNewDocument();
  frame_ = std::make_unique<CMainFrame>(settings);
  if (!frame_->Create(IDR_MAINFRAME, resources().title(), doc_.get())) return false;
  SetMainFrame(frame_.get());
  frame_->Show();
  if (show_splash_) {
    splash_ = std::make_unique<CUiSplashWnd>();
    if (splash_->Create(2000)) {
      splash_->Show();
      // The sleep below handles no events, so the splash has to be painted here or it would stay
      // blank.
      QApplication::processEvents();
      platform::sleep_ms(2100);
    } else {
      splash_.reset();
    }
  }
  init_done_ = true;
  return true;
}

void CUiManagerApp::OnAppAbout() {
  CUiAboutDlg about(frame_ ? frame_->window() : nullptr);
  about.DoModal();
}

void CUiManagerApp::OnFirstIdle() {
  if (!doc_ || !frame_) return;
  // The cache is read only when the start-up is not set to refresh everything.
  if (settings.RefreshAllAtStartup == 0) doc_->LoadDeviceCache();
  CUiDiscoverDlg dlg(*doc_, settings.RefreshAllAtStartup != 0, frame_->window());
  dlg.Run();
  // The groups file comes after discovery, so that the members it names can be matched to records
  // already found; those not met yet are kept as pending. Queueing follows once the records are
  // in.
  doc_->LoadGroupFile();
  doc_->QueueAllDevices();
  doc_->UpdateAllViews(nullptr);
  // Set before the firmware check, so that code polling first_idle_done() does not have to wait
  // for that dialog.
  first_idle_done_ = true;
  CheckFirmwareAtStartup();
}

void CUiManagerApp::CheckFirmwareAtStartup() {
  if (!settings.ShowUpdateDialog || !doc_) return;
  CUiReflashDlg dlg(*doc_, frame_ ? frame_->window() : nullptr);
  dlg.CheckGroup(doc_->all_group());
  if (dlg.dont_show_again()) {
    // Kept at once, whether or not the settings are saved at exit.
    settings.ShowUpdateDialog = 0;
    KesloRegWriteDword(kKey, "ShowUpdateDialog", 0);
  }
}

// Returning true asks for another idle call. This goes on until the count reaches 10000, when the
// refresh timer is armed; false is returned only if the timer is running, and the program can then
// rest until the next event.
bool CUiManagerApp::OnIdle(long count) {
  bool more = ui::Application::OnIdle(count);
  // Showing a window can run the event queue: the start-up sequence waits
  // until InitInstance is through.
  if (!init_done_) return true;
  // The splash goes once its time is up, before the start-up's dialogs.
  if (splash_ && (!splash_->IsVisible() || splash_->Expired())) splash_.reset();
  if (!first_idle_done_) {
    OnFirstIdle();
    return true;
  }
  if (frame_) frame_->RearmLostTick();
  if (count != 10000) return true;
  if (frame_ && doc_ && !doc_->forced_refresh()) {
    frame_->ArmRefresh(kRefreshPeriodMs);
    if (frame_->HasTimer(IDT_REFRESH)) return false;
  }
  (void)more;
  // Reached when a forced refresh is pending or the timer did not start; idle calls keep coming.
  return true;
}

int CUiManagerApp::ExitInstance() {
  // Saving here, before the destructor drops the notifier, still lets a failed write be shown to
  // the user.
  if (doc_) doc_->SaveAll();
  settings.SaveOnExit();
  return 0;
}

}  // namespace dravik32
