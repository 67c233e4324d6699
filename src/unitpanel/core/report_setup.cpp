/*
 * Stores the report address field and mails the error log to it, one report at a time.
 * ReportButtonClick marks the shared State as sending and starts the deadline timer. It then runs
 * the send on the loop's thread when there is no worker, or on the worker, where each progress
 * line is posted to the event queue. The deadline's Overdue and the send's Finish reach State only
 * through weak pointers, so anything that arrives after ReportSetup is gone does nothing. Finish
 * clears sending, after which a new click can start the next report.
 */
#include "unitpanel/core/report_setup.h"

#include "common/guard.h"
#include "common/worker.h"
#include "unitpanel/core/mail_report.h"

namespace glacien::unitpanel {

namespace {
// Strips spaces and tabs at both ends: " x\t" gives "x", and a blank text gives an empty one.
std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}
}  // namespace

// One report at a time; touched on the loop's thread only.
struct ReportSetup::State {
  explicit State(const Parts& parts) : p(parts) {}

  void Show(const std::string& what, Colour font) {
    p.form.ReportOutcomeLabel.caption = "Report to " + address + ": " + what;
    p.form.ReportOutcomeLabel.font = font;
    p.shell.ModelChanged();
  }
  void Progress(const std::string& line) {
    p.messages.push_back(line);
    // After the deadline, lines still reach the status bar but do not replace the red no-answer
    // text.
    if (!overdue) Show(line, colour::kBlack);
  }
  void Overdue() {
    // Turned off, so the deadline fires once for each report.
    deadline->SetEnabled(false);
    // A send that has already finished shows nothing.
    if (!sending) return;
    overdue = true;
    p.messages.push_back(NoAnswerText());
    Show(NoAnswerText(), colour::kRed);
  }
  void Finish(const std::string& outcome, bool sent, const std::string& failure) {
    deadline->SetEnabled(false);
    sending = false;
    // A failure wins over any outcome the mail system gave.
    if (!failure.empty()) {
      // Unexpected: shown as any handler's error, and the page keeps no half-told outcome.
      p.form.ReportOutcomeLabel = Label{};
      p.shell.ModelChanged();
      p.dialogs.ShowMessage(kErrorPrefix + failure);
      return;
    }
    // Also after the deadline: the mail system's late answer is the truth about the report.
    if (!outcome.empty()) Show(outcome, sent ? colour::kGreen : colour::kRed);
  }

  Parts p;
  std::unique_ptr<Timer> deadline;
  bool sending = false;
  bool overdue = false;
  std::string address;
};

// The timer holds only a weak pointer, so a tick cannot keep the state alive.
ReportSetup::ReportSetup(const Parts& parts) : p_(parts), state_(std::make_shared<State>(parts)) {
  std::weak_ptr<State> weak = state_;
  state_->deadline = p_.timers.CreateTimer([weak] {
    if (const auto state = weak.lock()) state->Overdue();
  });
  state_->deadline->SetInterval(kDeadline);
}

ReportSetup::~ReportSetup() {
  // Stops the deadline before the state and its timer go.
  state_->deadline->SetEnabled(false);
}

std::string ReportSetup::NoAnswerText() {
  // With kDeadline at 30000 ms this gives "30 s".
  return std::string(kMailErrorPrefix) + "the mail system gave no answer in " +
         std::to_string(kDeadline.count() / 1000) + " s";
}

bool ReportSetup::Sending() const {
  return state_->sending;
}

void ReportSetup::LoadReportAddress() {
  // Set first, so a failed read leaves the default in the field.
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
    // Writes only when the value differs, so leaving the field unchanged stores nothing.
    if (!stored) p_.store.WriteString(kReportAddressValue, address);
  });
}

void ReportSetup::ReportButtonClick(MailReport& mail, const std::string* errorLogFileName) {
  // With no error log, the click does nothing and shows no message.
  if (errorLogFileName == nullptr) return;
  State& state = *state_;
  if (state.sending) {
    p_.messages.push_back(kStillSending);
    return;
  }
  state.sending = true;
  state.overdue = false;
  // Taken at the click: later edits of the field do not change the running report's label.
  state.address = p_.form.ReportAddressEdit.text;
  state.deadline->SetEnabled(true);

  // What the send leaves for the loop's thread.
  struct Result {
    std::string outcome;
    bool sent = false;
    std::string failure;
  };
  // Shared by send and finish; finish reads it only after send has filled it.
  auto result = std::make_shared<Result>();
  std::weak_ptr<State> weak = state_;
  EventQueue& events = p_.events;
  const bool onLoop = p_.worker == nullptr;
  auto send = [&mail, &events, onLoop, weak, address = state.address, file = *errorLogFileName,
               result] {
    // Inline sends show each line directly; worker sends post it to the loop's thread.
    const MailReport::Progress progress = [&](const std::string& line) {
      if (onLoop) {
        if (const auto s = weak.lock()) s->Progress(line);
        return;
      }
      events.Post([weak, line] {
        if (const auto s = weak.lock()) s->Progress(line);
      });
    };
    // Nothing may escape the worker's thread; it is told on the loop's.
    try {
      mail.SendMailReport(kReportSubject, address, kReportNoteText, file, progress);
      // Read only after a send that threw nothing.
      result->outcome = mail.lastOutcome();
      result->sent = mail.lastSent();
    } catch (const std::exception& e) {
      result->failure = e.what();
    } catch (...) {
      result->failure = "unknown failure";
    }
  };
  auto finish = [weak, result] {
    if (const auto s = weak.lock()) s->Finish(result->outcome, result->sent, result->failure);
  };
  // Without a worker, finish follows send at once, in order.
  if (onLoop) {
    send();
    finish();
  } else {
    // The worker gets finish together with send.
    p_.worker->Run(std::move(send), std::move(finish));
  }
}

void ReportSetup::DismissReportOutcomeClick() {
  p_.form.ReportOutcomeLabel = Label{};
}

}  // namespace glacien::unitpanel
