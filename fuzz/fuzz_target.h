#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace glacien::fuzz {

// A property a target checks that does not hold. Thrown, so that libFuzzer keeps the input as a
// crash and the replaying test names the input that shows it.
class Finding : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

inline void Check(bool holds, const char* what) {
  if (!holds) throw Finding(what);
}

using TargetFunction = void (*)(const uint8_t* data, size_t size);

// Arbitrary bytes as a settings file: what reads must write back and read again the same.
void SettingsReader(const uint8_t* data, size_t size);
// Arbitrary bytes as a scenario, played on the simulated unit.
void Scenario(const uint8_t* data, size_t size);
// Arbitrary bytes as mkkfw's HEX input: whatever it accepts, reflash must place every data byte
// at its address.
void HexReader(const uint8_t* data, size_t size);
// Arbitrary bytes as a firmware file for reflash's reader.
void FirmwareReader(const uint8_t* data, size_t size);
// The whole control centre over a USB port whose replies and failures come from the bytes.
void ControlCentre(const uint8_t* data, size_t size);
// Arbitrary packets on the gadget's OUT endpoint, framed and handed to both firmwares.
void RequestFramer(const uint8_t* data, size_t size);
// Arbitrary /proc and /sys texts for the CPU counters and the load formula.
void ProcParsers(const uint8_t* data, size_t size);

struct Target {
  const char* name;  // the folder of its corpus and regressions
  TargetFunction run;
};

inline constexpr Target kTargets[] = {
    {"settings_reader", SettingsReader}, {"scenario", Scenario},
    {"hex_reader", HexReader},           {"firmware_reader", FirmwareReader},
    {"control_centre", ControlCentre},   {"request_framer", RequestFramer},
    {"proc_parsers", ProcParsers},
};

}  // namespace glacien::fuzz
