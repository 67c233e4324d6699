#pragma once

#include <string>

namespace glacien::unitpanel {

// What the core asks of the window (or of the headless front end) around it.
class Shell {
 public:
  virtual ~Shell() = default;
  // The main form counts as visible also while it sits in the tray.
  virtual bool MainFormVisible() const = 0;
  // Restore from the tray, show, and bring to the foreground: the user asked for the window.
  virtual void BringToFront() = 0;
  // Restore from the tray, show and raise for an alarm, and mark urgent, without taking the
  // keyboard: what the user types meanwhile belongs to the program they work in.
  virtual void ShowForAlarm() = 0;
  // Opens the help at a context (100, 200, 300, 400) or, for 0, its contents.
  virtual void ShowHelp(int context) = 0;
  // The status bar shows a new text.
  virtual void StatusBarChanged(const std::string& text) = 0;
  // Something in the form model changed outside a user event (a timer, a reply).
  virtual void ModelChanged() = 0;
  // A problem the user must learn of that is no modal question (the power-off was refused):
  // a status-bar message in the window, a line on stderr without one.
  virtual void ReportProblem(const std::string& text) = 0;
  // Asks for the user's attention without taking the focus (the taskbar entry flashes).
  virtual void MarkUrgent() = 0;
  // Ends the program; the front end runs the close sequence on its way out.
  virtual void Quit() = 0;
};

// The notification-area icon.
// What the tray icon's colour says while it does not blink.
enum class TrayState { kNormal, kWarning, kCritical, kCancelledCritical };

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Orange for a warning, red for a critical condition, red and marked while the user's cancel
  // holds for one.
  virtual void ShowState(TrayState state) = 0;
  virtual void SetAnimate(bool on) = 0;  // step through the two images every 300 ms
  virtual void ShowImage0() = 0;
  // The plain image says that the unit is not connected or not answering (greyed).
  virtual void ShowNoUnit(bool noUnit) = 0;
  virtual void SetHint(const std::string& hint) = 0;
};

}  // namespace glacien::unitpanel
