#include "unitpanel/ui/headless_shell.h"

#include <ctime>

#include "common/local_time.h"

namespace glacien::unitpanel::ui {

namespace {
// The count-down is told every ten seconds, and every second of the last ten.
bool WorthTelling(const std::string& caption) {
  const auto digits = caption.find_first_of("0123456789");
  if (digits == std::string::npos) return false;
  const int seconds = std::atoi(caption.c_str() + digits);
  return seconds <= 10 || seconds % 10 == 0;
}
}  // namespace

void HeadlessShell::Line(std::ostream& to, const std::string& text) {
  const std::time_t now = std::chrono::system_clock::to_time_t(clock_.WallNow());
  const std::tm local = LocalTime(now);
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  to << stamp << ' ' << text << std::endl;
}

void HeadlessShell::ModelChanged() {
  if (form_ == nullptr) return;
  const Panel& countDown = form_->ShutdownCountDown;
  const std::string caption = countDown.visible ? countDown.caption : std::string();
  if (caption == lastCountDown_) return;
  if (caption.empty() || WorthTelling(caption)) {
    if (caption.empty() && !lastCountDown_.empty()) Line(out_, "Protective shutdown cancelled");
    if (!caption.empty()) Line(out_, caption);
    lastCountDown_ = caption;
  }
}

}  // namespace glacien::unitpanel::ui
