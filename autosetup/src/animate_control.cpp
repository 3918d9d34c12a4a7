#include "animate_control.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

#include "resources.h"

namespace twarnel {

namespace {
// The clip's frame rate.
constexpr uint64_t kFrameMs = 100;
}  // namespace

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

}  // namespace twarnel
