/*
 * Tests BlockSender against a scripted USB backend that records every write on an OUT pipe and
 * answers each read on an IN pipe from a script, echoing the last write once the script is empty.
 * The fixture connects a UsbLink over that backend with a manual clock and recording dialogs. It
 * fills the image so that each byte equals its own index, and it captures the sender's progress
 * and outcome callbacks. Pass sets the image fields a pass starts from and runs SendProgramBlocks.
 * Sent then picks out the recorded boot blocks that carry one command, so tests can check retries,
 * resets, addressing and the boot-mode query.
 */
#include "reflash/core/block_sender.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "common/manual_clock.h"
#include "support/recording_dialogs.h"

namespace glacien::reflash {
namespace {

// A unit that answers from a script: each read takes the next scripted reply, or echoes the
// last write when the script is empty.
class ScriptedBackend final : public usb::UsbBackend {
 public:
  // A read returns status; only on success are bytes copied into the caller's buffer.
  struct Reply {
    usb::UsbStatus status = usb::kStatusSuccess;
    std::vector<uint8_t> bytes;
  };
  // Reports one attached unit with handle 1 and the unit's vendor and product ids, so the
  // UsbConnect call in the fixture constructor finds a device.
  usb::UsbStatus Init(const usb::DeviceMatch&, usb::UsbEventSink& sink) override {
    sink.OnAttach(1, {usb::kUnitVendorId, usb::kUnitProductId, 0});
    return usb::kStatusSuccess;
  }
  void Uninit() override {}
  usb::UsbStatus SetInterface(usb::DeviceHandle, uint32_t, uint32_t) override {
    return usb::kStatusSuccess;
  }
  usb::UsbStatus Transfer(usb::DeviceHandle, uint8_t pipe, std::span<uint8_t> buffer,
                          uint32_t& transferred, uint32_t) override {
    // Bit 7 of a USB endpoint address marks an IN pipe, so a clear bit means a write from the
    // host; writes are kept whole and always reported as fully transferred.
    if ((pipe & 0x80) == 0) {
      writes.emplace_back(buffer.begin(), buffer.end());
      transferred = static_cast<uint32_t>(buffer.size());
      return usb::kStatusSuccess;
    }
    // Unless a reply is scripted, the read echoes the last block written. A boot block starts with
    // 01 00, so an unscripted pass is acknowledged block by block.
    Reply reply{usb::kStatusSuccess, writes.back()};
    if (!replies.empty()) {
      reply = replies.front();
      replies.pop_front();
    }
    // A failing status is returned at once, with nothing copied and transferred left as it was.
    if (reply.status != usb::kStatusSuccess) return reply.status;
    // The smaller of buffer and reply is copied: a longer reply is cut to the buffer, and a
    // shorter one reports fewer bytes, which is how the 73-byte case fails.
    transferred = static_cast<uint32_t>(std::min(buffer.size(), reply.bytes.size()));
    std::copy_n(reply.bytes.begin(), transferred, buffer.begin());
    return usb::kStatusSuccess;
  }
  // Pipe addresses are kept in call order so tests can check which pipes were reset and in what
  // sequence.
  usb::UsbStatus ResetPipe(usb::DeviceHandle, uint8_t pipe) override {
    resets.push_back(pipe);
    return usb::kStatusSuccess;
  }

  // Consumed from the front, one entry per read on an IN pipe.
  std::deque<Reply> replies;
  std::vector<std::vector<uint8_t>> writes;
  std::vector<uint8_t> resets;
};

class BlockSenderTest : public ::testing::Test {
 protected:
  // The callbacks copy what the sender reports, so tests can compare whole sequences after a pass.
  BlockSenderTest() {
    sender.progress = [this](const BlockProgress& at) {
      progress.emplace_back(at.blockNumber, at.blockCount);
    };
    sender.outcome = [this](PassOutcome o) { outcomes.push_back(o); };
    EXPECT_TRUE(link.UsbConnect());
    // Each byte holds the low byte of its own offset, so a block's first data byte names where it
    // was cut from: the block at offset 4 + 64 starts with 68.
    for (size_t i = 0; i < image->bytes.size(); ++i) image->bytes[i] = static_cast<uint8_t>(i);
  }
  // A pass over `dataLength` bytes from `start`, as the flow starts it.
  void Pass(uint32_t start, uint32_t dataLength) {
    image->startAddress = start;
    image->readPosition = kImageHeaderSize;
    image->dataLength = dataLength;
    // The sender only sends while loadingActive is set; zeroing packetCount lets a test run
    // several passes and count each one alone.
    sender.loadingActive = true;
    sender.packetCount = 0;
    sender.SendProgramBlocks();
  }
  // Only writes exactly one boot block long whose command byte matches are kept, so the three-byte
  // boot command and blocks with other commands drop out.
  std::vector<std::vector<uint8_t>> Sent(uint8_t command) const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& w : backend.writes)
      if (w.size() == kBootBlockSize && w[block::kCommand] == command) out.push_back(w);
    return out;
  }

  ManualClock clock;
  glacien::testing::RecordingDialogs dialogs;
  ScriptedBackend backend;
  // Declared after backend, clock and dialogs because it is built from references to them.
  usb::UsbLink link{backend, clock, dialogs, usb::UsbLink::Flavor::kUpdater};
  std::unique_ptr<FirmwareImage> image = std::make_unique<FirmwareImage>();
  // image is declared before sender, so it already exists when sender binds to *image.
  BlockSender sender{link, clock, *image};
  std::vector<std::pair<int, int>> progress;
  std::vector<PassOutcome> outcomes;
};

// A 74-byte reply acknowledges a block when it matches the block up to the block's first zero
// byte, which in a boot block is byte 1. Any other reply is retried until there have been 11
// attempts in all; then the download is marked failed and one reset command is sent.
TEST_F(BlockSenderTest, AcknowledgementIsA74ByteReplyEqualUpToTheFirstZero) {
  std::vector<uint8_t> startsRight(74, 0x5A);
  // Bytes 0 and 1 match the block's 01 00. Since byte 1 is the first zero, the 0x5A filler behind
  // it is never compared.
  startsRight[0] = 0x01;
  startsRight[1] = 0x00;
  std::vector<uint8_t> wrongSecond = startsRight;
  wrongSecond[1] = 0x01;
  struct Case {
    const char* name;
    std::vector<uint8_t> reply;  // empty: the echo, one byte short
    size_t attempts;
  };
  const Case cases[] = {
      {"01 00 and anything", startsRight, 1},
      {"01 01", wrongSecond, 11},
      {"73 bytes", {}, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.writes.clear();
    std::vector<uint8_t> reply = c.reply;
    if (reply.empty()) {
      BootBlock expected;
      // Rebuilds the block the pass will send first: address 0800 and the 64 image bytes after the
      // four-byte header.
      FillBootBlock(expected, kCommandProgram, 0x0800,
                    std::span<const uint8_t, 64>(image->bytes.data() + 4, 64));
      // One byte short of the real block, so the reply fails on length alone.
      reply.assign(expected.begin(), expected.end() - 1);
    }
    // Eleven replies cover every attempt a failing block can make; the leftovers are cleared after
    // the pass so they cannot feed the next case.
    for (int i = 0; i < 11; ++i) backend.replies.push_back({usb::kStatusSuccess, reply});
    // Cleared per case because the case before may have set it.
    sender.downloadFailed = false;
    Pass(0x0800, 64);
    backend.replies.clear();
    EXPECT_EQ(Sent(kCommandProgram).size(), c.attempts);
    EXPECT_EQ(sender.downloadFailed, c.attempts == 11);
    EXPECT_EQ(Sent(kCommandReset).size(), c.attempts == 11 ? 1u : 0u);
  }
}

TEST_F(BlockSenderTest, AFailedBlockSendsTheResetAndThePassGoesOn) {
  // An error status, not a wrong reply, so the block fails on its first attempt without retries.
  backend.replies.push_back({usb::kStatusInvalidHandle, {}});  // fails the first block at once
  // 128 bytes make two blocks, at 0800 and 0840.
  Pass(0x0800, 128);
  // The first block, the reset command, then the second block: the pass carries on after a
  // failure.
  ASSERT_EQ(backend.writes.size(), 3u);
  EXPECT_EQ(backend.writes[0][block::kAddressLow], 0x00);
  EXPECT_EQ(backend.writes[1][block::kCommand], kCommandReset);
  EXPECT_EQ(backend.writes[2][block::kAddressLow], 0x40);
  EXPECT_TRUE(sender.downloadFailed);
  EXPECT_EQ(outcomes, std::vector<PassOutcome>{PassOutcome::kFailed});
  EXPECT_FALSE(sender.loadingActive);
}

TEST_F(BlockSenderTest, CutsBlocksFromTheImageWithSixteenBitAddresses) {
  // 144 bytes need ceil(144 / 64) = 3 blocks; the last one takes 16 data bytes plus the 48 image
  // bytes that follow them.
  Pass(0xFFC0, 144);  // three blocks, the last with 16 data bytes and what lies behind them
  const auto blocks = Sent(kCommandProgram);
  ASSERT_EQ(blocks.size(), 3u);
  // The address keeps only 16 bits, so FFC0 + 64 wraps to 0000 and the next block goes to 0040.
  const std::pair<uint8_t, uint8_t> addresses[] = {{0xFF, 0xC0}, {0x00, 0x00}, {0x00, 0x40}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(blocks[i][block::kAddressHigh], addresses[i].first);
    EXPECT_EQ(blocks[i][block::kAddressLow], addresses[i].second);
    // By the fixture's fill, block i starts with image byte 4 + 64 * i: 4, 68 and 132.
    EXPECT_EQ(blocks[i][block::kData], static_cast<uint8_t>(4 + 64 * i));
  }
  EXPECT_EQ(sender.packetCount, 3);
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(outcomes, std::vector<PassOutcome>{PassOutcome::kSucceeded});
}

TEST_F(BlockSenderTest, ModeQueryReadsByteFourAndNoReplyMeansNormalFirmware) {
  // A 28-byte reply with the boot-mode marker at byte 4.
  std::vector<uint8_t> boot(28, 0);
  boot[4] = kBootModeMarker;
  backend.replies.push_back({usb::kStatusSuccess, boot});
  EXPECT_EQ(sender.QueryBootMode(), kBootModeMarker);
  backend.replies.push_back({usb::kStatusTimeout, {}});
  EXPECT_NE(sender.QueryBootMode(), kBootModeMarker);
  // Each query resets pipe 0x81 (IN endpoint 1), whether or not it got an answer.
  EXPECT_EQ(backend.resets, (std::vector<uint8_t>{0x81, 0x81}));

  sender.SendBootCommand();
  // The boot command is the three bytes 01 BD 04, written alone and not as a boot block.
  EXPECT_EQ(backend.writes.back(), (std::vector<uint8_t>{0x01, 0xBD, 0x04}));
  // The boot command resets pipe 0x81 and then OUT pipe 0x02, after the two resets left by the
  // queries.
  EXPECT_EQ(backend.resets, (std::vector<uint8_t>{0x81, 0x81, 0x81, 0x02}));
}

}  // namespace
}  // namespace glacien::reflash
