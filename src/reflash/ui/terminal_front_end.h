#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "common/clock.h"
#include "common/dialogs.h"
#include "reflash/core/reflash_flow.h"
#include "reflash/ui/reflash_options.h"
#include "usblink/usb_backend.h"
#include "usblink/usb_link.h"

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

// A check of the device's access rule, made for the dialogs it is to ask with; null for none.
using RuleCheckFactory = std::function<std::unique_ptr<usb::DriverInstaller>(Dialogs&)>;

// The whole update in a terminal against `port`, as the options say; gives the exit status.
int UpdateInTerminal(const ReflashOptions& options, usb::UsbBackend& port, Clock& clock,
                     const RuleCheckFactory& ruleCheck = {});

// Writes the simulated unit's flash after an update (--save-flash); false, with a line on
// `errors`, when the file cannot be written.
bool SaveFlashImage(std::span<const uint8_t> flash, const std::string& path, std::ostream& errors);

}  // namespace glacien::reflash
