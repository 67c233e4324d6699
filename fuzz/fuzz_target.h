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
// Arbitrary bytes as the settings file, read by the real store into the whole control centre on
// the simulated unit, with its logs written to a folder: the logs keep their form, and what the
// store writes back reads again.
void SettingsCore(const uint8_t* data, size_t size);
// The updater's whole conversation with a unit whose replies and link the bytes make hostile: a
// reported success must mean that the unit's flash holds the file.
void ReflashConversation(const uint8_t* data, size_t size);
// Arbitrary command-line words (NUL-separated) for the command-line parser and the programs'
// option readers: what they take reads the same again, and errors say so as errors.
void CommandLineParsers(const uint8_t* data, size_t size);
// Arbitrary log content and a series of repairs, appends and trims on the real log files.
void LogFiles(const uint8_t* data, size_t size);

struct Target {
  const char* name;  // the folder of its corpus and regressions
  TargetFunction run;
};

inline constexpr Target kTargets[] = {
    {"settings_reader", SettingsReader},
    {"scenario", Scenario},
    {"hex_reader", HexReader},
    {"firmware_reader", FirmwareReader},
    {"control_centre", ControlCentre},
    {"request_framer", RequestFramer},
    {"proc_parsers", ProcParsers},
    {"settings_core", SettingsCore},
    {"reflash_conversation", ReflashConversation},
    {"command_line", CommandLineParsers},
    {"log_files", LogFiles},
};

}  // namespace glacien::fuzz
