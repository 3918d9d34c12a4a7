// The printer-setup object: its fields, the name checks, the error report
// shared by every step, and the Windows version the engine acts for.
#include <QApplication>
#include <QCoreApplication>
#include <QStyle>

#include "platform/text.h"
#include "platform/winver.h"
#include "quenlin.h"
#include "resources.h"
#include "spool.h"

namespace quenlin {

std::string lower(std::string_view s) { return platform::text::lower(s); }
std::string trim(std::string_view s) { return std::string(platform::text::trim(s)); }

namespace {
std::string& app_name() {
  static std::string name;
  return name;
}
}  // namespace

void set_app_name(const std::string& name) { app_name() = name; }

int show_box(const std::string& text, unsigned flags) {
  int answer = 0;
  auto show = [&] { answer = platform::ui::messages().Show(text, app_name(), flags); };
  // The message box must be shown on the UI thread. When called from the worker, show writes to
  // answer by reference, so this relies on run_on_ui_thread returning only after show has run.
  if (platform::ui::is_ui_thread() || platform::ui::messages().recording())
    show();
  else
    platform::ui::run_on_ui_thread(show);
  return answer;
}

}  // namespace quenlin

using namespace quenlin;

// Platform 1 is told apart by the minor version and platform 2 by the major one. Windows 98 is 1
// with 4.10 and gives kOsWin98, while NT 3.51 is 2 with 3.51, matches no case and becomes
// kOsOther.
tagWhichOS GetWhichOS() {
  uint32_t major = 0, minor = 0;
  const uint32_t id = GetOSPlatformId(&major, &minor);
  if (id == 1) {
    if (minor == 0) return kOsWin95;
    if (minor == 10) return kOsWin98;
    if (minor == 90) return kOsWinME;
  }
  if (id == 2) {
    if (major == 4) return kOsNT40;
    if (major == 5) return kOsWin2000;
  }
  return kOsOther;
}

// Either pointer may be null. For a version not in the table the result is 0 and the outputs stay
// untouched, so callers should initialise them as GetWhichOS does.
uint32_t GetOSPlatformId(uint32_t* major, uint32_t* minor) {
  using platform::WinVer;
  struct Row {
    WinVer v;
    uint32_t id, major, minor;
  };
  static const Row kRows[] = {
      {WinVer::Win32s, 0, 3, 10}, {WinVer::Win95, 1, 4, 0},   {WinVer::Win98, 1, 4, 10}, {WinVer::WinME, 1, 4, 90},
      {WinVer::NT351, 2, 3, 51},  {WinVer::NT40, 2, 4, 0},    {WinVer::Win2000, 2, 5, 0},
  };
  const WinVer v = platform::winver();
  for (const Row& r : kRows) {
    if (r.v != v) continue;
    if (major) *major = r.major;
    if (minor) *minor = r.minor;
    return r.id;
  }
  return 0;
}

CAddPrinterData::CAddPrinterData() {
  // The style can be asked only once a QApplication exists. Without one the field keeps its
  // initial value.
  if (QApplication::instance() && qApp->style())
    m_ScrollBarWidth = qApp->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  m_PlatformId = GetOSPlatformId(nullptr, nullptr);
  m_WhichOS = GetWhichOS();
}

CAddPrinterData::~CAddPrinterData() = default;

void CAddPrinterData::SetDeviceName(const std::string& s) { m_DeviceName = trim(s); }
void CAddPrinterData::SetPortName(const std::string& s) { m_DevicePort = trim(s); }

void CAddPrinterData::SetSelectedModel(const std::string& s) {
  // m_FullModelName is non-empty only when the name was cut. With a limit of 31, a 40-character
  // model leaves 31 characters in m_SelectedModel and all 40 in m_FullModelName, while a short one
  // clears the full name left by an earlier choice.
  const size_t max = static_cast<size_t>(GetMaxPrinterNameLength());
  if (s.size() > max) {
    m_FullModelName = s;
    m_SelectedModel = s.substr(0, max);
  } else {
    m_SelectedModel = s;
    m_FullModelName.clear();
  }
}

void CAddPrinterData::SetSelectedModelDriverSection(int position) {
  // A position outside the list leaves the earlier section in place. The sign is tested before the
  // cast, since -1 would turn into a huge index.
  if (position >= 0 && static_cast<size_t>(position) < m_ModelSections.size())
    m_DriverSection = m_ModelSections[static_cast<size_t>(position)];
}

void CAddPrinterData::CleanUp() { m_PortCaptured = 0; }

void CAddPrinterData::GetPrinterNameIllegalChars(std::string& out) { out = str(63); }

void CAddPrinterData::SetPortDescription(const std::string& text) {
  m_PortDescription = text;
  // One illegal character drops the whole description, so GetBaseName falls back to the model. One
  // that is merely too long is cut.
  if (m_PortDescription.find_first_of(str(63)) != std::string::npos) m_PortDescription.clear();
  if (m_PortDescription.size() > static_cast<size_t>(GetMaxPrinterNameLength()))
    m_PortDescription.resize(static_cast<size_t>(GetMaxPrinterNameLength()));
}

bool CAddPrinterData::printer_name_in_use(const std::string& name) const {
  for (const auto& p : spool::printers())
    if (platform::text::equal_nocase(p.name, name)) return true;
  return false;
}

t_NameStatus CAddPrinterData::ValidatePrinterName(const std::string& name) {
  // Each rejection is reported through HandleError before the status is returned, so the caller
  // need not show a message of its own.
  if (name.find_first_of(str(63)) != std::string::npos) {
    HandleError(str(15), kStatusName, 0);
    return kNameIllegalChar;
  }
  if (printer_name_in_use(name)) {
    HandleError(str(14), kStatusName, 0);
    return kNameInUse;
  }
  return kNameValid;
}

// In LPR mode this is server and queue joined by a colon, such as "host:queue". The run uses this
// name for the printer's port, the WIN.INI entry and the error texts.
std::string CAddPrinterData::GetVisiblePortName() const {
  if (m_PrintMode == kPrintModeMonitor)
    return platform::ui::format_message(str(22), {m_DeviceName, m_DevicePort});
  return m_LprServer + ":" + m_LprQueue;
}

std::string CAddPrinterData::GetBaseName() const {
  // A name typed by the user wins over the port description, which wins over the model.
  // GetResetName leaves out the typed name.
  if (!m_UserPrinterName.empty()) return m_UserPrinterName;
  if (!m_PortDescription.empty()) return m_PortDescription;
  return m_SelectedModel;
}

std::string CAddPrinterData::GetResetName() const {
  return m_PortDescription.empty() ? m_SelectedModel : m_PortDescription;
}

std::string CAddPrinterData::GetValidPrinterName(const std::string& base) const {
  if (!printer_name_in_use(base)) return base;
  const size_t max = static_cast<size_t>(GetMaxPrinterNameLength());
  for (long long n = 2;; ++n) {
    // The suffix is measured by formatting the number with an empty base. If it takes 4 characters
    // and the limit is 31, the base is cut to 27. It is measured anew each round because it grows
    // when n reaches 10.
    const size_t suffix = platform::ui::format_message(str(37), {std::string(), n}).size();
    const std::string cut = base.substr(0, suffix < max ? max - suffix : 0);
    const std::string name = platform::ui::format_message(str(37), {cut, n});
    if (!printer_name_in_use(name)) return name;
  }
}

int CAddPrinterData::DoWeShowDOSPrintingPage() const {
  return m_WhichOS == kOsWin95 || m_WhichOS == kOsWin98 || m_WhichOS == kOsWinME ? 1 : 0;
}

// With no printer installed yet there is no other default to choose against, so the page is left
// out.
int CAddPrinterData::DoWeShowDefaultPrinterPage() const { return spool::printers().empty() ? 0 : 1; }

void CAddPrinterData::post_step(unsigned step, uint32_t code) {
  // postEvent may be called from the worker, and Qt takes ownership of the event. With no target
  // set, the step is dropped.
  if (m_NotifyWnd) QCoreApplication::postEvent(m_NotifyWnd, new CStepEvent(step, code));
}

void CAddPrinterData::HandleError(const std::string& text, unsigned status, uint32_t code) {
  // With a notify target the text is dropped and only status and code go on. Otherwise a box is
  // shown, except in a mass installation, which stays silent.
  if (m_NotifyWnd) {
    post_step(status, code);
    return;
  }
  if (!m_MassInstallMode) show_box(text, platform::ui::MB_OK | platform::ui::MB_ICONERROR);
}
