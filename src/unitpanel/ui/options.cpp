#include "unitpanel/ui/options.h"

#include <iostream>

#include "common/command_line.h"

namespace glacien::unitpanel::ui {

namespace {

const CommandLineSyntax kCommandLine{
    "unitpanel",
    {"[--headless] [--simulate[=SCENARIO]] [--trace FILE] [--wait-for-unit]"},
    {{"--headless", OptionSyntax::Value::kNone, "",
      "run without a window; status lines on stdout, errors on stderr"},
     {"--simulate", OptionSyntax::Value::kOptional, "SCENARIO",
      "use the simulated unit, optionally driven by a scenario file;\n"
      "the PC is never powered off and nothing is installed"},
     {"--trace", OptionSyntax::Value::kRequired, "FILE", "write one line per USB transfer to FILE"},
     {kWaitForUnitOption, OptionSyntax::Value::kNone, "",
      "a unit that is not there yet is no error: wait for it quietly\n"
      "(the start at login uses it)"}},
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
  return o;
}

}  // namespace glacien::unitpanel::ui
