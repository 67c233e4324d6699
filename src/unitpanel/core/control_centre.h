#pragma once

#include <functional>

#include "unitpanel/core/alarms.h"
#include "unitpanel/core/centre_context.h"
#include "unitpanel/core/change_propagation.h"
#include "unitpanel/core/display_setup.h"
#include "unitpanel/core/fan_setup.h"
#include "unitpanel/core/live_status.h"
#include "unitpanel/core/records.h"
#include "unitpanel/core/report_setup.h"
#include "unitpanel/core/sensor_setup.h"
#include "unitpanel/core/settings_io.h"
#include "unitpanel/core/tray_hint.h"
#include "unitpanel/core/unit_switch.h"

namespace glacien::unitpanel {

// The control centre: owns everything of the process, creates it in its fixed order, runs
// the timers and closes it down in order. Topics live in their own objects below.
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

  void WriteOperationRecord();
  void WriteErrorRecord();

  // The logs; without them no record is written (tests of other topics).
  Records* records = nullptr;
  // Observers of the two record kinds.
  std::function<void()> onOperationRecord;
  std::function<void()> onErrorRecord;

  CentreContext& context() { return c_; }
  FormModel& form() { return c_.form; }
  const FormModel& form() const { return c_.form; }

 private:
  void CreateTimers();
  void PrepareSettingsControls();
  void OnLiveStatus();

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
  CpuDisplay cpuDisplay_{*this};
  std::unique_ptr<CPUThread> cpuThread_;
  bool closed_ = false;

 public:
  LiveStatusView liveStatus;
  AlarmHandler alarms;
  SensorSetup sensorSetup;
  FanSetup fanSetup;
  DisplaySetup displaySetup;
  UnitSwitch unitSwitch;
  SettingsIo settings;
  ChangePropagation propagation;
  TrayHint trayHint;
  ReportSetup report;
};

}  // namespace glacien::unitpanel
