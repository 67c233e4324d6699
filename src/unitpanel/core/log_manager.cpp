#include "unitpanel/core/log_manager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "common/utf8_path.h"

namespace glacien::unitpanel {

std::string LogManager::FileName() const {
  return Utf8FromPath(fileName_);
}

namespace {

constexpr char kTab = '\t';
constexpr const char* kLineEnd = "\r\n";

std::runtime_error FileFailure(const std::string& what, const std::filesystem::path& path,
                               int error) {
  return std::runtime_error("The log " + Utf8FromPath(path) + " cannot be " + what + ": " +
                            std::strerror(error));
}

// Closes the file whatever happens.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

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

LogManager::LogManager(std::filesystem::path fileName, TimestampText timestampText)
    : fileName_(std::move(fileName)), timestampText_(std::move(timestampText)) {}

std::vector<std::string> LogManager::ReadLines() const {
  FileHandle file(OpenFile(fileName_, "rb"));
  if (!file) throw FileFailure("read", fileName_, errno);
  std::string text;
  char buffer[16384];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
  if (std::ferror(file.get())) throw FileFailure("read", fileName_, errno);
  return SplitLogLines(text);
}

void LogManager::WriteLines(const std::vector<std::string>& lines) const {
  std::string text;
  for (const std::string& line : lines) text += line + kLineEnd;

  std::error_code ec;
  if (fileName_.has_parent_path()) std::filesystem::create_directories(fileName_.parent_path(), ec);
  std::filesystem::path temp = fileName_;
  temp += ".tmp";
  {
    FileHandle file(OpenFile(temp, "wb"));
    if (!file) throw FileFailure("written", fileName_, errno);
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size() &&
                         std::fflush(file.get()) == 0;
    const int error = errno;
    if (!written || std::fclose(file.release()) != 0) {
      std::filesystem::remove(temp, ec);
      throw FileFailure("written", fileName_, written ? errno : error);
    }
  }
  std::filesystem::rename(temp, fileName_, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    throw FileFailure("replaced", fileName_, ec.value());
  }
}

void LogManager::Append(const PromData& record) {
  const std::string recordLine = LogRecordLine(record, timestampText_);
  std::error_code ec;
  std::vector<std::string> lines;
  if (std::filesystem::exists(fileName_, ec)) {
    lines = ReadLines();
  } else {
    lines = {LogHeaderLine(), kLogSpacerLine};
  }
  lines.push_back(recordLine);
  WriteLines(lines);
}

std::string LogManager::View(Launcher& launcher) const {
  std::error_code ec;
  if (!std::filesystem::exists(fileName_, ec)) return {};
  return launcher.OpenInViewer(FileName());
}

int64_t LogManager::SizeKb() const {
  std::error_code ec;
  const auto size = std::filesystem::file_size(fileName_, ec);
  if (ec) return 0;
  return static_cast<int64_t>(size / 1000);
}

void LogManager::Trim(int percent) {
  if (percent <= 0) return;
  std::error_code ec;
  if (!std::filesystem::exists(fileName_, ec)) return;
  std::vector<std::string> lines = ReadLines();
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
  WriteLines(lines);
}

}  // namespace glacien::unitpanel
