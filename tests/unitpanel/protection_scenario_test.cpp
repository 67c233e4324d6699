/*
 * Drives the control centre through a simulated cooling unit and recording fakes to check the
 * shut-down protection end to end. Each Protection test seeds settings, calls Start(), sets
 * readings in tenths of a degree and status codes on the simulated unit, then moves virtual time
 * with Poll or Run. It then checks what the user and the system see: the count-down flag, form
 * captions, status bar and messages, tray, desktop notification, power-off requests, unit notices
 * and the deadline record. ProtectionOnDisk builds the centre by hand over a real settings file in
 * a temporary folder, to check that repeated refused power-offs leave that file byte for byte
 * unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/file_settings_store.h"
#include "unitpanel/centre_fixture.h"
#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {
namespace {

using namespace colour;

// Adds helpers over the shared fixture's centre, store, unit and fakes; values written to store
// before Start() act as the saved sensor configuration the centre starts from.
class Protection : public testing::CentreFixture {
 protected:
  // Asks the centre itself rather than a form caption, so the tests see the state that decides
  // whether a power-off will be requested.
  bool CountingDown() { return centre.ShutdownCountingDown(); }
  // Sensor 2 on the ambient air, upper limits 30/40.
  void ConfigureSensor2() {
    // With these limits a reading of 450 tenths (45.0) passes the shut-down limit 40, while 240
    // (24.0) stays below the warning limit 30.
    store.values["Sensor2"] = std::string("Ambient");
    store.values["Sensor2HL"] = true;
    store.values["Sensor2Warn"] = 30;
    store.values["Sensor2SDN"] = 40;
  }
  // Exact match only. It searches both the context's message list and the whole status-bar
  // history, so a text counts as said wherever and whenever it appeared.
  bool Said(const std::string& text) {
    const auto& m = context().messages;
    return std::find(m.begin(), m.end(), text) != m.end() ||
           std::find(shell.statusBar.begin(), shell.statusBar.end(), text) != shell.statusBar.end();
  }
};

// Sensors 3 and 4 have readings that would alarm under the default limits, but no location, so
// neither may raise a count-down, a warning message or an error record. The evaporator at -20.0 is
// below its own warning limit.
TEST_F(Protection, OnlySensorsWithASetLocationAreEvaluated) {
  Start();
  unit.SetTemperature(1, -200);
  unit.SetTemperature(3, 0);   // no location: the defaults 5/0 (lower) would say ALARM
  unit.SetTemperature(4, 30);  // and this one "Warning"
  Poll();
  Poll();
  EXPECT_FALSE(CountingDown());
  EXPECT_EQ(form().SystemStatPanel.caption, "Normal");
  EXPECT_FALSE(Said("Temperature warning on "));
  EXPECT_EQ(errorRecords, 0);
}

// Status 0, 2, 5, 6, 7 and 84 must each be overridden by sensor 2 at 45.0. Cooling to 24.0 and two
// polls end each count-down before the next code is tried, so every code starts a fresh one.
TEST_F(Protection, ASensorPastItsShutDownLimitCountsDownWhateverTheUnitReports) {
  ConfigureSensor2();
  Start();
  unit.SetTemperature(1, -200);
  unit.SetTemperature(2, 450);
  for (int status : {0, 2, 5, 6, 7, 84}) {
    unit.SetStatus(status);
    Poll();
    EXPECT_TRUE(CountingDown()) << status;
    EXPECT_EQ(form().TempStat[1].caption, "ALARM") << status;
    unit.SetTemperature(2, 240);
    // Two polls, because a single clear pass does not end a count-down.
    Poll();
    Poll();
    EXPECT_FALSE(CountingDown()) << status;
    unit.SetTemperature(2, 450);
  }
}

TEST_F(Protection, AfterACancelledCountDownLineOneAndTheTextBoxesAreTheUsers) {
  Start();
  unit.SetTemperature(1, -200);
  form().PrimaryTextComboBox.SetText("My PC");
  centre.PrimaryTextComboBoxChange();
  // Lets the typed text take effect before the evaporator goes critical.
  Run(Millis(12000));
  unit.SetTemperature(1, 50);
  Poll();
  ASSERT_TRUE(CountingDown());
  Run(Millis(8000));
  EXPECT_EQ(unit.displayLine1(), "TEMPERATURE CRIT");
  unit.SetTemperature(1, -200);
  Poll();
  Poll();
  ASSERT_FALSE(CountingDown());
  EXPECT_EQ(form().PrimaryTextComboBox.text, "My PC");
  // Line 1 alternates again, every 5 s as chosen.
  std::vector<std::string> shown;
  // Twelve one-second samples of the first seven characters span more than two 5 s alternations,
  // so both the secondary text and the user's text must appear. "My PC  " shows that the display
  // line is padded past the text.
  for (int i = 0; i < 12; ++i) {
    Run(Millis(1000));
    shown.push_back(unit.displayLine1().substr(0, 7));
  }
  EXPECT_NE(shown.back(), "TEMPERA");
  EXPECT_NE(std::find(shown.begin(), shown.end(), "SOLLENT"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "My PC  "), shown.end());
  // Text typed afterwards is kept and saved.
  form().PrimaryTextComboBox.SetText("Quiet one");
  centre.PrimaryTextComboBoxChange();
  // Ten seconds lets the edit reach the store under DisplayLine1P.
  Run(Millis(10000));
  EXPECT_EQ(std::get<std::string>(store.values["DisplayLine1P"]), "Quiet one");
}

// Sensor 2 on the disk at 65.0 passes its shut-down limit 58. The cancel reports the indexes it
// covered, and {1} is sensor 2.
TEST_F(Protection, ACancelForOneConditionLeavesEveryOtherProtected) {
  store.values["Sensor2"] = std::string("Hard disk");
  store.values["Sensor2HL"] = true;
  store.values["Sensor2Warn"] = 50;
  store.values["Sensor2SDN"] = 58;
  Start();
  unit.SetTemperature(1, -200);
  unit.SetTemperature(2, 650);
  Poll();
  ASSERT_TRUE(CountingDown());
  const auto cancelled = centre.CancelShutdownClick();
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_EQ(*cancelled, std::vector<int>{1});
  Poll();
  EXPECT_FALSE(CountingDown()) << "the cancelled condition lasts";
  // The evaporator warms up and the unit reports its own failure: a new count-down, to the end.
  unit.SetTemperature(1, 35);
  unit.SetStatus(85);
  Poll();
  EXPECT_TRUE(CountingDown());
  // 200 s outlasts the 180 s count-down, so exactly one power-off is requested.
  Run(Millis(200000));
  EXPECT_EQ(power.requests, 1);
  // The same after an unplug and a replug: the cancel holds for the disk, and only for it.
  centre.CancelShutdownClick();
  unit.SetTemperature(1, -200);
  unit.SetStatus(1);
  unit.Unplug();
  backend.Sync();
  Run(Millis(9000));
  unit.Plug();
  backend.Sync();
  Run(Millis(9000));
  EXPECT_FALSE(CountingDown());
  // A status the cancel never covered, so it counts down.
  unit.SetStatus(87);
  Poll();
  EXPECT_TRUE(CountingDown());
}

// Sensor 2 goes absent 3 s into a critical count-down. For 30 s it must keep ALARM, show "lost",
// log, notify and keep counting. The further 160 s brings the total past 180 s, so the request is
// made.
TEST_F(Protection, ASensorThatStopsReadingDuringACountDownKeepsItsCondition) {
  ConfigureSensor2();
  Start();
  unit.SetTemperature(1, -200);
  unit.SetTemperature(2, 450);
  Poll();
  ASSERT_TRUE(CountingDown());
  const int recordsBefore = errorRecords;
  unit.SetAbsent(2);
  Run(Millis(30000));
  EXPECT_TRUE(CountingDown());
  EXPECT_EQ(form().SystemStatPanel.caption, "ALARM");
  EXPECT_TRUE(form().TempStat[1].visible);
  EXPECT_EQ(form().TempStat[1].caption, "ALARM");
  EXPECT_EQ(form().Temp[1].caption, "lost");
  EXPECT_TRUE(
      Said("Sensor 2 (Ambient): no reading any more - its last condition holds until it "
           "reads again"));
  EXPECT_GT(errorRecords, recordsBefore);
  EXPECT_TRUE(notifier.shown);
  Run(Millis(160000));
  EXPECT_EQ(power.requests, 1);
}

// In boot firmware the alarm action runs, with the orange status caption, but there is no
// count-down, no power-off and no new history sample. Sensor 2 keeps 24, its last reading of 240
// tenths in whole degrees, instead of a made-up value.
TEST_F(Protection, AUnitInItsBootFirmwareIsAnAlarmWithoutMadeUpReadings) {
  ConfigureSensor2();
  Start();
  unit.SetTemperature(1, -200);
  unit.SetTemperature(2, 240);
  Poll();
  const size_t samples = centre.history().samples().size();
  unit.EnterBootMode();
  Run(Millis(30000));
  EXPECT_FALSE(CountingDown());
  EXPECT_EQ(power.requests, 0);
  EXPECT_EQ(form().SystemStatPanel.caption, "Unit in boot firmware - not cooling");
  EXPECT_EQ(form().SystemStatPanel.font, kOrange);
  EXPECT_EQ(form().Temp[0].caption, "-");
  EXPECT_FALSE(Said("TEMPERATURE CRITICAL - SHUTTING DOWN"));
  EXPECT_GT(errorRecords, 0) << "the alarm action ran";
  EXPECT_TRUE(notifier.shown);
  EXPECT_EQ(centre.history().samples().size(), samples) << "no readings recorded";
  EXPECT_EQ(centre.sensors()[1].temperature, 24);
}

TEST_F(Protection, UpdateFirmwareLetsTheUnitGoToTheUpdaterAndTakesItBackWhenItEnds) {
  Start();
  Poll();
  // Before boot mode the button is hidden, and a click starts nothing.
  EXPECT_FALSE(form().UpdateFirmwareButton.visible) << "offered for the boot firmware only";
  centre.UpdateFirmwareButtonClick();
  EXPECT_TRUE(programs.started.empty());
  unit.EnterBootMode();
  Poll();
  ASSERT_TRUE(form().UpdateFirmwareButton.visible);
  EXPECT_EQ(form().UpdateFirmwareButton.caption, "Update firmware\u2026");

  // The click must free the unit for the updater: the backend is released, the link detached, and
  // "reflash" is started with no arguments.
  centre.UpdateFirmwareButtonClick();
  EXPECT_FALSE(backend.held()) << "the updater can claim the unit";
  EXPECT_FALSE(link.deviceAttached());
  ASSERT_EQ(programs.started.size(), 1u);
  EXPECT_EQ(programs.started[0].first, "reflash");
  EXPECT_TRUE(programs.started[0].second.empty());
  EXPECT_FALSE(form().UpdateFirmwareButton.visible);
  // Drains the queued requests, so the next check sees only what was sent during the 30 s the
  // updater has the unit.
  TakeRequests();
  Run(Millis(30000));
  EXPECT_TRUE(TakeRequests().empty()) << "nothing goes to a unit the updater has";
  centre.UpdateFirmwareButtonClick();
  EXPECT_EQ(programs.started.size(), 1u) << "one updater at a time";

  // The updater brings the unit back in its normal firmware and ends.
  unit.LeaveBootMode();
  programs.End();
  Poll();
  Poll();
  EXPECT_TRUE(backend.held());
  EXPECT_FALSE(TakeRequests().empty()) << "polling goes on";
  EXPECT_EQ(centre.protection().connection, Connection::kConnected);
  EXPECT_EQ(form().SystemStatPanel.caption, "Normal");
  EXPECT_FALSE(form().UpdateFirmwareButton.visible);
  EXPECT_TRUE(Said("The firmware updater ended - the control centre takes the unit again"));
}

// A failed start shows the runner's answer after a fixed prefix in a dialog. The backend stays
// held, the connection stays in boot firmware, and the button is offered again.
TEST_F(Protection, AnUpdaterThatCannotStartLeavesTheUnitWithTheControlCentre) {
  Start();
  unit.EnterBootMode();
  Poll();
  programs.answer = "reflash could not be started: No such file or directory";
  centre.UpdateFirmwareButtonClick();
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.messages.back(),
            "Error: The firmware updater cannot be started: reflash could not be started: No such "
            "file or directory");
  Poll();
  EXPECT_TRUE(backend.held());
  EXPECT_EQ(centre.protection().connection, Connection::kBootFirmware);
  EXPECT_TRUE(form().UpdateFirmwareButton.visible) << "offered again";
}

// The request comes 180 s after the first critical poll, and the unit's notice is due 10 s after
// it. At 4 s none has been sent, so FormClose must send it at once.
TEST_F(Protection, TheUnitIsToldOfAnAcceptedPowerOffEvenWhenTheProgramEndsFirst) {
  Start();
  unit.SetTemperature(1, 50);
  Poll();
  Run(Millis(180000));
  ASSERT_EQ(power.requests, 1);
  Run(Millis(4000));
  EXPECT_EQ(unit.shutdownNotices(), 0);
  centre.FormClose();  // the system ends the program as it powers off
  EXPECT_EQ(unit.shutdownNotices(), 1);
}

// The record of the deadline follows the count-down: written when it starts and for each new
// round, gone after a recovery or a cancel, kept when the program ends. A start that finds one
// goes on with the time that was left while the condition lasts.
TEST_F(Protection, ACountDownLeftByAnEarlierRunGoesOnAndTheRecordFollowsTheCountDown) {
  using namespace std::chrono_literals;
  // A deadline 40 s ahead, as an earlier run would have left it in the record.
  record.deadline = clock.Now() + 40s;
  Start();
  unit.SetTemperature(1, 35);
  Poll();
  ASSERT_TRUE(CountingDown());
  const Millis due = *record.deadline;
  // The count-down takes its time from the record instead of starting a whole 180 s.
  EXPECT_LE(due - clock.Now(), 40s) << "not a fresh count-down";
  EXPECT_TRUE(Said(text::kCriticalShuttingDown));
  // One second short of the recorded deadline, no request yet; two seconds later, exactly one.
  Run(due - clock.Now() - 1s);
  EXPECT_EQ(power.requests, 0);
  Run(2s);
  EXPECT_EQ(power.requests, 1);
  // The next round's, from the request (the loop's handlers take virtual time too).
  ASSERT_TRUE(record.deadline);
  // The refused or unanswered request starts a new round, so the record moves about 180 s past the
  // old deadline. The bounds allow for handler time taken on the virtual clock.
  EXPECT_GE(*record.deadline, due + 180s - 100ms);
  EXPECT_LE(*record.deadline, due + 182s);

  unit.SetTemperature(1, -200);
  Poll();
  Poll();
  ASSERT_FALSE(CountingDown());
  EXPECT_FALSE(record.deadline) << "recovered";
  unit.SetTemperature(1, 35);
  Poll();
  ASSERT_TRUE(record.deadline) << "a new count-down";
  // A new condition after recovery gets a whole count-down, recorded between 177 s and 180 s ahead
  // of the current time.
  EXPECT_GT(*record.deadline, clock.Now() + 177s) << "a whole one, from this poll";
  EXPECT_LE(*record.deadline, clock.Now() + 180s);
  centre.CancelShutdownClick();
  EXPECT_FALSE(record.deadline) << "cancelled";
  unit.SetStatus(85);  // another condition
  Poll();
  ASSERT_TRUE(CountingDown());
  // Closing during a count-down keeps the record so that the next start can resume it.
  centre.FormClose();
  EXPECT_TRUE(record.deadline) << "kept for the next start";
}

// The first poll finds the evaporator cool, so the old deadline is dropped. The later condition
// gets a whole 180 s, and at 170 s there is still no request.
TEST_F(Protection, ACountDownLeftByAnEarlierRunIsDroppedWhenTheConditionHasGone) {
  using namespace std::chrono_literals;
  record.deadline = clock.Now() + 40s;
  Start();
  unit.SetTemperature(1, -200);
  Poll();
  EXPECT_FALSE(CountingDown());
  EXPECT_FALSE(record.deadline);
  unit.SetTemperature(1, 35);  // it comes back: a whole count-down
  Poll();
  Run(170s);
  EXPECT_EQ(power.requests, 0);
  EXPECT_TRUE(CountingDown());
}

TEST_F(Protection, ARecordThatCannotBeWrittenIsToldOnceAndTheCountDownGoesOn) {
  // Every write of the record fails. The error must reach the shell once over two polls, and the
  // count-down still ends in a request after 180 s.
  record.fails = "No space left on device";
  Start();
  unit.SetTemperature(1, 35);
  Poll();
  Poll();
  EXPECT_TRUE(CountingDown());
  EXPECT_EQ(
      std::count(shell.problems.begin(), shell.problems.end(), "Error: No space left on device"),
      1);
  Run(Millis(180000));
  EXPECT_EQ(power.requests, 1);
}

// In the 10 s between the power-off request and the unit's notice, a Cancel or a recovery does
// not call back a power-off the system accepted (the unit is told, once), a refused one is never
// announced, and either way the next count-down starts afresh.
TEST_F(Protection, TheNoticeAndTheRequestAcrossCancelRecoveryAndRefusal) {
  // Each row is a request answer (empty for the accepted rows, as their labels say) and an action
  // 3 s into the 10 s notice window, with the number of unit notices expected.
  const struct {
    const char* what;
    const char* refusal;
    bool cancel;
    int notices;
  } rows[] = {
      {"accepted, then Cancel", "", true, 1},
      {"accepted, then recovery", "", false, 1},
      {"refused, then Cancel", "Access denied", true, 0},
      {"refused, then recovery", "Access denied", false, 0},
  };
  Start();
  // Each row heats to 5.0, waits the 180 s for the request, cancels or recovers at 3 s, then waits
  // 10 s for the notice. A new count-down must then show the plain "PC power-off in" caption and
  // the power-off notice body, and the row ends cool for the next one.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Counts are taken as differences from here, since the unit and power fakes accumulate across
    // rows.
    power.answer = r.refusal;
    const int notices = unit.shutdownNotices();
    const int requests = power.requests;
    unit.SetTemperature(1, 50);
    Poll();
    ASSERT_TRUE(CountingDown());
    Run(Millis(180000));
    ASSERT_EQ(power.requests, requests + 1);
    Run(Millis(3000));
    if (r.cancel) centre.CancelShutdownClick();
    unit.SetTemperature(1, -200);
    Poll();
    Poll();
    ASSERT_FALSE(CountingDown());
    Run(Millis(10000));
    EXPECT_EQ(unit.shutdownNotices() - notices, r.notices);
    unit.SetTemperature(1, 50);
    Poll();
    ASSERT_TRUE(CountingDown());
    EXPECT_EQ(form().ShutdownCountDown.caption.rfind("PC power-off in ", 0), 0u)
        << form().ShutdownCountDown.caption;
    EXPECT_EQ(notifier.body, text::kPowerOffNotice);
    unit.SetTemperature(1, -200);
    Poll();
    Poll();
  }
}

TEST_F(Protection, TheTrayAndTheNotificationSayHowSeriousItIs) {
  Start();
  form().WarningHandlingComboBox.Select(3);  // "Ignore": the tray is not blinking for the action
  // Temperatures in tenths against the evaporator's -10/0 limits: -20.0 is normal, -8.0 a warning,
  // 5.0 critical and urgent, and a cancel turns critical into a non-urgent cancelled state.
  const struct {
    int tenths;
    bool cancel;
    TrayState tray;
    bool urgent;
  } steps[] = {
      {-200, false, TrayState::kNormal, false}, {-80, false, TrayState::kWarning, false},
      {50, false, TrayState::kCritical, true},  {50, true, TrayState::kCancelledCritical, false},
      {-200, false, TrayState::kNormal, false},
  };
  for (const auto& s : steps) {
    unit.SetTemperature(1, s.tenths);
    Poll();
    if (s.cancel) centre.CancelShutdownClick();
    Poll();
    EXPECT_EQ(tray.state, s.tray) << s.tenths << (s.cancel ? " cancelled" : "");
    // Urgency is checked only when something is shown, since recovery withdraws the notification.
    if (s.tray != TrayState::kNormal) {
      EXPECT_EQ(notifier.critical, s.urgent) << s.tenths;
    }
  }
}

// The tray must animate on every pass of a count-down under each warning-handling choice, and stop
// when it ends.
TEST_F(Protection, TheTrayBlinksForTheWholeCountDownWhateverTheActionAndIsPlainAfter) {
  Start();
  unit.SetTemperature(1, -200);
  Poll();
  for (int choice : {0, 2, 3}) {
    form().WarningHandlingComboBox.Select(choice);
    unit.SetTemperature(1, 50);
    for (int i = 0; i < 5; ++i) {
      Poll();
      EXPECT_TRUE(tray.animating) << choice << " pass " << i;
    }
    // Cleared so that a positive value afterwards proves the plain icon was set again.
    tray.image0 = 0;
    unit.SetTemperature(1, -200);
    Poll();
    Poll();
    EXPECT_FALSE(tray.animating) << choice;
    EXPECT_GT(tray.image0, 0) << choice;  // the plain icon is back
  }
}

// A critical evaporator must bring up a notification with the sensor in its summary and a cancel
// offer. The cancel withdraws the offer but keeps the ALARM caption.
TEST_F(Protection, TheDesktopIsNotifiedAndCancelShutdownKeepsThePcOn) {
  Start();
  unit.SetTemperature(1, -200);
  Poll();
  EXPECT_FALSE(notifier.shown);
  unit.SetTemperature(1, 50);
  Poll();
  ASSERT_TRUE(notifier.shown);
  EXPECT_EQ(notifier.summary, "ALARM - Evaporator");
  EXPECT_NE(notifier.body.find("Cancel shutdown"), std::string::npos);
  EXPECT_TRUE(notifier.offersCancel);
  centre.CancelShutdownClick();  // from the notification, the window or the tray
  EXPECT_FALSE(CountingDown());
  EXPECT_FALSE(notifier.offersCancel);
  // 400 s at 5.0 after the cancel spans two whole count-downs, yet there is no new count-down and
  // no request.
  Run(Millis(400000));  // still hot: no count-down again, no power-off
  EXPECT_EQ(power.requests, 0);
  EXPECT_FALSE(CountingDown());
  EXPECT_EQ(form().SystemStatPanel.caption, "ALARM");
  unit.SetTemperature(1, -200);
  Poll();
  EXPECT_FALSE(notifier.shown);  // withdrawn on recovery
  unit.SetTemperature(1, 50);    // a new condition counts down again
  Poll();
  EXPECT_TRUE(CountingDown());
  EXPECT_TRUE(notifier.offersCancel);
}

// After a cancel, 60 s of status-bar history must hold none of the count-down texts and end on the
// cancelled text. A new condition after recovery must bring the count-down text back.
TEST_F(Protection, AfterCancelShutdownTheStatusBarSaysSoWhileTheConditionLasts) {
  Start();
  unit.SetTemperature(1, 50);
  Poll();
  ASSERT_TRUE(CountingDown());
  centre.CancelShutdownClick();
  shell.statusBar.clear();
  Run(Millis(60000));
  ASSERT_FALSE(shell.statusBar.empty());
  for (const std::string& shown : shell.statusBar) {
    EXPECT_NE(shown, "TEMPERATURE CRITICAL - SHUTTING DOWN");
    EXPECT_NE(shown, "CLOSE CONTROL CENTER TO CANCEL SHUTDOWN");
  }
  EXPECT_EQ(shell.statusBar.back(), "Shutdown cancelled - the PC stays on while the alarm lasts");
  // A new condition after recovery counts down, and says so, again.
  unit.SetTemperature(1, -200);
  Poll();
  unit.SetTemperature(1, 50);
  Poll();
  Run(Millis(3000));
  EXPECT_TRUE(Said("TEMPERATURE CRITICAL - SHUTTING DOWN"));
}

// Sensor 2 reads 24.0 while its row is set up one edit at a time, with 1.5 s between edits.
// Part-typed limits such as 7 or 8 under "Higher" would alarm at 24.0, so each step checks that
// nothing takes effect half-finished.
TEST_F(Protection, DirectionAndLimitsOfASensorTakeEffectTogether) {
  Start();
  unit.SetTemperature(1, -200);
  unit.SetTemperature(2, 240);
  Poll();
  // The natural order: a location, "When" Higher, then the limits typed key by key, with the
  // polls and change ticks running in between.
  auto step = [&](auto&& edit) {
    edit();
    Run(Millis(1500));
    EXPECT_FALSE(CountingDown());
    EXPECT_NE(form().TempStat[1].caption, "ALARM");
    EXPECT_NE(form().TempStat[1].caption, "Warning");
  };
  step([&] {
    form().SetupSensorComboBox[1].Select(5);  // "Graphic Processor"
    centre.SetupSensorComboBoxChange(2);
  });
  step([&] {
    form().ParHighLow[1].Select(0);
    centre.ParHighLowChange(2);
  });
  for (const char* typed : {"7", "70"})
    step([&] {
      form().SensorAlm[1].text = typed;
      centre.SensorAlmChange(2);
    });
  for (const char* typed : {"8", "85"})
    step([&] {
      form().SensorShDn[1].text = typed;
      centre.SensorShDnChange(2);
    });
  // After 12 s the finished row is saved as Higher 70/85, and 90.0 then passes 85.
  Run(Millis(12000));
  EXPECT_FALSE(CountingDown());
  EXPECT_EQ(std::get<bool>(store.values["Sensor2HL"]), true);
  EXPECT_EQ(std::get<int32_t>(store.values["Sensor2Warn"]), 70);
  EXPECT_EQ(std::get<int32_t>(store.values["Sensor2SDN"]), 85);
  unit.SetTemperature(2, 900);  // and the finished row protects
  Poll();
  EXPECT_TRUE(CountingDown());
}

// The page and the limits in force are converted each from its own values; the edited row takes
// effect at the tick, as the page shows it, shut-down limit first and said so.
TEST_F(Protection, AChangeOfUnitDuringAnEditConvertsPageAndLimitsInForceApart) {
  // A typed location proposes no limits, so the page reads Higher 70 over a shut-down of 0 while
  // the row in force is still the lower default 5/0. The Fahrenheit switch converts each
  // separately: in force 5/0 becomes 41/32 and stays lower, the page 70/0 becomes 158/32. At the
  // tick the page row is applied as shown, and the note says its shut-down comes first.
  Start();
  unit.SetTemperature(1, -200);
  unit.SetTemperature(2, 240);
  Poll();
  form().SetupSensorComboBox[1].SetText("Water pump");  // typed: no limits proposed
  centre.SetupSensorComboBoxChange(2);
  form().ParHighLow[1].Select(0);
  centre.ParHighLowChange(2);
  form().SensorAlm[1].text = "70";  // Higher 70/0
  centre.SensorAlmChange(2);
  form().FahrenheitRadioButton.checked = true;
  form().CelsiusRadioButton.checked = false;
  centre.FahrenheitRadioButtonClick();
  EXPECT_FALSE(context().sensors[1].higher);
  EXPECT_EQ(context().sensors[1].warningLimit, 41);  // the row in force, in Fahrenheit
  EXPECT_EQ(std::get<int32_t>(store.values["Sensor2Warn"]), 41);
  EXPECT_EQ(form().SensorAlm[1].text, "158");
  EXPECT_EQ(form().SensorShDn[1].text, "32");
  EXPECT_EQ(form().SensorLimitNote[1].caption, "Shut-down comes before the warning");
  Run(Millis(4000));
  EXPECT_TRUE(context().sensors[1].higher);
  EXPECT_EQ(context().sensors[1].warningLimit, 158);
  EXPECT_EQ(context().sensors[1].shutDownLimit, 32);
  EXPECT_EQ(std::get<bool>(store.values["Sensor2HL"]), true);
  EXPECT_EQ(std::get<int32_t>(store.values["Sensor2Warn"]), 158);
  EXPECT_EQ(std::get<int32_t>(store.values["Sensor2SDN"]), 32);
}

// Six unanswered requests make the unit unknown within 9 s; after another 30 s they are used up
// and it is Normal again. An unplug shows not connected, and 7 s after the replug it is Normal in
// green at -20°C. The tray hint is read only after RefreshTrayHint().
TEST_F(Protection, AnUnansweringUnitShowsUnknownAndReturnsWithTheUnit) {
  Start();
  unit.SetTemperature(1, -200);
  Poll();
  unit.InjectFault(sim::FaultKind::kNoReply, 6);
  Run(Millis(9000));
  EXPECT_EQ(form().SystemStatPanel.caption, "Unit not responding");
  EXPECT_EQ(form().Temp[0].caption, "-");
  EXPECT_EQ(form().TempStat[0].caption, "Unknown");
  RefreshTrayHint();
  EXPECT_EQ(tray.hint, "Unit not responding");
  EXPECT_TRUE(tray.noUnit);
  Run(Millis(30000));  // the faults are used up
  EXPECT_EQ(form().SystemStatPanel.caption, "Normal");
  unit.Unplug();
  backend.Sync();
  Poll();
  EXPECT_EQ(form().SystemStatPanel.caption, "Unit not connected");
  EXPECT_FALSE(shell.statusBar.empty());
  EXPECT_NE(shell.statusBar.back(), "Status: ok");
  unit.Plug();
  Run(Millis(7000));
  EXPECT_EQ(form().SystemStatPanel.caption, "Normal");
  EXPECT_EQ(form().SystemStatPanel.font, kGreen);
  EXPECT_EQ(form().Temp[0].caption, "-20\u00B0C");
  RefreshTrayHint();
  EXPECT_EQ(tray.hint, "Evaporator Temp: -20\u00B0C");
  EXPECT_FALSE(tray.noUnit);
}

// The whole story on a settings file: a sensor stays hot, the power-off is refused, the
// count-down and the request repeat, and the user's configuration is untouched.
class ProtectionOnDisk : public ::testing::Test {
 protected:
  // Reads the file as raw bytes, so the final comparison catches any rewrite, even one that
  // reorders or reformats.
  static std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void SetUp() override {
    // The process id in the folder name keeps concurrent test processes apart; TearDown removes
    // the whole folder.
    folder = std::filesystem::temp_directory_path() /
             ("glacien-protection-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    file = folder / "unitpanel.reg";
    // Seeded through the same store class the centre uses, so the file starts in that class's own
    // format.
    platform::FileSettingsStore seed(file);
    seed.WriteString("Sensor2", "Graphic Processor");
    seed.WriteBool("Sensor2HL", true);
    seed.WriteInteger("Sensor2Warn", 60);
    seed.WriteInteger("Sensor2SDN", 70);
    seed.WriteInteger("Warning handling Index", 1);
    seed.WriteString("DisplayLine1P", "My PC");
    seed.WriteString("DisplayLine1S", "SOLLENT");
    seed.WriteInteger("Display Update Interval", 0);
    seed.WriteBool("FahrenCel", true);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::filesystem::path folder, file;
};

TEST_F(ProtectionOnDisk, ARefusedPowerOffKeepsTheProtectionAndTheSettingsFile) {
  // One manual clock fills all three clock slots, so time moves only by AdvanceBy and handlers run
  // as it does.
  ManualClock clock;
  testing::RecordingDialogs dialogs;
  platform::FileSettingsStore store(file);
  testing::RecordingPower power;
  power.answer = "Access denied";
  testing::RecordingSound sound;
  testing::RecordingTray tray;
  testing::RecordingShell shell;
  sim::SimUnit unit;
  sim::SimBackend backend{unit, clock, clock};
  usb::UsbLink link{backend, clock, dialogs, usb::UsbLink::Flavor::kControlCentre};
  ControlCentre centre{{clock, clock, clock, dialogs, store, power, sound, tray, shell, link}};
  const std::string before = Slurp(file);

  unit.SetStatus(1);
  unit.SetTemperature(1, -200);
  unit.SetTemperature(2, 800);
  ASSERT_TRUE(centre.Create());
  // Three seconds brings the first poll, which finds sensor 2 at 80.0 past its shut-down limit 70.
  clock.AdvanceBy(Millis(3000));
  ASSERT_TRUE(centre.ShutdownCountingDown());
  clock.AdvanceBy(Millis(180000));
  EXPECT_EQ(power.requests, 1);
  EXPECT_EQ(shell.problems, std::vector<std::string>{"Error: Access denied"});
  // Ten seconds after the refused request, the unit has still had no notice.
  clock.AdvanceBy(Millis(10000));
  EXPECT_EQ(unit.shutdownNotices(), 0) << "the unit is told only of a power-off under way";
  // Still hot, still engaged: the user is told the PC is on and the request comes again.
  EXPECT_TRUE(centre.ShutdownCountingDown());
  EXPECT_EQ(centre.form().SystemStatPanel.caption.substr(0, 5), "ALARM");
  EXPECT_NE(centre.form().ShutdownCountDown.caption.find("still on"), std::string::npos);
  EXPECT_TRUE(tray.animating);
  EXPECT_EQ(centre.form().SensorShDn[1].text, "70");
  // 170 s more makes 180 s since the refusal, so the second request comes a full round later, and
  // the third 180 s after that.
  clock.AdvanceBy(Millis(170000));
  EXPECT_EQ(power.requests, 2);
  clock.AdvanceBy(Millis(180000));
  EXPECT_EQ(power.requests, 3);
  EXPECT_EQ(unit.shutdownNotices(), 0);
  // Neither the protection nor the refusals may have written anything to the settings file.
  EXPECT_EQ(Slurp(file), before);
}

}  // namespace
}  // namespace glacien::unitpanel
