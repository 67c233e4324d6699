#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "unitpanel/core/memory_settings_store.h"

namespace glacien::platform {

// The settings key as text, modelled on the registry's export format so that a person can read
// and edit it:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\software\norvane\kaltrix controler]
//   "BootIndex"=dword:00000021
//   "DisplayLine1P"="Speed Load Temp"
//   "Next Remind"=hex:00,00,00,00,00,a0,e6,40
//
// Names and strings escape \\ and \" as the export does and, beyond it, \n, \r, \t and \xHH for
// other control bytes, so every string survives a round trip on one line. Other bytes (UTF-8
// text) stand as they are; a string that is not UTF-8 was written by an older version in Latin-1
// and is read as such, so that it comes back as UTF-8 and is written so at the next change. Reading
// also accepts CR LF line ends, blank lines, "; comments", a hex: list continued with a trailing
// backslash, and keeps values of other registry types (hex(7):41,00,...) as their type and bytes,
// written back canonically.
inline constexpr const char* kRegFileSignature = "Windows Registry Editor Version 5.00";
inline constexpr const char* kRegFileRoot = "HKEY_LOCAL_MACHINE";

// Where and why a text is not a settings file; line counts from 1.
class RegFileError : public std::runtime_error {
 public:
  RegFileError(int line, const std::string& problem)
      : std::runtime_error("line " + std::to_string(line) + ": " + problem), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

std::string WriteRegFile(const unitpanel::StoredValues& values);
// Throws RegFileError.
unitpanel::StoredValues ReadRegFile(std::string_view text);

}  // namespace glacien::platform
