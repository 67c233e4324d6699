/*
 * Both ends of the requests that another run of the program sends to the running control centre.
 * The running side turns a request into "exit code, space, text" in AnswerRemoteRequest. The
 * asking side splits that back, prints the text in the form the options ask for and returns the
 * code. Follow gives the same answers again and again, and AskInsteadOfStarting chooses between a
 * cancel, a followed status and a single status. A missing, late or unreadable answer gives exit
 * 3, with the reason on stderr.
 */
#include "unitpanel/ui/remote_requests.h"

#include <iostream>

#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/settings_names.h"
#include "unitpanel/core/settings_store.h"
#include "unitpanel/core/status_metrics.h"
#include "unitpanel/core/status_report.h"

namespace glacien::unitpanel::ui {

namespace {
// This is also what an unknown status key gives.
constexpr int kNoControlCentre = 3;
// The code given back for a request the running side does not know.
constexpr int kNotUnderstood = 2;

constexpr const char* kNoneRuns = "no control centre runs for this user";
constexpr const char* kNoAnswer = "the control centre gave no answer in time";
constexpr const char* kEnded =
    "the control centre stopped sending (it closed, or this reader fell behind)";

// The exit code and the text of an answer; nothing when it is not one (none came in time).
std::optional<std::pair<int, std::string>> Split(const std::string& answer) {
  // Only leading digits followed by a space are accepted. "2 warning" gives (2, "warning") and "0
  // " gives (0, ""). "", " x" and "a 1" give nothing. So does the empty string from
  // AnswerFollowedRequest.
  const size_t space = answer.find(' ');
  if (space == 0 || space == std::string::npos || answer.find_first_not_of("0123456789") != space)
    return std::nullopt;
  return std::pair{std::atoi(answer.c_str()), answer.substr(space + 1)};
}

bool IsStatusRequest(const std::string& request) {
  return request == kStatusRequest || request == kStatusJsonRequest ||
         request == kStatusMetricsRequest;
}

const char* StatusRequestOf(const UnitpanelOptions& options) {
  return options.prometheus ? kStatusMetricsRequest
         : options.json     ? kStatusJsonRequest
                            : kStatusRequest;
}

// What stands for the state when none could be had; the reason also goes to stderr.
void PrintNoState(const char* why, const UnitpanelOptions& options) {
  if (options.json) std::cout << StatusErrorJson(why) << std::endl;
  if (options.prometheus) std::cout << StatusMetricsDown() << std::flush;
  std::cerr << "unitpanel: " << why << std::endl;
}

// Prints the text of a status answer as asked; false for a key that does not exist.
bool PrintState(const std::string& text, const UnitpanelOptions& options) {
  if (options.json) {
    std::cout << text << std::endl;
  } else if (options.prometheus || options.statusKey.empty()) {
    std::cout << text << std::flush;
  } else {
    // In text form with a KEY, only that key's value is printed.
    const std::optional<std::string> value = StatusValue(text, options.statusKey);
    if (!value) {
      std::cerr << "unitpanel: no status key " << options.statusKey
                << "; 'unitpanel --status' lists them" << std::endl;
      return false;
    }
    std::cout << *value << std::endl;
  }
  return true;
}

}  // namespace

std::string AnswerRemoteRequest(ControlCentre& centre, const std::string& request) {
  // The exit code comes from the report itself, so the asker's exit status tells the condition (0
  // normal, 1 warning, 2 critical).
  if (IsStatusRequest(request)) {
    const StatusReport report = MakeStatusReport(centre);
    return std::to_string(StatusExitCode(report)) + ' ' +
           (request == kStatusRequest       ? StatusText(report)
            : request == kStatusJsonRequest ? StatusJson(report)
                                            : StatusMetrics(report));
  }
  // A request that is neither a status request nor the cancel gets "2 unknown request".
  if (request != kCancelShutdownRequest) return std::to_string(kNotUnderstood) + " unknown request";
  const ControlCentre::RemoteAnswer answer = centre.CancelShutdownRequest();
  return std::to_string(answer.exitCode) + ' ' + answer.text;
}

int FinishRemoteRequest(const std::optional<std::string>& answer) {
  // No answer at all means no control centre runs. An answer that does not split means none came
  // in time.
  const auto split = answer ? Split(*answer) : std::nullopt;
  if (!split) {
    std::cerr << "unitpanel: " << (answer ? kNoAnswer : kNoneRuns) << std::endl;
    return kNoControlCentre;
  }
  std::cout << split->second << std::endl;
  return split->first;
}

std::string AnswerFollowedRequest(ControlCentre& centre, const std::string& request) {
  return IsStatusRequest(request) ? AnswerRemoteRequest(centre, request) : std::string();
}

int FinishStatusRequest(const std::optional<std::string>& answer, const UnitpanelOptions& options) {
  const auto split = answer ? Split(*answer) : std::nullopt;
  if (!split) {
    PrintNoState(answer ? kNoAnswer : kNoneRuns, options);
    return kNoControlCentre;
  }
  // A state that arrived but lacks the asked key still exits 3.
  return PrintState(split->second, options) ? split->first : kNoControlCentre;
}

int FollowStatus(const Follow& follow, const UnitpanelOptions& options) {
  bool heard = false;
  bool unknownKey = false;
  // Only full text blocks get a blank line between polls; JSON, metrics and single values do not.
  const bool blocks = !options.json && !options.prometheus && options.statusKey.empty();
  const FollowEnd end = follow(StatusRequestOf(options), [&](const std::string& answer) {
    const auto split = Split(answer);
    // Answers that do not split are skipped, and following goes on.
    if (!split) return true;
    // Blocks of lines apart by an empty line, so a reader tells one poll from the next.
    if (heard && blocks) std::cout << '\n';
    heard = true;
    unknownKey = !PrintState(split->second, options);
    // Returning false stops the follow at the first unknown key.
    return !unknownKey;
  });
  // Stopping on an unknown key ends the follow as kStopped, so this check has to come before the 0
  // below.
  if (unknownKey) return kNoControlCentre;
  if (end == FollowEnd::kStopped) return 0;
  // Once any state was heard, the stream counts as ended; otherwise it depends on whether anybody
  // answered.
  PrintNoState(heard ? kEnded : end == FollowEnd::kNobody ? kNoneRuns : kNoAnswer, options);
  return kNoControlCentre;
}

std::string MetricsTextfileFolder(const UnitpanelOptions& options, SettingsStore& store,
                                  const std::function<void(const std::string&)>& report) {
  // The option wins even when it is given empty, which means that no file is written.
  if (options.hasPrometheusTextfile) return options.prometheusTextfile;
  try {
    if (store.ValueExists(setting::kPrometheusTextfileFolder))
      return store.ReadString(setting::kPrometheusTextfileFolder);
  } catch (const std::exception& e) {
    // A store that throws is reported and read as no folder, so the start goes on.
    report(std::string("Error: ") + e.what());
  }
  return {};
}

std::optional<int> AskInsteadOfStarting(const UnitpanelOptions& options, const Ask& ask,
                                        const Follow& follow) {
  // A cancel comes first. Then comes --follow, but only when a follow function was given; without
  // one, --status --follow asks once.
  if (options.cancelShutdown) return FinishRemoteRequest(ask(kCancelShutdownRequest));
  if (options.status && options.follow && follow) return FollowStatus(follow, options);
  if (options.status) return FinishStatusRequest(ask(StatusRequestOf(options)), options);
  return std::nullopt;
}

}  // namespace glacien::unitpanel::ui
