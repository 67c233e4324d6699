/*
 * Writes the input as the settings file, runs a control centre on it against a simulated unit for
 * 20 seconds of virtual time, and closes the centre. Afterwards each log the centre left must hold
 * the header, the spacer line and CR LF ended records with one value per column. A settings file
 * the store rewrote must read back without error. Power, sound, tray and shell go to quiet ports,
 * and a power-off during the run counts as a finding.
 */
#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

#include "common/manual_clock.h"
#include "fuzz_target.h"
#include "platform/linux/file_settings_store.h"
#include "platform/linux/posix_log_files.h"
#include "platform/linux/reg_file.h"
#include "quiet_ports.h"
#include "sim/sim_backend.h"
#include "sim/sim_unit.h"
#include "support/recording_dialogs.h"
#include "temp_folder.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/disk_worker.h"
#include "unitpanel/core/log_manager.h"
#include "unitpanel/core/log_size_dialogs.h"
#include "unitpanel/core/records.h"
#include "usblink/usb_link.h"

namespace glacien::fuzz {

namespace {

// Answers every request to open a file with an empty string.
struct NoViewer final : unitpanel::Launcher {
  std::string OpenInViewer(const std::string&) override { return {}; }
};

constexpr Millis kStep{1000};
constexpr Millis kRun{20000};  // several polls, a record in each log that is kept

// A log as the core writes it: the header, the line holding one space, then records of one
// value per column, every line ended by CR LF.
void CheckLog(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string head = unitpanel::LogHeaderLine() + "\r\n \r\n";
  Check(text.compare(0, head.size(), head) == 0, "a log that does not begin with its header");
  Check(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0,
        "a log whose last line is not ended");
  // Records start after the header, and each pass takes one line up to its CR LF.
  size_t start = head.size();
  while (start < text.size()) {
    // With the text ending in CR LF, this search finds an end for each remaining line.
    const size_t end = text.find("\r\n", start);
    const std::string line = text.substr(start, end - start);
    Check(line.find_first_of("\r\n") == std::string::npos, "a line end inside a record");
    Check(std::count(line.begin(), line.end(), '\t') ==
              static_cast<std::ptrdiff_t>(unitpanel::kLogValueCount),
          "a record with another number of values than the columns");
    start = end + 2;
  }
}

}  // namespace

void SettingsCore(const uint8_t* data, size_t size) {
  static TempFolder temp;
  // Fresh empties the folder, so files from an earlier input do not carry over.
  const std::filesystem::path folder = temp.Fresh();
  const std::filesystem::path settingsFile = folder / "unitpanel.reg";
  const std::filesystem::path logFolder = folder / "logs";
  std::ofstream(settingsFile, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  {
    ManualClock clock;
    testing::RecordingDialogs dialogs;
    platform::FileSettingsStore store(settingsFile);
    QuietPorts quiet;
    sim::SimUnit unit;
    sim::SimBackend backend(unit, clock, clock);
    usb::UsbLink link(backend, clock, dialogs, usb::UsbLink::Flavor::kControlCentre);
    NoViewer viewer;
    platform::PosixLogFiles files;
    unitpanel::InlineDiskWorker disk;
    unitpanel::UnattendedLogSizeDialogs questions(dialogs);
    // Every log record gets the same set wall-clock text from this formatter.
    const unitpanel::LogPorts logs{
        viewer,    files,     disk,
        questions, logFolder, [](auto) { return std::string("1/2/2026 12:00:00"); }};
    unitpanel::ControlCentre centre({.clock = clock,
                                     .timers = clock,
                                     .events = clock,
                                     .dialogs = dialogs,
                                     .store = store,
                                     .power = quiet,
                                     .sound = quiet,
                                     .tray = quiet,
                                     .shell = quiet,
                                     .link = link,
                                     .logs = &logs});
    // Whatever the limits, a power-off comes only after a count-down longer than this run.
    quiet.onPowerOff = [] { Check(false, "a power-off without a full count-down before it"); };
    // The run goes on only when the centre is created; the close below happens either way.
    if (centre.Create()) {
      // Twenty steps of 1000 ms make up the 20000 ms run.
      for (Millis ran{0}; ran < kRun; ran += kStep) clock.AdvanceBy(kStep);
    }
    centre.FormClose();
    clock.AdvanceBy(Millis(10000));
  }
  // A log is checked only if it exists, so a run that never wrote one is no finding.
  for (const char* name : {unitpanel::kOperationLogName, unitpanel::kErrorLogName})
    if (std::filesystem::exists(logFolder / name)) CheckLog(logFolder / name);
  // Whatever the store wrote back must read at the next start.
  std::ifstream in(settingsFile, std::ios::binary);
  if (!in) return;
  const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file equal byte for byte to the input was never rewritten, and input that did not read need
  // not read now.
  if (written == std::string(reinterpret_cast<const char*>(data), size)) return;  // untouched
  try {
    platform::ReadRegFile(written);
  } catch (const platform::RegFileError&) {
    Check(false, "the store wrote settings that do not read");
  }
}

}  // namespace glacien::fuzz
