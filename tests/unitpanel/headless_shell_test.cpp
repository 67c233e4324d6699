/*
 * Tests what the headless front end writes to its two streams while the whole control-centre core
 * runs against the simulated unit in virtual time. The shell shares the fixture's clock, so the
 * times and the one-second repeat window follow Run and Poll. Each test reads the streams back
 * through Lines, which checks and strips every line's time and then empties the stream.
 * PollAndTell pairs one poll with ModelChanged, so readings can follow each poll.
 */
#include "unitpanel/ui/headless_shell.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "unitpanel/centre_fixture.h"
#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {
namespace {

// What the program without a window tells a person, against the whole core.
class HeadlessOutput : public testing::CentreFixture {
 protected:
  std::ostringstream out, err;
  ui::HeadlessShell headless{clock, out, err};

  // One poll, with the front end told of it as the loop tells it.
  void PollAndTell() {
    Poll();
    headless.ModelChanged();
  }
  // The lines told on `to` since the last call, without their times.
  std::vector<std::string> Lines(std::ostringstream& to) {
    std::vector<std::string> lines;
    std::istringstream in(to.str());
    for (std::string line; std::getline(in, line);) {
      // The time is checked by position only: nine characters with colons at indices 2 and 5 and a
      // space at 8, so "hh:mm:ss Readings: ..." yields "Readings: ...".
      EXPECT_EQ(line.size() > 9 && line[2] == ':' && line[5] == ':' && line[8] == ' ', true)
          << "every line has its time: " << line;
      lines.push_back(line.substr(9));
    }
    // Emptying the stream makes the next call return only lines written after this one.
    to.str({});
    return lines;
  }
  std::vector<std::string> Lines() { return Lines(out); }
  static int Count(const std::vector<std::string>& lines, const std::string& start) {
    int n = 0;
    // rfind from position 0 matches only at the start, so this counts lines that begin with
    // `start`.
    for (const std::string& l : lines) n += l.rfind(start, 0) == 0;
    return n;
  }
};

TEST_F(HeadlessOutput, ReadingsComeOnceAMinuteAndWithEveryChangeOfCondition) {
  store.values["Sensor2"] = std::string("Hard disk");
  Start();
  headless.Watch(centre);
  // Temperatures are in tenths of a degree: -200 is shown as -20°C and 310 as 31°C.
  unit.SetTemperature(1, -200);
  unit.SetTemperature(2, 310);
  PollAndTell();
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(Count(lines, "Readings:"), 1);
  EXPECT_NE(lines.back().find("Evaporator -20\u00B0C, Hard disk 31\u00B0C; fans: front "),
            std::string::npos)
      << lines.back();
  // At 3 s a poll, these polls end 54 s after the first readings, short of a minute; the next two
  // reach 60 s.
  for (int i = 0; i < 18; ++i) PollAndTell();  // 54 s
  EXPECT_EQ(Count(Lines(), "Readings:"), 0);
  for (int i = 0; i < 2; ++i) PollAndTell();
  EXPECT_EQ(Count(Lines(), "Readings:"), 1) << "a minute on";
  unit.SetTemperature(1, -80);  // past the evaporator's warning limit
  PollAndTell();
  EXPECT_EQ(Count(Lines(), "Readings:"), 1) << "the condition changed";
}

TEST_F(HeadlessOutput, TheSameLineWithinASecondIsToldOnce) {
  Start();
  headless.Watch(centre);
  headless.StatusBarChanged("Status: ok");
  headless.StatusBarChanged("Status: ok");
  // 999 ms after the first line is still inside its second, so this repeat is dropped; 1 ms more
  // lets the next one through, giving two.
  Run(Millis(999));
  headless.StatusBarChanged("Status: ok");
  Run(Millis(1));
  headless.StatusBarChanged("Status: ok");
  headless.StatusBarChanged(text::kHowToCancel);
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(Count(lines, "Status: ok"), 2);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "To keep the PC on, run 'unitpanel --cancel-shutdown'; Ctrl+C ends the protection");
}

TEST_F(HeadlessOutput, QuietTellsOnlyChangesAndTheCountDown) {
  Start();
  headless.Watch(centre, /*quiet=*/true);
  unit.SetTemperature(1, -200);
  PollAndTell();
  EXPECT_EQ(Count(Lines(), "Readings:"), 1) << "the first condition";
  headless.StatusBarChanged("Status: ok");
  // 25 polls are 75 s, past the minute, yet quiet mode prints no readings while the condition
  // stays the same.
  for (int i = 0; i < 25; ++i) PollAndTell();
  EXPECT_TRUE(Lines().empty());
  // 50 tenths is 5 °C, a new condition, so both readings and the count-down line appear.
  unit.SetTemperature(1, 50);
  PollAndTell();
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(Count(lines, "Readings:"), 1);
  EXPECT_EQ(Count(lines, "PC power-off in 180 s"), 1);
}

TEST_F(HeadlessOutput, ProblemsAreTimedLineByLine) {
  // A message box's text has lines of its own.
  headless.ReportProblem("Error: sensor 2 past 45\u00B0C");
  headless.ReportProblem(
      "The alarm sound stays silent: its file /srv/k\xC3\xA4lte/Alarm.wav "
      "cannot be read");
  // The empty line between the two parts is dropped; each remaining line gets its own time.
  headless.ReportProblem("USB connection failed\n\nNo unit was found.");
  EXPECT_EQ(Lines(err),
            (std::vector<std::string>{
                "Error: sensor 2 past 45\u00B0C",
                "The alarm sound stays silent: its file /srv/k\u00E4lte/Alarm.wav cannot be read",
                "USB connection failed", "No unit was found."}));
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
}  // namespace glacien::unitpanel
