/*
 * Parses the control centre's command line against one syntax table and turns it into
 * UnitpanelOptions, or into an exit code when the program should end at once. The same table
 * drives the parser and the help text. ParseUnitpanelOptions first copies each option's presence
 * and value as they stand, then checks the combinations the table cannot express. Those checks run
 * in a fixed order, so only the first problem found is printed.
 */
#include "unitpanel/ui/options.h"

#include <iostream>

#include "common/command_line.h"

namespace glacien::unitpanel::ui {

namespace {

// Each entry gives the option, whether it takes no value, an optional one or a required one, the
// value's name and the help text. For an option with an optional value, such as --simulate or
// --status, both Has and Value are read later: Has can be true while Value is empty.
const CommandLineSyntax kCommandLine{
    "unitpanel",
    {"[--headless] [--quiet] [--simulate[=SCENARIO]] [--trace FILE] [--wait-for-unit]"
     " [--system-bus]",
     "--cancel-shutdown", "--status [KEY] [--follow]",
     "--status [--json|--format=FORMAT] [--follow]"},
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
     {kSystemBusOption, OptionSyntax::Value::kNone, "",
      "offer the state and the cancel on the system bus instead of the\n"
      "session bus (the system service; polkit decides who may cancel)"},
     {"--cancel-shutdown", OptionSyntax::Value::kNone, "",
      "ask the running control centre to cancel its count-down to the\n"
      "power-off; exit 0 when it did, 1 when nothing counted down,\n"
      "3 when no control centre runs, 4 when the system service refused\n"
      "(polkit)"},
     {"--status", OptionSyntax::Value::kOptional, "KEY",
      "print the running control centre's state as 'key: value' lines,\n"
      "or only the value of KEY; exit 0 normal, 1 warning, 2 critical or\n"
      "counting down, 3 unknown (see docs/status.md)"},
     {"--json", OptionSyntax::Value::kNone, "", "with --status: the state as one JSON object"},
     {"--format", OptionSyntax::Value::kRequired, "FORMAT",
      "with --status: text (the default), json, or prometheus (OpenMetrics text)"},
     {"--follow", OptionSyntax::Value::kNone, "",
      "with --status: print the state again after every poll until\n"
      "interrupted (exit 0) or the control centre ends (exit 3)"},
     {kPrometheusTextfileOption, OptionSyntax::Value::kRequired, "FOLDER",
      "write the state as OpenMetrics text to FOLDER/glacien.prom after\n"
      "every poll, for node_exporter's textfile collector (instead of the\n"
      "setting \"Prometheus Textfile Folder\"; empty: write none)"}},
    {}};

}  // namespace

std::optional<UnitpanelOptions> ParseUnitpanelOptions(int argc, const char* const* argv,
                                                      int& exitCode) {
  const auto line = CommandLine::Parse(kCommandLine, argc, argv);
  // Help, version and wrong options all end here: Finish prints what is due and chooses the exit
  // code, and no options are returned.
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
  o.systemBus = line.Has(kSystemBusOption);
  o.status = line.Has("--status");
  o.statusKey = line.Value("--status");
  o.json = line.Has("--json");
  o.follow = line.Has("--follow");
  o.hasPrometheusTextfile = line.Has(kPrometheusTextfileOption);
  o.prometheusTextfile = line.Value(kPrometheusTextfileOption);
  // --format=json also sets json, so the checks below treat it as --json; prometheus can only come
  // from --format. Example: "--status --format=json" gives json true and prometheus false, and it
  // passes every check.
  const std::string format = line.Value("--format");
  const bool formatted = line.Has("--format");
  if (format == "json") o.json = true;
  o.prometheus = format == "prometheus";
  const char* problem = nullptr;
  // Order matters. For "--json --format=prometheus" without --status, the format value is valid,
  // so the second check fires. With --status added, the third check fires instead.
  if (formatted && format != "text" && format != "json" && format != "prometheus")
    problem = "--format is text, json or prometheus";
  else if ((o.json || formatted || o.follow) && !o.status)
    problem = "--json, --format and --follow go with --status";
  else if (line.Has("--json") && formatted && format != "json")
    problem = "--json and --format name two formats: give one";
  else if ((o.json || o.prometheus) && !o.statusKey.empty())
    problem = "--json and --format print the whole state: give no KEY with them";
  else if (o.hasPrometheusTextfile && (o.status || o.cancelShutdown))
    problem = "--prometheus-textfile goes with a start of the control centre";
  if (problem != nullptr) {
    std::cerr << CommandLine::Problem(kCommandLine, problem) << std::endl;
    // A monitoring plugin's "unknown", as for a status key that does not exist.
    exitCode = 3;
    return std::nullopt;
  }
  return o;
}

}  // namespace glacien::unitpanel::ui
