/*
 * Repeats a recorded printer setup from a settings file, unattended. Run opens the settings, then
 * calls Work directly when quiet; otherwise Work goes to a worker thread while the progress dialog
 * holds the calling thread. Work goes from the system check through port, driver and printer to
 * the test page, and a step that fails ends it. Failures are reported through PostStatus or
 * Message, which write to standard error in a quiet run. Choices and results collect in m_Data, so
 * each step relies on what earlier ones stored there. CleanUp comes last, once no work is running.
 */
#include "installer.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/fd.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/setupapi.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "platform/winver.h"
#include "work_marker.h"

namespace twarnel {

namespace sp = platform::spooler;
namespace reg = platform::registry;
namespace ui = platform::ui;
namespace text = platform::text;
namespace paths = platform::paths;

namespace {

constexpr const char* kRunOnceKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// Names the value under the current user's RunOnce key. The name is fixed, so writing it again
// replaces an earlier resume entry instead of adding a second one.
constexpr const char* kResumeValue = "TarlinqAddPrinterWizard";
// The mark of a package on a printer: MarkPrinter writes it into the printer's registry key and
// InstalledAlready compares it with the GUID of the settings file.
constexpr const char* kGuidValue = "ReinstallPreventorGUID";
constexpr uint32_t kErrorUnknownPrinterDriver = 1797;

// Guards the two probes below. An empty function means that the real system is asked.
std::mutex g_probe_mu;
std::function<std::optional<std::vector<uint32_t>>()> g_lookup;
std::function<bool()> g_tcpip;

// The probe is copied under the lock and called after it is released. Without a probe, TCP/IP
// counts as present when both a UDP and a TCP socket can be created.
bool tcpip_installed() {
  std::function<bool()> probe;
  {
    std::lock_guard g(g_probe_mu);
    probe = g_tcpip;
  }
  if (probe) return probe();
  return platform::UniqueFd(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)).valid() &&
         platform::UniqueFd(::socket(AF_INET, SOCK_STREAM, 0)).valid();
}

// Keeps two cases apart: nullopt when the lookup itself failed, an empty list when the name is
// unknown or has no address. Addresses are in host byte order. A replacement lookup runs with the
// lock held, so it must not call set_host_addresses_for_tests.
std::optional<std::vector<uint32_t>> host_addresses() {
  {
    std::lock_guard g(g_probe_mu);
    if (g_lookup) return g_lookup();
  }
  char host[256] = {};
  // The last byte of the zeroed buffer is never offered, so a name that is cut short still ends in
  // a null.
  if (::gethostname(host, sizeof host - 1) != 0) return std::nullopt;
  addrinfo hints{};
  // IPv4 alone is asked for, which is what makes the cast to sockaddr_in below valid. Naming one
  // socket type keeps getaddrinfo from listing the same address once per type.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  const int r = ::getaddrinfo(host, nullptr, &hints, &list);
  if (r == EAI_NONAME || r == EAI_NODATA) return std::vector<uint32_t>{};
  if (r != 0) return std::nullopt;
  std::vector<uint32_t> out;
  for (addrinfo* a = list; a; a = a->ai_next) out.push_back(ntohl(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr));
  ::freeaddrinfo(list);
  return out;
}

// A name from the settings file that must stay inside the package folder:
// relative, no drive, no "..", no empty part.
bool is_package_relative(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\' || name.find(':') != std::string::npos) return false;
  size_t start = 0;
  // The bound is inclusive so that a trailing separator is caught: for "a/" the second pass starts
  // at 2, equal to the size, finds an empty part and refuses the name. "sub/x.dll" passes with the
  // parts "sub" and "x.dll".
  while (start <= name.size()) {
    const size_t end = name.find_first_of("/\\", start);
    const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

struct Printer {
  std::string name, port;
};

std::vector<Printer> local_printers() {
  uint32_t needed = 0, count = 0;
  // The first call has no buffer and just learns the size needed; the second fills it. If the
  // second fails, the caller gets an empty list, the same as for no printers.
  sp::EnumPrinters(sp::PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<Printer> out;
  if (needed == 0) return out;
  std::vector<uint8_t> buf(needed);
  if (!sp::EnumPrinters(sp::PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), needed, &needed, &count)) return out;
  for (uint32_t i = 0; i < count; ++i) {
    sp::PRINTER_INFO_2 p;
    // The record is copied out rather than read in place, since a byte buffer promises no
    // alignment for it. Null names become empty strings, and the result holds its own copies, so
    // it outlives buf.
    std::memcpy(&p, buf.data() + i * sizeof p, sizeof p);
    out.push_back({p.pPrinterName ? p.pPrinterName : "", p.pPortName ? p.pPortName : ""});
  }
  return out;
}

// String 5 is the pattern of the registry key and takes the printer's name. Writing and checking
// the mark both build the key here, so they cannot drift apart.
std::string printer_key(const std::string& printer) { return ui::format_message(str(5), {printer}); }

// Restarts the computer; false when it cannot. Windows NT needs the
// shutdown privilege first; a system that is neither NT nor 9x has no
// restart to make and counts as done.
bool restart_computer() {
  namespace power = platform::power;
  using platform::WinVer;
  const WinVer v = platform::winver();
  const bool nt = v == WinVer::NT351 || v == WinVer::NT40 || v == WinVer::Win2000;
  const bool win9x = v == WinVer::Win95 || v == WinVer::Win98 || v == WinVer::WinME;
  if (!nt && !win9x) return true;
  if (nt) {
    // The privilege is enabled on this token before ExitWindowsEx is called; a failure of either
    // step means that no restart is tried.
    power::ProcessToken token;
    if (!power::OpenProcessToken(&token) || !power::EnableShutdownPrivilege(&token)) return false;
  }
  return power::ExitWindowsEx(power::EWX_REBOOT | power::EWX_SHUTDOWN);
}

}  // namespace

void set_host_addresses_for_tests(std::function<std::optional<std::vector<uint32_t>>()> lookup,
                                  std::function<bool()> tcpip) {
  std::lock_guard g(g_probe_mu);
  g_lookup = std::move(lookup);
  g_tcpip = std::move(tcpip);
}

int GetLocalIpAddresses(uint32_t* addresses, int bytes, int) {
  if (!addresses) return 3;
  if (!tcpip_installed()) return 2;
  const auto found = host_addresses();
  if (!found) return 1;
  if (found->empty()) return 0;
  // The size is given in bytes, four per address; zero or a negative size leaves no room.
  const size_t room = bytes > 0 ? static_cast<size_t>(bytes) / 4 : 0;
  size_t copied = 0;
  for (; copied < room && copied < found->size(); ++copied) {
    const uint32_t network_order = htonl((*found)[copied]);
    std::memcpy(addresses + copied, &network_order, 4);
  }
  // An exact fit also reports 4, as the caller cannot tell it from a list that was cut: with room
  // for 32, 32 addresses give 4 and 31 give 0.
  return copied == room ? 4 : 0;
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine c;
  for (const auto& a : args) {
    // Just a slash or dash with one letter counts, in either case: "/Q" and "-q" are the same,
    // while "/quiet" is passed over without an error.
    if (a.size() != 2 || (a[0] != '/' && a[0] != '-')) continue;
    switch (text::to_lower(a[1])) {
      case 'q': c.quiet = 1; break;
      case 'f': c.force_restart = 1; break;
      case 'r': c.resumed = 1; break;
      case 'h': c.help = 1; break;
      case 'o': c.replace = 1; break;
    }
  }
  return c;
}

// The dialog is given pointers into m_Handshake and m_Data, so both must stay declared before
// m_ProgressDlg in the class. The handshake's callback takes the dialog's address before the
// dialog is built, which holds as long as no status is posted during construction.
CMIPrinterInstall::CMIPrinterInstall()
    : m_Handshake([this](unsigned status, uint32_t code) {
        // The status message: queued to the dialog's thread, where a dialog
        // that has ended drops it.
        ui::post_to_ui_thread([dlg = &m_ProgressDlg, status, code] { dlg->OnStatus(status, code); });
      }),
      m_ProgressDlg(&m_Handshake.ready(), &m_Handshake.closed(), &m_Data) {
  m_Data.SetMassInstallMode(1);
}

void CMIPrinterInstall::SetSwitches(const CommandLine& c) {
  m_Quiet = c.quiet;
  m_ForceRestart = c.force_restart;
  m_Resumed = c.resumed;
  m_Replace = c.replace;
}

namespace {

// What a quiet run would have shown goes to standard error, one line each,
// so a failure never goes unexplained.
void tell_quietly(std::string text, uint32_t code) {
  // Breaks and tabs become blanks and trailing blanks go, so the text stays on one line.
  // "Failed.\r\n" with code 5 is printed as "twarnel: Failed. (error 5)"; code 0 adds nothing, and
  // a text of blanks alone becomes empty.
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  const size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  if (code != 0) text += " (error " + std::to_string(code) + ")";
  std::fprintf(stderr, "twarnel: %s\n", text.c_str());
}

}  // namespace

void CMIPrinterInstall::PostStatus(unsigned status, uint32_t code) {
  if (m_Quiet) {
    // The run's failures; the success needs no word.
    if (status != kStatusInstalled && status != kStatusEndOfRun) tell_quietly(StatusText(status, code, m_Data), code);
    return;
  }
  // Reached in a run with the dialog only, so statuses() stays empty after a quiet run. The worker
  // appends here without a lock; the list may be read from another thread once Run has joined the
  // worker.
  m_Posted.emplace_back(status, code);
  m_Handshake.PostStatus(status, code);
}

void CMIPrinterInstall::Message(int id) {
  if (m_Quiet) {
    tell_quietly(resources().string(id), 0);
    return;
  }
  ui::messages().Show(resources(), id, ui::MB_OK);
}

void CMIPrinterInstall::Message(const std::string& text) {
  if (m_Quiet) {
    tell_quietly(text, 0);
    return;
  }
  ui::messages().Show(text, resources().title(), ui::MB_OK);
}

// LPR printing needs a network address and the LPDSVC service. The print mode is stored before the
// checks, and ReplacePrinters reads it later to build the port name.
bool CMIPrinterInstall::CheckLpr() {
  m_Data.SetChoosenPrintMode(kPrintModeLpr);
  uint32_t addresses[32] = {};
  int r = GetLocalIpAddresses(addresses, sizeof addresses, 0);
  if (r == 0 && addresses[0] == htonl(INADDR_LOOPBACK)) r = 1;
  if (r != 0) {
    Message(r == 1 || r == 2 ? 29 : 28);
    return false;
  }
  platform::services::Status st;
  if (platform::services::query("LPDSVC", st) != 0) {
    Message(28);
    return false;
  }
  return true;
}

// Loads the installer library and passes on what its entry point returns. Work goes on only after
// 0, so a pending restart (1) ends the run just as a failure does.
int CMIPrinterInstall::InstallPortMonitor() {
  // Only the installer library of the package folder itself is loaded.
  const auto lib = paths::find_nocase(m_ProgramFolder, "feskol.dll");
  std::error_code ec;
  // symlink_status does not follow links, so a link by that name is refused. The absolute path
  // matters too: dlopen would look for a name without a slash in the system's library folders.
  void* handle = lib && fs::is_regular_file(fs::symlink_status(*lib, ec))
                     ? ::dlopen(fs::absolute(*lib).c_str(), RTLD_NOW | RTLD_LOCAL)
                     : nullptr;
  if (!handle) {
    Message(std::string("Failed to get a proper handle to the dll"));
    return -1;
  }
  auto* install = reinterpret_cast<int32_t (*)(int32_t)>(::dlsym(handle, "FeskolInstall"));
  if (!install) {
    ::dlclose(handle);
    return -1;
  }
  const int32_t rc = install(1);
  if (rc == 1) {
    bool restart = m_ForceRestart != 0;
    // The question is asked in quiet mode too: only /F restarts unasked.
    if (!restart) restart = ui::messages().Show(resources(), 1, ui::MB_YESNO) == ui::IDYES;
    // The entry and the flag are set before any restart is tried, and also when the user answers
    // no: whenever the computer restarts later, the entry is there, and CleanUp has left the
    // folder in place.
    WriteResumeEntry();
    m_RestartPending = true;
    if (restart && !restart_computer()) Message(6);
  } else if (rc == -1) {
    Message(7);
  } else if (rc != 0) {
    Message(8);
  }
  ::dlclose(handle);
  return rc;
}

void CMIPrinterInstall::WriteResumeEntry() {
  // The installer's path is quoted: the package folder may hold blanks.
  std::string command = "\"" + (m_ProgramFolder / "Twarnel.exe").string() + "\" /R";
  std::error_code ec;
  // The running program's own path is preferred when it lies in the package folder, whatever its
  // file name. It replaces the whole command, so the switches are added after this. A quiet run
  // gives "<path>" /R /Q, with the quotes kept.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && self.parent_path() == m_ProgramFolder) command = "\"" + self.string() + "\" /R";
  if (m_Quiet) command += " /Q";
  if (m_ForceRestart) command += " /F";
  reg::HKEY key = nullptr;
  if (reg::RegCreateKeyEx(reg::HKEY_CURRENT_USER, kRunOnceKey, &key) != reg::kSuccess) return;
  reg::RegSetValueEx(key, kResumeValue, reg::REG_SZ, command.c_str(), static_cast<uint32_t>(command.size() + 1));
  reg::RegCloseKey(key);
}

// Looks for the package's mark on the local printers, ignoring case. A printer whose key cannot be
// opened counts as unmarked.
bool CMIPrinterInstall::InstalledAlready(const std::string& guid) {
  for (const auto& p : local_printers()) {
    reg::HKEY key = nullptr;
    if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, printer_key(p.name).c_str(), &key) != reg::kSuccess) continue;
    char value[260] = {};
    // One byte is held back from the zeroed buffer, so the value is terminated whatever was
    // stored. strnlen then drops the terminator that the size may count.
    uint32_t type = 0, size = sizeof value - 1;
    const int32_t rc = reg::RegQueryValueEx(key, kGuidValue, &type, value, &size);
    reg::RegCloseKey(key);
    if (rc == reg::kSuccess && type == reg::REG_SZ && text::equal_nocase(std::string(value, strnlen(value, size)), guid))
      return true;
  }
  return false;
}

// Files named under CustomInfPath take the place of the system's own INF. The first opens the set
// and later ones are appended to it, so their order in the settings counts; one bad name or failed
// file fails the whole step.
bool CMIPrinterInstall::OpenDriverInf(platform::setupapi::InfSet& inf) {
  const auto custom = m_Settings.lines("CustomInfPath");
  if (!custom.empty()) {
    bool first = true;
    for (const auto& name : custom) {
      if (!is_package_relative(name)) return false;
      const fs::path file = paths::resolve_nocase(m_ProgramFolder, name);
      if ((first ? inf.open(file) : inf.append(file)) != 0) return false;
      first = false;
    }
    return true;
  }
  // Starts as a failure, so a system without a case below returns false.
  uint32_t rc = 1;
  switch (GetWhichOS()) {
    case kOsWin95: rc = CPrinterDriverInfo::GetWindows95InfFile(inf); break;
    case kOsWin98: rc = CPrinterDriverInfo::GetWindows98InfFile(inf); break;
    case kOsWinME: rc = CPrinterDriverInfo::GetWindowsMEInfFile(inf); break;
    case kOsNT40: rc = CPrinterDriverInfo::GetWindowsNTInfFile(inf); break;
    case kOsWin2000:
      rc = CPrinterDriverInfo::GetWindows2000InfFile(inf);
      m_Data.ConvertPrinterInfFileToAscii();
      break;
    default: break;
  }
  return rc == 0;
}

void CMIPrinterInstall::ReplacePrinters() {
  const bool lpr = m_Data.GetChoosenPrintMode() == kPrintModeLpr;
  // The separator tells the two kinds of port apart: device "srv" and port "lp1" give "srv:lp1"
  // for LPR and "srv-lp1" otherwise. The comparison below is exact, case included.
  const std::string port = ReadSection("DeviceName") + (lpr ? ":" : "-") + ReadSection("PortName");
  // The list is a snapshot taken before the loop, so deleting printers does not disturb the walk.
  // One that cannot be opened with full access is left alone.
  for (const auto& p : local_printers()) {
    if (p.port != port) continue;
    sp::PRINTER_DEFAULTS all{nullptr, nullptr, sp::PRINTER_ALL_ACCESS};
    sp::HANDLE h = nullptr;
    if (!sp::OpenPrinter(p.name.c_str(), &h, &all)) continue;
    sp::DeletePrinter(h);
    sp::ClosePrinter(h);
  }
}

void CMIPrinterInstall::CopyDependentFiles() {
  uint32_t needed = 0;
  sp::GetPrinterDriverDirectory(nullptr, nullptr, 1, nullptr, 0, &needed);
  std::string dir(needed, '\0');
  if (needed == 0 ||
      !sp::GetPrinterDriverDirectory(nullptr, nullptr, 1, reinterpret_cast<uint8_t*>(dir.data()), needed, &needed))
    dir.clear();
  // Cuts the string at its first null, as the size asked for may include the terminator. After a
  // failure dir is empty, and the loop then records names without copying.
  dir = dir.c_str();
  for (const auto& name : m_Settings.lines("DependentFiles")) {
    // A dependent file is one of the package's own files, named relative
    // to the driver folder; a name that would climb out is not taken.
    if (!is_package_relative(name)) continue;
    // Recorded even if the copy below is skipped, because InstallDriver hands this list to the
    // driver call.
    m_DependentFiles.push_back(name);
    if (dir.empty()) continue;
    // The package folder is flat while the target keeps its subfolders: "color/a.icm" is read as
    // "a.icm" beside the installer and written to "color/a.icm" under the driver folder.
    const fs::path from = paths::resolve_nocase(m_ProgramFolder, fs::path(name).filename().string());
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(from, ec))) continue;
    const fs::path to = paths::resolve_nocase(dir, name);
    fs::create_directories(to.parent_path(), ec);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  }
}

bool CMIPrinterInstall::InstallDriver(platform::setupapi::InfSet& inf) {
  const std::string model = ReadSection("DriverName");
  // "0" means that the package brings no driver, so one of that name must be installed already.
  // Any other value, a missing one included, installs from the INF.
  if (ReadSection("DriverPackaged") == "0") {
    std::string base;
    if (CPrinterDriverInfo::IsPrinterDriverInstalled(model, base)) return true;
    m_DriverMissing = true;
    PostStatus(kStatusDriverMissing);
    return false;
  }
  DriverOutputs out;
  const uint32_t rc = CPrinterDriverInfo::MakeAddPrinterDriverCall(inf, model, ReadSection("DriverSection"),
                                                                   m_ProgramFolder.string(), &m_DependentFiles, out);
  if (rc == 0) return true;
  PostStatus(kStatusDriverFailed, rc);
  return false;
}

// Works after MakeAddPrinterCall, since it opens the printer's key and does not create it. If the
// key cannot be opened, the printer stays unmarked and a later run will not recognise it.
void CMIPrinterInstall::MarkPrinter(const std::string& guid) {
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, printer_key(m_Data.GetPrinterName()).c_str(), &key) != reg::kSuccess)
    return;
  reg::RegSetValueEx(key, kGuidValue, reg::REG_SZ, guid.c_str(), static_cast<uint32_t>(guid.size() + 1));
  reg::RegCloseKey(key);
}

void CMIPrinterInstall::Run() {
  // When no file matches in any case, the plain path is kept, so that open reports the failure
  // through its result.
  const fs::path settings = paths::find_nocase(m_ProgramFolder, "MassInst.Mwi").value_or(m_ProgramFolder / "MassInst.Mwi");
  const SettingsFile::Result opened = m_Settings.open(settings);
  if (opened == SettingsFile::kSyntax) {
    // A damaged settings file is said so, with where: nothing is installed.
    const std::string text = "The settings file " + settings.string() + " cannot be read: " + m_Settings.error_text();
    Message(text);
  }
  if (opened != SettingsFile::kOk) {
    CleanUp();
    return;
  }
  if (m_Quiet) {
    Work();
    CleanUp();
    return;
  }
  // The progress dialog runs modally on this, the user-interface thread;
  // the work goes on on a worker thread, which reaches the dialog only
  // through the status handshake and shows its message boxes through this
  // thread too. The dialog names the model from the start.
  m_ProgressDlg.SetModel(ReadSection("DriverName"));
  // Written and read on the user-interface thread alone, by the queued call and the loop below, so
  // it needs no lock. The queued call refers to this local, which is why Run must not return
  // before it has run.
  bool work_done = false;
  std::thread worker([this, &work_done] {
    Work();
    m_Posted.emplace_back(kStatusEndOfRun, 0);
    m_Handshake.EndOfRun();
    // Queued after every status of the run, so each has been handled (or
    // dropped) when this runs.
    ui::post_to_ui_thread([&work_done] { work_done = true; });
  });
  m_ProgressDlg.RunModal();
  // The user may leave the dialog before the run ends: the run's boxes
  // still need this thread.
  while (!work_done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  // CleanUp must wait for the join, as the worker may still be using the package folder and
  // m_Posted until then.
  worker.join();
  CleanUp();
}

void CMIPrinterInstall::Work() {
  static const char* kOsNames[] = {nullptr, "95", "98", "ME", "40", "50"};
  const tagWhichOS os = GetWhichOS();
  // The range test comes first because os is used as the index into the table; the names must stay
  // in the order of the enumeration.
  if (os < kOsWin95 || os > kOsWin2000 || !text::equal_nocase(ReadSection("OSType"), kOsNames[os])) {
    PostStatus(kStatusWrongSystem);
    return;
  }
  const bool lpr = text::equal_nocase(ReadSection("PrintMode"), "3");
  if (lpr) {
    if (!CheckLpr()) return;
  } else if (InstallPortMonitor() != 0) {
    return;
  }
  const std::string model = ReadSection("DriverName");
  m_Data.SetSelectedModel(model);
  const std::string guid = ReadSection("GUID");
  // A package whose mark is found ends here without a status, before any printer, port or driver
  // is touched.
  if (InstalledAlready(guid)) return;
  platform::setupapi::InfSet inf;
  if (!OpenDriverInf(inf)) return;
  // Old printers go only after the INF has opened, so a package without a usable one does not cost
  // the user the existing printers.
  if (m_Replace) ReplacePrinters();
  const std::string device = ReadSection("DeviceName"), port = ReadSection("PortName");
  if (lpr) {
    m_Data.SetLPRServerName(device);
    m_Data.SetLPRPrinterName(port);
  } else {
    m_Data.SetDeviceName(device);
    m_Data.SetPortName(port);
  }
  m_Data.SetPasswordShareName(ReadSection("PasswordShare"));
  if (!(lpr ? m_Data.AddLprPort() : m_Data.AddNolvikPort())) {
    PostStatus(kStatusPortFailed, m_Data.GetLastWin32ErrCode());
    return;
  }
  // Must come before InstallDriver, which reads the list of dependent files filled here.
  CopyDependentFiles();
  if (!InstallDriver(inf)) return;
  m_Data.SetUserName(ReadSection("UserPrinterName"));
  // The name is stored before the printer is added, and MarkPrinter reads it back to find the
  // printer's key.
  m_Data.SetPrinterName(m_Data.GetValidPrinterName(m_Data.GetBaseName()));
  if (!m_Data.MakeAddPrinterCall()) {
    PostStatus(kStatusPrinterFailed, m_Data.GetLastWin32ErrCode());
    return;
  }
  MarkPrinter(guid);
  PostStatus(kStatusInstalled);
  // The settings file decides in quiet mode, else the check boxes as the
  // user left them (both unchecked unless OK stored them).
  const bool make_default = m_Quiet ? ReadSection("DefaultPrinter") == "1" : m_ProgressDlg.default_printer() != 0;
  const bool test_page = m_Quiet ? ReadSection("TestPage") == "1" : m_ProgressDlg.test_page() != 0;
  if (make_default) m_Data.SetAsDefaultPrinter();
  if (test_page) PrintTestPage();
}

void CMIPrinterInstall::PrintTestPage() {
  // The engine keeps its texts in Windows-1252, as the printer's records do.
  const std::string title = text::from_utf8(str(9));
  m_Data.SetTestPageTitle(title);
  m_Data.SetBrellocName(title);
  // The bitmap is optional: when the resource is not found, the page is printed without setting
  // one.
  if (const BitmapResource* b = find_bitmap(kBitmapTestPage)) m_Data.SetTestPageBitmapInfo(&b->image, b->packed_dib.data());
  m_Data.PrintTestPage();
}

void CMIPrinterInstall::CleanUp() {
  // A restart is pending: the resume entry needs the package as it is.
  if (m_RestartPending) return;
  // Only a folder the stub made and marked is removed; never the folder of
  // an installer run from anywhere else.
  if (m_ProgramFolder.empty() || !autosetup::is_marked_work_folder(m_ProgramFolder)) return;
  std::error_code ec;
  // Errors are dropped: a file that cannot be removed stays behind and does not change the outcome
  // of the run.
  fs::remove_all(m_ProgramFolder, ec);
}

}  // namespace twarnel
