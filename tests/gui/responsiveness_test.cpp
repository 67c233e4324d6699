// The window against the simulated unit in real time, with the transfers on their worker as in
// the program: a unit that ignores requests must not hold up the user's clicks.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "common/qt/qt_runtime.h"
#include "common/widgets/qt_dialogs.h"
#include "common/worker.h"
#include "sim/sim_backend.h"
#include "sim/sim_unit.h"
#include "support/recording_dialogs.h"
#include "unitpanel/centre_fixture.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/memory_settings_store.h"
#include "unitpanel/ui/main_window.h"

namespace glacien::testing {
namespace {

TEST(Responsiveness, AClickIsAnsweredWhileTheUnitIgnoresFiveRequests) {
  QtRuntime runtime;
  RecordingDialogs dialogs;
  unitpanel::MemorySettingsStore store;
  RecordingPower power;
  RecordingSound sound;
  sim::SimUnit unit;
  sim::SimBackend backend{unit, runtime, runtime};
  usb::UsbLink link{backend, runtime, dialogs, usb::UsbLink::Flavor::kControlCentre};
  unitpanel::ui::MainWindow window;
  unitpanel::ControlCentre centre{
      {runtime, runtime, runtime, dialogs, store, power, sound, window, window, link}};
  unit.SetStatus(1);
  ASSERT_TRUE(centre.Create());
  window.Attach(centre, "unitpanel.html");
  window.show();
  ThreadWorker worker(runtime);
  centre.SetUsbWorker(&worker);
  {
    const auto lock = backend.Lock();
    unit.InjectFault(sim::FaultKind::kNoReply, 5);  // five time-outs of 3 s in a row
  }

  // The clicks come from a thread of their own, timed from when they were posted: a GUI thread
  // that blocks delays their answer, where a timer of its own would only fire late.
  QTabBar* bar = window.tabs()->tabBar();
  const QPoint tabs[2] = {bar->tabRect(0).center(), bar->tabRect(1).center()};
  const QPoint global[2] = {bar->mapToGlobal(tabs[0]), bar->mapToGlobal(tabs[1])};
  std::mutex mutex;
  std::deque<std::chrono::steady_clock::time_point> posted;
  std::chrono::steady_clock::duration slowest{};
  int answered = 0;
  QObject::connect(window.tabs(), &QTabWidget::currentChanged, [&] {
    std::lock_guard lock(mutex);
    if (posted.empty()) return;
    slowest = std::max(slowest, std::chrono::steady_clock::now() - posted.front());
    posted.pop_front();
    ++answered;
  });
  std::atomic<bool> clicking{true};
  std::thread clicker([&] {
    for (int n = 1; clicking; ++n) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const int tab = n % 2;  // the window starts on tab 0
      {
        std::lock_guard lock(mutex);
        posted.push_back(std::chrono::steady_clock::now());
      }
      QCoreApplication::postEvent(
          bar, new QMouseEvent(QEvent::MouseButtonPress, tabs[tab], global[tab], Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier));
      QCoreApplication::postEvent(
          bar, new QMouseEvent(QEvent::MouseButtonRelease, tabs[tab], global[tab], Qt::LeftButton,
                               Qt::NoButton, Qt::NoModifier));
    }
  });
  bool sawSilence = false;
  // The five time-outs take 15 s; then, once the unit answers again, the test ends (a busy
  // machine may take longer to get there).
  QEventLoop loop;
  QElapsedTimer running;
  running.start();
  QTimer watch;
  watch.setInterval(100);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    sawSilence = sawSilence || centre.form().SystemStatPanel.caption == "Unit not responding";
    const bool back = sawSilence && centre.form().SystemStatPanel.caption == "Normal";
    if ((running.elapsed() > 16000 && back) || running.elapsed() > 45000) loop.quit();
  });
  watch.start();
  loop.exec();
  clicking = false;
  clicker.join();
  QCoreApplication::processEvents();

  EXPECT_TRUE(sawSilence);  // the time-outs really happened meanwhile
  EXPECT_GT(answered, 60);
  // The goal is 200 ms; a thread that waited for the unit would take its 3 s time-out, and a
  // loaded machine's delays stay well below a second.
  EXPECT_LT(slowest, std::chrono::milliseconds(1000))
      << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count() << " ms";
  EXPECT_EQ(centre.form().SystemStatPanel.caption, "Normal");  // and the unit is back
  centre.FormClose();
}

TEST(Responsiveness, AMessageOfARunningProgramDoesNotWaitForOk) {
  QtDialogs dialogs("Glacien Control Centre 1.23");
  dialogs.SetNonBlocking(true);
  // A box that waited for its OK would not return here: nobody presses it.
  dialogs.ShowMessage("Error: the log folder cannot be written");
  dialogs.ShowMessage("Error: the log folder cannot be written");  // every poll: still one box
  dialogs.ShowMessage("Error: another");
  EXPECT_EQ(dialogs.OpenMessages(), 2u);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QMessageBox")) w->close();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(dialogs.OpenMessages(), 0u);
}

}  // namespace
}  // namespace glacien::testing
