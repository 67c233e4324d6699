// The libusb port against the simulated unit served as a real USB device (run inside the VM
// test's guest, with the gadget running realunit.scenario).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "common/bytes.h"
#include "common/steady_clock.h"
#include "support/recording_dialogs.h"
#include "usblink/libusb_backend.h"
#include "usblink/usb_link.h"

namespace glacien::usb {
namespace {

// A whole live-status frame read back.
const TransferResult kLiveStatusReply{kStatusSuccess, 28, TransferResult::Step::kRead};

class RealUnit : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(link_.UsbConnect()) << link_.ConnectProblem(); }

  TransferResult ReadLiveStatus(std::vector<uint8_t>& reply) {
    const uint8_t request[3] = {0x01, 0x01, 0x04};
    reply.assign(88, 0);
    return link_.UsbTransact(request, reply);
  }

  SteadyClock clock_;
  glacien::testing::RecordingDialogs dialogs_;
  LibusbBackend backend_;
  UsbLink link_{backend_, clock_, dialogs_, UsbLink::Flavor::kUpdater};
};

// The scenario makes the unit reject the first request it gets, so this runs first.
TEST_F(RealUnit, ARejectedRequestStallsTheReplyUntilThePipesAreReset) {
  std::vector<uint8_t> reply;
  EXPECT_EQ(ReadLiveStatus(reply).status, kStatusStalled);
  link_.UsbResetPipe(kPipeOut);
  link_.UsbResetPipe(kPipeIn);
  EXPECT_EQ(ReadLiveStatus(reply), kLiveStatusReply);
}

TEST_F(RealUnit, RequestsAndRepliesCarryTheUnitsValues) {
  std::vector<uint8_t> reply;
  ASSERT_EQ(ReadLiveStatus(reply), kLiveStatusReply);
  EXPECT_EQ(reply[1], 1);
  EXPECT_EQ(reply[5], 1);  // status
  EXPECT_EQ(ReadS16Le(reply, 6), -120);
  EXPECT_EQ(ReadS16Le(reply, 8), 310);
  EXPECT_EQ(ReadU16Le(reply, 16), 1500);
  EXPECT_EQ(ReadU16Le(reply, 18), 1700);

  // A write of display line 2 comes back as the unit now holds it.
  std::vector<uint8_t> write(28, ' ');
  write[0] = 0x01;
  write[1] = 7;
  write[2] = 0x02;
  const std::string text = "via dummy_hcd";
  std::copy(text.begin(), text.end(), write.begin() + 3);
  write[27] = 0x04;
  std::vector<uint8_t> echo(88, 0);
  ASSERT_EQ(link_.UsbTransact(write, echo), kLiveStatusReply);
  EXPECT_TRUE(std::equal(write.begin() + 3, write.begin() + 27, echo.begin() + 3));
}

TEST_F(RealUnit, AWriteThatFillsWholePacketsIsClosedByAZeroLengthPacket) {
  // Bytes no frame rule applies to: the unit takes them up to the end of the transfer and does
  // not answer. Without the zero-length packet the next request would be part of them.
  const std::vector<uint8_t> filler(64, 0x55);
  ASSERT_EQ(link_.UsbSend(filler),
            (TransferResult{kStatusSuccess, 64, TransferResult::Step::kWrite}));
  std::vector<uint8_t> reply;
  EXPECT_EQ(ReadLiveStatus(reply), kLiveStatusReply);
}

TEST_F(RealUnit, AnUnansweredRequestTimesOutAfterThreeSecondsAndTheLinkCarriesOn) {
  const uint8_t junk[4] = {0x55, 0x55, 0x55, 0x55};
  std::vector<uint8_t> reply(88, 0);
  const Millis start = clock_.Now();
  EXPECT_EQ(link_.UsbTransact(junk, reply).status, kStatusTimeout);
  const Millis took = clock_.Now() - start;
  EXPECT_GE(took, Millis(2900));
  EXPECT_LT(took, Millis(6000));
  EXPECT_EQ(ReadLiveStatus(reply), kLiveStatusReply);
}

}  // namespace
}  // namespace glacien::usb
