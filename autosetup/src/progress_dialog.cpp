#include "progress_dialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>

#include "resources.h"

namespace twarnel {

namespace ui = platform::ui;

namespace {
// The clip's frame rate.
constexpr uint64_t kFrameMs = 100;
}  // namespace

// --- the animation control -------------------------------------------------

AnimateControl::AnimateControl(QWidget* parent) : QWidget(parent) {
  // As wide as the dialog, the clip centred in it.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

AnimateControl::~AnimateControl() {
  // The timer's thread is stopped before the control it steps goes away.
  timer_.reset();
}

bool AnimateControl::Open(int clip) {
  Stop();
  frames_ = load_clip(clip);
  frame_ = 0;
  updateGeometry();
  update();
  return !frames_.empty();
}

bool AnimateControl::Play(int from, int to, int repeat) {
  if (frames_.empty() || repeat == 0) return false;
  const int last = frame_count() - 1;
  from_ = std::clamp(from, 0, last);
  to_ = to < 0 ? last : std::clamp(to, from_, last);
  repeat_ = repeat;
  frame_ = from_;
  playing_ = true;
  update();
  if (!timer_) timer_ = std::make_unique<platform::TimerQueue>(platform::clock());
  timer_->cancel_all();
  // Each tick steps the control on the user-interface thread, unless it is
  // gone by then.
  std::weak_ptr<int> alive = alive_;
  timer_->schedule(
      kFrameMs,
      [this, alive] {
        QMetaObject::invokeMethod(
            qApp,
            [this, alive] {
              if (alive.lock()) step();
            },
            Qt::QueuedConnection);
      },
      kFrameMs);
  return true;
}

void AnimateControl::Stop() {
  playing_ = false;
  if (timer_) timer_->cancel_all();
}

void AnimateControl::step() {
  if (!playing_) return;
  if (frame_ < to_) {
    ++frame_;
  } else {
    if (repeat_ > 0 && --repeat_ == 0) {
      Stop();
      return;
    }
    frame_ = from_;
  }
  update();
}

QSize AnimateControl::sizeHint() const {
  // The size of the clip's frames; the default clip's before one is open.
  if (frames_.empty()) return {240, 56};
  return frames_.front().size();
}

void AnimateControl::paintEvent(QPaintEvent*) {
  if (frames_.empty()) return;
  QPainter p(this);
  const QImage& f = frames_[static_cast<size_t>(std::clamp(frame_, 0, frame_count() - 1))];
  p.drawImage(QPoint((width() - f.width()) / 2, (height() - f.height()) / 2), f);
}

// --- the dialog --------------------------------------------------------------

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
  m_ReadySet = true;
  m_Ready->Set();
  return true;
}

void CInstallProgressDlg::OnStatus(unsigned status, uint32_t code) {
  if (!is_running() || !is_created()) return;
  if (status == kStatusEndOfRun) {
    ShowDlgItem(kCtlOk, true);
    EndDialog(ui::IDOK);
    return;
  }
  std::string text;
  switch (status) {
    case kStatusInstalled: text = ui::format_message(str(12), {m_Data->GetSelectedModel()}); break;
    case kStatusDriverMissing: text = str(11); break;
    case kStatusPortFailed: text = ui::format_message(str(13), {m_Data->GetVisiblePortName(), DebugWin32ErrorCode(code)}); break;
    case kStatusDriverFailed: text = ui::format_message(str(24), {m_Data->GetSelectedModel(), DebugWin32ErrorCode(code)}); break;
    case kStatusPrinterFailed: text = ui::format_message(str(25), {m_Data->GetPrinterName(), DebugWin32ErrorCode(code)}); break;
    case kStatusWrongSystem: text = str(26); break;
    default: return;
  }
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
  m_DefaultPrinter = IsDlgButtonChecked(kCtlDefaultPrinter) ? 1 : 0;
  m_TestPage = IsDlgButtonChecked(kCtlTestPage) ? 1 : 0;
  EndDialog(ui::IDOK);
}

}  // namespace twarnel
