#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/dialogs.h"

namespace glacien::unitpanel {

// The question the size watch asks about a big operation log, with every text it shows.
struct ClearLogQuestion {
  std::string caption;
  std::string group;
  std::string message1;
  std::string message2;
  std::string ok, remindLater, cancel;
};

// The interval after which the question comes back.
struct ReminderQuestion {
  std::string caption;
  std::string label;
  std::vector<std::string> intervals;
  std::string ok, cancel;
};

// The two modal dialogs of the log-size watch. Whatever closes a dialog without its "&Ok"
// (its "&Cancel", Escape, the title bar) is an answer that changes nothing.
class LogSizeDialogs {
 public:
  enum class ClearAnswer { kClear, kRemindLater, kLeave };

  virtual ~LogSizeDialogs() = default;
  virtual ClearAnswer AskToClear(const ClearLogQuestion& question) = 0;
  // The index of the interval chosen with "&Ok"; nothing otherwise.
  virtual std::optional<int> AskWhenToRemind(const ReminderQuestion& question) = 0;
};

// Without a window nobody can answer: the log stays and nothing is written, and the question
// is told as a message.
class UnattendedLogSizeDialogs final : public LogSizeDialogs {
 public:
  explicit UnattendedLogSizeDialogs(Dialogs& dialogs) : dialogs_(dialogs) {}
  ClearAnswer AskToClear(const ClearLogQuestion& q) override {
    dialogs_.ShowMessage(q.caption + ": " + q.message1 + " " + q.message2 +
                         " (no one to answer; the log stays)");
    return ClearAnswer::kLeave;
  }
  std::optional<int> AskWhenToRemind(const ReminderQuestion&) override { return std::nullopt; }

 private:
  Dialogs& dialogs_;
};

}  // namespace glacien::unitpanel
