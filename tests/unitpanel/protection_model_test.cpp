// The whole control centre against a small model of the protection rules, over random sequences
// of events in virtual time. The model is written from what the program promises its owner:
//  - a sensor past its shut-down limit, or a red state of the unit, counts down 180 s, then the
//    PC is asked to power off, again every 180 s while it lasts;
//  - a count-down ends by recovery only after two passes in a row without such a condition;
//  - "Cancel shutdown" holds for the conditions it cancelled, while they last; another one, or
//    the same one cleared and back, counts down again;
//  - a sensor that stops reading in warning or critical keeps its condition until it reads again;
//  - with no readings (unplugged, boot firmware, no reply) nothing starts, and a running
//    count-down goes on (no reply only in fixed cases: see RandomSequence);
//  - the unit is told of an accepted power-off 10 s after the request, or when the program ends
//    before then; never of a refused one;
//  - a count-down survives a restart of the program: the first pass after it goes on with the
//    time that was left (at least 5 s) if the condition lasts or nothing can be read, and drops
//    it otherwise;
//  - a limit row takes effect when both its fields hold numbers, whatever their order; the
//    change tick saves every row in force, and a row with a field that holds no number changes
//    and saves nothing (once it is back in force, a later tick saves the rows in force again);
//  - a switch between °C and °F changes no limit in force and is stored with every limit in
//    force, or, when the store fails, does not happen; the next start loads what the store took
//    (the settings file itself, where this target has the file store).
// A failing sequence is shrunk and printed as a scenario file, the user's and the PC's part as
// comments. GLACIEN_MODEL_SEED and GLACIEN_MODEL_SEQUENCES choose the runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/manual_clock.h"
#include "sim/sim_backend.h"
#include "sim/sim_unit.h"
#include "support/centre_test_access.h"
#include "support/fake_settings_store.h"
#include "support/recording_dialogs.h"
#include "unitpanel/centre_fixture.h"
#include "unitpanel/core/control_centre.h"
#ifndef _WIN32
#include "platform/linux/file_settings_store.h"
#include "support/temp_dir.h"
#endif

namespace glacien::unitpanel {
namespace {

constexpr Millis kPoll{3000};
constexpr Millis kRound{180000};
constexpr Millis kNotice{10000};
constexpr Millis kResumedAtLeast{5000};

// ---- The model ----------------------------------------------------------------------------

// The sensors the sequences use: the evaporator, a hard disk (upper limits) and the ambient air
// (lower limits), in whole °C.
struct Limits {
  bool higher;
  int warning;
  int shutDown;
};
constexpr int kModelSensors = 3;
constexpr Limits kStartLimits[kModelSensors] = {{true, -10, 0}, {true, 50, 58}, {false, 10, 5}};
constexpr int kUnit = 3;  // the model's index of the unit's own condition

enum class Level { kQuiet, kWarning, kCritical };

Level UnitLevel(int code) {
  switch (code) {
    case 80:
    case 83:
    case 85:
    case 86:
    case 87:
      return Level::kCritical;
    case 81:
    case 82:
    case 84:
      return Level::kWarning;
    default:
      return Level::kQuiet;
  }
}

Level SensorLevel(const Limits& l, int celsius) {
  const auto past = [&](int limit) { return l.higher ? celsius >= limit : celsius <= limit; };
  if (past(l.shutDown)) return Level::kCritical;
  if (past(l.warning)) return Level::kWarning;
  return Level::kQuiet;
}

struct Model {
  // In force, and as the store keeps them for the next start; in °C.
  Limits limits[kModelSensors] = {kStartLimits[0], kStartLimits[1], kStartLimits[2]};
  Limits stored[kModelSensors] = {kStartLimits[0], kStartLimits[1], kStartLimits[2]};
  // The row on the page holds numbers in both fields: only such a row is saved.
  bool rowInForce[kModelSensors] = {true, true, true};
  // A row came back into force: a later change tick (not one in the boot firmware) saves every
  // row in force once more, so the store may hold the limits in force instead.
  bool resavePending = false;
  bool fahrenheit = false, storedFahrenheit = false;
  Level level[kModelSensors + 1] = {};
  bool cancelled[kModelSensors + 1] = {};
  bool lost[kModelSensors] = {};
  int unitCode = -1;
  bool counting = false;
  Millis round{0};
  int clearPasses = 0;
  bool accept = true;
  // A notice reaches the wire only while the unit is on the bus.
  bool unitPresent = true;
  std::optional<Millis> noticeAt;
  std::vector<Millis> requests, notices;
  // The round of the count-down that ran when the program was restarted, for its first pass.
  std::optional<Millis> resumeRound;

  // Whatever falls due up to `t`; a count-down that ends at the moment of a pass ends first.
  void Until(Millis t) {
    for (;;) {
      const std::optional<Millis> end = counting ? std::optional(round + kRound) : std::nullopt;
      if (end && *end <= t && (!noticeAt || *end <= *noticeAt)) {
        requests.push_back(*end);
        round = *end;
        if (accept) noticeAt = *end + kNotice;
      } else if (noticeAt && *noticeAt <= t) {
        if (unitPresent) notices.push_back(*noticeAt);
        noticeAt.reset();
      } else {
        return;
      }
    }
  }

  void Become(int i, Level l) {
    if (level[i] == Level::kCritical && l != Level::kCritical) cancelled[i] = false;
    level[i] = l;
  }

  void Pass(Millis t, const int (&tenths)[kModelSensors], int code) {
    Until(t);
    for (int i = 0; i < kModelSensors; ++i) {
      const int celsius = tenths[i] / 10;  // truncated toward zero, as the unit's values are
      const bool gone = i > 0 && celsius == -99;
      if (gone && (lost[i] || level[i] != Level::kQuiet)) {
        lost[i] = true;  // keeps its level
      } else {
        lost[i] = false;
        Become(i, gone ? Level::kQuiet : SensorLevel(limits[i], celsius));
      }
    }
    const Level unit = UnitLevel(code);
    if (unit == Level::kCritical && level[kUnit] == Level::kCritical && code != unitCode)
      cancelled[kUnit] = false;  // another red state is a condition of its own
    Become(kUnit, unit);
    unitCode = code;
    bool active = false;
    for (int i = 0; i <= kModelSensors; ++i)
      active = active || (level[i] == Level::kCritical && !cancelled[i]);
    if (active && resumeRound) {
      Resume(t);
    } else if (active) {
      clearPasses = 0;
      if (!counting) {
        counting = true;
        round = t;
      }
    } else if (counting && ++clearPasses == 2) {
      counting = false;
      clearPasses = 0;
    }
    resumeRound.reset();
  }

  // The first pass after a restart reads nothing: the count-down goes on.
  void PassUnread(Millis t) {
    Until(t);
    if (resumeRound) Resume(t);
  }

  void Resume(Millis t) {
    counting = true;
    clearPasses = 0;
    round = std::max(*resumeRound, t + kResumedAtLeast - kRound);
    resumeRound.reset();
  }

  // The sources cancelled, as the program names them (sensor index, or the unit's).
  std::optional<std::vector<int>> Cancel() {
    if (!counting) return std::nullopt;
    std::vector<int> which;
    for (int i = 0; i <= kModelSensors; ++i) {
      if (level[i] != Level::kCritical || cancelled[i]) continue;
      cancelled[i] = true;
      which.push_back(i == kUnit ? kUnitSource : i);
    }
    counting = false;
    clearPasses = 0;
    return which;
  }

  // The program ends at `t` and starts again with nothing of its protection's state but the
  // running count-down's deadline.
  void Restart(Millis t) {
    Until(t);
    if (noticeAt && unitPresent) notices.push_back(t);
    Model next;
    if (counting) next.resumeRound = round;
    next.accept = accept;
    next.unitPresent = unitPresent;
    std::copy(std::begin(stored), std::end(stored), std::begin(next.stored));
    std::copy(std::begin(stored), std::end(stored), std::begin(next.limits));
    next.fahrenheit = next.storedFahrenheit = storedFahrenheit;
    next.requests = std::move(requests);
    next.notices = std::move(notices);
    *this = std::move(next);
  }
};

// ---- Events -------------------------------------------------------------------------------

struct Event {
  enum Kind {
    kTemp,
    kAbsent,
    kStatus,
    kUnplug,
    kPlug,
    kBoot,
    kNormalFirmware,
    kCancel,
    kAccept,
    kRefuse,
    kWait,
    kRestart,
    kEditRow,
    kSwitchUnit,
    kStoreFails,
    kStoreWorks,
    kNoReply
  };
  Kind kind;
  int a = 0;  // sensor (1..3), status code, polls to wait, or requests left unanswered
  int b = 0;  // tenths; the warning limit in °C
  int c = 0;  // the shut-down limit in °C
  int d = 0;  // a row's fields: 0 both numbers, 1 the warning empty, 2 the shut-down no number;
              // and its direction (+4: lower limits)
};

std::vector<Event> RandomSequence(std::mt19937_64& random, int length) {
  auto pick = [&](int from, int to) { return std::uniform_int_distribution(from, to)(random); };
  // Readings on and around every limit, and far from them.
  const int sensor1[] = {-300, -110, -101, -100, -99, -91, -10, -9, 0, 9, 10, 35, 80};
  const int sensor2[] = {200, 480, 499, 500, 509, 570, 579, 580, 589, 650, 900};
  const int sensor3[] = {300, 110, 101, 100, 99, 60, 51, 50, 49, 0, -40};
  const int codes[] = {1, 3, 6, 7, 0, 2, 81, 82, 84, 80, 83, 85, 86, 87, 8, 200};
  std::vector<Event> events;
  bool plugged = true;
  bool boot = false;
  for (int i = 0; i < length; ++i) {
    const int k = pick(0, 99);
    Event e{Event::kWait, pick(1, 3)};
    if (k < 36) {
      const int sensor = pick(1, 3);
      const int* values = sensor == 1 ? sensor1 : sensor == 2 ? sensor2 : sensor3;
      e = {Event::kTemp, sensor, values[pick(0, 10)]};
      if (sensor > 1 && pick(0, 7) == 0) e = {Event::kAbsent, sensor};
    } else if (k < 52) {
      e = {Event::kStatus, codes[pick(0, 15)]};
    } else if (k < 58) {
      e = {plugged ? Event::kUnplug : Event::kPlug};
      plugged = !plugged;
    } else if (k < 61) {
      // A unit that stops answering (Event::kNoReply) is left to the fixed cases: its time-outs
      // hold the loop's thread here (the transfers run on it), and a poll freed at the moment a
      // round ends may then be taken before the round's end, which the program's USB worker
      // never lets happen.
      e = {pick(0, 1) == 0 ? Event::kBoot : Event::kNormalFirmware};
      boot = e.kind == Event::kBoot;
    } else if (k < 70) {
      e = {Event::kCancel};
    } else if (k < 74) {
      e = {pick(0, 2) == 0 ? Event::kRefuse : Event::kAccept};
    } else if (k < 76) {
      // Not in the boot firmware: the start's reads time out there one after another on the
      // loop's thread, and a round that ends meanwhile is the fixed cases' (as kNoReply).
      e = {boot ? Event::kWait : Event::kRestart, 1};
    } else if (k < 86) {
      e = {Event::kWait, pick(10, 70)};
    } else if (k < 93) {
      // Limits on and around the readings above, in either order.
      const int limits[] = {-11, -10, -9, 0, 1, 5, 6, 10, 11, 48, 50, 57, 58, 59, 65};
      const int fields = pick(0, 5) == 0 ? pick(1, 2) : 0;
      e = {Event::kEditRow, pick(1, 3), limits[pick(0, 14)], limits[pick(0, 14)],
           fields + (pick(0, 1) == 0 ? 4 : 0)};
    } else if (k < 96) {
      e = {Event::kSwitchUnit};
    } else if (k < 98) {
      e = {pick(0, 1) == 0 ? Event::kStoreFails : Event::kStoreWorks};
    }
    events.push_back(e);
  }
  return events;
}

// ---- The program under test ---------------------------------------------------------------

// Where the settings stay between runs: the settings file itself where this target has the file
// store (in a folder in memory where there is one, so that thousands of sequences cost no disk
// flushes), in memory otherwise. A store that fails fails before the file is touched.
class ModelStore final : public SettingsStore {
 public:
  bool failWrites = false;

  bool ValueExists(const std::string& name) override { return kept().ValueExists(name); }
  int32_t ReadInteger(const std::string& name) override { return kept().ReadInteger(name); }
  bool ReadBool(const std::string& name) override { return kept().ReadBool(name); }
  std::string ReadString(const std::string& name) override { return kept().ReadString(name); }
  double ReadDateTime(const std::string& name) override { return kept().ReadDateTime(name); }
  void WriteInteger(const std::string& name, int32_t value) override {
    Check(name);
    kept().WriteInteger(name, value);
  }
  void WriteBool(const std::string& name, bool value) override {
    Check(name);
    kept().WriteBool(name, value);
  }
  void WriteString(const std::string& name, const std::string& value) override {
    Check(name);
    kept().WriteString(name, value);
  }
  void WriteDateTime(const std::string& name, double value) override {
    Check(name);
    kept().WriteDateTime(name, value);
  }
  void DeleteKey() override {
    Check(kSettingsKey);
    kept().DeleteKey();
  }

 private:
  void Check(const std::string& name) const {
    if (failWrites) throw SettingsError(FailedToSetDataText(name));
  }
#ifndef _WIN32
  static std::filesystem::path Base() {
    std::error_code error;
    return std::filesystem::is_directory("/dev/shm", error)
               ? std::filesystem::path("/dev/shm")
               : std::filesystem::temp_directory_path();
  }
  SettingsStore& kept() {
    return file_;
  }
  testing::TempDir dir_{Base()};
  platform::FileSettingsStore file_{dir_ / "unitpanel.reg"};
#else
  SettingsStore& kept() {
    return memory_;
  }
  testing::FakeSettingsStore memory_;
#endif
};

class Run {
 public:
  // The program closes while what it reports to is still here.
  ~Run() { program_.reset(); }

  // Runs the events; the first difference from the model, or "".
  std::string Play(const std::vector<Event>& events) {
    unit_.onRequest = [this](std::span<const uint8_t> r) { OnRequest(r); };
    power_.onRequest = [this] {
      requests_.push_back(clock_.Now());
      accepted_.push_back(power_.answer.empty());
    };
    unit_.SetStatus(1);
    for (int s = 1; s <= kModelSensors; ++s) SetTemp(s, s == 1 ? -200 : s == 2 ? 300 : 200);
    model_.Pass(Millis(-1), tenths_, 1);  // the model's view of the start: all quiet
    model_.requests.clear();
    Start();
    for (size_t i = 0; i < events.size(); ++i) {
      at_ = i;
      Apply(events[i]);
      if (!problem_.empty()) return problem_;
      Compare();
      if (!problem_.empty()) return problem_;
    }
    program_.reset();
    return problem_;
  }

  const std::vector<std::string>& script() const { return script_; }
  // What the run went through, so that a generator that reaches nothing shows.
  struct Figures {
    long passes = 0, countDowns = 0, requests = 0, notices = 0, cancels = 0;
  };
  Figures figures() const {
    return {passes_, countDowns_, static_cast<long>(requests_.size()),
            static_cast<long>(notices_.size()), cancels_};
  }

 private:
  struct Program {
    explicit Program(Run& r)
        : backend(r.unit_, r.clock_, r.clock_),
          link(backend, r.clock_, r.dialogs_, usb::UsbLink::Flavor::kControlCentre),
          centre({.clock = r.clock_,
                  .timers = r.clock_,
                  .events = r.clock_,
                  .dialogs = r.dialogs_,
                  .store = r.store_,
                  .power = r.power_,
                  .sound = r.sound_,
                  .tray = r.tray_,
                  .shell = r.shell_,
                  .link = link,
                  .countDownRecord = &r.record_}) {}
    ~Program() { centre.FormClose(); }
    sim::SimBackend backend;
    usb::UsbLink link;
    ControlCentre centre;
  };

  void Start() {
    if (!store_.ValueExists("Sensor2")) {
      store_.WriteString("Sensor2", "Hard disk");
      store_.WriteString("Sensor3", "Ambient");
      for (int s = 2; s <= kModelSensors; ++s) {
        const std::string n = "Sensor" + std::to_string(s);
        store_.WriteBool(n + "HL", kStartLimits[s - 1].higher);
        store_.WriteInteger(n + "Warn", kStartLimits[s - 1].warning);
        store_.WriteInteger(n + "SDN", kStartLimits[s - 1].shutDown);
      }
    }
    creating_ = true;
    program_ = std::make_unique<Program>(*this);
    if (!program_->centre.Create(/*waitForUnit=*/true)) Differ("the control centre did not start");
    creating_ = false;
  }

  void SetTemp(int sensor, int tenths) {
    tenths_[sensor - 1] = tenths;
    unit_.SetTemperature(sensor, tenths);
  }

  void Note(const std::string& line) {
    std::ostringstream s;
    s << "at " << clock_.Now().count() / 1000.0 << ' ' << line;
    script_.push_back(s.str());
  }

  void Apply(const Event& e) {
    switch (e.kind) {
      case Event::kTemp:
        SetTemp(e.a, e.b);
        Note("temp " + std::to_string(e.a) + ' ' + std::to_string(e.b / 10.0));
        break;
      case Event::kAbsent:
        tenths_[e.a - 1] = sim::SimUnit::kAbsentTenths;
        unit_.SetAbsent(e.a);
        Note("temp " + std::to_string(e.a) + " absent");
        break;
      case Event::kStatus:
        code_ = e.a;
        unit_.SetStatus(e.a);
        Note("status " + std::to_string(e.a));
        break;
      case Event::kUnplug:
      case Event::kPlug:
        if (e.kind == Event::kUnplug)
          unit_.Unplug();
        else
          unit_.Plug();
        program_->backend.Sync();
        model_.unitPresent = e.kind == Event::kPlug;
        if (e.kind == Event::kPlug) unanswered_ = 0;  // a unit plugged in starts afresh
        if (e.kind == Event::kUnplug) unplugs_.push_back(clock_.Now());
        Note(e.kind == Event::kUnplug ? "unplug" : "plug");
        break;
      case Event::kBoot:
        unit_.EnterBootMode();
        Note("bootmode  # from here on the unit answers from its boot firmware");
        break;
      case Event::kNormalFirmware:
        unit_.LeaveBootMode();
        Note("status " + std::to_string(code_) + "  # (the normal firmware again)");
        break;
      case Event::kCancel: {
        const auto got = program_->centre.CancelShutdownClick();
        const auto want = model_.Cancel();
        if (want) ++cancels_;
        Note("status " + std::to_string(code_) + "  # the user: Cancel shutdown");
        if (got != want) Differ("Cancel shutdown cancelled something else than the model");
        break;
      }
      case Event::kAccept:
      case Event::kRefuse:
        model_.accept = e.kind == Event::kAccept;
        power_.answer = model_.accept ? "" : "Access denied";
        Note(std::string("status ") + std::to_string(code_) + "  # the PC now " +
             (model_.accept ? "accepts" : "refuses") + " a power-off");
        break;
      case Event::kRestart:
        Note("status " + std::to_string(code_) + "  # the control centre is closed and started");
        {
          const Millis closedAt = clock_.Now();
          program_.reset();
          std::optional<std::vector<Limits>> resaved;
          if (model_.resavePending)
            resaved.emplace(std::begin(model_.limits), std::end(model_.limits));
          model_.Until(closedAt);
          // A request that fell due while a transfer that timed out held the loop was not made
          // before the close: it falls to the restarted program, from the recorded deadline.
          constexpr Millis kHeld{9000};
          if (model_.requests.size() > requests_.size() && model_.counting &&
              model_.requests.back() > closedAt - kHeld) {
            model_.round = model_.requests.back() - kRound;
            model_.requests.pop_back();
            model_.noticeAt.reset();
          }
          model_.Restart(closedAt);
          Start();
          CompareLoaded(resaved);
          // Unplugged, the first poll reads nothing (and nothing shows on the wire).
          if (!model_.unitPresent) model_.PassUnread(closedAt);
        }
        break;
      case Event::kNoReply:
        unit_.InjectFault(sim::FaultKind::kNoReply, e.a);
        unanswered_ += e.a;
        Note("fault noreply " + std::to_string(e.a) + "  # the unit answers none of its next " +
             std::to_string(e.a) + " requests");
        break;
      case Event::kEditRow:
        EditRow(e);
        break;
      case Event::kSwitchUnit: {
        ControlCentre& centre = program_->centre;
        const bool toFahrenheit = !model_.fahrenheit;
        centre.form().FahrenheitRadioButton.checked = toFahrenheit;
        centre.form().CelsiusRadioButton.checked = !toFahrenheit;
        if (toFahrenheit)
          centre.FahrenheitRadioButtonClick();
        else
          centre.CelsiusRadioButtonClick();
        if (!store_.failWrites) {
          // The choice goes to the store with every limit in force, converted.
          model_.fahrenheit = model_.storedFahrenheit = toFahrenheit;
          std::copy(std::begin(model_.limits), std::end(model_.limits), std::begin(model_.stored));
        }
        Note(std::string("status ") + std::to_string(code_) + "  # the user: show " +
             (toFahrenheit ? "Fahrenheit" : "Celsius"));
        if (centre.IsCelsius() == model_.fahrenheit)
          Differ("the program shows another unit than the model");
        break;
      }
      case Event::kStoreFails:
      case Event::kStoreWorks:
        store_.failWrites = e.kind == Event::kStoreFails;
        Note(std::string("status ") + std::to_string(code_) + "  # the settings store " +
             (store_.failWrites ? "fails" : "works again"));
        break;
      case Event::kWait:
        Note("status " + std::to_string(code_) + "  # " + std::to_string(e.a) + " polls pass");
        for (int i = 0; i < e.a && problem_.empty(); ++i) {
          Poll();
          Compare();
        }
        return;
    }
    Poll();
  }

  // A poll's time, and whatever fell due meanwhile: a transfer that timed out holds the loop (the
  // transfers run on its thread here), and what fell due then runs before the next event, as a
  // loop that is free again runs it before it takes the user's click. A burst of unanswered
  // requests settles within a few rounds; a unit that lets every poll time out (a read the boot
  // firmware ignores) never does, and each round's handlers move the time on again.
  void Poll() {
    clock_.AdvanceBy(kPoll);
    for (int round = 0; round < 16; ++round) {
      const Millis was = clock_.Now();
      clock_.AdvanceTo(was);
      if (clock_.Now() == was) break;
    }
    model_.Until(clock_.Now());
  }

  // The user types a row's limits (in the unit shown) and the change tick takes them.
  void EditRow(const Event& e) {
    ControlCentre& centre = program_->centre;
    FormModel& f = centre.form();
    const int i = e.a - 1;
    const bool lower = e.a > 1 && e.d >= 4;
    const int fields = e.d % 4;
    const auto shown = [&](int celsius) {
      if (!model_.fahrenheit) return celsius;
      const double f = celsius * 9.0 / 5.0 + 32;
      return static_cast<int>(f < 0 ? f - 0.5 : f + 0.5);
    };
    f.SensorAlm[i].text = fields == 1 ? "" : std::to_string(shown(e.b));
    f.SensorShDn[i].text = fields == 2 ? "5x" : std::to_string(shown(e.c));
    if (e.a > 1) {
      f.ParHighLow[i].Select(lower ? 1 : 0);
      centre.ParHighLowChange(e.a);
    }
    centre.SensorAlmChange(e.a);
    centre.SensorShDnChange(e.a);
    CentreTestAccess::Propagation(centre).WriteChangesTimerTimer();
    // The tick saves every row in force; one that is not changes nothing and saves nothing.
    if (fields == 0) model_.limits[i] = {e.a == 1 || !lower, e.b, e.c};
    if (fields == 0 && !model_.rowInForce[i]) model_.resavePending = true;
    model_.rowInForce[i] = fields == 0;
    for (int j = 0; j < kModelSensors && !store_.failWrites; ++j)
      if (model_.rowInForce[j]) model_.stored[j] = model_.limits[j];
    Note("status " + std::to_string(code_) + "  # the user: sensor " + std::to_string(e.a) + ' ' +
         (e.a == 1 || !lower ? "Higher " : "Lower ") + f.SensorAlm[i].text + '/' +
         f.SensorShDn[i].text);
  }

  void OnRequest(std::span<const uint8_t> r) {
    std::ostringstream line;
    line << clock_.Now().count() / 1000.0 << " s:";
    for (size_t i = 0; i < std::min<size_t>(r.size(), 4); ++i) line << ' ' << int(r[i]);
    wire_.push_back(line.str());
    if (wire_.size() > 12) wire_.erase(wire_.begin());
    const bool liveRead = r.size() == 3 && r[0] == 0x01 && r[1] == 0x01 && r[2] == 0x04;
    if (r.size() == 3 && r[0] == 0x01 && r[1] == 0x85) notices_.push_back(clock_.Now());
    const bool answered = unanswered_ == 0;
    if (!answered) --unanswered_;
    // A pass: a live-status read after the start that the normal firmware answers.
    if (liveRead && answered && !creating_ && !unit_.bootMode()) {
      const bool was = model_.counting;
      model_.Pass(clock_.Now(), tenths_, code_);
      ++passes_;
      if (model_.counting && !was) ++countDowns_;
    } else if (liveRead && !creating_) {
      model_.PassUnread(clock_.Now());
    }
  }

  static std::string Times(const std::vector<Millis>& times) {
    std::string s;
    for (const Millis t : times) s += ' ' + std::to_string(t.count() / 1000.0);
    return s.empty() ? " none" : s;
  }

  // Whether the program's times keep to the model's: each at the model's time or, when a
  // transfer that timed out held the loop (these tests run the transfers on the loop's thread),
  // up to `late` after it; and none that the model does not have.
  bool Keeps(const std::vector<Millis>& program, const std::vector<Millis>& model, Millis late) {
    if (program.size() > model.size()) return false;
    for (size_t i = 0; i < model.size(); ++i) {
      if (i >= program.size()) return model[i] + late >= clock_.Now();
      if (program[i] < model[i] || program[i] > model[i] + late) return false;
    }
    return true;
  }

  // As Keeps, but a notice due while the unit was being unplugged may be lost with it: the loop
  // was held by a transfer that timed out, and the unit had gone when the notice was sent.
  bool KeepsNotices(Millis late) {
    size_t j = 0;
    for (const Millis m : model_.notices) {
      if (j < notices_.size() && notices_[j] >= m && notices_[j] <= m + late) {
        ++j;
        continue;
      }
      const bool lostWithTheUnit = std::any_of(unplugs_.begin(), unplugs_.end(),
                                               [&](Millis u) { return u >= m && u <= m + late; });
      if (lostWithTheUnit || m + late >= clock_.Now()) continue;
      return false;
    }
    return j == notices_.size();
  }

  void Compare() {
    if (!problem_.empty()) return;
    // Two time-outs of a transfer, and the poll they delay.
    constexpr Millis kLate{9000};
    // A late request: the model's next round counts from when it really went out, and the
    // answer is what the PC said then.
    const size_t last = requests_.size();
    if (last > 0 && last <= model_.requests.size() && requests_[last - 1] != resynced_) {
      const Millis p = requests_[last - 1], m = model_.requests[last - 1];
      if (p > m && p - m <= kLate) {
        resynced_ = p;
        if (model_.counting && model_.round == m) model_.round = p;
        const Millis modelNotice = m + kNotice;
        const bool modelNoticed = !model_.notices.empty() && model_.notices.back() == modelNotice;
        if (modelNoticed) model_.notices.pop_back();
        model_.noticeAt.reset();
        if (accepted_[last - 1]) {
          if (modelNoticed || p + kNotice > clock_.Now()) model_.noticeAt = p + kNotice;
          model_.Until(clock_.Now());
        }
      }
    }
    if (program_->centre.ShutdownCountingDown() != model_.counting)
      Differ(model_.counting ? "the model counts down, the program does not"
                             : "the program counts down, the model does not");
    else if (!Keeps(requests_, model_.requests, kLate))
      Differ("power-off requests at" + Times(requests_) + " s, the model's at" +
             Times(model_.requests) + " s");
    else if (!KeepsNotices(2 * kLate))
      Differ("notices to the unit at" + Times(notices_) + " s, the model's at" +
             Times(model_.notices) + " s");
  }

  // What a start loaded is what the model says the store kept, or, for a row that may have been
  // saved once more, the limits that were in force.
  void CompareLoaded(const std::optional<std::vector<Limits>>& resaved) {
    const ControlCentre& centre = program_->centre;
    if (centre.IsCelsius() == model_.storedFahrenheit) {
      Differ("the restarted program shows another unit than the store should hold");
      return;
    }
    const auto celsius = [&](int32_t shown) {
      return model_.storedFahrenheit ? static_cast<int>(std::lround((shown - 32) * 5.0 / 9.0))
                                     : static_cast<int>(shown);
    };
    for (int i = 0; i < kModelSensors; ++i) {
      const SensorData& s = centre.sensors()[i];
      const Limits& want = model_.stored[i];
      const auto loaded = [&](const Limits& l) {
        return s.higher == l.higher && celsius(s.warningLimit) == l.warning &&
               celsius(s.shutDownLimit) == l.shutDown;
      };
      if (loaded(want)) continue;
      if (resaved && loaded((*resaved)[i])) {
        model_.stored[i] = model_.limits[i] = (*resaved)[i];
        continue;
      }
      const auto row = [](bool higher, int w, int d) {
        return std::string(higher ? "Higher " : "Lower ") + std::to_string(w) + '/' +
               std::to_string(d);
      };
      Differ("the restart loaded sensor " + std::to_string(i + 1) + ' ' +
             row(s.higher, s.warningLimit, s.shutDownLimit) + ", the model's store holds " +
             row(want.higher, want.warning, want.shutDown) + " (°C)");
      return;
    }
  }

  void Differ(const std::string& what) {
    if (!problem_.empty()) return;
    std::ostringstream s;
    s << "after event " << at_ + 1 << ", at " << clock_.Now().count() / 1000.0 << " s: " << what
      << "\nthe last requests on the wire (time, first bytes):";
    for (const std::string& line : wire_) s << "\n  " << line;
    problem_ = s.str();
  }

  ManualClock clock_;
  testing::RecordingDialogs dialogs_;
  ModelStore store_;
  testing::RecordingPower power_;
  testing::RecordingSound sound_;
  testing::RecordingTray tray_;
  testing::RecordingShell shell_;
  testing::MemoryCountDownRecord record_{clock_};
  sim::SimUnit unit_;
  std::unique_ptr<Program> program_;
  Model model_;
  int tenths_[kModelSensors] = {};
  int code_ = 1;
  // Requests the unit is still to leave unanswered.
  int unanswered_ = 0;
  bool creating_ = false;
  long passes_ = 0, countDowns_ = 0, cancels_ = 0;
  size_t at_ = 0;
  std::vector<Millis> requests_, notices_, unplugs_;
  std::vector<bool> accepted_;
  Millis resynced_{-1};
  std::vector<std::string> script_, wire_;
  std::string problem_;
};

std::string Play(const std::vector<Event>& events, std::vector<std::string>* script = nullptr,
                 Run::Figures* figures = nullptr) {
  Run run;
  std::string problem = run.Play(events);
  if (script != nullptr) *script = run.script();
  if (figures != nullptr) {
    const Run::Figures f = run.figures();
    figures->passes += f.passes;
    figures->countDowns += f.countDowns;
    figures->requests += f.requests;
    figures->notices += f.notices;
    figures->cancels += f.cancels;
  }
  return problem;
}

// Drops events while the sequence still fails, so that what is printed shows the fault.
std::vector<Event> Shrink(std::vector<Event> events) {
  for (bool smaller = true; smaller;) {
    smaller = false;
    for (size_t chunk = std::max<size_t>(1, events.size() / 2); chunk >= 1; chunk /= 2) {
      for (size_t at = 0; at + chunk <= events.size();) {
        std::vector<Event> trial = events;
        trial.erase(trial.begin() + static_cast<long>(at),
                    trial.begin() + static_cast<long>(at + chunk));
        if (!Play(trial).empty()) {
          events = std::move(trial);
          smaller = true;
        } else {
          at += chunk;
        }
      }
      if (chunk == 1) break;
    }
  }
  return events;
}

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

// Sequences that once went wrong, kept as they were found.
TEST(ProtectionModel, SequencesThatFoundFaults) {
  using E = Event;
  const struct {
    const char* what;
    std::vector<Event> events;
  } cases[] = {
      {"a direction whose save failed, stored later beside converted limits",
       {{E::kStoreFails},
        {E::kEditRow, 2, 57, -11, 4},
        {E::kStoreWorks},
        {E::kSwitchUnit},
        {E::kRestart},
        {E::kWait, 3}}},
      {"the same through a later save of another row",
       {{E::kStoreFails},
        {E::kEditRow, 3, -10, 58, 0},
        {E::kStoreWorks},
        {E::kEditRow, 1, 0, 59, 1},
        {E::kRestart},
        {E::kWait, 3}}},
      {"a cancel for the disk, then the unit's own failure",
       {{E::kTemp, 2, 650}, {E::kCancel}, {E::kStatus, 85}, {E::kWait, 70}}},
      {"one clear reading between critical ones",
       {{E::kTemp, 1, 35}, {E::kWait, 20}, {E::kTemp, 1, -200}, {E::kTemp, 1, 35}, {E::kWait, 50}}},
      {"a unit silent until the round's end, then a cancel at the moment of the request",
       {{E::kTemp, 1, 0},    {E::kStatus, 86},     {E::kSwitchUnit},   {E::kWait, 41},
        {E::kStatus, 83},    {E::kTemp, 2, 570},   {E::kTemp, 3, 60},  {E::kTemp, 1, -9},
        {E::kTemp, 2, 580},  {E::kSwitchUnit},     {E::kSwitchUnit},   {E::kStatus, 7},
        {E::kTemp, 1, -101}, {E::kNormalFirmware}, {E::kTemp, 3, 100}, {E::kTemp, 2, 580},
        {E::kTemp, 2, 900},  {E::kNoReply, 3},     {E::kCancel},       {E::kBoot},
        {E::kTemp, 1, -100}}},
      {"a row back in force while the store fails, saved once more after the boot firmware",
       {{E::kBoot},
        {E::kStoreFails},
        {E::kEditRow, 1, 6, 59, 1},
        {E::kEditRow, 1, -10, -11, 0},
        {E::kStoreWorks},
        {E::kNormalFirmware},
        {E::kWait, 3},
        {E::kRestart},
        {E::kWait, 1}}},
      {"a restart in the middle of a count-down, the condition still there",
       {{E::kTemp, 1, 35}, {E::kWait, 30}, {E::kRestart}, {E::kWait, 40}}},
      {"a restart in the middle of a count-down, the condition gone meanwhile",
       {{E::kTemp, 1, 35}, {E::kWait, 30}, {E::kTemp, 1, -200}, {E::kRestart}, {E::kWait, 70}}},
      {"a restart just before the request, while the unit is unplugged",
       {{E::kTemp, 1, 35}, {E::kWait, 58}, {E::kUnplug}, {E::kRestart}, {E::kWait, 5}}},
      {"a sensor lost in its alarm, then the program restarted",
       {{E::kTemp, 3, 0}, {E::kAbsent, 3}, {E::kWait, 62}, {E::kRestart}, {E::kWait, 5}}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> script;
    const std::string problem = Play(c.events, &script);
    std::string file;
    for (const std::string& line : script) file += line + '\n';
    EXPECT_EQ(problem, "") << c.what << "\n" << file;
  }
}

TEST(ProtectionModel, TheProgramDoesWhatTheModelDoesOverRandomSequences) {
  const uint64_t seed = EnvNumber("GLACIEN_MODEL_SEED", 1);
  const uint64_t sequences = EnvNumber("GLACIEN_MODEL_SEQUENCES", 2000);
  std::cout << "protection model: seed " << seed << ", " << sequences
            << " sequences (GLACIEN_MODEL_SEED=" << seed << " repeats them)" << std::endl;
  std::mt19937_64 random(seed);
  Run::Figures f;
  for (uint64_t n = 0; n < sequences; ++n) {
    const std::vector<Event> events =
        RandomSequence(random, std::uniform_int_distribution(20, 120)(random));
    if (Play(events, nullptr, &f).empty()) continue;
    std::vector<std::string> script;
    const std::string problem = Play(Shrink(events), &script);
    std::string file;
    for (const std::string& line : script) file += line + '\n';
    FAIL() << "sequence " << n + 1 << " of seed " << seed << ": " << problem << "\nas a scenario:\n"
           << file;
  }
  std::cout << "protection model: " << f.passes << " passes, " << f.countDowns << " count-downs, "
            << f.cancels << " cancels, " << f.requests << " power-off requests, " << f.notices
            << " notices" << std::endl;
  if (sequences >= 100) {
    EXPECT_GT(f.countDowns, 0);
    EXPECT_GT(f.cancels, 0);
    EXPECT_GT(f.requests, 0);
    EXPECT_GT(f.notices, 0);
  }
}

}  // namespace
}  // namespace glacien::unitpanel
