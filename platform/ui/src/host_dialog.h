// The windows that templates are built into. Dialogs and sheets close only
// through their owner: Escape and the close box go to its Cancel handling.
// Both hand their paint events on, so dialog code can paint over them.
#pragma once

#include <QDialog>
#include <QPainter>

#include <functional>

namespace platform::ui {

struct Paintable {
  std::function<void(QPainter&)> on_paint;
};

class HostDialog : public QDialog, public Paintable {
 public:
  explicit HostDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  }
  std::function<void()> on_reject;

  void reject() override {
    if (on_reject) on_reject();
    else QDialog::reject();
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QDialog::paintEvent(e);
    if (!on_paint) return;
    QPainter p(this);
    on_paint(p);
  }
};

class HostWidget : public QWidget, public Paintable {
 public:
  explicit HostWidget(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    QWidget::paintEvent(e);
    if (!on_paint) return;
    QPainter p(this);
    on_paint(p);
  }
};

}  // namespace platform::ui
