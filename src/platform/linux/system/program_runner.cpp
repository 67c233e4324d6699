/*
 * Runs external programs without a shell and collects their stderr. RunProgram creates pipes for
 * stdin and stderr, spawns the program under SpawnAttributes, and then polls both pipes together
 * until stderr closes or the deadline passes. After that it waits for the exit in steps of at most
 * 10 ms and kills the program with SIGKILL if it is still running at the deadline. SigpipeHeld
 * blocks SIGPIPE for the whole call, so writing to a program that has already quit cannot end this
 * process. FirstLine reduces the collected text to one line.
 */
#include "platform/linux/system/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

extern char** environ;

namespace glacien::platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Owns one descriptor and closes it on destruction or Reset; -1 means none.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// O_CLOEXEC keeps both ends out of spawned programs; the child receives only the ends that the
// file actions dup2 onto its standard streams.
bool Pipe(Fd& read, Fd& write) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  read.Reset(ends[0]);
  write.Reset(ends[1]);
  return true;
}

// A program that ends without reading its input must not take this process with it: SIGPIPE is
// held back on this thread while it runs, and one that came meanwhile is taken off again.
class SigpipeHeld {
 public:
  // Records whether SIGPIPE was already pending before blocking it, so that the destructor
  // swallows only signals raised during the call.
  SigpipeHeld() {
    sigemptyset(&pipeOnly_);
    sigaddset(&pipeOnly_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeOnly_, &saved_);
  }
  ~SigpipeHeld() {
    if (!wasPending_) {
      const timespec none{0, 0};
      // With a zero timeout this takes every pending SIGPIPE off without waiting, before the old
      // mask is restored.
      while (sigtimedwait(&pipeOnly_, nullptr, &none) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t pipeOnly_, saved_;
  bool wasPending_ = false;
};

// Clamps the result at 0, because poll would treat a negative time-out as a wait without end.
int RemainingMs(SteadyClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

SpawnAttributes::SpawnAttributes() {
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

SpawnAttributes::~SpawnAttributes() {
  posix_spawnattr_destroy(&attributes);
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, int timeoutMs,
                         const std::vector<std::string>* environment) {
  ProgramResult result;
  // Declared before the Fds, so every pipe end is closed while SIGPIPE is still blocked.
  SigpipeHeld sigpipeHeld;
  Fd inRead, inWrite, errRead, errWrite;
  // If the pipes cannot be created, the result stays at started = false.
  if (!Pipe(inRead, inWrite) || !Pipe(errRead, errWrite)) return result;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inRead.get(), STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
  SpawnAttributes attributes;

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // envp is built only when an environment is given; otherwise the child inherits environ.
  std::vector<char*> envp;
  if (environment != nullptr) {
    for (const auto& e : *environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  pid_t pid = -1;
  // A name without a slash is looked up on PATH, as a shell would.
  const int failed = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes.attributes,
                                    argv.data(), environment != nullptr ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends: while it holds errWrite, reading stderr would never see
  // end of file.
  inRead.Close();
  errWrite.Close();
  // If the spawn failed, the remaining pipe ends are closed by the Fd destructors.
  if (failed != 0) return result;
  result.started = true;

  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  size_t written = 0;
  // Empty input closes stdin at once, so the program sees end of input; the fcntl that follows
  // then fails with EBADF.
  if (input.empty()) inWrite.Close();
  ::fcntl(inWrite.get(), F_SETFL, O_NONBLOCK);
  // Feeds stdin and drains stderr together, so that neither side waits on a full pipe.
  while (errRead.get() >= 0 && RemainingMs(deadline) > 0) {
    // stdin is listed second, so that a count of 1 polls stderr alone once stdin has been closed.
    pollfd fds[2] = {{errRead.get(), POLLIN, 0}, {inWrite.get(), POLLOUT, 0}};
    const nfds_t count = inWrite.get() >= 0 ? 2 : 1;
    const int ready = ::poll(fds, count, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // A time-out or a poll error other than EINTR ends the feeding.
    if (ready <= 0) break;
    if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = ::write(inWrite.get(), input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // A hard write error, such as EPIPE from a program that has exited, gives up on the rest of
      // the input.
      if (n < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
      if (written == input.size()) inWrite.Close();
    }
    // A read of 0 is end of file; closing errRead ends the loop.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[4096];
      const ssize_t n = ::read(errRead.get(), buffer, sizeof buffer);
      if (n > 0)
        result.errorOutput.append(buffer, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR)
        errRead.Close();
    }
  }
  // Closes stdin too when the deadline cut the feeding short.
  inWrite.Close();

  // With timeoutMs 0 the deadline has already passed: waitpid is tried once, and a program that is
  // still running is killed.
  int status = 0;
  pid_t ended = 0;
  // The program may close stderr before it ends: wait for it within what is left of the time.
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && RemainingMs(deadline) > 0)
    ::poll(nullptr, 0, std::min(RemainingMs(deadline), 10));
  // finished and the exit code come only from a normal exit; death by a signal leaves finished
  // false and exitCode at -1.
  if (ended == pid) {
    result.finished = WIFEXITED(status);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else {
    // A program still running is killed and then reaped, so no zombie remains.
    result.timedOut = true;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  return result;
}

// Skips leading whitespace first: "  \nfoo: bad\nmore" gives "foo: bad", and empty or all-blank
// text gives "".
std::string FirstLine(const std::string& text) {
  const auto start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return {};
  const auto end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace glacien::platform
