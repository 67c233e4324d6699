#pragma once

#include <ctime>

namespace glacien {

// The broken-down local time of a moment, without localtime's shared result.
inline std::tm LocalTime(std::time_t moment) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &moment);
#else
  localtime_r(&moment, &local);
#endif
  return local;
}

}  // namespace glacien
