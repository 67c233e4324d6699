#include <gtest/gtest.h>

#include <algorithm>

#include "common/worker.h"
#include "support/thread_signals.h"

#include "unitpanel/centre_fixture.h"

namespace glacien::unitpanel {
namespace {

using namespace colour;

const std::vector<uint8_t> kShutdownNotice = {0x01, 0x85, 0x04};

class Alarms : public testing::CentreFixture {
 protected:
  void SetUp() override {
    Start();
    unit.SetTemperature(1, -200);
    Poll();
  }
  void Overheat() { unit.SetTemperature(1, 50); }  // 5 °C: past the evaporator's limit of 0
  bool CountingDown() { return centre.ShutdownCountingDown(); }
  bool Received(const std::vector<uint8_t>& request) {
    const auto& r = unit.requests();
    return std::find(r.begin(), r.end(), request) != r.end();
  }
};

TEST_F(Alarms, ARecoveringPassCancelsTheCountDown) {
  Overheat();
  Poll();
  ASSERT_TRUE(CountingDown());
  EXPECT_TRUE(timers().BlinkTimer->Enabled());
  EXPECT_EQ(form().PrimaryTextComboBox.text, "Speed Load Temp");  // the user's text stays
  EXPECT_FALSE(timers().DisplayIntervalTimer->Enabled());
  EXPECT_EQ(centre.ShutdownSecondsLeft(), 180);
  EXPECT_EQ(form().ShutdownCountDown.caption, "PC power-off in 180 s");
  EXPECT_TRUE(form().ShutdownCountDown.visible);
  RefreshTrayHint();
  EXPECT_EQ(tray.hint, "ALARM - PC power-off in 180 s");
  Run(Millis(300));
  EXPECT_EQ(form().SystemStatPanel.font, kSilver);  // the panel blinks
  Run(Millis(300));
  EXPECT_EQ(form().SystemStatPanel.font, kRed);
  Run(Millis(60000));
  EXPECT_EQ(centre.ShutdownSecondsLeft(), 120);  // 119.4 s left, shown rounded up
  EXPECT_EQ(unit.displayLine1(), "TEMPERATURE CRIT");

  unit.SetTemperature(1, -200);
  Run(Millis(3000));
  EXPECT_TRUE(CountingDown()) << "one clear reading between critical ones ends nothing";
  Run(Millis(3000));
  EXPECT_FALSE(CountingDown());
  EXPECT_FALSE(timers().BlinkTimer->Enabled());
  EXPECT_FALSE(form().ShutdownCountDown.visible);
  RefreshTrayHint();
  EXPECT_EQ(tray.hint, "Evaporator Temp: -20\u00B0C");
  Run(Millis(300000));
  EXPECT_EQ(power.requests, 0);
  EXPECT_EQ(store.deletes, 0);
  EXPECT_FALSE(Received(kShutdownNotice));
}

TEST_F(Alarms, ACountDownThatRunsOutPowersOffAndTellsTheUnitLater) {
  Millis requestedAt{-1};
  int noticesAtRequest = -1;
  power.onRequest = [&] {
    requestedAt = clock.Now();
    noticesAtRequest = unit.shutdownNotices();
  };
  Overheat();
  Poll();
  const Millis started = clock.Now();
  Run(Millis(179000));
  EXPECT_EQ(power.requests, 0);
  unit.ClearRequests();
  Run(Millis(1000));
  ASSERT_EQ(power.requests, 1);
  EXPECT_LE(requestedAt - started, Millis(180000 + 100));
  EXPECT_EQ(noticesAtRequest, 0);
  Run(AlarmHandler::kNoticeDelay - Millis(1000));
  EXPECT_EQ(unit.shutdownNotices(), 0);
  Run(Millis(1000));
  EXPECT_EQ(unit.shutdownNotices(), 1);
  EXPECT_TRUE(Received(kShutdownNotice));
  EXPECT_TRUE(CountingDown());  // if the PC stays up, it tries again
  EXPECT_EQ(store.deletes, 0);
}

TEST_F(Alarms, AUnitThatFallsSilentDuringTheCountDownStillEndsInTheShutdown) {
  Overheat();
  Poll();
  unit.Unplug();
  backend.Sync();
  Run(Millis(60000));
  EXPECT_TRUE(CountingDown());
  EXPECT_EQ(form().SystemStatPanel.caption, "ALARM - Unit not connected");  // the cause stays
  Run(Millis(130000));
  EXPECT_EQ(power.requests, 1);
}

// A round's end that the loop takes late (here: time-outs of a unit that stopped answering) must
// not push the next request a whole round further.
TEST_F(Alarms, ALateEndOfARoundStillRequestsEveryRound) {
  power.answer = "Access denied";  // the PC stays up: the request repeats every round
  std::vector<Millis> requests;
  power.onRequest = [&] { requests.push_back(clock.Now()); };
  Overheat();
  Poll();
  const Millis started = clock.Now();
  // The poll 3 s before the round's end waits for two replies that do not come.
  Run(Millis(176000));
  unit.InjectFault(sim::FaultKind::kNoReply, 2);
  Run(Millis(200000));
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_GT(requests[0], started + AlarmHandler::kCountDown) << "the first came late";
  EXPECT_EQ(requests[1] - requests[0], AlarmHandler::kCountDown);
}

TEST_F(Alarms, ARefusedPowerOffIsReportedNotDropped) {
  power.answer = "Access denied";
  Overheat();
  Poll();
  Run(Millis(181000));
  EXPECT_EQ(power.requests, 1);
  EXPECT_EQ(shell.problems, std::vector<std::string>{"Error: Access denied"});
}

TEST_F(Alarms, TheChosenActionRunsOnEveryAlarmPass) {
  const struct {
    int choice;
    int sounds;
    bool blinking;
    int shown;
    int urgent;
  } cases[] = {{0, 2, false, 0, 0}, {1, 0, true, 0, 0}, {2, 0, false, 1, 1}, {3, 0, false, 0, 0}};
  for (const auto& c : cases) {
    form().WarningHandlingComboBox.Select(c.choice);
    centre.WarningHandlingComboBoxChange();
    EXPECT_EQ(std::get<int32_t>(store.values["Warning handling Index"]), c.choice);
    sound.plays = 0;
    shell.broughtToFront = 0;
    shell.shownForAlarm = 0;
    shell.urgent = 0;
    const int records = errorRecords;
    unit.SetStatus(81);  // RESTART DELAY: orange, no count-down
    Poll();
    Poll();
    EXPECT_EQ(form().SystemStatPanel.caption, "RESTART DELAY");
    EXPECT_EQ(sound.plays, c.sounds) << c.choice;
    EXPECT_EQ(tray.animating, c.blinking) << c.choice;
    // Shown once per new condition, then only marked urgent; an alarm never takes the keyboard
    // from the program the user types in.
    EXPECT_EQ(shell.shownForAlarm, c.shown) << c.choice;
    EXPECT_EQ(shell.broughtToFront, 0) << c.choice;
    EXPECT_EQ(shell.urgent, c.urgent) << c.choice;
    EXPECT_EQ(errorRecords, records + 2) << c.choice;  // a record every pass, "Ignore" too
    EXPECT_FALSE(CountingDown());
    unit.SetStatus(1);
    Poll();
  }
}

// "Test alarm" shows each chosen action and the notification for a while, and the unit, the
// logs and the protection learn nothing of it.
TEST_F(Alarms, TestAlarmPlaysTheChosenActionWithoutTouchingTheUnit) {
  const struct {
    int choice;
    int plays;
    bool blinks;
    int broughtToFront;
  } cases[] = {{0, 1, false, 0}, {1, 0, true, 0}, {2, 0, false, 1}, {3, 0, false, 0}};
  for (const auto& c : cases) {
    form().WarningHandlingComboBox.Select(c.choice);
    const int plays = sound.plays, front = shell.broughtToFront, records = errorRecords;
    unit.ClearRequests();
    centre.TestAlarmButtonClick();
    EXPECT_EQ(sound.plays - plays, c.plays) << c.choice;
    EXPECT_EQ(shell.broughtToFront - front, c.broughtToFront) << c.choice;
    EXPECT_TRUE(notifier.shown) << c.choice;
    EXPECT_EQ(notifier.summary, "Test alarm");
    Poll();  // a normal pass keeps the test's blinking and notification
    EXPECT_EQ(tray.animating, c.blinks) << c.choice;
    EXPECT_TRUE(notifier.shown) << c.choice;
    Run(AlarmHandler::kTestSpan);
    EXPECT_FALSE(tray.animating) << c.choice;
    EXPECT_FALSE(notifier.shown) << c.choice;
    EXPECT_EQ(errorRecords, records) << c.choice;
    // Only the program's own traffic: the poll, line 2 and line 1's alternation.
    for (const auto& request : unit.requests())
      EXPECT_TRUE(request[1] == 0x01 || request[1] == 0x06 || request[1] == 0x07)
          << c.choice << " packet " << int(request[1]);
    EXPECT_NE(unit.displayLine1(), "TEMPERATURE CRIT");
  }
  EXPECT_FALSE(CountingDown());
  EXPECT_EQ(power.requests, 0);
}

}  // namespace
}  // namespace glacien::unitpanel

namespace glacien::unitpanel {
namespace {

// A power-off service that does not answer until released, as a hung logind.
struct HangingPower final : Power {
  std::string RequestPowerOff() override {
    calls.Add();
    hold.Wait();
    return {};
  }
  testing::Count calls;
  testing::Gate hold;
};

TEST(AlarmsWithAHangingPowerOff, TheProtectionGoesOnAndNoAnswerIsARefusal) {
  ManualClock clock;
  testing::RecordingDialogs dialogs;
  testing::FakeSettingsStore store;
  HangingPower power;
  testing::RecordingSound sound;
  testing::RecordingTray tray;
  testing::RecordingShell shell;
  sim::SimUnit unit;
  sim::SimBackend backend{unit, clock, clock};
  usb::UsbLink link{backend, clock, dialogs, usb::UsbLink::Flavor::kControlCentre};
  ThreadWorker worker{clock};
  ControlCentre centre{{.clock = clock,
                        .timers = clock,
                        .events = clock,
                        .dialogs = dialogs,
                        .store = store,
                        .power = power,
                        .sound = sound,
                        .tray = tray,
                        .shell = shell,
                        .link = link,
                        .powerWorker = &worker}};
  struct Release {
    HangingPower& p;
    ~Release() { p.hold.Open(); }
  } release{power};
  unit.SetStatus(1);
  unit.SetTemperature(1, 50);
  ASSERT_TRUE(centre.Create());
  clock.AdvanceBy(Millis(3000));
  ASSERT_TRUE(centre.ShutdownCountingDown());
  clock.AdvanceBy(Millis(180000));
  power.calls.WaitFor(1);  // asked, and the answer hangs
  int liveReads = 0;
  unit.onRequest = [&](std::span<const uint8_t> r) { liveReads += r.size() == 3 && r[1] == 1; };
  clock.AdvanceBy(Millis(4000));
  EXPECT_GE(liveReads, 1) << "polling goes on";
  EXPECT_TRUE(shell.problems.empty());
  clock.AdvanceBy(Millis(1000));
  EXPECT_EQ(shell.problems,
            std::vector<std::string>{"Error: Power-off failed: the system gave no answer in 5 s"});
  clock.AdvanceBy(Millis(20000));
  EXPECT_EQ(unit.shutdownNotices(), 0) << "no notice of a power-off that was not accepted";
  EXPECT_TRUE(centre.ShutdownCountingDown()) << "asked again at the end of the next round";
  unit.onRequest = nullptr;
}

}  // namespace
}  // namespace glacien::unitpanel
