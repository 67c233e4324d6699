#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace glacien::sim {

struct SimOutcome;

// The unit's boot firmware: answers the mode query with its marker, writes program blocks with
// a correct CRC into flash and echoes them, and restarts into the normal firmware on the end
// command.
class BootFirmware {
 public:
  static constexpr size_t kFlashSize = 0x10000;
  static constexpr uint8_t kMarker = 0xBD;

  enum class Action { kNone, kRestartToNormal };

  BootFirmware();

  SimOutcome Exchange(std::span<const uint8_t> request, Action& action);
  // The next `count` program blocks are refused whatever their CRC.
  void RefuseBlocks(int count);

  const std::vector<uint8_t>& flash() const { return flash_; }
  int blocksWritten() const { return blocksWritten_; }
  int blocksRefused() const { return blocksRefused_; }
  int crcErrors() const { return crcErrors_; }
  int resets() const { return resets_; }
  int ends() const { return ends_; }

 private:
  std::vector<uint8_t> flash_;
  int refuseBlocks_ = 0;
  int blocksWritten_ = 0;
  int blocksRefused_ = 0;
  int crcErrors_ = 0;
  int resets_ = 0;
  int ends_ = 0;
};

}  // namespace glacien::sim
