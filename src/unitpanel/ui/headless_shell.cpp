#include "unitpanel/ui/headless_shell.h"

#include <ctime>
#include <sstream>

#include "common/local_time.h"
#include "unitpanel/core/texts.h"

namespace glacien::unitpanel::ui {

namespace {
// The count-down is told every ten seconds, and every second of the last ten.
bool WorthTelling(int seconds) {
  return seconds <= 10 || seconds % 10 == 0;
}
constexpr Millis kOnceWithin{1000};
// Without a window there is no button: how to keep the PC on, in this program's words.
constexpr const char* kHowToCancelHere =
    "To keep the PC on, run 'unitpanel --cancel-shutdown'; Ctrl+C ends the protection";
}  // namespace

void HeadlessShell::StatusBarChanged(const std::string& text) {
  if (quiet_) return;
  Line(out_, text == unitpanel::text::kHowToCancel ? kHowToCancelHere : text);
}

void HeadlessShell::Line(std::ostream& to, const std::string& text) {
  std::lock_guard lock(lineMutex_);
  const Millis now = clock_.Now();
  if (text == lastLine_ && now - lastLineAt_ < kOnceWithin) return;
  lastLine_ = text;
  lastLineAt_ = now;
  const std::time_t wall = std::chrono::system_clock::to_time_t(clock_.WallNow());
  const std::tm local = LocalTime(wall);
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  // A message box's text has lines of its own, some blank: each that says something is timed.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) to << stamp << ' ' << line << '\n';
  to.flush();
}

std::string HeadlessShell::ReadingsLine() const {
  const FormModel& f = centre_->form();
  std::string line = "Readings:";
  for (int i = 0; i < kSensorCount; ++i) {
    if (!f.Temp[i].visible) continue;
    line += (i == 0 ? " " : ", ") + f.ShowSensor[i].caption + ' ' + f.Temp[i].caption;
  }
  line += "; fans: front " + f.FanRPM1.caption + ", rear " + f.FanRPM2.caption;
  return line;
}

void HeadlessShell::TellReadings() {
  if (!centre_->lastReading()) return;  // nothing read yet
  const Condition condition = centre_->protection().verdict.overall;
  const bool changed = condition != lastCondition_;
  const Millis now = clock_.Now();
  const bool due = !lastReadingsAt_ || now - *lastReadingsAt_ >= kReadingsEvery;
  if (!changed && (!due || quiet_)) return;
  Line(out_, ReadingsLine());
  lastReadingsAt_ = now;
  lastCondition_ = condition;
}

void HeadlessShell::ModelChanged() {
  if (centre_ == nullptr) return;
  TellReadings();
  const std::optional<int> seconds = centre_->ShutdownSecondsLeft();
  const std::string caption = seconds ? centre_->form().ShutdownCountDown.caption : std::string();
  if (caption == lastCountDown_) return;
  if (!seconds || WorthTelling(*seconds)) {
    if (!seconds && !lastCountDown_.empty()) Line(out_, "The count-down to the power-off ended");
    if (seconds) Line(out_, caption);
    lastCountDown_ = caption;
  }
}

}  // namespace glacien::unitpanel::ui
