// The installer's progress dialog: an animation while the run works, then
// the run's one result; after a successful run, the user's choice of
// default printer and test page.
//
// The dialog lives on the user-interface thread, the run on a worker; they
// take turns through the status handshake, so the run reads the check
// boxes only after the user has left the dialog.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/ui.h"
#include "quenlin.h"
#include "status_handshake.h"

namespace twarnel {

// The status message the run posts (the window message WM_USER+1).
inline constexpr unsigned kStatusMessage = 0x0400 + 1;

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

class CInstallProgressDlg : public platform::ui::Dialog {
 public:
  CInstallProgressDlg(AutoResetEvent* ready, AutoResetEvent* closed, CAddPrinterData* data);

  // Runs the dialog modally on the calling (user-interface) thread; the
  // closed event is set when it ends, and the ready event too when the
  // window could not be made, so the run never waits for a dialog that
  // is not there.
  int RunModal();

  // Called on the user-interface thread for each status message; a message
  // that arrives when the dialog has ended goes to no window.
  void OnStatus(unsigned status, uint32_t code);

  bool OnInitDialog() override;
  // The check boxes as OK stored them; 0 when the dialog ended otherwise.
  int default_printer() const { return m_DefaultPrinter; }
  int test_page() const { return m_TestPage; }
  // The model named by the working line; set before the window is made.
  void SetModel(const std::string& model) { m_Model = model; }

 private:
  void OnOkButton();
  AnimateControl* animation() const { return item<AnimateControl>(104); }

  AutoResetEvent* m_Ready;
  AutoResetEvent* m_Closed;
  CAddPrinterData* m_Data;
  std::string m_Model;
  int m_DefaultPrinter = 0;
  int m_TestPage = 0;
  bool m_ReadySet = false;
};

}  // namespace twarnel
