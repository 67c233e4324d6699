#include "unitpanel/core/log_manager.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "common/utf8_path.h"

namespace glacien::unitpanel {

std::string LogManager::FileName() const {
  return Utf8FromPath(fileName_);
}

namespace {

constexpr char kTab = '\t';
constexpr const char* kLineEnd = "\r\n";

}  // namespace

std::string FormatTimestamp(const std::tm& local, const std::locale& locale) {
  std::ostringstream text;
  text.imbue(locale);
  text << std::put_time(&local, "%x");
  if (local.tm_hour != 0 || local.tm_min != 0 || local.tm_sec != 0) {
    text << ' ' << std::put_time(&local, "%X");
  }
  return text.str();
}

std::string LocalTimestampText(std::chrono::system_clock::time_point moment) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
  // Copied at once: localtime's result is shared; only the GUI thread writes logs.
  const std::tm local = *std::localtime(&seconds);
  std::locale user = std::locale::classic();
  try {
    user = std::locale("");
  } catch (const std::runtime_error&) {
    // An environment naming a locale that is not installed: the neutral format still dates
    // the record.
  }
  return FormatTimestamp(local, user);
}

std::string LogHeaderLine() {
  std::string line;
  for (const std::string& title : LogTitles()) line += title + kTab;
  return line;
}

std::string LogRecordLine(const PromData& record, const TimestampText& timestampText) {
  std::string line;
  for (const std::string& value : LogValues(record, timestampText)) line += value + kTab;
  return line;
}

std::vector<std::string> SplitLogLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

LogManager::LogManager(std::filesystem::path fileName, LogFiles& files, TimestampText timestampText)
    : fileName_(std::move(fileName)), files_(files), timestampText_(std::move(timestampText)) {}

void LogManager::Append(const PromData& record) {
  const std::string head = LogHeaderLine() + kLineEnd + kLogSpacerLine + kLineEnd;
  files_.Append(fileName_, head, LogRecordLine(record, timestampText_) + kLineEnd);
}

void LogManager::Repair() {
  files_.DropTornEnd(fileName_);
}

std::string LogManager::View(Launcher& launcher) const {
  if (!files_.Size(fileName_)) return {};
  return launcher.OpenInViewer(FileName());
}

int64_t LogManager::SizeKb() const {
  try {
    return static_cast<int64_t>(files_.Size(fileName_).value_or(0) / 1000);
  } catch (const std::runtime_error&) {
    return 0;  // what is no log has no size; writing to it says why
  }
}

void LogManager::Trim(int percent) {
  if (percent <= 0) return;
  const std::optional<std::string> text = files_.Read(fileName_);
  if (!text) return;
  std::vector<std::string> lines = SplitLogLines(*text);
  size_t top = 0;
  if (!lines.empty() && lines[0] == LogHeaderLine()) {
    top = 1;
    if (lines.size() > 1 && lines[1] == kLogSpacerLine) top = 2;
  }
  const int64_t records = static_cast<int64_t>(lines.size() - top);
  const int64_t keep = records * (100 - std::min(percent, 100)) / 100;
  if (keep == records) return;
  const auto first = lines.begin() + static_cast<std::ptrdiff_t>(top);
  lines.erase(first, first + static_cast<std::ptrdiff_t>(records - keep));
  std::string kept;
  for (const std::string& line : lines) kept += line + kLineEnd;
  files_.Replace(fileName_, kept);
}

}  // namespace glacien::unitpanel
