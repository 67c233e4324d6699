#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "common/clock.h"
#include "unitpanel/core/form_model.h"
#include "unitpanel/core/shell.h"

namespace glacien::unitpanel::ui {

// The control centre without a window: what the status bar would show goes to `out`, one
// line each with the local time, problems go to `err`. Lines are flushed at once, so a pipe
// or the journal sees them live.
class HeadlessShell final : public Shell, public TrayIcon {
 public:
  HeadlessShell(Clock& clock, std::ostream& out, std::ostream& err)
      : clock_(clock), out_(out), err_(err) {}
  // The count-down is told from the protection's own seconds, and its caption from the form.
  void Watch(const FormModel& form, std::function<std::optional<int>()> secondsLeft) {
    form_ = &form;
    secondsLeft_ = std::move(secondsLeft);
  }
  std::function<void()> onQuit;

  bool MainFormVisible() const override { return true; }
  void BringToFront() override {}
  void ShowForAlarm() override {}
  void ShowHelp(int) override {}
  void StatusBarChanged(const std::string& text) override;
  void ModelChanged() override;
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
  const FormModel* form_ = nullptr;
  std::function<std::optional<int>()> secondsLeft_;
  std::string lastCountDown_;
};

}  // namespace glacien::unitpanel::ui
