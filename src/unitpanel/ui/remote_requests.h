#pragma once

#include <functional>
#include <optional>
#include <string>

#include "unitpanel/ui/options.h"

namespace glacien::unitpanel {
class ControlCentre;
}

namespace glacien::unitpanel::ui {

// What another program of the user may ask the running control centre, over its single-instance
// channel: never the unit itself, only what the control centre knows and does.
inline constexpr const char* kCancelShutdownRequest = "cancel-shutdown";
// The control centre's state, as "key: value" lines or as one JSON object.
inline constexpr const char* kStatusRequest = "status";
inline constexpr const char* kStatusJsonRequest = "status-json";

// The running control centre's answer to `request`: an exit code for the asker, a space, and the
// text to show.
std::string AnswerRemoteRequest(ControlCentre& centre, const std::string& request);

// The asker's side: prints the answer (nothing: no control centre runs) and gives the exit code:
// the control centre's, or 3 when none runs.
int FinishRemoteRequest(const std::optional<std::string>& answer);

// The asker's side of a status request: prints the lines (or only the value of `key`, when not
// empty) or the JSON, which is valid JSON with an "error" member when no state could be had. The
// exit code is the control centre's, or 3 when none answered or `key` is unknown.
int FinishStatusRequest(const std::optional<std::string>& answer, bool json,
                        const std::string& key);

// A start that only asks the running control centre (--cancel-shutdown, --status): asks through
// `ask` and gives the exit code. Nothing when the options start a control centre.
using Ask = std::function<std::optional<std::string>(const std::string& request)>;
std::optional<int> AskInsteadOfStarting(const UnitpanelOptions& options, const Ask& ask);

}  // namespace glacien::unitpanel::ui
