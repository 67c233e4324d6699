#include "unitpanel/core/report_setup.h"

#include "common/guard.h"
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
  p_.form.ReportAddressEdit.text = kDefaultReportAddress;
  Guarded(p_.dialogs, [&] { p_.form.ReportAddressEdit.text = ReadReportAddress(p_.store); });
}

void ReportSetup::ReportAddressEditExit() {
  Guarded(p_.dialogs, [&] {
    std::string address = Trimmed(p_.form.ReportAddressEdit.text);
    if (address.empty()) address = kDefaultReportAddress;
    p_.form.ReportAddressEdit.text = address;
    const bool stored = p_.store.ValueExists(kReportAddressValue) &&
                        p_.store.ReadString(kReportAddressValue) == address;
    if (!stored) p_.store.WriteString(kReportAddressValue, address);
  });
}

void ReportSetup::ReportButtonClick(MailReport& mail, const std::string* errorLogFileName) {
  if (errorLogFileName == nullptr) return;
  const std::string address = p_.form.ReportAddressEdit.text;
  mail.SendButtonClick(errorLogFileName, address, p_.messages);
  Label& outcome = p_.form.ReportOutcomeLabel;
  if (mail.lastOutcome().empty()) return;  // an unexpected error, already shown
  outcome.caption = "Report to " + address + ": " + mail.lastOutcome();
  outcome.font = mail.lastSent() ? colour::kGreen : colour::kRed;
}

void ReportSetup::DismissReportOutcomeClick() {
  p_.form.ReportOutcomeLabel = Label{};
}

}  // namespace glacien::unitpanel
