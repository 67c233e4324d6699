#pragma once

#include <functional>
#include <optional>
#include <string>

#include "unitpanel/ui/options.h"

namespace glacien::unitpanel {
class ControlCentre;
class SettingsStore;
}  // namespace glacien::unitpanel

namespace glacien::unitpanel::ui {

// What another program of the user may ask the running control centre, over its single-instance
// channel: never the unit itself, only what the control centre knows and does.
inline constexpr const char* kCancelShutdownRequest = "cancel-shutdown";
// The control centre's state, as "key: value" lines or as one JSON object.
inline constexpr const char* kStatusRequest = "status";
inline constexpr const char* kStatusJsonRequest = "status-json";
inline constexpr const char* kStatusMetricsRequest = "status-prometheus";

// The running control centre's answer to `request`: an exit code for the asker, a space, and the
// text to show.
std::string AnswerRemoteRequest(ControlCentre& centre, const std::string& request);

// The same for a request that is followed, answered again after every poll: only the state can be
// followed; empty for anything else.
std::string AnswerFollowedRequest(ControlCentre& centre, const std::string& request);

// The asker's side: prints the answer (nothing: no control centre runs) and gives the exit code:
// the control centre's, or 3 when none runs.
int FinishRemoteRequest(const std::optional<std::string>& answer);

// The asker's side of a status request: prints the lines (or only the value of `key`, when not
// empty) or the JSON, which is valid JSON with an "error" member when no state could be had. The
// exit code is the control centre's, or 3 when none answered or `key` is unknown.
// With `options.prometheus` the text is OpenMetrics, down when none answered.
int FinishStatusRequest(const std::optional<std::string>& answer, const UnitpanelOptions& options);

// How following the running control centre's state ended: no control centre answered, it
// stopped sending, or the asker stopped (the user, or `onAnswer` returning false).
enum class FollowEnd { kNobody, kEnded, kStopped };
template <typename PlatformEnd>
FollowEnd FollowEndOf(PlatformEnd end) {
  return end == PlatformEnd::kStopped ? FollowEnd::kStopped
         : end == PlatformEnd::kEnded ? FollowEnd::kEnded
                                      : FollowEnd::kNobody;
}
// Follows `request`: calls `onAnswer` with every answer until the stream ends.
using Follow = std::function<FollowEnd(const std::string& request,
                                       const std::function<bool(const std::string&)>& onAnswer)>;
// --status --follow: prints the state as --status does after every poll (text blocks apart by an
// empty line), and gives 0 when the user stopped it, else 3 after a last word that says why (in
// the format asked for: JSON with an "error" member, or the metrics of a control centre down).
int FollowStatus(const Follow& follow, const UnitpanelOptions& options);

// The folder for node_exporter's textfile: the option's, else the setting's; empty for none. A
// setting that cannot be read is told through `report` and taken as none.
std::string MetricsTextfileFolder(const UnitpanelOptions& options, SettingsStore& store,
                                  const std::function<void(const std::string&)>& report);

// A start that only asks the running control centre (--cancel-shutdown, --status): asks through
// `ask` (or `follow` for --follow) and gives the exit code. Nothing when the options start a
// control centre.
using Ask = std::function<std::optional<std::string>(const std::string& request)>;
std::optional<int> AskInsteadOfStarting(const UnitpanelOptions& options, const Ask& ask,
                                        const Follow& follow = Follow());

}  // namespace glacien::unitpanel::ui
