/*
 * Sends systemd service notifications as single datagrams without linking libsystemd.
 * FromEnvironment reads the socket path and watchdog interval, removes the variables, and builds
 * the notifier. The constructor empties a path that is not a local socket name fitting
 * sockaddr_un, and every later Send then returns false. Send opens one nonblocking datagram socket
 * on first use and keeps it until destruction.
 */
#include "platform/linux/system/service_notifier.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace glacien::platform {

namespace {

std::chrono::microseconds WatchdogFromEnvironment() {
  const char* interval = std::getenv("WATCHDOG_USEC");
  if (interval == nullptr) return {};
  // The interval is meant for the process systemd started, not for a child that inherited it.
  if (const char* pid = std::getenv("WATCHDOG_PID"); pid != nullptr && *pid != '\0') {
    char* end = nullptr;
    if (std::strtoll(pid, &end, 10) != static_cast<long long>(::getpid()) || *end != '\0')
      return {};
  }
  char* end = nullptr;
  const unsigned long long value = std::strtoull(interval, &end, 10);
  // No digits, or text after them, gives a zero interval, so Watchdog sends nothing; "30000000"
  // gives 30 s.
  if (end == interval || *end != '\0') return {};
  return std::chrono::microseconds(value);
}

}  // namespace

ServiceNotifier::ServiceNotifier(std::string socketPath, std::chrono::microseconds watchdogInterval)
    : socketPath_(std::move(socketPath)), watchdogInterval_(watchdogInterval) {
  // Only local sockets are ours to speak to (systemd also knows vsock: addresses).
  if (socketPath_.size() < 2 || (socketPath_[0] != '/' && socketPath_[0] != '@') ||
      socketPath_.size() > sizeof(sockaddr_un::sun_path) - 1) {
    // An empty path makes active() false and every Send return false.
    socketPath_.clear();
  }
}

ServiceNotifier::~ServiceNotifier() {
  if (fd_ >= 0) ::close(fd_);
}

ServiceNotifier ServiceNotifier::FromEnvironment() {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  std::string socketPath = socket != nullptr ? socket : "";
  const std::chrono::microseconds watchdog = WatchdogFromEnvironment();
  ::unsetenv("NOTIFY_SOCKET");
  ::unsetenv("WATCHDOG_USEC");
  ::unsetenv("WATCHDOG_PID");
  return ServiceNotifier(std::move(socketPath), watchdog);
}

bool ServiceNotifier::Watchdog() {
  return watchdogInterval_.count() > 0 && Send("WATCHDOG=1");
}

bool ServiceNotifier::Send(const std::string& message) {
  if (socketPath_.empty()) return false;
  // The socket is made once and reused; if making it fails, the next Send tries again.
  if (fd_ < 0) fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath_.data(), socketPath_.size());
  // An abstract name starts with a zero byte and is exactly as long as given.
  if (address.sun_path[0] == '@') address.sun_path[0] = '\0';
  // A path name is counted with its closing zero; an abstract name is not, since every byte of the
  // length belongs to it. For example, "/run/systemd/notify" (19 bytes) gives the offset plus 20.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketPath_.size() +
                                             (socketPath_[0] == '/' ? 1 : 0));
  const ssize_t sent = ::sendto(fd_, message.data(), message.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), length);
  // A send that would block fails with -1, so the message is dropped rather than queued and the
  // call returns false.
  return sent == static_cast<ssize_t>(message.size());
}

}  // namespace glacien::platform
