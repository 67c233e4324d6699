// A stand-in for polkit's authority on a test's private system bus: answers CheckAuthorization
// with the word in ANSWER-FILE ("yes" authorises, anything else does not), read at every call so
// a test can change its mind, and writes one line per call to LOG-FILE: the action, the subject's
// kind and bus name, and the flags.
// Usage: fake_polkit ANSWER-FILE LOG-FILE (the bus from DBUS_SYSTEM_BUS_ADDRESS)
#include <dbus/dbus.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// The subject's kind and its "name" detail.
std::pair<std::string, std::string> Subject(DBusMessageIter* args) {
  // Parts that are missing or of another type stay empty strings; the subject is a struct of a
  // kind string and a dictionary of strings to variants.
  std::pair<std::string, std::string> subject;
  if (dbus_message_iter_get_arg_type(args) != DBUS_TYPE_STRUCT) return subject;
  DBusMessageIter fields, details;
  dbus_message_iter_recurse(args, &fields);
  const char* kind = "";
  if (dbus_message_iter_get_arg_type(&fields) == DBUS_TYPE_STRING)
    dbus_message_iter_get_basic(&fields, &kind);
  subject.first = kind;
  dbus_message_iter_next(&fields);
  if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_ARRAY) return subject;
  dbus_message_iter_recurse(&fields, &details);
  while (dbus_message_iter_get_arg_type(&details) == DBUS_TYPE_DICT_ENTRY) {
    DBusMessageIter entry, variant;
    dbus_message_iter_recurse(&details, &entry);
    const char* key = "";
    // Each dictionary entry is a key followed by a variant; only a string variant under "name" is
    // kept, and a later "name" entry overwrites an earlier one.
    dbus_message_iter_get_basic(&entry, &key);
    dbus_message_iter_next(&entry);
    dbus_message_iter_recurse(&entry, &variant);
    if (std::strcmp(key, "name") == 0 &&
        dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRING) {
      const char* name = "";
      dbus_message_iter_get_basic(&variant, &name);
      subject.second = name;
    }
    dbus_message_iter_next(&details);
  }
  return subject;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: fake_polkit ANSWER-FILE LOG-FILE\n";
    return 2;
  }
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_bus_get(DBUS_BUS_SYSTEM, &error);
  // DBUS_NAME_FLAG_DO_NOT_QUEUE makes the request fail at once when another process owns the name,
  // instead of waiting in line for it.
  if (bus == nullptr ||
      dbus_bus_request_name(bus, "org.freedesktop.PolicyKit1", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                            &error) != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    // A reply other than primary owner sets no D-Bus error, hence the fallback text.
    std::cerr << "fake_polkit: " << (error.message ? error.message : "the name is taken") << '\n';
    return 1;
  }
  // Blocks with no timeout until there is traffic; it returns false once the connection closes,
  // which ends the program with 0.
  while (dbus_connection_read_write_dispatch(bus, -1)) {
    DBusMessage* m;
    // Every queued message is popped and released; only CheckAuthorization gets a reply.
    while ((m = dbus_connection_pop_message(bus)) != nullptr) {
      if (dbus_message_is_method_call(m, "org.freedesktop.PolicyKit1.Authority",
                                      "CheckAuthorization")) {
        DBusMessageIter args;
        dbus_message_iter_init(m, &args);
        const auto [kind, name] = Subject(&args);
        dbus_message_iter_next(&args);
        const char* action = "";
        if (dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_STRING)
          dbus_message_iter_get_basic(&args, &action);
        // After the action come the details dictionary and then the flags, so two steps are needed
        // to reach the flags.
        dbus_message_iter_next(&args);
        dbus_message_iter_next(&args);
        dbus_uint32_t flags = 0;
        if (dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_UINT32)
          dbus_message_iter_get_basic(&args, &flags);
        std::string word;
        // Reads the first whitespace-separated word at every call: "yes\n" and "yes please"
        // authorise, while a missing or empty file leaves word empty and refuses.
        std::ifstream(argv[1]) >> word;
        std::ofstream(argv[2], std::ios::app)
            << action << ' ' << kind << ' ' << name << " flags=" << flags << '\n';

        DBusMessage* reply = dbus_message_new_method_return(m);
        DBusMessageIter out, result, details;
        dbus_message_iter_init_append(reply, &out);
        // The reply is one struct of authorised, challenge and an empty string-to-string details
        // dictionary.
        dbus_message_iter_open_container(&out, DBUS_TYPE_STRUCT, nullptr, &result);
        const dbus_bool_t authorised = word == "yes";
        const dbus_bool_t challenge = FALSE;
        dbus_message_iter_append_basic(&result, DBUS_TYPE_BOOLEAN, &authorised);
        dbus_message_iter_append_basic(&result, DBUS_TYPE_BOOLEAN, &challenge);
        dbus_message_iter_open_container(&result, DBUS_TYPE_ARRAY, "{ss}", &details);
        dbus_message_iter_close_container(&result, &details);
        dbus_message_iter_close_container(&out, &result);
        dbus_connection_send(bus, reply, nullptr);
        dbus_message_unref(reply);
      }
      dbus_message_unref(m);
    }
  }
  return 0;
}
