/*
 * Sends a mail with one file attached by piping a complete MIME message to a sendmail-compatible
 * program. SendMail first removes an "SMTP:" prefix from the address and refuses header fields
 * that hold control characters. It then reads the attachment through a descriptor that refuses
 * symlinks and anything but a regular file. ComposeMimeMessage builds the message from a base64
 * note part and a base64 attachment part, and RunProgram feeds it on standard input with "-t -i".
 * Load only checks that the program can be executed, and no session is kept between calls.
 */
#include "platform/linux/system/sendmail_mail_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cctype>
#include <sstream>

#include "platform/linux/system/program_runner.h"

namespace glacien::platform {

namespace mail = unitpanel::mail;

namespace {

// A recipient given as "SMTP:name@host" loses this prefix before use; any other address is used as
// it stands.
constexpr const char* kAddressType = "SMTP:";
constexpr const char* kBoundary = "=_glacien_report_part";
// A mail relay that does not answer must not hold the window for ever.
constexpr int kSendTimeoutMs = 60000;

// Header fields come from settings and file names: a line break in one would let it add headers
// of its own.
bool SafeHeaderText(const std::string& text) {
  // Rejects every C0 control character and DEL, which covers CR, LF, tab and NUL; bytes from 0x80
  // upward pass, so UTF-8 text is allowed here.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Stricter than SafeHeaderText because it also rejects bytes above 0x7E, so any UTF-8 character
// sends the text down the encoded path.
bool IsPlainAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// RFC 2047 for subjects that are not plain ASCII.
std::string EncodedWord(const std::string& text) {
  // For example, "Report" stays as it is, while a subject containing "é" becomes "=?UTF-8?B?"
  // followed by the base64 of all its bytes and "?=" as a single encoded word.
  return IsPlainAscii(text) ? text : "=?UTF-8?B?" + Base64(text) + "?=";
}

// RFC 2231 for file names that cannot sit in a quoted string.
std::string FileNameParameter(const std::string& name) {
  // A quote or backslash would end or escape the quoted string, so such names also take the
  // percent-encoded form.
  if (IsPlainAscii(name) && name.find_first_of("\"\\") == std::string::npos) {
    return "filename=\"" + name + "\"";
  }
  static const char* kHex = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : name) {
    // Under the default C locale, bytes above 0x7F are not alphanumeric, so every byte of a UTF-8
    // character is percent-encoded.
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      // High nibble, then low nibble: "é" (0xC3 0xA9) becomes "%C3%A9", and a space becomes "%20".
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0xF];
    }
  }
  return "filename*=UTF-8''" + encoded;
}

// Cuts the text into lines of at most `width` characters, each ended by "\n", where the last line
// may be shorter; an empty text gives an empty string, so the next boundary line still starts on a
// line of its own.
std::string WrapLines(const std::string& text, size_t width) {
  std::string out;
  for (size_t at = 0; at < text.size(); at += width) out += text.substr(at, width) + "\n";
  return out;
}

}  // namespace

// Standard padded base64. Worked example: "Ma" (0x4D 0x61) skips the loop because 0 + 2 < 2 fails,
// then takes the two-byte branch with n = 0x4D6100, whose 6-bit groups 19, 22 and 4 give "TWE=".
std::string Base64(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every started group of three bytes gives four characters: 5 bytes reserve (5 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) |
                       (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One byte is left over: it makes two characters, and "==" pads the group to four.
  if (i + 1 == bytes.size()) {
    const uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t n =
        (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string ComposeMimeMessage(const std::string& to, const std::string& subject,
                               const std::string& noteText, const std::string& attachmentName,
                               const std::string& attachmentBytes) {
  // The boundary cannot occur in base64, and the note is checked for it.
  std::string boundary = kBoundary;
  while (noteText.find(boundary) != std::string::npos) boundary += "_";
  std::ostringstream m;
  // The headers end at the blank line, each part opens with "--" plus the boundary, and the last
  // delimiter ends in "--"; because of "-t", sendmail takes the recipient from this To header.
  m << "To: " << to << "\n"
    << "Subject: " << EncodedWord(subject) << "\n"
    << "MIME-Version: 1.0\n"
    << "Content-Type: multipart/mixed; boundary=\"" << boundary << "\"\n"
    << "\n"
    << "--" << boundary << "\n"
    << "Content-Type: text/plain; charset=UTF-8\n"
    << "Content-Transfer-Encoding: base64\n"
    << "\n"
    << WrapLines(Base64(noteText), 76) << "--" << boundary << "\n"
    << "Content-Type: application/octet-stream\n"
    << "Content-Disposition: attachment; " << FileNameParameter(attachmentName) << "\n"
    << "Content-Transfer-Encoding: base64\n"
    << "\n"
    << WrapLines(Base64(attachmentBytes), 76) << "--" << boundary << "--\n";
  return m.str();
}

SendmailMailSystem::SendmailMailSystem(std::string sendmail,
                                       std::vector<std::string> extraArguments)
    : sendmail_(std::move(sendmail)), extraArguments_(std::move(extraArguments)) {}

std::vector<std::string> SendmailMailSystem::Load() {
  // access checks execute permission for the real user id; an empty list means nothing stands in
  // the way.
  if (access(sendmail_.c_str(), X_OK) == 0) return {};
  return {"Unable to find " + sendmail_ + " - install a mail system such as msmtp-mta"};
}

unitpanel::MailResult SendmailMailSystem::SendMail(const unitpanel::MailMessage& message) {
  std::string address = message.recipientAddress;
  // rfind with position 0 can only match at the start, so this is a case-sensitive prefix test.
  if (address.rfind(kAddressType, 0) == 0) address.erase(0, std::string(kAddressType).size());
  // Under "-t" a comma in the To header would name further recipients, so such an address is
  // refused as an unknown recipient.
  if (address.empty() || !SafeHeaderText(address) || address.find(',') != std::string::npos) {
    return {mail::kUnknownRecipient, {}};
  }
  if (!SafeHeaderText(message.subject) || !SafeHeaderText(message.attachmentName)) {
    return {mail::kFailure, {}};
  }

  // The log is opened as the logs are: a symlink planted in its place would attach another file.
  const int fd =
      ::open(message.attachmentPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  // With O_NOFOLLOW a symlink fails with ELOOP, which is reported as an open failure, not as not
  // found; O_NONBLOCK keeps the open from waiting on a FIFO.
  if (fd < 0) {
    return {errno == ENOENT ? mail::kAttachmentNotFound : mail::kAttachmentOpenFailure, {}};
  }
  std::string bytes;
  {
    struct stat info {};
    // A FIFO, device or directory gives regular == false, so the loop is skipped and the call
    // fails without reading anything.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    bool readable = regular;
    char buffer[16384];
    while (readable) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got == 0) break;
      // An interrupted read is retried; any other error ends the loop with readable false, and end
      // of file ends it normally.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) readable = false;
      if (got > 0) bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    if (!readable) return {mail::kAttachmentOpenFailure, {}};
  }

  auto arguments = extraArguments_;
  // The fixed "-t -i" come after any extra arguments; "-i" keeps a line holding a single dot from
  // ending the message early.
  arguments.insert(arguments.end(), {"-t", "-i"});
  const std::string mime =
      ComposeMimeMessage(address, message.subject, message.noteText, message.attachmentName, bytes);
  // The whole message goes to the program's standard input, and the run is bounded by
  // kSendTimeoutMs.
  const ProgramResult run = RunProgram(sendmail_, arguments, mime, kSendTimeoutMs);
  if (!run.started) return {mail::kDeliveryFailed, sendmail_ + " cannot be started"};
  // 60000 ms appears in the text as "60 s".
  if (run.timedOut) {
    return {mail::kDeliveryFailed,
            sendmail_ + " gave no answer within " + std::to_string(kSendTimeoutMs / 1000) + " s"};
  }
  if (!run.finished) return {mail::kDeliveryFailed, sendmail_ + " ended abnormally"};
  if (run.exitCode != 0) {
    // The first line of the program's error output becomes the reason; without one the text reads
    // like "exit status 75".
    const std::string why = FirstLine(run.errorOutput);
    return {mail::kDeliveryFailed,
            why.empty() ? "exit status " + std::to_string(run.exitCode) : why};
  }
  return {};
}

}  // namespace glacien::platform
