/*
 * Offers the status on D-Bus from a thread of its own: the constructor opens a private connection
 * there, and a Session registers the object path, says Hello, asks for the well-known name, then
 * polls the bus socket and an eventfd. Publish and the destructor hand over a snapshot or a stop
 * through the mutex-guarded Shared and wake that thread; the session then signals what differs
 * from what it last sent. Property and Status calls are answered from the last snapshot.
 * CancelShutdown is first checked (polkit on the system bus, the caller's uid on the session bus),
 * then posted to the loop thread, whose answer comes back through Shared and is sent by
 * SettleCalls unless its time ran out.
 */
#include "platform/linux/system/dbus_status_publisher.h"

#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "common/text_encoding.h"
#include "platform/linux/system/dbus_error.h"
#include "platform/linux/system/status_bus_xml.h"
#include "unitpanel/core/json_writer.h"
#include "unitpanel/core/status_metrics.h"
#include "unitpanel/core/status_report.h"

namespace glacien::platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kBusService = "org.freedesktop.DBus";
constexpr const char* kBusObject = "/org/freedesktop/DBus";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";
constexpr const char* kNotOffered = "The status is not offered on D-Bus: ";
constexpr const char* kDefaultSystemBus = "unix:path=/run/dbus/system_bus_socket";
constexpr const char* kPolkit = "org.freedesktop.PolicyKit1";
constexpr const char* kPolkitObject = "/org/freedesktop/PolicyKit1/Authority";
constexpr const char* kPolkitAuthority = "org.freedesktop.PolicyKit1.Authority";
constexpr uint32_t kPolkitAllowUserInteraction = 1;
// While the bus reads nothing, what it has not taken yet stays queued; past this much the
// changes wait, and the next message that goes carries them all.
constexpr long kMaxUnsentBytes = 64 * 1024;

// Introspection text for the standard interfaces, which IntrospectionXml puts ahead of the shipped
// interface; its Properties methods are the ones OnObject answers.
constexpr const char* kStandardInterfaces = R"(  <interface name="org.freedesktop.DBus.Peer">
    <method name="Ping"/>
    <method name="GetMachineId"><arg name="machine_uuid" type="s" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg name="xml_data" type="s" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="props" type="a{sv}" direction="out"/>
    </method>
    <method name="Set">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
    <signal name="PropertiesChanged">
      <arg name="interface_name" type="s"/>
      <arg name="changed_properties" type="a{sv}"/>
      <arg name="invalidated_properties" type="as"/>
    </signal>
  </interface>
)";

using Error = DbusError;

// append_basic takes the address of the char pointer and copies the text into the message, so
// `text` only has to live through the call.
void AppendString(DBusMessageIter* iter, const std::string& text) {
  const char* s = text.c_str();
  dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &s);
}

// `value` is a by-value copy so that its address can be passed; for strings T is const char*, and
// the pointer's address is what libdbus expects.
template <typename T>
void AppendBasicVariant(DBusMessageIter* iter, int type, const char* signature, T value) {
  DBusMessageIter variant;
  dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, signature, &variant);
  dbus_message_iter_append_basic(&variant, type, &value);
  dbus_message_iter_close_container(iter, &variant);
}

void AppendStringVariant(DBusMessageIter* iter, const std::string& text) {
  AppendBasicVariant(iter, DBUS_TYPE_STRING, "s", text.c_str());
}

// The string is the fallback: a field that is neither bool nor int32 is read as its string.
void AppendSensorField(DBusMessageIter* iter, const SensorField& field) {
  if (const bool* b = std::get_if<bool>(&field))
    AppendBasicVariant(iter, DBUS_TYPE_BOOLEAN, "b", dbus_bool_t{*b});
  else if (const int32_t* i = std::get_if<int32_t>(&field))
    AppendBasicVariant(iter, DBUS_TYPE_INT32, "i", dbus_int32_t{*i});
  else
    AppendStringVariant(iter, std::get<std::string>(field));
}

// The value wrapped in a variant.
void AppendValue(DBusMessageIter* iter, const BusValue& value) {
  if (const bool* b = std::get_if<bool>(&value)) {
    AppendBasicVariant(iter, DBUS_TYPE_BOOLEAN, "b", dbus_bool_t{*b});
  } else if (const int32_t* i = std::get_if<int32_t>(&value)) {
    AppendBasicVariant(iter, DBUS_TYPE_INT32, "i", dbus_int32_t{*i});
  } else if (const int64_t* x = std::get_if<int64_t>(&value)) {
    AppendBasicVariant(iter, DBUS_TYPE_INT64, "x", dbus_int64_t{*x});
  } else if (const std::string* s = std::get_if<std::string>(&value)) {
    AppendStringVariant(iter, *s);
  } else {
    // Anything else is the sensor list, sent as a variant of aa{sv}: one string-to-variant
    // dictionary per sensor, with each field wrapped in its own variant by AppendSensorField.
    DBusMessageIter variant, sensors;
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "aa{sv}", &variant);
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "a{sv}", &sensors);
    for (const SensorFields& fields : std::get<std::vector<SensorFields>>(value)) {
      DBusMessageIter dict;
      dbus_message_iter_open_container(&sensors, DBUS_TYPE_ARRAY, "{sv}", &dict);
      for (const auto& [key, field] : fields) {
        DBusMessageIter entry;
        // Dict entries take no signature; their key and value types come from the enclosing
        // array's "{sv}".
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        AppendString(&entry, key);
        AppendSensorField(&entry, field);
        dbus_message_iter_close_container(&dict, &entry);
      }
      dbus_message_iter_close_container(&sensors, &dict);
    }
    dbus_message_iter_close_container(&variant, &sensors);
    dbus_message_iter_close_container(iter, &variant);
  }
}

// An a{sv} of the properties.
void AppendProperties(DBusMessageIter* iter, const BusProperties& properties) {
  // For example, a property named "A" with int32 5 becomes the entry {"A", <int32 5>}; an empty
  // list gives an empty a{sv}.
  DBusMessageIter dict;
  dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "{sv}", &dict);
  for (const BusProperty& p : properties) {
    DBusMessageIter entry;
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    AppendString(&entry, p.name);
    AppendValue(&entry, p.value);
    dbus_message_iter_close_container(&dict, &entry);
  }
  dbus_message_iter_close_container(iter, &dict);
}

// Sends and lets go of `message`; it goes out as the bus reads.
void Send(DBusConnection* bus, DBusMessage* message, dbus_uint32_t* serial = nullptr) {
  // A message constructor that fails returns null, which is dropped here, so callers can pass a
  // constructor's result straight in. The connection keeps its own reference to a queued message,
  // so the unref here only lets go of the caller's.
  if (message == nullptr) return;
  dbus_connection_send(bus, message, serial);
  dbus_message_unref(message);
}

// The error reply is addressed to `call` by its serial; if it cannot be built, Send drops the
// null.
void ReplyError(DBusConnection* bus, DBusMessage* call, const char* name, const std::string& text) {
  Send(bus, dbus_message_new_error(call, name, text.c_str()));
}

const char* BusWord(DbusStatusPublisher::Bus bus) {
  return bus == DbusStatusPublisher::Bus::kSystem ? "system bus" : "session bus";
}

// polkit's question whether the bus peer `sender` may do `action`; it may ask the caller for a
// password only when the caller said it waits for one.
DBusMessage* AuthorisationCheck(const char* sender, const char* action, bool interactive) {
  // Builds CheckAuthorization(subject, action_id, details, flags, cancellation_id): the subject is
  // ("system-bus-name", {"name": <sender>}), details an empty a{ss}, flags 1 when interaction is
  // allowed or else 0, and the cancellation id empty.
  DBusMessage* check =
      dbus_message_new_method_call(kPolkit, kPolkitObject, kPolkitAuthority, "CheckAuthorization");
  if (check == nullptr) return nullptr;
  DBusMessageIter args, subject, details, entry;
  dbus_message_iter_init_append(check, &args);
  dbus_message_iter_open_container(&args, DBUS_TYPE_STRUCT, nullptr, &subject);
  AppendString(&subject, "system-bus-name");
  dbus_message_iter_open_container(&subject, DBUS_TYPE_ARRAY, "{sv}", &details);
  dbus_message_iter_open_container(&details, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  AppendString(&entry, "name");
  AppendStringVariant(&entry, sender);
  dbus_message_iter_close_container(&details, &entry);
  dbus_message_iter_close_container(&subject, &details);
  dbus_message_iter_close_container(&args, &subject);
  AppendString(&args, action);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{ss}", &details);
  dbus_message_iter_close_container(&args, &details);
  const dbus_uint32_t flags = interactive ? kPolkitAllowUserInteraction : 0;
  dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &flags);
  AppendString(&args, "");
  return check;
}

// Whether polkit's answer (bba{ss}) says yes.
bool Authorised(DBusMessage* answer) {
  // Only the struct's first boolean is read, so a missing struct, a wrong type or a challenge
  // answer all count as no.
  DBusMessageIter args, result;
  if (!dbus_message_iter_init(answer, &args) ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRUCT)
    return false;
  dbus_message_iter_recurse(&args, &result);
  if (dbus_message_iter_get_arg_type(&result) != DBUS_TYPE_BOOLEAN) return false;
  dbus_bool_t yes = FALSE;
  dbus_message_iter_get_basic(&result, &yes);
  return yes;
}

}  // namespace

// State shared by the publisher, the bus thread and every task posted to the loop; each holds a
// shared_ptr, so a task that runs after the publisher is gone still finds it. The members after
// the mutex are guarded by it.
struct DbusStatusPublisher::Shared {
  // A handed-over CancelShutdown goes from kWaiting to kTaken while cancelShutdown runs, then to
  // kDone with its answer.
  enum class Stage { kWaiting, kTaken, kDone, kAbandoned };
  struct Call {
    Stage stage = Stage::kWaiting;
    CancelAnswer answer;
  };

  Shared(CancelShutdown cancel, Report tell)
      : wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
        cancelShutdown(std::move(cancel)),
        report(std::move(tell)) {}
  ~Shared() {
    if (wake >= 0) ::close(wake);
  }
  // Adds one to the eventfd counter, which makes it readable so that poll in Run returns.
  void Wake() const {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
  }

  const int wake;
  // Read and written on the loop thread only: the publisher is there.
  bool alive = true;
  const CancelShutdown cancelShutdown;
  const Report report;

  std::mutex mutex;
  bool stop = false;
  // latest holds the newest snapshot from Publish; fresh says the session has not yet taken it, so
  // several Publish calls between two passes collapse into the last one.
  std::optional<StatusSnapshot> latest;
  bool fresh = false;
  // Keyed by HandToLoop's id; entries are erased by SettleCalls once the call is answered or has
  // timed out.
  std::map<uint64_t, Call> calls;
};

// The bus thread's side: one connection, its name, what it last sent and the calls in hand.
class DbusStatusPublisher::Session {
 public:
  Session(DBusConnection* bus, EventQueue& loop, std::shared_ptr<Shared> shared,
          int answerTimeoutMs, Bus kind)
      : bus_(bus),
        loop_(loop),
        shared_(std::move(shared)),
        answerTimeout_(answerTimeoutMs),
        kind_(kind) {}
  // Each pending call holds the reference taken in OnObject; calls still unanswered when the
  // session ends are released without a reply.
  ~Session() {
    for (const Pending& p : pending_) dbus_message_unref(p.call);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool Start() {
    // Only the message function is set, so method calls to the status path go to OnObject; the
    // filter runs before it on every incoming message but claims only replies to this session's
    // own questions.
    static const DBusObjectPathVTable vtable{
        nullptr, &Session::OnObjectMessage, nullptr, nullptr, nullptr, nullptr};
    Error error;
    if (!dbus_connection_try_register_object_path(bus_, kStatusBusPath, &vtable, this, &error.e) ||
        !dbus_connection_add_filter(bus_, &Session::OnFilterMessage, this, nullptr)) {
      Tell(std::string(kNotOffered) + error.Text());
      return false;
    }
    // The bus takes nothing before its Hello; the name is asked for right behind it.
    Send(bus_, dbus_message_new_method_call(kBusService, kBusObject, kBusService, "Hello"),
         &helloSerial_);
    DBusMessage* request =
        dbus_message_new_method_call(kBusService, kBusObject, kBusService, "RequestName");
    const char* name = kStatusBusName;
    // With DO_NOT_QUEUE the bus answers at once when another connection owns the name, and OnReply
    // then ends the session instead of waiting in line.
    const dbus_uint32_t flags = DBUS_NAME_FLAG_DO_NOT_QUEUE;
    dbus_message_append_args(request, DBUS_TYPE_STRING, &name, DBUS_TYPE_UINT32, &flags,
                             DBUS_TYPE_INVALID);
    // The two serials let OnReply recognise the answers to Hello and RequestName.
    Send(bus_, request, &nameSerial_);
    return true;
  }

  // Until the publisher stops or the session ends.
  void Run() {
    // Each pass waits, drains the eventfd, moves bytes both ways and dispatches every message,
    // then takes stop and any fresh snapshot under the mutex, emits, settles calls, and writes out
    // what the pass queued.
    for (;;) {
      int socket = -1;
      dbus_connection_get_socket(bus_, &socket);
      pollfd fds[2] = {
          {shared_->wake, POLLIN, 0},
          {socket,
           static_cast<short>(POLLIN | (dbus_connection_has_messages_to_send(bus_) ? POLLOUT : 0)),
           0}};
      // What the last write's pass read already is not on the socket any more.
      const bool unread = dbus_connection_get_dispatch_status(bus_) != DBUS_DISPATCH_COMPLETE;
      ::poll(fds, 2, unread ? 0 : WaitMs());
      uint64_t count;
      // Resets the counter so the next poll blocks again; when nothing was written, the
      // non-blocking read just fails.
      [[maybe_unused]] const ssize_t n = ::read(shared_->wake, &count, sizeof count);

      // With timeout 0 this reads and writes only what the socket takes now, without blocking.
      dbus_connection_read_write(bus_, 0);
      while (dbus_connection_dispatch(bus_) == DBUS_DISPATCH_DATA_REMAINS) {
      }
      if (!dbus_connection_get_is_connected(bus_)) {
        Tell(std::string("The status is no longer offered on D-Bus: the ") + BusWord(kind_) +
             " went away");
        return;
      }
      // OnReply sets ended_ when Hello or RequestName failed or the name is held by another
      // program.
      if (ended_) return;
      bool stop = false;
      std::optional<StatusSnapshot> fresh;
      {
        std::lock_guard lock(shared_->mutex);
        stop = shared_->stop;
        if (shared_->fresh) fresh = shared_->latest;
        shared_->fresh = false;
      }
      if (stop) return;
      if (fresh) {
        current_ = std::move(*fresh);
        // Until the name is owned the snapshot is only kept; OnReply then sets sent_ to it, so the
        // first signals compare against the state at that moment.
        if (owned_) Emit();
      }
      SettleCalls();
      // Writes what Emit and SettleCalls queued in this pass without waiting for the next poll.
      dbus_connection_read_write(bus_, 0);
    }
  }

 private:
  // A CancelShutdown being worked on: the call still to answer and the time by which it must be
  // answered.
  struct Pending {
    DBusMessage* call;
    SteadyClock::time_point deadline;
    dbus_uint32_t peerSerial = 0;  // the caller's user is being asked for
    uint64_t id = 0;               // handed to the loop thread
  };

  static DBusHandlerResult OnObjectMessage(DBusConnection*, DBusMessage* message, void* self) {
    return static_cast<Session*>(self)->OnObject(message);
  }
  static DBusHandlerResult OnFilterMessage(DBusConnection*, DBusMessage* message, void* self) {
    return static_cast<Session*>(self)->OnReply(message);
  }

  // Reports run on the loop thread; the captured shared_ptr keeps Shared alive, and alive mutes
  // reports that arrive after the publisher is destroyed.
  void Tell(const std::string& message) {
    loop_.Post([shared = shared_, message] {
      if (shared->alive && shared->report) shared->report(message);
    });
  }

  // Milliseconds to the nearest deadline plus one, so that poll wakes after the deadline rather
  // than just before it. For example, 2.4 ms left truncates to 2 and gives 3; a deadline already
  // past gives 1; with nothing pending the answer is -1.
  int WaitMs() const {
    std::optional<SteadyClock::time_point> next;
    for (const Pending& p : pending_)
      if (!next || p.deadline < *next) next = p.deadline;
    if (!next) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*next - SteadyClock::now()).count();
    return static_cast<int>(std::max<int64_t>(left, 0) + 1);
  }

  // The first snapshot is only recorded. Later ones send PropertiesChanged for the properties that
  // differ, plus each signal StatusSignals derives from the old and new snapshots. When more than
  // kMaxUnsentBytes are still unsent, this returns without touching sent_, so the next Emit
  // compares against the older state and carries every change since.
  void Emit() {
    if (!sent_) {
      sent_ = current_;
      return;
    }
    if (dbus_connection_get_outgoing_size(bus_) > kMaxUnsentBytes) return;
    const BusProperties changed =
        ChangedProperties(StatusProperties(sent_->report), StatusProperties(current_->report));
    if (!changed.empty()) {
      DBusMessage* signal =
          dbus_message_new_signal(kStatusBusPath, kProperties, "PropertiesChanged");
      DBusMessageIter args, invalidated;
      dbus_message_iter_init_append(signal, &args);
      AppendString(&args, kStatusBusInterface);
      AppendProperties(&args, changed);
      // The invalidated list stays empty because every changed property is sent with its new
      // value.
      dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &invalidated);
      dbus_message_iter_close_container(&args, &invalidated);
      Send(bus_, signal);
    }
    for (const BusSignal& s : StatusSignals(*sent_, *current_)) {
      DBusMessage* signal =
          dbus_message_new_signal(kStatusBusPath, kStatusBusInterface, s.name.c_str());
      DBusMessageIter args;
      dbus_message_iter_init_append(signal, &args);
      for (const BusValue& value : s.args) {
        // Signal arguments go in bare, not wrapped in variants: a string, otherwise an int32.
        if (const std::string* text = std::get_if<std::string>(&value)) {
          AppendString(&args, *text);
        } else {
          const dbus_int32_t number = std::get<int32_t>(value);
          dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &number);
        }
      }
      Send(bus_, signal);
    }
    sent_ = current_;
  }

  // Before any snapshot arrives, properties come from a default StatusReport, so Get and GetAll
  // still answer.
  BusProperties Properties() const {
    return StatusProperties(current_ ? current_->report : unitpanel::StatusReport{});
  }

  // Methods on the status path. Anything not matched here is returned NOT_YET_HANDLED, and libdbus
  // then answers it with its unknown-method error.
  DBusHandlerResult OnObject(DBusMessage* m) {
    if (dbus_message_is_method_call(m, kIntrospectable, "Introspect")) {
      DBusMessage* reply = dbus_message_new_method_return(m);
      const std::string xml = IntrospectionXml();
      const char* text = xml.c_str();
      dbus_message_append_args(reply, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
      Send(bus_, reply);
      return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (dbus_message_is_method_call(m, kProperties, "Get")) {
      const char* interface = nullptr;
      const char* name = nullptr;
      Error error;
      if (!dbus_message_get_args(m, &error.e, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                                 DBUS_TYPE_INVALID)) {
        ReplyError(bus_, m, DBUS_ERROR_INVALID_ARGS, error.Text());
        return DBUS_HANDLER_RESULT_HANDLED;
      }
      // Both an unknown name and another interface fall through to UnknownProperty.
      if (std::string(interface) == kStatusBusInterface) {
        for (const BusProperty& p : Properties()) {
          if (p.name != name) continue;
          DBusMessage* reply = dbus_message_new_method_return(m);
          DBusMessageIter args;
          dbus_message_iter_init_append(reply, &args);
          AppendValue(&args, p.value);
          Send(bus_, reply);
          return DBUS_HANDLER_RESULT_HANDLED;
        }
      }
      ReplyError(bus_, m, DBUS_ERROR_UNKNOWN_PROPERTY,
                 std::string("no property ") + interface + "." + name);
      return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (dbus_message_is_method_call(m, kProperties, "GetAll")) {
      const char* interface = nullptr;
      Error error;
      if (!dbus_message_get_args(m, &error.e, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID)) {
        ReplyError(bus_, m, DBUS_ERROR_INVALID_ARGS, error.Text());
        return DBUS_HANDLER_RESULT_HANDLED;
      }
      DBusMessage* reply = dbus_message_new_method_return(m);
      DBusMessageIter args;
      dbus_message_iter_init_append(reply, &args);
      // The standard interfaces have no properties.
      AppendProperties(
          &args, std::string(interface) == kStatusBusInterface ? Properties() : BusProperties{});
      Send(bus_, reply);
      return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (dbus_message_is_method_call(m, kProperties, "Set")) {
      ReplyError(bus_, m, DBUS_ERROR_PROPERTY_READ_ONLY, "the status properties are read-only");
      return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (dbus_message_is_method_call(m, kStatusBusInterface, "Status")) {
      AnswerStatus(m);
      return DBUS_HANDLER_RESULT_HANDLED;
    }
    // On the system bus the call is put to polkit first; its answer reaches OnReply by the serial
    // stored in peerSerial.
    if (dbus_message_is_method_call(m, kStatusBusInterface, "CancelShutdown") &&
        kind_ == Bus::kSystem) {
      const char* sender = dbus_message_get_sender(m);
      // The caller's allow-interactive flag sets both the polkit flag and the longer
      // kInteractiveAuthorisationTimeoutMs, so time spent typing a password does not count against
      // the call.
      const bool interactive = dbus_message_get_allow_interactive_authorization(m);
      DBusMessage* check = sender != nullptr
                               ? AuthorisationCheck(sender, kCancelShutdownAction, interactive)
                               : nullptr;
      if (check == nullptr) {
        ReplyError(bus_, m, DBUS_ERROR_ACCESS_DENIED, "the caller is not known");
        return DBUS_HANDLER_RESULT_HANDLED;
      }
      // A reference is taken because the call is answered after this handler returns.
      Pending p{dbus_message_ref(m),
                SteadyClock::now() +
                    std::chrono::milliseconds(interactive ? kInteractiveAuthorisationTimeoutMs
                                                          : answerTimeout_)};
      Send(bus_, check, &p.peerSerial);
      pending_.push_back(p);
      return DBUS_HANDLER_RESULT_HANDLED;
    }
    // On the session bus the bus is asked for the caller's uid, and OnReply compares it with this
    // process's effective uid.
    if (dbus_message_is_method_call(m, kStatusBusInterface, "CancelShutdown")) {
      // Only the control centre's own user may cancel, as over its socket: the bus says who
      // the caller is.
      DBusMessage* ask = dbus_message_new_method_call(kBusService, kBusObject, kBusService,
                                                      "GetConnectionUnixUser");
      const char* sender = dbus_message_get_sender(m);
      if (ask == nullptr || sender == nullptr) {
        if (ask != nullptr) dbus_message_unref(ask);
        ReplyError(bus_, m, DBUS_ERROR_ACCESS_DENIED, "the caller is not known");
        return DBUS_HANDLER_RESULT_HANDLED;
      }
      dbus_message_append_args(ask, DBUS_TYPE_STRING, &sender, DBUS_TYPE_INVALID);
      Pending p{dbus_message_ref(m),
                SteadyClock::now() + std::chrono::milliseconds(answerTimeout_)};
      Send(bus_, ask, &p.peerSerial);
      pending_.push_back(p);
      return DBUS_HANDLER_RESULT_HANDLED;
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }

  // Answers to what this session asked the bus.
  DBusHandlerResult OnReply(DBusMessage* m) {
    // The filter sees every incoming message, so anything other than a method return or an error
    // is passed on to the object handler.
    const int type = dbus_message_get_type(m);
    if (type != DBUS_MESSAGE_TYPE_METHOD_RETURN && type != DBUS_MESSAGE_TYPE_ERROR)
      return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    const dbus_uint32_t serial = dbus_message_get_reply_serial(m);
    Error error;
    const bool failed = dbus_set_error_from_message(&error.e, m);
    // A failed reply to either Hello or RequestName ends the session. A successful Hello needs
    // nothing further; RequestName's result decides ownership.
    if (serial == helloSerial_ || serial == nameSerial_) {
      dbus_uint32_t result = 0;
      if (failed) {
        Tell(std::string(kNotOffered) + "the " + BusWord(kind_) + " refused it (" + error.Text() +
             ")");
        ended_ = true;
      } else if (serial == nameSerial_ &&
                 dbus_message_get_args(m, &error.e, DBUS_TYPE_UINT32, &result, DBUS_TYPE_INVALID)) {
        if (result == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
          owned_ = true;
          sent_ = current_;
        } else {
          Tell(std::string(kNotOffered) + "another program holds the name " + kStatusBusName +
               " on the " + BusWord(kind_));
          ended_ = true;
        }
      }
      return DBUS_HANDLER_RESULT_HANDLED;
    }
    // A pending call matches on peerSerial, which is then reset to 0 so that a second reply cannot
    // match it. Each branch returns right after erasing, so the invalidated iterator is never used
    // again.
    for (auto p = pending_.begin(); p != pending_.end(); ++p) {
      if (p->peerSerial == 0 || p->peerSerial != serial) continue;
      p->peerSerial = 0;
      if (kind_ == Bus::kSystem) {
        // Refused or unanswerable checks are rejected at once; an authorised call goes to the loop
        // with a fresh deadline.
        if (failed || !Authorised(m)) {
          ReplyError(bus_, p->call, DBUS_ERROR_ACCESS_DENIED,
                     failed
                         ? "polkit could not be asked (" + error.Text() + "); nothing was cancelled"
                         : std::string("not authorised to cancel the shutdown (polkit action ") +
                               kCancelShutdownAction + ")");
          dbus_message_unref(p->call);
          pending_.erase(p);
        } else {
          // The loop's time starts once polkit has answered, which may have taken a password.
          p->deadline = SteadyClock::now() + std::chrono::milliseconds(answerTimeout_);
          HandToLoop(*p);
        }
        return DBUS_HANDLER_RESULT_HANDLED;
      }
      // Rejected unless the bus's answer is a uint32 equal to this process's effective uid.
      dbus_uint32_t uid = 0;
      if (failed ||
          !dbus_message_get_args(m, &error.e, DBUS_TYPE_UINT32, &uid, DBUS_TYPE_INVALID) ||
          uid != ::geteuid()) {
        ReplyError(bus_, p->call, DBUS_ERROR_ACCESS_DENIED,
                   "only the control centre's own user may cancel its shutdown");
        dbus_message_unref(p->call);
        pending_.erase(p);
      } else {
        HandToLoop(*p);
      }
      return DBUS_HANDLER_RESULT_HANDLED;
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }

  // The status request's answer from the state last handed over: format "text", "json" or
  // "prometheus"; the exit code is --status's.
  void AnswerStatus(DBusMessage* m) {
    // For example, Status("json") replies with (StatusExitCode, StatusJson) for the current
    // report; any other format than the three gets InvalidArgs.
    const char* format = nullptr;
    Error error;
    if (!dbus_message_get_args(m, &error.e, DBUS_TYPE_STRING, &format, DBUS_TYPE_INVALID)) {
      ReplyError(bus_, m, DBUS_ERROR_INVALID_ARGS, error.Text());
      return;
    }
    const std::string f = format;
    if (f != "text" && f != "json" && f != "prometheus") {
      ReplyError(bus_, m, DBUS_ERROR_INVALID_ARGS,
                 "no status format " + f + "; ask for text, json or prometheus");
      return;
    }
    const unitpanel::StatusReport report = current_ ? current_->report : unitpanel::StatusReport{};
    const dbus_int32_t code = unitpanel::StatusExitCode(report);
    const std::string text = f == "text"   ? unitpanel::StatusText(report)
                             : f == "json" ? unitpanel::StatusJson(report)
                                           : unitpanel::StatusMetrics(report);
    const char* t = text.c_str();
    DBusMessage* reply = dbus_message_new_method_return(m);
    dbus_message_append_args(reply, DBUS_TYPE_INT32, &code, DBUS_TYPE_STRING, &t,
                             DBUS_TYPE_INVALID);
    Send(bus_, reply);
  }

  void HandToLoop(Pending& p) {
    // Ids count up from 1, so 0 keeps meaning "not handed over". The entry is registered as
    // kWaiting before the post so that SettleCalls can already time it out.
    p.id = ++lastId_;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->calls[p.id] = {};
    }
    // The task marks the call kTaken under the lock before running cancelShutdown unlocked. So
    // SettleCalls either finds it kWaiting and removes it, after which the task finds no entry and
    // returns, or finds it kTaken and waits for the answer. The answer is stored only if the entry
    // still exists, then the session is woken.
    loop_.Post([shared = shared_, id = p.id] {
      std::unique_lock lock(shared->mutex);
      auto call = shared->calls.find(id);
      if (!shared->alive || call == shared->calls.end() ||
          call->second.stage != Shared::Stage::kWaiting)
        return;
      call->second.stage = Shared::Stage::kTaken;
      lock.unlock();
      const CancelAnswer answer =
          shared->cancelShutdown ? shared->cancelShutdown() : CancelAnswer{};
      lock.lock();
      call = shared->calls.find(id);
      if (call != shared->calls.end()) call->second = {Shared::Stage::kDone, answer};
      lock.unlock();
      shared->Wake();
    });
  }

  // Answers the calls the loop thread has answered, and those it did not take up in time.
  void SettleCalls() {
    // Per pending call: done gives a reply with the exit code and text; past deadline but taken
    // gets its deadline moved to the end of time and is kept; past deadline otherwise gets
    // TimedOut; anything else waits.
    const auto now = SteadyClock::now();
    std::lock_guard lock(shared_->mutex);
    for (auto p = pending_.begin(); p != pending_.end();) {
      auto call = p->id != 0 ? shared_->calls.find(p->id) : shared_->calls.end();
      const bool handed = call != shared_->calls.end();
      if (handed && call->second.stage == Shared::Stage::kDone) {
        DBusMessage* reply = dbus_message_new_method_return(p->call);
        const dbus_int32_t code = call->second.answer.exitCode;
        // D-Bus strings must be valid UTF-8, so the stored answer text is converted first.
        const std::string utf8 = Utf8FromStored(call->second.answer.text);
        const char* text = utf8.c_str();
        dbus_message_append_args(reply, DBUS_TYPE_INT32, &code, DBUS_TYPE_STRING, &text,
                                 DBUS_TYPE_INVALID);
        Send(bus_, reply);
      } else if (now >= p->deadline && handed && call->second.stage == Shared::Stage::kTaken) {
        p->deadline = SteadyClock::time_point::max();  // under way: its answer comes
        ++p;
        continue;
      } else if (now >= p->deadline) {
        // Taken up late it would cancel behind the caller's back: it is called off.
        ReplyError(bus_, p->call, DBUS_ERROR_TIMED_OUT,
                   "the control centre gave no answer in time; nothing was cancelled");
      } else {
        ++p;
        continue;
      }
      // Removing a still-waiting entry under the lock is what stops the loop task from cancelling
      // after the caller was told it timed out.
      if (handed) shared_->calls.erase(call);
      dbus_message_unref(p->call);
      p = pending_.erase(p);
    }
  }

  DBusConnection* bus_;
  EventQueue& loop_;
  std::shared_ptr<Shared> shared_;
  int answerTimeout_;
  Bus kind_;
  dbus_uint32_t helloSerial_ = 0, nameSerial_ = 0;
  bool owned_ = false;
  bool ended_ = false;
  std::optional<StatusSnapshot> current_, sent_;
  std::vector<Pending> pending_;
  uint64_t lastId_ = 0;
};

DbusStatusPublisher::DbusStatusPublisher(EventQueue& loop, std::optional<std::string> address,
                                         CancelShutdown cancelShutdown, Report report,
                                         int answerTimeoutMs, Bus kind)
    : loop_(loop), shared_(std::make_shared<Shared>(std::move(cancelShutdown), std::move(report))) {
  // Makes libdbus thread-aware before the connection is used from the bus thread.
  dbus_threads_init_default();
  // With no address there is no thread, so the destructor's join is skipped.
  if (!address) {
    loop_.Post([shared = shared_, kind] {
      if (shared->alive && shared->report)
        shared->report(std::string(kNotOffered) + "there is no " + BusWord(kind));
    });
    return;
  }
  thread_ = std::thread([this, address = *address, answerTimeoutMs, kind, shared = shared_] {
    Error error;
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error.e);
    if (bus == nullptr) {
      loop_.Post([shared, message = std::string(kNotOffered) + "the " + BusWord(kind) +
                                    " cannot be reached (" + error.Text() + ")"] {
        if (shared->alive && shared->report) shared->report(message);
      });
      return;
    }
    // So that losing the bus ends Run with a report rather than exiting the process.
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    {
      // The session is scoped so its references to pending calls are released before the private
      // connection is closed, which has to happen before its last unref.
      Session session(bus, loop_, shared, answerTimeoutMs, kind);
      if (session.Start()) session.Run();
    }
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
  });
}

// alive is cleared first, on the loop thread, so tasks the session posted that run afterwards do
// nothing. stop under the lock plus Wake end Run at its next pass, and join waits for it.
DbusStatusPublisher::~DbusStatusPublisher() {
  shared_->alive = false;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
  }
  shared_->Wake();
  if (thread_.joinable()) thread_.join();
}

// Takes the environment variable first, then $XDG_RUNTIME_DIR/bus if that is a socket, escaped for
// the address syntax. A path of plain characters such as /run/user/1000/bus gives
// unix:path=/run/user/1000/bus.
std::optional<std::string> DbusStatusPublisher::SessionBusAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return std::nullopt;
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st {};
  if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
  char* escaped = dbus_address_escape_value(socket.c_str());
  if (escaped == nullptr) return std::nullopt;
  std::string result = std::string("unix:path=") + escaped;
  dbus_free(escaped);
  return result;
}

std::string DbusStatusPublisher::SystemBusAddress() {
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  return address != nullptr && *address != '\0' ? address : kDefaultSystemBus;
}

// Callable from any thread; only the newest snapshot since the session's last pass is sent.
void DbusStatusPublisher::Publish(const StatusSnapshot& snapshot) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->latest = snapshot;
    shared_->fresh = true;
  }
  shared_->Wake();
}

// Cuts the shipped XML's interface elements, from the first "  <interface" up to "</node>", and
// puts them after the doctype and the standard interfaces in a new node.
std::string DbusStatusPublisher::IntrospectionXml() {
  const std::string shipped = kStatusBusInterfaceXml;
  const size_t from = shipped.find("  <interface");
  const size_t to = shipped.rfind("</node>");
  return std::string(DBUS_INTROSPECT_1_0_XML_DOCTYPE_DECL_NODE) + "<node>\n" + kStandardInterfaces +
         shipped.substr(from, to - from) + "</node>\n";
}

}  // namespace glacien::platform
