/*
 * Shows a working text with an animation, then a result of the run, and signals the two events
 * that let the run's thread keep pace. RunModal resets the answers and blocks in DoModal;
 * meanwhile OnInitDialog fills the window and sets ready, and OnStatus swaps the working text for
 * the result. The OK button stores the check boxes, and closed is set only after DoModal has
 * returned.
 */
#include "progress_dialog.h"

#include <QGuiApplication>
#include <QScreen>

#include "resources.h"

namespace twarnel {

namespace ui = platform::ui;

CInstallProgressDlg::CInstallProgressDlg(AutoResetEvent* ready, AutoResetEvent* closed, CAddPrinterData* data)
    : ui::Dialog(resources(), kDlgProgress), m_Ready(ready), m_Closed(closed), m_Data(data) {
  MapCommand(kCtlOk, ui::Notify::Clicked, [this] { OnOkButton(); });
}

int CInstallProgressDlg::RunModal() {
  m_DefaultPrinter = 0;
  m_TestPage = 0;
  m_ReadySet = false;
  const int result = DoModal();
  // A window that was never made never said it was ready: the run must not
  // wait for it.
  if (!m_ReadySet) m_Ready->Set();
  m_Closed->Set();
  return result;
}

bool CInstallProgressDlg::OnInitDialog() {
  QWidget* w = widget();
  w->adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = w->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    w->move(frame.topLeft());
  }
  if (AnimateControl* a = animation(); a && a->Open(kClipProgress)) a->Play(0, -1, -1);
  w->show();
  // To the foreground: the run was started by the stub, not by a click here.
  w->activateWindow();
  SetDlgItemText(kCtlText, ui::format_message(str(10), {m_Model}));
  // Recorded so that RunModal does not set ready a second time after DoModal; a leftover set would
  // let a later wait pass at once.
  m_ReadySet = true;
  m_Ready->Set();
  return true;
}

std::string StatusText(unsigned status, uint32_t code, CAddPrinterData& data) {
  switch (status) {
    case kStatusInstalled: return ui::format_message(str(12), {data.GetSelectedModel()});
    case kStatusDriverMissing: return str(11);
    case kStatusPortFailed: return ui::format_message(str(13), {data.GetVisiblePortName(), DebugWin32ErrorCode(code)});
    case kStatusDriverFailed: return ui::format_message(str(24), {data.GetSelectedModel(), DebugWin32ErrorCode(code)});
    case kStatusPrinterFailed: return ui::format_message(str(25), {data.GetPrinterName(), DebugWin32ErrorCode(code)});
    case kStatusWrongSystem: return str(26);
    default: return {};
  }
}

void CInstallProgressDlg::OnStatus(unsigned status, uint32_t code) {
  if (!is_running() || !is_created()) return;
  // Closes without going through OnOkButton, so the stored answers stay 0 whatever the boxes show.
  if (status == kStatusEndOfRun) {
    ShowDlgItem(kCtlOk, true);
    EndDialog(ui::IDOK);
    return;
  }
  const std::string text = StatusText(status, code, *m_Data);
  // A status without a text leaves the animation running and OK hidden.
  if (text.empty()) return;
  if (AnimateControl* a = animation()) {
    a->Stop();
    a->hide();
  }
  SetDlgItemText(kCtlText, text);
  if (status == kStatusInstalled)
    for (int id : {kCtlChoices, kCtlDefaultPrinter, kCtlTestPage}) ShowDlgItem(id, true);
  ShowDlgItem(kCtlOk, true);
  GotoDlgCtrl(kCtlOk);
  widget()->adjustSize();
}

void CInstallProgressDlg::OnOkButton() {
  // Stored before EndDialog, because the run may read the answers as soon as closed is set.
  m_DefaultPrinter = IsDlgButtonChecked(kCtlDefaultPrinter) ? 1 : 0;
  m_TestPage = IsDlgButtonChecked(kCtlTestPage) ? 1 : 0;
  EndDialog(ui::IDOK);
}

}  // namespace twarnel
