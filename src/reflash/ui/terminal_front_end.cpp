/*
 * Runs the reflash flow in a terminal. SIGINT and SIGTERM set a flag that the flow polls as its
 * cancel source. TerminalFrontEnd answers the flow's dialogs from --file, --yes or standard input,
 * and draws the form as one overwritten progress line plus result lines. UpdateInTerminal connects
 * the front end, the USB link and the flow, runs locate and then reflash on the calling thread,
 * and turns the outcome into an exit status.
 */
#include "reflash/ui/terminal_front_end.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#ifndef _WIN32
#include <signal.h>
#endif

#include "common/utf8_path.h"

namespace glacien::reflash {

namespace {

constexpr int kBarWidth = 40;
volatile std::sig_atomic_t interrupted = 0;

// The first Ctrl+C asks; the handler then falls back to the default, so a second one ends the
// program at once.
extern "C" void OnInterrupt(int signal) {
  interrupted = 1;
#ifdef _WIN32
  // On Windows the handler restores the default itself; elsewhere SA_RESETHAND does this.
  std::signal(signal, SIG_DFL);
#else
  (void)signal;
#endif
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return value != nullptr && *value != '\0';
}

}  // namespace

void CatchInterrupts() {
  // The flag is cleared on each call, so an earlier interrupt cannot cancel a new run.
  interrupted = 0;
#ifdef _WIN32
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
#else
  // Without SA_RESTART a Ctrl+C at the warning's question ends the wait for an answer.
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
#endif
}

bool InterruptRequested() {
  return interrupted != 0;
}

bool DisplayAvailable() {
  return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM");
}

TerminalFrontEnd::TerminalFrontEnd(std::string file, bool yes, std::istream& in, std::ostream& out,
                                   std::ostream& err)
    : file_(std::move(file)), yes_(yes), in_(in), out_(out), err_(err) {}

void TerminalFrontEnd::ShowMessage(const std::string& text) {
  // The progress line has no line feed, so it is ended first and the message does not run onto the
  // bar.
  if (barOpen_) out_ << '\n' << std::flush;
  barOpen_ = false;
  err_ << "reflash: " << text << std::endl;
}

bool TerminalFrontEnd::Confirm(const std::string& title, const std::string& text) {
  return Choose(title, text, {"Yes", "No"}) == 0;
}

int TerminalFrontEnd::Choose(const std::string& title, const std::string& text,
                             const std::vector<std::string>& choices) {
  // The warning text keeps the header line's blank and line feed.
  out_ << title << ':' << text;
  if (text.empty() || text.back() != '\n') out_ << '\n';
  if (yes_) {
    // With --yes the first choice is taken; for {"Yes","No"} this prints "(--yes: Yes)" and
    // returns 0.
    out_ << "(--yes: " << (choices.empty() ? "OK" : choices.front()) << ")\n" << std::flush;
    return 0;
  }
  out_ << "Go on? [y/N] " << std::flush;
  std::string answer;
  // End of input or a failed read gives -1; any answer other than y, Y or yes gives 1, so No is
  // the default.
  if (!std::getline(in_, answer)) return -1;
  return answer == "y" || answer == "Y" || answer == "yes" ? 0 : 1;
}

std::optional<std::string> TerminalFrontEnd::ChooseFile(const std::string&, const std::string&) {
  return file_;
}

std::string TerminalFrontEnd::ChooseAgainHint() const {
  return "Check the path given to --file.";
}

void TerminalFrontEnd::Render(const ReflashForm& form) {
  // Until the first block is built the bar has nothing to say.
  if (form.Label2.visible && form.ProgressBar1.position > form.ProgressBar1.min) {
    const auto& bar = form.ProgressBar1;
    // span is at least 1, so the division cannot be by zero. With min 0, max 200 and position 50,
    // done is 50 and filled is 50*40/200 = 10, giving 10 '#' and 30 '.'.
    const int span = std::max(1, bar.max - bar.min);
    const int done = std::clamp(bar.position - bar.min, 0, span);
    const int filled = done * kBarWidth / span;
    std::string text = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') +
                       "] " + form.Label2.caption;
    // The bar is redrawn only when its text changes; '\r' overwrites the same line.
    if (text != lastBar_) {
      out_ << '\r' << text << std::flush;
      lastBar_ = text;
      barOpen_ = true;
    }
  }
  // Each result caption is printed once. Hiding Label1 clears the memory, so the same text shown
  // again later is printed again.
  if (form.Label1.visible && form.Label1.caption != lastResult_) {
    if (barOpen_) out_ << '\n';
    barOpen_ = false;
    lastBar_.clear();
    out_ << form.Label1.caption << std::endl;
    if (form.ResultNote.visible) out_ << form.ResultNote.caption << std::endl;
    lastResult_ = form.Label1.caption;
  } else if (!form.Label1.visible) {
    lastResult_.clear();
  }
}

int TerminalFrontEnd::Conclude(FlowOutcome outcome) {
  switch (outcome) {
    case FlowOutcome::kSucceeded:
      return 0;
    case FlowOutcome::kWarningDeclined:
      ShowMessage("cancelled; nothing was sent.");
      return 1;
    case FlowOutcome::kCancelled:
      // A cancel caused by Ctrl+C or SIGTERM exits with 130; any other cancel exits with 1.
      return InterruptRequested() ? kExitInterrupted : 1;
    default:
      return 1;
  }
}

}  // namespace glacien::reflash

namespace glacien::reflash {

int UpdateInTerminal(const ReflashOptions& options, usb::UsbBackend& port, Clock& clock,
                     const RuleCheckFactory& ruleCheck) {
  TerminalFrontEnd front(options.file, options.yes, std::cin, std::cout, std::cerr);
  // Without a factory there is no rule check.
  const std::unique_ptr<usb::DriverInstaller> check = ruleCheck ? ruleCheck(front) : nullptr;
  usb::UsbLink link(port, clock, front, usb::UsbLink::Flavor::kUpdater, check.get());
  ReflashFlow flow(link, clock, front, front, {options.passes});
  // The flow runs on this thread, so each form change is drawn at once.
  flow.onFormChanged = [&] { front.Render(flow.form()); };
  CatchInterrupts();
  flow.cancelSource = InterruptRequested;
  flow.OpenLocateClick();
  flow.Reflash();
  const int status = front.Conclude(flow.outcome());
  // The outcome is read before FormClose.
  flow.FormClose();
  return status;
}

bool SaveFlashImage(std::span<const uint8_t> flash, const std::string& path, std::ostream& errors) {
  // trunc replaces any older file. A failed open or write leaves the stream false, which the check
  // after the write catches.
  std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(flash.data()),
            static_cast<std::streamsize>(flash.size()));
  if (out) return true;
  errors << "reflash: cannot write '" << path << "'" << std::endl;
  return false;
}

}  // namespace glacien::reflash
