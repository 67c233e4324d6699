#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "common/clock.h"
#include "common/dialogs.h"
#include "unitpanel/core/cpu_cells.h"
#include "unitpanel/core/disk_worker.h"
#include "unitpanel/core/form_model.h"
#include "unitpanel/core/launcher.h"
#include "unitpanel/core/log_manager.h"
#include "unitpanel/core/log_size_dialogs.h"
#include "unitpanel/core/protection.h"
#include "unitpanel/core/settings_store.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

// Where the logs live and what writes and shows them; the front end's part of the records.
struct LogPorts {
  Launcher& launcher;
  LogFiles& files;
  // Writing, trimming and clearing run here, in order.
  DiskWorker& disk;
  // Asks about a big operation log.
  LogSizeDialogs& questions;
  std::filesystem::path folder;
  TimestampText timestampText = LocalTimestampText;
};

// Days since 30 December 1899 in local time, the fraction being the time of day: the date
// format of "Next Remind".
double ToDayCount(std::chrono::system_clock::time_point moment);

// The operation and error logs, their buttons, and the size watch: the error log is trimmed
// whenever a record takes it past its limit, the operation log's question comes once a run.
class Records {
 public:
  static constexpr int64_t kErrorLogLimitKb = 50;
  static constexpr int64_t kOperationLogLimitKb = 500;
  // A trim leaves three quarters of the limit, so that the records after it do not trim again at
  // once.
  static constexpr uint64_t kTrimmedErrorLogBytes = kErrorLogLimitKb * 1000 * 3 / 4;
  static constexpr double kNever = -1.0;

  // What a record holds, and where the records' messages go.
  struct Parts {
    const FormModel& form;
    const Sensors& sensors;
    const StoredPackets& stored;
    // Whether the unit answers with readings: the last ones are not recorded as current while it
    // does not.
    const Connection& connection;
    const CpuCells& cells;
    // Line 1's alternation; its interval is recorded.
    const Timer& displayIntervalTimer;
    StatusMessages& messages;
    SettingsStore& store;
    Clock& clock;
    // Failures on the disk worker come back to the GUI thread here, as "Error: " messages.
    EventQueue& events;
    Dialogs& dialogs;
  };
  Records(const Parts& parts, const LogPorts& logs);

  // Creates both logs (creation step 3) and drops a record a crash left unfinished.
  void CreateLogs();
  void WriteOperationRecord();
  void WriteErrorRecord();
  void ViewLogButtonClick();
  void ErrorViewButtonClick();
  void ClearLogButtonClick();
  void CheckLogSizes();

  LogManager* errorLog() { return errorLog_.get(); }
  const LogManager* errorLog() const { return errorLog_.get(); }
  LogManager* operationLog() { return operationLog_.get(); }

 private:
  PromData Snapshot() const;
  void Append(const std::shared_ptr<LogManager>& log);
  void View(LogManager* log);
  // Runs `work` on the disk worker; a failure is shown on the GUI thread.
  void OnDisk(std::function<void()> work);
  void TrimErrorLogPastItsLimit();
  void RemoveOperationLog();
  // The clearing question; true when the user chose to clear.
  bool AskToClear(int64_t sizeKb);

  Parts p_;
  Launcher& launcher_;
  LogFiles& files_;
  DiskWorker& disk_;
  LogSizeDialogs& questions_;
  std::filesystem::path folder_;
  TimestampText timestampText_;
  // Shared with the work still queued on the disk worker.
  std::shared_ptr<LogManager> errorLog_;
  std::shared_ptr<LogManager> operationLog_;
  bool DialogOpen = false;
  bool ClearLogCancelled = true;
};

}  // namespace glacien::unitpanel
