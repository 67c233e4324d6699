#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glacien::unitpanel {

// Result codes of the mail steps. The numbers are Simple MAPI's, which the status texts are keyed
// by; mail systems without such codes map their failures onto them where one fits.
namespace mail {
inline constexpr int32_t kSuccess = 0;
inline constexpr int32_t kUserAbort = 1;
inline constexpr int32_t kFailure = 2;
inline constexpr int32_t kLoginFailure = 3;
inline constexpr int32_t kInsufficientMemory = 5;
inline constexpr int32_t kTooManySessions = 8;
inline constexpr int32_t kTooManyFiles = 9;
inline constexpr int32_t kTooManyRecipients = 10;
inline constexpr int32_t kAttachmentNotFound = 11;
inline constexpr int32_t kAttachmentOpenFailure = 12;
inline constexpr int32_t kUnknownRecipient = 14;
inline constexpr int32_t kBadRecipientType = 15;
inline constexpr int32_t kTextTooLarge = 18;
inline constexpr int32_t kAmbiguousRecipient = 21;
// Beyond Simple MAPI: the mail system took the message but could not pass it on (a local
// sendmail that ends with an error). The result's detail says why.
inline constexpr int32_t kDeliveryFailed = 1000;
}  // namespace mail

// One message with one recipient and one attached file.
struct MailMessage {
  std::string subject;
  std::string noteText;
  std::string recipientName;
  // "SMTP:" followed by an Internet address, or an address in the mail system's own form.
  std::string recipientAddress;
  std::string attachmentPath;  // as given; read by the mail system
  std::string attachmentName;  // the name the recipient sees
};

struct MailResult {
  int32_t code = mail::kSuccess;
  std::string detail;  // the mail system's own words, where it has any
};

// The PC's mail system: load, log on, send, log off, one report at a time on the GUI thread.
class MailSystem {
 public:
  virtual ~MailSystem() = default;
  // Makes the mail system ready. Empty when it is; otherwise one text per missing piece, each
  // shown after "Error sending mail: ".
  virtual std::vector<std::string> Load() = 0;
  // With `allowUserInterface` the mail system may ask the user (a logon dialog). Returns a code.
  virtual int32_t Logon(bool allowUserInterface) = 0;
  // Sends without showing a compose window.
  virtual MailResult SendMail(const MailMessage& message) = 0;
  virtual void Logoff() = 0;
};

}  // namespace glacien::unitpanel
