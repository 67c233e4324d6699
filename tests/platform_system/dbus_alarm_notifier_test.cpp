#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

#include "platform/linux/system/dbus_alarm_notifier.h"
#include "platform_system/qt_app.h"

namespace glacien::platform {
namespace {

// A private session bus for the suite with a stand-in notification server, as the logind test
// does for the system bus.
class DbusAlarmNotifierTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::QtApp();
    if (std::string(GLACIEN_DBUS_DAEMON).empty()) return;
    busDir_ = new QTemporaryDir();
    bus_ = new QProcess();
    const QString address = "unix:path=" + busDir_->filePath("session_bus_socket");
    bus_->start(GLACIEN_DBUS_DAEMON, {"--config-file=" GLACIEN_PRIVATE_BUS_CONF,
                                      "--address=" + address, "--nofork", "--print-address"});
    if (!bus_->waitForStarted(5000) || !bus_->waitForReadyRead(5000)) return;
    address_ = QString::fromUtf8(bus_->readLine().trimmed());
    busReady_ = true;
  }
  static void TearDownTestSuite() {
    if (bus_) {
      bus_->terminate();
      bus_->waitForFinished(5000);
    }
    delete bus_;
    delete busDir_;
    bus_ = nullptr;
    busDir_ = nullptr;
  }
  void SetUp() override {
    if (std::string(GLACIEN_DBUS_DAEMON).empty())
      GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs the dbus package)";
    ASSERT_TRUE(busReady_) << "the private dbus-daemon did not start";
  }
  void TearDown() override {
    if (server_) {
      server_->terminate();
      server_->waitForFinished(5000);
    }
  }
  void StartServer(bool click) {
    server_ = std::make_unique<QProcess>();
    QStringList args{recordDir_.filePath("calls")};
    if (click) args << "--click";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    server_->setProcessEnvironment(env);
    server_->start(GLACIEN_FAKE_NOTIFICATIONS, args);
    ASSERT_TRUE(server_->waitForStarted(5000));
    ASSERT_TRUE(server_->waitForReadyRead(5000)) << server_->readAllStandardError().toStdString();
    ASSERT_EQ(server_->readLine().trimmed(), "ready");
  }
  QStringList Calls() const {
    QFile f(recordDir_.filePath("calls"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  // Runs the event loop until `done` holds or the time is up.
  static bool Await(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }

  static inline QTemporaryDir* busDir_ = nullptr;
  static inline QProcess* bus_ = nullptr;
  static inline bool busReady_ = false;
  static inline QString address_;
  // Our own connection to the private bus, as the program's notifier has one to the session bus.
  static QDBusConnection Bus() { return QDBusConnection::connectToBus(address_, "glacien-notify"); }

  QTemporaryDir recordDir_;
  std::unique_ptr<QProcess> server_;
};

TEST_F(DbusAlarmNotifierTest, ACriticalNotificationThatIsReplacedAndWithdrawn) {
  StartServer(false);
  DbusAlarmNotifier notifier("unitpanel", Bus());
  notifier.Show("ALARM", "PC power-off in 3 minutes", true);
  ASSERT_TRUE(Await([&] { return Calls().size() == 1; }));
  EXPECT_EQ(Calls()[0],
            "Notify unitpanel id=1 replaces=0 summary=ALARM body=PC power-off in 3 minutes "
            "actions=cancel-shutdown,Cancel shutdown urgency=2 timeout=0");
  notifier.Show("ALARM", "PC power-off in 3 minutes", true);  // unchanged: left alone
  notifier.Show("ALARM", "The PC is still on", false);
  ASSERT_TRUE(Await([&] { return Calls().size() == 2; }));
  EXPECT_EQ(Calls()[1],
            "Notify unitpanel id=1 replaces=1 summary=ALARM body=The PC is still on actions= "
            "urgency=2 timeout=0");
  notifier.Withdraw();
  ASSERT_TRUE(Await([&] { return Calls().size() == 3; }));
  EXPECT_EQ(Calls()[2], "CloseNotification 1");
}

TEST_F(DbusAlarmNotifierTest, CancelShutdownOnTheNotificationReachesTheProgram) {
  StartServer(true);
  DbusAlarmNotifier notifier("unitpanel", Bus());
  int cancels = 0;
  notifier.onCancel = [&] { ++cancels; };
  notifier.Show("TO SLOW", "PC power-off in 3 minutes", true);
  EXPECT_TRUE(Await([&] { return cancels == 1; }));
}

TEST_F(DbusAlarmNotifierTest, WithoutANotificationServerNothingWaitsOrFails) {
  DbusAlarmNotifier notifier("unitpanel", Bus());
  QElapsedTimer t;
  t.start();
  notifier.Show("ALARM", "PC power-off in 3 minutes", true);
  notifier.Withdraw();
  EXPECT_LT(t.elapsed(), 200);
  Await([] { return false; }, 500);  // the failed call comes back meanwhile
  EXPECT_TRUE(Calls().isEmpty());
}

}  // namespace
}  // namespace glacien::platform
