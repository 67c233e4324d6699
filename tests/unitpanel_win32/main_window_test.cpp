/*
 * Builds the Win32 main window on the shared centre fixture, with sensor 3's settings and some
 * readings seeded, then checks what its controls show: readings and names in UTF-8, state badges
 * whose colours stay readable, the shutdown count-down with its cancel button, and page switching.
 * TextOf, Luminance and Contrast read text and colours back from the live controls. Pump
 * dispatches queued messages so that paints and clicks take effect before each check.
 */
#include "unitpanel/win32/main_window.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/win32/wide_text.h"
#include "unitpanel/centre_fixture.h"
#include "unitpanel_win32/screenshot.h"

namespace glacien::unitpanel::win32 {
namespace {

// Reads into a buffer one wider than the length to leave room for the terminator, then trims to
// the length, so an empty control gives an empty string.
std::wstring TextOf(HWND control) {
  const int length = GetWindowTextLengthW(control);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return text;
}

// Relative luminance in sRGB: each channel is linearised, with small values divided by 12.92 and
// the rest put through the 2.4 power curve, and the weights favour green.
double Luminance(COLORREF c) {
  auto channel = [](int v) {
    const double x = v / 255.0;
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) +
         0.0722 * channel(GetBValue(c));
}
// The lighter luminance over the darker, each plus 0.05, runs from 1 for equal colours up to 21
// for white on black (1.05 / 0.05). The tests below require at least 4.5.
double Contrast(COLORREF a, COLORREF b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Pumps the window's messages (paints, the queued clicks).
void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

class Win32Window : public testing::CentreFixture {
 protected:
  void SetUp() override {
    // Seeded before Start so the core begins with sensor 3 named in non-ASCII text, warning at 30
    // and shutting down at 60.
    store.values["Sensor3"] = std::string("K\u00FChler 5\u00B0C \u20AC");
    store.values["Sensor3HL"] = true;
    store.values["Sensor3Warn"] = 30;
    store.values["Sensor3SDN"] = 60;
    Start();
    // Readings are in tenths of a degree, as the checks below show: -200 reads -20°C and 250 reads
    // 25°C.
    unit.SetTemperature(1, -200);
    unit.SetTemperature(3, 250);
    Poll();
    window.Attach(centre);
    ShowWindow(window.window(), SW_SHOW);
    Pump();
  }
  HWND Control(const char* name) {
    HWND c = window.Control(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }

  MainWindow window;
};

TEST_F(Win32Window, TheSystemPageShowsTheReadingsInUtf8AndStatesAsReadableBadges) {
  EXPECT_EQ(TextOf(window.window()), Widen(form().texts.caption));
  EXPECT_EQ(TextOf(Control("Temp1")), L"-20\u00B0C");
  EXPECT_EQ(TextOf(Control("ShowSensor3")), L"K\u00FChler 5\u00B0C \u20AC");
  EXPECT_EQ(TextOf(Control("Temp3")), L"25\u00B0C");
  EXPECT_EQ(TextOf(Control("TempStat1")), L"Normal");
  EXPECT_TRUE(IsWindowVisible(Control("ShowSensor3")));
  EXPECT_FALSE(IsWindowVisible(Control("ShowSensor2"))) << "a sensor without a location shows";
  EXPECT_EQ(TextOf(Control("SystemStatPanel")), L"Normal");
  EXPECT_FALSE(IsWindowVisible(Control("CancelShutdownButton")));

  // Sensor 3 past its warning limit: an orange badge whose white text reads at 4.5:1.
  unit.SetTemperature(3, 400);
  // 40°C is past sensor 3's warning limit of 30 but under its shut-down limit of 60. Render makes
  // the window take up the new state before the badge is read.
  Poll();
  window.Render();
  HWND state = Control("TempStat3");
  EXPECT_EQ(TextOf(state), Widen(form().TempStat[2].caption));
  EXPECT_EQ(form().TempStat[2].font, colour::kOrange);
  EXPECT_GE(Contrast(window.TextColour(state), window.FillColour(state)), 4.5);
  EXPECT_GT(GetRValue(window.FillColour(state)), GetBValue(window.FillColour(state)))
      << "the badge is no longer orange";
  EXPECT_EQ(TextOf(Control("StatusBar")), Widen(form().statusBar));
}

TEST_F(Win32Window, TheCountDownShowsItsButtonWhichCancelsIt) {
  unit.SetTemperature(1, 50);  // past the evaporator's shut-down limit
  Poll();
  ASSERT_TRUE(centre.ShutdownCountingDown());
  window.Render();
  Pump();
  HWND countDown = Control("ShutdownCountDown");
  HWND cancel = Control("CancelShutdownButton");
  EXPECT_TRUE(IsWindowVisible(countDown));
  EXPECT_EQ(TextOf(countDown), L"PC power-off in 180 s");
  EXPECT_GE(Contrast(window.TextColour(countDown), GetSysColor(COLOR_BTNFACE)), 4.5);
  ASSERT_TRUE(IsWindowVisible(cancel));
  SaveScreenshot(window.window(), "win32-countdown.bmp");

  // BM_CLICK presses the button as a click would. Pump then lets the window handle the resulting
  // command and hide the button.
  SendMessageW(cancel, BM_CLICK, 0, 0);
  Pump();
  EXPECT_FALSE(centre.ShutdownCountingDown());
  EXPECT_FALSE(IsWindowVisible(cancel));
}

TEST_F(Win32Window, AnotherTabHidesTheSystemPageAndTellsTheModel) {
  SaveScreenshot(window.window(), "win32-system.bmp");
  HWND tabs = Control("Tabs");
  // TCM_SETCURSEL moves the tab without notifying the parent, so the TCN_SELCHANGE that a click
  // would bring is sent to the window by hand.
  SendMessageW(tabs, TCM_SETCURSEL, 2, 0);
  NMHDR change{tabs, 10, static_cast<UINT>(TCN_SELCHANGE)};
  SendMessageW(window.window(), WM_NOTIFY, 10, reinterpret_cast<LPARAM>(&change));
  EXPECT_EQ(form().activePage, 2);
  EXPECT_FALSE(IsWindowVisible(Control("Temp1")));
  EXPECT_FALSE(IsWindowVisible(Control("SystemStatPanel")));
}

}  // namespace
}  // namespace glacien::unitpanel::win32
