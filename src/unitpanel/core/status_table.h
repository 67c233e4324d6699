#pragma once

#include <cstdint>

#include "unitpanel/core/protection.h"

namespace glacien::unitpanel {

struct UnitStatusEntry {
  int code;
  const char* message;  // queued for the status bar on every pass, or nullptr
  const char* caption;
  // What the state means for the protection; the panel's colour follows from it.
  Condition condition;
};

// The unit's status codes; a code not listed is treated as 3.
const UnitStatusEntry& LookUpUnitStatus(uint8_t code);
bool IsKnownUnitStatus(uint8_t code);

inline constexpr uint8_t kUnknownStatusReplacement = 3;
inline constexpr uint8_t kFirstFaultStatus = 80;

}  // namespace glacien::unitpanel
