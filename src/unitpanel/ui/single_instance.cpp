#include "unitpanel/ui/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace glacien::unitpanel::ui {

namespace {

constexpr int kKnockTimeoutMs = 500;
constexpr char kKnock[] = "show\n";

// The kernel accepts the connection even while the running instance's GUI thread is busy (a
// USB exchange may block it for seconds), so a short wait is enough.
bool Knock(const QString& name) {
  QLocalSocket probe;
  probe.connectToServer(name);
  if (!probe.waitForConnected(kKnockTimeoutMs)) return false;
  probe.write(kKnock);
  probe.waitForBytesWritten(kKnockTimeoutMs);
  probe.disconnectFromServer();
  return true;
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::PerUserName(const QString& program) {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists()) return QDir(runtime).filePath(program);
  const QString user = qEnvironmentVariable("USER", "user");
  return program + "-" + user;
}

bool SingleInstance::Claim(const QString& name) {
  if (Knock(name)) return false;
  // Nobody answered: what is left of the name belongs to an instance that crashed.
  QLocalServer::removeServer(name);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    // Another start won the race between our knock and our listen.
    if (Knock(name)) {
      server_.reset();
      return false;
    }
    // No socket to be had: run anyway rather than not at all.
    server_.reset();
    return true;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, [this] { AcceptKnocks(); });
  return true;
}

void SingleInstance::AcceptKnocks() {
  while (QLocalSocket* peer = server_->nextPendingConnection()) {
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    if (peer->state() != QLocalSocket::ConnectedState) peer->deleteLater();
    if (onKnock) onKnock();
  }
}

}  // namespace glacien::unitpanel::ui
