// Feskol: puts the port monitor and its user interface into the system
// folder and registers the monitor with the spooler.
#include "feskol.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "feskol_resources.h"
#include "file_version.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "platform/winver.h"
#include "portpath.h"

namespace feskol {

namespace fs = std::filesystem;
namespace ui = platform::ui;
namespace sp = platform::spooler;
namespace reg = platform::registry;
namespace text = platform::text;
namespace power = platform::power;
using platform::WinVer;

namespace {

// One file to install. A first install copies source to target; an upgrade copies it to temporary,
// since the target may be in use, and leaves the swap to the next start.
struct FileRow {
  const char* source;     // relative to the package folder, '\' separated
  const char* target;     // in the system folder
  const char* temporary;  // in the system folder, for an upgrade
};
// The monitor library has to stay in row 0 of this table and the two below, because upgrade
// compares the versions of that row alone to decide about all the files.
constexpr FileRow kNt40Files[] = {
    {"WINNT40\\NOLVIK.DLL", "NOLVIK.DLL", "NOLVIK.TMP"},
    {"WINNT40\\ULVANA.DLL", "ULVANA.DLL", "ULVANA.TMP"},
    {"WINNT40\\ULVANA.HLP", "ULVANA.HLP", "ULVANA.HTM"},
};
constexpr FileRow kNt351Files[] = {
    {"WINNT351\\NOLVIK351.DLL", "NOLVIK351.DLL", "NOLVIK351.TMP"},
    {"WINNT351\\ULVANA351.DLL", "ULVANA351.DLL", "ULVANA351.TMP"},
    {"WINNT351\\ULVANA351.HLP", "ULVANA351.HLP", "ULVANA351.HTM"},
};
constexpr FileRow kWin95Files[] = {
    {"WIN95\\NOLVIK95.DLL", "NOLVIK95.DLL", "NOLVIK95.TMP"},
    {"WIN95\\ULVANA95.DLL", "ULVANA95.DLL", "ULVANA95.TMP"},
    {"WIN95\\ULVANA95.HLP", "ULVANA95.HLP", "ULVANA95.HTM"},
};

// What differs between the supported systems. The count is written by hand and must match the
// table: with a fourth row and count still 3, the new file would be neither copied nor scheduled.
struct System {
  const FileRow* files;
  size_t count;
  const char* environment;
  const char* library;
  bool nt;
  // Besides naming a help topic, this value later tells the wizard which system it runs on, so the
  // three constants must stay distinct.
  uint32_t help_context;
};
constexpr System kNt40{kNt40Files, 3, "Windows NT x86", "NOLVIK.DLL", true, kHelpNt40};
constexpr System kNt351{kNt351Files, 3, "Windows NT x86", "NOLVIK351.DLL", true, kHelpNt351};
constexpr System kWin95{kWin95Files, 3, "Windows 4.0", "NOLVIK95.DLL", false, kHelp95};

constexpr const char* kPendingRenamesKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* kPendingRenamesValue = "PendingFileRenameOperations";
constexpr const char* kRunOnceKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr const char* kRunOnceValue = "TarlinqPortMonitorHelp";
constexpr size_t kMaxOldPortName = 63;

void stop(int id) { ui::messages().Show(resources(), id, ui::MB_ICONSTOP); }

// The folder this library was installed from: the package's folder, which
// holds WINNT40, WINNT351 and WIN95. The current directory is not trusted
// to be it.
fs::path package_dir() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&FeskolInstall), &info) && info.dli_fname)
    return fs::absolute(info.dli_fname).parent_path();
  return fs::current_path();
}

// Walks the package path one part at a time, matching each without regard to case. For
// WINNT40\NOLVIK.DLL a folder stored as winnt40 is found first, then rest is NOLVIK.DLL; that has
// no separator, so it is taken whole and rest becomes empty, which ends the loop.
fs::path source_path(const FileRow& row) {
  fs::path p = package_dir();
  std::string_view rest = row.source;
  while (!rest.empty()) {
    const size_t slash = rest.find('\\');
    const std::string part(rest.substr(0, slash));
    if (auto found = platform::paths::find_nocase(p, part)) {
      p = *found;
    } else {
      p /= part;
    }
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  }
  return p;
}

fs::path system_path(const char* name) {
  const fs::path dir = platform::paths::system_dir();
  // An existing file is reused under its stored spelling; otherwise the copy would land beside it
  // as a second file differing only in case.
  if (auto found = platform::paths::find_nocase(dir, name)) return *found;
  return dir / name;
}

// A read-only file can be overwritten after this; our files stay owner-only.
void make_writable(const fs::path& p) {
  std::error_code ec;
  // symlink_status does not follow links, so a link is not a regular file here and chmod, which
  // would act on what it points to, is skipped. A missing file is skipped too.
  if (fs::is_regular_file(fs::symlink_status(p, ec))) ::chmod(p.c_str(), 0600);
}

std::string message_with_paths(const fs::path& from, const fs::path& to) {
  std::string text = resources().string(IDS_COPY_FAILED);
  // Each pass fills the first marker left, so the source goes in before the target: "copy !1.%s to
  // !1.%s" becomes "copy A to !1.%s", then "copy A to B". The 5 is the marker's length.
  for (const std::string& p : {from.string(), to.string()}) {
    const size_t at = text.find("!1.%s");
    if (at != std::string::npos) text.replace(at, 5, p);
  }
  return text;
}

bool same_bytes(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  // The form of std::equal with both end iterators also compares lengths, so a truncated copy
  // fails even when its bytes match as far as they go.
  return std::equal(std::istreambuf_iterator<char>(x), {}, std::istreambuf_iterator<char>(y), {});
}

// Copies a package file: a regular file of the package (no link that could
// point elsewhere), onto the target, and checks that the copy is whole.
bool copy_checked(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(from, ec))) return false;
  fs::create_directories(to.parent_path(), ec);
  // Has to come before the copy, which could otherwise fail on a read-only target.
  make_writable(to);
  if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) || ec) return false;
  ::chmod(to.c_str(), 0600);
  return same_bytes(from, to);
}

enum class Answer { kYes, kNo, kUnknown };

Answer is_monitor_installed(const std::string& name) {
  uint8_t probe[1];
  uint32_t needed = 0, count = 0;
  // One byte cannot hold an entry, so this call is expected to fail and set needed. Success with
  // no monitors means an empty list; success with a count makes no sense and is answered as
  // unknown.
  if (sp::EnumMonitors(nullptr, 1, probe, sizeof probe, &needed, &count)) return count ? Answer::kUnknown : Answer::kNo;
  if (sp::GetLastError() != sp::ERROR_INSUFFICIENT_BUFFER) {
    stop(IDS_MONITORS_UNKNOWN);
    return Answer::kUnknown;
  }
  std::vector<uint8_t> buffer(needed + 4);
  if (!sp::EnumMonitors(nullptr, 1, buffer.data(), static_cast<uint32_t>(buffer.size()), &needed, &count)) {
    stop(IDS_MONITORS_UNKNOWN);
    return Answer::kUnknown;
  }
  const auto* list = reinterpret_cast<const sp::MONITOR_INFO_1*>(buffer.data());
  for (uint32_t i = 0; i < count; ++i) {
    if (list[i].pName && text::equal_nocase(list[i].pName, name)) return Answer::kYes;
  }
  return Answer::kNo;
}

// Moves the ports of the monitor's earlier name under the current one. An
// old port that cannot be moved keeps its key, and then so does the old
// monitor, so nothing is lost.
void move_old_ports() {
  reg::HKEY old_key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, portmon::kOldMonitorKey, &old_key) != reg::kSuccess) {
    reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, portmon::kOldMonitorKey);
    return;
  }
  std::vector<std::string> names;
  reg::list_subkeys(old_key, &names);
  bool all_moved = true;
  for (const auto& name : names) {
    // Becomes true only when the Destination was read and then written under the new key; a name
    // over 63 characters or a failing step leaves it false and the old port's key in place.
    bool moved = false;
    reg::HKEY old_port = nullptr;
    uint8_t destination[portmon::kMaxDestinationBytes];
    uint32_t type = 0, size = sizeof destination;
    if (name.size() <= kMaxOldPortName && reg::RegOpenKeyEx(old_key, name.c_str(), &old_port) == reg::kSuccess) {
      const int32_t read = reg::RegQueryValueEx(old_port, portmon::kDestinationValue, &type, destination, &size);
      reg::RegCloseKey(old_port);
      reg::HKEY new_port = nullptr;
      if (read == reg::kSuccess &&
          reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, (std::string(portmon::kMonitorKey) + "\\" + name).c_str(),
                              &new_port) == reg::kSuccess) {
        moved = reg::RegSetValueEx(new_port, portmon::kDestinationValue, reg::REG_SZ, destination, size) ==
                reg::kSuccess;
        reg::RegCloseKey(new_port);
      }
    }
    if (moved) {
      reg::RegDeleteKey(old_key, name.c_str());
    } else {
      all_moved = false;
    }
  }
  reg::RegCloseKey(old_key);
  if (all_moved) reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, portmon::kOldMonitorKey);
}

// Replaces target by temporary at the next start: the session manager's
// pending renames on NT, WININIT.INI's [Rename] section on Windows 95.
void schedule_replacement(const System& system, const fs::path& target, const fs::path& temporary) {
  make_writable(target);
  if (!system.nt) {
    // In this section the key is the file to be replaced and the value the file that takes its
    // place, so the target comes first here, the reverse of the NT list below.
    platform::profile::write_string("WININIT.INI", "Rename", target.string(), temporary.string());
    return;
  }
  reg::Value current;
  reg::HKEY key = nullptr;
  if (reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, kPendingRenamesKey, &key) != reg::kSuccess) return;
  std::vector<uint8_t> data;
  if (reg::query_value(key, kPendingRenamesValue, &current) == reg::kSuccess && current.type == reg::REG_MULTI_SZ) {
    data = current.data;
    while (data.size() >= 1 && data.back() == 0) data.pop_back();
    if (!data.empty()) data.push_back(0);
  }
  // The list holds pairs, the file to move and then its new name; the leading ! allows an existing
  // file to be replaced. Each string gets its own zero and one more closes the list: A.TMP, zero,
  // !A.DLL, zero, zero.
  for (const std::string& s : {temporary.string(), "!" + target.string()}) {
    data.insert(data.end(), s.begin(), s.end());
    data.push_back(0);
  }
  data.push_back(0);
  reg::RegSetValueEx(key, kPendingRenamesValue, reg::REG_MULTI_SZ, data.data(), static_cast<uint32_t>(data.size()));
  reg::RegCloseKey(key);
}

// Copies the files to their temporary names when the package's monitor is
// newer than the installed one; the result and whether a restart is due.
int32_t upgrade(const System& system, bool* scheduled) {
  *scheduled = false;
  // Row 0 is the monitor library. A file that is missing or has no stamp counts as version 0: a
  // missing installed library is thus older than any offer above 0, while an unstamped offer never
  // replaces anything.
  const uint64_t offered = portmon::read_file_version(source_path(system.files[0]));
  const uint64_t installed = portmon::read_file_version(system_path(system.files[0].target));
  if (installed >= offered) return kFeskolInstalled;
  // All copies are made before any swap is queued. If the second of three fails, the first
  // temporary file remains in the system folder, but this run has set nothing to replace an
  // installed file at the next start.
  for (size_t i = 0; i < system.count; ++i) {
    const fs::path from = source_path(system.files[i]);
    const fs::path to = platform::paths::system_dir() / system.files[i].temporary;
    if (!copy_checked(from, to)) {
      ui::messages().Show(message_with_paths(from, to), resources().title(), ui::MB_ICONSTOP);
      return kFeskolCopyFailed;
    }
  }
  for (size_t i = 0; i < system.count; ++i)
    schedule_replacement(system, system_path(system.files[i].target),
                         platform::paths::system_dir() / system.files[i].temporary);
  *scheduled = true;
  return kFeskolInstalled;
}

int32_t install(const System& system) {
  const std::string name = resources().string(IDS_MONITOR_NAME);
  // Both names are looked up, since the monitor may still be registered under its earlier one.
  // Finding either means its files may be loaded, and leads to upgrade instead of a direct copy.
  const Answer current = is_monitor_installed(name);
  const Answer old = is_monitor_installed(resources().string(IDS_OLD_MONITOR));
  // Unknown whether either is there: installing over it could break it.
  if (current == Answer::kUnknown || old == Answer::kUnknown) return kFeskolNotRegistered;
  bool scheduled = false;
  if (current == Answer::kYes || old == Answer::kYes) {
    if (int32_t rc = upgrade(system, &scheduled); rc != kFeskolInstalled) return rc;
  } else {
    for (size_t i = 0; i < system.count; ++i) {
      const fs::path from = source_path(system.files[i]);
      const fs::path to = system_path(system.files[i].target);
      if (!copy_checked(from, to)) {
        ui::messages().Show(message_with_paths(from, to), resources().title(), ui::MB_ICONSTOP);
        return kFeskolCopyFailed;
      }
    }
  }
  // Registration is needed only when the current name is not listed. With just the old name
  // present, the ports are moved first, so that their move has been tried by the time AddMonitor
  // is called.
  if (current != Answer::kYes) {
    if (old == Answer::kYes) move_old_ports();
    sp::MONITOR_INFO_2 info{const_cast<char*>(name.c_str()), const_cast<char*>(system.environment),
                            const_cast<char*>(system.library)};
    if (!sp::AddMonitor(nullptr, 2, reinterpret_cast<const uint8_t*>(&info))) {
      stop(IDS_ADD_MONITOR_FAILED);
      return kFeskolNotRegistered;
    }
  }
  return scheduled ? kFeskolRestartNeeded : kFeskolInstalled;
}

// Systems that share a package share a row: Windows 98 and ME take the Windows 95 files, Windows
// 2000 those of NT 4.0. Any other version gives null, which install_monitor reports as the wrong
// system.
const System* system_of(WinVer v) {
  switch (v) {
    case WinVer::Win95: case WinVer::Win98: case WinVer::WinME: return &kWin95;
    case WinVer::NT351: return &kNt351;
    case WinVer::NT40: case WinVer::Win2000: return &kNt40;
    default: return nullptr;
  }
}

int32_t install_monitor() {
  const System* system = system_of(platform::winver());
  if (!system) {
    stop(IDS_WRONG_SYSTEM);
    return kFeskolWrongSystem;
  }
  return install(*system);
}

// ---- the setup wizard ------------------------------------------------------------

class CUiPSheet : public ui::PropertySheet {
 public:
  CUiPSheet() : ui::PropertySheet(resources(), std::string()) {
    SetWizardMode();
    set_modal_id(kSetupWizard);
    SetHelpButton(true);
    const System* s = system_of(platform::winver());
    help_context = s ? s->help_context : kHelpNt40;
  }
  uint32_t help_context;
  int restart = 0;
  int32_t result = kFeskolInstalled;
  bool installed = false;
};

class CUiIntro : public ui::PropertyPage {
 public:
  explicit CUiIntro(CUiPSheet& s) : ui::PropertyPage(resources(), kIntroPage), sheet_(s) {}
  bool OnSetActive() override {
    GetParentSheet()->SetWizardButtons(ui::PSWIZB_NEXT);
    return true;
  }
  uint32_t help_context() const override { return kHelpIntro; }
  int OnWizardNext() override {
    ui::WaitCursor wait;
    sheet_.result = install_monitor();
    sheet_.installed = true;
    // Zero lets the wizard go on, -1 keeps this page open. Pressing Next again after a failure
    // runs the installation anew.
    return sheet_.result == kFeskolInstalled || sheet_.result == kFeskolRestartNeeded ? 0 : -1;
  }

 private:
  CUiPSheet& sheet_;
};

class CUiDone : public ui::PropertyPage {
 public:
  CUiDone(CUiPSheet& s, int template_id) : ui::PropertyPage(resources(), template_id), sheet_(s) {}
  bool OnInitDialog() override {
    ui::PropertyPage::OnInitDialog();
    MapCommand(kRestartYes, ui::Notify::Clicked, [this] { sheet_.restart = 1; });
    MapCommand(kRestartNo, ui::Notify::Clicked, [this] { sheet_.restart = 0; });
    return true;
  }
  bool OnSetActive() override {
    GetParentSheet()->SetWizardButtons(ui::PSWIZB_FINISH);
    if (template_id() == kDonePage) {
      CheckRadioButton(kRestartYes, kRestartNo, kRestartYes);
      // Set by hand to agree with the preselected Yes: the handlers above run only for a click,
      // and a user who presses Finish at once must still get the restart shown.
      sheet_.restart = 1;
    }
    return true;
  }
  // The system's own topic on configuring printing.
  uint32_t help_context() const override { return sheet_.help_context; }

 private:
  CUiPSheet& sheet_;
};

// Restarts the computer as the user chose; each failure is shown, and the
// next step is tried all the same. Windows NT first enables the shutdown
// privilege of the process token.
void restart_computer(const CUiPSheet& sheet) {
  if (sheet.help_context != kHelp95) {
    power::ProcessToken token;
    if (!power::OpenProcessToken(&token)) stop(IDS_OPEN_TOKEN);
    if (!power::EnableShutdownPrivilege(&token)) stop(IDS_ADJUST_PRIVILEGES);
  }
  if (!power::ExitWindowsEx(power::EWX_SHUTDOWN | power::EWX_REBOOT)) stop(IDS_EXIT_WINDOWS);
}

// The help topic on configuring printing opens once at the next logon.
void write_help_entry(const CUiPSheet& sheet) {
  reg::HKEY key = nullptr;
  if (reg::RegCreateKeyEx(reg::HKEY_CURRENT_USER, kRunOnceKey, &key) != reg::kSuccess) {
    stop(IDS_RUNONCE_OPEN);
    return;
  }
  // On NT 4.0 the topic is 0x1120, decimal 4384, so the command reads winhlp32 -n4384 followed by
  // the quoted path of ulvana.hlp.
  const fs::path help = platform::paths::system_dir() / (sheet.help_context == kHelp95 ? "ulvana95.hlp" : "ulvana.hlp");
  // The path is quoted: the system folder may hold blanks.
  const std::string command = ui::format_message("winhlp32 -n%ld \"%s\"",
                                                 {static_cast<long long>(sheet.help_context), help.string()});
  // The size counts the terminator, as a REG_SZ value should. The value name is fixed, so a second
  // run replaces the entry instead of adding another.
  if (reg::RegSetValueEx(key, kRunOnceValue, reg::REG_SZ, command.c_str(), static_cast<uint32_t>(command.size() + 1)) !=
      reg::kSuccess)
    stop(IDS_RUNONCE_WRITE);
  if (reg::RegCloseKey(key) != reg::kSuccess) stop(IDS_RUNONCE_CLOSE);
}

// The help entry is written before the restart, which could end this process first. NT 3.51 gets
// no entry; its last page tells the user to click Help instead.
void after_finish(const CUiPSheet& sheet) {
  if (sheet.help_context == kHelpNt40 || sheet.help_context == kHelp95) write_help_entry(sheet);
  if (sheet.restart == 1) restart_computer(sheet);
}

int32_t run_wizard() {
  ui::ensure_application();
  // Declared ahead of the pages because both keep a reference to it; being destroyed in reverse
  // order, they never outlive it.
  CUiPSheet sheet;
  CUiIntro intro(sheet);
  CUiDone done(sheet, platform::winver() == WinVer::NT351 ? kDoneNt351Page : kDonePage);
  sheet.AddPage(&intro);
  sheet.AddPage(&done);
  const int rc = sheet.DoModal();
  // Closing the wizard any other way skips the help entry and the restart, but what Next has
  // installed or queued stays.
  if (rc == ui::ID_WIZFINISH) after_finish(sheet);
  // The wizard showed what happened; its caller learns nothing more.
  return 0;
}

}  // namespace

// ---- resources -------------------------------------------------------------------

namespace {

using ui::Kind;
using ui::Place;

ui::ControlSpec picture() { return {.id = -1, .kind = Kind::Picture, .text = "computer", .width = 24, .height = 24}; }
ui::ControlSpec para(std::string t) { return {.id = -1, .kind = Kind::Static, .text = std::move(t)}; }

// IDS_MONITOR_NAME is more than a caption: install searches the spooler's list for it and
// registers the monitor under it. IDS_OLD_MONITOR is searched for likewise, so changing either
// hides an existing installation. IDS_COPY_FAILED must keep its two !1.%s markers.
ui::Module build_resources() {
  std::vector<ui::StringEntry> strings = {
      {IDS_OLD_MONITOR, "Vextral Tarlinq Network Port"},
      {IDS_ADD_MONITOR_FAILED, "The application was unable to install the Port monitor."},
      {IDS_WRONG_SYSTEM,
       "This application is not designed to be run on this version of Windows. You must run this on Windows NT "
       "or Windows '95."},
      {IDS_NO_MEMORY,
       "The application could not allocate the memory required to perform this operation. Please shutdown some "
       "tasks and retry this operation."},
      {IDS_MONITORS_UNKNOWN,
       "The installer is unable to determine whether the port manager is currently installed. Please quit all "
       "applications, restart Windows and then retry this operation."},
      {IDS_COPY_FAILED,
       "The application was unable to copy !1.%s to !1.%s. The installation of the Port Monitor cannot be "
       "completed."},
      {IDS_RUNONCE_WRITE, "Can not add help file to RunOnce registry"},
      {IDS_RUNONCE_CLOSE, "Unable to close RunOnce key"},
      {IDS_RUNONCE_OPEN, "Unable to create/open key RunOnce"},
      {IDS_EXIT_WINDOWS, "ExitWindowsEx"},
      {IDS_OPEN_TOKEN, "OpenProcessToken failed."},
      {IDS_ADJUST_PRIVILEGES, "AdjustTokenPrivileges enable failed."},
      {IDS_MONITOR_NAME, "Vextral Network Port"},
  };
  const std::string done_caption = "Vextral Tarlinq Port Monitor successfully installed";
  const std::string done_text = "The Vextral Tarlinq port monitor has been successfully installed.";
  std::vector<ui::DialogTemplate> templates = {
      {kIntroPage, "Vextral Tarlinq Port Monitor Setup", 240, 0,
       {picture(),
        para("Setup will install Vextral Tarlinq port monitor to enable printing to a Tarlinq print server from "
             "this system."),
        para("For more information,  click Help any time during installation."),
        para("Please exit all Windows programs. You will be asked to restart Windows after this installation.")}},
      {kDonePage, done_caption, 240, 0,
       {picture(), para(done_text),
        para("You must restart Windows before you can configure printing with the Tarlinq port monitor.\n\nAfter "
             "restart, you will see a help topic on how to configure printing with the Tarlinq port monitor."),
        {.id = kRestartYes, .kind = Kind::Radio, .text = "Yes, I want to restart my computer.", .style = ui::WS_GROUP},
        {.id = kRestartNo, .kind = Kind::Radio, .text = "No, I will restart my computer later."}}},
      {kDoneNt351Page, done_caption, 240, 0,
       {picture(), para(done_text),
        para("You must restart Windows before you can configure printing with the Tarlinq port monitor.\n\nClick "
             "Help for instructions.")}},
  };
  ui::Module m{"Feskol", strings, templates, "FESKOL.HLP"};
  m.set_title("Vextral Tarlinq Port Monitor Setup");
  return m;
}

}  // namespace

// Built on the first call and then kept, so all callers share one module, and the registrar below
// can name it without depending on the order in which globals are set up.
ui::Module& resources() {
  static ui::Module m = build_resources();
  return m;
}

namespace {
const ui::ModuleRegistrar kRegistered(&resources);
}  // namespace

}  // namespace feskol

// Flag 0 runs the wizard and gives 0 whatever happened in it. Any other value installs at once
// without the wizard and returns the outcome, though failures can still bring up message boxes.
extern "C" int32_t FeskolInstall(int32_t flag) {
  if (flag == 0) return feskol::run_wizard();
  return feskol::install_monitor();
}
