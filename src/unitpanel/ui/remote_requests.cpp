#include "unitpanel/ui/remote_requests.h"

#include <iostream>

#include "unitpanel/core/control_centre.h"

namespace glacien::unitpanel::ui {

namespace {
constexpr int kNoControlCentre = 3;
constexpr int kNotUnderstood = 2;
}  // namespace

std::string AnswerRemoteRequest(ControlCentre& centre, const std::string& request) {
  if (request != kCancelShutdownRequest) return std::to_string(kNotUnderstood) + " unknown request";
  const ControlCentre::RemoteAnswer answer = centre.CancelShutdownRequest();
  return std::to_string(answer.exitCode) + ' ' + answer.text;
}

int FinishRemoteRequest(const std::optional<std::string>& answer) {
  if (!answer) {
    std::cerr << "unitpanel: no control centre runs for this user" << std::endl;
    return kNoControlCentre;
  }
  const size_t space = answer->find(' ');
  if (answer->empty() || space == std::string::npos) {
    std::cerr << "unitpanel: the control centre gave no answer in time" << std::endl;
    return kNoControlCentre;
  }
  std::cout << answer->substr(space + 1) << std::endl;
  return std::atoi(answer->c_str());
}

}  // namespace glacien::unitpanel::ui
