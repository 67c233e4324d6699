#include "unitpanel/ui/options.h"

#include <iostream>

#include "common/command_line.h"

namespace glacien::unitpanel::ui {

namespace {

const CommandLineSyntax kCommandLine{
    "unitpanel",
    {"[--headless] [--quiet] [--simulate[=SCENARIO]] [--trace FILE] [--wait-for-unit]",
     "--cancel-shutdown", "--status [KEY]", "--status --json"},
    {{"--headless", OptionSyntax::Value::kNone, "",
      "run without a window; status lines on stdout, errors on stderr"},
     {"--simulate", OptionSyntax::Value::kOptional, "SCENARIO",
      "use the simulated unit, optionally driven by a scenario file;\n"
      "the PC is never powered off and nothing is installed"},
     {"--trace", OptionSyntax::Value::kRequired, "FILE", "write one line per USB transfer to FILE"},
     {kWaitForUnitOption, OptionSyntax::Value::kNone, "",
      "a unit that is not there yet is no error: wait for it quietly\n"
      "(the start at login uses it)"},
     {"--quiet", OptionSyntax::Value::kNone, "",
      "without a window: tell only changes of condition and the count-down"},
     {"--cancel-shutdown", OptionSyntax::Value::kNone, "",
      "ask the running control centre to cancel its count-down to the\n"
      "power-off; exit 0 when it did, 1 when nothing counted down,\n"
      "3 when no control centre runs"},
     {"--status", OptionSyntax::Value::kOptional, "KEY",
      "print the running control centre's state as 'key: value' lines,\n"
      "or only the value of KEY; exit 0 normal, 1 warning, 2 critical or\n"
      "counting down, 3 unknown (see docs/status.md)"},
     {"--json", OptionSyntax::Value::kNone, "", "with --status: the state as one JSON object"}},
    {}};

}  // namespace

std::optional<UnitpanelOptions> ParseUnitpanelOptions(int argc, const char* const* argv,
                                                      int& exitCode) {
  const auto line = CommandLine::Parse(kCommandLine, argc, argv);
  if (line.outcome() != CommandLine::Outcome::kRun) {
    exitCode = line.Finish(std::cout, std::cerr);
    return std::nullopt;
  }
  UnitpanelOptions o;
  o.headless = line.Has("--headless");
  o.simulate = line.Has("--simulate");
  o.scenario = line.Value("--simulate");
  o.trace = line.Value("--trace");
  o.waitForUnit = line.Has(kWaitForUnitOption);
  o.cancelShutdown = line.Has("--cancel-shutdown");
  o.quiet = line.Has("--quiet");
  o.status = line.Has("--status");
  o.statusKey = line.Value("--status");
  o.json = line.Has("--json");
  const char* problem = nullptr;
  if (o.json && !o.status)
    problem = "--json goes with --status";
  else if (o.json && !o.statusKey.empty())
    problem = "--json prints the whole state: give no KEY with it";
  if (problem != nullptr) {
    std::cerr << CommandLine::Problem(kCommandLine, problem) << std::endl;
    // A monitoring plugin's "unknown", as for a status key that does not exist.
    exitCode = 3;
    return std::nullopt;
  }
  return o;
}

}  // namespace glacien::unitpanel::ui
