/*
 * Starts programs for the control centre and opens files in a viewer. StartProgram spawns a
 * program and gives it a watcher thread that polls for its end, then calls back. The destructor
 * stops and joins every watcher. OpenInViewer runs the viewer detached through a double fork and
 * learns through a close-on-exec pipe whether its exec failed.
 */
#include "platform/linux/xdg_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

// The process environment, handed unchanged to every started program.
extern char** environ;

namespace glacien::platform {

namespace {

// A started program is looked at a few times a second, so that the end of this program is never
// held up by it.
constexpr std::chrono::milliseconds kLook{200};

// The program's full path; empty when there is none to run.
std::string FindProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  // An unset or empty PATH falls back to /usr/bin:/bin.
  std::string_view folders = path != nullptr && path[0] != '\0' ? path : "/usr/bin:/bin";
  while (true) {
    const size_t colon = folders.find(':');
    std::string candidate(folders.substr(0, colon));
    candidate += candidate.empty() ? "./" : "/";  // an empty entry means the current folder
    candidate += program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    // When the last entry gives no match, the result is empty. For "a::b", the search tries a/, ./
    // and b/ in turn.
    if (colon == std::string_view::npos) return {};
    folders.remove_prefix(colon + 1);
  }
}

bool ReadAll(int fd, void* data, size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = ::read(fd, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    // End of file before `size` bytes counts as a failure, as does any read error.
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

XdgLauncher::XdgLauncher(std::string program) : program_(std::move(program)) {}

XdgLauncher::~XdgLauncher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  // Watchers of programs still running return without calling their callback.
  for (std::thread& watcher : watchers_) watcher.join();
}

std::string XdgLauncher::StartProgram(const std::string& program,
                                      const std::vector<std::string>& arguments,
                                      std::function<void()> ended) {
  // The pointers borrow the strings' buffers, which live until posix_spawn has returned.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // What this process blocks or ignores is not the program's business.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The child starts with no blocked signals and every signal at its default action.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int error =
      ::posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return program + " could not be started: " + std::strerror(error);

  std::lock_guard lock(mutex_);
  // The watcher takes mutex_ at once, so it only begins once StartProgram returns and releases the
  // lock.
  watchers_.emplace_back([this, child, ended = std::move(ended)] {
    std::unique_lock wait(mutex_);
    while (!stopping_) {
      int status = 0;
      const pid_t done = ::waitpid(child, &status, WNOHANG);
      // The watcher ends when the child is reaped or waitpid fails for good, for example with
      // ECHILD. ended then runs on the watcher thread without mutex_ held.
      if (done == child || (done < 0 && errno != EINTR)) {
        wait.unlock();
        if (ended) ended();
        return;
      }
      // Sleeps at most kLook, waking early when the destructor sets stopping_.
      stop_.wait_for(wait, kLook);
    }
  });
  return {};
}

std::string XdgLauncher::OpenInViewer(const std::string& file) {
  const std::string path = FindProgram(program_);
  if (path.empty()) {
    return "No viewer could be started: " + program_ +
           " was not found. Install xdg-utils, or open the file yourself: " + file;
  }
  // Everything the children need is made before fork(): after it, a child of a threaded
  // program may only make async-signal-safe calls.
  std::vector<char*> argv{const_cast<char*>(program_.c_str()), const_cast<char*>(file.c_str()),
                          nullptr};
  int errorPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
    return std::string("No viewer could be started: ") + std::strerror(errno);
  }

  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(errorPipe[0]);
    ::close(errorPipe[1]);
    return std::string("No viewer could be started: ") + std::strerror(error);
  }
  if (child == 0) {
    ::close(errorPipe[0]);
    ::setsid();
    const pid_t viewer = ::fork();
    if (viewer == 0) {
      ::execve(path.c_str(), argv.data(), environ);
      const int error = errno;
      // A failed exec sends its errno to the parent. _exit skips the exit handlers and stdio
      // buffers copied from the parent.
      [[maybe_unused]] const ssize_t sent = ::write(errorPipe[1], &error, sizeof error);
      ::_exit(127);
    }
    if (viewer < 0) {
      const int error = errno;
      [[maybe_unused]] const ssize_t sent = ::write(errorPipe[1], &error, sizeof error);
    }
    ::_exit(0);
  }

  ::close(errorPipe[1]);
  int status = 0;
  // Reaps the middle child, which exits straight after its fork.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes without a word once the viewer's exec has succeeded.
  int error = 0;
  // Only a failure writes to the pipe, so a full errno means failure, and end of file means the
  // exec went through.
  const bool failed = ReadAll(errorPipe[0], &error, sizeof error);
  ::close(errorPipe[0]);
  if (failed) {
    return "No viewer could be started (" + path + "): " + std::strerror(error);
  }
  return {};
}

}  // namespace glacien::platform
