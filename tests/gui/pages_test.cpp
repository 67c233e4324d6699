// What a person sees and does on the pages: edits that stick, units, colours, help.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTest>

#include <algorithm>
#include <map>

#include "common/bytes.h"
#include "gui/window_fixture.h"
#include "unitpanel/core/mail_report.h"
#include "unitpanel/ui/history_view.h"
#include "unitpanel/ui/state_colours.h"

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
  EXPECT_EQ(centre.sensors()[0].warningLimit, -10);
}

// Beside a row whose shut-down limit is met before its warning limit the page says so, and the
// note goes when the limits are in order again.
TEST_F(PagesTest, ANoteBesideARowSaysItsShutDownLimitComesFirst) {
  window.tabs()->setCurrentIndex(kSetup);
  auto* note = Find<QLabel>("Sensor1LimitNote");
  ASSERT_NE(note, nullptr);
  Poll();
  EXPECT_TRUE(note->text().isEmpty());
  Find<QSpinBox>("Sensor1ShDn")->setValue(-20);  // the evaporator warns at -10, upwards
  Poll();
  EXPECT_EQ(note->text(), "Shut-down comes before the warning");
  EXPECT_TRUE(note->isVisibleTo(PageWidget(kSetup)));
  Run(Millis(4000));
  EXPECT_EQ(centre.sensors()[0].shutDownLimit, -20);  // accepted as shown
  Find<QSpinBox>("Sensor1ShDn")->setValue(0);
  Poll();
  EXPECT_TRUE(note->text().isEmpty());
}

// Every temperature a person reads says whether it is Celsius or Fahrenheit, and switching the
// unit changes all of them.
TEST_F(PagesTest, EveryTemperatureCarriesTheUnitShown) {
  unit.SetTemperature(1, -200);
  Poll();
  const struct {
    const char* radio;
    const char* suffix;
    const char* evaporatorHint;
    const char* boot;
  } units[] = {{"FahrenheitRadioButton", "\u00B0F", "Evaporator Temp: -4\u00B0F", "-27\u00B0F"},
               {"CelsiusRadioButton", "\u00B0C", "Evaporator Temp: -20\u00B0C", "-33\u00B0C"}};
  for (const auto& u : units) {
    Find<QRadioButton>(u.radio)->click();
    Poll();
    for (const char* field : {"Sensor1Alm", "Sensor3Alm", "Sensor5ShDn"})
      EXPECT_TRUE(Find<QSpinBox>(field)->text().endsWith(u.suffix)) << field << " " << u.radio;
    unitpanel::CentreTestAccess::Tray(centre)
        .UpdateTrayHint();  // the CPU monitor's tick, which has no thread here
    EXPECT_EQ(window.trayIcon()->toolTip(), QString(u.evaporatorHint));
    auto* boot = Find<QComboBox>("BootTempComboBox");
    EXPECT_EQ(boot->currentText(), u.boot);
    for (int i = 0; i < boot->count(); ++i)
      EXPECT_TRUE(boot->itemText(i).endsWith(u.suffix)) << boot->itemText(i).toStdString();
    EXPECT_TRUE(Find<QLabel>("Temp1")->text().endsWith(u.suffix));
    EXPECT_EQ(Find<unitpanel::ui::HistoryView>("HistoryView")->temperatureUnit(), u.suffix);
  }
}

// The manual speed slider starts where the fans run, says its speed, and is there only in
// "Manual".
TEST_F(PagesTest, TheManualSliderShowsItsSpeedAndOnlyInManual) {
  window.tabs()->setCurrentIndex(kSetup);
  auto* mode = Find<QComboBox>("FrontFanModeComboBox");
  auto* slider = Find<QSlider>("FrontFanManual");
  auto* rpm = Find<QLabel>("FrontFanManualRpm");
  ASSERT_TRUE(mode && slider && rpm);
  EXPECT_FALSE(slider->isVisible()) << "usable-looking outside Manual";
  EXPECT_FALSE(rpm->isVisible());

  mode->setCurrentIndex(3);
  emit mode->activated(3);
  EXPECT_TRUE(slider->isVisible());
  EXPECT_TRUE(slider->isEnabled());
  EXPECT_EQ(slider->value(), 1250) << "the middle of the Normal speeds the fans run at";
  EXPECT_EQ(rpm->text(), "1250 RPM");
  slider->setValue(1800);
  EXPECT_EQ(rpm->text(), "1800 RPM");
  Run(Millis(4000));
  EXPECT_EQ(ReadU16Le(unit.packet3(), 2), 1800);

  mode->setCurrentIndex(0);
  emit mode->activated(0);
  EXPECT_FALSE(slider->isVisible());
}

// A mail system that sends (or fails) at once.
struct InstantMail final : unitpanel::MailSystem {
  std::vector<std::string> Load() override { return {}; }
  int32_t Logon(bool) override { return unitpanel::mail::kSuccess; }
  unitpanel::MailResult SendMail(const unitpanel::MailMessage& m) override {
    recipients.push_back(m.recipientAddress);
    return result;
  }
  void Logoff() override {}
  unitpanel::MailResult result;
  std::vector<std::string> recipients;
};

// The address reports go to is on the Misc. page and stored as typed; the outcome of a report
// stays there until the user dismisses it.
TEST_F(PagesTest, TheReportAddressIsEditableAndTheOutcomeStaysUntilDismissed) {
  InstantMail mail;
  unitpanel::MailReport mailReport(mail, dialogs);
  const std::string errorLog = "Error.log";
  // The window fixture keeps no logs: the report goes out as if the error log were there.
  window.onReport = [&] {
    unitpanel::CentreTestAccess::Report(centre).ReportButtonClick(mailReport, &errorLog);
  };
  window.tabs()->setCurrentIndex(kMisc);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* address = Find<QLineEdit>("ReportAddressEdit");
  auto* outcome = Find<QLabel>("ReportOutcomeLabel");
  auto* dismiss = Find<QPushButton>("DismissReportButton");
  ASSERT_TRUE(address && outcome && dismiss);
  EXPECT_EQ(address->text(), "support@glacien.example");
  EXPECT_FALSE(outcome->isVisible());

  address->setFocus();
  address->selectAll();
  QTest::keyClicks(address, "ops@example.org");
  Poll();
  QTest::keyClick(address, Qt::Key_Return);
  EXPECT_EQ(store.ReadString("Error Report Address"), "ops@example.org");

  const struct {
    int32_t code;
    const char* shown;
  } reports[] = {{unitpanel::mail::kSuccess, "Report to ops@example.org: File sent"},
                 {unitpanel::mail::kUnknownRecipient,
                  "Report to ops@example.org: Error sending mail: Unable to resolve address"}};
  for (const auto& r : reports) {
    mail.result.code = r.code;
    QTest::mouseClick(Find<QPushButton>("ReportButton"), Qt::LeftButton);
    EXPECT_EQ(mail.recipients.back(), "SMTP:ops@example.org");
    Run(Millis(30000));  // long past the status bar's lines
    EXPECT_TRUE(outcome->isVisible()) << r.shown;
    EXPECT_EQ(outcome->text(), r.shown);
    QTest::mouseClick(dismiss, Qt::LeftButton);
    EXPECT_FALSE(outcome->isVisible());
  }
}

// The keyboard reaches every page's fields: mnemonics that lead somewhere and do not repeat on
// a page, and no tab stop on a field that cannot be changed.
TEST_F(PagesTest, MnemonicsLeadToTheirFieldsAndReadOnlyFieldsAreNoTabStops) {
  auto mnemonicOf = [](const QString& text) {
    const int at = text.indexOf('&');
    return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
  };
  for (Page page : {kSetup, kDisplay, kMisc}) {
    QWidget* widget = PageWidget(page);
    QStringList letters;
    int withBuddy = 0;
    for (auto* label : widget->findChildren<QLabel*>()) {
      const QChar m = mnemonicOf(label->text());
      if (m.isNull()) continue;
      letters << m;
      ASSERT_NE(label->buddy(), nullptr) << label->text().toStdString();
      EXPECT_TRUE(widget->isAncestorOf(label->buddy())) << label->text().toStdString();
      ++withBuddy;
    }
    for (auto* button : widget->findChildren<QAbstractButton*>())
      if (!mnemonicOf(button->text()).isNull()) letters << mnemonicOf(button->text());
    EXPECT_GE(withBuddy, 1) << "page " << page;
    QStringList unique = letters;
    unique.removeDuplicates();
    EXPECT_EQ(unique.size(), letters.size()) << letters.join(",").toStdString();
  }
  for (const char* readOnly : {"EvaporatorEdit", "Sensor1Edit"})
    EXPECT_FALSE(Find<QWidget>(readOnly)->focusPolicy() & Qt::TabFocus) << readOnly;

  // Alt+P on the Display page puts the cursor into the primary text.
  window.tabs()->setCurrentIndex(kDisplay);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_P, Qt::AltModifier);
  auto* primary = Find<QComboBox>("PrimaryTextComboBox");
  EXPECT_TRUE(primary->hasFocus() || primary->isAncestorOf(QApplication::focusWidget()));
}

// A choice from a fixed list is picked, never typed: text meant for another program changes
// none of them. The keyboard still chooses, in the open list.
TEST_F(PagesTest, TypingChangesNoChoiceOfAFixedListAndTheOpenListStillChooses) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const struct {
    Page page;
    const char* name;
  } lists[] = {{kSetup, "ParHighLow2"},
               {kSetup, "FrontFanModeComboBox"},
               {kSetup, "RearFanModeComboBox"},
               {kDisplay, "DispLine1Int"},
               {kDisplay, "DispParam1"},
               {kDisplay, "DispParam2"},
               {kDisplay, "DispParam3"},
               {kDisplay, "IconShowComboBox"},
               {kDisplay, "WarningHandlingComboBox"},
               {kMisc, "BootTempComboBox"}};
  for (const auto& l : lists) {
    window.tabs()->setCurrentIndex(l.page);
    auto* box = Find<QComboBox>(l.name);
    ASSERT_NE(box, nullptr);
    box->setFocus();
    ASSERT_TRUE(box->hasFocus()) << l.name;
    const int before = box->currentIndex();
    EXPECT_FALSE(box->isEditable()) << l.name;
    // The name of another entry, which a list's own search would select.
    QString another;
    for (int i = box->count() - 1; i >= 0 && another.isEmpty(); --i)
      if (i != before && !box->itemText(i).startsWith(' ')) another = box->itemText(i);
    QTest::keyClicks(box, another);
    Poll();  // the page shows what the core holds
    EXPECT_EQ(box->currentIndex(), before) << l.name;
  }
  EXPECT_FALSE(store.ValueExists("Warning handling Index"));
  EXPECT_EQ(centre.form().WarningHandlingComboBox.text, "Alarm Sound");

  window.tabs()->setCurrentIndex(kDisplay);
  auto* action = Find<QComboBox>("WarningHandlingComboBox");
  action->setFocus();
  QTest::keyClick(action, Qt::Key_F4);
  ASSERT_TRUE(action->view()->isVisible());
  QTest::keyClick(action->view(), Qt::Key_Down);
  QTest::keyClick(action->view(), Qt::Key_Down);
  QTest::keyClick(action->view(), Qt::Key_Return);
  EXPECT_EQ(action->currentText(), "Open control center");
  EXPECT_EQ(store.ReadInteger("Warning handling Index"), 2);
}

// In a light and a dark theme the states keep their colours as badges that read at 4.5:1 or
// better, every other text on the System and Setup pages reads as well, and the History chart
// and the load graph take the theme's background.
TEST_F(PagesTest, StatesAndTextsReadInLightAndDarkThemes) {
  // The evaporator at -5 °C warns (limit -10), the graphics card at 85 °C is past its 80.
  unit.SetTemperature(1, -50);
  unit.SetTemperature(3, 850);
  Poll();
  auto* gpu = Find<QComboBox>("SetupSensorComboBox3");
  gpu->setCurrentIndex(gpu->findText("Graphic Processor"));
  auto* higher = Find<QComboBox>("ParHighLow3");
  higher->setCurrentIndex(0);
  emit higher->activated(0);
  Find<QSpinBox>("Sensor3ShDn")->setValue(80);
  Find<QSpinBox>("Sensor3Alm")->setValue(60);
  Run(Millis(4000));
  Poll();

  const struct {
    const char* theme;
    QPalette palette;
  } themes[] = {{"light", QPalette(QColor(0xEF, 0xEF, 0xEF))}, {"dark", DarkPalette()}};
  const struct {
    const char* panel;
    int hue;  // of the badge's fill
  } states[] = {{"Fan1StatusLabel", 120}, {"TempStat1", 25}, {"TempStat3", 0}};
  for (const auto& t : themes) {
    window.setPalette(t.palette);  // as a theme change reaches the window
    Poll();
    for (const auto& s : states) {
      auto* badge = Find<QLabel>(s.panel);
      const QColor fill = badge->palette().color(QPalette::Window);
      const QColor text = badge->palette().color(QPalette::WindowText);
      const int hueOff = std::abs(fill.hslHue() - s.hue);
      EXPECT_LE(std::min(hueOff, 360 - hueOff), 15) << s.panel << " in " << t.theme;
      EXPECT_GE(unitpanel::ui::ContrastRatio(fill, text), 4.5) << s.panel << " in " << t.theme;
    }
    for (Page page : {kSystem, kSetup}) {
      for (auto* label : PageWidget(page)->findChildren<QLabel*>()) {
        // Disabled texts are meant to recede.
        if (!label->isVisibleTo(PageWidget(page)) || label->text().isEmpty() || !label->isEnabled())
          continue;
        const QColor background = label->autoFillBackground()
                                      ? label->palette().color(QPalette::Window)
                                      : label->parentWidget()->palette().color(QPalette::Window);
        EXPECT_GE(
            unitpanel::ui::ContrastRatio(label->palette().color(QPalette::WindowText), background),
            4.5)
            << label->text().toStdString() << " in " << t.theme;
      }
    }
    const QColor base = t.palette.color(QPalette::Base);
    auto* history = Find<unitpanel::ui::HistoryView>("HistoryView");
    EXPECT_EQ(history->chart()->backgroundBrush().color(), base) << t.theme;
    auto* graph = Find<QWidget>("CPULoadGraph");
    graph->setVisible(true);
    const QImage drawn = graph->grab().toImage();
    std::map<QRgb, int> pixels;  // the background is the colour most pixels have
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) ++pixels[drawn.pixel(x, y)];
    const auto most = std::max_element(pixels.begin(), pixels.end(),
                                       [](auto a, auto b) { return a.second < b.second; });
    EXPECT_EQ(QColor(most->first), base) << t.theme;
  }
}

// History draws the evaporator and the placed sensors only, each with its two limits, names
// them in full, and marks every pass that found an alarm.
TEST_F(PagesTest, HistoryShowsFittedSensorsTheirLimitsAndEveryAlarm) {
  unit.SetTemperature(3, 450);
  unit.SetTemperature(4, 300);  // a reading, but no location: not drawn
  Poll();
  auto* gpu = Find<QComboBox>("SetupSensorComboBox3");
  gpu->setCurrentIndex(gpu->findText("Graphic Processor"));
  auto* higher = Find<QComboBox>("ParHighLow3");
  higher->setCurrentIndex(0);
  emit higher->activated(0);
  Find<QSpinBox>("Sensor3ShDn")->setValue(80);
  Find<QSpinBox>("Sensor3Alm")->setValue(60);
  Run(Millis(4000));
  for (int i = 0; i < 3; ++i) Poll();
  unit.SetTemperature(3, 650);  // three passes past the warning limit
  for (int i = 0; i < 3; ++i) Poll();
  unit.SetTemperature(3, 450);
  Poll();
  window.tabs()->setCurrentIndex(kHistory);

  auto* history = Find<unitpanel::ui::HistoryView>("HistoryView");
  ASSERT_NE(history, nullptr);
  EXPECT_NE(history->temperatureSeries(1), nullptr);
  EXPECT_NE(history->temperatureSeries(3), nullptr);
  for (int sensor : {2, 4, 5}) EXPECT_EQ(history->temperatureSeries(sensor), nullptr) << sensor;
  QList<double> levels;
  for (auto* line : history->limitSeries()) levels << line->at(0).y();
  std::sort(levels.begin(), levels.end());
  EXPECT_EQ(levels, QList<double>({-10, 0, 60, 80}));
  const QStringList legend = history->legendNames();
  EXPECT_TRUE(legend.contains("Evaporator"));
  EXPECT_TRUE(legend.contains("Graphic Processor"));
  EXPECT_FALSE(legend.join(",").contains("Sensor 4"));
  for (auto* label : history->findChildren<QLabel*>())
    if (!label->text().isEmpty() && label->isVisible()) {
      EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
          << "cut: " << label->text().toStdString();
    }
  // Three passes warned; each wrote an error record too.
  EXPECT_GE(history->plottedAlarms(), 3);
}

}  // namespace
}  // namespace glacien::testing
