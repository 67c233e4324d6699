#pragma once

#include <string>

#include "common/dialogs.h"
#include "unitpanel/core/form_model.h"
#include "unitpanel/core/settings_store.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

class MailReport;

// The error report's place on the Misc. page: where reports go, and how the last one ended,
// shown until the user has read it.
class ReportSetup {
 public:
  struct Parts {
    FormModel& form;
    StatusMessages& messages;
    SettingsStore& store;
    Dialogs& dialogs;
  };
  explicit ReportSetup(const Parts& parts) : p_(parts) {}

  // The stored address into its field; a stored value of the wrong type is shown as an error and
  // the field keeps the default.
  void LoadReportAddress();
  // The user left the address field: it is stored at once (blank: the default again).
  void ReportAddressEditExit();
  // Mails the error log (null while there is none) to the address in the field and shows the
  // outcome.
  void ReportButtonClick(MailReport& mail, const std::string* errorLogFileName);
  void DismissReportOutcomeClick();

 private:
  Parts p_;
};

}  // namespace glacien::unitpanel
