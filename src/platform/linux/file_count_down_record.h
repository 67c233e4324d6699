#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "unitpanel/core/count_down_record.h"

namespace glacien::platform {

// The count-down's deadline in a small file of the runtime folder (a tmpfs that a reboot
// empties anyway): the boot's id and the deadline in CLOCK_BOOTTIME, which keeps counting
// through a suspend and is not moved by a change of the wall clock. A record of another boot,
// or one that does not read as a whole, is no record.
class FileCountDownRecord final : public unitpanel::CountDownRecord {
 public:
  // The boot the record belongs to: its id and its clock. Replaceable for tests.
  struct Boot {
    std::function<std::string()> id;
    std::function<Millis()> now;
  };
  static Boot ThisBoot();

  explicit FileCountDownRecord(std::filesystem::path file, Boot boot = ThisBoot());

  std::optional<Millis> TimeLeft() override;
  void Record(Millis left) override;
  void Forget() override;

  // Where the record lies: in the service's runtime folder ($RUNTIME_DIRECTORY, the first of a
  // ':' list), else in the user's ($XDG_RUNTIME_DIR/glacien). Nothing without either (absolute).
  static std::optional<std::filesystem::path> PathFrom(const char* runtimeDirectory,
                                                       const char* xdgRuntimeDir);
  static std::optional<std::filesystem::path> PathOfThisProcess();

 private:
  std::filesystem::path file_;
  Boot boot_;
};

}  // namespace glacien::platform
