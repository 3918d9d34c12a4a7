// The installation run: every step of a printer setup in order, on a worker
// thread behind the progress dialog (flag 0) or on the caller's thread
// (flag 1).
#include <QCoreApplication>
#include <QLayout>
#include <QVBoxLayout>

#include "platform/paths.h"
#include "platform/process.h"
#include "run_dialog.h"
#include "spool.h"

namespace ui = platform::ui;
namespace fs = std::filesystem;

namespace quenlin {
namespace {

// The frame's notify target: it lives as long as the frame object, past the
// frame's window, so a step the worker posts late never reaches a deleted
// window.
class StepTarget : public QObject {
 public:
  explicit StepTarget(ProgressFrame* frame) : frame_(frame) {}
  // Qt delivers a posted event on the thread its receiver belongs to. This object is created in
  // OnInitDialog, so OnStep runs on the dialog's thread although the worker posts the steps.
  bool event(QEvent* e) override {
    if (e->type() != static_cast<QEvent::Type>(CStepEvent::kType)) return QObject::event(e);
    auto* s = static_cast<CStepEvent*>(e);
    frame_->OnStep(s->wParam, s->lParam);
    return true;
  }

 private:
  ProgressFrame* frame_;
};

}  // namespace

ProgressFrame::ProgressFrame(CAddPrinterData& data, QWidget* parent)
    : ui::Dialog(resources(), kDlgProgress, parent), data_(data) {}

// A std::thread destroyed while still joinable ends the program, and the worker still uses data_,
// so the wait comes before the members go.
ProgressFrame::~ProgressFrame() { join(); }

void ProgressFrame::join() {
  // The check makes repeated calls harmless: finish, InstallPrinter and the destructor each call
  // this.
  if (worker_.joinable()) worker_.join();
}

ProgressPage* ProgressFrame::page(int id) const {
  switch (id) {
    case kDlgWorking: return working_.get();
    case kDlgSuccess: return success_.get();
    case kDlgQuestion: return question_.get();
    case kDlgFailure: return failure_.get();
    default: return nullptr;
  }
}

bool ProgressFrame::OnInitDialog() {
  // A second initialisation would start a second worker. The notify target and all four pages must
  // exist before the thread starts, because its first act is to post a step.
  if (created_) return true;
  created_ = true;
  filter_ = std::make_unique<StepTarget>(this);
  data_.SetNotifyWnd(filter_.get());
  QWidget* holder = GetDlgItem(kCtlPlaceholder);
  if (!holder->layout()) new QVBoxLayout(holder);
  holder->layout()->setContentsMargins(2, 2, 0, 0);
  working_ = std::make_unique<ProgressPage>(kDlgWorking, &data_);
  success_ = std::make_unique<ProgressPage>(kDlgSuccess, &data_);
  question_ = std::make_unique<ProgressPage>(kDlgQuestion, &data_);
  failure_ = std::make_unique<ProgressPage>(kDlgFailure, &data_);
  for (ProgressPage* p : {working_.get(), success_.get(), question_.get(), failure_.get()}) {
    p->Create(holder);
    p->widget()->hide();
  }
  // These texts are fixed for the whole run. Those of the working and failure pages are set by
  // OnStep as messages arrive.
  success_->SetDlgItemText(kCtlText, ui::format_message(str(44), {data_.GetSelectedModel()}));
  question_->SetDlgItemText(kCtlText, ui::format_message(str(44), {data_.GetSelectedModel()}));
  question_->SetDlgItemText(kCtlQuestionText, ui::format_message(str(35), {data_.GetBrellocName()}));
  success_->MapCommand(ui::IDOK, ui::Notify::Clicked, [this] { finish(); });
  failure_->MapCommand(ui::IDOK, ui::Notify::Clicked, [this] { finish(); });
  question_->MapCommand(kCtlYes, ui::Notify::Clicked, [this] { finish(); });
  // No opens the help topic and then closes the frame just as Yes does. The answer isn't passed
  // back to the caller.
  question_->MapCommand(kCtlNo, ui::Notify::Clicked, [this] {
    ui::help().WinHelp(kWizardHelpFile, ui::HELP_CONTEXT, kTestPageHelpContext);
    finish();
  });
  // The worker runs the same steps as a direct call with flag 1. They report to the frame because
  // SetNotifyWnd was called above.
  worker_ = std::thread([this] { data_.InstallPrinter(1, nullptr); });
  return true;
}

void ProgressFrame::finish() {
  // Waiting first means the worker is done with data_ before DoModal returns to the caller.
  join();
  EndDialog(0);
}

void ProgressFrame::show_page(int id) {
  for (ProgressPage* p : {working_.get(), success_.get(), question_.get(), failure_.get()})
    p->widget()->setVisible(p->template_id() == id);
  shown_ = id;
  // The wait cursor set at the printer step stays through the later working steps and goes once a
  // result page appears.
  if (id != kDlgWorking && cursor_replaced_) {
    working_->widget()->unsetCursor();
    cursor_replaced_ = false;
  }
}

void ProgressFrame::OnStep(unsigned step, uint32_t code) {
  // A step may still arrive when the window has gone, and the pages must not be touched then.
  if (!is_created() || !working_ || !working_->is_created()) return;
  auto working = [&](int text) {
    working_->SetDlgItemText(kCtlText, str(text));
    show_page(kDlgWorking);
  };
  auto failed = [&](const std::string& text) {
    failure_->SetDlgItemText(kCtlText, text);
    show_page(kDlgFailure);
  };
  switch (step) {
    case kStepPort: working(40); break;
    case kStepDriver: working(41); break;
    case kStepPrinter:
      working(42);
      if (!cursor_replaced_) {
        working_->widget()->setCursor(Qt::WaitCursor);
        cursor_replaced_ = true;
      }
      break;
    case kStepTestPage: working(43); break;
    case kStepPackage: working(217); break;
    case kStatusPortFailed:
      // HandleError sends only a status and a code to the frame, so the failure texts are put
      // together again here from the data object.
      failed(ui::format_message(str(27), {data_.GetVisiblePortName(), DebugWin32ErrorCode(code)}));
      break;
    case kStatusDriverFailed:
      failed(ui::format_message(str(25), {data_.GetSelectedModel(), DebugWin32ErrorCode(code)}));
      break;
    case kStatusPrinterFailed:
      failed(ui::format_message(str(26), {data_.GetSelectedModel(), DebugWin32ErrorCode(code)}));
      break;
    case kStatusDriverCancelled: failed(str(20)); break;
    // The question page asks about the test page, so it is shown only if one was requested.
    case kStepDone: show_page(data_.GetPrintTestPage() ? kDlgQuestion : kDlgSuccess); break;
    default: break;
  }
}

}  // namespace quenlin

using namespace quenlin;

void CAddPrinterData::InstallPrinter(int flag, QWidget* parent) {
  // With flag 0 the frame's worker calls this method again with flag 1, and the steps below run
  // there. This call returns only after that worker has ended.
  if (flag == 0) {
    ProgressFrame frame(*this, parent);
    frame.DoModal();
    frame.join();
    // The frame is gone: later steps report in boxes again rather than to it.
    m_NotifyWnd = nullptr;
    return;
  }
  // Cleared at the start and set again only at the very end, so a step that returns early leaves
  // the run marked as failed.
  m_InstalledCorrectly = 0;
  post_step(kStepPort);
  int ok = 0;
  if (m_PrintMode == kPrintModeMonitor) ok = AddNolvikPort();
  else if (m_PrintMode == kPrintModeLpr) ok = AddLprPort();
  else {
    // The engine sets up no other print mode; the run says so rather than
    // leave the progress dialog without a result.
    m_LastWin32Err = kErrorInvalidParameter;
    HandleError(ui::format_message(str(27), {GetVisiblePortName(), DebugWin32ErrorCode(m_LastWin32Err)}),
                kStatusPortFailed, m_LastWin32Err);
    return;
  }
  if (!ok) return;
  if (m_ReplaceDriver || !m_DriverInstalled) {
    post_step(kStepDriver);
    if (!InstallPrinterDriver()) return;
    // This makes MakeAddPrinterCall take the print processor and data type from the driver package
    // instead of copying them from an existing printer.
    m_DriverPackaged = 1;
  }
  post_step(kStepPrinter);
  if (!MakeAddPrinterCall()) return;
  if (m_DefaultPrinter) SetAsDefaultPrinter();
  if (m_ShowPrintersFolder) {
    const std::string command = str(11);  // "control printers"
    // The text is split at its first space: "control" is looked up in the system folder and
    // "printers" becomes its single argument.
    const size_t space = command.find(' ');
    platform::process::start({platform::paths::system_dir() / command.substr(0, space), {command.substr(space + 1)}, {}});
  }
  if (m_PrintTestPage) {
    post_step(kStepTestPage);
    PrintTestPage();
  }
  if (!m_MWIExeFileName.empty()) {
    // The builder is given a pointer to this list, so the list is declared before it and outlives
    // it.
    std::list<std::string> components;
    GetFullPathNamesOfComponentFiles(components);
    const fs::path program = platform::paths::program_dir();
    CSelfExtractor builder(m_MWIExeFileName, &components, (program / "Pelrane.exe").string(),
                           (program / "Twarnel.exe").string());
    post_step(kStepPackage);
    if (!m_PasswordShare.empty()) show_box(str(kStrPasswordInPackage), ui::MB_OK | ui::MB_ICONWARNING);
    const int written = WriteMWIIniFile();
    // The ini file is written before the package is built, and a failed write skips the build.
    // Either failure shows a box, but the printer is already set up, so the run still counts as
    // successful.
    if (!written || builder.MakeSelfExtractingExe() != 0) show_box(str(236), ui::MB_OK | ui::MB_ICONERROR);
  }
  m_InstalledCorrectly = 1;
  post_step(kStepDone);
}
