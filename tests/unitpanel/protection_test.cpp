#include <gtest/gtest.h>

#include "unitpanel/core/protection.h"

namespace glacien::unitpanel {
namespace {

using C = Condition;
using Step = CountDownStep;

// The evaporator on its fixed upper limits -10/0; sensor 2 as each row sets it.
struct Sensor2 {
  const char* location;
  bool higher;
  int warning;
  int shutDown;
  int reading;
};

ProtectionInput Input(int status, int evaporator, Sensor2 s2, bool celsius = true,
                      Connection connection = Connection::kConnected) {
  ProtectionInput in;
  in.statusCode = static_cast<uint8_t>(status);
  in.isCelsius = celsius;
  in.connection = connection;
  for (int i = 0; i < kSensorCount; ++i) {
    in.sensors[i].number = i + 1;
    in.sensors[i].warningLimit = 5;  // the defaults: lower limits 5/0
    in.sensors[i].shutDownLimit = 0;
  }
  in.sensors[0] = {1, "Evaporator", evaporator, true, -10, 0, 0};
  in.sensors[1] = {2, s2.location, s2.reading, s2.higher, s2.warning, s2.shutDown, 0};
  return in;
}

TEST(DecideProtection, TableOfConditions) {
  const Sensor2 cool{"Ambient", true, 30, 40, 24};
  const Sensor2 warm{"Ambient", true, 30, 40, 35};
  const Sensor2 hot{"Ambient", true, 30, 40, 45};
  const struct {
    const char* what;
    ProtectionInput in;
    C sensor1, sensor2, overall;
    int shown;
    bool alarmAction;
    Step step;
  } rows[] = {
      {"all quiet", Input(1, -20, cool), C::kNormal, C::kNormal, C::kNormal, -1, false,
       Step::kStop},
      {"evaporator past its shut-down limit", Input(1, 0, cool), C::kCritical, C::kNormal,
       C::kCritical, 0, false, Step::kRun},
      {"evaporator warning over IDLE", Input(6, -10, cool), C::kWarning, C::kNormal, C::kWarning, 0,
       true, Step::kStop},
      {"sensor 2 warning shows only over plain Normal", Input(6, -20, warm), C::kNormal,
       C::kWarning, C::kNormal, -1, false, Step::kStop},
      {"sensor 2 warning over Normal", Input(3, -20, warm), C::kNormal, C::kWarning, C::kWarning, 1,
       true, Step::kStop},
      {"sensor 2 critical over IDLE", Input(6, -20, hot), C::kNormal, C::kCritical, C::kCritical, 1,
       false, Step::kRun},
      {"sensor 2 critical over REST", Input(7, -20, hot), C::kNormal, C::kCritical, C::kCritical, 1,
       false, Step::kRun},
      {"sensor 2 critical over BOOT DELAY", Input(2, -20, hot), C::kNormal, C::kCritical,
       C::kCritical, 1, false, Step::kRun},
      {"sensor 2 critical over POWER UP", Input(0, -20, hot), C::kNormal, C::kCritical,
       C::kCritical, 1, false, Step::kRun},
      {"sensor 2 critical over an orange unit fault", Input(84, -20, hot), C::kNormal, C::kCritical,
       C::kCritical, 1, true, Step::kRun},
      {"orange unit fault", Input(81, -20, cool), C::kNormal, C::kNormal, C::kWarning, -1, true,
       Step::kStop},
      {"red unit fault keeps its own caption", Input(85, 0, hot), C::kCritical, C::kCritical,
       C::kCritical, -1, true, Step::kRun},
      {"unknown status code is Normal", Input(88, -20, cool), C::kNormal, C::kNormal, C::kNormal,
       -1, false, Step::kStop},
      {"no location: not evaluated at 0", Input(1, -20, {"", false, 5, 0, 0}), C::kNormal,
       C::kNormal, C::kNormal, -1, false, Step::kStop},
      {"Optional: not evaluated", Input(1, -20, {"Optional", false, 5, 0, 0}), C::kNormal,
       C::kNormal, C::kNormal, -1, false, Step::kStop},
      {"N/A: not evaluated", Input(1, -20, {"N/A", false, 5, 0, -99}), C::kNormal, C::kNormal,
       C::kNormal, -1, false, Step::kStop},
      {"lower limit reached is a warning", Input(1, -20, {"Harddisk", false, 5, 0, 5}), C::kNormal,
       C::kWarning, C::kWarning, 1, true, Step::kStop},
      {"lower shut-down limit reached", Input(1, -20, {"Harddisk", false, 5, 0, 0}), C::kNormal,
       C::kCritical, C::kCritical, 1, false, Step::kRun},
      {"limits in Fahrenheit (122/140 F = 50/60 C)",
       Input(1, -30, {"Compressor", true, 122, 140, 55}, false), C::kNormal, C::kWarning,
       C::kWarning, 1, true, Step::kStop},
      {"limits are read in the unit shown (-10/0 F)",
       Input(1, 0, {"Ambient", true, 86, 104, 24}, false), C::kCritical, C::kNormal, C::kCritical,
       0, false, Step::kRun},
      {"unit not connected: nothing known, a count-down goes on",
       Input(1, 0, hot, true, Connection::kNotConnected), C::kUnknown, C::kUnknown, C::kUnknown, -1,
       false, Step::kHold},
      {"unit not responding", Input(85, 0, hot, true, Connection::kNotResponding), C::kUnknown,
       C::kUnknown, C::kUnknown, -1, false, Step::kHold},
  };
  for (const auto& r : rows) {
    const ProtectionVerdict v = DecideProtection(r.in);
    EXPECT_EQ(v.sensors[0], r.sensor1) << r.what;
    EXPECT_EQ(v.sensors[1], r.sensor2) << r.what;
    EXPECT_EQ(v.overall, r.overall) << r.what;
    EXPECT_EQ(v.shownSensor, r.shown) << r.what;
    EXPECT_EQ(v.alarmAction, r.alarmAction) << r.what;
    EXPECT_EQ(v.countDown, r.step) << r.what;
  }
}

TEST(DecideProtection, TheFirstCriticalSensorIsShownBeforeAnEarlierWarning) {
  ProtectionInput in = Input(1, -10, {"Ambient", true, 30, 40, 45});
  in.sensors[2] = {3, "Harddisk", 50, true, 45, 55, 0};
  const ProtectionVerdict v = DecideProtection(in);
  EXPECT_EQ(v.sensors[0], C::kWarning);
  EXPECT_EQ(v.sensors[2], C::kWarning);
  EXPECT_EQ(v.shownSensor, 1);
  EXPECT_EQ(v.overall, C::kCritical);
}

}  // namespace
}  // namespace glacien::unitpanel
