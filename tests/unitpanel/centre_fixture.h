#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/manual_clock.h"
#include "common/worker.h"
#include "sim/sim_backend.h"
#include "sim/sim_unit.h"
#include "support/centre_test_access.h"
#include "support/fake_settings_store.h"
#include "support/recording_dialogs.h"
#include "unitpanel/core/control_centre.h"

namespace glacien::testing {

struct RecordingPower final : unitpanel::Power {
  std::string RequestPowerOff() override {
    ++requests;
    if (onRequest) onRequest();
    return answer;
  }
  std::function<void()> onRequest;
  int requests = 0;
  std::string answer;
};

struct RecordingSound final : unitpanel::Sound {
  void PlayAlarm() override { ++plays; }
  int plays = 0;
};

struct RecordingTray final : unitpanel::TrayIcon {
  void SetAnimate(bool on) override { animating = on; }
  void ShowImage0() override { ++image0; }
  void ShowNoUnit(bool on) override { noUnit = on; }
  void ShowState(unitpanel::TrayState s) override { state = s; }
  unitpanel::TrayState state = unitpanel::TrayState::kNormal;
  bool noUnit = false;
  void SetHint(const std::string& h) override { hint = h; }
  bool animating = false;
  int image0 = 0;
  std::string hint;
};

struct RecordingShell final : unitpanel::Shell {
  bool MainFormVisible() const override { return visible; }
  void BringToFront() override { ++broughtToFront; }
  void ShowForAlarm() override { ++shownForAlarm; }
  void ShowHelp(int context) override { helpContexts.push_back(context); }
  void StatusBarChanged(const std::string& text) override { statusBar.push_back(text); }
  void ModelChanged() override {}
  void ReportProblem(const std::string& text) override { problems.push_back(text); }
  void MarkUrgent() override { ++urgent; }
  void Quit() override { ++quits; }
  bool visible = true;
  int broughtToFront = 0;
  int shownForAlarm = 0;
  int urgent = 0;
  int quits = 0;
  std::vector<int> helpContexts;
  std::vector<std::string> statusBar;
  std::vector<std::string> problems;
};

struct RecordingNotifier final : unitpanel::AlarmNotifier {
  void Show(const std::string& s, const std::string& b, bool cancel, bool isCritical) override {
    summary = s;
    body = b;
    offersCancel = cancel;
    critical = isCritical;
    shown = true;
  }
  void Withdraw() override { shown = false; }
  bool shown = false;
  bool offersCancel = false;
  bool critical = false;
  std::string summary, body;
};

// The deadline in the test's virtual time, kept while the test runs whatever the program does.
struct MemoryCountDownRecord final : unitpanel::CountDownRecord {
  explicit MemoryCountDownRecord(Clock& c) : clock(c) {}
  std::optional<Millis> TimeLeft() override {
    if (!deadline) return std::nullopt;
    return *deadline - clock.Now();
  }
  void Record(Millis left) override {
    if (!fails.empty()) throw std::runtime_error(fails);
    deadline = clock.Now() + left;
    ++writes;
  }
  void Forget() override {
    if (!fails.empty()) throw std::runtime_error(fails);
    deadline.reset();
  }
  Clock& clock;
  std::optional<Millis> deadline;
  int writes = 0;
  // Not empty: every change fails with this.
  std::string fails;
};

// Starts nothing: keeps what it was asked to start, and ends the program when the test says so.
struct RecordingProgramLauncher final : unitpanel::Launcher {
  std::string OpenInViewer(const std::string&) override { return {}; }
  std::string StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                           std::function<void()> ended) override {
    if (!answer.empty()) return answer;
    started.push_back({program, arguments});
    running = std::move(ended);
    return {};
  }
  // The program ends, as the launcher says so: from a thread of its own.
  void End() { std::thread(std::exchange(running, {})).join(); }
  std::vector<std::pair<std::string, std::vector<std::string>>> started;
  std::function<void()> running;
  std::string answer;
};

// The whole control centre core against the simulated unit, in virtual time.
class CentreFixture : public ::testing::Test {
 protected:
  // With `logs`, the control centre keeps its operation and error logs there. With
  // `mailOnWorker` the error report is sent on a thread of its own, as in the program.
  explicit CentreFixture(const unitpanel::LogPorts* logs = nullptr, bool mailOnWorker = false)
      : logs_(logs), mailOnWorker_(mailOnWorker) {}

  const unitpanel::LogPorts* logs_;
  const bool mailOnWorker_;
  ManualClock clock;
  RecordingDialogs dialogs;
  FakeSettingsStore store;
  RecordingPower power;
  RecordingSound sound;
  RecordingTray tray;
  RecordingShell shell;
  RecordingNotifier notifier;
  sim::SimUnit unit;
  sim::SimBackend backend{unit, clock, clock};
  usb::UsbLink link{backend, clock, dialogs, usb::UsbLink::Flavor::kControlCentre};
  RecordingProgramLauncher programs;
  MemoryCountDownRecord record{clock};
  std::unique_ptr<ThreadWorker> mailWorker =
      mailOnWorker_ ? std::make_unique<ThreadWorker>(clock) : nullptr;
  unitpanel::ControlCentre centre{{.clock = clock,
                                   .timers = clock,
                                   .events = clock,
                                   .dialogs = dialogs,
                                   .store = store,
                                   .power = power,
                                   .sound = sound,
                                   .tray = tray,
                                   .shell = shell,
                                   .link = link,
                                   .notifier = &notifier,
                                   .logs = logs_,
                                   .mailWorker = mailWorker.get(),
                                   .launcher = &programs,
                                   .updaterProgram = "reflash",
                                   .countDownRecord = &record}};
  int operationRecords = 0;
  int errorRecords = 0;

  // Starts the control centre with the unit past its power-up sequence.
  void Start() {
    centre.onOperationRecord = [this] { ++operationRecords; };
    centre.onErrorRecord = [this] { ++errorRecords; };
    unit.SetStatus(1);
    ASSERT_TRUE(centre.Create());
  }
  // Runs the program for a while.
  void Run(Millis duration) { clock.AdvanceBy(duration); }
  // One more poll and its reply.
  void Poll() { Run(Millis(3000)); }
  unitpanel::FormModel& form() { return centre.form(); }
  // Inside the control centre.
  unitpanel::CentreContext& context() { return unitpanel::CentreTestAccess::Context(centre); }
  unitpanel::CentreTimers& timers() { return unitpanel::CentreTestAccess::Timers(centre); }
  unitpanel::AlarmHandler& alarms() { return unitpanel::CentreTestAccess::Alarms(centre); }
  // The CPU monitor's tick refreshes the tray hint; no monitor runs here.
  void RefreshTrayHint() { unitpanel::CentreTestAccess::Tray(centre).UpdateTrayHint(); }
  // The requests the unit received since the last call.
  std::vector<std::vector<uint8_t>> TakeRequests() {
    std::vector<std::vector<uint8_t>> r(unit.requests().begin(), unit.requests().end());
    unit.ClearRequests();
    return r;
  }
};

}  // namespace glacien::testing
