// Working the wizard as its user does, for the tests that drive it: let the
// events of a step run, look at the page and the lists, press what shows.
#pragma once

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <string>

#include "platform/ui.h"
#include "wizard.h"

namespace jastel_test {

inline void settle() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

inline platform::ui::PropertyPage* page(jastel::CJastelSheet& s, int id) {
  for (const auto& p : s.pages())
    if (p->template_id() == id) return p.get();
  return nullptr;
}

inline int active(jastel::CJastelSheet& s) { return s.GetActivePage() ? s.GetActivePage()->template_id() : 0; }

// Clicks a row of a list as the user does.
inline bool pick(platform::ui::PropertyPage* p, int list, const std::string& text) {
  QWidget* w = p->GetDlgItem(list);
  const int row = platform::ui::FindStringExact(w, text);
  if (row < 0) return false;
  platform::ui::SetCurSel(w, row);
  settle();
  return true;
}

// The visible push button of the window with that text.
inline QPushButton* visible_button(QWidget* window, const QString& text) {
  for (auto* b : window->findChildren<QPushButton*>())
    if (b->isVisible() && b->text() == text) return b;
  return nullptr;
}

inline std::string visible_text(QWidget* window) {
  std::string out;
  for (auto* l : window->findChildren<QLabel*>())
    if (l->isVisible()) out += l->text().toStdString() + "\n";
  return out;
}

}  // namespace jastel_test
