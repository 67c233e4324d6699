#pragma once

#include <functional>
#include <string>

#include "common/dialogs.h"
#include "unitpanel/core/mail_system.h"
#include "unitpanel/core/settings_store.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

inline constexpr const char* kReportSubject = "Error.log";
inline constexpr const char* kReportNoteText = "This is an autosent error report";
inline constexpr const char* kMailErrorPrefix = "Error sending mail: ";
// The setting that holds where error reports go, and where they go when it is not set.
inline constexpr const char* kReportAddressValue = "Error Report Address";
inline constexpr const char* kDefaultReportAddress = "support@glacien.example";

// The configured recipient of error reports. A value of the wrong type throws SettingsError.
std::string ReadReportAddress(SettingsStore& store);

// Status texts for the codes of the logon step and of the send step.
std::string LogonFailureText(int32_t code);
std::string SendFailureText(const MailResult& result);

// The "Report" button: mails the error log, reporting each step in the status-bar queue.
class MailReport {
 public:
  MailReport(MailSystem& mail, Dialogs& dialogs) : mail_(mail), dialogs_(dialogs) {}

  // `errorLogFileName` is null while the logs do not exist; then nothing happens.
  void SendButtonClick(const std::string* errorLogFileName, const std::string& recipient,
                       StatusMessages& messages);
  void SendMailReport(const std::string& subject, const std::string& recipient,
                      const std::string& noteText, const std::string& filePath,
                      StatusMessages* messages);
  // The same, each step told to `progress`, on the thread that sends.
  using Progress = std::function<void(const std::string& line)>;
  void SendMailReport(const std::string& subject, const std::string& recipient,
                      const std::string& noteText, const std::string& filePath,
                      const Progress& progress);
  MailResult MapiSendFile(const std::string& recipient, const std::string& subject,
                          const std::string& noteText, const std::string& filePath);
  static void AddMailError(const std::string& text, StatusMessages* messages);
  // How the last report ended: "File sent" or the error that stopped it ("" before the first).
  const std::string& lastOutcome() const { return outcome_; }
  bool lastSent() const { return sent_; }

 private:
  MailSystem& mail_;
  Dialogs& dialogs_;
  std::string outcome_;
  bool sent_ = false;
};

}  // namespace glacien::unitpanel
