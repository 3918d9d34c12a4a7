// The animation control of dialog templates (window class "SysAnimate32"):
// plays the frames of a clip in a loop, stepped on the platform clock.
#pragma once

#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

#include "platform/clock.h"

namespace twarnel {

// The animation control: plays the frames of a clip in a loop.
class AnimateControl : public QWidget {
 public:
  explicit AnimateControl(QWidget* parent = nullptr);
  ~AnimateControl() override;
  // Loads the clip (ACM_OPEN); false when there is no such clip.
  bool Open(int clip);
  // Plays frames from to to (-1: the last), repeat times (-1: for ever).
  bool Play(int from, int to, int repeat);
  void Stop();
  bool playing() const { return playing_; }
  int frame() const { return frame_; }
  int frame_count() const { return static_cast<int>(frames_.size()); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void step();
  std::vector<QImage> frames_;
  int from_ = 0, to_ = 0, repeat_ = 0, frame_ = 0;
  bool playing_ = false;
  std::unique_ptr<platform::TimerQueue> timer_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace twarnel
