/*
 * Finds a player program on PATH once, at construction, and plays the wave file by spawning that
 * program with all its standard streams on /dev/null, never waiting for it to end. IsPlaying reaps
 * the child without blocking, and the destructor ends one still running. Available and IsPlaying
 * share told_, so a missing player or file or a failed playback is reported at most once in the
 * object's life.
 */
#include "platform/linux/system/player_alarm_sound.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/linux/system/program_runner.h"

extern char** environ;

namespace glacien::platform {

namespace {

// Returns the first absolute PATH folder holding an executable `name`, or empty when there is
// none; an unset PATH falls back to "/usr/bin:/bin".
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // With `<=` the last entry is read too. For "/usr/bin:/bin", the first pass takes "/usr/bin" and
  // sets start to 9; the second finds no colon, takes "/bin" and sets start to 14, past the size
  // of 13, which ends the loop.
  while (start <= folders.size()) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty() || folder[0] != '/') continue;  // a relative entry would depend on the cwd
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace

PlayerSoundOutput::PlayerSoundOutput(std::string wavePath, Report report,
                                     std::vector<std::string> players)
    : path_(std::move(wavePath)), report_(std::move(report)) {
  // The players are tried in the given order; player_ stays empty when none is found.
  for (const auto& p : players) {
    player_ = FindOnPath(p);
    if (!player_.empty()) break;
  }
}

// A zero from waitpid means the player still runs: it is sent SIGTERM and then waited for, so no
// zombie is left behind.
PlayerSoundOutput::~PlayerSoundOutput() {
  // The alarm ends with the program.
  if (playing_ > 0 && ::waitpid(playing_, nullptr, WNOHANG) == 0) {
    ::kill(playing_, SIGTERM);
    ::waitpid(playing_, nullptr, 0);
  }
}

bool PlayerSoundOutput::Available() {
  std::string missing;
  if (player_.empty())
    missing = "no program to play it was found (paplay, pw-play or aplay)";
  else if (::access(path_.c_str(), R_OK) != 0)
    missing = "its file " + path_ + " cannot be read";
  if (missing.empty()) return true;
  if (!told_ && report_) report_("The alarm sound stays silent: " + missing);
  told_ = true;
  return false;
}

bool PlayerSoundOutput::IsPlaying() {
  if (playing_ <= 0) return false;
  int status = 0;
  // Any other result means the child was reaped, so playing_ is cleared and later calls answer
  // false without waiting again.
  if (::waitpid(playing_, &status, WNOHANG) == 0) return true;
  playing_ = -1;
  if (!told_ && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    told_ = true;
    if (report_) report_("The alarm sound could not be played: " + player_ + " failed");
  }
  return false;
}

void PlayerSoundOutput::Start() {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The player's own chatter would bury the status lines.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  SpawnAttributes attributes;
  char* argv[] = {const_cast<char*>(player_.c_str()), const_cast<char*>(path_.c_str()), nullptr};
  pid_t pid = -1;
  // When the spawn fails, playing_ keeps its old value.
  if (::posix_spawn(&pid, player_.c_str(), &actions, &attributes.attributes, argv, environ) == 0)
    playing_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace glacien::platform
