#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace glacien::unitpanel::ui {

// One control centre per user: the first start listens on a local socket, a later start knocks
// on it and ends, and the first brings its window back.
class SingleInstance final : public QObject {
 public:
  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  // The socket name of this user's control centre: in the user's runtime folder where there is
  // one (nobody else can squat it there), else in the temporary folder with the user's name.
  static QString PerUserName(const QString& program);

  // True for the first instance, which listens from now on. False when a running instance
  // answered: it has been knocked on and this start is to end.
  bool Claim(const QString& name);

  // Runs in the first instance once for every later start.
  std::function<void()> onKnock;

 private:
  void AcceptKnocks();

  std::unique_ptr<QLocalServer> server_;
};

}  // namespace glacien::unitpanel::ui
