/*
 * Sends error reports through SendmailMailSystem with msmtp as sendmail, relaying to a Python SMTP
 * sink on loopback that saves each message as message-N.eml with its envelope recipient in
 * message-N.rcpt. A second Python script parses an arrived message and prints its headers, text
 * and attachment bytes in hex, so the test can compare the log byte for byte. Other tests drive
 * the core's MailReport with recorded dialogs and check that bad addresses, subjects and
 * attachment paths are turned away with their own codes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/linux/system/sendmail_mail_system.h"
#include "platform_system/qt_app.h"
#include "support/recording_dialogs.h"
#include "unitpanel/core/mail_report.h"

namespace glacien::platform {
namespace {

namespace fs = std::filesystem;
using unitpanel::MailMessage;
namespace mail = unitpanel::mail;

// Turns each byte into two lowercase hex digits, high nibble first, so 0xff becomes "ff", the form
// the expected Bytes line is built in.
std::string Hex(const std::string& bytes) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
  return out;
}

TEST(Base64Test, AllPaddingCases) {
  EXPECT_EQ(Base64(""), "");
  EXPECT_EQ(Base64("f"), "Zg==");
  EXPECT_EQ(Base64("fo"), "Zm8=");
  EXPECT_EQ(Base64("foo"), "Zm9v");
  // The length argument keeps the zero byte, where a C string would end; the case also covers
  // bytes with the high bit set.
  EXPECT_EQ(Base64(std::string("\xff\x00\xfe", 3)), "/wD+");
}

// msmtp as the local sendmail, relaying to an SMTP sink on loopback; what arrived is read back
// with Python's own MIME parser.
class SendmailMailSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::QtApp();
    ASSERT_TRUE(dir_.isValid());
    ASSERT_FALSE(std::string(GLACIEN_MSMTP).empty())
        << "msmtp is not installed (scripts/setup installs it)";
    inbox_ = dir_.filePath("inbox").toStdString();
    fs::create_directories(inbox_);
    log_ = fs::path(dir_.path().toStdString()) / "logs" / "Error.log";
    fs::create_directories(log_.parent_path());
    // Tabs, a lone dot line (which -i must keep), a CR LF pair and a byte that is not UTF-8.
    static const char kLog[] = "01.02.2024\t10:00\tSensor 1\t\x85\n.\nlast\r\n";
    // sizeof counts the terminating zero, so one is taken off to keep exactly the text's bytes.
    logBytes_ = std::string(kLog, sizeof kLog - 1);
    std::ofstream(log_, std::ios::binary) << logBytes_;
  }

  void TearDown() override {
    if (sink_) {
      sink_->terminate();
      sink_->waitForFinished(5000);
    }
  }

  void StartSink(bool reject) {
    sink_ = std::make_unique<QProcess>();
    QStringList args{GLACIEN_SMTP_SINK, QString::fromStdString(inbox_.string())};
    if (reject) args << "--reject";
    sink_->start(GLACIEN_PYTHON3, args);
    ASSERT_TRUE(sink_->waitForStarted(5000));
    // The sink prints the port it bound as its first line; waiting for that line makes sure the rc
    // file is written only once the sink is listening.
    ASSERT_TRUE(sink_->waitForReadyRead(10000)) << sink_->readAllStandardError().toStdString();
    const int port = sink_->readLine().trimmed().toInt();
    ASSERT_GT(port, 0);
    rc_ = fs::path(dir_.path().toStdString()) / "msmtprc";
    std::ofstream(rc_) << "defaults\nauth off\ntls off\n"
                       << "account default\nhost 127.0.0.1\nport " << port << "\n"
                       << "from glacien-test@localhost\n";
    fs::permissions(rc_, fs::perms::owner_read | fs::perms::owner_write);
  }

  // The -C argument points msmtp at the rc file that StartSink writes, so StartSink must run
  // first.
  SendmailMailSystem Msmtp() const { return SendmailMailSystem(GLACIEN_MSMTP, {"-C", rc_}); }

  MailMessage Report(const std::string& address) const {
    MailMessage m;
    m.subject = "Error.log";
    m.noteText = "This is an autosent error report";
    // Name and address are the same text, which may carry an SMTP: prefix.
    m.recipientName = m.recipientAddress = address;
    m.attachmentPath = log_.string();
    m.attachmentName = "Error.log";
    return m;
  }

  // Messages are numbered from 1 in order of arrival; a reader that fails or hangs adds a test
  // failure and returns whatever output it gave.
  std::string ReadArrived(int n) {
    QProcess reader;
    reader.start(GLACIEN_PYTHON3,
                 {GLACIEN_READ_MAIL,
                  QString::fromStdString((inbox_ / ("message-" + std::to_string(n) + ".eml")))});
    EXPECT_TRUE(reader.waitForFinished(10000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    return reader.readAllStandardOutput().toStdString();
  }

  QTemporaryDir dir_;
  fs::path inbox_;
  fs::path log_;
  fs::path rc_;
  std::string logBytes_;
  std::unique_ptr<QProcess> sink_;
};

TEST_F(SendmailMailSystemTest, ReportArrivesWithTextAndTheLogAttached) {
  StartSink(false);
  auto system = Msmtp();
  EXPECT_TRUE(system.Load().empty());
  const auto result = system.SendMail(Report("SMTP:service@example.org"));
  EXPECT_EQ(result.code, mail::kSuccess) << result.detail;
  // The SMTP: prefix is gone from the To header, and the attachment arrives byte for byte, tabs,
  // CR LF and the lone dot line included.
  EXPECT_EQ(ReadArrived(1),
            "To: service@example.org\n"
            "Subject: Error.log\n"
            "Text: This is an autosent error report\n"
            "Attachment: Error.log\n"
            "Bytes: " +
                Hex(logBytes_) + "\n");
  // The envelope recipient recorded by the sink is the bare address as well.
  std::ifstream rcpt(inbox_ / "message-1.rcpt");
  std::string recipient;
  std::getline(rcpt, recipient);
  EXPECT_EQ(recipient, "service@example.org");
}

TEST_F(SendmailMailSystemTest, WholeReportThroughTheCoreQueuesTheSixLines) {
  StartSink(false);
  auto system = Msmtp();
  glacien::testing::RecordingDialogs dialogs;
  unitpanel::MailReport report(system, dialogs);
  unitpanel::StatusMessages messages;
  const std::string path = log_.string();
  // MailReport appends its status lines in order; the six expected make up the whole run from
  // start to log-off.
  report.SendButtonClick(&path, "service@example.org", messages);
  EXPECT_EQ(messages,
            (unitpanel::StatusMessages{
                "Initializing Mail Interface", "Complete Logging in to the Mail System",
                "Logged In", "Sending File", "File sent", "Logging off the Mail System"}));
  EXPECT_NE(ReadArrived(1).find("Attachment: Error.log\n"), std::string::npos);
}

TEST_F(SendmailMailSystemTest, RefusedRecipientGivesTheRelaysReason) {
  StartSink(true);
  auto system = Msmtp();
  const auto result = system.SendMail(Report("SMTP:nobody@example.org"));
  EXPECT_EQ(result.code, mail::kDeliveryFailed);
  // A refused recipient yields the relay's reason naming the address, a failure text that begins
  // with the fixed prefix, and an empty inbox.
  EXPECT_NE(result.detail.find("nobody@example.org"), std::string::npos) << result.detail;
  EXPECT_EQ(unitpanel::SendFailureText(result).rfind("Mail system could not send the message: ", 0),
            0u);
  EXPECT_TRUE(QDir(QString::fromStdString(inbox_.string())).entryList(QDir::Files).isEmpty());
}

TEST_F(SendmailMailSystemTest, HeaderInjectionAndMissingFilesNeverReachSendmail) {
  // No sink and no rc: anything that reached msmtp would fail as a delivery, not as these codes.
  SendmailMailSystem system(GLACIEN_MSMTP, {"-C", "/nonexistent/msmtprc"});
  struct Case {
    const char* name;
    std::string address, subject, path;
    int32_t code;
  };
  const std::string log = log_.string();
  const std::string link = log + ".link";
  // A symlink that points at the real log, which must still be refused.
  ASSERT_EQ(::symlink(log.c_str(), link.c_str()), 0);
  // A line break, carriage return, second address or empty address after the prefix gives
  // kUnknownRecipient; a line break in the subject gives kFailure; a missing path gives
  // kAttachmentNotFound; and a symlink to the real log or a folder gives kAttachmentOpenFailure.
  const Case cases[] = {
      {"line break in address", "SMTP:a@example.org\nBcc: b@example.org", "Error.log", log,
       mail::kUnknownRecipient},
      {"carriage return in address", "a@example.org\rX: y", "Error.log", log,
       mail::kUnknownRecipient},
      {"two addresses", "a@example.org, b@example.org", "Error.log", log, mail::kUnknownRecipient},
      {"empty address", "SMTP:", "Error.log", log, mail::kUnknownRecipient},
      {"line break in subject", "a@example.org", "Error.log\nBcc: b@example.org", log,
       mail::kFailure},
      {"missing log", "a@example.org", "Error.log", log + ".gone", mail::kAttachmentNotFound},
      {"log behind a symlink", "a@example.org", "Error.log", link, mail::kAttachmentOpenFailure},
      {"a folder as the log", "a@example.org", "Error.log", log_.parent_path().string(),
       mail::kAttachmentOpenFailure},
  };
  for (const auto& c : cases) {
    MailMessage m = Report(c.address);
    m.subject = c.subject;
    m.attachmentPath = c.path;
    EXPECT_EQ(system.SendMail(m).code, c.code) << c.name;
  }
}

TEST_F(SendmailMailSystemTest, NoSendmailIsToldInTheMailTextsStyle) {
  // A program path that does not exist stops the report after the first status line, with that
  // path in the error text.
  SendmailMailSystem system(dir_.filePath("no-sendmail").toStdString());
  glacien::testing::RecordingDialogs dialogs;
  unitpanel::MailReport report(system, dialogs);
  unitpanel::StatusMessages messages;
  const std::string path = log_.string();
  report.SendButtonClick(&path, "service@example.org", messages);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Initializing Mail Interface");
  EXPECT_EQ(messages[1], "Error sending mail: Unable to find " +
                             dir_.filePath("no-sendmail").toStdString() +
                             " - install a mail system such as msmtp-mta");
  // The failure goes only to the status lines; no dialog is shown.
  EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
}  // namespace glacien::platform
