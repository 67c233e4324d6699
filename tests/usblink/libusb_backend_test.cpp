// The libusb port on a machine without the unit: everything up to the device itself.
#include "usblink/libusb_backend.h"

#include <libusb.h>

#include <gtest/gtest.h>

#include <thread>

#include "common/steady_clock.h"
#include "support/recording_dialogs.h"
#include "usblink/usb_link.h"

namespace glacien::usb {
namespace {

TEST(LibusbBackend, MapsLibusbErrorsToTheStatusesCallersCompare) {
  // Both missing-device errors map to one status, and the I/O and overflow errors both fall into
  // the general failure.
  const std::pair<int, UsbStatus> cases[] = {
      {LIBUSB_SUCCESS, kStatusSuccess},
      {LIBUSB_ERROR_TIMEOUT, kStatusTimeout},
      {LIBUSB_ERROR_NO_DEVICE, kStatusDeviceNotFound},
      {LIBUSB_ERROR_NOT_FOUND, kStatusDeviceNotFound},
      {LIBUSB_ERROR_PIPE, kStatusStalled},
      {LIBUSB_ERROR_ACCESS, kStatusAccessDenied},
      {LIBUSB_ERROR_IO, kStatusFailed},
      {LIBUSB_ERROR_OVERFLOW, kStatusFailed},
  };
  for (const auto& [error, status] : cases) EXPECT_EQ(LibusbBackend::MapError(error), status);
}

TEST(LibusbBackend, WithoutAUnitConnectFailsAfterTheWaitAndTransfersFindNoDevice) {
  SteadyClock clock;
  glacien::testing::RecordingDialogs dialogs;
  LibusbBackend backend;
  UsbLink link(backend, clock, dialogs, UsbLink::Flavor::kControlCentre);
  const Millis start = clock.Now();
  const bool connected = link.UsbConnect();
  // Skipped rather than failed when a real unit answers.
  if (connected) GTEST_SKIP() << "a Glacien unit is plugged into this machine";
  // UsbConnect keeps trying for at least kAttachWait before it gives up and records a problem.
  EXPECT_GE(clock.Now() - start, kAttachWait);
  EXPECT_FALSE(link.ConnectProblem().empty());
  uint8_t reply[88];
  const uint8_t request[3] = {1, 1, 4};
  const TransferResult result = link.UsbTransact(request, reply);
  EXPECT_FALSE(result.ok());
  // With no device the transaction fails at its first step, the write.
  EXPECT_EQ(result.step, TransferResult::Step::kWrite);
  EXPECT_EQ(link.UsbResetPipe(kPipeIn), kStatusDeviceNotFound);
  uint32_t moved = 0;
  // A raw transfer on handle 1, with nothing opened, reports an invalid handle rather than a
  // missing device.
  EXPECT_EQ(backend.Transfer(1, kPipeOut, std::span<uint8_t>(reply, 3), moved, 10),
            kStatusInvalidHandle);
}

}  // namespace
}  // namespace glacien::usb
