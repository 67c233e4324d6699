#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "common/dialogs.h"
#include "reflash/core/reflash_flow.h"

namespace glacien::reflash {

// Ctrl+C (and SIGTERM) cancel the update the way the window's Cancel does; a second Ctrl+C ends
// the program at once.
void CatchInterrupts();
bool InterruptRequested();
inline constexpr int kExitInterrupted = 130;

// False where a window cannot open (no X11 or Wayland display, no Qt platform chosen).
bool DisplayAvailable();
inline constexpr const char* kNoDisplay =
    "reflash: no display to open the window on; update from the terminal with "
    "reflash --file FIRMWARE.kfw";

// The reflash flow in a terminal: the file comes from the command line, the warning is
// answered by --yes or on standard input, progress is a text bar on standard output and
// messages go to standard error.
class TerminalFrontEnd final : public Dialogs, public FirmwareFileChooser {
 public:
  TerminalFrontEnd(std::string file, bool yes, std::istream& in, std::ostream& out,
                   std::ostream& err);

  void ShowMessage(const std::string& text) override;
  bool Confirm(const std::string& title, const std::string& text) override;
  int Choose(const std::string& title, const std::string& text,
             const std::vector<std::string>& choices) override;
  std::optional<std::string> ChooseFile(const std::string& title,
                                        const std::string& fileName) override;
  std::string ChooseAgainHint() const override;

  void Render(const ReflashForm& form);
  // A line for the outcomes the window leaves without a message; gives the exit status.
  int Conclude(FlowOutcome outcome);

 private:
  std::string file_;
  bool yes_;
  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  std::string lastBar_;
  std::string lastResult_;
  bool barOpen_ = false;
};

}  // namespace glacien::reflash
