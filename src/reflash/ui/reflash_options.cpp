/*
 * Parses the updater's command line against a fixed syntax table into ReflashOptions, then rejects
 * options that need others. Help, version and syntax errors stop at the parser, which prints them
 * and gives the exit code. A rule broken after that prints a problem line and sets the exit code
 * to 2.
 */
#include "reflash/ui/reflash_options.h"

#include <iostream>

#include "common/command_line.h"

namespace glacien::reflash {

namespace {

const CommandLineSyntax kCommandLine{
    "reflash",
    {"[--simulate[=SCENARIO]] [--trace FILE]",
     "--file F.kfw [--yes] [--attempts N] [--simulate[=SCENARIO]] [--trace FILE]"},
    {{"--file", OptionSyntax::Value::kRequired, "F.kfw",
      "update from F.kfw in the terminal instead of the window"},
     {"--yes", OptionSyntax::Value::kNone, "", "accept the firmware file's warning without asking"},
     {"--attempts", OptionSyntax::Value::kRequired, "N",
      "give up after N failed passes (default 5)"},
     {"--simulate", OptionSyntax::Value::kOptional, "SCENARIO",
      "use the simulated unit, optionally driven by a scenario file"},
     {"--save-flash", OptionSyntax::Value::kRequired, "FILE",
      "with --simulate: write the simulated unit's flash to FILE at the end"},
     {"--trace", OptionSyntax::Value::kRequired, "FILE",
      "write one line per USB transfer to FILE"}},
    {}};

}  // namespace

std::optional<ReflashOptions> ParseReflashOptions(int argc, const char* const* argv,
                                                  int& exitCode) {
  const auto line = CommandLine::Parse(kCommandLine, argc, argv);
  if (line.outcome() != CommandLine::Outcome::kRun) {
    exitCode = line.Finish(std::cout, std::cerr);
    return std::nullopt;
  }
  auto fail = [&](const std::string& what) {
    std::cerr << CommandLine::Problem(kCommandLine, what) << std::endl;
    exitCode = 2;
    return std::nullopt;
  };
  ReflashOptions o;
  o.file = line.Value("--file");
  o.yes = line.Has("--yes");
  o.simulate = line.Has("--simulate");
  // --simulate takes an optional value. simulate comes from its presence and scenario from its
  // value, which is empty for a bare --simulate.
  o.scenario = line.Value("--simulate");
  o.trace = line.Value("--trace");
  o.saveFlash = line.Value("--save-flash");
  if (line.Has("--attempts")) {
    // Accepts 1 to 1000; "--attempts 0" or "--attempts x" fails with status 2. Without the option,
    // passes keeps its default of 5.
    const auto passes = ParseWholeNumber(line.Value("--attempts"), 1, 1000);
    if (!passes) return fail("--attempts takes a whole number from 1 to 1000");
    o.passes = static_cast<int>(*passes);
  }
  // Only the first broken rule is reported. For example, "--yes --attempts 3" without --file
  // reports only the --yes line.
  if (o.yes && o.file.empty()) return fail("--yes goes with --file");
  if (line.Has("--attempts") && o.file.empty()) return fail("--attempts goes with --file");
  if (!o.saveFlash.empty() && !o.simulate) return fail("--save-flash needs --simulate");
  return o;
}

}  // namespace glacien::reflash
