#include "single_instance.h"

#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>

#include <cstdlib>

namespace tolvane {

namespace {
// What a later start sends, and how long it waits for the running one.
constexpr char kShow[] = "show\n";
constexpr int kConnectMs = 500;
}  // namespace

SingleInstance::SingleInstance(QString name) : name_(name.isEmpty() ? default_name() : std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::default_name() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!display || !*display) display = std::getenv("DISPLAY");
  QString desktop = display && *display ? QString::fromLocal8Bit(display) : QStringLiteral("console");
  desktop.replace('/', '_');
  return QStringLiteral("tolvane-%1-%2").arg(::getuid()).arg(desktop);
}

bool SingleInstance::signal_running() const {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(kConnectMs)) return false;
  socket.write(kShow);
  const bool sent = socket.waitForBytesWritten(kConnectMs);
  socket.disconnectFromServer();
  return sent;
}

bool SingleInstance::claim(std::function<void()> on_show) {
  on_show_ = std::move(on_show);
  // Qt puts a socket with access options in place by renaming it over
  // whatever has the name, so a running menu is asked first.
  if (signal_running()) return false;
  server_ = std::make_unique<QLocalServer>();
  // Only this user may ask the menu to show itself.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name_)) {
    // A socket left by a menu that ended without removing it.
    QLocalServer::removeServer(name_);
    if (!server_->listen(name_)) {
      server_.reset();
      return false;
    }
  }
  QObject::connect(server_.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* c = server_->nextPendingConnection()) {
      QObject::connect(c, &QLocalSocket::readyRead, this, [this, c] {
        if (c->readAll().startsWith("show") && on_show_) on_show_();
        c->disconnectFromServer();
      });
      QObject::connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
    }
  });
  return true;
}

}  // namespace tolvane
