#include "unitpanel/ui/headless_shell.h"

#include <ctime>

#include "common/local_time.h"
#include "unitpanel/core/texts.h"

namespace glacien::unitpanel::ui {

namespace {
// The count-down is told every ten seconds, and every second of the last ten.
bool WorthTelling(int seconds) {
  return seconds <= 10 || seconds % 10 == 0;
}
// Without a window there is no button: how to keep the PC on, in this program's words.
constexpr const char* kHowToCancelHere =
    "To keep the PC on, run 'unitpanel --cancel-shutdown'; Ctrl+C ends the protection";
}  // namespace

void HeadlessShell::StatusBarChanged(const std::string& text) {
  Line(out_, text == unitpanel::text::kHowToCancel ? kHowToCancelHere : text);
}

void HeadlessShell::Line(std::ostream& to, const std::string& text) {
  const std::time_t now = std::chrono::system_clock::to_time_t(clock_.WallNow());
  const std::tm local = LocalTime(now);
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  to << stamp << ' ' << text << std::endl;
}

void HeadlessShell::ModelChanged() {
  if (form_ == nullptr || !secondsLeft_) return;
  const std::optional<int> seconds = secondsLeft_();
  const std::string caption = seconds ? form_->ShutdownCountDown.caption : std::string();
  if (caption == lastCountDown_) return;
  if (!seconds || WorthTelling(*seconds)) {
    if (!seconds && !lastCountDown_.empty()) Line(out_, "The count-down to the power-off ended");
    if (seconds) Line(out_, caption);
    lastCountDown_ = caption;
  }
}

}  // namespace glacien::unitpanel::ui
