#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "common/clock.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/form_model.h"
#include "unitpanel/core/shell.h"

namespace glacien::unitpanel::ui {

// The control centre without a window: what the status bar would show goes to `out`, one
// line each with the local time, problems to `err` timed alike. Lines are flushed at once, so a
// pipe or the journal sees them live. A line of the readings comes once a minute and whenever the
// overall condition changes; with `quiet`, only the changes of condition and the count-down are
// told. The same line twice within a second is told once.
class HeadlessShell final : public Shell, public TrayIcon {
 public:
  HeadlessShell(Clock& clock, std::ostream& out, std::ostream& err)
      : clock_(clock), out_(out), err_(err) {}
  // The count-down and the condition are told from the protection's own state, the readings
  // as the form shows them.
  void Watch(const ControlCentre& centre, bool quiet = false) {
    centre_ = &centre;
    quiet_ = quiet;
  }
  static constexpr Millis kReadingsEvery{60000};
  std::function<void()> onQuit;

  bool MainFormVisible() const override { return true; }
  void BringToFront() override {}
  void ShowForAlarm() override {}
  void ShowHelp(int) override {}
  void StatusBarChanged(const std::string& text) override;
  // The sensors with a location and both fans, as the System page shows them.
  std::string ReadingsLine() const;
  void ModelChanged() override;
  // Also what this machine's adapters say (the sound player, the device rule, the power-off),
  // from any thread.
  void ReportProblem(const std::string& text) override { Line(err_, text); }
  void MarkUrgent() override {}
  void Quit() override {
    if (onQuit) onQuit();
  }
  void SetAnimate(bool) override {}
  void ShowImage0() override {}
  void ShowNoUnit(bool) override {}
  void ShowState(TrayState) override {}
  void SetHint(const std::string&) override {}

 private:
  void Line(std::ostream& to, const std::string& text);

  Clock& clock_;
  std::ostream& out_;
  std::ostream& err_;
  void TellReadings();

  const ControlCentre* centre_ = nullptr;
  bool quiet_ = false;
  std::string lastCountDown_;
  std::optional<Millis> lastReadingsAt_;
  std::optional<Condition> lastCondition_;
  // Lines come from the loop's thread and from the workers'.
  std::mutex lineMutex_;
  std::string lastLine_;
  Millis lastLineAt_{0};
};

}  // namespace glacien::unitpanel::ui
