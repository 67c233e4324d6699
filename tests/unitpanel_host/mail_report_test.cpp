/*
 * Tests MailReport's error-report sequence against a scripted MailSystem that logs each call,
 * answers logons from a queue, and returns a set send result or throws. SendButtonClick loads the
 * mail system, logs on, sends the log file as an attachment and logs off. It adds a status line
 * for each step, and the tests compare those lines and the call log. Failure codes map to fixed
 * texts, and a stored report address falls back to a default when none is stored.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <stdexcept>

#include "support/recording_dialogs.h"
#include "unitpanel/core/mail_report.h"

namespace glacien::unitpanel {
namespace {

// Each call adds a tag to log so tests can check the order of calls; Load returns missing as the
// list of load errors, and an empty list lets the sequence go on.
class ScriptedMail final : public MailSystem {
 public:
  std::vector<std::string> Load() override {
    log.push_back("load");
    return missing;
  }
  int32_t Logon(bool ui) override {
    log.push_back(ui ? "logon ui" : "logon");
    // An empty queue means success, so a test queues only the failures it wants, and each logon
    // call uses up one.
    const int32_t code = logons.empty() ? mail::kSuccess : logons.front();
    if (!logons.empty()) logons.pop_front();
    return code;
  }
  MailResult SendMail(const MailMessage& m) override {
    log.push_back("send");
    if (throwOnSend) throw std::runtime_error("mail system crashed");
    sent.push_back(m);
    return sendResult;
  }
  void Logoff() override { log.push_back("logoff"); }

  std::vector<std::string> missing;
  std::deque<int32_t> logons;
  MailResult sendResult;
  bool throwOnSend = false;
  std::vector<std::string> log;
  std::vector<MailMessage> sent;
};

class MailReportTest : public ::testing::Test {
 protected:
  // The log name is passed by address; the nullptr case is tested on its own and sends nothing.
  void Click() { report_.SendButtonClick(&logName_, recipient_, messages_); }
  ScriptedMail mail_;
  glacien::testing::RecordingDialogs dialogs_;
  MailReport report_{mail_, dialogs_};
  StatusMessages messages_;
  std::string recipient_ = "service@example.org";
  std::string logName_ = "logs/Error.log";
};

TEST_F(MailReportTest, SuccessfulReportQueuesSixLinesAndSendsTheLog) {
  Click();
  EXPECT_EQ(
      messages_,
      (StatusMessages{"Initializing Mail Interface", "Complete Logging in to the Mail System",
                      "Logged In", "Sending File", "File sent", "Logging off the Mail System"}));
  EXPECT_EQ(mail_.log, (std::vector<std::string>{"load", "logon", "send", "logoff"}));
  ASSERT_EQ(mail_.sent.size(), 1u);
  const MailMessage& m = mail_.sent[0];
  // An address with an at-sign gets the SMTP: prefix in both address and name, while the subject
  // and the attachment name take only the file name from the log path.
  EXPECT_EQ(m.subject, "Error.log");
  EXPECT_EQ(m.noteText, "This is an autosent error report");
  EXPECT_EQ(m.recipientAddress, "SMTP:service@example.org");
  EXPECT_EQ(m.recipientName, "SMTP:service@example.org");
  EXPECT_EQ(m.attachmentPath, "logs/Error.log");
  EXPECT_EQ(m.attachmentName, "Error.log");
}

TEST_F(MailReportTest, AddressWithoutAtSignIsPassedUnchanged) {
  recipient_ = "Service Desk";
  Click();
  ASSERT_EQ(mail_.sent.size(), 1u);
  EXPECT_EQ(mail_.sent[0].recipientAddress, "Service Desk");
}

TEST_F(MailReportTest, MissingMailSystemStopsAfterItsErrors) {
  mail_.missing = {"Unable to find MAPISendMail", "Unable to find MAPILogoff"};
  Click();
  EXPECT_EQ(messages_, (StatusMessages{"Initializing Mail Interface",
                                       "Error sending mail: Unable to find MAPISendMail",
                                       "Error sending mail: Unable to find MAPILogoff"}));
  EXPECT_EQ(mail_.log, std::vector<std::string>{"load"});
}

TEST_F(MailReportTest, FailedLogonsAreReportedAndTheSendStillTried) {
  // The first logon is silent and fails; the second asks through the user interface and is
  // cancelled. Only the second failure's text appears, and the send is still tried.
  mail_.logons = {mail::kLoginFailure, mail::kUserAbort};
  Click();
  EXPECT_EQ(messages_,
            (StatusMessages{"Initializing Mail Interface", "Complete Logging in to the Mail System",
                            "Error sending mail: User requested to cancel mail", "Logged In",
                            "Sending File", "File sent", "Logging off the Mail System"}));
  EXPECT_EQ(mail_.log, (std::vector<std::string>{"load", "logon", "logon ui", "send", "logoff"}));
}

TEST_F(MailReportTest, FailureCodesGiveTheirTexts) {
  // Code 2 gets the general text in both tables, as does send code 13, and several send codes
  // share one text.
  const std::pair<int32_t, const char*> logon[] = {
      {1, "User requested to cancel mail"},
      {3, "Invalid Mail Logon"},
      {5,
       "Insufficient memory available.  Close some applications before attempting to "
       "transmit again."},
      {8, "Mail system busy.  Try to transmit later"},
      {2, "Unknown Mail System Failure"},
  };
  for (const auto& [code, text] : logon) EXPECT_EQ(LogonFailureText(code), text) << code;

  const std::pair<int32_t, const char*> send[] = {
      {1, "User Requested Mail Cancel"},
      {3, "Not Logged In"},
      {5, "Not enough memory to send a message"},
      {9, "Unable to attach file"},
      {10, "Unable to resolve address"},
      {11, "Unable to attach file"},
      {12, "Unable to attach file"},
      {14, "Unable to resolve address"},
      {15, "Unknown recipient type"},
      {18, "Too much Message Text"},
      {21, "Unable to resolve address"},
      {2, "Undefined Failure"},
      {13, "Undefined Failure"},
  };
  for (const auto& [code, text] : send) EXPECT_EQ(SendFailureText({code, {}}), text) << code;
  // For a delivery failure, the result's detail text follows a fixed prefix.
  EXPECT_EQ(SendFailureText({mail::kDeliveryFailed, "relay refused"}),
            "Mail system could not send the message: relay refused");
}

TEST_F(MailReportTest, SendFailureIsAStatusLineNotAMessageBox) {
  mail_.sendResult = {mail::kAttachmentNotFound, {}};
  Click();
  // Index 4 is where File sent would stand: the error takes its place, and logging off still
  // follows.
  EXPECT_EQ(messages_[4], "Error sending mail: Unable to attach file");
  EXPECT_EQ(messages_.back(), "Logging off the Mail System");
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(MailReportTest, NoLogsNoMailAndSurprisesBecomeOneErrorBox) {
  report_.SendButtonClick(nullptr, recipient_, messages_);
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(mail_.log.empty());

  // An exception from the send ends up as one dialog message with the Error: prefix, not as a
  // status line.
  mail_.throwOnSend = true;
  Click();
  EXPECT_EQ(dialogs_.messages, std::vector<std::string>{"Error: mail system crashed"});
}

// Keeps string values only: ReadInteger always throws, and ReadBool and ReadDateTime go through
// it, so any read other than ReadString fails with a SettingsError.
class FakeStore final : public SettingsStore {
 public:
  bool ValueExists(const std::string& name) override { return values.count(name) > 0; }
  int32_t ReadInteger(const std::string& name) override {
    throw SettingsError("Invalid data type for '" + name + "'");
  }
  bool ReadBool(const std::string& name) override { return ReadInteger(name) != 0; }
  std::string ReadString(const std::string& name) override { return values.at(name); }
  double ReadDateTime(const std::string& name) override { return ReadInteger(name); }
  void WriteInteger(const std::string&, int32_t) override {}
  void WriteBool(const std::string&, bool) override {}
  void WriteString(const std::string& name, const std::string& v) override { values[name] = v; }
  void WriteDateTime(const std::string&, double) override {}
  void DeleteKey() override { values.clear(); }
  std::map<std::string, std::string> values;
};

TEST(ReportAddressTest, StoredAddressOrTheDefault) {
  FakeStore store;
  EXPECT_EQ(ReadReportAddress(store), kDefaultReportAddress);
  store.WriteString(kReportAddressValue, "help@example.org");
  EXPECT_EQ(ReadReportAddress(store), "help@example.org");
}

}  // namespace
}  // namespace glacien::unitpanel
