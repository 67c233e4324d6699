#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "unitpanel/core/alarms.h"
#include "unitpanel/core/centre_context.h"
#include "unitpanel/core/centre_ports.h"
#include "unitpanel/core/change_propagation.h"
#include "unitpanel/core/display_setup.h"
#include "unitpanel/core/fan_setup.h"
#include "unitpanel/core/live_status.h"
#include "unitpanel/core/power_off_request.h"
#include "unitpanel/core/records.h"
#include "unitpanel/core/report_setup.h"
#include "unitpanel/core/sensor_setup.h"
#include "unitpanel/core/settings_io.h"
#include "unitpanel/core/tray_hint.h"
#include "unitpanel/core/unit_switch.h"

namespace glacien {
class Worker;
}

namespace glacien::unitpanel {

class MailReport;

// The control centre: owns everything of the process, creates it in its fixed order, runs
// the timers and closes it down in order. It is the form's handler: the window and the front
// ends call the handlers below, and it hands each to the topic that owns it. The topics get
// only the parts of the state and the ports that they use, and reach each other through the
// callbacks wired here.
class ControlCentre {
 public:
  explicit ControlCentre(const CentrePorts& ports);
  ~ControlCentre();
  ControlCentre(const ControlCentre&) = delete;
  ControlCentre& operator=(const ControlCentre&) = delete;

  // False when the unit could not be reached: the message was shown, the close sequence ran
  // and the program is to end.
  // With `waitForUnit` (a start at login), a unit that is not there is no failure: the program
  // runs without it, quietly, and takes it when it comes.
  bool Create(bool waitForUnit = false);
  // The close sequence; runs once.
  void FormClose();
  // From here on the transfers run on `worker` (null: on the calling thread again).
  void SetUsbWorker(Worker* worker);

  void UpdateDataTimerTimer();
  void HoursRunTimerTimer();
  void MaintainTimerTimer();
  // Tray menu and keyboard.
  void Open1Click();
  void About1Click();
  void Exit1Click();
  // F1: the help at the active page's context.
  void HelpKeyReleased();
  // The window's close button. The first time, the user learns that closing ends the
  // protection and may keep the program in the tray instead; the answer is kept.
  enum class CloseAnswer { kQuit, kKeepInTray, kStay };
  CloseAnswer FormCloseQuery();

  // System page, tray and notification.
  // The sources whose count-down it cancelled (sensor index, or kUnitSource); nullopt when
  // nothing counted down.
  std::optional<std::vector<int>> CancelShutdownClick();
  // The same asked from outside (a terminal, over the single-instance channel): what it
  // cancelled in words, and the asker's exit code (0 cancelled, 1 nothing counted down).
  struct RemoteAnswer {
    int exitCode;
    std::string text;
  };
  RemoteAnswer CancelShutdownRequest();
  // "Update firmware…", offered while the unit is in its boot firmware: the unit is let go and
  // the firmware updater started; when the updater ends, the unit is taken again.
  void UpdateFirmwareButtonClick();
  // The firmware updater runs and has the unit.
  bool UpdaterRunning() const { return updaterRunning_; }
  // Setup page. `sensor` is 2..5 for the location and Higher/Lower boxes, 1..5 for the limits.
  void SetupSensorComboBoxChange(int sensor) {
    Handled([&] { sensorSetup_.SetupSensorComboBoxChange(sensor); });
  }
  void ParHighLowChange(int sensor) {
    Handled([&] { sensorSetup_.ParHighLowChange(sensor); });
  }
  void SensorAlmChange(int sensor) {
    Handled([&] { sensorSetup_.SensorAlmChange(sensor); });
  }
  void SensorShDnChange(int sensor) {
    Handled([&] { sensorSetup_.SensorShDnChange(sensor); });
  }
  void FrontFanModeComboBoxChange() {
    Handled([&] { fanSetup_.FrontFanModeComboBoxChange(); });
  }
  void RearFanModeComboBoxChange() {
    Handled([&] { fanSetup_.RearFanModeComboBoxChange(); });
  }
  void FrontFanManualChange() {
    Handled([&] { fanSetup_.FrontFanManualChange(); });
  }
  void RearFanManualChange() {
    Handled([&] { fanSetup_.RearFanManualChange(); });
  }
  // Display page.
  void PrimaryTextComboBoxChange() {
    Handled([&] { displaySetup_.PrimaryTextComboBoxChange(); });
  }
  void SecondaryTextComboBoxChange() {
    Handled([&] { displaySetup_.SecondaryTextComboBoxChange(); });
  }
  void DispLine1IntChange() {
    Handled([&] { displaySetup_.DispLine1IntChange(); });
  }
  void DispParamChange(int parameter) {
    Handled([&] { displaySetup_.DispParamChange(parameter); });
  }
  void IconShowComboBoxChange() {
    Handled([&] { trayHint_.IconShowComboBoxChange(); });
  }
  void WarningHandlingComboBoxChange() {
    Handled([&] { displaySetup_.WarningHandlingComboBoxChange(); });
  }
  void TestAlarmButtonClick() {
    Handled([&] { alarms_.TestAlarmButtonClick(); });
  }
  // Misc. page.
  void BootTempComboBoxChange() {
    Handled([&] { fanSetup_.BootTempComboBoxChange(); });
  }
  std::string BootTempComboBoxDrawItem(int index) const {
    return fanSetup_.BootTempComboBoxDrawItem(index);
  }
  void CelsiusRadioButtonClick() {
    Handled([&] { unitSwitch_.CelsiusRadioButtonClick(); });
  }
  void FahrenheitRadioButtonClick() {
    Handled([&] { unitSwitch_.FahrenheitRadioButtonClick(); });
  }
  void ReportAddressEditExit() {
    Handled([&] { report_.ReportAddressEditExit(); });
  }
  // The close question's answer, chosen again.
  void CloseChoiceComboBoxChange();
  void DismissReportOutcomeClick() {
    Handled([&] { report_.DismissReportOutcomeClick(); });
  }
  // Mails the error log to the address on the page; nothing while there are no logs.
  void ReportButtonClick(MailReport& mail);
  void ViewLogButtonClick();
  void ErrorViewButtonClick();
  void ClearLogButtonClick();

  void WriteOperationRecord();
  void WriteErrorRecord();
  // Observers of the two record kinds.
  std::function<void()> onOperationRecord;
  std::function<void()> onErrorRecord;
  // Called on the loop thread after every poll's outcome (a reading decided on, or the unit not
  // answering or away) and after a cancel: where the state is published for other programs.
  // It must not wait on anything.
  std::function<void()> onStatus;

  FormModel& form() { return c_.form; }
  const FormModel& form() const { return c_.form; }
  const History& history() const { return c_.history; }
  const Sensors& sensors() const { return c_.sensors; }
  bool IsCelsius() const { return c_.IsCelsius; }
  // Whether the protective shutdown counts down, and the seconds left when it does.
  bool ShutdownCountingDown() const { return alarms_.CountingDown(); }
  std::optional<int> ShutdownSecondsLeft() const { return alarms_.SecondsLeft(); }
  const ProtectionState& protection() const { return alarms_.machine().state(); }
  // What the unit last reported, the CPU cells, and the poll's interval: for the status answer.
  const LiveStatus& liveStatus() const { return c_.stored.liveStatus; }
  const CpuCells& cpu() const { return c_.cells; }
  Millis PollInterval() const { return timers_.UpdateDataTimer->Interval(); }
  // When the last live status with readings was decided on; nothing before the first.
  struct Reading {
    std::chrono::system_clock::time_point wall;
    Millis at;
  };
  const std::optional<Reading>& lastReading() const { return lastReading_; }
  Millis Now() const { return c_.ports.clock.Now(); }

 private:
  // Tests look inside through this.
  friend struct CentreTestAccess;

  CentreTimers CreateTimers();
  Records::Parts RecordsParts();
  void PrepareSettingsControls();
  void LoadCloseChoice();
  // A reply from the unit: stored through the catalogue, then what follows from it here.
  void OnReply(uint8_t packet, std::span<const uint8_t> payload);
  void OnLiveStatus();
  // The updater is offered only while the unit is in its boot firmware and nobody else has it.
  void OfferUpdate();
  void UpdaterEnded();
  // The CPU sample of a poll when the poll takes it (cpuSampledByPoll).
  void SampleCpu();
  // The status and change timers run only while they have work, on the beat they would keep had
  // they run throughout: a program with nothing to show or write is not woken for ticks that
  // change nothing, and one with work sees it done when it always was.
  struct Beat {
    Millis interval{0};
    Millis origin{0};
    std::optional<Millis> lastTick;
  };
  void ArmForWork(Timer& timer, Beat& beat, bool work);
  // After every handler that may have given either timer work or taken its last.
  void ArmTimersForWork();
  // A tick on the beat: the timer goes on at its own interval.
  void Ticked(Timer& timer, Beat& beat);
  // A user's event, then the timers armed for what it left to do.
  template <typename Handler>
  void Handled(Handler&& handler) {
    handler();
    ArmTimersForWork();
  }

  // Where the CPU monitor's results land: the speed panel, the load graph, the tray hint.
  class CpuDisplay final : public CpuMonitorDisplay {
   public:
    explicit CpuDisplay(ControlCentre& centre) : centre_(centre) {}
    void SetSpeedCaption(const std::string& caption) override;
    void AddLoadPoint(int32_t load, uint32_t colour) override;
    void RefreshTrayHint() override;

   private:
    ControlCentre& centre_;
  };

  CentreContext c_;
  CentreTimers timers_;
  std::unique_ptr<Records> records_;
  CpuDisplay cpuDisplay_{*this};
  std::unique_ptr<CPUThread> cpuThread_;
  std::unique_ptr<IntervalCpuSampler> cpuSampler_;
  bool timersRunning_ = false;
  Beat statusBeat_;
  Beat changeBeat_;
  bool closed_ = false;
  std::optional<Reading> lastReading_;
  bool updaterRunning_ = false;
  // The updater ends on the launcher's thread, maybe after this object is gone.
  std::shared_ptr<ControlCentre*> self_ = std::make_shared<ControlCentre*>(this);
  // The power-off request, answered without holding up the loop; before the topics that ask it.
  PowerOffRequest powerOff_;

  LiveStatusView liveStatus_;
  AlarmHandler alarms_;
  SensorSetup sensorSetup_;
  FanSetup fanSetup_;
  DisplaySetup displaySetup_;
  UnitSwitch unitSwitch_;
  SettingsIo settings_;
  ChangePropagation propagation_;
  TrayHint trayHint_;
  ReportSetup report_;
};

}  // namespace glacien::unitpanel
