// Dialogs that hold the controls under test.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <functional>

#include "platform/ui.h"

namespace controls_test {

namespace ui = platform::ui;

inline constexpr int kIpDialog = 500;
inline constexpr int kSerialDialog = 501;
inline constexpr int kEditDialog = 502;
inline constexpr int kErrorDialog = 130;  // Wendral's Error dialog

inline ui::Module& test_module() {
  using ui::Kind;
  static ui::Module m{
      "controls-test",
      {},
      {
          {kIpDialog, "TCP/IP", 0, 0,
           {{.id = 1099, .kind = Kind::Static, .text = "&IP address:"},
            {.id = 1100, .kind = Kind::Custom, .window_class = "BrellocIpAddr", .place = ui::Place::Beside},
            {.id = 1102, .kind = Kind::Static, .text = "&Subnet mask:"},
            {.id = 1101, .kind = Kind::Edit, .place = ui::Place::Beside},
            {.id = ui::IDOK, .kind = Kind::Button, .text = "OK", .style = ui::BS_DEFPUSHBUTTON},
            {.id = ui::IDCANCEL, .kind = Kind::Button, .text = "Cancel"}}},
          {kSerialDialog, "Serial Port", 0, 0,
           {{.id = 1200, .kind = Kind::Custom, .window_class = "brellocserialport"},
            {.id = ui::IDOK, .kind = Kind::Button, .text = "OK", .style = ui::BS_DEFPUSHBUTTON},
            {.id = ui::IDCANCEL, .kind = Kind::Button, .text = "Cancel"}}},
          {kEditDialog, "Edits", 0, 0,
           {{.id = 1300, .kind = Kind::Edit},
            {.id = 1301, .kind = Kind::ComboBox},
            {.id = 1302, .kind = Kind::ComboList},
            {.id = 1303, .kind = Kind::ListBox},
            {.id = 1304, .kind = Kind::ListBox, .style = ui::LBS_SORT}}},
      }};
  return m;
}

// A click of the left mouse button at `at` in w (its middle by default), as
// the user makes it: press and release, through the application.
inline void click(QWidget* w, QPoint at = {-1, -1}) {
  if (at == QPoint(-1, -1)) at = w->rect().center();
  const QPointF local(at), global(w->mapToGlobal(at));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

// A click on the part of a radio button or check box that takes clicks
// (its mark and label, not the empty rest of its width).
inline void click_button(QAbstractButton* b) {
  QStyleOptionButton option;
  option.initFrom(b);
  option.text = b->text();
  const bool radio = qobject_cast<QRadioButton*>(b) != nullptr;
  const QRect r = b->style()->subElementRect(
      radio ? QStyle::SE_RadioButtonClickRect : QStyle::SE_CheckBoxClickRect, &option, b);
  click(b, r.center());
}

// Runs fn on the dialog while it is up (shown and modal), then closes it.
inline void with_dialog(ui::ScopedUiTest& t, int id, const std::function<void(ui::Dialog&)>& fn) {
  t.driver().Expect(id, [&](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    fn(d);
    d.EndDialog(ui::IDCANCEL);
  });
  ui::Dialog d(test_module(), id);
  d.DoModal();
}

}  // namespace controls_test
