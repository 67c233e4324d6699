/*
 * Builds snapshots of the panel's state as PromData records and appends them to an operation log
 * and an error log, each a LogManager made by CreateLogs. Every disk step (repair, append, trim,
 * removal) goes through OnDisk onto the disk worker, and its failures come back through the event
 * queue as "Error: " messages. The error log is trimmed after each error record and at each size
 * check. A too-big operation log instead raises a question, whose "remind me later" answer is
 * stored as a day count under "Next Remind".
 */
#include "unitpanel/core/records.h"

#include <ctime>
#include <system_error>

#include "common/guard.h"
#include "common/local_time.h"
#include "common/utf8_path.h"
#include "unitpanel/core/parse.h"
#include "unitpanel/core/settings_names.h"

namespace glacien::unitpanel {

namespace {

// Every record carries this fixed heater effect.
constexpr int kHeaterEffect = 100;
// With no "Next Remind" stored, a date this far back makes the question due at once.
constexpr double kOverdueDays = 1000.0;
constexpr const char* kLogCleared = "Log Cleared";
constexpr const char* kLogClearCanceled = "Log clear canceled";
constexpr const char* kOk = "&Ok";
constexpr const char* kCancel = "&Cancel";
// Index i here matches kReminderDays[i]; index 5, "Never", has no day count and is caught by
// kReminderNever before any lookup.
const std::vector<std::string> kReminderIntervals = {"1 day",  "2 days",  "3 days",
                                                     "1 week", "1 Month", "Never"};
constexpr double kReminderDays[] = {1.0, 2.0, 3.0, 7.0, 30.0};
constexpr int kReminderNever = 5;

// Days from 1 January 1970 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts the year from 1 March, so a leap day falls at the end of the year; January and February
  // belong to the year before.
  y -= m <= 2;
  // Rounds down for negative years, so each era is 400 whole years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from 1 March: 1 January gives (153*10+2)/5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Traced for 1 January 1970: y=1969, era=4, yoe=369, doe=135080, and 4*146097+135080-719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

double ToDayCount(std::chrono::system_clock::time_point moment) {
  const std::time_t t = std::chrono::system_clock::to_time_t(moment);
  const std::tm local = LocalTime(t);
  // DaysFromCivil(1899,12,30) is -25569, so 1 January 1970 gives 25569.
  const int64_t days = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) -
                       DaysFromCivil(1899, 12, 30);
  // Taken from the local broken-down time, not UTC; at 18:00 the fraction is 64800/86400 = 0.75.
  const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  return static_cast<double>(days) + seconds / 86400.0;
}

Records::Records(const Parts& parts, const LogPorts& logs)
    : p_(parts),
      launcher_(logs.launcher),
      files_(logs.files),
      disk_(logs.disk),
      questions_(logs.questions),
      folder_(logs.folder),
      timestampText_(logs.timestampText) {}

void Records::CreateLogs() {
  // Both logs share the file port and the timestamp format.
  errorLog_ = std::make_shared<LogManager>(folder_ / kErrorLogName, files_, timestampText_);
  operationLog_ = std::make_shared<LogManager>(folder_ / kOperationLogName, files_, timestampText_);
  // The repairs are queued first, so they run before any append queued later.
  for (const auto& log : {errorLog_, operationLog_}) OnDisk([log] { log->Repair(); });
}

void Records::OnDisk(std::function<void()> work) {
  // Parts holds references, so the task captures the referred queue and dialogs, not this object.
  disk_.Run([work = std::move(work), &events = p_.events, &dialogs = p_.dialogs] {
    std::string failure;
    try {
      work();
      // Success posts nothing.
      return;
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown failure";
    }
    // The message is shown on the GUI thread, not on the worker; failure is copied into the post.
    events.Post([&dialogs, failure] { dialogs.ShowMessage(kErrorPrefix + failure); });
  });
}

namespace {
// Any exception from ParseDecimal yields the fallback instead.
int32_t DecimalOr(const std::string& text, int32_t fallback) {
  try {
    return ParseDecimal(text);
  } catch (const std::exception&) {
    return fallback;
  }
}
}  // namespace

PromData Records::Snapshot() const {
  const FormModel& f = p_.form;
  PromData r;
  r.timestamp = p_.clock.WallNow();
  r.cpuSpeed = p_.cells.speed.load();
  r.cpuLoad = p_.cells.load.load();
  r.sensors = p_.sensors;
  // Readings count as current only while connected.
  r.hasReadings = p_.connection == Connection::kConnected;
  r.rearFan = p_.stored.liveStatus.rearFanSpeed;
  r.frontFan = p_.stored.liveStatus.frontFanSpeed;
  r.displayLine1 = f.PrimaryTextComboBox.text;
  r.displayLine2 = f.SecondaryTextComboBox.text;
  r.displayInterval = static_cast<int32_t>(p_.displayIntervalTimer.Interval().count());
  r.warningHandling = f.WarningHandlingComboBox.text;
  // A display field that holds no number must not cost the record: the unit's own value then.
  r.bootTemperature =
      DecimalOr(f.BootTempComboBox.text, p_.stored.fanSettings.bootTemperature / 10);
  r.heaterEffect = kHeaterEffect;
  r.operationHours = DecimalOr(f.OperHours.caption, p_.stored.unitConfig.operationHours);
  r.status = f.SystemStatPanel.caption;
  return r;
}

void Records::Append(const std::shared_ptr<LogManager>& log) {
  Guarded(p_.dialogs, [&] {
    const PromData record = Snapshot();  // a caption that is no number stops it here
    // The snapshot is taken even with no log, then dropped.
    if (log == nullptr) return;
    // The record is copied into the task, and the shared pointer keeps the manager alive while it
    // waits.
    OnDisk([log, record] { log->Append(record); });
    // A warning that lasts adds a record every poll; a monitor that runs for weeks must not
    // wait for its next start to shorten the log.
    if (log == errorLog_) TrimErrorLogPastItsLimit();
  });
}

void Records::WriteOperationRecord() {
  Append(operationLog_);
}

void Records::WriteErrorRecord() {
  Append(errorLog_);
}

void Records::TrimErrorLogPastItsLimit() {
  // A copy, so the queued check holds its own reference.
  std::shared_ptr<LogManager> log = errorLog_;
  if (log == nullptr) return;
  // Looked at after the append, on the disk worker's turn.
  OnDisk([log] {
    // Past 50 kb the log is cut to 37500 bytes, leaving room before the next trim.
    if (log->SizeKb() > kErrorLogLimitKb) log->TrimTo(kTrimmedErrorLogBytes);
  });
}

void Records::RemoveOperationLog() {
  // The file name is taken now, on the GUI thread; callers have already checked that the log
  // exists.
  OnDisk([file = operationLog_->FileName()] {
    std::error_code ignored;
    // The error_code form does not throw, so a file already gone is no failure.
    std::filesystem::remove(PathFromUtf8(file), ignored);
  });
}

void Records::View(LogManager* log) {
  if (log == nullptr) return;
  Guarded(p_.dialogs, [&] {
    // An empty text means the log was shown.
    const std::string problem = log->View(launcher_);
    if (!problem.empty()) p_.dialogs.ShowMessage(kErrorPrefix + problem);
  });
}

void Records::ViewLogButtonClick() {
  View(operationLog_.get());
}

void Records::ErrorViewButtonClick() {
  View(errorLog_.get());
}

void Records::ClearLogButtonClick() {
  if (operationLog_ == nullptr) return;
  Guarded(p_.dialogs, [&] {
    // A refusal removes nothing and posts no message.
    if (!p_.dialogs.Confirm("Confirm Delete", "Are you sure, you want to Clear the operation log?"))
      return;
    RemoveOperationLog();
    // The message comes at once, before the queued removal has run.
    p_.messages.push_back(kLogCleared);
  });
}

bool Records::AskToClear(int64_t sizeKb) {
  const ClearLogQuestion question{
      "Clear log file",
      "Log Clearing",
      "Your operation log is getting big (" + std::to_string(sizeKb) + "kb).",
      "Do you want to clear it now?",
      kOk,
      "&Remind me later",
      kCancel};
  switch (questions_.AskToClear(question)) {
    case LogSizeDialogs::ClearAnswer::kClear:
      // The answer is kept in the member, and the return value is its negation.
      ClearLogCancelled = false;
      break;
    case LogSizeDialogs::ClearAnswer::kRemindLater: {
      // "Next Remind" is written only for an interval taken with "&Ok".
      const std::optional<int> choice = questions_.AskWhenToRemind(
          {"Remind me later", "Remind me again in:", kReminderIntervals, kOk, kCancel});
      // No choice, or one out of range, writes nothing: the stored date or its absence stays.
      // Choice 3, "1 week", stores now + 7.0.
      if (choice && *choice >= 0 && *choice < static_cast<int>(kReminderIntervals.size())) {
        double next = ToDayCount(p_.clock.WallNow());
        if (*choice == kReminderNever)
          next = kNever;
        else
          next += kReminderDays[*choice];
        p_.store.WriteDateTime(setting::kNextRemind, next);
      }
      // Reminding later counts as not clearing, like leaving.
      ClearLogCancelled = true;
      break;
    }
    case LogSizeDialogs::ClearAnswer::kLeave:  // "&Cancel", Escape or the title bar
      ClearLogCancelled = true;
      break;
  }
  return !ClearLogCancelled;
}

void Records::CheckLogSizes() {
  // Both logs must exist; before CreateLogs the check does nothing.
  if (errorLog_ == nullptr || operationLog_ == nullptr) return;
  // The error log is checked on every call, whatever the operation log's size.
  TrimErrorLogPastItsLimit();
  // While the question is open, a further check asks nothing.
  if (operationLog_->SizeKb() <= kOperationLogLimitKb || DialogOpen) return;

  const double now = ToDayCount(p_.clock.WallNow());
  double next = now - kOverdueDays;
  try {
    if (p_.store.ValueExists(setting::kNextRemind))
      next = p_.store.ReadDateTime(setting::kNextRemind);
  } catch (const std::exception& e) {
    // A stored value that cannot be read skips the question this time.
    p_.dialogs.ShowMessage(e.what());
    return;
  }
  // "Never" means never: the question does not come back.
  if (next == kNever || !(next < now)) return;
  Guarded(p_.dialogs, [&] {
    DialogOpen = true;
    // The size is read again for the question's text.
    const bool clear = AskToClear(operationLog_->SizeKb());
    if (clear) {
      RemoveOperationLog();
      p_.messages.push_back(kLogCleared);
    } else {
      p_.messages.push_back(kLogClearCanceled);
    }
    DialogOpen = false;
  });
}

}  // namespace glacien::unitpanel
