// The real reflash window in real time, with the update on its worker as in the program: a unit
// that stops answering, then stops taking requests, must not hold up the user's clicks, and
// Cancel must end the update within a second.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iostream>

#include "common/qt/qt_runtime.h"
#include "common/worker.h"
#include "reflash/fixtures.h"
#include "reflash/ui/reflash_window.h"
#include "sim/sim_backend.h"
#include "sim/sim_unit.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "tools/mkkfw/make_kfw.h"

namespace glacien::reflash {
namespace {

using namespace testing;

// Gives the file and notes whether it was asked on the GUI thread, as a file dialog must be.
class FileOnGuiThread final : public FirmwareFileChooser {
 public:
  std::optional<std::string> ChooseFile(const std::string&, const std::string&) override {
    askedOnGuiThread = QThread::currentThread() == qApp->thread();
    return path;
  }
  std::string ChooseAgainHint() const override { return "Choose another file."; }
  std::string path;
  bool askedOnGuiThread = false;
};

// When a posted click reaches the widget, however busy the unit keeps the update.
class ClickWatch final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      slowest = std::max(slowest, sinceClick.elapsed());
      ++answered;
    }
    return false;
  }
  QElapsedTimer sinceClick;
  qint64 slowest = 0;
  int answered = 0;
};

TEST(ReflashResponsiveness, ClicksAreAnsweredWithin200msAndCancelEndsTheUpdateWithinASecond) {
  glacien::testing::TempDir files;
  FileOnGuiThread chooser;
  chooser.path = (files / "firmware.kfw").string();
  const auto made = mkkfw::MakeKfw(HexFixture("contiguous_objcopy.hex"), "Do not unplug.");
  ASSERT_TRUE(made.ok) << made.error;
  std::ofstream(chooser.path, std::ios::binary) << made.kfw;

  QtRuntime runtime;
  glacien::testing::RecordingDialogs recorded;
  recorded.choiceAnswers = {0, 0};
  GuiThreadDialogs dialogs(recorded, chooser);
  sim::SimUnit unit;
  unit.EnterBootMode();
  sim::SimBackend backend{unit, runtime, runtime};
  usb::UsbLink link{backend, runtime, dialogs, usb::UsbLink::Flavor::kUpdater};
  ReflashFlow flow{link, runtime, dialogs, dialogs};
  std::unique_ptr<ReflashWindow> window;
  std::atomic<bool> silenced{false};
  flow.onFormChanged = [&] {
    // On the worker: after the third block the unit stops answering.
    if (!silenced && flow.form().ProgressBar1.position == 3) {
      const auto lock = backend.Lock();
      unit.InjectFault(sim::FaultKind::kNoReply, 100000);
      silenced = true;
    }
    runtime.Post([&] {
      if (window) window->Render();
    });
  };
  flow.OpenLocateClick();
  ASSERT_TRUE(link.deviceAttached());
  ThreadWorker worker(runtime);
  flow.SetWorker(&worker);
  window = std::make_unique<ReflashWindow>(flow);
  window->show();
  QApplication::processEvents();

  auto* progress = window->findChild<QLabel*>("Label2");
  auto* cancel = window->findChild<QPushButton*>("CancelButton");
  ASSERT_TRUE(progress && cancel);
  ClickWatch watch;
  progress->installEventFilter(&watch);
  QTimer clicker;
  clicker.setInterval(250);
  QObject::connect(&clicker, &QTimer::timeout, [&] {
    const QPoint at = progress->rect().center();
    watch.sinceClick.start();
    QCoreApplication::postEvent(
        progress, new QMouseEvent(QEvent::MouseButtonPress, at, progress->mapToGlobal(at),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        progress, new QMouseEvent(QEvent::MouseButtonRelease, at, progress->mapToGlobal(at),
                                  Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
  });

  // Four seconds of replies that do not come, then three of writes the unit does not take (each
  // would wait out its 3 s); then Cancel. The update's slices start with the click.
  QEventLoop loop;
  QElapsedTimer running;
  running.start();
  size_t requestsAtStall = 0, requestsAtCancel = 0;
  QElapsedTimer sinceCancel;
  qint64 cancelTook = -1;
  QTimer steps;
  steps.setInterval(10);
  QObject::connect(&steps, &QTimer::timeout, [&] {
    if (running.elapsed() > 4000 && unit.writePacketTime()) {
      const auto lock = backend.Lock();
      unit.SetWritePacketTime(std::nullopt);
      requestsAtStall = unit.requests().size();
    }
    // Just after a slice of the stuck write began, so the click waits for nearly all of it.
    if (running.elapsed() > 7040 && !sinceCancel.isValid()) {
      {
        const auto lock = backend.Lock();
        requestsAtCancel = unit.requests().size();
      }
      sinceCancel.start();
      QTest::mouseClick(cancel, Qt::LeftButton);
    }
    if (sinceCancel.isValid() && !flow.running()) {
      cancelTook = sinceCancel.elapsed();
      loop.quit();
    }
    if (running.elapsed() > 30000) loop.quit();
  });
  clicker.start();
  steps.start();
  QTest::mouseClick(window->findChild<QPushButton*>("Button1"), Qt::LeftButton);
  EXPECT_TRUE(flow.running());  // the click came back at once
  loop.exec();
  clicker.stop();
  worker.WaitIdle();

  EXPECT_TRUE(silenced);
  EXPECT_TRUE(chooser.askedOnGuiThread);
  EXPECT_GT(watch.answered, 20);
  EXPECT_LT(watch.slowest, 200);
  ASSERT_GE(cancelTook, 0) << "the update did not end";
  EXPECT_LE(cancelTook, 1000);
  std::cout << "slowest answer " << watch.slowest << " ms over " << watch.answered
            << " clicks; Cancel ended the update after " << cancelTook << " ms\n";
  {
    const auto lock = backend.Lock();
    EXPECT_EQ(requestsAtCancel, requestsAtStall);         // no write was taken meanwhile
    EXPECT_EQ(unit.requests().size(), requestsAtCancel);  // nothing after the click
  }
  EXPECT_EQ(flow.outcome(), FlowOutcome::kCancelled);
  ASSERT_EQ(recorded.messages.size(), 1u);
  EXPECT_NE(recorded.messages[0].find("stays in its boot firmware"), std::string::npos);
  QApplication::processEvents();
  EXPECT_TRUE(window->findChild<QPushButton*>("Button1")->isEnabled());
  EXPECT_EQ(window->findChild<QLabel*>("Label1")->text(), texts::kDownloadCancelled);

  // Closing the window during an update cancels it, and the window goes once it has ended.
  QTest::mouseClick(window->findChild<QPushButton*>("Button1"), Qt::LeftButton);
  ASSERT_TRUE(flow.running());
  window->close();
  EXPECT_TRUE(window->isVisible());
  QElapsedTimer sinceClose;
  sinceClose.start();
  while (window->isVisible() && sinceClose.elapsed() < 5000) QTest::qWait(20);
  EXPECT_FALSE(window->isVisible());
  EXPECT_LE(sinceClose.elapsed(), 1500);
  EXPECT_FALSE(flow.running());
  EXPECT_EQ(flow.outcome(), FlowOutcome::kCancelled);
  worker.WaitIdle();
  window.reset();
}

}  // namespace
}  // namespace glacien::reflash
