/*
 * Checks CommandLine::Parse against two syntaxes, one with options only and one with two operands.
 * It covers values given after a space or an equals sign, refusals that name the fault and point
 * to --help, optional values that leave operands alone, and help and version output going to
 * standard output. A last test checks ParseWholeNumber's range and form checks. Each case is built
 * as the argc/argv pair a main function would receive.
 */
#include "common/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace glacien {
namespace {

using Value = OptionSyntax::Value;
using Outcome = CommandLine::Outcome;

// The shapes of the three programs: options with and without operands.
const CommandLineSyntax kWithoutOperands{
    "prog",
    {"[--simulate[=SCENARIO]] [--trace FILE]"},
    {{"--headless", Value::kNone, "", "no window"},
     {"--simulate", Value::kOptional, "SCENARIO", "simulated unit"},
     {"--trace", Value::kRequired, "FILE", "trace"},
     {"--file", Value::kRequired, "F.kfw", "firmware"}},
    {}};
// Takes exactly the two operands IN and OUT, so the refusal cases can test both a missing operand
// and an extra one.
const CommandLineSyntax kWithOperands{"maker",
                                      {"[--warning TEXT] IN OUT"},
                                      {{"--warning", Value::kRequired, "TEXT", "warning"},
                                       {"--simulate", Value::kOptional, "SCENARIO", "simulated"}},
                                      {"IN", "OUT"}};

// argv[0] is the syntax's program name, so the test words start at argv[1], as in a real
// argc/argv.
CommandLine Parse(const CommandLineSyntax& syntax, std::vector<std::string> words) {
  std::vector<const char*> argv{syntax.program.c_str()};
  for (const auto& w : words) argv.push_back(w.c_str());
  return CommandLine::Parse(syntax, static_cast<int>(argv.size()), argv.data());
}

struct Accepted {
  std::vector<std::string> words;
  std::string option;
  std::string value;
};

TEST(CommandLine, ValuesFollowWithASpaceOrAnEqualsSignAlike) {
  // The last repeated option wins ("a" then "b" gives "b"). An optional value is not taken when
  // the next word is an option. A lone "-" counts as a value, not as an option.
  const std::vector<Accepted> cases = {
      {{"--trace", "t.log"}, "--trace", "t.log"},
      {{"--trace=t.log"}, "--trace", "t.log"},
      {{"--simulate"}, "--simulate", ""},
      {{"--simulate=s.txt"}, "--simulate", "s.txt"},
      {{"--simulate", "s.txt"}, "--simulate", "s.txt"},
      {{"--simulate", "--trace", "t.log"}, "--simulate", ""},
      {{"--headless", "--trace", "a", "--trace", "b"}, "--trace", "b"},
      {{"--file", "-"}, "--file", "-"},
  };
  for (const auto& c : cases) {
    const auto line = Parse(kWithoutOperands, c.words);
    // ASSERT returns from the whole test, so cases after the first one that fails to parse go
    // unchecked.
    ASSERT_EQ(line.outcome(), Outcome::kRun) << c.words[0] << ": " << line.error();
    EXPECT_TRUE(line.Has(c.option)) << c.words[0];
    EXPECT_EQ(line.Value(c.option), c.value) << c.words[0];
  }
}

struct Refused {
  const CommandLineSyntax* syntax;
  std::vector<std::string> words;
  std::string says;
};

TEST(CommandLine, RefusesWhatItCannotReadAndSaysWhatIsWrong) {
  // An empty value after "=" counts as missing for a required value ("--trace="), but an optional
  // one ("--simulate=") has its own message. Under a syntax without operands, a bare word is
  // refused as "not an option".
  const std::vector<Refused> cases = {
      {&kWithoutOperands, {"--trace"}, "--trace needs a value (FILE)"},
      {&kWithoutOperands, {"--headless", "--file"}, "--file needs a value (F.kfw)"},
      {&kWithOperands, {"in", "out", "--warning"}, "--warning needs a value (TEXT)"},
      {&kWithoutOperands, {"--file", "--simulate"}, "'--simulate' is an option"},
      {&kWithoutOperands, {"--trace="}, "--trace needs a value (FILE)"},
      {&kWithoutOperands, {"--simulate="}, "--simulate= needs a value"},
      {&kWithoutOperands, {"--headless=yes"}, "--headless takes no value"},
      {&kWithoutOperands, {"--bogus"}, "unknown option '--bogus'"},
      {&kWithoutOperands, {"--trace=x", "stray"}, "'stray' is not an option"},
      {&kWithOperands, {"in"}, "missing OUT"},
      {&kWithOperands, {"in", "out", "more"}, "one argument too many: 'more'"},
  };
  for (const auto& c : cases) {
    const auto line = Parse(*c.syntax, c.words);
    ASSERT_EQ(line.outcome(), Outcome::kError) << c.words[0];
    EXPECT_NE(line.error().find(c.says), std::string::npos) << line.error();
    EXPECT_NE(line.error().find("--help"), std::string::npos) << line.error();
    std::ostringstream out, err;
    // An error gives exit status 2 and leaves standard output empty.
    EXPECT_EQ(line.Finish(out, err), 2);
    EXPECT_TRUE(out.str().empty());
  }
}

TEST(CommandLine, AnOptionalValueNeverSwallowsAnOperand) {
  // With operands declared, the word after --simulate is kept as an operand, so --simulate gets
  // "". Under kWithoutOperands, "--simulate s.txt" gives it the value s.txt instead.
  const auto line = Parse(kWithOperands, {"--simulate", "in.hex", "out.kfw"});
  ASSERT_EQ(line.outcome(), Outcome::kRun) << line.error();
  EXPECT_EQ(line.Value("--simulate"), "");
  EXPECT_EQ(line.operands(), (std::vector<std::string>{"in.hex", "out.kfw"}));
  // "--" ends the options, so "-in.hex" is read as an operand rather than as an unknown option.
  const auto dashed = Parse(kWithOperands, {"--", "-in.hex", "out.kfw"});
  ASSERT_EQ(dashed.outcome(), Outcome::kRun) << dashed.error();
  EXPECT_EQ(dashed.operands()[0], "-in.hex");
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  std::ostringstream out, err;
  // --help still wins when it follows valid options. The usage text lists --version even though
  // neither syntax declares it.
  const auto help = Parse(kWithoutOperands, {"--trace", "x", "--help"});
  ASSERT_EQ(help.outcome(), Outcome::kHelp);
  EXPECT_EQ(help.Finish(out, err), 0);
  EXPECT_NE(out.str().find("usage: prog [--simulate[=SCENARIO]]"), std::string::npos);
  EXPECT_NE(out.str().find("--trace FILE"), std::string::npos);
  EXPECT_NE(out.str().find("--version"), std::string::npos);

  // Empties the shared stream so that the version line is compared exactly, with nothing left over
  // from the help text.
  out.str("");
  const auto version = Parse(kWithOperands, {"--version"});
  ASSERT_EQ(version.outcome(), Outcome::kVersion);
  EXPECT_EQ(version.Finish(out, err), 0);
  EXPECT_EQ(out.str(), std::string("maker ") + ProgramVersion() + "\n");
  EXPECT_TRUE(err.str().empty());
}

TEST(CommandLine, WholeNumbersInRange) {
  EXPECT_EQ(ParseWholeNumber("5", 1, 10), 5);
  // Refuses 0 and 11 (outside 1..10), an empty string, trailing characters, an exponent, leading
  // space and a sign.
  for (const char* bad : {"0", "11", "", "5x", "1e3", " 5", "-1"})
    EXPECT_FALSE(ParseWholeNumber(bad, 1, 10)) << bad;
}

}  // namespace
}  // namespace glacien
