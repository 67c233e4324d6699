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

TEST(Responsiveness, AClickIsAnsweredWithin200msWhileTheUnitIgnoresFiveRequests) {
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

  QTabBar* bar = window.tabs()->tabBar();
  QElapsedTimer sinceClick;
  qint64 slowest = 0;
  int answered = 0;
  QObject::connect(window.tabs(), &QTabWidget::currentChanged, [&] {
    slowest = std::max(slowest, sinceClick.elapsed());
    ++answered;
  });
  bool sawSilence = false;
  QTimer clicker;
  clicker.setInterval(250);
  QObject::connect(&clicker, &QTimer::timeout, [&] {
    const std::string& overall = centre.form().SystemStatPanel.caption;
    sawSilence = sawSilence || overall == "Unit not responding";
    const QPoint at = bar->tabRect(window.tabs()->currentIndex() == 0 ? 1 : 0).center();
    sinceClick.start();
    QCoreApplication::postEvent(
        bar, new QMouseEvent(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton,
                             Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        bar, new QMouseEvent(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton,
                             Qt::NoButton, Qt::NoModifier));
  });
  clicker.start();
  // The five time-outs take 15 s; then, once the unit answers again, the test ends (a busy
  // machine may take longer to get there).
  QEventLoop loop;
  QElapsedTimer running;
  running.start();
  QTimer watch;
  watch.setInterval(100);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const bool back = sawSilence && centre.form().SystemStatPanel.caption == "Normal";
    if ((running.elapsed() > 16000 && back) || running.elapsed() > 45000) loop.quit();
  });
  watch.start();
  loop.exec();
  clicker.stop();

  EXPECT_TRUE(sawSilence);  // the time-outs really happened meanwhile
  EXPECT_GT(answered, 60);
  EXPECT_LT(slowest, 200);
  EXPECT_EQ(centre.form().SystemStatPanel.caption, "Normal");  // and the unit is back
  centre.FormClose();
}

TEST(Responsiveness, AMessageOfARunningProgramDoesNotWaitForOk) {
  QtDialogs dialogs("Glacien Control Centre 1.23");
  dialogs.SetNonBlocking(true);
  QElapsedTimer t;
  t.start();
  dialogs.ShowMessage("Error: the log folder cannot be written");
  dialogs.ShowMessage("Error: the log folder cannot be written");  // every poll: still one box
  dialogs.ShowMessage("Error: another");
  EXPECT_LT(t.elapsed(), 200);
  EXPECT_EQ(dialogs.OpenMessages(), 2u);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QMessageBox")) w->close();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(dialogs.OpenMessages(), 0u);
}

}  // namespace
}  // namespace glacien::testing
