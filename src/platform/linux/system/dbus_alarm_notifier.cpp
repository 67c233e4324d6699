/*
 * Shows one alarm as a desktop notification through asynchronous Notify calls, and replaces it in
 * place by passing back the id the server returned. Show records the wanted content, and Send
 * issues at most one call at a time. The reply handler stores the id, then withdraws if Withdraw
 * came while waiting, or sends again if the wanted content changed meanwhile. Server signals clear
 * the id when the notification is closed and run onCancel when its cancel action is chosen.
 */
#include "platform/linux/system/dbus_alarm_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "unitpanel/core/texts.h"

namespace glacien::platform {

namespace {
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr uint8_t kNormalUrgency = 1;
constexpr uint8_t kCriticalUrgency = 2;
constexpr int32_t kNeverExpires = 0;
}  // namespace

DbusAlarmNotifier::DbusAlarmNotifier(QString appName, QDBusConnection bus)
    : appName_(std::move(appName)), bus_(std::move(bus)) {
  // These match the signals for every notification on the bus, other programs' included, so both
  // handlers compare the id with id_.
  bus_.connect(kService, kPath, kInterface, "ActionInvoked", this,
               SLOT(OnActionInvoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, "NotificationClosed", this, SLOT(OnClosed(uint, uint)));
}

DbusAlarmNotifier::~DbusAlarmNotifier() {
  Withdraw();
}

void DbusAlarmNotifier::Show(const std::string& summary, const std::string& body, bool offerCancel,
                             bool critical) {
  wanted_ = {summary, body, offerCancel, critical};
  // A Show after a Withdraw that is still waiting for its id keeps the notification: Withdraw
  // cleared sent_, so the reply sends the new content over it instead of closing it.
  closeWhenKnown_ = false;
  // One call at a time: a second Notify before the first one's id is known would open a
  // second notification instead of replacing the first.
  if (!pending_ && wanted_.Key() != sent_) Send();
}

void DbusAlarmNotifier::Send() {
  sent_ = wanted_.Key();
  pending_ = true;
  QStringList actions;
  if (wanted_.offerCancel) actions << kCancelAction << unitpanel::text::kCancelShutdown;
  QVariantMap hints;
  hints["urgency"] = QVariant::fromValue(wanted_.critical ? kCriticalUrgency : kNormalUrgency);
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
  // id_ is 0 for a new notification; otherwise the server replaces the one with that id.
  // kNeverExpires keeps it on screen until it is closed.
  call << appName_ << id_ << QString() << QString::fromStdString(wanted_.summary)
       << QString::fromStdString(wanted_.body) << actions << hints << kNeverExpires;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<uint32_t> reply = *w;
    w->deleteLater();
    pending_ = false;
    if (reply.isError()) {
      sent_.clear();  // no server: tried again with the next change
      return;
    }
    id_ = reply.value();
    if (closeWhenKnown_)
      Withdraw();
    else if (wanted_.Key() != sent_)
      Send();
  });
}

void DbusAlarmNotifier::Withdraw() {
  sent_.clear();
  wanted_ = {};
  if (pending_) {
    closeWhenKnown_ = true;  // its id comes with the reply
    return;
  }
  // 0 means nothing is on screen, or the server has already reported it closed.
  if (id_ == 0) return;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
  call << id_;
  // Cleared before the call, so a later Show opens a new notification rather than reusing the
  // closed id.
  id_ = 0;
  closeWhenKnown_ = false;
  bus_.asyncCall(call);
}

void DbusAlarmNotifier::OnActionInvoked(uint id, const QString& action) {
  if (id == 0 || id != id_ || action != kCancelAction) return;
  if (onCancel) onCancel();
}

void DbusAlarmNotifier::OnClosed(uint id, uint) {
  if (id == id_ && id != 0) {
    id_ = 0;
    sent_.clear();
  }
}

}  // namespace glacien::platform
