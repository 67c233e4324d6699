/*
 * Writes the metrics text to disk on a background thread, keeping at most one text waiting. Write
 * and the destructor hand work to Loop through `mutex_` and `wake_`, and Loop signals `idle_`
 * after each write for WaitIdle. Reports are made only when the outcome flips between failing and
 * working.
 */
#include "platform/linux/metrics_textfile.h"

#include <stdexcept>

#include "platform/linux/atomic_file.h"

namespace glacien::platform {

namespace {
// Read by node_exporter, which runs as a user of its own.
constexpr unsigned kReadableByAll = 0644;
}  // namespace

// `thread_` is declared last, so every other member is initialised before Loop starts running.
MetricsTextfile::MetricsTextfile(std::filesystem::path folder,
                                 std::function<void(const std::string&)> report)
    : folder_(std::move(folder)), report_(std::move(report)), thread_([this] { Loop(); }) {}

MetricsTextfile::~MetricsTextfile() {
  {
    std::lock_guard lock(mutex_);
    // Loop breaks only when stop is set and nothing is waiting, so a text already waiting is still
    // written before join returns.
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void MetricsTextfile::Write(std::string text) {
  {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(text);
  }
  wake_.notify_one();
}

void MetricsTextfile::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !waiting_ && !writing_; });
}

void MetricsTextfile::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || waiting_; });
    // This is reached only when `stop_` is set, because the wait predicate is otherwise false.
    if (!waiting_) break;
    const std::string text = std::move(*waiting_);
    waiting_.reset();
    writing_ = true;
    lock.unlock();
    std::string failure;
    try {
      ReplaceFileAtomically(path(), text, {}, {}, kReadableByAll);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // Said without the lock: a stream that blocks must not hold up Write.
    if (!failure.empty() && !failing_)
      report_("Error: the metrics for node_exporter cannot be written: " + failure +
              ". Make the folder, or let this user write into it; the protection goes on, and "
              "this is not said again before a write works.");
    else if (failure.empty() && failing_)
      report_("The metrics for node_exporter are written again to " + path().string() + ".");
    // `failing_` is read and written only on this thread, so it needs no lock.
    failing_ = !failure.empty();
    lock.lock();
    writing_ = false;
    idle_.notify_all();
  }
  // This wakes any WaitIdle caller still blocked when the loop ends.
  idle_.notify_all();
}

}  // namespace glacien::platform
