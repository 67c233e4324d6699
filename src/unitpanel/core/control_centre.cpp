/*
 * Ties the control centre's topics to one shared CentreContext and drives them from timers and the
 * unit's replies. Each topic gets references into the context plus callbacks into the centre.
 * Create connects USB, starts CPU sampling (by poll or by thread), loads settings, reads the first
 * packets and starts the timers. Replies pass through OnReply to the catalogue, then to the
 * live-status and unit-config handling. The status and write-changes timers run only while they
 * have work, kept on a fixed beat by ArmForWork. Every timer fire and handled reply re-arms them,
 * and FormClose says the last words to the unit exactly once.
 */
#include "unitpanel/core/control_centre.h"

#include "common/guard.h"
#include "unitpanel/core/mail_report.h"
#include "unitpanel/core/parse.h"
#include "unitpanel/core/settings_names.h"
#include "unitpanel/core/status_table.h"
#include "unitpanel/core/texts.h"
#include "unitpanel/core/window_texts.h"

namespace glacien::unitpanel {

namespace {

constexpr Millis kWriteChangesInterval{4000};
constexpr Millis kMaintainInterval{30000};
constexpr Millis kHoursRunInterval{3600000};
constexpr Millis kUpdateDataInterval{3000};
constexpr Millis kStatusInterval{1500};
constexpr Millis kPauseBeforeFanWrite{100};
// The boot temperature choices are 0 down to -40, one entry per degree.
constexpr int kBootTemperatureCount = 41;
constexpr int kLine1MaxLength = 16;
constexpr int kHelpContexts[] = {100, 200, 300, 400};
// Twenty-four spaces, written to both display lines when the program closes.
const std::string kBlankLine(24, ' ');

}  // namespace

// The lambdas capture this and reach other members only when they are called, after construction,
// so a topic can name another topic whatever their construction order.
ControlCentre::ControlCentre(const CentrePorts& ports)
    : c_(ports,
         [this](uint8_t packet, std::span<const uint8_t> payload) { OnReply(packet, payload); }),
      timers_(CreateTimers()),
      powerOff_(ports.power, ports.timers, ports.powerWorker),
      liveStatus_({.form = c_.form,
                   .live = c_.stored.liveStatus,
                   .sensors = c_.sensors,
                   .isCelsius = c_.IsCelsius,
                   .connection = c_.connection,
                   .verdict = c_.verdict,
                   .messages = c_.messages,
                   .history = c_.history,
                   .terminating = c_.terminating,
                   .clock = ports.clock,
                   .shell = ports.shell,
                   .dialogs = ports.dialogs,
                   .decide = [this](const ProtectionInput& in) -> const ProtectionVerdict& {
                     // The verdict is a reference into the alarm handler's machine state, so it
                     // holds only until the next pass.
                     return alarms_.Decide(in);
                   },
                   .follow = [this](const ProtectionVerdict& v) { alarms_.Follow(v); },
                   .shutdownCancelled = [this] { return alarms_.ShutdownCancelled(); }}),
      alarms_({.form = c_.form,
               .sensors = c_.sensors,
               .messages = c_.messages,
               .trayAlarmText = c_.TrayAlarmText,
               .line1Override = c_.line1Override,
               .pending = c_.pending,
               .shutDownTimer = *timers_.ShutDownTimer,
               .blinkTimer = *timers_.BlinkTimer,
               .noticeTimer = *timers_.ShutdownNoticeTimer,
               .displayIntervalTimer = *timers_.DisplayIntervalTimer,
               .clock = ports.clock,
               .tray = ports.tray,
               .sound = ports.sound,
               .powerOff = powerOff_,
               .shell = ports.shell,
               .dialogs = ports.dialogs,
               .notifier = ports.notifier,
               .record = ports.countDownRecord,
               .writeErrorRecord = [this] { WriteErrorRecord(); },
               .restartAlternation = [this] { displaySetup_.RestartAlternation(); },
               .sendShutdownNotice =
                   [this] { c_.exchange.SendReadRequest(layout::kPacketShutdownNotice); }}),
      sensorSetup_({.form = c_.form,
                    .sensors = c_.sensors,
                    .isCelsius = c_.IsCelsius,
                    .pending = c_.pending,
                    .messages = c_.messages,
                    .dialogs = ports.dialogs}),
      fanSetup_({.form = c_.form,
                 .fans = c_.stored.fanSettings,
                 .isCelsius = c_.IsCelsius,
                 .pending = c_.pending,
                 .dialogs = ports.dialogs}),
      displaySetup_({.form = c_.form,
                     .sensors = c_.sensors,
                     .unitConfig = c_.stored.unitConfig,
                     .cells = c_.cells,
                     .isCelsius = c_.IsCelsius,
                     .showPrimaryNext = c_.ShowPrimaryNext,
                     .line2Text = c_.DisplayLine2Text,
                     .pending = c_.pending,
                     .intervalTimer = *timers_.DisplayIntervalTimer,
                     .unit = c_.catalogue,
                     .store = ports.store,
                     .dialogs = ports.dialogs,
                     .primaryLine1 = [this] { return c_.PrimaryLine1(); }}),
      unitSwitch_({.form = c_.form,
                   .sensors = c_.sensors,
                   .unitConfig = c_.stored.unitConfig,
                   .isCelsius = c_.IsCelsius,
                   .pending = c_.pending,
                   .store = ports.store,
                   .shell = ports.shell,
                   .dialogs = ports.dialogs}),
      settings_(
          {.form = c_.form,
           .sensors = c_.sensors,
           .fans = c_.stored.fanSettings,
           .isCelsius = c_.IsCelsius,
           .pending = c_.pending,
           .messages = c_.messages,
           .displayIntervalTimer = *timers_.DisplayIntervalTimer,
           .unit = c_.catalogue,
           .store = ports.store,
           .clock = ports.clock,
           .dialogs = ports.dialogs,
           .showsNotFitted = [this](int sensor) { return sensorSetup_.ShowsNotFitted(sensor); },
           .fahrenheitChosen = [this] { unitSwitch_.FahrenheitRadioButtonClick(); }}),
      propagation_({.pending = c_.pending,
                    .unit = c_.catalogue,
                    .primaryLine1 = [this] { return c_.PrimaryLine1(); },
                    .applyEditedRows = [this] { sensorSetup_.ApplyEditedRows(); },
                    .saveDisplayParameters = [this] { settings_.SaveDisplayParameters(); },
                    .saveHighLow = [this] { settings_.SaveHighLow(); },
                    .saveSensorNames = [this] { settings_.SaveSensorNames(); },
                    .saveWarningLimits = [this] { settings_.SaveWarningLimits(); },
                    .saveShutdownLimits = [this] { settings_.SaveShutdownLimits(); },
                    .saveBootTemperature = [this] { settings_.SaveBootTemperature(); }}),
      trayHint_({.form = c_.form,
                 .sensors = c_.sensors,
                 .cells = c_.cells,
                 .isCelsius = c_.IsCelsius,
                 .alarmText = c_.TrayAlarmText,
                 .tray = ports.tray,
                 .dialogs = ports.dialogs}),
      report_({.form = c_.form,
               .messages = c_.messages,
               .store = ports.store,
               .dialogs = ports.dialogs,
               .timers = ports.timers,
               .events = ports.events,
               .worker = ports.mailWorker,
               .shell = ports.shell}) {
  // This assigns into the existing form object, so the references the topics took to c_.form stay
  // valid.
  c_.form = DesignForm();
  if (ports.logs != nullptr) records_ = std::make_unique<Records>(RecordsParts(), *ports.logs);
  // A handled reply may leave new status work or pending writes, so the timers are re-armed after
  // each one.
  c_.exchange.onReplyHandled = [this] {
    ArmTimersForWork();
    c_.ports.shell.ModelChanged();
  };
}

ControlCentre::~ControlCentre() = default;

Records::Parts ControlCentre::RecordsParts() {
  return {.form = c_.form,
          .sensors = c_.sensors,
          .stored = c_.stored,
          .connection = c_.connection,
          .cells = c_.cells,
          .displayIntervalTimer = *timers_.DisplayIntervalTimer,
          .messages = c_.messages,
          .store = c_.ports.store,
          .clock = c_.ports.clock,
          .events = c_.ports.events,
          .dialogs = c_.ports.dialogs};
}

void ControlCentre::SetUsbWorker(Worker* worker) {
  c_.exchange.SetWorker(worker);
}

// Each handler is wrapped so that ArmTimersForWork and ModelChanged follow every fire. No timer is
// enabled here.
CentreTimers ControlCentre::CreateTimers() {
  TimerService& t = c_.ports.timers;
  CentreTimers timers;
  auto make = [&](Millis interval, std::function<void()> handler) {
    auto timer = t.CreateTimer([this, handler = std::move(handler)] {
      handler();
      ArmTimersForWork();
      c_.ports.shell.ModelChanged();
    });
    timer->SetInterval(interval);
    return timer;
  };
  // Ticked records the beat and restores the regular interval after ArmForWork shortened the first
  // wait.
  timers.WriteChangesTimer = make(kWriteChangesInterval, [this] {
    Ticked(*timers_.WriteChangesTimer, changeBeat_);
    // Changes wait, with their flags, for the unit's normal firmware.
    if (c_.connection != Connection::kBootFirmware) propagation_.WriteChangesTimerTimer();
  });
  timers.DisplayIntervalTimer =
      make(DisplaySetup::kDesignInterval, [this] { displaySetup_.DisplayIntervalTimerTimer(); });
  timers.MaintainTimer = make(kMaintainInterval, [this] { MaintainTimerTimer(); });
  timers.HoursRunTimer = make(kHoursRunInterval, [this] { HoursRunTimerTimer(); });
  timers.UpdateDataTimer = make(kUpdateDataInterval, [this] { UpdateDataTimerTimer(); });
  timers.StatusTimer = make(kStatusInterval, [this] {
    Ticked(*timers_.StatusTimer, statusBeat_);
    liveStatus_.StatusTimerTimer();
  });
  // The real interval is set by the alarm handler each time it arms this timer for the current
  // round.
  timers.ShutDownTimer = make(AlarmHandler::kCountDown, [this] { alarms_.ShutDownTimerTimer(); });
  timers.BlinkTimer = make(AlarmHandler::kBlinkInterval, [this] { alarms_.BlinkTimerTimer(); });
  timers.ShutdownNoticeTimer =
      make(AlarmHandler::kNoticeDelay, [this] { alarms_.ShutdownNoticeTimerTimer(); });
  return timers;
}

void ControlCentre::PrepareSettingsControls() {
  FormModel& f = c_.form;
  f.texts.sensorColumns[2].font = colour::kOrange;
  f.FrontFanManual.sliderVisible = f.RearFanManual.sliderVisible = false;
  // Rows from sensor 3 up start disabled.
  for (int sensor = 3; sensor <= kSensorCount; ++sensor) {
    EnableSensorRow(f, sensor, false);
    f.SetupSensorComboBox[sensor - 1].enabled = false;
    f.SetupSensorComboBox[sensor - 1].color = colour::kScrollBar;
  }
  f.EvaporatorEdit.color = f.Sensor1Edit.color = colour::kScrollBar;
  f.Sensor1Edit.enabled = false;
  std::vector<std::string> boot;
  for (int i = 0; i < kBootTemperatureCount; ++i) boot.push_back(std::to_string(-i));
  f.BootTempComboBox.Fill(std::move(boot), SettingsIo::kDefaultBootIndex);
}

bool ControlCentre::Create(bool waitForUnit) {
  c_.DisplayLine2Text.clear();
  c_.CreationComplete = false;
  Guarded(c_.ports.dialogs, [&] {
    if (records_) records_->CreateLogs();
    c_.exchange.UsbReady = false;
    c_.ports.link.UsbInstallDriver();
    // With waitForUnit false, a failed connect ends the run: message, close, terminating. With
    // waitForUnit true the start goes on without the unit.
    if (!c_.ports.link.UsbConnect(waitForUnit) && !waitForUnit) {
      std::string message = text::kUsbStartFailed;
      if (!c_.ports.link.ConnectProblem().empty())
        message += "\n\n" + c_.ports.link.ConnectProblem();
      c_.ports.dialogs.ShowMessage(message);
      FormClose();
      c_.terminating = true;
    }
    c_.exchange.UsbReady = true;
    if (c_.terminating) return;

    // In poll mode the speed starts from the reported value, or 0 when none is reported. The
    // sampler starts now, so the first Take covers the time up to the first poll.
    if (c_.ports.cpuCounters != nullptr && c_.ports.cpuSampledByPoll) {
      c_.cells.speed = c_.ports.cpuCounters->ReportedSpeedMhz().value_or(0);
      c_.cells.load = 0;
      cpuSampler_ = std::make_unique<IntervalCpuSampler>(*c_.ports.cpuCounters);
      cpuSampler_->Restart(c_.ports.clock.Now());
    } else if (c_.ports.cpuCounters != nullptr) {
      EventQueue& results = c_.ports.cpuResults != nullptr ? *c_.ports.cpuResults : c_.ports.events;
      cpuThread_ = std::make_unique<CPUThread>(*c_.ports.cpuCounters, results, c_.ports.dialogs,
                                               cpuDisplay_, c_.cells);
      cpuThread_->Start();
    }
    c_.form.activePage = 0;
    c_.cells.trayHintSelection = 0;
    PrepareSettingsControls();
    SetWindowTexts(c_.form);
    c_.form.PrimaryTextComboBox.maxLength = kLine1MaxLength;
    c_.form.SecondaryTextComboBox.maxLength = kLine1MaxLength;
    settings_.ApplyDefaults();
    settings_.LoadSensorSettings();
    settings_.LoadDisplaySettings();
    settings_.LoadUnitSettings();
    report_.LoadReportAddress();
    LoadCloseChoice();
    WriteOperationRecord();
    // Whatever the loads flagged is dropped, so values just read are not written back as changes.
    c_.pending.SetAll(false);
    c_.ShowPrimaryNext = true;
    c_.exchange.ReadInitialPackets(c_.ports.clock);
    // StatusTimer and WriteChangesTimer are left out of this list; ArmTimersForWork starts them
    // only when they have work.
    for (Timer* t : {timers_.DisplayIntervalTimer.get(), timers_.MaintainTimer.get(),
                     timers_.HoursRunTimer.get(), timers_.UpdateDataTimer.get()})
      t->SetEnabled(true);
    // Their first beat is one interval away, as for a timer started now.
    const Millis now = c_.ports.clock.Now();
    // Example: origin = now gives wait = interval - 0 = interval, and lastTick == now keeps that
    // from collapsing to 0, so the first tick comes one interval later.
    statusBeat_ = {.interval = kStatusInterval, .origin = now, .lastTick = now};
    changeBeat_ = {.interval = kWriteChangesInterval, .origin = now, .lastTick = now};
    timersRunning_ = true;
    ArmTimersForWork();
    // The fan packet is written directly at the end of this block, so the flag would only send it
    // a second time.
    c_.pending.FansPending = false;
    c_.ports.clock.Sleep(kPauseBeforeFanWrite);
    // Every start begins in the "Normal" fan mode, whatever the unit reported. Should the read
    // of packet 3 have been lost, the write waits for a poll to read it.
    FanSettings& fans = c_.stored.fanSettings;
    fans.maximumFanSpeed = FanSetup::kMaximumFanSpeed;
    fans.frontMinimum = fans.rearMinimum = 1100;
    fans.frontMaximum = fans.rearMaximum = 1400;
    c_.catalogue.WriteFanSettings();
    fanSetup_.PlaceSlidersAtSpeeds();
  });
  if (c_.terminating) return false;
  c_.CreationComplete = true;
  return true;
}

void ControlCentre::FormClose() {
  if (closed_) return;
  closed_ = true;
  // From here ArmForWork only disables timers, so a reply or fire during the close starts nothing.
  timersRunning_ = false;
  // The last words to the unit go out here and now, after whatever the worker still has.
  c_.exchange.SetWorker(nullptr);
  Guarded(c_.ports.dialogs, [&] {
    // A power-off under way: the unit learns of it before the program goes.
    alarms_.Closing();
    for (Timer* t :
         {timers_.MaintainTimer.get(), timers_.UpdateDataTimer.get(), timers_.StatusTimer.get(),
          timers_.DisplayIntervalTimer.get(), timers_.WriteChangesTimer.get()})
      t->SetEnabled(false);
    // The hours shown in the window include the hours HoursRunTimerTimer has counted, so the unit
    // receives that count. Zero hours is never written.
    if (c_.ports.shell.MainFormVisible() && c_.form.OperHours.visible)
      c_.stored.unitConfig.operationHours = ParseDecimal(c_.form.OperHours.caption);
    if (c_.stored.unitConfig.operationHours > 0) {
      try {
        c_.catalogue.WriteUnitConfig();
      } catch (...) {
      }
    }
    for (auto write : {&PacketCatalogue::WriteLine1, &PacketCatalogue::WriteLine2}) {
      try {
        (c_.catalogue.*write)(kBlankLine);
      } catch (...) {
      }
    }
    // The CPU thread is stopped before the USB link is closed.
    if (cpuThread_) {
      cpuThread_->Stop();
      cpuThread_.reset();
    }
    cpuSampler_.reset();
    c_.ports.link.UsbClose();
  });
}

void ControlCentre::OnReply(uint8_t packet, std::span<const uint8_t> payload) {
  // The boot firmware answers the live-status read with a marker, not readings: nothing of it is
  // decoded.
  if (packet == layout::kPacketLiveStatus && payload.size() > layout::p1::kBootMarker &&
      payload[layout::p1::kBootMarker] == layout::p1::kBootFirmwareMarker) {
    // Before creation is complete, boot firmware still offers the update but does not show a lost
    // connection.
    if (c_.CreationComplete) {
      liveStatus_.ShowConnectionLost(Connection::kBootFirmware);
      if (onStatus) onStatus();
    }
    OfferUpdate();
    return;
  }
  // Taken before catalogue.OnReply handles this reply, so it tells whether the config had been
  // read before this reply.
  const bool firstUnitConfig = !c_.stored.unitConfigRead;
  // A reply the catalogue does not accept ends here; no waiting writes are sent for it.
  if (!c_.catalogue.OnReply(packet, payload)) return;
  Guarded(c_.ports.dialogs, [&] {
    switch (packet) {
      case layout::kPacketLiveStatus:
        OnLiveStatus();
        break;
      case layout::kPacketUnitConfig:
        c_.form.OperHours.caption = std::to_string(c_.stored.unitConfig.operationHours);
        // The unit's display takes the unit the window shows, once a run.
        if (firstUnitConfig) unitSwitch_.UnitConfigRead();
        break;
      default:
        break;
    }
  });
  // A write that waited for this read goes now; after the close nothing more is said.
  if (!closed_) c_.catalogue.SendWaitingWrites();
}

void ControlCentre::OnLiveStatus() {
  // Nothing is decoded before creation completes or while the main window is hidden.
  if (!c_.CreationComplete || !c_.ports.shell.MainFormVisible()) return;
  Guarded(c_.ports.dialogs, [&] { sensorSetup_.RefreshSensorRows(); });
  liveStatus_.DecodeUnitStatus();
  lastReading_ = Reading{c_.ports.clock.WallNow(), c_.ports.clock.Now()};
  OfferUpdate();
  if (onStatus) onStatus();
}

void ControlCentre::OfferUpdate() {
  // The button shows only in boot firmware, with no updater running, and with both a launcher and
  // a program.
  c_.form.UpdateFirmwareButton.visible = c_.connection == Connection::kBootFirmware &&
                                         !updaterRunning_ && c_.ports.launcher != nullptr &&
                                         !c_.ports.updaterProgram.empty();
}

void ControlCentre::UpdateFirmwareButtonClick() {
  if (c_.connection != Connection::kBootFirmware || updaterRunning_ || closed_ ||
      c_.ports.launcher == nullptr || c_.ports.updaterProgram.empty())
    return;
  // Set before the release so that a second click returns at once and the button is already
  // hidden.
  updaterRunning_ = true;
  OfferUpdate();
  // The updater can claim the unit only once this program has let it go.
  c_.exchange.Release([this] {
    // The updater's end may arrive after the centre is gone; the weak pointer makes the posted
    // event do nothing then.
    std::weak_ptr<ControlCentre*> self = self_;
    EventQueue& events = c_.ports.events;
    const std::string problem = c_.ports.launcher->StartProgram(
        c_.ports.updaterProgram, c_.ports.updaterArguments, [self, &events] {
          events.Post([self] {
            if (const auto centre = self.lock()) (*centre)->UpdaterEnded();
          });
        });
    // An empty problem means the program started; UpdaterEnded then runs later from the event
    // queue.
    if (problem.empty()) {
      c_.messages.push_back(text::kUnitWithUpdater);
      ArmTimersForWork();
      return;
    }
    c_.ports.dialogs.ShowMessage(kErrorPrefix + std::string(text::kNoUpdater) + problem);
    // A start that failed takes the unit back at once, through the same path as a finished
    // updater.
    UpdaterEnded();
  });
}

void ControlCentre::UpdaterEnded() {
  // After the close the unit stays with whoever has it.
  if (!updaterRunning_ || closed_) return;
  c_.exchange.Reclaim([this](bool taken) {
    // The updater counts as ended whether or not the unit was taken back; the message says which.
    updaterRunning_ = false;
    c_.messages.push_back(taken ? text::kUpdaterEnded : text::kUnitNotTakenAgain);
    ArmTimersForWork();
    c_.ports.shell.ModelChanged();
  });
}

std::optional<std::vector<int>> ControlCentre::CancelShutdownClick() {
  auto cancelled = alarms_.CancelShutdownClick();
  ArmTimersForWork();
  // onStatus is called only when something was actually cancelled.
  if (cancelled && onStatus) onStatus();
  return cancelled;
}

void ControlCentre::UpdateDataTimerTimer() {
  if (c_.terminating) return;
  // The live reading first: with the transfers on a worker it goes ahead of whatever still waits
  // (a display write the unit lets time out), so the protection hears from the unit every poll.
  c_.exchange.SendReadRequest(layout::kPacketLiveStatus, [this](bool answered) {
    // An answer, or a poll before creation completes, shows no lost connection.
    if (answered || !c_.CreationComplete) return;
    // An attached device that did not answer is "not responding"; no device at all is "not
    // connected".
    liveStatus_.ShowConnectionLost(c_.ports.link.deviceAttached() ? Connection::kNotResponding
                                                                  : Connection::kNotConnected);
    OfferUpdate();
    if (onStatus) onStatus();
  });
  // Until the unit's packets 2 and 3 came, their writes wait (the unit's display unit, its kept
  // bytes): ask again, since a start-up read can be lost like any other, or the unit came late.
  if (!c_.stored.unitConfigRead) c_.exchange.SendReadRequest(layout::kPacketUnitConfig);
  if (!c_.stored.fanSettingsRead) c_.exchange.SendReadRequest(layout::kPacketFanSettings);
  // Before line 2 is composed, so that the unit shows the load of the interval just ended.
  SampleCpu();
  displaySetup_.ComposeDisplayLine2();
  c_.form.CPULoadGraph.visible = true;
}

void ControlCentre::SampleCpu() {
  if (!cpuSampler_) return;
  const Millis now = c_.ports.clock.Now();
  const int32_t hint = c_.cells.trayHintSelection.load();
  // As the monitor thread pauses while nothing shows its figures, and then starts afresh.
  if (!c_.cells.mainFormVisible.load() && hint != kTrayHintCpuSpeed && hint != kTrayHintCpuLoad) {
    cpuSampler_->Restart(now);
    return;
  }
  try {
    const auto sample = cpuSampler_->Take(now);
    if (!sample) return;
    // A sample without a speed keeps the last speed; the load is always replaced.
    if (sample->speed) c_.cells.speed = *sample->speed;
    c_.cells.load = sample->load;
    cpuDisplay_.SetSpeedCaption(CpuSpeedCaption(c_.cells.speed.load()));
    cpuDisplay_.AddLoadPoint(sample->load, kLoadGraphColour);
    trayHint_.UpdateTrayHint();
  } catch (const std::exception& e) {
    // As the monitor thread ends on a failure: told once, and no more samples.
    cpuSampler_.reset();
    c_.ports.dialogs.ShowMessage(kErrorPrefix + std::string(e.what()));
  }
}

// Puts a timer on its beat's grid. Example: interval 1500, origin 0, now 4000: 4000 % 1500 = 1000,
// so wait = 500 and the fire lands at 4500. At now 4500 the wait is 1500, or 0 when that beat has
// not ticked yet. A timer that is already running is left as it is, keeping its phase.
void ControlCentre::ArmForWork(Timer& timer, Beat& beat, bool work) {
  if (!work || !timersRunning_) {
    if (timer.Enabled()) timer.SetEnabled(false);
    return;
  }
  if (timer.Enabled()) return;
  const Millis now = c_.ports.clock.Now();
  Millis wait = beat.interval - (now - beat.origin) % beat.interval;
  // A beat that falls now and has not ticked yet ticks at once.
  if (wait == beat.interval && beat.lastTick != now) wait = Millis(0);
  timer.SetInterval(wait);
  timer.SetEnabled(true);
}

void ControlCentre::ArmTimersForWork() {
  ArmForWork(*timers_.StatusTimer, statusBeat_, liveStatus_.StatusTimerHasWork());
  ArmForWork(*timers_.WriteChangesTimer, changeBeat_, c_.pending.Any());
}

// After the shortened first wait, the beat's own interval is restored, so later fires stay on the
// grid.
void ControlCentre::Ticked(Timer& timer, Beat& beat) {
  beat.lastTick = c_.ports.clock.Now();
  if (timer.Interval() != beat.interval) timer.SetInterval(beat.interval);
}

void ControlCentre::HoursRunTimerTimer() {
  Panel& hours = c_.form.OperHours;
  // The hours are counted only once the unit reported a figure; a caption that does not parse is
  // shown as an error.
  if (hours.caption == text::kOperHoursUnknown) return;
  try {
    hours.caption = std::to_string(ParseDecimal(hours.caption) + 1);
  } catch (const std::exception& e) {
    c_.ports.dialogs.ShowMessage(e.what());
  }
}

void ControlCentre::MaintainTimerTimer() {
  if (c_.terminating) return;
  // Disables itself on its first fire, so the log sizes are checked once, one interval after the
  // start.
  timers_.MaintainTimer->SetEnabled(false);
  if (records_) records_->CheckLogSizes();
}

void ControlCentre::WriteOperationRecord() {
  if (records_) records_->WriteOperationRecord();
  if (onOperationRecord) onOperationRecord();
}

void ControlCentre::WriteErrorRecord() {
  // The alarm is marked in the history even when there are no logs.
  c_.history.MarkAlarm(c_.ports.clock.Now());
  if (records_) records_->WriteErrorRecord();
  if (onErrorRecord) onErrorRecord();
}

void ControlCentre::CpuDisplay::SetSpeedCaption(const std::string& caption) {
  centre_.c_.form.CPUSpeedLoadPanel.caption = caption;
}

void ControlCentre::CpuDisplay::AddLoadPoint(int32_t load, uint32_t) {
  // Only the newest 200 load points are kept; the colour argument is ignored.
  constexpr size_t kKeptPoints = 200;
  auto& points = centre_.c_.form.CPULoadGraph.points;
  points.push_back(load);
  while (points.size() > kKeptPoints) points.pop_front();
}

void ControlCentre::CpuDisplay::RefreshTrayHint() {
  centre_.trayHint_.UpdateTrayHint();
  centre_.c_.ports.shell.ModelChanged();
}

void ControlCentre::ReportButtonClick(MailReport& mail) {
  Guarded(c_.ports.dialogs, [&] {
    // A file name is passed only when an error log exists; otherwise the report gets null.
    const LogManager* errorLog = records_ ? records_->errorLog() : nullptr;
    const std::string fileName = errorLog != nullptr ? errorLog->FileName() : std::string();
    report_.ReportButtonClick(mail, errorLog != nullptr ? &fileName : nullptr);
  });
  ArmTimersForWork();
}

void ControlCentre::ViewLogButtonClick() {
  if (records_) records_->ViewLogButtonClick();
  ArmTimersForWork();
}

void ControlCentre::ErrorViewButtonClick() {
  if (records_) records_->ErrorViewButtonClick();
  ArmTimersForWork();
}

void ControlCentre::ClearLogButtonClick() {
  if (records_) records_->ClearLogButtonClick();
  ArmTimersForWork();
}

// Status 1 when nothing counted down, 0 otherwise. Example: cancelled {kUnitSource, 0} yields "the
// unit (<status caption>), <sensor 1's label>". An empty list names the count-down itself.
ControlCentre::RemoteAnswer ControlCentre::CancelShutdownRequest() {
  const std::optional<std::vector<int>> cancelled = CancelShutdownClick();
  c_.ports.shell.ModelChanged();
  if (!cancelled) return {1, text::kNothingCountsDown};
  std::string what;
  for (const int source : *cancelled) {
    if (!what.empty()) what += ", ";
    what += source == kUnitSource
                ? std::string("the unit (") +
                      LookUpUnitStatus(c_.stored.liveStatus.statusCode).caption + ")"
                : SensorLabel(c_.sensors[source], source + 1);
  }
  if (what.empty()) what = text::kTheCountDown;
  return {0, std::string(text::kCancelledFor) + what + text::kCancelHolds};
}

void ControlCentre::Open1Click() {
  c_.ports.shell.BringToFront();
}

void ControlCentre::About1Click() {
  c_.ports.dialogs.ShowMessage(text::kWindowCaption);
}

void ControlCentre::Exit1Click() {
  c_.ports.shell.Quit();
}

ControlCentre::CloseAnswer ControlCentre::FormCloseQuery() {
  SettingsStore& store = c_.ports.store;
  try {
    // A stored choice answers without asking; an unreadable one falls through to the dialog.
    if (store.ValueExists(setting::kCloseKeepsRunning))
      return store.ReadBool(setting::kCloseKeepsRunning) ? CloseAnswer::kKeepInTray
                                                         : CloseAnswer::kQuit;
  } catch (const std::exception&) {
    // An answer that cannot be read is asked for again.
  }
  const int choice =
      c_.ports.dialogs.Choose(text::kCloseCaption, text::kCloseQuestion,
                              {text::kKeepInTray, text::kCloseAnyway, text::kCancel});
  // Choice 0 keeps the program in the tray and 1 quits. The answer is stored and shown in the
  // combo box.
  if (choice != 0 && choice != 1) return CloseAnswer::kStay;  // Cancel, Escape, the title bar
  const bool keep = choice == 0;
  Guarded(c_.ports.dialogs, [&] { store.WriteBool(setting::kCloseKeepsRunning, keep); });
  c_.form.CloseChoiceComboBox.Select(keep ? 0 : 1);
  return keep ? CloseAnswer::kKeepInTray : CloseAnswer::kQuit;
}

void ControlCentre::LoadCloseChoice() {
  ComboBox& box = c_.form.CloseChoiceComboBox;
  try {
    SettingsStore& store = c_.ports.store;
    // -1 shows no choice while none is stored, so the next close asks.
    box.Select(!store.ValueExists(setting::kCloseKeepsRunning) ? -1
               : store.ReadBool(setting::kCloseKeepsRunning)   ? 0
                                                               : 1);
  } catch (const std::exception&) {
    box.Select(-1);  // asked again at the next close
  }
}

void ControlCentre::CloseChoiceComboBoxChange() {
  const int choice = c_.form.CloseChoiceComboBox.itemIndex;
  // A cleared selection stores nothing.
  if (choice < 0) return;
  Guarded(c_.ports.dialogs,
          [&] { c_.ports.store.WriteBool(setting::kCloseKeepsRunning, choice == 0); });
  // What is shown is what is stored.
  LoadCloseChoice();
}

void ControlCentre::HelpKeyReleased() {
  const int page = c_.form.activePage;
  // Pages 0 to 3 each have a help context; any other page gets context 0.
  const int context = page >= 0 && page < 4 ? kHelpContexts[page] : 0;
  try {
    c_.ports.shell.ShowHelp(context);
  } catch (...) {
    // The help is a convenience; its failures must not disturb the program.
  }
}

}  // namespace glacien::unitpanel
