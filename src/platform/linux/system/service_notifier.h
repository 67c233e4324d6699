#pragma once

#include <chrono>
#include <string>

namespace glacien::platform {

// Tells systemd how a Type=notify service is doing: one datagram per message to the socket in
// $NOTIFY_SOCKET, which is all sd_notify does, so the headless program links no libsystemd.
// Outside a service there is no socket and every message is dropped. Sending never waits: a
// manager that does not read must not hold up the poll.
class ServiceNotifier {
 public:
  // An empty path sends nothing; a path starting with '@' names an abstract socket. A zero
  // interval means that systemd watches nothing, and Watchdog sends nothing.
  ServiceNotifier(std::string socketPath, std::chrono::microseconds watchdogInterval);
  ~ServiceNotifier();
  ServiceNotifier(const ServiceNotifier&) = delete;
  ServiceNotifier& operator=(const ServiceNotifier&) = delete;

  // From $NOTIFY_SOCKET and $WATCHDOG_USEC (when $WATCHDOG_PID, if set, is this process). The
  // variables are then removed, so that the programs this one starts do not speak for it.
  static ServiceNotifier FromEnvironment();

  bool Ready() { return Send("READY=1"); }
  bool Watchdog();
  bool Stopping() { return Send("STOPPING=1"); }
  // One message of "KEY=value" lines; false when there is no socket or the datagram was not
  // taken.
  bool Send(const std::string& message);

  bool active() const { return !socketPath_.empty(); }
  std::chrono::microseconds watchdogInterval() const { return watchdogInterval_; }

 private:
  std::string socketPath_;
  std::chrono::microseconds watchdogInterval_;
  int fd_ = -1;
};

}  // namespace glacien::platform
