// The top-level window of dialogs and sheets: Escape and the close box go to
// the owner's Cancel handling instead of closing the window behind its back.
#pragma once

#include <QDialog>

#include <functional>

namespace platform::ui {

class HostDialog : public QDialog {
 public:
  explicit HostDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  }
  std::function<void()> on_reject;

  void reject() override {
    if (on_reject) on_reject();
    else QDialog::reject();
  }
};

}  // namespace platform::ui
