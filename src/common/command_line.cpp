/*
 * Parses a program's arguments against a declared syntax into operands and option values, builds
 * its help text, and turns the outcome into output and an exit status. Parse settles on one
 * outcome of run, help, version or error, and Finish acts on it. Every syntax knows --help, -h and
 * --version.
 */
#include "common/command_line.h"

#include <algorithm>
#include <charconv>
#include <ostream>

#ifndef GLACIEN_VERSION
// Builds that define no version report it as unknown.
#define GLACIEN_VERSION "unknown"
#endif

namespace glacien {

const char* ProgramVersion() {
  return GLACIEN_VERSION;
}

namespace {

const OptionSyntax kHelp{"--help", OptionSyntax::Value::kNone, "", "show this help and end"};
const OptionSyntax kVersion{"--version", OptionSyntax::Value::kNone, "",
                            "show the version and end"};

// A lone '-' is not an option, so it can be given as an operand.
bool LooksLikeOption(const std::string& word) {
  return word.size() > 1 && word[0] == '-';
}

}  // namespace

std::string CommandLine::Usage(const CommandLineSyntax& syntax) {
  std::string text;
  for (std::size_t i = 0; i < syntax.synopses.size(); ++i)
    text += std::string(i == 0 ? "usage: " : "       ") + syntax.program + " " +
            syntax.synopses[i] + "\n";
  auto all = syntax.options;
  all.push_back(kHelp);
  all.push_back(kVersion);
  std::vector<std::string> heads;
  // The widest head sets the column where every help text starts: with heads '--file NAME' (11)
  // and '--help' (6), help starts at column 15, after two spaces of indent and two of gap.
  std::size_t width = 0;
  for (const auto& o : all) {
    std::string head = o.name;
    if (o.value == OptionSyntax::Value::kRequired) head += " " + o.valueName;
    if (o.value == OptionSyntax::Value::kOptional) head += "[=" + o.valueName + "]";
    width = std::max(width, head.size());
    heads.push_back(head);
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    // A help text may run over several lines; each continues under the first.
    std::string help;
    const std::string indent(2 + width + 2, ' ');
    for (char c : all[i].help) help += c == '\n' ? "\n" + indent : std::string(1, c);
    text += "  " + heads[i] + std::string(width - heads[i].size() + 2, ' ') + help + "\n";
  }
  return text;
}

std::string CommandLine::Problem(const CommandLineSyntax& syntax, const std::string& what) {
  return syntax.program + ": " + what + "\nRun '" + syntax.program + " --help' for the options.";
}

CommandLine CommandLine::Parse(const CommandLineSyntax& syntax, int argc, const char* const* argv) {
  CommandLine line;
  line.program_ = syntax.program;
  line.usage_ = Usage(syntax);
  // A failure keeps what was parsed so far but marks the line as an error, with a message that
  // points to --help.
  auto fail = [&](const std::string& what) {
    line.outcome_ = Outcome::kError;
    line.error_ = Problem(syntax, what);
    return line;
  };
  auto find = [&](const std::string& name) -> const OptionSyntax* {
    for (const auto& o : syntax.options)
      if (o.name == name) return &o;
    return nullptr;
  };

  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (optionsEnded || !LooksLikeOption(word)) {
      // A syntax with no operands rejects an extra word as not an option; otherwise the word past
      // the declared count is one too many.
      if (line.operands_.size() >= syntax.operands.size())
        return fail(syntax.operands.empty() ? "'" + word + "' is not an option"
                                            : "one argument too many: '" + word + "'");
      line.operands_.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    // Help and version end parsing at once, so errors later in the line go unreported.
    if (word == "--help" || word == "-h") {
      line.outcome_ = Outcome::kHelp;
      return line;
    }
    if (word == "--version") {
      line.outcome_ = Outcome::kVersion;
      return line;
    }
    // The name is everything before the first '=', so '--level=a=b' gives the value 'a=b'.
    const auto equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const OptionSyntax* option = find(name);
    if (option == nullptr) return fail("unknown option '" + name + "'");
    std::optional<std::string> value;
    if (equals != std::string::npos) value = word.substr(equals + 1);

    switch (option->value) {
      case OptionSyntax::Value::kNone:
        if (value) return fail(name + " takes no value");
        // A flag is stored with an empty value: its presence shows in values_, yet Value returns
        // an empty string for it, as for an absent option.
        line.values_[name].clear();
        break;
      case OptionSyntax::Value::kRequired:
        if (!value) {
          if (i + 1 >= argc) return fail(name + " needs a value (" + option->valueName + ")");
          const std::string next = argv[i + 1];
          // "reflash --file --simulate" must not flash a file called "--simulate".
          if (LooksLikeOption(next))
            return fail(name + " needs a value (" + option->valueName + "), but '" + next +
                        "' is an option; write " + name + "=" + next +
                        " if that is really the value");
          value = next;
          ++i;
        }
        // An empty value, as in '--file=' or an empty next argument, is refused.
        if (value->empty()) return fail(name + " needs a value (" + option->valueName + ")");
        line.values_[name] = *value;
        break;
      case OptionSyntax::Value::kOptional:
        // An optional value comes from the next word only when the syntax takes no operands, since
        // that word could otherwise be an operand.
        if (!value && syntax.operands.empty() && i + 1 < argc && !LooksLikeOption(argv[i + 1]))
          value = argv[++i];
        if (value && value->empty())
          return fail(name + "= needs a value (" + option->valueName + "), or leave out the '='");
        line.values_[name] = value.value_or("");
        break;
    }
  }
  if (line.operands_.size() < syntax.operands.size())
    return fail("missing " + syntax.operands[line.operands_.size()]);
  return line;
}

std::string CommandLine::Value(const std::string& name) const {
  const auto found = values_.find(name);
  return found == values_.end() ? std::string() : found->second;
}

// Help and version print to out and return 0; an error prints to err and returns 2; a run prints
// nothing and returns 0.
int CommandLine::Finish(std::ostream& out, std::ostream& err) const {
  switch (outcome_) {
    case Outcome::kHelp:
      out << usage_;
      return 0;
    case Outcome::kVersion:
      out << program_ << " " << ProgramVersion() << "\n";
      return 0;
    case Outcome::kError:
      err << error_ << "\n";
      return 2;
    case Outcome::kRun:
      break;
  }
  return 0;
}

// The whole text must be a decimal number within min and max: '12' with 1 to 99 gives 12, while
// '12x', ' 12', '+5', '' or an overflowing number give nothing.
std::optional<long long> ParseWholeNumber(const std::string& text, long long min, long long max) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
    return std::nullopt;
  return value;
}

}  // namespace glacien
