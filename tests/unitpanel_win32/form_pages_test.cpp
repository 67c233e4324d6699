// The Setup, Display and Misc. pages of the Win32 window, driven by the messages a person's
// typing, picking and clicking sends, read back from the core's settings.
#include "unitpanel/win32/main_window.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>

#include "common/bytes.h"
#include "common/win32/wide_text.h"
#include "unitpanel/centre_fixture.h"
#include "unitpanel/win32/controls.h"
#include "unitpanel_win32/screenshot.h"

namespace glacien::unitpanel::win32 {
namespace {

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

class Win32Pages : public testing::CentreFixture {
 protected:
  void SetUp() override {
    Start();
    window.Attach(centre);
    ShowWindow(window.window(), SW_SHOW);
    SetForegroundWindow(window.window());
    Pump();
  }
  HWND Control(const std::string& name) {
    HWND c = window.Control(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  void ShowPage(int page) {
    HWND tabs = Control("Tabs");
    SendMessageW(tabs, TCM_SETCURSEL, page, 0);
    NMHDR change{tabs, static_cast<UINT_PTR>(GetDlgCtrlID(tabs)), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(window.window(), WM_NOTIFY, change.idFrom, reinterpret_cast<LPARAM>(&change));
  }
  // A reading arrives and the window redraws, as the program's shell has it do after each poll.
  void PollAndRedraw() {
    Poll();
    window.Render();
    Pump();
  }
  // Keystrokes as the keyboard delivers them to the focused field.
  static void Type(HWND field, const std::string& keys) {
    for (wchar_t key : Widen(keys)) SendMessageW(field, WM_CHAR, key, 1);
  }
  static void Clear(HWND field) {
    SendMessageW(field, EM_SETSEL, 0, -1);
    SendMessageW(field, WM_CHAR, VK_BACK, 1);
  }
  // The field of an editable box, where the keystrokes go.
  static HWND FieldOf(HWND box) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    GetComboBoxInfo(box, &info);
    return info.hwndItem;
  }
  // The user picks an entry of a list: the list tells its window, as a click in it does.
  void Pick(HWND box, int index) {
    SendMessageW(box, CB_SETCURSEL, index, 0);
    SendMessageW(window.window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(box));
    Pump();
  }
  static int Selected(HWND box) { return static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0)); }
  static std::string Item(HWND box, int index) {
    std::wstring text(static_cast<size_t>(SendMessageW(box, CB_GETLBTEXTLEN, index, 0)) + 1, L'\0');
    SendMessageW(box, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(text.size() - 1);
    return Narrow(text);
  }

  MainWindow window;
};

// Typing into a limit field while the window redraws every poll: what is typed stays, a
// half-typed "-" or an empty field does not reach the limit, the number does.
TEST_F(Win32Pages, ALimitBeingTypedSurvivesTheRedrawsAndIsStored) {
  ShowPage(1);
  const struct {
    const char* field;
    std::vector<const char*> keystrokes;  // each typed after a redraw
    const char* setting;
    int stored;
  } edits[] = {
      {"Sensor1Alm", {"-", "12"}, "Sensor1Warn", -12},
      {"Sensor1ShDn", {"", "4"}, "Sensor1SDN", 4},  // cleared, then a number
      {"Sensor1Alm", {"", "", "2"}, "Sensor1Warn", 2},
  };
  for (const auto& e : edits) {
    HWND field = Control(e.field);
    SetFocus(field);
    ASSERT_EQ(GetFocus(), field) << e.field;
    Clear(field);
    std::string typed;
    for (const char* keys : e.keystrokes) {
      Type(field, keys);
      typed += keys;
      PollAndRedraw();
      EXPECT_EQ(TextOf(field), typed) << e.field;
    }
    Run(Millis(4000));  // the change tick stores the limits
    ASSERT_TRUE(store.ValueExists(e.setting)) << e.setting;
    EXPECT_EQ(store.ReadInteger(e.setting), e.stored) << e.field;
  }

  // A field emptied and left shows the limit in force again.
  HWND warning = Control("Sensor1Alm");
  SetFocus(warning);
  Clear(warning);
  PollAndRedraw();
  EXPECT_EQ(TextOf(warning), "");
  SetFocus(Control("Sensor1ShDn"));
  ASSERT_NE(GetFocus(), warning);
  PollAndRedraw();
  EXPECT_EQ(TextOf(warning), "2");
  EXPECT_EQ(centre.sensors()[0].warningLimit, 2);
}

// A sensor's location is typed into its box and kept while the window redraws; its Higher/Lower
// is picked from a list.
TEST_F(Win32Pages, ALocationIsTypedAndItsDirectionPicked) {
  ShowPage(1);
  HWND location = Control("SetupSensorComboBox2");
  HWND field = FieldOf(location);
  ASSERT_NE(field, nullptr);
  SetFocus(field);
  SendMessageW(field, EM_SETSEL, 0, -1);
  Type(field, "Pump ");
  PollAndRedraw();
  Type(field, "\u00DCberlauf");
  PollAndRedraw();
  EXPECT_EQ(TextOf(location), "Pump \u00DCberlauf");
  EXPECT_TRUE(IsWindowEnabled(Control("Sensor2Alm"))) << "a placed sensor's limits are open";
  HWND higher = Control("ParHighLow2");
  Pick(higher, 1);
  SetFocus(Control("Sensor3Alm"));
  Run(Millis(4000));
  EXPECT_EQ(store.ReadString("Sensor2"), "Pump \u00DCberlauf");
  EXPECT_EQ(store.ReadBool("Sensor2HL"), form().ParHighLow[1].itemIndex == 0);
  EXPECT_EQ(Selected(higher), 1);
}

// Every temperature a person reads says whether it is Celsius or Fahrenheit, and the radio
// buttons switch all of them.
TEST_F(Win32Pages, EveryLimitAndBootTemperatureCarriesTheUnitShown) {
  ShowPage(3);
  const struct {
    const char* radio;
    const char* suffix;
    bool fahrenheit;
  } units[] = {{"FahrenheitRadioButton", "\u00B0F", true},
               {"CelsiusRadioButton", "\u00B0C", false}};
  for (const auto& u : units) {
    SendMessageW(Control(u.radio), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(SendMessageW(Control(u.radio), BM_GETCHECK, 0, 0), BST_CHECKED) << u.radio;
    EXPECT_EQ(store.ReadBool("FahrenCel"), !u.fahrenheit) << "stored as Celsius or not";
    EXPECT_EQ(form().FahrenheitRadioButton.checked, u.fahrenheit);
    for (const char* field : {"Sensor1AlmUnit", "Sensor3AlmUnit", "Sensor5ShDnUnit"})
      EXPECT_EQ(TextOf(Control(field)), u.suffix) << field << " " << u.radio;
    HWND boot = Control("BootTempComboBox");
    ASSERT_GT(SendMessageW(boot, CB_GETCOUNT, 0, 0), 0);
    for (int i = 0; i < SendMessageW(boot, CB_GETCOUNT, 0, 0); ++i)
      EXPECT_TRUE(Item(boot, i).ends_with(u.suffix)) << Item(boot, i);
    EXPECT_EQ(TextOf(boot), centre.BootTempComboBoxDrawItem(form().BootTempComboBox.itemIndex));
  }
  EXPECT_FALSE(IsWindowVisible(Control("Sensor1Alm"))) << "the Setup page shows on Misc.";
}

// The manual speed bar is there only in "Manual", starts where the fans run, says its speed,
// and its speed reaches the unit.
TEST_F(Win32Pages, TheManualSpeedBarShowsItsSpeedAndOnlyInManual) {
  ShowPage(1);
  HWND mode = Control("FrontFanModeComboBox");
  HWND bar = Control("FrontFanManual");
  HWND rpm = Control("FrontFanManualRpm");
  EXPECT_FALSE(IsWindowVisible(bar)) << "usable-looking outside Manual";
  EXPECT_FALSE(IsWindowVisible(rpm));

  Pick(mode, 3);
  EXPECT_TRUE(IsWindowVisible(bar));
  EXPECT_TRUE(IsWindowEnabled(bar));
  EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 1250);
  EXPECT_EQ(TextOf(rpm), "1250 RPM");
  // The knob moved with the keyboard: the bar reports each step to the window.
  SetFocus(bar);
  for (int i = 0; i < 11; ++i) SendMessageW(bar, WM_KEYDOWN, VK_NEXT, 0);
  SendMessageW(bar, WM_KEYUP, VK_NEXT, 0);
  Pump();
  EXPECT_EQ(form().FrontFanManual.position, 1800);
  EXPECT_EQ(TextOf(rpm), "1800 RPM");
  Run(Millis(4000));
  EXPECT_EQ(ReadU16Le(unit.packet3(), 2), 1800);

  Pick(mode, 0);
  EXPECT_FALSE(IsWindowVisible(bar));
}

// A choice from a fixed list is picked, never typed: text meant for another program changes
// none of them. The Display page's choices reach the settings.
TEST_F(Win32Pages, TypingChangesNoListAndThePickedDisplayChoicesAreStored) {
  const struct {
    int page;
    const char* name;
  } lists[] = {{1, "ParHighLow2"},      {1, "FrontFanModeComboBox"}, {2, "DispLine1Int"},
               {2, "DispParam1"},       {2, "IconShowComboBox"},     {2, "WarningHandlingComboBox"},
               {3, "BootTempComboBox"}, {3, "CloseChoiceComboBox"}};
  for (const auto& l : lists) {
    ShowPage(l.page);
    HWND box = Control(l.name);
    SetFocus(box);
    const int before = Selected(box);
    const int count = static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0));
    ASSERT_GT(count, 1) << l.name;
    Type(box, Item(box, before == count - 1 ? 0 : count - 1));
    PollAndRedraw();
    EXPECT_EQ(Selected(box), before) << l.name;
  }
  EXPECT_FALSE(store.ValueExists("Warning handling Index"));

  ShowPage(2);
  Pick(Control("WarningHandlingComboBox"), 2);
  EXPECT_EQ(store.ReadInteger("Warning handling Index"), 2);
  EXPECT_EQ(TextOf(Control("WarningHandlingComboBox")), "Open control center");
  Pick(Control("DispParam2"), 3);
  HWND primary = Control("PrimaryTextComboBox");
  SetFocus(FieldOf(primary));
  SendMessageW(FieldOf(primary), EM_SETSEL, 0, -1);
  Type(FieldOf(primary), "Rig 7");
  PollAndRedraw();
  EXPECT_EQ(TextOf(primary), "Rig 7");
  Run(Millis(4000));
  EXPECT_EQ(store.ReadInteger("Param2Index"), form().DispParam[1].itemIndex);
  EXPECT_EQ(form().DispParam[1].itemIndex, 3);
  EXPECT_EQ(store.ReadString("DisplayLine1P"), "Rig 7");
  EXPECT_FALSE(IsWindowVisible(Control("Sensor1Alm")));
}

// The address reports go to is typed on the Misc. page and stored once the field is left.
TEST_F(Win32Pages, TheReportAddressIsStoredWhenTheFieldIsLeft) {
  ShowPage(3);
  HWND address = Control("ReportAddressEdit");
  EXPECT_EQ(TextOf(address), "support@glacien.example");
  EXPECT_FALSE(IsWindowVisible(Control("ReportOutcomeLabel")));
  EXPECT_FALSE(IsWindowVisible(Control("DismissReportButton")));
  SetFocus(address);
  Clear(address);
  Type(address, "ops@example.org");
  PollAndRedraw();
  EXPECT_EQ(TextOf(address), "ops@example.org");
  SetFocus(Control("CloseChoiceComboBox"));
  Pump();
  EXPECT_EQ(store.ReadString("Error Report Address"), "ops@example.org");
}

// The History page draws the core's last hour: a line per fitted sensor, broken where the sensor
// had no reading, in the unit shown; the other pages' controls are hidden meanwhile. Each page
// is saved as a picture for a person to look at.
TEST_F(Win32Pages, TheHistoryPageDrawsTheReadingsWithAGapWhereThereWereNone) {
  form().SetupSensorComboBox[2].SetText("GPU");
  centre.SetupSensorComboBoxChange(3);
  Run(Millis(4000));
  unit.SetTemperature(3, 400);
  for (int i = 0; i < 5; ++i) PollAndRedraw();
  unit.SetAbsent(3);
  for (int i = 0; i < 3; ++i) PollAndRedraw();
  unit.SetTemperature(3, 450);
  for (int i = 0; i < 5; ++i) PollAndRedraw();

  const char* pictures[] = {"win32-system.bmp", "win32-setup.bmp", "win32-display.bmp",
                            "win32-misc.bmp", "win32-history.bmp"};
  for (int page = 1; page <= 4; ++page) {
    ShowPage(page);
    Pump();
    UpdateWindow(window.window());
    SaveScreenshot(window.window(), pictures[page]);
  }
  EXPECT_TRUE(IsWindowVisible(Control("HistoryView")));
  EXPECT_FALSE(IsWindowVisible(Control("CloseChoiceComboBox")));
  EXPECT_FALSE(IsWindowVisible(Control("Temp1")));
  const HistoryChart& chart = window.historyChart();
  ASSERT_FALSE(chart.empty);
  EXPECT_EQ(chart.unit, "\u00B0C");
  const ChartLine* gpu = nullptr;
  const ChartLine* evaporator = nullptr;
  for (const ChartLine& line : chart.lines) {
    if (line.name == "GPU") gpu = &line;
    if (line.name == "Evaporator" || line.name == "Sensor 1") evaporator = &line;
  }
  ASSERT_NE(gpu, nullptr);
  EXPECT_EQ(gpu->runs.size(), 2u) << "no gap where the sensor had no reading";
  // 45 °C sits higher than 40 °C.
  EXPECT_LT(gpu->runs.back().back().y, gpu->runs.front().back().y);
  ASSERT_NE(evaporator, nullptr);
  EXPECT_EQ(evaporator->runs.size(), 1u);

  // Fahrenheit redraws the chart in °F.
  ShowPage(3);
  SendMessageW(Control("FahrenheitRadioButton"), BM_CLICK, 0, 0);
  ShowPage(4);
  EXPECT_EQ(window.historyChart().unit, "\u00B0F");
  EXPECT_GE(window.historyChart().top, 113) << "45 \u00B0C is 113 \u00B0F";
}

// The chart's geometry from a hand-made hour: samples further apart than the polls leave a gap,
// the scale takes in the limits, and a reading sits where the scale says.
TEST(HistoryChartLayout, GapsScaleAndPlaceFollowTheSamples) {
  History history;
  auto sample = [&](int seconds, int evaporator) {
    history.Record({Millis(seconds * 1000), {evaporator, -99, -99, -99, -99}, 1200, 10000, false});
  };
  for (int t = 0; t <= 30; t += 3) sample(t, -5);
  for (int t = 90; t <= 120; t += 3) sample(t, 20);  // a minute without the unit between
  const std::vector<HistoryLine> lines = {{1, "Evaporator", 30, 50}};
  const RECT area{0, 0, 600, 400};
  for (bool celsius : {true, false}) {
    const HistoryChart chart = LayOutHistory(history, lines, celsius, area);
    ASSERT_FALSE(chart.lines.empty());
    const ChartLine& evaporator = chart.lines.front();
    EXPECT_EQ(evaporator.name, "Evaporator");
    ASSERT_EQ(evaporator.runs.size(), 2u) << "the minute without samples is joined";
    EXPECT_EQ(evaporator.runs[0].size(), 11u);
    EXPECT_EQ(evaporator.runs[1].back().x, chart.plot.right) << "the newest sample is now";
    // The limits are in the unit shown already; the readings are converted.
    EXPECT_GE(chart.top, 50);
    const int reading = celsius ? 20 : 68;
    const double expected = chart.plot.bottom - static_cast<double>(reading - chart.bottom) /
                                                    (chart.top - chart.bottom) *
                                                    (chart.plot.bottom - chart.plot.top);
    EXPECT_NEAR(evaporator.runs[1].back().y, expected, 1.0) << celsius;
    // The rear fan had no reading: no line; the front fan's runs follow the samples.
    for (const ChartLine& line : chart.lines) {
      if (line.name == "Rear fan") {
        EXPECT_TRUE(line.runs.empty());
      } else if (line.name == "Front fan") {
        EXPECT_EQ(line.runs.size(), 2u);
      }
    }
  }
  EXPECT_TRUE(LayOutHistory(History{}, lines, true, area).empty);
}

// The CPU load graph shows while the model has it, newest point at the right edge.
TEST_F(Win32Pages, TheLoadGraphDrawsTheNewestLoadAtTheRight) {
  form().CPULoadGraph.visible = true;
  form().CPULoadGraph.points = {10, 50, 100};
  window.Render();
  HWND graph = Control("CPULoadGraph");
  ASSERT_TRUE(IsWindowVisible(graph));
  EXPECT_EQ(window.loadGraphPoints(), form().CPULoadGraph.points);
  UpdateWindow(graph);
  RECT r;
  GetClientRect(graph, &r);
  HDC dc = GetDC(graph);
  // 100 % at the top right, 50 % two pixels to its left, half-way down.
  const COLORREF top = GetPixel(dc, r.right - 2, 2);
  const COLORREF middle = GetPixel(dc, r.right - 4, r.bottom - 2 - (r.bottom - 4) / 2);
  const COLORREF field = GetPixel(dc, r.right - 2, r.bottom - 3);
  ReleaseDC(graph, dc);
  EXPECT_NE(top, GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(top, middle);
  EXPECT_NE(field, top);
  SaveScreenshot(window.window(), "win32-system.bmp");
}

}  // namespace
}  // namespace glacien::unitpanel::win32
