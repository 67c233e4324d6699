/*
 * Checks that LogindPower asks logind for a non-interactive power-off over a private system bus
 * and turns each outcome into a result string, empty on success. Each test that needs logind
 * starts its own fake_logind process, which appends one line per PowerOff call to a temporary
 * record file that the test then reads. A test without a service shows what happens when the name
 * has no owner, and ReportingPower is checked on its own, with no bus.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "platform/linux/system/logind_power.h"
#include "platform/reporting_power.h"
#include "platform_system/private_bus.h"
#include "platform_system/qt_app.h"

namespace glacien::platform {
namespace {

// One private system bus for the whole suite: libdbus reads the bus address once per process.
class LogindPowerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::QtApp();
    // With no dbus-daemon configured no bus is made; SetUp then skips every test, so bus_ is never
    // read while null.
    if (std::string(GLACIEN_DBUS_DAEMON).empty()) return;
    bus_ = new testing::PrivateBus();
    busReady_ = bus_->Start(GLACIEN_DBUS_DAEMON, GLACIEN_PRIVATE_BUS_CONF, "system_bus_socket");
    if (busReady_) qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->address().toUtf8());
  }

  static void TearDownTestSuite() {
    delete bus_;
    bus_ = nullptr;
  }

  void SetUp() override {
    if (std::string(GLACIEN_DBUS_DAEMON).empty()) {
      GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs the dbus package)";
    }
    ASSERT_TRUE(busReady_) << "the private dbus-daemon did not start: " << bus_->error();
    ASSERT_TRUE(recordDir_.isValid());
  }

  // Stop does nothing when no service was started, as in the test with logind missing.
  void TearDown() override { testing::PrivateBus::Stop(logind_); }

  void StartFakeLogind(bool refuse) {
    QStringList args{RecordPath()};
    if (refuse) args << "--refuse";
    logind_ = testing::PrivateBus::StartService(GLACIEN_FAKE_LOGIND, args);
  }

  QString RecordPath() const { return recordDir_.filePath("calls"); }
  std::string RecordedCalls() const {
    QFile f(RecordPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  }

  static inline testing::PrivateBus* bus_ = nullptr;
  static inline bool busReady_ = false;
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
  // The failure text is the fixed prefix followed by the error message the service sent back.
  EXPECT_EQ(power.RequestPowerOff(), "Power-off failed: Interactive authentication required.");
  // The refused call was still made exactly once, and non-interactively.
  EXPECT_EQ(RecordedCalls(), "PowerOff false\n");
}

TEST_F(LogindPowerTest, MissingLogindIsReportedNotIgnored) {
  LogindPower power;
  const std::string result = power.RequestPowerOff();
  // rfind at position 0 is a starts-with test; the reason after the prefix comes from D-Bus and is
  // only required to be non-empty.
  EXPECT_EQ(result.rfind("Power-off failed: ", 0), 0u) << result;
  EXPECT_GT(result.size(), std::string("Power-off failed: ").size());
}

// ReportingPower only hands a sentence to its callback and counts the request, then returns the
// empty success string.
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
