/*
 * Tests the pure decision DecideProtection and the state machine ProtectionMachine that runs on
 * its verdicts. DecideProtection takes one ProtectionInput: status code, temperature scale,
 * connection, each sensor's reading and limits, and the conditions kept for lost sensors. It
 * returns per-sensor and overall conditions, the sensor to show, whether the alarm action runs,
 * and a count-down step of run, stop or hold. The Machine fixture feeds passes 3 s apart, calling
 * Tick before Pass each time. Tests then follow the emitted actions, Cancel, PowerOffAnswer,
 * Resume and Closing through the machine's state.
 */
#include <gtest/gtest.h>

#include <optional>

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
  // In whole degrees of the scale the input is in. Rows use -99 where the sensor gives no reading.
  int reading;
};

// Every sensor gets its number and the lower defaults 5/0. The evaporator then goes on upper
// limits -10/0, and sensor 2 takes the row's values, so only these two are evaluated unless a test
// sets more.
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

// Marks a sensor's condition as kept critical, the state the machine holds for a sensor lost in
// alarm.
ProtectionInput Kept(ProtectionInput in, int sensor) {
  in.kept[sensor] = Condition::kCritical;
  return in;
}

// Each row gives an input and the expected verdict. -1 in the shown column means no sensor's
// condition is shown; a row's label names its case.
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
      {"a lost sensor keeps its condition", Kept(Input(1, -20, {"Disk", true, 30, 40, -99}), 1),
       C::kNormal, C::kCritical, C::kCritical, 1, false, Step::kRun},
  };
  // Each field is checked on its own and labelled with the row, so one mismatch names its case.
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

// The evaporator at -10 reaches its warning limit and sensor 3 at 50 is past its warning 45.
// Sensor 2 at 45 past its shut-down 40 is still the one shown, as index 1, and makes the overall
// condition critical.
TEST(DecideProtection, TheFirstCriticalSensorIsShownBeforeAnEarlierWarning) {
  ProtectionInput in = Input(1, -10, {"Ambient", true, 30, 40, 45});
  in.sensors[2] = {3, "Harddisk", 50, true, 45, 55, 0};
  const ProtectionVerdict v = DecideProtection(in);
  EXPECT_EQ(v.sensors[0], C::kWarning);
  EXPECT_EQ(v.sensors[2], C::kWarning);
  EXPECT_EQ(v.shownSensor, 1);
  EXPECT_EQ(v.overall, C::kCritical);
}

// The state machine over sequences of passes. Sensor 2 on the hard disk, upper limits 50/58.
class Machine : public ::testing::Test {
 protected:
  ProtectionMachine m;
  Millis now{0};
  int status = 1;
  int evaporator = -20;
  int disk = 30;
  Connection connection = Connection::kConnected;

  // Each pass moves 3 s on, runs the machine's timers, then feeds a fresh input and returns both
  // sets of steps in that order.
  ProtectionSteps Pass() {
    now += Millis(3000);
    ProtectionInput in = Input(status, evaporator, {"Hard disk", true, 50, 58, disk});
    in.connection = connection;
    ProtectionSteps steps = m.Tick(now);
    for (const ProtectionStep& s : m.Pass(in, now)) steps.push_back(s);
    return steps;
  }
  static bool Has(const ProtectionSteps& steps, ProtectionAction a) {
    for (const ProtectionStep& s : steps)
      if (s.action == a) return true;
    return false;
  }
  bool CountingDown() const { return m.state().countingDown; }
};

// Each cancel reports the indexes it covered and holds only those. The evaporator and then status
// 85 still start count-downs. Once every condition has cleared, the disk at 65.0 counts down
// again, and a cancel with nothing counting down returns no steps.
TEST_F(Machine, ACancelHoldsOnlyForTheConditionsItCancelled) {
  disk = 65;
  EXPECT_TRUE(Has(Pass(), ProtectionAction::kStartCountDown));
  std::vector<int> cancelled;
  EXPECT_TRUE(Has(m.Cancel(now, &cancelled), ProtectionAction::kCancelled));
  EXPECT_EQ(cancelled, std::vector<int>{1});
  Pass();
  EXPECT_FALSE(CountingDown()) << "the cancelled condition lasts";
  EXPECT_TRUE(m.CancelledConditionLasts());
  // Another condition: the evaporator, then (cancelled too) the unit's own red state.
  evaporator = 3;
  EXPECT_TRUE(Has(Pass(), ProtectionAction::kStartCountDown));
  cancelled.clear();
  m.Cancel(now, &cancelled);
  EXPECT_EQ(cancelled, std::vector<int>{0});
  status = 85;
  EXPECT_TRUE(Has(Pass(), ProtectionAction::kStartCountDown));
  // A cancelled condition that clears and returns counts down again.
  m.Cancel(now);
  status = 1;
  evaporator = -20;
  disk = 40;
  Pass();
  EXPECT_FALSE(m.CancelledConditionLasts());
  disk = 65;
  EXPECT_TRUE(Has(Pass(), ProtectionAction::kStartCountDown));
  EXPECT_TRUE(m.Cancel(now - Millis(1)).size() == 1);
  EXPECT_TRUE(m.Cancel(now).empty()) << "nothing counts down any more";
}

// A clear pass followed by a hot one keeps the round's start time. Only two clear passes in a row
// stop the count-down.
TEST_F(Machine, OnlyTwoClearPassesInARowEndTheCountDown) {
  disk = 65;
  Pass();
  const Millis started = now;
  disk = 30;
  Pass();
  ASSERT_TRUE(CountingDown());
  disk = 65;
  Pass();  // the noisy reading returns: the round goes on from its start
  EXPECT_EQ(m.state().roundStarted, started);
  disk = 30;
  Pass();
  EXPECT_TRUE(CountingDown());
  EXPECT_TRUE(Has(Pass(), ProtectionAction::kStopCountDown));
}

// A sensor lost while critical is reported once and keeps the count-down and the overall verdict
// critical until it reads again. Lost while normal, it raises nothing.
TEST_F(Machine, ASensorLostInAlarmKeepsItsConditionUntilItReadsAgain) {
  disk = 65;
  Pass();
  disk = -99;
  const ProtectionSteps steps = Pass();
  EXPECT_TRUE(Has(steps, ProtectionAction::kSensorLost));
  EXPECT_TRUE(CountingDown());
  EXPECT_EQ(m.state().verdict.sensors[1], Condition::kCritical);
  EXPECT_EQ(m.state().verdict.overall, Condition::kCritical);
  EXPECT_FALSE(Has(Pass(), ProtectionAction::kSensorLost)) << "told once";
  disk = 30;
  EXPECT_TRUE(Has(Pass(), ProtectionAction::kSensorFound));
  Pass();
  EXPECT_FALSE(CountingDown());
  // A sensor that goes while normal is simply not fitted any more.
  disk = -99;
  EXPECT_FALSE(Has(Pass(), ProtectionAction::kSensorLost));
  EXPECT_EQ(m.state().verdict.overall, Condition::kNormal);
}

// For each way of having no readings, a fresh machine given hot values starts nothing; the alarm
// action runs only in boot firmware. Once a count-down runs, 70 passes (210 s) without readings
// still reach a request awaiting its answer, and the cause stays critical.
TEST_F(Machine, WithoutReadingsNothingStartsAndARunningCountDownGoesOn) {
  for (Connection away :
       {Connection::kNotConnected, Connection::kNotResponding, Connection::kBootFirmware}) {
    m = {};
    connection = away;
    disk = 65;
    status = 85;
    Pass();
    EXPECT_FALSE(CountingDown()) << static_cast<int>(away);
    EXPECT_EQ(m.state().verdict.alarmAction, away == Connection::kBootFirmware);
    connection = Connection::kConnected;
    Pass();
    ASSERT_TRUE(CountingDown());
    connection = away;
    for (int i = 0; i < 70; ++i) Pass();
    EXPECT_EQ(m.state().powerOff, PowerOffState::kAwaitingAnswer) << static_cast<int>(away);
    EXPECT_EQ(m.state().verdict.overall, Condition::kCritical) << "the cause stays";
    // Restored for the next connection, which starts from a fresh machine.
    connection = Connection::kConnected;
    status = 1;
    disk = 30;
  }
}

// An earlier run's count-down, taken up by the first pass: with the time it had left where a
// condition still counts down or nothing can be read, dropped where the condition has gone.
TEST_F(Machine, ACountDownOfAnEarlierRunGoesOnWithTheTimeItHadLeft) {
  using namespace std::chrono_literals;
  // Resume sets what an earlier run left. Going by the rows, a request already due, or up to 180 s
  // overdue, comes 5 s after the first pass. A deadline more than 180 s past, or further ahead
  // than one count-down, gives a whole 180 s.
  const struct {
    const char* what;
    Millis left;
    int disk;
    Connection connection;
    std::optional<Millis> counts;  // the time to the request after the pass; none: no count-down
  } rows[] = {
      {"the condition lasts", 120s, 65, Connection::kConnected, 120s},
      {"the unit cannot be read", 120s, 30, Connection::kNotConnected, 120s},
      {"the unit is in its boot firmware", 120s, 30, Connection::kBootFirmware, 120s},
      {"the condition has gone", 120s, 30, Connection::kConnected, std::nullopt},
      {"the request is just due", 2s, 65, Connection::kConnected, 5s},
      {"the request was due a while ago", -100s, 65, Connection::kConnected, 5s},
      {"a deadline of long ago counts down afresh", -181s, 65, Connection::kConnected, 180s},
      {"a deadline of long ago, nothing read", -181s, 65, Connection::kNotConnected, std::nullopt},
      {"a deadline too far ahead is a whole count-down", 900s, 65, Connection::kConnected, 180s},
  };
  for (const auto& row : rows) {
    m = {};
    disk = row.disk;
    connection = row.connection;
    m.Resume(row.left);
    const ProtectionSteps steps = Pass();
    EXPECT_EQ(Has(steps, ProtectionAction::kStartCountDown), row.counts.has_value()) << row.what;
    if (!row.counts) {
      EXPECT_FALSE(CountingDown()) << row.what;
      continue;
    }
    ASSERT_TRUE(CountingDown()) << row.what;
    // The time to the request, counted from this pass.
    EXPECT_EQ(m.state().roundStarted + ProtectionMachine::kCountDown - now, *row.counts)
        << row.what;
    // One second early nothing happens; at the exact time the request is made.
    EXPECT_TRUE(m.Tick(now + *row.counts - 1s).empty()) << row.what;
    EXPECT_TRUE(Has(m.Tick(now + *row.counts), ProtectionAction::kRequestPowerOff)) << row.what;
  }
  // Dropped once: a condition that comes later counts down in full.
  m = {};
  m.Resume(30s);
  disk = 30;
  connection = Connection::kConnected;
  Pass();
  disk = 65;
  EXPECT_TRUE(Has(Pass(), ProtectionAction::kStartCountDown));
  EXPECT_EQ(m.state().roundStarted, now);
}

TEST_F(Machine, TheNoticeFollowsOnlyAnAcceptedRequest) {
  const struct {
    const char* what;
    bool accepted;
    bool recoverAtOnce;
    bool closeAfter5s;
    std::optional<Millis> noticeAfterRequest;
  } rows[] = {
      {"accepted: 10 s later", true, false, false, Millis(10000)},
      {"accepted, then recovered: still told", true, true, false, Millis(10000)},
      {"accepted, program closes first: at the close", true, false, true, Millis(5000)},
      {"refused: never", false, false, false, std::nullopt},
      {"refused, then closed: never", false, false, true, std::nullopt},
  };
  for (const auto& r : rows) {
    m = {};
    now = Millis(0);
    disk = 65;
    Pass();
    Millis requested{-1};
    std::optional<Millis> noticed;
    // Ticks every 500 ms for 230 s. The pass at 3 s plus 180 s puts the request at 183 s, and the
    // answer is given at that same instant.
    for (Millis t = now; t <= now + Millis(230000); t += Millis(500)) {
      for (const ProtectionStep& s : m.Tick(t)) {
        if (s.action == ProtectionAction::kRequestPowerOff) {
          requested = t;
          m.PowerOffAnswer(r.accepted, t);
          // Two clear passes at the request's instant recover at once, yet an accepted power-off
          // is still noticed.
          if (r.recoverAtOnce) {
            m.Pass(Input(1, -20, {"Hard disk", true, 50, 58, 30}), t);
            m.Pass(Input(1, -20, {"Hard disk", true, 50, 58, 30}), t);
          }
        }
        if (s.action == ProtectionAction::kSendNotice && !noticed) noticed = t - requested;
      }
      // Closing exactly 5 s after the request sends an accepted request's notice there, ahead of
      // the 10 s timer.
      if (r.closeAfter5s && requested >= Millis(0) && t == requested + Millis(5000))
        for (const ProtectionStep& s : m.Closing())
          if (s.action == ProtectionAction::kSendNotice && !noticed) noticed = t - requested;
    }
    EXPECT_EQ(requested, Millis(183000)) << r.what;
    EXPECT_EQ(noticed, r.noticeAfterRequest) << r.what;
  }
}

// 200 passes (600 s) while the request is unanswered yield a single request. A refusal is
// reported, a later acceptance is ignored, and the next request comes within 60 passes, one 180 s
// round.
TEST_F(Machine, AnUnansweredRequestIsNotRepeatedAndARefusalIsRetriedARoundLater) {
  disk = 65;
  Pass();
  int requests = 0;
  for (int i = 0; i < 200; ++i)
    if (Has(Pass(), ProtectionAction::kRequestPowerOff)) ++requests;
  EXPECT_EQ(requests, 1) << "no answer yet: no second request";
  EXPECT_TRUE(Has(m.PowerOffAnswer(false, now), ProtectionAction::kPowerOffRefused));
  EXPECT_TRUE(m.PowerOffAnswer(true, now).empty()) << "a late answer is ignored";
  int passes = 0;
  while (!Has(Pass(), ProtectionAction::kRequestPowerOff)) ++passes;
  EXPECT_LE(passes, 60);
}

}  // namespace
}  // namespace glacien::unitpanel
