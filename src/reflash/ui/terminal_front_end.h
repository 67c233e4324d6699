#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "common/dialogs.h"
#include "reflash/core/reflash_flow.h"

namespace glacien::reflash {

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

  void Render(const ReflashForm& form);
  // A line for the outcomes the window leaves without a message.
  void Conclude(FlowOutcome outcome);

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
