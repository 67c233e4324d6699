#include "platform/linux/system/logind_power.h"

#include <dbus/dbus.h>

#include <cstdlib>

#include "platform/linux/system/dbus_error.h"

namespace glacien::platform {

namespace {
constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";
constexpr const char* kDefaultSystemBus = "unix:path=/var/run/dbus/system_bus_socket";
constexpr int kCallTimeoutMs = 25000;

using Error = DbusError;

// The system bus's address is read at each request rather than once per process, as libdbus's
// shared connections would: the bus may have moved since the last one.
std::string SystemBusAddress() {
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  return address != nullptr && *address != '\0' ? address : kDefaultSystemBus;
}
}  // namespace

std::string LogindPower::RequestPowerOff() {
  // A connection of our own per request: the bus may have restarted since the last one, and the
  // request is rare.
  Error error;
  DBusConnection* bus = dbus_connection_open_private(SystemBusAddress().c_str(), &error.e);
  if (bus != nullptr) {
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    if (!dbus_bus_register(bus, &error.e)) {
      dbus_connection_close(bus);
      dbus_connection_unref(bus);
      bus = nullptr;
    }
  }
  if (bus == nullptr)
    return "Power-off failed: the system bus cannot be reached (" + error.Text() + ")";

  std::string result;
  DBusMessage* call = dbus_message_new_method_call(kService, kPath, kInterface, "PowerOff");
  dbus_bool_t interactive = FALSE;  // nobody may be at the desk to answer
  if (call == nullptr ||
      !dbus_message_append_args(call, DBUS_TYPE_BOOLEAN, &interactive, DBUS_TYPE_INVALID)) {
    result = "Power-off failed: out of memory";
  } else if (DBusMessage* reply =
                 dbus_connection_send_with_reply_and_block(bus, call, kCallTimeoutMs, &error.e)) {
    dbus_message_unref(reply);
  } else {
    result = "Power-off failed: " + error.Text();
  }
  if (call != nullptr) dbus_message_unref(call);
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return result;
}

}  // namespace glacien::platform
