#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/clock.h"
#include "platform/linux/metrics_textfile.h"
#include "platform/linux/system/dbus_status_publisher.h"
#include "platform/linux/system/single_instance.h"
#include "platform/linux/system/status_bus_values.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/status_metrics.h"
#include "unitpanel/core/status_report.h"
#include "unitpanel/ui/remote_requests.h"

namespace glacien::unitpanel::ui {

// What the running control centre tells other programs, wired alike with a window or without:
// requests over the single-instance channel are answered from its state, and after every poll's
// outcome the state goes to the followers, into node_exporter's textfile (when a folder is
// given) and on the session bus (the system bus for the system service). Nothing here waits on a
// reader.
class StatusPublishing {
 public:
  using Report = std::function<void(const std::string&)>;

  // `eachPoll` runs first after every poll's outcome (the service manager's watchdog).
  StatusPublishing(ControlCentre& centre, platform::SingleInstance& instance, EventQueue& loop,
                   const std::string& textfileFolder, const Report& report,
                   std::function<void()> eachPoll = {}, bool systemBus = false)
      : centre_(centre),
        bus_(loop,
             systemBus ? platform::DbusStatusPublisher::SystemBusAddress()
                       : platform::DbusStatusPublisher::SessionBusAddress(),
             CancelFrom(centre), report, platform::DbusStatusPublisher::kDefaultAnswerTimeoutMs,
             systemBus ? platform::DbusStatusPublisher::Bus::kSystem
                       : platform::DbusStatusPublisher::Bus::kSession) {
    if (!textfileFolder.empty()) textfile_.emplace(textfileFolder, report);
    instance.onRequest = [&centre](const std::string& request) {
      return AnswerRemoteRequest(centre, request);
    };
    instance.onFollow = [&centre](const std::string& request) {
      return AnswerFollowedRequest(centre, request);
    };
    centre.onStatus = [this, &instance, eachPoll = std::move(eachPoll)] {
      if (eachPoll) eachPoll();
      instance.Publish();
      if (textfile_) textfile_->Write(StatusMetrics(MakeStatusReport(centre_)));
      bus_.Publish(platform::MakeStatusSnapshot(centre_));
    };
    bus_.Publish(platform::MakeStatusSnapshot(centre));
  }
  StatusPublishing(const StatusPublishing&) = delete;
  StatusPublishing& operator=(const StatusPublishing&) = delete;

  // After the close: nothing protects the PC any more, and what node_exporter reads must not
  // say otherwise.
  void End() {
    centre_.onStatus = nullptr;
    if (textfile_) textfile_->Write(StatusMetricsDown());
  }

 private:
  static platform::DbusStatusPublisher::CancelShutdown CancelFrom(ControlCentre& centre) {
    return [&centre] {
      const ControlCentre::RemoteAnswer answer = centre.CancelShutdownRequest();
      return platform::DbusStatusPublisher::CancelAnswer{answer.exitCode, answer.text};
    };
  }

  ControlCentre& centre_;
  std::optional<platform::MetricsTextfile> textfile_;
  platform::DbusStatusPublisher bus_;
};

}  // namespace glacien::unitpanel::ui
