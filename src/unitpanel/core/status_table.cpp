/*
 * Maps the unit's one-byte status codes to a status-bar message, a panel caption and a protection
 * condition by a linear search of one fixed table. A code not in the table falls back to the entry
 * for kUnknownStatusReplacement.
 */
#include "unitpanel/core/status_table.h"

#include <algorithm>
#include <iterator>

namespace glacien::unitpanel {

namespace {

constexpr Condition kNormal = Condition::kNormal;
constexpr Condition kWarning = Condition::kWarning;
constexpr Condition kCritical = Condition::kCritical;

// Codes 0 to 7 are operating states and all are normal. Codes from kFirstFaultStatus (80) up are
// faults: 81, 82 and 84 are warnings and the rest are critical. A nullptr message means nothing is
// queued for the status bar.
constexpr UnitStatusEntry kStatusTable[] = {
    {0, "POWER UP", "POWER UP", kNormal},
    {1, nullptr, "Normal", kNormal},
    {2, "BOOT DELAY", "BOOT DELAY", kNormal},
    {3, nullptr, "Normal", kNormal},
    {4, nullptr, "Normal", kNormal},
    {5, "POWER DOWN", "POWER DOWN", kNormal},
    {6, "IDLE", "IDLE", kNormal},
    {7, "REST", "REST", kNormal},
    {80, "TO SLOW - The cooling didnt reach appropiate temperature in time", "TO SLOW", kCritical},
    {81, "RESTART DELAY - Compressor must rest", "RESTART DELAY", kWarning},
    {82, "FAN FAILED - One or both of the fans isn't working properly", "FAN FAILED", kWarning},
    {83, "SENSOR FAILED", "SENSOR FAILED", kCritical},
    {84, "CRITICAL TEMPERATURE -  System is critical in controlling the temperature",
     "CRITICAL TEMPERATURE", kWarning},
    {85, "TEMPERATURE FAILURE - System could not control the temperature", "TEMPERATURE FAILURE",
     kCritical},
    {86, "STOP FAILURE - Unsuccesfull attempt to stop the system", "STOP FAILURE", kCritical},
    {87, "SWITCH ERROR - The compressor's thermal switch did go open", "SWITCH ERROR", kCritical},
};

// Returns null for a code not listed, such as 8 or 79.
const UnitStatusEntry* Find(uint8_t code) {
  const auto it = std::find_if(std::begin(kStatusTable), std::end(kStatusTable),
                               [code](const UnitStatusEntry& e) { return e.code == code; });
  return it == std::end(kStatusTable) ? nullptr : &*it;
}

}  // namespace

bool IsKnownUnitStatus(uint8_t code) {
  return Find(code) != nullptr;
}

const UnitStatusEntry& LookUpUnitStatus(uint8_t code) {
  const UnitStatusEntry* entry = Find(code);
  // An unlisted code, say 42, gets the entry for code 3 (caption "Normal"). Code 3 is in the
  // table, so the second Find never yields null.
  return entry != nullptr ? *entry : *Find(kUnknownStatusReplacement);
}

}  // namespace glacien::unitpanel
