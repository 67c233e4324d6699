/*
 * Drives Win32Tray with a recorder in place of Shell_NotifyIcon, so every call the tray makes is
 * kept in calls and checked afterwards. The tests cover adding the icon and re-adding it when the
 * taskbar is recreated, the image each state picks, blinking on a real timer, and balloons whose
 * clicks reach onCancelShutdown or onOpen.
 */
#include "unitpanel/win32/win32_tray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/win32/win32_runtime.h"

namespace glacien::unitpanel::win32 {
namespace {

// Shell_NotifyIcon's stand-in: every call as it came.
struct Recorded {
  DWORD message;
  NOTIFYICONDATAW data;
};

class TrayTest : public ::testing::Test {
 protected:
  // Each call is kept with a copy of its data, and returning true reports success to the tray.
  Win32Tray::NotifyIcon Recorder() {
    return [this](DWORD message, const NOTIFYICONDATAW& data) {
      calls.push_back({message, data});
      return true;
    };
  }
  // The image the last icon change showed, as an index into the tray's six.
  HICON LastIcon() const {
    // Walks back from the newest call to the first one that set an icon, and gives nullptr if none
    // did.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->data.uFlags & NIF_ICON) return it->data.hIcon;
    return nullptr;
  }

  Win32Runtime runtime;
  std::vector<Recorded> calls;
};

TEST_F(TrayTest, TheIconIsAddedInVersionFourWithItsHintAndAddedAgainWhenExplorerRestarts) {
  Win32Tray tray(runtime, Recorder());
  // Construction makes exactly two calls: the add with the callback message, then the switch to
  // version 4.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(calls[0].data.uCallbackMessage, Win32Tray::kCallbackMessage);
  EXPECT_EQ(calls[1].message, static_cast<DWORD>(NIM_SETVERSION));
  EXPECT_EQ(calls[1].data.uVersion, static_cast<UINT>(NOTIFYICON_VERSION_4));

  tray.SetHint("Evaporator Temp: -20\u00B0C \u20AC");
  EXPECT_EQ(std::wstring(calls.back().data.szTip), L"Evaporator Temp: -20\u00B0C \u20AC");
  tray.ShowState(TrayState::kWarning);
  const HICON orange = LastIcon();
  EXPECT_EQ(tray.image(), 3);

  calls.clear();
  // Registering the same name yields the same message id, so the test can send the shell's
  // taskbar-recreated message itself. The re-add must carry the last hint and the warning icon.
  SendMessageW(tray.window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(std::wstring(calls[0].data.szTip), L"Evaporator Temp: -20\u00B0C \u20AC");
  EXPECT_EQ(calls[0].data.hIcon, orange);
}

TEST_F(TrayTest, StatesPickTheirImageAndBlinkingAlternatesUntilItStops) {
  Win32Tray tray(runtime, Recorder());
  const struct {
    TrayState state;
    bool noUnit;
    int image;
  } cases[] = {
      {TrayState::kNormal, false, 0},   {TrayState::kWarning, false, 3},
      {TrayState::kCritical, false, 4}, {TrayState::kCancelledCritical, false, 5},
      {TrayState::kCritical, true, 2},
  };
  // With no unit flagged, a critical state shows image 2 instead of 4.
  for (const auto& c : cases) {
    tray.ShowNoUnit(c.noUnit);
    tray.ShowState(c.state);
    EXPECT_EQ(tray.image(), c.image) << static_cast<int>(c.state) << c.noUnit;
  }
  // Cleared so that blinking starts from the critical image 4, which it must return to once it
  // stops.
  tray.ShowNoUnit(false);

  std::vector<int> seen;
  auto sample = runtime.CreateTimer([&] {
    seen.push_back(tray.image());
    if (seen.size() == 6) runtime.Quit();
  });
  // Samples every 300 ms, started 150 ms after blinking begins, fall between blink steps. Six
  // samples end the run, and at least three of the five transitions must differ.
  sample->SetInterval(Millis(300));
  tray.SetAnimate(true);
  runtime.Sleep(Millis(150));  // sample between the blink's steps
  sample->SetEnabled(true);
  runtime.Run();
  int changes = 0;
  for (size_t i = 1; i < seen.size(); ++i) changes += seen[i] != seen[i - 1];
  EXPECT_GE(changes, 3) << "the icon did not blink";
  tray.SetAnimate(false);
  EXPECT_EQ(tray.image(), 4);  // back to the state's own image
}

TEST_F(TrayTest, ABalloonOfTheCountDownCancelsWhenClickedAndGoesWhenWithdrawn) {
  Win32Tray tray(runtime, Recorder());
  int cancels = 0;
  int opens = 0;
  tray.onCancelShutdown = [&] { ++cancels; };
  tray.onOpen = [&] { ++opens; };
  auto click = [&](WORD event) {
    // The event goes in the low word of lParam, as version 4 delivers it.
    SendMessageW(tray.window(), Win32Tray::kCallbackMessage, 0, MAKELPARAM(event, 1));
  };

  // With both flags true the tray shows an error balloon with a cancel line added, and clicking it
  // cancels the shutdown. The plain warning below opens the window instead.
  tray.Show("Glacien cooling unit: Evaporator 5\u00B0C", "PC power-off in 170 s", true, true);
  const NOTIFYICONDATAW& shown = calls.back().data;
  EXPECT_TRUE(shown.uFlags & NIF_INFO);
  EXPECT_EQ(std::wstring(shown.szInfoTitle), L"Glacien cooling unit: Evaporator 5\u00B0C");
  EXPECT_EQ(std::wstring(shown.szInfo),
            L"PC power-off in 170 s\nClick here to cancel the shutdown.");
  EXPECT_EQ(shown.dwInfoFlags & NIIF_ICON_MASK, static_cast<DWORD>(NIIF_ERROR));
  click(NIN_BALLOONUSERCLICK);
  EXPECT_EQ(cancels, 1);

  tray.Show("Glacien cooling unit: Warning", "Sensor 3", false, false);
  EXPECT_EQ(std::wstring(calls.back().data.szInfo), L"Sensor 3");
  EXPECT_EQ(calls.back().data.dwInfoFlags & NIIF_ICON_MASK, static_cast<DWORD>(NIIF_WARNING));
  click(NIN_BALLOONUSERCLICK);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(opens, 1);

  // Withdrawing sends an info update with empty text.
  tray.Withdraw();
  EXPECT_TRUE(calls.back().data.uFlags & NIF_INFO);
  EXPECT_EQ(calls.back().data.szInfo[0], L'\0');
  click(NIN_SELECT);
  EXPECT_EQ(opens, 2);
}

}  // namespace
}  // namespace glacien::unitpanel::win32
