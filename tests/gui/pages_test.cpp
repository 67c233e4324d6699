// What a person sees and does on the pages: edits that stick, units, colours, help.
#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include "gui/window_fixture.h"

namespace glacien::testing {
namespace {

using PagesTest = WindowFixture;

// Typing into a limit field while the window redraws every poll: what is typed stays, a
// half-typed "-" or an empty field does not reach the limit, the number does.
TEST_F(PagesTest, ALimitBeingTypedSurvivesTheRedrawsAndIsStored) {
  window.tabs()->setCurrentIndex(kSetup);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const struct {
    const char* field;
    int sensor;
    std::vector<const char*> keystrokes;  // each typed after a redraw
    int stored;
  } edits[] = {
      {"Sensor1Alm", 1, {"-", "12"}, -12},
      {"Sensor1ShDn", 1, {"", "4"}, 4},  // cleared, then a number
      {"Sensor1Alm", 1, {"", "", "2"}, 2},
  };
  for (const auto& e : edits) {
    auto* spin = Find<QSpinBox>(e.field);
    ASSERT_NE(spin, nullptr);
    spin->setFocus();
    ASSERT_TRUE(spin->hasFocus()) << e.field;
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(spin, Qt::Key_Backspace);
    std::string typed;
    for (const char* keys : e.keystrokes) {
      QTest::keyClicks(spin, keys);
      typed += keys;
      Poll();  // a reading arrives and the window redraws
      EXPECT_EQ(spin->cleanText().toStdString(), typed) << e.field;
    }
    Run(Millis(4000));  // the change tick stores the limits
    const std::string name = std::string(e.field).find("Alm") != std::string::npos
                                 ? "Sensor" + std::to_string(e.sensor) + "Warn"
                                 : "Sensor" + std::to_string(e.sensor) + "SDN";
    ASSERT_TRUE(store.ValueExists(name)) << name;
    EXPECT_EQ(store.ReadInteger(name), e.stored) << e.field;
  }
}

// A field the user empties and leaves shows the limit in force again.
TEST_F(PagesTest, AFieldLeftEmptyShowsTheLimitAgain) {
  window.tabs()->setCurrentIndex(kSetup);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* spin = Find<QSpinBox>("Sensor1Alm");
  ASSERT_NE(spin, nullptr);
  spin->setFocus();
  QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(spin, Qt::Key_Backspace);
  Poll();
  EXPECT_EQ(spin->cleanText(), "");
  Find<QSpinBox>("Sensor2Alm")->setFocus();
  Poll();
  EXPECT_EQ(spin->value(), -10);
  EXPECT_EQ(centre.context().sensors[0].warningLimit, -10);
}

}  // namespace
}  // namespace glacien::testing
