#pragma once
// A libdbus error that frees itself, and its text for the user.

#include <dbus/dbus.h>

#include <cstring>
#include <string>

namespace glacien::platform {

struct DbusError {
  DBusError e;
  DbusError() { dbus_error_init(&e); }
  ~DbusError() { dbus_error_free(&e); }
  DbusError(const DbusError&) = delete;
  DbusError& operator=(const DbusError&) = delete;
  bool Is(const char* name) const { return e.name != nullptr && std::strcmp(e.name, name) == 0; }
  std::string Text() const {
    if (e.message != nullptr && *e.message != '\0') return e.message;
    return e.name != nullptr ? e.name : "unknown error";
  }
};

}  // namespace glacien::platform
