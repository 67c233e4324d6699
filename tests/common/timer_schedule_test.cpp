#include "common/timer_schedule.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/loop_runtime.h"
#include "common/manual_clock.h"

namespace glacien {
namespace {

// One case's timers, by name. Each fire is logged by name; a case ends by calling stop.
struct Script {
  Clock& clock;
  TimerService& service;
  std::function<void()> stop;
  // Every time of a case is multiplied by this: on the real event loop, margins of a hundred
  // milliseconds and more keep the order sure on a busy machine (and under Wine).
  int scale = 1;
  std::map<std::string, std::unique_ptr<Timer>> timers{};
  std::vector<std::string> fired{};

  void Pause(int ms) { clock.Sleep(Millis(ms * scale)); }

  void Add(const std::string& name, int intervalMs, std::function<void(int fire)> then = {}) {
    auto fires = std::make_shared<int>(0);
    auto& timer = timers[name];
    timer = service.CreateTimer([this, name, then, fires] {
      fired.push_back(name);
      if (then) then(++*fires);
    });
    timer->SetInterval(Millis(intervalMs * scale));
  }
  void Arm(const std::string& name) { timers.at(name)->SetEnabled(true); }
};

struct Case {
  const char* name;
  // The event loop runs in real time: a case whose order rests on two timers armed in the same
  // millisecond runs in virtual time only.
  bool inRealTime;
  std::function<void(Script&)> setUp;
  std::vector<std::string> expected;
};

// Intervals in milliseconds (scaled on the real event loop).
const Case kCases[] = {
    // b comes again at 200, with a and before c; counted from its late fire it would follow c.
    {"ALateFireKeepsTheRhythm",
     true,
     [](Script& s) {
       s.Add("a", 100, [&s](int fire) {
         if (fire == 1) s.Pause(10);  // b fires 10 ms late
       });
       s.Add("b", 100);
       s.Add("c", 205, [&s](int) { s.stop(); });
       s.Arm("a");
       s.Arm("b");
       s.Arm("c");
     },
     {"a", "b", "a", "b", "c"}},
    // After its fire at 180 b is next due at 230: not at once to catch up, nor at 200 on the old
    // rhythm before m.
    {"AFireAWholeIntervalLateStartsTheRhythmAfreshWithoutCatchingUp",
     true,
     [](Script& s) {
       s.Add("b", 50, [&s](int fire) {
         if (fire == 1) s.Pause(130);  // the second fire, due at 100, comes at 180
         if (fire == 3) s.stop();
       });
       s.Add("m", 210);
       s.Arm("b");
       s.Arm("m");
     },
     {"b", "b", "m", "b"}},
    {"TimersDueTogetherFireInTheOrderTheyWereArmed",
     true,
     [](Script& s) {
       s.Add("x", 40);
       s.Add("y", 40, [&s](int) { s.stop(); });
       s.Add("z", 40);
       s.Arm("z");
       s.Arm("x");
       s.Arm("y");
     },
     {"z", "x", "y"}},
    // At 20 x and f fire, each armed again by its fire, x first; then f's handler re-arms x. So at
    // 40, s (armed at the start) goes first, then f, then x: not the order of creation nor of the
    // first arming.
    {"AFireOrAChangeInAHandlerArmsATimerBehindThoseArmedBefore",
     false,
     [](Script& s) {
       s.Add("x", 20, [&s](int fire) {
         if (fire == 2) s.stop();
       });
       s.Add("f", 20, [&s](int fire) {
         if (fire == 1) s.timers.at("x")->SetInterval(Millis(20 * s.scale));
       });
       s.Add("s", 40);
       s.Arm("x");
       s.Arm("f");
       s.Arm("s");
     },
     {"x", "f", "s", "f", "x"}},
    {"ATimerDisabledOrDestroyedByAHandlerDueWithItDoesNotFire",
     true,
     [](Script& s) {
       s.Add("k", 40, [&s](int fire) {
         if (fire != 1) return;
         s.timers.at("disabled")->SetEnabled(false);
         s.timers.erase("destroyed");
       });
       s.Add("disabled", 40);
       s.Add("destroyed", 40);
       s.Add("end", 100, [&s](int) { s.stop(); });
       s.Arm("k");
       s.Arm("disabled");
       s.Arm("destroyed");
       s.Arm("end");
     },
     {"k", "k", "end"}},
    {"ATimerReEnabledInItsOwnHandlerStartsAFreshIntervalFromThen",
     true,
     [](Script& s) {
       s.Add("t", 50, [&s](int fire) {
         if (fire == 2) s.stop();
         if (fire != 1) return;
         s.Pause(20);
         s.timers.at("t")->SetEnabled(false);
         s.timers.at("t")->SetEnabled(true);  // due at 120, not at 100 or 170
       });
       s.Add("m", 110);
       s.Add("n", 130);
       s.Arm("t");
       s.Arm("m");
       s.Arm("n");
     },
     {"t", "m", "t"}},
};

constexpr Millis kGiveUp{5000};

std::vector<std::string> RunInVirtualTime(const Case& c) {
  ManualClock clock;
  bool stopped = false;
  Script script{clock, clock, [&] { stopped = true; }};
  c.setUp(script);
  while (!stopped && clock.Now() < kGiveUp) clock.AdvanceBy(Millis(1));
  return script.fired;
}

std::vector<std::string> RunOnTheEventLoop(const Case& c) {
  LoopRuntime loop;
  Script script{loop, loop, [&] { loop.Quit(); }, 10};
  auto giveUp = loop.CreateTimer([&] {
    script.fired.push_back("gave up");
    loop.Quit();
  });
  giveUp->SetInterval(kGiveUp * script.scale);
  giveUp->SetEnabled(true);
  c.setUp(script);
  loop.Run();
  return script.fired;
}

enum class Runner { kVirtualTime, kEventLoop };

struct Param {
  const Case* c;
  Runner runner;
};

std::string Name(const Param& p) {
  return std::string(p.c->name) +
         (p.runner == Runner::kVirtualTime ? "_VirtualTime" : "_EventLoop");
}

void PrintTo(const Param& p, std::ostream* out) {
  *out << Name(p);
}

std::vector<Param> AllParams() {
  std::vector<Param> params;
  for (const Case& c : kCases) {
    params.push_back({&c, Runner::kVirtualTime});
    if (c.inRealTime) params.push_back({&c, Runner::kEventLoop});
  }
  return params;
}

class TimerScheduleCases : public testing::TestWithParam<Param> {};

TEST_P(TimerScheduleCases, FireInTheExpectedOrder) {
  const Param& p = GetParam();
  const auto fired =
      p.runner == Runner::kVirtualTime ? RunInVirtualTime(*p.c) : RunOnTheEventLoop(*p.c);
  EXPECT_EQ(fired, p.c->expected);
}

INSTANTIATE_TEST_SUITE_P(BothClocks, TimerScheduleCases, testing::ValuesIn(AllParams()),
                         [](const testing::TestParamInfo<Param>& info) {
                           return Name(info.param);
                         });

}  // namespace
}  // namespace glacien
