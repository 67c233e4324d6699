/*
 * Reads and writes the settings key in the Windows registry-editor text format. Parser splits the
 * text into lines and walks them with a shared index, so errors can name the line and hex values
 * can run over continuation lines. Texts, dwords and hex bytes become StoredValues. A value of any
 * other typed hex kind is kept as one canonical line of text. WriteRegFile emits the same escapes
 * and prefixes that Parser accepts, so what it writes reads back unchanged.
 */
#include "platform/linux/reg_file.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <vector>

#include "common/text_encoding.h"

namespace glacien::platform {

using unitpanel::StoredValue;
using unitpanel::StoredValues;

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kDwordPrefix = "dword:";
constexpr std::string_view kHexPrefix = "hex:";

// The key is the root and the settings key joined by a backslash; the parser compares it without
// regard to case.
std::string KeyPath() {
  return std::string(kRegFileRoot) + "\\" + unitpanel::kSettingsKey;
}

// Only the low byte is printed. For example, 0x1B gives "1b" and 300 (0x12C) gives "2c".
std::string Hex2(unsigned value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", value & 0xFFu);
  return text;
}

// Uses exactly the escapes ReadQuoted understands. A tab becomes \t, the byte 0x01 becomes \x01
// and 0x7F becomes \x7f. Bytes from 0x80 up pass through untouched, so UTF-8 text stays as it is.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\x" + Hex2(byte);
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Compares byte by byte with tolower, so only single-byte letters fold.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Returns -1 for anything that is not a hex digit; callers test for that sign.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Parser {
 public:
  // The lines are views into `text`, so the text must outlive the parser, as it does in
  // ReadRegFile. A final newline adds no empty line: "a\n" gives the single line "a", and empty
  // text gives no lines.
  explicit Parser(std::string_view text) {
    if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
    while (!text.empty()) {
      const size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      if (line.ends_with('\r')) line.remove_suffix(1);
      lines_.push_back(line);
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
  }

  StoredValues Parse() {
    StoredValues values;
    std::map<std::string, int> firstSeen;
    bool sawKey = false;
    bool sawAnything = false;
    // `index_` is a member so that Fail can report the current line and JoinContinuedLines can
    // move past continuation lines.
    for (index_ = 0; index_ < lines_.size(); ++index_) {
      const std::string_view line = Trim(lines_[index_]);
      if (line.empty() || line.front() == ';') continue;
      // The editor header is accepted only as the first line that is not blank or a comment. Later
      // on it fails as neither a key line nor a value line.
      if (!sawAnything &&
          (line.starts_with("Windows Registry Editor Version ") || line == "REGEDIT4")) {
        sawAnything = true;
        continue;
      }
      sawAnything = true;
      // Key lines may repeat, but each must name the settings key.
      if (line.front() == '[') {
        ReadKeyLine(line);
        sawKey = true;
      } else if (line.front() == '"') {
        if (!sawKey) Fail("a value comes before the key line [" + KeyPath() + "]");
        // The line number is taken before ReadValueLine, because a continued hex value moves
        // `index_` to its last line.
        const int lineNumber = LineNumber();
        auto [name, value] = ReadValueLine(line);
        // `firstSeen` remembers the line of each name, so a duplicate is rejected with a pointer
        // back to its first line.
        const auto [it, added] = firstSeen.emplace(name, lineNumber);
        if (!added) {
          Fail(lineNumber, "\"" + name + "\" is given a second time (first on line " +
                               std::to_string(it->second) + ")");
        }
        values.emplace(std::move(name), std::move(value));
      } else {
        Fail("expected a [key] line or a \"Name\"=value line");
      }
    }
    return values;
  }

 private:
  int LineNumber() const { return static_cast<int>(index_) + 1; }
  [[noreturn]] void Fail(const std::string& problem) const { Fail(LineNumber(), problem); }
  [[noreturn]] static void Fail(int line, const std::string& problem) {
    throw RegFileError(line, problem);
  }

  void ReadKeyLine(std::string_view line) const {
    if (!line.ends_with(']')) Fail("the key line has no closing ]");
    // The brackets are stripped, so "[X]" gives "X". "[]" gives an empty path, which then fails
    // the comparison.
    const std::string_view path = line.substr(1, line.size() - 2);
    if (!EqualsIgnoringCase(path, KeyPath())) {
      Fail("the key [" + std::string(path) + "] is not the settings key [" + KeyPath() + "]");
    }
  }

  // Reads a quoted text starting at `at` (on the opening quote); leaves `at` after the closing
  // quote.
  std::string ReadQuoted(std::string_view line, size_t& at) const {
    // The loop starts one past the opening quote. Escapes are decoded as they come, so "a\x41b"
    // gives "aAb".
    std::string out;
    for (++at; at < line.size(); ++at) {
      const char c = line[at];
      if (c == '"') {
        ++at;
        return out;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash at the very end of the line leaves the loop and ends in the missing-quote
      // failure.
      if (++at >= line.size()) break;
      switch (line[at]) {
        case '\\':
          out += '\\';
          break;
        case '"':
          out += '"';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'x': {
          const int high = at + 1 < line.size() ? HexDigit(line[at + 1]) : -1;
          const int low = at + 2 < line.size() ? HexDigit(line[at + 2]) : -1;
          if (high < 0 || low < 0) Fail("\\x must be followed by two hex digits");
          // The two digits form one byte: \x7f gives 127.
          out += static_cast<char>(high * 16 + low);
          at += 2;
          break;
        }
        default:
          Fail(std::string("unknown escape \\") + line[at] + " (write \\\\ for a backslash)");
      }
    }
    Fail("the closing quote is missing");
  }

  // A hex list may go on over the following lines, each but the last ending in a backslash.
  std::string JoinContinuedLines(std::string_view first) {
    // Each backslash is dropped and the next line is trimmed and appended. "0a,\" followed by "
    // ff" gives "0a,ff".
    std::string joined(Trim(first));
    while (!joined.empty() && joined.back() == '\\') {
      joined.pop_back();
      if (index_ + 1 >= lines_.size()) Fail("the value goes on past the end of the file");
      ++index_;
      joined += Trim(lines_[index_]);
    }
    return joined;
  }

  std::pair<std::string, StoredValue> ReadValueLine(std::string_view line) {
    size_t at = 0;
    std::string name = ReadQuoted(line, at);
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at >= line.size() || line[at] != '=') Fail("expected = after the name \"" + name + "\"");
    // Everything after the '=' is trimmed, and its first characters select the value's kind.
    std::string_view rest = Trim(line.substr(at + 1));

    if (rest.starts_with('"')) {
      size_t end = 0;
      std::string text = ReadQuoted(rest, end);
      if (!Trim(rest.substr(end)).empty()) Fail("unexpected text after the closing quote");
      // Versions before UTF-8 wrote their texts in Latin-1 (a degree sign as the byte 0xB0).
      return {std::move(name), StoredValue::String(Utf8FromStored(text))};
    }
    if (rest.starts_with(kDwordPrefix)) {
      const std::string_view digits = rest.substr(kDwordPrefix.size());
      uint32_t value = 0;
      // At most eight digits, so the value fits in 32 bits without overflow. dword:0000000a gives
      // 10. A bad digit still adds 0 to the value, but `good` turns false and the line fails.
      bool good = !digits.empty() && digits.size() <= 8;
      for (const char c : digits) {
        const int d = HexDigit(c);
        good = good && d >= 0;
        value = value * 16 + static_cast<uint32_t>(d < 0 ? 0 : d);
      }
      if (!good) Fail("a dword value needs 1 to 8 hex digits, as in dword:0000000a");
      return {std::move(name), StoredValue::Dword(value)};
    }
    // A line of the form "Name"=- fails here instead of falling through to the generic message.
    if (rest == "-") Fail("removing a value with =- is not supported here; delete the line");
    if (rest.starts_with(kHexPrefix)) {
      return {std::move(name),
              StoredValue::Binary(ReadHexList(JoinContinuedLines(rest.substr(kHexPrefix.size()))))};
    }
    if (rest.starts_with("hex(")) return {std::move(name), StoredValue::Other(ReadTypedHex(rest))};
    Fail("the value of \"" + name + "\" must be \"text\", dword:XXXXXXXX or hex:XX,XX,...");
  }

  // A value of another registry type (hex(7): for a multi-string ...), kept as the program never
  // reads it. Only its type and bytes are kept and written back in one canonical line, so that
  // whatever survives the reading survives the writing unchanged.
  std::string ReadTypedHex(std::string_view rest) {
    // In "hex(7):41,00", `close` is 5 and the type is "7". Without "):" the type is empty and Fail
    // throws, so `close + 2` is never used with npos.
    const size_t close = rest.find("):");
    const std::string_view type = close == std::string_view::npos ? "" : rest.substr(4, close - 4);
    bool good = !type.empty() && type.size() <= 8;
    for (const char c : type) good = good && HexDigit(c) >= 0;
    if (!good) Fail("a typed value needs a type of 1 to 8 hex digits, as in hex(7):41,00");
    std::string out = "hex(" + std::string(type) + "):";
    const std::vector<uint8_t> bytes = ReadHexList(JoinContinuedLines(rest.substr(close + 2)));
    // Bytes are rewritten in lower case with bare commas: "hex(7):41, 0A" becomes "hex(7):41,0a".
    for (size_t i = 0; i < bytes.size(); ++i) out += (i > 0 ? "," : "") + Hex2(bytes[i]);
    return out;
  }

  std::vector<uint8_t> ReadHexList(std::string_view list) const {
    std::vector<uint8_t> bytes;
    // An empty list gives no bytes, so "hex:" reads as an empty binary value. A trailing comma, as
    // in "0a,", leaves an empty item and fails.
    if (Trim(list).empty()) return bytes;
    while (true) {
      const size_t comma = list.find(',');
      const std::string_view item = Trim(list.substr(0, comma));
      if (item.size() != 2 || HexDigit(item[0]) < 0 || HexDigit(item[1]) < 0) {
        Fail("hex: needs bytes of two hex digits separated by commas, as in hex:0a,ff");
      }
      bytes.push_back(static_cast<uint8_t>(HexDigit(item[0]) * 16 + HexDigit(item[1])));
      if (comma == std::string_view::npos) return bytes;
      list.remove_prefix(comma + 1);
    }
  }

  std::vector<std::string_view> lines_;
  size_t index_ = 0;
};

}  // namespace

// The output is the signature line, a blank line, the key line, then one line per value in the
// order StoredValues iterates. Binary values are always written on a single line, which the parser
// accepts.
std::string WriteRegFile(const StoredValues& values) {
  std::string out = std::string(kRegFileSignature) + "\n\n[" + KeyPath() + "]\n";
  for (const auto& [name, value] : values) {
    out += Quoted(name) + "=";
    switch (value.kind) {
      case StoredValue::Kind::kDword: {
        char text[16];
        // The dword is padded to eight digits: 10 gives 0000000a.
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value.dword));
        out += std::string(kDwordPrefix) + text;
        break;
      }
      case StoredValue::Kind::kString:
        out += Quoted(value.text);
        break;
      case StoredValue::Kind::kBinary:
        out += kHexPrefix;
        for (size_t i = 0; i < value.bytes.size(); ++i) {
          if (i > 0) out += ',';
          out += Hex2(value.bytes[i]);
        }
        break;
      case StoredValue::Kind::kOther:
        // `text` already holds the canonical "hex(T):..." line that ReadTypedHex built.
        out += value.text;
        break;
    }
    out += '\n';
  }
  return out;
}

// The Parser is a temporary whose line views point into `text`, which stays alive for the whole
// call.
StoredValues ReadRegFile(std::string_view text) {
  return Parser(text).Parse();
}

}  // namespace glacien::platform
