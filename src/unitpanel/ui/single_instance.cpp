#include "unitpanel/ui/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>

namespace glacien::unitpanel::ui {

namespace {

constexpr int kKnockTimeoutMs = 500;
constexpr char kKnock[] = "show\n";
constexpr qint64 kKnockSize = sizeof kKnock - 1;
constexpr const char* kSocketName = "socket";

// The user id of the process at the other end of a local socket, or -1.
long PeerUid(qintptr descriptor) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (descriptor < 0 ||
      ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
    return -1;
  return static_cast<long>(credentials.uid);
}

bool OwnedPrivateFolder(const QByteArray& path) {
  struct stat st {};
  return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 077) == 0;
}

// Makes the folder where missing; empty when it is the user's own and closed to others, else
// what is wrong with it.
QString PrepareFolder(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
    return "The folder " + folder + " cannot be made: " + QString::fromLocal8Bit(strerror(errno));
  if (!OwnedPrivateFolder(path))
    return "The folder " + folder +
           " is not a private folder of this user (another user may have made it, or it is open "
           "to others)";
  return {};
}

QString Untrusted(const QString& what) {
  return what +
         ", so a second start cannot be told from a running control centre. This one runs "
         "anyway; if another runs as well, close one of them.";
}

enum class KnockResult { kNobody, kAnswered, kStranger };

// The kernel accepts the connection even while the running instance's GUI thread is busy (a
// USB exchange may block it for seconds), so a short wait is enough.
KnockResult Knock(const QString& name) {
  QLocalSocket probe;
  probe.connectToServer(name);
  if (!probe.waitForConnected(kKnockTimeoutMs)) return KnockResult::kNobody;
  if (PeerUid(probe.socketDescriptor()) != static_cast<long>(::getuid())) {
    probe.abort();
    return KnockResult::kStranger;
  }
  probe.write(kKnock);
  probe.waitForBytesWritten(kKnockTimeoutMs);
  probe.disconnectFromServer();
  return KnockResult::kAnswered;
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent, int idleTimeoutMs)
    : QObject(parent), idleTimeoutMs_(idleTimeoutMs) {}

SingleInstance::~SingleInstance() {
  server_.reset();  // its peers count down while this object is whole
}

QString SingleInstance::PrivateFolder(const QString& program) {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) &&
      OwnedPrivateFolder(QFile::encodeName(runtime)))
    return QDir(runtime).filePath(program);
  return QDir(QDir::tempPath()).filePath(program + "-" + QString::number(::getuid()));
}

bool SingleInstance::Claim(const QString& folder) {
  problem_.clear();
  if (const QString wrong = PrepareFolder(folder); !wrong.isEmpty()) {
    problem_ = Untrusted(wrong);
    return true;
  }
  const QString name = QDir(folder).filePath(kSocketName);
  switch (Knock(name)) {
    case KnockResult::kAnswered:
      return false;
    case KnockResult::kStranger:
      problem_ = Untrusted("The socket " + name + " belongs to another user");
      return true;
    case KnockResult::kNobody:
      break;
  }
  // Nobody answered: what is left of the name belongs to an instance that crashed.
  QLocalServer::removeServer(name);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->setMaxPendingConnections(kMaxPeers);
  if (!server_->listen(name)) {
    server_.reset();
    // Another start won the race between our knock and our listen.
    if (Knock(name) == KnockResult::kAnswered) return false;
    // No socket to be had: run anyway rather than not at all.
    return true;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, [this] { AcceptKnocks(); });
  return true;
}

void SingleInstance::AcceptKnocks() {
  while (QLocalSocket* peer = server_->nextPendingConnection()) {
    if (peers_ >= kMaxPeers || PeerUid(peer->socketDescriptor()) != static_cast<long>(::getuid())) {
      peer->abort();
      peer->deleteLater();
      continue;
    }
    Listen(peer);
  }
}

void SingleInstance::Listen(QLocalSocket* peer) {
  ++peers_;
  connect(peer, &QObject::destroyed, this, [this] { --peers_; });
  // A peer is heard for a few bytes and a short while, then let go whatever it did.
  peer->setReadBufferSize(kKnockSize);
  auto drop = [peer] {
    peer->abort();
    peer->deleteLater();
  };
  QTimer::singleShot(idleTimeoutMs_, peer, drop);
  auto hear = [this, peer, drop] {
    if (peer->bytesAvailable() < kKnockSize) return;
    if (peer->read(kKnockSize) == kKnock && onKnock) onKnock();
    drop();
  };
  connect(peer, &QLocalSocket::readyRead, peer, hear);
  connect(peer, &QLocalSocket::disconnected, peer, [peer, hear] {
    hear();  // a knocker that wrote and left at once
    peer->deleteLater();
  });
  hear();
}

}  // namespace glacien::unitpanel::ui
