/*
 * Turns SIGTERM and SIGINT into events on the queue. The handler writes a byte to a pipe, and a
 * reader thread posts for each byte. The posted work runs the handler, or remembers the signal for
 * Handle.
 */
#include "platform/linux/system/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace glacien::platform {

namespace {

constexpr char kSignalled = 1;
constexpr char kStop = 0;
// File-scope, because the signal handler has no way to reach the object.
int pipeEnds[2] = {-1, -1};

void OnSignal(int) {
  // Restores errno, which write may change under the interrupted code.
  const int saved = errno;
  [[maybe_unused]] const ssize_t sent = ::write(pipeEnds[1], &kSignalled, 1);
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(EventQueue& events) : events_(events) {
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return;
  thread_ = std::thread([this] {
    char byte;
    for (;;) {
      const ssize_t got = ::read(pipeEnds[0], &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      // The stop byte, end of file or a read error ends the thread.
      if (got != 1 || byte == kStop) return;
      events_.Post([this] {
        if (onSignal_)
          onSignal_();
        else
          pending_ = true;
      });
    }
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void TerminationSignals::Handle(std::function<void()> onSignal) {
  onSignal_ = std::move(onSignal);
  if (pending_) {
    pending_ = false;
    events_.Post([this] { onSignal_(); });
  }
}

TerminationSignals::~TerminationSignals() {
  if (!thread_.joinable()) return;
  // Default handling comes back before the stop byte, so no later signal writes into the pipe that
  // is about to be closed.
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  [[maybe_unused]] const ssize_t sent = ::write(pipeEnds[1], &kStop, 1);
  thread_.join();
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  pipeEnds[0] = pipeEnds[1] = -1;
}

}  // namespace glacien::platform
