#pragma once

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace glacien {

// The version every program prints for --version.
const char* ProgramVersion();

// One option of a program's command line. Values may follow as "--opt value" or "--opt=value";
// an optional value only as "--opt=value", or as the next word where the program takes no
// operands, so that a word meant as an operand is never taken for it.
struct OptionSyntax {
  enum class Value { kNone, kRequired, kOptional };
  std::string name;  // with the dashes: "--trace"
  Value value = Value::kNone;
  std::string valueName;  // "FILE", shown in the usage and in errors
  std::string help;
};

struct CommandLineSyntax {
  std::string program;                // "reflash"
  std::vector<std::string> synopses;  // usage lines after the program's name
  std::vector<OptionSyntax> options;  // --help and --version are added
  std::vector<std::string> operands;  // names of the operands in order ("INPUT.hex"); all needed
};

class CommandLine {
 public:
  enum class Outcome { kRun, kHelp, kVersion, kError };

  // Reads argv[1..argc-1] against the syntax; never throws.
  static CommandLine Parse(const CommandLineSyntax& syntax, int argc, const char* const* argv);

  Outcome outcome() const { return outcome_; }
  const std::string& error() const { return error_; }

  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  // The option's value; empty when absent or given without one.
  std::string Value(const std::string& name) const;
  const std::vector<std::string>& operands() const { return operands_; }

  // For --help, --version and errors: prints what belongs on out or err and returns the exit code
  // (0 for help and version, 2 for an error). Only for outcomes other than kRun.
  int Finish(std::ostream& out, std::ostream& err) const;

  static std::string Usage(const CommandLineSyntax& syntax);

  // An error found after parsing (a value out of range): the same form as the parser's own.
  static std::string Problem(const CommandLineSyntax& syntax, const std::string& what);

 private:
  Outcome outcome_ = Outcome::kRun;
  std::string error_;
  std::string usage_;
  std::string program_;
  std::map<std::string, std::string> values_;
  std::vector<std::string> operands_;
};

// Reads a whole number in [min, max] from text; nullopt for anything else.
std::optional<long long> ParseWholeNumber(const std::string& text, long long min, long long max);

}  // namespace glacien
