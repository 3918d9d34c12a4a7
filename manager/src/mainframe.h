// The manager's main window and its application object: settings, start-up
// (device cache, discovery, groups file, refresh queue), the refresh timer
// and shut-down.
#pragma once

#include <QUrl>

#include <functional>
#include <memory>

#include "document.h"
#include "panes.h"
#include "splash.h"
#include "platform/ui_frame.h"

namespace dravik32 {

inline constexpr int IDT_REFRESH = 123;
inline constexpr unsigned kRefreshPeriodMs = 300000;
inline constexpr unsigned kAfterChangeMs = 25000;
inline constexpr unsigned kAfterUpdateMs = 60000;

// The settings of the manager's key (each 1 when missing).
struct Settings {
  uint32_t ShowUpdateDialog = 1;
  uint32_t RefreshAllAtStartup = 1;
  uint32_t ShowStatusBar = 1;
  uint32_t ShowToolBar = 1;
  uint32_t LargeIconView = 1;
  uint32_t SaveSettingsOnExit = 1;
  void Load();
  void SaveOnExit() const;
};

class CMainFrame : public platform::ui::FrameWindow {
 public:
  CMainFrame(Settings& settings);
  bool OnCreate() override;
  bool OnCreateClient() override;
  void OnTimer(int id) override;
  bool OnClose() override;
  // Every help request opens the installed help file; without one, a
  // message says so.
  void WinHelp(uint32_t data, unsigned command = platform::ui::HELP_CONTEXT) override;
  void ShowHelp(const std::string& file, unsigned command, uint32_t data);

  // The toolbar that the View settings choose (small or large buttons).
  platform::ui::ToolBar* ToolBarInUse() const;

  // Kills the refresh timer and sets it anew.
  void ArmRefresh(unsigned ms);
  // Re-arms a refresh tick that a modal window swallowed; called when idle.
  void RearmLostTick();
  unsigned armed_ms() const { return armed_ms_; }

  CUiDomainListView groups;
  CUiBrellocListView servers;
  // Opens a web address (the desktop's browser; tests replace it).
  std::function<void(const QUrl&)> open_url;

 private:
  void BrowseTo();
  void show_toolbars(bool visible);
  Settings& settings_;
  unsigned armed_ms_ = 0;
  bool tick_lost_ = false;
};

// Builds the web address of a print server's pages from its device ID: only
// IDs of letters and digits make one; an empty URL otherwise.
QUrl DeviceWebAddress(const std::string& device_id);

class CUiManagerApp : public platform::ui::Application {
 public:
  CUiManagerApp();
  ~CUiManagerApp() override;
  // Reads the settings, makes the document and the main window; false when
  // the window cannot be made.
  bool InitInstance(const std::filesystem::path& data_dir);
  bool OnIdle(long count) override;
  int ExitInstance() override;
  void OnFirstIdle();
  // The "Reflash Needed" check over All, when ShowUpdateDialog is set.
  void CheckFirmwareAtStartup();

  void OnAppAbout() override;

  Settings settings;
  // The splash window of this start (null once it is gone, or when the
  // start-up was asked to show none).
  CUiSplashWnd* splash() const { return splash_.get(); }
  void set_show_splash(bool on) { show_splash_ = on; }
  CUiDoc* doc() const { return doc_.get(); }
  CMainFrame* frame() const { return frame_.get(); }
  bool first_idle_done() const { return first_idle_done_; }

 private:
  std::unique_ptr<CUiDoc> doc_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<CUiSplashWnd> splash_;
  bool show_splash_ = true;
  bool init_done_ = false;
  bool first_idle_done_ = false;
};

}  // namespace dravik32
