#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/manual_clock.h"
#include "fuzz_target.h"
#include "reflash/core/boot_block.h"
#include "reflash/core/reflash_flow.h"
#include "sim/sim_backend.h"
#include "sim/sim_unit.h"
#include "support/recording_dialogs.h"
#include "temp_folder.h"
#include "tools/mkkfw/make_kfw.h"
#include "usblink/usb_link.h"

namespace glacien::fuzz {

namespace {

using namespace usb;

constexpr uint16_t kProgramAddress = 0x0800;
constexpr size_t kProgramSize = 300;  // four whole blocks and a short one

std::vector<uint8_t> Program() {
  std::vector<uint8_t> bytes(kProgramSize);
  uint32_t x = 12345;
  for (auto& b : bytes) {
    x = x * 1103515245 + 12345;
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

// The program as objcopy would write it, in records of 16 bytes.
std::string ProgramHex(const std::vector<uint8_t>& program) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string text;
  auto record = [&](uint8_t type, uint16_t address, const uint8_t* bytes, size_t n) {
    std::vector<uint8_t> r = {static_cast<uint8_t>(n), static_cast<uint8_t>(address >> 8),
                              static_cast<uint8_t>(address), type};
    r.insert(r.end(), bytes, bytes + n);
    uint8_t sum = 0;
    for (uint8_t b : r) sum = static_cast<uint8_t>(sum + b);
    r.push_back(static_cast<uint8_t>(-sum));
    text += ':';
    for (uint8_t b : r) text += {kDigits[b >> 4], kDigits[b & 15]};
    text += '\n';
  };
  for (size_t at = 0; at < program.size(); at += 16)
    record(0x00, static_cast<uint16_t>(kProgramAddress + at), program.data() + at,
           std::min<size_t>(16, program.size() - at));
  record(0x01, 0, nullptr, 0);
  return text;
}

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The simulated unit behind a hostile link: its replies come back mangled, cut short, replaced by
// anything, late or never; transfers stall or fail; it leaves the bus and comes back. Every
// request that the updater is told went out did reach the unit whole. The one lie it never tells
// is an acknowledgement of a program block it did not write (any reply of the echo's length):
// no updater could tell that from the truth.
class HostileBackend final : public UsbBackend {
 public:
  HostileBackend(Bytes& bytes, sim::SimUnit& unit, sim::SimBackend& inner, ManualClock& clock)
      : bytes_(bytes), unit_(unit), inner_(inner), clock_(clock) {}

  UsbStatus Init(const DeviceMatch& match, UsbEventSink& sink) override {
    replug_ = clock_.CreateTimer([this] {
      replug_->SetEnabled(false);
      unit_.Plug();
      inner_.Sync();
    });
    return inner_.Init(match, sink);
  }
  void Uninit() override { inner_.Uninit(); }
  UsbStatus SetInterface(DeviceHandle device, uint32_t number, uint32_t setting) override {
    return inner_.SetInterface(device, number, setting);
  }
  UsbStatus ResetPipe(DeviceHandle device, uint8_t pipe) override {
    return inner_.ResetPipe(device, pipe);
  }

  UsbStatus Transfer(DeviceHandle device, uint8_t pipe, std::span<uint8_t> buffer,
                     uint32_t& transferred, uint32_t timeoutMs) override {
    transferred = 0;
    const bool read = pipe >= 0x80;
    const uint8_t choice = bytes_.empty() ? 0 : bytes_.Next();
    switch (choice % 16) {
      case 8:  // lost on the way, either way
        clock_.Sleep(Millis(timeoutMs));
        return kStatusTimeout;
      case 9:
        return kStatusStalled;
      case 10:
        return kStatusFailed;
      case 11:
        unit_.Unplug();
        inner_.Sync();
        replug_->SetInterval(Millis(50 * (1 + bytes_.Next())));
        replug_->SetEnabled(true);
        return kStatusDeviceNotFound;
      default:
        break;
    }
    if (!read) {
      const UsbStatus status = inner_.Transfer(device, pipe, buffer, transferred, timeoutMs);
      if (status == kStatusSuccess) lastWrite_.assign(buffer.begin(), buffer.begin() + transferred);
      return status;
    }
    const UsbStatus status = inner_.Transfer(device, pipe, buffer, transferred, timeoutMs);
    if (status != kStatusSuccess || choice % 16 < 12) return status;
    const std::vector<uint8_t> truth(buffer.begin(), buffer.begin() + transferred);
    switch (choice % 16) {
      case 12:  // a byte changed
        if (transferred > 0) buffer[bytes_.Next() % transferred] ^= 1 + bytes_.Next() % 255;
        break;
      case 13:  // cut short
        transferred = transferred == 0 ? 0 : bytes_.Next() % transferred;
        break;
      case 14:  // anything at all
        transferred = std::min<uint32_t>(bytes_.Next(), static_cast<uint32_t>(buffer.size()));
        for (uint32_t i = 0; i < transferred; ++i) buffer[i] = bytes_.Next();
        break;
      default:  // the reply to what was asked before
        transferred = static_cast<uint32_t>(std::min(previous_.size(), buffer.size()));
        std::copy_n(previous_.begin(), transferred, buffer.begin());
        break;
    }
    previous_ = truth;
    // Not an echo's length unless the unit echoed the block, that is, wrote it.
    if (IsProgramBlock(lastWrite_) && truth != lastWrite_ && transferred == reflash::kBlockEchoSize)
      --transferred;
    return status;
  }

 private:
  static bool IsProgramBlock(const std::vector<uint8_t>& r) {
    return r.size() == reflash::kBootBlockSize &&
           r[reflash::block::kCommand] == reflash::kCommandProgram;
  }

  Bytes& bytes_;
  sim::SimUnit& unit_;
  sim::SimBackend& inner_;
  ManualClock& clock_;
  std::unique_ptr<Timer> replug_;
  std::vector<uint8_t> lastWrite_;
  std::vector<uint8_t> previous_;
};

class FixedChooser final : public reflash::FirmwareFileChooser {
 public:
  explicit FixedChooser(std::string path) : path_(std::move(path)) {}
  std::optional<std::string> ChooseFile(const std::string&, const std::string&) override {
    return path_;
  }
  std::string ChooseAgainHint() const override { return {}; }

 private:
  std::string path_;
};

}  // namespace

void ReflashConversation(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> program = Program();
  static TempFolder temp;
  static const std::string kfw = [] {
    const auto made = mkkfw::MakeKfw(ProgramHex(program), "fuzz");
    if (!made.ok) throw Finding("mkkfw refuses the program: " + made.error);
    return made.kfw;
  }();
  const std::string file = (temp.Fresh() / "program.kfw").string();
  std::ofstream(file, std::ios::binary) << kfw;

  Bytes bytes(data, size);
  ManualClock clock;
  testing::RecordingDialogs dialogs;
  dialogs.choiceAnswers = {0};  // OK to the file's warning
  sim::SimUnit unit;
  // The first byte: where the unit starts and how the restarts go.
  const uint8_t start = bytes.Next();
  if (start & 1) unit.EnterBootMode();
  if (start & 2) unit.SetLeaveDelay(Millis(100 * (start >> 4)));
  sim::SimBackend inner(unit, clock, clock);
  HostileBackend hostile(bytes, unit, inner, clock);
  UsbLink link(hostile, clock, dialogs, UsbLink::Flavor::kUpdater);
  FixedChooser chooser(file);
  reflash::ReflashFlow flow(link, clock, dialogs, chooser, {.maxPasses = 3});
  flow.OpenLocateClick();
  clock.AdvanceBy(Millis(1000));
  flow.Reflash();
  if (flow.outcome() == reflash::FlowOutcome::kSucceeded) {
    const auto& flash = unit.bootFirmware().flash();
    Check(flash.size() >= kProgramAddress + program.size() &&
              std::equal(program.begin(), program.end(), flash.begin() + kProgramAddress),
          "the update reported success, but the unit's flash does not hold the file");
  }
  flow.FormClose();
}

}  // namespace glacien::fuzz
