#pragma once

#include "unitpanel/core/log_size_dialogs.h"

class QWidget;

namespace glacien::unitpanel::ui {

// The log-size watch's two dialogs as windows of their own: the clearing question with its
// three buttons, and the reminder's list of intervals with "&Ok" and "&Cancel". Escape and the
// title bar's close button cancel, as the dialogs' "&Cancel" does.
class QtLogSizeDialogs final : public LogSizeDialogs {
 public:
  explicit QtLogSizeDialogs(QWidget* parent) : parent_(parent) {}
  ClearAnswer AskToClear(const ClearLogQuestion& question) override;
  std::optional<int> AskWhenToRemind(const ReminderQuestion& question) override;

 private:
  QWidget* parent_;
};

}  // namespace glacien::unitpanel::ui
