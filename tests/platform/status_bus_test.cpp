/*
 * Tests how unit status is published over D-Bus, in two layers. Pure functions turn a StatusReport
 * into bus property values, pick out the properties that differ, and list the signals that a step
 * between two snapshots emits. A live DbusStatusPublisher then runs against a dbus-daemon of the
 * test's own. HeldLoop queues the publisher's posted work until the test runs it, and Client
 * watches signals and makes calls while pumping that queue, so each test decides when loop-thread
 * work happens. SlowPolkit answers authorisation on the same bus, and PrivateBus can freeze the
 * daemon to show that publishing never blocks.
 */
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/linux/system/dbus_status_publisher.h"
#include "platform/linux/system/status_bus_values.h"
#include "support/temp_dir.h"

// Passed to posix_spawnp so the daemon inherits the test's environment.
extern char** environ;

namespace glacien::platform {
namespace {

using unitpanel::Condition;
using unitpanel::StatusReport;
using SteadyClock = std::chrono::steady_clock;

// Sets only the condition, the countdown and the count of cancelled sources; every other field
// keeps its StatusSnapshot default, so the signal table compares just these three.
StatusSnapshot Snapshot(Condition condition, std::optional<int> countdown,
                        unsigned cancelledSources = 0) {
  StatusSnapshot s;
  s.report.condition = condition;
  s.report.countdownSeconds = countdown;
  s.cancelledSources = cancelledSources;
  return s;
}

// Looks the "Sensors" property up by name and returns one sensor's field list; a missing property
// or a bad index throws, so a malformed property set fails the test instead of reading past the
// list.
const SensorFields& SensorOf(const BusProperties& properties, size_t index) {
  for (const BusProperty& p : properties)
    if (p.name == "Sensors") return std::get<std::vector<SensorFields>>(p.value).at(index);
  throw std::runtime_error("no Sensors");
}

// Returns nullptr when the sensor's field list has no such key, which is how an omitted field is
// told apart from one present with some value.
const SensorField* FieldOf(const SensorFields& fields, const std::string& key) {
  for (const auto& [k, v] : fields)
    if (k == key) return &v;
  return nullptr;
}

TEST(StatusBusValues, UnknownNumbersAreMinusOneAnAbsentTemperatureIsLeftOutTextsAreUtf8) {
  StatusReport r;
  // 1700000000 seconds after the epoch is expected back unchanged as the int64 LastReading, so the
  // value is whole seconds.
  r.readingTime = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  // The location holds the single byte 0xFC, which must come out as the two UTF-8 bytes C3 BC, and
  // the temperature -31 must pass through as int32.
  r.sensors[0] = {1, "K\xFChler", true, -31, false, -10, 0, Condition::kNormal};
  // This sensor has no temperature, so its temperature_c key must be absent from its fields rather
  // than sent with a placeholder.
  r.sensors[2] = {3, "", false, std::nullopt, true, 30, 40, Condition::kUnknown};
  r.frontRpm = 1500;
  const BusProperties properties = StatusProperties(r);
  auto value = [&](const std::string& name) {
    for (const BusProperty& p : properties)
      if (p.name == name) return p.value;
    throw std::runtime_error("no " + name);
  };
  // The countdown, the status code and the rear fan speed are never set in r, and each is expected
  // as -1; only frontRpm was given a value.
  EXPECT_EQ(value("CountdownSeconds"), BusValue(int32_t{-1}));
  EXPECT_EQ(value("StatusCode"), BusValue(int32_t{-1}));
  EXPECT_EQ(value("RearFanRpm"), BusValue(int32_t{-1}));
  EXPECT_EQ(value("FrontFanRpm"), BusValue(int32_t{1500}));
  EXPECT_EQ(value("LastReading"), BusValue(int64_t{1700000000}));
  EXPECT_EQ(*FieldOf(SensorOf(properties, 0), "location"),
            SensorField(std::string("K\xC3\xBChler")));
  EXPECT_EQ(*FieldOf(SensorOf(properties, 0), "temperature_c"), SensorField(int32_t{-31}));
  EXPECT_EQ(FieldOf(SensorOf(properties, 2), "temperature_c"), nullptr);
  EXPECT_EQ(*FieldOf(SensorOf(properties, 2), "direction"), SensorField(std::string("higher")));
  EXPECT_EQ(value("LastReading"), BusValue(int64_t{1700000000}));
  // Indexes the result directly, so it relies on StatusProperties returning the same properties in
  // a fixed order with an int64 in the third place.
  EXPECT_EQ(std::get<int64_t>(StatusProperties(StatusReport{})[2].value), -1);
}

// Only the two properties whose values differ come back, in StatusProperties order; one changed
// sensor temperature marks the whole Sensors property, and identical inputs give an empty list.
TEST(StatusBusValues, ChangedPropertiesAreThoseThatDiffer) {
  StatusReport before;
  before.frontRpm = 1500;
  StatusReport now = before;
  now.countdownSeconds = 170;
  now.sensors[1].temperatureC = 20;
  std::vector<std::string> names;
  for (const BusProperty& p : ChangedProperties(StatusProperties(before), StatusProperties(now)))
    names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"CountdownSeconds", "Sensors"}));
  EXPECT_TRUE(ChangedProperties(StatusProperties(now), StatusProperties(now)).empty());
}

// One row of the signal table: the snapshot before, the one after, and the signals expected, in
// order.
struct SignalCase {
  const char* name;
  StatusSnapshot before, now;
  std::vector<BusSignal> expected;
};

// ConditionChanged carries the new condition then the old, and comes before any countdown signal.
// A countdown that falls, or restarts from 1 to 180, emits nothing. A countdown that disappears
// emits CountdownCancelled when cancelledSources rises (0 to 1), and CountdownEnded when it stays
// the same (2 to 2).
TEST(StatusBusValues, SignalsForEachStep) {
  const SignalCase cases[] = {
      {"critical: the count-down starts",
       Snapshot(Condition::kNormal, std::nullopt),
       Snapshot(Condition::kCritical, 180),
       {{"ConditionChanged", {std::string("critical"), std::string("normal")}},
        {"CountdownStarted", {int32_t{180}}}}},
      {"counting on", Snapshot(Condition::kCritical, 170), Snapshot(Condition::kCritical, 167), {}},
      {"a new round after a power-off request",
       Snapshot(Condition::kCritical, 1),
       Snapshot(Condition::kCritical, 180),
       {}},
      {"cancelled",
       Snapshot(Condition::kCritical, 167),
       Snapshot(Condition::kCritical, {}, 1u),
       {{"CountdownCancelled", {}}}},
      {"recovered",
       Snapshot(Condition::kCritical, 150),
       Snapshot(Condition::kNormal, {}),
       {{"ConditionChanged", {std::string("normal"), std::string("critical")}},
        {"CountdownEnded", {}}}},
      // Sensor 2 cancelled earlier and still critical; the unit's count-down ends on its own.
      {"recovered beside a cancelled source",
       Snapshot(Condition::kCritical, 150, 2u),
       Snapshot(Condition::kCritical, {}, 2u),
       {{"CountdownEnded", {}}}},
      {"the unit went away",
       Snapshot(Condition::kWarning, {}),
       Snapshot(Condition::kUnknown, {}),
       {{"ConditionChanged", {std::string("unknown"), std::string("warning")}}}},
  };
  for (const SignalCase& c : cases) {
    // Names the failing row in the test output.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StatusSignals(c.before, c.now), c.expected);
  }
}

// The loop thread as the test drives it: posted work runs when the test says.
class HeldLoop final : public EventQueue {
 public:
  // Only queues the work. Nothing runs until the test calls RunPosted, so a test can leave a call
  // unanswered past its deadline and run the work late. The mutex is needed because the publisher
  // posts from its own thread.
  void Post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  // Swaps the queue out under the lock and runs it unlocked, so work that posts more work does not
  // deadlock; anything posted meanwhile waits for the next call. Returns how many items ran.
  int RunPosted() {
    std::deque<std::function<void()>> work;
    {
      std::lock_guard lock(mutex_);
      work.swap(work_);
    }
    for (auto& w : work) w();
    return static_cast<int>(work.size());
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> work_;
};

// A dbus-daemon of the test's own.
class PrivateBus {
 public:
  // Writes a policy that lets any connection own any name, send anywhere and eavesdrop, then
  // starts dbus-daemon in the foreground. The --address argument makes it listen on a socket
  // inside the temp folder instead of the listen element of the config.
  PrivateBus() {
    const std::string socket = (folder_ / "bus").string();
    const std::string config = (folder_ / "bus.conf").string();
    FILE* f = std::fopen(config.c_str(), "w");
    std::fputs(
        "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
        "<policy context=\"default\"><allow own=\"*\"/><allow send_destination=\"*\"/>"
        "<allow eavesdrop=\"true\"/></policy></busconfig>",
        f);
    std::fclose(f);
    address_ = "unix:path=" + socket;
    const std::string configArg = "--config-file=" + config;
    const std::string addressArg = "--address=" + address_;
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(configArg.c_str()),
                    const_cast<char*>(addressArg.c_str()), const_cast<char*>("--nofork"), nullptr};
    // When the spawn fails, pid_ stays -1, running() reports false, and the fixture skips its
    // tests.
    if (posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    // Polls for the socket file every 50 ms, at most 100 times, so it gives up after about 5 s;
    // construction still completes and later connects simply fail.
    for (int i = 0; i < 100 && pid_ > 0 && ::access(socket.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~PrivateBus() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool running() const { return pid_ > 0; }
  const std::string& address() const { return address_; }
  // SIGSTOP freezes the daemon so it stops reading its sockets; once the kernel buffers fill,
  // writes towards it would block.
  void Stop() { ::kill(pid_, SIGSTOP); }
  void Resume() { ::kill(pid_, SIGCONT); }

 private:
  glacien::testing::TempDir folder_;
  std::string address_;
  pid_t pid_ = -1;
};

// A reader of the interface, as a panel would be.
class Client {
 public:
  // Errors are thrown away, so a failed connect shows only as bus_ == nullptr, which the fixture's
  // SetUp asserts against.
  explicit Client(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    bus_ = dbus_connection_open_private(address.c_str(), &error);
    if (bus_ != nullptr) dbus_bus_register(bus_, &error);
    dbus_error_free(&error);
  }
  ~Client() {
    if (bus_ == nullptr) return;
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
  }
  DBusConnection* bus() const { return bus_; }

  // Polls every 20 ms until some connection owns kStatusBusName, for at most timeoutMs.
  bool WaitForName(int timeoutMs = 5000) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (SteadyClock::now() < deadline) {
      if (dbus_bus_name_has_owner(bus_, kStatusBusName, nullptr)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Watch() {
    // Makes the daemon route every signal on the status object path to this connection; the flush
    // sends the AddMatch out before the test publishes anything.
    const std::string rule = std::string("type='signal',path='") + kStatusBusPath + "'";
    dbus_bus_add_match(bus_, rule.c_str(), nullptr);
    dbus_connection_flush(bus_);
  }
  // The next signal of the object within the time: its member and, for PropertiesChanged, the
  // names it carries.
  struct Heard {
    std::string member;
    std::set<std::string> changed;
  };
  // Reads in 50 ms slices until the deadline. Messages that are not signals on the status path,
  // such as the bus's own NameAcquired, are dropped, and the first one that is becomes the result.
  std::optional<Heard> NextSignal(int timeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (SteadyClock::now() < deadline) {
      dbus_connection_read_write(bus_, 50);
      while (DBusMessage* m = dbus_connection_pop_message(bus_)) {
        const bool ours = dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_SIGNAL &&
                          dbus_message_has_path(m, kStatusBusPath);
        Heard heard;
        if (ours) {
          heard.member = dbus_message_get_member(m);
          DBusMessageIter args, dict, entry;
          // Steps past the first argument, the interface name, to the dictionary of changed
          // properties, whose keys are collected.
          if (heard.member == "PropertiesChanged" && dbus_message_iter_init(m, &args) &&
              dbus_message_iter_next(&args)) {
            dbus_message_iter_recurse(&args, &dict);
            while (dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY) {
              dbus_message_iter_recurse(&dict, &entry);
              const char* key = nullptr;
              dbus_message_iter_get_basic(&entry, &key);
              heard.changed.insert(key);
              dbus_message_iter_next(&dict);
            }
          }
        }
        // Every popped message is released here, including the one returned, because heard holds
        // its own copies of the strings.
        dbus_message_unref(m);
        if (ours) return heard;
      }
    }
    return std::nullopt;
  }
  // Calls CancelShutdown (or Status with `format`) and runs `meanwhile` until the answer
  // comes: its exit code and text, or the error's name.
  std::string CancelShutdown(const std::function<void()>& meanwhile) {
    return Call(dbus_message_new_method_call(kStatusBusName, kStatusBusPath, kStatusBusInterface,
                                             "CancelShutdown"),
                meanwhile);
  }
  std::string Status(const char* format) {
    DBusMessage* call =
        dbus_message_new_method_call(kStatusBusName, kStatusBusPath, kStatusBusInterface, "Status");
    dbus_message_append_args(call, DBUS_TYPE_STRING, &format, DBUS_TYPE_INVALID);
    return Call(call, [] {});
  }
  // Sends with a 10 s reply timeout, then calls meanwhile between 20 ms dispatch slices until the
  // pending call completes; this is how HeldLoop work runs while the caller waits. An error reply
  // gives its name, an (int32, string) reply gives "code text", and anything else gives an empty
  // string.
  std::string Call(DBusMessage* call, const std::function<void()>& meanwhile) {
    DBusPendingCall* pending = nullptr;
    dbus_connection_send_with_reply(bus_, call, &pending, 10000);
    dbus_message_unref(call);
    while (!dbus_pending_call_get_completed(pending)) {
      meanwhile();
      dbus_connection_read_write_dispatch(bus_, 20);
    }
    DBusMessage* reply = dbus_pending_call_steal_reply(pending);
    dbus_pending_call_unref(pending);
    std::string result;
    dbus_int32_t code = 0;
    const char* text = nullptr;
    if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR)
      result = dbus_message_get_error_name(reply);
    else if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_INT32, &code, DBUS_TYPE_STRING, &text,
                                   DBUS_TYPE_INVALID))
      result = std::to_string(code) + " " + text;
    dbus_message_unref(reply);
    return result;
  }

 private:
  DBusConnection* bus_ = nullptr;
};

// Members are built in declaration order, so the daemon is running before client connects to its
// address; publishers are test locals and are gone before these members are destroyed.
class StatusBus : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing dbus-daemon skips the test rather than failing it.
    if (!bus.running()) GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_NE(client.bus(), nullptr);
  }
  // The cancel handler counts its calls and answers 0 with a text holding the byte 0xFC; the
  // second callback collects messages into told. answerTimeoutMs bounds how long a call may wait
  // for the loop to take it up.
  std::unique_ptr<DbusStatusPublisher> Offer(
      int answerTimeoutMs = 3000,
      DbusStatusPublisher::Bus kind = DbusStatusPublisher::Bus::kSession) {
    auto publisher = std::make_unique<DbusStatusPublisher>(
        loop, bus.address(),
        [this] {
          ++cancels;
          return DbusStatusPublisher::CancelAnswer{0, "cancelled for K\xFChler"};
        },
        [this](const std::string& message) { told.push_back(message); }, answerTimeoutMs, kind);
    // Waits until the publisher owns its name, so the first call or signal is not lost.
    EXPECT_TRUE(client.WaitForName());
    return publisher;
  }

  PrivateBus bus;
  Client client{bus.address()};
  HeldLoop loop;
  int cancels = 0;
  std::vector<std::string> told;
};

TEST_F(StatusBus, OnePropertiesChangedPerHandOverCarryingOnlyWhatChangedThenTheSignals) {
  auto publisher = Offer();
  StatusSnapshot normal = Snapshot(Condition::kNormal, std::nullopt);
  normal.report.cpuLoad = 10;
  publisher->Publish(normal);
  client.Watch();
  // Keeps the first hand-over apart from the one being watched.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  StatusSnapshot critical = Snapshot(Condition::kCritical, 180);
  critical.report.cpuLoad = 10;
  publisher->Publish(critical);
  // cpuLoad is equal in both snapshots, so only Condition and CountdownSeconds must appear in the
  // single PropertiesChanged, followed by ConditionChanged and then CountdownStarted.
  const auto changed = client.NextSignal(5000);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->member, "PropertiesChanged");
  EXPECT_EQ(changed->changed, (std::set<std::string>{"Condition", "CountdownSeconds"}));
  const auto first = client.NextSignal(2000);
  const auto second = client.NextSignal(2000);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->member, "ConditionChanged");
  EXPECT_EQ(second->member, "CountdownStarted");
  publisher->Publish(critical);  // nothing changed: nothing said
  EXPECT_FALSE(client.NextSignal(500));
  EXPECT_TRUE(told.empty());
}

TEST_F(StatusBus, CancelShutdownIsAnsweredFromTheLoopThread) {
  auto publisher = Offer();
  // The cancel handler runs only when the pending call pumps the loop, so the answer is made on
  // the loop thread; the 0xFC byte comes back as UTF-8 C3 BC.
  EXPECT_EQ(client.CancelShutdown([&] { loop.RunPosted(); }), "0 cancelled for K\xC3\xBChler");
  EXPECT_EQ(cancels, 1);
}

TEST_F(StatusBus, ACallTheLoopDoesNotTakeUpInTimeGetsAnErrorAndCancelsNothing) {
  auto publisher = Offer(300);
  // The loop is never pumped during the call, so the 300 ms limit runs out and the caller gets
  // TimedOut.
  EXPECT_EQ(client.CancelShutdown([] {}), DBUS_ERROR_TIMED_OUT);
  loop.RunPosted();  // the loop comes to it late
  EXPECT_EQ(cancels, 0);
}

// polkit on the test's bus: answers CheckAuthorization with `yes` after `delay`.
class SlowPolkit {
 public:
  // A thread owns the polkit name on the test bus, counts each CheckAuthorization it receives, and
  // answers it after sleeping delay. The reply is a struct of (authorised = yes, challenge =
  // false, empty details). The constructor waits at most 250 × 20 ms = 5 s for the thread to reach
  // the point of owning the name.
  SlowPolkit(const std::string& address, bool yes, std::chrono::milliseconds delay)
      : thread_([this, address, yes, delay] {
          DBusConnection* bus = dbus_connection_open_private(address.c_str(), nullptr);
          if (bus == nullptr) return;
          dbus_bus_register(bus, nullptr);
          dbus_bus_request_name(bus, "org.freedesktop.PolicyKit1", 0, nullptr);
          owned_ = true;
          while (!stop_) {
            dbus_connection_read_write(bus, 20);
            while (DBusMessage* m = dbus_connection_pop_message(bus)) {
              if (dbus_message_is_method_call(m, "org.freedesktop.PolicyKit1.Authority",
                                              "CheckAuthorization")) {
                ++asked_;
                std::this_thread::sleep_for(delay);
                DBusMessage* reply = dbus_message_new_method_return(m);
                DBusMessageIter out, result, details;
                dbus_message_iter_init_append(reply, &out);
                dbus_message_iter_open_container(&out, DBUS_TYPE_STRUCT, nullptr, &result);
                const dbus_bool_t authorised = yes, challenge = FALSE;
                dbus_message_iter_append_basic(&result, DBUS_TYPE_BOOLEAN, &authorised);
                dbus_message_iter_append_basic(&result, DBUS_TYPE_BOOLEAN, &challenge);
                dbus_message_iter_open_container(&result, DBUS_TYPE_ARRAY, "{ss}", &details);
                dbus_message_iter_close_container(&result, &details);
                dbus_message_iter_close_container(&out, &result);
                dbus_connection_send(bus, reply, nullptr);
                dbus_connection_flush(bus);
                dbus_message_unref(reply);
              }
              dbus_message_unref(m);
            }
          }
          dbus_connection_close(bus);
          dbus_connection_unref(bus);
        }) {
    for (int i = 0; i < 250 && !owned_; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The thread sees stop_ within one 20 ms read slice, then closes its connection before join
  // returns.
  ~SlowPolkit() {
    stop_ = true;
    thread_.join();
  }
  int asked() const { return asked_; }

 private:
  std::atomic<bool> stop_{false}, owned_{false};
  std::atomic<int> asked_{0};
  std::thread thread_;
};

// On the system bus: an immediate yes lets the cancel run, a no gives AccessDenied, and a yes
// after 1500 ms exceeds the 1000 ms limit, so the caller gets TimedOut and the late yes is
// ignored. In every case polkit is asked exactly once.
TEST_F(StatusBus, OnTheSystemBusPolkitDecidesAndAnAnswerTooLateCancelsNothing) {
  struct Case {
    bool yes;
    int delayMs;
    std::string expected;
    int cancels;
  };
  for (const Case& c :
       {Case{true, 0, "0 cancelled for K\xC3\xBChler", 1},
        Case{false, 0, DBUS_ERROR_ACCESS_DENIED, 0}, Case{true, 1500, DBUS_ERROR_TIMED_OUT, 0}}) {
    SCOPED_TRACE(c.expected);
    cancels = 0;
    SlowPolkit polkit(bus.address(), c.yes, std::chrono::milliseconds(c.delayMs));
    auto publisher = Offer(1000, DbusStatusPublisher::Bus::kSystem);
    EXPECT_EQ(client.CancelShutdown([&] { loop.RunPosted(); }), c.expected);
    // A yes that comes after the caller was told no is not acted on.
    std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs + 200));
    loop.RunPosted();
    EXPECT_EQ(polkit.asked(), 1);
    EXPECT_EQ(cancels, c.cancels);
    publisher.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Status is answered from the last published snapshot. The text reply for this critical snapshot
// is expected to start with code 2, and an unknown format such as "xml" yields InvalidArgs.
TEST_F(StatusBus, StatusAnswersTheStatusRequestFromTheLastHandOver) {
  auto publisher = Offer();
  StatusSnapshot critical = Snapshot(Condition::kCritical, 150);
  publisher->Publish(critical);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string text = client.Status("text");
  EXPECT_EQ(text.rfind("2 ", 0), 0u) << text;
  EXPECT_NE(text.find("countdown.seconds: 150\n"), std::string::npos) << text;
  const std::string json = client.Status("json");
  EXPECT_NE(json.find("\"condition\":\"critical\""), std::string::npos) << json;
  EXPECT_NE(client.Status("prometheus").find("glacien_"), std::string::npos);
  EXPECT_EQ(client.Status("xml"), DBUS_ERROR_INVALID_ARGS);
}

TEST_F(StatusBus, ABusThatStopsReadingDelaysNoHandOverNorTheEnd) {
  auto publisher = Offer();
  client.Watch();
  // From here the daemon reads nothing, so every byte the publisher sends piles up in the socket.
  bus.Stop();
  // Paced so that each change is sent: together many times what the socket holds.
  std::atomic<bool> done{false};
  auto longest = SteadyClock::duration::zero();
  std::thread loopThread([&] {
    for (int i = 0; i < 1000; ++i) {
      // The countdown changes every step (i = 0 gives 180, i = 179 gives 1, i = 180 gives 180
      // again), and the 4000-byte state cycles through the letters a to z. Each snapshot therefore
      // differs from the last, and 1000 of them come to about 4 MB.
      StatusSnapshot s = Snapshot(Condition::kCritical, 180 - i % 180);
      s.report.state = std::string(4000, static_cast<char>('a' + i % 26));
      const auto start = SteadyClock::now();
      publisher->Publish(s);
      longest = std::max(longest, SteadyClock::now() - start);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    done = true;
  });
  const auto deadline = SteadyClock::now() + std::chrono::seconds(20);
  while (!done && SteadyClock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(done) << "a hand-over waited on the stopped bus";
  // Unfreezes the daemon so that a blocked Publish can return and the join below does not hang.
  if (!done) bus.Resume();
  loopThread.join();
  EXPECT_LT(longest, std::chrono::milliseconds(100));
  // Destroying the publisher while the daemon is frozen must still finish within 2 s.
  bus.Stop();
  const auto start = SteadyClock::now();
  publisher.reset();
  EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(2));
  bus.Resume();
}

TEST_F(StatusBus, WithoutABusItSaysSoOnce) {
  // Gets no bus address and an empty cancel handler; a single publish, once its posted work runs,
  // must report exactly one message that mentions the missing session bus.
  DbusStatusPublisher publisher(loop, std::nullopt, {},
                                [this](const std::string& message) { told.push_back(message); });
  publisher.Publish(Snapshot(Condition::kNormal, std::nullopt));
  loop.RunPosted();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("no session bus"), std::string::npos);
}

}  // namespace
}  // namespace glacien::platform
