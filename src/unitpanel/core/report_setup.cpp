#include "unitpanel/core/report_setup.h"

#include "common/guard.h"
#include "unitpanel/core/centre_context.h"
#include "unitpanel/core/mail_report.h"

namespace glacien::unitpanel {

namespace {
std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}
}  // namespace

void ReportSetup::LoadReportAddress() {
  c_.form.ReportAddressEdit.text = kDefaultReportAddress;
  Guarded(c_.dialogs(),
          [&] { c_.form.ReportAddressEdit.text = ReadReportAddress(c_.ports.store); });
}

void ReportSetup::ReportAddressEditExit() {
  Guarded(c_.dialogs(), [&] {
    std::string address = Trimmed(c_.form.ReportAddressEdit.text);
    if (address.empty()) address = kDefaultReportAddress;
    c_.form.ReportAddressEdit.text = address;
    const bool stored = c_.ports.store.ValueExists(kReportAddressValue) &&
                        c_.ports.store.ReadString(kReportAddressValue) == address;
    if (!stored) c_.ports.store.WriteString(kReportAddressValue, address);
  });
}

void ReportSetup::ReportButtonClick(MailReport& mail, const std::string* errorLogFileName) {
  if (errorLogFileName == nullptr) return;
  const std::string address = c_.form.ReportAddressEdit.text;
  mail.SendButtonClick(errorLogFileName, address, c_.messages);
  Label& outcome = c_.form.ReportOutcomeLabel;
  if (mail.lastOutcome().empty()) return;  // an unexpected error, already shown
  outcome.caption = "Report to " + address + ": " + mail.lastOutcome();
  outcome.font = mail.lastSent() ? colour::kGreen : colour::kRed;
}

void ReportSetup::DismissReportOutcomeClick() {
  c_.form.ReportOutcomeLabel = Label{};
}

}  // namespace glacien::unitpanel
