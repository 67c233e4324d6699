#pragma once

#include <exception>
#include <string>

#include "common/dialogs.h"

namespace glacien {

inline constexpr const char* kErrorPrefix = "Error: ";

// The program's convention: a handler's exception ends that handler and is shown once as
// "Error: " + message; nothing is retried.
template <typename Fn>
bool Guarded(Dialogs& dialogs, Fn&& body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    dialogs.ShowMessage(std::string(kErrorPrefix) + e.what());
  } catch (...) {
    dialogs.ShowMessage(std::string(kErrorPrefix) + "unknown failure");
  }
  return false;
}

}  // namespace glacien
