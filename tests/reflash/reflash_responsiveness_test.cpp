// The real reflash window in real time, with the update on its worker as in the program: a unit
// that stops answering, then stops taking requests, must not hold up the window's thread, and
// Cancel must end the update within a second.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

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

// Watches the GUI thread from a thread of its own: every `every`, once the last probe has been
// answered, it posts a probe to the GUI thread and notes how long the probe waited to run. A GUI
// thread held up by anything (a wait on the update, a lock the worker holds, a slow draw) leaves
// the probe waiting, and a probe still waiting when the watch stops counts as well.
class GuiThreadWatch {
 public:
  using Clock = std::chrono::steady_clock;
  explicit GuiThreadWatch(std::chrono::milliseconds every)
      : every_(every), thread_([this] { Watch(); }) {}
  ~GuiThreadWatch() { Stop(); }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::lock_guard lock(mutex_);
    if (waitingSince_) worst_ = std::max(worst_, Since(*waitingSince_));
  }
  std::chrono::milliseconds worst() {
    std::lock_guard lock(mutex_);
    return worst_;
  }
  int answered() {
    std::lock_guard lock(mutex_);
    return answered_;
  }

 private:
  static std::chrono::milliseconds Since(Clock::time_point then) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - then);
  }
  void Watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      const Clock::time_point posted = Clock::now();
      waitingSince_ = posted;
      // The probe belongs to `context_`, which lives on the GUI thread and outlives this thread.
      QMetaObject::invokeMethod(
          &context_,
          [this, posted] {
            {
              std::lock_guard answeredLock(mutex_);
              worst_ = std::max(worst_, Since(posted));
              ++answered_;
              waitingSince_.reset();
            }
            wake_.notify_all();
          },
          Qt::QueuedConnection);
      wake_.wait(lock, [this] { return stopping_ || !waitingSince_; });
      wake_.wait_for(lock, every_, [this] { return stopping_; });
    }
  }

  const std::chrono::milliseconds every_;
  QObject context_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::optional<Clock::time_point> waitingSince_;
  std::chrono::milliseconds worst_{0};
  int answered_ = 0;
  std::thread thread_;  // last: starts once everything it uses is there
};

TEST(ReflashResponsiveness, TheWindowsThreadIsNeverHeldUpAndCancelEndsTheUpdateWithinASecond) {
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

  auto* cancel = window->findChild<QPushButton*>("CancelButton");
  ASSERT_TRUE(cancel);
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
    // Three seconds into the stall, while a write waits for a unit that takes nothing.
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
  // A probe every 50 ms from before the click until the update has ended. The bound below leaves
  // room for a loaded two-core machine, where the scheduler alone can keep a probe waiting for a
  // few hundred milliseconds; a thread that waits for a transfer's time-out (3 s) or draws slowly
  // goes well over it.
  GuiThreadWatch watch(std::chrono::milliseconds(50));
  steps.start();
  QTest::mouseClick(window->findChild<QPushButton*>("Button1"), Qt::LeftButton);
  EXPECT_TRUE(flow.running());  // the click came back at once
  loop.exec();
  worker.WaitIdle();
  watch.Stop();

  EXPECT_TRUE(silenced);
  EXPECT_TRUE(chooser.askedOnGuiThread);
  // The watch ran all along: seven seconds give over a hundred probes on an idle machine.
  EXPECT_GT(watch.answered(), 20);
  EXPECT_LT(watch.worst().count(), 1000) << "the window's thread was held up";
  ASSERT_GE(cancelTook, 0) << "the update did not end";
  EXPECT_LE(cancelTook, 1000);
  std::cout << "the window's thread answered " << watch.answered() << " probes, the slowest after "
            << watch.worst().count() << " ms; Cancel ended the update after " << cancelTook
            << " ms\n";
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
