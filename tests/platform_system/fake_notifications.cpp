// Stands in for a desktop's notification server on a private session bus: claims
// org.freedesktop.Notifications, appends one line per call to the file given as the first
// argument, and with --click answers every notification that offers actions by invoking the
// first of them, as a user clicking its button would.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>

// Exported as a D-Bus object whose slots become methods of org.freedesktop.Notifications; each
// call is written as one text line to the record file, which the test reads back to see what was
// sent and in what order.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  FakeNotifications(QString recordPath, bool click)
      : recordPath_(std::move(recordPath)), click_(click) {}

 public slots:
  uint Notify(const QString& app, uint replaces, const QString&, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints,
              int timeout) {
    // A nonzero replaces keeps that id; otherwise ids count up from 1 in each process, so the
    // first notification is id=1 and a later Notify with replaces=1 is recorded as id=1
    // replaces=1.
    const uint id = replaces != 0 ? replaces : ++last_;
    // An absent urgency hint is recorded as 0, since an invalid QVariant converts to 0.
    Record(
        QString("Notify %1 id=%2 replaces=%3 summary=%4 body=%5 actions=%6 urgency=%7 timeout=%8")
            .arg(app)
            .arg(id)
            .arg(replaces)
            .arg(summary, body, actions.join(','))
            .arg(hints.value("urgency").toInt())
            .arg(timeout));
    if (click_ && !actions.isEmpty()) {
      const QString key = actions.first();
      // Sent from the event loop after this slot has returned, so the reply carrying the id goes
      // out before the ActionInvoked signal that names it.
      QTimer::singleShot(0, this, [id, key] {
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
        signal << id << key;
        QDBusConnection::sessionBus().send(signal);
      });
    }
    return id;
  }
  void CloseNotification(uint id) { Record(QString("CloseNotification %1").arg(id)); }
  QStringList GetCapabilities() { return {"actions", "body"}; }

 private:
  void Record(const QString& line) {
    QFile record(recordPath_);
    // The file is opened anew in append mode on every call, so lines from all calls accumulate; if
    // it cannot be opened the line is dropped without any error.
    if (record.open(QIODevice::Append | QIODevice::Text)) QTextStream(&record) << line << "\n";
  }

  QString recordPath_;
  bool click_;
  uint last_ = 0;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: fake_notifications RECORD_FILE [--click]\n");
    return 2;
  }
  FakeNotifications server(args[1], args.contains(QStringLiteral("--click")));
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                          QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
    std::fprintf(stderr, "fake_notifications: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  // Printed only after both object and name are registered, and flushed at once because stdout is
  // a pipe to the test, which waits for this line before using the service.
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "fake_notifications.moc"
