#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "support/thread_signals.h"
#include "unitpanel/centre_fixture.h"
#include "unitpanel/core/mail_report.h"

namespace glacien::unitpanel {
namespace {

// A mail system whose send answers `result`, or first waits for `hold` to open, as a mail
// relay that does not answer keeps sendmail waiting.
struct HeldMail final : MailSystem {
  std::vector<std::string> Load() override {
    ++loads;
    return missing;
  }
  int32_t Logon(bool) override { return mail::kSuccess; }
  MailResult SendMail(const MailMessage&) override {
    sends.Add();
    if (hold != nullptr) hold->Wait();
    if (crash) throw std::runtime_error("mail system crashed");
    return result;
  }
  void Logoff() override {}
  std::atomic<int> loads = 0;
  testing::Count sends;
  std::vector<std::string> missing;
  MailResult result;
  bool crash = false;
  testing::Gate* hold = nullptr;
};

class Report : public testing::CentreFixture {
 protected:
  Report() : CentreFixture(nullptr, true) {}
  // A failed check must not leave the worker waiting for ever, nor the worker outlive the mail
  // system it works with.
  ~Report() override {
    hold.Open();
    mailWorker->WaitIdle();
  }
  void SetUp() override { Start(); }
  void Click() { CentreTestAccess::Report(centre).ReportButtonClick(mailReport, &errorLog); }
  bool Sending() { return CentreTestAccess::Report(centre).Sending(); }
  // The worker is done; what it posted reaches the loop.
  void Deliver() {
    mailWorker->WaitIdle();
    clock.RunQueued();
  }
  bool StatusBarShowed(const std::string& text) {
    return std::find(shell.statusBar.begin(), shell.statusBar.end(), text) != shell.statusBar.end();
  }
  int LiveStatusReads() {
    return static_cast<int>(std::count(unit.requests().begin(), unit.requests().end(),
                                       std::vector<uint8_t>{0x01, 0x01, 0x04}));
  }
  const Label& Outcome() { return form().ReportOutcomeLabel; }

  testing::Gate hold;
  HeldMail mail;
  MailReport mailReport{mail, dialogs};
  const std::string errorLog = "Error.log";
};

TEST_F(Report, ASendThatHangsHoldsUpNeitherThePollNorASecondClickAndEndsAtTheDeadline) {
  mail.hold = &hold;
  form().ReportAddressEdit.text = "ops@example.org";
  unit.ClearRequests();
  Click();
  mail.sends.WaitFor(1);  // the mail system has the report, and keeps it
  EXPECT_TRUE(Sending());
  Run(ReportSetup::kDeadline - Millis(1));
  EXPECT_GE(LiveStatusReads(), 9) << "the poll stopped while the report was being sent";
  for (const char* step : {"Initializing Mail Interface", "Complete Logging in to the Mail System",
                           "Logged In", "Sending File"})
    EXPECT_TRUE(StatusBarShowed(step)) << step;
  EXPECT_EQ(Outcome().caption, "Report to ops@example.org: Sending File");

  Click();
  EXPECT_EQ(mail.loads, 1) << "a second report while the first is being sent";
  EXPECT_EQ(context().messages.back(), "The mail system is still busy with the last report");

  Run(Millis(1));
  EXPECT_EQ(Outcome().caption,
            "Report to ops@example.org: Error sending mail: the mail system gave no answer in "
            "30 s");
  EXPECT_EQ(Outcome().font, colour::kRed);
  EXPECT_TRUE(Sending());

  // The mail system's late answer is the truth about the report, and the button works again.
  hold.Open();
  Deliver();
  EXPECT_FALSE(Sending());
  EXPECT_EQ(Outcome().caption, "Report to ops@example.org: File sent");
  EXPECT_EQ(Outcome().font, colour::kGreen);
  Run(Millis(15000));
  EXPECT_TRUE(StatusBarShowed("Error sending mail: the mail system gave no answer in 30 s"));
  EXPECT_TRUE(StatusBarShowed("File sent"));
  Click();
  Deliver();
  EXPECT_EQ(mail.loads, 2);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Report, EachOutcomeReachesThePageAndTheStatusBarFromTheWorker) {
  const struct {
    std::vector<std::string> missing;
    int32_t code;
    bool crash;
    const char* shown;  // on the page after "Report to support@glacien.example: "
    Colour font;
    const char* error;  // the message box, if any
  } cases[] = {
      {{}, mail::kSuccess, false, "File sent", colour::kGreen, ""},
      {{},
       mail::kUnknownRecipient,
       false,
       "Error sending mail: Unable to resolve address",
       colour::kRed,
       ""},
      {{"Unable to find MAPI32 Library"},
       mail::kSuccess,
       false,
       "Error sending mail: Unable to find MAPI32 Library",
       colour::kRed,
       ""},
      {{}, mail::kSuccess, true, "", colour::kBlack, "Error: mail system crashed"},
  };
  for (const auto& c : cases) {
    mail.missing = c.missing;
    mail.result = {c.code, {}};
    mail.crash = c.crash;
    dialogs.messages.clear();
    shell.statusBar.clear();
    Click();
    Deliver();
    EXPECT_FALSE(Sending()) << c.shown;
    EXPECT_EQ(Outcome().caption,
              *c.shown ? "Report to support@glacien.example: " + std::string(c.shown) : "");
    EXPECT_EQ(Outcome().font, c.font) << c.shown;
    EXPECT_EQ(dialogs.messages,
              *c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    Run(Millis(15000));
    if (*c.shown) {
      EXPECT_TRUE(StatusBarShowed(c.shown)) << c.shown;
    }
  }
}

}  // namespace
}  // namespace glacien::unitpanel
