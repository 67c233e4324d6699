/*
 * Reads the input as a settings file and, when it reads, checks that writing the values and
 * reading them back gives the same values, and that a second write gives the same text. Each value
 * is then read as an integer, a bool, a string and a date-time from a memory store, where a
 * settings error is allowed.
 */
#include <string_view>

#include "fuzz_target.h"
#include "platform/linux/reg_file.h"
#include "unitpanel/core/memory_settings_store.h"
#include "unitpanel/core/settings_store.h"

namespace glacien::fuzz {

void SettingsReader(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  unitpanel::StoredValues values;
  try {
    values = platform::ReadRegFile(text);
  } catch (const platform::RegFileError& e) {
    // A rejected file must name a line, counted from 1.
    Check(e.line() >= 1, "an error names no line");
    return;
  }
  // The store writes what it read; the next start must read exactly that again.
  const std::string written = platform::WriteRegFile(values);
  unitpanel::StoredValues again;
  try {
    again = platform::ReadRegFile(written);
  } catch (const platform::RegFileError&) {
    Check(false, "what the store wrote does not read");
  }
  Check(again == values, "what the store wrote reads as other values");
  Check(platform::WriteRegFile(again) == written, "a second write differs from the first");

  unitpanel::MemorySettingsStore store(values);
  for (const auto& [name, value] : values) {
    try {
      store.ReadInteger(name);
      store.ReadBool(name);
      store.ReadString(name);
      store.ReadDateTime(name);
    } catch (const unitpanel::SettingsError&) {
    }
  }
}

}  // namespace glacien::fuzz
