// Twarnel: the unattended printer installer of the automatic printer setup.
// It reads the package's settings file from its own folder and repeats the
// printer setup the package's author made: the port monitor (or the check
// for LPR printing), the port, the driver, the printer with the package's
// mark, the default printer and the test page; then it removes the package
// folder, when the stub made it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "progress_dialog.h"
#include "quenlin.h"
#include "resources.h"
#include "settings_file.h"
#include "status_handshake.h"

namespace twarnel {

namespace fs = std::filesystem;

// The switches of the command line (each 0 unless given).
struct CommandLine {
  uint32_t quiet = 0, force_restart = 0, resumed = 0, help = 0, replace = 0;
};
CommandLine parse_command_line(const std::vector<std::string>& args);

// The TCP/IP presence check built into this program: the local IPv4
// addresses (network byte order) into the buffer; 0, or 1 no host name or
// lookup, 2 no TCP/IP, 3 no buffer, 4 the buffer filled.
int GetLocalIpAddresses(uint32_t* addresses, int bytes, int reserved);
// Tests put the host's addresses (host order; nullopt: the lookup fails)
// and whether TCP/IP is there in place of the system's.
void set_host_addresses_for_tests(std::function<std::optional<std::vector<uint32_t>>()> lookup,
                                  std::function<bool()> tcpip);

class CMIPrinterInstall {
 public:
  CMIPrinterInstall();
  void SetSwitches(const CommandLine& c);
  void SetProgramFolder(const fs::path& folder) { m_ProgramFolder = folder; }

  // One run, from the settings file to the clean-up. Unless quiet, it is
  // called on the user-interface thread: the progress dialog runs there
  // while a worker thread does the run's work.
  void Run();
  std::string ReadSection(const std::string& section) const { return m_Settings.ReadSection(section); }
  // 0 done, 1 done with a restart pending, anything else failure.
  int InstallPortMonitor();
  // The package folder goes, when the stub marked it as its own.
  void CleanUp();

  // What the run reported (the progress dialog's statuses, in order).
  const std::vector<std::pair<unsigned, uint32_t>>& statuses() const { return m_Posted; }
  bool restart_pending() const { return m_RestartPending; }
  CAddPrinterData& data() { return m_Data; }

 private:
  // The steps from the system check to the default printer and test page.
  void Work();
  void PrintTestPage();
  void PostStatus(unsigned status, uint32_t code = 0);
  void Message(int id);
  void Message(const std::string& text);
  bool CheckLpr();
  bool InstalledAlready(const std::string& guid);
  bool OpenDriverInf(platform::setupapi::InfSet& inf);
  void ReplacePrinters();
  void CopyDependentFiles();
  bool InstallDriver(platform::setupapi::InfSet& inf);
  void MarkPrinter(const std::string& guid);
  void WriteResumeEntry();

  uint32_t m_Quiet = 0, m_ForceRestart = 0, m_Resumed = 0, m_Replace = 0;
  fs::path m_ProgramFolder;
  CAddPrinterData m_Data;
  StatusHandshake m_Handshake;
  CInstallProgressDlg m_ProgressDlg;
  SettingsFile m_Settings;
  std::vector<std::string> m_DependentFiles;
  std::vector<std::pair<unsigned, uint32_t>> m_Posted;
  bool m_RestartPending = false;
  bool m_DriverMissing = false;
};

}  // namespace twarnel
