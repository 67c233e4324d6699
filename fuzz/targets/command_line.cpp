/*
 * Fuzz target that splits the input at NUL bytes into command-line words and puts every parser
 * that takes them to the test. The words first go through ProgramArguments and ArgumentPointers,
 * which must give back the same words and a trailing null. They are then parsed under two test
 * syntaxes, where an error, help or a run must each end as promised and a run must read the same
 * when written back by Canonical. Next come both programs' option readers, whose accepted options
 * must keep their cross-option rules, and last ParseWholeNumber with bounds drawn from the first
 * two bytes. Each broken property throws a Finding through Check.
 */
#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/program_arguments.h"
#include "fuzz_target.h"
#include "reflash/ui/reflash_options.h"
#include "unitpanel/ui/options.h"

namespace glacien::fuzz {

namespace {

using Value = OptionSyntax::Value;

// A syntax of every kind of option, with operands (the programs themselves take none).
const CommandLineSyntax kTool{"tool",
                              {"[--flag] [--file F] [--level[=N]] IN OUT"},
                              {{"--flag", Value::kNone, "", "a flag"},
                               {"--file", Value::kRequired, "F", "a file"},
                               {"--level", Value::kOptional, "N", "a level"}},
                              {"IN", "OUT"}};
// Has the same options as kTool and no operands, so a run under it passes the operand check only
// when no operand was read.
const CommandLineSyntax kNoOperands{"bare",
                                    {"[--flag] [--file F] [--level[=N]]"},
                                    {{"--flag", Value::kNone, "", "a flag"},
                                     {"--file", Value::kRequired, "F", "a file"},
                                     {"--level", Value::kOptional, "N", "a level"}},
                                    {}};

// Accepts an optional leading minus followed by at least one ASCII digit: "7" and "-12" pass,
// while "" and "-" fail because the length must exceed the count of sign characters.
bool IsWholeNumberText(const std::string& text) {
  const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
  return text.size() > digits &&
         std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digits), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// What was read, written back in one way of its own: every value after '=', the operands after
// "--". It must read the same.
std::vector<std::string> Canonical(const CommandLineSyntax& syntax, const CommandLine& line) {
  std::vector<std::string> words = {syntax.program};
  for (const OptionSyntax& o : syntax.options) {
    if (!line.Has(o.name)) continue;
    const std::string value = line.Value(o.name);
    // An empty value writes the option bare and any other value joins it with '=', so "--file F"
    // comes back as "--file=F".
    words.push_back(value.empty() ? o.name : o.name + "=" + value);
  }
  // Operands go after "--", so one that itself starts with "--" is still read as an operand on the
  // second parse.
  words.push_back("--");
  for (const std::string& operand : line.operands()) words.push_back(operand);
  return words;
}

void CheckSyntax(const CommandLineSyntax& syntax, const std::vector<std::string>& words) {
  const auto pointers = ArgumentPointers(words);
  const CommandLine line =
      CommandLine::Parse(syntax, static_cast<int>(words.size()), pointers.data());
  std::ostringstream out, err;
  const int code = line.Finish(out, err);
  switch (line.outcome()) {
    case CommandLine::Outcome::kError:
      Check(code == 2 && out.str().empty(), "an error that does not exit 2 on stderr alone");
      Check(err.str().rfind(syntax.program + ": ", 0) == 0, "an error not named by the program");
      return;
    case CommandLine::Outcome::kHelp:
    case CommandLine::Outcome::kVersion:
      Check(code == 0 && !out.str().empty() && err.str().empty(), "help or version not on stdout");
      return;
    case CommandLine::Outcome::kRun:
      break;
  }
  // Reached only for a run. From here the run's content is checked: the operand count, each value
  // against its option's kind, operands taken verbatim from the words after the program name, and
  // the round trip.
  Check(line.operands().size() == syntax.operands.size(), "a run with operands missing or extra");
  for (const OptionSyntax& o : syntax.options) {
    if (!line.Has(o.name)) continue;
    const std::string value = line.Value(o.name);
    Check(o.value != Value::kNone || value.empty(), "a value for an option that takes none");
    Check(o.value != Value::kRequired || !value.empty(), "an option without its needed value");
  }
  for (const std::string& operand : line.operands())
    Check(std::find(words.begin() + 1, words.end(), operand) != words.end(),
          "an operand that was not one of the words");
  const auto again = Canonical(syntax, line);
  const auto againPointers = ArgumentPointers(again);
  const CommandLine reread =
      CommandLine::Parse(syntax, static_cast<int>(again.size()), againPointers.data());
  Check(reread.outcome() == CommandLine::Outcome::kRun, "what was read does not read again");
  Check(reread.operands() == line.operands(), "the operands read otherwise the second time");
  for (const OptionSyntax& o : syntax.options)
    Check(reread.Has(o.name) == line.Has(o.name) && reread.Value(o.name) == line.Value(o.name),
          "an option read otherwise the second time");
}

// The programs' own parsers print their errors; the fuzzer's output stays readable without them.
class Silenced {
 public:
  Silenced() : out_(std::cout.rdbuf(sink_.rdbuf())), err_(std::cerr.rdbuf(sink_.rdbuf())) {}
  ~Silenced() {
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(err_);
  }

 private:
  // sink_ is declared before out_ and err_, so it is built before the constructor's initializers
  // hand its buffer to cout and cerr; reordering the fields would give them a buffer not yet
  // constructed.
  std::ostringstream sink_;
  std::streambuf* out_;
  std::streambuf* err_;
};

}  // namespace

// The words of a command line, separated by NUL bytes.
void CommandLineParsers(const uint8_t* data, size_t size) {
  // The first word stands for the program name. Because the last word is pushed even when empty,
  // an empty input gives two words, and "a\0" gives "program", "a" and "".
  std::vector<std::string> words = {"program"};
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  words.push_back(word);

  // argv as main has it, through the programs' own conversion.
  std::vector<char*> argv;
  // argv points into the strings in words, so words must stay unchanged while ProgramArguments
  // reads it; the null ends it as main's argv is ended.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const auto arguments = ProgramArguments(static_cast<int>(words.size()), argv.data());
  Check(arguments == words, "the program's arguments differ from its argv");
  const auto pointers = ArgumentPointers(arguments);
  Check(pointers.size() == words.size() + 1 && pointers.back() == nullptr,
        "the argument pointers do not end in a null");

  CheckSyntax(kTool, words);
  CheckSyntax(kNoOperands, words);

  const int argc = static_cast<int>(words.size());
  {
    Silenced silenced;
    // Reset before each reader, so a reader that refuses without setting the code fails the
    // exit-code check instead of passing on a stale value.
    int code = -1;
    const auto o = unitpanel::ui::ParseUnitpanelOptions(argc, pointers.data(), code);
    if (o) {
      Check(!o->json || (o->status && o->statusKey.empty()),
            "--json taken without a lone --status");
      Check(o->scenario.empty() || o->simulate, "a scenario without --simulate");
    } else {
      Check(code == 0 || code == 2 || code == 3, "unitpanel ends with an exit code of no meaning");
    }
    code = -1;
    const auto r = reflash::ParseReflashOptions(argc, pointers.data(), code);
    if (r) {
      Check(r->passes >= 1 && r->passes <= 1000, "reflash takes a number of passes out of range");
      Check(!r->yes || !r->file.empty(), "--yes taken without --file");
      Check(r->saveFlash.empty() || r->simulate, "--save-flash taken without --simulate");
    } else {
      Check(code == 0 || code == 2, "reflash ends with an exit code of no meaning");
    }
  }

  // Each word as a number, in a range from the first bytes.
  const long long bounds[] = {-1000, 0, 1, 1000, 65535};
  // data[0] % 5 and data[1] % 5 pick the bounds, and max is raised to min when it would lie below
  // it. For example, bytes 3 and 1 give min 1000 and max max(1000, 0) = 1000; with no input the
  // range is -1000 to 65535.
  const long long min = bounds[size > 0 ? data[0] % 5 : 0];
  const long long max = std::max(min, bounds[size > 1 ? data[1] % 5 : 4]);
  for (const std::string& w : words) {
    const auto number = ParseWholeNumber(w, min, max);
    // Only accepted words are checked: each must lie in [min, max] and be a bare whole number, so
    // a form such as "+5" or " 5" must be refused.
    if (!number) continue;
    Check(*number >= min && *number <= max, "a number outside its range");
    Check(IsWholeNumberText(w), "a number taken from text that is not a whole number");
  }
}

}  // namespace glacien::fuzz
