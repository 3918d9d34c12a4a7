// The windows that templates are built into. Dialogs and sheets close only
// through their owner: Escape and the close box go to its Cancel handling.
// Both hand their paint events on, so dialog code can paint over them.
#pragma once

#include <QDialog>
#include <QPainter>
#include <QResizeEvent>
#include <QStringList>

#include <functional>

#include "properties.h"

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
  // A sheet or wizard keeps one size while shown: any change is noted for
  // the layout check.
  bool keeps_size = false;

  void reject() override {
    if (on_reject) on_reject();
    else QDialog::reject();
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QDialog::resizeEvent(e);
    if (!keeps_size || !isVisible() || !e->oldSize().isValid() || e->oldSize() == e->size()) return;
    auto text = [](QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); };
    QStringList changes = property(kResizedProperty).toStringList();
    changes << text(e->oldSize()) + " to " + text(e->size());
    setProperty(kResizedProperty, changes);
  }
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
