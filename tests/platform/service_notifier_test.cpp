#include "platform/linux/system/service_notifier.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace glacien::platform {
namespace {

using namespace std::chrono_literals;

// systemd's end: a datagram socket bound where $NOTIFY_SOCKET points ('@' for an abstract name).
class ManagerSocket {
 public:
  explicit ManagerSocket(const std::string& name) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    socklen_t length = offsetof(sockaddr_un, sun_path) + name.size();
    if (name[0] == '@')
      address.sun_path[0] = '\0';
    else
      ++length;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), length), 0) << name;
  }
  ~ManagerSocket() { ::close(fd_); }

  // The next datagram, or nothing within a second.
  std::optional<std::string> Receive() {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, 1000) != 1) return std::nullopt;
    char buffer[256];
    const ssize_t size = ::recv(fd_, buffer, sizeof buffer, 0);
    if (size < 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(size));
  }
  // True when nothing waits.
  bool Quiet() {
    pollfd ready{fd_, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 0;
  }

 private:
  int fd_ = -1;
};

TEST(ServiceNotifier, TellsTheManagerEachStateAsOneDatagram) {
  testing::TempDir dir;
  const std::string abstractName = "@glacien-notify-test-" + std::to_string(::getpid());
  for (const std::string& name : {(dir.path() / "notify").string(), abstractName}) {
    ManagerSocket manager(name);
    ServiceNotifier notifier(name, 30s);
    ASSERT_TRUE(notifier.active()) << name;
    EXPECT_TRUE(notifier.Ready());
    EXPECT_TRUE(notifier.Watchdog());
    EXPECT_TRUE(notifier.Stopping());
    EXPECT_EQ(manager.Receive(), "READY=1") << name;
    EXPECT_EQ(manager.Receive(), "WATCHDOG=1") << name;
    EXPECT_EQ(manager.Receive(), "STOPPING=1") << name;
  }
}

TEST(ServiceNotifier, SendsNothingWithoutASocketOrAWatchdog) {
  testing::TempDir dir;
  const std::string name = (dir.path() / "notify").string();
  ManagerSocket manager(name);
  // No watchdog asked for: the poll's pings are not sent.
  ServiceNotifier unwatched(name, 0s);
  EXPECT_FALSE(unwatched.Watchdog());
  EXPECT_TRUE(manager.Quiet());
  // Not started by systemd, or a socket that is not local: every message is dropped.
  for (const char* path : {"", "relative/notify", "vsock:2:1234", "@"}) {
    ServiceNotifier outside(path, 30s);
    EXPECT_FALSE(outside.active()) << path;
    EXPECT_FALSE(outside.Ready()) << path;
  }
  // A manager that went away is no error that stops the program.
  ServiceNotifier gone((dir.path() / "missing").string(), 30s);
  EXPECT_FALSE(gone.Ready());
}

TEST(ServiceNotifier, TakesItsSocketFromTheEnvironmentAndHidesItFromChildren) {
  testing::TempDir dir;
  const std::string name = (dir.path() / "notify").string();
  ManagerSocket manager(name);
  const struct {
    const char* watchdogUsec;
    std::string watchdogPid;
    std::chrono::microseconds interval;
  } cases[] = {
      {"30000000", std::to_string(::getpid()), 30s},
      {"30000000", "", 30s},
      // The watchdog of another process (the one that started this one) is not ours to feed.
      {"30000000", std::to_string(::getpid() + 1), 0s},
      {"thirty", "", 0s},
      {nullptr, "", 0s},
  };
  for (const auto& c : cases) {
    ::setenv("NOTIFY_SOCKET", name.c_str(), 1);
    if (c.watchdogUsec != nullptr)
      ::setenv("WATCHDOG_USEC", c.watchdogUsec, 1);
    else
      ::unsetenv("WATCHDOG_USEC");
    if (!c.watchdogPid.empty())
      ::setenv("WATCHDOG_PID", c.watchdogPid.c_str(), 1);
    else
      ::unsetenv("WATCHDOG_PID");
    ServiceNotifier notifier = ServiceNotifier::FromEnvironment();
    EXPECT_EQ(notifier.watchdogInterval(), c.interval) << c.watchdogPid;
    EXPECT_EQ(std::getenv("NOTIFY_SOCKET"), nullptr);
    EXPECT_EQ(std::getenv("WATCHDOG_USEC"), nullptr);
    EXPECT_EQ(std::getenv("WATCHDOG_PID"), nullptr);
    EXPECT_TRUE(notifier.Ready());
    EXPECT_EQ(manager.Receive(), "READY=1");
  }
}

}  // namespace
}  // namespace glacien::platform
