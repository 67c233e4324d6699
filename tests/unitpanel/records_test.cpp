/*
 * Tests the centre's operation and error logs: each record is one CRLF-ended line of tab-ended
 * values, checked through the Lines and Values splitters. RecordingLauncher and
 * ScriptedLogSizeDialogs stand in for the log viewer and the clear/remind questions and keep what
 * they were given. LogPlace is a base listed before CentreFixture, so its log ports exist when the
 * fixture gets their address. FillLog writes logs of exact sizes to probe the size limits on both
 * sides.
 */
#include <gtest/gtest.h>

#include "common/utf8_path.h"
#include "support/native_log_files.h"
#include "support/temp_dir.h"
#include "unitpanel/centre_fixture.h"
#include "unitpanel/core/records.h"

namespace glacien::unitpanel {
namespace {

using glacien::testing::ReadFileBytes;
using glacien::testing::TempDir;
using glacien::testing::WriteFileBytes;

// Keeps every file the centre asks to show and answers `answer`; a test sets a non-empty answer to
// have the centre report it as an error.
struct RecordingLauncher final : Launcher {
  std::string OpenInViewer(const std::string& file) override {
    opened.push_back(file);
    return answer;
  }
  std::vector<std::string> opened;
  std::string answer;
};

// Answers the log-size questions from a script and keeps what they showed.
struct ScriptedLogSizeDialogs final : LogSizeDialogs {
  ClearAnswer AskToClear(const ClearLogQuestion& q) override {
    clearQuestions.push_back(q);
    return clearAnswer;
  }
  std::optional<int> AskWhenToRemind(const ReminderQuestion& q) override {
    reminderQuestions.push_back(q);
    return reminderAnswer;
  }
  // By default the question is left. An empty reminderAnswer plays a reminder question that was
  // closed without a choice.
  ClearAnswer clearAnswer = ClearAnswer::kLeave;
  std::optional<int> reminderAnswer;
  std::vector<ClearLogQuestion> clearQuestions;
  std::vector<ReminderQuestion> reminderQuestions;
};

// Splits on CRLF, so "a\r\nb\r\n" gives {"a", "b"} and empty input gives no lines. A trailing
// fragment fails the test but is still returned, so later checks can show it.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      // Every record ends its line: a torn one would be repaired away at the next start.
      ADD_FAILURE() << "the last line has no CRLF: " << bytes.substr(at);
      lines.push_back(bytes.substr(at));
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Only values followed by a tab are kept: "a\tb\t" gives {"a", "b"} but "a\tb" gives {"a"}. A
// record counted as 38 values therefore ends each of them with a tab.
std::vector<std::string> Values(const std::string& line) {
  std::vector<std::string> values;
  size_t at = 0;
  for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
    values.push_back(line.substr(at, tab - at));
  return values;
}

// Where the control centre under test keeps its logs; made before the centre.
struct LogPlace {
  TempDir dir;
  RecordingLauncher launcher;
  testing::NativeLogFiles files;
  InlineDiskWorker disk;
  ScriptedLogSizeDialogs questions;
  // The timestamp function always returns "now", so the first value of every record written
  // through these ports is known in advance.
  LogPorts logs{launcher,  files,      disk,
                questions, dir.path(), [](auto) { return std::string("now"); }};
};

// Base classes are built in the order listed, so LogPlace's members, `logs` among them, exist
// before CentreFixture receives &logs.
class RecordsTest : public LogPlace, public testing::CentreFixture {
 protected:
  RecordsTest() : CentreFixture(&logs) {}

  Records& records() { return CentreTestAccess::Logs(centre); }
  // The records of a new run over the same logs.
  Records FreshRecords() {
    // Shares the centre's record parts and the same folder, dialogs and disk, so it sees the logs
    // and stored settings left behind as a restarted program would. These ports are given no
    // timestamp function.
    return Records(CentreTestAccess::RecordsParts(centre),
                   LogPorts{launcher, files, disk, questions, dir.path()});
  }
  std::filesystem::path OperationLog() { return dir / "Operatation.log"; }
  std::filesystem::path ErrorLog() { return dir / "Error.log"; }
  // A log of exactly `bytes` bytes of whole lines, 100 bytes each but the last.
  void FillLog(const std::filesystem::path& file, size_t bytes) {
    std::string text;
    while (text.size() + 100 <= bytes) text += std::string(98, 'x') + "\r\n";
    if (text.size() < bytes) text += std::string(bytes - text.size() - 2, 'y') + "\r\n";
    WriteFileBytes(file, text);
  }
  // Both sides are day counts, so reminder intervals compare as whole days.
  double NextRemind() { return store.ReadDateTime("Next Remind"); }
  double Today() { return ToDayCount(clock.WallNow()); }
};

// Two lines come before the first record; the record takes its display text and limits from the
// store or its defaults.
TEST_F(RecordsTest, TheStartRecordCarriesTheStoredSettingsAndNoReadings) {
  store.values["DisplayLine1P"] = std::string("Hello");
  Start();
  const auto lines = Lines(ReadFileBytes(OperationLog()));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], " ");
  const auto v = Values(lines[2]);
  ASSERT_EQ(v.size(), 38u);
  EXPECT_EQ(v[0], "now");
  EXPECT_EQ(v[3], "0");  // rear fan
  EXPECT_EQ(v[5], "Hello");
  EXPECT_EQ(v[6], "SOLLENT");
  EXPECT_EQ(v[7], "5000");
  EXPECT_EQ(v[8], "Alarm Sound");
  EXPECT_EQ(v[9], "-33");
  EXPECT_EQ(v[10], "100");
  EXPECT_EQ(v[11], "-1");
  EXPECT_EQ(v[12], "Evaporator");
  EXPECT_EQ(v[13], "0");
  EXPECT_EQ(v[14], "-10");
  EXPECT_EQ(v[16], "1");
  EXPECT_EQ(v[37], "Initializing");
  EXPECT_FALSE(std::filesystem::exists(ErrorLog()));
}

// With the unit unplugged, Create fails before any log file is made.
TEST_F(RecordsTest, AFailedStartWritesNoRecord) {
  unit.Unplug();
  EXPECT_FALSE(centre.Create());
  EXPECT_FALSE(std::filesystem::exists(OperationLog()));
}

// Status 81 writes an error record on each poll: two polls give the two leading lines plus two
// records.
TEST_F(RecordsTest, EveryAlarmPassAddsAnErrorRecordAndNoDisplayFieldStopsIt) {
  Start();
  unit.SetStatus(81);
  Poll();
  Poll();
  auto lines = Lines(ReadFileBytes(ErrorLog()));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(Values(lines[3])[37], "RESTART DELAY");
  EXPECT_EQ(Values(lines[3])[11], "1234");

  // Fields that hold no number give the unit's own values instead.
  form().OperHours.caption = "12a";
  form().BootTempComboBox.Select(-1);
  centre.WriteErrorRecord();
  lines = Lines(ReadFileBytes(ErrorLog()));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(Values(lines[4])[11], "1234");
  EXPECT_TRUE(dialogs.messages.empty());
}

// The boot firmware gives no readings: its alarm records must not pass the last real ones off
// as current (-99 is the log's mark of a sensor without a reading).
TEST_F(RecordsTest, AnAlarmRecordFromTheBootFirmwareCarriesNoReadings) {
  // First a normal alarm record with real readings, so the boot-mode record below can be seen to
  // drop them.
  Start();
  unit.SetTemperature(1, -150);
  unit.SetFan(false, 1300);
  unit.SetFan(true, 1250);
  unit.SetStatus(81);
  Poll();
  auto last = Values(Lines(ReadFileBytes(ErrorLog())).back());
  ASSERT_EQ(last.size(), 38u);
  EXPECT_EQ(last[3], "1250");
  EXPECT_EQ(last[13], "-15");

  unit.EnterBootMode();
  Poll();
  last = Values(Lines(ReadFileBytes(ErrorLog())).back());
  ASSERT_EQ(last.size(), 38u);
  EXPECT_EQ(last[37], "RESTART DELAY - Unit in boot firmware - not cooling");
  EXPECT_EQ(last[3], "");  // rear fan
  EXPECT_EQ(last[4], "");  // front fan
  for (int k = 0; k < 5; ++k) EXPECT_EQ(last[13 + 5 * k], "-99") << "sensor " << k + 1;
  EXPECT_EQ(last[12], "Evaporator");
  EXPECT_EQ(last[14], "-10") << "the limits are settings, not readings";

  unit.LeaveBootMode();
  Poll();
  last = Values(Lines(ReadFileBytes(ErrorLog())).back());
  EXPECT_EQ(last[3], "1250");
  EXPECT_EQ(last[13], "-15");
}

// The first click finds no error log and must open nothing, so `opened` holds only the operation
// log.
TEST_F(RecordsTest, ViewOpensTheLogWithoutWaitingAndClearAsksFirst) {
  Start();
  centre.ErrorViewButtonClick();  // no error log yet: nothing to show
  centre.ViewLogButtonClick();
  EXPECT_EQ(launcher.opened, std::vector<std::string>{OperationLog().string()});
  launcher.answer = "no viewer";
  centre.ViewLogButtonClick();
  EXPECT_EQ(dialogs.messages.back(), "Error: no viewer");

  // The first confirmation is refused, so the log must survive that click; the second is accepted.
  dialogs.confirmAnswers = {false, true};
  centre.ClearLogButtonClick();
  EXPECT_TRUE(std::filesystem::exists(OperationLog()));
  centre.ClearLogButtonClick();
  EXPECT_FALSE(std::filesystem::exists(OperationLog()));
  EXPECT_EQ(context().messages.back(), "Log Cleared");
  EXPECT_EQ(dialogs.questions.back(),
            "Confirm Delete: Are you sure, you want to Clear the operation log?");
}

TEST_F(RecordsTest, TheSizeWatchTrimsTheErrorLogFromFiftyOneThousandBytes) {
  // 50999 bytes stays untouched and 51000 is trimmed. No question is ever asked about the error
  // log's size.
  for (const auto& [bytes, trimmed] : {std::pair{50999u, false}, std::pair{51000u, true}}) {
    FillLog(ErrorLog(), bytes);
    records().CreateLogs();
    records().CheckLogSizes();
    EXPECT_EQ(std::filesystem::file_size(ErrorLog()) < bytes, trimmed) << bytes;
  }
  EXPECT_TRUE(dialogs.questions.empty());
}

TEST_F(RecordsTest, ARecordThatTakesTheErrorLogPastItsLimitTrimsItOnceBelowTheLimit) {
  Start();
  // Just past the limit, and a log a hundred times the limit (a user's old file).
  for (const size_t filled : {size_t{50990}, size_t{5'000'000}}) {
    FillLog(ErrorLog(), filled);
    centre.WriteErrorRecord();  // long before the size watch's timer
    const std::string kept = ReadFileBytes(ErrorLog());
    const std::vector<std::string> lines = Lines(kept);
    ASSERT_FALSE(lines.empty()) << filled;
    EXPECT_EQ(Values(lines.back())[0], "now") << filled;  // the newest stays
    // Three quarters of the limit, filled with the newest whole records: one more would not fit.
    EXPECT_LE(kept.size(), 37500u) << filled;
    // Together with the check above, this keeps the size between 37400 and 37500 bytes, 75% of
    // 51000. A 100-byte filler line more would not have fitted.
    EXPECT_GT(kept.size() + 100, 37500u) << filled;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      ASSERT_TRUE(lines[i] == std::string(98, 'x') || lines[i] == std::string(88, 'y'))
          << filled << ", line " << i << ": " << lines[i];
    }

    // The next records find room: nothing goes.
    centre.WriteErrorRecord();
    const std::string next = ReadFileBytes(ErrorLog());
    EXPECT_EQ(next.substr(0, kept.size()), kept) << filled;
    EXPECT_EQ(Lines(next).size(), lines.size() + 1) << filled;
  }
}

TEST_F(RecordsTest, ALogThatIsNoRegularFileIsNeitherFollowedNorWrittenAndTheUserIsTold) {
  const auto victim = dir / "victim";
  WriteFileBytes(victim, "someone else's file\r\n");
  std::error_code noLinks;
  std::filesystem::create_symlink(victim, ErrorLog(), noLinks);
  // Where links need a privilege (Windows, Wine) a folder in the log's place stands in.
  if (noLinks) std::filesystem::create_directory(ErrorLog());
  Start();
  unit.SetStatus(81);
  Poll();
  // The record must not reach the link's target.
  EXPECT_EQ(ReadFileBytes(victim), "someone else's file\r\n");
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.messages.back().rfind(
                "Error: The log " + Utf8FromPath(ErrorLog()) + " is not a regular file", 0),
            0u)
      << dialogs.messages.back();
  centre.ErrorViewButtonClick();
  EXPECT_TRUE(launcher.opened.empty());  // not shown either
}

TEST_F(RecordsTest, TheClearingQuestionAndItsOutcomes) {
  using Answer = LogSizeDialogs::ClearAnswer;
  const struct {
    Answer answer;
    std::optional<int> interval;  // the reminder's answer, when it is asked
    bool cleared;
    const char* status;
    // Interval answers index the list checked at the end: 3 is "1 week" (7 days) and 4 is "1
    // Month" (30 days).
    std::optional<double> nextRemind;  // days from now; nullopt: "Next Remind" not written
  } cases[] = {
      {Answer::kClear, std::nullopt, true, "Log Cleared", std::nullopt},
      // "&Cancel", Escape and the title bar alike
      {Answer::kLeave, std::nullopt, false, "Log clear canceled", std::nullopt},
      {Answer::kRemindLater, 3, false, "Log clear canceled", 7.0},
      {Answer::kRemindLater, 4, false, "Log clear canceled", 30.0},
      // the reminder left by "&Cancel", Escape or the title bar
      {Answer::kRemindLater, std::nullopt, false, "Log clear canceled", std::nullopt},
  };
  for (const auto& c : cases) {
    // 501000 bytes is reported as "501kb" and is enough to raise the question.
    FillLog(OperationLog(), 501000);
    // Clears any "Next Remind" left by the last case, so every case is asked afresh.
    store.DeleteKey();
    // Resets both the scripted answers and the questions recorded in the last case.
    questions = {};
    questions.clearAnswer = c.answer;
    questions.reminderAnswer = c.interval;
    Records fresh = FreshRecords();
    fresh.CreateLogs();
    fresh.CheckLogSizes();
    ASSERT_EQ(questions.clearQuestions.size(), 1u);
    const ClearLogQuestion& q = questions.clearQuestions[0];
    EXPECT_EQ(q.caption, "Clear log file");
    EXPECT_EQ(q.group, "Log Clearing");
    EXPECT_EQ(q.message1, "Your operation log is getting big (501kb).");
    EXPECT_EQ(q.message2, "Do you want to clear it now?");
    EXPECT_EQ((std::vector{q.ok, q.remindLater, q.cancel}),
              (std::vector<std::string>{"&Ok", "&Remind me later", "&Cancel"}));
    EXPECT_EQ(questions.reminderQuestions.size(), c.answer == Answer::kRemindLater ? 1u : 0u);
    EXPECT_EQ(std::filesystem::exists(OperationLog()), !c.cleared);
    EXPECT_EQ(context().messages.back(), c.status);
    if (c.nextRemind) {
      EXPECT_NEAR(NextRemind(), Today() + *c.nextRemind, 1e-6);
    } else {
      EXPECT_FALSE(store.ValueExists("Next Remind"));
    }
  }
  // Only the reminder question from the last case is left in the list, since `questions` is reset
  // in each case.
  const ReminderQuestion& r = questions.reminderQuestions.at(0);
  EXPECT_EQ(r.label, "Remind me again in:");
  EXPECT_EQ(r.intervals,
            (std::vector<std::string>{"1 day", "2 days", "3 days", "1 week", "1 Month", "Never"}));
  EXPECT_EQ((std::vector{r.ok, r.cancel}), (std::vector<std::string>{"&Ok", "&Cancel"}));
}

TEST_F(RecordsTest, ARemindedOrNeverAgainLogIsNotAskedAbout) {
  FillLog(OperationLog(), 600000);
  records().CreateLogs();
  const struct {
    double nextRemind;
    bool asks;
  } cases[] = {{-1.0, false}, {1e9, false}, {0.0, true}};
  for (const auto& c : cases) {
    store.WriteDateTime("Next Remind", c.nextRemind);
    questions = {};
    Records fresh = FreshRecords();
    fresh.CreateLogs();
    fresh.CheckLogSizes();
    EXPECT_EQ(!questions.clearQuestions.empty(), c.asks) << c.nextRemind;
  }
  // One byte under 501000, with no reminder stored, raises no question.
  FillLog(OperationLog(), 500999);
  store.DeleteKey();
  questions = {};
  records().CheckLogSizes();
  EXPECT_TRUE(questions.clearQuestions.empty());

  FillLog(OperationLog(), 501000);
  // A text stored where a date is expected gives a type error message, and no question is asked.
  store.WriteString("Next Remind", "soon");
  records().CheckLogSizes();
  EXPECT_TRUE(questions.clearQuestions.empty());
  EXPECT_EQ(dialogs.messages.back(), "Invalid data type for 'Next Remind'");
}

}  // namespace
}  // namespace glacien::unitpanel
