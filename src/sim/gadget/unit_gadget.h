#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/gadget/ffs_function.h"
#include "sim/sim_unit.h"

namespace glacien::sim {

// Serves a SimUnit through a FunctionFS function. A reader thread frames requests and asks the
// unit, a writer thread hands the replies to the host (so a reply nobody reads can be dropped), and
// the calling thread watches ep0, moves the unit's time on and follows its plug state by unbinding
// and binding the gadget's UDC.
class UnitGadget {
 public:
  // `gadgetDir` is the configfs gadget (its UDC file detaches and re-attaches the unit); empty
  // when the unit never leaves the bus on its own.
  UnitGadget(SimUnit& unit, FfsFunction& function, std::string gadgetDir);
  ~UnitGadget();
  UnitGadget(const UnitGadget&) = delete;
  UnitGadget& operator=(const UnitGadget&) = delete;

  // Runs until `stop` becomes true (set it from a signal handler).
  void Run(const std::atomic<bool>& stop);

 private:
  struct Job {
    bool stall = false;
    std::vector<uint8_t> reply;
  };

  Millis Now() const;
  void ReadLoop();
  void WriteLoop();
  void Answer(const std::vector<uint8_t>& request);
  void Post(Job job);
  void AwaitReplyTaken();
  void FollowPlugState();
  static void Interrupt(std::thread& thread, const std::atomic<bool>& finished);

  SimUnit& unit_;
  FfsFunction& function_;
  std::string gadgetDir_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

  std::mutex unitMutex_;
  bool wasPlugged_ = true;
  std::string boundUdc_;

  std::mutex jobMutex_;
  std::condition_variable jobChanged_;
  std::optional<Job> job_;
  bool writing_ = false;

  std::atomic<bool> stopping_{false};
  std::atomic<bool> readerFinished_{false};
  std::atomic<bool> writerFinished_{false};
  std::thread reader_;
  std::thread writer_;
};

}  // namespace glacien::sim
