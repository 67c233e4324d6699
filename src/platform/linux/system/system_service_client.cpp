/*
 * Sends one single-instance request to the system service as a D-Bus call and turns its reply or
 * error into the channel's answer. CallFor builds the message. AskSystemService opens a private
 * system-bus connection, waits for the reply, and releases the message and connection on every
 * path.
 */
#include "platform/linux/system/system_service_client.h"

#include <dbus/dbus.h>

#include <cstring>

#include "platform/linux/system/dbus_error.h"
#include "platform/linux/system/dbus_status_publisher.h"
#include "platform/linux/system/status_bus_values.h"

namespace glacien::platform {

namespace {

constexpr int kStatusTimeoutMs = 5000;

using Error = DbusError;

// The call for `request`; nothing for a request the service does not take.
DBusMessage* CallFor(const std::string& request) {
  // Each status request becomes a Status call with the format as its one string argument. format
  // stays null for cancel-shutdown and for anything unknown.
  const char* format = request == "status"              ? "text"
                       : request == "status-json"       ? "json"
                       : request == "status-prometheus" ? "prometheus"
                                                        : nullptr;
  if (format == nullptr && request != "cancel-shutdown") return nullptr;
  DBusMessage* call =
      dbus_message_new_method_call(kStatusBusName, kStatusBusPath, kStatusBusInterface,
                                   format != nullptr ? "Status" : "CancelShutdown");
  if (call == nullptr) return nullptr;
  // A cancel carries no argument, but it lets polkit ask the caller for a password.
  if (format != nullptr)
    dbus_message_append_args(call, DBUS_TYPE_STRING, &format, DBUS_TYPE_INVALID);
  else
    dbus_message_set_allow_interactive_authorization(call, TRUE);
  // Nothing is started for the call: the service runs or it does not.
  dbus_message_set_auto_start(call, FALSE);
  return call;
}

}  // namespace

std::optional<std::string> AskSystemService(const std::string& request) {
  DBusMessage* call = CallFor(request);
  if (call == nullptr) return std::nullopt;
  Error error;
  DBusConnection* bus =
      dbus_connection_open_private(DbusStatusPublisher::SystemBusAddress().c_str(), &error.e);
  // A private connection must still register with the bus before it can call a bus name. On either
  // failure, both the connection and the call are released.
  if (bus == nullptr || !dbus_bus_register(bus, &error.e)) {
    if (bus != nullptr) {
      dbus_connection_close(bus);
      dbus_connection_unref(bus);
    }
    dbus_message_unref(call);
    return std::nullopt;
  }
  // Without this, a lost bus would end the whole process.
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  const bool cancel = request == "cancel-shutdown";
  // A password typed into the agent takes a person's time.
  const int timeout =
      cancel ? DbusStatusPublisher::kInteractiveAuthorisationTimeoutMs + 5000 : kStatusTimeoutMs;
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, timeout, &error.e);
  dbus_message_unref(call);
  std::optional<std::string> answer;
  dbus_int32_t code = 0;
  const char* text = nullptr;
  // A good reply holds an int32 exit code and a text; 0 and "ok" give "0 ok".
  if (reply != nullptr && dbus_message_get_args(reply, &error.e, DBUS_TYPE_INT32, &code,
                                                DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
    answer = std::to_string(code) + ' ' + text;
  } else if (error.Is(DBUS_ERROR_SERVICE_UNKNOWN) || error.Is(DBUS_ERROR_NAME_HAS_NO_OWNER)) {
    answer = std::nullopt;
  } else if (error.Is(DBUS_ERROR_ACCESS_DENIED)) {
    answer = std::to_string(kRefusedBySystemService) +
             " The system service did not cancel its shutdown: " + error.Text();
  } else {
    // A timeout, a malformed reply or any other error gives the empty answer.
    answer = std::string();
  }
  if (reply != nullptr) dbus_message_unref(reply);
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return answer;
}

}  // namespace glacien::platform
