/*
 * Builds the form's starting state and its texts. DesignForm returns a FormModel with first
 * captions, colours and flags for the panels, rows and fields. SetWindowTexts fills a model's
 * captions and labels and loads each drop-down with a fixed list and a first choice. The order of
 * each list fixes the index a choice stands for; TrayHint, for example, reads the tray list by
 * index.
 */
#include "unitpanel/core/window_texts.h"

#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {

namespace {

// Both location lists begin with the same text as kNoLocation, so index 0 means placed nowhere.
// Only sensor 2's list has "Ambient", so index 1 is Ambient for sensor 2 but Surface microfreezer
// for sensors 3 to 5.
const std::vector<std::string> kLocationsOfSensor2 = {
    "Optional",          "Ambient", "Surface microfreezer", "Surface rearcover", "Compressor",
    "Graphic Processor", "Harddisk"};
const std::vector<std::string> kLocations = {"Optional",          "Surface microfreezer",
                                             "Surface rearcover", "Compressor",
                                             "Graphic Processor", "Harddisk"};
const std::vector<std::string> kHighLow = {"Higher", "Lower"};
const std::vector<std::string> kFanModes = {"Normal", "Low noise", "Turbo", "Manual"};
const std::vector<std::string> kLine1Texts = {"Speed Load Temp", "Glacien",      "SOLLENT",
                                              "Super Cooled",    "Mean Machine", "Your own Text"};
const std::vector<std::string> kIntervals = {"5 Sec", "10 Sec", "30 Sec", "1 Min",
                                             "3 Min", "5 Min",  "10 Min", "Never"};
// Eight entries, the last only spaces. The three display parameters start on 5 (CPU Speed), 6 (CPU
// Load) and 0 (Evaporator temp.).
const std::vector<std::string> kParameters = {
    "Evaporator temp.", "Sensor 2 temp.", "Sensor 3 temp", "Sensor 4 temp",
    "Sensor 5 temp",    "CPU Speed",      "CPU Load",      "   "};
// Kept in the order TrayHint reads: 0 to 4 are the sensors, then speed, then load.
const std::vector<std::string> kTrayReadings = {
    "Evaporator temp.", "Sensor 2 temp.", "Sensor 3 temp.", "Sensor 4 temp.",
    "Sensor 5 temp.",   "CPU speed",      "CPU load"};
const std::vector<std::string> kWarningHandling = {"Alarm Sound", "Blinking tray icon",
                                                   "Open control center", "Ignore"};

}  // namespace

FormModel DesignForm() {
  FormModel f;
  f.SystemStatPanel = {text::kInitializing, colour::kGreen, true};
  // Only row 0, the evaporator, gets true as the third value and a dash as its reading. Rows 1 to
  // 4 get empty readings, with row 1 captioned Ambient and rows 2 to 4 kOptional.
  for (int i = 0; i < 5; ++i) {
    const bool row1 = i == 0;
    f.ShowSensor[i] = {row1 ? text::kEvaporator : (i == 1 ? "Ambient" : text::kOptional),
                       colour::kBlack, row1};
    f.Temp[i] = {row1 ? "-" : "", colour::kBlack, row1};
    f.TempStat[i] = {"", colour::kGreen, row1};
  }
  f.FanRPM1.caption = f.FanRPM2.caption = text::kZeroRpm;
  f.CPUSpeedLoadPanel.caption = "MHz ";
  f.OperHours.caption = text::kOperHoursUnknown;
  f.CelsiusRadioButton = {"Celsius", true};
  f.FahrenheitRadioButton = {"Fahrenheit", false};
  f.ManualLabel.enabled = f.MinLabel.enabled = f.MaxLabel.enabled = false;
  f.ManualLabel.caption = "Manual";
  f.MinLabel.caption = "Min";
  f.MaxLabel.caption = "Max";
  // Starts at 1: sensor 1's location list and limit fields stay as default-built. Rows 2 to 5 get
  // editable location lists and limit texts of "0".
  for (int i = 1; i < 5; ++i) {
    f.SetupSensorComboBox[i].editable = true;
    f.SensorAlm[i].text = f.SensorShDn[i].text = "0";
  }
  // Every limit field starts with the Celsius suffix, matching the Celsius button checked above.
  // UnitSwitch changes these suffixes when the unit is switched.
  for (int i = 0; i < 5; ++i) f.SensorAlm[i].unit = f.SensorShDn[i].unit = text::kCelsiusSuffix;
  f.PrimaryTextComboBox.editable = f.SecondaryTextComboBox.editable = true;
  return f;
}

void SetWindowTexts(FormModel& f) {
  WindowTexts& t = f.texts;
  t.caption = text::kWindowCaption;
  t.pages = {"System", "Setup", "Display", "Misc."};
  t.systemTemperatures.caption = "Temperatures";
  t.overall.caption = "Overall";
  t.statusLabel.caption = "Status";
  t.cpuSpeedLabel.caption = "CPU speed";
  t.fans.caption = "Fans";
  f.Fan1Label.caption = "Front (Condenser)";
  f.Fan2Label.caption = "Rear  (Exhaust)";
  t.cpuLoadLabel.caption = "CPU load";
  t.setupTemperatures.caption = "Temperatures";
  t.sensorColumns[0].caption = "Sensor name/location";
  t.sensorColumns[1].caption = "When";
  t.sensorColumns[2] = {"Warning", true, colour::kOrange};
  t.sensorColumns[3] = {"Shut-down", true, colour::kRed};
  // Row labels read "&1:" to "&5:", each digit being its row's access key.
  for (int i = 0; i < 5; ++i) t.sensorRowLabels[i].caption = "&" + std::to_string(i + 1) + ":";
  t.setupFans.caption = "Fans";
  t.positionLabel.caption = "Position";
  t.modeLabel.caption = "M&ode";
  f.ManualLabel.caption = "Manual";
  f.MinLabel.caption = "Min";
  f.MaxLabel.caption = "Max";
  t.frontPosition.caption = "Front (Condenser)";
  t.rearPosition.caption = "Rear  (Exhaust)";
  f.EvaporatorEdit.text = text::kEvaporator;
  f.Sensor1Edit.text = text::kHigher;

  // Fill's second argument is the index chosen at first. Here 0 picks Optional for every sensor
  // location list.
  f.SetupSensorComboBox[1].Fill(kLocationsOfSensor2, 0);
  for (int i = 2; i < 5; ++i) f.SetupSensorComboBox[i].Fill(kLocations, 0);
  f.DispLine1Int.Fill(kIntervals, 0);
  for (int i = 1; i < 5; ++i) f.ParHighLow[i].Fill(kHighLow, 0);
  f.FrontFanModeComboBox.Fill(kFanModes, 0);
  f.RearFanModeComboBox.Fill(kFanModes, 0);

  t.displayLine1.caption = "Display line 1";
  t.displayLine2.caption = "Display line 2";
  t.line1Hint.caption = "Select the text for display line 1.";
  t.line2Hint.caption = "Select the parameters for display line 2.";
  t.primaryLabel.caption = "&Primary text";
  t.secondaryLabel.caption = "&Secondary text";
  t.intervalLabel.caption = "I&nterval";
  for (int i = 0; i < 3; ++i) t.parameterLabels[i].caption = "Parameter &" + std::to_string(i + 1);
  t.trayIcon.caption = "Tray Icon";
  t.trayHint.caption = "Select tray icon te&xt";
  t.warningHandling.caption = "Warning Handling";
  t.warningHint.caption = "Select &which event to trigger";
  t.testAlarmButton.caption = text::kTestAlarmButton;
  f.UpdateFirmwareButton.caption = text::kUpdateFirmware;

  f.PrimaryTextComboBox.Fill(kLine1Texts, 0);
  // The secondary text starts on index 2, the third line-1 text, while the primary text starts on
  // index 0.
  f.SecondaryTextComboBox.Fill(kLine1Texts, 2);
  f.DispParam[0].Fill(kParameters, 5);
  f.DispParam[1].Fill(kParameters, 6);
  f.DispParam[2].Fill(kParameters, 0);
  f.IconShowComboBox.Fill(kTrayReadings, 0);
  f.WarningHandlingComboBox.Fill(kWarningHandling, 0);

  t.operationLog.caption = "Operation Log";
  t.errorLog.caption = "Error Log";
  t.bootControl.caption = "Boot Control";
  t.temperatureFormat.caption = "Temperature Format";
  t.closeChoice.caption = "Closing the window";
  // Index -1 leaves the close-choice list with no entry chosen at first.
  f.CloseChoiceComboBox.Fill({text::kKeepInTray, text::kCloseAnyway}, -1);
  t.total.caption = "Total";
  t.viewLogButton.caption = "&View";
  t.clearLogButton.caption = "&Clear";
  t.errorViewButton.caption = "V&iew";
  t.reportButton.caption = "&Report";
  t.dismissReportButton.caption = "&Dismiss";
  t.reportAddressLabel.caption = "Report &address";
  t.bootLabel.caption = "&Boot temperature";
  // These captions replace the ones DesignForm gave the radio buttons and add access-key
  // ampersands. Only the captions are set, so the checked states stay as they were.
  f.CelsiusRadioButton.caption = "C&elsius";
  f.FahrenheitRadioButton.caption = "&Fahrenheit";
  t.TotalHourlabel.caption = "Operation hours";
}

}  // namespace glacien::unitpanel
