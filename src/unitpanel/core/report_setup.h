#pragma once

#include <memory>
#include <string>

#include "common/clock.h"
#include "common/dialogs.h"
#include "unitpanel/core/form_model.h"
#include "unitpanel/core/settings_store.h"
#include "unitpanel/core/shell.h"
#include "unitpanel/core/unit_records.h"

namespace glacien {
class Worker;
}

namespace glacien::unitpanel {

class MailReport;

// The error report's place on the Misc. page: where reports go, and how the last one ended,
// shown until the user has read it. The mail system may keep a report for a long while (a slow
// relay, a logon dialog), so it is sent on a worker: the poll and the window go on meanwhile,
// and each step reaches the status bar and the page through the event queue.
class ReportSetup {
 public:
  // How long the user waits for an outcome; the mail system's own answer, when it comes later
  // still, takes its place.
  static constexpr Millis kDeadline{30000};

  struct Parts {
    FormModel& form;
    StatusMessages& messages;
    SettingsStore& store;
    Dialogs& dialogs;
    TimerService& timers;
    EventQueue& events;
    // Null: the report is sent on the loop's thread (tests in virtual time).
    Worker* worker;
    Shell& shell;
  };
  explicit ReportSetup(const Parts& parts);
  ~ReportSetup();
  ReportSetup(const ReportSetup&) = delete;
  ReportSetup& operator=(const ReportSetup&) = delete;

  // The stored address into its field; a stored value of the wrong type is shown as an error and
  // the field keeps the default.
  void LoadReportAddress();
  // The user left the address field: it is stored at once (blank: the default again).
  void ReportAddressEditExit();
  // Mails the error log (null while there is none) to the address in the field and shows the
  // outcome. While the mail system still has the last report, no second one is started.
  // `mail` outlives every send it is given.
  void ReportButtonClick(MailReport& mail, const std::string* errorLogFileName);
  void DismissReportOutcomeClick();
  // Whether the mail system still has a report of ours.
  bool Sending() const;

  static std::string NoAnswerText();
  static constexpr const char* kStillSending = "The mail system is still busy with the last report";

 private:
  struct State;
  Parts p_;
  // Shared with the worker's posts and the deadline; they find it gone once this is.
  std::shared_ptr<State> state_;
};

}  // namespace glacien::unitpanel
