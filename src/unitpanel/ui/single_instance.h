#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace glacien::unitpanel::ui {

// One control centre per user: the first start listens on a local socket in a folder only the
// user can enter, a later start knocks on it and ends, and the first brings its window back.
// Neither side trusts a socket of another user: a folder or a listener that is not the user's
// own is reported, and the start runs without the check rather than ending on a stranger's word.
class SingleInstance final : public QObject {
 public:
  // At most this many knocks are heard at once; each says a few bytes within the time-out.
  static constexpr int kMaxPeers = 8;
  static constexpr int kDefaultIdleTimeoutMs = 2000;

  explicit SingleInstance(QObject* parent = nullptr, int idleTimeoutMs = kDefaultIdleTimeoutMs);
  ~SingleInstance() override;

  // The user's private folder for the socket: "<program>" in the user's runtime folder where
  // that is the user's own, else "<program>-<uid>" in the temporary folder.
  static QString PrivateFolder(const QString& program);

  // False when a running instance of this user answered: it has been knocked on and this start
  // is to end. True otherwise; problem() then says why no check could be made, if it could not.
  bool Claim(const QString& folder);
  // Empty, or a message for the user.
  const QString& problem() const { return problem_; }
  // Knocking peers being listened to.
  int peerCount() const { return peers_; }

  // Runs in the first instance once for every later start.
  std::function<void()> onKnock;

 private:
  void AcceptKnocks();
  void Listen(QLocalSocket* peer);

  std::unique_ptr<QLocalServer> server_;
  QString problem_;
  int idleTimeoutMs_;
  int peers_ = 0;
};

}  // namespace glacien::unitpanel::ui
