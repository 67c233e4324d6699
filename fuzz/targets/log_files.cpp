#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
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

// The lines with their own ends: CR LF, a lone CR or a lone LF; the last may have none.
std::vector<std::string> RawLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find_first_of("\r\n", from);
    if (end == std::string::npos) {
      lines.push_back(text.substr(from));
      break;
    }
    end += text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
    lines.push_back(text.substr(from, end - from));
    from = end;
  }
  return lines;
}

std::string_view Content(const std::string& line) {
  std::string_view v(line);
  while (!v.empty() && IsLineEnd(v.back())) v.remove_suffix(1);
  return v;
}

}  // namespace

// The first byte: how many operations follow (low bits) and whether the log exists at all; then
// one byte per operation (repair, append, trim to a size); the rest is the log's content.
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
        const uint64_t budget = static_cast<uint64_t>(op / 3) * 64;  // from 0 to 5440 bytes
        const std::optional<std::string> before = ReadBack(file);
        log.TrimTo(budget);
        const std::optional<std::string> after = ReadBack(file);
        Check(before.has_value() == after.has_value(), "a trim made or removed the log");
        if (!before) break;
        if (before->size() <= budget) {
          Check(after == before, "a trim of a log that fits changed it");
          break;
        }
        // The header and spacer lines where the file starts with them, then the newest whole
        // lines that fit beside them, byte for byte.
        const std::vector<std::string> lines = RawLines(*before);
        size_t top = 0;
        std::string head;
        const std::string header = unitpanel::LogHeaderLine();
        for (const std::string_view want :
             {std::string_view(header), std::string_view(unitpanel::kLogSpacerLine)}) {
          // A line without its end counts only as the file's last.
          if (top < lines.size() && (IsLineEnd(lines[top].back()) || top + 1 == lines.size()) &&
              Content(lines[top]) == want) {
            head += lines[top++];
          } else {
            break;
          }
        }
        const uint64_t room = std::max<uint64_t>(budget, head.size()) - head.size();
        std::string tail;
        for (size_t i = lines.size(); i > top && tail.size() + lines[i - 1].size() <= room; --i)
          tail.insert(0, lines[i - 1]);
        Check(after == head + tail,
              "a trim kept other lines than the head and the newest that fit");
        model = after;
        break;
      }
    }
  }
}

}  // namespace glacien::fuzz
