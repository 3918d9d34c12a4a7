// A button of the menu drawn from its pictures over the dialog's
// background, with its caption in the button font.
#pragma once

#include <QObject>
#include <QPointer>
#include <QPushButton>

#include <array>
#include <optional>

#include "menu_look.h"
#include "platform/ui.h"

namespace tolvane {

// What a button asks of the dialog it sits on.
class MenuSurface {
 public:
  virtual ~MenuSurface() = default;
  virtual const Picture* background() const = 0;
  virtual bool active() const = 0;
  virtual int mouse_over() const = 0;  // id of the button under the mouse, 0 none
  virtual void set_mouse_over(int id) = 0;
};

class CMenuBitmapButton : public QObject, public platform::ui::ControlHandle {
 public:
  struct Look {
    int depth = 24;
    int text_offset = 28;
    QPoint pressed_offset{1, 1};
    QColor text_colour{255, 255, 255};
    QFont font;
  };
  CMenuBitmapButton(MenuSurface& surface, int id, Look look, const PictureSource& pictures);

  bool SubclassWidget(QWidget* w) override;
  QWidget* GetWidget() const override { return button_.data(); }

  // The state shown now, and the picture it has (empty when none).
  ButtonState state() const;
  bool has_picture(ButtonState s) const { return bool(pictures_[s]); }
  QSize normal_size() const;
  // Draws the button as it is shown now.
  QImage render() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MenuSurface& surface_;
  int id_;
  Look look_;
  std::array<std::optional<QImage>, kStates> pictures_;
  // A QWidget pointer: events can arrive while the button is being destroyed,
  // when it is no longer a QPushButton.
  QPointer<QWidget> button_;
  QPushButton* push_button() const { return qobject_cast<QPushButton*>(button_.data()); }
};

}  // namespace tolvane
