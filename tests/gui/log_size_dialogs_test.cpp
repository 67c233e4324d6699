/*
 * Drives the two log-size questions of QtLogSizeDialogs the way a person would, by clicking a
 * button, pressing a key or closing the window, and checks the answer each gesture returns.
 * AskToClear and AskWhenToRemind block until their modal dialog closes, so each case first arms
 * WhenShown; its timer fires inside that dialog's event loop, records what the dialog shows, then
 * acts on it. Buttons, labels and lists are found by object name, so those names must match the
 * ones the dialogs give their widgets.
 */
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "unitpanel/ui/qt_log_size_dialogs.h"

namespace glacien::unitpanel::ui {
namespace {

// The texts keep their ampersands; the first test expects every one of them back unchanged, in
// this order, from the window title, group box, both labels and the three buttons.
const ClearLogQuestion kClear{"Clear log file",
                              "Log Clearing",
                              "Your operation log is getting big (501kb).",
                              "Do you want to clear it now?",
                              "&Ok",
                              "&Remind me later",
                              "&Cancel"};
// The six choices are offered in this order, so an answer of 3 means "1 week" and 5 means "Never".
const ReminderQuestion kReminder{"Remind me later",
                                 "Remind me again in:",
                                 {"1 day", "2 days", "3 days", "1 week", "1 Month", "Never"},
                                 "&Ok",
                                 "&Cancel"};

// What a person does to the dialog once it is up.
using Gesture = std::function<void(QDialog&)>;

// Runs `gesture` on the modal dialog as soon as it shows; `seen` gets a look at it first.
void WhenShown(const Gesture& gesture, const Gesture& seen = {}) {
  // Has no parent and deletes itself once it has acted; it must be started before the blocking
  // call, because nothing runs the test again until the dialog closes.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [=] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Ticks that come before the dialog exists or is visible wait for the next one, every 10 ms.
    if (dialog == nullptr || !dialog->isVisible()) return;
    // Stopping first keeps the gesture to one run; deleteLater is used because the timer is still
    // inside its own timeout slot.
    poll->stop();
    poll->deleteLater();
    if (seen) seen(*dialog);
    gesture(*dialog);
  });
  poll->start(10);
}

Gesture Click(const char* button) {
  // Captures the pointer, so `button` must outlive the gesture; the string literals used here do.
  return [button](QDialog& d) {
    auto* b = d.findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    // click() emits the button's signals without any mouse event, so the button's position does
    // not matter.
    b->click();
  };
}
void Escape(QDialog& d) {
  QTest::keyClick(&d, Qt::Key_Escape);
}
// The title bar's close button.
void CloseButton(QDialog& d) {
  // close() sends the same close event that the title bar's button sends.
  d.close();
}

TEST(LogSizeDialogs, OnlyOkClearsAndOnlyRemindAsksWhen) {
  using Answer = LogSizeDialogs::ClearAnswer;
  const struct {
    const char* what;
    Gesture gesture;
    Answer answer;
  } cases[] = {
      {"Ok", Click("OkButton"), Answer::kClear},
      {"Remind me later", Click("RemindButton"), Answer::kRemindLater},
      {"Cancel", Click("CancelButton"), Answer::kLeave},
      {"Escape", Escape, Answer::kLeave},
      {"title bar", CloseButton, Answer::kLeave},
      {"Enter", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, Answer::kLeave},
  };
  // One instance serves every case, and each AskToClear call shows the dialog again.
  QtLogSizeDialogs dialogs(nullptr);
  for (const auto& c : cases) {
    QStringList shown;
    WhenShown(c.gesture, [&](QDialog& d) {
      shown << d.windowTitle() << d.findChild<QGroupBox*>("ClearLogGroupBox")->title()
            << d.findChild<QLabel*>("MessageLabel1")->text()
            << d.findChild<QLabel*>("MessageLabel2")->text();
      for (const char* b : {"OkButton", "RemindButton", "CancelButton"})
        shown << d.findChild<QPushButton*>(b)->text();
    });
    // Blocks here while the armed timer shows, records and answers the dialog.
    EXPECT_EQ(dialogs.AskToClear(kClear), c.answer) << c.what;
    EXPECT_EQ(
        shown,
        (QStringList{"Clear log file", "Log Clearing", "Your operation log is getting big (501kb).",
                     "Do you want to clear it now?", "&Ok", "&Remind me later", "&Cancel"}))
        << c.what;
  }
}

TEST(LogSizeDialogs, TheReminderGivesAnIntervalOnlyWithOk) {
  auto pick = [](int index) {
    return [index](QDialog& d) {
      auto* list = d.findChild<QComboBox*>("ReminderComboBox");
      ASSERT_NE(list, nullptr);
      // The choice must come from the fixed list; an editable box would let typed text through.
      EXPECT_FALSE(list->isEditable());
      list->setCurrentIndex(index);
    };
  };
  const struct {
    const char* what;
    Gesture gesture;
    std::optional<int> interval;
  } cases[] = {
      {"1 day, as offered", Click("OkButton"), 0},
      {"1 week", [&](QDialog& d) { pick(3)(d), Click("OkButton")(d); }, 3},
      {"Never", [&](QDialog& d) { pick(5)(d), Click("OkButton")(d); }, 5},
      {"Cancel", [&](QDialog& d) { pick(3)(d), Click("CancelButton")(d); }, std::nullopt},
      {"Escape", [&](QDialog& d) { pick(3)(d), Escape(d); }, std::nullopt},
      {"title bar", [&](QDialog& d) { pick(3)(d), CloseButton(d); }, std::nullopt},
  };
  QtLogSizeDialogs dialogs(nullptr);
  for (const auto& c : cases) {
    QStringList items;
    WhenShown(c.gesture, [&](QDialog& d) {
      auto* list = d.findChild<QComboBox*>("ReminderComboBox");
      for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    });
    // The interval is the list index of the chosen item, or no value when the dialog was left
    // without Ok.
    EXPECT_EQ(dialogs.AskWhenToRemind(kReminder), c.interval) << c.what;
    EXPECT_EQ(items, (QStringList{"1 day", "2 days", "3 days", "1 week", "1 Month", "Never"}));
  }
}

}  // namespace
}  // namespace glacien::unitpanel::ui
