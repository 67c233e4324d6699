#pragma once

#include <optional>
#include <string>

namespace glacien::reflash {

struct ReflashOptions {
  std::string file;
  bool yes = false;
  int passes = 5;
  bool simulate = false;
  std::string scenario;
  std::string trace;
  std::string saveFlash;
};

// The updater's command line, the same on every platform. Nothing when the program should end
// at once (help, version, a wrong option) with `exitCode`; messages are printed already.
std::optional<ReflashOptions> ParseReflashOptions(int argc, const char* const* argv, int& exitCode);

}  // namespace glacien::reflash
