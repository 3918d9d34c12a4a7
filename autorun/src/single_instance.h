// One menu per desktop: the first start listens on a local socket named for
// the user and the display; a later start asks it to come to the front and
// ends.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace tolvane {

class SingleInstance : public QObject {
 public:
  // name: empty takes the one of this user and display.
  explicit SingleInstance(QString name = {});
  ~SingleInstance() override;

  static QString default_name();
  const QString& name() const { return name_; }

  // Asks a running menu to show itself; true when one answered.
  bool signal_running() const;
  // Becomes the running menu; a socket left by a menu that has gone is taken
  // over. on_show runs on this thread when a later start asks.
  bool claim(std::function<void()> on_show);

 private:
  QString name_;
  std::unique_ptr<QLocalServer> server_;
  std::function<void()> on_show_;
};

}  // namespace tolvane
