#include "unitpanel/ui/remote_requests.h"

#include <iostream>

#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/status_report.h"

namespace glacien::unitpanel::ui {

namespace {
constexpr int kNoControlCentre = 3;
constexpr int kNotUnderstood = 2;

constexpr const char* kNoneRuns = "no control centre runs for this user";
constexpr const char* kNoAnswer = "the control centre gave no answer in time";

// The exit code and the text of an answer; nothing when it is not one (none came in time).
std::optional<std::pair<int, std::string>> Split(const std::string& answer) {
  const size_t space = answer.find(' ');
  if (space == 0 || space == std::string::npos || answer.find_first_not_of("0123456789") != space)
    return std::nullopt;
  return std::pair{std::atoi(answer.c_str()), answer.substr(space + 1)};
}

}  // namespace

std::string AnswerRemoteRequest(ControlCentre& centre, const std::string& request) {
  if (request == kStatusRequest || request == kStatusJsonRequest) {
    const StatusReport report = MakeStatusReport(centre);
    return std::to_string(StatusExitCode(report)) + ' ' +
           (request == kStatusRequest ? StatusText(report) : StatusJson(report));
  }
  if (request != kCancelShutdownRequest) return std::to_string(kNotUnderstood) + " unknown request";
  const ControlCentre::RemoteAnswer answer = centre.CancelShutdownRequest();
  return std::to_string(answer.exitCode) + ' ' + answer.text;
}

int FinishRemoteRequest(const std::optional<std::string>& answer) {
  const auto split = answer ? Split(*answer) : std::nullopt;
  if (!split) {
    std::cerr << "unitpanel: " << (answer ? kNoAnswer : kNoneRuns) << std::endl;
    return kNoControlCentre;
  }
  std::cout << split->second << std::endl;
  return split->first;
}

int FinishStatusRequest(const std::optional<std::string>& answer, bool json,
                        const std::string& key) {
  const auto split = answer ? Split(*answer) : std::nullopt;
  if (!split) {
    const char* why = answer ? kNoAnswer : kNoneRuns;
    if (json) std::cout << StatusErrorJson(why) << std::endl;
    std::cerr << "unitpanel: " << why << std::endl;
    return kNoControlCentre;
  }
  const auto& [exitCode, text] = *split;
  if (json) {
    std::cout << text << std::endl;
  } else if (key.empty()) {
    std::cout << text << std::flush;
  } else {
    const std::optional<std::string> value = StatusValue(text, key);
    if (!value) {
      std::cerr << "unitpanel: no status key " << key << "; 'unitpanel --status' lists them"
                << std::endl;
      return kNoControlCentre;
    }
    std::cout << *value << std::endl;
  }
  return exitCode;
}

std::optional<int> AskInsteadOfStarting(const UnitpanelOptions& options, const Ask& ask) {
  if (options.cancelShutdown) return FinishRemoteRequest(ask(kCancelShutdownRequest));
  if (options.status)
    return FinishStatusRequest(ask(options.json ? kStatusJsonRequest : kStatusRequest),
                               options.json, options.statusKey);
  return std::nullopt;
}

}  // namespace glacien::unitpanel::ui
