/*
 * Mails the error log as an error report and reports each step as a status line. A button click
 * passes the file and recipient to the StatusMessages form of SendMailReport. That form wraps the
 * queue in a Progress callback, and the callback form loads the mail system, logs on, sends
 * through MapiSendFile and logs off. The outcome of each attempt is kept in outcome_ and sent_.
 * The two text functions turn Simple MAPI result codes into status texts, and ReadReportAddress
 * picks the recipient from settings or falls back to the built-in address.
 */
#include "unitpanel/core/mail_report.h"

#include <filesystem>

#include "common/guard.h"
#include "common/utf8_path.h"

namespace glacien::unitpanel {

std::string ReadReportAddress(SettingsStore& store) {
  // A missing value and an empty string both give the default address.
  if (!store.ValueExists(kReportAddressValue)) return kDefaultReportAddress;
  const std::string address = store.ReadString(kReportAddressValue);
  return address.empty() ? kDefaultReportAddress : address;
}

std::string LogonFailureText(int32_t code) {
  // kFailure and any code not listed here fall to the default text.
  switch (code) {
    case mail::kUserAbort:
      return "User requested to cancel mail";
    case mail::kLoginFailure:
      return "Invalid Mail Logon";
    case mail::kInsufficientMemory:
      return "Insufficient memory available.  Close some applications before attempting to "
             "transmit again.";
    case mail::kTooManySessions:
      return "Mail system busy.  Try to transmit later";
    default:
      return "Unknown Mail System Failure";
  }
}

std::string SendFailureText(const MailResult& result) {
  // The three attachment codes share one text, as do the three recipient codes. For
  // kDeliveryFailed, a detail "exit 75" gives "Mail system could not send the message: exit 75";
  // with no detail the text ends at "message".
  switch (result.code) {
    case mail::kUserAbort:
      return "User Requested Mail Cancel";
    case mail::kLoginFailure:
      return "Not Logged In";
    case mail::kInsufficientMemory:
      return "Not enough memory to send a message";
    case mail::kTooManyFiles:
    case mail::kAttachmentNotFound:
    case mail::kAttachmentOpenFailure:
      return "Unable to attach file";
    case mail::kTooManyRecipients:
    case mail::kUnknownRecipient:
    case mail::kAmbiguousRecipient:
      return "Unable to resolve address";
    case mail::kBadRecipientType:
      return "Unknown recipient type";
    case mail::kTextTooLarge:
      return "Too much Message Text";
    case mail::kDeliveryFailed:
      return "Mail system could not send the message" +
             (result.detail.empty() ? std::string() : ": " + result.detail);
    default:
      return "Undefined Failure";
  }
}

void MailReport::SendButtonClick(const std::string* errorLogFileName, const std::string& recipient,
                                 StatusMessages& messages) {
  Guarded(dialogs_, [&] {
    // A null file name returns before any mail step, so lastOutcome and lastSent keep the values
    // of the previous attempt.
    if (!errorLogFileName) return;
    SendMailReport(kReportSubject, recipient, kReportNoteText, *errorLogFileName, &messages);
  });
}

void MailReport::SendMailReport(const std::string& subject, const std::string& recipient,
                                const std::string& noteText, const std::string& filePath,
                                StatusMessages* messages) {
  // The queue pointer may be null; the steps still run and only their lines are dropped.
  SendMailReport(subject, recipient, noteText, filePath, [messages](const std::string& line) {
    if (messages) messages->push_back(line);
  });
}

void MailReport::SendMailReport(const std::string& subject, const std::string& recipient,
                                const std::string& noteText, const std::string& filePath,
                                const Progress& progress) {
  // Both are reset first so that they describe only this attempt, even when it stops at Load.
  outcome_.clear();
  sent_ = false;
  progress("Initializing Mail Interface");
  const auto missing = mail_.Load();
  // Every missing piece is reported, but outcome_ keeps only the first. No logon is tried and
  // Logoff is not called.
  if (!missing.empty()) {
    for (const auto& text : missing) progress(kMailErrorPrefix + text);
    outcome_ = kMailErrorPrefix + missing.front();
    return;
  }
  progress("Complete Logging in to the Mail System");
  // A silent logon is tried first, and the user may be asked only when it fails. A failure of the
  // second try is reported but does not stop the send.
  if (mail_.Logon(false) != mail::kSuccess) {
    const int32_t second = mail_.Logon(true);
    if (second != mail::kSuccess) progress(kMailErrorPrefix + LogonFailureText(second));
  }
  // The send is tried whatever the logon gave; the mail system then says what is wrong.
  progress("Logged In");
  progress("Sending File");
  const MailResult sent = MapiSendFile(recipient, subject, noteText, filePath);
  // sent_ is true only for kSuccess; any other code becomes an outcome with the error prefix.
  sent_ = sent.code == mail::kSuccess;
  outcome_ = sent_ ? "File sent" : kMailErrorPrefix + SendFailureText(sent);
  progress(outcome_);
  progress("Logging off the Mail System");
  // Logoff follows every send attempt, including one made after a failed logon.
  mail_.Logoff();
}

MailResult MailReport::MapiSendFile(const std::string& recipient, const std::string& subject,
                                    const std::string& noteText, const std::string& filePath) {
  const std::string address =
      recipient.find('@') != std::string::npos ? "SMTP:" + recipient : recipient;
  MailMessage message;
  message.subject = subject;
  message.noteText = noteText;
  message.recipientName = address;
  message.recipientAddress = address;
  message.attachmentPath = filePath;
  // absolute resolves a relative path against the current directory; the recipient then sees only
  // its last component.
  message.attachmentName =
      Utf8FromPath(std::filesystem::absolute(PathFromUtf8(filePath)).filename());
  return mail_.SendMail(message);
}

void MailReport::AddMailError(const std::string& text, StatusMessages* messages) {
  // A null queue drops the text.
  if (messages) messages->push_back(kMailErrorPrefix + text);
}

}  // namespace glacien::unitpanel
