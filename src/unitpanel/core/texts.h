/*
 * Defines the control centre's fixed texts as constexpr string pointers in one namespace. The
 * window layout and the temperature helpers take them from here instead of spelling them out.
 */
#pragma once

#include "unitpanel/core/unit_records.h"

// The control centre's own texts, each in one place.
namespace glacien::unitpanel::text {

inline constexpr const char* kWindowCaption = "Glacien Control Centre 1.23";
inline constexpr const char* kUsbStartFailed = "USB connection failed - unable to run program";
inline constexpr const char* kInitializing = "Initializing";
inline constexpr const char* kStatusOk = "Status: ok";
inline constexpr const char* kNormal = "Normal";
inline constexpr const char* kWarning = "Warning";
inline constexpr const char* kAlarm = "ALARM";
inline constexpr const char* kStopped = "Stopped";
// Ends with a space, so whatever is appended follows it directly.
inline constexpr const char* kTemperatureWarningOn = "Temperature warning on ";
inline constexpr const char* kCriticalShuttingDown = "TEMPERATURE CRITICAL - SHUTTING DOWN";
// Closing the window only hides it: the way to keep the PC on is the "Cancel shutdown" button
// (System page, tray menu, notification) or `unitpanel --cancel-shutdown`.
inline constexpr const char* kHowToCancel = "PRESS CANCEL SHUTDOWN TO KEEP THE PC ON";
// Begins with ": ", so it completes a line that starts with something else, as kLimitsKeptInForce
// does after the sensor's name.
inline constexpr const char* kSensorLost =
    ": no reading any more - its last condition holds until it reads again";
inline constexpr const char* kSensorReadsAgain = ": reads again";
inline constexpr const char* kNothingCountsDown = "Nothing was counting down to a power-off.";
// kCancelledFor, kTheCountDown and kCancelHolds read as one sentence when joined in that order.
// kCancelHolds begins with the full stop that closes the first part.
inline constexpr const char* kCancelledFor = "Protective shutdown cancelled for ";
inline constexpr const char* kTheCountDown = "the count-down";
inline constexpr const char* kCancelHolds =
    ". The PC stays on while that lasts; any other critical condition counts down again.";
inline constexpr const char* kBootFirmwareState = "Unit in boot firmware - not cooling";
// The texts are 8-bit: three dots stand for the ellipsis.
inline constexpr const char* kUpdateFirmware = "Update firmware\u2026";
inline constexpr const char* kUnitWithUpdater =
    "The firmware updater has the unit; the control centre takes it again when the updater ends";
inline constexpr const char* kUpdaterEnded =
    "The firmware updater ended - the control centre takes the unit again";
inline constexpr const char* kNoUpdater = "The firmware updater cannot be started: ";
inline constexpr const char* kUnitNotTakenAgain =
    "The unit cannot be taken again (the USB system does not open): restart the control centre";
inline constexpr const char* kLost = "lost";
inline constexpr const char* kShuttingDown = "Shutting down....";
inline constexpr const char* kCancelShutdown = "Cancel shutdown";
// The ampersand marks the button's access key. kTestAlarm is the same words without it.
inline constexpr const char* kTestAlarmButton = "&Test alarm";
inline constexpr const char* kTestAlarm = "Test alarm";
inline constexpr const char* kTestAlarmNotice =
    "Glacien cooling unit: this is how an alarm is announced. Nothing is wrong; the unit was not "
    "told.";
inline constexpr const char* kShutdownCancelled =
    "Shutdown cancelled - the PC stays on while the alarm lasts";
// The 3-minute spacing of the repeated power-off request is written into this text and into
// kPowerOffNotice and kPcStillOnNotice. Nothing in this file ties those numbers to a timer.
inline constexpr const char* kPcStillOn = "The PC is still on - power-off is asked again";
inline constexpr const char* kPowerOffNotice =
    "The PC will be powered off 3 minutes after the alarm began. \"Cancel shutdown\" keeps it on.";
inline constexpr const char* kPcStillOnNotice =
    "The PC is still on: power-off is asked again every 3 minutes while the alarm lasts.";
inline constexpr const char* kUnitNotice = "Glacien cooling unit: ";
inline constexpr const char* kNotConnected = "Unit not connected";
inline constexpr const char* kNotResponding = "Unit not responding";
inline constexpr const char* kUnknown = "Unknown";
inline constexpr const char* kNoReading = "-";
// Sensor 1's location caption in DesignForm and the text of its edit in SetWindowTexts.
inline constexpr const char* kEvaporator = "Evaporator";
// Is kNoLocation itself, so a sensor captioned optional carries exactly the text that HasLocation
// treats as placed nowhere.
inline constexpr const char* kOptional = kNoLocation;
inline constexpr const char* kNotAvailable = "N/A";
inline constexpr const char* kSensorNotFitted = ": the unit reads no sensor there";
inline constexpr const char* kSensorFitted = ": the unit reads a sensor there";
// Beside a sensor's limits on the Setup page.
inline constexpr const char* kLimitsNotInForce = "Not in force: a limit is no number";
inline constexpr const char* kShutDownBeforeWarning = "Shut-down comes before the warning";
// In the status bar, after the sensor's name.
inline constexpr const char* kLimitsKeptInForce =
    ": its limits on the page are not in force until both are numbers; the last ones still are";
// The same words as the entries of the When column's lists. SetWindowTexts puts kHigher in sensor
// 1's edit.
inline constexpr const char* kHigher = "Higher";
inline constexpr const char* kLower = "Lower";
inline constexpr const char* kRpmSuffix = " RPM";
inline constexpr const char* kZeroRpm = "0 RPM";
// The degree sign is written as a universal character name. TemperatureSuffix chooses between
// these two suffixes.
inline constexpr const char* kCelsiusSuffix = "\u00B0C";
inline constexpr const char* kFahrenheitSuffix = "\u00B0F";
// A text, not a number. DesignForm puts it in the operation-hours caption as its first value.
inline constexpr const char* kOperHoursUnknown = "-1";
// No licence has been chosen for this software yet; the About box says so rather than guess.
inline constexpr const char* kLicence =
    "Licence: none granted yet. All rights reserved by the maker of the Glacien unit.";
// kCloseCaption and kCloseQuestion title and ask the close question. kKeepInTray and kCloseAnyway
// are its two answers and also the two entries of the close-choice list that SetWindowTexts fills.
inline constexpr const char* kCloseCaption = "Close the control centre?";
inline constexpr const char* kCloseQuestion =
    "Closing the control centre ends the protection of this PC: no alarm and no protective "
    "shutdown until it runs again.\n\nIt can keep running in the tray instead; its icon brings "
    "the window back. Your answer is kept, and the close button then does the same without "
    "asking.";
inline constexpr const char* kKeepInTray = "Keep running in the tray";
inline constexpr const char* kCloseAnyway = "Close and end the protection";
inline constexpr const char* kCancel = "Cancel";

}  // namespace glacien::unitpanel::text
