// Hours of a unit that misbehaves at random: unplugs, lost and broken replies, status codes and
// temperatures of every kind, and restarts of the program. Run in virtual time against the whole
// core with the real settings file and logs. What it holds the control centre to is what a person
// beside the PC could see: a critical unit state always starts a count-down, the PC is only ever
// asked to power off at the end of one, the settings and logs read at every moment, and every
// record written is still in its log (the error log drops its oldest ones when it is trimmed).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/linux/atomic_file.h"
#include "platform/linux/file_settings_store.h"
#include "platform/linux/posix_log_files.h"
#include "platform/linux/reg_file.h"
#include "support/temp_dir.h"
#include "unitpanel/centre_fixture.h"
#include "unitpanel/core/disk_worker.h"
#include "unitpanel/core/log_manager.h"
#include "unitpanel/core/settings_names.h"

namespace glacien::testing {
namespace {

using sim::FaultKind;
using unitpanel::AlarmHandler;

constexpr Millis kStep{1000};
constexpr int kShortSoakHours = 100;  // what CTest runs
// The unit states the control centre must protect the PC from, as the unit reports them.
constexpr int kCriticalCodes[] = {80, 83, 85, 86, 87};
constexpr int kWarningCodes[] = {81, 82, 84};
constexpr int kNormalCodes[] = {0, 1, 2, 3, 4, 5, 6, 7};
// Time the control centre has to see a critical state through lost replies.
constexpr Millis kReactionTime{30000};

double EnvNumber(const char* name, double fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atof(value) : fallback;
}

struct NoViewer final : unitpanel::Launcher {
  std::string OpenInViewer(const std::string&) override { return {}; }
};

struct Figures {
  double hours = 0;
  int episodes = 0, restarts = 0, unplugs = 0, faultEpisodes = 0, statusCodes = 0;
  int criticalEpisodes = 0, temperatures = 0, countDowns = 0, powerOffs = 0;
  long faultsInjected = 0, findings = 0;
};

class Soak {
 public:
  explicit Soak(uint64_t seed) : random_(seed) {
    store_ = std::make_unique<platform::FileSettingsStore>(settingsFile_);
    power_.onRequest = [this] { OnPowerOff(); };
  }

  Figures Run(double hours) {
    const Millis end{static_cast<int64_t>(hours * 3600 * 1000)};
    Start();
    while (clock_.Now() < end) Episode(end);
    program_.reset();
    figures_.hours = std::chrono::duration<double>(clock_.Now()).count() / 3600;
    return figures_;
  }

 private:
  // One run of the control centre, from its start to its close.
  struct Program {
    Program(Soak& s)
        : backend(s.unit_, s.clock_, s.clock_),
          link(backend, s.clock_, s.dialogs_, usb::UsbLink::Flavor::kControlCentre),
          questions(s.dialogs_),
          logs{viewer, files, disk, questions, s.logFolder_},
          centre({.clock = s.clock_,
                  .timers = s.clock_,
                  .events = s.clock_,
                  .dialogs = s.dialogs_,
                  .store = *s.store_,
                  .power = s.power_,
                  .sound = s.sound_,
                  .tray = s.tray_,
                  .shell = s.shell_,
                  .link = link,
                  .logs = &logs}) {}
    ~Program() { centre.FormClose(); }
    sim::SimBackend backend;
    usb::UsbLink link;
    NoViewer viewer;
    platform::PosixLogFiles files;
    unitpanel::InlineDiskWorker disk;
    unitpanel::UnattendedLogSizeDialogs questions;
    unitpanel::LogPorts logs;
    unitpanel::ControlCentre centre;
  };

  int Pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }
  template <size_t N>
  int PickOf(const int (&values)[N]) {
    return values[Pick(0, static_cast<int>(N) - 1)];
  }
  Millis Minutes(int from, int to) { return Millis(Pick(from * 60, to * 60) * 1000LL); }

  void Finding(const std::string& what) {
    ++figures_.findings;
    ADD_FAILURE() << "at " << clock_.Now().count() / 1000 << " s: " << what;
  }

  void Start() {
    // What a person may have typed: quotes, backslashes, a TAB.
    const std::string typed[] = {"Speed Load Temp", "a \"quoted\"\\ text", "tab\there", ""};
    try {
      store_->WriteString(unitpanel::setting::kDisplayLine1P, typed[Pick(0, 3)]);
    } catch (const std::exception& e) {
      Finding(std::string("a settings write failed: ") + e.what());
    }
    program_.reset();
    program_ = std::make_unique<Program>(*this);
    program_->centre.onErrorRecord = [this] { ++written_[0]; };
    program_->centre.onOperationRecord = [this] { ++written_[1]; };
    if (!program_->centre.Create()) Finding("the control centre did not start");
    countDownSeen_.reset();
  }

  void Step() {
    clock_.AdvanceBy(kStep);
    const bool counting = program_->centre.ShutdownCountingDown();
    if (!counting) countDownSeen_.reset();
    if (counting && !countDownSeen_) {
      countDownSeen_ = clock_.Now();
      ++figures_.countDowns;
    }
  }

  void OnPowerOff() {
    ++figures_.powerOffs;
    if (!countDownSeen_ || clock_.Now() - *countDownSeen_ < AlarmHandler::kCountDown - 2 * kStep)
      Finding("the PC was asked to power off without a full count-down before it");
  }

  void Episode(Millis end) {
    ++figures_.episodes;
    const int kind = Pick(0, 99);
    bool critical = false;
    Millis length = Minutes(1, 10);
    std::function<void()> undo = [] {};
    if (kind < 40) {
      length = Minutes(10, 180);
      unit_.ReleaseStatus();
    } else if (kind < 50) {
      ++figures_.statusCodes;
      unit_.SetStatus(PickOf(kWarningCodes));
      undo = [this] { unit_.ReleaseStatus(); };
    } else if (kind < 60) {
      ++figures_.statusCodes;
      ++figures_.criticalEpisodes;
      critical = true;
      unit_.SetStatus(PickOf(kCriticalCodes));
      undo = [this] { unit_.ReleaseStatus(); };
    } else if (kind < 64) {
      ++figures_.statusCodes;
      unit_.SetStatus(Pick(0, 1) == 0 ? PickOf(kNormalCodes) : Pick(8, 255));
      undo = [this] { unit_.ReleaseStatus(); };
    } else if (kind < 78) {
      ++figures_.temperatures;
      const int sensor = Pick(1, 5);
      if (Pick(0, 5) == 0)
        unit_.SetAbsent(sensor);
      else
        unit_.SetTemperature(sensor, Pick(-600, 1200));
      undo = [this, sensor] { unit_.ReleaseTemperature(sensor); };
    } else if (kind < 86) {
      ++figures_.unplugs;
      length = Millis(Pick(2, 600) * 1000LL);
      unit_.Unplug();
      program_->backend.Sync();
      undo = [this] {
        unit_.Plug();
        program_->backend.Sync();
      };
    } else if (kind < 96) {
      ++figures_.faultEpisodes;
      const int faults = Pick(1, 5);
      figures_.faultsInjected += faults;
      unit_.InjectFault(static_cast<FaultKind>(Pick(0, 4)), faults);
    } else {
      const bool rear = Pick(0, 1) == 1;
      unit_.SetFan(rear, Pick(0, 1) == 0 ? 0 : Pick(300, 3000));
      undo = [this, rear] { unit_.ReleaseFan(rear); };
    }

    const Millis started = clock_.Now();
    bool countedDown = false;
    while (clock_.Now() - started < length && clock_.Now() < end) {
      Step();
      if (critical && countDownSeen_ && clock_.Now() - started <= kReactionTime + kStep)
        countedDown = true;
    }
    if (critical && clock_.Now() - started >= kReactionTime && !countedDown)
      Finding("status " + std::to_string(unit_.status()) +
              " did not start a count-down within 30 s");
    undo();
    CheckFiles();
    // Now and then the program is closed and started again, as a PC is shut down and booted.
    if (kind < 40 && Pick(0, 7) == 0 && clock_.Now() < end) {
      ++figures_.restarts;
      Start();
    }
  }

  // The settings file and both logs read as what they are, at any moment.
  void CheckFiles() {
    try {
      if (const auto text = platform::ReadWholeFile(settingsFile_)) platform::ReadRegFile(*text);
    } catch (const std::exception& e) {
      Finding(std::string("the settings do not read: ") + e.what());
    }
    const char* const names[] = {unitpanel::kErrorLogName, unitpanel::kOperationLogName};
    for (int log = 0; log < 2; ++log) {
      const char* name = names[log];
      const auto text = platform::ReadWholeFile(logFolder_ / name);
      if (!text) {
        if (written_[log] != 0) Finding(std::string(name) + " is gone");
        continue;
      }
      const auto lines = unitpanel::SplitLogLines(*text);
      const long records = static_cast<long>(lines.size()) - 2;
      const std::string first = lines.size() > 2 ? lines[2] : std::string();
      // A trim drops the oldest records, so the first one changes; nothing else may go.
      const bool trimmed = log == 0 && first != firstRecord_[log] && records <= written_[log];
      firstRecord_[log] = first;
      if (trimmed) written_[log] = records;
      if (records != written_[log]) {
        Finding(std::string(name) + " holds " + std::to_string(records) + " records of the " +
                std::to_string(written_[log]) + " written");
        written_[log] = records;
      }
      if (lines.size() < 2 || lines[0] != unitpanel::LogHeaderLine() || lines[1] != " ") {
        Finding(std::string(name) + " lost its header");
        continue;
      }
      for (size_t i = 2; i < lines.size(); ++i) {
        if (std::count(lines[i].begin(), lines[i].end(), '\t') !=
            static_cast<long>(unitpanel::kLogValueCount)) {
          Finding(std::string(name) + " line " + std::to_string(i + 1) + " is no whole record");
          break;
        }
      }
    }
  }

  // Hundreds of thousands of synced writes: on a memory file system where there is one.
  static std::filesystem::path FilesFolder() {
    std::error_code ec;
    const std::filesystem::path memory = "/dev/shm";
    return std::filesystem::is_directory(memory, ec) && ::access(memory.c_str(), W_OK) == 0
               ? memory
               : std::filesystem::temp_directory_path();
  }

  std::mt19937_64 random_;
  TempDir dir_{FilesFolder()};
  std::filesystem::path settingsFile_ = dir_ / "unitpanel.reg";
  std::filesystem::path logFolder_ = dir_ / "logs";
  ManualClock clock_;
  RecordingDialogs dialogs_;
  RecordingPower power_;
  RecordingSound sound_;
  RecordingTray tray_;
  RecordingShell shell_;
  sim::SimUnit unit_;
  std::unique_ptr<platform::FileSettingsStore> store_;
  std::unique_ptr<Program> program_;
  std::optional<Millis> countDownSeen_;
  long written_[2] = {0, 0};  // records in the error and the operation log
  std::string firstRecord_[2];
  Figures figures_;
};

TEST(Soak, CriticalStatesAlwaysCountDownAndFilesAlwaysRead) {
  const double hours = EnvNumber("GLACIEN_SOAK_HOURS", kShortSoakHours);
  const auto seed = static_cast<uint64_t>(EnvNumber("GLACIEN_SOAK_SEED", 15));
  const Figures f = Soak(seed).Run(hours);
  std::cout << "soak: seed " << seed << ", " << f.hours << " simulated hours, " << f.episodes
            << " episodes, " << f.restarts << " restarts, " << f.unplugs << " unplugs, "
            << f.faultEpisodes << " fault bursts (" << f.faultsInjected << " faults), "
            << f.statusCodes << " status codes (" << f.criticalEpisodes << " critical), "
            << f.temperatures << " temperatures, " << f.countDowns << " count-downs, "
            << f.powerOffs << " power-off requests, " << f.findings << " findings" << std::endl;
  EXPECT_GE(f.hours, hours);
  EXPECT_GT(f.criticalEpisodes, 0);
  EXPECT_GE(f.countDowns, f.criticalEpisodes / 2) << "the critical states hardly counted down";
}

}  // namespace
}  // namespace glacien::testing
