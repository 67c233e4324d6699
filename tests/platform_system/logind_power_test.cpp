#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "platform/linux/system/logind_power.h"
#include "platform/reporting_power.h"
#include "platform_system/qt_app.h"

namespace glacien::platform {
namespace {

// One private system bus for the whole suite: libdbus reads the bus address once per process.
class LogindPowerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::QtApp();
    if (std::string(GLACIEN_DBUS_DAEMON).empty()) return;
    busDir_ = new QTemporaryDir();
    bus_ = new QProcess();
    const QString address = "unix:path=" + busDir_->filePath("system_bus_socket");
    bus_->start(GLACIEN_DBUS_DAEMON, {"--config-file=" GLACIEN_PRIVATE_BUS_CONF,
                                      "--address=" + address, "--nofork", "--print-address"});
    if (!bus_->waitForStarted(5000) || !bus_->waitForReadyRead(5000)) {
      busError_ = bus_->readAllStandardError().toStdString();
      return;
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->readLine().trimmed());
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
    if (std::string(GLACIEN_DBUS_DAEMON).empty()) {
      GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs the dbus package)";
    }
    ASSERT_TRUE(busReady_) << "the private dbus-daemon did not start: " << busError_;
    ASSERT_TRUE(recordDir_.isValid());
  }

  void TearDown() override {
    if (logind_) {
      logind_->terminate();
      logind_->waitForFinished(5000);
    }
  }

  void StartFakeLogind(bool refuse) {
    logind_ = std::make_unique<QProcess>();
    QStringList args{RecordPath()};
    if (refuse) args << "--refuse";
    logind_->start(GLACIEN_FAKE_LOGIND, args);
    ASSERT_TRUE(logind_->waitForStarted(5000));
    ASSERT_TRUE(logind_->waitForReadyRead(5000)) << logind_->readAllStandardError().toStdString();
    ASSERT_EQ(logind_->readLine().trimmed(), "ready");
  }

  QString RecordPath() const { return recordDir_.filePath("calls"); }
  std::string RecordedCalls() const {
    QFile f(RecordPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  }

  static inline QTemporaryDir* busDir_ = nullptr;
  static inline QProcess* bus_ = nullptr;
  static inline bool busReady_ = false;
  static inline std::string busError_;
  QTemporaryDir recordDir_;
  std::unique_ptr<QProcess> logind_;
};

TEST_F(LogindPowerTest, NonInteractivePowerOffReachesLogind) {
  StartFakeLogind(false);
  LogindPower power;
  EXPECT_EQ(power.RequestPowerOff(), "");
  EXPECT_EQ(RecordedCalls(), "PowerOff false\n");
}

TEST_F(LogindPowerTest, RefusalIsReportedWithLogindsReason) {
  StartFakeLogind(true);
  LogindPower power;
  EXPECT_EQ(power.RequestPowerOff(), "Power-off failed: Interactive authentication required.");
  EXPECT_EQ(RecordedCalls(), "PowerOff false\n");
}

TEST_F(LogindPowerTest, MissingLogindIsReportedNotIgnored) {
  LogindPower power;
  const std::string result = power.RequestPowerOff();
  EXPECT_EQ(result.rfind("Power-off failed: ", 0), 0u) << result;
  EXPECT_GT(result.size(), std::string("Power-off failed: ").size());
}

TEST(ReportingPowerTest, OnlyReportsAndNeverFails) {
  std::vector<std::string> reports;
  ReportingPower power([&](const std::string& r) { reports.push_back(r); });
  EXPECT_EQ(power.RequestPowerOff(), "");
  EXPECT_EQ(power.Requests(), 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("would be powered off"), std::string::npos);
}

}  // namespace
}  // namespace glacien::platform
