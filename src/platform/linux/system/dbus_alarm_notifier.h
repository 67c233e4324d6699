#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

#include "unitpanel/core/system_ports.h"

class QDBusPendingCallWatcher;

namespace glacien::platform {

// The alarm as a desktop notification (org.freedesktop.Notifications on the session bus), of
// critical urgency so that it stays until withdrawn. Calls never wait for the notification
// server: a desktop without one costs nothing but the notification.
class DbusAlarmNotifier final : public QObject, public unitpanel::AlarmNotifier {
  Q_OBJECT

 public:
  static constexpr const char* kCancelAction = "cancel-shutdown";

  explicit DbusAlarmNotifier(QString appName, QDBusConnection bus = QDBusConnection::sessionBus());
  ~DbusAlarmNotifier() override;

  void Show(const std::string& summary, const std::string& body, bool offerCancel,
            bool critical) override;
  void Withdraw() override;

  // The user chose "Cancel shutdown" on the notification (runs on the GUI thread).
  std::function<void()> onCancel;

 private slots:
  void OnActionInvoked(uint id, const QString& action);
  void OnClosed(uint id, uint reason);

 private:
  struct Content {
    std::string summary, body;
    bool offerCancel = false;
    bool critical = false;
    std::string Key() const {
      return summary + '\n' + body + (offerCancel ? "\n+" : "\n-") + (critical ? "!" : "");
    }
  };
  void Send();

  QString appName_;
  QDBusConnection bus_;
  uint32_t id_ = 0;
  bool pending_ = false;
  bool closeWhenKnown_ = false;
  Content wanted_;
  std::string sent_;  // what the notification on screen says, to leave it be when unchanged
};

}  // namespace glacien::platform
