#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// The window's state as the program's logic reads and writes it. Each struct is one kind of
// control; the window renders these and forwards the user's events to the core's handlers.
namespace glacien::unitpanel {

using Colour = uint32_t;  // 0x00BBGGRR, or one of the system colours below

namespace colour {
inline constexpr Colour kBlack = 0x000000;
inline constexpr Colour kGreen = 0x008000;
inline constexpr Colour kOrange = 0x0167E5;
inline constexpr Colour kRed = 0x0000FF;
inline constexpr Colour kSilver = 0xC0C0C0;
// Readings and states that are not known (the unit does not answer).
inline constexpr Colour kGray = 0x808080;
// The platform's colours for an enabled and a disabled input field.
inline constexpr Colour kWindow = 0x80000005;
inline constexpr Colour kScrollBar = 0x80000000;
}  // namespace colour

struct Panel {
  std::string caption;
  Colour font = colour::kBlack;
  bool visible = true;
};

struct Label {
  std::string caption;
  bool enabled = true;
  Colour font = colour::kBlack;
};

struct Edit {
  std::string text;
  bool enabled = true;
  Colour color = colour::kWindow;
};

// A drop-down list, or an editable drop-down box when `editable`.
struct ComboBox {
  std::vector<std::string> items;
  int itemIndex = -1;
  std::string text;
  bool editable = false;
  bool enabled = true;
  Colour color = colour::kWindow;
  size_t maxLength = 0;  // 0: no limit on typing

  void Fill(std::vector<std::string> list, int selected) {
    items = std::move(list);
    Select(selected);
  }
  // Selecting from code; an index outside the list leaves nothing selected.
  void Select(int index) {
    itemIndex = index >= 0 && index < static_cast<int>(items.size()) ? index : -1;
    text = itemIndex >= 0 ? items[itemIndex] : std::string();
  }
  // Text typed or set; it selects the entry it equals, or none.
  void SetText(const std::string& value) {
    text = value;
    itemIndex = -1;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == value) itemIndex = static_cast<int>(i);
  }
};

// A numeric spin field; the text is the truth, since the user may clear it.
struct SpinEdit {
  std::string text = "0";
  bool enabled = true;
  Colour color = colour::kWindow;
  // The limits have no bounds of their own; these only keep a typed number to three digits,
  // more than any temperature the unit can read in either unit.
  int32_t minimum = -999;
  int32_t maximum = 999;
  // Shown after the number: the temperature unit the limit is held in.
  std::string unit;
  // A text that is not an integer counts as 0.
  int32_t Value() const;
  // The whole number the field holds, if its text is one within the bounds.
  std::optional<int32_t> Number() const;
};

struct TrackBar {
  int position = 600;
  int min = 600;
  int max = 2200;
  bool enabled = false;
  bool sliderVisible = false;
};

struct RadioButton {
  std::string caption;
  bool checked = false;
};

struct Button {
  std::string caption;
  bool visible = true;
};

struct LoadGraph {
  bool visible = false;
  std::deque<int> points;  // newest last, percent
};

struct Group {
  std::string caption;
};

// Every text of the window that the logic sets once at start-up.
struct WindowTexts {
  std::string caption;
  std::array<std::string, 4> pages;
  // System
  Group systemTemperatures, overall, fans;
  Label statusLabel, cpuSpeedLabel, cpuLoadLabel;
  // Setup
  Group setupTemperatures, setupFans;
  std::array<Label, 4> sensorColumns;  // name/location, When, Warning, Shut-down
  std::array<Label, 5> sensorRowLabels;
  Label positionLabel, modeLabel;
  Panel frontPosition, rearPosition;
  // Display
  Group displayLine1, displayLine2, trayIcon, warningHandling;
  Label line1Hint, line2Hint, primaryLabel, secondaryLabel, intervalLabel;
  std::array<Label, 3> parameterLabels;
  Label trayHint, warningHint;
  Button testAlarmButton;
  // Misc.
  Group operationLog, errorLog, bootControl, temperatureFormat, total, closeChoice;
  Button viewLogButton, clearLogButton, errorViewButton, reportButton, dismissReportButton;
  Label reportAddressLabel;
  Label bootLabel, TotalHourlabel;
};

struct FormModel {
  WindowTexts texts;
  int activePage = 0;  // 0 System, 1 Setup, 2 Display, 3 Misc.
  std::string statusBar;

  // System page
  Panel SystemStatPanel;
  // While the protective shutdown counts down: the seconds left (hidden otherwise).
  Panel ShutdownCountDown{"", colour::kRed, false};
  // While the unit is in its boot firmware: hands the unit to the firmware updater.
  Button UpdateFirmwareButton{"", false};
  Panel CPUSpeedLoadPanel;
  LoadGraph CPULoadGraph;
  std::array<Panel, 5> ShowSensor;  // sensor n at [n - 1]
  std::array<Panel, 5> Temp;
  std::array<Panel, 5> TempStat;
  Panel Fan1Label, Fan2Label, FanRPM1, FanRPM2, Fan1StatusLabel, Fan2StatusLabel;

  // Setup page: sensors (entries for sensor 1 of the per-row arrays are unused)
  Edit EvaporatorEdit, Sensor1Edit;
  std::array<ComboBox, 5> SetupSensorComboBox;
  std::array<ComboBox, 5> ParHighLow;
  std::array<SpinEdit, 5> SensorAlm;
  std::array<SpinEdit, 5> SensorShDn;
  // Beside each row's limits: why the limits shown are not in force, or that the shut-down
  // limit is met before the warning limit.
  std::array<Label, 5> SensorLimitNote;
  // Setup page: fans
  ComboBox FrontFanModeComboBox, RearFanModeComboBox;
  TrackBar FrontFanManual, RearFanManual;
  Label ManualLabel, MinLabel, MaxLabel;

  // Display page
  ComboBox PrimaryTextComboBox, SecondaryTextComboBox, DispLine1Int;
  std::array<ComboBox, 3> DispParam;
  ComboBox IconShowComboBox, WarningHandlingComboBox;

  // Misc. page
  ComboBox BootTempComboBox;
  RadioButton CelsiusRadioButton, FahrenheitRadioButton;
  Panel OperHours;
  Edit ReportAddressEdit;
  // How the last error report ended; empty once the user dismissed it.
  Label ReportOutcomeLabel;
  // What closing the window does: keep running in the tray, or end the protection; nothing
  // selected until the first close has asked.
  ComboBox CloseChoiceComboBox;
};

}  // namespace glacien::unitpanel
