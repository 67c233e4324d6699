// mkkfw: makes a Glacien firmware file (.kfw) from an Intel HEX file.
#include <iostream>
#include <string>

#include "common/command_line.h"
#include "common/program_arguments.h"
#include "tools/mkkfw/make_kfw.h"
#include "tools/mkkfw/mkkfw_command.h"

namespace {

// One optional --warning taking a value, then the HEX input and the firmware output as operands.
const glacien::CommandLineSyntax kCommandLine{
    "mkkfw",
    {"[--warning TEXT] INPUT.hex OUTPUT.kfw"},
    {{"--warning", glacien::OptionSyntax::Value::kRequired, "TEXT",
      "shown to the user once before the update (one line)"}},
    {"INPUT.hex", "OUTPUT.kfw"}};

}  // namespace

int main(int argc, char** argv) {
  const auto arguments = glacien::ProgramArguments(argc, argv);
  const auto line = glacien::CommandLine::Parse(kCommandLine, static_cast<int>(arguments.size()),
                                                glacien::ArgumentPointers(arguments).data());
  // Any outcome other than kRun, such as a help request or a parse error, is reported by Finish,
  // whose result is the exit code.
  if (line.outcome() != glacien::CommandLine::Outcome::kRun)
    return line.Finish(std::cout, std::cerr);
  const std::string warning =
      line.Has("--warning") ? line.Value("--warning") : glacien::mkkfw::kDefaultWarning;
  // Indexing both operands relies on a kRun outcome carrying the two operands the syntax names.
  const std::string& input = line.operands()[0];
  const std::string& output = line.operands()[1];

  // Its result is the program's exit status.
  return glacien::mkkfw::MakeFirmwareFile(input, output, warning, std::cout, std::cerr);
}
