#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/clock.h"
#include "platform/linux/system/status_bus_values.h"

namespace glacien::platform {

// The control centre's state on the session D-Bus (io.github.glacien.UnitPanel1, see
// packaging/dbus/), for desktop panels: read-only properties, one PropertiesChanged per handed
// over state carrying what changed, the count-down's signals, and CancelShutdown.
//
// Everything on the bus runs on a thread of its own that never blocks on it: a bus that does not
// read costs the loop thread nothing, since Publish only stores a copy and wakes that thread.
// CancelShutdown is carried to the loop thread through the event queue and answered from there;
// when the loop does not take it up in time the caller gets an error and nothing is cancelled.
//
// On the system bus (the system service) the same object is offered, and CancelShutdown is for
// whoever polkit allows the action kCancelShutdownAction: the console's user at once, others
// after an administrator's password where the caller lets polkit ask for one. Status answers the
// status request's text there too, for `unitpanel --status` of a user without a control centre.
class DbusStatusPublisher final {
 public:
  enum class Bus { kSession, kSystem };
  static constexpr const char* kCancelShutdownAction =
      "io.github.glacien.unitpanel.cancel-shutdown";

  struct CancelAnswer {
    int exitCode = 0;
    std::string text;  // the program's 8-bit text; the bus gets it in UTF-8
  };
  // Runs on the loop thread.
  using CancelShutdown = std::function<CancelAnswer()>;
  // Told once, on the loop thread, why the state is not (or no longer) offered.
  using Report = std::function<void(const std::string& message)>;

  static constexpr int kDefaultAnswerTimeoutMs = 3000;
  // How long polkit may take while it asks the caller for a password.
  static constexpr int kInteractiveAuthorisationTimeoutMs = 120000;

  // `address`: the bus to offer the state on; nothing when there is none.
  DbusStatusPublisher(EventQueue& loop, std::optional<std::string> address,
                      CancelShutdown cancelShutdown, Report report,
                      int answerTimeoutMs = kDefaultAnswerTimeoutMs, Bus bus = Bus::kSession);
  ~DbusStatusPublisher();
  DbusStatusPublisher(const DbusStatusPublisher&) = delete;
  DbusStatusPublisher& operator=(const DbusStatusPublisher&) = delete;

  // The user's session bus: DBUS_SESSION_BUS_ADDRESS, else the "bus" socket in the runtime
  // folder where there is one. Nothing otherwise: no bus is started for us.
  static std::optional<std::string> SessionBusAddress();
  // DBUS_SYSTEM_BUS_ADDRESS, else the system bus's well-known socket.
  static std::string SystemBusAddress();

  // Hands the state over; never waits on the bus. Any thread.
  void Publish(const StatusSnapshot& snapshot);

  // The introspection data the object answers with.
  static std::string IntrospectionXml();

 private:
  struct Shared;
  class Session;

  EventQueue& loop_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace glacien::platform
