#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <locale>
#include <string>
#include <vector>

#include "unitpanel/core/launcher.h"
#include "unitpanel/core/log_files.h"
#include "unitpanel/core/prom_data.h"

namespace glacien::unitpanel {

inline constexpr const char* kErrorLogName = "Error.log";
inline constexpr const char* kOperationLogName = "Operatation.log";

// The user's short date, a space and the user's long time, of a moment in local time; the time
// is left out at exactly midnight. The locale's own formats ("%x", "%X") stand in for the
// desktop's regional settings.
std::string FormatTimestamp(const std::tm& local, const std::locale& locale);
// The same for a moment, in this machine's time zone and the user's locale (LANG, LC_TIME).
std::string LocalTimestampText(std::chrono::system_clock::time_point moment);

// The header line and the line holding one space, without line ends.
std::string LogHeaderLine();
inline constexpr const char* kLogSpacerLine = " ";
// One record's line without its line end: every value followed by a TAB.
std::string LogRecordLine(const PromData& record, const TimestampText& timestampText);

// Splits a file's text into lines as the log files are read: a CR LF, a lone CR or a lone LF
// ends a line, and a last line without an end still counts.
std::vector<std::string> SplitLogLines(const std::string& text);

// One tab-separated log file of 8-bit text with CR LF line ends: the header line, the line
// holding one space, then one line per record. A record is added at the end of the file, so an
// append costs the same whatever the log's size; only Trim rewrites the file. Failures throw
// std::runtime_error naming the file.
class LogManager {
 public:
  LogManager(std::filesystem::path fileName, LogFiles& files,
             TimestampText timestampText = LocalTimestampText);

  // A missing file begins a new table (header, line holding one space); a file that exists,
  // even an empty one, only gains the record line. The folder is created when missing.
  void Append(const PromData& record);
  // Drops a record that a crash left unfinished (at start).
  void Repair();
  // Opens the log in the desktop's viewer and returns at once. Returns the launcher's error
  // text, or an empty text when the viewer started or there is no file to show.
  std::string View(Launcher& launcher) const;
  // In UTF-8.
  std::string FileName() const;
  // The file's size in bytes div 1000; 0 without a file.
  int64_t SizeKb() const;
  // Removes the oldest records so that the file holds at most `bytes`: keeps the header line and
  // the line holding one space, where the file starts with them, and the newest whole records
  // that fit beside them. Reads only the head and the place of the cut, whatever the log's size.
  // Nothing happens when the file is missing or fits.
  void TrimTo(uint64_t bytes);

 private:
  std::filesystem::path fileName_;
  LogFiles& files_;
  TimestampText timestampText_;
};

}  // namespace glacien::unitpanel
