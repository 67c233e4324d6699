/*
 * Turns scenario text into timed commands for the simulated unit. Each line is read with a length
 * cap, cut at '#', split on whitespace, and must read 'at SECONDS VERB ...'. Each verb checks its
 * own word count and value ranges. Any failure throws ScenarioError prefixed with the scenario
 * name and line number. The commands are then stable-sorted by time, and LoadScenarioFile checks
 * that the path names an existing regular file before parsing it.
 */
#include "sim/scenario.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/utf8_path.h"

namespace glacien::sim {

namespace {

[[noreturn]] void Fail(const std::string& name, int line, const std::string& what) {
  throw ScenarioError(name + ":" + std::to_string(line) + ": " + what);
}

// Accepts only a whole finite number: trailing text, an empty string, NaN or infinity give
// nullopt.
std::optional<double> ToNumber(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Parses a base-10 int32 over the whole text; out-of-range values fail inside from_chars.
std::optional<int32_t> ToInteger(const std::string& text) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Reads one line of at most kMaxScenarioLineLength characters; false at the end of the input.
bool ReadLine(std::istream& in, std::string& line, const std::string& name, int lineNo) {
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr) return false;
  for (;;) {
    const auto c = buffer->sbumpc();
    // A last line without a newline is still returned, while an empty remainder ends the input.
    if (c == std::char_traits<char>::eof()) return !line.empty();
    if (c == '\n') return true;
    // The cap is checked before appending, so a line of exactly kMaxScenarioLineLength characters
    // is accepted and one more character fails.
    if (line.size() == kMaxScenarioLineLength)
      Fail(name, lineNo,
           "the line is longer than " + std::to_string(kMaxScenarioLineLength) + " characters");
    line += static_cast<char>(c);
  }
}

}  // namespace

std::vector<ScenarioCommand> ParseScenario(std::istream& in, const std::string& name) {
  std::vector<ScenarioCommand> commands;
  std::string raw;
  int lineNo = 0;
  // Passing lineNo + 1 lets ReadLine report the line it is reading before the counter advances.
  while (ReadLine(in, raw, name, lineNo + 1)) {
    ++lineNo;
    // This is checked for every line read, so once the limit is reached any further line fails,
    // blank and comment lines included.
    if (commands.size() == kMaxScenarioCommands)
      Fail(name, lineNo,
           "a scenario holds at most " + std::to_string(kMaxScenarioCommands) + " commands");
    if (const auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
    std::istringstream words(raw);
    std::vector<std::string> w;
    // Splitting on whitespace also drops the carriage return that ends each line of a CRLF file.
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    auto need = [&](size_t count, const char* usage) {
      if (w.size() != count) Fail(name, lineNo, std::string("expected '") + usage + "'");
    };
    // The first word must be 'at', and at least a time and a verb must follow; `need` checks each
    // verb's exact word count.
    if (w[0] != "at" || w.size() < 3) Fail(name, lineNo, "expected 'at SECONDS COMMAND'");
    const auto seconds = ToNumber(w[1]);
    if (!seconds || *seconds < 0 || *seconds > kMaxScenarioSeconds)
      Fail(name, lineNo,
           "'" + w[1] + "' is not a time in seconds (0.." +
               std::to_string(static_cast<int64_t>(kMaxScenarioSeconds)) + ")");

    ScenarioCommand c;
    c.line = lineNo;
    // Seconds are rounded to whole milliseconds: 1.5 gives 1500 ms, and 0.0004 gives 0.
    c.at = Millis(static_cast<int64_t>(std::llround(*seconds * 1000)));
    const std::string& verb = w[2];
    auto integer = [&](const std::string& text, int32_t lo, int32_t hi, const char* what) {
      const auto v = ToInteger(text);
      if (!v || *v < lo || *v > hi)
        Fail(name, lineNo,
             "'" + text + "' is not a " + what + " (" + std::to_string(lo) + ".." +
                 std::to_string(hi) + ")");
      return *v;
    };
    if (verb == "status") {
      need(4, "at SECONDS status CODE");
      c.kind = ScenarioCommand::Kind::kStatus;
      c.value = integer(w[3], 0, 255, "status code");
    } else if (verb == "temp") {
      need(5, "at SECONDS temp N CELSIUS|absent");
      c.sensor = integer(w[3], 1, 5, "sensor number");
      if (w[4] == "absent") {
        c.kind = ScenarioCommand::Kind::kTempAbsent;
      } else {
        const auto celsius = ToNumber(w[4]);
        // Tenths of a degree must fit in a signed 16-bit value: -3276.8 becomes -32768, 3276.7
        // becomes 32767, and 21.3 becomes 213.
        if (!celsius || *celsius < -3276.8 || *celsius > 3276.7)
          Fail(name, lineNo, "'" + w[4] + "' is not a temperature in degrees Celsius");
        c.kind = ScenarioCommand::Kind::kTemp;
        c.tenths = static_cast<int>(std::lround(*celsius * 10));
      }
    } else if (verb == "fan") {
      need(5, "at SECONDS fan front|rear RPM");
      if (w[3] != "front" && w[3] != "rear") Fail(name, lineNo, "the fan is 'front' or 'rear'");
      c.kind = ScenarioCommand::Kind::kFan;
      c.rearFan = w[3] == "rear";
      c.value = integer(w[4], 0, 65535, "fan speed");
    } else if (verb == "hours") {
      need(4, "at SECONDS hours H");
      c.kind = ScenarioCommand::Kind::kHours;
      c.value = integer(w[3], 0, 65535, "number of hours");
    } else if (verb == "charset") {
      need(4, "at SECONDS charset W|E");
      if (w[3] != "W" && w[3] != "E") Fail(name, lineNo, "the character set is 'W' or 'E'");
      c.kind = ScenarioCommand::Kind::kCharset;
      c.charset = w[3][0];
    } else if (verb == "unplug" || verb == "plug" || verb == "bootmode" || verb == "stall-writes" ||
               verb == "take-writes") {
      // These verbs take no argument beyond the time.
      need(3, ("at SECONDS " + verb).c_str());
      c.kind = verb == "unplug"         ? ScenarioCommand::Kind::kUnplug
               : verb == "plug"         ? ScenarioCommand::Kind::kPlug
               : verb == "stall-writes" ? ScenarioCommand::Kind::kStallWrites
               : verb == "take-writes"  ? ScenarioCommand::Kind::kTakeWrites
                                        : ScenarioCommand::Kind::kBootMode;
    } else if (verb == "fault") {
      need(5, "at SECONDS fault noreply|reject|short|ack3|wrongpacket COUNT");
      static const std::pair<const char*, FaultKind> kFaults[] = {
          {"noreply", FaultKind::kNoReply},
          {"reject", FaultKind::kReject},
          {"short", FaultKind::kShort},
          {"ack3", FaultKind::kAck3},
          {"wrongpacket", FaultKind::kWrongPacket}};
      // Looks up the fault name in the fixed table of five.
      const auto it = std::find_if(std::begin(kFaults), std::end(kFaults),
                                   [&](const auto& f) { return w[3] == f.first; });
      if (it == std::end(kFaults)) Fail(name, lineNo, "unknown fault '" + w[3] + "'");
      c.kind = ScenarioCommand::Kind::kFault;
      c.fault = it->second;
      // A fault needs a count of at least 1, while refuse-blocks below also accepts 0.
      c.value = integer(w[4], 1, kMaxScenarioCount, "count");
    } else if (verb == "refuse-blocks") {
      need(4, "at SECONDS refuse-blocks COUNT");
      c.kind = ScenarioCommand::Kind::kRefuseBlocks;
      c.value = integer(w[3], 0, kMaxScenarioCount, "count");
    } else {
      Fail(name, lineNo, "unknown command '" + verb + "'");
    }
    commands.push_back(c);
  }
  // The sort is stable, so commands with the same time keep their file order: two lines at 2 s run
  // in the order written.
  std::stable_sort(commands.begin(), commands.end(),
                   [](const ScenarioCommand& a, const ScenarioCommand& b) { return a.at < b.at; });
  return commands;
}

std::vector<ScenarioCommand> LoadScenarioFile(const std::string& path) {
  std::error_code ec;
  // The error_code overload does not throw, so a bad path becomes a ScenarioError.
  const auto status = std::filesystem::status(PathFromUtf8(path), ec);
  if (ec || !std::filesystem::exists(status))
    throw ScenarioError("cannot open scenario file '" + path + "'");
  // A folder reads as an empty scenario and a device as an endless one.
  if (!std::filesystem::is_regular_file(status))
    throw ScenarioError("the scenario '" + path + "' is not a file");
  // Binary mode keeps carriage returns, which the word splitting then discards.
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  if (!in) throw ScenarioError("cannot open scenario file '" + path + "'");
  return ParseScenario(in, path);
}

}  // namespace glacien::sim
