#include "unitpanel/core/log_manager.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string_view>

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

namespace {

// The length of the line end at `at` of `text` (CR LF, CR, LF), 0 when there is none.
size_t LineEndLength(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == '\n') return 1;
  if (text[at] != '\r') return 0;
  return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
}

// Where the header line and the line holding one space end, where the file starts with them.
size_t HeadEnd(std::string_view start, bool wholeFile) {
  const std::string header = LogHeaderLine();
  const std::string_view spacer = kLogSpacerLine;
  if (!start.starts_with(header)) return 0;
  size_t end = header.size();
  // A line without its end counts only as the file's last.
  const auto lineEnds = [&](size_t at) {
    return LineEndLength(start, at) > 0 || (wholeFile && at == start.size());
  };
  if (!lineEnds(end)) return 0;
  end += LineEndLength(start, end);
  if (start.substr(end).starts_with(spacer) && lineEnds(end + spacer.size()))
    end += spacer.size() + LineEndLength(start, end + spacer.size());
  return end;
}

}  // namespace

void LogManager::TrimTo(uint64_t bytes) {
  const std::optional<uint64_t> size = files_.Size(fileName_);
  if (!size || *size <= bytes) return;
  // One byte past the head shows whether a CR ends it alone or with an LF.
  const size_t headRead = LogHeaderLine().size() + 2 + std::string_view(kLogSpacerLine).size() + 3;
  const std::string start = files_.ReadAt(fileName_, 0, headRead);
  const size_t headEnd = HeadEnd(start, start.size() < headRead);
  const std::string head = start.substr(0, headEnd);
  if (bytes < headEnd) bytes = headEnd;
  if (*size <= bytes) return;
  // The first byte that must go; the kept records are the lines that start after it.
  const uint64_t lastDropped = *size - (bytes - headEnd) - 1;
  uint64_t cut = *size;  // no line end after it: no record fits
  constexpr size_t kChunk = 4096;
  for (uint64_t at = lastDropped; at < *size;) {
    // One byte more, so that a CR at the end of the chunk shows its LF.
    const std::string chunk = files_.ReadAt(fileName_, at, kChunk + 1);
    if (chunk.empty()) break;
    const size_t scanned = std::min(chunk.size(), kChunk);
    const size_t end = chunk.find_first_of("\r\n");
    if (end < scanned) {
      cut = at + end + LineEndLength(chunk, end);
      break;
    }
    at += scanned;
  }
  files_.ReplaceWithTail(fileName_, head, cut);
}

}  // namespace glacien::unitpanel
