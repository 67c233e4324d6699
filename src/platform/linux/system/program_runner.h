#pragma once

#include <spawn.h>

#include <string>
#include <vector>

namespace glacien::platform {

struct ProgramResult {
  bool started = false;
  bool timedOut = false;  // it was still running at the time-out and was killed
  bool finished = false;  // it ended by itself, not by a signal
  int exitCode = -1;
  std::string errorOutput;  // what it wrote on stderr
};

// Starts `program` with an argument list (never through a shell), writes `input` to its stdin,
// and waits for it to end. Blocks the calling thread for at most `timeoutMs`. With an
// `environment` ("NAME=value" each), the program gets that and nothing of this process's own.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, int timeoutMs,
                         const std::vector<std::string>* environment = nullptr);

// Spawn attributes under which a program runs with the default signal dispositions and an empty
// mask, whatever this process blocks or ignores (a broken pipe, for one, must end a writer, not
// be ignored).
struct SpawnAttributes {
  SpawnAttributes();
  ~SpawnAttributes();
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t attributes;
};

// The first line of a program's complaint, for a one-line status text.
std::string FirstLine(const std::string& text);

}  // namespace glacien::platform
