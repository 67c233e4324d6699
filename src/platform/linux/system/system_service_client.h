#pragma once

#include <optional>
#include <string>

namespace glacien::platform {

// The asker's side of the system service (glacien-protect) on the system bus, for a user whose
// own control centre does not run: the requests of the single-instance channel ("status",
// "status-json", "status-prometheus", "cancel-shutdown") as calls of the service's object.
//
// The answer has the channel's form, an exit code, a space and the text. Nothing when no service
// holds the name on the system bus (or there is no system bus); an empty answer when it did not
// answer in time. A cancel that polkit refuses is answered with kRefused. The cancel lets polkit
// ask for an administrator's password, through the caller's authentication agent.
inline constexpr int kRefusedBySystemService = 4;
std::optional<std::string> AskSystemService(const std::string& request);

}  // namespace glacien::platform
