#include "reflash/ui/terminal_front_end.h"

#include <algorithm>

namespace glacien::reflash {

namespace {
constexpr int kBarWidth = 40;
}

TerminalFrontEnd::TerminalFrontEnd(std::string file, bool yes, std::istream& in, std::ostream& out,
                                   std::ostream& err)
    : file_(std::move(file)), yes_(yes), in_(in), out_(out), err_(err) {}

void TerminalFrontEnd::ShowMessage(const std::string& text) {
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
    out_ << "(--yes: " << (choices.empty() ? "OK" : choices.front()) << ")\n" << std::flush;
    return 0;
  }
  out_ << "Go on? [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(in_, answer)) return -1;
  return answer == "y" || answer == "Y" || answer == "yes" ? 0 : 1;
}

std::optional<std::string> TerminalFrontEnd::ChooseFile(const std::string&, const std::string&) {
  return file_;
}

void TerminalFrontEnd::Render(const ReflashForm& form) {
  // Until the first block is built the bar has nothing to say.
  if (form.Label2.visible && form.ProgressBar1.position > form.ProgressBar1.min) {
    const auto& bar = form.ProgressBar1;
    const int span = std::max(1, bar.max - bar.min);
    const int done = std::clamp(bar.position - bar.min, 0, span);
    const int filled = done * kBarWidth / span;
    std::string text = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') +
                       "] " + std::to_string(bar.position) + "/" + std::to_string(bar.max) + "  " +
                       form.Label2.caption;
    if (text != lastBar_) {
      out_ << '\r' << text << std::flush;
      lastBar_ = text;
      barOpen_ = true;
    }
  }
  if (form.Label1.visible && form.Label1.caption != lastResult_) {
    if (barOpen_) out_ << '\n';
    barOpen_ = false;
    lastBar_.clear();
    out_ << form.Label1.caption << std::endl;
    lastResult_ = form.Label1.caption;
  } else if (!form.Label1.visible) {
    lastResult_.clear();
  }
}

void TerminalFrontEnd::Conclude(FlowOutcome outcome) {
  switch (outcome) {
    case FlowOutcome::kCheckFailed:
      ShowMessage("'" + file_ +
                  "' is not a firmware file, or it was changed after it was made (its check "
                  "does not hold). Nothing was sent.");
      break;
    case FlowOutcome::kWarningDeclined:
      ShowMessage("cancelled; nothing was sent.");
      break;
    default:
      break;
  }
}

}  // namespace glacien::reflash
