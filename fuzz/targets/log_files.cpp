#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "platform/linux/posix_log_files.h"
#include "temp_folder.h"
#include "unitpanel/core/log_manager.h"

namespace glacien::fuzz {

namespace {

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// What a repair leaves of a file: whole lines only; nothing when none is left of a file that had
// bytes.
std::optional<std::string> Repaired(const std::optional<std::string>& text) {
  if (!text || text->empty() || IsLineEnd(text->back())) return text;
  const size_t last = text->find_last_of("\r\n");
  if (last == std::string::npos) return std::nullopt;
  return text->substr(0, last + 1);
}

std::optional<std::string> ReadBack(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The first byte: how many operations follow (low bits) and whether the log exists at all; then
// one byte per operation (repair, append, trim with a percentage); the rest is the log's content.
void LogFiles(const uint8_t* data, size_t size) {
  static TempFolder temp;
  const std::filesystem::path file = temp.Fresh() / unitpanel::kOperationLogName;
  size_t at = 0;
  const uint8_t first = size > at ? data[at++] : 0;
  std::vector<uint8_t> operations;
  for (int i = 0; i < first % 8 && at < size; ++i) operations.push_back(data[at++]);
  std::optional<std::string> model;
  if ((first & 0x80) == 0) {
    model = std::string(reinterpret_cast<const char*>(data + at), size - at);
    std::ofstream(file, std::ios::binary) << *model;
  }

  platform::PosixLogFiles files;
  unitpanel::LogManager log(file, files, [](auto) { return std::string("1/2/2026 12:00:00"); });
  const std::string head = unitpanel::LogHeaderLine() + "\r\n" + unitpanel::kLogSpacerLine + "\r\n";
  unitpanel::PromData record;
  record.displayLine1 = "line\tone\r\n";
  const std::string line = unitpanel::LogRecordLine(record, [](auto) { return std::string("t"); });
  Check(line.find_first_of("\r\n") == std::string::npos &&
            std::count(line.begin(), line.end(), '\t') ==
                static_cast<std::ptrdiff_t>(unitpanel::kLogValueCount),
        "a text in a record breaks its line or its columns");
  for (const uint8_t op : operations) {
    switch (op % 3) {
      case 0:
        log.Repair();
        model = Repaired(model);
        Check(ReadBack(file) == model, "a repair kept a torn line or dropped a whole one");
        break;
      case 1: {
        log.Append(record);
        const std::optional<std::string> whole = Repaired(model);
        model = whole ? *whole : head;
        *model += unitpanel::LogRecordLine(record,
                                           [](auto) { return std::string("1/2/2026 12:00:00"); }) +
                  "\r\n";
        Check(ReadBack(file) == model, "an append lost lines, or continued a torn one");
        break;
      }
      default: {
        const int percent = op / 3 - 10;  // from -10 to 74
        const std::optional<std::string> before = ReadBack(file);
        log.Trim(percent);
        const std::optional<std::string> after = ReadBack(file);
        Check(before.has_value() == after.has_value(), "a trim made or removed the log");
        if (!before) break;
        const auto old = unitpanel::SplitLogLines(*before);
        size_t top = 0;
        if (!old.empty() && old[0] == unitpanel::LogHeaderLine())
          top = old.size() > 1 && old[1] == unitpanel::kLogSpacerLine ? 2 : 1;
        const size_t records = old.size() - top;
        const size_t keep = percent <= 0 ? records : records * (100 - percent) / 100;
        if (keep == records) {
          Check(after == before, "a trim that takes no record changed the log");
        } else {
          std::string expected;
          for (size_t i = 0; i < old.size(); ++i)
            if (i < top || i >= old.size() - keep) expected += old[i] + "\r\n";
          Check(after == expected, "a trim kept other lines than the header and newest records");
        }
        model = after;
        break;
      }
    }
  }
}

}  // namespace glacien::fuzz
