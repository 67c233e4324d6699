#pragma once

#include <string>
#include <vector>

#include "unitpanel/core/mail_system.h"

namespace glacien::platform {

// The whole MIME message handed to sendmail: a text part and the file as a base64 attachment.
// Null-free header fields are the caller's duty (SendmailMailSystem checks them).
std::string ComposeMimeMessage(const std::string& to, const std::string& subject,
                               const std::string& noteText, const std::string& attachmentName,
                               const std::string& attachmentBytes);
std::string Base64(const std::string& bytes);

// Mail through the local mail system's sendmail interface (msmtp, postfix, exim ...). There is no
// session: logon and logoff do nothing.
class SendmailMailSystem final : public unitpanel::MailSystem {
 public:
  explicit SendmailMailSystem(std::string sendmail = "/usr/sbin/sendmail",
                              std::vector<std::string> extraArguments = {});

  std::vector<std::string> Load() override;
  int32_t Logon(bool) override { return unitpanel::mail::kSuccess; }
  unitpanel::MailResult SendMail(const unitpanel::MailMessage& message) override;
  void Logoff() override {}

 private:
  std::string sendmail_;
  std::vector<std::string> extraArguments_;
};

}  // namespace glacien::platform
