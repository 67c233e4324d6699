#include "unitpanel/core/status_table.h"

#include <algorithm>
#include <iterator>

namespace glacien::unitpanel {

namespace {

using namespace colour;

constexpr UnitStatusEntry kStatusTable[] = {
    {0, "POWER UP", "POWER UP", kGreen},
    {1, nullptr, "Normal", kGreen},
    {2, "BOOT DELAY", "BOOT DELAY", kGreen},
    {3, nullptr, "Normal", kGreen},
    {4, nullptr, "Normal", kGreen},
    {5, "POWER DOWN", "POWER DOWN", kGreen},
    {6, "IDLE", "IDLE", kGreen},
    {7, "REST", "REST", kGreen},
    {80, "TO SLOW - The cooling didnt reach appropiate temperature in time", "TO SLOW", kRed},
    {81, "RESTART DELAY - Compressor must rest", "RESTART DELAY", kOrange},
    {82, "FAN FAILED - One or both of the fans isn't working properly", "FAN FAILED", kOrange},
    {83, "SENSOR FAILED", "SENSOR FAILED", kRed},
    {84, "CRITICAL TEMPERATURE -  System is critical in controlling the temperature",
     "CRITICAL TEMPERATURE", kOrange},
    {85, "TEMPERATURE FAILURE - System could not control the temperature", "TEMPERATURE FAILURE",
     kRed},
    {86, "STOP FAILURE - Unsuccesfull attempt to stop the system", "STOP FAILURE", kRed},
    {87, "SWITCH ERROR - The compressor's thermal switch did go open", "SWITCH ERROR", kRed},
};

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
  return entry != nullptr ? *entry : *Find(kUnknownStatusReplacement);
}

}  // namespace glacien::unitpanel
