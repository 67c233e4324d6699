// Not a check and not in the test suite: scripts/screenshots runs it under Xvfb with
// GLACIEN_SCREENSHOT_DIR set, and it runs the window through a few minutes of an interesting
// afternoon and saves a picture of every page.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QSpinBox>

#include <cmath>

#include "gui/window_fixture.h"
#include "sim/widgets/sim_window.h"
#include "unitpanel/core/cpu_monitor.h"

namespace glacien::testing {
namespace {

using ScreenshotTest = WindowFixture;

// GLACIEN_SCREENSHOT_THEME=dark draws in a dark theme; GLACIEN_SCREENSHOT_SUFFIX ends each
// file's name ("-dark@1.5x").
void Save(QWidget& widget, const QDir& dir, const QString& name) {
  widget.raise();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const QString file =
      dir.filePath(name + qEnvironmentVariable("GLACIEN_SCREENSHOT_SUFFIX") + ".png");
  ASSERT_TRUE(widget.grab().save(file)) << file.toStdString();
}

TEST_F(ScreenshotTest, EveryPage) {
  const QString folder = qEnvironmentVariable("GLACIEN_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "GLACIEN_SCREENSHOT_DIR is not set";
  QDir dir(folder);
  ASSERT_TRUE(dir.mkpath("."));
  const bool dark = qEnvironmentVariable("GLACIEN_SCREENSHOT_THEME") == "dark";
  if (dark) window.setPalette(DarkPalette());

  // Sensor 2 measures the room, sensor 3 the graphics card, which warns above 60 °C.
  unit.SetTemperature(2, 240);
  unit.SetTemperature(3, 450);
  Poll();
  auto* ambient = Find<QComboBox>("SetupSensorComboBox2");
  auto* gpu = Find<QComboBox>("SetupSensorComboBox3");
  ASSERT_TRUE(ambient && gpu);
  ambient->setCurrentIndex(ambient->findText("Ambient"));
  gpu->setCurrentIndex(gpu->findText("Graphic Processor"));
  auto* higher = Find<QComboBox>("ParHighLow3");
  ASSERT_NE(higher, nullptr);
  higher->setCurrentIndex(0);
  emit higher->activated(0);
  Find<QSpinBox>("Sensor3ShDn")->setValue(80);
  Find<QSpinBox>("Sensor3Alm")->setValue(60);

  // The CPU monitor measures in real seconds on its own thread, which a run in virtual time
  // cannot wait for: the pictures get a plausible speed and load.
  unitpanel::CentreTestAccess::Context(centre).cells.speed = 3400;
  unitpanel::CentreTestAccess::Context(centre).cells.load = 42;
  centre.form().CPUSpeedLoadPanel.caption = unitpanel::CpuSpeedCaption(3400);
  for (int i = 0; i < 60; ++i)
    centre.form().CPULoadGraph.points.push_back(
        static_cast<int>(55 + 30 * std::sin(i / 6.0) + (i % 7) * 2));

  // Forty minutes: the room warms a little, the graphics card heats up under a game, and half
  // way the rear fan is turned down to "Low noise".
  constexpr int kPolls = 800;
  for (int step = 0; step < kPolls; ++step) {
    const double t = static_cast<double>(step) / kPolls;
    unit.SetTemperature(2, 240 + static_cast<int>(15 * t + 4 * std::sin(step / 30.0)));
    unit.SetTemperature(3, 450 + static_cast<int>(190 * t * t + 20 * std::sin(step / 17.0)));
    if (step == kPolls / 2) {
      auto* rear = Find<QComboBox>("RearFanModeComboBox");
      ASSERT_NE(rear, nullptr);
      rear->setCurrentIndex(1);
      emit rear->activated(1);
    }
    Poll();
  }
  // The Misc. page as after an error report that went out.
  centre.form().ReportOutcomeLabel = {"Report to support@glacien.example: File sent", true,
                                      unitpanel::colour::kGreen};
  window.resize(window.sizeHint().expandedTo(window.minimumSizeHint()));
  window.Render();

  const char* pages[] = {"system", "setup", "display", "misc", "history"};
  for (int page = 0; page < 5; ++page) {
    window.tabs()->setCurrentIndex(page);
    Save(window, dir, pages[page]);
  }
  // The evaporator passes its shut-down limit: the protective count-down, 40 s in.
  unit.SetTemperature(1, 20);
  Poll();
  Run(Millis(40000));
  window.tabs()->setCurrentIndex(0);
  window.Render();
  Save(window, dir, "countdown");

  sim::SimWindow simWindow(unit, backend);
  if (dark) simWindow.setPalette(DarkPalette());
  simWindow.show();
  Save(simWindow, dir, "simulated-unit");
}

}  // namespace
}  // namespace glacien::testing
