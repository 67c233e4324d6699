/*
 * Checks the WinUSB port's pure helpers and how it behaves with no unit present. It covers device
 * path matching on vendor and product id, the mapping of Windows error codes to link statuses, and
 * one start and stop of the device watch. The last test runs in real time, so it sleeps while the
 * watch runs and then times Uninit.
 */
#include "usblink/winusb_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace glacien::usb {
namespace {

TEST(WinUsbBackend, DevicePathsMatchOnVendorAndProductOnly) {
  // Matching ignores letter case and an interface suffix such as mi_00, but a product id with an
  // extra digit must not match.
  const struct {
    const wchar_t* path;
    bool matches;
  } cases[] = {
      {L"\\\\?\\usb#vid_11dc&pid_0067#0001#{6a1c0e3d-6f0b-4c55-9a52-3e8c1b5d7a10}", true},
      {L"\\\\?\\USB#VID_11DC&PID_0067#0001#{6A1C0E3D-6F0B-4C55-9A52-3E8C1B5D7A10}", true},
      {L"\\\\?\\usb#vid_11dc&pid_0067&mi_00#7&1&0#{6a1c0e3d-6f0b-4c55-9a52-3e8c1b5d7a10}", true},
      {L"\\\\?\\usb#vid_11dc&pid_0068#0001#{6a1c0e3d-6f0b-4c55-9a52-3e8c1b5d7a10}", false},
      {L"\\\\?\\usb#vid_11dc&pid_00671#0001#{6a1c0e3d-6f0b-4c55-9a52-3e8c1b5d7a10}", false},
      {L"\\\\?\\usb#vid_21dc&pid_0067#0001#{6a1c0e3d-6f0b-4c55-9a52-3e8c1b5d7a10}", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DevicePathMatches(c.path, 0x11DC, 0x0067), c.matches)
        << std::string(c.path, c.path + wcslen(c.path));
}

TEST(WinUsbBackend, WindowsErrorsMapToTheLinksStatuses) {
  EXPECT_EQ(WinUsbBackend::MapError(0), kStatusSuccess);
  EXPECT_EQ(WinUsbBackend::MapError(121), kStatusTimeout);          // ERROR_SEM_TIMEOUT
  EXPECT_EQ(WinUsbBackend::MapError(31), kStatusStalled);           // ERROR_GEN_FAILURE
  EXPECT_EQ(WinUsbBackend::MapError(1167), kStatusDeviceNotFound);  // ERROR_DEVICE_NOT_CONNECTED
  EXPECT_EQ(WinUsbBackend::MapError(5), kStatusAccessDenied);       // ERROR_ACCESS_DENIED
  EXPECT_EQ(WinUsbBackend::MapError(87), kStatusFailed);            // ERROR_INVALID_PARAMETER
}

struct CountingSink : UsbEventSink {
  std::atomic<int> attaches{0};
  bool OnAttach(DeviceHandle, const DeviceInfo&) override {
    ++attaches;
    return true;
  }
  void OnDetach(DeviceHandle) override {}
};

// What runs without a unit (and, under Wine, without calling into WinUSB itself): the device
// scan finds nothing, transfers say so, and the port stops promptly.
TEST(WinUsbBackend, WithoutAUnitNothingAttachesAndTheWatchStops) {
  WinUsbBackend backend;
  CountingSink sink;
  uint8_t buffer[3] = {1, 1, 4};
  uint32_t moved = 99;
  // Before Init the handle is unknown, and the moved count is set to 0 rather than left at 99.
  EXPECT_EQ(backend.Transfer(1, 0x02, buffer, moved, 3000), kStatusInvalidHandle);
  EXPECT_EQ(moved, 0u);
  ASSERT_EQ(backend.Init({0x11DC, 0x0067}, sink), kStatusSuccess);
  // Gives the watch time to scan; no attach may arrive in that time.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(sink.attaches, 0);
  EXPECT_EQ(backend.Transfer(1, 0x02, buffer, moved, 3000), kStatusDeviceNotFound);
  EXPECT_EQ(backend.ResetPipe(1, 0x81), kStatusDeviceNotFound);
  EXPECT_EQ(backend.Diagnosis(), "");
  const auto start = std::chrono::steady_clock::now();
  backend.Uninit();
  // Uninit must stop the watch within a second.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

}  // namespace
}  // namespace glacien::usb
