/*
 * Asks where the setup program goes, makes sure that file can be created, and then starts the
 * build. The edit field holds the current name: typing and browsing both end up there, and Finish
 * reads it afresh, while fileName is only a copy. Finish adds ".exe", asks before overwriting,
 * creates the file and passes the name on through the shared data. When the create fails, errno
 * becomes a cause, the cause becomes a text, and the user stays on the page with the name
 * selected.
 */
#include "setup_page.h"

#include <fcntl.h>
#include <unistd.h>

#include <QLineEdit>
#include <cerrno>
#include <filesystem>

#include "page_ids.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resources.h"

namespace jastel {

namespace ui = platform::ui;
namespace fs = std::filesystem;

// --- file error texts ---------------------------------------------------------

void CUiFileErrorMap::AddKeyValuePair(uint32_t code, uint32_t string_id) {
  texts_[code] = resources().string(static_cast<int>(string_id));
}

// A string id of 0 clears the default, and GetStringValue then answers an empty text for codes
// without their own.
void CUiFileErrorMap::SetDefaultValue(uint32_t string_id) {
  default_ = string_id ? resources().string(static_cast<int>(string_id)) : std::string();
}

// A code's own text wins; otherwise the default text is formatted with the code number.
std::string CUiFileErrorMap::GetStringValue(uint32_t code) const {
  if (auto it = texts_.find(code); it != texts_.end()) return it->second;
  if (default_.empty()) return {};
  return ui::format_message(default_, {static_cast<long long>(code)});
}

int CUiFileErrorMap::GetHeadPosition() const { return m_Codes.empty() ? -1 : 0; }

// position is the index of the entry to read next, and -1 means the end. With two codes, 0 reads
// the first and becomes 1, then 1 reads the second and becomes -1. A position out of range leaves
// code and text untouched.
void CUiFileErrorMap::GetNext(int& position, uint32_t& code, std::string& text) const {
  if (position < 0 || static_cast<size_t>(position) >= m_Codes.size()) {
    position = -1;
    return;
  }
  code = m_Codes[static_cast<size_t>(position)];
  text = GetStringValue(code);
  position = static_cast<size_t>(position) + 1 < m_Codes.size() ? position + 1 : -1;
}

uint32_t file_error_cause(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      // The file itself is created when missing, so a missing part is the path's.
      return kCauseBadPath;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kCauseAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return kCauseDiskFull;
    case EBADF:
      return kCauseInvalidFile;
    case EMFILE:
    case ENFILE:
      return kCauseTooManyOpenFiles;
    case EIO:
      return kCauseHardIo;
    default:
      return kCauseGeneric;
  }
}

// A dot counts as an extension only after the last separator of either kind: "dir.d/setup" becomes
// "dir.d/setup.exe", while "setup.bin" becomes "setup.exe".
std::string with_exe_extension(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has_extension ? name.substr(0, dot) : name) + ".exe";
}

// --- the page -----------------------------------------------------------------

CUiMWIExeFileNamePage::CUiMWIExeFileNamePage(CJastelSheet& sheet) : CUiBasePage(sheet, kSetupProgramPage) {}

bool CUiMWIExeFileNamePage::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  fileName = (platform::paths::program_dir() / resources().string(IDS_DEFAULT_SETUP_FILE)).string();
  SetDlgItemText(kSetupFileEdit, fileName);
  MapCommand(kSetupFileEdit, ui::Notify::Changed, [this] { update_buttons(); });
  MapCommand(kSetupBrowseButton, ui::Notify::Clicked, [this] { browse(); });
  return true;
}

// Finish is offered only while the field holds more than blanks.
void CUiMWIExeFileNamePage::update_buttons() {
  fileName = GetDlgItemText(kSetupFileEdit);
  const bool named = !platform::text::trim(fileName).empty();
  set_buttons(named ? ui::PSWIZB_BACK | ui::PSWIZB_FINISH : ui::PSWIZB_BACK);
}

bool CUiMWIExeFileNamePage::OnSetActive() {
  update_buttons();
  return ui::PropertyPage::OnSetActive();
}

int CUiMWIExeFileNamePage::OnWizardBack() { return kTestPage; }

void CUiMWIExeFileNamePage::browse() {
  const fs::path current = GetDlgItemText(kSetupFileEdit);
  const std::string extension = current.extension().string();
  ui::FileDialogRequest request;
  request.save = true;
  request.title = resources().string(IDS_BROWSE_TITLE);
  request.filter = ui::format_message(resources().string(IDS_EXE_FILTER), {extension});
  request.initial_dir = current.parent_path().string();
  request.initial_file = current.filename().string().substr(0, 260);
  request.parent = widget();
  const auto chosen = ui::file_dialogs().Run(request);
  // Cancelling leaves both the field and fileName as they were.
  if (!chosen) return;
  fileName = with_exe_extension(*chosen);
  SetDlgItemText(kSetupFileEdit, fileName);
}

void CUiMWIExeFileNamePage::report(uint32_t cause) {
  // Pairs of cause and text, closed by a pair of zeros. Causes without a pair take the default
  // text: EIO gives cause 10, which is not listed, so the unknown-error text is shown with 10.
  static constexpr uint32_t kTexts[] = {kCauseFileNotFound, IDS_FILE_NOT_FOUND, kCauseBadPath,  IDS_BAD_PATH,
                                        kCauseAccessDenied, IDS_ACCESS_DENIED,  kCauseDiskFull, IDS_DISK_FULL,
                                        kCauseInvalidFile,  IDS_INVALID_FILE,   0,              0};
  errors_.Initialize(kTexts, IDS_UNKNOWN_FILE_ERROR);
  ui::messages().Show(errors_.GetStringValue(cause), resources().title(), ui::MB_OK);
  GotoDlgCtrl(kSetupFileEdit);
  if (auto* edit = item<QLineEdit>(kSetupFileEdit)) edit->selectAll();
}

bool CUiMWIExeFileNamePage::OnWizardFinish() {
  const std::string name = with_exe_extension(std::string(platform::text::trim(GetDlgItemText(kSetupFileEdit))));
  std::error_code ec;
  // With an error code passed in, a failed check throws nothing and counts as "not there"; the
  // open below then meets the problem and reports it.
  if (fs::exists(name, ec) &&
      ui::messages().Show(ui::format_message(resources().string(IDS_OVERWRITE), {name}), resources().string(IDS_TITLE),
                          ui::MB_YESNO | ui::MB_ICONWARNING) != ui::IDYES)
    return false;
  // This empties an existing file, so it must stay behind the overwrite question. A new file is
  // made executable, as far as the umask allows.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0) {
    // errno has to be read before any other call can change it.
    report(file_error_cause(errno));
    return false;
  }
  ::close(fd);
  // The name goes into the shared data before InstallPrinter starts, since it is not passed as an
  // argument.
  data()->SetMWIExeFileName(name);
  data()->InstallPrinter(0, widget());
  return true;
}

}  // namespace jastel
