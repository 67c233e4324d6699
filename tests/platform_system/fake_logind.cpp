// Stands in for logind on a private bus: claims org.freedesktop.login1, appends one line per
// PowerOff call to the file given as the first argument, and with --refuse answers each call
// with an access-denied error as polkit would.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QFile>
#include <QObject>
#include <QTextStream>

#include <cstdio>

class FakeManager : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  FakeManager(QString recordPath, bool refuse)
      : recordPath_(std::move(recordPath)), refuse_(refuse) {}

 public slots:
  void PowerOff(bool interactive) {
    QFile record(recordPath_);
    if (record.open(QIODevice::Append | QIODevice::Text)) {
      QTextStream(&record) << "PowerOff " << (interactive ? "true" : "false") << "\n";
    }
    if (refuse_) {
      sendErrorReply(QDBusError::AccessDenied,
                     QStringLiteral("Interactive authentication required."));
    }
  }

 private:
  QString recordPath_;
  bool refuse_;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: fake_logind RECORD_FILE [--refuse]\n");
    return 2;
  }
  FakeManager manager(args[1], args.contains(QStringLiteral("--refuse")));
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                          QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
    std::fprintf(stderr, "fake_logind: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "fake_logind.moc"
