#include "common/qt/qt_runtime.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace glacien {

namespace {

class QtTimer final : public Timer {
 public:
  explicit QtTimer(std::function<void()> onTimeout) {
    timer_.setInterval(1000);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this, fn = std::move(onTimeout)] {
      // A handler that pumps events must not run itself again.
      if (running_) return;
      running_ = true;
      fn();
      running_ = false;
    });
  }
  // A QTimer is started and stopped on its own thread only: calls from elsewhere (the simulated
  // unit serving a transfer on the worker) are handed over to it, in order.
  void SetInterval(Millis interval) override {
    interval_ = interval;
    OnTimerThread([this, interval] {
      timer_.setInterval(static_cast<int>(std::min<int64_t>(interval.count(), INT32_MAX)));
    });
  }
  Millis Interval() const override { return interval_; }
  void SetEnabled(bool enabled) override {
    OnTimerThread([this, enabled] {
      if (enabled && !timer_.isActive()) timer_.start();
      if (!enabled) timer_.stop();
    });
  }
  bool Enabled() const override { return timer_.isActive(); }

 private:
  template <typename Fn>
  void OnTimerThread(Fn fn) {
    if (QThread::currentThread() == timer_.thread())
      fn();
    else
      QMetaObject::invokeMethod(&timer_, std::move(fn), Qt::QueuedConnection);
  }

  QTimer timer_;
  std::atomic<Millis> interval_{Millis(1000)};
  bool running_ = false;
};

}  // namespace

QtRuntime::QtRuntime() {
  elapsed_.start();
}

Millis QtRuntime::Now() const {
  return Millis(elapsed_.elapsed());
}

std::chrono::system_clock::time_point QtRuntime::WallNow() const {
  return std::chrono::system_clock::now();
}

void QtRuntime::Sleep(Millis duration) {
  if (duration.count() > 0) QThread::msleep(static_cast<unsigned long>(duration.count()));
}

void QtRuntime::ProcessPendingEvents() {
  QCoreApplication::processEvents();
}

std::unique_ptr<Timer> QtRuntime::CreateTimer(std::function<void()> onTimeout) {
  return std::make_unique<QtTimer>(std::move(onTimeout));
}

void QtRuntime::Post(std::function<void()> work) {
  QMetaObject::invokeMethod(&context_, std::move(work), Qt::QueuedConnection);
}

}  // namespace glacien
