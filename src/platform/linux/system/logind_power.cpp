#include "platform/linux/system/logind_power.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>

namespace glacien::platform {

namespace {
constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";
constexpr int kCallTimeoutMs = 25000;
}  // namespace

std::string LogindPower::RequestPowerOff() {
  // A connection of our own per request: the bus may have restarted since the last one, and the
  // request is rare.
  const QString name = QStringLiteral("glacien-power");
  std::string result;
  {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
    if (!bus.isConnected()) {
      result = "Power-off failed: the system bus cannot be reached (" +
               bus.lastError().message().toStdString() + ")";
    } else {
      QDBusMessage call =
          QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("PowerOff"));
      call << false;  // not interactive
      const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
      if (reply.type() == QDBusMessage::ErrorMessage) {
        result = "Power-off failed: " + reply.errorMessage().toStdString();
        if (reply.errorMessage().isEmpty()) result += reply.errorName().toStdString();
      }
    }
  }
  QDBusConnection::disconnectFromBus(name);
  return result;
}

}  // namespace glacien::platform
