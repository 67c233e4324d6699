#pragma once

#include <atomic>
#include <cstdint>

namespace glacien::unitpanel {

inline constexpr int32_t kLoadFailed = -1;

// The CPU speed and load cells and what the monitor thread reads of the window's state. Owned by
// the control centre; shared with the monitor thread, hence atomics only.
struct CpuCells {
  std::atomic<int32_t> speed{0};  // MHz
  std::atomic<int32_t> load{0};   // percent, or kLoadFailed
  std::atomic<bool> mainFormVisible{true};
  std::atomic<int32_t> trayHintSelection{0};
};

}  // namespace glacien::unitpanel
