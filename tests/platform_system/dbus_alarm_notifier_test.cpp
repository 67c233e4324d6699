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
#include "platform_system/private_bus.h"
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
    bus_ = new testing::PrivateBus();
    busReady_ = bus_->Start(GLACIEN_DBUS_DAEMON, GLACIEN_PRIVATE_BUS_CONF, "session_bus_socket");
    if (busReady_) address_ = bus_->address();
  }
  static void TearDownTestSuite() {
    delete bus_;
    bus_ = nullptr;
  }
  void SetUp() override {
    if (std::string(GLACIEN_DBUS_DAEMON).empty())
      GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs the dbus package)";
    ASSERT_TRUE(busReady_) << "the private dbus-daemon did not start";
  }
  void TearDown() override { testing::PrivateBus::Stop(server_); }
  void StartServer(bool click) {
    QStringList args{recordDir_.filePath("calls")};
    if (click) args << "--click";
    server_ = testing::PrivateBus::StartService(GLACIEN_FAKE_NOTIFICATIONS, args,
                                                "DBUS_SESSION_BUS_ADDRESS", address_);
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

  static inline testing::PrivateBus* bus_ = nullptr;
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
  notifier.Show("ALARM", "PC power-off in 3 minutes", true, true);
  ASSERT_TRUE(Await([&] { return Calls().size() == 1; }));
  EXPECT_EQ(Calls()[0],
            "Notify unitpanel id=1 replaces=0 summary=ALARM body=PC power-off in 3 minutes "
            "actions=cancel-shutdown,Cancel shutdown urgency=2 timeout=0");
  notifier.Show("ALARM", "PC power-off in 3 minutes", true, true);  // unchanged: left alone
  // Without a count-down the same state is told at normal urgency.
  notifier.Show("ALARM", "Shutdown cancelled", false, false);
  ASSERT_TRUE(Await([&] { return Calls().size() == 2; }));
  EXPECT_EQ(Calls()[1],
            "Notify unitpanel id=1 replaces=1 summary=ALARM body=Shutdown cancelled actions= "
            "urgency=1 timeout=0");
  notifier.Withdraw();
  ASSERT_TRUE(Await([&] { return Calls().size() == 3; }));
  EXPECT_EQ(Calls()[2], "CloseNotification 1");
}

TEST_F(DbusAlarmNotifierTest, CancelShutdownOnTheNotificationReachesTheProgram) {
  StartServer(true);
  DbusAlarmNotifier notifier("unitpanel", Bus());
  int cancels = 0;
  notifier.onCancel = [&] { ++cancels; };
  notifier.Show("TO SLOW", "PC power-off in 3 minutes", true, true);
  EXPECT_TRUE(Await([&] { return cancels == 1; }));
}

TEST_F(DbusAlarmNotifierTest, WithoutANotificationServerNothingWaitsOrFails) {
  DbusAlarmNotifier notifier("unitpanel", Bus());
  QElapsedTimer t;
  t.start();
  notifier.Show("ALARM", "PC power-off in 3 minutes", true, true);
  notifier.Withdraw();
  // A call that waited for its answer would take D-Bus's 25 s time-out; a loaded machine's delay
  // stays far below that.
  EXPECT_LT(t.elapsed(), 5000);
  // Nor does the failure stick: once the failed call is back, a server that came meanwhile gets
  // the next change (the alarm repeats its state, as the program does).
  StartServer(false);
  ASSERT_TRUE(Await([&] {
    notifier.Show("ALARM", "Shutdown cancelled", false, false);
    return Calls().size() == 1;
  }));
  EXPECT_EQ(Calls()[0],
            "Notify unitpanel id=1 replaces=0 summary=ALARM body=Shutdown cancelled actions= "
            "urgency=1 timeout=0");
}

}  // namespace
}  // namespace glacien::platform
